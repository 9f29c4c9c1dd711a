// The mask brush panel: its defaults on the controls, the brush kinds'
// accumulators and tools, the removal items that follow the applied
// effects, the keys, the size slider's sensitivity, the brush-0 switch of
// the photo layer's retouch mode, the settings dictionary and the window.
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MaskHUDController.h"
#include "ToolPanelTestSupport.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSValue.h"

#include <limits>
#include <string>
#include <vector>

namespace {

using panel_test::ToolPanelTest;

class MaskPanelTest : public ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        showPhoto(7);
        layer = KREditPhotoLayer::layer();
        mEdit->setEditLayer(layer.get());
        layer->setEdit(mEdit.get());
        panel = KRBuildMaskPanel();
    }
    void TearDown() override {
        panel->closePanel();
        panel = nullptr;
        if (mEdit) mEdit->setEditLayer(&mgr.layer);
        layer = nullptr;
        ToolPanelTest::TearDown();
    }
    bool key(const char *c) {
        Ref<NSEvent> e = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0UL, 0, 0, nullptr,
                                                   NSString::stringWithUTF8String(c),
                                                   NSString::stringWithUTF8String(c), false, 0);
        return panel->handleKeyDown(e.get());
    }
    void choose(int32_t tag) {
        auto item = makeRef<NSMenuItem>("brush"_ns, SEL("onMaskType:"), ""_ns);
        item->setTag(tag);
        panel->onMaskType(id(item));
    }
    std::vector<std::pair<std::string, NSInteger>> removalItems() const {
        std::vector<std::pair<std::string, NSInteger>> out;
        for (NSInteger i = 8; i < panel->mMaskPopUp->numberOfItems(); ++i) {
            NSMenuItem *item = panel->mMaskPopUp->itemAtIndex(i);
            out.emplace_back(item->title()->UTF8String(), item->tag());
        }
        return out;
    }
    Ref<KREditPhotoLayer> layer;
    Ref<MaskHUDController> panel;
};

