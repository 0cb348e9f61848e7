#pragma once
// AppController: the one place through which the windows, the menus, the drawn menu bar and the
// tray reach the system. It runs start-up, switches modes and pages, keeps the address box's
// placeholder, lets the user choose the package path, keeps the run controls consistent with the
// run, and ends the program. All operations run on the window thread.

#include <string>

#include "core/address_settings.h"
#include "core/display.h"
#include "core/model.h"
#include "core/platform.h"
#include "core/settings.h"

namespace kopirel {

// The controls whose enabled state follows the run.
struct RunControl {
    Control control;
    bool enabledWhileIdle;  // and the opposite while a run is active
};
inline constexpr RunControl kRunControls[] = {
    {Control::GenerateButton, true}, {Control::PauseButton, false}, {Control::StopButton, false},
    {Control::AddButton, true},      {Control::ImportButton, true}, {Control::ChoosePathButton, true},
    {Control::ItemListView, true},   {Control::DeleteButton, true}, {Control::ClearButton, true},
};

// The display values of one collection mode (GBK texts).
struct ModeTexts {
    BannerPicture banner;
    std::string description;   // the mode description line
    std::string addressLabel;  // "宝贝地址：" …
    std::string placeholder;   // "请输入宝贝地址" …
};
// For None: the start banner, an empty description, "商品地址：" and "" (no placeholder).
const ModeTexts& modeTexts(CollectMode mode);
// "请输入宝贝地址": what the address box shows before any mode is chosen.
const std::string& initialAddressPlaceholder();
// "商品地址：".
const std::string& initialAddressLabel();

class AppController {
public:
    // `addresses` is filled from options/addresses.ini by startUp(); the composition root shares
    // the same object with the other layers.
    AppController(Display& display, Platform& platform, AppModel& model, Settings& settings,
                  AddressSettings& addresses);

    // The start-up sequence, through the display. False when start-up could not continue (fewer
    // than kMinCredentials usable credentials): the failure was shown and platform.exitProcess(0)
    // was called.
    bool startUp();

    void selectMode(CollectMode mode);  // SingleItem, Category or Store
    void showStartPage();
    void showSettingsPage();
    void showHelpPage();

    // The left mouse button was pressed in the address box: a placeholder text (of any mode) is
    // removed.
    void addressBoxPressed();
    // The address box lost the focus: an empty box gets the current mode's placeholder.
    void addressBoxLeft();

    // The "更改" command: ask for the package file and derive packageFolder and packageName.
    void choosePackagePath();

    // Enables and disables kRunControls for an active or an idle run.
    void setRunActive(bool active);
    bool runActive() const { return active; }

    void requestExit();
    void confirmExit();
    void cancelExit();

    // The user closed the main window: it is hidden and the close refused (returns false).
    bool closeMainWindow();
    void restoreMainWindow();
    void windowActivated();
    void windowDeactivated();

private:
    void showInitialState();
    void showBanner(BannerPicture banner, const std::string& description);

    Display& display;
    Platform& platform;
    AppModel& model;
    Settings& settings;
    AddressSettings& addresses;
    bool active = false;
};

}  // namespace kopirel
