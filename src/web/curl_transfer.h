#pragma once
// Internal to the web layer: one libcurl transfer (an easy handle on a multi handle of its own)
// that another thread can stop at any moment, and the shared handle that holds the cookie store.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kopirel::detail {

// The shared handle (cookies, host names, TLS sessions) with its locks; created by initHttpGlobal.
CURLSH* sharedHandle();

// Owns a curl_slist.
class HeaderList {
public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    void append(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
    void clear() {
        curl_slist_free_all(list);
        list = nullptr;
    }
    curl_slist* get() const { return list; }

private:
    curl_slist* list = nullptr;
};

// The most a response may hold: its body, and separately its header blocks. Far above any real
// picture or reply (a few MB at most); a longer response ends as a failed transfer
// (CURLE_WRITE_ERROR), so a server that streams without end costs at most this much memory per
// request, within the request's time limit.
inline constexpr std::size_t kMaxResponseBodyBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kMaxResponseHeaderBytes = 1024 * 1024;

class CurlTransfer {
public:
    explicit CurlTransfer(bool withSharedStore);
    ~CurlTransfer();  // closes the connections and releases both handles
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    bool valid() const { return easyHandle != nullptr && multiHandle != nullptr; }
    CURL* easy() const { return easyHandle; }
    bool withSharedStore() const { return sharedStore; }

    // The options every request of this system shares: no signals, http and https only (also
    // after a redirect), HTTP/1.1, redirects followed, body and headers collected here.
    void setCommonOptions();
    // The header lines this transfer sends; they must live as long as the transfer.
    HeaderList& headers() { return headerLines; }
    HeaderList& proxyHeaders() { return proxyHeaderLines; }

    // Runs the transfer to its end on the calling thread. Returns CURLE_OK when the whole body
    // arrived, CURLE_ABORTED_BY_CALLBACK when stop() ended it, CURLE_OPERATION_TIMEDOUT when the
    // deadline passed, CURLE_WRITE_ERROR when the response outgrew kMaxResponseBodyBytes or
    // kMaxResponseHeaderBytes, else the transport's error.
    // `whileWaiting`, when given, is called once on this thread as soon as the request is under
    // way (sent on a kept-alive connection, or connecting), before the answer is awaited.
    CURLcode run(const std::function<void()>* whileWaiting = nullptr);
    // Ends a running transfer as soon as possible; callable from any thread.
    void stop();
    // run() ends the transfer at `when` (CURLE_OPERATION_TIMEDOUT), whatever phase it is in.
    void setDeadline(std::chrono::steady_clock::time_point when) { deadline = when; }
    // The transfer ran to its end and was not stopped: its handles may serve another request.
    bool reusable() const { return endedCleanly; }
    // Clears options, headers and collected data, keeping the handles and their idle connection.
    void reset();

    std::string takeBody() { return std::move(body); }
    // The header block of the last response: status line first, every line ending in "\r\n",
    // followed by the empty line.
    const std::string& headerBlock() const { return lastHeaderBlock; }

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);

    CURL* easyHandle = nullptr;
    CURLM* multiHandle = nullptr;
    bool added = false;
    bool endedCleanly = false;
    bool sharedStore = false;  // which pool it belongs to
    std::atomic<bool> stopping{false};
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    HeaderList headerLines;
    HeaderList proxyHeaderLines;
    std::string body;
    std::string lastHeaderBlock;
};

// A transfer for one request: an idle one from the pool (its kept-alive connection can serve the
// next request to the same server) or a new one. When its last owner lets go, a transfer that
// ran cleanly to its end goes back to the pool; a stopped or failed one is destroyed, which
// closes its connection. Either happens exactly once. Transfers on the shared store and those
// without it are pooled apart (libcurl loses memory when one handle changes between the two).
std::shared_ptr<CurlTransfer> acquireTransfer(bool withSharedStore);

// Transfers acquired and not yet released; for tests of the release rules.
int liveTransferCount();

// A header line for curl's list: curl drops a line whose value is empty ("Name:") and removes
// its own header of that name instead, while "Name;" sends it empty.
std::string curlHeaderLine(std::string_view line);

// The address with every raw blank written as "%20" (curl refuses raw blanks).
std::string encodeBlanks(std::string_view url);

}  // namespace kopirel::detail
