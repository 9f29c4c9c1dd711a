// Pointing the editor at a photo, installing the images its loaders deliver,
// revert, and the size of the screen image that lets the crop fill the view.
#include "Edit/Edit.h"

#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Graphics/KRGeometry.h"

#include <cmath>

// The edit list a delivered image calls for (nil for state 2, which sets
// mEditListLoaded: the filters stay as they are).
Ref<EditList> Edit::listForDelivery(KRPhotoInfo *photo, KRImage *image, bool screen) {
    int32_t state = photo->editState();
    if (state == 2) {
        mEditListLoaded = true;
        return nullptr;
    }
    if (state != 0) return photo->editList();
    auto list = makeRef<MutableEditList>();
    if (screen && image) list->setEdit(image->currentToOriginalRotation(), "rotation"_ns);
    return list;
}

// Builds the filters from the list unless they are built; true when built now.
bool Edit::buildFilters(const Ref<EditList> &list, bool screen) {
    if (mEditListLoaded || !list) return false;
    updateDefaultRAWAdjustmentValues();
    initializeEditWithEditList(list);
    if (!screen) return true;
    if (KRImage *bigger = croppedPhoto()) installImage(mCurrentImage, bigger);
    return true;
}

void Edit::setCurrentPhoto(KRPhotoInfo *photo, KRImage *loaded) {
    mFinishing = false;
    if (photo && photo->database()) {
        photo->database()->beginWriteTransaction();
        photo->prepareImage(3, 0);
        photo->database()->endTransaction();
    }
    KRPhotoInfo *shown = mCurrentImage.krPhotoInfo;
    if ((shown && shown != photo) || (!shown && !loaded)) {
        if (shown) commitImageEdits();
        loaded = mEditMgr ? mEditMgr->loadedImageForPhoto(photo, cropSizeToFitSizeForInfo(photo)) : nullptr;
    }
    std::unique_lock<std::recursive_mutex> g(*mCurrentImage.lock);
    mCurrentFrameSize = cropSizeToFitSizeForInfo(photo);
    bool changed = false;
    if (photo != mCurrentImage.krPhotoInfo && photo != mCurrentImage.toBeLoaded && mCurrentImage.krImage) {
        giveBackImage(mCurrentImage);
        std::lock_guard<std::recursive_mutex> f(*mCurrentFullImage.lock);
        giveBackImage(mCurrentFullImage);
        mEditListLoaded = false;
        changed = true;
    }
    if (!loaded && photo != mCurrentImage.krPhotoInfo) {
        mCurrentImage.krImage = nullptr, mCurrentImage.krPhotoInfo = nullptr;
        mCurrentImage.toBeLoaded = photo;
        mEditListLoaded = false;
        changed = true;
    } else if (loaded) {
        if (photo != mCurrentImage.krPhotoInfo) changed = true, mEditListLoaded = false;
        mCurrentImage.krPhotoInfo = photo, mCurrentImage.toBeLoaded = nullptr;
        installImage(mCurrentImage, loaded);
        mCurrentImage.rotation = loaded->rotation();
        if (photo && buildFilters(listForDelivery(photo, loaded, true), true)) changed = false;
        resetBlurImage();
        chainFilters();
    }
    g.unlock();
    if (changed) {
        if (auto *hud = hudController()) hud->notProcessingRAW();
    } else {
        if (mEditLayer) mEditLayer->quickResetBounds();
        displayImage();
    }
}

void Edit::afterDelivery() {
    resetBlurImage();
    chainFilters();
    if (mEditLayer) mEditLayer->quickResetBounds();
    if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->updateSelection();
    displayImage();
}

void Edit::currentPhotoDidFinishLoadingImage(KRPhotoInfo *photo, KRImage *image) {
    mFinishing = false;
    if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->waitForCompletedAnimationIfRequired();
    if (!image || !photo) return;
    std::unique_lock<std::recursive_mutex> g(*mCurrentImage.lock);
    if (photo == mCurrentImage.toBeLoaded) {
        mCurrentImage.krPhotoInfo = photo, mCurrentImage.toBeLoaded = nullptr;
        installImage(mCurrentImage, image);
        mCurrentImage.rotation = image->rotation();
        buildFilters(listForDelivery(photo, image, true), true);
    } else if (photo == mCurrentImage.krPhotoInfo && image != mCurrentImage.krImage) {
        auto list = listForDelivery(photo, image, true);
        installImage(mCurrentImage, image);
        mCurrentImage.toBeLoaded = nullptr;
        if (photo->hasRevertableOriginal()) buildFilters(list, true);
        mCurrentImage.rotation = image->rotation();
    } else {
        return;
    }
    g.unlock();
    setUpRetouchRasters(false);
    afterDelivery();
}

void Edit::currentPhotoDidFinishLoadingFullResImage(KRPhotoInfo *photo, KRImage *image) {
    mFinishing = false;
    if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->waitForCompletedAnimationIfRequired();
    std::lock_guard<std::recursive_mutex> g(*mCurrentFullImage.lock);
    bool ours = photo && (photo == mCurrentImage.toBeLoaded || photo == mCurrentImage.krPhotoInfo);
    if (!ours || !image || image == mCurrentFullImage.krImage) return;
    bool raw = currentImageIsRAW();
    if (raw && mEditMgr) mEditMgr->reloadInfo(photo, cropSizeToFitSizeForInfo(photo));
    mCurrentFullImage.krPhotoInfo = photo, mCurrentFullImage.toBeLoaded = nullptr;
    installImage(mCurrentFullImage, image);
    mCurrentFullImage.rotation = image->rotation();
    if (raw && photo->hasRevertableOriginal() && buildFilters(listForDelivery(photo, image, false), false)) {
        resetBlurImage();
        chainFilters();
        if (mEditLayer) mEditLayer->quickResetBounds();
        if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->updateSelection();
    }
    setUpRetouchRasters(true);
    if (mEditLayer && mEditLayer->imageProviderHasFullSizeImage()) displayImage();
}

