#include "Backup/UpgradeFiles.h"

#include "Utils/KRFaultSteps.h"
#include "platform/Foundation/NSString.h"
#include "Utils/FilePath.h"
#include "platform/Foundation/KRFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace UpgradeFiles {

namespace {
bool writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool syncPath(const std::string &path, bool folder)
{
    int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string parentOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
// A new file gets the permissions (without execute bits, unless `mask` keeps
// them) and the group of its folder.
void takeFolderPermissions(int fd, int folder, mode_t mask = 0666)
{
    struct stat dir, file;
    if (::fstat(folder, &dir) != 0 || ::fstat(fd, &file) != 0)
        return;
    if ((file.st_mode & 0777) != (dir.st_mode & mask))
        (void)::fchmod(fd, dir.st_mode & mask);
    if (file.st_gid != dir.st_gid)
        (void)::fchown(fd, uid_t(-1), dir.st_gid);
}
}  // namespace

std::string join(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::string> entriesOf(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent *e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
bool readAll(int fd, std::string &bytes, size_t limit)
{
    bytes.clear();
    if (fd < 0)
        return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + size_t(n) > limit) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buf, size_t(n));
    }
    ::close(fd);
    return ok;
}

// The folder that holds path and the last component of path.
kr::fs::FileDescriptor openParent(const std::string &path, std::string &name)
{
    const size_t slash = path.find_last_of('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return kr::fs::openFolder(parentOf(path));
}
}  // namespace

bool readFile(const std::string &path, std::string &bytes, size_t limit)
{
    return readAll(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW), bytes, limit);
}

bool readFileAt(int folder, const std::string &name, std::string &bytes, size_t limit)
{
    return readAll(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW), bytes, limit);
}

namespace {
constexpr const char kUnfinishedSuffix[] = ".krtmp";
}

bool writeFileAtomically(const std::string &path, const std::string &bytes, bool flush)
{
    std::string name;
    kr::fs::FileDescriptor folder = openParent(path, name);
    return folder && writeFileAtomicallyAt(folder.get(), name, bytes, flush);
}

bool writeFileAtomicallyAt(int folder, const std::string &name, const std::string &bytes, bool flush)
{
    const std::string temp = name + kUnfinishedSuffix;
    KRFaultStep("write file");
    // Always a new file: one left by a write cut short goes first (never
    // written through, whatever it is). Removed only when there, as a
    // removal locks the folder.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::openat(folder, temp.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST && ::unlinkat(folder, temp.c_str(), 0) == 0)
        fd = ::openat(folder, temp.c_str(), flags, 0666);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes) && (!flush || ::fsync(fd) == 0);
    takeFolderPermissions(fd, folder);
    ok = ::close(fd) == 0 && ok;
    KRFaultStep("rename file into place");
    if (!ok || ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        return false;
    }
    return !flush || ::fsync(folder) == 0;
}

bool writeNewFile(const std::string &path, const std::string &bytes)
{
    std::string name;
    kr::fs::FileDescriptor folder = openParent(path, name);
    return folder && writeNewFileAt(folder.get(), name, bytes);
}

bool writeNewFileAt(int folder, const std::string &name, const std::string &bytes)
{
    KRFaultStep("write file");
    int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes);
    takeFolderPermissions(fd, folder);
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlinkat(folder, name.c_str(), 0);  // no short file from a failed write
    return ok;
}

namespace {
// The names in `folder`, each with whether it may be a folder: false only
// when the listing says the item is something else (a file system that does
// not tell answers true), so that a walk need not look at every file.
std::vector<std::pair<std::string, bool>> entriesAt(int folder)
{
    std::vector<std::pair<std::string, bool>> entries;
    // A description of its own: no other reader's position moves.
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0)
            ::close(fd);
        return entries;
    }
    while (const struct dirent *e = ::readdir(listing))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            entries.emplace_back(e->d_name, e->d_type == DT_DIR || e->d_type == DT_UNKNOWN);
    ::closedir(listing);
    return entries;
}

bool removeUnfinishedWritesAt(int folder)
{
    bool ok = true;
    const size_t suffix = sizeof kUnfinishedSuffix - 1;
    for (const auto &[name, mayBeFolder] : entriesAt(folder)) {
        if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kUnfinishedSuffix) == 0) {
            ok = removeTreeAt(folder, name) && ok;
            continue;
        }
        // Only folders are walked (opening never follows a link); the
        // listing tells most files apart without a look at each.
        if (!mayBeFolder)
            continue;
        kr::fs::FileDescriptor inner = kr::fs::openFolderAt(folder, name);
        ok = (inner ? removeUnfinishedWritesAt(inner.get()) : errno == ELOOP || errno == ENOTDIR) && ok;
    }
    return ok;
}
}  // namespace

bool removeUnfinishedWrites(const std::string &path)
{
    kr::fs::FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return true;
    return removeUnfinishedWritesAt(folder.get());
}

