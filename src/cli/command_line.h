#pragma once
// kopirel-cli's command line: one CLI11 definition per command, read into Arguments.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kopirel {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitStartUpFailed = 2;  // fewer than two usable credentials
inline constexpr int kExitNothingAdded = 3;   // add: no row was added
inline constexpr int kExitNoPackage =
    4;  // package: no file written (empty list, refused, stopped without package)
inline constexpr int kExitListFile = 5;           // the kept list or a list file could not be read or written
inline constexpr int kExitListBusy = 6;           // another program is changing the kept list of this home
inline constexpr int kExitOptionsFile = 7;        // an options file is there but cannot be read
inline constexpr int kExitNotAuthorized = 8;      // authorize failed, or upload without an authorised shop
inline constexpr int kExitNoUpload = 9;           // upload: it could not start (package, journal, run)
inline constexpr int kExitUploadIncomplete = 10;  // upload: some rows failed or the upload was stopped

struct Arguments {
    std::string command;
    // add
    std::string mode;
    std::optional<std::pair<std::string, std::string>> pages;
    std::string address;
    // import, export, upload
    std::string file;
    // package
    std::optional<std::string> out;
    std::optional<std::string> layout;
    std::string onStop = "ask";
    bool overwrite = false;
    bool upload = false;  // package --upload
    // upload (the package is `file`), package --upload: --onsale true, --instock false, neither
    // the approve-status setting
    std::optional<bool> onsale;
    // upload, package --upload: the seller's answers to categories' questions, kept in the home
    std::optional<std::string> answers;
    // authorize
    bool forget = false;
    std::optional<std::string> redirect;
    // settings
    std::vector<std::string> sets;
    std::vector<std::string> titleRules;
    bool clearTitleRules = false;
};

// Reads the command line into `args`. Returns nullopt to go on, or the exit code to end with:
// 0 after --help or --version, kExitUsage for a usage error (the message is on standard error).
std::optional<int> parseCommandLine(int argc, char** argv, Arguments& args);

}  // namespace kopirel
