#include "cli/exit_codes.h"

#include <cstddef>
#include <iterator>

namespace kopirel {
namespace {

struct ExitCodeEntry {
    ConsoleOutcome outcome;
    int code;
    const char* help;  // the help's text for the code; "\n" continues on an indented line
};

constexpr ExitCodeEntry kExitCodes[] = {
    {ConsoleOutcome::Done, 0, "done"},
    {ConsoleOutcome::Usage, 1, "usage"},
    {ConsoleOutcome::StartUpFailed, 2, "start-up failed (credentials)"},
    {ConsoleOutcome::NothingAdded, 3, "nothing added"},
    {ConsoleOutcome::NoPackage, 4, "no package written"},
    {ConsoleOutcome::ListFile, 5, "list file not read or written"},
    {ConsoleOutcome::ListBusy, 6, "another program is changing the item list of this home"},
    {ConsoleOutcome::OptionsFile, 7, "an options file cannot be read (add, package, settings)"},
    {ConsoleOutcome::NotAuthorized, 8,
     "the shop is not authorised (authorize failed, upload before authorize, or its\n"
     "authorisation expired and could not be refreshed)"},
    {ConsoleOutcome::NoUpload, 9, "the upload could not start (package or its journal unreadable)"},
    {ConsoleOutcome::UploadIncomplete, 10,
     "the upload ended with failed rows or was stopped (upload again to resume)"},
};

}  // namespace

int exitCode(ConsoleOutcome outcome) {
    for (const ExitCodeEntry& entry : kExitCodes)
        if (entry.outcome == outcome) return entry.code;
    return 1;  // not reached: every outcome has its entry
}

std::string exitCodesHelp() {
    constexpr const char* kIndent = "            ";  // under the first code
    std::string help = "exit codes: ";
    for (std::size_t i = 0; i < std::size(kExitCodes); ++i) {
        if (i > 0) help += std::string(",\n") + kIndent;
        const std::string number = std::to_string(kExitCodes[i].code);
        help += number + " ";
        for (const char* c = kExitCodes[i].help; *c; ++c) {
            help += *c;
            // A continued text lines up under the text after the number.
            if (*c == '\n') help += kIndent + std::string(number.size() + 1, ' ');
        }
    }
    return help;
}

}  // namespace kopirel
