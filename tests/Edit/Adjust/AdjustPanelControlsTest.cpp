// The Adjust panel's controls: the slider table (ranges, labels, actions),
// the normal and RAW ranges, loading an edit list without sending actions,
// the reset and vibrancy buttons and the option key, driven by clicks on the
// virtual screen where a control is clicked.
#include "AdjustPanelTestSupport.h"
#include "Edit/Adjust/AdjustPanelLayout.h"
#include "tests/Edit/Views/ToolPanelTestSupport.h"

#include "Edit/Edit.h"
#include "Edit/EditList/EditList.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/HUDHistogram.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "Utils/StringUtil.h"

#include <cmath>

using adjust_test::AdjustPanelFixture;

namespace {

using Get = HUDSlider *(*)(EditHUDController &);

struct RangeRow {
    const char *name;
    Get slider;
    float min, max;
    const char *action, *down, *up;
};

Ref<NSDictionary> sub(std::initializer_list<std::pair<const char *, float>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (auto [key, value] : entries)
        d->setObject(NSNumber::numberWithFloat(value), NSString::stringWithUTF8String(key));
    return d;
}

Ref<EditList> listOf(std::initializer_list<std::pair<const char *, Ref<NSDictionary>>> adjustments) {
    auto d = NSMutableDictionary::dictionary();
    for (auto &[key, value] : adjustments) d->setObject(value, NSString::stringWithUTF8String(key));
    return EditList::editListWithDictionary(d);
}

std::string name(SEL s) { return s.name(); }

class AdjustPanelControlsTest : public AdjustPanelFixture {};

}  // namespace

TEST_F(AdjustPanelControlsTest, EverySliderHasItsRangeAndActions) {
    panel->setTarget(&target);
    const RangeRow rows[] = {
        {"contrast", [](EditHUDController &c) { return c.contrastSlider(); }, -0.5f, 0.5f, "onContrastChanged:",
         "hudSliderMouseDown:", "hudSliderMouseUp:"},
        {"definition", [](EditHUDController &c) { return c.definitionSlider(); }, 0, 0.5f, "onDefinitionChanged:",
         "hudSliderMouseDown:", "hudSliderMouseUp:"},
        {"saturation", [](EditHUDController &c) -> HUDSlider * { return c.saturationSlider(); }, -1, 1,
         "onSaturationChanged:", "hudSliderMouseDown:", "hudSliderMouseUp:"},
        {"sharpness", [](EditHUDController &c) { return c.sharpnessSlider(); }, 0, 5, "onSharpnessChanged:",
         "hudSliderMouseDown:", "hudSliderMouseUp:"},
        {"shadows", [](EditHUDController &c) { return c.shadowsSlider(); }, 0, 100, "onShadowsChanged:",
         "hudSliderMouseDown:", "hudSliderMouseUp:"},
        {"highlights", [](EditHUDController &c) { return c.highlightsSlider(); }, 0, 100, "onHighlightsChanged:",
         "hudSliderMouseDown:", "hudSliderMouseUp:"},
        {"noise", [](EditHUDController &c) { return c.noiseSlider(); }, 0, 5, "onNoiseChanged:",
         "hudSliderMouseDown:", "hudSliderMouseUp:"},
        {"exposure", [](EditHUDController &c) { return c.exposureSlider(); }, -3, 3, "onExposureChanged:",
         "hudSliderMouseDown:", "hudSliderMouseUp:"},
        {"temperature", [](EditHUDController &c) { return c.temperatureSlider(); }, -1.25f, 1.25f,
         "onTemperatureChanged:", "hudSliderMouseDown:", "hudSliderMouseUp:"},
        {"tint", [](EditHUDController &c) { return c.tintSlider(); }, -0.7f, 0.7f, "onTintChanged:",
         "hudSliderMouseDown:", "hudSliderMouseUp:"},
    };
    for (const RangeRow &row : rows) {
        SCOPED_TRACE(row.name);
        HUDSlider *s = row.slider(*panel);
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->minValue(), row.min);
        EXPECT_FLOAT_EQ(s->maxValue(), row.max);
        EXPECT_FLOAT_EQ(s->floatValue(), 0);
        EXPECT_EQ(name(s->action()), row.action);
        EXPECT_EQ(name(s->mouseDownAction()), row.down);
        EXPECT_EQ(name(s->mouseUpAction()), row.up);
        EXPECT_EQ(s->target(), panel.get());
    }
    HUDDoubleSlider *levels = panel->levelsSlider();
    EXPECT_FLOAT_EQ(levels->minValue(), 0);
    EXPECT_FLOAT_EQ(levels->maxValue(), 1);
    EXPECT_FLOAT_EQ(levels->leftFloatValue(), 0);
    EXPECT_FLOAT_EQ(levels->rightFloatValue(), 1);
    EXPECT_TRUE(panel->recoverySlider()->isHidden());
    EXPECT_TRUE(panel->mRecoverySliderName->isHidden());
    EXPECT_TRUE(target.log.empty());
}

