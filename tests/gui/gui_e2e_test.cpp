// The desktop program end to end, as a seller uses it: on a fresh home against the loopback
// marketplace, through the real windows (a real display under Xvfb, the real hidden browser),
// log in through the login window (in the browser process), authorise the shop through the
// authorise window, choose "店铺采集", type the shop's address, "添加到列表", "生成数据包", and read
// the package back with the independent reader.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/kopirel_app.h"
#include "browser/browser_environment.h"
#include "core/program_home.h"
#include "gui/qt_suite.h"
#include "gui/x_properties.h"
#include "support/qt_wait.h"
#include "support/simulator_process.h"
#include "support/test_credentials.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "ui/artwork.h"
#include "ui/desktop_program.h"
#include "ui/menu_bar_widget.h"
#include "ui/qt_platform.h"
#include "ui/report_window.h"
#include "web/http_global.h"

namespace kopirel {
namespace {

using test::atom;

// The windows of the X display whose _NET_WM_PID is `pid` and that are mapped.
std::vector<xcb_window_t> mappedWindowsOf(xcb_connection_t* x, qint64 pid) {
    const xcb_atom_t pidAtom = atom(x, "_NET_WM_PID");
    std::vector<xcb_window_t> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        const std::vector<std::uint32_t> owner = test::cardinals(x, children[i], pidAtom, XCB_ATOM_CARDINAL);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr);
        if (owner.size() == 1 && owner[0] == pid && attributes &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            found.push_back(children[i]);
        std::free(attributes);
    }
    std::free(tree);
    return found;
}

// Closes `window` as its title bar's close button does: the window manager's WM_DELETE_WINDOW.
void closeAsTheWindowManagerDoes(xcb_connection_t* x, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(x, "WM_PROTOCOLS");
    event.data.data32[0] = atom(x, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(x);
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
    const std::filesystem::path addresses = home / "options" / "addresses.ini";
    std::string addressText;
    ASSERT_TRUE(readFileWhole(addresses, addressText));
    const std::string loginPage = "/login.htm\r\n";
    ASSERT_NE(addressText.find(loginPage), std::string::npos);
    const std::string base = "http://127.0.0.1:" + std::to_string(sim.port);
    addressText.replace(addressText.find(loginPage), loginPage.size(),
                        "/login.htm?username=seller&password=secret\r\noauthAuthorizeAddress=" + base +
                            "/oauth/authorize\r\noauthTokenAddress=" + base + "/oauth/token\r\n");
    ASSERT_TRUE(writeFileWhole(addresses, addressText));
    const auto shopItems = sim.items();
    ASSERT_EQ(shopItems.size(), 24u);

    QtPlatform platform;
    DesktopProgram program(platform);
    ASSERT_TRUE(program.startUp());
    MainWindow& window = program.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The shop lists its items only to a logged-in visitor: log in through "3" first. The login
    // window belongs to the browser process; the login page's answer to the account's name and
    // password in its address logs the seller in, and the window is then closed by hand.
    std::vector<QString> told;
    window.setMessageHook([&told](const QString& title, const QString& text, MessageButtons) {
        told.push_back(title + QStringLiteral(": ") + text);
        return MessageAnswer::Ok;
    });
    qobject_cast<QPushButton*>(window.control(Control::LoginButton))->click();
    ASSERT_TRUE(test::waitUntil([&] { return sim.counter("login") >= 1; }, std::chrono::minutes(1)));
    // One browser window at a time: "授权店铺" now brings the login window forward and says so.
    qobject_cast<QPushButton*>(window.control(Control::AuthorizeButton))->click();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told.front().indexOf(QStringLiteral("登录窗口还开着")), -1) << told.front().toStdString();
    EXPECT_TRUE(program.browserWindowOpen());
    told.clear();
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    std::vector<xcb_window_t> loginWindows;
    ASSERT_TRUE(test::waitUntil(
        [&] { return !(loginWindows = mappedWindowsOf(x, program.browserProcessId())).empty(); },
        std::chrono::seconds(30)));
    closeAsTheWindowManagerDoes(x, loginWindows.front());
    ASSERT_TRUE(test::waitUntil([&] { return !program.browserWindowOpen(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(mappedWindowsOf(x, program.browserProcessId()).empty());

    // Authorising the shop: the authorise window opens in the same browser process on the same
    // profile, so the platform knows the seller and sends them back at once; the window closes
    // by itself at the redirect and the code is exchanged for the shop's token.
    qobject_cast<QPushButton*>(window.control(Control::AuthorizeButton))->click();
    ASSERT_TRUE(test::waitUntil([&] { return !told.empty(); }, std::chrono::minutes(1)));
    EXPECT_TRUE(program.app().shopAuthorized()) << told.front().toStdString();
    EXPECT_EQ(sim.counter("oauth.authorize"), 1);
    EXPECT_TRUE(mappedWindowsOf(x, program.browserProcessId()).empty());
    window.setMessageHook({});
    xcb_disconnect(x);

    // "店铺采集" on the drawn menu bar, the shop's address typed into the address box.
    MenuBarWidget* bar = window.drawnMenuBar();
    const BarRect store = bar->model().itemRect(4);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(store.x + store.width / 2, store.height / 2));
    auto* address = qobject_cast<QLineEdit*>(window.control(Control::AddressBox));
    QTest::mouseClick(address, Qt::LeftButton);
    ASSERT_TRUE(address->text().isEmpty());
    QTest::keyClicks(address, QStringLiteral("http://127.0.0.1:%1/").arg(sim.port));
    qobject_cast<QPushButton*>(window.control(Control::AddButton))->click();
    ASSERT_EQ(program.app().model().items.count(), shopItems.size())
        << gbkToUtf8(program.app().model().log.text());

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
