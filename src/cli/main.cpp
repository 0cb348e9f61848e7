// kopirel-cli: the console front end over the same engine as the desktop program.
//
//   kopirel-cli add --mode item|category|store [--pages FROM-TO] ADDRESS
//   kopirel-cli list
//   kopirel-cli import FILE | export FILE
//   kopirel-cli package [--out CSV] [--layout 4|5] [--on-stop yes|no|ask]
//   kopirel-cli settings [--set NAME=VALUE ...]
//
// The item list is kept in the program's home between invocations. Log lines go to standard
// error in UTF-8; results to standard output.

#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/kopirel_app.h"
#include "app/system_platform.h"
#include "browser/browser_environment.h"
#include "browser/qt_event_pump.h"
#include "cli/console_display.h"
#include "collect/page_range.h"
#include "core/program_home.h"
#include "core/queue_window_thread.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "web/http_global.h"

namespace kopirel {
namespace {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitStartUpFailed = 2;   // fewer than two usable credentials
constexpr int kExitNothingAdded = 3;    // add: no row was added
constexpr int kExitNoPackage = 4;       // package: no file written (empty list, refused, stopped without package)
constexpr int kExitListFile = 5;        // the kept list or a list file could not be read or written
constexpr int kExitListBusy = 6;        // another program is changing the kept list of this home

const char* const kUsage =
    "usage: kopirel-cli COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  add --mode item|category|store [--pages FROM-TO] ADDRESS\n"
    "                       add one item, or the items of a shop category or a whole shop\n"
    "  list                 show the item list\n"
    "  import FILE          replace the item list by a list file\n"
    "  export FILE          save the item list to a list file\n"
    "  package [--out CSV] [--layout 4|5] [--on-stop yes|no|ask]\n"
    "                       download every listed item and write the data package;\n"
    "                       Ctrl-C asks whether to package the finished items\n"
    "  settings [--set NAME=VALUE ...]\n"
    "                       show the configuration page's values, or change and save them\n"
    "\n"
    "The program's home (options/ and the kept list) is KOPIREL_HOME; else, for an installed\n"
    "program, $XDG_DATA_HOME/kopirel (~/.local/share/kopirel); else the executable's folder.\n"
    "exit codes: 0 done, 1 usage, 2 start-up failed (credentials), 3 nothing added,\n"
    "            4 no package written, 5 list file not read or written,\n"
    "            6 another program is changing the item list of this home\n";

std::atomic<bool> interrupted{false};
std::atomic<bool> terminated{false};  // SIGTERM: end the run without asking

extern "C" void onInterrupt(int signal) {
    if (signal == SIGTERM) terminated = true;
    interrupted = true;
}

std::string gbk(const std::string& utf8) { return utf8ToGbk(utf8); }
std::string utf8(const std::string& gbkText) { return gbkToUtf8(gbkText); }

// The page-range question: --pages FROM-TO, else asked on the console, checked by the same rule
// as the window's dialog.
class ConsolePageRange : public PageRangePrompt {
public:
    explicit ConsolePageRange(std::optional<std::pair<std::string, std::string>> preset) : preset(std::move(preset)) {}

    std::optional<PageRange> askPageRange(int totalPages) override {
        std::cerr << "The shop has " << totalPages << " pages; at most " << kMaxPageSpan + 1
                  << " can be read at a time.\n";
        for (int attempt = 0;; ++attempt) {
            std::string start, end;
            if (preset) {
                if (attempt > 0) return std::nullopt;
                start = preset->first;
                end = preset->second;
            } else {
                if (!::isatty(STDIN_FILENO)) {
                    std::cerr << "No page range given (--pages FROM-TO): no page is read.\n";
                    return std::nullopt;
                }
                std::cerr << "first page: " << std::flush;
                if (!std::getline(std::cin, start)) return std::nullopt;
                std::cerr << "last page: " << std::flush;
                if (!std::getline(std::cin, end)) return std::nullopt;
            }
            const PageRangeCheck check = checkPageRange(start, end, totalPages);
            if (check.accepted) return PageRange{readPageNumber(start), readPageNumber(end)};
            printToConsole(check.message);
        }
    }

private:
    std::optional<std::pair<std::string, std::string>> preset;
};

// The pump while no Qt application runs: plain waiting.
class PlainEventPump : public EventPump {
public:
    void processEvents() override {}
    void pauseWithEvents(int milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

// A SystemPlatform that shows clipboard texts and does not end the process on request: start-up
// reports its failure by its result, and main() returns the console's own exit code for it.
class ConsolePlatform : public SystemPlatform {
public:
    ConsolePlatform()
        : SystemPlatform([](const std::string& text) { std::cout << utf8(text) << std::endl; }) {}
    void exitProcess(int) override {}
};

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;  // --name value
    bool help = false;

    std::optional<std::string> option(const std::string& name) const {
        const auto it = options.find(name);
        if (it == options.end() || it->second.empty()) return std::nullopt;
        return it->second.back();
    }
};

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            args.help = true;
        } else if (word.rfind("--", 0) == 0 && word.size() > 2) {
            if (i + 1 >= argc) return std::nullopt;
            args.options[word.substr(2)].push_back(argv[++i]);
        } else if (args.command.empty()) {
            args.command = word;
        } else {
            args.positional.push_back(word);
        }
    }
    return args;
}

