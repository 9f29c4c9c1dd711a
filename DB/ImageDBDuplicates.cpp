// ImageDB: whether the library already holds an incoming file.
#include "DB/ImageDB.h"

#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSFileManager.h"

namespace {

struct Incoming {
    uint64_t size = 0;
    Ref<NSDate> modified;
};

Incoming incomingFile(const Ref<NSString> &path) {
    Incoming in;
    in.size = FilePath::dataForkSizeAtPath(path);
    auto attributes = NSFileManager::defaultManager()->fileAttributesAtPath(path, true);
    in.modified = attributes ? fileModificationDate(attributes) : nullptr;
    return in;
}

Ref<NSString> baseName(const Ref<NSString> &path) { return path->lastPathComponent()->stringByDeletingPathExtension(); }

}  // namespace

// A library photo is the incoming file when it sits in an event, is
// visible, has the same size (recorded, or of its library file), and has
// the same original date (from the library file's metadata) or, without one,
// the same modification date.
static bool isSameFile(KRPhotoInfo *photo, const Incoming &in) {
    if (!photo->eventKey() || !photo->isVisible()) return false;
    KRFileImage *image = photo->anyFileImage();
    Ref<NSString> libraryPath = image ? image->fileInfo().path(kKRPathResolve) : nullptr;
    uint64_t librarySize = libraryPath ? FilePath::dataForkSizeAtPath(libraryPath) : 0;
    if (in.size != uint64_t(int64_t(photo->fileSize(true))) && in.size != librarySize) return false;
    auto &services = KRImageServices::shared();
    Ref<NSDate> original;
    if (libraryPath)
        if (auto meta = services.getMetadata(libraryPath, services.getImageFormatForExtension(libraryPath->pathExtension())))
            original = meta->dateOriginal();
    if (original) return PhotoDateCompare(PhotoDateFromDate(original), photo->originalPhotoDate()) == 0;
    if (!libraryPath || !in.modified) return false;
    auto attributes = NSFileManager::defaultManager()->fileAttributesAtPath(libraryPath, true);
    auto modified = attributes ? fileModificationDate(attributes) : nullptr;
    return modified && modified->isEqualToDate(in.modified);
}

KRPhotoInfo *ImageDB::photoAtPathIsDuplicate(const Ref<NSString> &path, const Ref<NSArray> &keysAndOriginalFileNames) {
    if (!path || !keysAndOriginalFileNames) return nullptr;
    auto base = baseName(path);
    Incoming in = incomingFile(path);
    KRPhotoInfo *duplicate = nullptr;
    bool began = false;
    for (NSUInteger i = 0; i + 1 < keysAndOriginalFileNames->count() && !duplicate; i += 2) {
        auto name = kr_cast<NSString>(keysAndOriginalFileNames->objectAtIndex(i + 1));
        if (!name || baseName(name)->caseInsensitiveCompare(base) != NSOrderedSame) continue;
        if (!began) {
            beginTransaction();
            began = true;
        }
        KRPhotoInfo *photo = photoForKey(KeyValueOfObject(keysAndOriginalFileNames->objectAtIndex(i)));
        if (photo && isSameFile(photo, in)) duplicate = photo;
    }
    if (began) endTransaction();
    return duplicate;
}

KRPhotoInfo *ImageDB::photoAtPathIsDuplicate(const Ref<NSString> &path) {
    if (!path) return nullptr;
    auto base = baseName(path);
    Incoming in = incomingFile(path);
    beginTransaction();
    std::vector<uint32_t> keys = photoKeysInMapOrder();
    std::sort(keys.begin(), keys.end());
    KRPhotoInfo *duplicate = nullptr;
    for (uint32_t key : keys) {
        KRPhotoInfo *photo = photoForKey(key);
        auto name = photo->originalFilename() ? photo->originalFilename() : photo->archiveFilename();
        if (!name || baseName(name)->caseInsensitiveCompare(base) != NSOrderedSame) continue;
        if (isSameFile(photo, in)) {
            duplicate = photo;
            break;
        }
    }
    endTransaction();
    return duplicate;
}
