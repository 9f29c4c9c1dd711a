// The adjustment change protocol: each change keeps the edit list, the
// adjustment's filter and the panel's control in step, and registers its
// inverse with the undo manager (which makes redo work too).
#include "Edit/Edit.h"

#include "Utils/StringUtil.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

namespace {
struct SimpleRow {
    const char *key;
    Ref<EditFilter> (*make)();
    void (*set)(EditFilter *, float);
    EditHUDSlider slider;
    bool plainRange;  // temperature, tint and exposure switch the panel to the non-RAW ranges
};

template <class F, void (F::*Setter)(float)>
void setValue(EditFilter *f, float v) {
    (static_cast<F *>(f)->*Setter)(v);
}

const SimpleRow kSimple[] = {
    {"contrast", [] { return Ref<EditFilter>(ContrastFilter::contrastFilter()); },
     setValue<ContrastFilter, &ContrastFilter::setContrast>, EditHUDSlider::contrast, false},
    {"definition", [] { return Ref<EditFilter>(DefinitionFilter::definitionFilter()); },
     setValue<DefinitionFilter, &DefinitionFilter::setIntensity>, EditHUDSlider::definition, false},
    {"vibrancy", [] { return Ref<EditFilter>(VibrancyFilter::vibrancyFilter()); },
     setValue<VibrancyFilter, &VibrancyFilter::setVibrancy>, EditHUDSlider::saturation, false},
    {"temperature", [] { return Ref<EditFilter>(ColorCorrectionFilter::colorCorrectionFilter()); },
     setValue<ColorCorrectionFilter, &ColorCorrectionFilter::setCorrection>, EditHUDSlider::temperature, true},
    {"tint", [] { return Ref<EditFilter>(TintFilter::tintFilter()); }, setValue<TintFilter, &TintFilter::setTint>,
     EditHUDSlider::tint, true},
    {"sharpness", [] { return Ref<EditFilter>(SharpnessFilter::KestroUnsharpMaskFilter()); },
     setValue<SharpnessFilter, &SharpnessFilter::setSharpness>, EditHUDSlider::sharpness, false},
    {"noise", [] { return Ref<EditFilter>(NoiseFilter::noiseFilter()); },
     setValue<NoiseFilter, &NoiseFilter::setNoiseLevel>, EditHUDSlider::noise, false},
    {"exposure", [] { return Ref<EditFilter>(ExposureFilter::exposureFilter()); },
     setValue<ExposureFilter, &ExposureFilter::setExposure>, EditHUDSlider::exposure, true},
};
static_assert(std::size(kSimple) == size_t(EditSimpleAdjustment::count));

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

float floatIn(const Ref<NSDictionary> &d, const char *key) {
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(ns(key))) : nullptr;
    return n ? n->floatValue() : 0.0f;
}

bool defaultSet(const char *key) { return NSUserDefaults::standardUserDefaults()->integerForKey(ns(key)) != 0; }
}  // namespace

// ---- Undo managers

NSUndoManager *Edit::localUndoManager() {
    if (auto *main = mEditMgr ? mEditMgr->controller() : nullptr)
        if (auto *doc = main->documentUndoManager()) doc->removeAllActions();
    return currentUndoManager();
}

NSUndoManager *Edit::currentUndoManager() {
    if (!mEditUndoManager) mEditUndoManager = makeRef<NSUndoManager>();
    if (!mCropModeUndoManager) mCropModeUndoManager = makeRef<NSUndoManager>();
    return mUseCropUndoManager ? mCropModeUndoManager.get() : mEditUndoManager.get();
}

bool Edit::hasPendingEdit() const { return mEditUndoManager && mEditUndoManager->canUndo() && mPendingEdit; }

void Edit::registerUndo(std::function<void()> step) {
    localUndoManager()->registerUndo(this, std::move(step));
    mPendingEdit = true;
}

void Edit::performNothingBecauseOfUndoBugs() {
    localUndoManager()->registerUndo(this, [this] { performNothingBecauseOfUndoBugs(); });
}

// ---- Edit-list helpers

Ref<NSDictionary> Edit::sub(const char *key) const { return mEditList->dictionaryForKey(ns(key)); }