TEST_F(AdjustPanelControlsTest, LabelsShowTheValueOnTheLabelScale) {
    struct Case {
        const char *name;
        Get slider;
        float value;
        const char *shown;  // the label's number, as the format writes it
    };
    const Case cases[] = {
        {"contrast 0.25", [](EditHUDController &c) { return c.contrastSlider(); }, 0.25f, "50"},
        {"contrast -0.25", [](EditHUDController &c) { return c.contrastSlider(); }, -0.25f, "-50"},
        {"saturation 0", [](EditHUDController &c) -> HUDSlider * { return c.saturationSlider(); }, 0, "50"},
        {"saturation -1", [](EditHUDController &c) -> HUDSlider * { return c.saturationSlider(); }, -1, "0"},
        {"tint 0.35", [](EditHUDController &c) { return c.tintSlider(); }, 0.35f, "50"},
        {"definition 0.5", [](EditHUDController &c) { return c.definitionSlider(); }, 0.5f, "100"},
        {"sharpness 2.5", [](EditHUDController &c) { return c.sharpnessSlider(); }, 2.5f, "50"},
        {"exposure 1.5", [](EditHUDController &c) { return c.exposureSlider(); }, 1.5f, "1.50"},
        {"temperature -0.625", [](EditHUDController &c) { return c.temperatureSlider(); }, -0.625f, "-50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HUDSlider *s = c.slider(*panel);
        s->setCurrentValue(c.value);
        EXPECT_EQ(labelOf(s).substr(0, std::string(c.shown).size()), c.shown) << labelOf(s);
    }
}

TEST_F(AdjustPanelControlsTest, ARAWPhotoThenAJPEGSwitchesTemperatureAndTintButNotExposure) {
    panel->processingRAW(6500, 10, 0.5f, 0.75f);
    EXPECT_TRUE(panel->currentIsRAW());
    EXPECT_FLOAT_EQ(panel->temperatureSlider()->minValue(), 2500);
    EXPECT_FLOAT_EQ(panel->temperatureSlider()->maxValue(), 10000);
    EXPECT_FLOAT_EQ(panel->temperatureSlider()->floatValue(), 6500);
    EXPECT_FLOAT_EQ(panel->tintSlider()->minValue(), -150);
    EXPECT_FLOAT_EQ(panel->tintSlider()->floatValue(), 10);
    EXPECT_FLOAT_EQ(panel->exposureSlider()->floatValue(), 0.5f);
    EXPECT_FLOAT_EQ(panel->recoverySlider()->floatValue(), 0.75f);
    EXPECT_FLOAT_EQ(panel->recoverySlider()->maxValue(), 1.5f);
    EXPECT_EQ(name(panel->temperatureSlider()->mouseDownAction()), "hudTempTintSliderMouseDown:");
    EXPECT_EQ(name(panel->recoverySlider()->mouseUpAction()), "hudTempTintSliderMouseUp:");
    EXPECT_EQ(name(panel->exposureSlider()->mouseDownAction()), "hudSliderMouseDown:");
    EXPECT_EQ(labelOf(panel->temperatureSlider()).substr(0, 4), "6500");
    EXPECT_TRUE(panel->recoverySlider()->isHidden());

    // Binding another RAW photo's edit keeps the RAW ranges.
    panel->setTarget(&target);
    EXPECT_FLOAT_EQ(panel->temperatureSlider()->minValue(), 2500);
    EXPECT_FLOAT_EQ(panel->tintSlider()->maxValue(), 150);
    panel->useRAWSliderRanges(true);
    EXPECT_FLOAT_EQ(panel->temperatureSlider()->maxValue(), 10000);

    panel->useRAWSliderRanges(false);
    EXPECT_FALSE(panel->currentIsRAW());
    EXPECT_FLOAT_EQ(panel->tintSlider()->minValue(), -0.7f);
    EXPECT_FLOAT_EQ(panel->tintSlider()->maxValue(), 0.7f);
    EXPECT_FLOAT_EQ(panel->temperatureSlider()->minValue(), -1.25f);
    EXPECT_FLOAT_EQ(panel->temperatureSlider()->maxValue(), 1.25f);
    EXPECT_FLOAT_EQ(panel->exposureSlider()->minValue(), -3);
    EXPECT_FLOAT_EQ(panel->exposureSlider()->maxValue(), 3);
    // The same value again changes nothing.
    panel->tintSlider()->setMinValue(-2);
    panel->useRAWSliderRanges(false);
    EXPECT_FLOAT_EQ(panel->tintSlider()->minValue(), -2);
}

TEST_F(AdjustPanelControlsTest, LoadingAnEditListSetsEverySliderWithoutSendingActions) {
    panel->setTarget(&target);
    auto list = listOf({{"contrast", sub({{"contrast", 0.2f}})},
                        {"definition", sub({{"definition", 0.3f}})},
                        {"vibrancy", sub({{"vibrancy", -0.4f}})},
                        {"sharpness", sub({{"sharpness", 1.5f}})},
                        {"highlightShadows", sub({{"shadows", 40}, {"highlights", 60}})},
                        {"noise", sub({{"noise", 2}})},
                        {"tint", sub({{"tint", 0.1f}})},
                        {"limits", sub({{"blackPoint", 0.1f}, {"whitePoint", 0.9f}, {"gamma", 0.4f}})}});
    panel->exposureSlider()->setCurrentValue(2);
    panel->initializeWithEditList(list.get());
    EXPECT_FLOAT_EQ(panel->contrastSlider()->floatValue(), 0.2f);
    EXPECT_FLOAT_EQ(panel->definitionSlider()->floatValue(), 0.3f);
    EXPECT_FLOAT_EQ(panel->saturationSlider()->floatValue(), -0.4f);
    EXPECT_TRUE(panel->useVibrancy());
    EXPECT_EQ(panel->mVibrancyCheckbox->state(), NSOnState);
    EXPECT_EQ(name(panel->saturationSlider()->action()), "onVibrancyChanged:");
    EXPECT_FLOAT_EQ(panel->sharpnessSlider()->floatValue(), 1.5f);
    EXPECT_FLOAT_EQ(panel->shadowsSlider()->floatValue(), 40);
    EXPECT_FLOAT_EQ(panel->highlightsSlider()->floatValue(), 60);
    EXPECT_FLOAT_EQ(panel->noiseSlider()->floatValue(), 2);
    EXPECT_FLOAT_EQ(panel->tintSlider()->floatValue(), 0.1f);
    EXPECT_FLOAT_EQ(panel->exposureSlider()->floatValue(), 0);     // missing: the default
    EXPECT_FLOAT_EQ(panel->temperatureSlider()->floatValue(), 0);  // missing: the default
    EXPECT_FLOAT_EQ(panel->levelsSlider()->leftFloatValue(), 0.1f);
    EXPECT_FLOAT_EQ(panel->levelsSlider()->rightFloatValue(), 0.9f);
    EXPECT_FLOAT_EQ(panel->levelsSlider()->centerFloatValue(), 0.4f);
    EXPECT_TRUE(target.log.empty());

    // An empty list: every slider at its stated default, the checkbox kept.
    panel->initializeWithEditList(listOf({}).get());
    EXPECT_FLOAT_EQ(panel->contrastSlider()->floatValue(), 0);
    EXPECT_FLOAT_EQ(panel->saturationSlider()->floatValue(), 0);
    EXPECT_TRUE(panel->useVibrancy());
    EXPECT_FLOAT_EQ(panel->shadowsSlider()->floatValue(), 0);
    EXPECT_FLOAT_EQ(panel->levelsSlider()->leftFloatValue(), 0);
    EXPECT_FLOAT_EQ(panel->levelsSlider()->rightFloatValue(), 1);
    // A saturation adjustment turns the checkbox off.
    panel->initializeWithEditList(listOf({{"saturation", sub({{"saturation", 0.5f}})}}).get());
    EXPECT_FALSE(panel->useVibrancy());
    EXPECT_EQ(name(panel->saturationSlider()->action()), "onSaturationChanged:");
    EXPECT_FLOAT_EQ(panel->saturationSlider()->floatValue(), 0.5f);
    EXPECT_TRUE(target.log.empty());
}

TEST_F(AdjustPanelControlsTest, RAWSettingsLoadWithRecoveryZeroWhenAbsent) {
    panel->processingRAW(5000, 0, 0, 1);
    auto list = listOf({{"RAWAdjustment", sub({{"exposure", -1}, {"tint", 20}, {"temperature", 7000}})}});
    panel->initializeWithEditList(list.get());
    EXPECT_FLOAT_EQ(panel->exposureSlider()->floatValue(), -1);
    EXPECT_FLOAT_EQ(panel->tintSlider()->floatValue(), 20);
    EXPECT_FLOAT_EQ(panel->temperatureSlider()->floatValue(), 7000);
    EXPECT_FLOAT_EQ(panel->recoverySlider()->floatValue(), 0);
}

TEST_F(AdjustPanelControlsTest, TheOptionKeySwapsResetForRestoreAndExposureForRecoveryOnRAW) {
    panel->optionKeyDown(true);
    EXPECT_EQ(std::string(panel->mResetButton->title()->UTF8String()), "Restore");
    EXPECT_EQ(std::string(panel->mResetButton->toolTip()->UTF8String()),
              "Set the adjustments back to the photo's own values");
    // Not RAW: only the button changes.
    EXPECT_FALSE(panel->exposureSlider()->isHidden());
    EXPECT_TRUE(panel->recoverySlider()->isHidden());
    panel->optionKeyDown(false);
    EXPECT_EQ(std::string(panel->mResetButton->title()->UTF8String()), "Reset");

    panel->processingRAW(5000, 0, 0, 0);
    panel->optionKeyDown(true);
    EXPECT_TRUE(panel->exposureSlider()->isHidden());
    EXPECT_TRUE(panel->mExposureSliderName->isHidden());
    EXPECT_FALSE(panel->recoverySlider()->isHidden());
    EXPECT_FALSE(panel->mRecoverySliderValue->isHidden());
    panel->optionKeyDown(false);
    EXPECT_FALSE(panel->exposureSlider()->isHidden());
    EXPECT_TRUE(panel->recoverySlider()->isHidden());
}

TEST_F(AdjustPanelControlsTest, ResetClickedRestoresWithTheOptionKeyWhenTheTargetCan) {
    panel->setTarget(&target);
    panel->showPanelForTarget(&target);
    const NSPoint reset = KRVirtualScreen::screenCenterOfView(panel->mResetButton.get());
    struct Case {
        bool restores;
        unsigned long modifiers;
        const char *logged;
    };
    const Case cases[] = {{true, 0, "reset yes"}, {true, 0x80000, "restore yes"}, {false, 0x80000, "reset yes"}};
    for (const Case &c : cases) {
        target.log.clear();
        target.restores = c.restores;
        session.screen->click(reset, c.modifiers);
        KRVirtualScreen::drain();
        ASSERT_EQ(target.log.size(), 1u);
        EXPECT_EQ(target.log[0], c.logged);
    }
    // Without a target nothing happens.
    panel->setTarget(nullptr);
    target.log.clear();
    session.screen->click(reset);
    KRVirtualScreen::drain();
    EXPECT_TRUE(target.log.empty());
}

TEST_F(AdjustPanelControlsTest, TheVibrancyCheckboxMovesTheValueAndTheAction) {
    showAllSections();
    panel->setTarget(&target);
    panel->showPanelForTarget(&target);
    panel->saturationSlider()->setCurrentValue(0.5f);
    session.screen->clickView(panel->mVibrancyCheckbox.get());
    ASSERT_EQ(target.log.size(), 1u);
    EXPECT_EQ(target.log[0], "toggle 0.50 vibrancy");
    EXPECT_TRUE(panel->useVibrancy());
    EXPECT_EQ(panel->mVibrancyCheckbox->state(), NSOnState);
    EXPECT_EQ(name(panel->saturationSlider()->action()), "onVibrancyChanged:");
    session.screen->clickView(panel->mVibrancyCheckbox.get());
    EXPECT_EQ(target.log.back(), "toggle 0.50 saturation");
    EXPECT_EQ(name(panel->saturationSlider()->action()), "onSaturationChanged:");
}

TEST_F(AdjustPanelControlsTest, ADragOnASliderReachesTheTargetBetweenDownAndUp) {
    showAllSections();
    panel->setTarget(&target);
    panel->showPanelForTarget(&target);
    HUDSlider *contrast = panel->contrastSlider();
    const NSPoint centre = KRVirtualScreen::screenCenterOfView(contrast);
    session.screen->mouseDown(centre);
    session.screen->mouseMove(NSMakePoint(centre.x + 30, centre.y), true);
    session.screen->mouseUp(NSMakePoint(centre.x + 30, centre.y));
    KRVirtualScreen::drain();
    ASSERT_GE(target.log.size(), 3u);
    EXPECT_EQ(target.log.front(), "down");
    EXPECT_EQ(target.log.back(), "up");
    EXPECT_GT(contrast->floatValue(), 0);
    EXPECT_EQ(target.log[target.log.size() - 2], "contrast " + adjust_test::RecordingTarget::num(contrast->floatValue()));
}

TEST_F(AdjustPanelControlsTest, TheEditBecomesTheTargetAndReachesTheSlidersThroughItsHandles) {
    Ref<Edit> edit = EditMgr::makeEdit();
    panel->setEdit(edit.get());
    EXPECT_EQ(panel->currentEdit(), edit.get());
    EXPECT_EQ(panel->target(), static_cast<EditHUDTarget *>(edit.get()));
    ASSERT_NE(panel->mainView(), nullptr);  // the panel is made on the first edit
    panel->slider(EditHUDSlider::contrast)->setCurrentValue(0.25f);
    EXPECT_FLOAT_EQ(panel->contrastSlider()->floatValue(), 0.25f);
    panel->slider(EditHUDSlider::noise)->setCurrentValue(2);
    EXPECT_FLOAT_EQ(panel->noiseSlider()->floatValue(), 2);
    panel->limitsSlider()->setCurrentRightValue(0.8f);
    EXPECT_FLOAT_EQ(panel->levelsSlider()->rightFloatValue(), 0.8f);
    EXPECT_EQ(panel->histogramView(), static_cast<EditHistogramViewHost *>(panel->histogram()));
    panel->setEdit(nullptr);
    EXPECT_EQ(panel->target(), nullptr);
}

TEST_F(AdjustPanelControlsTest, TheProgramsEditModeControllerShowsThisPanel) {
    Ref<EditMgr> mgr = KRMakeEditMgrWithAdjustPanel();
    auto *adjust = dynamic_cast<EditHUDController *>(mgr->hudPanel());
    ASSERT_NE(adjust, nullptr);
    EXPECT_EQ(mgr->hudController(), static_cast<EditHUDHost *>(adjust));
    mgr->showToolPanel(nullptr);  // the toolbar's Adjust button
    EXPECT_TRUE(adjust->isVisible());
    EXPECT_EQ(adjust->windowLevel(), 3);  // windowed: floating
    mgr->showToolPanel(nullptr);
    EXPECT_FALSE(adjust->isVisible());
    mgr = nullptr;  // the panel goes with the controller
}

namespace {

// A photo layer that is only asked whether it is picking the neutral point.
class WhiteBalanceLayer : public KREditPhotoLayerHost {
public:
    NSSize targetBoundsSize() const override { return NSZeroSize; }
    NSRect bounds() const override { return NSZeroRect; }
    NSRect imageFrame() const override { return NSZeroRect; }
    NSSize imageLayerFrameSize() const override { return NSZeroSize; }
    void quickResetBounds() override {}
    void setNeedsDisplay() override {}
    bool shouldShowNavigator() const override { return false; }
    bool imageProviderHasFullSizeImage() const override { return false; }
    bool inBlemishMode() const override { return false; }
    bool inRedeyeMode() const override { return false; }
    bool inCropViewMode() const override { return false; }
    bool inStraightenMode() const override { return false; }
    void setBlemishMode(bool, bool) override {}
    void setRedeyeMode(bool, bool) override {}
    void setWhiteBalanceMode(bool flag, bool) override { picking = flag; }
    void setStraightenMode(bool) override {}
    void userClosedNavigationHUD() override {}
    void setEdit(Edit *) override {}
    void setTargetBoundsSize(NSSize) override {}
    void updateZoomSlider() override {}
    bool inWhiteBalanceMode() const override { return picking; }
    void setEditCropMode(bool) override {}
    void showCropUILayer(bool) override {}
    bool picking = false;
};

}  // namespace

TEST_F(AdjustPanelControlsTest, CopyAndPasteBeforeThePhotoLoadsDoNothingAndRefreshShowsTheDropperState) {
    Ref<Edit> edit = EditMgr::makeEdit();  // no photo, so no settings yet
    WhiteBalanceLayer layer;
    edit->setEditLayer(&layer);
    panel->showPanel(edit.get());
    ASSERT_TRUE(panel->isVisible());
    auto defaults = NSUserDefaults::standardUserDefaults();
    session.screen->clickView(panel->mCopySettingsButton.get());
    session.screen->clickView(panel->mPasteSettingsButton.get());
    EXPECT_EQ(defaults->objectForKey("AdjustmentsVersion"_ns), nullptr);

    layer.picking = true;
    panel->refresh();
    EXPECT_EQ(panel->mNeutralPointDropper->state(), NSOnState);
    layer.picking = false;
    panel->refresh();
    EXPECT_EQ(panel->mNeutralPointDropper->state(), NSOffState);
    panel->closePanel();
    edit->setEditLayer(nullptr);
}

namespace {

// The panel over a real editor of a photo of the library fixture.
class AdjustPanelOverAPhotoTest : public panel_test::ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        showPhoto(7, 120, 80);
        for (const char *key : {"BCVisible", "ColorVisible", "AdvancedVisible"})  // every section shown
            defaults()->setObject("YES"_ns, NSString::stringWithUTF8String(key));
        panel = KRBuildAdjustPanel();
        panel->showPanel(mEdit.get());
        KRVirtualScreen::drain();
    }
    void TearDown() override {
        panel->closePanel();
        panel = nullptr;
        ToolPanelTest::TearDown();
    }
    Ref<EditHUDController> panel;
};

}  // namespace

