// Writes the screenshots of the README and the sellers' guide: the desktop program on a demo
// home against the loopback marketplace, after collecting a shop and writing its package, and
// the upload report after uploading that package to the simulator's shop.
//
//   kopirel_screenshots OUTPUT_FOLDER      (run on a real X display, e.g. under xvfb-run)

#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/kopirel_app.h"
#include "browser/browser_environment.h"
#include "support/private_environment.h"
#include "support/qt_wait.h"
#include "support/simulator_process.h"
#include "support/test_credentials.h"
#include "ui/artwork.h"
#include "ui/category_answers_dialog.h"
#include "ui/desktop_program.h"
#include "ui/menu_bar_widget.h"
#include "ui/page_range_dialog.h"
#include "ui/qt_platform.h"
#include "ui/report_window.h"
#include "ui/upload_report_window.h"
#include "web/http_global.h"

namespace {

bool save(QWidget& widget, const std::filesystem::path& file) {
    QTest::qWait(600);  // let web views and the skin paint
    QPixmap shot = widget.screen()->grabWindow(widget.winId());
    if (shot.isNull()) shot = widget.grab();
    const bool saved = shot.save(QString::fromStdString(file.string()), "PNG");
    std::cout << (saved ? "wrote " : "could not write ") << file.string() << "\n";
    return saved;
}

void clickBar(kopirel::MainWindow& window, int item) {
    kopirel::MenuBarWidget* bar = window.drawnMenuBar();
    const kopirel::BarRect r = bar->model().itemRect(item);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(r.x + r.width / 2, r.height / 2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kopirel_screenshots OUTPUT_FOLDER\n";
        return 1;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(out);
    const kopirel::test::PrivateEnvironment environment("kopirel-screenshots");
    const std::filesystem::path home = std::getenv("KOPIREL_HOME");
    std::filesystem::create_directories(home / "options");
    std::filesystem::create_directories(home.parent_path() / "desktop");
    ::setenv("XDG_DESKTOP_DIR", (home.parent_path() / "desktop").c_str(), 1);
    std::ofstream(home / "options" / "credentials.ini")
        << kopirel::test::credentialsIni(kopirel::test::kSimulatorCredentials, 2);
    kopirel::test::SimulatorProcess sim(
        KOPIREL_MARKETPLACE_SIM,
        {"--port", "0", "--shops", "1", "--items", "30", "--seed", "7", "--gateway-fault-rate", "0.1",
         "--credentials", (home / "options" / "credentials.ini").string(), "--write-addresses",
         (home / "options" / "addresses.ini").string()});
    if (sim.port == 0) return 1;
    {
        // The pages that ship with the program, not the simulator's own.
        std::ifstream in(home / "options" / "addresses.ini");
        std::string line, kept;
        while (std::getline(in, line)) {
            if (line.find("PageAddress=") == std::string::npos &&
                line.find("failureHelpAddress=") == std::string::npos) {
                kept += line + "\n";
            }
            if (line.rfind("[addresses]", 0) == 0) {
                const std::string base = "http://127.0.0.1:" + std::to_string(sim.port);
                kept += "oauthAuthorizeAddress=" + base + "/oauth/authorize\noauthTokenAddress=" + base +
                        "/oauth/token\n";
            }
        }
        std::ofstream(home / "options" / "addresses.ini") << kept;
    }

    kopirel::prepareBrowserEnvironment();
    QApplication app(argc, argv);
    kopirel::initResources();
    kopirel::initHttpGlobal();
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), font.family()});
    QApplication::setFont(font);

    kopirel::QtPlatform platform;
    kopirel::DesktopOptions options;
    // The seller, logged in, allows the app on the simulator's authorize page.
    options.authorizeInBrowser = [&sim](const QString& address, const QString&) {
        auto client = sim.client();
        auto login =
            client.Post("/login.htm", "username=seller&password=pw", "application/x-www-form-urlencoded");
        const std::string cookie = login ? login->get_header_value("Set-Cookie") : "";
        const std::string target = address.toStdString().substr(address.indexOf(QStringLiteral("/oauth/")));
        auto reply = client.Get(target, {{"Cookie", cookie.substr(0, cookie.find(';'))}});
        return reply && reply->status == 302 ? QString::fromStdString(reply->get_header_value("Location"))
                                             : QString();
    };
    kopirel::DesktopProgram program(platform, options);
    if (!program.startUp()) return 1;
    kopirel::MainWindow& window = program.window();
    window.resize(780, 720);
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(2500);  // the start page loads
    bool ok = save(window, out / "main-start.png");

    clickBar(window, 4);
    auto* address = qobject_cast<QLineEdit*>(window.control(kopirel::Control::AddressBox));
    QTest::mouseClick(address, Qt::LeftButton);
    QTest::keyClicks(address, QStringLiteral("http://127.0.0.1:%1/").arg(sim.port));
    qobject_cast<QPushButton*>(window.control(kopirel::Control::AddButton))->click();
    qobject_cast<QPushButton*>(window.control(kopirel::Control::GenerateButton))->click();
    kopirel::test::waitUntil([&program] { return program.report().isVisible(); }, std::chrono::minutes(1));
    // The list keeps the failed rows; the log tells the story of the run.
    ok = save(program.report(), out / "report.png") && ok;
    program.report().hide();
    ok = save(window, out / "main-collect.png") && ok;

    // The authorisation's outcome box is answered without showing it.
    window.setMessageHook(
        [](const QString&, const QString&, kopirel::MessageButtons) { return kopirel::MessageAnswer::Ok; });
    qobject_cast<QPushButton*>(window.control(kopirel::Control::AuthorizeButton))->click();
    kopirel::test::waitUntil([&program] { return !program.app().shopAuthorizing(); });
    program.report().uploadButton()->click();
    for (int i = 0; i < 600 && !program.uploadReport().isVisible(); ++i) QTest::qWait(100);
    // The shop's honey waits for its category's answers: the report stands in front of the
    // 类目必填项 dialog (shown on its own, with a fuller example, by CategoryAnswersScreenshot).
    program.uploadReport().raise();
    QTest::qWait(300);
    ok = save(program.uploadReport(), out / "upload-report.png") && ok;
    program.uploadReport().hide();
    program.categoryAnswers().hide();

    clickBar(window, 5);
    ok = save(window, out / "main-settings.png") && ok;
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == QStringLiteral("卖家规则")) {
                tabs->setCurrentIndex(i);
                ok = save(window, out / "main-rules.png") && ok;
                tabs->setCurrentIndex(0);
            }
        }
    }
    clickBar(window, 6);
    QTest::qWait(1500);
    ok = save(window, out / "main-help.png") && ok;

    kopirel::PageRangeDialog dialog(&window);
    dialog.prepare(48);
    dialog.startBox()->setText(QStringLiteral("1"));
    dialog.endBox()->setText(QStringLiteral("40"));
    dialog.show();
    dialog.confirmButton()->click();  // refused: shows why
    ok = save(dialog, out / "page-range.png") && ok;
    return ok ? 0 : 1;
}
