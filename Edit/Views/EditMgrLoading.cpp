// The edit mode controller's image loading: the screen image of each photo
// at once, its full-resolution image 2 seconds after the user stopped
// changing photos, and the neighbours in the film strip loaded ahead.
#include "Edit/Views/EditImageDelegate.h"

#include "Edit/EditBackgroundRender.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSException.h"
#include "ui/controls/ActionIndicator.h"

namespace {
constexpr NSTimeInterval kFullLoadDelay = 2.0;
constexpr NSTimeInterval kHandOverDelay = 0.05;
bool isZeroSize(NSSize s) { return s.width == 0 && s.height == 0; }
}  // namespace

KROnscreenImageMgr *EditMgr::onscreenImageMgr() {
    if (!mImageMgr) {
        mImageMgr = makeRef<KROnscreenImageMgr>();
        mImageMgr->initializeBackgroundImageLoader();
        mImageDelegate = std::make_unique<EditImageDelegate>(this);
        mImageMgr->setDelegate(mImageDelegate.get());
        mImageMgr->createReceivers();
    }
    return mImageMgr.get();
}

EditBackgroundRender *EditMgr::backgroundRenderMgr() {
    if (!mBackgroundRenderMgr) {
        Album *album = currentAlbum();
        mBackgroundRenderMgr = makeRef<EditBackgroundRender>();
        mBackgroundRenderMgr->initWithDB(album ? album->db() : nullptr);
    }
    return mBackgroundRenderMgr.get();
}

bool EditMgr::backgroundRenderMgrIsActive() const { return mBackgroundRenderMgr && mBackgroundRenderMgr->count() != 0; }

void EditMgr::finishBackgroundRenderingWork() {
    if (mBackgroundRenderMgr) mBackgroundRenderMgr->finishPendingWork();
}

bool EditMgr::allowRAWFor(KRPhotoInfo *photo) const {
    return photo && !photo->isMovie() && photo->editState() != 2 && photo->hasSourceImage();
}

KRImage *EditMgr::loadedImageForInfo(KRPhotoInfo *photo, NSSize size) {
    if (!photo) return nullptr;
    KRImage *image =
        onscreenImageMgr()->loadedImageOrStartLoadForPhoto(photo, 0, size, allowRAWFor(photo), true, true);
    if (image) {
        backgroundLoadFull(photo);
        if (mDelegate) mDelegate->editMgrLoadedImage(this, image, photo);
    }
    return image;
}

KRImage *EditMgr::loadedImageForPhoto(KRPhotoInfo *photo, NSSize size) {
    return onscreenImageMgr()->loadedImageForPhoto(photo, size);
}

KRImage *EditMgr::reloadInfo(KRPhotoInfo *photo, NSSize size) {
    KRImage *image = nullptr;
    if (!rendersScreenRAWFromFullSize(currentImageIsRAW(), PreferenceKeys::systemVersion())) {
        image = loadedImageForInfo(photo, size);
    } else {
        KRFileImage *full = onscreenImageMgr()->loadedImageForPhoto(photo, NSZeroSize);
        if (isZeroSize(size)) image = full;
        else if (full) return onscreenImageMgr()->queueLoadForScreenRAW(photo, full, size), nullptr;
        else image = loadedImageForInfo(photo, size);
    }
    if (!image) return nullptr;
    image->retain();
    image->lockPixels();
    bool fullSize = isZeroSize(size);
    Ref<EditMgr> self(this);
    NSTimer::scheduledTimerWithTimeInterval(kHandOverDelay, false, [self, image, photo, fullSize](NSTimer *) {
        self->loadedImageFromInvoker(image, photo, fullSize);
    });
    return image;
}

void EditMgr::loadedImageFromInvoker(KRImage *image, KRPhotoInfo *photo, bool fullSize) {
    if (fullSize) loadedFullResImage(image, photo);
    else loadedImage(image, photo);
    image->unlockPixels(true);
    image->release();
}

void EditMgr::loadedImage(KRImage *image, KRPhotoInfo *photo) {
    if (Edit *edit = editEditingInfo(photo)) {
        edit->currentPhotoDidFinishLoadingImage(photo, image);
        backgroundLoadFull(photo);
    }
    updateToolbarEnableState();
}

void EditMgr::loadedFullResImage(KRImage *image, KRPhotoInfo *photo) {
    if (Edit *edit = editEditingInfo(photo)) edit->currentPhotoDidFinishLoadingFullResImage(photo, image);
    if (mDelegate) mDelegate->editMgrLoadedImage(this, image, photo);
    updateToolbarEnableState();
}

