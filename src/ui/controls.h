#pragma once
// The window's widgets by role, for the tests and the screenshots (the engine never sees them).

#include <QString>

namespace kopirel {

enum class Control {
    StatusBar,        // the version label of the status bar
    ModeDescription,  // the line drawn over the banner
    // page 0 "开始"
    IntroText,
    StartBrowser,  // the start web page
    // page 1 "采集"
    AddressLabel,
    AddressBox,
    AddButton,
    LoginButton,
    SavePathBox,
    ChoosePathButton,  // "更改"
    ItemListView,
    ItemCountLabel,
    DeleteButton,     // "删除"
    ClearButton,      // "清空"
    ImportButton,     // "导入列表"
    ExportButton,     // "导出列表"
    GenerateButton,   // "生成数据包"
    PauseButton,      // "暂停" or "继续"
    StopButton,       // "停止"
    UploadButton,     // "上传到店铺"
    AuthorizeButton,  // "授权店铺" or "取消授权"
    LogBox,           // "操作记录"
    // page 2 "配置"
    DownloadDescPicturesBox,
    TaobaoSpaceOnlyBox,
    FailPolicyCombo,  // "保持不变", "删除图片", "重新下载 仍失败删除"
    LinkLeaveRadio,
    LinkRemoveRadio,
    LinkReplaceRadio,
    LinkReplacementBox,
    CustomSalePropsBox,
    RemoveSalePropsBox,
    Layout4xRadio,
    Layout5xRadio,
    UploadAppCombo,       // "上传使用的应用": the first credential, then each app key
    ApproveInstockRadio,  // "放入仓库"
    ApproveOnsaleRadio,   // "立即上架"
    OldInterfaceBox,      // "旧版接口（taobao.item.add）"
    SaveSettingsButton,
    // page 3 "帮助"
    HelpBrowser,
};

// The widget's object name: the role's name ("AddressBox").
QString controlName(Control control);

}  // namespace kopirel