TEST_F(MaskPanelTest, WakesWithTheDefaultsOnItsControls) {
    EXPECT_EQ(panel->currentBrush(), 0);
    EXPECT_EQ(panel->currentAccumulator(), -1);
    EXPECT_EQ(panel->currentBrushTool(), -1);
    EXPECT_TRUE(panel->showBrushResults());
    EXPECT_FALSE(panel->showBrushStrokes());
    EXPECT_TRUE(panel->useMagicBrush());
    EXPECT_TRUE(panel->autoChooseSource());
    EXPECT_FLOAT_EQ(panel->radius(), 0.5f);
    EXPECT_FLOAT_EQ(panel->flow(), 0.25f);
    EXPECT_FLOAT_EQ(panel->sensitivity(), 20);
    EXPECT_FLOAT_EQ(panel->softness(), 1);
    EXPECT_FLOAT_EQ(panel->mSizeSlider->floatValue(), 0.5f);
    EXPECT_FLOAT_EQ(panel->mSizeSlider->minValue(), 0.01f);
    EXPECT_FLOAT_EQ(panel->mSizeSlider->maxValue(), 1);
    EXPECT_FLOAT_EQ(panel->mFlowSlider->floatValue(), 0.25f);
    EXPECT_FLOAT_EQ(panel->mFlowSlider->maxValue(), 0.5f);
    EXPECT_EQ(panel->mMaskPopUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(panel->mMagicBrushCheckbox->state(), NSOnState);
    EXPECT_EQ(panel->mAutoChooseSourceCheckbox->state(), NSOnState);
    EXPECT_EQ(panel->mMaskPopUp->numberOfItems(), 8);  // no effect applied: no removal items
}

TEST_F(MaskPanelTest, EachBrushPaintsIntoItsAccumulatorWithItsTool) {
    const struct {
        int32_t brush, accumulator, tool;
        float softness;
    } cases[] = {{1, 0, 0, 1},  {2, 0, 1, 1},  {3, 1, 0, 1},   {4, 1, 1, 1},  {5, 2, 0, 1},  {6, 2, 1, 1},
                 {7, 3, 0, 1},  {8, 4, 0, 0.75f}, {9, 5, 0, 1}, {10, 6, 0, 1}, {11, 6, 0, 1}, {-1, -1, -1, 1},
                 {3, 1, 0, 1},  {0, -1, -1, 1}, {42, -1, -1, 1}};
    for (const auto &c : cases) {
        choose(c.brush);
        EXPECT_EQ(panel->currentBrush(), c.brush);
        EXPECT_EQ(panel->currentAccumulator(), c.accumulator) << c.brush;
        EXPECT_EQ(panel->currentBrushTool(), c.tool) << c.brush;
        EXPECT_FLOAT_EQ(panel->softness(), c.softness) << c.brush;
        EXPECT_TRUE(panel->showBrushResults());
    }
}

TEST_F(MaskPanelTest, BrushNoneAfterABrushReturnsToRetouchAndClosingLeavesIt) {
    panel->setEdit(mEdit.get());
    choose(0);
    EXPECT_FALSE(layer->inBlemishMode());  // none after none: nothing
    choose(4);
    choose(0);
    EXPECT_TRUE(layer->inBlemishMode());
    panel->closeHUD(nullptr);
    EXPECT_FALSE(layer->inBlemishMode());
    layer->setBlemishMode(true, false);
    choose(2);
    panel->closeHUD(nullptr);  // with a brush the photo is redrawn, the mode kept
    EXPECT_TRUE(layer->inBlemishMode());
}

TEST_F(MaskPanelTest, RemovalItemsFollowTheAppliedEffects) {
    panel->populateMaskPopupMenu();  // without an edit: nothing
    EXPECT_TRUE(removalItems().empty());
    panel->setEdit(mEdit.get());
    mEdit->respondToEffectsViewButton(0, 1);  // black and white
    mEdit->respondToEffectsViewButton(3, 1);  // fade 1
    mEdit->respondToEffectsViewButton(5, 1);  // boost 1
    panel->populateMaskPopupMenu();
    panel->populateMaskPopupMenu();  // rebuilt, not doubled
    using Items = std::vector<std::pair<std::string, NSInteger>>;
    EXPECT_EQ(removalItems(), (Items{{"Remove Black & White", 8}, {"Remove Fade", 9}, {"Remove Boost", 10}}));
    mEdit->respondToEffectsViewButton(0, 1);  // black and white off
    mEdit->respondToEffectsViewButton(1, 1);  // sepia on
    mEdit->respondToEffectsViewButton(3, -1);  // fade back to 0
    panel->setHUDData(nullptr);  // applying settings rebuilds them
    EXPECT_EQ(removalItems(), (Items{{"Remove Sepia", 8}, {"Remove Boost", 10}}));
    NSMenuItem *sepia = panel->mMaskPopUp->itemAtIndex(8);
    EXPECT_EQ(sepia->target(), panel.get());
    EXPECT_EQ(sepia->action(), SEL("onMaskType:"));
}

TEST_F(MaskPanelTest, KeysStepTheSizeFlipTheSwitchesAndTurnTheTool) {
    panel->setEdit(mEdit.get());
    const struct {
        const char *key;
        bool handled;
        float radius;
    } sizes[] = {{"[", true, 0.45f}, {"]", true, 0.5f}, {"A", false, 0.5f}, {"y", false, 0.5f}, {"a", false, 0.5f}};
    for (const auto &s : sizes) {
        EXPECT_EQ(key(s.key), s.handled) << s.key;
        EXPECT_NEAR(panel->radius(), s.radius, 1e-6) << s.key;
        EXPECT_NEAR(panel->mSizeSlider->floatValue(), s.radius, 1e-6) << s.key;
    }
    for (int i = 0; i < 12; ++i) key("]");
    EXPECT_FLOAT_EQ(panel->radius(), 1);
    for (int i = 0; i < 30; ++i) key("[");
    EXPECT_FLOAT_EQ(panel->radius(), 0.01f);
    EXPECT_FLOAT_EQ(panel->sensitivity(), 20);  // only the slider recomputes it

    EXPECT_TRUE(key("g"));
    EXPECT_FALSE(panel->useMagicBrush());
    EXPECT_EQ(panel->mMagicBrushCheckbox->state(), NSOffState);
    EXPECT_TRUE(key("k"));
    EXPECT_TRUE(key("m"));
    EXPECT_TRUE(panel->showBrushStrokes());
    EXPECT_TRUE(key("o"));
    EXPECT_FALSE(panel->showBrushResults());

    // The tool: (tool + 2) remainder 4, the sign of the dividend's.
    const int32_t turns[] = {1, 3, 1, 3};
    for (int32_t want : turns) {
        EXPECT_TRUE(key("x"));
        EXPECT_EQ(panel->currentBrushTool(), want);
    }
    choose(2);  // tool 1
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithInt(std::numeric_limits<int32_t>::max()), "mCurrentBrushTool"_ns);
    panel->setHUDData(d);
    EXPECT_TRUE(key("x"));
    EXPECT_EQ(panel->currentBrushTool(), int32_t((int64_t(std::numeric_limits<int32_t>::max()) + 2) % 4));
}

