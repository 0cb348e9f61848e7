#pragma once
// What "添加到列表" collects: one item, a shop category or a whole shop, and the texts each mode
// shows.

#include <string>

namespace kopirel {

enum class CollectMode { None, SingleItem, Category, Store };

// The texts of one mode (GBK).
struct CollectModeTexts {
    std::string name;          // "单品" / "列表" / "店铺"
    std::string description;   // the mode description line over the banner
    std::string addressLabel;  // "宝贝地址：" …
    std::string placeholder;   // "请输入宝贝地址" …
};

// For None: "", an empty description, "商品地址：" and "" (no placeholder).
const CollectModeTexts& collectModeTexts(CollectMode mode);
// "" / "单品" / "列表" / "店铺".
const std::string& collectModeText(CollectMode mode);

}  // namespace kopirel
