// The one object through which the import's workers touch the disk: four
// permission queues (reading originals, writing into the library, downloading
// from devices, writing cache data) so that they do not all hit the disks at
// once; whole-file reads and writes; and the disk questions of the space
// checks.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSString.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/statvfs.h>
#include <sys/types.h>

class ImportImage;
class ImportResource;
class ReadAheadTask;
class WriteTask;

// One admitted job; handed back to the queue that admitted it.
class ImportJob {
public:
    explicit ImportJob(const Ref<NSString> &path) : mPath(path) {}
    Ref<NSString> path() const { return mPath; }

private:
    Ref<NSString> mPath;
};
using ImportJobRef = std::shared_ptr<ImportJob>;

// The system calls the I/O goes through; tests put their own in.
struct ImportIOSystem {
    std::function<ssize_t(int fd, void *buffer, size_t length)> read;
    std::function<ssize_t(int fd, const void *buffer, size_t length)> write;
    std::function<int(const char *path, struct statvfs *out)> statvfs;
};

class ImportIO : public NSObject {
    KR_DECLARE_CLASS(ImportIO, NSObject)
public:
    // Outcomes of the writes.
    static constexpr int kWriteOK = 0;
    static constexpr int kWriteFailed = 2;
    static constexpr int kAliasOK = 0;
    static constexpr int kAliasFailed = 1;

    ImportIO();
    static Ref<ImportIO> sharedImportIO();

    // ---- Permission queues: reads two at a time, the others one at a time.
    ImportJobRef waitForReadPermFromPath(const Ref<NSString> &path);
    ImportJobRef waitForWritePermToPath(const Ref<NSString> &path);
    ImportJobRef waitForDownloadPermToPath(const Ref<NSString> &path);
    ImportJobRef waitForCachePermToPath(const Ref<NSString> &path);
    void finishedReadJob(const ImportJobRef &job);
    void finishedWriteJob(const ImportJobRef &job);
    void finishedDownloadJob(const ImportJobRef &job);
    void finishedCacheJob(const ImportJobRef &job);

    // ---- Reads: the whole file, or nil (the handle form also for an empty
    // file). A link is never followed. With avoidGlobalCache the pages read
    // are dropped from the system's cache.
    Ref<NSData> syncHandleReadForFile(const Ref<NSString> &path, int32_t key, bool avoidGlobalCache,
                                      bool useReadAhead);
    Ref<NSData> syncDataReadForFile(const Ref<NSString> &path, int32_t key, bool avoidGlobalCache,
                                    bool useReadAhead);

    // ---- Writes to a unique path next to the wished one (handed back in
    // actualPath). 0 when every byte is in place; 2 otherwise, and then the
    // partial file is removed.
    int syncWriteForBytes(const uint8_t *bytes, uint64_t size, const Ref<NSString> &toFile,
                          Ref<NSString> *actualPath, int32_t key, bool avoidGlobalCache);
    // A copy of the file at source (never through a link).
    int syncWriteForFile(const Ref<NSString> &source, const Ref<NSString> &toFile, Ref<NSString> *actualPath,
                         int32_t key, bool avoidGlobalCache);

    // A locator file (see support/FileLocator.h) naming target, at a unique
    // path next to the wished one (handed back in actualPath). 0 when it is
    // written whole, 1 otherwise (nothing is left behind then).
    int syncCreateAliasFileForPath(const Ref<NSString> &target, const Ref<NSString> &atAliasPath,
                                   Ref<NSString> *actualPath);

    // The image as a file of the format (with its metadata when asked).
    int syncWriteForImportImage(ImportImage *image, const Ref<NSString> &toFile, Ref<NSString> *actualPath,
                                uint32_t withImageFormat, int32_t key, bool avoidGlobalCache, bool writeUserData);

    // ---- Writes on a thread of their own: a new task holding the arguments,
    // not started; the caller starts it, waits for it and destroys it.
    std::unique_ptr<WriteTask> asyncWriteForImportResource(ImportResource *resource, const Ref<NSString> &fromFile,
                                                           const Ref<NSString> &toFile, int32_t key,
                                                           bool avoidGlobalCache);
    std::unique_ptr<WriteTask> asyncWriteForFile(const Ref<NSString> &fromFile, const Ref<NSString> &toFile,
                                                 int32_t key, bool avoidGlobalCache);

    // ---- Read-ahead: one task at a time reads a list of files ahead of the
    // workers. Waiting takes the kept task (if any) out of its slot, waits
    // for its end and destroys it.
    void startReadAheadTask(const Ref<NSArray> &paths);
    void waitForAndFinisReadAheadTask();
    bool hasReadAheadTask();
    // Asks the system to bring a regular file's pages in, through the read
    // queue; answers its size, or -1 when it cannot be opened (a link is
    // refused).
    int64_t readAheadFile(const Ref<NSString> &path);

    // ---- Disk questions about the file system that holds path.
    static bool isRootDiskAtPath(const Ref<NSString> &path);
    // Free bytes for an ordinary user (blocks reserved for the super-user are
    // not free); the total size in diskSize. -1 and 0 on failure.
    static int64_t diskSpaceAvailableAtPath(const Ref<NSString> &path, int64_t *diskSize);
    static int64_t diskBlocksAvailableAtPath(const Ref<NSString> &path, int64_t *blockSize);
    static bool diskAtPathIsRemovable(const Ref<NSString> &path);

    // Tests replace the system calls; an empty member keeps the system's.
    static void setSystemForTesting(const ImportIOSystem &calls);

private:
    struct Queue {
        std::mutex lock;
        std::condition_variable cond;
        std::vector<ImportJobRef> jobs;
        size_t capacity = 1;
    };
    ImportJobRef admit(Queue &queue, const Ref<NSString> &path);
    void finish(Queue &queue, const ImportJobRef &job);
    Ref<NSData> readWhole(const Ref<NSString> &path, bool avoidGlobalCache, bool emptyIsNil);

    Queue mRead, mWrite, mDownload, mCache;
    ReadAheadTask *mReadAheadTask = nullptr;  // guarded by mRead.lock
};
