#include "core/testing/recording_display.h"

namespace kopirel {

void RecordingDisplay::scriptAnswer(MessageAnswer answer) {
    std::lock_guard lock(mutex);
    answers.push_back(answer);
}

void RecordingDisplay::scriptFile(std::string path) {
    std::lock_guard lock(mutex);
    files.push_back(std::move(path));
}

#define KOPIREL_RECORDED_GETTER(type, name, member) \
    type RecordingDisplay::name() const {           \
        std::lock_guard lock(mutex);                \
        return member;                              \
    }
KOPIREL_RECORDED_GETTER(std::optional<std::size_t>, itemCount, shownCount)
KOPIREL_RECORDED_GETTER(std::optional<std::string>, packagePath, shownPath)
KOPIREL_RECORDED_GETTER(std::optional<CommandState>, commandState, shownCommands)
KOPIREL_RECORDED_GETTER(std::optional<SettingsPageValues>, settings, shownSettings)
KOPIREL_RECORDED_GETTER(std::optional<PageView>, page, shownPage)
KOPIREL_RECORDED_GETTER(std::optional<ModeView>, mode, shownMode)
KOPIREL_RECORDED_GETTER(std::optional<WindowState>, mainWindow, shownWindow)
KOPIREL_RECORDED_GETTER(std::vector<RecordedStartUp>, startUp, startUpList)
KOPIREL_RECORDED_GETTER(std::vector<CompletionReport>, reports, reportList)
KOPIREL_RECORDED_GETTER(bool, exitDialogOpen, exitDialog)
KOPIREL_RECORDED_GETTER(std::string, logText, log)
KOPIREL_RECORDED_GETTER(std::vector<RecordedMessage>, messages, messageList)
KOPIREL_RECORDED_GETTER(std::vector<RecordedFileDialog>, fileDialogs, fileDialogList)
KOPIREL_RECORDED_GETTER(std::vector<std::string>, calls, callList)
#undef KOPIREL_RECORDED_GETTER

void RecordingDisplay::clearCalls() {
    std::lock_guard lock(mutex);
    callList.clear();
}

void RecordingDisplay::record(std::string call) {
    callList.push_back(std::move(call));
}

void RecordingDisplay::showStartUp(StartUpStage stage, int percent, const std::string& status) {
    std::lock_guard lock(mutex);
    startUpList.push_back({stage, percent, status});
    record("showStartUp " + std::to_string(static_cast<int>(stage)) + " " + std::to_string(percent) + " " +
           status);
}

void RecordingDisplay::showMainWindow(WindowState state) {
    std::lock_guard lock(mutex);
    shownWindow = state;
    record("showMainWindow " + std::to_string(static_cast<int>(state)));
}

void RecordingDisplay::showPage(const PageView& page) {
    std::lock_guard lock(mutex);
    shownPage = page;
    record("showPage " + std::to_string(static_cast<int>(page.page)) + " " + page.description + " " +
           page.address);
}

void RecordingDisplay::showMode(const ModeView& mode) {
    std::lock_guard lock(mutex);
    shownMode = mode;
    record("showMode " + mode.addressLabel + " " + mode.placeholder);
}

void RecordingDisplay::showItemCount(std::size_t count) {
    std::lock_guard lock(mutex);
    shownCount = count;
    record("showItemCount " + std::to_string(count));
}

void RecordingDisplay::showPackagePath(const std::string& path) {
    std::lock_guard lock(mutex);
    shownPath = path;
    record("showPackagePath " + path);
}

void RecordingDisplay::showCommandState(const CommandState& state) {
    std::lock_guard lock(mutex);
    shownCommands = state;
    record("showCommandState " + std::to_string(state.runActive) + std::to_string(state.paused) +
           std::to_string(state.collecting));
}

void RecordingDisplay::showSettings(const SettingsPageValues& values) {
    std::lock_guard lock(mutex);
    shownSettings = values;
    record("showSettings " + values.linkReplacement);
}

void RecordingDisplay::appendLog(const std::string& line) {
    std::lock_guard lock(mutex);
    log += line;
    record("appendLog " + line);
}

MessageAnswer RecordingDisplay::ask(const std::string& title, const std::string& text, MessageButtons buttons,
                                    MessageIcon icon) {
    std::lock_guard lock(mutex);
    MessageAnswer answer = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    messageList.push_back({title, text, buttons, icon, answer});
    record("ask " + title + " " + text);
    return answer;
}

std::string RecordingDisplay::chooseFile(FileDialog dialog, const std::string& filter,
                                         const std::string& defaultExtension) {
    std::lock_guard lock(mutex);
    const bool save = dialog == FileDialog::Save;
    fileDialogList.push_back({save, filter, defaultExtension});
    record(std::string(save ? "chooseSaveFile " : "chooseOpenFile ") + filter);
    if (files.empty()) return {};
    std::string path = std::move(files.front());
    files.pop_front();
    return path;
}

void RecordingDisplay::showReport(const CompletionReport& report) {
    std::lock_guard lock(mutex);
    reportList.push_back(report);
    record("showReport " + report.totalLine());
}

void RecordingDisplay::showExitDialog(bool open) {
    std::lock_guard lock(mutex);
    exitDialog = open;
    record(std::string("showExitDialog ") + (open ? "1" : "0"));
}

}  // namespace kopirel
