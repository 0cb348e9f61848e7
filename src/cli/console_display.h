#pragma once
// The console's Display: the log goes to standard error in UTF-8, message boxes are printed and
// answered from the console (or by a preset answer); the console has no windows, pages or file
// dialogs, so the rest shows nothing. Engine texts are GBK; everything printed is UTF-8.

#include <optional>
#include <string>

#include "core/display.h"
#include "core/event_pump.h"

namespace kopirel {

class ConsoleDisplay : public Display {
public:
    // The answer given to a Yes/No/Cancel question without asking (the stop question).
    void presetQuestionAnswer(std::optional<MessageAnswer> answer) { questionAnswer = answer; }
    // Between the start of start-up and its end (the window program's splash time).
    bool startingUp() const { return startUpShown; }

    void showStartUp(StartUpStage stage, int percent, const std::string& status) override;
    void showMainWindow(WindowState) override {}
    void showPage(const PageView&) override {}
    void showMode(const ModeView&) override {}
    void showItemCount(std::size_t) override {}
    void showPackagePath(const std::string&) override {}
    void showCommandState(const CommandState&) override {}
    void showSettings(const SettingsPageValues&) override {}
    void appendLog(const std::string& line) override;
    MessageAnswer ask(const std::string& title, const std::string& text, MessageButtons buttons,
                      MessageIcon icon) override;
    // The console names its files on the command line: a dialog is never answered.
    std::string chooseFile(FileDialog, const std::string&, const std::string&) override { return {}; }
    void showReport(const CompletionReport& shown) override { lastReport = shown; }
    void showExitDialog(bool) override {}

    // The report of the last run that tried to write its package.
    const std::optional<CompletionReport>& report() const { return lastReport; }

private:
    std::optional<MessageAnswer> questionAnswer;
    std::optional<CompletionReport> lastReport;
    bool startUpShown = false;
};

// The console's event pump: the hidden browser's pump (Qt's event loop) or plain sleeping; the
// pause that keeps the window program's splash on screen is skipped, it would only delay every
// command.
class ConsoleEventPump : public EventPump {
public:
    ConsoleEventPump(const ConsoleDisplay& console, EventPump* browserPump)
        : display(console), inner(browserPump) {}
    void processEvents() override;
    void pauseWithEvents(int milliseconds) override;

private:
    const ConsoleDisplay& display;
    EventPump* inner;
};

// Prints a GBK text as UTF-8 to standard error, with a line end.
void printToConsole(const std::string& gbkText);

}  // namespace kopirel
