#include "Utils/PermissionUtils.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

extern char **environ;

namespace {

std::string fsPath(const Ref<NSString> &path) { return path ? path->fileSystemRepresentation() : std::string(); }

bool verbosePermissions()
{
    return NSUserDefaults::standardUserDefaults()->boolForKey("VerbosePermissions"_ns);
}

// The file system's immutable flag stands for the locked flag. A file system
// without flags has no locked entries.
bool readLockedFlag(const char *path, bool *locked, int *flags)
{
    *locked = false;
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int f = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &f) == 0) {
        *flags = f;
        *locked = (f & FS_IMMUTABLE_FL) != 0;
    }
    ::close(fd);
    return true;
}

bool clearLockedFlag(const char *path, int flags)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int f = flags & ~FS_IMMUTABLE_FL;
    bool ok = ::ioctl(fd, FS_IOC_SETFLAGS, &f) == 0;
    ::close(fd);
    return ok;
}

// Step of CheckFile: the locked flag. False when it stays set.
bool checkLocked(const char *path, bool fix, bool verbose)
{
    bool locked = false;
    int flags = 0;
    if (!readLockedFlag(path, &locked, &flags)) {
        // Another user's unreadable file cannot be opened; its access is
        // judged by the access test.
        if (errno == EACCES)
            return true;
        NSLog("Couldn't get catalog info on file %s", path);
        return false;
    }
    if (!locked)
        return true;
    if (!fix) {
        if (verbose)
            NSLog("Locked bit set for file %s", path);
        return false;
    }
    if (clearLockedFlag(path, flags)) {
        NSLog("Locked bit cleared on file %s", path);
        return true;
    }
    NSLog("Couldn't clear locked bit on file %s", path);
    return false;
}

// Step of CheckFile: the mode, set in check and fix alike on the user's own entries.
bool checkMode(const char *path, const struct stat &st, bool fix, bool readOnly, bool verbose)
{
    const mode_t wanted = KRWantedPermissionMode(st.st_mode, readOnly);
    const unsigned long wantedBits = wanted & 07777, oldBits = st.st_mode & 07777;
    if (wantedBits == oldBits)
        return true;
    const bool own = st.st_uid == ::geteuid() || ::geteuid() == 0;
    if (own && ::fchmodat(AT_FDCWD, path, wanted & 07777, 0) == 0) {
        if (fix)
            NSLog("Permission changed to %03lo on file %03lo %u %s", wantedBits, oldBits, unsigned(st.st_uid), path);
        else if (verbose)
            NSLog("Permissions were set to %03lo for file %03lo %u %s", wantedBits, oldBits, unsigned(st.st_uid), path);
        return true;
    }
    if (fix)
        NSLog("Couldn't set permission to %03lo on file %03lo %u %s", wantedBits, oldBits, unsigned(st.st_uid), path);
    else if (verbose)
        NSLog("Permissions should be %03lo for file %03lo %u %s", wantedBits, oldBits, unsigned(st.st_uid), path);
    return false;
}

// Step of CheckFile: the owner.
bool checkOwner(const char *path, const struct stat &st, bool fix, uid_t owner, bool verbose)
{
    if (owner == 0 || owner == st.st_uid)
        return true;
    const unsigned long mode = st.st_mode & 07777;
    if (!fix) {
        if (verbose)
            NSLog("Owner should be %u for file %03lo %u %s", unsigned(owner), mode, unsigned(st.st_uid), path);
        return false;
    }
    if (::lchown(path, owner, gid_t(-1)) == 0) {
        NSLog("Owner changed to %u on file %03lo %u %s", unsigned(owner), mode, unsigned(st.st_uid), path);
        return true;
    }
    NSLog("Couldn't set owner to %u on file %03lo %u %s", unsigned(owner), mode, unsigned(st.st_uid), path);
    return false;
}

// The access the library needs of an entry, tested as the running user.
bool hasLibraryAccess(const char *path, bool folder, bool readOnly)
{
    int mode = R_OK | (readOnly ? 0 : W_OK) | (folder ? X_OK : 0);
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0;
}

