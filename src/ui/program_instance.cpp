#include "ui/program_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>

namespace kopirel {

namespace {

constexpr QByteArrayView kComeForward = "come-forward\n";
constexpr int kAnswerMs = 2000;
// sun_path holds 108 bytes with its final NUL; a little room is kept.
constexpr std::size_t kLongestSocketPath = 100;

// Asks the program listening at `name` to come forward; true when the request was delivered.
bool askToComeForward(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kAnswerMs)) return false;
    socket.write(kComeForward.data(), kComeForward.size());
    const bool sent = socket.waitForBytesWritten(kAnswerMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

}  // namespace

QString instanceSocketName(const std::filesystem::path& home) {
    const std::filesystem::path socket = home / "kopirel.socket";
    if (socket.native().size() <= kLongestSocketPath) return QString::fromStdString(socket.native());
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(home.native()), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("kopirel-") + QString::fromLatin1(digest.left(16));
}

ProgramInstance::ProgramInstance(std::filesystem::path programHome, QObject* parent)
    : QObject(parent), home(std::move(programHome)) {
    // Only this user may ask: the socket is made with the owner's rights alone.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(*socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            readRequest(*socket);
        }
    });
}

ProgramInstance::Claim ProgramInstance::claim(std::chrono::milliseconds wait) {
    auto first = std::make_unique<HomeLock>(home, std::chrono::milliseconds(0));
    if (first->busy() && askToComeForward(instanceSocketName(home))) return Claim::HandedOver;
    // A holder that does not answer may be ending: wait for it a while before giving up.
    if (first->busy()) first = std::make_unique<HomeLock>(home, wait);
    holderPid = first->holder();
    lockError = first->error();
    if (!first->held()) return first->busy() ? Claim::Busy : Claim::Failed;
    lock = std::move(first);
    listen();
    return Claim::First;
}

void ProgramInstance::listen() {
    const QString name = instanceSocketName(home);
    if (server.listen(name)) return;
    // The lock is ours, so a socket left behind belongs to a program that ended without cleaning
    // up (it was killed): it is removed and the name taken again.
    QLocalServer::removeServer(name);
    server.listen(name);
}

void ProgramInstance::readRequest(QLocalSocket& socket) {
    if (!socket.canReadLine()) return;
    const QByteArray request = socket.readLine(64);
    socket.disconnectFromServer();
    if (request == kComeForward.toByteArray()) emit comeForward();
}

}  // namespace kopirel
