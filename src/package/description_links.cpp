#include "package/description_links.h"

#include <exception>

#include <boost/regex.hpp>

#include "core/model.h"
#include "text/gbk.h"

namespace kopirel {

namespace {

// "." stops at a line feed: a link tag never reaches from one package row into the next.
constexpr auto kPatternFlags = boost::regex::perl | boost::regex::icase | boost::regex::no_mod_s;

const boost::regex& removePattern() {
    static const boost::regex pattern("<a(.+?)>|</a>", kPatternFlags);
    return pattern;
}

const boost::regex& replacePattern() {
    static const boost::regex pattern("href=\"\"([\\s\\S]*?)\"\"", kPatternFlags);
    return pattern;
}

// Rewrites a body already known to hold "href" by `policy` (Remove or Replace).
void applyLinkPolicy(std::string& body, LinkPolicy policy, std::string_view replacement) {
    try {
        if (policy == LinkPolicy::Remove) {
            body = boost::regex_replace(body, removePattern(), std::string(),
                                        boost::regex_constants::format_literal);
        } else {
            // The replacement is a typed address: "$" and "\" in it are plain characters.
            std::string target = "href=\"\"";
            target.append(replacement);
            target += "\"\"";
            body =
                boost::regex_replace(body, replacePattern(), target, boost::regex_constants::format_literal);
        }
    } catch (const std::exception&) {
        // A match that exceeds the engine's limits leaves the text as the workers built it.
    }
}

}  // namespace

bool rewriteDescriptionLinks(std::string& body, LinkPolicy policy, std::string_view replacement) {
    if (policy == LinkPolicy::Leave) return false;
    if (!gbkContains(body, "href")) return false;
    applyLinkPolicy(body, policy, replacement);
    return true;
}

void processDescriptionLinks(RunState& run, LinkPolicy descLinkPolicy, std::string_view descLinkReplacement,
                             OperationLog& log) {
    if (descLinkPolicy == LinkPolicy::Leave) return;
    bool hasLinks = false;
    run.readPackageBody([&](std::string_view row) {
        hasLinks = gbkContains(row, "href");
        return !hasLinks;
    });
    if (!hasLinks) return;
    log.append("  根据设置，正在进行描述超链接处理……");
    // Row by row: neither pattern reaches over a line feed, except a replacement target left
    // open, which would otherwise swallow the rows up to the next closing quotes. Every row is
    // rewritten (a row without "href" may still hold link tags), as the whole text was.
    run.updatePackageBody(
        [&](std::string& row) { applyLinkPolicy(row, descLinkPolicy, descLinkReplacement); });
    log.append("  描述超链接处理完毕");
}

}  // namespace kopirel
