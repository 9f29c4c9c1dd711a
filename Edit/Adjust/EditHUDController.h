// EditHUDController: the Adjust panel of edit mode. It owns the tone and
// colour sliders (levels, exposure, contrast, saturation or vibrancy,
// definition, highlights, shadows, sharpness, noise, temperature and tint, and
// for RAW photos the RAW exposure, temperature, tint and recovery), shows the
// current values and relays every movement to its target, the current edit or
// another editor. The panel is a floating heads-up window whose sections
// stack from the bottom up; its frame and the shown sections persist in the
// user defaults.
//
// The controls come from the layout builder (AdjustPanelLayout.h), which
// connects the outlets below and then sends awakeFromNib.
#pragma once

#include "Edit/EditHosts.h"
#include "Edit/Views/EditModeHosts.h"
#include "Edit/Views/EffectsController.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSView.h"
#include "ui/hud/widgets/HUDButtons.h"
#include "ui/hud/widgets/HUDDoubleSlider.h"
#include "ui/hud/widgets/HUDSliders.h"
#include "ui/hud/widgets/HUDView.h"
#include "ui/hud/windows/HUDWindow.h"

#include <memory>

class Edit;
class EditList;
class HUDHistogram;

// One slider's settings: range, label range, format and actions.
struct EditHUDSliderRow {
    float minValue, maxValue;
    float minLabel, maxLabel;
    const char *format;
    const char *action;
    const char *mouseDown;
    const char *mouseUp;
    bool tickless;
    bool startsAtDefault;  // else at 0
};

class EditHUDController : public NSObject, public EditHUDHost, public EditModePanel {
    KR_DECLARE_CLASS(EditHUDController, NSObject)
public:
    EditHUDController();  // init: floating level, normal ranges
    ~EditHUDController() override;

    // -- Binding
    void awakeFromNib();
    void initializeUI() override;
    void setEdit(Edit *edit) override;
    void setTarget(EditHUDTarget *target);
    EditHUDTarget *target() const { return mTarget; }
    Edit *currentEdit() const override { return mEdit; }

    HUDSlider *contrastSlider() const { return mContrastSlider.get(); }
    HUDSlider *definitionSlider() const { return mDefinitionSlider.get(); }
    SaturationSlider *saturationSlider() const { return mSaturationSlider.get(); }
    HUDSlider *temperatureSlider() const { return mTemperatureSlider.get(); }
    HUDSlider *tintSlider() const { return mTintSlider.get(); }
    HUDSlider *sharpnessSlider() const { return mSharpnessSlider.get(); }
    HUDSlider *exposureSlider() const { return mExposureSlider.get(); }
    HUDSlider *recoverySlider() const { return mRecoverySlider.get(); }
    HUDSlider *highlightsSlider() const { return mHighlightsSlider.get(); }
    HUDSlider *shadowsSlider() const { return mShadowsSlider.get(); }
    HUDSlider *noiseSlider() const { return mNoiseSlider.get(); }
    HUDDoubleSlider *levelsSlider() const { return mLimitsSlider.get(); }
    HUDHistogram *histogram() const { return mHistogramView.get(); }

    // The edit engine's view of the controls.
    EditSliderHost *slider(EditHUDSlider which) override;
    EditLevelsSliderHost *limitsSlider() override;
    EditHistogramViewHost *histogramView() override;

    // -- Ranges
    bool currentIsRAW() const { return mCurrentIsRAW; }
    void useRAWSliderRanges(bool flag) override;
    // processingRAWTemp:tint:andExposure:andRecovery:
    void processingRAW(float temperature, float tint, float exposure, float recovery) override;
    void resetNormalSliders();
    void processingRAW() {}
    void notProcessingRAW() override {}

    // -- Loading a photo's settings (no actions are sent)
    void initializeWithEditList(EditList *list) override;

    // -- Buttons
    void reset(const id &sender);
    void optionKeyDown(bool down) override;
    void copySettings(const id &sender);
    void pasteSettings(const id &sender);
    void toggleNeutralPointDropper(const id &sender);
    bool useVibrancy() const override { return mUseVibrancy; }
    void setUseVibrancy(bool flag) override;
    void onClickVibrancyCheckbox(const id &sender);

