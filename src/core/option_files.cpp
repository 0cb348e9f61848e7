/*
 * Checks the options files at start and before saving, and tells the user about those that cannot
 * be read. At start, reportOptionFiles first narrows the rights on the credentials file, then
 * lists the unreadable files in one message. Before a save, settingsSavable must return true, or
 * unread settings could be overwritten.
 */
#include "core/option_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/display.h"
#include "core/ini_file.h"
#include "core/model.h"
#include "core/program_home.h"
#include "core/settings.h"
#include "text/native_path.h"

namespace kopirel {

namespace {

bool unreadable(const std::filesystem::path& file) {
    std::string bytes;
    return readOptionsFileState(file, bytes) == OptionsFileState::Unreadable;
}

std::string fileLines(const std::vector<std::filesystem::path>& files) {
    std::string lines;
    // Each path brings its own leading line break, so the list can follow straight after a
    // message's colon.
    for (const auto& file : files) lines += "\r\n" + gbkPathText(file);
    return lines;
}

}  // namespace

std::vector<std::filesystem::path> unreadableOptionFiles(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> found;
    for (const auto& file : {settingsFilePath(home), optionsFolder(home) / "rules.ini",
                             addressesFilePath(home), credentialsFilePath(home)}) {
        if (unreadable(file)) found.push_back(file);
    }
    return found;
}

void reportUnreadableOptionFiles(const std::vector<std::filesystem::path>& files, Display& display) {
    if (files.empty()) return;
    display.showMessage("提示",
                        "以下配置文件无法读取（权限不足或不是普通文件），其中的设置本次没有生效，"
                        "保存配置时也不会覆盖它们。请修正后重新启动：" +
                            fileLines(files));
}

bool settingsSavable(const Settings& settings, Display& display) {
    // One copy is taken so that both size checks see the same rules. Exactly kMaxTitleRuleEntries
    // entries still pass.
    const SellerRules current = settings.sellerRules().current();
    if (current.titleReplacements.size() > kMaxTitleRuleEntries ||
        current.titleDeletedWords.size() > kMaxTitleRuleEntries) {
        display.showMessage("提示", "标题替换规则和删除的词各最多" + std::to_string(kMaxTitleRuleEntries) +
                                        "条，请删去多出的再保存！配置没有保存。");
        return false;
    }
    std::vector<std::filesystem::path> refused;
    if (unreadable(settings.file().path())) refused.push_back(settings.file().path());
    const SellerRulesStore& rules = settings.sellerRules();
    // A failed load counts even if the file is readable by now, because the rules in memory did
    // not come from it. The single condition also keeps the path from being listed twice.
    if (rules.loadFailed() || unreadable(rules.path())) refused.push_back(rules.path());
    if (refused.empty()) return true;
    display.showMessage("提示", "以下配置文件无法读取，为免丢失其中的设置，没有保存配置。请修正后重新启动：" +
                                    fileLines(refused));
    return false;
}

bool tightenCredentialsFile(const std::filesystem::path& credentialsFile) {
    struct stat info {};
    if (::stat(credentialsFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // 077 covers all group and other bits: 0644 leaves 044 and goes on, 0600 leaves 0 and needs no
    // change. Another user's file is left alone, even when running as root.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) == 0) return false;
    // Keeps only the owner's bits, so 0644 becomes 0600. A failed chmod gives false, and then no
    // log line claims a change.
    return ::chmod(credentialsFile.c_str(), info.st_mode & 0700) == 0;
}

void reportOptionFiles(const std::filesystem::path& home, Display& display, OperationLog& log) {
    if (tightenCredentialsFile(credentialsFilePath(home))) {
        log.append("  配置文件 " + gbkPathText(credentialsFilePath(home)) +
                   " 原来其他用户也可读取，已改为只有本人可读写（0600）。");
    }
    reportUnreadableOptionFiles(unreadableOptionFiles(home), display);
}

}  // namespace kopirel
