// The print project editor's photo adjustment panel: edit mode's Adjust
// panel, made on first use, with the editor that shows it as the target of
// its sliders.
#pragma once

#include "Book/Editor/BookHosts.h"
#include "Edit/EditHosts.h"
#include "platform/Foundation/KRWeak.h"

class EditHUDController;
class HUDSlider;

class ProgramBookAdjustmentPanel : public BookAdjustmentPanel {
public:
    ProgramBookAdjustmentPanel();
    ~ProgramBookAdjustmentPanel() override;

    bool isVisible() override;
    void showPanel(KRBookController *target) override;
    void closePanel() override;
    void refresh() override;
    void setCurrentValue(Slider slider, float value) override;
    void resetValue(Slider slider) override;
    void setUseVibrancy(bool flag) override;

    // The panel, once shown; null before.
    EditHUDController *adjustPanel() const { return mPanel.get(); }
    KRBookController *target() const { return mTarget.editor.get(); }

private:
    // Hands the panel's messages to the editor while the editor lives.
    struct Target : EditHUDTarget {
        KRWeak<KRBookController> editor;
        void onContrastChanged(float v) override;
        void onDefinitionChanged(float v) override;
        void onSaturationChanged(float v) override;
        void onVibrancyChanged(float v) override;
        void onSharpnessChanged(float v) override;
        void onNoiseChanged(float v) override;
        void onShadowsChanged(float v) override;
        void onHighlightsChanged(float v) override;
        void onTemperatureChanged(float v) override;
        void onTintChanged(float v) override;
        void onExposureChanged(float v) override;
        // A page's photo has no RAW settings and no levels.
        void onRecoveryChanged(float) override {}
        void onBlackWhitePointsChanged(float, float, float) override {}
        void onSaturationVibrancyToggle(float value, bool useVibrancy) override;
        void hudSliderMouseDown() override;
        void hudSliderMouseUp() override;
        void hudTempTintSliderMouseDown() override { hudSliderMouseDown(); }
        void hudTempTintSliderMouseUp() override { hudSliderMouseUp(); }
        void resetAdjustmentsWithScreenRefresh(bool refresh) override;
    };
    HUDSlider *slider(Slider which) const;

    Ref<EditHUDController> mPanel;
    Target mTarget;
};
