#pragma once
// What the desktop program and its browser process (kopirel-browser) say to each other over the
// socket pair between them: one QDataStream record per message. Every message also carries the
// cookies that changed in its sender's shared cookie store (web/cookie_jar.h) since its last one,
// so the two stores follow each other: a login made in a window of the browser process reaches the
// program's own requests, and a cookie those requests got is sent by the browser's next page.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "web/cookie_jar.h"

class QLocalSocket;

namespace kopirel {

enum class BrowserOp : quint8 {
    // The program asks; `page` names the hidden page. Each is answered by an Answer.
    Navigate,          // texts: the address (GBK)
    ShownAddress,      // answer texts: the address (GBK)
    DocumentComplete,  // answer: flag
    Busy,              // answer: flag
    OuterHtml,         // answer texts: the HTML (UTF-8)
    ServedSource,      // answer texts: the bytes, the Content-Type
    ClosePage,         // the program's page object is gone
    // The program asks for a browser window; answered by WindowClosed when it closes.
    // texts: the address (GBK), the title, the notice, the redirect that ends the window (""
    // for the login window), the program window's id it belongs to ("" for none).
    ShowWindow,
    RaiseWindow,  // brings the open window forward
    Quit,         // closes the profile and ends the process
    // The browser process tells.
    Answer,
    WindowClosed,  // texts: the caught redirect address ("" when closed without one)
    // No page holds a browser page and no window is open: it may be ended. `request` is the
    // number of the last message it had seen then.
    Idle,
};

struct BrowserMessage {
    BrowserOp op = BrowserOp::Answer;
    // The asking message's number, which its answer repeats; 0 for a message nobody answers.
    quint32 request = 0;
    quint32 page = 0;
    bool flag = false;
    QList<QByteArray> texts;
    std::vector<StoredCookie> cookies;

    QByteArray text(qsizetype index) const { return index < texts.size() ? texts[index] : QByteArray(); }
};

QDataStream& operator<<(QDataStream& out, const BrowserMessage& message);
QDataStream& operator>>(QDataStream& in, BrowserMessage& message);

// Writes `message` to the channel and starts sending it.
void writeBrowserMessage(QLocalSocket& channel, const BrowserMessage& message);
// Hands every whole message the channel holds to `handle`, while it returns true.
void readBrowserMessages(QLocalSocket& channel, const std::function<bool(const BrowserMessage&)>& handle);

// A message's texts are bytes: GBK addresses, UTF-8 pages, a page's bytes as served.
QByteArray messageBytes(const std::string& text);
std::string messageText(const QByteArray& bytes);

// One side's view of the cookies both stores are known to hold. changes() gives what the own store
// changed since (a removed cookie as one that expired at 1 s past 1970, which removes it from the
// other store); receive() adds the other side's changes to the own store.
class CookieSync {
public:
    std::vector<StoredCookie> changes();
    void receive(const std::vector<StoredCookie>& changed);

private:
    static std::string keyOf(const StoredCookie& cookie);
    std::map<std::string, StoredCookie> known;
};

}  // namespace kopirel
