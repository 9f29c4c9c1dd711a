#include "platform/Foundation/KRFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace kr::fs {

namespace {

bool fail(Status* status, int code, const std::string& what) {
    if (status) {
        status->errorCode = code ? code : EIO;
        status->message = what + ": " + std::strerror(status->errorCode);
    }
    return false;
}

bool failErrno(Status* status, const std::string& what) { return fail(status, errno, what); }

FileType typeOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return FileType::Regular;
    case S_IFDIR: return FileType::Directory;
    case S_IFLNK: return FileType::SymbolicLink;
    case S_IFCHR: return FileType::CharacterSpecial;
    case S_IFBLK: return FileType::BlockSpecial;
    case S_IFSOCK: return FileType::Socket;
    case S_IFIFO: return FileType::FIFO;
    default: return FileType::Unknown;
    }
}

bool writeAll(int fd, const void* bytes, size_t length) {
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= size_t(n);
    }
    return true;
}

void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

mode_t currentUmask() {
    // umask can only be read by setting it; done once, before threads matter.
    static const mode_t mask = [] {
        mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

bool copyFileContents(const std::string& from, const std::string& to, const struct stat& st, Status* status) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return failErrno(status, "cannot open " + from);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return fail(status, e, "cannot create " + to);
    }
    char buf[1 << 16];
    bool ok = true;
    int e = 0;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false; e = errno;
            break;
        }
        if (n == 0) break;
        if (!writeAll(out, buf, size_t(n))) { ok = false; e = errno; break; }
    }
    if (ok && ::fchmod(out, st.st_mode & 07777) != 0) { ok = false; e = errno; }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (ok && ::futimens(out, times) != 0) { ok = false; e = errno; }
    ::close(in);
    if (::close(out) != 0 && ok) { ok = false; e = errno; }
    if (!ok) {
        ::unlink(to.c_str());
        return fail(status, e, "cannot copy " + from + " to " + to);
    }
    return true;
}

// An observed copy's state: whether an item was left out, and whether the
// observer stopped it (then nothing more is asked).
struct CopyRun {
    const CopyObserver* observer = nullptr;
    bool skipped = false;
    bool stopped = false;
};

bool copyRecursive(const std::string& from, const std::string& to, Status* status, int depth, CopyRun* run);

bool copyNode(const std::string& from, const std::string& to, Status* status, int depth, CopyRun* run) {
    if (depth > 256) return fail(status, ELOOP, "folder tree too deep at " + from);
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return failErrno(status, "cannot read " + from);
    if (S_ISLNK(st.st_mode)) {
        std::string target;
        if (!readSymbolicLink(from, target, status)) return false;
        if (::symlink(target.c_str(), to.c_str()) != 0) return failErrno(status, "cannot create link " + to);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(to.c_str(), 0700) != 0) return failErrno(status, "cannot create folder " + to);
        std::vector<std::string> names;
        if (!listDirectory(from, names, status)) return false;
        for (const std::string& n : names)
            if (!copyRecursive(joinPath(from, n), joinPath(to, n), status, depth + 1, run)) return false;
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return failErrno(status, "cannot set permissions of " + to);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, 0);
        return true;
    }
    if (S_ISREG(st.st_mode)) return copyFileContents(from, to, st, status);
    return fail(status, ENOTSUP, "cannot copy special file " + from);
}

// One item and what it holds. A failure an observer lets pass leaves the item
// out; one it stops (or any without an observer) ends the whole copy.
bool copyRecursive(const std::string& from, const std::string& to, Status* status, int depth, CopyRun* run) {
    const CopyObserver* observer = run ? run->observer : nullptr;
    if (observer && observer->willCopy) observer->willCopy(from);
    if (copyNode(from, to, status, depth, run)) return true;
    if (!run || run->stopped) return false;
    if (observer && observer->proceedAfterError && observer->proceedAfterError(*status, from)) {
        run->skipped = true;
        return true;
    }
    run->stopped = true;
    return false;
}

// The names of an open folder without "." and "..", sorted; closes it.
void readNames(DIR* d, std::vector<std::string>& names) {
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
}

