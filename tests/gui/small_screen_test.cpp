// The window on a small screen: at 1024×700 of free screen every page's last control, the run's
// status bar and the bottom of the log are on screen, scrolled to where a page scrolls. The suite
// runs offscreen and once more under Xvfb with a 1024×768 screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTreeView>

#include "core/app_controller.h"
#include "gui/desktop_rig.h"
#include "ui/log_view.h"
#include "ui/page_range_dialog.h"
#include "ui/report_window.h"
#include "ui/seller_rules_panel.h"
#include "ui/upload_report_window.h"
#include "ui/window_place.h"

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

// The first window lies inside the screen's free area, frame included; the size and place the
// seller gives it are where it opens next time.
TEST(SmallScreen, theFirstWindowFitsTheFreeScreenAndOpensNextWhereTheSellerLeftIt) {
    test::DesktopRig rig;
    ASSERT_TRUE(rig.program->startUp());
    MainWindow& w = rig.window();
    const QRect free = w.screen()->availableGeometry();
    EXPECT_TRUE(free.contains(w.frameGeometry()))
        << w.frameGeometry().y() << "+" << w.frameGeometry().height() << " in " << free.height();
    EXPECT_GE(w.height(), std::min(free.height() - 40, 600));

    w.setGeometry(
        QRect(free.topLeft() + QPoint(30, 20), QSize(w.minimumWidth() + 20, w.minimumHeight() + 10)));
    QApplication::processEvents();
    const QRect left = w.geometry();
    ASSERT_NE(left.size(), free.size());
    rig.open();  // the program ends and starts again on the same home
    ASSERT_TRUE(rig.program->startUp());
    EXPECT_EQ(rig.window().geometry(), left);

    // Placement from the free area, the frame counted: centred, shrunk only as far as needed.
    const struct {
        QRect available;
        QSize wanted;
        QMargins frame;
        QRect inner;
    } cases[] = {
        {{0, 68, 1024, 700}, {760, 700}, {4, 24, 4, 4}, {132, 92, 760, 672}},
        {{0, 0, 1366, 728}, {760, 700}, {4, 24, 4, 4}, {303, 24, 760, 700}},
        {{100, 0, 640, 480}, {760, 700}, {0, 0, 0, 0}, {100, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        const QRect inner = placeInside(c.available, c.wanted, c.frame);
        EXPECT_EQ(inner, c.inner) << c.available.width() << "x" << c.available.height();
        EXPECT_TRUE(c.available.contains(inner.marginsAdded(c.frame)));
    }
}

// The list shows a long item id whole and an ordinary item address whole on a 1024 px wide
// window (a longer one whole as its tooltip); a long log line wraps instead of running off; the
// upload report shows its last line whatever the heading's length.
TEST(SmallScreen, listColumnsLogLinesAndTheUploadReportShowWhole) {
    test::DesktopRig rig;
    ASSERT_TRUE(rig.program->startUp());
    MainWindow& w = rig.window();
    w.setGeometry(QRect(w.screen()->availableGeometry().topLeft(), kFreeScreen));
    rig.app().controller().runCommand(WindowCommand::Store);
    const std::string address = "https://item.taobao.com/item.htm?id=712345678901";
    rig.app().model().items.append(utf8ToGbk("宝贝"), "128.00", address, "712345678901");
    QApplication::processEvents();
    QTreeView* list = w.listView();
    const QFontMetrics metrics = list->fontMetrics();
    const int padding = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 4;
    EXPECT_GE(list->header()->sectionSize(3),
              metrics.horizontalAdvance(QStringLiteral("712345678901")) + padding);
    EXPECT_GE(list->header()->sectionSize(2),
              metrics.horizontalAdvance(QString::fromStdString(address)) + padding);
    EXPECT_LE(list->header()->length(), list->viewport()->width());
    EXPECT_EQ(list->model()->index(0, 2).data(Qt::ToolTipRole).toString().toStdString(), address);

    LogView* log = w.logView();
    log->appendLine(QStringLiteral("已生成数据包：") + QString(300, QLatin1Char('x')));
    log->flush();
    QApplication::processEvents();
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);

    UploadReport stopped;
    stopped.stopped = true;
    stopped.stopReason = toGbk(QStringLiteral("店铺授权已失效且无法刷新，上传已停止。").repeated(4));
    stopped.failureListPath = "/packages/p.upload-failures.txt";
    UploadReportWindow& uploaded = rig.program->uploadReport();
    uploaded.present(stopped);
    EXPECT_TRUE(textsShowWhole(&uploaded));
    EXPECT_TRUE(wholeOnScreen(&uploaded, uploaded.failureListButton()));
    stopped.failed = 12;
    for (int row = 1; row <= 12; ++row) stopped.failures.push_back({row, "t", "r"});
    uploaded.present(stopped);
    EXPECT_TRUE(textsShowWhole(&uploaded));
    EXPECT_TRUE(wholeOnScreen(&uploaded, uploaded.failureListButton()));
    EXPECT_TRUE(wholeOnScreen(&uploaded, uploaded.failedLabel()));
}

}  // namespace
}  // namespace kopirel
