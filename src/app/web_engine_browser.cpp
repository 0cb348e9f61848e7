// The default hidden browser: a Qt WebEngine page on the program's one persistent profile.
#include <filesystem>
#include <memory>

#include "browser/browser_profile.h"
#include "browser/web_engine_page.h"
#include "core/program_home.h"
#include "web/browser_page.h"

namespace kopirel {
namespace {

// Owns the profile with its page, so the page is destroyed before the profile.
class ProfiledWebEnginePage : public BrowserPage {
public:
    explicit ProfiledWebEnginePage(const std::filesystem::path& profileFolder)
        : profile(profileFolder), page(profile) {}

    void navigate(const std::string& address) override { page.navigate(address); }
    std::string shownAddress() const override { return page.shownAddress(); }
    bool documentComplete() const override { return page.documentComplete(); }
    bool busy() const override { return page.busy(); }
    std::string outerHtml() override { return page.outerHtml(); }
    ServedSource servedSource() override { return page.servedSource(); }

private:
    BrowserProfile profile;
    WebEnginePage page;
};

}  // namespace

std::unique_ptr<BrowserPage> makeWebEngineBrowserPage(const std::filesystem::path& programHome) {
    return std::make_unique<ProfiledWebEnginePage>(browserProfileFolder(programHome));
}

}  // namespace kopirel
