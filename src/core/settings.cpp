#include "core/settings.h"

#include <optional>
#include <string_view>
#include <system_error>

#include "core/display.h"
#include "core/option_files.h"

namespace kopirel {

const SettingsKeyInfo& settingsKeyInfo(SettingKey key) {
    for (const SettingsKeyInfo& info : kSettingsKeys) {
        if (info.id == key) return info;
    }
    return kSettingsKeys[0];
}

const std::string& settingsTrueText() {
    static const std::string text = "真";
    return text;
}

const std::string& settingsFalseText() {
    static const std::string text = "假";
    return text;
}

Settings::Settings(const std::filesystem::path& settingsFile)
    : ini(settingsFile), rulesStore(settingsFile.parent_path() / "rules.ini") {}

std::string Settings::descLinkReplacement() const {
    std::lock_guard lock(textLock);
    return descLinkReplacementValue;
}

void Settings::setDescLinkReplacement(std::string value) {
    std::lock_guard lock(textLock);
    descLinkReplacementValue = std::move(value);
}

std::string Settings::uploadAppKey() const {
    std::lock_guard lock(textLock);
    return uploadAppKeyValue;
}

void Settings::setUploadAppKey(std::string value) {
    std::lock_guard lock(textLock);
    uploadAppKeyValue = std::move(value);
}

SettingsPageValues Settings::pageValues() const {
    SettingsPageValues values;
    values.downloadDescPictures = downloadDescPictures();
    values.taobaoSpaceOnly = taobaoSpaceOnly();
    values.failPolicy = failPolicy();
    values.linkPolicy = descLinkPolicy();
    values.linkReplacement = descLinkReplacement();
    values.collectCustomSaleProps = collectCustomSaleProps();
    values.removeSaleProps = removeSaleProps();
    values.layout = layout4xChosen() ? PackageLayout::V4x : PackageLayout::V5x;
    values.uploadAppKey = uploadAppKey();
    values.approveStatus = approveStatus();
    values.uploadInterface = uploadInterface();
    return values;
}

void Settings::setPageValues(const SettingsPageValues& values) {
    setDownloadDescPictures(values.downloadDescPictures);
    setTaobaoSpaceOnly(values.taobaoSpaceOnly);
    setFailPolicy(values.failPolicy);
    setDescLinkPolicy(values.linkPolicy);
    setDescLinkReplacement(values.linkReplacement);
    setCollectCustomSaleProps(values.collectCustomSaleProps);
    setRemoveSaleProps(values.removeSaleProps);
    setLayout4xChosen(values.layout == PackageLayout::V4x);
    setUploadAppKey(values.uploadAppKey);
    setApproveStatus(values.approveStatus);
    setUploadInterface(values.uploadInterface);
}

AppliedSettings Settings::applied() const {
    return {descPictureMode(), descPictureFailPolicy(), packageLayout()};
}

namespace {

std::string readKey(const IniSnapshot& file, SettingKey key) {
    const SettingsKeyInfo& info = settingsKeyInfo(key);
    return file.read(info.section, info.key, info.defaultTrue ? settingsTrueText() : std::string());
}

bool writeKey(const Settings& settings, SettingKey key, const std::string& value) {
    const SettingsKeyInfo& info = settingsKeyInfo(key);
    return settings.file().write(info.section, info.key, value);
}

const std::string& yesNo(bool value) {
    return value ? settingsTrueText() : settingsFalseText();
}

// The check boxes "zly" and "xsby": unchecked for "" and "2", checked for anything else.
bool checkedUnlessTwo(const std::string& text) {
    return !(text.empty() || text == "2");
}

int descPictureModeFor(bool download, bool taobaoOnly) {
    if (!download) return 0;
    return taobaoOnly ? 2 : 1;
}

std::string choiceCode(int value) {
    return value >= 1 && value <= 3 ? std::to_string(value) : std::string();
}

// "1" / "2" / "3" -> the number, "" -> `missing`, anything else -> nullopt (not recognised).
std::optional<int> choiceValue(std::string_view text, int missing) {
    if (text.empty()) return missing;
    if (text == "1") return 1;
    if (text == "2") return 2;
    if (text == "3") return 3;
    return std::nullopt;
}

}  // namespace

std::string iniCode(FailPolicy policy) {
    return choiceCode(static_cast<int>(policy));
}
std::string iniCode(LinkPolicy policy) {
    return choiceCode(static_cast<int>(policy));
}
std::string iniCode(PackageLayout layout) {
    return layout == PackageLayout::V4x ? "4" : "5";
}

std::optional<FailPolicy> failPolicyFromIniCode(std::string_view code, FailPolicy missing) {
    const auto value = choiceValue(code, static_cast<int>(missing));
    if (!value) return std::nullopt;
    return static_cast<FailPolicy>(*value);
}

std::optional<LinkPolicy> linkPolicyFromIniCode(std::string_view code, LinkPolicy missing) {
    const auto value = choiceValue(code, static_cast<int>(missing));
    if (!value) return std::nullopt;
    return static_cast<LinkPolicy>(*value);
}

PackageLayout packageLayoutFromIniCode(std::string_view code) {
    return code == "4" ? PackageLayout::V4x : PackageLayout::V5x;
}

std::string iniCode(ApproveStatus status) {
    return status == ApproveStatus::Onsale ? "onsale" : "instock";
}

std::string iniCode(UploadInterface choice) {
    return choice == UploadInterface::ItemAdd ? "item_add" : "schema";
}

std::optional<UploadInterface> uploadInterfaceFromIniCode(std::string_view code) {
    if (code.empty() || code == "schema") return UploadInterface::Schema;
    if (code == "item_add") return UploadInterface::ItemAdd;
    return std::nullopt;
}

std::optional<ApproveStatus> approveStatusFromIniCode(std::string_view code) {
    if (code.empty() || code == "instock") return ApproveStatus::Instock;
    if (code == "onsale") return ApproveStatus::Onsale;
    return std::nullopt;
}

SettingsPageValues loadSettings(Settings& settings) {
    // Every key comes from one read of the file.
    const IniSnapshot file(settings.file().path());
    const bool download = readKey(file, SettingKey::Download) == settingsTrueText();
    settings.setDownloadDescPictures(download);

    const bool taobaoOnly = readKey(file, SettingKey::TaobaoOnly) == settingsTrueText();
    settings.setTaobaoSpaceOnly(taobaoOnly);
    settings.setDescPictureMode(descPictureModeFor(download, taobaoOnly));

    if (const auto fall = failPolicyFromIniCode(readKey(file, SettingKey::Fall), FailPolicy::Retry)) {
        settings.setFailPolicy(*fall);
        settings.setDescPictureFailPolicy(static_cast<int>(*fall));
    }
    if (const auto qcl = linkPolicyFromIniCode(readKey(file, SettingKey::Qcl), LinkPolicy::Remove)) {
        settings.setDescLinkPolicy(*qcl);
    }
    settings.setDescLinkReplacement(readKey(file, SettingKey::Qcllr));
    settings.setCollectCustomSaleProps(checkedUnlessTwo(readKey(file, SettingKey::Zly)));
    settings.setRemoveSaleProps(checkedUnlessTwo(readKey(file, SettingKey::Xsby)));

    const PackageLayout layout = packageLayoutFromIniCode(readKey(file, SettingKey::Type));
    settings.setLayout4xChosen(layout == PackageLayout::V4x);
    settings.setPackageLayout(static_cast<int>(layout));

    settings.setUploadAppKey(readKey(file, SettingKey::UploadAppKey));
    if (const auto status = approveStatusFromIniCode(readKey(file, SettingKey::ApproveStatus))) {
        settings.setApproveStatus(*status);
    }
    if (const auto choice = uploadInterfaceFromIniCode(readKey(file, SettingKey::UploadInterface))) {
        settings.setUploadInterface(*choice);
    }

    settings.sellerRules().load();
    return settings.pageValues();
}

bool saveSettings(Settings& settings, Display& display) {
    // Unlike the private profile functions, a missing "options" folder is created, and a write that
    // fails is reported rather than followed by "已经保存！".
    if (!settingsSavable(settings, display)) return false;
    std::error_code ec;
    std::filesystem::create_directories(settings.file().path().parent_path(), ec);
    auto write = [&](SettingKey key, const std::string& value) {
        if (writeKey(settings, key, value)) return true;
        display.showMessage("提示", "配置文件写入失败，设置未能全部保存！");
        return false;
    };

    if (!settings.sellerRules().save()) {
        display.showMessage("提示", "配置文件写入失败，设置未能全部保存！");
        return false;
    }

    const SettingsPageValues page = settings.pageValues();
    if (!write(SettingKey::Download, yesNo(page.downloadDescPictures))) return false;
    if (!write(SettingKey::TaobaoOnly, yesNo(page.taobaoSpaceOnly))) return false;
    settings.setDescPictureMode(descPictureModeFor(page.downloadDescPictures, page.taobaoSpaceOnly));

    if (page.failPolicy == FailPolicy::None) {
        display.showMessage("信息：", "请设置图片下载失败处理方式");
        return false;
    }
    if (!write(SettingKey::Fall, iniCode(page.failPolicy))) return false;
    settings.setDescPictureFailPolicy(static_cast<int>(page.failPolicy));

    // No radio button chosen counts as the replacement, which then needs its text.
    const LinkPolicy links = page.linkPolicy == LinkPolicy::None ? LinkPolicy::Replace : page.linkPolicy;
    if (!write(SettingKey::Qcl, iniCode(links))) return false;
    if (links == LinkPolicy::Replace) {
        if (page.linkReplacement.empty()) {
            display.showMessage("信息：", "请填写待替换链接！");
            return false;
        }
        if (!write(SettingKey::Qcllr, page.linkReplacement)) return false;
    }

    if (!write(SettingKey::Zly, page.collectCustomSaleProps ? "1" : "2")) return false;
    if (!write(SettingKey::Xsby, page.removeSaleProps ? "1" : "2")) return false;

    if (!write(SettingKey::Type, iniCode(page.layout))) return false;
    settings.setPackageLayout(static_cast<int>(page.layout));

    if (!write(SettingKey::UploadAppKey, page.uploadAppKey)) return false;
    if (!write(SettingKey::ApproveStatus, iniCode(page.approveStatus))) return false;
    if (!write(SettingKey::UploadInterface, iniCode(page.uploadInterface))) return false;

    display.showMessage("提示", "已经保存！");
    return true;
}

}  // namespace kopirel
