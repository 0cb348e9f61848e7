#pragma once
// File-system paths. The engine keeps paths as texts in GB18030, GBK's superset: a path made of
// GBK characters has exactly its GBK bytes, and a name GBK cannot hold (목록.txt, a desktop folder
// 바탕화면) keeps its characters as four-byte sequences instead of turning into "?". Linux file
// names are UTF-8; the conversion both ways is lossless.

#include <filesystem>
#include <string>
#include <string_view>

namespace kopirel {

// The native path for a path text.
std::filesystem::path nativePath(std::string_view gbkPath);
// The path text of a native path (GB18030; plain GBK when the path has only GBK characters).
std::string gbkPathText(const std::filesystem::path& path);
// True when the path text holds only GBK characters, so that it can stand inside GBK text (a
// description's local picture references) and be read back.
bool isGbkPathText(std::string_view pathText);

// The separator that the engine's path rules cut at ("/" here).
inline constexpr char kPathSeparator = '/';

// Writes the file whole: a temporary file beside the target, then a rename over it. The
// temporary file is created with `mode` (less the umask), so a secret written with 0600 is never
// readable by others, not even for a moment.
bool writeFileWhole(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644);
// Removes the temporary files that writeFileWhole left in `folder` when its process was killed
// mid-write ("name.tmpPID-N" whose process no longer runs). Not recursive; never throws.
// Returns how many were removed.
std::size_t removeWriteLeftovers(const std::filesystem::path& folder);
// Reads a whole file; false when it cannot be opened or read.
bool readFileWhole(const std::filesystem::path& source, std::string& bytes);

}  // namespace kopirel
