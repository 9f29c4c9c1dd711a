// The Adjust panel's effects strip over a photo in the editor: clicks on the
// virtual screen step black and white, sepia and antique in the photo's edit
// list, and the strip's previews, borders and level band are read back from
// the screen.
#include "Edit/Adjust/AdjustPanelLayout.h"
#include "AdjustPanelTestSupport.h"
#include "tests/Edit/Views/ToolPanelTestSupport.h"

#include "Edit/Edit.h"
#include "Edit/EditList/EditList.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowServer.h"

#include <cstdlib>

namespace {

struct Pixel {
    int r, g, b;
};

class AdjustPanelEffectsStripTest : public panel_test::ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        showPhoto(7, 120, 80);  // a neutral grey of 64
        panel = KRBuildAdjustPanel();
        panel->showPanel(mEdit.get());
        KRVirtualScreen::drain();
    }
    void TearDown() override {
        panel->closePanel();
        panel = nullptr;
        ToolPanelTest::TearDown();
    }
    EffectsView *strip() const { return panel->mRealEffectsView.get(); }
    // A point of button i's square (from its bottom left corner), on the screen.
    NSPoint onButton(int32_t i, CGFloat dx, CGFloat dy) const {
        const NSRect f = strip()->effect(i).frame;
        const NSPoint p = strip()->convertPointToView(NSMakePoint(f.origin.x + dx, f.origin.y + dy), nullptr);
        return panel->panel()->convertBaseToScreen(p);
    }
    // A click as the user makes it, then the refresh the edit mode
    // controller sends the panel after the photo changed.
    void click(int32_t i, CGFloat dx, CGFloat dy, bool option = false) {
        panel_test::heldModifiers() = option ? panel_test::kOption : 0;
        session.screen->click(onButton(i, dx, dy), option ? static_cast<unsigned long>(NSAlternateKeyMask) : 0UL);
        KRVirtualScreen::drain();
        panel_test::heldModifiers() = 0;
        panel->refresh();
        KRVirtualScreen::drain();
    }
    float stored(const char *key) const { return mEdit->editList()->editForKey(NSString::stringWithUTF8String(key)); }
    // The screen's pixel at a point of button i's square.
    Pixel pixel(int32_t i, CGFloat dx, CGFloat dy) const {
        const NSPoint p = onButton(i, dx, dy);
        CGImageRef image = session.screen->copyScreenImage();
        const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
        const std::vector<uint8_t> argb = KRImageARGBPixels(image);
        CGImageRelease(image);
        const size_t at = ((height - 1 - size_t(p.y)) * width + size_t(p.x)) * 4;
        return {argb[at + 2], argb[at + 1], argb[at]};  // 32-bit ARGB words in host order
    }
    Ref<EditHUDController> panel;
};

TEST_F(AdjustPanelEffectsStripTest, ClicksOnTheStripStepTheEffectsOfThePhotoInTheEditor) {
    ASSERT_TRUE(strip());
    ASSERT_EQ(strip()->buttonCount(), 3);
    ASSERT_EQ(strip()->superview(), panel->mainView());
    // Each case: the button and the place clicked, the Option key, then the
    // levels of black and white, sepia and antique the edit list holds.
    const struct {
        int32_t button;
        CGFloat dx, dy;
        bool option;
        float blackWhite, sepia, antique;
    } cases[] = {
        {1, 36, 40, false, 0, 1, 0},  // sepia on
        {1, 36, 40, false, 0, 0, 0},  // and off again
        {0, 10, 6, false, 1, 0, 0},   // black and white ignores the band's left half
        {0, 36, 40, true, 0, 0, 0},   // and the Option key: it toggles
        {2, 36, 40, false, 0, 0, 1},  // antique one step up
        {2, 36, 40, false, 0, 0, 2},
        {2, 10, 6, false, 0, 0, 1},   // the band's left half steps down
        {2, 36, 40, true, 0, 0, 0},   // so does the Option key
        {2, 10, 6, false, 0, 0, 0},   // below 0 the editor changes nothing
    };
    for (const auto &c : cases) {
        click(c.button, c.dx, c.dy, c.option);
        SCOPED_TRACE(testing::Message() << "button " << c.button << " at " << c.dx << ", " << c.dy);
        EXPECT_EQ(stored("blackwhite"), c.blackWhite);
        EXPECT_EQ(stored("sepia"), c.sepia);
        EXPECT_EQ(stored("antique"), c.antique);
    }
}

TEST_F(AdjustPanelEffectsStripTest, TheStripShowsThePhotoUnderEachEffectWithItsBorderAndBand) {
    // The grey photo of 64: black and white keeps it neutral, sepia and
    // antique warm it (more red than blue); the borders are grey 0.75.
    const Pixel blackWhite = pixel(0, 36, 40), sepia = pixel(1, 36, 40), antique = pixel(2, 36, 40);
    EXPECT_NEAR(blackWhite.r, 64, 4);
    EXPECT_NEAR(blackWhite.r, blackWhite.b, 2);
    EXPECT_GT(sepia.r, sepia.b + 5);
    EXPECT_GT(antique.r, antique.b + 5);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(pixel(i, 0, 36).r, 191, 2) << i;  // the left border

    // Sepia on: its square gets the band, black at 0.7 over the preview.
    const Pixel before = pixel(1, 4, 6);
    click(1, 36, 40);
    ASSERT_EQ(stored("sepia"), 1);
    const Pixel band = pixel(1, 4, 6);
    EXPECT_NEAR(band.r, before.r * 0.3, 3);
    EXPECT_NEAR(band.b, before.b * 0.3, 3);
    EXPECT_NEAR(pixel(0, 4, 6).r, blackWhite.r, 2);  // no band where the effect is off
}

// A target that is not an edit (the print project editor's) gives the strip
// no photo: it shows no previews and its clicks reach neither the edit shown
// before nor the target.
TEST_F(AdjustPanelEffectsStripTest, ATargetThatIsNoEditGivesTheStripNoPhoto) {
    ASSERT_TRUE(strip()->controller()->hasImage());
    adjust_test::RecordingTarget target;
    panel->setTarget(&target);
    EXPECT_FALSE(strip()->controller()->hasImage());
    click(1, 36, 40);
    EXPECT_EQ(stored("sepia"), 0);
    EXPECT_TRUE(target.log.empty());
    panel->setTarget(mEdit.get());
    click(1, 36, 40);
    EXPECT_EQ(stored("sepia"), 1);
}

}  // namespace