struct Session {
    ConsoleDisplay display;
    ConsolePlatform platform;
    QueueWindowThread window;
    PlainEventPump plainPump;
    std::unique_ptr<QtEventPump> qtPump;
    std::unique_ptr<ConsolePageRange> pageRange;
    std::optional<CompletionReport> report;
    std::unique_ptr<KopirelApp> app;

    explicit Session(std::optional<std::pair<std::string, std::string>> pages, bool withBrowser)
        : pageRange(std::make_unique<ConsolePageRange>(std::move(pages))) {
        if (withBrowser) {
            qtPump = std::make_unique<QtEventPump>();
            display.setEventPump(qtPump.get());
        }
        app = std::make_unique<KopirelApp>(FrontEnd{
            display, platform, window, qtPump ? static_cast<EventPump&>(*qtPump) : plainPump, *pageRange,
            [this](const CompletionReport& r) { report = r; }, {}, {}});
    }

    void drain() { window.drain(); }
};

int commandAdd(Session& s, const Arguments& args) {
    static const std::map<std::string, CollectMode> kModes = {
        {"item", CollectMode::SingleItem}, {"category", CollectMode::Category}, {"store", CollectMode::Store}};
    const auto mode = args.option("mode");
    if (!mode || !kModes.count(*mode) || args.positional.size() != 1) {
        std::cerr << "usage: kopirel-cli add --mode item|category|store [--pages FROM-TO] ADDRESS\n";
        return kExitUsage;
    }
    auto& app = *s.app;
    const std::size_t before = app.model().items.count();
    app.controller().selectMode(kModes.at(*mode));
    app.controller().addressBoxPressed();
    s.display.setText(Control::AddressBox, gbk(args.positional.front()));
    app.addToList();
    s.drain();
    const std::size_t added = app.model().items.count() - before;
    if (!app.saveKeptList()) {
        std::cerr << "The item list could not be kept in " << app.keptListPath() << "\n";
        return kExitListFile;
    }
    std::cout << "added " << added << " items; the list holds " << app.model().items.count() << "\n";
    return added > 0 ? kExitOk : kExitNothingAdded;
}

int commandList(Session& s) {
    const auto rows = s.app->model().items.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::cout << i + 1 << '\t' << utf8(rows[i].itemId) << '\t' << utf8(rows[i].price) << '\t'
                  << utf8(rows[i].title) << '\t' << utf8(rows[i].address) << '\n';
    }
    std::cout << rows.size() << " items\n";
    return kExitOk;
}

int commandImportExport(Session& s, const Arguments& args, bool import) {
    if (args.positional.size() != 1) {
        std::cerr << "usage: kopirel-cli " << (import ? "import" : "export") << " FILE\n";
        return kExitUsage;
    }
    s.display.presetFileChoice(gbkPathText(std::filesystem::absolute(args.positional.front())));
    if (import) {
        if (!s.app->lists().importList([&] { return s.app->saveKeptList(); })) return kExitListFile;
        s.drain();
        std::cout << "imported; the list holds " << s.app->model().items.count() << " items\n";
    } else {
        if (s.app->model().items.count() == 0) {
            std::cerr << "The item list is empty: nothing to export.\n";
            return kExitListFile;
        }
        if (!s.app->lists().exportList()) return kExitListFile;
        s.drain();
        std::cout << "exported " << s.app->model().items.count() << " items\n";
    }
    return kExitOk;
}

