#pragma once
// The operating-system services the engine uses, behind an interface so that tests run without
// touching the desktop, the clipboard or the test process itself. The program implements it with
// Qt and core/process_services.h; tests use RecordingPlatform (core/testing/recording_platform.h).

#include <filesystem>
#include <string>
#include <string_view>

namespace kopirel {

class Platform {
public:
    virtual ~Platform() = default;

    // The user's desktop directory (XDG).
    virtual std::filesystem::path desktopDirectory() const = 0;
    // The program's home: the folder of the executable, or KOPIREL_HOME (core/program_home.h).
    virtual std::filesystem::path programHome() const = 0;

    // The shell's "open" action on a GBK file path or an http(s) address. Anything else is refused
    // (see isShellOpenTarget). False when refused or when nothing could be opened.
    virtual bool shellOpen(const std::string& target) = 0;
    // Puts a GBK text on the clipboard.
    virtual void setClipboardText(const std::string& text) = 0;

    // Starts a repeating timer that trims the process's working set each time it fires.
    virtual void startWorkingSetTrimTimer(int intervalMilliseconds) = 0;
    // Restricts the process to the first processor.
    virtual void restrictToFirstProcessor() = 0;
    // Ends the process at once with the exit code, without waiting for workers or saving anything.
    // The recording double only records the code and returns.
    virtual void exitProcess(int exitCode) = 0;
};

// True for what the shell "open" action may receive: an http:// or https:// address (ASCII case
// ignored) without control characters, or an absolute file path ("/..."). Outside texts can thus
// never become a command or an option of the opener.
bool isShellOpenTarget(std::string_view target);

}  // namespace kopirel
