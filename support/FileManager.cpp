#include "support/FileManager.h"

#include "platform/Foundation/KRUTF.h"
#include "support/FileLocator.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSString.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kSecondsFrom1904To1970 = 2082844800;
constexpr std::size_t kMaxResourceFork = 16 * 1024 * 1024;  // what the classic resource map can address

struct Fork {
    std::string path;
    bool resource = false;
    int fd = -1;                 // data fork
    std::vector<uint8_t> bytes;  // resource fork
    bool dirty = false;
    uint64_t position = 0;
    int8_t permission = 0;
};

std::mutex gForkMutex;
std::map<int16_t, Fork> gForks;
int16_t gNextRefNum = 1;
std::map<int16_t, std::string> gVolumes;  // volume number -> a path on it
std::map<std::pair<int16_t, int32_t>, std::string> gSpecFolders;  // (volume, folder id) -> its path
constexpr int32_t kRootParentID = 1;

OSStatus Errno() { return PosixErrorToOSStatus(errno); }

int16_t VolumeNumber(dev_t device) { return int16_t(-1 - int(device % 30000)); }

uint32_t ClassicLocalDate(time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return uint32_t(int64_t(t) + local.tm_gmtoff + kSecondsFrom1904To1970);
}

time_t FromClassicLocalDate(uint32_t d) {
    time_t guess = time_t(int64_t(d) - kSecondsFrom1904To1970);
    std::tm local{};
    localtime_r(&guess, &local);
    return guess - local.tm_gmtoff;
}

ssize_t ResourceForkSize(const std::string &path) {
    ssize_t n = getxattr(path.c_str(), kResourceForkAttribute, nullptr, 0);
    return n < 0 ? 0 : n;
}

bool IsVolumeRoot(const std::string &path, const struct stat &st) {
    if (path == "/") return true;
    struct stat parent;
    std::string up = path + "/..";
    return stat(up.c_str(), &parent) == 0 && (parent.st_dev != st.st_dev || parent.st_ino == st.st_ino);
}

Fork *FindFork(int16_t refNum) {
    auto found = gForks.find(refNum);
    return found == gForks.end() ? nullptr : &found->second;
}

OSStatus WriteBackResourceFork(Fork &f) {
    if (!f.dirty) return 0;
    if (setxattr(f.path.c_str(), kResourceForkAttribute, f.bytes.data(), f.bytes.size(), 0) != 0) return Errno();
    f.dirty = false;
    return 0;
}

WorkerPool *ForkPool() {
    static WorkerPool *pool = [] {
        WorkerPool *p = nullptr;
        WorkerPoolCreate(0, 0, 2, 5000, &p);
        return p;
    }();
    return pool;
}

enum { kAsyncRead, kAsyncWrite, kAsyncPosition };

void RunAsync(void *refCon) {
    auto *block = static_cast<ForkParamBlock *>(refCon);
    uint32_t actual = 0;
    OSStatus err;
    if (block->kind == kAsyncRead) {
        if (block->noCache) {
            std::lock_guard<std::mutex> guard(gForkMutex);
            if (Fork *f = FindFork(block->refNum); f && f->fd >= 0)
                posix_fadvise(f->fd, 0, 0, POSIX_FADV_DONTNEED);
        }
        err = ForkRead(block->refNum, block->buffer, block->count, &actual);
    } else if (block->kind == kAsyncWrite) {
        err = ForkWrite(block->refNum, block->buffer, block->count, &actual);
    } else {
        err = ForkSetPosition(block->refNum, block->offset);
    }
    block->completion = {err, block->buffer, block->count, (err && err != supEOFErr) ? 0 : actual};
    if (block->callback) block->callback(&block->completion, block->userData);
}

OSStatus PostAsync(ForkParamBlock *block, int16_t refNum, int kind, void *buffer, uint32_t count, uint64_t offset,
                   ForkCompletionProc callback, void *userData, bool noCache) {
    if (!block || !refNum) return supParamErr;
    std::memset(block, 0, sizeof *block);
    block->refNum = refNum;
    block->kind = kind;
    block->buffer = buffer;
    block->count = count;
    block->offset = offset;
    block->noCache = noCache;
    block->callback = callback;
    block->userData = userData;
    block->item.proc = RunAsync;
    block->item.refCon = block;
    WorkerPool *pool = ForkPool();
    return pool ? WorkerPoolPostItem(pool, &block->item) : supMemFullErr;
}

}  // namespace

