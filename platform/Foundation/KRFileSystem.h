// File-system primitives on POSIX paths (UTF-8 std::string). NSFileManager,
// NSData's file writing and the user-defaults store are built on these.
//
// Every operation answers false (or an empty result) with `errorCode` set to
// the errno value and `error` to a readable message; nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kr::fs {

struct Status {
    int errorCode = 0;
    std::string message;
    explicit operator bool() const { return errorCode == 0; }
};

enum class FileType { Regular, Directory, SymbolicLink, CharacterSpecial, BlockSpecial, Socket, FIFO, Unknown };

struct Attributes {
    FileType type = FileType::Unknown;
    uint64_t size = 0;
    uint64_t inode = 0;          // file number
    uint64_t device = 0;         // file-system number
    uint32_t permissions = 0;    // the low 12 mode bits
    uint32_t ownerID = 0;
    uint32_t groupID = 0;
    std::string ownerName;       // empty when the user database does not know the ID
    std::string groupName;
    uint64_t linkCount = 0;
    double modificationTime = 0;   // seconds since 1970 (Unix time)
    bool hasBirthTime = false;     // only where the file system records it
    double birthTime = 0;
};

struct FileSystemAttributes {
    uint64_t size = 0;        // bytes
    uint64_t freeSize = 0;    // bytes available to the caller
    uint64_t nodes = 0;
    uint64_t freeNodes = 0;
    uint64_t fileSystemNumber = 0;
};

// Kind and facts; `followLinks` false describes a symbolic link itself.
bool attributes(const std::string& path, bool followLinks, Attributes& out, Status* status = nullptr);
bool exists(const std::string& path, bool* isDirectory = nullptr);  // follows links
bool setPermissions(const std::string& path, uint32_t mode, Status* status = nullptr);
bool setModificationTime(const std::string& path, double unixTime, Status* status = nullptr);
bool fileSystemAttributes(const std::string& path, FileSystemAttributes& out, Status* status = nullptr);

// Folders. `intermediates` creates missing parents; an existing folder is
// success only with `intermediates` (as mkdir -p).
bool createDirectory(const std::string& path, bool intermediates, uint32_t mode = 0777, Status* status = nullptr);
bool listDirectory(const std::string& path, std::vector<std::string>& names, Status* status = nullptr);

// Recursive copy keeping permissions and modification dates; symbolic links
// are copied as links. Fails when the destination exists.
bool copyItem(const std::string& from, const std::string& to, Status* status = nullptr);
// What a copy tells as it goes: each item (the source path) before it is
// copied, and each item that fails, which the copy leaves out and goes on
// without when the answer is true (else the copy stops and is undone).
struct CopyObserver {
    std::function<void(const std::string& from)> willCopy;
    std::function<bool(const Status& failure, const std::string& from)> proceedAfterError;
};
// The copy above, observed. True only when every item was copied; items left
// out after a failure leave the rest of the copy in place.
bool copyItem(const std::string& from, const std::string& to, const CopyObserver& observer, Status* status = nullptr);
// A rename that never replaces, falling back across file systems to a copy
// that is checked against the source (kinds, sizes, link targets, and the
// bytes of files up to 1 MiB) before the source is removed. Fails when the
// destination exists.
bool moveItem(const std::string& from, const std::string& to, Status* status = nullptr);
// The check a cross-file-system move makes of its copy: the same kinds, link
// targets, folder names and file sizes, and for files up to 1 MiB the same
// bytes.
bool sameContents(const std::string& a, const std::string& b);
// One rename that never replaces an existing item (renameat2 with
// RENAME_NOREPLACE; where the file system refuses the flag, a hard link and
// the removal of the old name). False with errno set when it did not happen.
bool renameNoReplace(const std::string& from, const std::string& to);
bool renameNoReplaceAt(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName);
// Recursive, by descriptor from the folder that holds path; symbolic links
// are removed, never followed.
bool removeItem(const std::string& path, Status* status = nullptr);

bool createSymbolicLink(const std::string& path, const std::string& destination, Status* status = nullptr);
bool readSymbolicLink(const std::string& path, std::string& destination, Status* status = nullptr);

bool readFile(const std::string& path, std::string& contents, Status* status = nullptr);
bool readFile(const std::string& path, std::vector<uint8_t>& contents, Status* status = nullptr);
// Writes through a temporary file in the same folder: write, fsync, rename,
// fsync of the folder. Readers see the old file or the whole new one, never a
// part; a failed write leaves the old file and no temporary file. A new file
// gets mode 0666 less the umask; a replaced file keeps its permissions.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t length, Status* status = nullptr);
// Plain write (truncate and write in place).
bool writeFile(const std::string& path, const void* bytes, size_t length, Status* status = nullptr);

// A new private folder (mode 0700) named prefix + random suffix inside `parent`.
bool makeTemporaryDirectory(const std::string& parent, const std::string& prefix, std::string& path,
                            Status* status = nullptr);

std::string currentDirectory();
bool changeCurrentDirectory(const std::string& path, Status* status = nullptr);
// $HOME when set, else the user database's home folder.
std::string homeDirectory();
// $TMPDIR when set, else "/tmp"; always ends with '/'.
std::string temporaryDirectory();
std::string userName();

// ---- A user's files by descriptor
//
// A folder is opened once and what lies inside it is reached relative to its
// descriptor with O_NOFOLLOW, so that a folder swapped for a link between a
// check and the use is never followed out of it.

// An open descriptor, closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : mFd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return mFd; }
    explicit operator bool() const { return mFd >= 0; }

private:
    int mFd = -1;
};

// A folder named by the caller (links in the path are followed).
FileDescriptor openFolder(const std::string& path);
// The folder `name` (one component) inside `folder`, never through a link.
FileDescriptor openFolderAt(int folder, const std::string& name);
// Whether `folder` is `root` or lies below it, decided by the device and file
// numbers of its parents, not by a path.
bool folderIsInside(int folder, int root);
// The folder that holds path, opened once and checked by that descriptor to
// be `root` or to lie inside it; `name` gets the last component. Invalid
// (errno set) otherwise, and for a last component of "", "." or "..".
FileDescriptor openParentInside(const std::string& path, int root, std::string& name);
// The same, with the root opened from its path.
bool parentIsInside(const std::string& path, const std::string& root);
// Whether `name` (one component) in `folder` is a regular file, looked at
// through a descriptor of its own that never follows a link (a link answers
// false). The form with a path opens the folder that holds it first.
bool regularFileExistsAt(int folder, const std::string& name);
bool regularFileExists(const std::string& path);
// The names in `folder` without "." and "..", sorted.
bool listDirectoryAt(int folder, std::vector<std::string>& names, Status* status = nullptr);
// Removes `name` in `folder` and everything below it, walking by descriptor;
// a link is removed, never followed. Goes on past an item that cannot go and
// answers false then. `beforeEach` runs just before each removal (true for a
// folder).
bool removeItemAt(int folder, const std::string& name, Status* status = nullptr,
                  const std::function<void(bool isFolder)>& beforeEach = {});

namespace testing {
// Runs in removeItemAt between the check that an item is a folder and its
// opening (tests swap the folder for a link there). Empty to remove.
void setBetweenCheckAndUse(std::function<void(int folder, const std::string& name)> hook);
}  // namespace testing

std::string parentPath(const std::string& path);
std::string joinPath(const std::string& a, const std::string& b);

}  // namespace kr::fs
