// The Adjust panel's window: placement and the remembered frame, the section
// switches and the stacking with the effects strip on top, the levels in windowed and full-screen mode, and
// the close box clicked on the virtual screen.
#include "AdjustPanelTestSupport.h"

#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>

using adjust_test::AdjustPanelFixture;
using M = AdjustPanelMetrics;

namespace {

constexpr CGFloat kTitle = 19;                            // the panel's title bar
constexpr CGFloat kButtons = 34, kHighlightsShadows = 44;  // two rows of 22
constexpr CGFloat kColor = 88;                             // four rows of 22
constexpr CGFloat kBrightness = 4 * 22 + 80 + 22;         // four rows, the histogram and the levels
constexpr CGFloat kAdvanced = 44;
constexpr CGFloat kEffects = 103;  // the one-row effects strip, 270 wide, centred

Ref<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }

NSRect savedFrame() { return NSRectFromString(defaults()->stringForKey("HUD"_ns)); }

void expectRect(NSRect got, NSRect want) {
    EXPECT_DOUBLE_EQ(got.origin.x, want.origin.x);
    EXPECT_DOUBLE_EQ(got.origin.y, want.origin.y);
    EXPECT_DOUBLE_EQ(got.size.width, want.size.width);
    EXPECT_DOUBLE_EQ(got.size.height, want.size.height);
}

class AdjustPanelWindowTest : public AdjustPanelFixture {
protected:
    // The default place with no main window: at the right edge of the
    // visible area, centred up and down.
    NSRect defaultPlace(CGFloat height) const {
        const NSRect v = NSScreen::mainScreen()->visibleFrame();
        return NSMakeRect(NSMaxX(v) - 329, NSMinY(v) + (v.size.height - height) / 2, 329, height);
    }
    bool inMainView(const Ref<NSView> &section) const { return section->superview() == panel->mainView(); }
};

}  // namespace

TEST_F(AdjustPanelWindowTest, AFrameOffTheScreenOrTooNarrowGivesTheDefaultPlaceSavedAtOnce) {
    const char *bad[] = {"{{3000, 100}, {329, 97}}", "{{100, 100}, {5, 97}}", "{{100, 100}, {329, 9}}", "nonsense"};
    for (const char *frame : bad) {
        SCOPED_TRACE(frame);
        defaults()->setObject(NSString::stringWithUTF8String(frame), "HUD"_ns);
        auto fresh = KRBuildAdjustPanel();
        fresh->intializeMainView();
        const NSRect want = defaultPlace(kTitle + kButtons + kHighlightsShadows + kEffects);
        expectRect(fresh->panel()->frame(), want);
        expectRect(savedFrame(), want);
    }
}

