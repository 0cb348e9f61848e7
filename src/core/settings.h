#pragma once
// The settings of the configuration page "宝贝采集设置" (with the upload's two settings) and their
// file options/options.ini.
//
// Settings holds the page values (SettingsPageValues: what the page shows; the window hands every
// change the user makes to setPageValues) and AppliedSettings (derived values that change only when settings
// are loaded or saved). Every value can be read from any thread: numbers and flags are atomic,
// the texts are copied under a lock, so a reader sees the old or the new value.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/ini_file.h"
#include "core/seller_rules.h"
#include "core/settings_values.h"

namespace kopirel {

class Display;

// Every key of the settings file, in one table: named for what it holds, the table gives its
// section and key in the file.
enum class SettingKey {
    DownloadDescPictures,
    TaobaoSpaceOnly,
    DescPictureFailPolicy,
    DescLinkPolicy,
    DescLinkReplacement,
    CollectCustomSaleProps,
    RemoveSaleProps,
    PackageLayout,
    UploadAppKey,
    ApproveStatus,
    UploadInterface
};

struct SettingsKeyInfo {
    SettingKey id;
    const char* section;  // ASCII
    const char* key;      // ASCII
    // The default passed to the read: "真" (GBK) for "download", "" for the others.
    bool defaultTrue;
};

inline constexpr SettingsKeyInfo kSettingsKeys[] = {
    {SettingKey::DownloadDescPictures, "DL_PIC", "download", true},
    {SettingKey::TaobaoSpaceOnly, "DL_PIC", "taobao_only", false},
    {SettingKey::DescPictureFailPolicy, "DL_PIC", "fall", false},
    {SettingKey::DescLinkPolicy, "DL_PIC", "qcl", false},
    {SettingKey::DescLinkReplacement, "DL_PIC", "qcllr", false},
    {SettingKey::CollectCustomSaleProps, "DL_PIC", "zly", false},
    {SettingKey::RemoveSaleProps, "DL_PIC", "xsby", false},
    {SettingKey::PackageLayout, "SAVE", "type", false},
    {SettingKey::UploadAppKey, "UPLOAD", "app_key", false},
    {SettingKey::ApproveStatus, "UPLOAD", "approve_status", false},
    {SettingKey::UploadInterface, "UPLOAD", "interface", false},
};
const SettingsKeyInfo& settingsKeyInfo(SettingKey key);

// "真" and "假" in GBK: the two values of the yes/no keys.
const std::string& settingsTrueText();
const std::string& settingsFalseText();

// Derived values, as the last load or save applied them; before the first load no pictures, no
// failure policy and no layout (a run then appends no rows).
struct AppliedSettings {
    DescPictureMode descPictureMode = DescPictureMode::None;
    FailPolicy descPictureFailPolicy = FailPolicy::None;
    std::optional<PackageLayout> packageLayout;
    bool operator==(const AppliedSettings&) const = default;
};

class Settings {
public:
    // `settingsFile` is settingsFilePath(home) in the program (core/program_home.h).
    explicit Settings(const std::filesystem::path& settingsFile);

    const IniFile& file() const { return ini; }

    // The seller's rules, kept in their own file beside the settings file ("rules.ini").
    SellerRulesStore& sellerRules() { return rulesStore; }
    const SellerRulesStore& sellerRules() const { return rulesStore; }

    // Page values (window thread writes, any thread reads).
    bool downloadDescPictures() const { return downloadDescPicturesValue.load(); }
    bool taobaoSpaceOnly() const { return taobaoSpaceOnlyValue.load(); }
    FailPolicy failPolicy() const { return failPolicyValue.load(); }
    LinkPolicy descLinkPolicy() const { return descLinkPolicyValue.load(); }
    std::string descLinkReplacement() const;
    bool collectCustomSaleProps() const { return collectCustomSalePropsValue.load(); }
    bool removeSaleProps() const { return removeSalePropsValue.load(); }
    bool layout4xChosen() const { return layout4xChosenValue.load(); }
    std::string uploadAppKey() const;
    ApproveStatus approveStatus() const { return approveStatusValue.load(); }
    UploadInterface uploadInterface() const { return uploadInterfaceValue.load(); }

    void setDownloadDescPictures(bool value) { downloadDescPicturesValue = value; }
    void setTaobaoSpaceOnly(bool value) { taobaoSpaceOnlyValue = value; }
    void setFailPolicy(FailPolicy value) { failPolicyValue = value; }
    void setDescLinkPolicy(LinkPolicy value) { descLinkPolicyValue = value; }
    void setDescLinkReplacement(std::string value);
    void setCollectCustomSaleProps(bool value) { collectCustomSalePropsValue = value; }
    void setRemoveSaleProps(bool value) { removeSalePropsValue = value; }
    void setLayout4xChosen(bool value) { layout4xChosenValue = value; }
    void setUploadAppKey(std::string value);
    void setApproveStatus(ApproveStatus value) { approveStatusValue = value; }
    void setUploadInterface(UploadInterface value) { uploadInterfaceValue = value; }

    SettingsPageValues pageValues() const;
    void setPageValues(const SettingsPageValues& values);

    // Applied values (changed by loadSettings and saveSettings only).
    DescPictureMode descPictureMode() const { return descPictureModeValue.load(); }
    FailPolicy descPictureFailPolicy() const { return descPictureFailPolicyValue.load(); }
    std::optional<PackageLayout> packageLayout() const { return packageLayoutValue.load(); }
    AppliedSettings applied() const;

    void setDescPictureMode(DescPictureMode value) { descPictureModeValue = value; }
    void setDescPictureFailPolicy(FailPolicy value) { descPictureFailPolicyValue = value; }
    void setPackageLayout(std::optional<PackageLayout> value) { packageLayoutValue = value; }

private:
    IniFile ini;
    SellerRulesStore rulesStore;
    std::atomic<bool> downloadDescPicturesValue{false};
    std::atomic<bool> taobaoSpaceOnlyValue{false};
    std::atomic<FailPolicy> failPolicyValue{FailPolicy::None};
    std::atomic<LinkPolicy> descLinkPolicyValue{LinkPolicy::None};
    mutable std::mutex textLock;
    std::string descLinkReplacementValue;
    std::string uploadAppKeyValue;
    std::atomic<bool> collectCustomSalePropsValue{false};
    std::atomic<bool> removeSalePropsValue{false};
    std::atomic<bool> layout4xChosenValue{false};
    std::atomic<ApproveStatus> approveStatusValue{ApproveStatus::Instock};
    std::atomic<UploadInterface> uploadInterfaceValue{UploadInterface::Schema};
    std::atomic<DescPictureMode> descPictureModeValue{DescPictureMode::None};
    std::atomic<FailPolicy> descPictureFailPolicyValue{FailPolicy::None};
    std::atomic<std::optional<PackageLayout>> packageLayoutValue;
};

// Reads the settings file into the page values and AppliedSettings, loads the seller's rules, and
// returns the page values for the window to show. Never reports an error: a missing or unreadable
// file gives the defaults, a value the key table does not know leaves that setting as it was.
SettingsPageValues loadSettings(Settings& settings);

// The "保存配置" command: writes the seller's rules file first (it does not depend on the page's
// checks), then validates and writes the page values key by key, updates
// AppliedSettings and reports by message box. The "options" folder is created when missing; a
// write that fails stops the save with "配置文件写入失败，设置未能全部保存！" (title "提示") instead of
// "已经保存！". Returns true when everything was written.
bool saveSettings(Settings& settings, Display& display);

}  // namespace kopirel
