#pragma once
// The values of the configuration page "宝贝采集设置" as one plain record, and the three choices
// on it as enums with their codes in options/options.ini (one mapping, used by the window, the
// console and the settings store).

#include <optional>
#include <string>
#include <string_view>

namespace kopirel {

// What happens to a description picture that could not be downloaded (key "fall").
enum class FailPolicy {
    None = 0,    // no entry chosen yet: saving asks for one
    Keep = 1,    // "保持不变"
    Delete = 2,  // "删除图片"
    Retry = 3,   // "重新下载 仍失败删除"
};

// What happens to the links in a description (key "qcl").
enum class LinkPolicy {
    None = 0,     // no radio button chosen yet: saving takes it as Replace
    Leave = 1,    // "不处理描述中的超链接"
    Remove = 2,   // "自动去除描述中超链接"
    Replace = 3,  // "将描述中超链接替换为："
};

// The import layout of the CSV file (key "type").
enum class PackageLayout { V4x = 4, V5x = 5 };

// Where an uploaded item goes in the seller's shop (key "approve_status"; the codes are the open
// platform's own values of item.add's approve_status).
enum class ApproveStatus {
    Instock,  // "放入仓库"
    Onsale,   // "立即上架"
};

// How the upload publishes (key "interface"): the platform's schema methods, or the old
// taobao.item.add ("旧版接口") for apps that still have it.
enum class UploadInterface {
    Schema,   // "schema", the default
    ItemAdd,  // "item_add"
};

// The INI code of a choice: "1" / "2" / "3" ("" for None), and "4" / "5" for the layout.
std::string iniCode(FailPolicy policy);
std::string iniCode(LinkPolicy policy);
std::string iniCode(PackageLayout layout);
// The choice an INI code names: "" gives `missing`; a code the table does not know gives nullopt
// (the setting stays as it was).
std::optional<FailPolicy> failPolicyFromIniCode(std::string_view code, FailPolicy missing);
std::optional<LinkPolicy> linkPolicyFromIniCode(std::string_view code, LinkPolicy missing);
// "4" is the 4.x layout; anything else the 5.x layout.
PackageLayout packageLayoutFromIniCode(std::string_view code);
// "instock" / "onsale"; "" gives Instock, any other code nullopt (the setting stays as it was).
std::string iniCode(ApproveStatus status);
std::optional<ApproveStatus> approveStatusFromIniCode(std::string_view code);
// "schema" / "item_add"; "" gives Schema, any other code nullopt (the setting stays as it was).
std::string iniCode(UploadInterface choice);
std::optional<UploadInterface> uploadInterfaceFromIniCode(std::string_view code);

// A snapshot of the page. The values of a freshly created window: nothing checked, no failure
// policy entry, no link radio button, empty replacement, the 5.x layout, the upload with the first
// credential's app and into the warehouse.
struct SettingsPageValues {
    bool downloadDescPictures = false;
    bool taobaoSpaceOnly = false;
    FailPolicy failPolicy = FailPolicy::None;
    LinkPolicy linkPolicy = LinkPolicy::None;
    std::string linkReplacement;
    bool collectCustomSaleProps = false;
    bool removeSaleProps = false;
    PackageLayout layout = PackageLayout::V5x;
    // The app key of credentials.ini the shop is authorised and uploaded with; "" the first one.
    std::string uploadAppKey;
    ApproveStatus approveStatus = ApproveStatus::Instock;
    UploadInterface uploadInterface = UploadInterface::Schema;
    bool operator==(const SettingsPageValues&) const = default;
};

}  // namespace kopirel
