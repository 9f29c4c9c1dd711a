// The Adjust panel's controls: the slider table, binding to the target, the
// normal and RAW ranges, loading a photo's settings and the buttons.
#include "Edit/Adjust/EditHUDController.h"

#include "Edit/Edit.h"
#include "Edit/EditList/EditList.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/HUDHistogram.h"
#include "Utils/PreferenceKeys.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <array>

KR_DEFINE_CLASS(EditHUDController, NSObject)

namespace {

using Change = void (EditHUDTarget::*)(float);
using Press = void (EditHUDTarget::*)();

// The value actions the sliders send, and what each asks of the target.
struct ValueAction {
    const char *selector;
    Change change;
};
constexpr std::array<ValueAction, 12> kValueActions{{
    {"onContrastChanged:", &EditHUDTarget::onContrastChanged},
    {"onDefinitionChanged:", &EditHUDTarget::onDefinitionChanged},
    {"onSaturationChanged:", &EditHUDTarget::onSaturationChanged},
    {"onVibrancyChanged:", &EditHUDTarget::onVibrancyChanged},
    {"onSharpnessChanged:", &EditHUDTarget::onSharpnessChanged},
    {"onNoiseChanged:", &EditHUDTarget::onNoiseChanged},
    {"onShadowsChanged:", &EditHUDTarget::onShadowsChanged},
    {"onHighlightsChanged:", &EditHUDTarget::onHighlightsChanged},
    {"onTemperatureChanged:", &EditHUDTarget::onTemperatureChanged},
    {"onTintChanged:", &EditHUDTarget::onTintChanged},
    {"onExposureChanged:", &EditHUDTarget::onExposureChanged},
    {"onRecoveryChanged:", &EditHUDTarget::onRecoveryChanged},
}};

struct PressAction {
    const char *selector;
    Press press;
};
constexpr std::array<PressAction, 4> kPressActions{{
    {"hudSliderMouseDown:", &EditHUDTarget::hudSliderMouseDown},
    {"hudSliderMouseUp:", &EditHUDTarget::hudSliderMouseUp},
    {"hudTempTintSliderMouseDown:", &EditHUDTarget::hudTempTintSliderMouseDown},
    {"hudTempTintSliderMouseUp:", &EditHUDTarget::hudTempTintSliderMouseUp},
}};

constexpr const char *kDown = "hudSliderMouseDown:", *kUp = "hudSliderMouseUp:";
constexpr const char *kRAWDown = "hudTempTintSliderMouseDown:", *kRAWUp = "hudTempTintSliderMouseUp:";

// The normal rows.
constexpr EditHUDSliderRow kContrast{-0.5f, 0.5f, -100, 100, "%3.0f", "onContrastChanged:", kDown, kUp, false, true};
constexpr EditHUDSliderRow kDefinition{0, 0.5f, 0, 100, "%3.0f", "onDefinitionChanged:", kDown, kUp, true, false};
constexpr EditHUDSliderRow kSaturation{-1, 1, 0, 100, "%i", "onSaturationChanged:", kDown, kUp, false, true};
constexpr EditHUDSliderRow kSharpness{0, 5, 0, 100, "%4.0f%", "onSharpnessChanged:", kDown, kUp, true, false};
constexpr EditHUDSliderRow kShadows{0, 100, 0, 100, "%4.0f%", "onShadowsChanged:", kDown, kUp, true, false};
constexpr EditHUDSliderRow kHighlights{0, 100, 0, 100, "%4.0f%", "onHighlightsChanged:", kDown, kUp, true, false};
constexpr EditHUDSliderRow kNoise{0, 5, 0, 100, "%4.0f%", "onNoiseChanged:", kDown, kUp, true, false};
constexpr EditHUDSliderRow kExposure{-3, 3, -3, 3, "%4.2f%", "onExposureChanged:", kDown, kUp, false, true};
constexpr EditHUDSliderRow kTemperature{-1.25f, 1.25f, -100, 100, "%4.0f", "onTemperatureChanged:", kDown, kUp,
                                        true, true};
constexpr EditHUDSliderRow kTint{-0.7f, 0.7f, -100, 100, "%4.0f%", "onTintChanged:", kDown, kUp, true, true};
// The RAW rows (their values come from the photo).
constexpr EditHUDSliderRow kRAWTemperature{2500, 10000, 2500, 10000, "%5.0f", "onTemperatureChanged:", kRAWDown,
                                           kRAWUp, false, true};
constexpr EditHUDSliderRow kRAWTint{-150, 150, -150, 150, "%3.0f%", "onTintChanged:", kRAWDown, kRAWUp, false, true};
constexpr EditHUDSliderRow kRAWExposure{-3, 3, -3, 3, "%4.2f%", "onExposureChanged:", kDown, kUp, false, true};
constexpr EditHUDSliderRow kRAWRecovery{0, 1.5f, 0, 1.5f, "%4.2f", "onRecoveryChanged:", kRAWDown, kRAWUp, true,
                                        false};

EditHUDTarget *targetOf(NSObject *self) { return static_cast<EditHUDController *>(self)->target(); }

float valueOf(const id &sender) {
    if (auto *slider = kr_cast<ImageSlider>(sender.get())) return slider->floatValue();
    return 0;
}

// A number of an adjustment's sub-dictionary (0 when absent or not a number).
float entry(const Ref<NSDictionary> &dictionary, const char *key) {
    id value = dictionary ? dictionary->objectForKey(NSString::stringWithUTF8String(key)) : nullptr;
    if (auto *number = kr_cast<NSNumber>(value.get())) return number->floatValue();
    if (auto *text = kr_cast<NSString>(value.get())) return text->floatValue();
    return 0;
}

Ref<NSDictionary> adjustment(EditList *list, const char *key) {
    return list ? list->dictionaryForKey(NSString::stringWithUTF8String(key)) : nullptr;
}

void setHidden(NSView *view, bool hidden) {
    if (view) view->setHidden(hidden);
}

}  // namespace

