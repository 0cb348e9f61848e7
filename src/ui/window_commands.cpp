#include "ui/window_commands.h"

namespace kopirel {

const std::array<WindowCommandEntry, 7>& windowCommands() {
    static const std::array<WindowCommandEntry, 7> entries{{
        {WindowCommand::StartPage, "开始页面", "开始页面", 1, 0, CollectMode::None},
        {WindowCommand::SingleItem, "单个采集", "单个采集", 2, 1, CollectMode::SingleItem},
        {WindowCommand::Category, "列表采集", "列表采集", 3, 1, CollectMode::Category},
        {WindowCommand::Store, "店铺采集", "店铺采集", 4, 1, CollectMode::Store},
        {WindowCommand::Settings, "下载配置", "下载配置", 5, 2, CollectMode::None},
        {WindowCommand::Help, "使用帮助", "帮助", 6, 3, CollectMode::None},
        {WindowCommand::Exit, "退出系统", "退出", 7, -1, CollectMode::None},
    }};
    return entries;
}

}  // namespace kopirel
