// ImageDBFaceLibrary: the face store's view of a real library store (ImageDB)
// and the albums it holds. The store owns the adapter through its face
// detector; the adapter never outlives the store.
#pragma once

#include "FaceDetection/FaceLibrary.h"

class ImageDB;
class KRPhotoInfo;

class ImageDBFaceLibrary : public FaceLibrary {
public:
    explicit ImageDBFaceLibrary(ImageDB *db) : mDB(db) {}

    ImageDB *db() const { return mDB; }

    id libraryObject() override;
    // Where the face backup goes: the folder of the store's metadata backup
    // ("upgrade temp" while the store upgrades a library).
    Ref<NSString> root() override;
    void beginTransaction() override;
    void endTransaction() override;

    std::vector<uint32_t> allPhotoKeys() override;
    bool photoExists(uint32_t photoKey) override;
    bool photoShownInPeople(uint32_t photoKey, bool showUserHidden) override;
    // The photos of the store's event with this key.
    Ref<NSIndexSet> photoKeysOfEvent(uint32_t eventKey) override;
    int photoEditState(uint32_t photoKey) override;
    Ref<NSString> photoOriginalFilename(uint32_t photoKey) override;
    // The photo's face transform, unflipped (y grows upward).
    CGAffineTransform originalToCurrentTransform(uint32_t photoKey) override;
    bool photoEditGeometry(uint32_t photoKey, FaceEditGeometry *geometry) override;
    Ref<NSString> photoImagePathForFaces(uint32_t photoKey) override;
    CGImageRef beginFaceDetectionImage(uint32_t photoKey, id *token, FaceImageOutcome *outcome,
                                       Ref<NSString> *name) override;
    // The photo's full-resolution image, as the photo model picks it for face tiles.
    CGImageRef beginFaceTileImage(uint32_t photoKey, id *token, FaceImageOutcome *outcome) override;
    void endFaceDetectionImage(uint32_t photoKey, id *token) override;
    void endFaceTileImage(uint32_t photoKey, id *token) override;
    Ref<NSDate> captureFactsOfPhoto(uint32_t photoKey, float *shutterSpeed, float *aperture, float *iso) override;
    CGAffineTransform faceDetectionTransform(uint32_t photoKey, bool inverse) override;
    // The tile beside the photo's thumbnail (its default place when the
    // thumbnail has no file yet).
    Ref<NSString> faceImagePath(uint32_t photoKey, int32_t faceIndex) override;
    KRFileImage *newFaceImage(uint32_t photoKey, int32_t faceIndex) override;

    MessageSender *messageSender() override;
    // The store's photo messages ('pich', 'pirm') carry the photo object.
    uint32_t photoKeyOfMessageData(uintptr_t data) override;
    // Photos the user hid, and photos in the trash album.
    Ref<NSIndexSet> hiddenOrDeletedPhotoKeys() override;
    id peopleAlbum() override;

    void addToTerminateQueue(NSObject *member, SEL selector) override;
    void removeFromTerminateQueue(NSObject *member, SEL selector) override;

private:
    // The photo of a key, looked up inside the store's transaction; `read`
    // runs while it is held and answers `fallback` for a missing photo.
    template <class T, class Read> T withPhoto(uint32_t photoKey, T fallback, Read read);
    // Marks the photo's image in use and decodes a copy of the file image
    // that `pick` chooses (held by the token); `name` (may be null) gets the
    // photo's path or unique identifier.
    CGImageRef beginImageCopy(uint32_t photoKey, KRFileImage *(KRPhotoInfo::*pick)(), id *token,
                              FaceImageOutcome *outcome, Ref<NSString> *name);

    ImageDB *mDB;
};