void EditMgr::backgroundLoadFull(KRPhotoInfo *photo) {
    if (onscreenImageMgr()->loadedImageForPhoto(photo, NSZeroSize)) return;
    cancelFullLoad();
    Ref<EditMgr> self(this);
    mFullImageLoadTimer = NSTimer::timerWithTimeInterval(kFullLoadDelay, false, [self](NSTimer *) { self->loadFullRes(); });
    NSRunLoop::currentRunLoop()->addTimer(mFullImageLoadTimer.get(), NSDefaultRunLoopMode);
}

void EditMgr::cancelFullLoad() {
    if (!mFullImageLoadTimer) return;
    mFullImageLoadTimer->invalidate();
    mFullImageLoadTimer = nullptr;
}

void EditMgr::loadFullRes() {
    cancelFullLoad();
    KRPhotoInfo *photo = mCurrentEdit ? mCurrentEdit->currentInfo() : nullptr;
    if (photo) onscreenImageMgr()->preloadPhoto(photo, NSZeroSize, 2, currentImageIsRAW(), false, true);
}

void EditMgr::unloadHighResForInfo(KRPhotoInfo *photo) {
    if (mImageMgr) mImageMgr->releaseLoadedImageForInfo(photo, NSZeroSize);
}

void EditMgr::committingEditForPhoto(KRPhotoInfo *photo, Edit *edit) {
    if (!mImageMgr) return;
    mImageMgr->releaseLoadedImageForInfo(photo, NSZeroSize);
    mImageMgr->releaseLoadedImageForInfo(photo, edit->cropSizeToFitSizeForInfo(nullptr));
}

bool EditMgr::stillNeed(KRPhotoInfo *photo, NSSize size) {
    for (auto &c : mPhotoGrid) {
        Edit *edit = c->edit();
        KRPhotoInfo *shown = edit->currentInfo();
        if (isZeroSize(size)) {
            if (shown == photo) return true;
            continue;
        }
        NSSize wanted = edit->cropSizeToFitSizeForInfo(photo);
        if (size.width >= wanted.width && size.height >= wanted.height) {
            if (shown == photo || photo == infoAfterOnScreenImage(shown) || photo == infoBeforeOnScreenImage(shown) ||
                photo == infoAfterAfterOnScreenImage(shown))
                return true;
        } else if (shown == photo && edit->isLoadingImage()) {
            return true;
        }
    }
    return false;
}

void EditMgr::preloadPrevNextOfInfo(KRPhotoInfo *photo) {
    KRPhotoInfo *around[] = {infoAfterOnScreenImage(photo), infoAfterAfterOnScreenImage(photo),
                             infoBeforeOnScreenImage(photo)};
    for (KRPhotoInfo *p : around) {
        if (!p || p == photo) continue;
        NSSize size = mCurrentEdit ? mCurrentEdit->cropSizeToFitSizeForInfo(p) : NSZeroSize;
        onscreenImageMgr()->loadedImageOrStartLoadForPhoto(p, 1, size, allowRAWFor(p), false, true);
    }
}

void EditMgr::pushNewSelectionToCurrentEdit(KRPhotoInfo *photo) {
    if (!photo) return;
    if (!mCurrentEdit)
        NSException::raise(NSInternalInconsistencyException, "EditMgr:pushNewSelectionToCurrentEdit current edit is nil");
    if (ActionIndicatorWindow *indicator = KRCurrentActionIndicator()) indicator->scheduleHide(0.01);
    KRPhotoInfo *shown = mCurrentEdit->currentInfo();
    if (mCurrentEdit->hasPendingEdit() && shown && shown != photo) mCurrentEdit->commitImageEdits();
    KRPhotoInfo *previous = nullptr;
    if (photo == mCurrentEdit->currentInfo()) {
        KRImage *image = onscreenImageMgr()->loadedImageForPhoto(photo, NSZeroSize)
                             ? reloadInfo(photo, mCurrentEdit->cropSizeToFitSizeForInfo(nullptr))
                             : loadedImageForInfo(photo, mCurrentEdit->cropSizeToFitSizeForInfo(photo));
        if (image) mCurrentEdit->setCurrentPhoto(photo, image);
    } else {
        cancelFullLoad();
        previous = mCurrentEdit->currentInfo();
        KRImage *image = loadedImageForInfo(photo, mCurrentEdit->cropSizeToFitSizeForInfo(photo));
        mCurrentEdit->setCurrentPhoto(photo, image);
    }
    refreshRAW();
    preloadPrevNextOfInfo(photo);
    onscreenImageMgr()->synchCache();
    if (previous) unloadHighResForInfo(previous);
    updateSelection();
    updateToolbarEnableState();
}
