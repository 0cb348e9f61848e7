#include "cli/commands.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "core/setting_texts.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "upload/category_answers.h"

namespace kopirel {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> terminated{false};  // SIGTERM: end the run without asking

extern "C" void onInterrupt(int signal) {
    // terminated is set first: the package loop looks at it only after it has seen interrupted,
    // and must then know which signal came.
    if (signal == SIGTERM) terminated = true;
    interrupted = true;
}

std::string gbk(const std::string& utf8) {
    return utf8ToGbk(utf8);
}
std::string utf8(const std::string& gbkText) {
    return gbkToUtf8(gbkText);
}

std::string absolutePathText(const std::string& file) {
    return gbkPathText(std::filesystem::absolute(file));
}

}  // namespace

ConsoleOutcome commandAdd(ConsoleSession& s, const Arguments& args) {
    static const std::map<std::string, CollectMode> kModes = {{"item", CollectMode::SingleItem},
                                                              {"category", CollectMode::Category},
                                                              {"store", CollectMode::Store}};
    auto& app = *s.app;
    const std::size_t before = app.model().items.count();
    app.controller().selectMode(kModes.at(args.mode));
    app.addToList(gbk(args.address));
    s.drain();
    const std::size_t added = app.model().items.count() - before;
    if (!app.saveKeptList()) {
        std::cerr << "The item list could not be kept in " << app.keptListPath() << "\n";
        return ConsoleOutcome::ListFile;
    }
    std::cout << "added " << added << " items; the list holds " << app.model().items.count() << "\n";
    return added > 0 ? ConsoleOutcome::Done : ConsoleOutcome::NothingAdded;
}

ConsoleOutcome commandList(ConsoleSession& s) {
    const auto rows = s.app->model().items.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::cout << i + 1 << '\t' << utf8(rows[i].itemId) << '\t' << utf8(rows[i].price) << '\t'
                  << utf8(rows[i].title) << '\t' << utf8(rows[i].address) << '\n';
    }
    std::cout << rows.size() << " items\n";
    return ConsoleOutcome::Done;
}

ConsoleOutcome commandImportExport(ConsoleSession& s, const Arguments& args, bool import) {
    const std::string path = absolutePathText(args.file);
    if (import) {
        if (!s.app->lists().importListFrom(path, [&] { return s.app->saveKeptList(); }))
            return ConsoleOutcome::ListFile;
        s.drain();
        std::cout << "imported; the list holds " << s.app->model().items.count() << " items\n";
    } else {
        if (s.app->model().items.count() == 0) {
            std::cerr << "The item list is empty: nothing to export.\n";
            return ConsoleOutcome::ListFile;
        }
        if (!s.app->lists().exportListTo(path)) return ConsoleOutcome::ListFile;
        s.drain();
        std::cout << "exported " << s.app->model().items.count() << " items\n";
    }
    return ConsoleOutcome::Done;
}