bool isSingleName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::mutex gHookLock;
std::function<void(int, const std::string&)> gBetweenCheckAndUse;

void runBetweenCheckAndUse(int folder, const std::string& name) {
    std::function<void(int, const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(gHookLock);
        hook = gBetweenCheckAndUse;
    }
    if (hook) hook(folder, name);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool removeAt(int folder, const std::string& name, Status* status, const std::function<void(bool)>& beforeEach,
              int depth) {
    if (depth > 256) return fail(status, ELOOP, "folder tree too deep at " + name);
    if (!isSingleName(name)) return fail(status, EINVAL, "cannot remove \"" + name + "\"");
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failErrno(status, "cannot remove " + name);
    if (S_ISDIR(st.st_mode)) {
        runBetweenCheckAndUse(folder, name);
        FileDescriptor inner = openFolderAt(folder, name);
        // Swapped for something else since the check: that is removed itself.
        if (inner || (errno != ELOOP && errno != ENOTDIR)) {
            if (!inner) return failErrno(status, "cannot remove " + name);
            std::vector<std::string> names;
            bool ok = listDirectoryAt(inner.get(), names, status);
            for (const std::string& n : names) ok = removeAt(inner.get(), n, status, beforeEach, depth + 1) && ok;
            if (beforeEach) beforeEach(true);
            if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) return failErrno(status, "cannot remove " + name);
            return ok;
        }
    }
    if (beforeEach) beforeEach(false);
    if (::unlinkat(folder, name.c_str(), 0) != 0) return failErrno(status, "cannot remove " + name);
    return true;
}

// The last component of path (trailing slashes dropped).
std::string lastComponent(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    size_t slash = path.rfind('/', end - 1);
    return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

}  // namespace

std::string parentPath(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (!b.empty() && b[0] == '/') return a.back() == '/' ? a + b.substr(1) : a + b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

bool attributes(const std::string& path, bool followLinks, Attributes& out, Status* status) {
    struct statx sx;
    int flags = AT_STATX_SYNC_AS_STAT | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
    unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(AT_FDCWD, path.c_str(), flags, mask, &sx) != 0) return failErrno(status, "cannot read attributes of " + path);
    out = Attributes{};
    out.type = typeOf(sx.stx_mode);
    out.size = sx.stx_size;
    out.inode = sx.stx_ino;
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.permissions = sx.stx_mode & 07777;
    out.ownerID = sx.stx_uid;
    out.groupID = sx.stx_gid;
    out.linkCount = sx.stx_nlink;
    out.modificationTime = double(sx.stx_mtime.tv_sec) + sx.stx_mtime.tv_nsec / 1e9;
    if (sx.stx_mask & STATX_BTIME) {
        out.hasBirthTime = true;
        out.birthTime = double(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec / 1e9;
    }
    struct passwd pw, *pwp = nullptr;
    struct group gr, *grp = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(out.ownerID, &pw, buf.data(), buf.size(), &pwp) == 0 && pwp) out.ownerName = pwp->pw_name;
    if (::getgrgid_r(out.groupID, &gr, buf.data(), buf.size(), &grp) == 0 && grp) out.groupName = grp->gr_name;
    return true;
}

bool exists(const std::string& path, bool* isDirectory) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool setPermissions(const std::string& path, uint32_t mode, Status* status) {
    if (::chmod(path.c_str(), mode & 07777) != 0) return failErrno(status, "cannot set permissions of " + path);
    return true;
}

bool setModificationTime(const std::string& path, double unixTime, Status* status) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    double whole = std::floor(unixTime);
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = static_cast<long>(std::lround((unixTime - whole) * 1e9));
    if (times[1].tv_nsec >= 1000000000L) { times[1].tv_sec += 1; times[1].tv_nsec -= 1000000000L; }
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return failErrno(status, "cannot set the date of " + path);
    return true;
}

bool fileSystemAttributes(const std::string& path, FileSystemAttributes& out, Status* status) {
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0) return failErrno(status, "cannot read the file system of " + path);
    struct stat st;
    out = FileSystemAttributes{};
    out.size = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    out.freeSize = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    out.nodes = vfs.f_files;
    out.freeNodes = vfs.f_favail;
    if (::stat(path.c_str(), &st) == 0) out.fileSystemNumber = st.st_dev;
    return true;
}

