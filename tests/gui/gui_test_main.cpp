// The window suites run the real Qt Widgets on the offscreen platform in a private environment.

#include <QApplication>
#include <gtest/gtest.h>

#include "browser/browser_environment.h"
#include "support/private_environment.h"
#include "ui/artwork.h"
#include "web/http_global.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const kopirel::test::PrivateEnvironment environment("kopirel-gui-test");
    if (!environment.ready()) return 1;
    kopirel::prepareBrowserEnvironment();
    QApplication app(argc, argv);
    kopirel::initResources();
    kopirel::initHttpGlobal();
    return RUN_ALL_TESTS();
}
