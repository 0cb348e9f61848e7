// The main window against the real application: every command source reaches its operation, the
// run controls follow a run, the dialogs behave, closing and the tray, and the kept list.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <thread>
#include <vector>

#include "core/program_home.h"
#include "gui/desktop_rig.h"
#include "kopirel_version.h"
#include "support/refused_port.h"
#include "text/native_path.h"
#include "ui/artwork.h"
#include "ui/exit_dialog.h"
#include "ui/log_view.h"
#include "ui/menu_bar_widget.h"
#include "ui/page_range_dialog.h"
#include "ui/qt_window_thread.h"
#include "ui/report_window.h"

namespace kopirel {
namespace {

using test::DesktopRig;
using test::waitUntil;

// The tests start the whole program in a DesktopRig, press its real buttons, menu entries and
// drawn bar items, and compare the widgets, item list, settings and recorded platform calls.
// Dialog replies (nextFile, answers, answerExitDialog) are set before the click that needs them,
// because the dialog is handled inside that click. A run goes on after its click returns, so tests
// hold one item's answer to freeze it midway and use waitUntil for later results. The last tests
// exercise the page range dialog and the window thread without a rig.
QPushButton* buttonOf(MainWindow& w, Control c) {
    return qobject_cast<QPushButton*>(w.control(c));
}

// Compares the whole caption and returns the first match, or null when there is none. Callers use
// the result unchecked, so the caption must be exactly the text the menu shows.
QAction* entry(QMenu* menu, const char* caption) {
    for (QAction* action : menu->actions()) {
        if (action->text() == QString::fromUtf8(caption)) return action;
    }
    return nullptr;
}

// The bar items are drawn, not child widgets, so the click goes to the bar at a computed point. An
// item at x 100 that is 60 wide is clicked at x 130. Items count from 1.
void clickBarItem(MenuBarWidget* bar, int item) {
    const BarRect r = bar->model().itemRect(item);
    const QPoint centre(r.x + r.width / 2, r.height / 2);
    QTest::mouseMove(bar, centre);
    QTest::mouseClick(bar, Qt::LeftButton, {}, centre);
}

// Answers the exit dialog once it is open (its modal loop runs the timer).
void answerExitDialog(MainWindow& w, bool confirm, int attempts = 200) {
    // Must be called before the action that opens the dialog, since that action does not return
    // until the dialog closes. The timer looks every 10 ms and arms itself again with one attempt
    // less; with 200 attempts it looks at most 201 times, about two seconds, then gives up without
    // a click. Using w as context drops a pending timer if the window is destroyed.
    QTimer::singleShot(10, &w, [&w, confirm, attempts] {
        if (w.exitDialog() == nullptr) {
            if (attempts > 0) answerExitDialog(w, confirm, attempts - 1);
            return;
        }
        (confirm ? w.exitDialog()->confirmButton() : w.exitDialog()->cancelButton())->click();
    });
}

// A run of two items whose second answer is held, started from the window: once it returns, the
// first item is done and the run is still under way.
void startRunWithTheSecondItemHeld(DesktopRig& rig) {
    rig.market.setItemReply("1001", test::itemReply("Item one"));
    rig.market.setItemReply("1002", test::itemReply("Item two"));
    rig.app().model().items.append("one", "", "http://x.test/1", "1001");
    rig.app().model().items.append("two", "", "http://x.test/2", "1002");
    rig.market.holdAnswers("1002");
    buttonOf(rig.window(), Control::GenerateButton)->click();
    ASSERT_TRUE(waitUntil([&] { return rig.app().model().run.successCount() == 1; }));
}

class MainWindowTest : public ::testing::Test {
protected:
    DesktopRig rig;
    // The check sits in SetUp because ASSERT_TRUE needs a void function; when it fails, the test
    // body is skipped.
    void SetUp() override { ASSERT_TRUE(rig.program->startUp()); }
};

TEST_F(MainWindowTest, startUpShowsTheWindowOnTheStartPageWithoutTabHeaders) {
    MainWindow& w = rig.window();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kopirel V") + QString::fromLatin1(kKopirelVersion));
    EXPECT_EQ(w.splashWindow(), nullptr);
    EXPECT_EQ(w.pages()->currentIndex(), 0);
    EXPECT_FALSE(w.pages()->tabBar()->isVisible());
    EXPECT_EQ(w.drawnMenuBar()->model().itemCount(), 7);
    EXPECT_EQ(w.drawnMenuBar()->model().separators(), std::vector<int>{5});
    EXPECT_EQ(rig.shownText(Control::StatusBar), "版本号：V" + std::string(kKopirelVersion));
    EXPECT_EQ(rig.shownText(Control::SavePathBox), gbkToUtf8(savePathHint()));
    EXPECT_EQ(w.skinAdjustment(), kStartUpSkinAdjustment);
    EXPECT_FALSE(buttonOf(w, Control::PauseButton)->isEnabled());
    EXPECT_TRUE(buttonOf(w, Control::GenerateButton)->isEnabled());
    // The built-in pages were written and are what the page boxes show.
    EXPECT_TRUE(std::filesystem::exists(builtInPagesFolder(rig.platform.programHome()) / "help.html"));
}

// The splash draws the version the build was made with, as the caption and the status bar show it.
TEST(SplashPicture, drawsTheBuiltVersion) {
    const QByteArray splash = pictureDocument(Picture::Splash);
    EXPECT_TRUE(splash.contains(QByteArray(">V") + kKopirelVersion + "</text>")) << splash.toStdString();
    EXPECT_FALSE(splash.contains("@KOPIREL_VERSION@"));
    EXPECT_FALSE(renderPicture(Picture::Splash, QSize(460, 280)).isNull());
}

TEST_F(MainWindowTest, menuEntriesAndMenuBarItemsReachTheirOperations) {
    MainWindow& w = rig.window();
    const struct {
        const char* menuEntry;
        int barItem;
        int page;
        const char* addressLabel;  // nullptr: not a mode
    } cases[] = {
        {"单个采集", 2, 1, "宝贝地址："}, {"列表采集", 3, 1, "列表地址："}, {"店铺采集", 4, 1, "店铺地址："},
        {"下载配置", 5, 2, nullptr},      {"帮助", 6, 3, nullptr},          {"开始页面", 1, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Moves to a page other than the expected one, so the index check cannot pass on a
        // leftover page: the help case (page 3) starts from the start page, the others from the
        // help page.
        w.showPage({Page::Help == Page(c.page) ? Page::Start : Page::Help, BannerPicture::Start, "", ""});
        entry(w.functionMenu(), c.menuEntry)->trigger();
        EXPECT_EQ(w.pages()->currentIndex(), c.page) << c.menuEntry;
        if (c.addressLabel) {
            EXPECT_EQ(rig.shownText(Control::AddressLabel), c.addressLabel);
        }
        // The bar shows the page the menu chose.
        EXPECT_EQ(w.drawnMenuBar()->model().selected(), c.barItem) << c.menuEntry;

        // The menu entry has just selected this same item, and a click on the selected item calls
        // nothing, so the page is changed away again before the bar is tried.
        w.showPage({Page::Help == Page(c.page) ? Page::Start : Page::Help, BannerPicture::Start, "", ""});
        clickBarItem(w.drawnMenuBar(), c.barItem);
        EXPECT_EQ(w.pages()->currentIndex(), c.page) << "bar item " << c.barItem;
    }
    // "退出" and the seventh bar item open the exit dialog; cancelling keeps the program.
    answerExitDialog(w, false);
    entry(w.functionMenu(), "退出")->trigger();
    answerExitDialog(w, false);
    clickBarItem(w.drawnMenuBar(), 7);
    answerExitDialog(w, false);
    entry(w.trayMenu(), "退出程序")->trigger();
    EXPECT_FALSE(rig.platform.exitCode().has_value());
    // A cancelled exit leaves the bar on the page on screen (the start page), so the exit item
    // answers a second click, and clicking the page's own item calls nothing.
    EXPECT_EQ(w.drawnMenuBar()->model().selected(), 1);
    answerExitDialog(w, false);
    clickBarItem(w.drawnMenuBar(), 7);
    EXPECT_EQ(w.drawnMenuBar()->model().selected(), 1);
    answerExitDialog(w, true);
    entry(w.functionMenu(), "退出")->trigger();
    EXPECT_EQ(rig.platform.exitCode(), 0);
}

TEST_F(MainWindowTest, addressBoxShowsTheModesPlaceholderAndKeepsATypedAddressWithinAMode) {
    MainWindow& w = rig.window();
    entry(w.functionMenu(), "店铺采集")->trigger();
    auto* box = qobject_cast<QLineEdit*>(w.control(Control::AddressBox));
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(box->placeholderText(), QStringLiteral("请输入店铺地址"));
    QTest::keyClicks(box, QStringLiteral("http://shop.test/"));
    // Choosing the mode already in use keeps the typed address; only the change to another mode
    // below empties the box and swaps the placeholder.
    entry(w.functionMenu(), "店铺采集")->trigger();
    EXPECT_EQ(box->text(), QStringLiteral("http://shop.test/"));
    entry(w.functionMenu(), "列表采集")->trigger();
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(box->placeholderText(), QStringLiteral("请输入列表地址"));
}

// A single item whose page never came says what happened before the line that asks the seller to
// check the address: here a loopback port nothing listens on.
TEST_F(MainWindowTest, aSingleItemWithoutPageSaysWhyBeforeTheAddressLine) {
    const int port = test::refusedLoopbackPort();
    ASSERT_GT(port, 0);

    MainWindow& w = rig.window();
    entry(w.functionMenu(), "单个采集")->trigger();
    qobject_cast<QLineEdit*>(w.control(Control::AddressBox))
        ->setText(QStringLiteral("http://127.0.0.1:%1/item.htm?id=1").arg(port));
    buttonOf(w, Control::AddButton)->click();
    ASSERT_TRUE(waitUntil(
        [&] { return rig.app().model().log.text().find(utf8ToGbk("未识别到宝贝")) != std::string::npos; }));
    const std::string log = rig.app().model().log.text();
    const std::size_t why = log.find(utf8ToGbk("宝贝页面未取到：连接被拒绝"));
    ASSERT_NE(why, std::string::npos) << gbkToUtf8(log);
    EXPECT_NE(log.find(utf8ToGbk("地址输入不正确，未识别到宝贝！"), why), std::string::npos)
        << gbkToUtf8(log);
    EXPECT_EQ(rig.app().model().items.count(), 0u);
}

TEST_F(MainWindowTest, listButtonsAndListMenuReachTheListCommands) {
    MainWindow& w = rig.window();
    ItemList& items = rig.app().model().items;
    items.append(utf8ToGbk("标题甲"), "1.00", "http://item.test/item.htm?id=1", "1");
    items.append(utf8ToGbk("标题乙"), "2.00", "http://item.test/item.htm?id=2", "2");
    ASSERT_EQ(w.listView()->model()->rowCount(), 2);

    // Export and import through the file dialog.
    const auto file = rig.platform.root() / "list.txt";
    // The path the next file dialog returns; it has to be set before the click.
    rig.nextFile = QString::fromStdString(file.string());
    buttonOf(w, Control::ExportButton)->click();
    EXPECT_TRUE(std::filesystem::exists(file));
    // Emptied so that the count of 2 below can come only from the imported file.
    items.clear();
    rig.nextFile = QString::fromStdString(file.string());
    buttonOf(w, Control::ImportButton)->click();
    EXPECT_EQ(rig.lastMessage(), QStringLiteral("已经成功导入宝贝列表！"));
    EXPECT_EQ(items.count(), 2u);
    EXPECT_EQ(rig.shownText(Control::ItemCountLabel), "2");

    // The list menu works on the row selected in the view; selecting never marks a row done.
    w.listView()->selectionModel()->select(w.listView()->model()->index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(items.donePositions().empty());
    ASSERT_TRUE(w.requestListMenu(QPoint(5, 5)));
    // The popup is only checked for opening. Its entries are triggered directly afterwards and act
    // on the selected row, index 1.
    w.listMenu()->hide();
    entry(w.listMenu(), "复制宝贝名称")->trigger();
    entry(w.listMenu(), "复制宝贝地址")->trigger();
    // The clipboard record grows in order, one text for each copy command, and the title is in GBK
    // bytes as the list stores it.
    EXPECT_EQ(rig.platform.clipboardTexts(),
              (std::vector<std::string>{utf8ToGbk("标题乙"), "http://item.test/item.htm?id=2"}));
    entry(w.listMenu(), "用浏览器打开宝贝链接")->trigger();
    entry(w.listMenu(), "用电子表格打开宝贝列表")->trigger();
    const auto opens = rig.platform.shellOpens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0], "http://item.test/item.htm?id=2");
    EXPECT_EQ(opens[1], gbkPathText(spreadsheetFilePath(rig.platform.programHome())));

    // Row 1 is still selected from above, so this removes the second item and leaves the first for
    // the delete button.
    entry(w.listMenu(), "删除选中宝贝")->trigger();
    EXPECT_EQ(items.count(), 1u);
    EXPECT_EQ(w.listView()->model()->rowCount(), 1);
    w.listView()->selectAll();
    buttonOf(w, Control::DeleteButton)->click();
    EXPECT_EQ(items.count(), 0u);
    // A fresh row gives the clear button something to remove.
    items.append("a", "", "http://x.test/", "3");
    buttonOf(w, Control::ClearButton)->click();
    EXPECT_EQ(items.count(), 0u);
    EXPECT_EQ(rig.shownText(Control::ItemCountLabel), "0");

    // "更改" takes the chosen path.
    rig.nextFile = QString::fromStdString((rig.platform.root() / "out" / "data").string());
    buttonOf(w, Control::ChoosePathButton)->click();
    EXPECT_EQ(rig.shownText(Control::SavePathBox), (rig.platform.root() / "out" / "data.csv").string());
}

TEST_F(MainWindowTest, settingsPageWritesItsValuesAndSaves) {
    MainWindow& w = rig.window();
    Settings& s = rig.app().settings();
    EXPECT_TRUE(s.downloadDescPictures());  // no settings file: the defaults
    qobject_cast<QAbstractButton*>(w.control(Control::DownloadDescPicturesBox))->click();
    EXPECT_FALSE(s.downloadDescPictures());
    qobject_cast<QComboBox*>(w.control(Control::FailPolicyCombo))->setCurrentIndex(0);
    EXPECT_EQ(s.failPolicy(), FailPolicy::Keep);
    qobject_cast<QAbstractButton*>(w.control(Control::Layout4xRadio))->click();
    EXPECT_TRUE(s.layout4xChosen());
    EXPECT_EQ(s.packageLayout(), PackageLayout::V5x);  // applied only by a save
    buttonOf(w, Control::SaveSettingsButton)->click();
    EXPECT_EQ(rig.lastMessage(), QStringLiteral("已经保存！"));
    EXPECT_EQ(s.packageLayout(), PackageLayout::V4x);
    std::string ini;
    ASSERT_TRUE(readFileWhole(settingsFilePath(rig.platform.programHome()), ini));
    EXPECT_NE(ini.find("type=4"), std::string::npos);
}

TEST_F(MainWindowTest, aRulesBoxThatDoesNotReadRefusesTheSaveAndNamesTheField) {
    MainWindow& w = rig.window();
    // These two boxes are looked up by Qt object name, so renaming the widgets breaks the lookup.
    auto* factor = w.findChild<QLineEdit*>(QStringLiteral("priceFactorBox"));
    auto* amount = w.findChild<QLineEdit*>(QStringLiteral("priceAmountBox"));
    ASSERT_TRUE(factor && amount);
    // "2x" and "abc" are not numbers; "-1" is one, but a negative factor is refused as well.
    const struct {
        QLineEdit* box;
        const char* text;
        const char* field;
    } cases[] = {{factor, "2x", "价格系数"}, {factor, "-1", "价格系数"}, {amount, "abc", "加减金额"}};
    const auto rulesFile = settingsFilePath(rig.platform.programHome()).parent_path() / "rules.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.box->setText(QString::fromUtf8(c.text));
        for (const char* button : {"SaveSettingsButton", "saveRulesButton"}) {
            // Cleared so that lastMessage can only be the one caused by this click.
            rig.messages.clear();
            w.findChild<QPushButton*>(QString::fromLatin1(button))->click();
            EXPECT_TRUE(rig.lastMessage().contains(QString::fromUtf8(c.field)))
                << rig.lastMessage().toStdString();
            // A refused save must not leave a rules file behind, whichever of the two buttons was
            // pressed.
            EXPECT_FALSE(std::filesystem::exists(rulesFile));
        }
        // Puts a valid number back so that only one box is wrong at a time. Otherwise a bad factor
        // could still be there when the amount's message is checked.
        c.box->setText(QStringLiteral("1"));
    }
    buttonOf(w, Control::SaveSettingsButton)->click();
    EXPECT_EQ(rig.lastMessage(), QStringLiteral("已经保存！"));
}

TEST_F(MainWindowTest, runControlsFollowARunAndTheReportShowsItsTotals) {
    MainWindow& w = rig.window();
    ItemList& items = rig.app().model().items;
    rig.market.setItemReply("1001", test::itemReply("Item one"));
    rig.market.setItemReply("1002", test::itemReply("Item two"));
    items.append("one", "", "http://x.test/1", "1001");
    items.append("two", "", "http://x.test/2", "1002");
    items.append("gone", "", "http://x.test/3", "1003");  // the gateway knows no such item
    // Held before the run starts, so the run stops at two finished items of three: 1001 succeeds,
    // 1003 fails and 1002 waits.
    rig.market.holdAnswers("1002");

    buttonOf(w, Control::GenerateButton)->click();
    ASSERT_TRUE(rig.app().runActive());
    // Used twice: as it stands during the run, and inverted after it, except for the export
    // button, which stays enabled throughout.
    const struct {
        Control control;
        bool enabledDuringRun;
    } states[] = {{Control::GenerateButton, false}, {Control::PauseButton, true},
                  {Control::StopButton, true},      {Control::AddButton, false},
                  {Control::ImportButton, false},   {Control::ChoosePathButton, false},
                  {Control::ItemListView, false},   {Control::DeleteButton, false},
                  {Control::ClearButton, false},    {Control::ExportButton, true}};
    for (const auto& s : states)
        EXPECT_EQ(w.control(s.control)->isEnabled(), s.enabledDuringRun)
            << controlName(s.control).toStdString();
    EXPECT_FALSE(w.requestListMenu(QPoint(5, 5)));  // no menu in the disabled list
    EXPECT_TRUE(waitUntil([&] { return rig.app().model().run.finishedItems() >= 2; }));
    // Called directly so that the label shows the count just waited for.
    w.refreshRunStatus();
    EXPECT_TRUE(w.runProgressBar()->isVisible());
    EXPECT_TRUE(w.runStatusLabel()->text().contains(QStringLiteral("2 / 3")));

    // Pause shows "继续" and "已暂停"; continue and let the held item through.
    buttonOf(w, Control::PauseButton)->click();
    EXPECT_EQ(rig.shownText(Control::PauseButton), "继续");
    EXPECT_TRUE(w.runStatusLabel()->text().startsWith(QStringLiteral("已暂停")));
    buttonOf(w, Control::PauseButton)->click();
    EXPECT_FALSE(w.runStatusLabel()->text().startsWith(QStringLiteral("已暂停")));
    // Until this release item 1002 cannot finish, and the wait below would run out.
    rig.market.releaseHeldAnswers();
    ASSERT_TRUE(waitUntil([&] { return !rig.app().runActive(); }));

    for (const auto& s : states)
        EXPECT_EQ(w.control(s.control)->isEnabled(),
                  !s.enabledDuringRun || s.control == Control::ExportButton);
    ReportWindow& report = rig.program->report();
    EXPECT_TRUE(report.isVisible());
    // The total of 3 is the two successes plus the one failure.
    EXPECT_EQ(report.totalLabel()->text(), QStringLiteral("下载总数： 3"));
    EXPECT_EQ(report.successLabel()->text(), QStringLiteral("成功下载： 2"));
    EXPECT_EQ(report.failureLabel()->text(), QStringLiteral("下载失败： 1"));
    EXPECT_TRUE(report.failureHelpButton()->isVisible());
    // The failed row stays for another attempt; the finished ones left the list.
    ASSERT_EQ(items.count(), 1u);
    EXPECT_EQ(items.field(0, ItemColumn::ItemId), "1003");
    EXPECT_EQ(w.listView()->model()->rowCount(), 1);

    report.folderButton()->click();
    ASSERT_FALSE(rig.platform.shellOpens().empty());
    EXPECT_EQ(rig.platform.shellOpens().back(), rig.app().model().run.packageFolder());

    // A second report brings the same window forward with the new totals.
    items.clear();
    items.append("one", "", "http://x.test/1", "1001");
    buttonOf(w, Control::GenerateButton)->click();
    ASSERT_TRUE(waitUntil([&] { return !rig.app().runActive(); }));
    EXPECT_EQ(report.totalLabel()->text(), QStringLiteral("下载总数： 1"));
    EXPECT_FALSE(report.failureHelpButton()->isVisible());
}

TEST_F(MainWindowTest, exitDuringARunAsksTheStopQuestionFirst) {
    MainWindow& w = rig.window();
    rig.market.setItemReply("1001", test::itemReply("Item one"));
    rig.app().model().items.append("one", "", "http://x.test/1", "1001");
    // The only item is held, so the run is sure to be active when the exit is asked for.
    rig.market.holdAnswers("1001");
    buttonOf(w, Control::GenerateButton)->click();
    ASSERT_TRUE(rig.app().runActive());

    // Two questions follow one another: the exit dialog is confirmed by the timer, then the stop
    // question takes this answer. Cancel leaves both the run and the program going.
    rig.answers = {MessageAnswer::Cancel};
    answerExitDialog(w, true);
    entry(w.functionMenu(), "退出")->trigger();
    EXPECT_EQ(rig.messages.back().title, QStringLiteral("是否将已完成的宝贝生成数据包！"));
    EXPECT_TRUE(rig.app().runActive());
    EXPECT_FALSE(rig.platform.exitCode().has_value());

    // No ends the run, and the exit then goes through with code 0.
    rig.answers = {MessageAnswer::No};
    answerExitDialog(w, true);
    entry(w.functionMenu(), "退出")->trigger();
    EXPECT_FALSE(rig.app().runActive());
    EXPECT_EQ(rig.platform.exitCode(), 0);
    rig.market.releaseHeldAnswers();
}

TEST_F(MainWindowTest, stopButtonAsksAndYesWritesThePackageOfTheFinishedItems) {
    MainWindow& w = rig.window();
    ASSERT_NO_FATAL_FAILURE(startRunWithTheSecondItemHeld(rig));
    rig.answers = {MessageAnswer::Yes};
    buttonOf(w, Control::StopButton)->click();
    EXPECT_EQ(rig.messages.back().title, QStringLiteral("是否将已完成的宝贝生成数据包！"));
    EXPECT_FALSE(rig.app().runActive());
    EXPECT_TRUE(rig.program->report().isVisible());
    EXPECT_EQ(rig.program->report().failureLabel()->text(), QStringLiteral("下载失败： 1"));
    ASSERT_EQ(rig.app().model().items.count(), 1u);  // the unfinished item stays
    EXPECT_EQ(rig.app().model().items.field(0, ItemColumn::ItemId), "1002");
    rig.market.releaseHeldAnswers();
}

// The workers go on while the stop question is open. When the run completes meanwhile, the
// question no longer applies: it closes by itself (as "取消", which changes nothing), the report
// comes forward with the completed run's totals and the log says why the question went.
TEST_F(MainWindowTest, aRunThatCompletesWhileTheStopQuestionIsOpenClosesItAndShowsTheReport) {
    MainWindow& w = rig.window();
    ASSERT_NO_FATAL_FAILURE(startRunWithTheSecondItemHeld(rig));

    // The real box this time: once it is open, the held item is let through and the run completes.
    w.setMessageHook({});
    QString askedTitle;
    int waited = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && askedTitle.isEmpty()) {
            askedTitle = box->windowTitle();
            rig.market.releaseHeldAnswers();
        }
        // A question that never goes would hold the test: it is answered "取消" after 30 s.
        if (box && ++waited > 3000) box->reject();
    });
    watch.start();
    buttonOf(w, Control::StopButton)->click();
    watch.stop();

    EXPECT_EQ(askedTitle, QStringLiteral("是否将已完成的宝贝生成数据包！"));
    EXPECT_LT(waited, 3000) << "the question stayed open after the run completed";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(rig.app().runActive());
    ReportWindow& report = rig.program->report();
    EXPECT_TRUE(report.isVisible());
    EXPECT_EQ(report.successLabel()->text(), QStringLiteral("成功下载： 2"));
    EXPECT_EQ(rig.app().model().items.count(), 0u);  // the run completed: nothing was left unfinished
    EXPECT_NE(gbkToUtf8(rig.app().model().log.text()).find("采集已在回答之前完成"), std::string::npos);
}

