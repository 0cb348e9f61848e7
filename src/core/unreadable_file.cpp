#include "core/unreadable_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace kopirel {

std::optional<std::filesystem::path> setFileAside(const std::filesystem::path& file) {
    for (int n = 1; n <= 1000; ++n) {
        std::filesystem::path aside = file;
        aside += ".unreadable" + (n == 1 ? std::string() : "-" + std::to_string(n));
        // RENAME_NOREPLACE: a name taken meanwhile fails instead of being replaced.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kopirel
