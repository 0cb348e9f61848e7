#include "core/program_home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef KOPIREL_INSTALL_MARKER
#define KOPIREL_INSTALL_MARKER "../share/kopirel/installed"
#endif

namespace kopirel {

const char* const kInstallMarker = KOPIREL_INSTALL_MARKER;

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::filesystem::path passwordHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return std::filesystem::path(found->pw_dir);
    }
    return {};
}

// Makes one folder with mode 0700 (before the umask); true when it exists afterwards.
bool makePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    std::error_code ec;
    return errno == EEXIST && std::filesystem::is_directory(folder, ec);
}

constexpr std::string_view kCredentialsTemplate =
    "; Kopirel: the open-platform credentials, one application a line as appKey=appSecret.\n"
    "; The program starts with two or more of them. Keep this file to yourself (mode 0600).\n"
    "[credentials]\n";

}  // namespace

bool isInstalledExecutable(const std::filesystem::path& executable) {
    if (!executable.has_parent_path()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(executable.parent_path() / kInstallMarker, ec);
}

std::filesystem::path xdgDataHome(const ProgramHomeInputs& inputs) {
    std::filesystem::path configured(inputs.xdgDataHome);
    if (configured.is_absolute()) return configured;
    return inputs.userHome / ".local" / "share";
}

std::filesystem::path programHomeFor(const ProgramHomeInputs& inputs) {
    if (!inputs.kopirelHome.empty()) return std::filesystem::path(inputs.kopirelHome);
    if (inputs.executable.has_parent_path()) {
        if (isInstalledExecutable(inputs.executable)) return xdgDataHome(inputs) / "kopirel";
        return inputs.executable.parent_path();
    }
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

std::filesystem::path findProgramHome() {
    ProgramHomeInputs inputs;
    inputs.kopirelHome = environment("KOPIREL_HOME");
    std::error_code ec;
    inputs.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) inputs.executable.clear();
    inputs.xdgDataHome = environment("XDG_DATA_HOME");
    const std::string home = environment("HOME");
    inputs.userHome = home.empty() ? passwordHome() : std::filesystem::path(home);
    return programHomeFor(inputs);
}

bool prepareProgramHome(const std::filesystem::path& home) {
    std::error_code ec;
    if (!std::filesystem::is_directory(home, ec)) {
        // The parents (~/.local/share) are ordinary folders; the home itself is private.
        if (home.has_parent_path()) std::filesystem::create_directories(home.parent_path(), ec);
        if (!makePrivateFolder(home)) return false;
    }
    if (!makePrivateFolder(optionsFolder(home))) return false;
    // O_EXCL: a credentials file that exists, or appears meanwhile, is never replaced.
    const int file = ::open(credentialsFilePath(home).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file >= 0) {
        const ssize_t written = ::write(file, kCredentialsTemplate.data(), kCredentialsTemplate.size());
        ::close(file);
        (void)written;  // a short template is still an empty credentials list
    }
    return true;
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
std::filesystem::path builtInPagesFolder(const std::filesystem::path& home) {
    return home / "pages";
}

std::filesystem::path spreadsheetFilePath(const std::filesystem::path& home) {
    return home / "temp.xlsx";
}

}  // namespace kopirel