OSStatus FSRefMakePath(const char *path, FSRef *outRef) {
    if (!path || !outRef) return supParamErr;
    struct stat st;
    if (lstat(path, &st) != 0) return errno == ENOENT ? kFileNotFoundErr : Errno();
    *outRef = {path, st.st_dev, st.st_ino};
    return 0;
}

FSRef *FSRefCopy(const FSRef *ref, FSRef *out) {
    if (!ref || !out) return nullptr;
    *out = *ref;
    return out;
}

namespace {

// A classic name and the file system's: "/" and ":" trade places.
std::string SwapSeparators(std::string name, char from, char to) {
    for (char &c : name)
        if (c == from) c = to;
    return name;
}

}  // namespace

FSSpec *FSRefToFSSpec(const FSRef *ref, FSSpec *out) {
    if (!ref || !out) return nullptr;
    std::memset(out, 0, sizeof *out);
    char real[PATH_MAX];
    struct stat st, folderStat;
    if (!realpath(ref->path.c_str(), real) || stat(real, &st) != 0) return nullptr;
    std::string path = real, folder = path, name;
    bool root = S_ISDIR(st.st_mode) && IsVolumeRoot(path, st);
    if (!root) {
        std::size_t slash = path.find_last_of('/');
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = SwapSeparators(path.substr(slash + 1), ':', '/');
    }
    auto roman = name.empty() ? NSData::data()
                              : NSString::stringWithUTF8String(name)->dataUsingEncoding(NSMacOSRomanStringEncoding);
    if (!roman || roman->length() > 63 || stat(folder.c_str(), &folderStat) != 0) return nullptr;
    int16_t volume = VolumeNumber(st.st_dev);  // locals: the record's fields are not aligned
    int32_t folderID = root ? kRootParentID : int32_t(uint32_t(folderStat.st_ino));
    out->vRefNum = volume;
    out->parID = folderID;
    out->name[0] = uint8_t(roman->length());
    if (roman->length()) std::memcpy(out->name + 1, roman->bytes(), roman->length());
    std::lock_guard<std::mutex> guard(gForkMutex);
    gSpecFolders[{volume, folderID}] = folder;
    gVolumes.emplace(volume, folder);
    return out;
}

FSRef *FSSpecToFSRef(const FSSpec *spec, FSRef *out) {
    if (!spec || !out) return nullptr;
    *out = FSRef();
    std::string folder;
    const int16_t volume = spec->vRefNum;
    const int32_t folderID = spec->parID;
    {
        std::lock_guard<std::mutex> guard(gForkMutex);
        auto found = gSpecFolders.find({volume, folderID});
        if (found == gSpecFolders.end()) return nullptr;
        folder = found->second;
    }
    struct stat st;  // still the same folder?
    if (stat(folder.c_str(), &st) != 0 || VolumeNumber(st.st_dev) != volume ||
        (folderID != kRootParentID && int32_t(uint32_t(st.st_ino)) != folderID))
        return nullptr;
    uint8_t length = std::min<uint8_t>(spec->name[0], 63);
    std::string path = folder;
    if (length) {
        auto name = NSString::stringWithBytes(spec->name + 1, length, NSMacOSRomanStringEncoding);
        if (!name) return nullptr;
        std::string leaf = SwapSeparators(name->UTF8String(), '/', ':');
        if (leaf == "." || leaf == "..") return nullptr;
        path = folder == "/" ? "/" + leaf : folder + "/" + leaf;
    }
    return FSRefMakePath(path.c_str(), out) == 0 ? out : (*out = FSRef(), nullptr);
}

