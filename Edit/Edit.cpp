// The editor's life: set-up, activation, the image records and the small
// forwarding operations.
#include "Edit/Edit.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "support/Threads.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSValue.h"

KR_DEFINE_CLASS(Edit, NSObject)
KR_METHODS(Edit) {
    cls.addMethod("windowDidMiniaturize:", &Edit::windowDidMiniaturize);
    cls.addMethod("windowDidResize:", &Edit::windowDidResize);
}

namespace {
Ref<NSMutableArray> &activeList() {
    static Ref<NSMutableArray> list;
    return list;
}
}  // namespace

Ref<NSMutableArray> Edit::activeEditors() { return activeList(); }

Edit::~Edit() {
    // An editor destroyed without release_Active still gives its images back.
    giveBackImage(mCurrentImage);
    giveBackImage(mCurrentFullImage);
    CGImageRelease(mScreenBlemishImageRef);
    CGImageRelease(mFullBlemishImageRef);
    CGImageRelease(mIconImageRef);
    CGContextRelease(mCGContextForBitmaps);
    for (auto *&table : mHistogram.histogram) {
        delete[] table;
        table = nullptr;
    }
    if (auto *hud = hudController(); hud && hud->currentEdit() == this) hud->setEdit(nullptr);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void Edit::initializeWithRect(NSRect rect) {
    mCurrentFrameSize = rect.size;
    mBlemishOpacity = 0.5f;
    if (auto *blemish = mEditMgr ? mEditMgr->blemishHUDController() : nullptr) blemish->resetBrushSelection();
    mBlurImage = mFlattenedBlurImage = mSmallBlurImage = nullptr;
    mSmallBlurRasterData = nullptr;
    for (auto *record : {&mCurrentImage, &mCurrentFullImage}) {
        record->lock = record == &mCurrentImage ? &mCurrentImageLock : &mCurrentFullImageLock;
        std::lock_guard<std::recursive_mutex> g(*record->lock);
        record->krPhotoInfo = record->toBeLoaded = nullptr;
        record->rotation = 0;
        record->frameSize = rect.size;
        record->cropRect = NSZeroRect;
    }
    for (auto *&table : mHistogram.histogram)
        if (!table) table = new uint32_t[256]();
    mClearedHisto = true;
    mHasAlitvec = IsVectorUnitAvailable();
    if (!activeList()) activeList() = NSMutableArray::array();
    mFilterArray = NSMutableArray::array();
    mEditList = makeRef<MutableEditList>();
    mEditListLoaded = false;
    mNewBlemishEvents = NSMutableArray::array();
    mLastManualConstrainTag = 0, mLastManualConstrainRatio = 1, mLastManualConstrainOrientation = 0;
    mResetStraightenStartCropRect = true;
    mUseCropUndoManager = mPendingEdit = false;
    mStraightenStartCropRect = NSZeroRect;
    mHUDInstanceStorage = NSMutableDictionary::dictionary();
    makeBitmapContexts();
    mFinishing = false;
}

// In the order of EditSimpleAdjustment and EditEffect.
const std::array<Edit::SimpleFilterField, size_t(EditSimpleAdjustment::count)> Edit::kSimpleFilterFields = {
    &Edit::mContrastFilter, &Edit::mDefinitionFilter, &Edit::mVibrancyFilter, &Edit::mColorCorrectionFilter,
    &Edit::mTintFilter,     &Edit::mSharpnessFilter,  &Edit::mNoiseFilter,    &Edit::mLightingFilter,
};
const std::array<Edit::EffectFilterField, size_t(EditEffect::count)> Edit::kEffectFilterFields = {
    &Edit::mBlackAndWhiteFilter, &Edit::mSepiaFilter,         &Edit::mAntiqueFilter,       &Edit::mFadeFilter,
    &Edit::mBoostFilter,         &Edit::mVignetteWhiteFilter, &Edit::mVignetteBlackFilter, &Edit::mEdgeBlurFilter,
};

// A data-less 1 x 1 Generic RGB context (8 bits, premultiplied alpha first,
// 128 bytes a row) behind the two software contexts of the raster work.
void Edit::makeBitmapContexts() {
    CGContextRelease(mCGContextForBitmaps);
    CGColorSpaceRef rgb = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    mCGContextForBitmaps = CGBitmapContextCreate(nullptr, 1, 1, 8, 128, rgb, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(rgb);
    mCIContextForBitmaps = CIContext::contextWithCGContext(
        mCGContextForBitmaps,
        NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(true), kCIContextUseSoftwareRenderer));
    auto nullSpace = NSMutableDictionary::dictionary();
    nullSpace->setObject(NSNumber::numberWithBool(true), kCIContextUseSoftwareRenderer);
    nullSpace->setObject(NSNull::null(), kCIContextWorkingColorSpace);
    mCIContextForBitmapsNullWorkingCS = CIContext::contextWithCGContext(mCGContextForBitmaps, nullSpace);
}

void Edit::become_Active() {
    if (!activeList()) activeList() = NSMutableArray::array();
    activeList()->addObject(Ref<Edit>(this));
    mActive = true;
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, SEL("windowDidMiniaturize:"), NSWindowDidMiniaturizeNotification, nullptr);
    center->addObserver(this, SEL("windowDidResize:"), NSWindowDidResizeNotification, nullptr);
    if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->makeFirstResponder();
}