KR_METHODS(EditHUDController) {
    for (const ValueAction &action : kValueActions)
        cls.addMethod(SEL(action.selector), [change = action.change](NSObject *self, const id &sender, const id &) {
            if (EditHUDTarget *target = targetOf(self)) (target->*change)(valueOf(sender));
            return id();
        });
    for (const PressAction &action : kPressActions)
        cls.addMethod(SEL(action.selector), [press = action.press](NSObject *self, const id &, const id &) {
            if (EditHUDTarget *target = targetOf(self)) (target->*press)();
            return id();
        });
    cls.addMethod(SEL("onBlackWhitePointsChanged:"), [](NSObject *self, const id &sender, const id &) {
        auto *levels = kr_cast<HUDDoubleSlider>(sender.get());
        if (EditHUDTarget *target = targetOf(self); target && levels)
            target->onBlackWhitePointsChanged(levels->leftFloatValue(), levels->rightFloatValue(),
                                              levels->centerFloatValue());
        return id();
    });
    cls.addMethod("reset:", &EditHUDController::reset);
    cls.addMethod("copySettings:", &EditHUDController::copySettings);
    cls.addMethod("pasteSettings:", &EditHUDController::pasteSettings);
    cls.addMethod("toggleNeutralPointDropper:", &EditHUDController::toggleNeutralPointDropper);
    cls.addMethod("onClickVibrancyCheckbox:", &EditHUDController::onClickVibrancyCheckbox);
    cls.addMethod("closeHUD:", &EditHUDController::closeHUD);
}

// The edit engine's handles on the sliders.
struct EditHUDController::Adapters {
    struct Slider : EditSliderHost {
        HUDSlider *slider = nullptr;
        void setCurrentValue(float value) override {
            if (slider) slider->setCurrentValue(value);
        }
        void setNeedsDisplay(bool flag) override {
            if (slider) slider->setNeedsDisplay(flag);
        }
    };
    struct Levels : EditLevelsSliderHost {
        HUDDoubleSlider *slider = nullptr;
        void setCurrentLeftValue(float value) override {
            if (slider) slider->setCurrentLeftValue(value);
        }
        void setCurrentRightValue(float value) override {
            if (slider) slider->setCurrentRightValue(value);
        }
        void setCurrentCenterValue(float value) override {
            if (slider) slider->setCurrentCenterValue(value);
        }
        void setNeedsDisplay(bool flag) override {
            if (slider) slider->setNeedsDisplay(flag);
        }
    };
    std::array<Slider, 10> sliders;
    Levels levels;
};

EditHUDController::EditHUDController()
    : mWindowLevel(CGWindowLevelForKey(kCGFloatingWindowLevelKey)), mAdapters(std::make_unique<Adapters>()) {}

EditHUDController::~EditHUDController() {
    if (mPanel) mPanel->setDelegate(nullptr);
    if (mRealEffectsView) mRealEffectsView->setController(nullptr);
}

// -- Binding ------------------------------------------------------------------------------------

void EditHUDController::awakeFromNib() {
    styleLabels();
    initializeUI();
}

