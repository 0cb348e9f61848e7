#pragma once
// The console's Display: controls are remembered texts and states, the log goes to standard
// error in UTF-8, message boxes are printed and answered from the console (or by a preset answer),
// file dialogs answer with the path the command line named. Engine texts are GBK; everything
// printed is UTF-8.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/display.h"
#include "web/browser_fetch.h"

namespace kopirel {

class ConsoleDisplay : public Display {
public:
    ConsoleDisplay();

    // The answer given to a Yes/No/Cancel question without asking (the stop question).
    void presetQuestionAnswer(std::optional<MessageAnswer> answer) { questionAnswer = answer; }
    // The GBK path the next file dialog answers with ("" = cancelled).
    void presetFileChoice(std::string gbkPath) { fileChoice = std::move(gbkPath); }
    // Event processing and waiting while the hidden browser works (the Qt pump when it runs).
    void setEventPump(EventPump* pump) { events = pump; }

    void setText(Control control, const std::string& text) override;
    std::string text(Control control) const override;
    void setEnabled(Control control, bool enabled) override;
    void setChecked(Control control, bool checked) override;
    void setCurrentIndex(Control control, int index) override;
    void setProgress(Control, int) override {}
    void setHeight(Control, int) override {}
    void setBrowserAddress(Control, const std::string&) override {}
    void showPage(Page) override {}
    void setBanner(BannerPicture) override {}
    void setWindowVisible(Window window, bool visible) override;
    void restoreWindow(Window) override {}
    void performWindowStep(WindowStep) override {}
    void repaintMenuBar(bool) override {}
    void processPendingEvents() override;
    void waitMilliseconds(int milliseconds) override;
    MessageAnswer messageBox(const std::string& title, const std::string& text, MessageButtons buttons,
                             MessageIcon icon) override;
    std::string chooseSaveFile(const std::string& filter, const std::string& defaultExtension) override;
    std::string chooseOpenFile(const std::string& filter, const std::string& defaultExtension) override;
    void openExitDialog() override {}
    void closeExitDialog() override {}
    void appendLog(const std::string& line) override;

private:
    std::map<Control, std::string> texts;
    std::optional<MessageAnswer> questionAnswer;
    std::string fileChoice;
    EventPump* events = nullptr;
    bool splashShown = false;  // between the start-up's show and hide of the splash window
};

// Prints a GBK text as UTF-8 to standard error, with a line end.
void printToConsole(const std::string& gbkText);

}  // namespace kopirel