// "打开文件夹", "为什么失败" and the tutorial say so when nothing opens their folder or address,
// and name it.
TEST_F(MainWindowTest, reportButtonsThatCannotOpenTheirTargetSaySoAndNameIt) {
    rig.platform.setShellOpenResult(false);
    CompletionReport completed;
    completed.packageFolder = (rig.platform.root() / "desktop").string();
    completed.failureCount = 1;
    ReportWindow& report = rig.program->report();
    report.present(completed);
    const AddressSettings& addresses = rig.app().addresses();
    const struct {
        QPushButton* button;
        std::string target;
    } cases[] = {{report.folderButton(), completed.packageFolder},
                 {report.failureHelpButton(), addresses.failureHelpAddress},
                 {report.tutorialButton(), addresses.helpPageAddress}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        rig.messages.clear();
        c.button->click();
        ASSERT_EQ(rig.messages.size(), 1u);
        EXPECT_TRUE(rig.lastMessage().startsWith(QStringLiteral("无法打开")))
            << rig.lastMessage().toStdString();
        EXPECT_TRUE(rig.lastMessage().contains(fromGbk(c.target))) << rig.lastMessage().toStdString();
    }
    // Opened: nothing is said.
    rig.platform.setShellOpenResult(true);
    rig.messages.clear();
    report.folderButton()->click();
    EXPECT_TRUE(rig.messages.empty());
}

