// Program-wide helpers for paths and files: existence, the program's private
// temporary folder, folder chains with inherited permissions, unique file and
// folder names, sizes and counts, permissions and dates, file locators (our
// alias files) and application lookup.
//
// File locators (our alias files) are support's (support/FileLocator.h).
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSString.h"
#include "support/FileLocator.h"
#include "support/FileManager.h"
#include "Utils/DiscFolders.h"
#include <cstddef>
#include <cstdint>
#include <string>

using KRFileLocator = FileLocator;

class FilePath {
public:
    FilePath() = delete;

    // ---- Existence and the temporary folder
    static bool doesFileExist(const Ref<NSString> &path);
    static bool doesDirectoryExist(const Ref<NSString> &path);
    // The program's private temporary folder: made on first use inside the
    // system temporary folder with mode 0700 and an unpredictable name that
    // starts with the application name (and the user's login name when the
    // system folder is the shared "/tmp"); made again when it disappeared.
    // nil when it cannot be made.
    static Ref<NSString> temporaryDirectory();
    // Creates the missing folders of the path, each with the permissions and
    // group of the folder above it. False when a folder could not be made.
    static bool createDir(const Ref<NSString> &path);

    // ---- Unique names
    static Ref<NSString> uniquePathForPath(const Ref<NSString> &path);
    static Ref<NSString> makeUniquePath(const Ref<NSString> &path, const Ref<NSArray> &reservedPaths);
    static Ref<NSString> makeUniquePath(const Ref<NSString> &path);
    static Ref<NSString> removeTrailingCountOfPath(const Ref<NSString> &path);
    // path:isTrailingCountSiblingOfPath:
    static bool path(const Ref<NSString> &path, const Ref<NSString> &isTrailingCountSiblingOfPath);
    static Ref<NSString> generateUUID();
    static Ref<NSString> generateMachineLocalUUID();
    static Ref<NSString> makeUniqueFilePath(const Ref<NSString> &folder, const Ref<NSString> &extension);
    static Ref<NSString> makeUniqueFileNameWithTime(const Ref<NSString> &name);
    static Ref<NSString> makeUniquePathWithTime(const Ref<NSString> &folder);

    // ---- Path relations and file names
    static Ref<NSString> uniqueSubPath(const Ref<NSString> &root, const Ref<NSString> &child);
    static Ref<NSString> commonPath(const Ref<NSString> &path, const Ref<NSString> &secondPath);
    static Ref<NSString> validFilename(const Ref<NSString> &name);
    static Ref<NSString> os9Filename(const Ref<NSString> &name);

    // ---- Folder walks, sizes and counts
    static void deleteDirsRecursively(const Ref<NSString> &path, const Ref<NSString> &toRoot);
    static bool checkPermissionsRecursively(const Ref<NSString> &path, const Ref<NSString> &toRoot, int mode);
    // physical: allocated bytes; otherwise the logical length. There are no
    // resource forks here, so the resource flag adds nothing.
    static uint64_t sizeAtPath(const Ref<NSString> &path, bool physical, bool resource);
    static uint64_t sizeAtPath(const Ref<NSString> &path, bool physical);
    static uint64_t dataForkSizeAtPath(const Ref<NSString> &path);
    // sizeAtPath:count:physical: a file or a whole tree; count (optional) is
    // raised once for every file and folder measured.
    static uint64_t sizeAtPathCount(const Ref<NSString> &path, uint32_t *count, bool physical);
    static uint64_t adjustSize(uint64_t size, uint64_t toAllocationBlockSize);
    static uint32_t countFiles(const Ref<NSString> &path, bool descend);
    static uint32_t countFilesFromArray(const Ref<NSArray> &paths, bool descend);

