// Services of the subsystems above the photo model that it calls: the
// application (terminate queue, main window), faces, import, network sharing
// and web publishing. Each is an abstract class installed at start-up; when
// none is installed the neutral instance answers nil, 0 or false and does
// nothing, as a message to nil would.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;
class KRSelectionList;
class AlbumInterface;

// The controller of the current library window, as photo commands reach it.
class KRDocumentController {
public:
    virtual ~KRDocumentController() = default;
    // Selects the album in the album view.
    virtual void selectAlbum(AlbumInterface *album) = 0;
    // The selection becomes the controller's own (the caller keeps and frees its list).
    virtual void setSelection(const KRSelectionList *selection) = 0;
    // Moves the selected photos to the trash (or out of the selected album).
    virtual void trashAction() = 0;
};

// Install once at start-up; null restores the neutral service.
template <class T>
class KRServiceSlot {
public:
    static T &shared() {
        T *s = installed().load(std::memory_order_acquire);
        return s ? *s : neutral();
    }
    static void setShared(T *service) { installed().store(service, std::memory_order_release); }

private:
    static std::atomic<T *> &installed() {
        static std::atomic<T *> slot{nullptr};
        return slot;
    }
    static T &neutral() {
        static T instance;
        return instance;
    }
};

// The application delegate and its windows.
class KRApplicationServices : public KRServiceSlot<KRApplicationServices> {
public:
    virtual ~KRApplicationServices() = default;
    // Before quitting, the object is asked with the selector (2: terminate later).
    virtual void addToTerminateQueue(const id &object, SEL selector) {}
    virtual void removeFromTerminateQueue(const id &object) {}
    virtual AlbumInterface *currentAlbum() { return nullptr; }
    // The current library window's controller; null without a window.
    virtual KRDocumentController *currentDocumentController() { return nullptr; }
    // Runs fn on the main thread's run loop and waits for it (at once on the main thread).
    virtual void performOnMainThreadAndWait(const std::function<void()> &fn) { KRPerformOnMainThread(fn, true); }
    virtual void searchForPhotosNeedingReverseGeoLookup() {}
};

// The faces engine.
class KRFaceServices : public KRServiceSlot<KRFaceServices> {
public:
    virtual ~KRFaceServices() = default;
    virtual Ref<NSArray> faceIndicesForImageKey(KRLibraryStore *db, uint32_t photoKey, bool includeIgnored) {
        return nullptr;
    }
    virtual uint32_t faceKeyForPhotoKey(KRLibraryStore *db, uint32_t photoKey, int32_t index) { return 0; }
    virtual Ref<NSString> faceXMLForImageKey(KRLibraryStore *db, uint32_t photoKey) { return nullptr; }
    virtual int32_t externalServiceKeyForService(const id &service) { return 0; }
    // Queues detection in the photos (and their correlation) with the
    // detection context (nil: the plain one).
    virtual void queueDetectFaces(KRLibraryStore *db, const Ref<NSArray> &photoKeys, const Ref<NSString> &context) {}
    // The person dictionaries of a photo's faces for a publishing service (empty when none).
    virtual Ref<NSArray> publicationPeople(KRLibraryStore *db, uint32_t photoKey, const id &service, uint32_t albumKey) {
        return nullptr;
    }
    // Binds the people a service returned to the photo's faces; true when a face changed.
    virtual bool applyPublishedPeople(KRLibraryStore *db, uint32_t photoKey, const Ref<NSArray> &people,
                                      const id &service, uint32_t albumKey) {
        return false;
    }
};

// Import (camera items, duplication).
class KRImportServices : public KRServiceSlot<KRImportServices> {
public:
    virtual ~KRImportServices() = default;
    // The property dictionary of a camera item.
    virtual Ref<NSDictionary> cameraItemProperties(const id &cameraObject) { return nullptr; }
    virtual void duplicatePhotos(KRPhotoList *photos, KRLibraryStore *db, AlbumInterface *album) {}
    // Writes the picture of a Photo CD's disc item as a file at path; 0 on
    // success (nothing is written without an import subsystem).
    virtual int32_t exportPhotoCDImage(const id &discItem, const Ref<NSString> &path) { return 0; }
};

// Network sharing (photos of another computer's library).
class KRSharingServices : public KRServiceSlot<KRSharingServices> {
public:
    virtual ~KRSharingServices() = default;
    // Asks the sharing client for the item data of a photo (the remote photo
    // and the library's photo that shows it); 0 when queued or done.
    virtual int32_t requestItemData(const id &clientPhoto, KRPhotoInfo *photo, bool thumbnail, bool blocking) {
        return -50;
    }
};

// Web publishing.
class KRPublishingServices : public KRServiceSlot<KRPublishingServices> {
public:
    virtual ~KRPublishingServices() = default;
    virtual int32_t externalServiceKeyForService(const id &service) { return 0; }
    // The publisher plug-ins in the order they were registered: each one's
    // service key and the key an older version of it used (nil for none).
    virtual std::vector<std::pair<Ref<NSString>, Ref<NSString>>> publishPluginServiceKeys() { return {}; }
    // The account name a plug-in reads from its own settings (nil: none or no such plug-in).
    virtual Ref<NSString> serviceUsername(const Ref<NSString> &serviceKey, const Ref<NSDictionary> &settings) {
        return nullptr;
    }
};
