#pragma once
// Where the program keeps its files, its home:
//   - KOPIREL_HOME when that is set (the tests and the demo set it);
//   - for an installed program, $XDG_DATA_HOME/kopirel (default ~/.local/share/kopirel): the
//     executable's folder (/usr/bin) is not the user's to write;
//   - otherwise (a program run from its build folder) the folder of the executable.
// A program counts as installed when the install marker, "share/kopirel/installed" beside its
// "bin" folder, exists (see kInstallMarker). Under the home:
//   options/options.ini      the settings of the configuration page
//   options/addresses.ini    the address settings
//   options/credentials.ini  the open-platform credentials
//   browser-profile/         the embedded browser's persistent profile
//   temp.xlsx                the spreadsheet of the list commands
//   pages/                   the start, help and failure-help pages that ship with the program
//   list.txt, list.lock      the kept item list and its lock

#include <filesystem>
#include <string>

namespace kopirel {

// The install marker's path relative to the folder of an installed executable; the install rules
// write the file (CMake's GNUInstallDirs decide both folders, so the build passes the path in).
extern const char* const kInstallMarker;

// What the home rule reads from the process, gathered so that the rule can be checked alone.
struct ProgramHomeInputs {
    std::string kopirelHome;           // KOPIREL_HOME, empty when unset
    std::filesystem::path executable;  // the running executable (/proc/self/exe), empty when unknown
    std::string xdgDataHome;           // XDG_DATA_HOME, empty when unset
    std::filesystem::path userHome;    // HOME, else the password database's entry
};

// True when the install marker exists relative to the executable's folder.
bool isInstalledExecutable(const std::filesystem::path& executable);
// The XDG data folder: XDG_DATA_HOME when it is an absolute path (relative ones are ignored, as
// the XDG rules say), else <user home>/.local/share.
std::filesystem::path xdgDataHome(const ProgramHomeInputs& inputs);
// The rule above on given inputs; the current folder when the executable is unknown.
std::filesystem::path programHomeFor(const ProgramHomeInputs& inputs);
// The rule on this process's environment and executable.
std::filesystem::path findProgramHome();

// Makes the home and its options folder when they are missing (mode 0700: the home holds the
// credentials and the browser's login cookies), and an empty credentials file to fill in (mode
// 0600) when there is none. Returns false when the options folder cannot be made.
bool prepareProgramHome(const std::filesystem::path& home);

std::filesystem::path optionsFolder(const std::filesystem::path& home);
std::filesystem::path settingsFilePath(const std::filesystem::path& home);
std::filesystem::path addressesFilePath(const std::filesystem::path& home);
std::filesystem::path credentialsFilePath(const std::filesystem::path& home);
std::filesystem::path browserProfileFolder(const std::filesystem::path& home);
std::filesystem::path spreadsheetFilePath(const std::filesystem::path& home);
// The pages that ship with the program, written there by the desktop program at start.
std::filesystem::path builtInPagesFolder(const std::filesystem::path& home);

}  // namespace kopirel