// Ctrl-C and a termination end a run or an upload at its next safe point instead of the process.
void catchInterrupts() {
    // Clears what an earlier run left behind: with `package --upload`, a Ctrl-C meant for the
    // package run must not stop the upload.
    interrupted = false;
    terminated = false;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

ConsoleOutcome commandPackage(ConsoleSession& s, const Arguments& args) {
    auto& app = *s.app;
    if (const auto& layout = args.layout) {
        // For this run only: the saved settings stay as they are.
        app.settings().setLayout4xChosen(*layout == "4");
        app.settings().setPackageLayout(packageLayoutFromIniCode(*layout));
    }
    if (const auto& out = args.out) {
        if (!app.controller().usePackagePath(absolutePathText(*out))) return ConsoleOutcome::Usage;
        if (args.overwrite) app.model().run.allowPackageOverwrite(app.model().run.packagePath());
    }
    const std::string& onStop = args.onStop;
    if (onStop == "yes") s.display.presetQuestionAnswer(MessageAnswer::Yes);
    if (onStop == "no") s.display.presetQuestionAnswer(MessageAnswer::No);

    catchInterrupts();

    const auto started = std::chrono::steady_clock::now();
    app.startRun();
    s.drain();
    const bool interactive = ::isatty(STDERR_FILENO);
    while (app.runActive()) {
        s.window.drainUntil([&] { return !app.runActive() || interrupted.load(); },
                            std::chrono::milliseconds(250));
        if (interrupted.exchange(false) && app.runActive()) {
            // A termination is not asked about: "ask" packages the finished items.
            if (terminated && onStop == "ask") s.display.presetQuestionAnswer(MessageAnswer::Yes);
            app.stopRun();
        }
        if (interactive && app.runActive()) {
            const RunProgress progress = app.runProgress();
            std::fprintf(stderr, "\r%d/%d items done, %.1f items/s%s ", progress.finished, progress.total,
                         progress.itemsPerSecond, progress.paused ? " (paused)" : "");
        }
    }
    s.drain();
    signal(SIGINT, SIG_DFL);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto& run = app.model().run;
    const bool kept = app.saveKeptList();
    if (!kept) std::cerr << "The item list could not be kept in " << app.keptListPath() << "\n";
    const auto& report = s.display.report();
    if (!report) {
        std::cout << "no package written\n";
        return ConsoleOutcome::NoPackage;
    }
    const std::string path = app.run().lastPackagePath();
    const bool written = app.run().lastPackageWritten();
    std::cout << "package: " << nativePath(path).string() << (written ? "" : " (NOT written)") << "\n"
              << utf8(report->totalLine()) << "\n"
              << utf8(report->successLine()) << "\n"
              << utf8(report->failureLine()) << "\n";
    if (!written) std::cout << utf8(report->packageLine()) << "\n";
    std::fprintf(stdout, "%.2f s, %.1f items/s\n", seconds, seconds > 0 ? run.successCount() / seconds : 0.0);
    if (!written) return ConsoleOutcome::NoPackage;
    if (!kept) return ConsoleOutcome::ListFile;
    return args.upload ? commandUpload(s, path, args.onsale, args.answers) : ConsoleOutcome::Done;
}

ConsoleOutcome commandAuthorize(ConsoleSession& s, const Arguments& args) {
    auto& app = *s.app;
    if (args.forget) {
        const bool forgotten = app.forgetShopAuthorization();
        s.drain();
        return forgotten ? ConsoleOutcome::Done : ConsoleOutcome::NotAuthorized;
    }
    std::string redirected;
    if (args.redirect) {
        redirected = *args.redirect;
    } else {
        const std::string address = app.shopAuthorizeAddress();
        if (address.empty()) {
            std::cerr << "No authorize address could be made (no credential or no random bytes).\n";
            return ConsoleOutcome::NotAuthorized;
        }
        std::cerr
            << "Open this address in a browser, log in to your shop and allow the app. The browser then\n"
               "goes to the redirect address; paste the whole address it shows here:\n";
        std::cout << utf8(address) << std::endl;
        if (!std::getline(std::cin, redirected) || redirected.empty()) {
            std::cerr << "No address was read. `kopirel-cli authorize --redirect ADDRESS` takes it later.\n";
            return ConsoleOutcome::NotAuthorized;
        }
        while (!redirected.empty() && (redirected.back() == '\r' || redirected.back() == ' '))
            redirected.pop_back();
    }
    const AuthorizationResult result = app.acceptShopRedirect(gbk(redirected));
    s.drain();
    return result.ok ? ConsoleOutcome::Done : ConsoleOutcome::NotAuthorized;
}

ConsoleOutcome commandUpload(ConsoleSession& s, const std::string& packagePath, std::optional<bool> onsale,
                             const std::optional<std::string>& answersFile) {
    auto& app = *s.app;
    if (answersFile) {
        std::string bytes;
        std::string problem;
        CategoryAnswerSet answers;
        if (!readFileWhole(std::filesystem::path(*answersFile), bytes)) {
            std::cerr << "the answers file cannot be read: " << *answersFile << "\n";
            return ConsoleOutcome::NoUpload;
        }
        if (!parseCategoryAnswers(bytes, answers, problem)) {
            std::cerr << utf8(problem) << ": " << *answersFile << "\n";
            return ConsoleOutcome::NoUpload;
        }
        const bool saved = app.saveCategoryAnswers(answers);
        s.drain();
        if (!saved) return ConsoleOutcome::NoUpload;
    }
    std::optional<UploadReport> report;
    app.setUploadReportHandler([&report](const UploadReport& r) { report = r; });
    catchInterrupts();
    // A refusal names its reason in the log (standard error): not authorised, authorised for
    // another app than the settings name, an app key no longer in credentials.ini, ...
    const bool started = app.startUpload(packagePath, onsale);
    s.drain();
    const char* const authorizeHint =
        "The shop is not authorised for the upload's app, or its authorisation expired and could not be "
        "refreshed: run `kopirel-cli authorize` first.\n";
    if (!started && (!app.shopAuthorized() || app.upload().refusedForAuthorization())) {
        std::cerr << authorizeHint;
        return ConsoleOutcome::NotAuthorized;
    }
    if (!started) return ConsoleOutcome::NoUpload;
    const bool interactive = ::isatty(STDERR_FILENO);
    while (app.uploadActive()) {
        s.window.drainUntil([&] { return !app.uploadActive() || interrupted.load(); },
                            std::chrono::milliseconds(250));
        if (interrupted.exchange(false) && app.uploadActive()) app.stopRun();
        if (interactive && app.uploadActive()) {
            const UploadProgress progress = app.uploadProgress();
            std::fprintf(stderr, "\r%d/%d rows done ", progress.finishedRows, progress.totalRows);
        }
    }
    s.drain();
    signal(SIGINT, SIG_DFL);
    if (!report) return ConsoleOutcome::NoUpload;
    std::cout << "package: " << nativePath(report->packagePath).string() << "\n"
              << "uploaded " << report->uploaded << ", uploaded before " << report->uploadedBefore
              << ", updated " << report->updated << ", failed " << report->failed << " of "
              << report->totalRows << " rows\n";
    auto printRows = [](const std::vector<UploadFailure>& rows) {
        for (const UploadFailure& row : rows)
            std::cout << "row " << row.rowNumber << " " << utf8(row.title) << ": " << utf8(row.reason)
                      << "\n";
    };
    printRows(report->failures);
    if (!report->failureListPath.empty())
        std::cout << "failure list: " << nativePath(report->failureListPath).string() << "\n";
    if (report->changedSince > 0)
        std::cout << "changed since they were uploaded: " << report->changedSince
                  << " rows (not uploaded again)\n";
    printRows(report->changedRows);
    printRows(report->updatedRows);
    for (const CategoryQuestions& category : report->questions) {
        std::cout << "category " << category.cid << " waits for answers (" << category.rows << " rows):\n";
        for (const SchemaQuestion& question : category.questions) {
            std::cout << "  " << question.fieldPath << " " << utf8(question.name);
            for (std::size_t i = 0; i < question.options.size(); ++i)
                std::cout << (i == 0 ? " [" : ", ") << question.options[i].value << " "
                          << utf8(question.options[i].displayName)
                          << (i + 1 == question.options.size() ? "]" : "");
            for (const std::string& tip : question.tips) std::cout << " - " << utf8(tip);
            std::cout << "\n";
        }
    }
    if (!report->questionsPath.empty())
        std::cout << "questions: " << nativePath(report->questionsPath).string()
                  << " (fill in the values, then upload again with --answers FILE)\n";
    if (!report->stopReason.empty()) std::cout << utf8(report->stopReason) << "\n";
    if (report->authorizationLost) {
        std::cerr << authorizeHint;
        return ConsoleOutcome::NotAuthorized;
    }
    return report->failed > 0 || report->stopped ? ConsoleOutcome::UploadIncomplete : ConsoleOutcome::Done;
}

ConsoleOutcome commandSettings(ConsoleSession& s, const Arguments& args) {
    auto& settings = s.app->settings();
    SettingTextValues values{settings.pageValues(), settings.sellerRules().current()};
    for (const auto& assignment : args.sets) {
        const auto eq = assignment.find('=');
        if (eq == std::string::npos ||
            !setSettingText(values, assignment.substr(0, eq), gbk(assignment.substr(eq + 1)))) {
            std::cerr << "cannot set " << assignment << "\n";
            return ConsoleOutcome::Usage;
        }
    }
    if (args.clearTitleRules) values.rules.titleReplacements.clear();
    for (const auto& rule : args.titleRules) {
        const auto eq = rule.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "--title-rule takes FROM=TO with a FROM that is not empty: " << rule << "\n";
            return ConsoleOutcome::Usage;
        }
        values.rules.titleReplacements.push_back({gbk(rule.substr(0, eq)), gbk(rule.substr(eq + 1))});
    }
    if (!args.sets.empty() || !args.titleRules.empty() || args.clearTitleRules) {
        s.app->setSettingsPageValues(values.page);
        settings.sellerRules().set(values.rules);
        if (!s.app->saveSettings()) return ConsoleOutcome::Usage;
    }
    const SettingTextValues saved{settings.pageValues(), settings.sellerRules().current()};
    for (const auto& [name, value] : settingTexts(saved)) std::cout << name << "=" << utf8(value) << "\n";
    return ConsoleOutcome::Done;
}

}  // namespace kopirel
