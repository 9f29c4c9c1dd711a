// Applies one effect, or the one-click enhance, to every photo of a
// selection: an edit-mode controller of its own walks a temporary album of
// the photos; on each loaded photo the manager presses the effect's button
// on the photo's editor, drops the photo from the album and moves the
// controller on (which commits the photo). A progress display counts the
// committed photos and can cancel.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <functional>
#include <memory>

class Album;
class BatchEffectMgr;
class Edit;
class KRImage;
class KRPhotoInfo;
class KRPhotoList;

// The edit-mode controller a batch drives (the edit view implements it).
class BatchEditController {
public:
    virtual ~BatchEditController() = default;
    virtual void setDelegate(BatchEffectMgr *delegate) = 0;
    virtual void setCurrentAlbum(Album *album) = 0;
    // Loads the photo of the album (committing the photo shown before); the
    // controller then calls editMgrLoadedImage.
    virtual void setCurrentPhoto(KRPhotoInfo *photo, Album *album) = 0;
    // The editor of the photo shown, or nil.
    virtual Edit *currentEdit() = 0;
    virtual Album *actualCurrentAlbum() = 0;
    virtual void applyEnhance() = 0;
};

// The progress display of a batch.
class BatchProgressHost {
public:
    virtual ~BatchProgressHost() = default;
    virtual void startWithMin(float min, float max, const Ref<NSString> &text, bool enableCancel) = 0;
    // What the cancel button calls.
    virtual void setCancelAction(std::function<void()> cancel) = 0;
    virtual void incrementBy(float amount) = 0;
    virtual void setPrimaryText(const Ref<NSString> &text) = 0;
    virtual void stop() = 0;
};

// Effect codes of applyEffect.
enum BatchEffect : int32_t {
    kBatchNone = 0,
    kBatchEnhance = 1,
    kBatchBlackAndWhite = 2,
    kBatchSepia = 3,
    kBatchAntique = 4,
    kBatchFade = 5,
    kBatchBoost = 6,
    kBatchMatte = 7,
    kBatchVignette = 8,
    kBatchEdgeBlur = 9,
};

// The key of the batch's temporary album.
inline constexpr uint32_t kBatchAlbumKey = 999024;

class BatchEffectMgr : public NSObject {
    KR_DECLARE_CLASS(BatchEffectMgr, NSObject)
public:
    using ControllerFactory = std::function<std::unique_ptr<BatchEditController>()>;
    // The maker of the batches' controllers (the edit view installs it).
    static void setControllerFactory(ControllerFactory factory);
    static bool hasControllerFactory();

    BatchEffectMgr() = default;
    ~BatchEffectMgr() override;
    // The display is not owned; it outlives the manager.
    void initWithProgress(BatchProgressHost *progress) { mProgress = progress; }
    // Starts the batch over the list's photos (nothing for an empty list or
    // without a controller maker). The manager keeps itself alive until the
    // batch ends.
    void applyEffect(int32_t effect, KRPhotoList *selection);
    // The controller's delegate calls.
    void editMgrLoadedImage(BatchEditController *controller, KRImage *image, KRPhotoInfo *photo);
    void editMgrCommittedEditsForPhotoInfo(BatchEditController *controller, KRPhotoInfo *photo);
    // The progress display's cancel.
    void _cancelProgress();

    int32_t currentEffect() const { return mCurrentEffect; }
    int32_t photoCount() const { return mPhotoCount; }
    BatchEditController *controller() const { return mController.get(); }
    Album *album() const { return mAlbum.get(); }

private:
    void applyTo(Edit *edit);
    void nextPhoto(KRPhotoInfo *photo);
    void finish(KRImage *image);

    BatchProgressHost *mProgress = nullptr;
    int32_t mCurrentEffect = 0;
    int32_t mPhotoCount = 0;
    std::unique_ptr<BatchEditController> mController;
    Ref<Album> mAlbum;
    Ref<BatchEffectMgr> mSelf;  // held while a batch runs
};
