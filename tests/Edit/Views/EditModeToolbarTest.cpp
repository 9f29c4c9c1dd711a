// The edit toolbar: the windowed bar's items in order with their kinds and
// key equivalents; every tool off in the trash; crop entered and left with
// the Adjust panel brought back; red-eye hiding and reshowing the panels;
// white balance opening the Adjust panel and its dialogue; the straighten and
// retouch panels' close boxes turning their tool off; the Effects button
// opening the Effects panel over the current photo and its close box.
#include "EditModeTestSupport.h"

#include "Edit/Views/BlemishHUDController.h"
#include "Edit/Views/EffectsController.h"
#include "Edit/Views/StraightenHUDController.h"

#include "platform/AppKit/NSButton.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/hud/windows/HUDWindow.h"

namespace editmode_test {
namespace {

class EditToolbarTest : public EditModeTest {
protected:
    void openWithBar(int photoCount) {
        open(photoCount);
        bar = makeRef<KRToolbarView>(NSMakeRect(0, 0, 1000, 40));
        mgr->setToolbarView(bar.get());
        mgr->buildWindowedToolbar();
        mgr->setHUDController(&adjust);
        mgr->setBlemishHUDController(&retouch);
        mgr->setCropHUDController(&cropPanel);
        mgr->addEditForPhoto(photos[0], album);
        view.layer = layerAt(0);
    }
    void TearDown() override {
        if (mgr) mgr->setHUDController(nullptr), mgr->setBlemishHUDController(nullptr), mgr->setCropHUDController(nullptr);
        EditModeTest::TearDown();
        bar = nullptr;
    }
    bool enabled(EditMgr::ToolItem t) { return mgr->toolItem(t)->isEnabled(); }
    bool on(EditMgr::ToolItem t) { return mgr->toolItem(t)->state() == 1; }
    Ref<KRToolbarView> bar;
    FakePanel adjust{"adjust"}, retouch{"retouch"}, cropPanel{"crop"};
};

TEST_F(EditToolbarTest, WindowedBarInOrder) {
    openWithBar(1);
    ASSERT_EQ(bar->items().size(), 15u);
    EditMgr::ToolItem order[] = {EditMgr::rotateItem,  EditMgr::cropItem,    EditMgr::straightenItem,
                                 EditMgr::enhanceItem, EditMgr::redEyeItem,  EditMgr::retouchItem,
                                 EditMgr::effectsItem, EditMgr::adjustItem,  EditMgr::doneItem,
                                 EditMgr::previousItem, EditMgr::nextItem};
    size_t at[] = {0, 1, 2, 4, 5, 6, 8, 9, 11, 12, 13};
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(bar->items()[at[i]].get(), mgr->toolItem(order[i])) << i;
    for (auto t : {EditMgr::cropItem, EditMgr::straightenItem, EditMgr::redEyeItem, EditMgr::retouchItem}) {
        auto *button = dynamic_cast<NSButton *>(mgr->toolItem(t)->view());
        ASSERT_TRUE(button) << t;
        EXPECT_EQ(button->buttonCell()->buttonType(), NSToggleButton) << t;
    }
    auto *next = dynamic_cast<NSButton *>(mgr->toolItem(EditMgr::nextItem)->view());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->keyEquivalent()->UTF8String(), "\xEF\x9C\x83");
    EXPECT_EQ(next->keyEquivalentModifierMask(), 0x100000u);
    EXPECT_TRUE(next->isContinuous());
}

TEST_F(EditToolbarTest, NothingIsEditableInTheTrash) {
    openWithBar(1);
    mgr->updateToolbarEnableState();
    EXPECT_TRUE(enabled(EditMgr::cropItem));
    mgr->showHUDDialogue(nullptr, "message"_ns);
    mgr->setCurrentAlbum(dynamic_cast<AlbumMgr *>(doc->albumMgr())->trashAlbum());
    mgr->updateToolbarEnableState();
    for (auto t : {EditMgr::rotateItem, EditMgr::cropItem, EditMgr::straightenItem, EditMgr::enhanceItem,
                   EditMgr::redEyeItem, EditMgr::retouchItem, EditMgr::effectsItem, EditMgr::adjustItem})
        EXPECT_FALSE(enabled(t)) << t;
    for (auto t : {EditMgr::doneItem, EditMgr::previousItem, EditMgr::nextItem}) EXPECT_TRUE(enabled(t)) << t;
    EXPECT_FALSE(mgr->hudDialogue()->isVisible());
}

TEST_F(EditToolbarTest, CropTwiceEntersThenAppliesAndBringsTheAdjustPanelBack) {
    openWithBar(1);
    mgr->showToolPanel(nullptr);
    ASSERT_TRUE(adjust.visible);
    mgr->crop();
    EXPECT_TRUE(layerAt(0)->crop);
    EXPECT_TRUE(on(EditMgr::cropItem));
    EXPECT_FALSE(enabled(EditMgr::enhanceItem));
    EXPECT_FALSE(enabled(EditMgr::rotateItem));
    EXPECT_FALSE(adjust.visible) << "the tool takes the panel's place";
    mgr->crop();
    EXPECT_FALSE(layerAt(0)->crop);
    EXPECT_FALSE(on(EditMgr::cropItem));
    EXPECT_TRUE(enabled(EditMgr::enhanceItem));
    EXPECT_TRUE(enabled(EditMgr::rotateItem));
    EXPECT_TRUE(adjust.visible);
}

TEST_F(EditToolbarTest, RedEyeHidesTheAdjustPanelAndCropInsteadKeepsItHidden) {
    openWithBar(1);
    mgr->showToolPanel(nullptr);
    mgr->redEye(nullptr);
    EXPECT_TRUE(layerAt(0)->redEye);
    EXPECT_TRUE(on(EditMgr::redEyeItem));
    EXPECT_TRUE(retouch.visible);
    EXPECT_FALSE(adjust.visible);
    mgr->redEye(nullptr);
    EXPECT_FALSE(layerAt(0)->redEye);
    EXPECT_FALSE(retouch.visible);
    EXPECT_TRUE(adjust.visible);
    mgr->redEye(nullptr);
    mgr->crop();
    EXPECT_FALSE(layerAt(0)->redEye);
    EXPECT_TRUE(layerAt(0)->crop);
    EXPECT_FALSE(adjust.visible);
}

TEST_F(EditToolbarTest, TheToolPanelsCloseBoxesTurnTheirToolOff) {
    openWithBar(1);
    Ref<StraightenHUDController> straighten = KRBuildStraightenPanel();
    Ref<BlemishHUDController> brush = KRBuildBlemishPanel();
    mgr->setStraightenHUDController(straighten.get());
    mgr->setBlemishHUDController(brush.get());
    mgr->straighten();
    EXPECT_TRUE(layerAt(0)->straighten);
    EXPECT_TRUE(straighten->isVisible());
    straighten->closeHUD(nullptr);
    EXPECT_FALSE(layerAt(0)->straighten);
    EXPECT_FALSE(on(EditMgr::straightenItem));
    EXPECT_FALSE(straighten->isVisible());
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        mode == 0 ? mgr->changeBlemishMode(nullptr) : mgr->redEye(nullptr);
        EXPECT_TRUE(brush->isVisible());
        EXPECT_EQ(brush->hudMode(), mode);
        brush->closeHUD(nullptr);
        EXPECT_FALSE(layerAt(0)->retouch || layerAt(0)->redEye);
        EXPECT_FALSE(brush->isVisible());
    }
    mgr->setStraightenHUDController(nullptr);
    mgr->setBlemishHUDController(&retouch);
    straighten->closePanel(), brush->closePanel();
}