TEST_F(AdjustPanelWindowTest, WithAMainWindowTheDefaultPlaceIsAtItsRightEdgeCentredOnItsHeight) {
    defaults()->setObject("nonsense"_ns, "HUD"_ns);
    auto main = makeRef<NSWindow>(NSMakeRect(300, 200, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
    main->setReleasedWhenClosed(false);
    main->makeKeyAndOrderFront(nullptr);
    ASSERT_EQ(NSApp->mainWindow(), main.get());
    auto fresh = KRBuildAdjustPanel();
    fresh->intializeMainView();
    const NSRect m = main->frame();  // with its title bar
    const CGFloat height = kTitle + kButtons + kHighlightsShadows + kEffects;
    const NSRect want = NSMakeRect(300 + 600 - 329, m.origin.y + (m.size.height - height) / 2, 329, height);
    EXPECT_DOUBLE_EQ(NSMaxX(m), 900);
    expectRect(fresh->panel()->frame(), want);
    expectRect(savedFrame(), want);
    // A main window reaching past the screen's right edge: the panel keeps to the screen.
    main->setFrameOrigin(NSMakePoint(1200, m.origin.y));
    defaults()->setObject("nonsense"_ns, "HUD"_ns);
    auto past = KRBuildAdjustPanel();
    past->intializeMainView();
    EXPECT_DOUBLE_EQ(past->panel()->frame().origin.x, NSMaxX(NSScreen::mainScreen()->visibleFrame()) - 329);
    EXPECT_DOUBLE_EQ(past->panel()->frame().origin.y, want.origin.y);
    main->close();
}

TEST_F(AdjustPanelWindowTest, ClosingAndReopeningKeepsThePosition) {
    panel->showPanelForTarget(&target);
    ASSERT_TRUE(panel->isVisible());
    panel->panel()->setFrameOrigin(NSMakePoint(200, 150));
    panel->closePanel();
    EXPECT_FALSE(panel->isVisible());
    expectRect(savedFrame(), NSMakeRect(200, 150, 329, kTitle + kButtons + kHighlightsShadows + kEffects));

    auto again = KRBuildAdjustPanel();
    again->showPanelForTarget(&target);
    EXPECT_DOUBLE_EQ(again->panel()->frame().origin.x, 200);
    EXPECT_DOUBLE_EQ(again->panel()->frame().origin.y, 150);
    again->closePanel();
}

TEST_F(AdjustPanelWindowTest, WithEverySwitchOffOnlyHighlightsShadowsAndTheButtonsShow) {
    panel->intializeMainView();
    EXPECT_TRUE(inMainView(panel->mHighlightsShadowsView));
    EXPECT_TRUE(inMainView(panel->mButtonView));
    EXPECT_FALSE(inMainView(panel->mBrightnessContrastView));
    EXPECT_FALSE(inMainView(panel->mColorView));
    EXPECT_FALSE(inMainView(panel->mAdvancedView));
    EXPECT_DOUBLE_EQ(panel->mHighlightsShadowsView->frame().origin.y, kButtons);
    EXPECT_DOUBLE_EQ(panel->mainView()->frame().size.height, kTitle + kButtons + kHighlightsShadows + kEffects);
    ASSERT_TRUE(panel->mRealEffectsView);
    EXPECT_TRUE(inMainView(panel->mRealEffectsView));
    EXPECT_FALSE(panel->mRealEffectsView->forEffects());
    expectRect(panel->mRealEffectsView->frame(), NSMakeRect((329 - 270) / 2.0, kButtons + kHighlightsShadows, 270, kEffects));
}

TEST_F(AdjustPanelWindowTest, TheColourSwitchAddsTheSectionAboveTheButtonsAndRemovesItAgain) {
    panel->intializeMainView();
    const CGFloat before = panel->panel()->frame().size.height;
    panel->toggleColor();
    EXPECT_EQ(std::string(defaults()->stringForKey("ColorVisible"_ns)->UTF8String()), "YES");
    EXPECT_TRUE(inMainView(panel->mColorView));
    EXPECT_DOUBLE_EQ(panel->mColorView->frame().origin.y, kButtons);
    EXPECT_DOUBLE_EQ(panel->mHighlightsShadowsView->frame().origin.y, kButtons + kColor);
    EXPECT_DOUBLE_EQ(panel->panel()->frame().size.height, before + kColor);
    panel->toggleColor();
    EXPECT_EQ(std::string(defaults()->stringForKey("ColorVisible"_ns)->UTF8String()), "NO");
    EXPECT_FALSE(inMainView(panel->mColorView));
    EXPECT_DOUBLE_EQ(panel->panel()->frame().size.height, before);
    EXPECT_DOUBLE_EQ(panel->mHighlightsShadowsView->frame().origin.y, kButtons);
}

TEST_F(AdjustPanelWindowTest, EverySectionStacksFromTheBottomInItsOrder) {
    showAllSections();
    panel->intializeMainView();
    EXPECT_DOUBLE_EQ(panel->mButtonView->frame().origin.y, 0);
    EXPECT_DOUBLE_EQ(panel->mColorView->frame().origin.y, kButtons);
    EXPECT_DOUBLE_EQ(panel->mHighlightsShadowsView->frame().origin.y, kButtons + kColor);
    EXPECT_DOUBLE_EQ(panel->mBrightnessContrastView->frame().origin.y, kButtons + kColor + kHighlightsShadows);
    EXPECT_DOUBLE_EQ(panel->mAdvancedView->frame().origin.y, kButtons + kColor + kHighlightsShadows + kBrightness);
    EXPECT_DOUBLE_EQ(panel->mRealEffectsView->frame().origin.y,
                     kButtons + kColor + kHighlightsShadows + kBrightness + kAdvanced);
    EXPECT_DOUBLE_EQ(panel->mainView()->frame().size.height,
                     kTitle + kButtons + kColor + kHighlightsShadows + kBrightness + kAdvanced + kEffects);
    // The reset button, placed right of 100, is centred.
    const NSRect reset = panel->mResetButton->frame();
    EXPECT_DOUBLE_EQ(reset.origin.x, (329 - reset.size.width) / 2);
}

TEST_F(AdjustPanelWindowTest, LevelsInWindowedAndFullScreenMode) {
    EXPECT_EQ(panel->windowLevel(), 3);  // the floating level
    panel->intializeMainView();
    panel->setFullScreenMode();
    EXPECT_EQ(panel->windowLevel(), 23);  // just below the main menu (24)
    EXPECT_EQ(panel->panel()->level(), 23);
    EXPECT_TRUE(panel->freePanel());
    panel->setNormalMode();
    EXPECT_EQ(panel->panel()->level(), 3);
}

TEST_F(AdjustPanelWindowTest, TheCloseBoxTellsTheTargetAndHidesThePanel) {
    panel->setTarget(&target);
    panel->showPanelForTarget(&target);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_NE(panel->mainView()->closeButton(), nullptr);
    session.screen->clickView(panel->mainView()->closeButton());
    EXPECT_FALSE(panel->isVisible());
    ASSERT_FALSE(target.log.empty());
    EXPECT_EQ(target.log.back(), "will close");
    EXPECT_FALSE(NSIsEmptyRect(savedFrame()));
}

// The panel's own pictures are made by the build: the dropper off and on
// (19 x 19) and the temperature and tint tracks (150 x 6), found by the
// names the panel asks for.
TEST_F(AdjustPanelWindowTest, TheDropperAndTheColourTracksHaveTheirPictures) {
    const struct {
        const char *name;
        CGFloat width, height;
    } pictures[] = {{"HUD2-SquareButton-N.tiff", 19, 19},
                    {"HUD2-SquareButton-S.tiff", 19, 19},
                    {"HUD2-Track-Whole-Temp-N", 150, 6},
                    {"HUD2-Track-Whole-Tint-N", 150, 6}};
    for (const auto &p : pictures) {
        Ref<NSImage> image = NSImage::imageNamed(NSString::stringWithUTF8String(p.name));
        ASSERT_TRUE(image) << p.name;
        EXPECT_EQ(image->size().width, p.width) << p.name;
        EXPECT_EQ(image->size().height, p.height) << p.name;
    }
}

// Every row's name shows whole beside its slider: the width the name's text
// takes in its label's face fits the label, and the label ends before the
// slider begins.
TEST_F(AdjustPanelWindowTest, EveryRowNameShowsWholeBeforeItsSlider) {
    const struct {
        const char *row;
        NSTextField *name;
        NSView *slider;
    } rows[] = {{"exposure", panel->mExposureSliderName.get(), panel->exposureSlider()},
                {"recovery", panel->mRecoverySliderName.get(), panel->recoverySlider()},
                {"contrast", panel->mContrastSliderName.get(), panel->contrastSlider()},
                {"definition", panel->mDefinitionSliderName.get(), panel->definitionSlider()},
                {"highlights", panel->mHighlightsSliderName.get(), panel->highlightsSlider()},
                {"shadows", panel->mShadowsSliderName.get(), panel->shadowsSlider()},
                {"saturation", panel->mSaturationSliderName.get(), panel->saturationSlider()},
                {"temperature", panel->mTemperatureSliderName.get(), panel->temperatureSlider()},
                {"tint", panel->mTintSliderName.get(), panel->tintSlider()},
                {"sharpness", panel->mSharpnessSliderName.get(), panel->sharpnessSlider()},
                {"noise", panel->mNoiseSliderName.get(), panel->noiseSlider()}};
    for (const auto &r : rows) {
        ASSERT_TRUE(r.name && r.slider) << r.row;
        EXPECT_LE(r.name->cell()->cellSize().width, r.name->frame().size.width)
            << r.row << ": \"" << r.name->stringValue()->UTF8String() << "\"";
        EXPECT_LE(NSMaxX(r.name->frame()), r.slider->frame().origin.x) << r.row;
    }
}

// The reset button is centred on a whole point, so that its pill's strips
// meet without seams.
TEST_F(AdjustPanelWindowTest, TheCentredResetButtonLiesOnAWholePoint) {
    panel->intializeMainView();
    const NSRect reset = panel->mResetButton->frame();
    EXPECT_DOUBLE_EQ(reset.origin.x, std::floor(reset.origin.x));
    EXPECT_DOUBLE_EQ(reset.origin.x, (329 - reset.size.width) / 2);
}

// The neutral-point dropper is a plain toggle that shows only its picture:
// no heads-up pill around it, and its picture on where the dropper is on.
TEST_F(AdjustPanelWindowTest, TheDropperShowsOnlyItsPicture) {
    panel->intializeMainView();
    NSButton *dropper = panel->mNeutralPointDropper.get();
    ASSERT_TRUE(dropper);
    EXPECT_EQ(kr_cast<HUDButton>(dropper), nullptr);
    EXPECT_FALSE(dropper->isBordered());
    EXPECT_EQ(dropper->imagePosition(), NSImageOnly);
    EXPECT_EQ(dropper->image(), NSImage::imageNamed("HUD2-SquareButton-N.tiff"_ns));
    EXPECT_EQ(dropper->alternateImage(), NSImage::imageNamed("HUD2-SquareButton-S.tiff"_ns));
}
