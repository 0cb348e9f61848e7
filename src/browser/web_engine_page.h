#pragma once
// A browser page on Qt WebEngine: the hidden browser is one without a view; the login window
// shows one in its view (qtPage()). Readiness comes from the page's load state and the
// document's readyState; the outer HTML is read by script, waited for while events run.
// Window thread only; every page must be destroyed before its profile.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <string>

#include "web/browser_page.h"

class QWebEnginePage;

namespace kopirel {

class BrowserProfile;

class WebEnginePage : public BrowserPage {
public:
    explicit WebEnginePage(BrowserProfile& browserProfile);
    ~WebEnginePage() override;
    WebEnginePage(const WebEnginePage&) = delete;
    WebEnginePage& operator=(const WebEnginePage&) = delete;

    // Copies the engine's new cookies into the profile first, so the page carries them.
    void navigate(const std::string& address) override;
    std::string shownAddress() const override;
    bool documentComplete() const override;
    bool busy() const override;
    std::string outerHtml() override;
    // Fetches the page's own address in the application's script world (page scripts cannot
    // reach it) with the cache mode "only-if-cached": the browser answers from the copy it
    // loaded, and the server sees no second request.
    ServedSource servedSource() override;

    // The Qt page, for a view that shows it (the login window); this object keeps owning it.
    QWebEnginePage* qtPage() const { return webPage.get(); }

private:
    enum class LoadState { Idle, Requested, Loading, Succeeded, Failed };

    // Runs a script in the page (in the script world `worldId`) and waits for its result while
    // events run; nullopt on time-out.
    std::optional<QString> runScript(const QString& script, quint32 worldId = 0) const;

    BrowserProfile& profile;
    std::unique_ptr<QWebEnginePage> webPage;
    LoadState loadState = LoadState::Idle;
};

}  // namespace kopirel
