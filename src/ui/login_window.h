#pragma once
// The login window: the marketplace's own login page in a small browser window on the program's
// one browser profile, so a login made here reaches the hidden browser and, through the cookie
// bridge, the engine's own requests. The user logs in and closes the window. It is shown by the
// desktop program's browser process (ui/browser_host.h), which owns the profile.
//
// For the shop's authorisation it opens at the authorize address instead, with its own notice,
// and catches the navigation to the redirect address: that navigation is not loaded, the window
// closes by itself and the redirected address (with the code) is kept for the engine.

#include <QDialog>
#include <functional>
#include <memory>

namespace kopirel {

class BrowserPage;
class BrowserSession;
class EventPump;

class LoginWindow : public QDialog {
    Q_OBJECT
public:
    // Whether an address the page goes to is the redirect that ends the window.
    using RedirectTest = std::function<bool(const QString& address)>;

    // `notice`: the text above the page; the login window's own when empty.
    LoginWindow(BrowserSession& session, EventPump& events, const std::string& loginPageAddress,
                QWidget* parent = nullptr, RedirectTest isRedirect = {}, const QString& notice = {});
    ~LoginWindow() override;

    // The caught redirect address; empty when the window was closed without one.
    const QString& redirectedAddress() const { return redirected; }

private:
    void catchRedirect(const QUrl& address);

    RedirectTest isRedirect;
    QString redirected;
    std::unique_ptr<BrowserPage> page;
    QWidget* view = nullptr;  // shows `page`; destroyed before it
};

// The authorise window's notice: log in with the shop's own account and allow the app; the
// window closes by itself; the app must have `redirectAddress` registered as its callback.
QString authorizeWindowNotice(const QString& redirectAddress);
// What the seller is told when the authorise window was closed before the platform sent them back.
QString authorizeWindowClosedText();

}  // namespace kopirel
