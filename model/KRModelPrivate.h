// Helpers shared by the model's sources (not for other folders).
#pragma once

#include "Utils/KRLogger.h"

#include "platform/Foundation/KRClock.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One diagnostic line through the logger (domain "Model").
#define KR_MODEL_LOG(format, ...) \
    KRLoggerLog("Model"_ns, "Model"_ns, 3, __FILE__, __LINE__, NSSTR(format) __VA_OPT__(, ) __VA_ARGS__)

// The present as an absolute time (seconds since 2001-01-01 GMT).
inline double KRModelNow() { return KRClock::current().now(); }

// A file's modification date as an absolute time; 0 when the file has none.
double KRFileModificationDate(const Ref<NSString> &path, bool traverseLink);

// A record setter's answer: 1 stored (changed), 0 unchanged or refused, -1 failed.
inline bool KRStored(int result) { return result == 1; }

#include "model/KRLibraryStore.h"

// A read transaction of a store around a scope (nothing without a store).
struct KRReadTransaction {
    KRLibraryStore *db;
    explicit KRReadTransaction(KRLibraryStore *d) : db(d) {
        if (db) db->beginTransaction();
    }
    ~KRReadTransaction() {
        if (db) db->endTransaction();
    }
    KRReadTransaction(const KRReadTransaction &) = delete;
    KRReadTransaction &operator=(const KRReadTransaction &) = delete;
};

// Flushes a finished file to disk before it replaces another.
inline bool KRSyncFile(const Ref<NSString> &path) {
    int fd = path ? open(path->UTF8String().c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Flushes the folder that holds path, so that a rename in it is on disk.
inline void KRSyncFolderOf(const Ref<NSString> &path) {
    auto folder = path ? path->stringByDeletingLastPathComponent() : nullptr;
    int fd = folder ? open(folder->UTF8String().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The entries first .. first+count-1 of n (count < 0: all), cut at the end.
inline void KRClampRange(int32_t n, int32_t &first, int32_t &count) {
    if (count < 0) {
        first = 0;
        count = n;
    }
    first = std::clamp(first, 0, n);
    count = std::max(0, std::min(count, n - first));
}

#include "Utils/PhotoDate.h"

// Whether a photo date names a day (not the "unknown" extremes or NaN).
inline bool KRPhotoDateIsKnown(PhotoDate date) { return date > -1e7 && date < 1e7; }
// The date itself when known, else now: photos without a date are filed by today.
inline PhotoDate KRPhotoDateOrNow(PhotoDate date) { return KRPhotoDateIsKnown(date) ? date : PhotoDateNow(); }
// The calendar date of a known photo date in the zone (nil for an unknown date).
inline Ref<NSCalendarDate> KRCalendarDateOf(PhotoDate date, const Ref<NSTimeZone> &zone) {
    return KRPhotoDateIsKnown(date) ? PhotoDateToCalendarDate(date, zone) : nullptr;
}

// Whether a regular file (not a folder or device) is at path; links are followed.
inline bool KRIsRegularFile(const Ref<NSString> &path) {
    struct stat st;
    return path && stat(path->UTF8String().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
