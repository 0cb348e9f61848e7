#include "core/app_controller.h"

#include "core/credentials.h"
#include "core/ini_file.h"
#include "core/program_home.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {

namespace {

// The banner over the collect page of each mode, in the order of CollectMode.
BannerPicture bannerOf(CollectMode mode) {
    constexpr BannerPicture kBanners[] = {BannerPicture::Start, BannerPicture::SingleItem,
                                          BannerPicture::Category, BannerPicture::Store};
    return kBanners[static_cast<std::size_t>(mode)];
}

}  // namespace

AppController::AppController(Display& displayPort, Platform& hostPlatform, EventPump& eventPump,
                             AppModel& appModel, Settings& settingsStore, AddressSettings& addressSettings)
    : display(displayPort),
      platform(hostPlatform),
      events(eventPump),
      model(appModel),
      settings(settingsStore),
      addresses(addressSettings) {}

void AppController::showInitialState() {
    // Before any mode: the neutral label and the single item's placeholder.
    display.showMode({CollectMode::None, collectModeTexts(CollectMode::None).addressLabel,
                      collectModeTexts(CollectMode::SingleItem).placeholder, true});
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
    if (model.credentials.count() < kMinCredentials) askForCredentials();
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

void AppController::askForCredentials() {
    const std::filesystem::path file = credentialsFilePath(platform.programHome());
    std::string bytes;
    // A file that is there but cannot be read was named at start; it is never written over.
    if (readOptionsFileState(file, bytes) == OptionsFileState::Unreadable) return;
    std::string problem;
    while (const std::optional<std::string> lines = display.askCredentials(gbkPathText(file), problem)) {
        const CredentialList entered = parseCredentialLines(*lines);
        const std::size_t usable = model.credentials.count() + entered.count();
        if (usable < kMinCredentials) {
            problem = "只读到 " + std::to_string(entered.count()) +
                      " 组有效的 appKey=appSecret，程序至少需要 " + std::to_string(kMinCredentials) + " 组。";
            continue;
        }
        std::optional<CredentialList> kept = addCredentials(file, entered);
        if (!kept) {
            problem = "无法写入 " + gbkPathText(file) + "，请检查它和所在文件夹的权限。";
            continue;
        }
        model.credentials = std::move(*kept);
        model.log.append("  已把 " + std::to_string(entered.count()) + " 组应用密钥保存到 " +
                         gbkPathText(file));
        return;
    }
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
    const CollectModeTexts& texts = collectModeTexts(mode);
    showPage(Page::Collect, bannerOf(mode), texts.description, "");
    // Choosing the mode already in force keeps a typed address.
    display.showMode({mode, texts.addressLabel, texts.placeholder, model.collectMode.load() != mode});
    model.collectMode = mode;
}

void AppController::showStartPage() {
    showPage(Page::Start, BannerPicture::Start, "", addresses.startPageAddress);
}

void AppController::showSettingsPage() {
    showPage(Page::Settings, BannerPicture::Settings, "可以对采集的一些信息进行设置", "");
}

void AppController::showHelpPage() {
    showPage(Page::Help, BannerPicture::Help, "", addresses.helpPageAddress);
}

void AppController::choosePackagePath() {
    std::string path = display.chooseFile(FileDialog::Save, "逗号分隔符文件(*.csv)|*.csv", ".csv");
    if (path.empty()) return;
    const std::string chosen = path;
    // The dialog asked about the file it returned; a path that gains ".csv" here names another
    // file, which the seller was not asked about.
    if (usePackagePath(std::move(path)) && model.run.packagePath() == chosen)
        model.run.allowPackageOverwrite(chosen);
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

void AppController::setShopAuthorizing(bool authorizing) {
    state.authorizing = authorizing;
    display.showCommandState(state);
}

void AppController::showItemCount() {
    display.showItemCount(model.items.count());
}

void AppController::requestExit() {
    display.showExitDialog(true);
}

void AppController::confirmExit() {
    platform.exitProcess(0);
}

void AppController::cancelExit() {
    display.showExitDialog(false);
}

bool AppController::closeMainWindow() {
    display.showMainWindow(WindowState::Hidden);
    return false;
}

void AppController::restoreMainWindow() {
    display.showMainWindow(WindowState::Restored);
}

}  // namespace kopirel
