// NSFileManager: files and folders by path, over POSIX calls.
//
// Failures never throw: the calls answer false / nil and, when asked, an
// NSError in NSPOSIXErrorDomain (code = errno, NSFilePathErrorKey = path).
// The older handler-style calls (copyPath / movePath / removeFileAtPath) tell
// the handler through "fileManager:shouldProceedAfterError:" with an error
// dictionary ("Path", "Error", and "ToPath" where there is one). Moves and
// removals stop at the first error; a copy goes on without the failed item
// when the handler answers YES (an NSNumber), and tells the handler each item
// before it copies it ("fileManager:willProcessPath:", the source path).
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSEnumerator.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSString.h"

#include <string>
#include <vector>

// Attribute keys and file types.
inline constexpr NSStringConstant NSFileType{"NSFileType"};
inline constexpr NSStringConstant NSFileTypeDirectory{"NSFileTypeDirectory"};
inline constexpr NSStringConstant NSFileTypeRegular{"NSFileTypeRegular"};
inline constexpr NSStringConstant NSFileTypeSymbolicLink{"NSFileTypeSymbolicLink"};
inline constexpr NSStringConstant NSFileTypeSocket{"NSFileTypeSocket"};
inline constexpr NSStringConstant NSFileTypeCharacterSpecial{"NSFileTypeCharacterSpecial"};
inline constexpr NSStringConstant NSFileTypeBlockSpecial{"NSFileTypeBlockSpecial"};
inline constexpr NSStringConstant NSFileTypeUnknown{"NSFileTypeUnknown"};
inline constexpr NSStringConstant NSFileSize{"NSFileSize"};
inline constexpr NSStringConstant NSFileModificationDate{"NSFileModificationDate"};
inline constexpr NSStringConstant NSFileCreationDate{"NSFileCreationDate"};  // only where the file system records it
inline constexpr NSStringConstant NSFileReferenceCount{"NSFileReferenceCount"};
inline constexpr NSStringConstant NSFileOwnerAccountName{"NSFileOwnerAccountName"};
inline constexpr NSStringConstant NSFileGroupOwnerAccountName{"NSFileGroupOwnerAccountName"};
inline constexpr NSStringConstant NSFileOwnerAccountID{"NSFileOwnerAccountID"};
inline constexpr NSStringConstant NSFileGroupOwnerAccountID{"NSFileGroupOwnerAccountID"};
inline constexpr NSStringConstant NSFilePosixPermissions{"NSFilePosixPermissions"};
inline constexpr NSStringConstant NSFileSystemNumber{"NSFileSystemNumber"};          // device
inline constexpr NSStringConstant NSFileSystemFileNumber{"NSFileSystemFileNumber"};  // inode
// File-system attribute keys.
inline constexpr NSStringConstant NSFileSystemSize{"NSFileSystemSize"};
inline constexpr NSStringConstant NSFileSystemFreeSize{"NSFileSystemFreeSize"};
inline constexpr NSStringConstant NSFileSystemNodes{"NSFileSystemNodes"};
inline constexpr NSStringConstant NSFileSystemFreeNodes{"NSFileSystemFreeNodes"};

// Readers of an attribute dictionary (0 / nil when the key is missing).
unsigned long long fileSize(const Ref<NSDictionary> &attributes);
Ref<NSDate> fileModificationDate(const Ref<NSDictionary> &attributes);
Ref<NSDate> fileCreationDate(const Ref<NSDictionary> &attributes);
Ref<NSString> fileType(const Ref<NSDictionary> &attributes);
NSUInteger filePosixPermissions(const Ref<NSDictionary> &attributes);
Ref<NSString> fileOwnerAccountName(const Ref<NSDictionary> &attributes);
NSUInteger fileSystemNumber(const Ref<NSDictionary> &attributes);
NSUInteger fileSystemFileNumber(const Ref<NSDictionary> &attributes);

// Recursive enumeration below a folder: paths relative to it, depth first,
// names sorted within each folder.
class NSDirectoryEnumerator : public NSEnumerator {
    KR_DECLARE_CLASS(NSDirectoryEnumerator, NSEnumerator)
public:
    NSDirectoryEnumerator() = default;
    explicit NSDirectoryEnumerator(std::string root);

    id nextObject();  // the next relative path (NSString), nil at the end
    // Do not descend into the folder that nextObject just answered.
    void skipDescendents();
    // Attributes of the item nextObject just answered / of the root folder.
    Ref<NSDictionary> fileAttributes() const;
    Ref<NSDictionary> directoryAttributes() const;

private:
    struct Level {
        std::string relative;
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::string mRoot;
    std::vector<Level> mStack;
    std::string mCurrent;         // relative path last answered
    bool mCurrentIsDirectory = false;
    bool mStarted = false;
};

class NSFileManager : public NSObject {
    KR_DECLARE_CLASS(NSFileManager, NSObject)
public:
    static Ref<NSFileManager> defaultManager();

