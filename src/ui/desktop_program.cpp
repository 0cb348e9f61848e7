#include "ui/desktop_program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTranslator>
#include <QTreeView>
#include <utility>

#include "app/kopirel_app.h"
#include "browser/browser_environment.h"
#include "browser/browser_module.h"
#include "browser/browser_process.h"
#include "browser/qt_event_pump.h"
#include "core/program_home.h"
#include "kopirel_version.h"
#include "text/native_path.h"
#include "ui/category_answers_dialog.h"
#include "ui/item_list_model.h"
#include "ui/login_window.h"
#include "ui/page_range_dialog.h"
#include "ui/program_instance.h"
#include "ui/qt_platform.h"
#include "ui/qt_text.h"
#include "ui/report_window.h"
#include "ui/upload_report_window.h"
#include "ui/window_place.h"
#include "web/http_global.h"

namespace kopirel {

int runDesktopProgram(int& argc, char** argv, const std::function<void(DesktopProgram&)>& started) {
    prepareBrowserEnvironment();
    QApplication qt(argc, argv);
    QTranslator qtTexts;
    setUpDesktopApplication(qtTexts);

    initHttpGlobal();
    QtPlatform platform;
    DesktopProgram program(platform);
    platform.setBeforeExit([&program] { program.keepList(); });
    if (!program.startUp()) return 0;
    if (started) started(program);
    return QApplication::exec();
}

bool installBuiltInPages(const std::filesystem::path& home) {
    const std::filesystem::path folder = builtInPagesFolder(home);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool written = true;
    const QDir pages(QStringLiteral(":/kopirel/pages"));
    for (const QString& name : pages.entryList(QDir::Files)) {
        QFile page(pages.filePath(name));
        if (!page.open(QIODevice::ReadOnly)) {
            written = false;
            continue;
        }
        // The pages name the program's version where they say "@KOPIREL_VERSION@".
        const QByteArray bytes = page.readAll().replace("@KOPIREL_VERSION@", kKopirelVersion);
        const std::filesystem::path target = folder / name.toStdString();
        std::string present;
        if (readFileWhole(target, present) && present == bytes.toStdString()) continue;
        written = writeFileWhole(
                      target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) &&
                  written;
    }
    return written;
}

DesktopProgram::DesktopProgram(Platform& hostPlatform, DesktopOptions opts)
    : platform(hostPlatform),
      options(std::move(opts)),
      pump(std::make_unique<QtEventPump>()),
      mainWindow(std::make_unique<MainWindow>(options.window)),
      pageRangePrompt(std::make_unique<DialogPageRangePrompt>(mainWindow.get())),
      instance(std::make_unique<ProgramInstance>(platform.programHome())) {
    QObject::connect(instance.get(), &ProgramInstance::comeForward, mainWindow.get(),
                     [this] { comeForward(); });
    ReportActions actions;
    actions.openFolder = [this](const CompletionReport& r) {
        if (!openPackageFolder(platform, r))
            openForSeller(r.packageFolder, QStringLiteral("数据包所在的文件夹"));
    };
    actions.openFailureHelp = [this] {
        const std::string& address = application->addresses().failureHelpAddress;
        if (!openFailureHelp(platform, address)) openForSeller(address, QStringLiteral("下载失败的说明"));
    };
    actions.openTutorial = [this] {
        const std::string& address = application->addresses().helpPageAddress;
        if (!openTutorial(platform, address)) openForSeller(address, QStringLiteral("上传教程"));
    };
    actions.uploadToShop = [this](const CompletionReport&) {
        mainWindow->startUpload(application->run().lastPackagePath());
    };
    reportWindow = std::make_unique<ReportWindow>(std::move(actions), mainWindow.get());
    answersDialog = std::make_unique<CategoryAnswersDialog>(mainWindow.get());
    QObject::connect(answersDialog.get(), &CategoryAnswersDialog::answered, answersDialog.get(),
                     [this](const CategoryAnswerSet& answers) { saveAnswers(answers); });
    uploadReportWindow = std::make_unique<UploadReportWindow>(
        [this](const std::string& path) {
            if (!this->platform.shellOpen(path)) openForSeller(path, QStringLiteral("上传失败的列表"));
        },
        [this](const UploadReport& r) { answersDialog->present(r.questions); }, mainWindow.get());

    auto makePage = options.makeBrowserPage;
    if (!makePage) {
        makePage = [this]() -> std::unique_ptr<BrowserPage> {
            BrowserProcess* process = browserProcess();
            return process ? process->makeHiddenPage() : nullptr;
        };
    }
    application = std::make_unique<KopirelApp>(
        FrontEnd{*mainWindow, platform, windowThread, *pump, *pageRangePrompt, std::move(makePage), {}});
    mainWindow->bind(*application, {[this] { openLoginWindow(); }, [this] { authorizeShop(); },
                                    [this](const CompletionReport& r) { reportWindow->present(r); },
                                    [this](const UploadReport& r) {
                                        uploadReportWindow->present(r);
                                        // Rows that wait for answers: the questions come forward at once.
                                        if (!r.questions.empty()) answersDialog->present(r.questions);
                                    }});

    // The list is kept a moment after each change, so a burst of changes (a crawled page, an
    // import) is written once, and nothing collected is lost if the program dies.
    keepTimer.setSingleShot(true);
    keepTimer.setInterval(700);
    QObject::connect(&keepTimer, &QTimer::timeout, &keepTimer, [this] { keepList(); });
    QObject::connect(qobject_cast<ItemListModel*>(mainWindow->listView()->model()),
                     &ItemListModel::rowsChanged, &keepTimer, [this] {
                         if (listLoaded) keepTimer.start();
                     });
}

DesktopProgram::~DesktopProgram() {
    keepTimer.stop();
    mainWindowPlace.reset();  // keeps the window's last place
    reportWindow.reset();
    uploadReportWindow.reset();
    answersDialog.reset();
    mainWindow->unbind();
    application.reset();  // the hidden pages go before their browser process
    mainWindow.reset();
    browser.reset();
}

BrowserProcess* DesktopProgram::browserProcess() {
    if (browser) return browser.get();
    const std::optional<std::filesystem::path> program = browserProcessProgram();
    if (!program) {
        mainWindow->ask(toGbk(QStringLiteral("提示")),
                        toGbk(QStringLiteral("浏览器组件无法加载，请重新安装本程序：\n")) +
                            toGbk(QStringLiteral("kopirel-browser not found")),
                        MessageButtons::Ok, MessageIcon::Warning);
        return nullptr;
    }
    browser = std::make_unique<BrowserProcess>(*program, browserProfileFolder(platform.programHome()));
    QObject::connect(browser.get(), &BrowserProcess::lostUnexpectedly, mainWindow.get(), [this] {
        application->model().log.append(
            toGbk(QStringLiteral("  浏览器进程意外结束，下一个页面会重新启动它")));
    });
    QObject::connect(browser.get(), &BrowserProcess::startFailed, mainWindow.get(), [this] {
        const std::string reason = toGbk(browser->startError());
        application->model().log.append(toGbk(QStringLiteral("  浏览器组件无法加载：")) + reason);
        // Told once; the log names each later failure.
        if (std::exchange(browserFailureTold, true)) return;
        mainWindow->ask(toGbk(QStringLiteral("提示")),
                        toGbk(QStringLiteral("浏览器组件无法加载，请重新安装本程序：\n")) + reason,
                        MessageButtons::Ok, MessageIcon::Warning);
    });
    return browser.get();
}

BrowserProcess::WindowShown DesktopProgram::showBrowserWindow(const BrowserProcess::WindowRequest& request,
                                                              std::function<void(const QString&)> closed) {
    BrowserProcess* process = browserProcess();
    if (!process) return BrowserProcess::WindowShown::NotStarted;
    BrowserProcess::WindowRequest placed = request;
    // The window stays above the program's, as its dialog did.
    if (mainWindow->isVisible()) placed.parentWindow = static_cast<quintptr>(mainWindow->winId());
    // NotStarted: startFailed has told the seller.
    return process->showWindow(placed, std::move(closed));
}

bool DesktopProgram::startUp() {
    // The home holds the lock claimHome takes.
    application->prepareHome();
    if (!claimHome()) return false;
    mainWindowPlace =
        std::make_unique<WindowPlace>(*mainWindow, optionsFolder(platform.programHome()) / "window.ini");
    mainWindowPlace->apply();
    installBuiltInPages(platform.programHome());
    if (!application->startUp()) return false;
    if (!application->loadKeptList()) {
        // The unreadable list is renamed aside, never written over; when that fails the list of
        // this session is not kept.
        const auto aside = application->setAsideKeptList();
        mainWindow->ask(
            toGbk(QStringLiteral("提示")),
            aside
                ? toGbk(QStringLiteral("上次的宝贝列表无法读取，本次从空列表开始。原文件已改名保留为：\n")) +
                      gbkPathText(*aside)
                : toGbk(QStringLiteral(
                      "上次的宝贝列表无法读取，本次从空列表开始，本次的列表不会保存（以免覆盖原文件）：\n")) +
                      gbkPathText(application->keptListPath()),
            MessageButtons::Ok, MessageIcon::Warning);
    }
    mainWindow->showItemCount(application->model().items.count());
    mainWindow->showShopAuthorization();
    listLoaded = true;
    return true;
}

bool DesktopProgram::claimHome() {
    switch (instance->claim(KopirelApp::kKeptListLockWait)) {
        case ProgramInstance::Claim::First:
            application->adoptKeptListLock(instance->takeLock());
            return true;
        case ProgramInstance::Claim::HandedOver:
            // The running program brings its window forward; this one shows nothing at all.
            platform.exitProcess(0);
            return false;
        case ProgramInstance::Claim::Busy: {
            // Two programs changing one home's list would lose rows: the second one does not start.
            const long holder = instance->holder();
            mainWindow->ask(
                toGbk(QStringLiteral("提示")),
                toGbk(QStringLiteral("另一个 Kopirel 程序%1正在使用这个宝贝列表，请先关闭它再启动本程序。")
                          .arg(holder > 0 ? QStringLiteral("（进程 %1）").arg(holder) : QString())),
                MessageButtons::Ok, MessageIcon::Warning);
            platform.exitProcess(0);
            return false;
        }
        case ProgramInstance::Claim::Failed:
            // Not another program: the lock file itself cannot be used. Name it and the cause.
            mainWindow->ask(toGbk(QStringLiteral("提示")),
                            toGbk(QStringLiteral(
                                "宝贝列表的锁文件无法使用，请检查它和所在文件夹的权限后再启动本程序：\n")) +
                                homeLockFailureText(platform.programHome(), instance->error()),
                            MessageButtons::Ok, MessageIcon::Warning);
            platform.exitProcess(0);
            return false;
    }
    return false;
}

void DesktopProgram::openForSeller(const std::string& target, const QString& what) {
    // Reached when the desktop has no program for the folder or address (or the target is not
    // one the platform opens): the seller can still go there by hand.
    mainWindow->ask(
        toGbk(QStringLiteral("提示")),
        toGbk(QStringLiteral("无法打开%1，本机没有可以打开它的程序。请自行打开：\n").arg(what)) + target,
        MessageButtons::Ok, MessageIcon::Warning);
}

void DesktopProgram::saveAnswers(const CategoryAnswerSet& answers) {
    std::string problem;
    if (application->saveCategoryAnswers(answers, &problem)) {
        mainWindow->ask(toGbk(QStringLiteral("提示")),
                        toGbk(QStringLiteral("回答已保存。再次上传这个数据包，等待回答的宝贝就会上传。")),
                        MessageButtons::Ok, MessageIcon::Information);
    } else {
        mainWindow->ask(toGbk(QStringLiteral("提示")), problem, MessageButtons::Ok, MessageIcon::Warning);
    }
}

void DesktopProgram::comeForward() {
    // Before start-up has finished the splash (or a start-up question) is what the seller sees.
    if (listLoaded) mainWindow->showMainWindow(WindowState::Restored);
}

bool DesktopProgram::keepList() {
    keepTimer.stop();
    if (!listLoaded) return true;
    return application->saveKeptList();
}

void DesktopProgram::openLoginWindow() {
    // The seller logs in and closes the window; the login stays in the profile.
    showBrowserWindow({application->addresses().loginPageAddress}, [](const QString&) {});
}

void DesktopProgram::authorizeShop() {
    std::string reason;
    const QString address = fromGbk(application->shopAuthorizeAddress(&reason));
    if (address.isEmpty()) {
        mainWindow->ask(toGbk(QStringLiteral("提示")), reason, MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    const QString redirect = fromGbk(application->addresses().oauthRedirectAddress);
    const QString notice = authorizeWindowNotice(redirect);
    if (options.authorizeInBrowser) {
        finishAuthorization(options.authorizeInBrowser(address, notice));
        return;
    }
    // The window closes by itself at the redirect; the rest happens when it has closed.
    const BrowserProcess::WindowShown shown = showBrowserWindow(
        {toGbk(address), QStringLiteral("授权店铺"), notice, redirect}, [this](const QString& redirected) {
            authorizeWindowOpen = false;
            finishAuthorization(redirected);
        });
    if (shown == BrowserProcess::WindowShown::Opened) {
        authorizeWindowOpen = true;
    } else if (shown == BrowserProcess::WindowShown::OtherWindowRaised && !authorizeWindowOpen) {
        // The login window is open: it came forward, and the seller closes it first.
        mainWindow->ask(toGbk(QStringLiteral("授权店铺")),
                        toGbk(QStringLiteral("登录窗口还开着，请先关闭它，再点“授权店铺”。")),
                        MessageButtons::Ok, MessageIcon::Information);
    }
}

void DesktopProgram::finishAuthorization(const QString& redirected) {
    if (redirected.isEmpty()) {
        // Closed before the platform sent the seller back: nothing was granted.
        mainWindow->ask(toGbk(QStringLiteral("授权店铺")), toGbk(authorizeWindowClosedText()),
                        MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    // The code is exchanged off the window thread (up to the request's 90-second limit); the
    // window stays live, with the authorise and upload buttons off, until the outcome is in.
    application->acceptShopRedirectAsync(toGbk(redirected), [this](const AuthorizationResult& result) {
        mainWindow->showShopAuthorization();
        mainWindow->ask(toGbk(QStringLiteral("授权店铺")), result.message, MessageButtons::Ok,
                        result.ok ? MessageIcon::Information : MessageIcon::Warning);
    });
}

}  // namespace kopirel
