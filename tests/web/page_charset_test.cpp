/*
 * Checks the steps that bring a downloaded page to GBK: finding the content type in the response
 * headers, finding the declared charset, and converting the bytes. Each test walks a table of
 * named cases, and the name appears in the trace when a case fails.
 */
#include "web/page_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace kopirel {
namespace {

TEST(PageCharset, contentTypeIsTheLastAnswersHeader) {
    struct HeaderCase {
        const char* name;
        const char* block;
        const char* contentType;
    };
    // The redirect case holds two header blocks, and the GBK of the 302 must lose to the final
    // answer; its header name is lower case with no space after the colon. X-Content-Type must not
    // match as a part of a longer name.
    const HeaderCase cases[] = {
        {"one answer",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 3\r\n\r\n",
         "text/html; charset=UTF-8"},
        {"after a redirect",
         "HTTP/1.1 302 Found\r\nContent-Type: text/html; charset=GBK\r\nLocation: /b\r\n\r\n"
         "HTTP/1.1 200 OK\r\ncontent-type:text/html;charset=utf-8\r\n\r\n",
         "text/html;charset=utf-8"},
        {"none", "HTTP/1.1 200 OK\r\nX-Content-Type: a\r\n\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contentTypeOf(c.block), c.contentType);
    }
}

TEST(PageCharset, declaredCharsetPrefersTheHeaderThenTheHead) {
    struct CharsetCase {
        const char* name;
        const char* contentType;
        const char* page;
        const char* charset;
    };
    // The result is lower-cased and stripped of quotes, but not normalized: utf8 stays utf8.
    const CharsetCase cases[] = {
        {"header, quoted and upper case", "text/html; Charset=\"UTF-8\"", "<meta charset=gbk>", "utf-8"},
        {"header without charset, meta charset", "text/html", "<HEAD><META CHARSET='Utf-8'/>", "utf-8"},
        {"http-equiv meta", "", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
         "gb2312"},
        {"a meta in the body does not count", "", "<head></head><body><meta charset=utf-8>", ""},
        {"a meta without a charset", "", "<meta name=\"charset\" content=\"x\"><meta charset=utf8>", "utf8"},
        {"nothing", "", "<html></html>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(declaredCharset(c.contentType, c.page), c.charset);
    }
}

TEST(PageCharset, everyDeclaredCharsetIsReadAsGbk) {
    // The expected texts only match if string literals are compiled to GBK, where 新 is D0 C2; that
    // is why the UTF-8 input is spelled as bytes. The big5 literal is split because "\x522" would
    // be read as one longer escape.
    const struct {
        const char* name;
        const char* contentType;
        std::string page;
        std::string gbk;
    } cases[] = {
        {"big5 in the header", "text/html; charset=big5",
         "\xB6\x52"
         "2\xA5\xF3",
         "買2件"},
        {"gb18030 in a meta: a character GBK lacks becomes ?", "text/html",
         "<meta charset=gb18030>\xD0\xC2\x83\x36\x84\x33", "<meta charset=gb18030>新?"},
        {"latin-1", "text/html; charset=ISO-8859-1", "caf\xE9", "café"},
        {"utf-8", "text/html; charset=utf-8", "\xE6\x96\xB0", "新"},
        {"gb2312 and gbk stay as they are", "text/html; charset=gb2312", "\xD0\xC2", "新"},
        {"nothing declared stays as it is", "", "\xD0\xC2", "新"},
        {"an unknown charset stays as it is", "text/html; charset=x-nothing", "\xD0\xC2", "新"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageTextAsGbk(c.page, c.contentType), c.gbk);
    }
}

}  // namespace
}  // namespace kopirel
