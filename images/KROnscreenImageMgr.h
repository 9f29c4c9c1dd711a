// The images the views show, by photo and display size: loaded through the
// background loader, kept in a most-recently-used list, released when the
// delegate no longer needs them. Everything runs on the main thread.
#pragma once
#include "images/KRBackgroundImageLoader.h"
#include "support/MessageChannel.h"

#include <cstdint>
#include <vector>

class AlbumInterface;
class KRFileImage;
class KRLibraryStore;
class KRPhotoInfo;

// What the manager needs to know of albums, a subsystem above it. The
// program installs one at start-up; without one an album has no messages to
// listen to, no trash album and is no import album.
class KROnscreenAlbumHost {
public:
    virtual ~KROnscreenAlbumHost() = default;
    static KROnscreenAlbumHost &shared();
    static void setShared(KROnscreenAlbumHost *host);  // not owned; null restores the neutral host

    virtual MessageSender *messageSenderOf(AlbumInterface *album) { return nullptr; }
    // The trash album of the album's library.
    virtual AlbumInterface *trashAlbumOf(AlbumInterface *album) { return nullptr; }
    virtual bool isImportAlbum(AlbumInterface *album) { return false; }
};

// What the manager asks of and tells its owner (a view or controller).
class KROnscreenImageDelegate {
public:
    virtual ~KROnscreenImageDelegate() = default;
    // The album the owner shows.
    virtual AlbumInterface *currentAlbum() { return nullptr; }
    virtual bool stillNeed(KRPhotoInfo *photo, NSSize atSize) { return false; }
    virtual void loadedImage(KRFileImage *image, KRPhotoInfo *forInfo) {}
    virtual void loadedFullResImage(KRFileImage *image, KRPhotoInfo *forInfo) {}
    virtual void imageRotated(KRFileImage *image, KRPhotoInfo *forInfo) {}
    virtual void infoChanged(KRPhotoInfo *photo) {}
    virtual void infoReverted(KRPhotoInfo *photo) {}
    virtual void infoDeleted(KRPhotoInfo *photo) {}
};

class KROnscreenImageMgr : public NSObject {
    KR_DECLARE_CLASS(KROnscreenImageMgr, NSObject)
public:
    // Record states: 0 loading, 2 loaded, 4 released while loading, 8 nothing to load.
    struct Record {
        KRPhotoInfo *photo;
        NSSize size;
        KRFileImage *image;  // one reference and one pixel lock
        int32_t state;
        bool loadedRAW;
    };

    KROnscreenImageMgr();
    ~KROnscreenImageMgr() override;
    void setDelegate(KROnscreenImageDelegate *delegate) { mDelegate = delegate; }
    KRBackgroundImageLoader *loader() const { return mLoader.get(); }

    void preloadPhoto(KRPhotoInfo *photo, NSSize forSize, int32_t withPriority, bool allowRAW, bool allowAliasUI,
                      bool forceOriginal);
    KRFileImage *loadedImageOrStartLoadForPhoto(KRPhotoInfo *photo, int32_t withPriority, NSSize forSize,
                                                bool allowRAW, bool allowAliasUI, bool forceOriginal);
    KRFileImage *loadedImageForPhoto(KRPhotoInfo *photo, NSSize forSize);
    bool hasLoadedImageForPhoto(KRPhotoInfo *photo, NSSize forSize);
    void queueLoadForScreenRAW(KRPhotoInfo *photo, KRFileImage *fromImage, NSSize forSize);
    void imageLoaded(const Ref<KRImageCapsule> &capsule);
    void releaseLoadedImageForInfo(KRPhotoInfo *photo, NSSize forSize);
    void synchCache();
    void clearAllLoadedPhotosForInfo(KRPhotoInfo *photo);
    void clearAllLoadedPhotos();
    void clearOutCachesAndCleanup();
    size_t numberOfImagesInCache() const { return mPhotoArray.size(); }
    const std::vector<Record> &photoArray() const { return mPhotoArray; }

    // ---- Change messages: the library's ('pich', 'done') and those of the
    // album shown ('alch', 'done'). Both receivers start disabled.
    void createReceivers();
    // Links the library's receiver and, with an album, the album's.
    void linkReceivers(AlbumInterface *album, KRLibraryStore *db);
    void disableReceivers();
    void destroyReceivers();
    AlbumInterface *currentAlbum() const { return mDelegate ? mDelegate->currentAlbum() : nullptr; }
    bool isProcessingDelete() const { return mProcessingDelete; }
    void setIsProcessingDelete(bool processing) { mProcessingDelete = processing; }

    // Reactions to a photo's change mask ('pich') and to the end of a batch ('done').
    void photoChanged(KRPhotoInfo *photo, uint64_t mask);
    void photoInfoRotated(KRPhotoInfo *photo);
    void recReverted(KRPhotoInfo *photo) { mRevertInfo = photo; }
    void imageChanged(KRPhotoInfo *photo);
    void dbDoneWithChanges();
    // Reactions to the album shown: photos left it, or photos were deleted
    // (also those that stay in it but are no longer visible are reported).
    void albumContentsChanged();
    void photosDeleted();

private:
    int32_t indexOfRecordWithInfo(KRPhotoInfo *photo, NSSize size) const;
    void releaseImageForRecord(Record &record);
    static void dbMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3, void *manager);
    static void albumMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3, void *manager);
    void dropRecordsLeaving(bool hiddenToo);

    std::vector<Record> mPhotoArray;  // most recently used first
    Ref<KRBackgroundImageLoader> mLoader;
    KROnscreenImageDelegate *mDelegate = nullptr;
    KRPhotoInfo *mRevertInfo = nullptr;
    MessageReceiver mMessageReceiver{}, mAlbumMessageReceiver{};
    bool mReceiversMade = false;
    bool mProcessingDelete = false;
};
