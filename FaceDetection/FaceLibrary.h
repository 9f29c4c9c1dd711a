// FaceLibrary: what the face store asks of the library it belongs to (the
// library store, the photo model, the albums and the application). The store
// sits below those folders, so it asks through this interface; the library
// installs an adapter when it creates its face store. Tests use a fake.
//
// Every answer defaults to the neutral one (nil, zero, NO, no photos), so a
// library that lacks a service answers as if it had nothing.
//
// Every call may come from any thread that uses the face store. Calls that
// read the photo model bracket themselves in the library's transaction
// (beginTransaction / endTransaction); the face store takes a library
// transaction before its own database lock, never after.
#pragma once

#include "FaceDetection/FaceEditTransforms.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CGGeometry.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>
#include <vector>

struct MessageSender;
class KRFileImage;
class NewFaceDetector;

class FaceLibrary {
public:
    virtual ~FaceLibrary() = default;

    // The library's database object, as it travels in messages ("kImageDbKey").
    virtual id libraryObject() { return nullptr; }
    // The library folder: the metadata backup lives below it.
    virtual Ref<NSString> root() { return nullptr; }

    // The library's (recursive) transaction.
    virtual void beginTransaction() {}
    virtual void endTransaction() {}

    // Every photo key of the library, in key order.
    virtual std::vector<uint32_t> allPhotoKeys() { return {}; }
    // Whether the library holds a photo with this key.
    virtual bool photoExists(uint32_t photoKey) { return false; }
    // Whether the people grid shows the photo: it exists, is visible and
    // shown in the library, and when the user hid it, its event shows hidden
    // photos or `showUserHidden` is set.
    virtual bool photoShownInPeople(uint32_t photoKey, bool showUserHidden) { return false; }
    // The keys of the valid photos of an event; nil when there is no such event.
    virtual Ref<NSIndexSet> photoKeysOfEvent(uint32_t eventKey) { return nullptr; }
    // The photo's edit state (2: being edited in a way that moves its faces).
    virtual int photoEditState(uint32_t photoKey) { return 0; }
    // The photo's original file name (for log lines); nil when there is none.
    virtual Ref<NSString> photoOriginalFilename(uint32_t photoKey) { return nullptr; }
    // The transform from unit coordinates of the photo's original image to
    // unit coordinates of its current (edited) image; identity when unknown.
    virtual CGAffineTransform originalToCurrentTransform(uint32_t photoKey) { return CGAffineTransformIdentity; }
    // The photo's crop, rotation and straighten edits and its full-resolution
    // image's shape and rotation; false (geometry untouched) without a photo.
    virtual bool photoEditGeometry(uint32_t photoKey, FaceEditGeometry *geometry) { return false; }
    // The image file faces are found in: the photo's original image, else its
    // source image, else its current image (resolved paths); nil when none.
    virtual Ref<NSString> photoImagePathForFaces(uint32_t photoKey) { return nullptr; }
    // The photo's face-detection image decoded at full size, the photo's
    // image marked in use: `token` holds the decoded copy (and the image)
    // until endFaceDetectionImage. `outcome` says why there is none; `name`
    // gets the photo's path (its unique identifier when it has no path).
    enum FaceImageOutcome : int { kFaceImageDecoded, kFaceImageNotDecoded, kFaceImageNoFile, kFaceImageNoFileNoPath };
    virtual CGImageRef beginFaceDetectionImage(uint32_t photoKey, id *token, FaceImageOutcome *outcome,
                                               Ref<NSString> *name)
    {
        *outcome = kFaceImageNotDecoded;
        return nullptr;
    }
    // The photo's image that face tiles are cut from (its full-resolution
    // image, none when that is turned by more than a degree or its edit
    // state is 3 or 5) decoded at full size, the photo's image marked in use
    // as by beginFaceDetectionImage; `outcome` is kFaceImageNoFile when the
    // photo has no such image, kFaceImageNotDecoded when it gave no pixels.
    virtual CGImageRef beginFaceTileImage(uint32_t photoKey, id *token, FaceImageOutcome *outcome)
    {
        *outcome = kFaceImageNoFile;
        return nullptr;
    }
    // Drops the decoded copy (nil token: none) and ends the photo's image use.
    virtual void endFaceDetectionImage(uint32_t photoKey, id *token)
    {
        if (token)
            *token = nullptr;
    }
    // The same for the image of beginFaceTileImage.
    virtual void endFaceTileImage(uint32_t photoKey, id *token)
    {
        if (token)
            *token = nullptr;
    }
    // The capture date (nil when none) and exposure time, f-number and ISO of a photo (left as they are when unknown).
    virtual Ref<NSDate> captureFactsOfPhoto(uint32_t photoKey, float *shutterSpeed, float *aperture, float *iso)
    {
        return nullptr;
    }
    // Unit coordinates of the face-detection image to those of the original
    // image (inverse: back), y turned upward.
    virtual CGAffineTransform faceDetectionTransform(uint32_t photoKey, bool inverse) { return CGAffineTransformIdentity; }
    // The path of the tile image of one face of a photo (nil: no tile).
    virtual Ref<NSString> faceImagePath(uint32_t photoKey, int32_t faceIndex) { return nullptr; }
    // A new JPEG file image over that path, retained once for the caller
    // (who releases it); null when the photo has no tile path.
    virtual KRFileImage *newFaceImage(uint32_t photoKey, int32_t faceIndex) { return nullptr; }

    // The library's change-message channel; null when it has none.
    virtual MessageSender *messageSender() { return nullptr; }
    // The key of the photo that a change message's data word names.
    virtual uint32_t photoKeyOfMessageData(uintptr_t data) { return 0; }
    // The photos that are hidden or in the trash.
    virtual Ref<NSIndexSet> hiddenOrDeletedPhotoKeys() { return nullptr; }
    // The People album (key 999044), or nil.
    virtual id peopleAlbum() { return nullptr; }
    // Records the state of the library's metadata backup (NO: incomplete).
    virtual void writeBackupStatusFile(bool complete) {}

    // The application's terminate queue: `selector` is sent to `member` when
    // a quit is asked; an answer of 2 means "agree later".
    virtual void addToTerminateQueue(NSObject *member, SEL selector) {}
    virtual void removeFromTerminateQueue(NSObject *member, SEL selector) {}

    // Quits the program and starts it again on this library (after the face
    // data were purged). The default asks the installed relauncher with root().
    virtual void relaunch();
};

// The program's side of the face data purge, installed at start-up: the
// store of the main window's library, and the quit and new start on a
// library folder.
class FaceRelauncher {
public:
    virtual ~FaceRelauncher() = default;
    // The face store of the library the main window shows; null when no library is open.
    virtual NewFaceDetector *mainLibraryFaceStore() = 0;
    virtual void relaunch(const Ref<NSString> &libraryRoot) = 0;
};
void FaceSetRelauncher(FaceRelauncher *relauncher);
FaceRelauncher *FaceInstalledRelauncher();
