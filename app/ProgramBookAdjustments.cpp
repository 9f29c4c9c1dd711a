#include "app/ProgramBookAdjustments.h"

#include "Book/Editor/KRBookController.h"
#include "Edit/Adjust/AdjustPanelLayout.h"
#include "Edit/Adjust/EditHUDController.h"

ProgramBookAdjustmentPanel::ProgramBookAdjustmentPanel() = default;

ProgramBookAdjustmentPanel::~ProgramBookAdjustmentPanel() = default;

bool ProgramBookAdjustmentPanel::isVisible() { return mPanel && mPanel->isVisible(); }

void ProgramBookAdjustmentPanel::showPanel(KRBookController *target)
{
    if (!mPanel) mPanel = KRBuildAdjustPanel();
    mTarget.editor = target;
    mPanel->setTarget(&mTarget);
    mPanel->showPanelForTarget(&mTarget);
}

void ProgramBookAdjustmentPanel::closePanel()
{
    if (mPanel) mPanel->closePanel();
}

void ProgramBookAdjustmentPanel::refresh()
{
    if (mPanel) mPanel->refresh();
}

HUDSlider *ProgramBookAdjustmentPanel::slider(Slider which) const
{
    if (!mPanel) return nullptr;
    switch (which) {
    case exposure: return mPanel->exposureSlider();
    case contrast: return mPanel->contrastSlider();
    case definition: return mPanel->definitionSlider();
    case highlights: return mPanel->highlightsSlider();
    case shadows: return mPanel->shadowsSlider();
    case saturation: return mPanel->saturationSlider();
    case temperature: return mPanel->temperatureSlider();
    case tint: return mPanel->tintSlider();
    case sharpness: return mPanel->sharpnessSlider();
    case noise: return mPanel->noiseSlider();
    }
    return nullptr;
}

void ProgramBookAdjustmentPanel::setCurrentValue(Slider which, float value)
{
    if (HUDSlider *s = slider(which)) {
        s->setCurrentValue(value);
        s->setNeedsDisplay(true);
    }
}

void ProgramBookAdjustmentPanel::resetValue(Slider which)
{
    if (HUDSlider *s = slider(which)) {
        s->resetValue();
        s->setNeedsDisplay(true);
    }
}

void ProgramBookAdjustmentPanel::setUseVibrancy(bool flag)
{
    if (mPanel) mPanel->setUseVibrancy(flag);
}

#define KR_FORWARD_VALUE(action)                                                  \
    void ProgramBookAdjustmentPanel::Target::action(float v)                      \
    {                                                                             \
        if (Ref<KRBookController> e = editor.strong()) e->action(v);              \
    }
KR_FORWARD_VALUE(onContrastChanged)
KR_FORWARD_VALUE(onDefinitionChanged)
KR_FORWARD_VALUE(onSaturationChanged)
KR_FORWARD_VALUE(onVibrancyChanged)
KR_FORWARD_VALUE(onSharpnessChanged)
KR_FORWARD_VALUE(onNoiseChanged)
KR_FORWARD_VALUE(onShadowsChanged)
KR_FORWARD_VALUE(onHighlightsChanged)
KR_FORWARD_VALUE(onTemperatureChanged)
KR_FORWARD_VALUE(onTintChanged)
KR_FORWARD_VALUE(onExposureChanged)
#undef KR_FORWARD_VALUE

void ProgramBookAdjustmentPanel::Target::onSaturationVibrancyToggle(float value, bool useVibrancy)
{
    if (Ref<KRBookController> e = editor.strong()) e->onSaturationVibrancyToggle(value, useVibrancy);
}

void ProgramBookAdjustmentPanel::Target::hudSliderMouseDown()
{
    if (Ref<KRBookController> e = editor.strong()) e->hudSliderMouseDown(nullptr);
}

void ProgramBookAdjustmentPanel::Target::hudSliderMouseUp()
{
    if (Ref<KRBookController> e = editor.strong()) e->hudSliderMouseUp(nullptr);
}

void ProgramBookAdjustmentPanel::Target::resetAdjustmentsWithScreenRefresh(bool refresh)
{
    if (Ref<KRBookController> e = editor.strong()) e->resetAdjustmentsWithScreenRefresh(refresh);
}
