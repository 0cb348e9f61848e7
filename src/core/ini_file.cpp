/*
 * Reads and updates INI text through one set of line parsers, so both sides agree on what a
 * section or key is. Reading goes through IniSnapshot, which indexes the file under folded names;
 * IniFile::read builds a new snapshot per call and therefore sees the file's current content.
 * IniFile::write works on the list of lines instead, which keeps comments and unknown lines, then
 * replaces the whole file.
 */
#include "core/ini_file.h"

#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {

namespace {

std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // A last line without a line feed still counts; "a\nb" and "a\nb\n" both give two lines.
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string> sectionName(const std::string& line) {
    const std::string trimmed = trimBlanks(line);
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    const std::size_t close = trimmed.find(']');
    if (close == std::string::npos) return std::nullopt;
    return trimBlanks(std::string_view(trimmed).substr(1, close - 1));
}

struct KeyLine {
    std::string key;
    std::string value;
};

// The key and value of a "key=value" line; comments and lines without "=" give nullopt.
std::optional<KeyLine> keyLine(const std::string& line) {
    const std::string trimmed = trimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return std::nullopt;
    KeyLine result{trimBlanks(std::string_view(trimmed).substr(0, equals)),
                   trimBlanks(std::string_view(trimmed).substr(equals + 1))};
    const std::string& v = result.value;
    // The size check keeps a value that is a single quote character from matching itself as both
    // ends. A value such as "abc' with differing quotes stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        result.value = v.substr(1, v.size() - 2);
    }
    return result;
}

// A name with every byte A-Z folded to a-z: equal folded names are exactly the names that
// equalsIgnoreAsciiCase takes for equal.
std::string foldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return folded;
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool readOptionsFile(const std::filesystem::path& file, std::string& bytes) {
    return readOptionsFileState(file, bytes) == OptionsFileState::Read;
}

OptionsFileState readOptionsFileState(const std::filesystem::path& file, std::string& bytes) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // Tested before ec, because a missing path can set ec as well and would then be reported as
    // Unreadable, which makes write() refuse to create the file.
    if (status.type() == std::filesystem::file_type::not_found) return OptionsFileState::Missing;
    if (ec || !std::filesystem::is_regular_file(status)) return OptionsFileState::Unreadable;
    try {
        if (!readFileWhole(file, bytes)) return OptionsFileState::Unreadable;
        // A UTF-8 byte-order mark (an editor's addition) is read past, so the first section counts.
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        return OptionsFileState::Read;
    } catch (const std::exception&) {
        // A stream read error surfaces as an exception from the stream buffer.
        return OptionsFileState::Unreadable;
    }
}

std::string IniFile::read(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const {
    return IniSnapshot(file).read(section, key, defaultValue);
}

IniSnapshot::IniSnapshot(const std::filesystem::path& file) {
    std::string bytes;
    fileState = readOptionsFileState(file, bytes);
    if (fileState != OptionsFileState::Read) return;
    // Stays valid while more sections are added, since unordered_map does not move its elements
    // when it rehashes. It is null before the first section and inside a repeated one, so those
    // lines are dropped.
    std::unordered_map<std::string, std::string>* keys = nullptr;  // of the section being read
    for (const std::string& line : splitLines(bytes)) {
        if (auto name = sectionName(line)) {
            // A later section of a name already seen is skipped whole: only the first one counts.
            auto [it, added] = sections.try_emplace(foldedName(*name));
            keys = added ? &it->second : nullptr;
            continue;
        }
        if (!keys) continue;
        // try_emplace leaves an existing entry alone: after "A=1", a line "a=2" in the same
        // section changes nothing.
        if (auto entry = keyLine(line)) keys->try_emplace(foldedName(entry->key), std::move(entry->value));
    }
}

std::string IniSnapshot::read(std::string_view section, std::string_view key,
                              std::string_view defaultValue) const {
    const auto s = sections.find(foldedName(section));
    if (s == sections.end()) return std::string(defaultValue);
    const auto k = s->second.find(foldedName(key));
    return k == s->second.end() ? std::string(defaultValue) : k->second;
}

// Checks the names first, so a refused call leaves the file untouched. A line break would split
// the entry into two lines, a "]" would end the section name early, and a "=" in the key would
// shift the split between key and value when read back.
bool IniFile::write(std::string_view section, std::string_view key, std::string_view value) const {
    if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value)) return false;
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) return false;
    if (trimBlanks(key).empty()) return false;

    std::string bytes;
    // A missing file passes this test with bytes still empty, so the section and key below become
    // its first lines.
    if (readOptionsFileState(file, bytes) == OptionsFileState::Unreadable) {
        // Never replace a file whose content could not be read.
        return false;
    }
    std::vector<std::string> lines = splitLines(bytes);
    const std::string newLine = std::string(key) + "=" + std::string(value);

    // Stops at the first matching section, the same one IniSnapshot keeps; a key written into a
    // later duplicate would never be read.
    std::optional<std::size_t> sectionLine;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto name = sectionName(lines[i]); name && equalsIgnoreAsciiCase(*name, section)) {
            sectionLine = i;
            break;
        }
    }
    if (!sectionLine) {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(newLine);
    } else {
        // Follows the last non-blank line of the section, so a new key lands above the blank lines
        // that separate it from the next header. With "[a]", "x=1", "", "[b]" at indexes 0 to 3,
        // insertAt goes from 1 to 2 and the key is placed before the blank line.
        std::size_t insertAt = *sectionLine + 1;
        bool replaced = false;
        for (std::size_t i = *sectionLine + 1; i < lines.size(); ++i) {
            // The search ends at the next header, so an equal key in another section is not
            // replaced.
            if (sectionName(lines[i])) break;
            if (auto entry = keyLine(lines[i]); entry && equalsIgnoreAsciiCase(entry->key, key)) {
                lines[i] = newLine;
                replaced = true;
                break;
            }
            if (!trimBlanks(lines[i]).empty()) insertAt = i + 1;
        }
        if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
    }

    std::string out;
    for (const std::string& line : lines) {
        out += line;
        // splitLines removed the endings, so every line gets "\r\n" here, including those that
        // ended in "\n" alone and a last line that had no ending.
        out += "\r\n";
    }
    return writeFileWhole(file, out);
}

}  // namespace kopirel
