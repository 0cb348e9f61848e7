#pragma once
// The composition root: one object that owns the model, the settings, the address settings, the
// controller, the hidden browser, the link collector, the list commands, the download run and
// the upload to the seller's shop with its authorisation, and offers every command of the system. The desktop
// program and the console front end both drive it and add no logic of their own. Window thread only (the
// thread that drains the front end's WindowThread).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "collect/link_collector.h"
#include "collect/page_range.h"
#include "core/address_settings.h"
#include "core/app_controller.h"
#include "core/display.h"
#include "core/home_lock.h"
#include "core/model.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/window_thread.h"
#include "package/completion_report.h"
#include "package/list_commands.h"
#include "run/download_run.h"
#include "upload/shop_authorization.h"
#include "upload/upload_run.h"
#include "web/browser_fetch.h"
#include "web/browser_page.h"

namespace kopirel {

// What a front end lends the application for its lifetime.
struct FrontEnd {
    Display& display;
    Platform& platform;
    WindowThread& windowThread;
    // Waiting while window events run (the hidden browser's loads).
    EventPump& events;
    // The page-range dialog, or the console's answer to it.
    PageRangePrompt& pageRange;
    // Creates the hidden browser page the first time a shop or category is collected. The
    // default (empty) makes a Qt WebEngine page on the profile under the program's home, which
    // needs a QGuiApplication (browser/browser_environment.h).
    std::function<std::unique_ptr<BrowserPage>()> makeBrowserPage;
    // Fetches one item page; the default is the request engine under its 90-second limit.
    ItemPageFetch fetchItemPage;
};

class KopirelApp {
public:
    explicit KopirelApp(FrontEnd parts);
    ~KopirelApp();
    KopirelApp(const KopirelApp&) = delete;
    KopirelApp& operator=(const KopirelApp&) = delete;

    // Makes a missing home and its options folder (prepareProgramHome), once per program: a front
    // end that needs the home before start-up (the desktop takes its lock there) calls it first.
    void prepareHome();
    // Start-up: the home when prepareHome has not made it yet, credentials, addresses, settings,
    // the window's first state. False when start-up could not continue (the failure was shown and
    // the platform asked to exit with code 0).
    bool startUp();

    // The parts, for the commands a front end routes to them directly.
    AppController& controller() { return appController; }
    LinkCollector& collector() { return linkCollector; }
    ListCommands& lists() { return listCommands; }
    DownloadRun& run() { return downloadRun; }
    AppModel& model() { return appModel; }
    Settings& settings() { return appSettings; }
    const AddressSettings& addresses() const { return addressSettings; }

    // "添加到列表": collects `address` in the chosen mode. While it reads pages (window events run
    // meanwhile) the commands that would change the list under it are off.
    void addToList(std::string address);
    // "生成数据包". "暂停"/"继续" and "停止" act on the upload while one is active, else on the run.
    void startRun() { downloadRun.startRun(); }
    void togglePause();
    void stopRun();
    bool runActive() const { return downloadRun.active(); }
    RunProgress runProgress() const { return downloadRun.progress(); }

    // The seller's own shop, authorised with the app key the settings name for the upload (the
    // first credential's when they name none). A token belongs to the app key it was granted
    // for: after the setting changes, the shop counts as not authorised until it is authorised
    // again. The token never leaves the upload library; these give addresses, results and the
    // seller's nick (GBK).
    // "授权店铺": the address the seller opens to log in and allow the app (a new state each time);
    // "" with the reason logged and in *message when no address can be made (the set app key is
    // not in credentials.ini, no credential, no random bytes).
    std::string shopAuthorizeAddress(std::string* message = nullptr);
    // Whether `address` is the redirect that ends the authorisation (the login window closes on it).
    bool isShopRedirect(std::string_view address);
    // Takes the redirected address back: the code is exchanged and the token kept. The outcome
    // is logged. The exchange waits for the token address (up to its 90-second limit) on the
    // calling thread: the console's.
    AuthorizationResult acceptShopRedirect(std::string_view redirectedAddress);
    // The same for the window: the exchange runs on a thread of its own and `done` gets the
    // outcome on the window thread (at once when it cannot begin). Meanwhile shopAuthorizing()
    // is true and the command state is shown again, so the window turns off what would start
    // another authorisation or an upload.
    void acceptShopRedirectAsync(std::string redirectedAddress,
                                 std::function<void(const AuthorizationResult&)> done);
    // Whether the shop's token is being exchanged or refreshed off the window thread now.
    bool shopAuthorizing() const { return appController.commands().authorizing; }
    // "取消授权": forgets the kept token. True when none is left.
    bool forgetShopAuthorization();
    bool shopAuthorized();
    std::string shopNick();

