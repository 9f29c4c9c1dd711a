#include "Import/ImportIO.h"

#include "Import/ImportImage.h"
#include "Import/ImportTask.h"

#include "Utils/FilePath.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

KR_DEFINE_CLASS(ImportIO, NSObject)

namespace {

ImportIOSystem &system() {
    static ImportIOSystem calls;
    return calls;
}

ssize_t readSome(int fd, void *buffer, size_t length) {
    return system().read ? system().read(fd, buffer, length) : ::read(fd, buffer, length);
}

ssize_t writeSome(int fd, const void *buffer, size_t length) {
    return system().write ? system().write(fd, buffer, length) : ::write(fd, buffer, length);
}

int fileSystemStatus(const char *path, struct statvfs *out) {
    return system().statvfs ? system().statvfs(path, out) : ::statvfs(path, out);
}

// Linux moves at most about 2 GiB per call: every transfer is a loop.
constexpr size_t kMaxTransfer = size_t(1) << 30;

// Moves size bytes through `call` (a read or a write), however few each
// call takes; false at an error or an end before the last byte.
template <class Byte, class Call>
bool transferFully(int fd, Byte *at, uint64_t size, Call call) {
    while (size > 0) {
        ssize_t n = call(fd, at, size_t(std::min<uint64_t>(size, kMaxTransfer)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n, size -= uint64_t(n);
    }
    return true;
}

bool readFully(int fd, uint8_t *to, uint64_t size) { return transferFully(fd, to, size, readSome); }
bool writeFully(int fd, const uint8_t *from, uint64_t size) { return transferFully(fd, from, size, writeSome); }

void dropCachedPages(int fd) { posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }

// A new file at a unique path next to the wished one; never an existing
// file, never through a link.
int createUnique(const Ref<NSString> &wished, Ref<NSString> &actual) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        actual = FilePath::makeUniquePath(wished);
        if (!actual) return -1;
        int fd = ::open(actual->UTF8String().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes what `fill` produces into a new file; a failed or short write
// removes the partial file.
int writeNewFile(const Ref<NSString> &toFile, Ref<NSString> *actualPath, bool avoidGlobalCache,
                 const std::function<bool(int fd)> &fill) {
    Ref<NSString> actual;
    int fd = toFile ? createUnique(toFile, actual) : -1;
    if (actualPath) *actualPath = actual;
    if (fd < 0) return ImportIO::kWriteFailed;
    bool written = fill(fd);
    if (written && avoidGlobalCache) dropCachedPages(fd);
    if (::close(fd) != 0) written = false;
    if (!written) ::unlink(actual->UTF8String().c_str());
    return written ? ImportIO::kWriteOK : ImportIO::kWriteFailed;
}

struct OpenFile {
    int fd = -1;
    uint64_t size = 0;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// A regular file opened for reading; a link is refused.
bool openRegular(const Ref<NSString> &path, OpenFile &file) {
    if (!path) return false;
    file.fd = ::open(path->UTF8String().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file.size = uint64_t(st.st_size);
    return true;
}

}  // namespace

ImportIO::ImportIO() { mRead.capacity = 2; }

Ref<ImportIO> ImportIO::sharedImportIO() {
    static Ref<ImportIO> shared = makeRef<ImportIO>();
    return shared;
}

void ImportIO::setSystemForTesting(const ImportIOSystem &calls) { system() = calls; }

// ---- Permission queues ---------------------------------------------------------------

ImportJobRef ImportIO::admit(Queue &queue, const Ref<NSString> &path) {
    std::unique_lock<std::mutex> hold(queue.lock);
    queue.cond.wait(hold, [&] { return queue.jobs.size() < queue.capacity; });
    auto job = std::make_shared<ImportJob>(path);
    queue.jobs.push_back(job);
    return job;
}

void ImportIO::finish(Queue &queue, const ImportJobRef &job) {
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        std::erase(queue.jobs, job);
    }
    queue.cond.notify_one();
}

ImportJobRef ImportIO::waitForReadPermFromPath(const Ref<NSString> &path) { return admit(mRead, path); }
ImportJobRef ImportIO::waitForWritePermToPath(const Ref<NSString> &path) { return admit(mWrite, path); }
ImportJobRef ImportIO::waitForDownloadPermToPath(const Ref<NSString> &path) { return admit(mDownload, path); }
ImportJobRef ImportIO::waitForCachePermToPath(const Ref<NSString> &path) { return admit(mCache, path); }
void ImportIO::finishedReadJob(const ImportJobRef &job) { finish(mRead, job); }
void ImportIO::finishedWriteJob(const ImportJobRef &job) { finish(mWrite, job); }
void ImportIO::finishedDownloadJob(const ImportJobRef &job) { finish(mDownload, job); }
void ImportIO::finishedCacheJob(const ImportJobRef &job) { finish(mCache, job); }

// ---- Reads ---------------------------------------------------------------------------

Ref<NSData> ImportIO::readWhole(const Ref<NSString> &path, bool avoidGlobalCache, bool emptyIsNil) {
    auto job = waitForReadPermFromPath(path);
    Ref<NSData> data;
    OpenFile file;
    if (openRegular(path, file) && !(emptyIsNil && file.size == 0)) {
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(size_t(file.size));
        } catch (const std::bad_alloc &) {
            finishedReadJob(job);
            return nullptr;
        }
        if (readFully(file.fd, bytes.data(), file.size)) data = NSData::dataWithVector(std::move(bytes));
        if (avoidGlobalCache) dropCachedPages(file.fd);
    }
    finishedReadJob(job);
    return data;
}

Ref<NSData> ImportIO::syncHandleReadForFile(const Ref<NSString> &path, int32_t, bool avoidGlobalCache, bool) {
    return readWhole(path, avoidGlobalCache, true);
}

// With read-ahead the read queue's lock is passed once, so that a read-ahead
// start holding it goes first.
Ref<NSData> ImportIO::syncDataReadForFile(const Ref<NSString> &path, int32_t, bool avoidGlobalCache,
                                          bool useReadAhead) {
    if (useReadAhead) std::lock_guard<std::mutex> pass(mRead.lock);
    return readWhole(path, avoidGlobalCache, false);
}

// ---- Writes --------------------------------------------------------------------------

int ImportIO::syncWriteForBytes(const uint8_t *bytes, uint64_t size, const Ref<NSString> &toFile,
                                Ref<NSString> *actualPath, int32_t, bool avoidGlobalCache) {
    auto job = waitForWritePermToPath(toFile);
    int result = writeNewFile(toFile, actualPath, avoidGlobalCache,
                              [&](int fd) { return (bytes || size == 0) && writeFully(fd, bytes, size); });
    finishedWriteJob(job);
    return result;
}

// The unique name is taken first (an empty file); the encoded picture then
// replaces it in one rename.
int ImportIO::syncWriteForImportImage(ImportImage *image, const Ref<NSString> &toFile, Ref<NSString> *actualPath,
                                      uint32_t withImageFormat, int32_t, bool avoidGlobalCache, bool writeUserData) {
    auto job = waitForWritePermToPath(toFile);
    Ref<NSString> actual;
    int result = image ? writeNewFile(toFile, &actual, avoidGlobalCache, [](int) { return true; }) : kWriteFailed;
    if (result == kWriteOK && image->writeToFile(actual, withImageFormat, writeUserData)) {
        ::unlink(actual->UTF8String().c_str());
        result = kWriteFailed;
    }
    if (actualPath) *actualPath = result == kWriteOK ? actual : nullptr;
    finishedWriteJob(job);
    return result;
}

// The unique name is taken first (an empty file), then the locator replaces
// it in one rename.
int ImportIO::syncCreateAliasFileForPath(const Ref<NSString> &target, const Ref<NSString> &atAliasPath,
                                         Ref<NSString> *actualPath) {
    auto job = waitForWritePermToPath(atAliasPath);
    Ref<NSString> actual;
    int result = target ? writeNewFile(atAliasPath, &actual, false, [](int) { return true; }) : kWriteFailed;
    if (result == kWriteOK && !FilePath::createAliasFile(actual, target)) {
        ::unlink(actual->UTF8String().c_str());
        result = kWriteFailed;
    }
    if (actualPath) *actualPath = result == kWriteOK ? actual : nullptr;
    finishedWriteJob(job);
    return result == kWriteOK ? kAliasOK : kAliasFailed;
}

std::unique_ptr<WriteTask> ImportIO::asyncWriteForImportResource(ImportResource *resource,
                                                                 const Ref<NSString> &fromFile,
                                                                 const Ref<NSString> &toFile, int32_t key,
                                                                 bool avoidGlobalCache) {
    return std::make_unique<WriteTask>(resource, fromFile, toFile, key, avoidGlobalCache);
}

std::unique_ptr<WriteTask> ImportIO::asyncWriteForFile(const Ref<NSString> &fromFile, const Ref<NSString> &toFile,
                                                       int32_t key, bool avoidGlobalCache) {
    return std::make_unique<WriteTask>(fromFile, toFile, key, avoidGlobalCache);
}

int ImportIO::syncWriteForFile(const Ref<NSString> &source, const Ref<NSString> &toFile, Ref<NSString> *actualPath,
                               int32_t, bool avoidGlobalCache) {
    auto job = waitForWritePermToPath(toFile);
    OpenFile from;
    int result = kWriteFailed;
    if (openRegular(source, from)) {
        result = writeNewFile(toFile, actualPath, avoidGlobalCache, [&](int fd) {
            std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(std::max<uint64_t>(from.size, 1), 8u << 20)));
            for (uint64_t left = from.size; left > 0;) {
                size_t chunk = size_t(std::min<uint64_t>(left, buffer.size()));
                if (!readFully(from.fd, buffer.data(), chunk) || !writeFully(fd, buffer.data(), chunk)) return false;
                left -= chunk;
            }
            return true;
        });
        if (avoidGlobalCache) dropCachedPages(from.fd);
    } else if (actualPath) {
        *actualPath = nullptr;
    }
    finishedWriteJob(job);
    return result;
}

// ---- Disk questions ------------------------------------------------------------------

bool ImportIO::isRootDiskAtPath(const Ref<NSString> &path) {
    static struct stat root;
    static const bool rootKnown = ::stat("/", &root) == 0;
    struct stat st;
    if (!rootKnown || !path || ::stat(path->UTF8String().c_str(), &st) != 0) return true;
    return st.st_dev == root.st_dev;
}

int64_t ImportIO::diskSpaceAvailableAtPath(const Ref<NSString> &path, int64_t *diskSize) {
    struct statvfs fs;
    if (!path || fileSystemStatus(path->UTF8String().c_str(), &fs) != 0) {
        if (diskSize) *diskSize = 0;
        return -1;
    }
    if (diskSize) *diskSize = int64_t(fs.f_blocks) * int64_t(fs.f_frsize);
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

int64_t ImportIO::diskBlocksAvailableAtPath(const Ref<NSString> &path, int64_t *blockSize) {
    struct statvfs fs;
    if (!path || fileSystemStatus(path->UTF8String().c_str(), &fs) != 0) return -1;
    if (blockSize) *blockSize = int64_t(fs.f_frsize);
    return int64_t(fs.f_bavail);
}

// The block device a file system comes from says whether its medium is
// removable; a partition answers for its whole disk.
bool ImportIO::diskAtPathIsRemovable(const Ref<NSString> &path) {
    struct stat st;
    if (!path || ::stat(path->UTF8String().c_str(), &st) != 0) return false;
    std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    char resolved[PATH_MAX];
    if (!::realpath(device.c_str(), resolved)) return false;
    std::string folder = resolved;
    if (::access((folder + "/partition").c_str(), F_OK) == 0) folder = folder.substr(0, folder.rfind('/'));
    std::ifstream flag(folder + "/removable");
    int removable = 0;
    return flag >> removable && removable == 1;
}

// ---- Read-ahead ----------------------------------------------------------------------

void ImportIO::startReadAheadTask(const Ref<NSArray> &paths) {
    auto *task = new ReadAheadTask(paths);
    ReadAheadTask *previous;
    {
        std::lock_guard<std::mutex> guard(mRead.lock);
        previous = std::exchange(mReadAheadTask, task);
        task->start();
    }
    // A task still kept is stopped and finished before its place is taken.
    if (previous) {
        previous->stop();
        previous->waitUntilDone();
        previous->release();
    }
}

// The task reads through the read queue, whose lock guards the slot: the
// wait happens outside it.
void ImportIO::waitForAndFinisReadAheadTask() {
    ReadAheadTask *task;
    {
        std::lock_guard<std::mutex> guard(mRead.lock);
        task = std::exchange(mReadAheadTask, nullptr);
    }
    if (!task) return;
    task->waitUntilDone();
    task->release();
}

bool ImportIO::hasReadAheadTask() {
    std::lock_guard<std::mutex> guard(mRead.lock);
    return mReadAheadTask != nullptr;
}

int64_t ImportIO::readAheadFile(const Ref<NSString> &path) {
    auto job = waitForReadPermFromPath(path);
    OpenFile file;
    int64_t size = -1;
    if (openRegular(path, file)) {
        ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_WILLNEED);
        size = int64_t(file.size);
    }
    finishedReadJob(job);
    return size;
}
