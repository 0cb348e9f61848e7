#pragma once
// Where the program keeps its files: the folder of the executable, or KOPIREL_HOME when that is
// set (the tests and the demo set it). Under it:
//   options/options.ini      the settings of the configuration page
//   options/addresses.ini    the address settings
//   options/credentials.ini  the open-platform credentials
//   browser-profile/         the embedded browser's persistent profile
//   temp.xlsx                the spreadsheet of the list commands
//   pages/                   the start, help and failure-help pages that ship with the program

#include <filesystem>

namespace kopirel {

// KOPIREL_HOME when set and not empty, else the folder of /proc/self/exe, else the current folder.
std::filesystem::path findProgramHome();

std::filesystem::path optionsFolder(const std::filesystem::path& home);
std::filesystem::path settingsFilePath(const std::filesystem::path& home);
std::filesystem::path addressesFilePath(const std::filesystem::path& home);
std::filesystem::path credentialsFilePath(const std::filesystem::path& home);
std::filesystem::path browserProfileFolder(const std::filesystem::path& home);
std::filesystem::path spreadsheetFilePath(const std::filesystem::path& home);
// The pages that ship with the program, written there by the desktop program at start.
std::filesystem::path builtInPagesFolder(const std::filesystem::path& home);

}  // namespace kopirel
