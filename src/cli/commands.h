#pragma once
// kopirel-cli's commands, each on a started session whose kept list is loaded. Each returns the
// process's exit code (cli/command_line.h).

#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/console_session.h"

namespace kopirel {

int commandAdd(ConsoleSession& s, const Arguments& args);
int commandList(ConsoleSession& s);
int commandImportExport(ConsoleSession& s, const Arguments& args, bool import);
int commandPackage(ConsoleSession& s, const Arguments& args);
int commandSettings(ConsoleSession& s, const Arguments& args);
int commandAuthorize(ConsoleSession& s, const Arguments& args);
// Uploads the package at `packagePath` (a path text); Ctrl-C stops at the next safe point. `onsale`
// takes the approve-status setting's place when given.
int commandUpload(ConsoleSession& s, const std::string& packagePath, std::optional<bool> onsale,
                  const std::optional<std::string>& answersFile = std::nullopt);

}  // namespace kopirel
