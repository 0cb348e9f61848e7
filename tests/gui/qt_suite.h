#pragma once
// What every window suite does before its tests: a private environment, the browser's process
// settings, the application object, the program's resources and libcurl's global set-up.

#include <gtest/gtest.h>

#include <QApplication>

#include "browser/browser_environment.h"
#include "support/private_environment.h"
#include "ui/artwork.h"
#include "web/http_global.h"

namespace kopirel::test {

inline int runWindowSuite(int argc, char** argv, const std::string& name) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const PrivateEnvironment environment(name);
    if (!environment.ready()) return 1;
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    initResources();
    initHttpGlobal();
    return RUN_ALL_TESTS();
}

}  // namespace kopirel::test
