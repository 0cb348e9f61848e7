#pragma once
// AppController: the one place through which the windows, the menus, the drawn menu bar and the
// tray reach the system. It runs start-up, switches modes and pages, keeps the package path, keeps
// the commands' state consistent with the run and the crawl, and ends the program. All operations
// run on the window thread.

#include <string>

#include "core/address_settings.h"
#include "core/display.h"
#include "core/event_pump.h"
#include "core/model.h"
#include "core/platform.h"
#include "core/settings.h"

namespace kopirel {

// The window's commands: the drawn menu bar's items, the window menu "功能菜单" and the tray's
// "系统菜单" name them in this order.
enum class WindowCommand { StartPage, SingleItem, Category, Store, Settings, Help, Exit };
class AppController {
public:
    // `addressSettings` is filled from options/addresses.ini by startUp(); the composition root shares
    // the same object with the other layers.
    AppController(Display& displayPort, Platform& hostPlatform, EventPump& eventPump, AppModel& appModel,
                  Settings& settingsStore, AddressSettings& addressSettings);

    // The start-up sequence, through the display. False when start-up could not continue (fewer
    // than kMinCredentials usable credentials): the failure was shown and platform.exitProcess(0)
    // was called.
    bool startUp();

    void runCommand(WindowCommand command);
    void selectMode(CollectMode mode);  // SingleItem, Category or Store
    void showStartPage();
    void showSettingsPage();
    void showHelpPage();

    // The "更改" command: asks for the package file and takes it as the package path.
    void choosePackagePath();
    // Takes `path` as the package path of the next run (a ".csv" is added to a name without "."). A
    // path without a file name is refused with a message and the default stays. False when refused.
    bool usePackagePath(std::string path);

    // The commands' state: a run active or paused, a crawl reading pages.
    void setRunActive(bool active);
    void setRunPaused(bool paused);
    void setCollecting(bool collecting);
    void setShopAuthorizing(bool authorizing);
    // An upload to the seller's shop started or ended (pause and stop then act on it).
    void setUploadActive(bool active);
    const CommandState& commands() const { return state; }
    bool runActive() const { return state.runActive; }

    // Shows the list's item count.
    void showItemCount();

    void requestExit();
    void confirmExit();
    void cancelExit();

    // The user closed the main window: it is hidden and the close refused (returns false).
    bool closeMainWindow();
    void restoreMainWindow();

private:
    void showInitialState();
    // Too few credentials at start: asks the seller for lines until enough are entered (they are
    // added to the credentials file) or the seller gives up.
    void askForCredentials();
    void showPage(Page page, BannerPicture banner, const std::string& description,
                  const std::string& address);

    Display& display;
    Platform& platform;
    EventPump& events;
    AppModel& model;
    Settings& settings;
    AddressSettings& addresses;
    CommandState state;
};

}  // namespace kopirel
