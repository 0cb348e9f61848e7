// kopirel-cli: the console front end over the same engine as the desktop program.
//
//   kopirel-cli add --mode item|category|store [--pages FROM-TO] ADDRESS
//   kopirel-cli list
//   kopirel-cli import FILE | export FILE
//   kopirel-cli package [--out CSV [--overwrite]] [--layout 4|5] [--on-stop yes|no|ask]
//   kopirel-cli settings [--set NAME=VALUE ...] [--title-rule FROM=TO ...] [--clear-title-rules]
//
// The options of every command are defined once, with CLI11, in parseCommandLine.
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

#include <CLI/CLI.hpp>

#include "app/kopirel_app.h"
#include "app/system_platform.h"
#include "browser/browser_environment.h"
#include "browser/qt_event_pump.h"
#include "cli/console_display.h"
#include "collect/page_range.h"
#include "core/option_files.h"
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
constexpr int kExitOptionsFile = 7;     // an options file is there but cannot be read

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

// The parsed command line: one CLI11 definition per command (parseCommandLine) fills it.
struct Arguments {
    std::string command;
    // add
    std::string mode;
    std::optional<std::pair<std::string, std::string>> pages;
    std::string address;
    // import, export
    std::string file;
    // package
    std::optional<std::string> out;
    std::optional<std::string> layout;
    std::string onStop = "ask";
    bool overwrite = false;
    // settings
    std::vector<std::string> sets;
    std::vector<std::string> titleRules;
    bool clearTitleRules = false;
};

const char* const kFooter =
    "The program's home (options/ and the kept list) is KOPIREL_HOME; else, for an installed\n"
    "program, $XDG_DATA_HOME/kopirel (~/.local/share/kopirel); else the executable's folder.\n"
    "exit codes: 0 done, 1 usage, 2 start-up failed (credentials), 3 nothing added,\n"
    "            4 no package written, 5 list file not read or written,\n"
    "            6 another program is changing the item list of this home,\n"
    "            7 an options file cannot be read (add, package, settings)";

const char* const kSettingsFooter =
    "NAME=VALUE for --set:\n"
    "  download-desc-pictures=yes|no  taobao-only=yes|no  fail-policy=keep|delete|retry\n"
    "  links=leave|remove|replace  link-replacement=TEXT  custom-sale-props=yes|no\n"
    "  remove-sale-props=yes|no  layout=4|5\n"
    "seller's rules:\n"
    "  price-rule=yes|no  price-factor=NUMBER  price-amount=NUMBER  price-rounding=0.01|1|0.9|0.99\n"
    "  title-rules=yes|no  title-prefix=TEXT  title-suffix=TEXT  title-deleted-words=WORD|WORD...\n"
    "  stock-rule=yes|no  stock-quantity=N  skip-duplicates=yes|no";

