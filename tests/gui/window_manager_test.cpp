// The first window under a real window manager, beside a desktop panel: the title bar and the
// status bar are on screen, out from under the panel. The cases run only where
// kopirel_test_panel started them on an X display (gui_window_manager_xvfb) and skip elsewhere.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>

#include "gui/desktop_rig.h"

namespace kopirel {
namespace {

TEST(UnderWindowManager, theTitleBarAndTheStatusBarAreOnScreenAtFirstStart) {
    const int panel = qEnvironmentVariableIntValue("KOPIREL_TEST_PANEL_HEIGHT");
    if (panel <= 0 || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X display with a window manager and kopirel_test_panel";
    test::DesktopRig rig;
    ASSERT_TRUE(rig.program->startUp());
    MainWindow& w = rig.window();
    const QRect screen = w.screen()->geometry();
    // The window manager frames the window, and the window is fitted to the frame it got.
    ASSERT_TRUE(
        test::waitUntil([&] { return w.windowHandle() && !w.windowHandle()->frameMargins().isNull(); },
                        std::chrono::seconds(20)));
    const auto settled = [&] {
        const QRect frame = w.frameGeometry();
        return frame.top() >= panel && screen.contains(frame);
    };
    test::waitUntil(settled, std::chrono::seconds(5));

    const QRect frame = w.frameGeometry();
    SCOPED_TRACE(QStringLiteral("frame %1,%2 %3x%4")
                     .arg(frame.x())
                     .arg(frame.y())
                     .arg(frame.width())
                     .arg(frame.height())
                     .toStdString());
    // The title bar is the frame's top: below the panel and on the screen.
    EXPECT_GE(frame.top(), panel);
    EXPECT_GE(frame.left(), screen.left());
    EXPECT_LE(frame.right(), screen.right());
    // The status bar with the run's progress ends above the screen's bottom edge.
    QStatusBar* status = w.statusBar();
    const QRect shown(status->mapToGlobal(QPoint(0, 0)), status->size());
    EXPECT_TRUE(status->isVisible());
    EXPECT_GE(shown.top(), panel);
    EXPECT_LE(shown.bottom(), screen.bottom());
    EXPECT_LE(frame.bottom(), screen.bottom());
}

}  // namespace
}  // namespace kopirel
