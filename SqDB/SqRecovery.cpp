#include "SqDB/SqRecovery.h"

#include "SqDB/SqStatement.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {
std::atomic<double> gStaleSeconds{20.0};
std::atomic<int> gPollMilliseconds{500};

double nowSeconds() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + (double)tv.tv_usec / 1e6;
}

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The lock's age reference: its modification time (a lock file or folder is
// created and never written again), links followed.
bool lockTime(const std::string &path, double *seconds) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *seconds = (double)st.st_mtim.tv_sec + (double)st.st_mtim.tv_nsec / 1e9;
    return true;
}

bool removeLock(const std::string &path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !exists(path);
}

// Copies a regular file; the destination is written in full and synced.
bool copyFile(const std::string &from, const std::string &to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer.get(), 1 << 16);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer.get() + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    if (ok && fsync(out) != 0) ok = false;
    close(in);
    if (close(out) != 0) ok = false;
    struct stat st;
    if (ok && stat(from.c_str(), &st) == 0) chmod(to.c_str(), st.st_mode & 07777);
    return ok;
}

void syncFolder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Replaces `target` with a complete copy of `source`: the copy is written
// beside the target under a temporary name and renamed over it, so the
// target is never missing or half written.
bool replaceFileWithCopy(const std::string &source, const std::string &target) {
    std::string temp = target + ".recovering";
    for (int i = 1; exists(temp); ++i) temp = target + ".recovering" + std::to_string(i);
    if (!copyFile(source, temp)) {
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    syncFolder(kr::fs::parentPath(target));
    return true;
}

// A fresh "JournalRollback" folder in the temporary folder (a numbered
// variant when the name is taken).
std::string makeRollbackFolder() {
    std::string base = kr::fs::temporaryDirectory() + "JournalRollback";
    std::string path = base;
    for (int i = 1; i < 10000; ++i) {
        if (mkdir(path.c_str(), 0700) == 0) return path;
        if (errno != EEXIST) return "";
        path = base + "-" + std::to_string(i);
    }
    return "";
}

bool lockIsLive(const std::string &database, const std::string &lock) {
    if (SqFileIsOpenInProcess(database) || SqFileIsOpenInProcess(lock)) return true;
    if (SqFileIsLockedByOtherProcess(database)) return true;
    struct stat st;
    if (stat(lock.c_str(), &st) == 0 && S_ISREG(st.st_mode) && SqFileIsLockedByOtherProcess(lock)) return true;
    return false;
}

bool rollBackCopy(const std::string &path) {
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        rc = SqRunStatement(db, "begin immediate transaction");
        if (rc == 0) rc = SqRunStatement(db, "end transaction");
    }
    sqlite3_close(db);
    return rc == 0;
}
}  // namespace

void SqSetLockRecoveryTiming(double staleSeconds, int pollMilliseconds) {
    gStaleSeconds = staleSeconds < 0 ? 0 : staleSeconds;
    gPollMilliseconds = pollMilliseconds < 1 ? 1 : pollMilliseconds;
}

