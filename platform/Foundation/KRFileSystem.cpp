#include "platform/Foundation/KRFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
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
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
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

bool copyRecursive(const std::string& from, const std::string& to, Status* status, int depth) {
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
            if (!copyRecursive(joinPath(from, n), joinPath(to, n), status, depth + 1)) return false;
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return failErrno(status, "cannot set permissions of " + to);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, 0);
        return true;
    }
    if (S_ISREG(st.st_mode)) return copyFileContents(from, to, st, status);
    return fail(status, ENOTSUP, "cannot copy special file " + from);
}

bool removeRecursive(const std::string& path, Status* status, int depth) {
    if (depth > 256) return fail(status, ELOOP, "folder tree too deep at " + path);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return failErrno(status, "cannot remove " + path);
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        if (!listDirectory(path, names, status)) return false;
        for (const std::string& n : names)
            if (!removeRecursive(joinPath(path, n), status, depth + 1)) return false;
        if (::rmdir(path.c_str()) != 0) return failErrno(status, "cannot remove " + path);
        return true;
    }
    if (::unlink(path.c_str()) != 0) return failErrno(status, "cannot remove " + path);
    return true;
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
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

bool copyItem(const std::string& from, const std::string& to, Status* status) {
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return fail(status, EEXIST, "cannot copy to " + to);
    // Copying a folder into itself would never end.
    if (to.size() > from.size() && to.compare(0, from.size(), from) == 0 && to[from.size()] == '/')
        return fail(status, EINVAL, "cannot copy " + from + " into itself");
    if (!copyRecursive(from, to, status, 0)) {
        Status ignored;
        if (::lstat(to.c_str(), &st) == 0) removeItem(to, &ignored);
        return false;
    }
    return true;
}

// The rename itself refuses an existing destination, so that nothing that
// appears there between a check and the move is replaced.
bool moveItem(const std::string& from, const std::string& to, Status* status) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return failErrno(status, "cannot move " + from);
    if (renameNoReplace(from, to)) return true;
    if (errno == EEXIST) return fail(status, EEXIST, "cannot move to " + to);
    if (errno != EXDEV) return failErrno(status, "cannot move " + from + " to " + to);
    if (!copyItem(from, to, status)) return false;
    return removeItem(from, status);
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool removeItem(const std::string& path, Status* status) { return removeRecursive(path, status, 0); }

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
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(status, EISDIR, "cannot read " + path);
    }
    contents.clear();
    char buf[1 << 16];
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

}  // namespace kr::fs
