#pragma once
// The options files of a home under hostile conditions: files that are there but cannot be read
// (another owner, no permission, a folder in their place) and a credentials file that others may
// read. A file that could not be read is reported and never written over: its settings would be
// replaced by defaults the seller never chose.

#include <filesystem>
#include <vector>

namespace kopirel {

class Display;
class OperationLog;
class Settings;

// The options files of `home` that exist but cannot be read, in the order options.ini, rules.ini,
// addresses.ini, credentials.ini.
std::vector<std::filesystem::path> unreadableOptionFiles(const std::filesystem::path& home);

// Shows one message box (title "提示") naming each file of `files`; nothing when it is empty.
void reportUnreadableOptionFiles(const std::vector<std::filesystem::path>& files, Display& display);

// Before "保存配置" writes: true when the settings file and the rules file may be written. When
// either is there but cannot be read now, or the rules file could not be read when the rules were
// loaded (the rules in use are then the defaults, not the seller's), or the rules hold more title
// replacements or deleted words than the file keeps, says so by message box and returns false,
// and nothing is written.
bool settingsSavable(const Settings& settings, Display& display);

// Takes the read and write bits of group and others off the credentials file when it has any and
// belongs to this user (a home made beforehand with a 0644 file). True when the mode was changed.
bool tightenCredentialsFile(const std::filesystem::path& credentialsFile);

// At start: tightens the credentials file (with a log line when it was changed) and reports the
// options files that cannot be read.
void reportOptionFiles(const std::filesystem::path& home, Display& display, OperationLog& log);

}  // namespace kopirel
