#include "cli/console_display.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "text/gbk.h"

namespace kopirel {

void printToConsole(const std::string& gbkText) {
    // GBK text reads the same as GB18030; paths in GB18030 (names GBK cannot hold) show whole.
    std::string line = gb18030ToUtf8(gbkText);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::cerr << line << '\n' << std::flush;
}

ConsoleDisplay::ConsoleDisplay() = default;

void ConsoleDisplay::setText(Control control, const std::string& text) { texts[control] = text; }

std::string ConsoleDisplay::text(Control control) const {
    const auto it = texts.find(control);
    return it == texts.end() ? std::string() : it->second;
}

void ConsoleDisplay::setEnabled(Control, bool) {}
void ConsoleDisplay::setChecked(Control, bool) {}
void ConsoleDisplay::setCurrentIndex(Control, int) {}

void ConsoleDisplay::processPendingEvents() {
    if (events) events->processEvents();
}

void ConsoleDisplay::setWindowVisible(Window window, bool visible) {
    if (window == Window::Splash) splashShown = visible;
}

void ConsoleDisplay::waitMilliseconds(int milliseconds) {
    // The console shows no splash, so the pause that keeps it on screen at start-up is skipped:
    // it would only delay every command.
    if (splashShown) return;
    if (events) {
        events->pauseWithEvents(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

MessageAnswer ConsoleDisplay::messageBox(const std::string& title, const std::string& text, MessageButtons buttons,
                                         MessageIcon) {
    printToConsole("[" + title + "] " + text);
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        break;
    }
    if (questionAnswer) return *questionAnswer;
    // Without a terminal nobody can answer: a Yes/No question takes No, and the stop question
    // (the only Yes/No/Cancel one) takes Yes, so a stop ends the run and keeps the finished items
    // instead of being cancelled.
    if (!::isatty(STDIN_FILENO)) return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Yes;
    for (;;) {
        std::cerr << (buttons == MessageButtons::YesNo ? "[y]es / [n]o: " : "[y]es / [n]o / [c]ancel: ") << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer)) return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Yes;
        if (answer == "y" || answer == "yes") return MessageAnswer::Yes;
        if (answer == "n" || answer == "no") return MessageAnswer::No;
        if ((answer == "c" || answer == "cancel") && buttons == MessageButtons::YesNoCancel) {
            return MessageAnswer::Cancel;
        }
    }
}

std::string ConsoleDisplay::chooseSaveFile(const std::string&, const std::string&) {
    return std::exchange(fileChoice, std::string());
}

std::string ConsoleDisplay::chooseOpenFile(const std::string&, const std::string&) {
    return std::exchange(fileChoice, std::string());
}

void ConsoleDisplay::appendLog(const std::string& line) { printToConsole(line); }

}  // namespace kopirel
