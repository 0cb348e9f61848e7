// The hidden-browser suite runs the real Qt WebEngine on the offscreen platform, in private
// HOME and XDG_RUNTIME_DIR folders, so it leaves nothing behind and needs no display.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>

#include "browser/browser_environment.h"
#include "support/private_environment.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const kopirel::test::PrivateEnvironment environment("kopirel-browser-test");
    if (!environment.ready()) return 1;
    // The loopback marketplace tells its shops apart by host names under shop.test.
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS",
             "--disable-gpu --host-resolver-rules=\"MAP *.shop.test 127.0.0.1\"", 0);
    kopirel::prepareBrowserEnvironment();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
