// The themed show's photos: asset paths, the lookups between photos, paths
// and slides, what the framework is told about each medium, and adding,
// removing, inserting and moving photos with either framework release.
#include "SlideShow/KRXylaraSlideshow.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "platform/Graphics/KRGeometry.h"
#include "model/KRFileInfo.h"
#include "model/KRLibraryStore.h"
#include "model/KRObject.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSIndexSet.h"
#include "Utils/PhotoDate.h"

namespace {

Ref<NSString> S(NSStringConstant key) { return NSString::stringWithUTF8String(key.UTF8String()); }

// A read transaction of a library for a scope (none without a library).
class ReadTransaction {
public:
    explicit ReadTransaction(KRLibraryStore *store) : mStore(store) {
        if (mStore) mStore->beginTransaction();
    }
    ~ReadTransaction() {
        if (mStore) mStore->endTransaction();
    }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    KRLibraryStore *mStore;
};

constexpr NSStringConstant kResolution{"kXMMetaDataResolution"};
constexpr NSStringConstant kMediaType{"kXMMetaDataMediaType"};
constexpr NSStringConstant kCreationDate{"kXMMetaDataCreationDate"};
constexpr NSStringConstant kModificationDate{"kXMMetaDataLastModificationDate"};
constexpr NSStringConstant kDuration{"kXMMetaDataDuration"};
constexpr NSStringConstant kStartTime{"kXMMetaDataStartTime"};
constexpr NSStringConstant kStopTime{"kXMMetaDataStopTime"};
constexpr NSStringConstant kRegions{"kXMMetaDataRegionOfInterestRectangles"};

}  // namespace

KRLibraryStore *KRXylaraSlideshow::photoStore() const { return _slideshowAlbum ? _slideshowAlbum->db() : nullptr; }

Ref<NSString> KRXylaraSlideshow::_assetPathForPhoto(KRPhotoInfo *photo) {
    return photo ? _assetPathForIndex(int(photo->key())) : nullptr;
}

KRPhotoInfo *KRXylaraSlideshow::photoForAssetpath(const Ref<NSString> &path) {
    const int key = _indexForAssetPath(path);
    KRLibraryStore *store = photoStore();
    if (key <= 0 || !store) return nullptr;
    ReadTransaction read(store);
    return store->photoForKey(uint32_t(key));
}

XMSlide *KRXylaraSlideshow::slideForPhoto(KRPhotoInfo *photo) const {
    const Ref<NSString> path = _assetPathForPhoto(photo);
    if (!path || !_slideshowDocument) return nullptr;
    for (const Ref<XMSlide> &slide : _slideshowDocument->allSlides())
        if (slide->path() && slide->path()->isEqualToString(path)) return slide.get();
    return nullptr;
}

Ref<NSArray> KRXylaraSlideshow::_photoKeyPaths() const {
    return _slideshowDocument ? _slideshowDocument->orderedVideoPaths() : NSArray::array();
}

std::vector<uint32_t> KRXylaraSlideshow::photoList() {
    std::vector<uint32_t> keys;
    Ref<NSArray> paths = _photoKeyPaths();
    for (NSUInteger i = 0; i < paths->count(); ++i)
        if (KRPhotoInfo *photo = photoForAssetpath(kr_cast<NSString>(paths->objectAtIndex(i)))) keys.push_back(photo->key());
    return keys;
}

// -- What the framework is told ------------------------------------------------------------------

Ref<NSString> KRXylaraSlideshow::_filePathForPhoto(KRPhotoInfo *photo, bool *asMovie) {
    *asMovie = false;
    if (!photo) return nullptr;
    Ref<NSString> file = photo->imagePath(kKRPathResolveWithUI);
    if (!photo->isMovie()) return file;
    Ref<NSString> original = photo->originalPath(true, kKRPathResolveWithUI);
    if (!original) return file;
    if (!isSnowDotFramework() && KRMovieFileIsMPEG(original)) return file;
    *asMovie = true;
    return original;
}

void KRXylaraSlideshow::_setPropertiesForPhoto(KRPhotoInfo *photo, const Ref<NSString> &assetPath) {
    if (!photo || !assetPath || !_slideshowDocument) return;
    ReadTransaction read(photoStore());
    bool movie = false;
    if (!_filePathForPhoto(photo, &movie)) return;
    Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionary();
    auto set = [&](NSStringConstant key, const id &value) {
        if (value) properties->setObject(value, S(key));
    };
    const CGSize size = photo->imageSize(6, false);
    set(kResolution, NSStringFromPoint(NSMakePoint(size.width, size.height)));
    set(kMediaType, NSNumber::numberWithInt(movie ? 3 : 2));
    const NSTimeInterval taken = PhotoDateToAbsoluteTime(photo->photoDate(), PhotoDateCachedTimeZone());
    if (taken != -DBL_MAX) set(kCreationDate, NSDate::dateWithTimeIntervalSinceReferenceDate(taken));
    set(kModificationDate, NSNumber::numberWithDouble(photo->modificationDate()));
    const float duration = movie ? photo->durationSeconds() : 0.0f;
    set(kDuration, NSNumber::numberWithFloat(duration));
    if (movie) {
        set(kStartTime, NSNumber::numberWithFloat(0));
        set(kStopTime, NSNumber::numberWithFloat(duration));
    }
    const std::vector<NSRect> faces = _faceRectsForPhoto(photo);
    Ref<NSMutableArray> regions = NSMutableArray::array();
    for (const NSRect &face : faces)
        if (KRRectContainsRectWithTolerance(NSMakeRect(0, 0, 1, 1), face)) regions->addObject(NSStringFromRect(face));
    if (faces.empty() || regions->count()) set(kRegions, regions);
    _slideshowDocument->setProperties(properties, assetPath);
}