bool createDirectory(const std::string& path, bool intermediates, uint32_t mode, Status* status) {
    if (path.empty()) return fail(status, ENOENT, "cannot create a folder with an empty path");
    if (::mkdir(path.c_str(), mode) == 0) return true;
    int e = errno;
    if (e == EEXIST) {
        bool isDir = false;
        if (intermediates && exists(path, &isDir) && isDir) return true;
        return fail(status, EEXIST, "cannot create folder " + path);
    }
    if (e == ENOENT && intermediates) {
        std::string parent = parentPath(path);
        if (parent == path || parent == "." || parent == "/") return fail(status, e, "cannot create folder " + path);
        if (!createDirectory(parent, true, mode, status)) return false;
        if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
            bool isDir = false;
            if (exists(path, &isDir) && isDir) return true;
            return fail(status, EEXIST, "cannot create folder " + path);
        }
        return failErrno(status, "cannot create folder " + path);
    }
    return fail(status, e, "cannot create folder " + path);
}

bool listDirectory(const std::string& path, std::vector<std::string>& names, Status* status) {
    names.clear();
    DIR* d = ::opendir(path.c_str());
    if (!d) return failErrno(status, "cannot list " + path);
    readNames(d, names);
    return true;
}

namespace {

bool copyItemRun(const std::string& from, const std::string& to, Status* status, CopyRun* run) {
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return fail(status, EEXIST, "cannot copy to " + to);
    // Copying a folder into itself would never end.
    if (to.size() > from.size() && to.compare(0, from.size(), from) == 0 && to[from.size()] == '/')
        return fail(status, EINVAL, "cannot copy " + from + " into itself");
    if (!copyRecursive(from, to, status, 0, run)) {
        Status ignored;
        if (::lstat(to.c_str(), &st) == 0) removeItem(to, &ignored);
        return false;
    }
    return !run || !run->skipped;
}

}  // namespace

bool copyItem(const std::string& from, const std::string& to, Status* status) {
    return copyItemRun(from, to, status, nullptr);
}

bool copyItem(const std::string& from, const std::string& to, const CopyObserver& observer, Status* status) {
    Status local;
    CopyRun run{&observer};
    return copyItemRun(from, to, status ? status : &local, &run);
}

// The rename itself refuses an existing destination, so that nothing that
// appears there between a check and the move is replaced. Across file
// systems the source goes only once its copy is found whole.
bool moveItem(const std::string& from, const std::string& to, Status* status) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return failErrno(status, "cannot move " + from);
    if (renameNoReplace(from, to)) return true;
    if (errno == EEXIST) return fail(status, EEXIST, "cannot move to " + to);
    if (errno != EXDEV) return failErrno(status, "cannot move " + from + " to " + to);
    if (!copyItem(from, to, status)) return false;
    if (!sameContents(from, to)) {
        Status ignored;
        removeItem(to, &ignored);
        return fail(status, EIO, "the copy of " + from + " differs from it; " + from + " stays");
    }
    return removeItem(from, status);
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    return renameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