void Edit::clearRecord(OnScreenImage &record, bool dropPhoto) {
    std::lock_guard<std::recursive_mutex> g(*record.lock);
    giveBackImage(record);
    if (dropPhoto) record.krPhotoInfo = nullptr;
    record.toBeLoaded = nullptr;
    record.cropRect = NSZeroRect;
    record.rotation = 0;
}

void Edit::release_Active() {
    Ref<Edit> keep(this);  // the list may hold the last reference
    if (mCurrentImage.krPhotoInfo) commitImageEdits();
    releaseEditResources();
    if (activeList()) activeList()->removeObjectIdenticalTo(keep);
    mActive = false;
    bool held = mCurrentImage.krImage != nullptr;
    clearRecord(mCurrentImage, held);
    clearRecord(mCurrentFullImage, true);
}

void Edit::releaseFilters() {
    for (SimpleFilterField field : kSimpleFilterFields) this->*field = nullptr;
    for (EffectFilterField field : kEffectFilterFields) this->*field = nullptr;
    mSaturationFilter = nullptr;
    mHighlightsShadowsFilter = nullptr;
    mEqualizeFilter = nullptr;
    mStraightenFilter = nullptr;
    mCropFilter = nullptr;
    mRotationFilter = nullptr;
    mBlemishFilter = nullptr;
    mRAWAdjustFilter = nullptr;
    mRAWDefaultAdjustFilter = nullptr;
    mRAWFilterOptions = nullptr;
}

void Edit::releaseEditResources() {
    if (mFilterArray) mFilterArray->removeAllObjects();
    releaseFilters();
    resetBlurImage();
    if (mSmallBlurImage) {
        mSmallBlurImage = nullptr;
        mSmallBlurRasterData = nullptr;
    }
    mCurrentFilterImage = mCurrentFullFilterImage = nullptr;
    mApplyEnhanceFilter = nullptr;
    clearRetouchRasters();
    mCurrentImage.cropRect = mCurrentFullImage.cropRect = NSZeroRect;
    if (mEditLayer) {
        mEditLayer->setBlemishMode(false, false);
        mEditLayer->setRedeyeMode(false, false);
        mEditLayer->setWhiteBalanceMode(false, false);
        mEditLayer->setStraightenMode(false);
    }
    mEditList = makeRef<MutableEditList>();
    currentUndoManager()->removeAllActionsWithTarget(this);
    freeCachedIconImage();
}

KRPhotoInfo *Edit::currentInfo() const { return photoOfRecord(nullptr); }

KRPhotoList *Edit::volatileImages() const {
    KRPhotoList *list = KRPhotoListNew();
    if (KRPhotoInfo *shown = mCurrentImage.photo()) KRPhotoListAddPhoto(list, shown);  // without the lock
    return list;
}

bool Edit::infoIsFree(KRPhotoInfo *photo) const {
    auto list = activeList();
    if (!list || list->count() <= 1) return true;
    for (NSUInteger i = 0; i < list->count(); ++i) {
        Ref<Edit> other = kr_cast<Edit>(list->objectAtIndex(i));
        if (!other || other.get() == this) continue;
        OnScreenImage r = other->currentImage();
        if ((r.toBeLoaded && r.toBeLoaded == photo) || (r.krPhotoInfo && r.krPhotoInfo == photo)) return false;
    }
    return true;
}

// The photo a record (null: the screen record) stands for, read under its lock.
KRPhotoInfo *Edit::photoOfRecord(const OnScreenImage *record) const {
    const OnScreenImage &r = record ? *record : mCurrentImage;
    if (!r.lock) return r.photo();
    std::lock_guard<std::recursive_mutex> g(*r.lock);
    return r.photo();
}

KRPhotoInfo *Edit::infoAfterOnScreenImage(const OnScreenImage *record) const {
    return mEditMgr ? mEditMgr->infoAfterOnScreenImage(photoOfRecord(record)) : nullptr;
}

KRPhotoInfo *Edit::infoBeforeOnScreenImage(const OnScreenImage *record) const {
    return mEditMgr ? mEditMgr->infoBeforeOnScreenImage(photoOfRecord(record)) : nullptr;
}

void Edit::installImage(OnScreenImage &record, KRImage *image) {
    if (record.krImage == image) return;
    giveBackImage(record);
    record.krImage = image;
    if (image) {
        image->retain();
        image->lockPixels();
    }
}

void Edit::giveBackImage(OnScreenImage &record) {
    KRImage *old = record.krImage;
    record.krImage = nullptr;
    if (!old) return;
    old->unlockPixels(true, false);
    old->release();
}

void Edit::updateLoop(NSPoint point) {
    if (EditLoupeHost *loupe = mEditMgr ? mEditMgr->loupeController() : nullptr) loupe->updatePosition(point);
}

void Edit::updateNavigator() {
    if (!mEditMgr) return;
    if (mEditLayer && mEditLayer->shouldShowNavigator()) {
        mEditMgr->showNavigationPanel(this);
    } else if (auto *nav = mEditMgr->navigationController(); nav && nav->panelIsVisible()) {
        nav->closePanel();
    }
}

void Edit::displayImage() {
    if (!mEditMgr) return;
    if (auto *view = mEditMgr->mainView()) view->setNeedsDisplayForLayer(mEditLayer);
    if (!mEditLayer || (!mEditLayer->inBlemishMode() && !mEditLayer->inRedeyeMode())) mEditMgr->refreshPanels();
}

void Edit::hudSliderMouseUp() {
    mSliderDragInProgress = false;
    displayImage();
}

void Edit::resetBlurImage() {
    mBlurImage = nullptr;
    mFlattenedBlurImage = nullptr;
}
