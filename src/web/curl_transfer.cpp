#include "web/curl_transfer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "web/http_global.h"

namespace kopirel::detail {
namespace {

std::atomic<int> liveTransfers{0};

// Idle transfers kept for their connections. Never destroyed: a request thread abandoned at exit
// may still hand its transfer back.
constexpr std::size_t kMaxIdleTransfers = 8;
std::mutex poolMutex;
auto* idleShared = new std::vector<CurlTransfer*>();
auto* idleUnshared = new std::vector<CurlTransfer*>();

std::vector<CurlTransfer*>& poolFor(bool withSharedStore) {
    return withSharedStore ? *idleShared : *idleUnshared;
}

void releaseTransfer(CurlTransfer* transfer) {
    bool pooled = false;
    if (transfer->reusable()) {
        transfer->reset();
        std::lock_guard lock(poolMutex);
        std::vector<CurlTransfer*>& idle = poolFor(transfer->withSharedStore());
        if (idle.size() < kMaxIdleTransfers) {
            idle.push_back(transfer);
            pooled = true;
        }
    }
    if (!pooled) delete transfer;
    --liveTransfers;
}

constexpr long kMaxRedirects = 30;
// How long one wait for the network lasts before the stop flag is looked at again; stop() also
// wakes the wait at once.
constexpr int kPollMs = 1000;

}  // namespace

int liveTransferCount() {
    return liveTransfers.load();
}

std::shared_ptr<CurlTransfer> acquireTransfer(bool withSharedStore) {
    CurlTransfer* transfer = nullptr;
    {
        std::lock_guard lock(poolMutex);
        std::vector<CurlTransfer*>& idle = poolFor(withSharedStore);
        if (!idle.empty()) {
            transfer = idle.back();
            idle.pop_back();
        }
    }
    if (transfer == nullptr) transfer = new CurlTransfer(withSharedStore);
    ++liveTransfers;
    return std::shared_ptr<CurlTransfer>(transfer, releaseTransfer);
}

CurlTransfer::CurlTransfer(bool withSharedStore) : sharedStore(withSharedStore) {
    initHttpGlobal();
    easyHandle = curl_easy_init();
    multiHandle = curl_multi_init();
}

CurlTransfer::~CurlTransfer() {
    if (added) curl_multi_remove_handle(multiHandle, easyHandle);
    if (easyHandle != nullptr) curl_easy_cleanup(easyHandle);
    if (multiHandle != nullptr) curl_multi_cleanup(multiHandle);
}

void CurlTransfer::reset() {
    if (added) curl_multi_remove_handle(multiHandle, easyHandle);
    added = false;
    // Drops the pending cookie-file list, which a reset would lose without freeing; with the
    // shared store still attached this leaves the store's cookies alone.
    curl_easy_setopt(easyHandle, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(easyHandle);
    // setCommonOptions attaches the store again for the next request of the shared pool.
    curl_easy_setopt(easyHandle, CURLOPT_SHARE, nullptr);
    headerLines.clear();
    proxyHeaderLines.clear();
    std::string().swap(body);
    std::string().swap(lastHeaderBlock);
    stopping.store(false);
    deadline = std::chrono::steady_clock::time_point::max();
    endedCleanly = false;
}

void CurlTransfer::setCommonOptions() {
    curl_easy_setopt(easyHandle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easyHandle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easyHandle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easyHandle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easyHandle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easyHandle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The address is sent as written: no "/../" folding.
    curl_easy_setopt(easyHandle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easyHandle, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(easyHandle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easyHandle, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(easyHandle, CURLOPT_HEADERDATA, this);
    // A direct connection unless the request names a proxy: proxy variables of the environment
    // play no part.
    curl_easy_setopt(easyHandle, CURLOPT_PROXY, "");
    if (sharedStore) {
        curl_easy_setopt(easyHandle, CURLOPT_SHARE, sharedHandle());
        curl_easy_setopt(easyHandle, CURLOPT_COOKIEFILE, "");
    }
    // libcurl would add "Expect: 100-continue" to large bodies; the system never sends it.
    headerLines.append("Expect:");
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (transfer->stopping.load()) return 0;  // ends the transfer with a write error
    if (transfer->body.empty()) {
        // The announced length is reserved at the first bytes, so that the body is held once:
        // grown step by step it would be copied at each step, and the last step holds the old
        // buffer and one twice its size at once. Reserving costs address space only, the memory
        // comes as the bytes arrive, so a length that the answer does not keep costs nothing.
        // The cap is the most any body may hold.
        curl_off_t announced = -1;
        if (curl_easy_getinfo(transfer->easyHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0) {
            transfer->body.reserve(std::min(static_cast<std::size_t>(announced), kMaxResponseBodyBytes));
        }
    }
    if (size * count > kMaxResponseBodyBytes - transfer->body.size()) {
        // Over the cap: the body collected so far is dropped at once, not kept until release.
        std::string().swap(transfer->body);
        return 0;
    }
    transfer->body.append(data, size * count);
    return size * count;
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    std::string_view line(data, size * count);
    if (line.size() >
        kMaxResponseHeaderBytes - std::min(transfer->lastHeaderBlock.size(), kMaxResponseHeaderBytes)) {
        return 0;
    }
    // A new status line starts the block of the next response (after a redirect, a 100 or a 401).
    if (line.substr(0, 5) == "HTTP/") transfer->lastHeaderBlock.clear();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    transfer->lastHeaderBlock.append(line);
    transfer->lastHeaderBlock += "\r\n";
    return size * count;
}

CURLcode CurlTransfer::run(const std::function<void()>* whileWaiting) {
    if (!valid()) return CURLE_FAILED_INIT;
    curl_easy_setopt(easyHandle, CURLOPT_HTTPHEADER, headerLines.get());
    if (proxyHeaderLines.get() != nullptr)
        curl_easy_setopt(easyHandle, CURLOPT_PROXYHEADER, proxyHeaderLines.get());
    if (curl_multi_add_handle(multiHandle, easyHandle) != CURLM_OK) return CURLE_FAILED_INIT;
    added = true;
    for (;;) {
        if (stopping.load()) return CURLE_ABORTED_BY_CALLBACK;
        int running = 0;
        if (curl_multi_perform(multiHandle, &running) != CURLM_OK) return CURLE_FAILED_INIT;
        if (running == 0) break;
        if (whileWaiting != nullptr) {
            (*whileWaiting)();
            whileWaiting = nullptr;
        }
        int waitMs = kPollMs;
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return CURLE_OPERATION_TIMEDOUT;
            // Rounded up, so that the wait never ends just before the deadline and spins.
            const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            if (leftMs < waitMs) waitMs = static_cast<int>(leftMs);
        }
        if (curl_multi_poll(multiHandle, nullptr, 0, waitMs, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
    }
    if (stopping.load()) return CURLE_ABORTED_BY_CALLBACK;
    CURLcode result = CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multiHandle, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easyHandle) result = message->data.result;
    }
    // The connection stays in the multi handle's cache for a later request.
    curl_multi_remove_handle(multiHandle, easyHandle);
    added = false;
    endedCleanly = result == CURLE_OK;
    return result;
}

void CurlTransfer::stop() {
    stopping.store(true);
    if (multiHandle != nullptr) curl_multi_wakeup(multiHandle);
}

std::string curlHeaderLine(std::string_view line) {
    std::string text(line);
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    if (end > 0 && text[end - 1] == ':') {
        text.resize(end);
        text.back() = ';';
    }
    return text;
}

std::string encodeBlanks(std::string_view url) {
    std::string encoded;
    encoded.reserve(url.size());
    for (char c : url) {
        if (c == ' ') {
            encoded += "%20";
        } else {
            encoded += c;
        }
    }
    return encoded;
}

}  // namespace kopirel::detail
