// File Manager wrappers on POSIX. An FSRef names a file system object by
// path, device and inode. Forks are opened by reference number: the data
// fork over a descriptor; the resource fork lives in the extended attribute
// "user.kestro.rsrc" (classic resource map bytes), since Linux files have
// none and no sidecar files are made beside the user's files. A file
// without that attribute has no resource fork (kNoForkErr on reading); a
// write the file system refuses fails with its error. Asynchronous fork
// calls run on a worker pool; a volume flush is syncfs().
#pragma once

#include "support/SupportBase.h"
#include "support/Threads.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

constexpr uint32_t kDataForkKind = FourCC("data");
constexpr uint32_t kResourceForkKind = FourCC("rsrc");
constexpr OSStatus kFileNotFoundErr = -43;
constexpr OSStatus kNoForkErr = -193;
constexpr OSStatus kNoVolumeErr = -9999;
constexpr const char *kResourceForkAttribute = "user.kestro.rsrc";

enum ForkPermission : int8_t { kForkRead = 1, kForkWrite = 2, kForkReadWrite = 3 };

struct FSRef {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// The classic file record: volume, parent folder id and a Mac OS Roman name
// of at most 63 bytes (Str63); 70 bytes. Here the parent folder id is the
// folder's inode (1 for the parent of a volume's root); a folder is found
// again from the records this process made. A "/" of a classic
// name is a ":" in the file system's name, as the desktop shows it.
#pragma pack(push, 2)
struct FSSpec {
    int16_t vRefNum;
    int32_t parID;
    uint8_t name[64];
};
#pragma pack(pop)
static_assert(sizeof(FSSpec) == 70);

struct CatalogFileInfo {
    bool isFolder;
    bool isVolumeRoot;
    bool locked;
    uint32_t creationDate;      // seconds since 1904-01-01, local time
    uint32_t modificationDate;
    int16_t volume;
    uint32_t textEncoding;
    uint32_t nodeID;            // folder or file id
    uint64_t dataLength;        // files only
    uint64_t resourceLength;
    uint8_t displayInfo[32];
};

struct ForkCompletionResult {
    OSStatus result;
    void *buffer;
    uint32_t requestedCount;
    uint32_t actualCount;  // 0 after an error other than -39
};

typedef void (*ForkCompletionProc)(const ForkCompletionResult *result, void *userData);

struct ForkParamBlock {
    WorkItem item;
    int16_t refNum;
    int kind;  // read, write, set position
    void *buffer;
    uint32_t count;
    uint64_t offset;
    bool noCache;
    ForkCompletionProc callback;
    void *userData;
    ForkCompletionResult completion;
};

OSStatus FSRefMakePath(const char *path, FSRef *outRef);  // -43 when nothing is there
FSRef *FSRefCopy(const FSRef *ref, FSRef *out);
// Both zero their output first and answer it, or null (a missing argument, an
// item that is not there, a name without a Mac OS Roman form or longer than 63 bytes).
FSRef *FSSpecToFSRef(const FSSpec *spec, FSRef *out);
FSSpec *FSRefToFSSpec(const FSRef *ref, FSSpec *out);
OSStatus FSRefGetFileInfo(const FSRef *ref, CatalogFileInfo *outInfo, std::string *outName);
OSStatus FSRefSetFileInfo(const FSRef *ref, const CatalogFileInfo *info);  // the modification date
int16_t FSRefGetVolume(const FSRef *ref);                                 // kNoVolumeErr when unknown
OSStatus FSRefMakeChild(const FSRef *folder, const uint16_t *name, uint32_t nameLength, FSRef *outRef,
                        CatalogFileInfo *outInfo);
// Symbolic links and locator files (support/FileLocator.h) stand in for
// aliases: followed to the end of the chain; a folder is returned as it is.
OSStatus FSRefResolveAlias(const FSRef *alias, FSRef *outResolved, bool allowInteraction, bool *outIsFolder);
// A new alias is the target's locator (support/FileLocator.h); fromFile, which
// old aliases used for relative paths, is not needed. -43 when nothing is there.
struct FileLocator;
OSStatus SafeFSNewAlias(const FSRef *fromFile, const FSRef *target, FileLocator *outAlias);
OSStatus FSGetForkFileRef(int16_t refNum, FSRef *outRef);
bool VolumeHasFileIDs(int16_t volume);

OSStatus ForkOpen(const FSRef *ref, uint32_t forkKind, int8_t permission, int16_t *outRefNum);
OSStatus ForkClose(int16_t refNum);
OSStatus ForkGetSize(int16_t refNum, uint64_t *outSize);
OSStatus ForkGetPosition(int16_t refNum, uint64_t *outPosition);
OSStatus ForkSetSize(int16_t refNum, uint64_t size);
OSStatus ForkSetPosition(int16_t refNum, uint64_t position);
OSStatus ForkRead(int16_t refNum, void *buffer, uint32_t count, uint32_t *outActual);
OSStatus ForkWrite(int16_t refNum, const void *buffer, uint32_t count, uint32_t *outActual);
OSStatus ForkReadAsync(int16_t refNum, void *buffer, uint32_t count, ForkParamBlock *block,
                       ForkCompletionProc callback, void *userData, bool noCache);
OSStatus ForkWriteAsync(int16_t refNum, const void *buffer, uint32_t count, ForkParamBlock *block,
                        ForkCompletionProc callback, void *userData, bool noCache);
OSStatus ForkSetPositionAsync(int16_t refNum, uint64_t offset, ForkParamBlock *block, ForkCompletionProc callback,
                              void *userData);
OSStatus VolumeFlushForRef(const FSRef *ref);
OSStatus VolumeFlushAsync(int16_t volume);
// Deletes the object; a folder holding nothing but ".DS_Store" and the
// custom icon file "Icon\r" is deleted with them.
OSStatus FSDeleteObjectRemovingFolderMetadata(const FSRef *ref);