bool walkFolder(const std::string &folder, KRPermissionWalk &walk);

bool checkEntry(const std::string &path, unsigned char type, KRPermissionWalk &walk)
{
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return CheckFile(path.c_str(), walk.fix, walk.owner, false, walk.verbose);
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type != DT_REG && type != DT_DIR) {
        if (walk.verbose)
            NSLog("File %s skipped because it is of dirent.d_type=%d", path.c_str(), int(type));
        return true;
    }
    if (!CheckFile(path.c_str(), walk.fix, walk.owner, false, walk.verbose))
        return false;
    if (type != DT_DIR)
        return true;
    if (walk.verbose)
        NSLog("Entering directory %s", path.c_str());
    return walkFolder(path, walk);
}

bool walkFolder(const std::string &folder, KRPermissionWalk &walk)
{
    if (++walk.calls % 1024 == 0 && walk.progress)
        walk.progress->keepModalResponsive();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // A folder the user cannot open hides its entries: that is a problem.
        if (fd >= 0)
            ::close(fd);
        NSLog("Couldn't open directory %s", folder.c_str());
        return false;
    }
    bool ok = true;
    while (ok) {
        errno = 0;
        dirent *e = ::readdir(dir);
        if (!e) {
            ok = errno == 0;
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        ok = checkEntry(folder + "/" + name, e->d_type, walk);
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

mode_t KRWantedPermissionMode(mode_t mode, bool readOnly)
{
    const bool folder = S_ISDIR(mode);
    mode_t wanted = mode | (folder ? S_IRWXU : S_IRUSR);
    if (!readOnly)
        wanted |= S_IWUSR;
    if (S_ISREG(mode))
        wanted &= ~mode_t(0111);
    return wanted & ~mode_t(S_ISUID | S_ISGID | S_ISVTX);
}

bool CheckFile(const char *path, bool fix, uid_t owner, bool readOnly, bool verbose)
{
    struct stat st;
    if (::lstat(path, &st) != 0) {
        NSLog("Couldn't lstat file %s", path);
        return false;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        if (verbose)
            NSLog("Skipped file %03lo %u %s", (unsigned long)(st.st_mode & 07777), unsigned(st.st_uid), path);
        return true;
    }
    bool ok = checkLocked(path, fix, verbose);
    ok = checkMode(path, st, fix, readOnly, verbose) && ok;
    if (!checkOwner(path, st, fix, owner, verbose))
        return false;
    if (ok && !hasLibraryAccess(path, S_ISDIR(st.st_mode), readOnly)) {
        if (verbose)
            NSLog("No access to file %03lo %u %s", (unsigned long)(st.st_mode & 07777), unsigned(st.st_uid), path);
        return false;
    }
    return ok;
}

bool CheckDirectoryTree(const Ref<NSString> &folder, KRPermissionWalk &walk)
{
    return walkFolder(fsPath(folder), walk);
}

bool CheckLibraryPermissions(const Ref<NSString> &libraryPath, bool fix, KRPermissionProgress *progress)
{
    std::string path = fsPath(libraryPath);
    char resolved[PATH_MAX];
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), resolved))
        path = resolved;
    KRPermissionWalk walk;
    walk.progress = progress;
    walk.fix = fix;
    walk.owner = IsPathInHomeFolder(NSString::stringWithUTF8String(path)) ? ::getuid() : 0;
    walk.verbose = verbosePermissions();
    if (fix && ::geteuid() != 0)
        NSLog("You are not running as root.");
    if (walk.verbose)
        NSLog("%@ library at path %s", fix ? "Fixing"_ns : "Checking"_ns, path.c_str());
    bool ok = false;
    try {
        ok = CheckFile(path.c_str(), fix, walk.owner, false, walk.verbose) && walkFolder(path, walk);
    } catch (const NSException &) {
        NSLog("Exception while checking file permissions.");
        ok = false;
    }
    if (!ok)
        NSLog(fix ? "Repair not successful." : "File permissions errors detected.");
    else if (walk.verbose)
        NSLog(fix ? "Repair successful." : "No file permissions errors detected.");
    return ok;
}