TEST_F(EditToolbarTest, EachPhotoKeepsItsOwnRetouchSize) {
    openWithBar(2);
    Ref<BlemishHUDController> brush = KRBuildBlemishPanel();
    mgr->setBlemishHUDController(brush.get());
    mgr->addEditForPhoto(photos[1], album);  // two side by side, the second current
    auto setSize = [&](float v) {
        brush->mBlemishSlider->setCurrentValue(v);
        brush->onBlemishRadiusChanged(id(brush->mBlemishSlider));
    };
    layerAt(0)->retouch = layerAt(1)->retouch = true;
    mgr->makeEditAtIndexCurrent(0);
    setSize(0.2f);
    mgr->makeEditAtIndexCurrent(1);  // its own size, kept when it was left at 0.5
    EXPECT_FLOAT_EQ(brush->radius(), 0.5f);
    setSize(0.8f);
    mgr->makeEditAtIndexCurrent(0);
    EXPECT_FLOAT_EQ(brush->radius(), 0.2f);
    EXPECT_FLOAT_EQ(brush->mBlemishSlider->floatValue(), 0.2f);
    mgr->makeEditAtIndexCurrent(1);
    EXPECT_FLOAT_EQ(brush->radius(), 0.8f);
    mgr->setBlemishHUDController(&retouch);
    brush->closePanel();
}

TEST_F(EditToolbarTest, WhiteBalanceOpensTheAdjustPanelAndItsDialogue) {
    openWithBar(1);
    mgr->whiteBalance();
    EXPECT_TRUE(layerAt(0)->whiteBalance);
    EXPECT_TRUE(adjust.visible);
    ASSERT_TRUE(mgr->hudDialogue());
    EXPECT_TRUE(mgr->hudDialogue()->isVisible());
    mgr->whiteBalance();
    EXPECT_FALSE(layerAt(0)->whiteBalance);
    EXPECT_FALSE(mgr->hudDialogue()->isVisible());
}

TEST_F(EditToolbarTest, ClosingAPanelForgetsItWasOpen) {
    openWithBar(1);
    mgr->showToolPanel(nullptr);
    EXPECT_TRUE(mgr->toolPanelWasVisible());
    adjust.visible = false;  // the user closed the panel itself
    mgr->HUDWillClose(&adjust);
    EXPECT_FALSE(mgr->toolPanelWasVisible());
    mgr->showToolPanel(nullptr);
    mgr->showToolPanel(nullptr);
    EXPECT_FALSE(adjust.visible);
    EXPECT_FALSE(mgr->toolPanelWasVisible());
}

TEST_F(EditToolbarTest, TheEffectsButtonOpensTheEffectsPanelOverTheCurrentPhoto) {
    openWithBar(1);
    ASSERT_EQ(mgr->effects, nullptr);  // not made yet
    mgr->realPanels = true;
    mgr->showEffectsPanel(nullptr);
    auto *fx = dynamic_cast<EffectsController *>(mgr->effectsController());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->edit(), mgr->currentEdit());
    EXPECT_TRUE(fx->panelIsVisible());
    EXPECT_TRUE(mgr->effectsPanelWasVisible());
    EXPECT_EQ(fx->effectsView()->controller(), fx);
    fx->mainView()->closeButton()->performClick(nullptr);  // its close box
    EXPECT_FALSE(fx->panelIsVisible());
    EXPECT_FALSE(mgr->effectsPanelWasVisible());
    mgr->showEffectsPanel(nullptr);
    EXPECT_TRUE(fx->panelIsVisible());
    mgr->showEffectsPanel(nullptr);  // a second press closes it
    EXPECT_FALSE(fx->panelIsVisible());
}

}  // namespace
}  // namespace editmode_test