OSStatus FSRefGetFileInfo(const FSRef *ref, CatalogFileInfo *outInfo, std::string *outName) {
    if (!ref) return supParamErr;
    struct stat st;
    if (lstat(ref->path.c_str(), &st) != 0) return errno == ENOENT ? kFileNotFoundErr : Errno();
    if (outName) {
        std::size_t slash = ref->path.find_last_of('/');
        *outName = slash == std::string::npos ? ref->path : ref->path.substr(slash + 1);
    }
    if (!outInfo) return 0;
    std::memset(outInfo, 0, sizeof *outInfo);
    outInfo->isFolder = S_ISDIR(st.st_mode);
    outInfo->isVolumeRoot = outInfo->isFolder && IsVolumeRoot(ref->path, st);
    outInfo->locked = !(st.st_mode & S_IWUSR);
    outInfo->creationDate = ClassicLocalDate(st.st_ctime);
    outInfo->modificationDate = ClassicLocalDate(st.st_mtime);
    outInfo->volume = FSRefGetVolume(ref);
    outInfo->nodeID = uint32_t(st.st_ino);
    if (!outInfo->isFolder) {
        outInfo->dataLength = uint64_t(st.st_size);
        outInfo->resourceLength = uint64_t(ResourceForkSize(ref->path));
    }
    return 0;
}

