// The face store over a real library store: photo look-ups inside the
// store's transaction, the store's message channel, hidden and trashed photos
// from the photos and the trash album, the application's terminate queue.
#include "FaceDetection/ImageDBFaceLibrary.h"

#include "Backup/LibraryCommit.h"
#include "DB/ImageDB.h"
#include "Edit/EditList/EditList.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <algorithm>

namespace {

// Album keys of the library's special albums.
constexpr uint32_t kTrashAlbumKey = 999004;
constexpr uint32_t kPeopleAlbumKey = 999044;

// Holds the store's transaction for a scope.
class StoreTransaction {
public:
    explicit StoreTransaction(ImageDB *db) : mDB(db) { mDB->beginTransaction(); }
    ~StoreTransaction() { mDB->endTransaction(); }
    StoreTransaction(const StoreTransaction &) = delete;
    StoreTransaction &operator=(const StoreTransaction &) = delete;

private:
    ImageDB *mDB;
};

// A decoded copy of one of a photo's file images, its pixels locked while held.
class DetectionImageCopy : public NSObject {
public:
    explicit DetectionImageCopy(const KRFileImage &image) : mImage(new KRFileImage(image)) { mImage->retain(); }
    ~DetectionImageCopy() override
    {
        mImage->unlockPixels(true, false);
        mImage->purgeIfUnlocked();
        mImage->release();
    }
    CGImageRef decode()
    {
        mImage->loadImage(CGSizeMake(0, 0), false, false, false, false);
        mImage->lockPixels();
        return mImage->cgImage();
    }

private:
    KRFileImage *mImage;
};

} // namespace

template <class T, class Read> T ImageDBFaceLibrary::withPhoto(uint32_t photoKey, T fallback, Read read)
{
    StoreTransaction tx(mDB);
    KRPhotoInfo *photo = mDB->photoForKey(photoKey);
    return photo ? read(photo) : fallback;
}

id ImageDBFaceLibrary::libraryObject() { return id(mDB); }

Ref<NSString> ImageDBFaceLibrary::root() { return LibraryCommit::metadataBackupRoot(mDB->sqDB(), mDB->root()); }

void ImageDBFaceLibrary::beginTransaction() { mDB->beginTransaction(); }

void ImageDBFaceLibrary::endTransaction() { mDB->endTransaction(); }

