// How much import work runs at once: the number of worker threads, the load
// budget they share (large RAW files weigh more than small JPEG files), and
// the free-space limits checked before an import starts.
#pragma once
#include "platform/Foundation/NSString.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

// Workers for a machine: one per processor plus one per 512 MB above the
// first 1024 MB, at most 7.
int32_t ImportWorkerCount(uint32_t processors, uint64_t megabytes);
// This machine's count, worked out once per process.
int32_t ImportThreadLoad();
// The load units the workers may hold at once.
int32_t ImportLoadBudget(int32_t workers);

// The load of one photo: RAW by its size (3 to 6), TIFF-like 2, others 1; a
// movie takes none.
int32_t ImportLoadWeight(uint32_t format, bool isRaw, bool isMovie, uint64_t fileSize);

// The shared budget: a request waits until it fits (or nothing is loaded),
// waiting requests served strictly in arrival order.
class ImportTaskLoad {
public:
    explicit ImportTaskLoad(int32_t budget) : mBudget(budget) {}
    void requestTaskLoad(int32_t load, int32_t key);
    void releaseTaskLoad(int32_t load, int32_t key);
    int32_t taskLoad() const;
    size_t waitingCount() const;

private:
    bool fits(int32_t load) const { return mTaskLoad < 1 || mTaskLoad + load <= mBudget; }

    const int32_t mBudget;
    int32_t mTaskLoad = 0;
    std::deque<int32_t> mTaskLoadQueue;  // waiting keys, oldest first
    mutable std::recursive_mutex mTaskLoadLock;
    std::condition_variable_any mTaskLoadCond;  // broadcast when load is given back
};

// The space limits of an import: below `warn` free bytes the user is asked,
// below `fail` the import is refused; `pass` skips both tests.
struct ImportSpaceLimits {
    bool pass = false;
    int64_t warn = 0;
    int64_t fail = 0;
};
ImportSpaceLimits ImportDiskSpaceLimits(int64_t freeBytes, int64_t totalBytes, bool startupDisk, bool copy);
// The free-space check: asks or refuses with an alert; true when the import
// may go on.
bool ImportCheckDiskSpace(int64_t freeBytes, int64_t totalBytes, bool startupDisk, bool copy);
// The same for the disk that holds the library at root.
bool ImportCheckDiskSpaceAtPath(const Ref<NSString> &root, bool copy);