OSStatus FSRefSetFileInfo(const FSRef *ref, const CatalogFileInfo *info) {
    if (!ref || !info) return supParamErr;
    timespec times[2] = {{0, UTIME_OMIT}, {FromClassicLocalDate(info->modificationDate), 0}};
    return utimensat(AT_FDCWD, ref->path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Errno();
}

int16_t FSRefGetVolume(const FSRef *ref) {
    struct stat st;
    if (!ref || lstat(ref->path.c_str(), &st) != 0) return kNoVolumeErr;
    int16_t volume = VolumeNumber(st.st_dev);
    std::lock_guard<std::mutex> guard(gForkMutex);
    gVolumes.emplace(volume, ref->path);
    return volume;
}

OSStatus FSRefMakeChild(const FSRef *folder, const uint16_t *name, uint32_t nameLength, FSRef *outRef,
                        CatalogFileInfo *outInfo) {
    if (!folder || (!name && nameLength)) return supParamErr;
    struct stat st;
    if (stat(folder->path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return supParamErr;
    std::string child = kr::utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(name), nameLength));
    if (child.empty() || child.find('/') != std::string::npos || child == "." || child == "..") return supParamErr;
    FSRef made;
    OSStatus err = FSRefMakePath((folder->path + "/" + child).c_str(), &made);
    if (err) return err;
    if (outRef) *outRef = made;
    return outInfo ? FSRefGetFileInfo(&made, outInfo, nullptr) : 0;
}

OSStatus FSRefResolveAlias(const FSRef *alias, FSRef *outResolved, bool, bool *outIsFolder) {
    if (!alias || !outResolved) return supParamErr;
    struct stat st;
    if (stat(alias->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is no alias
        *outResolved = *alias;
        if (outIsFolder) *outIsFolder = true;
        return 0;
    }
    // Symbolic links and our locator files stand for aliases; both chains are followed.
    std::string target = alias->path;
    if (FileLocatorIsFile(target) && !FileLocatorFollow(alias->path, &target)) return kFileNotFoundErr;
    char resolved[PATH_MAX];
    if (!realpath(target.c_str(), resolved)) return errno == ENOENT ? kFileNotFoundErr : Errno();
    OSStatus err = FSRefMakePath(resolved, outResolved);
    if (!err && outIsFolder) *outIsFolder = stat(resolved, &st) == 0 && S_ISDIR(st.st_mode);
    return err;
}

OSStatus SafeFSNewAlias(const FSRef *, const FSRef *target, FileLocator *outAlias) {
    if (!target || !outAlias) return supParamErr;
    return FileLocatorForPath(target->path, outAlias) ? 0 : kFileNotFoundErr;
}

OSStatus FSGetForkFileRef(int16_t refNum, FSRef *outRef) {
    if (!outRef) return supParamErr;
    *outRef = FSRef();
    std::string path;
    {
        std::lock_guard<std::mutex> guard(gForkMutex);
        Fork *f = FindFork(refNum);
        if (!f) return supParamErr;
        path = f->path;
    }
    return FSRefMakePath(path.c_str(), outRef);
}

bool VolumeHasFileIDs(int16_t) { return true; }  // every Linux file system has inode numbers

OSStatus ForkOpen(const FSRef *ref, uint32_t forkKind, int8_t permission, int16_t *outRefNum) {
    if (!outRefNum) return supParamErr;
    *outRefNum = 0;
    if (!ref || (forkKind != kDataForkKind && forkKind != kResourceForkKind)) return supParamErr;
    Fork fork;
    fork.path = ref->path;
    fork.permission = permission;
    if (forkKind == kDataForkKind) {
        int flags = (permission & kForkWrite) ? ((permission & kForkRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
        fork.fd = open(ref->path.c_str(), flags | O_CLOEXEC);
        if (fork.fd < 0) return errno == ENOENT ? kFileNotFoundErr : Errno();
    } else {
        fork.resource = true;
        ssize_t n = getxattr(ref->path.c_str(), kResourceForkAttribute, nullptr, 0);
        if (n < 0 && errno == ENOENT && access(ref->path.c_str(), F_OK) != 0) return kFileNotFoundErr;
        if (n < 0 && !(permission & kForkWrite)) return kNoForkErr;
        if (n > ssize_t(kMaxResourceFork)) return supMemFullErr;
        if (n > 0) {
            fork.bytes.resize(std::size_t(n));
            n = getxattr(ref->path.c_str(), kResourceForkAttribute, fork.bytes.data(), fork.bytes.size());
            if (n < 0) return Errno();
            fork.bytes.resize(std::size_t(n));
        }
    }
    std::lock_guard<std::mutex> guard(gForkMutex);
    while (gForks.count(gNextRefNum) || gNextRefNum <= 0) gNextRefNum = int16_t(gNextRefNum <= 0 ? 1 : gNextRefNum + 1);
    *outRefNum = gNextRefNum++;
    gForks.emplace(*outRefNum, std::move(fork));
    return 0;
}

OSStatus ForkClose(int16_t refNum) {
    if (!refNum) return 0;
    std::lock_guard<std::mutex> guard(gForkMutex);
    Fork *f = FindFork(refNum);
    if (!f) return supParamErr;
    OSStatus err = f->resource ? WriteBackResourceFork(*f) : (fsync(f->fd) == 0 || errno == EINVAL ? 0 : Errno());
    if (f->fd >= 0) close(f->fd);
    gForks.erase(refNum);
    return err;
}

OSStatus ForkGetSize(int16_t refNum, uint64_t *outSize) {
    if (!refNum || !outSize) return supParamErr;
    std::lock_guard<std::mutex> guard(gForkMutex);
    Fork *f = FindFork(refNum);
    if (!f) return supParamErr;
    if (f->resource) {
        *outSize = f->bytes.size();
        return 0;
    }
    struct stat st;
    if (fstat(f->fd, &st) != 0) return Errno();
    *outSize = uint64_t(st.st_size);
    return 0;
}

OSStatus ForkGetPosition(int16_t refNum, uint64_t *outPosition) {
    if (!refNum || !outPosition) return supParamErr;
    std::lock_guard<std::mutex> guard(gForkMutex);
    Fork *f = FindFork(refNum);
    if (!f) return supParamErr;
    *outPosition = f->position;
    return 0;
}

OSStatus ForkSetSize(int16_t refNum, uint64_t size) {
    std::lock_guard<std::mutex> guard(gForkMutex);
    Fork *f = FindFork(refNum);
    if (!f) return supParamErr;
    if (!(f->permission & kForkWrite)) return supWritePermErr;
    if (f->resource) {
        if (size > kMaxResourceFork) return supMemFullErr;
        f->bytes.resize(std::size_t(size));
        f->dirty = true;
        return 0;
    }
    return ftruncate(f->fd, off_t(size)) == 0 ? 0 : Errno();
}

OSStatus ForkSetPosition(int16_t refNum, uint64_t position) {
    std::lock_guard<std::mutex> guard(gForkMutex);
    Fork *f = FindFork(refNum);
    if (!f) return supParamErr;
    f->position = position;
    return 0;
}

OSStatus ForkRead(int16_t refNum, void *buffer, uint32_t count, uint32_t *outActual) {
    if (outActual) *outActual = 0;
    if (!buffer && count) return supParamErr;
    std::lock_guard<std::mutex> guard(gForkMutex);
    Fork *f = FindFork(refNum);
    if (!f) return supParamErr;
    uint64_t n;
    if (f->resource) {
        n = f->position >= f->bytes.size() ? 0 : std::min<uint64_t>(count, f->bytes.size() - f->position);
        if (n) std::memcpy(buffer, f->bytes.data() + f->position, n);
    } else {
        ssize_t got = pread(f->fd, buffer, count, off_t(f->position));
        if (got < 0) return Errno();
        n = uint64_t(got);
    }
    f->position += n;
    if (outActual) *outActual = uint32_t(n);
    return n < count ? supEOFErr : 0;
}

OSStatus ForkWrite(int16_t refNum, const void *buffer, uint32_t count, uint32_t *outActual) {
    if (outActual) *outActual = 0;
    if (!buffer && count) return supParamErr;
    std::lock_guard<std::mutex> guard(gForkMutex);
    Fork *f = FindFork(refNum);
    if (!f) return supParamErr;
    if (!(f->permission & kForkWrite)) return supWritePermErr;
    if (f->resource) {
        if (f->position + count > kMaxResourceFork) return supMemFullErr;
        if (f->bytes.size() < f->position + count) f->bytes.resize(std::size_t(f->position + count));
        std::memcpy(f->bytes.data() + f->position, buffer, count);
        f->dirty = true;
        // Written through at once, so that a refusing file system fails the write itself.
        OSStatus err = WriteBackResourceFork(*f);
        if (err) return err;
    } else {
        ssize_t put = pwrite(f->fd, buffer, count, off_t(f->position));
        if (put < 0) return Errno();
        if (uint32_t(put) < count) {
            f->position += uint64_t(put);
            if (outActual) *outActual = uint32_t(put);
            return supShortWriteErr;
        }
    }
    f->position += count;
    if (outActual) *outActual = count;
    return 0;
}

OSStatus ForkReadAsync(int16_t refNum, void *buffer, uint32_t count, ForkParamBlock *block,
                       ForkCompletionProc callback, void *userData, bool noCache) {
    return PostAsync(block, refNum, kAsyncRead, buffer, count, 0, callback, userData, noCache);
}

OSStatus ForkWriteAsync(int16_t refNum, const void *buffer, uint32_t count, ForkParamBlock *block,
                        ForkCompletionProc callback, void *userData, bool noCache) {
    return PostAsync(block, refNum, kAsyncWrite, const_cast<void *>(buffer), count, 0, callback, userData, noCache);
}

OSStatus ForkSetPositionAsync(int16_t refNum, uint64_t offset, ForkParamBlock *block, ForkCompletionProc callback,
                              void *userData) {
    return PostAsync(block, refNum, kAsyncPosition, nullptr, 0, offset, callback, userData, false);
}

OSStatus VolumeFlushForRef(const FSRef *ref) {
    if (!ref) return supParamErr;
    int fd = open(ref->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Errno();
    OSStatus err = syncfs(fd) == 0 ? 0 : Errno();
    close(fd);
    return err;
}

OSStatus VolumeFlushAsync(int16_t volume) {
    std::string path;
    {
        std::lock_guard<std::mutex> guard(gForkMutex);
        auto found = gVolumes.find(volume);
        if (found == gVolumes.end()) return kNoVolumeErr;
        path = found->second;
    }
    // The block frees itself when the flush has run.
    struct FlushBlock {
        WorkItem item;
        FSRef ref;
    };
    auto *block = new (std::nothrow) FlushBlock{{}, {path, 0, 0}};
    if (!block) return supMemFullErr;
    block->item.refCon = block;
    block->item.proc = [](void *refCon) {
        auto *b = static_cast<FlushBlock *>(refCon);
        VolumeFlushForRef(&b->ref);
        delete b;
    };
    WorkerPool *pool = ForkPool();
    OSStatus err = pool ? WorkerPoolPostItem(pool, &block->item) : supMemFullErr;
    if (err) delete block;
    return err;
}

OSStatus FSDeleteObjectRemovingFolderMetadata(const FSRef *ref) {
    if (!ref) return supParamErr;
    const std::string &path = ref->path;
    if (remove(path.c_str()) == 0) return 0;
    OSStatus first = Errno();
    if (errno != ENOTEMPTY && errno != EEXIST) return first;
    DIR *dir = opendir(path.c_str());
    if (!dir) return first;
    std::vector<std::string> items;
    while (dirent *e = readdir(dir))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) items.push_back(e->d_name);
    closedir(dir);
    if (items.empty() || items.size() > 2) return first;
    for (auto &item : items)
        if (item != ".DS_Store" && item != "Icon\r") return first;
    for (auto &item : items)
        if (unlink((path + "/" + item).c_str()) != 0) return first;
    return rmdir(path.c_str()) == 0 ? 0 : Errno();
}
