// Photos duplicated inside their library, and the photos of albums brought in
// as new photos.
#include "Import/ImportManager.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "SqDB/IFFPhotoRecord.h"
#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSException.h"

#include <algorithm>
#include <cfloat>
#include <unistd.h>

namespace {

// The kinds a copy takes the files of, in the order their data is asked for.
constexpr int32_t kDataKinds[] = {kKRImageCurrent, kKRImageOriginal, kKRImageSource, kKRImageThumbnail};

ImportManager::FaceDuplicator &faceDuplicator() {
    static ImportManager::FaceDuplicator duplicator;
    return duplicator;
}

// The files a copy got of its own, removed again when the copy is dropped.
struct CopiedFiles {
    std::vector<std::string> paths;
    void note(KRPhotoInfo *copy, int32_t kind, const Ref<NSString> &before) {
        KRFileImage *image = copy->fileImage(kind);
        auto after = image ? image->fileInfo().path(kKRPathRaw) : nullptr;
        if (after && !(before && after->isEqualToString(before))) paths.push_back(after->UTF8String());
    }
    void removeAll() const {
        for (const std::string &path : paths) ::unlink(path.c_str());
    }
};

Ref<NSString> rawPath(KRPhotoInfo *photo, int32_t kind) {
    KRFileImage *image = photo->fileImage(kind);
    return image ? image->fileInfo().path(kKRPathRaw) : nullptr;
}

// The copy refers to the source's files until its own are in place.
bool pointAtSourceFiles(KRPhotoInfo *source, KRPhotoInfo *copy) {
    for (int32_t kind : kDataKinds)
        if (source->requestImageData(kind) != 0) return false;
    for (int32_t kind : kDataKinds) {
        KRFileImage *from = source->fileImage(kind);
        KRFileImage *to = copy->fileImage(kind);
        if (from && to) to->setFileInfo(from->fileInfo());
    }
    return true;
}

// The full-size image, then the original and the source image, each in a
// place of the copy's own; false at the first that could not be copied.
bool copyImageFiles(KRPhotoInfo *copy, CopiedFiles &copied) {
    const bool hasOriginal = copy->hasImage(kKRImageOriginal), hasSource = copy->hasImage(kKRImageSource);
    struct Step {
        int32_t kind;
        bool present, honourImportAsLinks;
    };
    const Step steps[] = {{kKRImageCurrent, true, !hasOriginal && !hasSource},
                          {kKRImageOriginal, hasOriginal, true},
                          {kKRImageSource, hasSource, true}};
    for (const Step &step : steps) {
        if (!step.present) continue;
        auto before = rawPath(copy, step.kind);
        if (copy->copyFileForDuplicate(step.kind, step.honourImportAsLinks) != 0) return false;
        copied.note(copy, step.kind, before);
    }
    return true;
}

PhotoDate dateOf(KRPhotoInfo *copy) {
    Ref<KRImageMetadata> metadata = copy->userData();
    Ref<NSDate> date = metadata ? metadata->dateOriginal() : nullptr;
    if (!date && metadata) date = metadata->creationDate();
    PhotoDate result = date ? PhotoDateFromDate(date) : copy->photoDate();
    return result == -DBL_MAX ? PhotoDateNow() : result;
}

// The source's thumbnail file copied beside the copy's files; without it
// (or without metadata) the copy's thumbnail is made again from its file,
// and the copy is dated by its metadata.
bool giveThumbnail(KRPhotoInfo *source, KRPhotoInfo *copy, ImageDB *db, CopiedFiles &copied) {
    Ref<NSString> sourceThumb;
    {
        db->beginTransaction();
        sourceThumb = source->thumbnailPath(kKRPathResolveWithUI, false);
        db->endTransaction();
    }
    if (copy->userData() && sourceThumb && FilePath::doesFileExist(sourceThumb)) {
        auto before = rawPath(copy, kKRImageThumbnail);
        if (copy->copyFileForDuplicate(kKRImageThumbnail, false) != 0) return false;
        copied.note(copy, kKRImageThumbnail, before);
        return true;
    }
    copy->setImage(kKRImageThumbnail, nullptr, false, false);
    if (!copy->buildThumbnail(true, true, false, false, false)) return false;
    copied.note(copy, kKRImageThumbnail, nullptr);
    const PhotoDate date = dateOf(copy);
    copy->setPhotoDate(date, false);
    copy->setOriginalPhotoDate(date, false);
    if (KRRoll *event = copy->roll()) event->setRollDate(std::min(event->earliestDate(), date));
    return true;
}

// A new photo for the source with files of its own, in the source's event;
// null when any of its files could not be copied (nothing of it is left).
KRPhotoInfo *duplicate(KRPhotoInfo *source, ImageDB *db) {
    KRRoll *event = source->roll();
    IFFPhotoRecordPtr record(IFFPhotoRecordCreate());
    source->fillImageRec(record.get());
    KRPhotoInfo *copy = nullptr;
    try {
        copy = KRPhotoInfo::KRPhotoInfo_fromImageRec(db, record.get());
    } catch (const NSExceptionError &) {
        return nullptr;  // a record the model cannot use gets no copy
    }
    if (!copy) return nullptr;
    copy->generateUid();  // a photo of its own, not a second entry of the source
    CopiedFiles copied;
    bool ok = pointAtSourceFiles(source, copy) && copyImageFiles(copy, copied) &&
              giveThumbnail(source, copy, db, copied);
    int error = 0;
    KRPhotoInfo *added = ok ? db->copyPhoto(copy, event, &error) : nullptr;
    if (!added) {
        copied.removeAll();
        copy->release();
        return nullptr;
    }
    return added;
}

}  // namespace

