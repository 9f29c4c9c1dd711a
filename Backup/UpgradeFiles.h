// File helpers of the upgrade road: writes that are whole or absent after a
// kill, flushes to disk, and removal of a folder tree that never follows a
// symbolic link out of it. Every write, rename and removal is a fault step.
#pragma once

#include "platform/Foundation/KRFileSystem.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UpgradeFiles {

bool exists(const std::string &path);     // not following a final link
bool isDirectory(const std::string &path);  // a real folder, not a link to one
bool readFile(const std::string &path, std::string &bytes, size_t limit);
// The same for name inside the open folder (never through a link).
bool readFileAt(int folder, const std::string &name, std::string &bytes, size_t limit);
// Writes the bytes to "<path>.krtmp" beside it, flushes it (unless flush is
// false: then the caller flushes many files at once with syncFileSystem),
// gives it its folder's permissions and renames it over path.
bool writeFileAtomically(const std::string &path, const std::string &bytes, bool flush = true);
// The same for name inside the open folder.
bool writeFileAtomicallyAt(int folder, const std::string &name, const std::string &bytes, bool flush = true);
// Writes the bytes straight into path (made or emptied first), unflushed,
// with its folder's permissions. Only for files of a folder that is thrown
// away whole when a run stops before it counts (a new library before its
// commit, which flushes it): a write cut short by a kill leaves a short
// file; a failed write leaves none.
bool writeNewFile(const std::string &path, const std::string &bytes);
// The same for name inside the open folder.
bool writeNewFileAt(int folder, const std::string &name, const std::string &bytes);
// Removes the "<name>.krtmp" files that writes cut short by a kill left
// below path (links are not followed); false when one could not go.
bool removeUnfinishedWrites(const std::string &path);
// Flushes the whole file system that holds path.
bool syncFileSystem(const std::string &path);
bool syncFolder(const std::string &path);

// While many files are written, `flush` runs again and again on a thread of
// its own (a short pause after each run): every run takes to the disk what
// was written since the one before, so the disk writes along with the
// writer, and a final flush finds little left. Nobody waits for it: once
// this goes, the run under way is the last (it holds nothing of the owner).
class RepeatedFlush {
public:
    explicit RepeatedFlush(std::function<void()> flush);
    // Of the file system that holds path.
    explicit RepeatedFlush(const std::string &path);
    ~RepeatedFlush();
    RepeatedFlush(const RepeatedFlush &) = delete;
    RepeatedFlush &operator=(const RepeatedFlush &) = delete;

private:
    std::shared_ptr<std::atomic<bool>> mStopped;
};

// Removes path and everything below it, walking by descriptor from the
// folder that holds it; a link is removed, never followed.
bool removeTree(const std::string &path);
// The same for name inside the open folder.
bool removeTreeAt(int folder, const std::string &name);
// The names in a folder, without "." and "..".
std::vector<std::string> entriesOf(const std::string &folder);
// Renames, failing when the destination exists.
bool renameNoReplace(const std::string &from, const std::string &to);
bool renameNoReplaceAt(int fromFolder, const std::string &fromName, int toFolder, const std::string &toName);
// A folder made with the permissions of the folder above it.
bool makeFolder(const std::string &path);
// The folder `relative` (components joined by '/'; "" is root itself) below
// the open folder root, walked one component at a time and never through a
// link or a file standing in a folder's place; with `make`, missing folders
// are made on the way, with the permissions and group of the folder above.
// Invalid with errno set otherwise (ENOENT: a folder is missing).
kr::fs::FileDescriptor openFolderBelow(int root, const std::string &relative, bool make);
// The file path below the folder root (root, "/", then plain components):
// its folders reached from root as openFolderBelow does, made when missing,
// then written as writeFileAtomicallyAt writes. False for a path not below root.
bool writeFileBelow(const std::string &root, const std::string &path, const std::string &bytes, bool flush = true);
// Removes that file the same way; a missing file or folder counts as removed.
bool removeFileBelow(const std::string &root, const std::string &path);
std::string join(const std::string &folder, const std::string &name);
// True for a relative path of plain components: not empty, no "." or ".."
// component, no empty component, no line break or NUL.
bool isPlainRelativePath(const std::string &path);
// True when path's parent folder, opened, is root or lies inside it (by
// device and file numbers); false for a last component "." or "..".
bool parentIsInside(const std::string &path, const std::string &root);

}  // namespace UpgradeFiles
