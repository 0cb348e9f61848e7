#pragma once
// A file the program could not read is never written over. When the program must go on with a
// fresh file at that path (the kept list at start), the unreadable one is renamed aside first,
// keeping every byte for the seller to recover.

#include <filesystem>
#include <optional>

namespace kopirel {

// Renames `file` to "<name>.unreadable" beside it, or "<name>.unreadable-2", -3, ... when that
// name is taken (an existing file is never replaced). The new path, or nullopt when the rename
// failed (a read-only folder, no such file).
std::optional<std::filesystem::path> setFileAside(const std::filesystem::path& file);

}  // namespace kopirel