    // ---- Locators (alias files), dates, permissions
    static bool locatorForPath(const Ref<NSString> &path, KRFileLocator *locator);
    // The locator's target: the stored path when the same item is there, else
    // the item with the stored device and inode below the nearest existing
    // ancestor folder; nil when neither is found.
    static Ref<NSString> pathForLocator(const KRFileLocator &locator);
    // Writes a locator file for the target (which must exist) at the path.
    static bool createAliasFile(const Ref<NSString> &atPath, const Ref<NSString> &toTarget);
    static bool isAliasFileAtPath(const Ref<NSString> &path);
    static Ref<NSString> pathContentOfAliasAtPath(const Ref<NSString> &path);
    static Ref<NSString> stringByResolvingAliasesInPath(const Ref<NSString> &path);
    static bool copyDatesFromPath(const Ref<NSString> &source, const Ref<NSString> &toPath);
    static bool copyParentPermissionsForPath(const Ref<NSString> &path);
    static bool copyPermissionsToPath(const Ref<NSString> &destination, const Ref<NSString> &fromPath);
    static bool ensurePermissions(unsigned long mode, const Ref<NSString> &forPath);
    static bool ensureGroupName(const Ref<NSString> &groupName, const Ref<NSString> &forPath);

    // ---- File-system references (support/FileManager.h)
    // True when an item exists at the path (links are not followed for the
    // last component); the directory flag is not needed to find it.
    static bool getFSRef(FSRef *ref, const Ref<NSString> &forPath, bool isDirectory);
    // The path of the item the reference names: nil when that item is no
    // longer at its path (or the reference is empty).
    static Ref<NSString> pathForFSRef(const FSRef &ref);
    static Ref<NSString> pathForFSSpec(const FSSpec &spec);
    // At most one record's bytes are taken from the data; nil when it holds
    // less than one record.
    static Ref<NSString> pathForFSSpecData(const Ref<NSData> &data);
    // Fills the record of the path; an item must exist, so an empty file is
    // made where nothing is (never through a link).
    static bool makeFSSpec(const Ref<NSString> &path, FSSpec *spec);

    // ---- Disc folder trees (DiscFolders.h)
    // The folder at the relative path below the folder, made as needed (once
    // one is made, the rest is made without looking); nil where an existing
    // item of a component's name is not a folder.
    static Ref<DRFolder> createVirtualPath(const Ref<NSString> &relativePath, const Ref<DRFolder> &inFolder);
    // The item at the relative path; nil at the first missing component.
    static Ref<DRFSObject> drfsObjectAtPath(const Ref<NSString> &relativePath, const Ref<DRFolder> &inFolder);
    // The base names of the item and its folders, topmost first, as a path.
    static Ref<NSString> pathForDRFSObject(const Ref<DRFSObject> &object);

    // ---- Applications
    // Applications are bundles "<Name>.app" in the folders of
    // $KR_APPLICATIONS_PATH (colon-separated), else /Applications and
    // ~/Applications; the creator code is the bundle's "CFBundleSignature".
    static Ref<NSString> pathForAppWithSignature(uint32_t creator);
    // The bundle whose "CFBundleIdentifier" is the identifier; nil when none.
    static Ref<NSString> pathForAppWithBundleIdentifier(const Ref<NSString> &identifier);
    // The first bundle that declares, among its "CFBundleDocumentTypes", the
    // file extension (in any case) in "CFBundleTypeExtensions" or the MIME type
    // in "CFBundleTypeMIMETypes"; either may be nil. nil when none does.
    static Ref<NSString> pathForAppWithDocumentType(const Ref<NSString> &extension, const Ref<NSString> &mimeType);
    static Ref<NSString> pathForAppNamed(const Ref<NSString> &name);
    static bool doesAppExistWithName(const Ref<NSString> &name);

    // The error handler of the file manager's copy, move and remove calls:
    // logs "NSFileManager error: %@" and stops the operation.
    static id fileManagerErrorHandler();
};

// The bytes of the regular file `name` of the open folder, never through a
// link; false when it is anything else, cannot be read or is larger than
// maxBytes.
bool ReadRegularFileAt(int folder, const std::string &name, size_t maxBytes, std::string &out);