// Reads the command line into `args`. Returns nullopt to go on, or the exit code to end with:
// 0 after --help or --version, kExitUsage for a usage error (the message is on standard error).
std::optional<int> parseCommandLine(int argc, char** argv, Arguments& args) {
    CLI::App cli{"kopirel-cli: collects marketplace items into a list and writes the upload package", "kopirel-cli"};
    cli.set_version_flag("--version", "kopirel-cli V3.32");
    cli.footer(kFooter);
    cli.require_subcommand(1);

    CLI::App* add = cli.add_subcommand("add", "add one item, or the items of a shop category or a whole shop");
    add->add_option("--mode", args.mode, "what the address names")
        ->required()
        ->check(CLI::IsMember({"item", "category", "store"}));
    std::string pages;
    add->add_option("--pages", pages, "the listing pages to read when there are more than 35")
        ->type_name("FROM-TO")
        ->check(CLI::Validator(
            [](std::string& value) { return value.find('-') == std::string::npos ? "--pages takes FROM-TO" : ""; },
            ""));
    add->add_option("ADDRESS", args.address, "the item, category or shop address")->required();

    cli.add_subcommand("list", "show the item list");
    CLI::App* import = cli.add_subcommand("import", "replace the item list by a list file");
    import->add_option("FILE", args.file, "the list file to read")->required();
    CLI::App* exportList = cli.add_subcommand("export", "save the item list to a list file");
    exportList->add_option("FILE", args.file, "the list file to write")->required();

    CLI::App* package = cli.add_subcommand(
        "package",
        "download every listed item and write the data package; Ctrl-C asks whether to package the finished items");
    std::string out, layout;
    CLI::Option* outOption = package->add_option("--out", out, "the CSV file to write (default: on the desktop)");
    CLI::Option* layoutOption = package->add_option("--layout", layout, "the CSV layout for this run only")
                                    ->check(CLI::IsMember({"4", "5"}));
    package->add_flag("--overwrite", args.overwrite, "replace the package file --out names when it exists");
    package->add_option("--on-stop", args.onStop, "the answer to the stop question on Ctrl-C")
        ->check(CLI::IsMember({"yes", "no", "ask"}));

    CLI::App* settings = cli.add_subcommand(
        "settings", "show the configuration page's values and the seller's rules, or change and save them");
    settings->footer(kSettingsFooter);
    settings->add_option("--set", args.sets, "change one value (repeatable)")->type_name("NAME=VALUE");
    settings->add_option("--title-rule", args.titleRules, "append a title replacement; an empty TO deletes (repeatable)")
        ->type_name("FROM=TO");
    settings->add_flag("--clear-title-rules", args.clearTitleRules,
                       "empty the title replacement table first");

    if (argc <= 1) {
        std::cout << cli.help();
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (!first.starts_with("-") && cli.get_subcommands([&](CLI::App* sub) { return sub->get_name() == first; }).empty()) {
        std::cerr << "unknown command: " << first << "\nRun with --help for more information.\n";
        return kExitUsage;
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e) == 0 ? kExitOk : kExitUsage;
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e) == 0 ? kExitOk : kExitUsage;
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        return kExitUsage;
    }
    args.command = cli.get_subcommands().front()->get_name();
    if (!pages.empty()) {
        const auto dash = pages.find('-');
        args.pages = std::make_pair(pages.substr(0, dash), pages.substr(dash + 1));
    }
    if (outOption->count() > 0) args.out = out;
    if (layoutOption->count() > 0) args.layout = layout;
    return std::nullopt;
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
    auto& app = *s.app;
    const std::size_t before = app.model().items.count();
    app.controller().selectMode(kModes.at(args.mode));
    app.controller().addressBoxPressed();
    s.display.setText(Control::AddressBox, gbk(args.address));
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
    s.display.presetFileChoice(gbkPathText(std::filesystem::absolute(args.file)));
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
    if (const auto& layout = args.layout) {
        // For this run only: the saved settings stay as they are.
        app.settings().setLayout4xChosen(*layout == "4");
        app.settings().setPackageLayout(std::stoi(*layout));
    }
    if (const auto& out = args.out) {
        s.display.presetFileChoice(gbkPathText(std::filesystem::absolute(*out)));
        app.controller().choosePackagePath();
        if (s.display.text(Control::SavePathBox).empty()) return kExitUsage;
        if (args.overwrite) app.model().run.allowPackageOverwrite(s.display.text(Control::SavePathBox));
    }
    const std::string& onStop = args.onStop;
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

bool readYesNo(const std::string& v, bool& out) {
    if (v == "yes" || v == "true" || v == "1") return out = true, true;
    if (v == "no" || v == "false" || v == "0") return out = false, true;
    return false;
}

// One --set NAME=VALUE of the seller's rules; false for a name that is not a rule or a bad value.
bool setRule(SellerRules& rules, const std::string& name, const std::string& value) {
    std::int64_t micros = 0;
    if (name == "price-rule") return readYesNo(value, rules.priceOn);
    if (name == "price-factor") {
        if (!parseDecimalMicros(value, micros, false) || !priceFactorAccepted(micros)) return false;
        rules.priceFactorMicros = micros;
        return true;
    }
    if (name == "price-amount") {
        if (!parseDecimalMicros(value, micros, true) || !priceAmountAccepted(micros)) return false;
        rules.priceAmountMicros = micros;
        return true;
    }
    if (name == "price-rounding") {
        const auto rounding = priceRoundingFromText(value);
        if (rounding) rules.priceRounding = *rounding;
        return rounding.has_value();
    }
    if (name == "title-rules") return readYesNo(value, rules.titleOn);
    if (name == "title-prefix") return rules.titlePrefix = gbk(value), true;
    if (name == "title-suffix") return rules.titleSuffix = gbk(value), true;
    if (name == "title-deleted-words") {
        rules.titleDeletedWords.clear();
        for (const std::string& word : gbkSplit(gbk(value), "|")) {
            if (!word.empty()) rules.titleDeletedWords.push_back(word);
        }
        return true;
    }
    if (name == "stock-rule") return readYesNo(value, rules.stockOn);
    if (name == "stock-quantity") {
        if (!parseDecimalMicros(value, micros, false) || micros % 1'000'000 != 0 ||
            micros / 1'000'000 > kMaxStockQuantity) {
            return false;
        }
        rules.stockQuantity = micros / 1'000'000;
        return true;
    }
    if (name == "skip-duplicates") return readYesNo(value, rules.skipDuplicates);
    return false;
}

