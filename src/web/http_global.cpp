#include "web/http_global.h"

#include <curl/curl.h>

#include <mutex>

#include "web/curl_transfer.h"
#include "web/http_request.h"

namespace kopirel {
namespace {

// One lock per kind of shared data, as libcurl asks of a share used from several threads.
std::mutex shareLocks[CURL_LOCK_DATA_LAST];
CURLSH* share = nullptr;
std::once_flag initOnce;

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    shareLocks[data].lock();
}
void unlockShare(CURL*, curl_lock_data data, void*) {
    shareLocks[data].unlock();
}

}  // namespace

void initHttpGlobal() {
    std::call_once(initOnce, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Lives as long as the process: an abandoned request thread may still use it at exit.
        share = curl_share_init();
        if (share == nullptr) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    });
}

namespace detail {

CURLSH* sharedHandle() {
    initHttpGlobal();
    return share;
}

bool transportResolvesInBackground() {
    initHttpGlobal();
    static const bool inBackground = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return info != nullptr && (info->features & CURL_VERSION_ASYNCHDNS) != 0;
    }();
    return inBackground;
}

}  // namespace detail
}  // namespace kopirel
