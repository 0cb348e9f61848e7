#pragma once
// A Display for tests (library kopirel_core_testing): keeps what the window would show now,
// records every call in order, and answers dialogs from scripted queues. Thread-safe, so a test
// can look at it while a worker's posted updates run.

#include <deque>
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

struct RecordedStartUp {
    StartUpStage stage;
    int percent;
    std::string status;
    bool operator==(const RecordedStartUp&) const = default;
};

class RecordingDisplay : public Display {
public:
    // Scripting: the next message box answers `answer` (queued, first in first out). With an empty
    // queue a box answers Ok when it has an OK button, else Cancel.
    void scriptAnswer(MessageAnswer answer);
    // The next file dialog returns `path` ("" cancels). With an empty queue a dialog is cancelled.
    void scriptFile(std::string path);

    // What is shown now; nullopt while never shown.
    std::optional<std::size_t> itemCount() const;
    std::optional<std::string> packagePath() const;
    std::optional<CommandState> commandState() const;
    std::optional<SettingsPageValues> settings() const;
    std::optional<PageView> page() const;
    std::optional<ModeView> mode() const;
    std::optional<WindowState> mainWindow() const;
    std::vector<RecordedStartUp> startUp() const;
    std::vector<CompletionReport> reports() const;
    bool exitDialogOpen() const;
    std::string logText() const;
    std::vector<RecordedMessage> messages() const;
    std::vector<RecordedFileDialog> fileDialogs() const;
    // Every call in order, as short ASCII-led lines: "showItemCount 3", "ask <title> <text>", ...
    std::vector<std::string> calls() const;
    void clearCalls();

    // Display
    void showStartUp(StartUpStage stage, int percent, const std::string& status) override;
    void showMainWindow(WindowState state) override;
    void showPage(const PageView& page) override;
    void showMode(const ModeView& mode) override;
    void showItemCount(std::size_t count) override;
    void showPackagePath(const std::string& path) override;
    void showCommandState(const CommandState& state) override;
    void showSettings(const SettingsPageValues& values) override;
    void appendLog(const std::string& line) override;
    MessageAnswer ask(const std::string& title, const std::string& text, MessageButtons buttons,
                      MessageIcon icon) override;
    std::string chooseFile(FileDialog dialog, const std::string& filter,
                           const std::string& defaultExtension) override;
    void showReport(const CompletionReport& report) override;
    void showExitDialog(bool open) override;

private:
    void record(std::string call);

    mutable std::mutex mutex;
    std::optional<std::size_t> shownCount;
    std::optional<std::string> shownPath;
    std::optional<CommandState> shownCommands;
    std::optional<SettingsPageValues> shownSettings;
    std::optional<PageView> shownPage;
    std::optional<ModeView> shownMode;
    std::optional<WindowState> shownWindow;
    std::vector<RecordedStartUp> startUpList;
    std::vector<CompletionReport> reportList;
    bool exitDialog = false;
    std::string log;
    std::deque<MessageAnswer> answers;
    std::deque<std::string> files;
    std::vector<RecordedMessage> messageList;
    std::vector<RecordedFileDialog> fileDialogList;
    std::vector<std::string> callList;
};

}  // namespace kopirel