    // --- Existence and access (symbolic links are followed)
    bool fileExistsAtPath(const Ref<NSString> &path) const;
    bool fileExistsAtPath(const Ref<NSString> &path, bool *isDirectory) const;
    bool isReadableFileAtPath(const Ref<NSString> &path) const;
    bool isWritableFileAtPath(const Ref<NSString> &path) const;
    bool isExecutableFileAtPath(const Ref<NSString> &path) const;
    bool isDeletableFileAtPath(const Ref<NSString> &path) const;  // the parent folder is writable

    // --- Attributes (of a symbolic link itself, not its target)
    Ref<NSDictionary> attributesOfItemAtPath(const Ref<NSString> &path, Ref<NSError> *error = nullptr) const;
    Ref<NSDictionary> fileAttributesAtPath(const Ref<NSString> &path, bool traverseLink) const;
    // Applies NSFilePosixPermissions and NSFileModificationDate; other keys
    // are ignored.
    bool setAttributes(const Ref<NSDictionary> &attributes, const Ref<NSString> &ofItemAtPath,
                       Ref<NSError> *error = nullptr) const;
    bool changeFileAttributes(const Ref<NSDictionary> &attributes, const Ref<NSString> &atPath) const;
    // NSFileSystemSize / FreeSize / Nodes / FreeNodes / NSFileSystemNumber.
    Ref<NSDictionary> attributesOfFileSystemForPath(const Ref<NSString> &path, Ref<NSError> *error = nullptr) const;
    Ref<NSDictionary> fileSystemAttributesAtPath(const Ref<NSString> &path) const;

    // --- Creating and reading
    bool createDirectoryAtPath(const Ref<NSString> &path, bool withIntermediateDirectories,
                               const Ref<NSDictionary> &attributes, Ref<NSError> *error = nullptr) const;
    bool createDirectoryAtPath(const Ref<NSString> &path, const Ref<NSDictionary> &attributes) const;
    // Writes atomically (replacing any file there); nil contents makes an
    // empty file.
    bool createFileAtPath(const Ref<NSString> &path, const Ref<NSData> &contents,
                          const Ref<NSDictionary> &attributes) const;
    Ref<NSData> contentsAtPath(const Ref<NSString> &path) const;
    bool contentsEqualAtPath(const Ref<NSString> &path1, const Ref<NSString> &andPath) const;

    // --- Listing
    Ref<NSArray> contentsOfDirectoryAtPath(const Ref<NSString> &path, Ref<NSError> *error = nullptr) const;
    Ref<NSArray> directoryContentsAtPath(const Ref<NSString> &path) const;
    Ref<NSArray> subpathsAtPath(const Ref<NSString> &path) const;
    Ref<NSDirectoryEnumerator> enumeratorAtPath(const Ref<NSString> &path) const;  // nil when not a folder

    // --- Copy, move, remove (recursive; the destination must not exist)
    bool copyItemAtPath(const Ref<NSString> &srcPath, const Ref<NSString> &toPath, Ref<NSError> *error = nullptr) const;
    bool moveItemAtPath(const Ref<NSString> &srcPath, const Ref<NSString> &toPath, Ref<NSError> *error = nullptr) const;
    bool removeItemAtPath(const Ref<NSString> &path, Ref<NSError> *error = nullptr) const;
    bool linkItemAtPath(const Ref<NSString> &srcPath, const Ref<NSString> &toPath, Ref<NSError> *error = nullptr) const;
    bool copyPath(const Ref<NSString> &source, const Ref<NSString> &toPath, const id &handler) const;
    bool movePath(const Ref<NSString> &source, const Ref<NSString> &toPath, const id &handler) const;
    bool removeFileAtPath(const Ref<NSString> &path, const id &handler) const;

    // --- Symbolic links
    bool createSymbolicLinkAtPath(const Ref<NSString> &path, const Ref<NSString> &withDestinationPath,
                                  Ref<NSError> *error = nullptr) const;
    Ref<NSString> destinationOfSymbolicLinkAtPath(const Ref<NSString> &path, Ref<NSError> *error = nullptr) const;
    Ref<NSString> pathContentOfSymbolicLinkAtPath(const Ref<NSString> &path) const;

    // --- Working folder and names
    Ref<NSString> currentDirectoryPath() const;
    bool changeCurrentDirectoryPath(const Ref<NSString> &path) const;
    Ref<NSString> displayNameAtPath(const Ref<NSString> &path) const;  // the last path component
};

// $HOME (so tests can redirect it), else the user database's home folder.
Ref<NSString> NSHomeDirectory();
// $TMPDIR without a trailing slash, else "/tmp".
Ref<NSString> NSTemporaryDirectory();
Ref<NSString> NSUserName();
Ref<NSString> NSFullUserName();

// Writes the bytes through a temporary file in the same folder (written,
// flushed with fsync, renamed over the target): readers see the old file or
// the whole new one; a failure leaves no temporary file behind.
bool KRWriteFileAtomically(const Ref<NSString> &path, const Ref<NSData> &data, Ref<NSError> *error = nullptr);
// A new private folder (mode 0700) inside NSTemporaryDirectory(), named
// prefix + random characters; nil on failure.
Ref<NSString> KRCreatePrivateTemporaryDirectory(const Ref<NSString> &prefix);