    // "上传到店铺": uploads the package at the path text `packagePath` to the authorised shop, with
    // the settings' app and approve status; `onsale`, when given, takes the approve status's place
    // for this upload (the console's --onsale/--instock). False (the reason logged and in
    // *message) when it cannot start. While it runs, pause and stop act on it; its report goes to
    // the handler set below.
    bool startUpload(const std::string& packagePath, std::optional<bool> onsale = std::nullopt,
                     std::string* message = nullptr);
    // The same for the window: a kept token that is about to end is first refreshed on a thread
    // of its own (shopAuthorizing() meanwhile), so the upload's start never waits for the token
    // address on the window thread; a refresh that fails refuses the upload with its reason.
    // `done` gets whether the upload started, else the reason, on the window thread (at once when
    // no refresh is due).
    using UploadStarted = std::function<void(bool started, const std::string& reason)>;
    void startUploadAsync(const std::string& packagePath, std::optional<bool> onsale, UploadStarted done);
    // Keeps the seller's answers to categories' questions in the home, beside the answers kept
    // already (an answer replaces the kept one of its field); the next upload publishes with
    // them. False (the reason logged and in *problem) when the answers file cannot be written.
    bool saveCategoryAnswers(const CategoryAnswerSet& answers, std::string* problem = nullptr);
    bool uploadActive() const { return uploadRun.active(); }
    UploadProgress uploadProgress() const { return uploadRun.progress(); }
    void setUploadReportHandler(std::function<void(const UploadReport&)> handler) {
        uploadReportHandler = std::move(handler);
    }
    UploadRun& upload() { return uploadRun; }
    // The package the upload offers first: the one the last run of this program wrote, else the
    // package path of the next run when that file exists; "" when neither.
    std::string defaultUploadPackage() const;
    // The page values the user changed on the configuration page (saved by "保存配置").
    void setSettingsPageValues(const SettingsPageValues& values) { appSettings.setPageValues(values); }
    // "保存配置".
    bool saveSettings();
    // The exit dialog's "确 定". While a run is active, the run's stop question comes first (Yes
    // writes the package of the finished items, No discards them, Cancel keeps the program and
    // the run going), so a confirmed exit never throws finished items away unasked. True when the
    // program was asked to end.
    bool confirmExit();

    // The item list kept in the home between invocations: home/list.txt in the list-file format.
    //
    // One program at a time changes a home's kept list. The first call that means to change it
    // (loadKeptList() with KeptListAccess::Change, the default, or saveKeptList()) takes the
    // home's lock (core/home_lock.h), waiting up to kKeptListLockWait for a program that holds
    // it, and this object keeps the lock until it is destroyed or releaseKeptList() is called.
    // So the desktop program, which loads the list at start, holds it for its whole life, and
    // each console command that changes the list holds it from its load to its last save; a
    // second program is refused instead of overwriting rows it never saw. Reading for display or
    // export (KeptListAccess::Read) takes no lock: the file is always replaced whole.
    //
    // loadKeptList replaces the list; both return false when the file cannot be read or written,
    // or when another program holds the lock (keptListBusy() then says so and
    // keptListHolder() names its process id, 0 when unknown).
    enum class KeptListAccess { Read, Change };
    static constexpr std::chrono::milliseconds kKeptListLockWait{3000};
    bool loadKeptList(KeptListAccess access = KeptListAccess::Change);
    bool saveKeptList();
    std::filesystem::path keptListPath() const;
    // Takes the lock now (true when this object holds it afterwards).
    bool acquireKeptList(std::chrono::milliseconds wait = kKeptListLockWait);
    void releaseKeptList() { keptListLock.reset(); }
    // Uses a lock the front end took already (the desktop program takes it before any window).
    void adoptKeptListLock(std::unique_ptr<HomeLock> lock) { keptListLock = std::move(lock); }
    bool keptListHeld() const { return keptListLock && keptListLock->held(); }
    bool keptListBusy() const { return keptListRefused; }
    long keptListHolder() const { return keptListHolderPid; }
    // The error that kept the lock file from being used at all (core/home_lock.h), 0 otherwise.
    int keptListLockError() const { return keptListLockFailure; }
    // After a load that failed because list.txt is there but cannot be read: renames it aside
    // (core/unreadable_file.h) so that nothing is ever written over it, and lets the list be kept
    // again. The new path, or nullopt when it could not be renamed; then the list is not kept.
    std::optional<std::filesystem::path> setAsideKeptList();

private:
    class LazyBrowserPage;
    // The authorisation of the settings' upload app, made again when that setting changed;
    // nullptr with the reason in *message when the app is not in credentials.ini.
    ShopAuthorization* shopAuthorization(std::string* message = nullptr);
    // Runs `work` (a token request) on the token thread; `done` gets its outcome on the window
    // thread, unless this object has gone by then.
    void runShopTokenWork(std::function<AuthorizationResult()> work,
                          std::function<void(const AuthorizationResult&)> done);

    FrontEnd frontEnd;
    AppModel appModel;
    Settings appSettings;
    AddressSettings addressSettings;
    AppController appController;
    std::unique_ptr<LazyBrowserPage> browserPage;
    LinkCollector linkCollector;
    ListCommands listCommands;
    DownloadRun downloadRun;
    UploadRun uploadRun;
    std::function<void(const UploadReport&)> uploadReportHandler;
    // Made on first use (the credentials are read at start-up), for one app key. Shared with the
    // token thread, which keeps it while the settings change the app under it.
    std::shared_ptr<ShopAuthorization> authorization;
    // The one token request off the window thread at a time; joined on destruction (its request
    // ends at its 90-second limit at the latest).
    std::thread shopTokenThread;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<HomeLock> keptListLock;
    bool keptListRefused = false;
    long keptListHolderPid = 0;
    int keptListLockFailure = 0;
    bool keptListUnread = false;  // list.txt is there but could not be read: never written over
    bool homePrepared = false;
};

}  // namespace kopirel
