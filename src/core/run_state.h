#pragma once
// The shared state of one download run.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kopirel {

// Worker threads per run.
inline constexpr int kWorkerCount = 5;
// Most rows one run accepts (counted before the rows without id are removed).
inline constexpr int kMaxRowsPerRun = 1000;

class FileWriter;

// The shared state of one download run. Appending a CSV row and counting the success happen
// together under the run lock; the run's WorkerCrew (core/worker_crew.h) hands out the rows.
//
// The package body (the CSV rows, quote markers still in place) is kept in a temporary file
// beside the package file, not in memory: a run holds one row at a time however large its items'
// descriptions are. openPackageBody makes it, dropPackageBody removes it.
class RunState {
public:
    // Resets the counters for a new run of `totalItems` rows and reopens appends. The output paths
    // and the package body are kept.
    void reset(int totalItems);

    int totalItems() const { return total.load(); }
    int successCount() const;
    int failureCount() const;
    // Items a worker has finished with, whether they got a row or not (the windows' progress).
    int finishedItems() const { return itemsFinished.load(); }
    void countFinishedItem() { itemsFinished.fetch_add(1); }

    // Starts an empty package body in a temporary file beside `packageFile` ("name.kopirel-tmpPID-N",
    // which a clean-up of a dead process's leftovers removes); false when it cannot be made.
    bool openPackageBody(const std::filesystem::path& packageFile);
    // Removes the package body (after the package was written, or a stop that writes none).
    void dropPackageBody();

    // Appends one CSV row to the package body and counts a success, as one step under the run
    // lock. False (nothing appended, nothing counted) once appends were closed by closeAppends(),
    // without a body, or when the row could not be written.
    bool appendRowAndCountSuccess(std::string_view csvRow);
    // After this no append succeeds until the next reset; a stop that writes the package calls it
    // so that packageBody holds only whole rows and no row arrives after it was read.
    void closeAppends();
    bool appendsClosed() const;

    // failureCount := totalItems - successCount.
    void setFailureCountFromCounters();

    // Hands the rows of the package body to `row` in order, each with its "\r\n", one at a time;
    // stops when `row` returns false. True when every row was read and taken. Call it only when
    // no worker appends any more.
    bool readPackageBody(const std::function<bool(std::string_view row)>& row) const;
    // Rewrites every row of the package body through `edit` (description-link processing) into a
    // new body that then takes the old one's place. When that fails the body is dropped, so the
    // package is not written with rows the edit missed. Call it only when no worker appends any
    // more.
    bool updatePackageBody(const std::function<void(std::string& row)>& edit);

    // The package path of the next run ("" = the default, a new file in the desktop's package
    // folder) with packageFolder and packageName, derived together from it (core/package_path.h);
    // "" keeps the folder and name of the last path.
    void setPackagePath(std::string_view packagePath);
    std::string packagePath() const;
    std::string packageFolder() const;
    std::string packageName() const;

    // A package path the seller agreed to replace (the window's save dialog asks before it
    // returns a file that exists; the console's --overwrite). A run refuses a package file that
    // exists unless its path is this one; takePackageOverwrite uses the agreement up, so the next
    // run on that path asks again.
    void allowPackageOverwrite(std::string packagePath);
    bool takePackageOverwrite(std::string_view packagePath);

private:
    std::atomic<int> total{0};
    std::atomic<int> itemsFinished{0};

    mutable std::mutex runLock;        // body, successCount, failureCount, appendsOpen
    std::shared_ptr<FileWriter> body;  // shared with a reader, so a drop never pulls it away
    int successes = 0;
    int failures = 0;
    bool appendsOpen = true;

    mutable std::mutex pathLock;
    std::string path;
    std::string folder;
    std::string name;
    std::string overwriteAllowed;
};

}  // namespace kopirel
