#pragma once
// The values of the configuration page "宝贝采集设置" as one plain record, and the choices on it
// as enums. Only the mapping below (iniCode / ...FromIniCode) knows their codes in
// options/options.ini; everything else, the engine included, works with the enums.

#include <optional>
#include <string>
#include <string_view>

namespace kopirel {

// What happens to a description picture that could not be downloaded (key "fall").
enum class FailPolicy {
    None,    // no entry chosen yet: saving asks for one
    Keep,    // "保持不变"
    Delete,  // "删除图片"
    Retry,   // "重新下载 仍失败删除"
};

// What happens to the links in a description (key "qcl").
enum class LinkPolicy {
    None,     // no radio button chosen yet: saving takes it as Replace
    Leave,    // "不处理描述中的超链接"
    Remove,   // "自动去除描述中超链接"
    Replace,  // "将描述中超链接替换为："
};

// The import layout of the CSV file (key "type"): 46 columns for the 4.x upload tool, 49 for 5.x.
enum class PackageLayout { V4x, V5x };

// Which description pictures a run downloads, from the two check boxes "download" and
// "taobao_only" as the last load or save applied them.
enum class DescPictureMode {
    None,             // "下载描述图片" unchecked
    All,              // every description picture
    TaobaoSpaceOnly,  // only pictures whose address names the Taobao picture space
};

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