void EditHUDController::applyRow(HUDSlider *slider, const EditHUDSliderRow &row, bool setValue) {
    if (!slider) return;
    slider->setMinValue(row.minValue);
    slider->setMaxValue(row.maxValue);
    slider->setMinLabel(row.minLabel, row.maxLabel, NSString::stringWithUTF8String(row.format));
    if (row.tickless) slider->setUseNoTickTrack();
    slider->setAction(SEL(row.action));
    slider->setMouseDownAction(SEL(row.mouseDown));
    slider->setMouseUpAction(SEL(row.mouseUp));
    if (setValue) {
        if (row.startsAtDefault)
            slider->resetValue();
        else
            slider->setCurrentValue(0);
    }
    slider->setNeedsDisplay(true);
}

void EditHUDController::initializeUI() {
    const std::pair<HUDSlider *, const EditHUDSliderRow *> rows[] = {
        {mContrastSlider.get(), &kContrast},     {mDefinitionSlider.get(), &kDefinition},
        {mSaturationSlider.get(), &kSaturation}, {mSharpnessSlider.get(), &kSharpness},
        {mShadowsSlider.get(), &kShadows},       {mHighlightsSlider.get(), &kHighlights},
        {mNoiseSlider.get(), &kNoise},
    };
    for (const auto &[slider, row] : rows) applyRow(slider, *row, true);
    // In RAW mode exposure, temperature and tint keep their RAW rows (a
    // rebinding to another RAW photo's edit does not switch ranges again).
    if (!mCurrentIsRAW)
        for (auto [slider, row] : {std::pair{mExposureSlider.get(), &kExposure},
                                   std::pair{mTemperatureSlider.get(), &kTemperature}, std::pair{mTintSlider.get(), &kTint}})
            applyRow(slider, *row, true);
    setSaturationAction();
    if (mLimitsSlider) {
        mLimitsSlider->setMinValue(0);
        mLimitsSlider->setMaxValue(1);
        mLimitsSlider->resetValues();
        mLimitsSlider->setAction(SEL("onBlackWhitePointsChanged:"));
        mLimitsSlider->setMouseDownAction(SEL(kDown));
        mLimitsSlider->setMouseUpAction(SEL(kUp));
        if (mHistogramView) {
            mHistogramView->setBlackPoint(mLimitsSlider->leftFloatValue());
            mHistogramView->setWhitePoint(mLimitsSlider->rightFloatValue());
            mHistogramView->invalidateScale();
            mHistogramView->setNeedsDisplay(true);
        }
    }
    if (!mCurrentIsRAW) resetNormalSliders();
}

void EditHUDController::setEdit(Edit *edit) {
    intializeMainView();
    if (edit == mEdit) return;
    mEdit = edit;
    setTarget(edit);
    if (mHistogramView) mHistogramView->invalidateScale();
}

void EditHUDController::setTarget(EditHUDTarget *target) {
    mTarget = target;
    initializeUI();
    // The sliders message the controller, which hands each value to the target.
    HUDSlider *sliders[] = {mContrastSlider.get(), mDefinitionSlider.get(),  mExposureSlider.get(),
                            mRecoverySlider.get(), mSaturationSlider.get(),  mSharpnessSlider.get(),
                            mTemperatureSlider.get(), mTintSlider.get(),     mShadowsSlider.get(),
                            mHighlightsSlider.get(), mNoiseSlider.get()};
    for (HUDSlider *slider : sliders)
        if (slider) slider->setTarget(this);
    if (mLimitsSlider) mLimitsSlider->setTarget(this);
    if (mRealEffectsView) {
        mStripController.setEffectsEdit(dynamic_cast<Edit *>(target));
        mRealEffectsView->setController(&mStripController);
    }
}

HUDSlider *EditHUDController::hudSlider(EditHUDSlider which) const {
    switch (which) {
    case EditHUDSlider::contrast: return mContrastSlider.get();
    case EditHUDSlider::definition: return mDefinitionSlider.get();
    case EditHUDSlider::saturation: return mSaturationSlider.get();
    case EditHUDSlider::temperature: return mTemperatureSlider.get();
    case EditHUDSlider::tint: return mTintSlider.get();
    case EditHUDSlider::sharpness: return mSharpnessSlider.get();
    case EditHUDSlider::exposure: return mExposureSlider.get();
    case EditHUDSlider::highlights: return mHighlightsSlider.get();
    case EditHUDSlider::shadows: return mShadowsSlider.get();
    case EditHUDSlider::noise: return mNoiseSlider.get();
    }
    return nullptr;
}

EditSliderHost *EditHUDController::slider(EditHUDSlider which) {
    auto &adapter = mAdapters->sliders.at(size_t(which));
    adapter.slider = hudSlider(which);
    return adapter.slider ? &adapter : nullptr;
}

