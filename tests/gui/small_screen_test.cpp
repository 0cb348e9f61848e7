// The window on a small screen: at 1024×700 of free screen every page's last control, the run's
// status bar and the bottom of the log are on screen, scrolled to where a page scrolls. The suite
// runs offscreen and once more under Xvfb with a 1024×768 screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>

#include "core/app_controller.h"
#include "gui/desktop_rig.h"
#include "ui/log_view.h"
#include "ui/page_range_dialog.h"
#include "ui/report_window.h"
#include "ui/seller_rules_panel.h"

namespace kopirel {
namespace {

constexpr QSize kFreeScreen(1024, 700);

// True when all of `widget` shows inside the window: it is visible, no parent clips it and it
// lies within the window's rectangle. A page that scrolls is first scrolled to the widget.
::testing::AssertionResult wholeOnScreen(QWidget* window, QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent)) area->ensureWidgetVisible(widget, 0, 0);
    }
    QApplication::processEvents();
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!widget->isVisible()) return ::testing::AssertionFailure() << "not visible";
    if (!window->rect().contains(inWindow))
        return ::testing::AssertionFailure() << "outside the window at y " << inWindow.bottom();
    if (widget->visibleRegion() != QRegion(widget->rect()))
        return ::testing::AssertionFailure() << "clipped: " << widget->visibleRegion().boundingRect().height()
                                             << " of " << widget->height() << " px shown";
    return ::testing::AssertionSuccess();
}

// Every visible text of `top` shows whole: a wrapped label has the height its lines need and lies
// inside the window, and a combo box's field holds its longest item beside the arrow.
::testing::AssertionResult textsShowWhole(QWidget* top) {
    QApplication::processEvents();
    for (QLabel* label : top->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || !label->wordWrap()) continue;
        const QRect inWindow(label->mapTo(top, QPoint(0, 0)), label->size());
        if (label->height() < label->heightForWidth(label->width()) || !top->rect().contains(inWindow))
            return ::testing::AssertionFailure() << "label cut: " << label->text().toStdString();
    }
    for (QComboBox* box : top->findChildren<QComboBox*>()) {
        if (!box->isVisible()) continue;
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        const int field =
            box->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                .width();
        for (int i = 0; i < box->count(); ++i) {
            if (box->fontMetrics().horizontalAdvance(box->itemText(i)) > field)
                return ::testing::AssertionFailure()
                       << "combo box item cut: " << box->itemText(i).toStdString() << " in a field of "
                       << field << " px";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(SmallScreen, everyPagesLastControlIsOnAFreeScreenOf1024x700) {
    test::DesktopRig rig;
    ASSERT_TRUE(rig.program->startUp());
    MainWindow& w = rig.window();
    QRect free(QPoint(0, 0), kFreeScreen);
    if (const QScreen* screen = w.screen()) free.moveTopLeft(screen->availableGeometry().topLeft());
    w.setGeometry(free);
    QApplication::processEvents();
    EXPECT_LE(w.minimumSizeHint().height(), kFreeScreen.height());
    ASSERT_EQ(w.size(), kFreeScreen);

    struct Case {
        WindowCommand page;
        std::vector<Control> lastControls;
    };
    const Case cases[] = {
        {WindowCommand::StartPage, {Control::IntroText, Control::StartBrowser}},
        {WindowCommand::Store,
         {Control::LogBox, Control::AuthorizeButton, Control::StopButton, Control::StatusBar}},
        {WindowCommand::Settings, {Control::SaveSettingsButton}},
        {WindowCommand::Help, {Control::HelpBrowser}},
    };
    for (const Case& c : cases) {
        rig.app().controller().runCommand(c.page);
        QApplication::processEvents();
        for (const Control control : c.lastControls) {
            SCOPED_TRACE(controlName(control).toStdString());
            EXPECT_TRUE(wholeOnScreen(&w, w.control(control)));
        }
    }
    // The run's line in the status bar, and the rules tab's last controls.
    EXPECT_TRUE(wholeOnScreen(&w, w.runStatusLabel()));
    rig.app().controller().runCommand(WindowCommand::Settings);
    auto* rules = w.findChild<SellerRulesPanel*>();
    ASSERT_NE(rules, nullptr);
    QTabWidget* tabs = nullptr;
    for (QWidget* parent = rules->parentWidget(); parent && !tabs; parent = parent->parentWidget())
        tabs = qobject_cast<QTabWidget*>(parent);
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    QWidget* lowest = nullptr;
    auto bottomOf = [rules](QWidget* control) {
        return control->mapTo(rules, QPoint(0, control->height())).y();
    };
    for (QWidget* control : rules->findChildren<QWidget*>()) {
        if (!control->isVisible() || !control->findChildren<QWidget*>().isEmpty()) continue;
        if (!lowest || bottomOf(control) > bottomOf(lowest)) lowest = control;
    }
    ASSERT_NE(lowest, nullptr);
    SCOPED_TRACE(lowest->metaObject()->className());
    EXPECT_TRUE(wholeOnScreen(&w, lowest));
}

// The settings page and its rules tab, the page-range dialog with its error line and the report
// of a package that could not be written show their texts whole.
TEST(SmallScreen, textsAndBoxesShowWhole) {
    test::DesktopRig rig;
    ASSERT_TRUE(rig.program->startUp());
    MainWindow& w = rig.window();
    rig.app().controller().runCommand(WindowCommand::Settings);
    EXPECT_TRUE(textsShowWhole(w.pages()->currentWidget()));
    auto* rules = w.findChild<SellerRulesPanel*>();
    ASSERT_NE(rules, nullptr);
    for (QWidget* parent = rules->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(parent)) tabs->setCurrentIndex(1);
    }
    EXPECT_TRUE(textsShowWhole(rules));

    PageRangeDialog& dialog = *new PageRangeDialog(&w);
    dialog.prepare(48);
    dialog.endBox()->setText(QStringLiteral("40"));
    dialog.show();
    dialog.confirmButton()->click();  // refused: the error line shows under the prompt
    EXPECT_TRUE(textsShowWhole(&dialog));
    EXPECT_TRUE(wholeOnScreen(&dialog, dialog.messageLabel()));
    dialog.deleteLater();

    CompletionReport failed;
    failed.packageWritten = false;
    failed.failureCount = 3;
    rig.program->report().present(failed);
    QWidget& report = rig.program->report();
    EXPECT_TRUE(textsShowWhole(&report));
    // No empty band: the last row of buttons ends near the window's bottom edge.
    int lowest = 0;
    for (QPushButton* button : report.findChildren<QPushButton*>())
        lowest = std::max(lowest, button->mapTo(&report, QPoint(0, button->height())).y());
    EXPECT_LE(report.height() - lowest, 24);
}

}  // namespace
}  // namespace kopirel
