#include "browser/browser_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kopirel {
namespace {

class RemotePage : public BrowserPage {
public:
    RemotePage(BrowserProcess& owner, quint32 pageId) : process(owner), id(pageId) {}
    ~RemotePage() override { process.tell(ask(BrowserOp::ClosePage)); }
    RemotePage(const RemotePage&) = delete;
    RemotePage& operator=(const RemotePage&) = delete;

    void navigate(const std::string& address) override {
        BrowserMessage message = ask(BrowserOp::Navigate);
        message.texts = {messageBytes(address)};
        process.call(std::move(message), true);
    }
    std::string shownAddress() const override {
        const auto answer = process.call(ask(BrowserOp::ShownAddress), false);
        return answer ? messageText(answer->text(0)) : std::string();
    }
    bool documentComplete() const override {
        // No process: nothing more will arrive.
        const auto answer = process.call(ask(BrowserOp::DocumentComplete), false);
        return answer ? answer->flag : true;
    }
    bool busy() const override {
        const auto answer = process.call(ask(BrowserOp::Busy), false);
        return answer && answer->flag;
    }
    std::string outerHtml() override {
        const auto answer = process.call(ask(BrowserOp::OuterHtml), false);
        return answer ? messageText(answer->text(0)) : std::string();
    }
    ServedSource servedSource() override {
        const auto answer = process.call(ask(BrowserOp::ServedSource), false);
        if (!answer) return {};
        return {messageText(answer->text(0)), messageText(answer->text(1))};
    }

private:
    BrowserMessage ask(BrowserOp op) const {
        BrowserMessage message;
        message.op = op;
        message.page = id;
        return message;
    }

    BrowserProcess& process;
    const quint32 id;
};

}  // namespace

BrowserProcess::BrowserProcess(std::filesystem::path program, std::filesystem::path profile,
                               std::optional<std::chrono::milliseconds> pageIdleRelease)
    : executable(std::move(program)), profileFolder(std::move(profile)), idleRelease(pageIdleRelease) {}

