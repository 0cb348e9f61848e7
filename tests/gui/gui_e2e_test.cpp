// The desktop program end to end, as a seller uses it: on a fresh home against the loopback
// marketplace, through the real windows (a real display under Xvfb, the real hidden browser),
// log in through the login window, choose "店铺采集", type the shop's address, "添加到列表", "生成数据包",
// and read the package back with the independent reader.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/kopirel_app.h"
#include "browser/browser_environment.h"
#include "core/program_home.h"
#include "gui/qt_suite.h"
#include "support/qt_wait.h"
#include "support/simulator_process.h"
#include "support/test_credentials.h"
#include "text/native_path.h"
#include "ui/artwork.h"
#include "ui/desktop_program.h"
#include "ui/login_window.h"
#include "ui/menu_bar_widget.h"
#include "ui/qt_platform.h"
#include "ui/report_window.h"
#include "web/http_global.h"

namespace kopirel {
namespace {

// Logs in once the login window is open: it shows the marketplace's login form, whose answer
// (username and password) the test loads in the same view; then the window is closed.
void logInThroughTheLoginWindow(int port, int attempts = 300) {
    QTimer::singleShot(20, [port, attempts] {
        auto* login = qobject_cast<LoginWindow*>(QApplication::activeModalWidget());
        auto* view = login ? login->findChild<QWebEngineView*>() : nullptr;
        if (!view || view->url().isEmpty()) {
            if (attempts > 0) logInThroughTheLoginWindow(port, attempts - 1);
            return;
        }
        QObject::connect(view, &QWebEngineView::loadFinished, login,
                         [login](bool) { QTimer::singleShot(300, login, [login] { login->close(); }); });
        view->load(
            QUrl(QStringLiteral("http://127.0.0.1:%1/login.htm?username=seller&password=secret").arg(port)));
    });
}

TEST(DesktopEndToEnd, collectAShopAndWriteItsPackageThroughTheWindows) {
    const std::filesystem::path home = std::getenv("KOPIREL_HOME");
    const std::filesystem::path desktop = home.parent_path() / "desktop";
    std::filesystem::create_directories(home / "options");
    std::filesystem::create_directories(desktop);
    ::setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
    std::ofstream(home / "options" / "credentials.ini")
        << test::credentialsIni(test::kSimulatorCredentials, 2);

    test::SimulatorProcess sim(
        KOPIREL_MARKETPLACE_SIM,
        {"--port", "0", "--shops", "1", "--items", "24", "--seed", "7", "--require-login", "--credentials",
         (home / "options" / "credentials.ini").string(), "--write-addresses",
         (home / "options" / "addresses.ini").string()});
    ASSERT_GT(sim.port, 0);
    const auto shopItems = sim.items();
    ASSERT_EQ(shopItems.size(), 24u);

    QtPlatform platform;
    DesktopProgram program(platform);
    ASSERT_TRUE(program.startUp());
    MainWindow& window = program.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The shop lists its items only to a logged-in visitor: log in through "3" first.
    logInThroughTheLoginWindow(sim.port);
    qobject_cast<QPushButton*>(window.control(Control::LoginButton))->click();

    // "店铺采集" on the drawn menu bar, the shop's address typed into the address box.
    MenuBarWidget* bar = window.drawnMenuBar();
    const BarRect store = bar->model().itemRect(4);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(store.x + store.width / 2, store.height / 2));
    auto* address = qobject_cast<QLineEdit*>(window.control(Control::AddressBox));
    QTest::mouseClick(address, Qt::LeftButton);
    ASSERT_TRUE(address->text().isEmpty());
    QTest::keyClicks(address, QStringLiteral("http://127.0.0.1:%1/").arg(sim.port));
    qobject_cast<QPushButton*>(window.control(Control::AddButton))->click();
    ASSERT_EQ(program.app().model().items.count(), shopItems.size());

    qobject_cast<QPushButton*>(window.control(Control::GenerateButton))->click();
    ASSERT_TRUE(test::waitUntil([&] { return program.report().isVisible(); }, std::chrono::minutes(3)));
    EXPECT_FALSE(program.app().runActive());
    const std::string csv = program.app().run().lastPackagePath();
    EXPECT_EQ(program.app().model().run.successCount(), 24);
    EXPECT_EQ(program.app().model().items.count(), 0u);

    const std::string check = std::string("python3 ") + KOPIREL_SOURCE_DIR +
                              "/tests/integration/check_package.py '" + nativePath(csv).string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
}

}  // namespace
}  // namespace kopirel

int main(int argc, char** argv) {
    return kopirel::test::runWindowSuite(argc, argv, "kopirel-gui-e2e");
}
