#include "browser/browser_messages.h"

#include <QLocalSocket>
#include <ctime>
#include <set>

namespace kopirel {
namespace {

// Both sides read and write this version of the stream format.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

}  // namespace

QByteArray messageBytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string messageText(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void writeBrowserMessage(QLocalSocket& channel, const BrowserMessage& message) {
    QDataStream out(&channel);
    out.setVersion(kStreamVersion);
    out << message;
    channel.flush();
}

void readBrowserMessages(QLocalSocket& channel, const std::function<bool(const BrowserMessage&)>& handle) {
    QDataStream in(&channel);
    in.setVersion(kStreamVersion);
    for (;;) {
        in.startTransaction();
        BrowserMessage message;
        in >> message;
        if (!in.commitTransaction() || !handle(message)) return;
    }
}

QDataStream& operator<<(QDataStream& out, const BrowserMessage& message) {
    out << static_cast<quint8>(message.op) << message.request << message.page << message.flag << message.texts
        << static_cast<quint32>(message.cookies.size());
    for (const StoredCookie& cookie : message.cookies) {
        out << messageBytes(cookie.domain) << cookie.includeSubdomains << messageBytes(cookie.path)
            << cookie.secure << cookie.httpOnly << static_cast<qint64>(cookie.expires)
            << messageBytes(cookie.name) << messageBytes(cookie.value);
    }
    return out;
}

QDataStream& operator>>(QDataStream& in, BrowserMessage& message) {
    quint8 op = 0;
    quint32 cookieCount = 0;
    in >> op >> message.request >> message.page >> message.flag >> message.texts >> cookieCount;
    message.op = static_cast<BrowserOp>(op);
    message.cookies.clear();
    for (quint32 i = 0; i < cookieCount && in.status() == QDataStream::Ok; ++i) {
        QByteArray domain, path, name, value;
        StoredCookie cookie;
        qint64 expires = 0;
        in >> domain >> cookie.includeSubdomains >> path >> cookie.secure >> cookie.httpOnly >> expires >>
            name >> value;
        cookie.domain = messageText(domain);
        cookie.path = messageText(path);
        cookie.expires = expires;
        cookie.name = messageText(name);
        cookie.value = messageText(value);
        message.cookies.push_back(std::move(cookie));
    }
    return in;
}

std::string CookieSync::keyOf(const StoredCookie& cookie) {
    return cookie.name + '\n' + cookie.domain + '\n' + cookie.path;
}

std::vector<StoredCookie> CookieSync::changes() {
    std::vector<StoredCookie> changed;
    std::set<std::string> present;
    for (StoredCookie& cookie : sharedCookies()) {
        std::string key = keyOf(cookie);
        present.insert(key);
        const auto seen = known.find(key);
        if (seen != known.end() && seen->second == cookie) continue;
        changed.push_back(cookie);
        known.insert_or_assign(std::move(key), std::move(cookie));
    }
    for (auto it = known.begin(); it != known.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        StoredCookie removed = it->second;
        removed.expires = 1;
        changed.push_back(std::move(removed));
        it = known.erase(it);
    }
    return changed;
}

void CookieSync::receive(const std::vector<StoredCookie>& changed) {
    for (const StoredCookie& cookie : changed) {
        addSharedCookie(cookie);
        // An expiry in the past removed it (web/cookie_jar.h).
        if (cookie.expires != 0 && cookie.expires <= static_cast<std::int64_t>(std::time(nullptr))) {
            known.erase(keyOf(cookie));
        } else {
            known.insert_or_assign(keyOf(cookie), cookie);
        }
    }
}

}  // namespace kopirel