void Edit::removeKey(const char *key) { mEditList->mutableData()->removeObjectForKey(ns(key)); }

void Edit::setSubValues(const char *key, float newVersion,
                        std::initializer_list<std::pair<const char *, float>> values) {
    auto old = sub(key);
    auto d = old ? NSMutableDictionary::dictionaryWithDictionary(old) : NSMutableDictionary::dictionary();
    if (!old) d->setObject(NSNumber::numberWithFloat(newVersion), "version"_ns);
    for (auto &[k, v] : values) d->setObject(NSNumber::numberWithFloat(v), ns(k));
    mEditList->mutableData()->setObject(d, ns(key));
}

void Edit::moveSlider(EditHUDSlider which, float v) {
    auto *hud = hudController();
    if (auto *slider = hud ? hud->slider(which) : nullptr) {
        slider->setCurrentValue(v);
        slider->setNeedsDisplay(true);
    }
}

// ---- The plain protocol

void Edit::performSimpleChange(EditSimpleAdjustment which, float v, bool storeUndo, bool updateUI) {
    const SimpleRow &row = kSimple[size_t(which)];
    float old = mEditList->editForKey(ns(row.key));
    if (old == v) return;
    Ref<EditFilter> &f = this->*kSimpleFilterFields[size_t(which)];
    if (!f) f = row.make();
    if (storeUndo) registerUndo([this, which, old] { performSimpleChange(which, old, true, true); });
    activate(f, v != 0);
    if (v == 0) {
        removeKey(row.key);
    } else {
        row.set(f.get(), v);
        mEditList->setEdit(v, ns(row.key));
    }
    if (which == EditSimpleAdjustment::temperature || which == EditSimpleAdjustment::tint)
        activate(mRAWDefaultAdjustFilter, false);
    chainFilters();
    displayImage();
    auto *hud = updateUI ? hudController() : nullptr;
    if (!hud) return;
    if (row.plainRange) hud->useRAWSliderRanges(false);
    if (which != EditSimpleAdjustment::vibrancy) return moveSlider(row.slider, v);
    if (v != 0) {
        moveSlider(row.slider, v);
        hud->setUseVibrancy(true);
    } else if (hud->useVibrancy()) {
        moveSlider(row.slider, v);
    }
}

void Edit::performContrastChange(float v, bool s, bool u) { performSimpleChange(EditSimpleAdjustment::contrast, v, s, u); }
void Edit::performDefinitionChange(float v, bool s, bool u) { performSimpleChange(EditSimpleAdjustment::definition, v, s, u); }
void Edit::performVibrancyChange(float v, bool s, bool u) { performSimpleChange(EditSimpleAdjustment::vibrancy, v, s, u); }
void Edit::performTemperatureChange(float v, bool s, bool u) { performSimpleChange(EditSimpleAdjustment::temperature, v, s, u); }
void Edit::performTintChange(float v, bool s, bool u) { performSimpleChange(EditSimpleAdjustment::tint, v, s, u); }
void Edit::performSharpnessChange(float v, bool s, bool u) { performSimpleChange(EditSimpleAdjustment::sharpness, v, s, u); }
void Edit::performNoiseChange(float v, bool s, bool u) { performSimpleChange(EditSimpleAdjustment::noise, v, s, u); }
void Edit::performExposureChange(float v, bool s, bool u) { performSimpleChange(EditSimpleAdjustment::exposure, v, s, u); }

// ---- Versioned adjustments

void Edit::performSaturationChange(float v, float version, bool storeUndo, bool updateUI) {
    float old = 0;
    if (auto d = sub("saturation")) {
        old = floatIn(d, "saturation");
        if (version == 0) version = floatIn(d, "version") == 1.0f ? 1.0f : 0.0f;
    }
    if (old == v) return;
    if (!mSaturationFilter)
        mSaturationFilter = version == 1.0f || defaultSet("EditUseV1SaturationPref")
                                ? SaturationFilter::saturationFilter()
                                : SaturationFilter::saturationFilterV2();
    if (storeUndo) registerUndo([this, old, version] { performSaturationChange(old, version, true, true); });
    activate(mSaturationFilter, v != 0);
    if (v == 0) {
        removeKey("saturation");
    } else {
        mSaturationFilter->setSaturation(v);
        setSubValues("saturation", mSaturationFilter->version(), {{"saturation", v}});
    }
    chainFilters();
    displayImage();
    auto *hud = updateUI ? hudController() : nullptr;
    if (!hud) return;
    if (v != 0) {
        moveSlider(EditHUDSlider::saturation, v);
        hud->setUseVibrancy(false);
    } else if (!hud->useVibrancy()) {
        moveSlider(EditHUDSlider::saturation, v);
    }
}

void Edit::performShadowsChange(float v, float version, bool storeUndo, bool updateUI) {
    performHighlightShadowChange(true, v, version, storeUndo, updateUI);
}

void Edit::performHighlightsChange(float v, float version, bool storeUndo, bool updateUI) {
    performHighlightShadowChange(false, v, version, storeUndo, updateUI);
}

// Shadows and highlights share one sub-dictionary and one filter.
void Edit::performHighlightShadowChange(bool shadows, float v, float version, bool storeUndo, bool updateUI) {
    const char *mine = shadows ? "shadows" : "highlights", *theirs = shadows ? "highlights" : "shadows";
    float old = 0, other = 0;
    if (auto d = sub("highlightShadows")) {
        old = floatIn(d, mine), other = floatIn(d, theirs);
        if (version == 0 && floatIn(d, "version") == 1.0f) version = 1.0f;
    }
    if (old == v) return;
    if (!mHighlightsShadowsFilter)
        mHighlightsShadowsFilter = version == 1.0f || defaultSet("EditUseV1HighlightShadowsPref")
                                       ? HighlightShadow::highlightShadowFilter()
                                       : HighlightShadow::highlightShadowFilterV2();
    if (storeUndo)
        registerUndo([this, shadows, old, version] { performHighlightShadowChange(shadows, old, version, true, true); });
    bool neutral = v == 0 && other == 0;
    activate(mHighlightsShadowsFilter, !neutral);
    if (neutral) {
        removeKey("highlightShadows");
    } else {
        mHighlightsShadowsFilter->setShadowValue(shadows ? v : other);
        mHighlightsShadowsFilter->setHighlightValue(shadows ? other : v);
        setSubValues("highlightShadows", mHighlightsShadowsFilter->version(), {{theirs, other}, {mine, v}});
    }
    chainFilters();
    displayImage();
    if (updateUI) moveSlider(shadows ? EditHUDSlider::shadows : EditHUDSlider::highlights, v);
}

void Edit::performBlackWhitePointsChange(float b, float w, float g, bool storeUndo, bool updateUI) {
    float ob = 0, ow = 1, og = 0.5f;
    if (auto d = sub("limits")) ob = floatIn(d, "blackPoint"), ow = floatIn(d, "whitePoint"), og = floatIn(d, "gamma");
    if (ob == b && ow == w && og == g) return;
    if (!mEqualizeFilter) mEqualizeFilter = BlackAndWhitePointsFilter::blackAndWhitePointsFilter();
    if (storeUndo) registerUndo([this, ob, ow, og] { performBlackWhitePointsChange(ob, ow, og, true, true); });
    bool neutral = b == 0 && w == 1 && g == 0.5f;
    activate(mEqualizeFilter, !neutral);
    if (neutral) {
        removeKey("limits");
    } else {
        mEqualizeFilter->setBlackPoint(b, w, g);
        setSubValues("limits", 1.0f, {{"blackPoint", b}, {"whitePoint", w}, {"gamma", g}});
    }
    chainFilters();
    displayImage();
    auto *hud = hudController();
    if (!hud) return;
    if (auto *levels = updateUI ? hud->limitsSlider() : nullptr) {
        levels->setCurrentLeftValue(b);
        levels->setCurrentRightValue(w);
        levels->setCurrentCenterValue(g);
        levels->setNeedsDisplay(true);
    }
    if (auto *histogram = hud->histogramView()) {
        histogram->setBlackPoint(b);
        histogram->setWhitePoint(w);
        histogram->setNeedsDisplay(true);
    }
}

// ---- Slider handlers

// Undo steps registered while one control event is handled form one group
// (as the event loop groups them); a null key leaves the group unnamed.
Edit::UndoEvent::UndoEvent(Edit &edit, const char *nameKey) : mManager(edit.localUndoManager()) {
    mManager->beginUndoGrouping();
    if (nameKey) name(nameKey);
}

Edit::UndoEvent::~UndoEvent() { mManager->endUndoGrouping(); }

void Edit::UndoEvent::name(const char *nameKey) { mManager->setActionName(StringUtil::localizedString(ns(nameKey))); }

void Edit::onContrastChanged(float value) {
    UndoEvent event(*this, "CommandBrightnessContrast");
    performContrastChange(value, true, false);
}
void Edit::onDefinitionChanged(float value) {
    UndoEvent event(*this, "CommandDefinition");
    performDefinitionChange(value, true, false);
}
void Edit::onSaturationChanged(float value) {
    UndoEvent event(*this, "CommandSaturation");
    performSaturationChange(value, true, false);
}
void Edit::onVibrancyChanged(float value) {
    UndoEvent event(*this, "CommandVibrancy");
    performVibrancyChange(value, true, false);
}
void Edit::onSharpnessChanged(float value) {
    UndoEvent event(*this, "CommandSharpen");
    performSharpnessChange(value, true, false);
}
void Edit::onNoiseChanged(float value) {
    UndoEvent event(*this, "CommandNoise");
    performNoiseChange(value, true, false);
}
void Edit::onShadowsChanged(float value) {
    UndoEvent event(*this, "CommandHighlightsAndShadows");
    performShadowsChange(value, true, false);
}
void Edit::onHighlightsChanged(float value) {
    UndoEvent event(*this, "CommandHighlightsAndShadows");
    performHighlightsChange(value, true, false);
}
void Edit::onStraightenChanged(float value) {
    UndoEvent event(*this, "CommandStraightenImage");
    performStraightenChange(value, true, false);
}
void Edit::onBlackWhitePointsChanged(float black, float white, float gamma) {
    UndoEvent event(*this, "CommandBlackAndWhitePoint");
    performBlackWhitePointsChange(black, white, gamma, true, false);
}

// Temperature, tint and exposure of a photo that is not RAW go to their plain
// filters; on a RAW photo the slider's value replaces its own quantity among
// the four RAW settings.
void Edit::runOnRAWOrPlain(EditSimpleAdjustment which, float value) {
    if (!currentImageIsRAW()) return performSimpleChange(which, value, true, false);
    auto v = rawSettings();
    v[which == EditSimpleAdjustment::temperature ? 0 : which == EditSimpleAdjustment::tint ? 1 : 2] = value;
    performRAWSettingsChange(v[0], v[1], v[2], v[3], true, false);
}
void Edit::onTemperatureChanged(float value) {
    UndoEvent event(*this, "CommandColorAdjust");
    runOnRAWOrPlain(EditSimpleAdjustment::temperature, value);
}
void Edit::onTintChanged(float value) {
    UndoEvent event(*this, "CommandAdjustTint");
    runOnRAWOrPlain(EditSimpleAdjustment::tint, value);
}
void Edit::onExposureChanged(float value) {
    UndoEvent event(*this, "CommandExposure");
    runOnRAWOrPlain(EditSimpleAdjustment::exposure, value);
}
void Edit::onRecoveryChanged(float value) {
    UndoEvent event(*this, "CommandAdjustRecovery");
    if (!currentImageIsRAW()) return;
    auto v = rawSettings();
    performRAWSettingsChange(v[0], v[1], v[2], value, true, false);
}

void Edit::onSaturationVibrancyToggle(float v, bool useVibrancy) {
    if (v == 0) return;
    UndoEvent event(*this, "CommandToggleVibrancy");
    if (useVibrancy) {
        performSaturationChange(0, true, false);
        performVibrancyChange(v, true, false);
    } else {
        performVibrancyChange(0, true, false);
        performSaturationChange(v, true, false);
    }
}
