#include "browser/web_engine_page.h"

#include <memory>

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include "browser/browser_profile.h"
#include "text/gbk.h"

namespace kopirel {
namespace {

// How long one script may take before its answer is given up.
constexpr int kScriptLimitMs = 5000;
// A cookie handed to the browser's store travels to its network service on a channel of its own;
// this short wait lets it arrive before the navigation's request is sent.
constexpr int kCookieSettleMs = 50;

QString utf8ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string qStringToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void waitWithEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

WebEnginePage::WebEnginePage(BrowserProfile& profile) : profile(profile) {
    webPage = std::make_unique<QWebEnginePage>(profile.profile());
    QObject::connect(webPage.get(), &QWebEnginePage::loadingChanged, webPage.get(),
                     [this](const QWebEngineLoadingInfo& info) {
                         switch (info.status()) {
                         case QWebEngineLoadingInfo::LoadStartedStatus:
                             loadState = LoadState::Loading;
                             break;
                         case QWebEngineLoadingInfo::LoadSucceededStatus:
                             if (loadState == LoadState::Loading) loadState = LoadState::Succeeded;
                             break;
                         case QWebEngineLoadingInfo::LoadStoppedStatus:
                         case QWebEngineLoadingInfo::LoadFailedStatus:
                             // The end of a load that a newer navigation replaced says nothing
                             // about the newer one.
                             if (loadState == LoadState::Loading) loadState = LoadState::Failed;
                             break;
                         }
                     });
}

WebEnginePage::~WebEnginePage() = default;

void WebEnginePage::navigate(const std::string& address) {
    if (profile.copySharedCookiesToBrowser()) waitWithEvents(kCookieSettleMs);
    const QUrl url = QUrl::fromUserInput(utf8ToQString(gbkToUtf8(address)));
    if (!url.isValid()) {
        loadState = LoadState::Failed;
        return;
    }
    loadState = LoadState::Requested;
    webPage->load(url);
}

std::string WebEnginePage::shownAddress() const {
    return utf8ToGbk(qStringToUtf8(webPage->url().toString()));
}

bool WebEnginePage::documentComplete() const {
    if (loadState == LoadState::Failed) return true;  // nothing more will arrive
    if (loadState != LoadState::Succeeded) return false;
    const std::optional<QString> readyState = runScript(QStringLiteral("document.readyState"));
    return readyState && *readyState == QStringLiteral("complete");
}

bool WebEnginePage::busy() const {
    return loadState == LoadState::Requested || loadState == LoadState::Loading || webPage->isLoading();
}

std::string WebEnginePage::outerHtml() {
    // A failed load shows Chromium's error page, which is no page of the shop.
    if (loadState == LoadState::Failed || loadState == LoadState::Requested) return {};
    const std::optional<QString> html = runScript(
        QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''"));
    return html ? qStringToUtf8(*html) : std::string();
}

std::optional<QString> WebEnginePage::runScript(const QString& script) const {
    // The answer may come after the wait was given up; it then lands in the shared state only.
    struct Answer {
        bool arrived = false;
        QString value;
        QEventLoop loop;
    };
    auto answer = std::make_shared<Answer>();
    std::weak_ptr<Answer> target = answer;
    webPage->runJavaScript(script, [target](const QVariant& result) {
        if (const auto waiting = target.lock()) {
            waiting->arrived = true;
            waiting->value = result.toString();
            waiting->loop.quit();
        }
    });
    if (!answer->arrived) {
        QTimer::singleShot(kScriptLimitMs, &answer->loop, &QEventLoop::quit);
        answer->loop.exec();
    }
    if (!answer->arrived) return std::nullopt;
    return answer->value;
}

}  // namespace kopirel
