// The upload's buttons in the windows against the simulator's shop: "授权店铺" catches the
// redirect and keeps the token, the completion report's "上传到我的店铺" uploads the package the
// run wrote, "上传到店铺" uploads a chosen package again (nothing twice), the status bar and
// pause/stop follow the upload, the upload report shows its totals and opens the failure list,
// and "取消授权" forgets the shop.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>

#include "core/program_home.h"
#include "gui/desktop_rig.h"
#include "gui/qt_suite.h"
#include "support/simulator_process.h"
#include "text/native_path.h"
#include "ui/category_answers_dialog.h"
#include "ui/main_window.h"
#include "ui/report_window.h"
#include "ui/upload_report_window.h"
#include "upload/shop_token.h"

namespace kopirel {
namespace {

using test::DesktopRig;

QPushButton* buttonOf(MainWindow& w, Control control) {
    return qobject_cast<QPushButton*>(w.control(control));
}

// The desktop program on a home whose open platform, login and shop are one simulator.
struct ShopWindowRig {
    RecordingPlatform platform;
    std::unique_ptr<test::SimulatorProcess> sim;
    std::unique_ptr<DesktopProgram> program;
    std::vector<QString> messages;
    QString nextFile;
    std::vector<QString> shownAuthorizeAddresses;

    ShopWindowRig() {
        const std::string credentials =
            "[credentials]\n20150616=d3m0s3cr3t0000000000000000000001\n20150617="
            "d3m0s3cr3t0000000000000000000002\n";
        platform.writeOptionsFile("credentials.ini", credentials);
        const std::filesystem::path options = platform.programHome() / "options";
        sim = std::make_unique<test::SimulatorProcess>(
            MARKETPLACE_SIM, std::vector<std::string>{
                                 "--port", "0", "--shops", "1", "--items", "4", "--seed", "5", "--latency-ms",
                                 "20", "--credentials", (options / "credentials.ini").string(),
                                 "--write-addresses", (options / "addresses.ini").string()});
        // The shop's endpoints go into the [addresses] section the simulator wrote.
        std::string written;
        readFileWhole(options / "addresses.ini", written);
        const std::string base = "http://127.0.0.1:" + std::to_string(sim->port);
        written = replaceAll(written, "[addresses]\r\n",
                             "[addresses]\r\noauthAuthorizeAddress=" + base +
                                 "/oauth/authorize\r\noauthTokenAddress=" + base + "/oauth/token\r\n");
        writeFileWhole(options / "addresses.ini", written);

        DesktopOptions desktop;
        desktop.window.webViews = false;
        desktop.window.trayAvailable = [] { return false; };
        desktop.makeBrowserPage = [] { return std::make_unique<test::EmptyBrowserPage>(); };
        // The seller logs in and allows the app: the simulator's authorize page answers a
        // logged-in visitor with the redirect the login window would catch.
        desktop.authorizeInBrowser = [this](const QString& address, const QString&) {
            shownAuthorizeAddresses.push_back(address);
            httplib::Client client("127.0.0.1", sim->port);
            auto login =
                client.Post("/login.htm", "username=seller&password=pw", "application/x-www-form-urlencoded");
            const std::string cookie = login ? login->get_header_value("Set-Cookie") : "";
            const std::string target =
                address.toStdString().substr(address.indexOf(QStringLiteral("/oauth/")));
            auto reply = client.Get(target, {{"Cookie", cookie.substr(0, cookie.find(';'))}});
            return reply && reply->status == 302 ? QString::fromStdString(reply->get_header_value("Location"))
                                                 : QString();
        };
        program = std::make_unique<DesktopProgram>(platform, desktop);
        program->window().setMessageHook([this](const QString&, const QString& text, MessageButtons) {
            messages.push_back(text);
            return MessageAnswer::Ok;
        });
        program->window().setFileHook(
            [this](bool, const QString&) { return std::exchange(nextFile, QString()); });
    }

