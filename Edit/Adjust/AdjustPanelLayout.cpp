// The Adjust panel's sections: brightness and contrast (histogram, levels,
// exposure with recovery in its place, contrast, definition), highlights and
// shadows, colour (saturation with the vibrancy switch, temperature, tint,
// the neutral-point dropper), advanced (sharpness, noise), the button row and
// the place of the effects strip.
#include "Edit/Adjust/AdjustPanelLayout.h"

#include "Edit/Views/EditMgr.h"
#include "Edit/Views/HUDHistogram.h"
#include "platform/Foundation/NSBundle.h"

namespace {

using M = AdjustPanelMetrics;
// The names are as wide as the longest ("Temperature:" in the labels' bold face).
constexpr CGFloat kNameX = 2, kNameWidth = 98, kSliderX = 102, kSliderWidth = 166, kValueX = 270, kValueWidth = 50;
// The buttons' width is odd, so that the centred reset button lies on a whole point.
constexpr CGFloat kButtonWidth = 71;

Ref<NSTextField> label(NSRect frame, const char *key) {
    auto field = makeRef<NSTextField>(frame);
    field->setEditable(false);
    field->setBezeled(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    if (key) field->setStringValue(NSLocalizedString(NSString::stringWithUTF8String(key), nullptr));
    return field;
}

Ref<NSView> section(int rows, CGFloat extra = 0) {
    return makeRef<NSView>(NSMakeRect(0, 0, M::kWidth, rows * M::kRowHeight + extra));
}

// One slider row at row index `row` (0 is the bottom) of the section.
template <class S>
Ref<S> sliderRow(NSView *in, int row, const char *nameKey, Ref<NSTextField> &name, Ref<NSTextField> &value) {
    const CGFloat y = row * M::kRowHeight;
    name = label(NSMakeRect(kNameX, y + 3, kNameWidth, 16), nameKey);
    value = label(NSMakeRect(kValueX, y + 3, kValueWidth, 16), nullptr);
    auto slider = makeRef<S>(NSMakeRect(kSliderX, y, kSliderWidth, M::kRowHeight));
    slider->mTextField = value.get();
    in->addSubview(name);
    in->addSubview(slider);
    in->addSubview(value);
    return slider;
}

Ref<NSButton> button(NSView *in, NSRect frame, const char *titleKey, const char *action, NSObject *target) {
    auto b = makeRef<HUDButton>(frame);
    if (titleKey) b->setTitle(NSLocalizedString(NSString::stringWithUTF8String(titleKey), nullptr));
    b->setTarget(target);
    b->setAction(SEL(action));
    in->addSubview(b);
    return b;
}

void buildBrightnessContrast(EditHUDController &c) {
    c.mBrightnessContrastView = section(4, M::kHistogramHeight + M::kRowHeight);
    NSView *v = c.mBrightnessContrastView.get();
    c.mContrastSlider = sliderRow<HUDSlider>(v, 0, "AdjustPanelContrast", c.mContrastSliderName, c.mContrastSliderValue);
    c.mDefinitionSlider =
        sliderRow<HUDSlider>(v, 1, "AdjustPanelDefinition", c.mDefinitionSliderName, c.mDefinitionSliderValue);
    c.mExposureSlider =
        sliderRow<HUDSlider>(v, 2, "AdjustPanelExposure", c.mExposureSliderName, c.mExposureSliderValue);
    c.mRecoverySlider =
        sliderRow<HUDSlider>(v, 2, "AdjustPanelRecovery", c.mRecoverySliderName, c.mRecoverySliderValue);
    const CGFloat levelsY = 3 * M::kRowHeight;
    c.mLimitsSliderName = label(NSMakeRect(4, levelsY + M::kRowHeight, M::kWidth - 8, 16), "AdjustPanelLevels");
    c.mLimitsSliderLowValue = label(NSMakeRect(4, levelsY + 3, 40, 16), nullptr);
    c.mLimitsSliderHighValue = label(NSMakeRect(M::kWidth - 44, levelsY + 3, 40, 16), nullptr);
    c.mLimitsSlider = makeRef<HUDDoubleSlider>(NSMakeRect(48, levelsY, M::kWidth - 96, M::kRowHeight));
    c.mLimitsSlider->mLeftTextField = c.mLimitsSliderLowValue.get();
    c.mLimitsSlider->mRightTextField = c.mLimitsSliderHighValue.get();
    c.mHistogramView =
        makeRef<HUDHistogram>(NSMakeRect(4, levelsY + 2 * M::kRowHeight, M::kWidth - 8, M::kHistogramHeight));
    c.mHistogramView->setHUDController(&c);
    for (const Ref<NSView> &view : {kr_cast<NSView>(c.mLimitsSliderName), kr_cast<NSView>(c.mLimitsSliderLowValue),
                                    kr_cast<NSView>(c.mLimitsSliderHighValue), kr_cast<NSView>(c.mLimitsSlider),
                                    kr_cast<NSView>(c.mHistogramView)})
        v->addSubview(view);
}

void buildHighlightsShadows(EditHUDController &c) {
    c.mHighlightsShadowsView = section(2);
    NSView *v = c.mHighlightsShadowsView.get();
    c.mShadowsSlider = sliderRow<HUDSlider>(v, 0, "AdjustPanelShadows", c.mShadowsSliderName, c.mShadowsSliderValue);
    c.mHighlightsSlider =
        sliderRow<HUDSlider>(v, 1, "AdjustPanelHighlights", c.mHighlightsSliderName, c.mHighlightsSliderValue);
}

void buildColor(EditHUDController &c) {
    c.mColorView = section(4);
    NSView *v = c.mColorView.get();
    c.mTintSlider = sliderRow<HUDSlider>(v, 0, "AdjustPanelTint", c.mTintSliderName, c.mTintSliderValue);
    c.mTemperatureSlider =
        sliderRow<HUDSlider>(v, 1, "AdjustPanelTemperature", c.mTemperatureSliderName, c.mTemperatureSliderValue);
    c.mSaturationSlider =
        sliderRow<SaturationSlider>(v, 2, "AdjustPanelSaturation", c.mSaturationSliderName, c.mSaturationSliderValue);
    c.mVibrancyCheckbox = makeRef<HUDCheckboxButton>(NSMakeRect(kSliderX, 3 * M::kRowHeight, 120, 18));
    c.mVibrancyCheckbox->adoptCell(c.mVibrancyCheckbox->buttonCell());
    c.mVibrancyCheckbox->setTitle(NSLocalizedString("AdjustPanelVibrancy"_ns, nullptr));
    c.mVibrancyCheckbox->setTarget(&c);
    c.mVibrancyCheckbox->setAction(SEL("onClickVibrancyCheckbox:"));
    v->addSubview(c.mVibrancyCheckbox);
    // The dropper is a plain button that shows only its pictures.
    auto dropper = makeRef<NSButton>(NSMakeRect(4, 3 * M::kRowHeight, 20, 20));
    dropper->setBordered(false);
    dropper->setImagePosition(NSImageOnly);
    dropper->setTarget(&c);
    dropper->setAction(SEL("toggleNeutralPointDropper:"));
    v->addSubview(dropper);
    c.mNeutralPointDropper = dropper;
}

void buildAdvanced(EditHUDController &c) {
    c.mAdvancedView = section(2);
    NSView *v = c.mAdvancedView.get();
    c.mNoiseSlider = sliderRow<HUDSlider>(v, 0, "AdjustPanelNoise", c.mNoiseSliderName, c.mNoiseSliderValue);
    c.mSharpnessSlider =
        sliderRow<HUDSlider>(v, 1, "AdjustPanelSharpness", c.mSharpnessSliderName, c.mSharpnessSliderValue);
}

void buildButtons(EditHUDController &c) {
    c.mButtonView = makeRef<NSView>(NSMakeRect(0, 0, M::kWidth, M::kButtonRowHeight));
    NSView *v = c.mButtonView.get();
    c.mResetButton = button(v, NSMakeRect(130, 6, kButtonWidth, 22), "AdjustPanelResetButtonTitle", "reset:", &c);
    c.mResetButton->setToolTip(NSLocalizedString("AdjustPanelResetButtonTooltip"_ns, nullptr));
    c.mCopySettingsButton = button(v, NSMakeRect(8, 6, kButtonWidth, 22), "AdjustPanelCopyButtonTitle", "copySettings:", &c);
    c.mPasteSettingsButton =
        button(v, NSMakeRect(M::kWidth - 8 - kButtonWidth, 6, kButtonWidth, 22), "AdjustPanelPasteButtonTitle", "pasteSettings:", &c);
}

// Where the panel puts its effects strip (the panel makes the strip).
void buildEffectsPlaceholder(EditHUDController &c) {
    c.mEffectsView = makeRef<NSView>(
        NSMakeRect(0, 0, EditHUDController::kEffectsWidth, EditHUDController::kEffectsHeight));
}

}  // namespace

Ref<EditHUDController> KRBuildAdjustPanel() {
    auto controller = makeRef<EditHUDController>();
    buildBrightnessContrast(*controller);
    buildHighlightsShadows(*controller);
    buildColor(*controller);
    buildAdvanced(*controller);
    buildButtons(*controller);
    buildEffectsPlaceholder(*controller);
    controller->awakeFromNib();
    return controller;
}

namespace {

// Holds the panel it shows; the panel is unbound before the controller's own
// teardown runs.
class EditMgrWithAdjustPanel : public EditMgr {
public:
    EditMgrWithAdjustPanel() : mAdjustPanel(KRBuildAdjustPanel()) { setHUDController(mAdjustPanel.get()); }
    ~EditMgrWithAdjustPanel() override {
        setHUDController(nullptr);
        mAdjustPanel->closePanel();
    }

private:
    Ref<EditHUDController> mAdjustPanel;
};

}  // namespace

Ref<EditMgr> KRMakeEditMgrWithAdjustPanel() { return makeRef<EditMgrWithAdjustPanel>(); }
