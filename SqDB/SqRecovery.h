// File-level services for SQLite database files, used before a database is
// opened or while it is maintained: recovery of stale lock files and hot
// rollback journals, prefetching a file into the system's cache, and VACUUM.
//
// None of them touches a database file through a plain file descriptor while
// this process has the file open (an SQLite connection of ours holds POSIX
// locks on it, and closing any other descriptor of the same file would drop
// them); they refuse instead.
#pragma once

#include "platform/Foundation/Foundation.h"

#include <string>
#include <vector>

// Clears what a crashed or stuck process left beside the database files
// `names` in `folder`: lock files ("<name>.lock", a file or a folder) older
// than the stale age are removed, unless a live process still holds the
// database or the lock (then false), and hot journals are rolled back in a
// temporary copy whose rolled-back files then replace the originals
// atomically (the original stays in place until its replacement is
// complete). False when the folder or names are missing or empty, a database
// file does not exist, one of the files is open in this process, or a step
// fails; true otherwise.
bool SqRecoverLibraryFiles(const std::string &folder, const std::vector<std::string> &names);
bool SqRecoverLibraryFiles(NSString *folder, NSArray *names);

// How long a lock may live before it counts as stale, and the polling step
// of the wait (defaults 20 s and 500 ms). Process-wide; for tests.
void SqSetLockRecoveryTiming(double staleSeconds, int pollMilliseconds);

// Brings the whole file into the file cache: asks the kernel to read it
// ahead, or, where the file system does not, reads it once in 4 MB blocks up
// to the first read error. Nothing when the file cannot be opened or this
// process has it open.
void SqPrefetchFile(const char *path);

// Rebuilds the database file with VACUUM; with `log` set logs
// "Saved %lld bytes in file %@". Does nothing when this process already has
// the file open.
void SqVacuumFile(NSString *path, bool log);

// True when a descriptor of this process refers to the file at `path` (same
// device and inode), e.g. an open SQLite connection.
bool SqFileIsOpenInProcess(const std::string &path);
// True when another process holds a POSIX (fcntl) lock on any byte of the
// file at `path`.
bool SqFileIsLockedByOtherProcess(const std::string &path);
