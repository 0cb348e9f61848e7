#pragma once
// A Platform for tests (library kopirel_core_testing): a temporary folder holds a fresh desktop
// directory and program home (removed again by the destructor); shell opens, clipboard texts and
// the process-level requests are recorded instead of carried out.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"

namespace kopirel {

class RecordingPlatform : public Platform {
public:
    // Creates <temp>/kopirel-XXXXXX/{desktop,home}. `homeName` and `desktopName` may be GBK
    // texts (converted like every engine path) to test multi-byte folder names.
    RecordingPlatform();
    RecordingPlatform(const std::string& homeName, const std::string& desktopName);
    ~RecordingPlatform() override;
    RecordingPlatform(const RecordingPlatform&) = delete;
    RecordingPlatform& operator=(const RecordingPlatform&) = delete;

    const std::filesystem::path& root() const { return rootFolder; }
    // Writes options/<name> under the home (creating the folder) with these bytes.
    void writeOptionsFile(const std::string& fileName, const std::string& bytes) const;

    std::vector<std::string> shellOpens() const;
    std::vector<std::string> clipboardTexts() const;
    std::optional<int> trimTimerInterval() const;
    bool affinityRestricted() const;
    std::optional<int> exitCode() const;
    // What shellOpen answers for accepted targets (true by default).
    void setShellOpenResult(bool result);

    // Platform
    std::filesystem::path desktopDirectory() const override { return desktop; }
    std::filesystem::path programHome() const override { return home; }
    bool shellOpen(const std::string& target) override;
    void setClipboardText(const std::string& text) override;
    void startWorkingSetTrimTimer(int intervalMilliseconds) override;
    void restrictToFirstProcessor() override;
    void exitProcess(int exitCode) override;

private:
    mutable std::mutex mutex;
    std::filesystem::path rootFolder;
    std::filesystem::path desktop;
    std::filesystem::path home;
    std::vector<std::string> opens;
    std::vector<std::string> clipboard;
    std::optional<int> trimInterval;
    bool affinity = false;
    std::optional<int> exitWith;
    bool shellResult = true;
};

}  // namespace kopirel
