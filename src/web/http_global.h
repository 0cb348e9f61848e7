#pragma once
// Process-wide set-up of the HTTP transport (libcurl).

namespace kopirel {

// Initialises libcurl and the shared cookie store. main() calls it once before starting any
// thread; tests call it before their first request. Later calls do nothing. The request
// operations also call it, so a forgotten call costs only the thread-safety of the first use.
void initHttpGlobal();

}  // namespace kopirel