bool renameNoReplaceAt(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName) {
    const char *f = fromName.c_str(), *t = toName.c_str();
    if (::renameat2(fromFolder, f, toFolder, t, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system refuses the flag. A file (or link) gets its second name
    // by a hard link, which never replaces, and then loses the first.
    struct stat st;
    if (::fstatat(fromFolder, f, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(fromFolder, f, toFolder, t, 0) != 0) return false;
        return ::unlinkat(fromFolder, f, 0) == 0;
    }
    // A folder cannot be linked: the rename refuses a file or a folder that is
    // not empty, and only an empty folder appearing after this check is lost.
    if (::fstatat(toFolder, t, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    return ::renameat(fromFolder, f, toFolder, t) == 0;
}

bool removeItem(const std::string& path, Status* status) {
    const std::string name = lastComponent(path);
    if (!isSingleName(name)) return fail(status, EINVAL, "cannot remove " + path);
    FileDescriptor folder = openFolder(parentPath(path));
    if (!folder) return failErrno(status, "cannot remove " + path);
    return removeItemAt(folder.get(), name, status);
}

FileDescriptor::~FileDescriptor() {
    if (mFd >= 0) ::close(mFd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (mFd >= 0) ::close(mFd);
        mFd = other.mFd;
        other.mFd = -1;
    }
    return *this;
}

FileDescriptor openFolder(const std::string& path) {
    return FileDescriptor(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor openFolderAt(int folder, const std::string& name) {
    if (!isSingleName(name)) {
        errno = EINVAL;
        return FileDescriptor();
    }
    return FileDescriptor(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool folderIsInside(int folder, int root) {
    struct stat rootStat, here;
    if (::fstat(root, &rootStat) != 0) return false;
    FileDescriptor current(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; current && depth < 4096; ++depth) {
        if (::fstat(current.get(), &here) != 0) return false;
        if (sameFile(here, rootStat)) return true;
        FileDescriptor up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat above;
        if (!up || ::fstat(up.get(), &above) != 0 || sameFile(above, here)) return false;  // the top
        current = std::move(up);
    }
    return false;
}

FileDescriptor openParentInside(const std::string& path, int root, std::string& name) {
    name = lastComponent(path);
    if (!isSingleName(name)) {
        errno = EINVAL;
        return FileDescriptor();
    }
    FileDescriptor parent = openFolder(parentPath(path));
    if (parent && !folderIsInside(parent.get(), root)) {
        errno = EPERM;
        return FileDescriptor();
    }
    return parent;
}

bool parentIsInside(const std::string& path, const std::string& root) {
    FileDescriptor rootFolder = openFolder(root);
    std::string name;
    return rootFolder && openParentInside(path, rootFolder.get(), name);
}

bool regularFileExistsAt(int folder, const std::string& name) {
    if (!isSingleName(name)) return false;
    FileDescriptor file(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    return file && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode);
}

bool regularFileExists(const std::string& path) {
    FileDescriptor folder = openFolder(parentPath(path));
    return folder && regularFileExistsAt(folder.get(), lastComponent(path));
}

bool listDirectoryAt(int folder, std::vector<std::string>& names, Status* status) {
    names.clear();
    // A description of its own, so that no other reader's position is moved.
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
        int e = errno;
        if (fd >= 0) ::close(fd);
        return fail(status, e, "cannot list a folder");
    }
    readNames(d, names);
    return true;
}

bool removeItemAt(int folder, const std::string& name, Status* status, const std::function<void(bool)>& beforeEach) {
    return removeAt(folder, name, status, beforeEach, 0);
}

namespace testing {
void setBetweenCheckAndUse(std::function<void(int folder, const std::string& name)> hook) {
    std::lock_guard<std::mutex> lock(gHookLock);
    gBetweenCheckAndUse = std::move(hook);
}
}  // namespace testing

bool createSymbolicLink(const std::string& path, const std::string& destination, Status* status) {
    if (::symlink(destination.c_str(), path.c_str()) != 0) return failErrno(status, "cannot create link " + path);
    return true;
}

bool readSymbolicLink(const std::string& path, std::string& destination, Status* status) {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return failErrno(status, "cannot read link " + path);
        if (size_t(n) < buf.size()) {
            destination.assign(buf.data(), size_t(n));
            return true;
        }
        buf.resize(buf.size() * 2);
    }
}

namespace {
// Reads the whole file into `contents` (a std::string or a byte vector).
template <class Buffer>
bool readWholeFile(const std::string& path, Buffer& contents, Status* status) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failErrno(status, "cannot open " + path);
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(status, EISDIR, "cannot read " + path);
    }
    contents.clear();
    if (known && S_ISREG(st.st_mode) && st.st_size > 0) contents.reserve(size_t(st.st_size));
    // Read as the buffer's own element type: appended as one block copy.
    typename Buffer::value_type buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return fail(status, e, "cannot read " + path);
        }
        if (n == 0) break;
        contents.insert(contents.end(), buf, buf + n);
    }
    ::close(fd);
    return true;
}
}  // namespace

bool readFile(const std::string& path, std::string& contents, Status* status) {
    return readWholeFile(path, contents, status);
}

bool readFile(const std::string& path, std::vector<uint8_t>& contents, Status* status) {
    return readWholeFile(path, contents, status);
}

bool writeFileAtomically(const std::string& path, const void* bytes, size_t length, Status* status) {
    if (path.empty() || path.back() == '/') return fail(status, EINVAL, "cannot write to " + path);
    std::string dir = parentPath(path);
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string temp = joinPath(dir, "." + name + ".tmp-XXXXXX");
    std::vector<char> tmpl(temp.begin(), temp.end());
    tmpl.push_back('\0');
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return failErrno(status, "cannot create a temporary file for " + path);
    temp.assign(tmpl.data());
    struct stat st;
    mode_t mode = (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? (st.st_mode & 07777)
                                                                          : (0666 & ~currentUmask());
    bool ok = writeAll(fd, bytes, length) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int e = errno;
    if (::close(fd) != 0 && ok) { ok = false; e = errno; }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) { ok = false; e = errno; }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(status, e, "cannot write " + path);
    }
    syncDirectory(dir);
    return true;
}

bool writeFile(const std::string& path, const void* bytes, size_t length, Status* status) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failErrno(status, "cannot open " + path);
    bool ok = writeAll(fd, bytes, length);
    int e = errno;
    if (::close(fd) != 0 && ok) { ok = false; e = errno; }
    if (!ok) return fail(status, e, "cannot write " + path);
    return true;
}

