#pragma once
// The shared state of one download run.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kopirel {

// Worker threads per run; also the value of finishedWorkers that completes a run.
inline constexpr int kWorkerCount = 5;
// Most rows one run accepts (counted before the rows without id are removed).
inline constexpr int kMaxRowsPerRun = 1000;

// The shared state of one download run. The row counter and the finished-worker counter change
// only by atomic increments that return the new value; appending a CSV row and counting the
// success happen together under the run lock.
class RunState {
public:
    // Resets the counters and packageBody for a new run of `totalItems` rows and reopens appends.
    // The output paths are kept.
    void reset(int totalItems);

    int totalItems() const { return total.load(); }
    int claimedCount() const { return claimed.load(); }
    int finishedWorkers() const { return finished.load(); }
    int successCount() const;
    int failureCount() const;
    // Items a worker has finished with, whether they got a row or not (the windows' progress).
    int finishedItems() const { return itemsFinished.load(); }
    void countFinishedItem() { itemsFinished.fetch_add(1); }

    // Claims the next row: increments claimedCount and returns the 0-based position
    // (the claimed value - 1), or nullopt when the claimed value exceeds totalItems.
    std::optional<std::size_t> claimNextRow();
    // Increments finishedWorkers; true for exactly the worker that brings it to kWorkerCount.
    bool markWorkerFinished();

    // Appends one CSV row to packageBody and counts a success, as one step under the run lock.
    // False (nothing appended, nothing counted) once appends were closed by closeAppends().
    bool appendRowAndCountSuccess(std::string_view csvRow);
    // After this no append succeeds until the next reset; a stop that writes the package calls it
    // so that packageBody holds only whole rows and no row arrives after it was read.
    void closeAppends();
    bool appendsClosed() const;

    // failureCount := totalItems - successCount.
    void setFailureCountFromCounters();

    // A copy of packageBody.
    std::string packageBody() const;
    // Rewrites packageBody in place under the run lock (description-link processing).
    void updatePackageBody(const std::function<void(std::string&)>& edit);

    // The package path of the next run ("" = the default, a new file in the desktop's package
    // folder) with packageFolder and packageName, derived together from it (core/package_path.h);
    // "" keeps the folder and name of the last path.
    void setPackagePath(std::string_view packagePath);
    std::string packagePath() const;
    std::string packageFolder() const;
    std::string packageName() const;

private:
    std::atomic<int> total{0};
    std::atomic<int> claimed{0};
    std::atomic<int> finished{0};
    std::atomic<int> itemsFinished{0};

    mutable std::mutex runLock;  // packageBody, successCount, failureCount, appendsOpen
    std::string body;
    int successes = 0;
    int failures = 0;
    bool appendsOpen = true;

    mutable std::mutex pathLock;
    std::string path;
    std::string folder;
    std::string name;
};

}  // namespace kopirel