bool SqFileIsOpenInProcess(const std::string &path) {
    struct stat target;
    if (stat(path.c_str(), &target) != 0) return false;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return true;  // cannot tell: assume open, so nobody touches it
    bool found = false;
    int own = dirfd(dir);
    while (struct dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        int fd = atoi(e->d_name);
        if (fd == own) continue;
        // Through the descriptor's entry, not the descriptor: other threads
        // open and close theirs meanwhile.
        const std::string entry = std::string("/proc/self/fd/") + e->d_name;
        struct stat st;
        if (stat(entry.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool SqFileIsLockedByOtherProcess(const std::string &path) {
    // Opening and closing a descriptor would drop this process's own locks
    // on the file; callers check SqFileIsOpenInProcess first.
    if (SqFileIsOpenInProcess(path)) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // the whole file, SQLite's lock bytes included
    bool locked = fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    close(fd);
    return locked;
}

bool SqRecoverLibraryFiles(const std::string &folder, const std::vector<std::string> &names) {
    if (folder.empty() || names.empty()) return false;
    std::vector<std::string> locks;
    std::vector<std::string> lockDatabases;
    for (const std::string &name : names) {
        if (name.empty() || name.find('/') != std::string::npos) return false;
        std::string path = folder + "/" + name;
        if (!exists(path)) return false;
        std::string lock = path + ".lock";
        if (exists(lock)) {
            locks.push_back(lock);
            lockDatabases.push_back(path);
        }
    }
    if (locks.empty()) return true;

    // Wait until every lock is gone, at most until the newest is stale.
    double now = nowSeconds();
    double stale = gStaleSeconds;
    double newest = now - stale;
    for (const std::string &lock : locks) {
        double t;
        if (lockTime(lock, &t) && t > newest) newest = t;
    }
    double base = newest < now ? newest : now;
    auto anyLock = [&] {
        for (const std::string &lock : locks)
            if (exists(lock)) return true;
        return false;
    };
    while (nowSeconds() < base + stale) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gPollMilliseconds.load()));
        if (!anyLock()) return true;
    }
    if (!anyLock()) return true;

    // A lock whose holder is still alive is not stale, however old.
    for (size_t i = 0; i < locks.size(); ++i)
        if (exists(locks[i]) && lockIsLive(lockDatabases[i], locks[i])) return false;
    for (const std::string &lock : locks)
        if (exists(lock) && !removeLock(lock)) return false;

    // Everything named after a database file: the files, their journals.
    std::set<std::string> databaseNames(names.begin(), names.end());
    std::vector<std::string> kept;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return false;
    while (struct dirent *e = readdir(dir)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        for (const std::string &name : names) {
            if (entry.compare(0, name.size(), name) == 0) {
                kept.push_back(entry);
                break;
            }
        }
    }
    closedir(dir);
    if (kept.size() == names.size()) return true;

    // Plain copies of database files: only when no descriptor of ours is on them.
    for (const std::string &entry : kept)
        if (SqFileIsOpenInProcess(folder + "/" + entry)) return false;

    std::string temp = makeRollbackFolder();
    if (temp.empty()) return false;
    auto fail = [&] {
        std::error_code ec;
        fs::remove_all(temp, ec);
        return false;
    };
    std::vector<std::string> copied;
    for (const std::string &entry : kept) {
        struct stat st;
        std::string source = folder + "/" + entry;
        if (stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // nothing of SQLite's is a folder
        if (!copyFile(source, temp + "/" + entry)) return fail();
        copied.push_back(entry);
    }
    for (const std::string &name : names)
        if (!rollBackCopy(temp + "/" + name)) return fail();

    // Putting back: each database file is replaced by its rolled-back copy
    // first; only then are the journals beside it removed.
    for (const std::string &name : names)
        if (!replaceFileWithCopy(temp + "/" + name, folder + "/" + name)) return fail();
    for (const std::string &entry : copied) {
        if (databaseNames.count(entry)) continue;
        std::string path = folder + "/" + entry;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            fail();
            return false;
        }
    }
    syncFolder(folder);
    fail();  // removes the temporary folder
    return true;
}

bool SqRecoverLibraryFiles(NSString *folder, NSArray *names) {
    if (!folder || !names) return false;
    std::vector<std::string> list;
    for (NSUInteger i = 0; i < names->count(); ++i) {
        auto *s = kr_cast<NSString>(names->objectAtIndex(i).get());
        if (!s) return false;
        list.push_back(s->UTF8String());
    }
    return SqRecoverLibraryFiles(std::string(folder->UTF8String()), list);
}

namespace {

// The file's pages asked into the file cache without copying them out:
// 128 KiB a call, the kernel's smallest read-ahead window, so that no call
// is cut short. False when the file system does not read ahead.
bool readAheadWhole(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    constexpr off_t kStep = 131072;
    for (off_t at = 0; at < st.st_size; at += kStep)
        if (readahead(fd, at, size_t(kStep)) != 0) return false;
    return true;
}

// The whole file read in 4 MB blocks, up to the first read error.
void readThrough(int fd) {
    constexpr size_t kBlock = 4194304;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlock]);
    if (!buffer) return;
    for (;;) {
        ssize_t n = read(fd, buffer.get(), kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
}

}  // namespace

void SqPrefetchFile(const char *path) {
    if (!path || SqFileIsOpenInProcess(path)) return;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (!readAheadWhole(fd)) readThrough(fd);
    close(fd);
}

void SqVacuumFile(NSString *path, bool log) {
    if (!path) return;
    std::string p = path->UTF8String();
    if (SqFileIsOpenInProcess(p)) return;
    struct stat st;
    long long before = stat(p.c_str(), &st) == 0 ? (long long)st.st_size : 0;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) SqRunStatement(db, "VACUUM");
    if (db) sqlite3_close(db);
    long long after = stat(p.c_str(), &st) == 0 ? (long long)st.st_size : 0;
    if (log) NSLog("Saved %lld bytes in file %@", before - after, Ref<NSString>(path));
}
