#pragma once
// What "添加到列表" collects: one item, a shop category or a whole shop.

#include <string>

namespace kopirel {

enum class CollectMode { None, SingleItem, Category, Store };

// "" / "单品" / "列表" / "店铺" (GBK).
const std::string& collectModeText(CollectMode mode);

}  // namespace kopirel