int commandPackage(Session& s, const Arguments& args) {
    auto& app = *s.app;
    if (const auto layout = args.option("layout")) {
        if (*layout != "4" && *layout != "5") {
            std::cerr << "--layout takes 4 or 5\n";
            return kExitUsage;
        }
        // For this run only: the saved settings stay as they are.
        app.settings().setLayout4xChosen(*layout == "4");
        app.settings().setPackageLayout(std::stoi(*layout));
    }
    if (const auto out = args.option("out")) {
        s.display.presetFileChoice(gbkPathText(std::filesystem::absolute(*out)));
        app.controller().choosePackagePath();
        if (s.display.text(Control::SavePathBox).empty()) return kExitUsage;
    }
    const auto onStop = args.option("on-stop").value_or("ask");
    if (onStop == "yes") s.display.presetQuestionAnswer(MessageAnswer::Yes);
    if (onStop == "no") s.display.presetQuestionAnswer(MessageAnswer::No);

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const auto started = std::chrono::steady_clock::now();
    app.startRun();
    s.drain();
    const bool interactive = ::isatty(STDERR_FILENO);
    while (app.runActive()) {
        s.window.drainUntil([&] { return !app.runActive() || interrupted.load(); }, std::chrono::milliseconds(250));
        if (interrupted.exchange(false) && app.runActive()) {
            // A termination is not asked about: "ask" packages the finished items.
            if (terminated && onStop == "ask") s.display.presetQuestionAnswer(MessageAnswer::Yes);
            app.stopRun();
        }
        const auto& run = app.model().run;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const int done = run.successCount();
        if (interactive) {
            std::fprintf(stderr, "\r%d/%d items packaged, %.1f items/s ", done, run.totalItems(),
                         seconds > 0 ? done / seconds : 0.0);
        }
    }
    s.drain();
    signal(SIGINT, SIG_DFL);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto& run = app.model().run;
    const bool kept = app.saveKeptList();
    if (!kept) std::cerr << "The item list could not be kept in " << app.keptListPath() << "\n";
    if (!s.report) {
        std::cout << "no package written\n";
        return kExitNoPackage;
    }
    const std::string path = app.run().lastPackagePath();
    const bool written = app.run().lastPackageWritten();
    std::cout << "package: " << nativePath(path).string() << (written ? "" : " (NOT written)") << "\n"
              << utf8(s.report->totalLine()) << "\n"
              << utf8(s.report->successLine()) << "\n"
              << utf8(s.report->failureLine()) << "\n";
    if (!written) std::cout << utf8(s.report->packageLine()) << "\n";
    std::fprintf(stdout, "%.2f s, %.1f items/s\n", seconds, seconds > 0 ? run.successCount() / seconds : 0.0);
    if (!written) return kExitNoPackage;
    return kept ? kExitOk : kExitListFile;
}

int commandSettings(Session& s, const Arguments& args) {
    auto& settings = s.app->settings();
    const auto sets = args.options.count("set") ? args.options.at("set") : std::vector<std::string>{};
    SettingsPageValues page = settings.pageValues();
    const auto yesNo = [](const std::string& v, bool& out) {
        if (v == "yes" || v == "true" || v == "1") return out = true, true;
        if (v == "no" || v == "false" || v == "0") return out = false, true;
        return false;
    };
    for (const auto& assignment : sets) {
        const auto eq = assignment.find('=');
        const std::string name = assignment.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
        bool ok = eq != std::string::npos;
        if (!ok) {
        } else if (name == "download-desc-pictures") {
            ok = yesNo(value, page.downloadDescPictures);
        } else if (name == "taobao-only") {
            ok = yesNo(value, page.taobaoSpaceOnly);
        } else if (name == "fail-policy") {
            static const std::map<std::string, int> kPolicies = {{"keep", 1}, {"delete", 2}, {"retry", 3}};
            ok = kPolicies.count(value) > 0;
            if (ok) page.failPolicyChoice = kPolicies.at(value);
        } else if (name == "links") {
            static const std::map<std::string, int> kLinks = {{"leave", 1}, {"remove", 2}, {"replace", 3}};
            ok = kLinks.count(value) > 0;
            if (ok) page.descLinkPolicy = kLinks.at(value);
        } else if (name == "link-replacement") {
            page.descLinkReplacement = gbk(value);
        } else if (name == "custom-sale-props") {
            ok = yesNo(value, page.collectCustomSaleProps);
        } else if (name == "remove-sale-props") {
            ok = yesNo(value, page.removeSaleProps);
        } else if (name == "layout") {
            ok = value == "4" || value == "5";
            page.layout4xChosen = value == "4";
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << "cannot set " << assignment << "\n";
            return kExitUsage;
        }
    }
    if (!sets.empty()) {
        settings.setPageValues(page);
        if (!s.app->saveSettings()) return kExitUsage;
    }
    const auto v = settings.pageValues();
    static const char* const kPolicyNames[] = {"none", "keep", "delete", "retry"};
    static const char* const kLinkNames[] = {"none", "leave", "remove", "replace"};
    std::cout << "download-desc-pictures=" << (v.downloadDescPictures ? "yes" : "no") << "\n"
              << "taobao-only=" << (v.taobaoSpaceOnly ? "yes" : "no") << "\n"
              << "fail-policy=" << kPolicyNames[std::clamp(v.failPolicyChoice, 0, 3)] << "\n"
              << "links=" << kLinkNames[std::clamp(v.descLinkPolicy, 0, 3)] << "\n"
              << "link-replacement=" << utf8(v.descLinkReplacement) << "\n"
              << "custom-sale-props=" << (v.collectCustomSaleProps ? "yes" : "no") << "\n"
              << "remove-sale-props=" << (v.removeSaleProps ? "yes" : "no") << "\n"
              << "layout=" << (v.layout4xChosen ? "4" : "5") << "\n";
    return kExitOk;
}