std::vector<NSRect> KRXylaraSlideshow::_faceRectsForPhoto(KRPhotoInfo *photo) {
    std::vector<NSRect> rects;
    auto *db = dynamic_cast<ImageDB *>(photoStore());
    ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
    NewFaceDetector *detector = faces ? faces->detector() : nullptr;
    if (!detector || !photo) return rects;
    Ref<NSIndexSet> indexes = detector->faceIndicesForImageKey(photo->key(), false);
    for (NSUInteger i = indexes ? indexes->firstIndex() : NSNotFound; i != NSNotFound; i = indexes->indexGreaterThanIndex(i))
        rects.push_back(detector->rectForFace(int32_t(i), photo->key(), NSMakeRect(0, 0, 1, 1), nullptr));
    return rects;
}

void KRXylaraSlideshow::updateAudioProperties() {
    if (!_slideshowDocument) return;
    XMAssetManager &assets = XMAssetManager::sharedManager();
    Ref<NSArray> songs = _slideshowDocument->audioPaths();
    for (NSUInteger i = 0; i < songs->count(); ++i) {
        auto path = kr_cast<NSString>(songs->objectAtIndex(i));
        if (!path || _slideshowDocument->propertiesForMediaPath(path)) continue;
        Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionary();
        properties->setObject(NSNumber::numberWithInt(1), S(kMediaType));
        properties->setObject(NSNumber::numberWithDouble(assets.durationForAssetAtPath(path)), S(kDuration));
        properties->setObject(NSNumber::numberWithDouble(assets.startTimeForAssetAtPath(path)), S(kStartTime));
        properties->setObject(NSNumber::numberWithDouble(assets.stopTimeForAssetAtPath(path)), S(kStopTime));
        _slideshowDocument->setProperties(properties, path);
    }
}

void KRXylaraSlideshow::photoImageChanged(KRPhotoInfo *photo) {
    if (XMSlide *slide = slideForPhoto(photo)) {
        slide->setAbsolutePath(nullptr);
        _setPropertiesForPhoto(photo, slide->path());
    }
}

void KRXylaraSlideshow::photoPropertiesChanged(KRPhotoInfo *photo) {
    if (XMSlide *slide = slideForPhoto(photo)) _setPropertiesForPhoto(photo, slide->path());
}

// -- Editing -----------------------------------------------------------------------------------

// The newer release edits through the authoring controller inside a pass.
void KRXylaraSlideshow::editAfterPass(NSRange range, const std::function<void(XMAuthoringController &)> &edit) {
    _beginDocumentConfigInRange(range);
    edit(XMAuthoringController::sharedController());
    _endDocumentConfig();
    setDirty(true);
    markAsModified();
}

// The older release rewrites the paths and reconfigures from an index on.
void KRXylaraSlideshow::setVideoPathsAndReconfigure(const Ref<NSArray> &paths, NSUInteger from) {
    _slideshowDocument->setVideoPaths(paths);
    const NSUInteger count = _slideshowDocument->videoPaths()->count();
    from = std::min(from, count);
    _reconfigureImagesInRange(NSMakeRange(from, count - from));
}

namespace {

// The indexes of the photos' paths, gathered from the last photo to the
// first; photos not in the show are left out.
Ref<NSIndexSet> IndexesOf(const Ref<NSArray> &paths, const std::vector<KRPhotoInfo *> &photos) {
    Ref<NSMutableIndexSet> indexes = NSMutableIndexSet::indexSet();
    for (auto it = photos.rbegin(); it != photos.rend(); ++it) {
        const NSUInteger at = paths->indexOfObject(KRXylaraSlideshow::_assetPathForPhoto(*it));
        if (at != NSNotFound) indexes->addIndex(at);
    }
    return indexes;
}

}  // namespace

void KRXylaraSlideshow::addPhoto(KRPhotoInfo *photo) { addPhotos({photo}); }

void KRXylaraSlideshow::addPhotos(const std::vector<KRPhotoInfo *> &photos) {
    if (!_slideshowDocument || photos.empty()) return;
    Ref<NSMutableArray> added = NSMutableArray::array();
    for (KRPhotoInfo *photo : photos)
        if (photo) added->addObject(_assetPathForPhoto(photo));
    const NSUInteger n = _photoKeyPaths()->count();
    if (isSnowDotFramework()) {
        editAfterPass(NSMakeRange(0, n + added->count()), [&](XMAuthoringController &controller) {
            controller.insertVideoPaths(added, n, _slideshowDocument.get(), nullptr);
        });
    } else {
        Ref<NSMutableArray> paths = _photoKeyPaths()->mutableCopy();
        paths->addObjectsFromArray(added);
        _slideshowDocument->setVideoPaths(paths);
        for (KRPhotoInfo *photo : photos) _setPropertiesForPhoto(photo, _assetPathForPhoto(photo));
        _reconfigureImagesInRange(NSMakeRange(0, paths->count()));
    }
    checkForFitToAudio();
    _saveSlideshowToDatabase();
}