void showRules(const SellerRules& r) {
    const auto yes = [](bool on) { return on ? "yes" : "no"; };
    std::string words;
    for (const std::string& word : r.titleDeletedWords) words += (words.empty() ? "" : "|") + utf8(word);
    std::cout << "price-rule=" << yes(r.priceOn) << "\n"
              << "price-factor=" << decimalText(r.priceFactorMicros) << "\n"
              << "price-amount=" << decimalText(r.priceAmountMicros) << "\n"
              << "price-rounding=" << priceRoundingText(r.priceRounding) << "\n"
              << "title-rules=" << yes(r.titleOn) << "\n"
              << "title-prefix=" << utf8(r.titlePrefix) << "\n"
              << "title-suffix=" << utf8(r.titleSuffix) << "\n"
              << "title-deleted-words=" << words << "\n";
    for (const TitleReplacement& rule : r.titleReplacements) {
        std::cout << "title-rule=" << utf8(rule.from) << "=" << utf8(rule.to) << "\n";
    }
    std::cout << "stock-rule=" << yes(r.stockOn) << "\n"
              << "stock-quantity=" << r.stockQuantity << "\n"
              << "skip-duplicates=" << yes(r.skipDuplicates) << "\n";
}

int commandSettings(Session& s, const Arguments& args) {
    auto& settings = s.app->settings();
    SettingsPageValues page = settings.pageValues();
    SellerRules rules = settings.sellerRules().current();
    for (const auto& assignment : args.sets) {
        const auto eq = assignment.find('=');
        const std::string name = assignment.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
        bool ok = eq != std::string::npos;
        if (!ok) {
        } else if (name == "download-desc-pictures") {
            ok = readYesNo(value, page.downloadDescPictures);
        } else if (name == "taobao-only") {
            ok = readYesNo(value, page.taobaoSpaceOnly);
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
            ok = readYesNo(value, page.collectCustomSaleProps);
        } else if (name == "remove-sale-props") {
            ok = readYesNo(value, page.removeSaleProps);
        } else if (name == "layout") {
            ok = value == "4" || value == "5";
            page.layout4xChosen = value == "4";
        } else {
            ok = setRule(rules, name, value);
        }
        if (!ok) {
            std::cerr << "cannot set " << assignment << "\n";
            return kExitUsage;
        }
    }
    if (args.clearTitleRules) rules.titleReplacements.clear();
    for (const auto& rule : args.titleRules) {
        const auto eq = rule.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "--title-rule takes FROM=TO with a FROM that is not empty: " << rule << "\n";
            return kExitUsage;
        }
        rules.titleReplacements.push_back({gbk(rule.substr(0, eq)), gbk(rule.substr(eq + 1))});
    }
    if (!args.sets.empty() || !args.titleRules.empty() || args.clearTitleRules) {
        settings.setPageValues(page);
        settings.sellerRules().set(rules);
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
    showRules(settings.sellerRules().current());
    return kExitOk;
}

int run(int argc, char** argv) {
    Arguments parsed;
    if (const auto exitCode = parseCommandLine(argc, argv, parsed)) return *exitCode;
    const Arguments* args = &parsed;
    const std::string& command = args->command;
    const auto& pages = args->pages;

    // The hidden browser (Qt WebEngine) is needed only to crawl shops and categories.
    const bool withBrowser = command == "add" && args->mode != "item";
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
    // Start-up has named the options files it could not read; a command that depends on them
    // does not go on with defaults the seller never chose (nor write over them).
    if ((command == "add" || command == "package" || command == "settings") &&
        !unreadableOptionFiles(session.platform.programHome()).empty()) {
        std::cerr << "Options files that cannot be read are never used or written over; fix their permissions.\n";
        return kExitOptionsFile;
    }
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
        if (const int error = session.app->keptListLockError()) {
            printToConsole("The item list's lock file cannot be used: " +
                           homeLockFailureText(session.platform.programHome(), error));
            return kExitListFile;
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