TEST_F(MainWindowTest, aCrawlTurnsOffTheCommandsThatWouldChangeTheListUnderIt) {
    MainWindow& w = rig.window();
    // The third flag alone stands for a crawl here. The state is handed to the window directly, so
    // no crawl has to run, and the empty state below turns the commands on again.
    w.showCommandState({false, false, true});
    for (Control c : {Control::AddButton, Control::ImportButton, Control::ClearButton, Control::DeleteButton,
                      Control::GenerateButton}) {
        EXPECT_FALSE(w.control(c)->isEnabled()) << controlName(c).toStdString();
    }
    EXPECT_TRUE(w.control(Control::ExportButton)->isEnabled());
    EXPECT_FALSE(w.requestListMenu(QPoint(5, 5)));
    w.showCommandState({});
    EXPECT_TRUE(w.control(Control::AddButton)->isEnabled());
    EXPECT_TRUE(w.requestListMenu(QPoint(5, 5)));
    w.listMenu()->hide();
}

// A click on the icon brings the window forward as a double click does. When the tray goes away
// while the window is hidden in it, the window shows again, and closing minimises until the tray
// is back.
TEST(MainWindowTray, aClickRestoresAndATrayThatGoesAwayGivesTheWindowBack) {
    DesktopRig rig(true);
    ASSERT_TRUE(rig.program->startUp());
    MainWindow& w = rig.window();
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}) {
        w.close();
        QCoreApplication::processEvents();
        ASSERT_FALSE(w.isVisible());
        emit w.trayIcon()->activated(reason);
        EXPECT_TRUE(w.isVisible()) << reason;
    }
    // The right button's menu is "系统菜单", not a restore.
    w.close();
    emit w.trayIcon()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(w.isVisible());

    rig.trayAvailable = false;
    w.checkTray();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.trayInUse());
    w.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isMinimized());

    rig.trayAvailable = true;
    w.checkTray();
    ASSERT_TRUE(w.trayInUse());
    EXPECT_EQ(w.trayIcon()->contextMenu(), w.trayMenu());
    w.showNormal();
    w.close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(rig.platform.exitCode().has_value());
}

