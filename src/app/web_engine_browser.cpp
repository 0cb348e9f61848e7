// The default hidden browser: a Qt WebEngine page on the program's one persistent profile, from
// the browser module, which is loaded here the first time a crawl needs it.
#include <filesystem>
#include <memory>

#include "browser/browser_module.h"
#include "core/operation_log.h"
#include "core/program_home.h"
#include "web/browser_page.h"

namespace kopirel {
namespace {

// Owns the profile with its page; the page, declared after the profile, is destroyed first.
class ProfiledWebEnginePage : public BrowserPage {
public:
    explicit ProfiledWebEnginePage(std::unique_ptr<BrowserSession> browserSession)
        : session(std::move(browserSession)), page(session->makeHiddenPage()) {}

    void navigate(const std::string& address) override { page->navigate(address); }
    std::string shownAddress() const override { return page->shownAddress(); }
    bool documentComplete() const override { return page->documentComplete(); }
    bool busy() const override { return page->busy(); }
    std::string outerHtml() override { return page->outerHtml(); }
    ServedSource servedSource() override { return page->servedSource(); }

private:
    std::unique_ptr<BrowserSession> session;
    std::unique_ptr<BrowserPage> page;
};

}  // namespace

std::unique_ptr<BrowserPage> makeWebEngineBrowserPage(const std::filesystem::path& programHome,
                                                      OperationLog& log) {
    std::string error;
    const BrowserModule* module = browserModule(&error);
    if (!module) {
        // Without a browser the crawl finds no pages; the log says why.
        log.append("  浏览器组件无法加载：" + error);
        return nullptr;
    }
    return std::make_unique<ProfiledWebEnginePage>(module->openSession(browserProfileFolder(programHome)));
}

}  // namespace kopirel
