#include "web/cookie_jar.h"

#include <curl/curl.h>

#include <cstdlib>
#include <ctime>

#include "text/gbk.h"
#include "web/curl_transfer.h"

namespace kopirel {
namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// An easy handle on the shared store, used only to read or change the store.
class StoreHandle {
public:
    StoreHandle() : easy(curl_easy_init()) {
        if (easy == nullptr) return;
        curl_easy_setopt(easy, CURLOPT_SHARE, detail::sharedHandle());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    ~StoreHandle() {
        if (easy != nullptr) curl_easy_cleanup(easy);
    }
    StoreHandle(const StoreHandle&) = delete;
    StoreHandle& operator=(const StoreHandle&) = delete;
    CURL* get() const { return easy; }

private:
    CURL* easy;
};

// A field of the tab-separated stored line may hold neither tabs, line ends nor other control bytes.
bool isFieldText(std::string_view text, bool allowBlank) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (!allowBlank && byte == ' ')) return false;
    }
    return true;
}

// The Netscape cookie-file line, which keeps a host-only cookie host-only (a Set-Cookie line
// given to the store would widen it to subdomains).
std::string netscapeLine(const StoredCookie& cookie) {
    std::string line;
    if (cookie.httpOnly) line += kHttpOnlyPrefix;
    if (cookie.includeSubdomains) line += ".";
    line += cookie.domain;
    line += cookie.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path.empty() ? "/" : cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.expires);
    line += "\t" + cookie.name + "\t" + cookie.value;
    return line;
}

bool parseNetscapeLine(std::string_view line, StoredCookie& cookie) {
    if (line.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
        cookie.httpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    }
    std::vector<std::string> fields = gbkSplit(line, "\t");
    if (fields.size() < 7) return false;
    cookie.domain = fields[0];
    if (!cookie.domain.empty() && cookie.domain.front() == '.') cookie.domain.erase(0, 1);
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = fields[2];
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = std::strtoll(fields[4].c_str(), nullptr, 10);
    cookie.name = fields[5];
    cookie.value = fields[6];
    return true;
}

}  // namespace

bool addSharedCookie(const StoredCookie& cookie) {
    if (cookie.domain.empty() || cookie.name.empty()) return false;
    if (!isFieldText(cookie.domain, false) || !isFieldText(cookie.path, false) ||
        !isFieldText(cookie.name, false) || !isFieldText(cookie.value, true)) {
        return false;
    }
    StoreHandle store;
    if (store.get() == nullptr) return false;
    return curl_easy_setopt(store.get(), CURLOPT_COOKIELIST, netscapeLine(cookie).c_str()) == CURLE_OK;
}

std::vector<StoredCookie> sharedCookies() {
    std::vector<StoredCookie> cookies;
    StoreHandle store;
    if (store.get() == nullptr) return cookies;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(store.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return cookies;
    // An expired cookie stays in the store until the store next tidies up, but is never sent.
    const std::int64_t now = std::time(nullptr);
    for (curl_slist* item = list; item != nullptr; item = item->next) {
        StoredCookie cookie;
        if (!parseNetscapeLine(item->data, cookie)) continue;
        if (cookie.expires != 0 && cookie.expires <= now) continue;
        cookies.push_back(std::move(cookie));
    }
    curl_slist_free_all(list);
    return cookies;
}

void clearSharedCookies() {
    StoreHandle store;
    if (store.get() != nullptr) curl_easy_setopt(store.get(), CURLOPT_COOKIELIST, "ALL");
}

}  // namespace kopirel
