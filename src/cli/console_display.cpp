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

void ConsoleDisplay::showStartUp(StartUpStage stage, int, const std::string&) {
    startUpShown = stage != StartUpStage::Done;
}

void ConsoleEventPump::processEvents() {
    if (inner) inner->processEvents();
}

void ConsoleEventPump::pauseWithEvents(int milliseconds) {
    if (display.startingUp()) return;
    if (inner) {
        inner->pauseWithEvents(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

MessageAnswer ConsoleDisplay::ask(const std::string& title, const std::string& text, MessageButtons buttons,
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
    if (!::isatty(STDIN_FILENO))
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Yes;
    for (;;) {
        std::cerr << (buttons == MessageButtons::YesNo ? "[y]es / [n]o: " : "[y]es / [n]o / [c]ancel: ")
                  << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer))
            return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Yes;
        if (answer == "y" || answer == "yes") return MessageAnswer::Yes;
        if (answer == "n" || answer == "no") return MessageAnswer::No;
        if ((answer == "c" || answer == "cancel") && buttons == MessageButtons::YesNoCancel) {
            return MessageAnswer::Cancel;
        }
    }
}

void ConsoleDisplay::appendLog(const std::string& line) {
    printToConsole(line);
}

}  // namespace kopirel
