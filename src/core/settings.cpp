#include "core/settings.h"

#include <optional>
#include <string_view>
#include <system_error>

#include "core/display.h"
#include "core/option_files.h"

namespace kopirel {

// A key without a row falls back to the first one, "download", so a new SettingKey needs its row
// in kSettingsKeys or it would read and write that key.
const SettingsKeyInfo& settingsKeyInfo(SettingKey key) {
    for (const SettingsKeyInfo& info : kSettingsKeys) {
        if (info.id == key) return info;
    }
    return kSettingsKeys[0];
}

// loadSettings compares with this text exactly, so any other value in the file counts as no.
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

// Returns a copy made under the lock; a reference would let a reader see the string while the
// setter replaces it.
std::string Settings::descLinkReplacement() const {
    std::lock_guard lock(textLock);
    return descLinkReplacementValue;
}

// The text arrives by value, so the caller's copy is made before the lock is taken and only a move
// happens under it.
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

// A missing key reads as "" except "download", which reads as yes. What "" means for the other
// keys is decided by the converters below.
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

// The check boxes of the sale properties ("zly", "xsby"): unchecked for "" and "2", checked for
// anything else.
bool checkedUnlessTwo(const std::string& text) {
    return !(text.empty() || text == "2");
}

DescPictureMode descPictureModeFor(bool download, bool taobaoOnly) {
    if (!download) return DescPictureMode::None;
    return taobaoOnly ? DescPictureMode::TaobaoSpaceOnly : DescPictureMode::All;
}

// The three choices of a policy by their codes "1", "2" and "3"; None has no code.
template <typename Policy>
struct PolicyCodes {
    Policy choices[3];
};
constexpr PolicyCodes<FailPolicy> kFailPolicyCodes{{FailPolicy::Keep, FailPolicy::Delete, FailPolicy::Retry}};
constexpr PolicyCodes<LinkPolicy> kLinkPolicyCodes{
    {LinkPolicy::Leave, LinkPolicy::Remove, LinkPolicy::Replace}};

template <typename Policy>
std::string policyCode(const PolicyCodes<Policy>& codes, Policy policy) {
    for (int i = 0; i < 3; ++i) {
        if (codes.choices[i] == policy) return std::to_string(i + 1);
    }
    return {};
}

// "1" / "2" / "3" -> the choice, "" -> `missing`, anything else -> nullopt (not recognised).
template <typename Policy>
std::optional<Policy> policyFromCode(const PolicyCodes<Policy>& codes, std::string_view code,
                                     Policy missing) {
    if (code.empty()) return missing;
    if (code == "1") return codes.choices[0];
    if (code == "2") return codes.choices[1];
    if (code == "3") return codes.choices[2];
    return std::nullopt;
}

}  // namespace

std::string iniCode(FailPolicy policy) {
    return policyCode(kFailPolicyCodes, policy);
}
std::string iniCode(LinkPolicy policy) {
    return policyCode(kLinkPolicyCodes, policy);
}
std::string iniCode(PackageLayout layout) {
    return layout == PackageLayout::V4x ? "4" : "5";
}

std::optional<FailPolicy> failPolicyFromIniCode(std::string_view code, FailPolicy missing) {
    return policyFromCode(kFailPolicyCodes, code, missing);
}

std::optional<LinkPolicy> linkPolicyFromIniCode(std::string_view code, LinkPolicy missing) {
    return policyFromCode(kLinkPolicyCodes, code, missing);
}

// Has no failure result: "", "5" and unknown text all give V5x. A caller that must refuse other
// codes has to check first.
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

// An empty code means Instock, which is how a file without the key gets its default.
std::optional<ApproveStatus> approveStatusFromIniCode(std::string_view code) {
    if (code.empty() || code == "instock") return ApproveStatus::Instock;
    if (code == "onsale") return ApproveStatus::Onsale;
    return std::nullopt;
}

SettingsPageValues loadSettings(Settings& settings) {
    // Every key comes from one read of the file.
    const IniSnapshot file(settings.file().path());
    const bool download = readKey(file, SettingKey::DownloadDescPictures) == settingsTrueText();
    settings.setDownloadDescPictures(download);

    const bool taobaoOnly = readKey(file, SettingKey::TaobaoSpaceOnly) == settingsTrueText();
    settings.setTaobaoSpaceOnly(taobaoOnly);
    settings.setDescPictureMode(descPictureModeFor(download, taobaoOnly));

    if (const auto failPolicy =
            failPolicyFromIniCode(readKey(file, SettingKey::DescPictureFailPolicy), FailPolicy::Retry)) {
        settings.setFailPolicy(*failPolicy);
        settings.setDescPictureFailPolicy(*failPolicy);
    }
    if (const auto links =
            linkPolicyFromIniCode(readKey(file, SettingKey::DescLinkPolicy), LinkPolicy::Remove)) {
        settings.setDescLinkPolicy(*links);
    }
    settings.setDescLinkReplacement(readKey(file, SettingKey::DescLinkReplacement));
    settings.setCollectCustomSaleProps(checkedUnlessTwo(readKey(file, SettingKey::CollectCustomSaleProps)));
    settings.setRemoveSaleProps(checkedUnlessTwo(readKey(file, SettingKey::RemoveSaleProps)));

    const PackageLayout layout = packageLayoutFromIniCode(readKey(file, SettingKey::PackageLayout));
    settings.setLayout4xChosen(layout == PackageLayout::V4x);
    settings.setPackageLayout(layout);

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
    if (!write(SettingKey::DownloadDescPictures, yesNo(page.downloadDescPictures))) return false;
    if (!write(SettingKey::TaobaoSpaceOnly, yesNo(page.taobaoSpaceOnly))) return false;
    settings.setDescPictureMode(descPictureModeFor(page.downloadDescPictures, page.taobaoSpaceOnly));

    if (page.failPolicy == FailPolicy::None) {
        display.showMessage("信息：", "请设置图片下载失败处理方式");
        return false;
    }
    if (!write(SettingKey::DescPictureFailPolicy, iniCode(page.failPolicy))) return false;
    settings.setDescPictureFailPolicy(page.failPolicy);

    // No radio button chosen counts as the replacement, which then needs its text.
    const LinkPolicy links = page.linkPolicy == LinkPolicy::None ? LinkPolicy::Replace : page.linkPolicy;
    if (!write(SettingKey::DescLinkPolicy, iniCode(links))) return false;
    if (links == LinkPolicy::Replace) {
        if (page.linkReplacement.empty()) {
            display.showMessage("信息：", "请填写待替换链接！");
            return false;
        }
        if (!write(SettingKey::DescLinkReplacement, page.linkReplacement)) return false;
    }

    if (!write(SettingKey::CollectCustomSaleProps, page.collectCustomSaleProps ? "1" : "2")) return false;
    if (!write(SettingKey::RemoveSaleProps, page.removeSaleProps ? "1" : "2")) return false;

    if (!write(SettingKey::PackageLayout, iniCode(page.layout))) return false;
    settings.setPackageLayout(page.layout);

    if (!write(SettingKey::UploadAppKey, page.uploadAppKey)) return false;
    if (!write(SettingKey::ApproveStatus, iniCode(page.approveStatus))) return false;
    if (!write(SettingKey::UploadInterface, iniCode(page.uploadInterface))) return false;

    display.showMessage("提示", "已经保存！");
    return true;
}

}  // namespace kopirel
