#pragma once
// Hyperlinks in the descriptions of a package text: left alone, removed, or pointed at one
// address, as the settings page says. Works with the quote markers still in place, where a double
// quote inside a description stands doubled.

#include <string>
#include <string_view>

#include "core/settings_values.h"

namespace kopirel {

class RunState;
class OperationLog;

// Rewrites `body` in place by `policy` (Leave; Remove every link tag and keep its text; Replace,
// and None as Replace: point every href="" "" target at `replacement`, taken literally). Returns true when
// the text was processed, false when the policy leaves it or the text holds no "href" at all.
bool rewriteDescriptionLinks(std::string& body, LinkPolicy policy, std::string_view replacement);

// The step before the package is written: rewrites the run's packageBody by the page values
// descLinkPolicy and descLinkReplacement, logging "  根据设置，正在进行描述超链接处理……" before and
// "  描述超链接处理完毕" after. Nothing is logged when the policy leaves links or the body holds
// no "href". Call it only when no worker can append to the body any more.
void processDescriptionLinks(RunState& run, LinkPolicy descLinkPolicy, std::string_view descLinkReplacement,
                             OperationLog& log);

}  // namespace kopirel
