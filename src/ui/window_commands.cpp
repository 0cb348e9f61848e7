#include "ui/window_commands.h"

namespace kopirel {

const std::array<WindowCommandEntry, 7>& windowCommands() {
    static const std::array<WindowCommandEntry, 7> entries{{
        {WindowCommand::StartPage, "开始页面", "开始页面", 1},
        {WindowCommand::SingleItem, "单个采集", "单个采集", 2},
        {WindowCommand::Category, "列表采集", "列表采集", 3},
        {WindowCommand::Store, "店铺采集", "店铺采集", 4},
        {WindowCommand::Settings, "下载配置", "下载配置", 5},
        {WindowCommand::Help, "使用帮助", "帮助", 6},
        {WindowCommand::Exit, "退出系统", "退出", 7},
    }};
    return entries;
}

}  // namespace kopirel
