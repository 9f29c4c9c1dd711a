// Copy and paste of the adjustments through the user defaults, the panels'
// per-photo state, closing panels and printing the photo being edited.
#include "Edit/Edit.h"
#include "Edit/EditListValues.h"

#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

namespace {
Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

using edit_values::valueOrNeutral;

// A copied setting: defaults key, edit-list dictionary and key, value without the dictionary.
struct CopiedSetting {
    const char *defaultsKey, *dictionary, *key;
    float neutral;
};

// The settings that do not depend on the kind of photo, in the order they are written.
const CopiedSetting kCopiedTone[] = {
    {"ContrastSetting", "contrast", "contrast", 0},
    {"DefinitionSetting", "definition", "definition", 0},
    {"SaturationSetting", "saturation", "saturation", 0},
    {"VibrancySetting", "vibrancy", "vibrancy", 0},
};
const CopiedSetting kCopiedDetail[] = {
    {"BlackPointSetting", "limits", "blackPoint", 0},
    {"WhitePointSetting", "limits", "whitePoint", 1},
    {"GammaSetting", "limits", "gamma", 0.5f},
    {"SharpnessSetting", "sharpness", "sharpness", 0},
    {"NoiseSetting", "noise", "noise", 0},
    {"HighlightsSetting", "highlightShadows", "highlights", 0},
    {"ShadowsSetting", "highlightShadows", "shadows", 0},
};
}  // namespace

void Edit::saveAdjustmentHUDSettings() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto write = [&](const CopiedSetting &s) {
        defaults->setFloat(valueOrNeutral(sub(s.dictionary), s.key, s.neutral), ns(s.defaultsKey));
    };
    defaults->setInteger(8, "AdjustmentsVersion"_ns);
    defaults->setBool(currentImageIsRAW(), "AdjustmentsAreRAW"_ns);
    for (auto &s : kCopiedTone) write(s);
    float t, n, e, rc = 0;
    if (auto raw = sub("RAWAdjustment")) {
        t = valueOrNeutral(raw, "temperature", 0), n = valueOrNeutral(raw, "tint", 0), e = valueOrNeutral(raw, "exposure", 0);
        if (raw->objectForKey("recovery"_ns)) rc = valueOrNeutral(raw, "recovery", 0);
    } else {
        t = valueOrNeutral(sub("temperature"), "temperature", 0), n = valueOrNeutral(sub("tint"), "tint", 0);
        e = valueOrNeutral(sub("exposure"), "exposure", 0);
    }
    defaults->setFloat(t, "TemperatureSetting"_ns);
    defaults->setFloat(n, "TintSetting"_ns);
    defaults->setFloat(e, "ExposureSetting"_ns);
    defaults->setFloat(rc, "RecoverySetting"_ns);
    for (auto &s : kCopiedDetail) write(s);
    defaults->synchronize();
}

void Edit::restoreAdjustmentHUDSettings() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (!defaults->objectForKey("AdjustmentsVersion"_ns) || defaults->integerForKey("AdjustmentsVersion"_ns) <= 7)
        return;
    auto value = [&](const char *key) { return defaults->floatForKey(ns(key)); };
    UndoEvent event(*this, nullptr);
    bool wasRAW = defaults->boolForKey("AdjustmentsAreRAW"_ns);
    performNothingBecauseOfUndoBugs();
    performContrastChange(value("ContrastSetting"), true, true);
    performDefinitionChange(value("DefinitionSetting"), true, true);
    performSaturationChange(value("SaturationSetting"), true, true);
    performVibrancyChange(value("VibrancySetting"), true, true);
    performSharpnessChange(value("SharpnessSetting"), true, true);
    performBlackWhitePointsChange(value("BlackPointSetting"), value("WhitePointSetting"), value("GammaSetting"), true,
                                  true);
    performHighlightsChange(value("HighlightsSetting"), true, true);
    performShadowsChange(value("ShadowsSetting"), true, true);
    performNoiseChange(value("NoiseSetting"), true, true);
    // White balance and exposure only between photos of the same kind; the
    // RAW white balance of a RAW photo has no change operation in this editor.
    if (!wasRAW && !currentImageIsRAW()) {
        performTemperatureChange(value("TemperatureSetting"), true, true);
        performTintChange(value("TintSetting"), true, true);
        performExposureChange(value("ExposureSetting"), true, true);
    }
    event.name("CommandPasteAdjustments");
}

void Edit::setHUDInstanceData(const id &object, const Ref<NSString> &key) {
    if (object) mHUDInstanceStorage->setObject(object, key);
    else mHUDInstanceStorage->removeObjectForKey(key);
}

id Edit::getHUDInstanceDataForKey(const Ref<NSString> &key) const { return mHUDInstanceStorage->objectForKey(key); }

void Edit::HUDWillClose(EditPanelHost *panel) {
    if (!mEditMgr) return;
    if (panel && panel == mEditMgr->navigationController()) {
        if (mEditLayer) mEditLayer->userClosedNavigationHUD();
        return;
    }
    mEditMgr->HUDWillClose(panel);
}

void Edit::printSelection(const id &sender) {
    KRPhotoInfo *photo = currentInfo();
    if (!photo) return;
    KRSelectionList *list = KRSelectionListNew();
    KRSelectionListAddSelectable(list, photo);
    commitImageEdits();
    if (auto *main = mEditMgr ? mEditMgr->controller() : nullptr) {
        main->setSelection(list);
        main->printDocument(sender);
    }
    KRSelectionListDelete(list);
}