    MainWindow& window() { return program->window(); }
    KopirelApp& app() { return program->app(); }
    int shopItemCount() {
        auto reply = sim->client().Get("/_sim/shop-items");
        if (!reply) return -1;
        int count = 0;
        for (std::size_t at = 0; (at = reply->body.find("\"num_iid\"", at)) != std::string::npos; ++at)
            ++count;
        return count;
    }
};

TEST(UploadWindow, authoriseUploadFromTheReportUploadAgainAndForget) {
    ShopWindowRig rig;
    ASSERT_GT(rig.sim->port, 0);
    ASSERT_TRUE(rig.program->startUp());
    MainWindow& w = rig.window();
    EXPECT_EQ(buttonOf(w, Control::AuthorizeButton)->text(), QStringLiteral("授权店铺"));

    // Uploading before the shop is authorised is refused with the reason.
    rig.nextFile = QStringLiteral("/nonexistent/package.csv");
    buttonOf(w, Control::UploadButton)->click();
    EXPECT_FALSE(rig.app().uploadActive());
    ASSERT_FALSE(rig.messages.empty());
    EXPECT_TRUE(rig.messages.back().contains(QStringLiteral("授权"))) << rig.messages.back().toStdString();

    buttonOf(w, Control::AuthorizeButton)->click();
    ASSERT_TRUE(test::waitUntil([&] { return !rig.app().shopAuthorizing(); }));
    ASSERT_EQ(rig.shownAuthorizeAddresses.size(), 1u);
    EXPECT_TRUE(rig.shownAuthorizeAddresses[0].contains(QStringLiteral("client_id=20150616")));
    EXPECT_EQ(buttonOf(w, Control::AuthorizeButton)->text(), QStringLiteral("取消授权"));
    EXPECT_TRUE(std::filesystem::exists(shopTokenPath(rig.platform.programHome())));

    // A run writes the package; its report uploads it.
    for (const auto& item : rig.sim->items()) {
        rig.app().model().items.append("item", "", "http://x.test/item.htm?id=" + item.id, item.id);
    }
    const std::size_t listed = rig.app().model().items.count();
    ASSERT_GT(listed, 0u);
    buttonOf(w, Control::GenerateButton)->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return rig.program->report().isVisible(); }, std::chrono::seconds(120)));
    const std::string written = rig.app().run().lastPackagePath();
    ReportWindow& report = rig.program->report();
    ASSERT_TRUE(report.uploadButton()->isEnabled());
    report.uploadButton()->click();
    ASSERT_TRUE(rig.app().uploadActive());
    const struct {
        Control control;
        bool enabledDuringUpload;
    } states[] = {{Control::UploadButton, false},    {Control::GenerateButton, false},
                  {Control::PauseButton, true},      {Control::StopButton, true},
                  {Control::AuthorizeButton, false}, {Control::AddButton, true}};
    for (const auto& s : states)
        EXPECT_EQ(w.control(s.control)->isEnabled(), s.enabledDuringUpload)
            << controlName(s.control).toStdString();
    w.refreshRunStatus();
    EXPECT_TRUE(w.runStatusLabel()->text().contains(QStringLiteral("正在上传到店铺")));
    // Pause holds the workers and shows "继续"; continue lets them go on.
    buttonOf(w, Control::PauseButton)->click();
    EXPECT_EQ(buttonOf(w, Control::PauseButton)->text(), QStringLiteral("继续"));
    buttonOf(w, Control::PauseButton)->click();
    EXPECT_EQ(buttonOf(w, Control::PauseButton)->text(), QStringLiteral("暂停"));

    UploadReportWindow& uploaded = rig.program->uploadReport();
    ASSERT_TRUE(test::waitUntil([&] { return uploaded.isVisible(); }, std::chrono::seconds(120)));
    for (const auto& s : states)
        EXPECT_EQ(w.control(s.control)->isEnabled(),
                  !s.enabledDuringUpload || s.control == Control::AddButton);
    // One of the shop's items is honey, whose category requires fields no package fills: it waits
    // for the seller's answers, which the 类目必填项 dialog asks for at once.
    EXPECT_EQ(uploaded.uploadedLabel()->text(), QStringLiteral("上传成功： %1").arg(listed - 1));
    EXPECT_EQ(uploaded.failedLabel()->text(), QStringLiteral("上传失败： 1"));
    EXPECT_TRUE(uploaded.failureList()->toPlainText().contains(QStringLiteral("类目必填项未回答")));
    EXPECT_TRUE(uploaded.questionsButton()->isVisible());
    EXPECT_EQ(rig.shopItemCount(), static_cast<int>(listed - 1));
    CategoryAnswersDialog& questions = rig.program->categoryAnswers();
    ASSERT_TRUE(questions.isVisible());
    auto* licence = qobject_cast<QLineEdit*>(questions.fieldEditor("50012959", "prop_122216547"));
    auto* shelfLife = qobject_cast<QComboBox*>(questions.fieldEditor("50012959", "prop_21541"));
    ASSERT_TRUE(licence && shelfLife);
    licence->setText(QStringLiteral("SC10633010000001"));
    shelfLife->setCurrentIndex(shelfLife->count() - 1);
    questions.saveButton()->click();
    EXPECT_FALSE(questions.isVisible());
    EXPECT_TRUE(rig.messages.back().contains(QStringLiteral("回答已保存")))
        << rig.messages.back().toStdString();

    // "上传到店铺" with the same package: the answered row goes up, nothing is added twice.
    uploaded.hide();
    rig.nextFile = fromGbk(written);
    buttonOf(w, Control::UploadButton)->click();
    ASSERT_TRUE(test::waitUntil([&] { return uploaded.isVisible(); }, std::chrono::seconds(60)));
    EXPECT_EQ(uploaded.uploadedLabel()->text(), QStringLiteral("上传成功： 1"));
    EXPECT_EQ(uploaded.uploadedBeforeLabel()->text(), QStringLiteral("之前已上传： %1").arg(listed - 1));
    EXPECT_EQ(uploaded.failedLabel()->text(), QStringLiteral("上传失败： 0"));
    EXPECT_FALSE(uploaded.questionsButton()->isVisible());
    EXPECT_EQ(rig.shopItemCount(), static_cast<int>(listed));

    buttonOf(w, Control::AuthorizeButton)->click();
    EXPECT_EQ(buttonOf(w, Control::AuthorizeButton)->text(), QStringLiteral("授权店铺"));
    EXPECT_FALSE(std::filesystem::exists(shopTokenPath(rig.platform.programHome())));
}