int run(int argc, char** argv) {
    const auto args = parseArguments(argc, argv);
    if (!args || args->command.empty() || args->help) {
        std::cout << kUsage;
        return args && args->help ? kExitOk : kExitUsage;
    }
    const std::string& command = args->command;
    static const char* const kCommands[] = {"add", "list", "import", "export", "package", "settings"};
    if (std::find_if(std::begin(kCommands), std::end(kCommands), [&](const char* c) { return command == c; }) ==
        std::end(kCommands)) {
        std::cerr << "unknown command: " << command << "\n" << kUsage;
        return kExitUsage;
    }

    std::optional<std::pair<std::string, std::string>> pages;
    if (const auto range = args->option("pages")) {
        const auto dash = range->find('-');
        if (dash == std::string::npos) {
            std::cerr << "--pages takes FROM-TO\n";
            return kExitUsage;
        }
        pages = std::make_pair(range->substr(0, dash), range->substr(dash + 1));
    }

    // The hidden browser (Qt WebEngine) is needed only to crawl shops and categories.
    const auto mode = args->option("mode");
    const bool withBrowser = command == "add" && mode && *mode != "item";
    std::unique_ptr<QGuiApplication> qt;
    if (withBrowser) {
        prepareBrowserEnvironment();
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int qtArgc = 1;
        static char qtName[] = "kopirel-cli";
        static char* qtArgv[] = {qtName, nullptr};
        qt = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    }

    initHttpGlobal();
    Session session(pages, withBrowser);
    if (!session.app->startUp()) {
        session.drain();
        std::cerr << "The credentials are read from " << credentialsFilePath(session.platform.programHome())
                  << ": two or more lines appKey=appSecret under [credentials].\n";
        return kExitStartUpFailed;
    }
    session.drain();
    // Commands that change the list hold the home's lock from here to their end.
    const bool changesList = command == "add" || command == "import" || command == "package";
    if (!session.app->loadKeptList(changesList ? KopirelApp::KeptListAccess::Change : KopirelApp::KeptListAccess::Read)) {
        if (session.app->keptListBusy()) {
            std::cerr << "Another Kopirel program";
            if (session.app->keptListHolder() > 0) std::cerr << " (process " << session.app->keptListHolder() << ")";
            std::cerr << " is changing the item list of " << session.app->keptListPath().parent_path()
                      << "; try again when it has finished.\n";
            return kExitListBusy;
        }
        std::cerr << "The kept item list " << session.app->keptListPath() << " could not be read.\n";
        return kExitListFile;
    }

    if (command == "add") return commandAdd(session, *args);
    if (command == "list") return commandList(session);
    if (command == "import") return commandImportExport(session, *args, true);
    if (command == "export") return commandImportExport(session, *args, false);
    if (command == "package") return commandPackage(session, *args);
    return commandSettings(session, *args);
}

}  // namespace
}  // namespace kopirel

int main(int argc, char** argv) { return kopirel::run(argc, argv); }
