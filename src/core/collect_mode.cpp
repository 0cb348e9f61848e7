/*
 * Maps each collection mode to a fixed text held in function-local statics, so the returned
 * reference stays valid between calls; None gives the empty text.
 */
#include "core/collect_mode.h"

namespace kopirel {

const std::string& collectModeText(CollectMode mode) {
    static const std::string none;
    static const std::string single = "单品";
    static const std::string category = "列表";
    static const std::string store = "店铺";
    switch (mode) {
        case CollectMode::SingleItem:
            return single;
        case CollectMode::Category:
            return category;
        case CollectMode::Store:
            return store;
        case CollectMode::None:
            break;
    }
    return none;
}

}  // namespace kopirel