void KRXylaraSlideshow::insertPhoto(KRPhotoInfo *photo, NSUInteger index) {
    if (!_slideshowDocument || !photo) return;
    const NSUInteger n = _photoKeyPaths()->count();
    index = std::min(index, n);
    const Ref<NSString> path = _assetPathForPhoto(photo);
    if (isSnowDotFramework()) {
        editAfterPass(NSMakeRange(index, n + 1 - index), [&](XMAuthoringController &controller) {
            controller.insertVideoPaths(NSArray::arrayWithObject(path), index, _slideshowDocument.get(), nullptr);
        });
    } else {
        Ref<NSMutableArray> paths = _photoKeyPaths()->mutableCopy();
        paths->insertObject(path, index);
        setVideoPathsAndReconfigure(paths, index);
    }
    _photoOrderChanged();
    checkForFitToAudio();
    _saveSlideshowToDatabase();
}

void KRXylaraSlideshow::removePhoto(KRPhotoInfo *photo) { removePhotos({photo}); }

void KRXylaraSlideshow::removePhotos(const std::vector<KRPhotoInfo *> &photos) {
    if (!_slideshowDocument) return;
    const Ref<NSArray> before = _photoKeyPaths();
    const Ref<NSIndexSet> indexes = IndexesOf(before, photos);
    if (indexes->count() == 0) return;
    const NSUInteger n = before->count();
    if (isSnowDotFramework()) {
        const NSUInteger first = indexes->firstIndex();
        editAfterPass(NSMakeRange(first, n - first), [&](XMAuthoringController &controller) {
            controller.removeSlidesAtIndicies(indexes, _slideshowDocument.get(), nullptr);
        });
    } else {
        const NSUInteger first = before->indexOfObject(_assetPathForPhoto(photos.front()));
        Ref<NSMutableArray> paths = NSMutableArray::array();
        for (NSUInteger i = 0; i < n; ++i)
            if (!indexes->containsIndex(i)) paths->addObject(before->objectAtIndex(i));
        _removeCaptions();
        setVideoPathsAndReconfigure(paths, first == NSNotFound ? indexes->firstIndex() : first);
    }
    checkForFitToAudio();
    // The album's stored show loses the slides too: a later session would
    // otherwise play photos the album no longer holds.
    _saveSlideshowToDatabase();
}

// The older release keeps the moved photos in their list order.
void KRXylaraSlideshow::movePhotos(const std::vector<KRPhotoInfo *> &photos, NSUInteger index) {
    if (!_slideshowDocument) return;
    const Ref<NSArray> before = _photoKeyPaths();
    const Ref<NSIndexSet> indexes = IndexesOf(before, photos);
    if (indexes->count() == 0) return;
    if (isSnowDotFramework()) {
        const NSRange range = NSMakeRange(std::min(index, indexes->firstIndex()),
                                          std::max(index + indexes->count(), indexes->lastIndex()));
        editAfterPass(range, [&](XMAuthoringController &controller) {
            controller.moveSlidesFromIndicies(indexes, index, _slideshowDocument.get(), nullptr);
        });
    } else {
        Ref<NSMutableArray> paths = before->mutableCopy();
        for (KRPhotoInfo *photo : photos) paths->removeObject(_assetPathForPhoto(photo));
        NSUInteger at = std::min(index, paths->count());
        for (KRPhotoInfo *photo : photos)
            if (before->containsObject(_assetPathForPhoto(photo))) paths->insertObject(_assetPathForPhoto(photo), at++);
        setVideoPathsAndReconfigure(paths, 0);
    }
    _photoOrderChanged();
    _saveSlideshowToDatabase();
}

namespace {
SlideshowAlbum *ExactlySlideshowAlbum(Album *album) {
    return album && album->isMemberOfClass(SlideshowAlbum::classObject()) ? static_cast<SlideshowAlbum *>(album)
                                                                          : nullptr;
}
}  // namespace

void KRXylaraSlideshow::_photoOrderChanged() {
    if (SlideshowAlbum *album = ExactlySlideshowAlbum(_slideshowAlbum)) album->forceSlideshowOrderOnAlbum();
}

void KRXylaraSlideshow::_saveSlideshowToDatabase() {
    SlideshowAlbum *album = ExactlySlideshowAlbum(_slideshowAlbum);
    if (!album || !_slideshowDocument) return;
    auto exported = kr_cast<NSNumber>(_slideshowDocument->documentAttributeForKey("preparedForExport"_ns));
    if (exported && exported->boolValue()) return;
    _editingLock->lock();
    album->saveSlideshowToDatabase();
    _editingLock->unlock();
}