TEST(MainWindowTray, closingHidesWithATrayAndMinimisesWithout) {
    for (const bool withTray : {true, false}) {
        DesktopRig rig(withTray);
        ASSERT_TRUE(rig.program->startUp());
        MainWindow& w = rig.window();
        EXPECT_EQ(w.trayInUse(), withTray);
        w.close();
        // Lets queued window events run before the state is read.
        QCoreApplication::processEvents();
        if (withTray) {
            EXPECT_FALSE(w.isVisible());
            // The signal is emitted by hand, as the offscreen platform has no tray icon to
            // double-click.
            emit w.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
            EXPECT_TRUE(w.isVisible());
            EXPECT_FALSE(w.isMinimized());
            EXPECT_EQ(w.trayIcon()->contextMenu(), w.trayMenu());
        } else {
            // Qt still counts a minimised window as visible, so both checks hold together and tell
            // this case from hiding.
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.isMinimized());
        }
        EXPECT_FALSE(rig.platform.exitCode().has_value());
    }
}

TEST(MainWindowKeptList, theListSurvivesARestart) {
    DesktopRig rig;
    ASSERT_TRUE(rig.program->startUp());
    rig.app().model().items.append(utf8ToGbk("留下"), "3.50", "http://x.test/9", "9");
    // The list is written some time after the append, so the restart has to wait until the file
    // exists.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(rig.app().keptListPath()); }));
    // Opens the program again over the same home. The test fetches rig.app() anew afterwards and
    // keeps no reference across this call.
    rig.open();
    ASSERT_TRUE(rig.program->startUp());
    ASSERT_EQ(rig.app().model().items.count(), 1u);
    EXPECT_EQ(rig.app().model().items.field(0, ItemColumn::Title), utf8ToGbk("留下"));
    EXPECT_EQ(rig.shownText(Control::ItemCountLabel), "1");
}

