#pragma once
// File-system paths: the engine's paths are GBK texts; Linux file names are UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace kopirel {

// The native path for a GBK path text.
std::filesystem::path nativePath(std::string_view gbkPath);
// The GBK text of a native path.
std::string gbkPathText(const std::filesystem::path& path);

// The separator that the engine's path rules cut at ("/" here).
inline constexpr char kPathSeparator = '/';

// Writes the file whole: a temporary file beside the target, then a rename over it.
bool writeFileWhole(const std::filesystem::path& target, std::string_view bytes);
// Reads a whole file; false when it cannot be opened or read.
bool readFileWhole(const std::filesystem::path& source, std::string& bytes);

}  // namespace kopirel
