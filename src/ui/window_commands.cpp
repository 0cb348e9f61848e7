#include "ui/window_commands.h"

namespace kopirel {

const std::array<WindowCommandEntry, 7>& windowCommands() {
    static const std::array<WindowCommandEntry, 7> entries{{
        {WindowCommand::StartPage, "开始页面", "开始页面", Picture::MenuStart, Page::Start,
         CollectMode::None},
        {WindowCommand::SingleItem, "单个采集", "单个采集", Picture::MenuSingle, Page::Collect,
         CollectMode::SingleItem},
        {WindowCommand::Category, "列表采集", "列表采集", Picture::MenuCategory, Page::Collect,
         CollectMode::Category},
        {WindowCommand::Store, "店铺采集", "店铺采集", Picture::MenuStore, Page::Collect, CollectMode::Store},
        {WindowCommand::Settings, "下载配置", "下载配置", Picture::MenuSettings, Page::Settings,
         CollectMode::None},
        {WindowCommand::Help, "使用帮助", "帮助", Picture::MenuHelp, Page::Help, CollectMode::None},
        {WindowCommand::Exit, "退出系统", "退出", Picture::MenuExit, std::nullopt, CollectMode::None},
    }};
    return entries;
}

std::optional<WindowCommand> barItemCommand(int item) {
    if (item < 1 || item > static_cast<int>(windowCommands().size())) return std::nullopt;
    return windowCommands()[static_cast<std::size_t>(item - 1)].command;
}

int barItemShowing(Page page, CollectMode mode) {
    for (std::size_t i = 0; i < windowCommands().size(); ++i) {
        const WindowCommandEntry& entry = windowCommands()[i];
        if (entry.page == page && (page != Page::Collect || entry.mode == mode))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

}  // namespace kopirel
