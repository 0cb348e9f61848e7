#pragma once
// Sets the process's time zone (TZ) for a scope and puts the old one back, for tests of what
// the local zone must not change. Shared by the text and the upload suites.

#include <cstdlib>
#include <ctime>
#include <string>

namespace kopirel::test {

class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        if (hadZone) saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (hadZone)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool hadZone = false;
    std::string saved;
};

}  // namespace kopirel::test
