// ImageDB: whether the library already holds an incoming file.
#include "DB/ImageDB.h"

#include "Utils/FilePath.h"
#include "model/KRRoll.h"
#include "model/KRPhotoList.h"
#include "DB/ImageDBFiles.h"
#include "Utils/PhotoDate.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSFileManager.h"

#include <algorithm>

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

// The store's photos, in key order, that pass the test (inside a read
// transaction); the library album holds every one of them.
template <class Test>
std::vector<KRPhotoInfo *> ImageDB::photosPassing(Test &&test) {
    std::vector<uint32_t> keys = photoKeysInMapOrder();
    std::sort(keys.begin(), keys.end());
    std::vector<KRPhotoInfo *> found;
    for (uint32_t key : keys)
        if (KRPhotoInfo *photo = photoForKey(key); photo && test(photo)) found.push_back(photo);
    return found;
}

KRPhotoInfo *ImageDB::photoAtPathIsDuplicate(const Ref<NSString> &path) {
    if (!path) return nullptr;
    auto base = baseName(path);
    Incoming in = incomingFile(path);
    beginTransaction();
    KRPhotoInfo *duplicate = nullptr;
    for (KRPhotoInfo *photo : photosPassing([&](KRPhotoInfo *p) {
             auto name = p->originalFilename() ? p->originalFilename() : p->archiveFilename();
             return name && baseName(name)->caseInsensitiveCompare(base) == NSOrderedSame;
         }))
        if (isSameFile(photo, in)) {
            duplicate = photo;
            break;
        }
    endTransaction();
    return duplicate;
}

KRPhotoInfo *ImageDB::photoOfNameIsDuplicate(const Ref<NSString> &path, PhotoDate originalDate) {
    if (!path) return nullptr;
    auto name = path->lastPathComponent();
    const PhotoDate from = PhotoDateAddSeconds(originalDate, -20), to = PhotoDateAddSeconds(originalDate, 20);
    beginTransaction();
    auto found = photosPassing([&](KRPhotoInfo *p) {
        auto own = p->originalFilename();
        PhotoDate date = p->originalPhotoDate();
        return own && own->caseInsensitiveCompare(name) == NSOrderedSame && p->eventKey() != 0 && date >= from &&
               date <= to;
    });
    endTransaction();
    return found.empty() ? nullptr : found.front();
}

KRPhotoInfo *ImageDB::photoWithHashIsDuplicate(const Ref<NSString> &hash) {
    if (!hash) return nullptr;
    beginTransaction();
    auto found = photosPassing([&](KRPhotoInfo *p) {
        auto stored = p->originalImageHash();
        return stored && stored->stringByDeletingPathExtension()->caseInsensitiveCompare(hash) == NSOrderedSame;
    });
    endTransaction();
    return found.empty() ? nullptr : found.front();
}

KRPhotoList *ImageDB::photosNeedingLocationLookup(int32_t kind) {
    KRPhotoList *list = KRPhotoListNew();
    beginTransaction();
    for (KRPhotoInfo *photo : photosPassing([&](KRPhotoInfo *p) { return p->needsLocationLookup() == kind; }))
        KRPhotoListAddPhoto(list, photo);
    endTransaction();
    return list;
}

// ---- Folders and files of photos --------------------------------------------------------

void ImageDB::getOriginalDir(Ref<NSString> *folder, Ref<NSString> *path, KRPhotoInfo *photo) {
    requireTransaction();
    if (!folder || !photo) return;
    Ref<NSString> file = photo->originalImagePath(2, true);
    Ref<NSString> dir;
    if (file) {
        dir = file->stringByDeletingLastPathComponent();
    } else if (auto current = photo->imagePath(2)) {
        dir = current->stringByDeletingLastPathComponent()->stringByAppendingPathComponent(
            DBImageDBString("IDBOriginalDirectory"));
        file = dir->stringByAppendingPathComponent(current->lastPathComponent());
    }
    *folder = dir;
    if (path) *path = file;
}

Ref<NSString> ImageDB::ensureDateDir(PhotoDate date) {
    int32_t year = 0, month = 0, day = 0;
    PhotoDateGetYearMonthDay(date, &year, &month, &day);
    auto folder = mRoot->stringByAppendingPathComponent(NSString::stringWithFormat("/%d/%02d/%02d/"_ns, year, month, day));
    FilePath::createDir(folder);
    return folder;
}

void ImageDB::createDestFileFrom(const Ref<NSString> &source, KRRoll *roll, uint32_t format, KRFileInfo *file) {
    if (!file || !mRoot || !roll || !source) return;
    auto folder = roll->folderPathForImageKind(kKRImageCurrent, false);
    if (!folder) return;
    FilePath::createDir(mRoot->stringByAppendingPathComponent(folder));
    file->setRoot(mRoot);
    file->setRelativePath(folder->stringByAppendingPathComponent(source->lastPathComponent()), true);
    file->setFormat(format, true, this);
}
