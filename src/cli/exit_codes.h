#pragma once
// What a kopirel-cli command came to, and the one table that turns it into the process's exit
// code: the commands, the start in main() and the command line answer an outcome, and only
// exitCode() knows the numbers (scripts rely on them; the manual page lists them).

#include <string>

namespace kopirel {

enum class ConsoleOutcome {
    Done,
    Usage,             // an unknown command, option or value
    StartUpFailed,     // fewer than two usable credentials
    NothingAdded,      // add: no row was added
    NoPackage,         // package: no file written (empty list, refused, stopped without package)
    ListFile,          // the kept list or a list file could not be read or written
    ListBusy,          // another program is changing the kept list of this home
    OptionsFile,       // an options file is there but cannot be read
    NotAuthorized,     // authorize failed, or upload without an authorised shop
    NoUpload,          // upload: it could not start (package, journal, run)
    UploadIncomplete,  // upload: some rows failed or the upload was stopped
};

int exitCode(ConsoleOutcome outcome);

// The help's list of exit codes, from the same table.
std::string exitCodesHelp();

}  // namespace kopirel
