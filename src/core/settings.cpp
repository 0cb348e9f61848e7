#include "core/settings.h"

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

Settings::Settings(std::filesystem::path settingsFile)
    : ini(settingsFile), rulesStore(settingsFile.parent_path() / "rules.ini") {}

std::string Settings::descLinkReplacement() const {
    std::lock_guard lock(textLock);
    return descLinkReplacementValue;
}

void Settings::setDescLinkReplacement(std::string value) {
    std::lock_guard lock(textLock);
    descLinkReplacementValue = std::move(value);
}

SettingsPageValues Settings::pageValues() const {
    SettingsPageValues values;
    values.downloadDescPictures = downloadDescPictures();
    values.taobaoSpaceOnly = taobaoSpaceOnly();
    values.failPolicyChoice = failPolicyChoice();
    values.descLinkPolicy = descLinkPolicy();
    values.descLinkReplacement = descLinkReplacement();
    values.collectCustomSaleProps = collectCustomSaleProps();
    values.removeSaleProps = removeSaleProps();
    values.layout4xChosen = layout4xChosen();
    return values;
}

void Settings::setPageValues(const SettingsPageValues& values) {
    setDownloadDescPictures(values.downloadDescPictures);
    setTaobaoSpaceOnly(values.taobaoSpaceOnly);
    setFailPolicyChoice(values.failPolicyChoice);
    setDescLinkPolicy(values.descLinkPolicy);
    setDescLinkReplacement(values.descLinkReplacement);
    setCollectCustomSaleProps(values.collectCustomSaleProps);
    setRemoveSaleProps(values.removeSaleProps);
    setLayout4xChosen(values.layout4xChosen);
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

// "1" / "2" / "3" -> the number, "" -> `missing`, anything else -> 0 (not recognised).
int choiceValue(const std::string& text, int missing) {
    if (text.empty()) return missing;
    if (text == "1") return 1;
    if (text == "2") return 2;
    if (text == "3") return 3;
    return 0;
}

// The check boxes "zly" and "xsby": unchecked for "" and "2", checked for anything else.
bool checkedUnlessTwo(const std::string& text) {
    return !(text.empty() || text == "2");
}

void showLinkPolicy(Display& display, int policy) {
    display.setChecked(Control::LinkLeaveRadio, policy == 1);
    display.setChecked(Control::LinkRemoveRadio, policy == 2);
    display.setChecked(Control::LinkReplaceRadio, policy == 3);
}

int descPictureModeFor(bool download, bool taobaoOnly) {
    if (!download) return 0;
    return taobaoOnly ? 2 : 1;
}

}  // namespace

void loadSettings(Settings& settings, Display& display) {
    // Every key comes from one read of the file.
    const IniSnapshot file(settings.file().path());
    const bool download = readKey(file, SettingKey::Download) == settingsTrueText();
    settings.setDownloadDescPictures(download);
    display.setChecked(Control::DownloadDescPicturesBox, download);

    const bool taobaoOnly = readKey(file, SettingKey::TaobaoOnly) == settingsTrueText();
    settings.setTaobaoSpaceOnly(taobaoOnly);
    settings.setDescPictureMode(descPictureModeFor(download, taobaoOnly));
    display.setChecked(Control::TaobaoSpaceOnlyBox, taobaoOnly);
    display.setEnabled(Control::TaobaoSpaceOnlyBox, download);

    if (const int fall = choiceValue(readKey(file, SettingKey::Fall), 3); fall != 0) {
        settings.setFailPolicyChoice(fall);
        settings.setDescPictureFailPolicy(fall);
        display.setCurrentIndex(Control::FailPolicyCombo, fall - 1);
    }

    if (const int qcl = choiceValue(readKey(file, SettingKey::Qcl), 2); qcl != 0) {
        settings.setDescLinkPolicy(qcl);
        showLinkPolicy(display, qcl);
    }

    const std::string replacement = readKey(file, SettingKey::Qcllr);
    settings.setDescLinkReplacement(replacement);
    display.setText(Control::LinkReplacementBox, replacement);

    const bool customSaleProps = checkedUnlessTwo(readKey(file, SettingKey::Zly));
    settings.setCollectCustomSaleProps(customSaleProps);
    display.setChecked(Control::CustomSalePropsBox, customSaleProps);
    const bool removeSaleProps = checkedUnlessTwo(readKey(file, SettingKey::Xsby));
    settings.setRemoveSaleProps(removeSaleProps);
    display.setChecked(Control::RemoveSalePropsBox, removeSaleProps);

    const bool layout4x = readKey(file, SettingKey::Type) == "4";
    settings.setLayout4xChosen(layout4x);
    settings.setPackageLayout(layout4x ? 4 : 5);
    display.setChecked(Control::Layout4xRadio, layout4x);
    display.setChecked(Control::Layout5xRadio, !layout4x);

    settings.sellerRules().load();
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

    if (page.failPolicyChoice < 1 || page.failPolicyChoice > 3) {
        display.showMessage("信息：", "请设置图片下载失败处理方式");
        return false;
    }
    if (!write(SettingKey::Fall, std::to_string(page.failPolicyChoice))) return false;
    settings.setDescPictureFailPolicy(page.failPolicyChoice);

    if (page.descLinkPolicy == 1) {
        if (!write(SettingKey::Qcl, "1")) return false;
    } else if (page.descLinkPolicy == 2) {
        if (!write(SettingKey::Qcl, "2")) return false;
    } else {
        if (!write(SettingKey::Qcl, "3")) return false;
        if (page.descLinkReplacement.empty()) {
            display.showMessage("信息：", "请填写待替换链接！");
            return false;
        }
        if (!write(SettingKey::Qcllr, page.descLinkReplacement)) return false;
    }

    if (!write(SettingKey::Zly, page.collectCustomSaleProps ? "1" : "2")) return false;
    if (!write(SettingKey::Xsby, page.removeSaleProps ? "1" : "2")) return false;

    if (!write(SettingKey::Type, page.layout4xChosen ? "4" : "5")) return false;
    settings.setPackageLayout(page.layout4xChosen ? 4 : 5);

    display.showMessage("提示", "已经保存！");
    return true;
}

}  // namespace kopirel