void ImportManager::setFaceDuplicator(FaceDuplicator duplicator) { faceDuplicator() = std::move(duplicator); }

void ImportManager::duplicatePhotos(const KRPhotoList *photos, ImageDB *db, Album *album) {
    if (!photos || !db) return;
    KRPhotoList sources, copies;
    db->beginWriteTransaction();
    db->beginUpdate(false);
    for (int32_t i = 0; i < photos->count(); ++i) {
        KRPhotoInfo *source = photos->photoAtIndex(i);
        if (!KRPhotoInfo::isValid(source)) continue;
        if (KRPhotoInfo *copy = duplicate(source, db)) {
            sources.insertPhoto(source, false, sources.count(), false, false);
            copies.insertPhoto(copy, true, copies.count(), false, false);
            copy->release();  // the library holds it
        }
    }
    db->endUpdate();
    db->endTransaction();
    if (album && album->group() != kArchiveAlbumGroup) addCopiesToAlbum(sources, copies, album);
    if (faceDuplicator() && copies.count() > 0) faceDuplicator()(sources, copies);
    if (album && copies.count() > 0) showFirstCopy(copies, album);
}

// The copies join the album (within its limit); in a manually ordered album
// each one follows its source.
void ImportManager::addCopiesToAlbum(const KRPhotoList &sources, const KRPhotoList &copies, Album *album) {
    std::vector<Key> keys;
    for (int32_t i = 0; i < copies.count(); ++i) keys.push_back(copies.photoAtIndex(i)->key());
    keys = album->uniquePhotos(keys);
    if (int32_t limit = album->maxPhotos(); limit > 0) {
        const auto room = size_t(std::max(0, limit - album->visibleCount()));
        if (keys.size() > room) {
            keys.resize(room);
            album->alertMaxPhotos();
        }
    }
    album->addWithArray(keys);
    if (album->sortOrder() == 0) {
        for (int32_t i = 0; i < copies.count(); ++i) {
            const Key copy = copies.photoAtIndex(i)->key();
            if (std::find(keys.begin(), keys.end(), copy) == keys.end()) continue;
            const std::vector<Key> stored = album->photoKeys();
            auto at = std::find(stored.begin(), stored.end(), Key(sources.photoAtIndex(i)->key()));
            if (at != stored.end() && at + 1 != stored.end()) album->movePhotos({copy}, *(at + 1));
        }
    }
    album->doneWithChanges(true);
}

// The album opens at the first copy in its own order.
void ImportManager::showFirstCopy(const KRPhotoList &copies, Album *album) {
    std::vector<Key> keys;
    for (int32_t i = 0; i < copies.count(); ++i) keys.push_back(copies.photoAtIndex(i)->key());
    for (Key key : album->sortedPhotoKeys())
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            album->setKeyOfFirstVisibleImage(key);
            return;
        }
}

void ImportManager::importAlbums(const std::vector<Album *> &albums, ImageDB *db) {
    if (!db) return;
    std::vector<Album *> all = Album::flattenAlbumList(albums);
    for (Album *album : all) album->albumWillBeSelected();
    // Each album's photos are those of its own library (another one when
    // albums of another library are dropped here).
    KRPhotoList photos;
    for (Album *album : all) {
        ImageDB *own = album->imageDB() ? album->imageDB() : db;
        for (Key key : Album::uniquePhotosFromAlbums({album}, false))
            if (KRPhotoInfo *photo = own->photoForKey(key))
                photos.insertPhoto(photo, true, photos.count(), false, false);
    }
    if (photos.count() > 0) importPhotos(&photos, db, nullptr, false);
}
