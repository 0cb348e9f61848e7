#include "core/program_home.h"

#include <cstdlib>
#include <system_error>

namespace kopirel {

std::filesystem::path findProgramHome() {
    if (const char* home = std::getenv("KOPIREL_HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home);
    }
    std::error_code ec;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && executable.has_parent_path()) return executable.parent_path();
    return std::filesystem::current_path(ec);
}

std::filesystem::path optionsFolder(const std::filesystem::path& home) {
    return home / "options";
}
std::filesystem::path settingsFilePath(const std::filesystem::path& home) {
    return optionsFolder(home) / "options.ini";
}
std::filesystem::path addressesFilePath(const std::filesystem::path& home) {
    return optionsFolder(home) / "addresses.ini";
}
std::filesystem::path credentialsFilePath(const std::filesystem::path& home) {
    return optionsFolder(home) / "credentials.ini";
}
std::filesystem::path browserProfileFolder(const std::filesystem::path& home) {
    return home / "browser-profile";
}
std::filesystem::path builtInPagesFolder(const std::filesystem::path& home) { return home / "pages"; }

std::filesystem::path spreadsheetFilePath(const std::filesystem::path& home) {
    return home / "temp.xlsx";
}

}  // namespace kopirel
