#pragma once
// The desktop program on a temporary home, with the in-process marketplace as its open platform,
// a recording platform, scripted answers for message boxes and file dialogs, and no web views.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/kopirel_app.h"
#include "core/testing/recording_platform.h"
#include "support/fake_marketplace.h"
#include "support/item_reply.h"
#include "support/qt_wait.h"
#include "support/test_credentials.h"
#include "text/gbk.h"
#include "ui/desktop_program.h"
#include "ui/qt_text.h"
#include "web/browser_page.h"

namespace kopirel::test {

// The hidden browser is not needed where nothing is crawled.
class EmptyBrowserPage : public BrowserPage {
public:
    void navigate(const std::string&) override {}
    std::string shownAddress() const override { return {}; }
    bool documentComplete() const override { return true; }
    bool busy() const override { return false; }
    std::string outerHtml() override { return {}; }
    ServedSource servedSource() override { return {}; }
};

struct ShownMessage {
    QString title;
    QString text;
};

struct DesktopRig {
    FakeMarketplace market;
    RecordingPlatform platform;
    bool trayAvailable = false;
    std::deque<MessageAnswer> answers;  // the next message boxes' answers (else Ok / Cancel)
    std::vector<ShownMessage> messages;
    QString nextFile;  // what the next file dialog answers ("" = cancelled)
    // Stands in for the login window at the shop's authorize address: the address it redirected
    // to, "" (the seller gave up) while unset.
    std::function<QString(const QString& authorizeAddress)> authorizeInBrowser;
    QString authorizeNotice;  // what the last authorise window said above the page
    std::unique_ptr<DesktopProgram> program;

    explicit DesktopRig(bool withTray = false) : trayAvailable(withTray) {
        // Two of the marketplace's credentials, written with the line ends of a Windows editor.
        platform.writeOptionsFile("credentials.ini", credentialsIni(kMarketCredentials, 2, "\r\n"));
        for (const TestCredential& credential : std::span(kMarketCredentials).first(2)) {
            market.addCredential(std::string(credential.appKey), std::string(credential.appSecret));
        }
        platform.writeOptionsFile("addresses.ini",
                                  "[addresses]\r\nopenPlatformGateway=" + market.gatewayAddress() + "\r\n");
        open();
    }

    // (Re)opens the program on the same home.
    void open() {
        program.reset();
        DesktopOptions options;
        options.window.webViews = false;
        options.window.trayAvailable = [this] { return trayAvailable; };
        options.makeBrowserPage = [] { return std::make_unique<EmptyBrowserPage>(); };
        options.authorizeInBrowser = [this](const QString& address, const QString& notice) {
            authorizeNotice = notice;
            return authorizeInBrowser ? authorizeInBrowser(address) : QString();
        };
        program = std::make_unique<DesktopProgram>(platform, options);
        window().setMessageHook([this](const QString& title, const QString& text, MessageButtons buttons) {
            messages.push_back({title, text});
            if (!answers.empty()) {
                const MessageAnswer answer = answers.front();
                answers.pop_front();
                return answer;
            }
            return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
        });
        window().setFileHook([this](bool, const QString&) { return std::exchange(nextFile, QString()); });
    }

    MainWindow& window() { return program->window(); }
    KopirelApp& app() { return program->app(); }

    // The text the widget of `control` shows (UTF-8).
    std::string shownText(Control control) const {
        QWidget* widget = program->window().control(control);
        QString text;
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        return text.toStdString();
    }
    QString lastMessage() const { return messages.empty() ? QString() : messages.back().text; }
};

}  // namespace kopirel::test
