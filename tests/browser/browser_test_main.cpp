// The hidden-browser suite runs the real Qt WebEngine on the offscreen platform, in private
// HOME and XDG_RUNTIME_DIR folders, so it leaves nothing behind and needs no display.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include "browser/browser_environment.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    char folderTemplate[] = "/tmp/kopirel-browser-test-XXXXXX";
    const char* folder = ::mkdtemp(folderTemplate);
    if (folder == nullptr) return 1;
    const std::filesystem::path root(folder);
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(root / "run");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("KOPIREL_HOME", (root / "home").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The loopback marketplace tells its shops apart by host names under shop.test.
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --host-resolver-rules=\"MAP *.shop.test 127.0.0.1\"", 0);

    int result = 0;
    {
        kopirel::prepareBrowserEnvironment();
        QGuiApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
