#pragma once
// What the browser suites' loopback pages look like and how they load one through a browser page.

#include <string>
#include <vector>

#include "core/operation_log.h"
#include "support/http_test_server.h"
#include "web/browser_fetch.h"

namespace kopirel::test {

// A UTF-8 page whose body is `body`, with `headers` (Set-Cookie lines) before its Content-Type.
inline TestReply htmlPage(const std::string& body, std::vector<std::string> headers = {}) {
    TestReply reply = TestReply::text("<html><body>" + body + "</body></html>");
    reply.headerLines = std::move(headers);
    reply.headerLines.push_back("Content-Type: text/html; charset=utf-8");
    return reply;
}

// Loads `path` of `server` through `page` the way the crawl does.
inline BrowserDocument loadThrough(BrowserPage& page, EventPump& events, const HttpTestServer& server,
                                   const std::string& path) {
    OperationLog log;
    return fetchViaBrowser(page, events, log, "/sec/", server.url(path));
}

}  // namespace kopirel::test