    // -- The panel window and its sections
    void intializeMainView();
    void layoutMainView();
    void toggleBrightness();
    void toggleColor();
    void toggleAdvanced();
    void showPanel() override { showPanel(mEdit); }
    void showPanel(Edit *edit) override;
    void showPanelForTarget(EditHUDTarget *target);
    void refresh() override;
    bool isVisible() const override;
    void setNormalMode() override;
    void setFullScreenMode() override;
    void closeHUD(const id &sender);
    void closePanel() override;
    void resetPanel();
    HUDView *mainView() const { return mMainView.get(); }
    HUDWindow *panel() const { return mPanel.get(); }
    NSInteger windowLevel() const { return mWindowLevel; }
    bool freePanel() const { return mFreePanel; }
    void setAlternativeWindow(NSView *view);

    // The content size of a new panel and the effects strip's frame.
    static constexpr CGFloat kPanelWidth = 329, kPanelHeight = 522;
    static constexpr CGFloat kEffectsWidth = 270, kEffectsHeight = 103;

    // -- Outlets the layout builder connects
    Ref<NSView> mBrightnessContrastView, mColorView, mAdvancedView, mHighlightsShadowsView;
    Ref<HUDHistogram> mHistogramView;
    Ref<NSView> mButtonView;
    Ref<NSView> mEffectsView;
    Ref<NSButton> mResetButton, mCopySettingsButton, mPasteSettingsButton;
    Ref<NSButton> mNeutralPointDropper;
    Ref<HUDDoubleSlider> mLimitsSlider;
    Ref<NSTextField> mLimitsSliderName, mLimitsSliderLowValue, mLimitsSliderHighValue;
    Ref<HUDSlider> mExposureSlider, mRecoverySlider, mContrastSlider;
    Ref<SaturationSlider> mSaturationSlider;
    Ref<HUDCheckboxButton> mVibrancyCheckbox;
    Ref<NSTextField> mExposureSliderName, mExposureSliderValue, mRecoverySliderName, mRecoverySliderValue;
    Ref<NSTextField> mContrastSliderName, mContrastSliderValue, mSaturationSliderName, mSaturationSliderValue;
    Ref<HUDSlider> mDefinitionSlider, mHighlightsSlider, mShadowsSlider, mSharpnessSlider, mNoiseSlider;
    Ref<NSTextField> mDefinitionSliderName, mDefinitionSliderValue, mHighlightsSliderName, mHighlightsSliderValue;
    Ref<NSTextField> mShadowsSliderName, mShadowsSliderValue, mSharpnessSliderName, mSharpnessSliderValue;
    Ref<NSTextField> mNoiseSliderName, mNoiseSliderValue;
    Ref<HUDSlider> mTemperatureSlider, mTintSlider;
    Ref<NSTextField> mTemperatureSliderName, mTemperatureSliderValue, mTintSliderName, mTintSliderValue;
    // The effects strip made for the placeholder: black and white, sepia and
    // antique of the target when the target is an edit.
    Ref<EffectsView> mRealEffectsView;
    Ref<NSView> mAlternateView;

private:
    struct Adapters;
    void applyRow(HUDSlider *slider, const EditHUDSliderRow &row, bool setValue);
    void setSaturationAction();
    void showExposureOrRecovery(bool recovery);
    void styleLabels();
    void placePanel(NSRect visible);
    void addOrRemove(NSView *section, bool shown);
    // The sliders of the edit engine's enumeration, in its order.
    HUDSlider *hudSlider(EditHUDSlider which) const;

    Edit *mEdit = nullptr;
    EditHUDTarget *mTarget = nullptr;
    Ref<HUDView> mMainView;
    Ref<HUDWindow> mPanel;
    NSInteger mWindowLevel = 0;
    bool mCurrentIsRAW = false;
    bool mFreePanel = false;
    bool mUseVibrancy = false;
    std::unique_ptr<Adapters> mAdapters;
    EditEffectsViewController mStripController;
};
