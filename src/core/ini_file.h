#pragma once
// An INI file in the GBK code page, read and written one key at a time with the semantics of the
// Windows private profile functions:
//  - a missing file, section or key reads as the given default;
//  - section and key names are compared ignoring ASCII letter case;
//  - blanks around names and values are ignored, and a value wrapped in one pair of matching
//    quotes loses them;
//  - the first occurrence of a section or key wins;
//  - a write creates the file, the section and the key as needed, replaces an existing value and
//    keeps every other line as it was. The file is written whole (temporary file, then rename).
// Lines end in "\r\n" when written; "\n" alone is accepted when read.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kopirel {

// Reads a regular file whole into `bytes`; false for a missing file, a folder or anything else
// that is not a regular file, and for a read error. A UTF-8 byte-order mark at the start is
// dropped. Never throws.
bool readOptionsFile(const std::filesystem::path& file, std::string& bytes);

// What became of reading an options file: read, missing (nothing at the path), or there but
// unreadable (no permission, a folder, a read error). An unreadable file is never written over.
enum class OptionsFileState { Read, Missing, Unreadable };
OptionsFileState readOptionsFileState(const std::filesystem::path& file, std::string& bytes);

class IniFile {
public:
    explicit IniFile(std::filesystem::path iniPath) : file(std::move(iniPath)) {}

    const std::filesystem::path& path() const { return file; }

    // The value of section/key, or `defaultValue` when the file cannot be read or holds no such key.
    std::string read(std::string_view section, std::string_view key,
                     std::string_view defaultValue = {}) const;
    // Writes section/key := value. False when the file cannot be written (the folder is not created
    // here; callers that want it create it first). Values holding CR or LF are refused (false).
    bool write(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::filesystem::path file;
};

// An INI file read from disk and indexed in one pass, for loads that read many keys in a row:
// each read() is a look-up, so a file of any length costs one pass however many keys are read.
// read() answers as IniFile::read did at the moment the snapshot was taken.
class IniSnapshot {
public:
    explicit IniSnapshot(const std::filesystem::path& file);

    std::string read(std::string_view section, std::string_view key,
                     std::string_view defaultValue = {}) const;
    OptionsFileState state() const { return fileState; }

private:
    // Section and key names folded to lower case; only the first section of a name and the first
    // key of a name within it are kept.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections;
    OptionsFileState fileState = OptionsFileState::Missing;
};

}  // namespace kopirel