bool syncFileSystem(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

bool syncFolder(const std::string &path) { return syncPath(path, true); }

// Long enough for writes to gather between runs when there is little to
// take, short beside a run that has much.
constexpr std::chrono::milliseconds kFlushPause{5};

RepeatedFlush::RepeatedFlush(std::function<void()> flush) : mStopped(std::make_shared<std::atomic<bool>>(false))
{
    std::thread([stopped = mStopped, flush = std::move(flush)] {
        while (!stopped->load()) {
            flush();
            std::this_thread::sleep_for(kFlushPause);
        }
    }).detach();
}

RepeatedFlush::RepeatedFlush(const std::string &path) : RepeatedFlush([path] { syncFileSystem(path); }) {}

RepeatedFlush::~RepeatedFlush() { mStopped->store(true); }

bool removeTree(const std::string &path)
{
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return false;
    const std::string trimmed = path.substr(0, end + 1);
    const size_t slash = trimmed.find_last_of('/');
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    kr::fs::FileDescriptor folder = kr::fs::openFolder(parentOf(trimmed));
    struct stat st;
    if (!folder || ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return removeTreeAt(folder.get(), name);
}

bool removeTreeAt(int folder, const std::string &name)
{
    kr::fs::Status status;
    const bool ok = kr::fs::removeItemAt(folder, name, &status,
                                         [](bool isFolder) { KRFaultStep(isFolder ? "remove folder" : "remove file"); });
    return ok || status.errorCode == ENOENT;
}

bool renameNoReplace(const std::string &from, const std::string &to)
{
    KRFaultStep("rename");
    return kr::fs::renameNoReplace(from, to);
}

bool renameNoReplaceAt(int fromFolder, const std::string &fromName, int toFolder, const std::string &toName)
{
    KRFaultStep("rename");
    return kr::fs::renameNoReplaceAt(fromFolder, fromName, toFolder, toName);
}

bool makeFolder(const std::string &path)
{
    if (isDirectory(path))
        return true;
    KRFaultStep("make folder");
    if (::mkdir(path.c_str(), 0777) != 0)
        return false;
    FilePath::copyParentPermissionsForPath(NSString::stringWithUTF8String(path));
    return true;
}

namespace {
// A folder name inside the open folder; one made meanwhile by another thread counts.
bool makeFolderAt(int folder, const std::string &name)
{
    KRFaultStep("make folder");
    return ::mkdirat(folder, name.c_str(), 0777) == 0 || errno == EEXIST;
}
}  // namespace

kr::fs::FileDescriptor openFolderBelow(int root, const std::string &relative, bool make)
{
    kr::fs::FileDescriptor folder(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t start = 0; folder && start < relative.size();) {
        const size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string name = relative.substr(start, slash - start);
        start = slash + 1;
        kr::fs::FileDescriptor next = kr::fs::openFolderAt(folder.get(), name);
        // Made meanwhile by another thread: there it is.
        if (!next && errno == ENOENT && make && makeFolderAt(folder.get(), name)) {
            next = kr::fs::openFolderAt(folder.get(), name);
            if (next)
                takeFolderPermissions(next.get(), folder.get(), 0777);
        }
        folder = std::move(next);
    }
    return folder;
}

namespace {
// path with runs of slashes made one and no slash at its end (as the path
// strings that name library files are made).
std::string singleSlashes(const std::string &path)
{
    std::string out;
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The open folder that holds path below root, and the file's name; invalid
// (errno set) when path is not below root or a folder is missing or not one.
kr::fs::FileDescriptor folderBelow(const std::string &root, const std::string &path, bool make, std::string &name)
{
    const std::string top = singleSlashes(root), file = singleSlashes(path);
    const std::string prefix = top == "/" ? top : top + "/";
    const std::string relative = file.compare(0, prefix.size(), prefix) == 0 ? file.substr(prefix.size()) : "";
    if (!isPlainRelativePath(relative)) {
        errno = EINVAL;
        return kr::fs::FileDescriptor();
    }
    const size_t slash = relative.find_last_of('/');
    name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const kr::fs::FileDescriptor folder = kr::fs::openFolder(top);
    if (!folder)
        return kr::fs::FileDescriptor();
    return openFolderBelow(folder.get(), slash == std::string::npos ? "" : relative.substr(0, slash), make);
}
}  // namespace

bool writeFileBelow(const std::string &root, const std::string &path, const std::string &bytes, bool flush)
{
    std::string name;
    const kr::fs::FileDescriptor folder = folderBelow(root, path, true, name);
    return folder && writeFileAtomicallyAt(folder.get(), name, bytes, flush);
}

bool removeFileBelow(const std::string &root, const std::string &path)
{
    std::string name;
    const kr::fs::FileDescriptor folder = folderBelow(root, path, false, name);
    if (!folder)
        return errno == ENOENT || errno == ENOTDIR;
    KRFaultStep("remove file");
    return ::unlinkat(folder.get(), name.c_str(), 0) == 0 || errno == ENOENT;
}

bool isPlainRelativePath(const std::string &path)
{
    if (path.empty() || path[0] == '/' || path.back() == '/')
        return false;
    if (path.find('\n') != std::string::npos || path.find('\r') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

bool parentIsInside(const std::string &path, const std::string &root) { return kr::fs::parentIsInside(path, root); }

}  // namespace UpgradeFiles