// Root reads a file of mode 000, and the window suites run as root on the build machines. For the
// life of this object the calling thread (the window thread, where the program reads its kept
// list) goes without the two capabilities that let it, so the mode counts as it does for a seller.
class WithoutReadOverride {
public:
    // Pid 0 means the calling thread, so the object must be created and destroyed on the same one.
    // Version 3 of the interface uses two data blocks, and both capabilities have low numbers, so
    // their bits are in the first. Only the effective set is reduced; the permitted set stays,
    // which is what lets the destructor raise them again. If either call fails, restore stays
    // false and the destructor changes nothing.
    WithoutReadOverride() {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (::syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        restore = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutReadOverride() {
        if (restore) ::syscall(SYS_capset, &header, saved);
    }
    // A copy would restore the capabilities when it is destroyed, while the first object still
    // needs them lowered.
    WithoutReadOverride(const WithoutReadOverride&) = delete;
    WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool restore = false;
};

// A kept list that cannot be read is renamed aside, never written over: its rows stay on disk as
// they were, the seller is told where, and the session's list is kept in a new list.txt.
TEST(MainWindowKeptList, anUnreadableListIsSetAsideAndItsRowsAreNeverReplaced) {
    DesktopRig rig;
    const std::filesystem::path list = rig.app().keptListPath();
    const std::string earlier = "earlier rows\tthat could not be read\r\n";
    ASSERT_TRUE(writeFileWhole(list, earlier));
    std::filesystem::permissions(list, std::filesystem::perms::none);
    {
        // The scope covers start-up alone, the moment the kept list is read; the rest of the test
        // runs with the usual rights.
        WithoutReadOverride unprivileged;
        ASSERT_TRUE(rig.program->startUp());
    }
    std::filesystem::path aside = list;
    // The += joins without a separator, so the suffix follows the full file name, extension
    // included.
    aside += ".unreadable";
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_TRUE(rig.lastMessage().contains(QStringLiteral("原文件已改名保留为")))
        << rig.lastMessage().toStdString();
    EXPECT_TRUE(rig.lastMessage().contains(QString::fromStdString(aside.string())));
    EXPECT_EQ(rig.app().model().items.count(), 0u);

    rig.app().model().items.append(utf8ToGbk("新的"), "3.50", "http://x.test/9", "9");
    // The old file was renamed away, so a file at this path can only be the new session's list.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(list); }));
    // The renamed file still has mode 000, so an ordinary user could not read it back without
    // this.
    std::filesystem::permissions(aside, std::filesystem::perms::owner_read);
    std::string kept;
    ASSERT_TRUE(readFileWhole(aside, kept));
    EXPECT_EQ(kept, earlier);
    ASSERT_TRUE(readFileWhole(list, kept));
    EXPECT_NE(kept.find(utf8ToGbk("新的")), std::string::npos);
}

TEST(PageRangeDialog, refusesBadRangesAndClosesOnlyOnAnAcceptedOne) {
    PageRangeDialog dialog;
    dialog.prepare(40);
    EXPECT_EQ(dialog.startBox()->text(), QStringLiteral("1"));
    // The suggested range is the widest allowed: 1 to 36 is a gap of 35.
    EXPECT_EQ(dialog.endBox()->text(), QStringLiteral("36"));
    dialog.show();
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());  // the close box does nothing
    const QString firstMessage = QStringLiteral("起始页或结束页输入有误！请修改！");
    const QString secondMessage = QStringLiteral("超始页大于结束页或间隔大于35页！请修改！");
    // With 40 pages, 41 is past the end, 0 is below the first page, and an empty box is refused
    // too. 40-40 gets the first message although both numbers are within the count. 1-37 has a gap
    // of 36 and 5-3 runs backwards, so these get the second.
    const struct {
        const char* start;
        const char* end;
        QString message;
    } refused[] = {{"1", "41", firstMessage}, {"40", "40", firstMessage}, {"0", "3", firstMessage},
                   {"", "3", firstMessage},   {"1", "37", secondMessage}, {"5", "3", secondMessage}};
    for (const auto& r : refused) {
        dialog.startBox()->setText(QString::fromUtf8(r.start));
        dialog.endBox()->setText(QString::fromUtf8(r.end));
        dialog.confirmButton()->click();
        EXPECT_TRUE(dialog.isVisible()) << r.start << "-" << r.end;
        EXPECT_EQ(dialog.messageLabel()->text(), r.message);
        // Asks for the label's own hidden flag, which does not depend on its parents being shown.
        EXPECT_FALSE(dialog.messageLabel()->isHidden());
    }
    dialog.startBox()->setText(QStringLiteral("10"));
    dialog.endBox()->setText(QStringLiteral("20"));
    dialog.confirmButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.acceptedRange().start, 10);
    EXPECT_EQ(dialog.acceptedRange().end, 20);
}

}  // namespace
}  // namespace kopirel