BrowserProcess::~BrowserProcess() {
    if (!running()) return;
    BrowserMessage quit;
    quit.op = BrowserOp::Quit;
    tell(quit);
    leaving = true;
    // The profile is written when the process closes it; a process that does not end is ended.
    if (!process->waitForFinished(10000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

std::unique_ptr<BrowserPage> BrowserProcess::makeHiddenPage() {
    return std::make_unique<RemotePage>(*this, ++lastPage);
}

BrowserProcess::WindowShown BrowserProcess::showWindow(const WindowRequest& request,
                                                       std::function<void(const QString&)> closed) {
    if (windowOpen()) {
        BrowserMessage raise;
        raise.op = BrowserOp::RaiseWindow;
        tell(raise);
        return WindowShown::OtherWindowRaised;
    }
    if (!ensureRunning()) return WindowShown::NotStarted;
    BrowserMessage message;
    message.op = BrowserOp::ShowWindow;
    message.request = windowRequest = ++lastRequest;
    message.texts = {messageBytes(request.address), request.title.toUtf8(), request.notice.toUtf8(),
                     request.redirectAddress.toUtf8(),
                     request.parentWindow ? QByteArray::number(static_cast<qulonglong>(request.parentWindow))
                                          : QByteArray()};
    windowClosed = std::move(closed);
    send(std::move(message));
    return WindowShown::Opened;
}

bool BrowserProcess::running() const {
    return process && process->state() != QProcess::NotRunning && socket;
}

qint64 BrowserProcess::processId() const {
    return running() ? process->processId() : 0;
}

std::optional<BrowserMessage> BrowserProcess::call(BrowserMessage message, bool start) {
    if (start ? !ensureRunning() : (!running() || leaving)) return std::nullopt;
    const quint32 request = message.request = ++lastRequest;
    ++callsUnderWay;
    send(std::move(message));
    QEventLoop loop;
    const auto answeredHere =
        connect(this, &BrowserProcess::answered, &loop, [&loop, request](quint32 arrived) {
            if (arrived == request) loop.quit();
        });
    connect(this, &BrowserProcess::processEnded, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!answers.contains(request) && running()) {
        limit.start(kAnswerLimit);
        loop.exec();
    }
    disconnect(answeredHere);
    --callsUnderWay;
    endWhenIdle();
    const auto found = answers.find(request);
    if (found == answers.end()) {
        if (running()) {
            // A process that does not answer would hold every later call: it is ended, and the
            // next navigation starts a new one.
            qWarning("kopirel: the browser process did not answer within %lld s and is ended",
                     static_cast<long long>(kAnswerLimit.count() / 1000));
            process->kill();
            waitForEnd(std::chrono::milliseconds(5000));
        }
        return std::nullopt;
    }
    BrowserMessage answer = std::move(found->second);
    answers.erase(found);
    return answer;
}

void BrowserProcess::tell(BrowserMessage message) {
    if (running() && !leaving) send(std::move(message));
}

bool BrowserProcess::ensureRunning() {
    if (running() && !leaving) return true;
    if (start()) return true;
    emit startFailed();
    return false;
}

bool BrowserProcess::start() {
    // One process at a time opens the profile: one that is leaving is waited for first.
    if (process) waitForEnd(std::chrono::milliseconds(15000));
    lastStartError.clear();

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        lastStartError = QStringLiteral("socketpair: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int childEnd = ends[1];
    process = std::make_unique<QProcess>();
    process->setProgram(QString::fromStdString(executable.string()));
    QStringList arguments{QStringLiteral("--channel"), QString::number(childEnd), QStringLiteral("--profile"),
                          QString::fromStdString(profileFolder.string())};
    if (idleRelease) arguments << QStringLiteral("--idle-release") << QString::number(idleRelease->count());
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Its windows go where the program's are, also when the program was told the platform on its
    // command line (-platform) rather than in its environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QGuiApplication::platformName());
        process->setProcessEnvironment(environment);
    }
    // The child keeps its end of the pair across exec; nothing else of the program's leaks into it.
    process->setChildProcessModifier([childEnd] { ::fcntl(childEnd, F_SETFD, 0); });
    connect(process.get(), &QProcess::finished, this, [this] { cleanUpEnded(); });
    process->start();
    ::close(childEnd);
    if (!process->waitForStarted(30000)) {
        lastStartError = process->errorString();
        ::close(ends[0]);
        process.reset();
        return false;
    }
    socket = std::make_unique<QLocalSocket>();
    if (!socket->setSocketDescriptor(ends[0])) {
        lastStartError = socket->errorString();
        ::close(ends[0]);
        socket.reset();
        process->kill();
        process->waitForFinished(5000);
        process.reset();
        return false;
    }
    connect(socket.get(), &QLocalSocket::readyRead, this, [this] { readMessages(); });
    leaving = false;
    // The new process's store starts empty: it gets every cookie the program holds.
    cookies = CookieSync();
    return true;
}

void BrowserProcess::send(BrowserMessage message) {
    // A page's load or a window makes the process busy again; only its word that it is idle after
    // this message counts from now on.
    if (message.op == BrowserOp::Navigate || message.op == BrowserOp::ShowWindow) {
        idleNoticed = false;
        lastBusyRequest = message.request;
    }
    message.cookies = cookies.changes();
    writeBrowserMessage(*socket, message);
}

void BrowserProcess::readMessages() {
    // The socket object outlives this loop: one that ends is deleted from the event loop.
    readBrowserMessages(*socket, [this](const BrowserMessage& message) {
        handle(message);
        return socket != nullptr;
    });
}

void BrowserProcess::handle(const BrowserMessage& message) {
    cookies.receive(message.cookies);
    switch (message.op) {
        case BrowserOp::Answer:
            answers[message.request] = message;
            emit answered(message.request);
            break;
        case BrowserOp::WindowClosed:
            if (message.request == windowRequest && windowClosed) {
                // Called from the event loop, not from under this read: what it does may wait
                // for more answers of the process.
                auto closed = std::exchange(windowClosed, {});
                QTimer::singleShot(0, this, [closed, redirected = QString::fromUtf8(message.text(0))] {
                    closed(redirected);
                });
            }
            break;
        case BrowserOp::Idle:
            // It names the last message it had seen: an idle word sent before a load it had not
            // yet seen says nothing about that load.
            if (message.request >= lastBusyRequest) idleNoticed = true;
            endWhenIdle();
            break;
        default:
            break;
    }
}

void BrowserProcess::endWhenIdle() {
    if (!idleNoticed || callsUnderWay > 0 || windowOpen() || leaving || !running()) return;
    BrowserMessage quit;
    quit.op = BrowserOp::Quit;
    send(std::move(quit));
    leaving = true;
}

void BrowserProcess::cleanUpEnded() {
    if (!process) return;
    const bool unexpected = !leaving;
    if (unexpected) {
        if (process->exitStatus() == QProcess::CrashExit) {
            qWarning("kopirel: the browser process was ended by a signal; the next page starts a new one");
        } else {
            qWarning("kopirel: the browser process ended unexpectedly (exit code %d)", process->exitCode());
        }
    }
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        // Deleted from the event loop: this may run inside a signal of the socket.
        socket.release()->deleteLater();
    }
    answers.clear();
    leaving = false;
    idleNoticed = false;
    if (windowClosed) {
        auto closed = std::exchange(windowClosed, {});
        QTimer::singleShot(0, this, [closed] { closed(QString()); });
    }
    process.release()->deleteLater();
    emit processEnded();
    if (unexpected) emit lostUnexpectedly();
}

void BrowserProcess::waitForEnd(std::chrono::milliseconds limit) {
    if (!process) return;
    if (process->state() != QProcess::NotRunning &&
        !process->waitForFinished(static_cast<int>(limit.count()))) {
        process->kill();
        process->waitForFinished(5000);
    }
    cleanUpEnded();
}

}  // namespace kopirel
