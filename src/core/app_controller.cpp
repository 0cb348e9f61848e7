#include "core/app_controller.h"

#include "core/credentials.h"
#include "core/program_home.h"
#include "text/gbk.h"

namespace kopirel {

const ModeTexts& modeTexts(CollectMode mode) {
    static const ModeTexts none{BannerPicture::Start, "", "商品地址：", ""};
    static const ModeTexts single{
        BannerPicture::SingleItem,
        "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个", "宝贝地址：",
        "请输入宝贝地址"};
    static const ModeTexts category{
        BannerPicture::Category, "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集",
        "列表地址：", "请输入列表地址"};
    static const ModeTexts store{BannerPicture::Store,
                                 "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集",
                                 "店铺地址：", "请输入店铺地址"};
    switch (mode) {
        case CollectMode::SingleItem:
            return single;
        case CollectMode::Category:
            return category;
        case CollectMode::Store:
            return store;
        case CollectMode::None:
            break;
    }
    return none;
}

const std::string& initialAddressPlaceholder() {
    return modeTexts(CollectMode::SingleItem).placeholder;
}
const std::string& initialAddressLabel() {
    return modeTexts(CollectMode::None).addressLabel;
}

AppController::AppController(Display& display, Platform& platform, AppModel& model, Settings& settings,
                             AddressSettings& addresses)
    : display(display), platform(platform), model(model), settings(settings), addresses(addresses) {}

void AppController::showInitialState() {
    display.setText(Control::AddressLabel, initialAddressLabel());
    display.setText(Control::AddressBox, initialAddressPlaceholder());
    display.setText(Control::SavePathBox, savePathHint());
    display.setText(Control::ItemCountLabel, std::to_string(model.items.count()));
    display.setText(Control::PauseButton, "暂停");
    setRunActive(false);
}

bool AppController::startUp() {
    addresses = loadAddressSettings(addressesFilePath(platform.programHome()));
    useBuiltInPages(addresses, platform.programHome());
    showInitialState();

    display.performWindowStep(WindowStep::ApplySkin);
    display.setWindowVisible(Window::Splash, true);
    display.setBrowserAddress(Control::HelpBrowser, addresses.helpPageAddress);
    display.setBrowserAddress(Control::StartBrowser, addresses.startPageAddress);
    display.setText(Control::SplashText, "正在连接服务器--");
    display.processPendingEvents();
    display.setHeight(Control::HelpBrowser, 440);
    display.setProgress(Control::SplashProgress, 50);
    display.setText(Control::SplashText, "正在加载软件功能模块--");

    display.setText(Control::SplashText, "正在加载预定信息--");
    display.setProgress(Control::SplashProgress, 65);
    model.credentials = loadCredentials(credentialsFilePath(platform.programHome()));
    if (model.credentials.count() < kMinCredentials) {
        const std::string failure = "预定信息 加载失败，请重新启动--";
        display.setText(Control::SplashText, failure);
        display.showMessage("提示", failure);
        platform.exitProcess(0);
        return false;
    }

    display.setBanner(BannerPicture::Start);
    display.setHeight(Control::MainWindow, 625);
    display.setHeight(Control::TabControl, 466);
    display.performWindowStep(WindowStep::ExcludeBannerFromSkin);
    display.setProgress(Control::SplashProgress, 85);
    display.performWindowStep(WindowStep::CreateMenuBar);
    loadSettings(settings, display);
    display.performWindowStep(WindowStep::CreateTrayIcon);
    display.performWindowStep(WindowStep::HideTabHeaders);
    display.setProgress(Control::SplashProgress, 100);
    display.waitMilliseconds(300);
    display.setWindowVisible(Window::Splash, false);
    display.setWindowVisible(Window::Main, true);
    display.showPage(Page::Start);
    platform.startWorkingSetTrimTimer(3000);
    platform.restrictToFirstProcessor();
    return true;
}

void AppController::showBanner(BannerPicture banner, const std::string& description) {
    display.setBanner(banner);
    display.setText(Control::ModeDescription, description);
}

void AppController::selectMode(CollectMode mode) {
    if (mode == CollectMode::None) return;
    const ModeTexts& texts = modeTexts(mode);
    showBanner(texts.banner, texts.description);
    display.setText(Control::AddressLabel, texts.addressLabel);
    display.showPage(Page::Collect);
    // Choosing the mode already in force keeps a typed address.
    if (model.collectMode.load() != mode) display.setText(Control::AddressBox, texts.placeholder);
    model.collectMode = mode;
}

void AppController::showStartPage() {
    showBanner(BannerPicture::Start, "");
    display.showPage(Page::Start);
}

void AppController::showSettingsPage() {
    showBanner(BannerPicture::Settings, "可以对采集的一些信息进行设置");
    display.showPage(Page::Settings);
}

void AppController::showHelpPage() {
    showBanner(BannerPicture::Help, "");
    display.showPage(Page::Help);
}

void AppController::addressBoxPressed() {
    const std::string text = display.text(Control::AddressBox);
    for (CollectMode mode : {CollectMode::SingleItem, CollectMode::Category, CollectMode::Store}) {
        if (text == modeTexts(mode).placeholder) {
            display.setText(Control::AddressBox, "");
            return;
        }
    }
}

void AppController::addressBoxLeft() {
    if (!display.text(Control::AddressBox).empty()) return;
    const CollectMode mode = model.collectMode.load();
    if (mode == CollectMode::None) return;
    display.setText(Control::AddressBox, modeTexts(mode).placeholder);
}

void AppController::choosePackagePath() {
    std::string path = display.chooseSaveFile("逗号分隔符文件(*.csv)|*.csv", ".csv");
    if (path.empty()) return;
    if (path.find('.') == std::string::npos) path += ".csv";
    display.setText(Control::SavePathBox, path);
    model.run.setOutputPaths(path);
    if (model.run.packageName().empty()) {
        display.showMessage("提示", "请检查文件名是否正确！");
        display.setText(Control::SavePathBox, "");
    }
}

void AppController::setRunActive(bool runActive) {
    active = runActive;
    for (const RunControl& rc : kRunControls) {
        display.setEnabled(rc.control, runActive ? !rc.enabledWhileIdle : rc.enabledWhileIdle);
    }
}

void AppController::requestExit() {
    display.openExitDialog();
}

void AppController::confirmExit() {
    platform.exitProcess(0);
}

void AppController::cancelExit() {
    display.closeExitDialog();
}

bool AppController::closeMainWindow() {
    display.setWindowVisible(Window::Main, false);
    return false;
}

void AppController::restoreMainWindow() {
    display.restoreWindow(Window::Main);
}

void AppController::windowActivated() {
    display.repaintMenuBar(true);
}

void AppController::windowDeactivated() {
    display.repaintMenuBar(false);
}

}  // namespace kopirel
