// File-system primitives on POSIX paths (UTF-8 std::string). NSFileManager,
// NSData's file writing and the user-defaults store are built on these.
//
// Every operation answers false (or an empty result) with `errorCode` set to
// the errno value and `error` to a readable message; nothing throws.
#pragma once

#include <cstdint>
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
// rename(), falling back to copy + remove across file systems. Fails when the
// destination exists.
bool moveItem(const std::string& from, const std::string& to, Status* status = nullptr);
// One rename that never replaces an existing item (renameat2 with
// RENAME_NOREPLACE; on a file system without it, a check for the destination
// before the rename). False with errno set when it did not happen.
bool renameNoReplace(const std::string& from, const std::string& to);
// Recursive; symbolic links are removed, never followed.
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

std::string parentPath(const std::string& path);
std::string joinPath(const std::string& a, const std::string& b);

}  // namespace kr::fs