EditLevelsSliderHost *EditHUDController::limitsSlider() {
    mAdapters->levels.slider = mLimitsSlider.get();
    return mLimitsSlider ? &mAdapters->levels : nullptr;
}

EditHistogramViewHost *EditHUDController::histogramView() { return mHistogramView.get(); }

// -- Ranges -------------------------------------------------------------------------------------

void EditHUDController::useRAWSliderRanges(bool flag) {
    if (flag == mCurrentIsRAW) return;
    mCurrentIsRAW = flag;
    const EditHUDSliderRow &tint = flag ? kRAWTint : kTint, &temperature = flag ? kRAWTemperature : kTemperature;
    for (auto [slider, row] : {std::pair{mTintSlider.get(), &tint}, std::pair{mTemperatureSlider.get(), &temperature}}) {
        if (!slider) continue;
        slider->setMinValue(row->minValue);
        slider->setMaxValue(row->maxValue);
        slider->setMinLabel(row->minLabel, row->maxLabel, NSString::stringWithUTF8String(row->format));
        slider->setNeedsDisplay(true);
    }
}

void EditHUDController::processingRAW(float temperature, float tint, float exposure, float recovery) {
    mCurrentIsRAW = true;
    const std::tuple<HUDSlider *, const EditHUDSliderRow *, float> rows[] = {
        {mTemperatureSlider.get(), &kRAWTemperature, temperature},
        {mTintSlider.get(), &kRAWTint, tint},
        {mExposureSlider.get(), &kRAWExposure, exposure},
        {mRecoverySlider.get(), &kRAWRecovery, recovery},
    };
    for (const auto &[slider, row, value] : rows) {
        applyRow(slider, *row, false);
        if (slider) slider->setCurrentValue(value);
    }
    for (NSView *view : {static_cast<NSView *>(mRecoverySlider.get()), static_cast<NSView *>(mRecoverySliderName.get()),
                         static_cast<NSView *>(mRecoverySliderValue.get())})
        setHidden(view, true);
}

void EditHUDController::resetNormalSliders() {
    mCurrentIsRAW = false;
    applyRow(mExposureSlider.get(), kExposure, true);
    applyRow(mTintSlider.get(), kTint, true);
    applyRow(mTemperatureSlider.get(), kTemperature, true);
    for (NSView *view : {static_cast<NSView *>(mRecoverySlider.get()), static_cast<NSView *>(mRecoverySliderName.get()),
                         static_cast<NSView *>(mRecoverySliderValue.get())})
        setHidden(view, true);
}

// -- Loading ------------------------------------------------------------------------------------

void EditHUDController::initializeWithEditList(EditList *list) {
    struct Plain {
        HUDSlider *slider;
        const char *key;
    };
    const Plain plain[] = {{mContrastSlider.get(), "contrast"},   {mDefinitionSlider.get(), "definition"},
                           {mSharpnessSlider.get(), "sharpness"}, {mNoiseSlider.get(), "noise"}};
    for (const Plain &p : plain)
        if (p.slider) p.slider->setCurrentValue(entry(adjustment(list, p.key), p.key));

    if (mSaturationSlider) {
        if (auto saturation = adjustment(list, "saturation")) {
            mSaturationSlider->setCurrentValue(entry(saturation, "saturation"));
            setUseVibrancy(false);
        } else if (auto vibrancy = adjustment(list, "vibrancy")) {
            mSaturationSlider->setCurrentValue(entry(vibrancy, "vibrancy"));
            setUseVibrancy(true);
        } else {
            mSaturationSlider->setCurrentValue(0);
        }
    }
    auto highlightShadows = adjustment(list, "highlightShadows");
    if (mShadowsSlider) mShadowsSlider->setCurrentValue(entry(highlightShadows, "shadows"));
    if (mHighlightsSlider) mHighlightsSlider->setCurrentValue(entry(highlightShadows, "highlights"));

    if (mCurrentIsRAW) {
        auto raw = adjustment(list, "RAWAdjustment");
        const float exposure = raw ? entry(raw, "exposure") : (mEdit ? mEdit->defaultRAWExposure() : 0);
        const float tint = raw ? entry(raw, "tint") : (mEdit ? mEdit->defaultRAWTint() : 0);
        const float temperature = raw ? entry(raw, "temperature") : (mEdit ? mEdit->defaultRAWTemperature() : 0);
        if (mRecoverySlider) mRecoverySlider->setCurrentValue(entry(raw, "recovery"));
        if (mExposureSlider) mExposureSlider->setCurrentValue(exposure);
        if (mTintSlider) mTintSlider->setCurrentValue(tint);
        if (mTemperatureSlider) mTemperatureSlider->setCurrentValue(temperature);
    } else {
        for (auto [slider, key] : {std::pair{mTemperatureSlider.get(), "temperature"}, std::pair{mTintSlider.get(), "tint"},
                                   std::pair{mExposureSlider.get(), "exposure"}}) {
            if (!slider) continue;
            if (auto settings = adjustment(list, key))
                slider->setCurrentValue(entry(settings, key));
            else
                slider->resetValue();
        }
    }
    if (mLimitsSlider) {
        if (auto limits = adjustment(list, "limits")) {
            mLimitsSlider->setCurrentLeftValue(entry(limits, "blackPoint"));
            mLimitsSlider->setCurrentRightValue(entry(limits, "whitePoint"));
            mLimitsSlider->setCurrentCenterValue(entry(limits, "gamma"));
        } else {
            mLimitsSlider->resetValues();
        }
        mLimitsSlider->setNeedsDisplay(true);
    }
    for (EditHUDSlider which : {EditHUDSlider::contrast, EditHUDSlider::definition, EditHUDSlider::saturation,
                                EditHUDSlider::temperature, EditHUDSlider::tint, EditHUDSlider::sharpness,
                                EditHUDSlider::exposure, EditHUDSlider::highlights, EditHUDSlider::shadows,
                                EditHUDSlider::noise})
        if (HUDSlider *s = hudSlider(which)) s->setNeedsDisplay(true);
    if (mRecoverySlider) mRecoverySlider->setNeedsDisplay(true);
}

