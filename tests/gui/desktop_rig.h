#pragma once
// The desktop program on a temporary home, with the in-process marketplace as its open platform,
// a recording platform, scripted answers for message boxes and file dialogs, and no web views.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/kopirel_app.h"
#include "core/testing/recording_platform.h"
#include "support/fake_marketplace.h"
#include "ui/desktop_program.h"
#include "text/gbk.h"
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

// An item-details reply as the gateway sends it.
inline std::string itemReply(const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item><title>" + title +
           "</title><cid>50010850</cid><price>9.90</price><num>5</num><approve_status>onsale</approve_status>"
           "<freight_payer>seller</freight_payer><desc>d</desc></item></item_get_response>";
}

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
    std::unique_ptr<DesktopProgram> program;

    explicit DesktopRig(bool withTray = false) : trayAvailable(withTray) {
        platform.writeOptionsFile("credentials.ini",
                                  "[credentials]\r\n10000001=secret-one-0123456789abcdef012345\r\n"
                                  "10000002=secret-two-0123456789abcdef012345\r\n");
        market.addCredential("10000001", "secret-one-0123456789abcdef012345");
        market.addCredential("10000002", "secret-two-0123456789abcdef012345");
        platform.writeOptionsFile("addresses.ini", "[addresses]\r\nopenPlatformGateway=" + market.gatewayAddress() + "\r\n");
        open();
    }

    // (Re)opens the program on the same home.
    void open() {
        program.reset();
        DesktopOptions options;
        options.window.webViews = false;
        options.window.trayAvailable = [this] { return trayAvailable; };
        options.makeBrowserPage = [] { return std::make_unique<EmptyBrowserPage>(); };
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

    // Runs events until `done` holds (a run finishing, a report opening).
    static bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(5);
        }
        return true;
    }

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
