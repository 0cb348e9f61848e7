/*
 * Wires the model, settings, controller, collector and the two runs together and forwards
 * front-end commands to them, refusing a command that would clash with work already under way.
 * Nearly everything here happens on the window thread. Token requests are the exception: they run
 * on one extra thread and hand their result back by posting to the window thread. The controller's
 * command state doubles as the shared record of whether a token request is running, and the upload
 * and authorisation commands consult it before they begin. The kept list has its own order: take
 * the home's lock, read the file, change the rows, save.
 */
#include "app/kopirel_app.h"

#include <system_error>

#include "core/option_files.h"
#include "core/program_home.h"
#include "core/unreadable_file.h"
#include "package/item_list_file.h"
#include "text/native_path.h"

namespace kopirel {

namespace {

// A kept token that ends within this many seconds is refreshed before an upload starts: more
// than the minute within which the upload's own start would refresh it on the window thread.
constexpr std::int64_t kRefreshAheadSeconds = 300;

}  // namespace

// The hidden browser is made the first time a page is loaded, so commands that never crawl
// (single items, lists, the download run) never start a browser.
class KopirelApp::LazyBrowserPage : public BrowserPage {
public:
    // Only stores the factory; nothing is created until navigate() needs a page.
    explicit LazyBrowserPage(std::function<std::unique_ptr<BrowserPage>()> makePage)
        : make(std::move(makePage)) {}

    void navigate(const std::string& address) override {
        if (BrowserPage* p = page()) p->navigate(address);
    }
    std::string shownAddress() const override { return real ? real->shownAddress() : std::string(); }
    // With no page made yet this answers true, and busy() false, so code that waits for a load to
    // finish does not wait for one that was never begun.
    bool documentComplete() const override { return real ? real->documentComplete() : true; }
    bool busy() const override { return real ? real->busy() : false; }
    std::string outerHtml() override { return real ? real->outerHtml() : std::string(); }
    ServedSource servedSource() override { return real ? real->servedSource() : ServedSource(); }

private:
    // Reached from navigate() alone, so asking about the page's state never creates a browser. If
    // the factory returns null, the navigation is dropped and the next one tries again.
    BrowserPage* page() {
        if (!real && make) real = make();
        return real.get();
    }

