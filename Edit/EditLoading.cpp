// Loading a photo's stored edit list into the editor: every change operation
// runs once with the stored (or neutral) value, without undo steps.
#include "Edit/Edit.h"
#include "Edit/EditList/EditListEnhance.h"

#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>

namespace {
Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

Ref<NSDictionary> subOf(const Ref<EditList> &list, const char *key) {
    return list ? list->dictionaryForKey(ns(key)) : nullptr;
}

// The value under key inside the sub-dictionary of the same name, else fallback.
float storedValue(const Ref<EditList> &list, const char *key, float fallback = 0) {
    auto d = subOf(list, key);
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(ns(key))) : nullptr;
    return n ? n->floatValue() : fallback;
}

float valueIn(const Ref<NSDictionary> &d, const char *key, float fallback = 0) {
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(ns(key))) : nullptr;
    return n ? n->floatValue() : fallback;
}

// An effect level stored as a float, as an integer (truncated; 0 when not finite).
int32_t storedLevel(const Ref<EditList> &list, const char *key) {
    float v = storedValue(list, key);
    return std::isfinite(v) && std::fabs(v) < 2e9f ? int32_t(v) : 0;
}
}  // namespace

bool Edit::currentImageIsRAW() const {
    KRPhotoInfo *p = currentInfo();
    return p && !p->isMovie() && p->editState() != 2 && p->hasRevertableOriginal();
}

bool Edit::currentImageIs16Bit() const {
    KRPhotoInfo *p = currentInfo();
    return p && p->currentImageIs16Bit();
}

void Edit::initializeEditWithEditList(const Ref<EditList> &list) {
    if (!mEditList) mEditList = makeRef<MutableEditList>();
    performContrastChange(storedValue(list, "contrast"), false, true);
    performDefinitionChange(storedValue(list, "definition"), false, true);
    if (auto d = subOf(list, "saturation"))
        performSaturationChange(valueIn(d, "saturation"), valueIn(d, "version"), false, true);
    else
        performSaturationChange(0, false, true);
    performVibrancyChange(storedValue(list, "vibrancy"), false, true);
    if (!subOf(list, "saturation") && !subOf(list, "vibrancy"))
        if (auto *hud = hudController()) hud->setUseVibrancy(mEditMgr && mEditMgr->facesInPhoto(currentInfo()) > 0);
    performSharpnessChange(storedValue(list, "sharpness"), false, true);
    performStraightenChange(storedValue(list, "straighten"), false, true);
    auto hs = subOf(list, "highlightShadows");
    float hsVersion = valueIn(hs, "version");
    performShadowsChange(valueIn(hs, "shadows"), hsVersion, false, true);
    performHighlightsChange(valueIn(hs, "highlights"), hsVersion, false, true);
    performNoiseChange(storedValue(list, "noise"), false, true);
    if (currentImageIsRAW()) {
        if (auto raw = subOf(list, "RAWAdjustment"))
            performRAWSettingsChange(rawTemperatureOr(valueIn(raw, "temperature")), valueIn(raw, "tint"),
                                     valueIn(raw, "exposure"), valueIn(raw, "recovery"), false, true);
        else
            performRAWSettingsChange(mDefaultRAWTemperature, mDefaultRAWTint, mDefaultRAWExposure, 0, false, true);
    } else {
        performTemperatureChange(storedValue(list, "temperature"), false, true);
        performTintChange(storedValue(list, "tint"), false, true);
        performExposureChange(storedValue(list, "exposure"), false, true);
    }
    auto limits = subOf(list, "limits");
    if (limits)
        performBlackWhitePointsChange(valueIn(limits, "blackPoint"), valueIn(limits, "whitePoint"),
                                      valueIn(limits, "gamma"), false, true);
    else
        performBlackWhitePointsChange(0, 1, 0.5f, false, true);
    for (size_t i = 0; i < size_t(EditEffect::count); ++i)
        performApplyEffect(EditEffect(i), storedLevel(list, effectKey(EditEffect(i))), false, true);
    performRotationChange(storedValue(list, "rotation"), false, true);
    loadCrop(list);
    performApplyEnhance(list ? EditListEnhanceData(*list) : EditEnhanceData{}, false, false);
    auto blemish = subOf(list, "blemish");
    auto events = blemish ? kr_cast<NSArray>(blemish->objectForKey("blemish"_ns)) : nullptr;
    performAddBlemishEvents(nullptr, events ? events : NSArray::array(), 0, false, true);
    mEditListLoaded = true;
}

void Edit::loadCrop(const Ref<EditList> &list) {
    auto crop = subOf(list, "crop");
    mCropModeInitialCropRect = crop ? list->cropRect() : NSZeroRect;
    mCropModeInitialConstrainTag = valueIn(crop, "cropConstrainTag");
    mCropModeInitialConstrainRatio = crop ? valueIn(crop, "cropConstrainRatio") : 1;
    mCropModeInitialConstrainOrientation = valueIn(crop, "cropConstrainOrientation");
    auto whole = [](float v) { return std::isfinite(v) && std::fabs(v) < 2e9f ? int32_t(v) : 0; };
    performConstrainChange(whole(mCropModeInitialConstrainTag), whole(mCropModeInitialConstrainRatio),
                           whole(mCropModeInitialConstrainOrientation), mCropModeInitialCropRect, false, true);
    if (!mEditLayer || !mEditLayer->inCropViewMode()) return;
    mUseCropUndoManager = true;
    currentUndoManager()->removeAllActionsWithTarget(this);
    setImageRenderModeWithRotate(true, false, true, true);
    if (mCropModeInitialCropRect != NSZeroRect || mCropModeInitialConstrainTag != 0) return;
    proposeCropModeCrop();
}
