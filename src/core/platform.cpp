/*
 * Decides which texts may be passed to the shell's open action.
 */
#include "core/platform.h"

#include "text/gbk.h"

namespace kopirel {

bool isShellOpenTarget(std::string_view target) {
    if (target.empty()) return false;
    // Unsigned, because GBK bytes from 0x80 up could otherwise be negative and fail the test
    // below.
    for (const unsigned char c : target) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    if (startsWithIgnoreAsciiCase(target, "http://") || startsWithIgnoreAsciiCase(target, "https://")) {
        return target.find(' ') == std::string_view::npos;
    }
    return target.front() == '/';
}

}  // namespace kopirel
