// kopirel-cli: the console front end over the same engine as the desktop program.
//
//   kopirel-cli add --mode item|category|store [--pages FROM-TO] ADDRESS
//   kopirel-cli list
//   kopirel-cli import FILE | export FILE
//   kopirel-cli package [--out CSV [--overwrite]] [--layout 4|5] [--on-stop yes|no|ask] [--upload
//   [--onsale|--instock]] kopirel-cli settings [--set NAME=VALUE ...] [--title-rule FROM=TO ...]
//   [--clear-title-rules] kopirel-cli authorize [--redirect ADDRESS | --forget] kopirel-cli upload
//   [--onsale|--instock] PACKAGE.csv
//
// The item list is kept in the program's home between invocations. Log lines go to standard
// error in UTF-8; results to standard output.

#include <QGuiApplication>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "browser/browser_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/console_session.h"
#include "cli/exit_codes.h"
#include "core/option_files.h"
#include "core/program_home.h"
#include "text/native_path.h"
#include "web/http_global.h"

namespace kopirel {
namespace {

ConsoleOutcome run(int argc, char** argv) {
    Arguments args;
    if (const auto parsed = parseCommandLine(argc, argv, args)) return *parsed;
    const std::string& command = args.command;

    // The hidden browser (Qt WebEngine) is needed only to crawl shops and categories.
    const bool withBrowser = command == "add" && args.mode != "item";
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
    ConsoleSession session(args.pages, withBrowser);
    KopirelApp& app = *session.app;
    if (!app.startUp()) {
        session.drain();
        std::cerr << "The credentials are read from " << credentialsFilePath(session.platform.programHome())
                  << ": two or more lines appKey=appSecret under [credentials].\n";
        return ConsoleOutcome::StartUpFailed;
    }
    session.drain();
    // Start-up has named the options files it could not read; a command that depends on them
    // does not go on with defaults the seller never chose (nor write over them).
    if ((command == "add" || command == "package" || command == "settings") &&
        !unreadableOptionFiles(session.platform.programHome()).empty()) {
        std::cerr
            << "Options files that cannot be read are never used or written over; fix their permissions.\n";
        return ConsoleOutcome::OptionsFile;
    }
    // Commands that change the list hold the home's lock from here to their end.
    const bool changesList = command == "add" || command == "import" || command == "package";
    if (!app.loadKeptList(changesList ? KopirelApp::KeptListAccess::Change
                                      : KopirelApp::KeptListAccess::Read)) {
        if (app.keptListBusy()) {
            std::cerr << "Another Kopirel program";
            if (app.keptListHolder() > 0) std::cerr << " (process " << app.keptListHolder() << ")";
            std::cerr << " is changing the item list of " << app.keptListPath().parent_path()
                      << "; try again when it has finished.\n";
            return ConsoleOutcome::ListBusy;
        }
        if (const int error = app.keptListLockError()) {
            printToConsole("The item list's lock file cannot be used: " +
                           homeLockFailureText(session.platform.programHome(), error));
            return ConsoleOutcome::ListFile;
        }
        std::cerr << "The kept item list " << app.keptListPath() << " could not be read.\n";
        return ConsoleOutcome::ListFile;
    }

    if (command == "add") return commandAdd(session, args);
    if (command == "list") return commandList(session);
    if (command == "import") return commandImportExport(session, args, true);
    if (command == "export") return commandImportExport(session, args, false);
    if (command == "package") return commandPackage(session, args);
    if (command == "authorize") return commandAuthorize(session, args);
    if (command == "upload") {
        return commandUpload(session, gbkPathText(std::filesystem::absolute(args.file)), args.onsale,
                             args.answers);
    }
    return commandSettings(session, args);
}

}  // namespace
}  // namespace kopirel

int main(int argc, char** argv) {
    return kopirel::exitCode(kopirel::run(argc, argv));
}
