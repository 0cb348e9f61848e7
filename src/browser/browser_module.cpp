#include "browser/browser_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "text/gbk.h"
#include "web/cookie_jar.h"

// Qt GUI's setter of the context every OpenGL context of the process shares with (exported, declared
// in Qt's private header; Qt WebEngine reads it back with QOpenGLContext::globalShareContext()).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace kopirel {
namespace {

// The engine functions the module calls in the program that loads it. Naming them here links
// them into every program that can load the module, also where nothing else in the program
// calls them (the console never touches the cookie store itself).
struct EngineForModule {
    std::vector<StoredCookie> (*sharedCookies)();
    bool (*addSharedCookie)(const StoredCookie&);
    std::string (*gbkToUtf8)(std::string_view);
    std::string (*utf8ToGbk)(std::string_view);
};
[[gnu::used]] const EngineForModule kEngineForModule{&sharedCookies, &addSharedCookie, &gbkToUtf8,
                                                     &utf8ToGbk};

#ifndef KOPIREL_BROWSER_MODULE_INSTALLED
#define KOPIREL_BROWSER_MODULE_INSTALLED "../lib/kopirel/kopirel-browser.so"
#endif
#ifndef KOPIREL_BROWSER_MODULE_BUILT
#define KOPIREL_BROWSER_MODULE_BUILT ""
#endif
#ifndef KOPIREL_BROWSER_PROCESS_INSTALLED
#define KOPIREL_BROWSER_PROCESS_INSTALLED "../lib/kopirel/kopirel-browser"
#endif
#ifndef KOPIREL_BROWSER_PROCESS_BUILT
#define KOPIREL_BROWSER_PROCESS_BUILT ""
#endif
#ifndef KOPIREL_BUILD_TREE
#define KOPIREL_BUILD_TREE ""
#endif

// Qt WebEngine draws through OpenGL contexts shared with one global context, which Qt makes while
// the application object is constructed when Qt::AA_ShareOpenGLContexts is set. That would load
// the OpenGL driver into every start of the window (about 35 MB with Mesa's software driver, and
// its loading time) for a browser most starts never need, so the global context is made here
// instead, just before Qt WebEngine is loaded; no context of the windows exists before it that
// would have to share with it.
void makeGlobalShareContext() {
    if (!QCoreApplication::instance() || QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Set even when it cannot be created (offscreen), as Qt itself does for the attribute: Qt
    // WebEngine reads the context's format and falls back to drawing in software, where without
    // any global context it crashes.
    context->create();
    qt_gl_set_global_share_context(context);
}

struct LoadResult {
    const BrowserModule* module = nullptr;
    std::string error;
};

LoadResult loadModule() {
    LoadResult result;
    for (const std::filesystem::path& candidate : browserModuleCandidates()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        makeGlobalShareContext();
        // Never unloaded: Qt WebEngine cannot be unloaded from a running process.
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            result.error = candidate.string() + ": " + (reason ? reason : "cannot be loaded");
            return result;
        }
        auto entry = reinterpret_cast<BrowserModuleEntry>(::dlsym(handle, kBrowserModuleEntry));
        if (!entry) {
            result.error = candidate.string() + ": no " + kBrowserModuleEntry;
            return result;
        }
        result.module = entry();
        return result;
    }
    result.error = "kopirel-browser.so not found";
    return result;
}

}  // namespace

namespace {

// A part the program loads or starts: the installed one at `installed` from the executable's
// folder and, only for a program run from its build tree, the build's own at `built`. An
// installed program never loads code from a path outside its installation, which another user
// might have made.
std::vector<std::filesystem::path> partCandidates(const char* installed, const char* built) {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return candidates;
    candidates.push_back(executable.parent_path() / installed);
    const std::string_view buildTree = KOPIREL_BUILD_TREE;
    if (*built && !buildTree.empty() && executable.string().starts_with(buildTree))
        candidates.emplace_back(built);
    return candidates;
}

}  // namespace

std::vector<std::filesystem::path> browserModuleCandidates() {
    return partCandidates(KOPIREL_BROWSER_MODULE_INSTALLED, KOPIREL_BROWSER_MODULE_BUILT);
}

std::optional<std::filesystem::path> browserProcessProgram() {
    for (const std::filesystem::path& candidate :
         partCandidates(KOPIREL_BROWSER_PROCESS_INSTALLED, KOPIREL_BROWSER_PROCESS_BUILT)) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

const BrowserModule* browserModule(std::string* error) {
    static std::once_flag once;
    static LoadResult loaded;
    std::call_once(once, [] { loaded = loadModule(); });
    if (error) *error = loaded.error;
    return loaded.module;
}

}  // namespace kopirel
