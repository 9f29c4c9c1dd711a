// The images the views show, by photo and display size: loaded through the
// background loader, kept in a most-recently-used list, released when the
// delegate no longer needs them. Everything runs on the main thread.
#pragma once
#include "images/KRBackgroundImageLoader.h"

#include <cstdint>
#include <vector>

class KRFileImage;
class KRPhotoInfo;

// What the manager asks of and tells its owner (a view or controller).
class KROnscreenImageDelegate {
public:
    virtual ~KROnscreenImageDelegate() = default;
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

    // Reactions to a photo's change mask ('pich') and to the end of a batch ('done').
    void photoChanged(KRPhotoInfo *photo, uint64_t mask);
    void dbDoneWithChanges();

private:
    int32_t indexOfRecordWithInfo(KRPhotoInfo *photo, NSSize size) const;
    void releaseImageForRecord(Record &record);

    std::vector<Record> mPhotoArray;  // most recently used first
    Ref<KRBackgroundImageLoader> mLoader;
    KROnscreenImageDelegate *mDelegate = nullptr;
    KRPhotoInfo *mRevertInfo = nullptr;
};
