#include "core/collect_mode.h"

#include <array>

namespace kopirel {

const CollectModeTexts& collectModeTexts(CollectMode mode) {
    // In the order of CollectMode.
    static const std::array<CollectModeTexts, 4> texts{{
        {"", "", "商品地址：", ""},
        {"单品", "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个", "宝贝地址：",
         "请输入宝贝地址"},
        {"列表", "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集", "列表地址：",
         "请输入列表地址"},
        {"店铺", "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集", "店铺地址：",
         "请输入店铺地址"},
    }};
    return texts.at(static_cast<std::size_t>(mode));
}

const std::string& collectModeText(CollectMode mode) {
    return collectModeTexts(mode).name;
}

}  // namespace kopirel
