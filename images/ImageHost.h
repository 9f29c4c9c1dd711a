// What the image subsystem asks of the layers above it (library document,
// albums, the upgrade window, the application's terminate queue). The
// program installs one host at start-up; without one every question gets
// the answer a message to nil gives (NO, nil, nothing done).
#pragma once
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;

class ImageHost {
public:
    virtual ~ImageHost() = default;

    static ImageHost &shared();
    static void setShared(ImageHost *host);  // not owned; null restores the neutral host

    // ---- The library
    // The library's document is a library mounted from elsewhere (read only).
    virtual bool isMounted(KRLibraryStore *library) { return false; }
    // A new list (the caller deletes it) of the photos of the library album,
    // in album order; null when there is none.
    virtual KRPhotoList *newLibraryAlbumPhotoList(KRLibraryStore *library) { return nullptr; }
    // The document (library window owner) of a library, as notifications name it.
    virtual NSObject *documentOf(KRLibraryStore *library) { return nullptr; }
    // Marks the photo's thumbnails changed and sends its pending changes.
    virtual void thumbnailChanged(KRPhotoInfo *photo) {}

    // ---- The upgrade window: progress (negative value: indeterminate; nil
    // text keeps the text) and one pass of its modal loop.
    virtual void setProgressStateWithText(const Ref<NSString> &text, double value) {}
    virtual void keepResponsive() {}

    // ---- The terminate queue: an object that answers `selector` before quitting.
    virtual void addToTerminateQueue(NSObject *object, SEL selector) {}
    virtual void removeFromTerminateQueue(NSObject *object) {}
};