bool makeTemporaryDirectory(const std::string& parent, const std::string& prefix, std::string& path, Status* status) {
    std::string t = joinPath(parent, prefix + "XXXXXX");
    std::vector<char> tmpl(t.begin(), t.end());
    tmpl.push_back('\0');
    if (!::mkdtemp(tmpl.data())) return failErrno(status, "cannot create a temporary folder in " + parent);
    path.assign(tmpl.data());
    return true;
}

std::string currentDirectory() {
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return buf.data();
        if (errno != ERANGE) return std::string();
        buf.resize(buf.size() * 2);
    }
}

bool changeCurrentDirectory(const std::string& path, Status* status) {
    if (::chdir(path.c_str()) != 0) return failErrno(status, "cannot change to " + path);
    return true;
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    struct passwd pw, *pwp = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &pwp) == 0 && pwp && pwp->pw_dir) return pwp->pw_dir;
    return "/";
}

std::string temporaryDirectory() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = (t && *t) ? t : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string userName() {
    struct passwd pw, *pwp = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &pwp) == 0 && pwp) return pwp->pw_name;
    const char* u = std::getenv("USER");
    return u ? u : "";
}

namespace {
constexpr off_t kBytesComparedUpTo = 1 << 20;

bool sameFileBytes(const std::string& a, const std::string& b) {
    std::string x, y;
    return readFile(a, x) && readFile(b, y) && x == y;
}

bool sameItemBelow(const std::string& a, const std::string& b, int depth) {
    struct stat sa, sb;
    if (depth > 256 || ::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0 ||
        (sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT))
        return false;
    if (S_ISREG(sa.st_mode))
        return sa.st_size == sb.st_size && (sa.st_size > kBytesComparedUpTo || sameFileBytes(a, b));
    if (S_ISLNK(sa.st_mode)) {
        std::string ta, tb;
        return readSymbolicLink(a, ta) && readSymbolicLink(b, tb) && ta == tb;
    }
    if (!S_ISDIR(sa.st_mode)) return false;
    std::vector<std::string> na, nb;
    if (!listDirectory(a, na) || !listDirectory(b, nb) || na != nb) return false;
    for (const std::string& n : na)
        if (!sameItemBelow(joinPath(a, n), joinPath(b, n), depth + 1)) return false;
    return true;
}

}  // namespace

bool sameContents(const std::string& a, const std::string& b) { return sameItemBelow(a, b, 0); }

}  // namespace kr::fs
