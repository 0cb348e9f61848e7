#include "core/testing/recording_display.h"

namespace kopirel {

const char* pageName(Page page) {
    switch (page) {
        case Page::Start:
            return "0";
        case Page::Collect:
            return "1";
        case Page::Settings:
            return "2";
        case Page::Help:
            return "3";
    }
    return "?";
}

const char* bannerName(BannerPicture picture) {
    switch (picture) {
        case BannerPicture::Start:
            return "Start";
        case BannerPicture::SingleItem:
            return "SingleItem";
        case BannerPicture::Category:
            return "Category";
        case BannerPicture::Store:
            return "Store";
        case BannerPicture::Settings:
            return "Settings";
        case BannerPicture::Help:
            return "Help";
    }
    return "?";
}

const char* windowStepName(WindowStep step) {
    switch (step) {
        case WindowStep::ApplySkin:
            return "ApplySkin";
        case WindowStep::ExcludeBannerFromSkin:
            return "ExcludeBannerFromSkin";
        case WindowStep::CreateMenuBar:
            return "CreateMenuBar";
        case WindowStep::CreateTrayIcon:
            return "CreateTrayIcon";
        case WindowStep::HideTabHeaders:
            return "HideTabHeaders";
    }
    return "?";
}

namespace {

const char* windowName(Window window) {
    return window == Window::Main ? "Main" : "Splash";
}

template <typename T>
std::optional<T> lookup(const std::map<Control, T>& map, Control control) {
    const auto it = map.find(control);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

void RecordingDisplay::scriptAnswer(MessageAnswer answer) {
    std::lock_guard lock(mutex);
    answers.push_back(answer);
}

void RecordingDisplay::scriptFile(std::string path) {
    std::lock_guard lock(mutex);
    files.push_back(std::move(path));
}

std::string RecordingDisplay::textOf(Control control) const {
    std::lock_guard lock(mutex);
    return lookup(texts, control).value_or(std::string());
}

std::optional<bool> RecordingDisplay::enabledOf(Control control) const {
    std::lock_guard lock(mutex);
    return lookup(enabled, control);
}

std::optional<bool> RecordingDisplay::checkedOf(Control control) const {
    std::lock_guard lock(mutex);
    return lookup(checked, control);
}

std::optional<int> RecordingDisplay::currentIndexOf(Control control) const {
    std::lock_guard lock(mutex);
    return lookup(indexes, control);
}

std::optional<int> RecordingDisplay::progressOf(Control control) const {
    std::lock_guard lock(mutex);
    return lookup(progress, control);
}

std::optional<int> RecordingDisplay::heightOf(Control control) const {
    std::lock_guard lock(mutex);
    return lookup(heights, control);
}

std::string RecordingDisplay::browserAddressOf(Control control) const {
    std::lock_guard lock(mutex);
    return lookup(browserAddresses, control).value_or(std::string());
}

std::optional<Page> RecordingDisplay::page() const {
    std::lock_guard lock(mutex);
    return currentPage;
}

std::optional<BannerPicture> RecordingDisplay::banner() const {
    std::lock_guard lock(mutex);
    return currentBanner;
}

std::optional<bool> RecordingDisplay::windowVisible(Window window) const {
    std::lock_guard lock(mutex);
    const auto it = visible.find(window);
    if (it == visible.end()) return std::nullopt;
    return it->second;
}

bool RecordingDisplay::exitDialogOpen() const {
    std::lock_guard lock(mutex);
    return exitDialog;
}

std::string RecordingDisplay::logText() const {
    std::lock_guard lock(mutex);
    return log;
}

std::vector<RecordedMessage> RecordingDisplay::messages() const {
    std::lock_guard lock(mutex);
    return messageList;
}

std::vector<RecordedFileDialog> RecordingDisplay::fileDialogs() const {
    std::lock_guard lock(mutex);
    return fileDialogList;
}

std::vector<std::string> RecordingDisplay::calls() const {
    std::lock_guard lock(mutex);
    return callList;
}

void RecordingDisplay::clearCalls() {
    std::lock_guard lock(mutex);
    callList.clear();
}

void RecordingDisplay::record(std::string call) {
    callList.push_back(std::move(call));
}

void RecordingDisplay::setText(Control control, const std::string& text) {
    std::lock_guard lock(mutex);
    texts[control] = text;
    record(std::string("setText ") + controlName(control) + " " + text);
}

std::string RecordingDisplay::text(Control control) const {
    return textOf(control);
}

void RecordingDisplay::setEnabled(Control control, bool value) {
    std::lock_guard lock(mutex);
    enabled[control] = value;
    record(std::string("setEnabled ") + controlName(control) + (value ? " 1" : " 0"));
}

void RecordingDisplay::setChecked(Control control, bool value) {
    std::lock_guard lock(mutex);
    checked[control] = value;
    record(std::string("setChecked ") + controlName(control) + (value ? " 1" : " 0"));
}

void RecordingDisplay::setCurrentIndex(Control control, int index) {
    std::lock_guard lock(mutex);
    indexes[control] = index;
    record(std::string("setCurrentIndex ") + controlName(control) + " " + std::to_string(index));
}

void RecordingDisplay::setProgress(Control control, int value) {
    std::lock_guard lock(mutex);
    progress[control] = value;
    record(std::string("setProgress ") + controlName(control) + " " + std::to_string(value));
}

void RecordingDisplay::setHeight(Control control, int height) {
    std::lock_guard lock(mutex);
    heights[control] = height;
    record(std::string("setHeight ") + controlName(control) + " " + std::to_string(height));
}

void RecordingDisplay::setBrowserAddress(Control control, const std::string& address) {
    std::lock_guard lock(mutex);
    browserAddresses[control] = address;
    record(std::string("setBrowserAddress ") + controlName(control) + " " + address);
}

void RecordingDisplay::showPage(Page value) {
    std::lock_guard lock(mutex);
    currentPage = value;
    record(std::string("showPage ") + pageName(value));
}

void RecordingDisplay::setBanner(BannerPicture picture) {
    std::lock_guard lock(mutex);
    currentBanner = picture;
    record(std::string("setBanner ") + bannerName(picture));
}

void RecordingDisplay::setWindowVisible(Window window, bool value) {
    std::lock_guard lock(mutex);
    visible[window] = value;
    record(std::string(value ? "show " : "hide ") + windowName(window));
}

void RecordingDisplay::restoreWindow(Window window) {
    std::lock_guard lock(mutex);
    visible[window] = true;
    record(std::string("restore ") + windowName(window));
}

void RecordingDisplay::performWindowStep(WindowStep step) {
    std::lock_guard lock(mutex);
    record(std::string("step ") + windowStepName(step));
}

void RecordingDisplay::repaintMenuBar(bool windowActive) {
    std::lock_guard lock(mutex);
    record(std::string("repaintMenuBar ") + (windowActive ? "1" : "0"));
}

void RecordingDisplay::processPendingEvents() {
    std::lock_guard lock(mutex);
    record("processPendingEvents");
}

void RecordingDisplay::waitMilliseconds(int milliseconds) {
    std::lock_guard lock(mutex);
    record("wait " + std::to_string(milliseconds));
}

MessageAnswer RecordingDisplay::messageBox(const std::string& title, const std::string& text,
                                           MessageButtons buttons, MessageIcon icon) {
    std::lock_guard lock(mutex);
    MessageAnswer answer = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    messageList.push_back({title, text, buttons, icon, answer});
    record("message " + title + " " + text);
    return answer;
}

std::string RecordingDisplay::nextFile(bool save, const std::string& filter,
                                       const std::string& defaultExtension) {
    std::lock_guard lock(mutex);
    fileDialogList.push_back({save, filter, defaultExtension});
    std::string path;
    if (!files.empty()) {
        path = std::move(files.front());
        files.pop_front();
    }
    record(std::string(save ? "chooseSaveFile " : "chooseOpenFile ") + path);
    return path;
}

std::string RecordingDisplay::chooseSaveFile(const std::string& filter, const std::string& defaultExtension) {
    return nextFile(true, filter, defaultExtension);
}

std::string RecordingDisplay::chooseOpenFile(const std::string& filter, const std::string& defaultExtension) {
    return nextFile(false, filter, defaultExtension);
}

void RecordingDisplay::openExitDialog() {
    std::lock_guard lock(mutex);
    exitDialog = true;
    record("openExitDialog");
}

void RecordingDisplay::closeExitDialog() {
    std::lock_guard lock(mutex);
    exitDialog = false;
    record("closeExitDialog");
}

void RecordingDisplay::appendLog(const std::string& line) {
    std::lock_guard lock(mutex);
    log += line;
    record("appendLog " + line);
}

}  // namespace kopirel