int RunRepairTool(const std::vector<std::string> &launcher, const char *toolPath,
                  const std::vector<std::string> &arguments)
{
    std::vector<std::string> words = launcher;
    words.emplace_back(toolPath ? toolPath : "");
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return kKRRepairToolMissing;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return kKRRepairToolMissing;
    }
    int status = -1;
    char chunk[128];
    for (;;) {
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::fwrite(chunk, 1, size_t(n), stdout);
        status = chunk[n - 1] == '0' ? 0 : -1;
    }
    std::fflush(stdout);
    ::close(fds[0]);
    int exitStatus = 0;
    while (::waitpid(pid, &exitStatus, 0) < 0 && errno == EINTR) {
    }
    // pkexec answers 126 or 127 when it could not authorise or find the tool.
    if (status != 0 && WIFEXITED(exitStatus) && (WEXITSTATUS(exitStatus) == 126 || WEXITSTATUS(exitStatus) == 127))
        status = launcher.empty() ? status : kKRRepairToolMissing;
    if (status != 0)
        std::printf("Status: %ld\n", long(status));
    return status;
}

int RunRepairToolWithPrivileges(const char *toolPath, const std::vector<std::string> &arguments)
{
    if (::geteuid() == 0)
        return RunRepairTool({}, toolPath, arguments);
    return RunRepairTool({"pkexec"}, toolPath, arguments);
}

bool LibraryFolderIsAccessible(const Ref<NSString> &folder)
{
    const std::string path = fsPath(folder);
    const bool verbose = verbosePermissions();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        std::printf("Couldn't stat file %s\n", path.c_str());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (verbose)
            NSLog("Not a directory at path %s", path.c_str());
        return false;
    }
    bool locked = false;
    int flags = 0;
    if (!readLockedFlag(path.c_str(), &locked, &flags)) {
        NSLog("Couldn't get catalog info on file %s", path.c_str());
        return false;
    }
    if (locked) {
        if (verbose)
            NSLog("Locked bit set for file %s", path.c_str());
        return false;
    }
    if (::access(path.c_str(), R_OK | W_OK | X_OK) != 0) {
        if (verbose)
            NSLog("Need RWX permissions for directory at %@", folder);
        return false;
    }
    return true;
}

bool CheckLibraryFileAccess(const Ref<NSString> &libraryPath)
{
    const std::string root = fsPath(libraryPath);
    struct stat st;
    if (::stat(root.c_str(), &st) != 0)
        return true;
    if (::access(root.c_str(), R_OK | W_OK | X_OK) != 0)
        return false;
    const std::string catalog6 =
        StringUtil::stringFromTable("ImageDB"_ns, "IDBArchive6FileName"_ns)->fileSystemRepresentation();
    for (const std::string name : {"KestroMain.db", "KestroAux.db", "face.db", "face_blob.db"}) {
        for (const std::string &file : {root + "/" + name, root + "/" + name + "-journal"})
            if (CheckPathAccess(file.c_str(), R_OK | W_OK) != 0)
                return false;
    }
    for (const std::string &name : {std::string("ThumbJPGSegment.data"), catalog6})
        if (CheckPathAccess((root + "/" + name).c_str(), R_OK | W_OK) != 0)
            return false;
    const std::string originals =
        root + "/" + StringUtil::stringFromTable("ImageDB"_ns, "IDBOriginalDirectory"_ns)->fileSystemRepresentation();
    return CheckPathAccess(originals.c_str(), R_OK | W_OK | X_OK) == 0;
}

int CheckPathAccess(const char *path, int mode)
{
    struct stat st;
    if (::lstat(path, &st) != 0)
        return 0;
    return ::access(path, mode) == 0 ? 0 : errno;
}

bool IsPathInHomeFolder(const Ref<NSString> &path)
{
    if (!path || path->length() == 0)
        return false;
    Ref<NSString> abbreviated = path->stringByAbbreviatingWithTildeInPath();
    return abbreviated && abbreviated->hasPrefix("~"_ns);
}

bool IsVolumeLocked(const Ref<NSString> &path)
{
    struct statvfs vfs;
    return path && ::statvfs(fsPath(path).c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}