TEST_F(MaskPanelTest, TheSizeSliderSetsTheSensitivityAndTheBrushCursor) {
    panel->setEdit(mEdit.get());
    layer->setBlemishMode(true, false);
    const struct {
        float value, sensitivity;
    } cases[] = {{0.2f, 27}, {1, 15}, {0.01f, 29.85f}};
    for (const auto &c : cases) {
        panel->mSizeSlider->setCurrentValue(c.value);
        panel->onBrushRadiusChanged(id(panel->mSizeSlider));
        EXPECT_FLOAT_EQ(panel->radius(), c.value);
        EXPECT_NEAR(panel->sensitivity(), c.sensitivity, 1e-5);
        EXPECT_FALSE(layer->toolCursorNeedsRebuilding());  // rebuilt for the cursor just set
        EXPECT_EQ(NSCursor::currentCursor(), layer->blemishCursor());
    }
    panel->onMouseUp(nullptr);
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::arrowCursor());
    panel->mFlowSlider->setCurrentValue(0.4f);
    panel->onBrushFlowChanged(id(panel->mFlowSlider));
    EXPECT_FLOAT_EQ(panel->flow(), 0.4f);
}

TEST_F(MaskPanelTest, SettingsTravelAsADictionaryAndNilRestoresTheDefaults) {
    panel->setEdit(mEdit.get());
    choose(5);
    key("m");
    key("g");
    panel->setAutoChooseSource(false);
    Ref<NSDictionary> d = kr_cast<NSDictionary>(panel->getHUDData());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->count(), 11u);
    auto num = [&](const char *k) { return kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(k))); };
    EXPECT_EQ(num("mCurrentBrush")->intValue(), 5);
    EXPECT_EQ(num("mCurrentAccumulator")->intValue(), 2);
    EXPECT_EQ(num("mCurrentBrushTool")->intValue(), 0);
    EXPECT_TRUE(num("mShowBrushStrokes")->boolValue());
    EXPECT_FALSE(num("mUseMagicBrush")->boolValue());
    EXPECT_FALSE(num("mAutoChooseSource")->boolValue());
    EXPECT_FLOAT_EQ(num("mSensitivity")->floatValue(), 20);

    panel->setHUDData(nullptr);
    EXPECT_EQ(panel->currentBrush(), 0);
    EXPECT_TRUE(panel->useMagicBrush());
    EXPECT_EQ(panel->mAutoChooseSourceCheckbox->state(), NSOnState);

    auto back = NSMutableDictionary::dictionaryWithDictionary(d);
    back->setObject(NSNumber::numberWithFloat(0.3f), "mRadius"_ns);
    back->setObject(NSNumber::numberWithFloat(std::numeric_limits<float>::quiet_NaN()), "mFlow"_ns);
    panel->setHUDData(back);
    EXPECT_EQ(panel->currentBrush(), 5);
    EXPECT_EQ(panel->mMaskPopUp->indexOfSelectedItem(), 5);
    EXPECT_FLOAT_EQ(panel->mSizeSlider->floatValue(), 0.3f);
    EXPECT_FLOAT_EQ(panel->flow(), 0.25f);  // a stored NaN is not taken
    EXPECT_EQ(panel->mMagicBrushCheckbox->state(), NSOffState);
}

TEST_F(MaskPanelTest, TheWindowIsTheSharedOneWithItsKeyTitleAndNoCloseBox) {
    defaults()->setObject("{{240, 160}, {316, 200}}"_ns, "HUD_Mask"_ns);
    panel->showPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_DOUBLE_EQ(panel->panel()->frame().origin.x, 240);
    EXPECT_EQ(std::string(panel->panel()->title()->UTF8String()), "Brush");
    EXPECT_EQ(panel->mainView()->closeButton(), nullptr);
    const CGFloat x0 = panel->mainView()->firstSubviewPosition();
    EXPECT_DOUBLE_EQ(panel->mMaskHUDView->frame().origin.x, x0);
    EXPECT_DOUBLE_EQ(panel->mMaskHUDView->frame().origin.y, 0);
    EXPECT_DOUBLE_EQ(panel->mainView()->frame().size.width, x0 + 300);
    panel->closePanel();
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace
