// One-click effects and the effects panel's buttons.
#include "Edit/Edit.h"
#include "Edit/EditList/EditListEnhance.h"

#include "Utils/StringUtil.h"

#include <cmath>

struct Edit::EffectRow {
    const char *key;
    Ref<HUDOneClickFilter> (*make)();
    bool levelled;  // the filter takes the level
    bool toneGroup;
    int32_t button;
    const char *undoKey;
    uint32_t maximum;  // 1: the button toggles
};

const Edit::EffectRow Edit::kEffects[] = {
    {"blackwhite", [] { return Ref<HUDOneClickFilter>(BlackAndWhiteFilter::blackAndWhiteFilter()); }, false, true, 0,
     "CommandBlackAndWhite", 1},
    {"sepia", [] { return Ref<HUDOneClickFilter>(SepiaFilter::sepiaFilter()); }, false, true, 1, "CommandSepia", 1},
    {"antique", [] { return Ref<HUDOneClickFilter>(AntiqueFilter::antiqueFilter()); }, true, true, 2, "CommandAntique",
     9},
    {"fade", [] { return Ref<HUDOneClickFilter>(FadeFilter::fadeFilter()); }, true, false, 3, "CommandFade", 9},
    {"boost", [] { return Ref<HUDOneClickFilter>(BoostFilter::boostFilter()); }, true, false, 5, "CommandBoost", 9},
    {"whiteVignette", [] { return Ref<HUDOneClickFilter>(VignetteWhiteFilter::vignetteWhiteFilter()); }, true, false, 6,
     "CommandMatte", 24},
    {"blackVignette", [] { return Ref<HUDOneClickFilter>(VignetteBlackFilter::vignetteBlackFilter()); }, true, false, 7,
     "CommandVignette", 24},
    {"blur", [] { return Ref<HUDOneClickFilter>(EdgeBlurFilter::edgeBlurFilter()); }, true, false, 8, "CommandEdgeBlur",
     11},
};

namespace {
Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

// A stored level as the integer the edit list's float truncates to (0 when
// absent or not finite).
int32_t truncatedLevel(float v) { return std::isfinite(v) && std::fabs(v) < 2e9f ? int32_t(v) : 0; }
}  // namespace

const char *Edit::effectKey(EditEffect effect) { return kEffects[size_t(effect)].key; }

void Edit::performApplyEffect(EditEffect effect, int32_t level, bool storeUndo, bool updateUI) {
    static_assert(std::size(kEffects) == size_t(EditEffect::count));
    const EffectRow &row = kEffects[size_t(effect)];
    int32_t old = truncatedLevel(mEditList->editForKey(ns(row.key)));
    Ref<HUDOneClickFilter> &f = this->*kEffectFilterFields[size_t(effect)];
    bool wasActive = f && isActive(f);
    if (!f) f = row.make();
    if (storeUndo) registerUndo([this, effect, old] { performApplyEffect(effect, old, true, true); });
    activate(f, level != 0);
    if (level == 0) {
        removeKey(row.key);
    } else {
        if (row.levelled) f->setLevel(level);
        mEditList->setEdit(float(level), ns(row.key));
    }
    if (row.toneGroup && level != 0 && !wasActive) turnOffToneGroup(effect, storeUndo, updateUI);
    chainFilters();
    displayImage();
}

void Edit::turnOffToneGroup(EditEffect effect, bool storeUndo, bool updateUI) {
    for (EditEffect other : {EditEffect::blackAndWhite, EditEffect::sepia, EditEffect::antique}) {
        if (other == effect || !isActive(effectFilter(other))) continue;
        performApplyEffect(other, 0, storeUndo, updateUI);
    }
}

// No control shows the enhance levels, so updateUI changes nothing here.
void Edit::performApplyEnhance(const EditEnhanceData &data, bool storeUndo, bool /*updateUI*/) {
    EditEnhanceData old = EditListEnhanceData(*mEditList);
    if (EditEnhanceDataEqual(data, old)) return;
    if (!mApplyEnhanceFilter) mApplyEnhanceFilter = EnhanceFilter::enhanceFilter();
    if (storeUndo) registerUndo([this, old] { performApplyEnhance(old, true, true); });
    bool on = !EditEnhanceDataIsZero(data);
    activate(mApplyEnhanceFilter, on);
    if (!on) {
        removeKey("enhance");
    } else {
        const auto &v = data.values;
        auto vec = [](const float *g) { return CIVector::vectorWithX(g[0], g[1], g[2]); };
        CIFilter *f = mApplyEnhanceFilter->filter().get();
        if (f) {
            f->setValue(vec(v[0]), "inputBlackPoint"_ns);
            f->setValue(vec(v[1]), "inputWhitePoint"_ns);
            f->setValue(vec(v[3]), "inputMid2"_ns);
            f->setValue(CIVector::vectorWithX(v[2][0], v[2][0], v[2][0]), "inputMidPoint"_ns);
        }
        auto stored = sub("enhance");
        auto d = stored ? NSMutableDictionary::dictionaryWithDictionary(stored) : NSMutableDictionary::dictionary();
        if (!stored) d->setObject(NSNumber::numberWithFloat(1.0f), "version"_ns);
        d->setObject(NSData::dataWithBytes(&data, sizeof data), "enhance"_ns);
        mEditList->mutableData()->setObject(d, "enhance"_ns);
    }
    chainFilters();
    displayImage();
}

void Edit::respondToEffectsViewButton(int32_t button, int32_t step) {
    for (size_t i = 0; i < std::size(kEffects); ++i) {
        const EffectRow &row = kEffects[i];
        if (row.button != button) continue;
        float stored = mEditList->editForKey(ns(row.key));
        int32_t level = row.maximum == 1 ? (stored == 1.0f ? 0 : 1) : truncatedLevel(stored) + step;
        if (uint32_t(level) > row.maximum) return;
        UndoEvent event(*this, row.undoKey);
        performApplyEffect(EditEffect(i), level, true, false);
        return;
    }
}

int32_t Edit::effectsViewButtonLevel(int32_t button) const {
    for (const EffectRow &row : kEffects)
        if (row.button == button) return truncatedLevel(mEditList->editForKey(ns(row.key)));
    return 0;
}

void Edit::resetEffectsWithScreenRefresh(bool refresh) {
    {
        UndoEvent event(*this, nullptr);
        performNothingBecauseOfUndoBugs();
        for (size_t i = 0; i < std::size(kEffects); ++i) performApplyEffect(EditEffect(i), 0, true, true);
        event.name("CommandResetEffects");
    }
    if (!refresh) return;
    chainFilters();
    displayImage();
    if (mEditLayer) mEditLayer->setNeedsDisplay();
}