    std::function<std::unique_ptr<BrowserPage>()> make;
    std::unique_ptr<BrowserPage> real;
};

std::unique_ptr<BrowserPage> makeWebEngineBrowserPage(const std::filesystem::path& programHome,
                                                      OperationLog& log);

// Members are built in the order the header declares them, not the order written here. frontEnd
// comes first because `parts` is moved from at once, so the later members must read frontEnd. The
// model and both settings objects precede the parts that hold references to them.
KopirelApp::KopirelApp(FrontEnd parts)
    : frontEnd(std::move(parts)),
      appSettings(settingsFilePath(frontEnd.platform.programHome())),
      appController(frontEnd.display, frontEnd.platform, frontEnd.events, appModel, appSettings,
                    addressSettings),
      browserPage(std::make_unique<LazyBrowserPage>(
          frontEnd.makeBrowserPage ? frontEnd.makeBrowserPage
                                   : std::function<std::unique_ptr<BrowserPage>()>(
                                         [home = frontEnd.platform.programHome(), &log = appModel.log] {
                                             // Runs at the first navigation, long after
                                             // construction: the home path was copied into the
                                             // lambda, while the log is a reference into appModel,
                                             // which is declared before browserPage and so
                                             // outlives it.
                                             return makeWebEngineBrowserPage(home, log);
                                         }))),
      linkCollector(appModel, frontEnd.display, addressSettings, *browserPage, frontEnd.events,
                    frontEnd.pageRange,
                    frontEnd.fetchItemPage ? frontEnd.fetchItemPage : ItemPageFetch(fetchItemPageWithEngine)),
      listCommands(appModel.items, frontEnd.display, frontEnd.platform),
      downloadRun(appModel, appSettings, addressSettings, appController, frontEnd.display, frontEnd.platform,
                  frontEnd.windowThread),
      uploadRun(appModel, addressSettings, frontEnd.platform.programHome(), frontEnd.windowThread) {
    // The upload flag is cleared before the handler runs, so a handler that looks at the command
    // state finds the upload over. The handler is looked up at report time, so it may be set or
    // replaced after construction.
    uploadRun.setReportCallback([this](const UploadReport& report) {
        appController.setUploadActive(false);
        if (uploadReportHandler) uploadReportHandler(report);
    });
    // The rule is read anew at each call, so a changed setting applies without wiring the
    // collector again.
    linkCollector.setSkipDuplicates([this] { return appSettings.sellerRules().current().skipDuplicates; });
    // Log lines come from any thread; the log view shows them on the window thread, in order,
    // batched so that a run's thousands of lines do not wake the window thread one by one.
    appModel.log.setObserver(
        [&window = frontEnd.windowThread, &display = frontEnd.display](const std::string& line) {
            // The line is copied because the observer's reference need not last until the batch
            // runs. The closure holds the display and not `this`, so it stays usable if it is
            // drained after this object has gone.
            window.postBatched([&display, line] { display.appendLog(line); });
        });
}

KopirelApp::~KopirelApp() {
    *alive = false;
    // The flag above is cleared first: the thread may still post its outcome while this join
    // waits, and that closure, run later, must see that the object is gone. The join can last as
    // long as the request under way.
    if (shopTokenThread.joinable()) shopTokenThread.join();
    // Comes after the join and before any member is destroyed, so lines logged during member
    // destruction are not posted to the window.
    appModel.log.setObserver({});
}

// The flag is set before the attempt, so a failed attempt is not repeated by startUp().
void KopirelApp::prepareHome() {
    if (homePrepared) return;
    homePrepared = true;
    // A first start makes the home; when that fails, the files start-up reads report their own
    // failures.
    prepareProgramHome(frontEnd.platform.programHome());
}

bool KopirelApp::startUp() {
    prepareHome();
    // Temporary files of whole-file writes that a killed earlier run left in the home.
    const std::filesystem::path home = frontEnd.platform.programHome();
    // Leftovers are swept and the option files reported on before the controller's start-up, whose
    // result alone decides the return value.
    removeWriteLeftovers(home);
    removeWriteLeftovers(optionsFolder(home));
    reportOptionFiles(home, frontEnd.display, appModel.log);
    return appController.startUp();
}

void KopirelApp::addToList(std::string address) {
    // Window events run inside the collecting call, so the flag must already be on when it begins.
    appController.setCollecting(true);
    linkCollector.addToList(std::move(address));
    appController.setCollecting(false);
}

void KopirelApp::togglePause() {
    if (uploadRun.active()) {
        uploadRun.togglePause();
        // The state is read back from the upload after the toggle, so the controller shows what
        // the upload really did.
        appController.setRunPaused(uploadRun.paused());
        return;
    }
    downloadRun.togglePause();
}

void KopirelApp::stopRun() {
    if (uploadRun.active()) {
        uploadRun.stop();
        return;
    }
    downloadRun.stopRun();
}

// The returned pointer is borrowed: a later call may replace the object when the app key in the
// settings has changed, so callers use it at once and do not store it. For example, with an object
// cached for key A, a setting of B builds a new one. A token thread still working with A holds its
// own shared reference.
ShopAuthorization* KopirelApp::shopAuthorization(std::string* message) {
    const std::optional<AppCredential> credential =
        shopCredential(appModel.credentials, appSettings.uploadAppKey(), message);
    if (!credential) return nullptr;
    if (!authorization || authorization->credential().appKey != credential->appKey) {
        authorization = std::make_shared<ShopAuthorization>(frontEnd.platform.programHome(), addressSettings,
                                                            *credential);
    }
    return authorization.get();
}

// Callers check shopAuthorizing() first, so two requests never overlap. The sequence is: flag on,
// `work` on the thread, outcome posted, flag off, `done` on the window thread.
void KopirelApp::runShopTokenWork(std::function<AuthorizationResult()> work,
                                  std::function<void(const AuthorizationResult&)> done) {
    // The last request has posted its outcome already (that turned the flag off), so this join
    // waits for nothing but its return.
    if (shopTokenThread.joinable()) shopTokenThread.join();
    appController.setShopAuthorizing(true);
    // Kept for a thread that cannot be started: the request is then answered here, as failed.
    const std::function<void(const AuthorizationResult&)> answer = done;
    try {
        shopTokenThread =
            std::thread([this, alive = alive, work = std::move(work), done = std::move(done)]() mutable {
                AuthorizationResult result = work();
                // Using `this` on the token thread is sound because the destructor joins it. The
                // posted closure has no such guarantee, so it carries its own share of `alive`.
                frontEnd.windowThread.post(
                    [this, alive = std::move(alive), done = std::move(done), result = std::move(result)] {
                        // Tested on the window thread, where the destructor also clears it, so the
                        // flag needs no lock.
                        if (!*alive) return;
                        // Must precede `done`: the refresh path calls startUpload() from there,
                        // which refuses while this flag is on.
                        appController.setShopAuthorizing(false);
                        if (done) done(result);
                    });
            });
    } catch (const std::system_error& error) {
        appController.setShopAuthorizing(false);
        // `done` was moved into the lambda that never ran, so the copy taken above gives the
        // answer.
        if (answer) answer({false, std::string("店铺授权线程无法启动：") + error.what()});
    }
}

std::string KopirelApp::shopAuthorizeAddress(std::string* message) {
    std::string reason;
    if (shopAuthorizing()) {
        reason = "正在向平台换取店铺授权，请稍候";
        appModel.log.append("  未开始授权：" + reason);
        if (message) *message = reason;
        return {};
    }
    ShopAuthorization* shop = shopAuthorization(&reason);
    std::string address = shop ? shop->authorizeAddress(addressSettings.oauthRedirectAddress) : std::string();
    if (address.empty()) {
        // Reached with an empty reason when the authorisation object exists but could not make an
        // address; a missing credential has already supplied its own text.
        if (reason.empty()) reason = "无法生成授权地址，请检查 credentials.ini";
        appModel.log.append("  未开始授权：" + reason);
        if (message) *message = reason;
    }
    return address;
}

bool KopirelApp::isShopRedirect(std::string_view address) {
    ShopAuthorization* shop = shopAuthorization();
    return shop && shop->isRedirect(address);
}

AuthorizationResult KopirelApp::acceptShopRedirect(std::string_view redirectedAddress) {
    AuthorizationResult result;
    // When no authorisation can be had, the call itself writes the reason into result.message, and
    // the other branch puts a prefix before it.
    if (ShopAuthorization* shop = shopAuthorization(&result.message)) {
        result = shop->acceptRedirect(redirectedAddress);
    } else {
        result.message = "授权未完成：" + result.message;
    }
    appModel.log.append("  " + result.message);
    return result;
}

void KopirelApp::acceptShopRedirectAsync(std::string redirectedAddress,
                                         std::function<void(const AuthorizationResult&)> done) {
    AuthorizationResult refused;
    ShopAuthorization* shop = shopAuthorization(&refused.message);
    // A request in progress replaces any credential reason, so the user is told to wait first.
    if (shopAuthorizing()) refused.message = "正在向平台换取店铺授权，请稍候";
    if (!shop || shopAuthorizing()) {
        refused.message = "授权未完成：" + refused.message;
        appModel.log.append("  " + refused.message);
        if (done) done(refused);
        return;
    }
    appModel.log.append("  正在向平台换取店铺授权…");
    runShopTokenWork(
        [authorizing = authorization, address = std::move(redirectedAddress)] {
            // The shared pointer is copied into the closure, so changing the app key during the
            // exchange cannot destroy the object in use.
            return authorizing->acceptRedirect(address);
        },
        [this, done = std::move(done)](const AuthorizationResult& result) {
            appModel.log.append("  " + result.message);
            if (done) done(result);
        });
}

bool KopirelApp::forgetShopAuthorization() {
    // The kept token goes whichever app it was granted to.
    const std::filesystem::path home = frontEnd.platform.programHome();
    if (shopAuthorizing()) {
        // The request under way would keep a token again right after.
        appModel.log.append("  店铺授权正在进行，请稍候再取消");
        return false;
    }
    ShopAuthorization* shop = shopAuthorization();
    // Without a usable credential there is no authorisation object, so the token is removed
    // through the home directly; cancelling works even after the app has left credentials.ini.
    const bool forgotten = shop ? shop->forget() : forgetShopToken(home);
    appModel.log.append(forgotten ? "  已取消店铺授权"
                                  : "  店铺授权无法删除：" + gbkPathText(shopTokenPath(home)));
    return forgotten;
}

bool KopirelApp::shopAuthorized() {
    ShopAuthorization* shop = shopAuthorization();
    return shop && shop->authorized();
}

std::string KopirelApp::shopNick() {
    ShopAuthorization* shop = shopAuthorization();
    return shop ? shop->nick() : std::string();
}

bool KopirelApp::startUpload(const std::string& packagePath, std::optional<bool> onsale,
                             std::string* message) {
    // The download run is checked first, so its reason wins when both apply.
    const char* busy = downloadRun.active() ? "数据包正在生成，请等它完成后再上传"
                       : shopAuthorizing()  ? "正在向平台换取店铺授权，请稍候再上传"
                                            : nullptr;
    if (busy) {
        const std::string reason = busy;
        appModel.log.append("  未开始上传：" + reason);
        if (message) *message = reason;
        return false;
    }
    UploadOptions options;
    options.appKey = appSettings.uploadAppKey();
    // An explicit choice beats the setting: given false, the item is not put on sale even if the
    // settings say Onsale; given nothing, the setting decides.
    options.onsale = onsale.value_or(appSettings.approveStatus() == ApproveStatus::Onsale);
    options.oldInterface = appSettings.uploadInterface() == UploadInterface::ItemAdd;
    if (!uploadRun.start(packagePath, options, message)) return false;
    // Set only after a successful start, since the report callback that clears it belongs to a
    // started upload.
    appController.setUploadActive(true);
    return true;
}

void KopirelApp::startUploadAsync(const std::string& packagePath, std::optional<bool> onsale,
                                  UploadStarted done) {
    // A busy program gives a null shop here on purpose: control falls through to startUpload(),
    // which words and logs the refusal. A missing credential takes the same path.
    ShopAuthorization* shop = shopAuthorizing() || downloadRun.active() ? nullptr : shopAuthorization();
    // With the limit of 300 seconds, a token ending in 200 seconds is refreshed first, while one
    // with 400 left goes straight to the upload.
    if (!shop || !shop->endsWithin(kRefreshAheadSeconds)) {
        std::string reason;
        const bool started = startUpload(packagePath, onsale, &reason);
        if (done) done(started, reason);
        return;
    }
    appModel.log.append("  店铺授权已到期或即将到期，正在向平台刷新…");
    runShopTokenWork(
        [authorizing = authorization] { return authorizing->refresh(); },
        [this, packagePath, onsale, done = std::move(done)](const AuthorizationResult& refreshed) {
            std::string reason;
            bool started = false;
            if (refreshed.ok) {
                // Repeats the busy checks, which matters because a download run may have started
                // during the refresh.
                started = startUpload(packagePath, onsale, &reason);
            } else {
                reason = refreshed.message;
                // Logged here only for a failed refresh; startUpload() logs its own busy refusals.
                appModel.log.append("  未开始上传：" + reason);
            }
            if (done) done(started, reason);
        });
}

bool KopirelApp::saveCategoryAnswers(const CategoryAnswerSet& answers, std::string* problem) {
    CategoryAnswerStore store(frontEnd.platform.programHome());
    std::string reason;
    // The merge is skipped when loading fails, so kept answers that could not be read are not
    // replaced by the new ones alone.
    const bool saved = store.load(reason) && store.merge(answers, reason);
    if (!saved) {
        appModel.log.append("  " + reason);
        if (problem) *problem = reason;
        return false;
    }
    appModel.log.append("  类目必填项的回答已保存：" + gbkPathText(store.path()));
    return true;
}

std::string KopirelApp::defaultUploadPackage() const {
    if (downloadRun.lastPackageWritten() && !downloadRun.lastPackagePath().empty())
        return downloadRun.lastPackagePath();
    const std::string next = appModel.run.packagePath();
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    if (!next.empty() && std::filesystem::is_regular_file(nativePath(next), error)) return next;
    return {};
}

bool KopirelApp::confirmExit() {
    // The journal keeps every finished step: a stopped upload goes on where it ended next time.
    if (uploadRun.active()) uploadRun.stop();
    if (downloadRun.active()) {
        downloadRun.stopRun();
        // Still active after the stop request means the user cancelled the question, so the exit
        // is withdrawn too.
        if (downloadRun.active()) {
            appController.cancelExit();
            return false;
        }
    }
    appController.confirmExit();
    return true;
}

bool KopirelApp::saveSettings() {
    // The qualification is needed: the member of the same name would hide the free function.
    return kopirel::saveSettings(appSettings, frontEnd.display);
}

std::filesystem::path KopirelApp::keptListPath() const {
    return frontEnd.platform.programHome() / "list.txt";
}

bool KopirelApp::acquireKeptList(std::chrono::milliseconds wait) {
    if (keptListHeld()) return true;
    auto lock = std::make_unique<HomeLock>(frontEnd.platform.programHome(), wait);
    // Recorded for successful attempts too, so a later success clears what an earlier refusal left
    // behind.
    keptListRefused = lock->busy();
    keptListHolderPid = lock->holder();
    keptListLockFailure = lock->error();
    if (!lock->held()) return false;
    // Only a held lock is kept; a refused one is destroyed on return.
    keptListLock = std::move(lock);
    return true;
}

bool KopirelApp::loadKeptList(KeptListAccess access) {
    // The lock comes before the read, so no other program that honours it can change the file
    // between this load and the save.
    if (access == KeptListAccess::Change && !acquireKeptList()) return false;
    const auto path = keptListPath();
    std::error_code ec;
    // No file yet is a success, and the rows in the model stay as they are.
    if (!std::filesystem::exists(path, ec)) return true;
    std::string bytes;
    if (!readFileWhole(path, bytes)) {
        // Blocks saveKeptList() until a load succeeds or the file is set aside.
        keptListUnread = true;
        return false;
    }
    keptListUnread = false;
    // Cleared only once the bytes are in hand, so a failed read leaves the current rows alone.
    appModel.items.clear();
    for (auto& row : parseItemListFile(bytes)) appModel.items.append(std::move(row));
    return true;
}

bool KopirelApp::saveKeptList() {
    // The unread flag is tested first, so a blocked save does not even try for the lock. A lock
    // taken here stays held after the save.
    if (keptListUnread || !acquireKeptList()) return false;
    return writeFileWhole(keptListPath(), itemListFileText(appModel.items.rows()));
}

}  // namespace kopirel

namespace kopirel {

std::optional<std::filesystem::path> KopirelApp::setAsideKeptList() {
    auto aside = setFileAside(keptListPath());
    // Saving is allowed again only if the rename worked; otherwise the unreadable file is still in
    // place and must not be overwritten.
    if (aside) keptListUnread = false;
    return aside;
}

}  // namespace kopirel
