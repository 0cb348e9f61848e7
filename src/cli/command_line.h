#pragma once
// kopirel-cli's command line: one CLI11 definition per command, read into Arguments.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/exit_codes.h"

namespace kopirel {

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

// Reads the command line into `args`. Returns nullopt to go on, or the outcome to end with: Done
// after --help or --version, Usage for a usage error (the message is on standard error).
std::optional<ConsoleOutcome> parseCommandLine(int argc, char** argv, Arguments& args);

}  // namespace kopirel
