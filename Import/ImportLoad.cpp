#include "Import/ImportLoad.h"

#include "DB/DBAlert.h"
#include "Import/ImportIO.h"
#include "Utils/KRLogger.h"
#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/SupportBase.h"
#include "support/Threads.h"

#include <algorithm>
#include <cmath>

int32_t ImportWorkerCount(uint32_t processors, uint64_t megabytes) {
    uint64_t n = processors;
    if (megabytes > 1024) n += (megabytes - 1024) / 512;
    return int32_t(std::min<uint64_t>(n, 7));
}

int32_t ImportThreadLoad() {
    static const int32_t count = [] {
        int32_t n = ImportWorkerCount(GetProcessorCount(), PreferenceKeys::megsOfPhysicalMemory());
        KRLoggerLog("Import"_ns, "Threads"_ns, 3, __FILE__, __LINE__, "Import thread count %d"_ns, n);
        return n;
    }();
    return count;
}

int32_t ImportLoadBudget(int32_t workers) { return workers + workers / 2; }

int32_t ImportLoadWeight(uint32_t format, bool isRaw, bool isMovie, uint64_t fileSize) {
    if (isMovie) return 0;
    if (isRaw) {
        static const uint64_t kSteps[] = {20971520, 31457280, 41943040};  // 20, 30 and 40 MiB
        int32_t weight = 3;
        for (uint64_t step : kSteps)
            if (fileSize > step) ++weight;
        return weight;
    }
    const bool tiffLike = format == FourCC("TIFF") || format == FourCC("BMPf") || format == FourCC("jp2 ") ||
                          format == FourCC("JP2 ");
    return tiffLike ? 2 : 1;
}

// ---- The shared budget ---------------------------------------------------------------

void ImportTaskLoad::requestTaskLoad(int32_t load, int32_t key) {
    std::unique_lock<std::recursive_mutex> hold(mTaskLoadLock);
    if (mTaskLoadQueue.empty() && fits(load)) {
        mTaskLoad += load;
        return;
    }
    mTaskLoadQueue.push_back(key);
    mTaskLoadCond.wait(hold, [&] { return mTaskLoadQueue.front() == key && fits(load); });
    mTaskLoadQueue.pop_front();
    mTaskLoad += load;
    mTaskLoadCond.notify_all();  // the next in line may fit too
}

void ImportTaskLoad::releaseTaskLoad(int32_t load, int32_t) {
    {
        std::lock_guard<std::recursive_mutex> hold(mTaskLoadLock);
        mTaskLoad -= load;
    }
    mTaskLoadCond.notify_all();
}

int32_t ImportTaskLoad::taskLoad() const {
    std::lock_guard<std::recursive_mutex> hold(mTaskLoadLock);
    return mTaskLoad;
}

size_t ImportTaskLoad::waitingCount() const {
    std::lock_guard<std::recursive_mutex> hold(mTaskLoadLock);
    return mTaskLoadQueue.size();
}

// ---- Free space ----------------------------------------------------------------------

ImportSpaceLimits ImportDiskSpaceLimits(int64_t freeBytes, int64_t totalBytes, bool startupDisk, bool copy) {
    ImportSpaceLimits limits{false, 2147483648LL, 1073741824LL};
    if (startupDisk) {
        double ratio = double(freeBytes) / double(totalBytes);
        if (std::isnan(ratio) || ratio >= 0.15) return ImportSpaceLimits{true, 0, 0};
        limits = ImportSpaceLimits{false, 3221225472LL, 2147483648LL};
    }
    if (!copy) limits.warn /= 3, limits.fail /= 3;
    return limits;
}

bool ImportCheckDiskSpaceAtPath(const Ref<NSString> &root, bool copy) {
    int64_t total = 0;
    int64_t freeBytes = ImportIO::diskSpaceAvailableAtPath(root, &total);
    return ImportCheckDiskSpace(freeBytes, total, ImportIO::isRootDiskAtPath(root), copy);
}

bool ImportCheckDiskSpace(int64_t freeBytes, int64_t totalBytes, bool startupDisk, bool copy) {
    ImportSpaceLimits limits = ImportDiskSpaceLimits(freeBytes, totalBytes, startupDisk, copy);
    if (limits.pass) return true;
    if (freeBytes < limits.warn &&
        NSUserDefaults::standardUserDefaults()->boolForKey("WarnLowDiskSpaceDuringImport"_ns))
        return DBRunAlert("ImportDiskSpaceWarningTitle", "ImportDiskSpaceWarningMessage", {"No", "Yes"}) == 1;
    if (freeBytes < limits.fail) {
        DBRunAlert("ImportDiskSpaceFailureTitle", "ImportDiskSpaceFailureMessage", {"OK"});
        return false;
    }
    return true;
}