// -- Buttons ------------------------------------------------------------------------------------

void EditHUDController::reset(const id &) {
    if (!mTarget) return;
    if (mTarget->canRestoreAdjustments() && PreferenceKeys::optionKeyDown())
        mTarget->restoreAdjustmentsWithScreenRefresh(true);
    else
        mTarget->resetAdjustmentsWithScreenRefresh(true);
}

void EditHUDController::showExposureOrRecovery(bool recovery) {
    for (NSView *view : {static_cast<NSView *>(mExposureSlider.get()), static_cast<NSView *>(mExposureSliderName.get()),
                         static_cast<NSView *>(mExposureSliderValue.get())})
        setHidden(view, recovery);
    for (NSView *view : {static_cast<NSView *>(mRecoverySlider.get()), static_cast<NSView *>(mRecoverySliderName.get()),
                         static_cast<NSView *>(mRecoverySliderValue.get())})
        setHidden(view, !recovery);
}

void EditHUDController::optionKeyDown(bool down) {
    if (mResetButton) {
        mResetButton->setTitle(NSLocalizedString(down ? "AdjustPanelRestoreButtonTitle"_ns : "AdjustPanelResetButtonTitle"_ns,
                                                 nullptr));
        mResetButton->setToolTip(NSLocalizedString(
            down ? "AdjustPanelRestoreButtonTooltip"_ns : "AdjustPanelResetButtonTooltip"_ns, nullptr));
    }
    if (!mCurrentIsRAW) return;
    showExposureOrRecovery(down);
}

// An edit whose photo has not loaded yet has no settings to copy or change.
void EditHUDController::copySettings(const id &) {
    if (mEdit && mEdit->editList()) mEdit->saveAdjustmentHUDSettings();
}

void EditHUDController::pasteSettings(const id &) {
    if (mEdit && mEdit->editList()) mEdit->restoreAdjustmentHUDSettings();
}

void EditHUDController::toggleNeutralPointDropper(const id &) {
    if (auto *mgr = dynamic_cast<EditMgr *>(mEdit ? mEdit->editMgr() : nullptr)) mgr->whiteBalance();
}

void EditHUDController::setSaturationAction() {
    if (mSaturationSlider)
        mSaturationSlider->setAction(SEL(mUseVibrancy ? "onVibrancyChanged:" : "onSaturationChanged:"));
}

void EditHUDController::setUseVibrancy(bool flag) {
    mUseVibrancy = flag;
    if (mVibrancyCheckbox) {
        mVibrancyCheckbox->setState(flag ? NSOnState : NSOffState);
        mVibrancyCheckbox->setNeedsDisplay(true);
    }
    setSaturationAction();
}

void EditHUDController::onClickVibrancyCheckbox(const id &) {
    setUseVibrancy(!mUseVibrancy);
    if (mTarget) mTarget->onSaturationVibrancyToggle(mSaturationSlider ? mSaturationSlider->floatValue() : 0,
                                                     mUseVibrancy);
}
