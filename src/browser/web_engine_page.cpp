#include "browser/web_engine_page.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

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

// Starts reading the document back from the cache. runJavaScript does not wait for promises, so
// the outcome is kept in a variable of the application's world and polled: "" while under way,
// "!" when the read failed, else the Content-Type header, a line feed and the bytes in base64.
const char* const kStartServedRead = R"JS(
(function () {
  window.__kopirelServed = '';
  var contentType = '';
  fetch(location.href, {cache: 'only-if-cached', mode: 'same-origin'})
    .then(function (response) {
      if (!response.ok) throw new Error('status ' + response.status);
      contentType = response.headers.get('content-type') || '';
      return response.arrayBuffer();
    })
    .then(function (buffer) {
      var bytes = new Uint8Array(buffer);
      var binary = '';
      for (var i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      window.__kopirelServed = contentType + '\n' + btoa(binary);
    })
    .catch(function () { window.__kopirelServed = '!'; });
  return true;
})()
)JS";
const char* const kPollServedRead = "window.__kopirelServed";
// Between two polls of the read.
constexpr int kServedPollMs = 10;

void waitWithEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

WebEnginePage::WebEnginePage(BrowserProfile& browserProfile) : profile(browserProfile) {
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
    const std::optional<QString> html =
        runScript(QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''"));
    return html ? qStringToUtf8(*html) : std::string();
}

ServedSource WebEnginePage::servedSource() {
    if (loadState != LoadState::Succeeded) return {};
    const quint32 world = QWebEngineScript::ApplicationWorld;
    if (runScript(QString::fromLatin1(kStartServedRead), world) != QStringLiteral("true")) return {};
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kScriptLimitMs) {
        const std::optional<QString> state = runScript(QString::fromLatin1(kPollServedRead), world);
        if (!state || *state == QStringLiteral("!")) return {};
        const qsizetype lineEnd = state->indexOf(QLatin1Char('\n'));
        if (lineEnd >= 0) {
            const QByteArray bytes = QByteArray::fromBase64(state->mid(lineEnd + 1).toLatin1());
            ServedSource served;
            served.bytes.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            served.contentType = qStringToUtf8(state->left(lineEnd));
            return served;
        }
        waitWithEvents(kServedPollMs);
    }
    return {};
}

std::optional<QString> WebEnginePage::runScript(const QString& script, quint32 worldId) const {
    // The answer may come after the wait was given up; it then lands in the shared state only.
    struct Answer {
        bool arrived = false;
        QString value;
        QEventLoop loop;
    };
    auto answer = std::make_shared<Answer>();
    std::weak_ptr<Answer> target = answer;
    webPage->runJavaScript(script, worldId, [target](const QVariant& result) {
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
