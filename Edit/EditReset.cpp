// Reset and restore of the adjustments, dropping the slider filters, and
// rebuilding the filters from the stored edit list or from nothing.
#include "Edit/Edit.h"
#include "Edit/EditListValues.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSValue.h"

namespace {
Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

using edit_values::valueOrNeutral;

float wrapped(float r) {
    if (r >= 360) r -= 360;
    if (r < 0) r += 360;
    return r;
}
}  // namespace

// The list to restore from: state 0 the image's rotation only, state 2 nil,
// else the photo's stored list.
Ref<EditList> Edit::storedOrDefaultList() const {
    std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
    KRPhotoInfo *photo = mCurrentImage.krPhotoInfo;
    int32_t state = photo ? photo->editState() : 0;
    if (state == 2) return nullptr;
    if (state != 0 && photo) return photo->editList();
    auto list = makeRef<MutableEditList>();
    if (mCurrentImage.krImage) list->setEdit(mCurrentImage.krImage->currentToOriginalRotation(), "rotation"_ns);
    return list;
}

void Edit::setAdjustmentsFrom(const Ref<EditList> &list) {
    auto get = [&](const char *key) { return list->dictionaryForKey(ns(key)); };
    performContrastChange(valueOrNeutral(get("contrast"), "contrast", 0), true, true);
    performDefinitionChange(valueOrNeutral(get("definition"), "definition", 0), true, true);
    performSaturationChange(valueOrNeutral(get("saturation"), "saturation", 0), true, true);
    performVibrancyChange(valueOrNeutral(get("vibrancy"), "vibrancy", 0), true, true);
    if (!get("saturation") && !get("vibrancy"))
        if (auto *hud = hudController()) hud->setUseVibrancy(mEditMgr && mEditMgr->facesInPhoto(currentInfo()) > 0);
    performSharpnessChange(valueOrNeutral(get("sharpness"), "sharpness", 0), true, true);
    auto hs = get("highlightShadows");
    performShadowsChange(valueOrNeutral(hs, "shadows", 0), true, true);
    performHighlightsChange(valueOrNeutral(hs, "highlights", 0), true, true);
    performNoiseChange(valueOrNeutral(get("noise"), "noise", 0), true, true);
    if (!currentImageIsRAW()) {
        performTemperatureChange(valueOrNeutral(get("temperature"), "temperature", 0), true, true);
        performTintChange(valueOrNeutral(get("tint"), "tint", 0), true, true);
        performExposureChange(valueOrNeutral(get("exposure"), "exposure", 0), true, true);
    }
    auto limits = get("limits");
    performBlackWhitePointsChange(valueOrNeutral(limits, "blackPoint", 0), valueOrNeutral(limits, "whitePoint", 1),
                                  valueOrNeutral(limits, "gamma", 0.5f), true, true);
}

void Edit::resetAdjustmentsWithScreenRefresh(bool) {
    UndoEvent event(*this, nullptr);
    performNothingBecauseOfUndoBugs();
    setAdjustmentsFrom(makeRef<EditList>());
    event.name("CommandResetAdjustments");
}

void Edit::restoreAdjustmentsWithScreenRefresh(bool) {
    Ref<EditList> list = storedOrDefaultList();
    if (!list) return;
    UndoEvent event(*this, nullptr);
    performNothingBecauseOfUndoBugs();
    setAdjustmentsFrom(list);
    event.name("CommandRestoreAdjustments");
}

void Edit::resetStraightenWithScreenRefresh(bool) {
    UndoEvent event(*this, "CommandStraightenImage");
    performStraightenChange(0, true, true);
}

void Edit::restoreStraightenWithScreenRefresh(bool) {
    KRPhotoInfo *photo = currentInfo();
    if (!photo || photo->editState() == 2) return;
    auto list = photo->editList();
    float v = list ? valueOrNeutral(list->dictionaryForKey("straighten"_ns), "straighten", 0) : 0;
    UndoEvent event(*this, "CommandStraightenImage");
    performStraightenChange(v, true, true);
}

void Edit::resetSlidersWithScreenRefresh(bool refresh) {
    for (SimpleFilterField field : kSimpleFilterFields) {
        removeFilterFromFilterArray(this->*field);
        this->*field = nullptr;
    }
    for (Ref<EditFilter> f : {Ref<EditFilter>(mSaturationFilter), Ref<EditFilter>(mStraightenFilter),
                              Ref<EditFilter>(mEqualizeFilter), Ref<EditFilter>(mHighlightsShadowsFilter)})
        removeFilterFromFilterArray(f);
    mSaturationFilter = nullptr, mStraightenFilter = nullptr, mEqualizeFilter = nullptr;
    mHighlightsShadowsFilter = nullptr;
    if (auto *hud = hudController()) hud->initializeUI();
    if (mEditMgr) mEditMgr->refreshPanels();
    currentUndoManager()->removeAllActionsWithTarget(this);
    mPendingEdit = false;
    if (!refresh) return;
    chainFilters();
    if (mEditLayer) mEditLayer->setNeedsDisplay();
}

void Edit::resetCurrentImageAndUI(bool display) {
    for (EffectFilterField field : kEffectFilterFields) this->*field = nullptr;
    mCropFilter = nullptr, mRotationFilter = nullptr;
    resetBlurImage();
    if (mSmallBlurImage) mSmallBlurImage = nullptr, mSmallBlurRasterData = nullptr;
    mCurrentFilterImage = mCurrentFullFilterImage = nullptr;
    clearRetouchRasters();
    resetSlidersWithScreenRefresh(false);
    mFilterArray->removeAllObjects();
    mCurrentImage.cropRect = mCurrentFullImage.cropRect = NSZeroRect;
    if (mEditMgr) mEditMgr->resetToolbar();
    if (mEditLayer) {
        mEditLayer->setBlemishMode(false, false);
        mEditLayer->setRedeyeMode(false, false);
        mEditLayer->setWhiteBalanceMode(false, false);
        mEditLayer->setStraightenMode(false);
    }
    if (mEditMgr) mEditMgr->updatePanelsForEditChange();
    chainFilters();
    mEditList = makeRef<MutableEditList>();
    KRPhotoInfo *photo = mCurrentImage.krPhotoInfo;
    if ((!photo || photo->editState() != 2) && mCurrentImage.krImage) {
        float r = wrapped(mCurrentImage.krImage->currentToOriginalRotation());
        if (r != 0) performRotationChange(r, false, false);
    }
    mResetStraightenStartCropRect = true;
    mEditListLoaded = false;
    freeCachedIconImage();
    if (display) displayImage();
}

void Edit::resetFilters() {
    std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
    KRPhotoInfo *photo = mCurrentImage.krPhotoInfo;
    if (photo && photo->editState() == 2) return resetCurrentImageAndUI(true);
    initializeEditWithEditList(storedOrDefaultList());
    for (auto &um : {mEditUndoManager, mCropModeUndoManager})
        if (um) um->removeAllActionsWithTarget(this);
    mPendingEdit = false;
    if (mEditLayer) mEditLayer->quickResetBounds();
    if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->updateSelection();
    displayImage();
}

void Edit::editListData(EditListData *out) const {
    if (!out) return;
    mEditList->editListData(out);
    if (!currentImageIsRAW() || mEditList->hasKey("RAWAdjustment"_ns)) return;
    out->temperature = mDefaultRAWTemperature;
    out->tint = mDefaultRAWTint;
    out->exposure = mDefaultRAWExposure;
}