std::vector<uint32_t> ImageDBFaceLibrary::allPhotoKeys()
{
    StoreTransaction tx(mDB);
    std::vector<uint32_t> keys = mDB->photoKeysInMapOrder();
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool ImageDBFaceLibrary::photoShownInPeople(uint32_t photoKey, bool showUserHidden)
{
    return withPhoto(photoKey, false, [&](KRPhotoInfo *photo) {
        if (!photo->isVisible() || !photo->showInLibrary())
            return false;
        KRRoll *event = photo->isUserHidden() ? photo->roll() : nullptr;
        return !photo->isUserHidden() || showUserHidden || (event && event->showHiddenPhotos());
    });
}

Ref<NSIndexSet> ImageDBFaceLibrary::photoKeysOfEvent(uint32_t eventKey)
{
    StoreTransaction tx(mDB);
    KRRoll *event = mDB->rollForKey(eventKey);
    return event ? event->keyIndexSet() : nullptr;
}

bool ImageDBFaceLibrary::photoExists(uint32_t photoKey)
{
    return withPhoto(photoKey, false, [](KRPhotoInfo *) { return true; });
}

int ImageDBFaceLibrary::photoEditState(uint32_t photoKey)
{
    return withPhoto(photoKey, 0, [](KRPhotoInfo *p) { return int(p->editState()); });
}

Ref<NSString> ImageDBFaceLibrary::photoOriginalFilename(uint32_t photoKey)
{
    return withPhoto(photoKey, Ref<NSString>(), [](KRPhotoInfo *p) { return p->originalFilename(); });
}

CGAffineTransform ImageDBFaceLibrary::originalToCurrentTransform(uint32_t photoKey)
{
    return withPhoto(photoKey, CGAffineTransformIdentity, [](KRPhotoInfo *p) { return p->faceTransform(false); });
}

bool ImageDBFaceLibrary::photoEditGeometry(uint32_t photoKey, FaceEditGeometry *geometry)
{
    return withPhoto(photoKey, false, [geometry](KRPhotoInfo *p) {
        if (Ref<EditList> list = p->editList()) {
            geometry->crop = list->cropRect();
            geometry->rotation = list->rotation();
            geometry->straighten = list->editForKey("straighten"_ns);
        }
        if (KRFileImage *full = p->fileImage(kKRImageCurrent)) {
            const CGSize size = full->size(false);
            geometry->imageLandscape = size.width > size.height;
            geometry->imageRotation = full->currentToOriginalRotation();
        }
        return true;
    });
}

Ref<NSString> ImageDBFaceLibrary::photoImagePathForFaces(uint32_t photoKey)
{
    return withPhoto(photoKey, Ref<NSString>(), [](KRPhotoInfo *p) {
        for (int32_t kind : {kKRImageOriginal, kKRImageSource, kKRImageCurrent})
            if (KRFileImage *image = p->fileImage(kind))
                return image->fileInfo().path(kKRPathResolve);
        return Ref<NSString>();
    });
}

CGImageRef ImageDBFaceLibrary::beginImageCopy(uint32_t photoKey, KRFileImage *(KRPhotoInfo::*pick)(), id *token,
                                              FaceImageOutcome *outcome, Ref<NSString> *name)
{
    Ref<DetectionImageCopy> copy;
    {
        StoreTransaction tx(mDB);
        KRPhotoInfo *photo = mDB->photoForKey(photoKey);
        Ref<NSString> path = photo ? photo->imagePath(kKRPathResolve) : nullptr;
        if (name)
            *name = path ? path : photo ? photo->uid() : nullptr;
        if (!photo) {
            *outcome = kFaceImageNoFileNoPath;
            return nullptr;
        }
        photo->beginImageUse();
        if (KRFileImage *image = (photo->*pick)())
            copy = makeRef<DetectionImageCopy>(*image);
        else
            *outcome = path ? kFaceImageNoFile : kFaceImageNoFileNoPath;
    }
    if (!copy)
        return nullptr;
    if (token)
        *token = copy;
    CGImageRef image = copy->decode();
    *outcome = image ? kFaceImageDecoded : kFaceImageNotDecoded;
    return image;
}

CGImageRef ImageDBFaceLibrary::beginFaceDetectionImage(uint32_t photoKey, id *token, FaceImageOutcome *outcome,
                                                       Ref<NSString> *name)
{
    return beginImageCopy(photoKey, &KRPhotoInfo::faceDetectionImage, token, outcome, name);
}

CGImageRef ImageDBFaceLibrary::beginFaceTileImage(uint32_t photoKey, id *token, FaceImageOutcome *outcome)
{
    CGImageRef image = beginImageCopy(photoKey, &KRPhotoInfo::faceThumbnailImage, token, outcome, nullptr);
    if (*outcome == kFaceImageNoFileNoPath)
        *outcome = kFaceImageNoFile;
    return image;
}

void ImageDBFaceLibrary::endFaceDetectionImage(uint32_t photoKey, id *token)
{
    if (token)
        *token = nullptr;
    withPhoto(photoKey, false, [](KRPhotoInfo *p) {
        p->endImageUse();
        return true;
    });
}

void ImageDBFaceLibrary::endFaceTileImage(uint32_t photoKey, id *token) { endFaceDetectionImage(photoKey, token); }

Ref<NSDate> ImageDBFaceLibrary::captureFactsOfPhoto(uint32_t photoKey, float *shutterSpeed, float *aperture, float *iso)
{
    return withPhoto(photoKey, Ref<NSDate>(), [&](KRPhotoInfo *p) {
        Ref<KRImageMetadata> data = p->userData();
        if (!data)
            return Ref<NSDate>();
        *shutterSpeed = float(data->shutterSpeed());
        *aperture = float(data->aperture());
        *iso = float(int16_t(data->isoSpeedRatings()));
        return data->dateOriginal();
    });
}

CGAffineTransform ImageDBFaceLibrary::faceDetectionTransform(uint32_t photoKey, bool inverse)
{
    return withPhoto(photoKey, CGAffineTransformIdentity, [inverse](KRPhotoInfo *p) {
        return inverse ? p->inverseFaceDetectionTransform(true) : p->faceDetectionTransform(true);
    });
}

Ref<NSString> ImageDBFaceLibrary::faceImagePath(uint32_t photoKey, int32_t faceIndex)
{
    return withPhoto(photoKey, Ref<NSString>(), [faceIndex](KRPhotoInfo *p) {
        return p->faceImagePath(faceIndex, kKRPathResolveWithUI, true);
    });
}

KRFileImage *ImageDBFaceLibrary::newFaceImage(uint32_t photoKey, int32_t faceIndex)
{
    return withPhoto(photoKey, static_cast<KRFileImage *>(nullptr), [faceIndex](KRPhotoInfo *p) {
        KRFileImage *image = p->newFaceFileInfo(faceIndex);
        if (image)
            image->retain();
        return image;
    });
}

MessageSender *ImageDBFaceLibrary::messageSender() { return mDB->messageSender(); }

uint32_t ImageDBFaceLibrary::photoKeyOfMessageData(uintptr_t data)
{
    auto *photo = reinterpret_cast<KRPhotoInfo *>(data);
    return photo ? photo->key() : 0;
}

Ref<NSIndexSet> ImageDBFaceLibrary::hiddenOrDeletedPhotoKeys()
{
    auto keys = NSMutableIndexSet::indexSet();
    StoreTransaction tx(mDB);
    DBAlbum *trash = mDB->albumForKey(kTrashAlbumKey);
    ImageDBPhotoIterator photos(mDB);
    while (KRPhotoInfo *photo = photos.next())
        if (photo->isUserHidden() || (trash && trash->containsPhoto(photo)))
            keys->addIndex(photo->key());
    return keys;
}

id ImageDBFaceLibrary::peopleAlbum()
{
    StoreTransaction tx(mDB);
    return id(mDB->albumForKey(kPeopleAlbumKey));
}

void ImageDBFaceLibrary::addToTerminateQueue(NSObject *member, SEL selector)
{
    if (DBApplicationDelegate *application = DBApplication::delegate())
        application->addToTerminateQueue(member, selector);
}

void ImageDBFaceLibrary::removeFromTerminateQueue(NSObject *member, SEL)
{
    if (DBApplicationDelegate *application = DBApplication::delegate())
        application->removeFromTerminateQueue(member);
}