void Edit::currentPhotoDidRevert() {
    {
        std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
        mCurrentFrameSize = cropSizeToFitSizeForInfo(nullptr);
        if (mCurrentImage.krImage) {
            giveBackImage(mCurrentImage);
            std::lock_guard<std::recursive_mutex> f(*mCurrentFullImage.lock);
            if (mCurrentFullImage.krImage) giveBackImage(mCurrentFullImage), mCurrentFullImage.krPhotoInfo = nullptr;
        }
        if (mCurrentImage.krPhotoInfo) {
            mCurrentImage.toBeLoaded = mCurrentImage.krPhotoInfo;
            mCurrentImage.krImage = nullptr, mCurrentImage.krPhotoInfo = nullptr;
        }
    }
    mEditListLoaded = false;
    resetCurrentImageAndUI(true);
}

void Edit::updateRotationForImage(KRImage *image) {
    if (!image) return;
    if (KRPhotoInfo *p = mCurrentImage.krPhotoInfo; p && image == mCurrentImage.krImage) {
        bool rawShown = currentImageIsRAW();
        mCurrentImage.rotation = rawShown ? p->imageCurrentToOriginalRotation(kKRImageCurrent)
                                          : p->imageRotation(kKRImageCurrent);
    }
    if (KRPhotoInfo *p = mCurrentFullImage.krPhotoInfo; p && image == mCurrentFullImage.krImage) {
        int32_t state = p->editState();
        bool original = p->hasRevertableOriginal() && (state == 0 || state == 4 || state == 5);
        mCurrentFullImage.rotation = original ? p->imageCurrentToOriginalRotation(kKRImageCurrent)
                                              : p->imageRotation(kKRImageCurrent);
    }
}

// Uncropped size, crop and rotation of a photo as its stored list gives them.
void Edit::storedFit(KRPhotoInfo *p, CGSize &full, CGSize &cropped, NSRect &crop, float &rotation) const {
    int32_t state = p->editState();
    auto stored = state != 2 ? p->editList() : nullptr;
    crop = stored ? stored->cropRect() : NSZeroRect;
    rotation = 0;
    if (state != 2 && p->hasImage(kKRImageSource)) {
        full = p->imageSize(kKRImageSource, false);
        rotation = stored ? stored->rotation() : 0;
        if (full.width == 0) {
            warnZeroRAWSize(p);
            full = p->imageSize(kKRImageCurrent, false);
        }
    } else if (state != 2 && p->hasImage(kKRImageOriginal)) {
        full = p->imageSize(kKRImageOriginal, false);
    } else {
        full = p->imageSize(kKRImageCurrent, false);
        crop = NSZeroRect;
    }
    cropped = crop == NSZeroRect ? full : CGSize{full.width * crop.size.width, full.height * crop.size.height};
}

NSSize Edit::cropSizeToFitSizeForInfo(KRPhotoInfo *photo) const {
    NSSize t = mEditLayer ? mEditLayer->targetBoundsSize() : mCurrentFrameSize;
    if (mEditLayer && mEditLayer->inCropViewMode()) return t;
    CGSize full{0, 0}, cropped{0, 0};
    NSRect crop = NSZeroRect;
    float rotation = 0;
    if (photo) {
        storedFit(photo, full, cropped, crop, rotation);
    } else if (mEditListLoaded) {
        crop = mEditList->cropRect();
        cropped = editSizeForFull(true, true, true, true);
        full = editSizeForFull(true, true, true, false);
    }
    bool sized = cropped.width > 0 && cropped.height > 0 && full.width > 0 && full.height > 0 && t.height > 0;
    if (crop != NSZeroRect && sized) {
        if (KRAngleIsQuarterTurn(rotation)) std::swap(cropped.width, cropped.height), std::swap(full.width, full.height);
        double a = double(cropped.width) / cropped.height, b = double(t.width) / t.height;
        double f = double(full.width) / full.height;
        double tw = t.width, th = t.height;
        if (a >= b) {
            tw = tw * (full.width / cropped.width);
            th = std::max(th, tw / f);
        } else {
            th = th * (full.height / cropped.height);
            tw = std::max(f * th, tw);
        }
        t = NSSize{CGFloat(tw), CGFloat(th)};
    }
    return NSSize{std::round(t.width), std::round(t.height)};
}

// The screen size is worth a new load when the edited image is clearly larger.
bool Edit::worthReload(NSSize n) const {
    CGSize s = editSizeForFull(true, true, true, false);
    return double(s.width) * 0.95 > double(n.width) || double(s.height) * 0.95 > double(n.height);
}

void Edit::viewResized() {
    NSSize n = cropSizeToFitSizeForInfo(nullptr);
    if (n == mCurrentFrameSize) return;
    mCurrentFrameSize = n;
    if (mCurrentImage.krPhotoInfo && worthReload(n) && mEditMgr) mEditMgr->reloadInfo(mCurrentImage.krPhotoInfo, n);
}

KRImage *Edit::croppedPhoto() {
    NSSize n = cropSizeToFitSizeForInfo(nullptr);
    if (n == mCurrentFrameSize) return nullptr;
    mCurrentFrameSize = n;
    if (!worthReload(n)) return nullptr;
    NSRect b = mEditLayer ? mEditLayer->bounds() : NSZeroRect;
    if (!(n.width > b.size.width || n.height > b.size.height)) return nullptr;
    return mEditMgr ? mEditMgr->reloadInfo(mCurrentImage.krPhotoInfo, n) : nullptr;
}
