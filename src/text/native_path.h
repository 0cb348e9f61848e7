#pragma once
// File-system paths. The engine keeps paths as texts in GB18030, GBK's superset: a path made of
// GBK characters has exactly its GBK bytes, and a name GBK cannot hold (목록.txt, a desktop folder
// 바탕화면) keeps its characters as four-byte sequences instead of turning into "?". Linux file
// names are UTF-8; the conversion both ways is lossless.

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The last name of a path text: what follows its last separator (the whole text without one).
std::string_view pathTextFileName(std::string_view pathText);

// A file written in pieces and put in place whole: the pieces go to a temporary file beside
// `target` ("name.kopirel-tmpPID-N"), and commit() renames it over the target. A piece that
// could not be written whole is taken back, so the file holds whole pieces only. Destroyed
// without a commit, the temporary file is removed.
class FileWriter {
public:
    // The temporary file is created with `mode` (less the umask), so a secret written with 0600 is
    // never readable by others, not even for a moment.
    explicit FileWriter(const std::filesystem::path& finalPath, unsigned mode = 0644);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // False when the temporary file could not be made, or a piece could not be taken back.
    bool good() const { return fd >= 0 && !broken; }
    // Appends `bytes`; false (and nothing appended) when they could not be written.
    bool append(std::string_view bytes);
    // Closes the file and renames it over the target; false, with the temporary file removed,
    // when anything failed.
    bool commit();
    const std::filesystem::path& targetPath() const { return target; }
    const std::filesystem::path& temporaryPath() const { return temp; }

private:
    std::filesystem::path target;
    std::filesystem::path temp;
    int fd = -1;
    bool broken = false;
    std::uint64_t size = 0;
};

// Writes the file whole: a temporary file beside the target ("name.kopirel-tmpPID-N", created with
// `mode`), then a rename over it.
bool writeFileWhole(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644);
// Removes the temporary files that writeFileWhole left in `folder` when its process was killed
// mid-write ("name.kopirel-tmpPID-N" whose process no longer runs); files of other programs,
// whatever their names, are never touched. Not recursive; never throws. Returns how many were
// removed.
std::size_t removeWriteLeftovers(const std::filesystem::path& folder);
// Reads a whole file; false when it cannot be opened or read.
bool readFileWhole(const std::filesystem::path& source, std::string& bytes);
// Hands the lines of a file to `line` in order, each with its line feed (a last line without one
// as it is), one line in memory at a time; stops when `line` returns false. True when every line
// was read and taken.
bool readFileLines(const std::filesystem::path& source,
                   const std::function<bool(std::string_view line)>& line);

}  // namespace kopirel