// The configuration page offers the credentials' apps for the upload. The shop's authorisation
// belongs to the app it was granted to: choosing another app shows "授权店铺" again, and
// authorising then asks for the chosen app; where items go is saved with the page.
TEST(UploadWindow, theUploadSettingsChooseTheAppAndWhereItemsGo) {
    ShopWindowRig rig;
    ASSERT_GT(rig.sim->port, 0);
    ASSERT_TRUE(rig.program->startUp());
    MainWindow& w = rig.window();
    auto* apps = qobject_cast<QComboBox*>(w.control(Control::UploadAppCombo));
    ASSERT_EQ(apps->count(), 3);
    EXPECT_EQ(apps->itemData(0).toString(), QString());
    EXPECT_EQ(apps->itemText(2), QStringLiteral("20150617"));

    buttonOf(w, Control::AuthorizeButton)->click();
    ASSERT_TRUE(test::waitUntil([&] { return !rig.app().shopAuthorizing(); }));
    EXPECT_TRUE(rig.shownAuthorizeAddresses.back().contains(QStringLiteral("client_id=20150616")));
    EXPECT_EQ(buttonOf(w, Control::AuthorizeButton)->text(), QStringLiteral("取消授权"));
    apps->setCurrentIndex(2);
    EXPECT_EQ(rig.app().settings().uploadAppKey(), "20150617");
    EXPECT_EQ(buttonOf(w, Control::AuthorizeButton)->text(), QStringLiteral("授权店铺"));
    buttonOf(w, Control::AuthorizeButton)->click();
    ASSERT_TRUE(test::waitUntil([&] { return !rig.app().shopAuthorizing(); }));
    EXPECT_TRUE(rig.shownAuthorizeAddresses.back().contains(QStringLiteral("client_id=20150617")));
    EXPECT_EQ(buttonOf(w, Control::AuthorizeButton)->text(), QStringLiteral("取消授权"));
    apps->setCurrentIndex(0);
    EXPECT_EQ(buttonOf(w, Control::AuthorizeButton)->text(), QStringLiteral("授权店铺"));
    apps->setCurrentIndex(2);

    qobject_cast<QAbstractButton*>(w.control(Control::ApproveOnsaleRadio))->click();
    EXPECT_EQ(rig.app().settings().approveStatus(), ApproveStatus::Onsale);
    qobject_cast<QComboBox*>(w.control(Control::FailPolicyCombo))->setCurrentIndex(0);
    buttonOf(w, Control::SaveSettingsButton)->click();
    std::string ini;
    ASSERT_TRUE(readFileWhole(settingsFilePath(rig.platform.programHome()), ini));
    EXPECT_NE(ini.find("[UPLOAD]\r\napp_key=20150617\r\napprove_status=onsale\r\ninterface=schema"),
              std::string::npos)
        << ini;
    // "旧版接口" chooses taobao.item.add for the apps that still have it.
    qobject_cast<QAbstractButton*>(w.control(Control::OldInterfaceBox))->click();
    EXPECT_EQ(rig.app().settings().uploadInterface(), UploadInterface::ItemAdd);
    buttonOf(w, Control::SaveSettingsButton)->click();
    ASSERT_TRUE(readFileWhole(settingsFilePath(rig.platform.programHome()), ini));
    EXPECT_NE(ini.find("interface=item_add"), std::string::npos) << ini;

    // A saved key that credentials.ini no longer holds stays on show, marked.
    SettingsPageValues values = rig.app().settings().pageValues();
    values.uploadAppKey = "20159999";
    w.showSettings(values);
    EXPECT_EQ(apps->currentData().toString(), QStringLiteral("20159999"));
    EXPECT_TRUE(apps->currentText().contains(QStringLiteral("credentials.ini")));
}

