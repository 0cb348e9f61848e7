#pragma once
// The Platform of a front end without a window toolkit (the console program): the XDG desktop
// directory, the program's home, "open" through xdg-open started without a shell, the clipboard
// handed to the front end, and the process services on a timer thread of their own.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/platform.h"

namespace kopirel {

// The user's desktop directory: XDG_DESKTOP_DIR, else the XDG user-dirs file, else ~/Desktop.
std::filesystem::path xdgDesktopDirectory();

class SystemPlatform : public Platform {
public:
    // `copyToClipboard` receives the GBK texts put on the clipboard (a console shows them).
    explicit SystemPlatform(std::function<void(const std::string&)> copyToClipboard = {});
    ~SystemPlatform() override;
    SystemPlatform(const SystemPlatform&) = delete;
    SystemPlatform& operator=(const SystemPlatform&) = delete;

    std::filesystem::path desktopDirectory() const override;
    std::filesystem::path programHome() const override;
    bool shellOpen(const std::string& target) override;
    void setClipboardText(const std::string& text) override;
    void startWorkingSetTrimTimer(int intervalMilliseconds) override;
    void restrictToFirstProcessor() override;
    void exitProcess(int exitCode) override;

private:
    std::function<void(const std::string&)> clipboard;
    std::mutex timerMutex;
    std::condition_variable timerWake;
    bool timerStop = false;
    std::thread timer;
};

}  // namespace kopirel
