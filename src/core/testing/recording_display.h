#pragma once
// A Display for tests (library kopirel_core_testing): keeps the state of every control, records
// every call in order, and answers dialogs from scripted queues. Thread-safe, so a test can look
// at it while a worker's posted updates run.

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/display.h"

namespace kopirel {

struct RecordedMessage {
    std::string title;
    std::string text;
    MessageButtons buttons;
    MessageIcon icon;
    MessageAnswer answer;
};

struct RecordedFileDialog {
    bool save;
    std::string filter;
    std::string defaultExtension;
};

class RecordingDisplay : public Display {
public:
    // Scripting: the next message box answers `answer` (queued, first in first out). With an empty
    // queue a box answers Ok when it has an OK button, else Cancel.
    void scriptAnswer(MessageAnswer answer);
    // The next file dialog returns `path` ("" cancels). With an empty queue a dialog is cancelled.
    void scriptFile(std::string path);

    // State.
    std::string textOf(Control control) const;             // "" when never set
    std::optional<bool> enabledOf(Control control) const;  // nullopt when never set
    std::optional<bool> checkedOf(Control control) const;
    std::optional<int> currentIndexOf(Control control) const;
    std::optional<int> progressOf(Control control) const;
    std::optional<int> heightOf(Control control) const;
    std::string browserAddressOf(Control control) const;
    std::optional<Page> page() const;
    std::optional<BannerPicture> banner() const;
    std::optional<bool> windowVisible(Window window) const;
    bool exitDialogOpen() const;
    std::string logText() const;
    std::vector<RecordedMessage> messages() const;
    std::vector<RecordedFileDialog> fileDialogs() const;
    // Every call in order, as short ASCII-led lines: "setText AddressBox <text>", "showPage 1",
    // "step CreateMenuBar", "message <title> <text>", "restore Main", "wait 300", ...
    std::vector<std::string> calls() const;
    void clearCalls();

    // Display
    void setText(Control control, const std::string& text) override;
    std::string text(Control control) const override;
    void setEnabled(Control control, bool enabled) override;
    void setChecked(Control control, bool checked) override;
    void setCurrentIndex(Control control, int index) override;
    void setProgress(Control control, int value) override;
    void setHeight(Control control, int height) override;
    void setBrowserAddress(Control control, const std::string& address) override;
    void showPage(Page page) override;
    void setBanner(BannerPicture picture) override;
    void setWindowVisible(Window window, bool visible) override;
    void restoreWindow(Window window) override;
    void performWindowStep(WindowStep step) override;
    void repaintMenuBar(bool windowActive) override;
    void processPendingEvents() override;
    void waitMilliseconds(int milliseconds) override;
    MessageAnswer messageBox(const std::string& title, const std::string& text, MessageButtons buttons,
                             MessageIcon icon) override;
    std::string chooseSaveFile(const std::string& filter, const std::string& defaultExtension) override;
    std::string chooseOpenFile(const std::string& filter, const std::string& defaultExtension) override;
    void openExitDialog() override;
    void closeExitDialog() override;
    void appendLog(const std::string& line) override;

private:
    void record(std::string call);
    std::string nextFile(bool save, const std::string& filter, const std::string& defaultExtension);

    mutable std::mutex mutex;
    std::map<Control, std::string> texts;
    std::map<Control, bool> enabled;
    std::map<Control, bool> checked;
    std::map<Control, int> indexes;
    std::map<Control, int> progress;
    std::map<Control, int> heights;
    std::map<Control, std::string> browserAddresses;
    std::optional<Page> currentPage;
    std::optional<BannerPicture> currentBanner;
    std::map<Window, bool> visible;
    bool exitDialog = false;
    std::string log;
    std::deque<MessageAnswer> answers;
    std::deque<std::string> files;
    std::vector<RecordedMessage> messageList;
    std::vector<RecordedFileDialog> fileDialogList;
    std::vector<std::string> callList;
};

const char* pageName(Page page);
const char* bannerName(BannerPicture picture);
const char* windowStepName(WindowStep step);

}  // namespace kopirel