TEST(UploadReportWindow, listsTheFailedRowsAndOpensTheFailureList) {
    RecordingPlatform platform;
    UploadReportWindow window([&](const std::string& path) { platform.shellOpen(path); });
    UploadReport report;
    report.uploaded = 2;
    report.uploadedBefore = 1;
    report.failed = 1;
    report.failures.push_back({4, toGbk(QStringLiteral("连衣裙")),
                               toGbk(QStringLiteral("isv.invalid-parameter:price 价格不合法"))});
    report.failureListPath = "/packages/p.upload-failures.txt";
    report.updated = 2;
    window.present(report);
    EXPECT_EQ(window.failedLabel()->text(), QStringLiteral("上传失败： 1"));
    EXPECT_TRUE(window.updatedLabel()->isVisibleTo(&window));
    EXPECT_EQ(window.updatedLabel()->text(), QStringLiteral("已更新： 2"));
    EXPECT_FALSE(window.changedSinceLabel()->isVisibleTo(&window));
    EXPECT_FALSE(window.questionsButton()->isVisibleTo(&window));
    EXPECT_TRUE(window.failureList()->toPlainText().contains(
        QStringLiteral("第4行 连衣裙：isv.invalid-parameter:price 价格不合法")));
    ASSERT_TRUE(window.failureListButton()->isVisible());
    window.failureListButton()->click();
    ASSERT_EQ(platform.shellOpens().size(), 1u);
    EXPECT_EQ(platform.shellOpens()[0], report.failureListPath);

    // An upload that ended itself says why where the heading would announce the end.
    report = {};
    report.stopped = true;
    report.stopReason = toGbk(QStringLiteral("店铺授权已失效且无法刷新，上传已停止。"));
    window.present(report);
    EXPECT_EQ(window.headingLabel()->text(), QStringLiteral("店铺授权已失效且无法刷新，上传已停止。"));
    EXPECT_FALSE(window.failureListButton()->isVisible());
}

}  // namespace
}  // namespace kopirel

int main(int argc, char** argv) {
    return kopirel::test::runWindowSuite(argc, argv, "kopirel-gui-upload-test");
}