namespace kopirel {
namespace {

// Workers post log lines batched and other updates plainly; the GUI thread runs both kinds in
// the order each worker posted them, and batched ones arrive without a plain post behind them.
TEST(QtWindowThread, runsBatchedAndPlainTasksInPostingOrder) {
    QtWindowThread window;
    std::vector<int> seen;  // touched only by the GUI thread
    // Atomic because a task run on a wrong thread would write it from there.
    std::atomic<bool> otherThread{false};
    const QThread* gui = QThread::currentThread();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 200; ++i) {
                // Takes w and i by value, since the task runs after the loop has moved on. Each
                // value encodes both: 2017 is number 17 of worker 2. Workers 1 to 3 post every
                // fourth task plainly and the other 150 batched, which mixes the two kinds.
                auto task = [&, w, i] {
                    if (QThread::currentThread() != gui) otherThread = true;
                    seen.push_back(w * 1000 + i);
                };
                // Worker 0 posts only batched tasks, so the last of them wait for the timer.
                w == 0 || i % 4 != 0 ? window.postBatched(task) : window.post(task);
            }
        });
    }
    // The GUI thread is blocked here, so posting must not wait for it. The tasks run in the wait
    // below, which expects 4 * 200 = 800 of them.
    for (auto& t : workers) t.join();
    EXPECT_TRUE(test::waitUntil([&] { return seen.size() == 800; }));
    EXPECT_FALSE(otherThread);
    // Starts at -1 so that number 0 passes. The strict comparison also catches a task that runs
    // twice; the order between different workers is left open.
    std::vector<int> last(4, -1);
    for (const int v : seen) {
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
}

}  // namespace
}  // namespace kopirel
