#pragma once
// What the engine may ask of the windows. The program's main window implements Display with Qt;
// the console front end and the tests implement it without windows. All texts are GBK. Every call
// is made on the window thread (workers hand their updates over through WindowThread).

#include <string>

namespace kopirel {

// The controls the engine reads or changes, by role. The comment gives the control's name in the
// main window's layout.
enum class Control {
    // main window
    MainWindow,       // the main window itself (height)
    TabControl,       // "高级选择夹1", the four pages (height)
    ModeDescription,  // "透明标签14", the line drawn over the banner
    StatusBar,        // "状态条1"
    // page 0 "开始"
    IntroText,     // "编辑框7"
    StartBrowser,  // "超文本浏览框1", the start web page
    // page 1 "采集"
    AddressLabel,      // "透明标签1"
    AddressBox,        // "编辑框1"
    AddButton,         // "添加到列表"
    LoginButton,       // "按钮3"
    SavePathBox,       // "编辑框3", packagePath
    ChoosePathButton,  // "添加到列表2", caption "更改"
    PageBrowser,       // "超文本浏览框3", the hidden page-fetching browser
    ItemListView,      // "超级列表框1"
    ItemCountLabel,    // "透明标签4"
    DeleteButton,      // "按钮6", "删除"
    ClearButton,       // "按钮7", "清空"
    ImportButton,      // "添加到列表1", "导入列表"
    ExportButton,      // "按钮8", "导出列表"
    GenerateButton,    // "开始", caption "生成数据包"
    PauseButton,       // "暂停按钮", caption "暂停" or "继续"
    StopButton,        // "停止按钮"
    ReportButton,      // "pms", invisible: opens the completion report
    LogBox,            // "编辑框2", the operation log
    // page 2 "配置"
    DownloadDescPicturesBox,  // check box "下载描述图片"
    TaobaoSpaceOnlyBox,       // check box "只下载淘宝空间图片"
    FailPolicyCombo,  // "组合框1": index 0 "保持不变", 1 "删除图片", 2 "重新下载 仍失败删除"; -1 none
    LinkLeaveRadio,      // "不处理描述中的超链接"
    LinkRemoveRadio,     // "自动去除描述中超链接"
    LinkReplaceRadio,    // "将描述中超链接替换为："
    LinkReplacementBox,  // "编辑框4"
    CustomSalePropsBox,  // "采集自定义销售属性（默认不勾选）"
    RemoveSalePropsBox,  // "去除销售属性（…）"
    Layout4xRadio,       // "生成淘宝助理4.X数据"
    Layout5xRadio,       // "生成淘宝助理5.X数据"
    SaveSettingsButton,  // "保存配置"
    // page 3 "帮助"
    HelpBrowser,  // "超文本浏览框2"
    // splash window
    SplashText,      // "透明标签1" of the splash
    SplashProgress,  // "进度条1", 0 to 100
};

// An ASCII name of the control ("AddressBox"), for logs of test doubles and the console.
const char* controlName(Control control);

enum class Page { Start = 0, Collect = 1, Settings = 2, Help = 3 };

// The six banner pictures above the pages.
enum class BannerPicture { Start, SingleItem, Category, Store, Settings, Help };

enum class Window { Main, Splash };

// Steps of start-up and of window events that only decorate real windows; a display without
// windows may ignore them (the recording display records their order).
enum class WindowStep {
    ApplySkin,  // skin on the main window, menu in the title bar, hue 180, saturation -14, brightness 10
    ExcludeBannerFromSkin,  // the drawn menu bar paints the banner area by itself
    CreateMenuBar,          // the drawn menu bar with its seven items
    CreateTrayIcon,         // tray icon with the main window's caption as its tip
    HideTabHeaders,         // pages change only through the controller from now on
};

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Question, Warning };
// Closing a box without pressing a button answers Cancel (or Ok for a box with only Ok).
enum class MessageAnswer { Ok, Cancel, Yes, No };

class Display {
public:
    virtual ~Display() = default;

    // Texts of labels, edit boxes, captions, the splash status.
    virtual void setText(Control control, const std::string& text) = 0;
    virtual std::string text(Control control) const = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    // Check boxes and radio buttons.
    virtual void setChecked(Control control, bool checked) = 0;
    // Combo boxes: the selected entry, -1 for none.
    virtual void setCurrentIndex(Control control, int index) = 0;
    // Progress bars.
    virtual void setProgress(Control control, int value) = 0;
    virtual void setHeight(Control control, int height) = 0;
    // Web browser boxes.
    virtual void setBrowserAddress(Control control, const std::string& address) = 0;

    virtual void showPage(Page page) = 0;
    virtual void setBanner(BannerPicture picture) = 0;
    virtual void setWindowVisible(Window window, bool visible) = 0;
    // Shows the window again in its normal (not minimised) state.
    virtual void restoreWindow(Window window) = 0;
    virtual void performWindowStep(WindowStep step) = 0;
    // Repaint the drawn menu bar after the main window was activated or deactivated.
    virtual void repaintMenuBar(bool windowActive) = 0;
    // Lets pending window events run (so a splash paints).
    virtual void processPendingEvents() = 0;
    // Waits while window events keep running.
    virtual void waitMilliseconds(int milliseconds) = 0;

    // A message box without an owner window. A box for which the caller has no title uses "信息：".
    virtual MessageAnswer messageBox(const std::string& title, const std::string& text,
                                     MessageButtons buttons, MessageIcon icon) = 0;
    // File dialogs; filter as "逗号分隔符文件(*.csv)|*.csv", default extension as ".csv". The GBK path
    // chosen, "" when cancelled. The save dialog appends no extension itself; the callers do.
    virtual std::string chooseSaveFile(const std::string& filter, const std::string& defaultExtension) = 0;
    virtual std::string chooseOpenFile(const std::string& filter, const std::string& defaultExtension) = 0;

    // The exit dialog "退出程序？": opened modally; its buttons call AppController::confirmExit or
    // cancelExit, and cancelExit closes it.
    virtual void openExitDialog() = 0;
    virtual void closeExitDialog() = 0;

    // Appends a whole line (already ending in "\r\n") to the log view "编辑框2".
    virtual void appendLog(const std::string& line) = 0;

    // A message box with only an OK button and no icon.
    void showMessage(const std::string& title, const std::string& text) {
        messageBox(title, text, MessageButtons::Ok, MessageIcon::None);
    }
};

}  // namespace kopirel
