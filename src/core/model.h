#pragma once
// The in-memory model every layer shares, owned by the composition root: the item list, the
// collection mode, the credentials, the state of a download run and the operation log.
//
// Texts are GBK bytes. Chinese texts are handed out by functions defined in .cpp files (never as
// literals in headers), so code compiled with UTF-8 literals sees the same GBK bytes.

#include <atomic>

#include "core/collect_mode.h"
#include "core/credential_list.h"
#include "core/item_list.h"
#include "core/operation_log.h"
#include "core/package_path.h"
#include "core/run_state.h"

namespace kopirel {
struct AppModel {
    ItemList items;
    CredentialList credentials;
    RunState run;
    OperationLog log;
    // Changed only by AppController::selectMode (window thread); read by the collection layer.
    std::atomic<CollectMode> collectMode{CollectMode::None};
};

}  // namespace kopirel