TEST_F(AdjustPanelOverAPhotoTest, ADragOnTheContrastSliderPastItsEndStoresItsLargestValueInThePhotosEditList) {
    ASSERT_TRUE(panel->isVisible());
    HUDSlider *contrast = panel->contrastSlider();
    ASSERT_TRUE(contrast);
    const NSPoint centre = KRVirtualScreen::screenCenterOfView(contrast);
    session.screen->mouseDown(centre);
    session.screen->mouseMove(NSMakePoint(centre.x + 40, centre.y), true);
    session.screen->mouseMove(NSMakePoint(centre.x + 600, centre.y), true);
    session.screen->mouseUp(NSMakePoint(centre.x + 600, centre.y));
    KRVirtualScreen::drain();
    // Contrast runs from -0.5 to 0.5: past the right end is 0.5.
    EXPECT_FLOAT_EQ(contrast->floatValue(), 0.5f);
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("contrast"_ns), 0.5f);
    NSUndoManager *undo = mEdit->currentUndoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    EXPECT_EQ(undo->undoActionName()->UTF8String(),
              StringUtil::localizedString("CommandBrightnessContrast"_ns)->UTF8String());
    while (undo->canUndo()) undo->undo();
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("contrast"_ns), 0.0f) << "undone back to the unedited photo";
}
