#pragma once
// kopirel-cli's commands, each on a started session whose kept list is loaded. Each returns what
// it came to; main() turns that into the exit code (cli/exit_codes.h).

#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/console_session.h"

namespace kopirel {

ConsoleOutcome commandAdd(ConsoleSession& s, const Arguments& args);
ConsoleOutcome commandList(ConsoleSession& s);
ConsoleOutcome commandImportExport(ConsoleSession& s, const Arguments& args, bool import);
ConsoleOutcome commandPackage(ConsoleSession& s, const Arguments& args);
ConsoleOutcome commandSettings(ConsoleSession& s, const Arguments& args);
ConsoleOutcome commandAuthorize(ConsoleSession& s, const Arguments& args);
// Uploads the package at `packagePath` (a path text); Ctrl-C stops at the next safe point. `onsale`
// takes the approve-status setting's place when given.
ConsoleOutcome commandUpload(ConsoleSession& s, const std::string& packagePath, std::optional<bool> onsale,
                             const std::optional<std::string>& answersFile = std::nullopt);

}  // namespace kopirel
