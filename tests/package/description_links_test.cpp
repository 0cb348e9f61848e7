/*
 * Checks rewriteDescriptionLinks, which edits a package body in place and returns whether it
 * processed it. Each case runs one body through one policy and compares both the flag and the
 * text. The flag turns on href standing in the body in lower case, even outside a tag, and on a
 * policy other than Leave; the tags themselves are then matched in either letter case.
 */
#include "package/description_links.h"

#include <gtest/gtest.h>

namespace kopirel {
namespace {

struct LinkCase {
    const char* name;
    LinkPolicy policy;
    const char* replacement;
    // A > directly after <a does not close the match: in x<a>text</b> href it runs on to the > of
    // </b>, which leaves x href. A line end does stop a match, so an open tag cannot eat into the
    // next row.
    const char* body;
    const char* expected;
    // Can be true with the text unchanged, as for the tag broken by CR LF, which contains href but
    // is not matched.
    bool processed;
};

// Bodies hold the quote marker and descriptions with their doubled double quotes, as the
// workers build them.
const LinkCase kCases[] = {
    {"remove keeps the link text", LinkPolicy::Remove, "",
     "|*|<p><a href=\"\"http://x.shop/1\"\">buy</a></p>|*|\r\n", "|*|<p>buy</p>|*|\r\n", true},
    {"remove ignores letter case", LinkPolicy::Remove, "", "<A href=\"\"x\"\">buy</A>", "buy", true},
    {"remove takes other tags beginning with <a", LinkPolicy::Remove, "",
     "<area href=\"\"m\"\"><abbr>t</abbr>", "t</abbr>", true},
    {"bare <a> reaches to the next > and takes the text along", LinkPolicy::Remove, "", "x<a>text</b> href",
     "x href", true},
    {"remove stops at the end of a row", LinkPolicy::Remove, "", "<a\r\nhref=\"\"x\"\">",
     "<a\r\nhref=\"\"x\"\">", true},
    {"replace every target", LinkPolicy::Replace, "http://my.shop/",
     "<a href=\"\"http://a/1\"\">A</a><a HREF=\"\"http://b/2\"\">B</a>",
     "<a href=\"\"http://my.shop/\"\">A</a><a href=\"\"http://my.shop/\"\">B</a>", true},
    {"replacement taken literally", LinkPolicy::Replace, "http://s/$1\\0&", "<a href=\"\"old\"\">x</a>",
     "<a href=\"\"http://s/$1\\0&\"\">x</a>", true},
    {"empty replacement empties targets", LinkPolicy::Replace, "", "<a href=\"\"old\"\">x</a>",
     "<a href=\"\"\"\">x</a>", true},
    {"leave changes nothing", LinkPolicy::Leave, "", "<a href=\"\"x\"\">buy</a>", "<a href=\"\"x\"\">buy</a>",
     false},
    {"no href: nothing, even remove", LinkPolicy::Remove, "", "<a name=\"\"top\"\">t</a>",
     "<a name=\"\"top\"\">t</a>", false},
    {"href is matched by its exact letters", LinkPolicy::Replace, "L", "<a HREF=\"\"x\"\">t</a>",
     "<a HREF=\"\"x\"\">t</a>", false},
    {"two-byte text around links survives", LinkPolicy::Remove, "", "宝贝<a href=\"\"x\"\">购买</a>说明",
     "宝贝购买说明", true},
};

TEST(RewriteDescriptionLinks, followsPolicyOverWholeText) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string body = c.body;
        EXPECT_EQ(rewriteDescriptionLinks(body, c.policy, c.replacement), c.processed);
        EXPECT_EQ(body, c.expected);
    }
}

}  // namespace
}  // namespace kopirel
