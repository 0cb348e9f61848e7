#include "ui/browser_host.h"

#include <QApplication>
#include <QLocalSocket>
#include <QWindow>
#include <algorithm>

#include "browser/hidden_page.h"
#include "browser/profile_session.h"
#include "ui/login_window.h"
#include "upload/shop_authorization.h"

namespace kopirel {

BrowserHost::BrowserHost(int channel, const std::filesystem::path& profileFolder,
                         std::chrono::milliseconds idleRelease)
    : socket(std::make_unique<QLocalSocket>()), pageIdleRelease(idleRelease) {
    if (!socket->setSocketDescriptor(channel)) {
        socket.reset();
        return;
    }
    session = std::make_unique<ProfileSession>(profileFolder);
    connect(socket.get(), &QLocalSocket::readyRead, this, [this] { readMessages(); });
    // The program is gone (or closed its end): nothing is left to serve.
    connect(socket.get(), &QLocalSocket::disconnected, this, [this] { quit(); });
}

BrowserHost::~BrowserHost() {
    // Pages and windows go before the profile they live on, a closed window given up to the event
    // loop too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    pages.clear();
    session.reset();
}

bool BrowserHost::connected() const {
    return socket != nullptr;
}

void BrowserHost::readMessages() {
    if (!socket) return;
    // The socket object outlives this loop: quit() deletes it from the event loop.
    readBrowserMessages(*socket, [this](const BrowserMessage& message) {
        handle(message);
        return socket != nullptr;
    });
}

void BrowserHost::handle(const BrowserMessage& message) {
    cookies.receive(message.cookies);
    lastSeen = std::max(lastSeen, message.request);
    BrowserMessage reply;
    switch (message.op) {
        case BrowserOp::Navigate:
            pageFor(message.page).navigate(messageText(message.text(0)));
            break;
        case BrowserOp::ShownAddress:
            reply.texts = {messageBytes(pageFor(message.page).shownAddress())};
            break;
        case BrowserOp::DocumentComplete:
            reply.flag = pageFor(message.page).documentComplete();
            break;
        case BrowserOp::Busy:
            reply.flag = pageFor(message.page).busy();
            break;
        case BrowserOp::OuterHtml:
            reply.texts = {messageBytes(pageFor(message.page).outerHtml())};
            break;
        case BrowserOp::ServedSource: {
            const ServedSource served = pageFor(message.page).servedSource();
            reply.texts = {messageBytes(served.bytes), messageBytes(served.contentType)};
            break;
        }
        case BrowserOp::ClosePage:
            pages.erase(message.page);
            tellWhenIdle();
            return;
        case BrowserOp::ShowWindow:
            showWindow(message);
            return;
        case BrowserOp::RaiseWindow:
            if (window) {
                window->raise();
                window->activateWindow();
            }
            return;
        case BrowserOp::Quit:
            quit();
            return;
        default:
            return;
    }
    answer(message, std::move(reply));
    tellWhenIdle();
}

void BrowserHost::answer(const BrowserMessage& question, BrowserMessage reply) {
    reply.op = BrowserOp::Answer;
    reply.request = question.request;
    reply.page = question.page;
    send(std::move(reply));
}

void BrowserHost::send(BrowserMessage message) {
    if (!socket) return;
    message.cookies = cookies.changes();
    writeBrowserMessage(*socket, message);
}

HiddenPage& BrowserHost::pageFor(quint32 id) {
    std::unique_ptr<HiddenPage>& page = pages[id];
    if (!page) {
        page = std::make_unique<HiddenPage>(session->profile(), pageIdleRelease);
        page->onReleased([this] { tellWhenIdle(); });
    }
    return *page;
}

void BrowserHost::showWindow(const BrowserMessage& request) {
    if (window) return;  // one window at a time; the program raises the open one
    windowRequest = request.request;
    const QString redirectAddress = QString::fromUtf8(request.text(3));
    LoginWindow::RedirectTest isRedirect;
    if (!redirectAddress.isEmpty()) {
        isRedirect = [redirect = redirectAddress.toStdString()](const QString& address) {
            return isRedirectTo(redirect, address.toStdString());
        };
    }
    window = std::make_unique<LoginWindow>(*session, pump, messageText(request.text(0)), nullptr, isRedirect,
                                           QString::fromUtf8(request.text(2)));
    if (!request.text(1).isEmpty()) window->setWindowTitle(QString::fromUtf8(request.text(1)));
    // Above the program's window, as a dialog of it, where the window system lets one process's
    // window belong to another's.
    const qulonglong parentId = request.text(4).toULongLong();
    if (parentId != 0 && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        window->winId();
        if (QWindow* parent = QWindow::fromWinId(static_cast<WId>(parentId))) {
            window->windowHandle()->setTransientParent(parent);
            connect(window.get(), &QObject::destroyed, parent, &QObject::deleteLater);
        }
    }
    window->setModal(false);
    connect(window.get(), &QDialog::finished, this, [this] { windowDone(); });
    window->show();
    window->raise();
    window->activateWindow();
}

void BrowserHost::windowDone() {
    if (!window) return;
    BrowserMessage closed;
    closed.op = BrowserOp::WindowClosed;
    closed.request = windowRequest;
    closed.texts = {window->redirectedAddress().toUtf8()};
    // Deleted from the event loop: this runs inside the window's own signal.
    window.release()->deleteLater();
    send(std::move(closed));
    tellWhenIdle();
}

void BrowserHost::tellWhenIdle() {
    if (window) return;
    for (const auto& [id, page] : pages) {
        if (page->holdsPage()) return;
    }
    BrowserMessage idle;
    idle.op = BrowserOp::Idle;
    idle.request = lastSeen;
    send(std::move(idle));
}

void BrowserHost::quit() {
    if (socket) {
        socket->disconnect(this);
        socket.release()->deleteLater();
    }
    // Every event loop ends, the nested ones of a page call under way first; the pages, the window
    // and the profile go in the destructor, once the main loop has returned.
    QCoreApplication::quit();
}

}  // namespace kopirel
