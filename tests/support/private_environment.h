#pragma once
// A private HOME, XDG_RUNTIME_DIR and KOPIREL_HOME for suites that start Qt (and Qt WebEngine), so
// they leave nothing behind and need no display. Removed again when the object goes.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kopirel::test {

class PrivateEnvironment {
public:
    explicit PrivateEnvironment(const std::string& name) {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root = pattern;
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        ::setenv("KOPIREL_HOME", (root / "home").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    ~PrivateEnvironment() {
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    PrivateEnvironment(const PrivateEnvironment&) = delete;
    PrivateEnvironment& operator=(const PrivateEnvironment&) = delete;

    bool ready() const { return !root.empty(); }

private:
    std::filesystem::path root;
};

}  // namespace kopirel::test
