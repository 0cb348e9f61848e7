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
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        result.value = v.substr(1, v.size() - 2);
    }
    return result;
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool readOptionsFile(const std::filesystem::path& file, std::string& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    try {
        if (!readFileWhole(file, bytes)) return false;
        // A UTF-8 byte-order mark (an editor's addition) is read past, so the first section counts.
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        return true;
    } catch (const std::exception&) {
        // A stream read error surfaces as an exception from the stream buffer.
        return false;
    }
}

std::string IniFile::read(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const {
    return IniSnapshot(file).read(section, key, defaultValue);
}

IniSnapshot::IniSnapshot(const std::filesystem::path& file) {
    std::string bytes;
    if (readOptionsFile(file, bytes)) lines = splitLines(bytes);
}

std::string IniSnapshot::read(std::string_view section, std::string_view key,
                              std::string_view defaultValue) const {
    bool inSection = false;
    bool sectionSeen = false;
    for (const std::string& line : lines) {
        if (auto name = sectionName(line)) {
            // Only the first section of that name is read.
            if (inSection) break;
            inSection = !sectionSeen && equalsIgnoreAsciiCase(*name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) continue;
        if (auto entry = keyLine(line); entry && equalsIgnoreAsciiCase(entry->key, key)) return entry->value;
    }
    return std::string(defaultValue);
}

bool IniFile::write(std::string_view section, std::string_view key, std::string_view value) const {
    if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value)) return false;
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) return false;
    if (trimBlanks(key).empty()) return false;

    std::error_code ec;
    std::string bytes;
    if (std::filesystem::exists(file, ec) && !readOptionsFile(file, bytes)) {
        // Never replace a file whose content could not be read.
        return false;
    }
    std::vector<std::string> lines = splitLines(bytes);
    const std::string newLine = std::string(key) + "=" + std::string(value);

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
        std::size_t insertAt = *sectionLine + 1;
        bool replaced = false;
        for (std::size_t i = *sectionLine + 1; i < lines.size(); ++i) {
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
        out += "\r\n";
    }
    return writeFileWhole(file, out);
}

}  // namespace kopirel
