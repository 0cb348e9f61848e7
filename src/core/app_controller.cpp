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

AppController::AppController(Display& display, Platform& platform, EventPump& events, AppModel& model,
                             Settings& settings, AddressSettings& addresses)
    : display(display), platform(platform), events(events), model(model), settings(settings), addresses(addresses) {}

void AppController::showInitialState() {
    display.showMode({CollectMode::None, initialAddressLabel(), initialAddressPlaceholder(), true});
    display.showPackagePath(model.run.packagePath());
    showItemCount();
    setRunActive(false);
}

bool AppController::startUp() {
    addresses = loadAddressSettings(addressesFilePath(platform.programHome()));
    useBuiltInPages(addresses, platform.programHome());
    showInitialState();

    display.showStartUp(StartUpStage::Splash, 0, "正在连接服务器--");
    events.processEvents();
    display.showStartUp(StartUpStage::Loading, 50, "正在加载软件功能模块--");
    display.showStartUp(StartUpStage::Loading, 65, "正在加载预定信息--");
    model.credentials = loadCredentials(credentialsFilePath(platform.programHome()));
    if (model.credentials.count() < kMinCredentials) {
        const std::string failure = "预定信息 加载失败，请重新启动--";
        display.showStartUp(StartUpStage::Loading, 65, failure);
        display.showMessage("提示", failure);
        platform.exitProcess(0);
        return false;
    }

    display.showStartUp(StartUpStage::WindowBuilt, 85, "正在加载预定信息--");
    display.showSettings(loadSettings(settings));
    display.showStartUp(StartUpStage::Loading, 100, "正在加载预定信息--");
    events.pauseWithEvents(300);
    display.showStartUp(StartUpStage::Done, 100, "");
    showStartPage();
    platform.startWorkingSetTrimTimer(3000);
    platform.restrictToFirstProcessor();
    return true;
}

void AppController::showPage(Page page, BannerPicture banner, const std::string& description,
                             const std::string& address) {
    display.showPage({page, banner, description, address});
}

void AppController::runCommand(WindowCommand command) {
    switch (command) {
        case WindowCommand::StartPage:
            showStartPage();
            break;
        case WindowCommand::SingleItem:
            selectMode(CollectMode::SingleItem);
            break;
        case WindowCommand::Category:
            selectMode(CollectMode::Category);
            break;
        case WindowCommand::Store:
            selectMode(CollectMode::Store);
            break;
        case WindowCommand::Settings:
            showSettingsPage();
            break;
        case WindowCommand::Help:
            showHelpPage();
            break;
        case WindowCommand::Exit:
            requestExit();
            break;
    }
}

void AppController::selectMode(CollectMode mode) {
    if (mode == CollectMode::None) return;
    const ModeTexts& texts = modeTexts(mode);
    showPage(Page::Collect, texts.banner, texts.description, "");
    // Choosing the mode already in force keeps a typed address.
    display.showMode({mode, texts.addressLabel, texts.placeholder, model.collectMode.load() != mode});
    model.collectMode = mode;
}

void AppController::showStartPage() { showPage(Page::Start, BannerPicture::Start, "", addresses.startPageAddress); }

void AppController::showSettingsPage() {
    showPage(Page::Settings, BannerPicture::Settings, "可以对采集的一些信息进行设置", "");
}

void AppController::showHelpPage() { showPage(Page::Help, BannerPicture::Help, "", addresses.helpPageAddress); }

void AppController::choosePackagePath() {
    std::string path = display.chooseFile(FileDialog::Save, "逗号分隔符文件(*.csv)|*.csv", ".csv");
    if (path.empty()) return;
    usePackagePath(std::move(path));
}

bool AppController::usePackagePath(std::string path) {
    if (path.find('.') == std::string::npos) path += ".csv";
    model.run.setPackagePath(path);
    if (model.run.packageName().empty()) {
        model.run.setPackagePath("");
        display.showPackagePath("");
        display.showMessage("提示", "请检查文件名是否正确！");
        return false;
    }
    display.showPackagePath(path);
    return true;
}

void AppController::setRunActive(bool active) {
    state.runActive = active;
    // A new run is never paused, whatever the last one was when it ended.
    state.paused = false;
    display.showCommandState(state);
}

void AppController::setRunPaused(bool paused) {
    state.paused = paused;
    display.showCommandState(state);
}

void AppController::setUploadActive(bool active) {
    state.uploading = active;
    state.paused = false;
    display.showCommandState(state);
}

void AppController::setCollecting(bool collecting) {
    state.collecting = collecting;
    display.showCommandState(state);
}

void AppController::showItemCount() { display.showItemCount(model.items.count()); }

void AppController::requestExit() { display.showExitDialog(true); }

void AppController::confirmExit() { platform.exitProcess(0); }

void AppController::cancelExit() { display.showExitDialog(false); }

bool AppController::closeMainWindow() {
    display.showMainWindow(WindowState::Hidden);
    return false;
}

void AppController::restoreMainWindow() { display.showMainWindow(WindowState::Restored); }

}  // namespace kopirel
