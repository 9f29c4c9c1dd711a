// The images the views show, by photo and display size: loaded through the
// background loader, kept in a most-recently-used list, released when the
// delegate no longer needs them. Everything runs on the main thread.
#pragma once
#include "images/KRBackgroundImageLoader.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "support/MessageChannel.h"

#include <cstdint>
#include <optional>
#include <vector>

class AlbumInterface;
class CIContext;
class KRFileImage;
class KRLibraryStore;
class KRPhotoInfo;
class NSColor;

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
class KRImageMgrDelegate {
public:
    virtual ~KRImageMgrDelegate() = default;
    // The album the owner shows.
    virtual AlbumInterface *currentAlbum() { return nullptr; }
    virtual bool stillNeed(KRPhotoInfo *photo, NSSize atSize) { return false; }
    virtual void loadedImage(KRFileImage *image, KRPhotoInfo *forInfo) {}
    virtual void loadedFullResImage(KRFileImage *image, KRPhotoInfo *forInfo) {}
    virtual void imageRotated(KRFileImage *image, KRPhotoInfo *forInfo) {}
    virtual void infoChanged(KRPhotoInfo *photo) {}
    // Whether a reverted photo is loaded again from its RAW source; no answer:
    // as its record was loaded.
    virtual std::optional<bool> shouldLoadRAW(KRPhotoInfo *photo) { return std::nullopt; }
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
        // Thumbnail records: the placard's progress indicator, owned by the
        // view it was added to; it goes with that view, and so does the placard.
        KRWeak<NSView> view;
        bool showsSpinner = false;
    };

    KROnscreenImageMgr() = default;
    ~KROnscreenImageMgr() override;
    // Makes the loader (once) with this manager as its receiver; until then
    // nothing is loaded. processors 0: the machine's count.
    void initializeBackgroundImageLoader(int32_t processors = 0);
    void setDelegate(KRImageMgrDelegate *delegate) { mDelegate = delegate; }
    KRImageMgrDelegate *delegate() const { return mDelegate; }
    KRBackgroundImageLoader *loader() const { return mLoader.get(); }

    void preloadPhoto(KRPhotoInfo *photo, NSSize forSize, int32_t withPriority, bool allowRAW, bool allowAliasUI,
                      bool forceOriginal = false);
    void preloadPhoto(KRPhotoInfo *photo, NSSize forSize, int32_t withPriority, bool allowAliasUI) {
        preloadPhoto(photo, forSize, withPriority, false, allowAliasUI, false);
    }
    KRFileImage *loadedImageOrStartLoadForPhoto(KRPhotoInfo *photo, int32_t withPriority, NSSize forSize,
                                                bool allowRAW, bool allowAliasUI, bool forceOriginal = false);
    KRFileImage *loadedImageForPhoto(KRPhotoInfo *photo, NSSize forSize);
    bool hasLoadedImageForPhoto(KRPhotoInfo *photo, NSSize forSize);
    // Raises a queued or running load (allowRAW is not used).
    void bumpPriorityOfInfo(KRPhotoInfo *photo, NSSize forSize, int32_t withPriority, bool allowRAW);
    void queueLoadForScreenRAW(KRPhotoInfo *photo, KRFileImage *fromImage, NSSize forSize);
    void imageLoaded(const Ref<KRImageCapsule> &capsule);
    void releaseLoadedImageForInfo(KRPhotoInfo *photo, NSSize forSize);
    // Lets go of the record's image (in states 0, 2 and 4); the record stays, in state 0.
    void releaseImageForRecord(Record *record);
    void synchCache();
    void clearAllLoadedPhotosForInfo(KRPhotoInfo *photo);
    void clearAllLoadedPhotos();
    void clearOutCachesAndCleanup();
    // Takes over the images another manager has loaded (one more reference
    // and pixel lock each), in front of this manager's own.
    void installImagesLoadedWithMgr(KROnscreenImageMgr *other);
    size_t numberOfImagesInCache() const { return mPhotoArray.size(); }
    // Logs the image records.
    void cacheStatus() const;
    const std::vector<Record> &photoArray() const { return mPhotoArray; }
    const std::vector<Record> &thumbArray() const { return mThumbArray; }

    // ---- Drawing (main thread). The loaded image for the size when there is
    // one, else the best substitute, and while a load is outstanding the
    // loading placard: the thumbnail with a "loading" label and a spinner
    // placed in the view. YES when the final image for the size was drawn.
    bool drawImageForInfo(KRPhotoInfo *photo, NSRect rect, NSView *view, NSColor *textColor, bool stretchToFit,
                          bool flippedHorizontal, bool flippedVertical, bool inLiveResize, bool useBestFit,
                          CGContextRef context, bool allowZoom);
    // The placard; the rect it covers (thumbnail, label area, spinner), zero
    // when nothing was drawn.
    NSRect drawLoadingThumbForInfo(KRPhotoInfo *photo, NSRect rect, NSView *view, NSColor *textColor,
                                   bool stretchToFit, bool flippedHorizontal, bool flippedVertical,
                                   CGContextRef context);
    // The thumbnail alone; its rect.
    NSRect drawLoadingThumbNoMessageForInfo(KRPhotoInfo *photo, NSRect rect, bool stretchToFit,
                                            bool flippedHorizontal, bool flippedVertical, CGContextRef context);
    // The best image at hand without waiting (a loaded one that is no RAW
    // load of a revertible photo, else the thumbnail) fitted by its aspect
    // ratio into the rect through the filter context; NO when there is none.
    bool drawBestPossibleForPhotoInfo(KRPhotoInfo *photo, NSRect rect, const Ref<CIContext> &context);
    // Decodes the full-size image at the rect's size on the calling thread
    // and draws it; YES when it was drawn.
    bool immediatelyDrawImageForInfo(KRPhotoInfo *photo, NSRect rect, CGContextRef context, NSColor *textColor,
                                     bool flippedHorizontal, bool flippedVertical);
    // Removes the photo's placard (thumbnail record and spinner).
    void releaseLoadingThumbForInfo(KRPhotoInfo *photo);
    // Removes the placards of every other photo shown in the view.
    void releaseThumbForView(NSView *view, KRPhotoInfo *ifNotForInfo);
    // Rects not larger than this in both dimensions are drawn from the
    // thumbnail without starting a load.
    static constexpr CGFloat kThumbOnlyLimit = 360;

    // ---- Records (-1: none)
    int32_t indexOfRecordWithInfo(KRPhotoInfo *photo, NSSize forSize) const;
    // The first image record of the photo that is loaded (with screenOnLoaded),
    // not of the full size (unless fullSizeOkay), and not a RAW load of a
    // photo that can be reverted to its original (unless rawOkay).
    int32_t indexOfAnyRecordWithInfo(KRPhotoInfo *photo, bool screenOnLoaded, bool fullSizeOkay,
                                     bool rawOkay = true) const;
    int32_t indexOfThumbWithInfo(KRPhotoInfo *photo) const;
    int32_t indexOfRecordWithImage(const KRFileImage *image) const;
    // A new waiting record: image records in front, thumbnail records at the end.
    Record *createRecordForInfo(KRPhotoInfo *photo, NSSize forSize);
    Record *createThumbForInfo(KRPhotoInfo *photo);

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
    static void dbMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3, void *manager);
    static void albumMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3, void *manager);
    void dropRecordsLeaving(bool hiddenToo);
    void drawLoadedImage(KRPhotoInfo *photo, KRFileImage *image, NSRect rect, bool flippedHorizontal,
                         bool flippedVertical, CGContextRef context, bool allowZoom);
    // The photo's thumbnail record with its thumbnail read (one reference,
    // and one pixel lock once read); null without a thumbnail.
    Record *preparedThumb(KRPhotoInfo *photo);
    NSRect drawThumb(KRPhotoInfo *photo, NSRect rect, bool stretchToFit, bool flippedHorizontal,
                     bool flippedVertical, CGContextRef context, NSSize *thumbSize);
    void placeSpinner(Record *record, NSView *view, NSRect frame);
    // Placards whose view has gone.
    void dropOrphanedPlacards();
    void releaseThumbRecord(size_t index);

    std::vector<Record> mPhotoArray;  // most recently used first
    std::vector<Record> mThumbArray;
    Ref<KRBackgroundImageLoader> mLoader;
    KRImageMgrDelegate *mDelegate = nullptr;
    KRPhotoInfo *mRevertInfo = nullptr;
    MessageReceiver mMessageReceiver{}, mAlbumMessageReceiver{};
    bool mReceiversMade = false;
    bool mProcessingDelete = false;
};
