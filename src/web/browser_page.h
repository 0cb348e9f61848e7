#pragma once
// The hidden browser as the engine sees it: a web page without a view that loads addresses with
// the browser's own cookies (a login made in the login window applies), runs the marketplace's
// scripts, and hands back the document. The program implements it with Qt WebEngine
// (browser/web_engine_page.h); tests script it. Window thread only.

#include <string>

namespace kopirel {

// The main document's bytes as the server sent them, and the Content-Type header they came with
// ("" when the answer had none).
struct ServedSource {
    std::string bytes;
    std::string contentType;
};

class BrowserPage {
public:
    virtual ~BrowserPage() = default;

    // Starts loading `address` (GBK text); a load still under way is replaced.
    virtual void navigate(const std::string& address) = 0;
    // The address the page shows now, after redirects (GBK text).
    virtual std::string shownAddress() const = 0;
    // The document has finished loading (the ready state "complete").
    virtual bool documentComplete() const = 0;
    // The browser is still working on a load.
    virtual bool busy() const = 0;
    // The outer HTML of the document's root element, as UTF-8; whatever has been built so far
    // while the document is still loading, "" when there is no document or its load failed.
    virtual std::string outerHtml() = 0;
    // The loaded document as the server sent it, read back from the browser's own cache without
    // a second request; empty bytes when the cache holds none (an answer marked "no-store"), the
    // load failed or the read did not succeed.
    virtual ServedSource servedSource() = 0;
};

}  // namespace kopirel
