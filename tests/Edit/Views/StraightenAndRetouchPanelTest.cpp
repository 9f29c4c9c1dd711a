// The straighten panel (its slider filled from the edit list, a drag on the
// virtual screen reaching the editor, reset and the Option restore, its step
// buttons' light glyphs) and the
// retouch and red-eye panel (automatic red-eye size at the slider's left
// end, the size keys at the photo's scale, the Option keys, the automatic
// button by detected faces, the settings dictionary, the layout by mode and
// the red-eye row as drawn on the virtual screen).
#include "Edit/Views/BlemishHUDController.h"
#include "Edit/Views/StraightenHUDController.h"
#include "ToolPanelTestSupport.h"
#include "tests/fixtures/ImageInk.h"

#include "Edit/EditList/EditList.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>

namespace {

using panel_test::ToolPanelTest;

Ref<EditList> listWithStraighten(float angle) {
    auto inner = NSMutableDictionary::dictionary();
    inner->setObject(NSNumber::numberWithFloat(angle), "straighten"_ns);
    auto top = NSMutableDictionary::dictionary();
    top->setObject(inner, "straighten"_ns);
    return EditList::editListWithDictionary(top);
}

class StraightenPanelTest : public ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        panel = KRBuildStraightenPanel();
    }
    void TearDown() override {
        panel->closePanel();
        panel = nullptr;
        ToolPanelTest::TearDown();
    }
    float editorAngle() const {
        Ref<NSDictionary> d = mEdit->editList()->dictionaryForKey("straighten"_ns);
        auto *n = d ? kr_cast<NSNumber>(d->objectForKey("straighten"_ns).get()) : nullptr;
        return n ? n->floatValue() : 0;
    }
    Ref<StraightenHUDController> panel;
};

TEST_F(StraightenPanelTest, TheSliderShowsTheListsAngleOrItsDefault) {
    HUDSlider *s = panel->slider();
    EXPECT_EQ(s->minValue(), -10);
    EXPECT_EQ(s->maxValue(), 10);
    panel->initializeWithEditList(listWithStraighten(3.5f).get());
    EXPECT_FLOAT_EQ(s->floatValue(), 3.5f);
    panel->initializeWithEditList(EditList::editListWithDictionary(NSMutableDictionary::dictionary()).get());
    EXPECT_FLOAT_EQ(s->floatValue(), 0);
    panel->initializeWithEditList(listWithStraighten(-7).get());
    panel->initializeWithEditList(nullptr);
    EXPECT_FLOAT_EQ(s->floatValue(), 0);
}

TEST_F(StraightenPanelTest, ADragOnTheSliderTurnsThePhotoThroughTheEditor) {
    showPhoto(7);
    panel->setEdit(mEdit.get());
    EXPECT_EQ(panel->slider()->target(), mEdit.get());
    EXPECT_EQ(std::string(panel->slider()->mouseDownAction().name()), "straightenMouseDown:");
    EXPECT_EQ(std::string(panel->slider()->mouseUpAction().name()), "straightenMouseUp:");
    panel->showPanel();
    const NSPoint centre = KRVirtualScreen::screenCenterOfView(panel->slider());
    session.screen->mouseDown(centre);
    session.screen->mouseMove(NSMakePoint(centre.x + 40, centre.y), true);
    session.screen->mouseUp(NSMakePoint(centre.x + 40, centre.y));
    KRVirtualScreen::drain();
    const float angle = panel->slider()->floatValue();
    EXPECT_GT(angle, 0);
    EXPECT_LE(angle, 10);
    EXPECT_FLOAT_EQ(editorAngle(), angle);
    EXPECT_TRUE(mEdit->currentUndoManager()->canUndo());
    // Past the slider's right end: its largest tilt, 10 degrees, reaches the photo.
    session.screen->mouseDown(centre);
    session.screen->mouseMove(NSMakePoint(centre.x + 600, centre.y), true);
    session.screen->mouseUp(NSMakePoint(centre.x + 600, centre.y));
    KRVirtualScreen::drain();
    EXPECT_FLOAT_EQ(panel->slider()->floatValue(), 10);
    EXPECT_FLOAT_EQ(editorAngle(), 10);
}

TEST_F(StraightenPanelTest, ResetGoesToNoTiltAndWithOptionToThePhotosSavedAngle) {
    showPhoto(7, 60, 40, 1, listWithStraighten(2.5f));
    panel->setEdit(mEdit.get());
    mEdit->onStraightenChanged(6);
    panel->reset(nullptr);
    EXPECT_FLOAT_EQ(editorAngle(), 0);
    panel_test::heldModifiers() = panel_test::kOption;
    panel->reset(nullptr);
    EXPECT_FLOAT_EQ(editorAngle(), 2.5f);
}

// The step buttons at the slider's ends show a light glyph on the panel's
// dark ground, not a light box.
TEST_F(StraightenPanelTest, TheStepButtonsAreLightGlyphsOnTheDarkGround) {
    panel->showPanel();
    panel->panel()->setFrameOrigin(NSMakePoint(100, 100));
    KRVirtualScreen::drain();
    CGImageRef screen = session.screen->copyScreenImage();
    ASSERT_NE(screen, nullptr);
    for (NSButton *b : {static_cast<NSButton *>(panel->mLeftStraightenButton.get()),
                        static_cast<NSButton *>(panel->mRightStraightenButton.get())}) {
        EXPECT_GE(krtest::inkOf(b->image().get())[1], 0.5 * 255) << "a light picture";
        const NSRect r = b->window()->convertRectToScreen(b->convertRectToView(b->bounds(), nullptr));
        int light = 0, all = 0;
        for (int y = int(NSMinY(r)); y < int(NSMaxY(r)); ++y)
            for (int x = int(NSMinX(r)); x < int(NSMaxX(r)); ++x, ++all) {
                uint8_t argb[4] = {};
                KRImageGetPixelARGB(screen, size_t(x), CGImageGetHeight(screen) - 1 - size_t(y), argb);
                light += (argb[1] + argb[2] + argb[3]) / 3 > 160;
            }
        EXPECT_LT(light, all / 2) << light << " of " << all << " pixels light";
    }
    CGImageRelease(screen);
}

TEST_F(StraightenPanelTest, TheWindowIsTheSharedOneWithItsOwnKeyAndTitle) {
    defaults()->setObject("{{200, 150}, {316, 34}}"_ns, "HUD_Straighten"_ns);
    panel->showPanel();
    EXPECT_DOUBLE_EQ(panel->panel()->frame().origin.x, 200);
    EXPECT_EQ(std::string(panel->panel()->title()->UTF8String()), "Straighten");
    EXPECT_NE(panel->mainView()->closeButton(), nullptr);
    const CGFloat x0 = panel->mainView()->firstSubviewPosition();
    EXPECT_DOUBLE_EQ(panel->mStraightenHUDView->frame().origin.x, x0);
    EXPECT_DOUBLE_EQ(panel->mainView()->frame().size.width, x0 + 300);
}

// -- Retouch and red-eye

class RetouchPanelTest : public ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        photo = showPhoto(7);  // 60 x 40
        panel = KRBuildBlemishPanel();
    }
    void TearDown() override {
        panel->closePanel();
        panel = nullptr;
        ToolPanelTest::TearDown();
    }
    bool key(const char *c, bool option = false) {
        Ref<NSEvent> e = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, option ? static_cast<unsigned long>(NSAlternateKeyMask) : 0UL, 0, 0,
                                                   nullptr, NSString::stringWithUTF8String(c),
                                                   NSString::stringWithUTF8String(c), false, 0);
        return panel->handleKeyDown(e.get());
    }
    void slide(float v) {
        panel->mBlemishSlider->setCurrentValue(v);
        panel->onBlemishRadiusChanged(id(panel->mBlemishSlider));
    }
    KRPhotoInfo *photo = nullptr;
    Ref<BlemishHUDController> panel;
};

TEST_F(RetouchPanelTest, TheRedEyeSizeIsAutomaticOnlyAtTheSlidersLeftEnd) {
    panel->setHUDMode(BlemishHUDController::redeyeMode);
    struct Case {
        float value;
        int32_t tool;
    };
    for (Case c : {Case{0.3f, 1}, Case{0, 0}, Case{1, 1}, Case{0.002f, 1}}) {
        SCOPED_TRACE(c.value);
        slide(c.value);
        EXPECT_EQ(panel->redeyeTool(), c.tool);
        EXPECT_FLOAT_EQ(panel->radius(), c.value);
    }
    // In retouch mode the slider is the retouch size and leaves the red-eye tool alone.
    panel->setHUDMode(BlemishHUDController::retouchMode);
    slide(0);
    EXPECT_EQ(panel->redeyeTool(), 1);
    EXPECT_FLOAT_EQ(panel->radius(), 0);
}

TEST_F(RetouchPanelTest, TheSizeKeysStepOneImagePixelAtThePhotosScale) {
    // Shown at 6 x 4 points: scale sqrt(6/60 × 60 × 4/40 × 40) = sqrt(24); the
    // limit is 127 / 60, so one pixel moves the slider by (1 / sqrt(24)) / (127/60 − 0.001).
    mgr.layer.frame = NSMakeRect(0, 0, 6, 4);
    panel->setEdit(mEdit.get());
    panel->setHUDMode(BlemishHUDController::redeyeMode);
    const double step = (1 / std::sqrt(24.0)) / (double(float(127.0 / 60)) - 0.001);
    EXPECT_TRUE(key("]"));
    EXPECT_NEAR(panel->mBlemishSlider->floatValue(), 0.5 + step, 1e-4);
    EXPECT_NEAR(panel->radius(), 0.5 + step, 1e-4);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(key("["));  // 0.5965 less 6 steps is 0.0176, the 7th goes below 0.01
    EXPECT_FLOAT_EQ(panel->mBlemishSlider->floatValue(), 0);
    EXPECT_EQ(panel->redeyeTool(), 0);  // below 0.01: automatic
    EXPECT_TRUE(key("["));
    EXPECT_FLOAT_EQ(panel->mBlemishSlider->floatValue(), 0);
    EXPECT_TRUE(key("]"));
    EXPECT_EQ(panel->redeyeTool(), 1);
    panel->mBlemishSlider->setCurrentValue(0.99f);
    EXPECT_TRUE(key("]"));
    EXPECT_FLOAT_EQ(panel->mBlemishSlider->floatValue(), 1);  // never past the end
}

TEST_F(RetouchPanelTest, WithoutALaidOutPhotoTheSizeKeysChangeNothing) {
    panel->setEdit(mEdit.get());
    panel->setHUDMode(BlemishHUDController::retouchMode);
    for (NSRect frame : {NSMakeRect(0, 0, 0, 0), NSMakeRect(0, 0, NAN, 4)}) {
        mgr.layer.frame = frame;
        EXPECT_TRUE(key("]"));
        EXPECT_TRUE(key("["));
        EXPECT_FLOAT_EQ(panel->radius(), 0.5f);
    }
}

TEST_F(RetouchPanelTest, TheOptionKeysAreConsumedOnlyWithOption) {
    panel->setHUDMode(BlemishHUDController::retouchMode);
    EXPECT_FALSE(key("g"));
    EXPECT_FALSE(key("s"));
    EXPECT_FALSE(key("x", true));
    EXPECT_TRUE(panel->useMagicBrush());
    EXPECT_TRUE(key("g", true));
    EXPECT_FALSE(panel->useMagicBrush());
    EXPECT_TRUE(key("s", true));  // already on: consumed, unchanged
    EXPECT_TRUE(panel->autoChooseSource());
    panel->setAutoChooseSource(false);
    EXPECT_TRUE(key("s", true));
    EXPECT_TRUE(panel->autoChooseSource());
}

TEST_F(RetouchPanelTest, TheAutomaticButtonNeedsADetectedFaceThatIsNotIgnored) {
    panel->setHUDMode(BlemishHUDController::redeyeMode);
    struct Case {
        int32_t faces;
        bool enabled;
    };
    for (Case c : {Case{0, false}, Case{2, true}}) {
        mgr.faces[photo] = c.faces;
        panel->setEdit(mEdit.get());
        EXPECT_EQ(panel->mAutoRedeyeButton->isEnabled(), c.enabled) << c.faces;
    }
    panel->setEdit(nullptr);
    EXPECT_FALSE(panel->mAutoRedeyeButton->isEnabled());
}

TEST_F(RetouchPanelTest, TheSettingsTravelAsADictionaryAndNilKeepsThoseInForce) {
    panel->setHUDMode(BlemishHUDController::redeyeMode);
    slide(0);
    panel->setHUDMode(BlemishHUDController::retouchMode);
    slide(0.25f);
    panel->toggleMagicBrushCheckbox();
    panel->setAutoChooseSource(false);
    id data = panel->getHUDData();
    auto *d = kr_cast<NSDictionary>(data.get());
    ASSERT_NE(d, nullptr);
    auto num = [&](const char *key) { return kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)).get()); };
    EXPECT_EQ(d->count(), 5u);
    EXPECT_EQ(num("mRedeyeRadiusMode")->intValue(), 0);
    EXPECT_FLOAT_EQ(num("mRedeyeRadius")->floatValue(), 0);
    EXPECT_FLOAT_EQ(num("mRetouchRadius")->floatValue(), 0.25f);
    EXPECT_FALSE(num("mUseMagicBrush")->boolValue());
    EXPECT_FALSE(num("mAutoChooseSource")->boolValue());

    Ref<BlemishHUDController> other = KRBuildBlemishPanel();
    other->setHUDMode(BlemishHUDController::retouchMode);
    other->setHUDData(nullptr);  // a photo seen for the first time keeps the sizes in force
    EXPECT_FLOAT_EQ(other->radius(), 0.5f);
    other->setHUDData(data);
    EXPECT_FLOAT_EQ(other->radius(), 0.25f);
    EXPECT_FLOAT_EQ(other->mBlemishSlider->floatValue(), 0.25f);
    EXPECT_EQ(other->redeyeTool(), 0);
    EXPECT_FALSE(other->useMagicBrush());
    EXPECT_FALSE(other->autoChooseSource());
    other->closePanel();
}

// The red-eye row on the panel's dark ground, read from the screen: the
// size name is a label, not a white box, and the size slider is a thin
// track across the middle of its row with the ground above and below it
// and a light knob on it.
TEST_F(RetouchPanelTest, TheRedEyeRowShowsItsSizeNameAndAThinTrack) {
    panel->setHUDMode(BlemishHUDController::redeyeMode);
    panel->showPanel();
    panel->panel()->setFrameOrigin(NSMakePoint(100, 100));  // the whole row on the screen
    KRVirtualScreen::drain();
    CGImageRef screen = session.screen->copyScreenImage();
    ASSERT_NE(screen, nullptr);
    const auto grey = [&](NSView *view, CGFloat dx, CGFloat dy) {
        const NSPoint inWindow = view->convertPointToView(NSMakePoint(dx, dy), nullptr);
        const NSPoint p = view->window()->convertBaseToScreen(inWindow);
        uint8_t argb[4] = {};
        KRImageGetPixelARGB(screen, size_t(p.x), CGImageGetHeight(screen) - 1 - size_t(p.y), argb);
        return (argb[1] + argb[2] + argb[3]) / 3;
    };
    NSTextField *size = panel->mRedeyeSizeTextLabel.get();
    EXPECT_LT(grey(size, 2, size->bounds().size.height / 2), 80) << "the ground beside the size name";
    HUDSlider *slider = panel->mBlemishSlider.get();
    const NSRect b = slider->bounds();
    const NSRect knob = slider->knobRect();
    const CGFloat x = NSMaxX(knob) + 20 < NSMaxX(b) - 8 ? NSMaxX(knob) + 20 : NSMinX(knob) - 20;
    EXPECT_LT(grey(slider, x, 1), 80) << "the ground under the track";
    EXPECT_LT(grey(slider, x, b.size.height - 2), 80) << "the ground over the track";
    EXPECT_GT(grey(slider, x, NSMidY(b)), 80) << "the track";
    EXPECT_GT(grey(slider, NSMidX(knob), NSMidY(knob)), grey(slider, x, NSMidY(b)) + 40) << "the knob on the track";
    CGImageRelease(screen);
}

TEST_F(RetouchPanelTest, TheModeChoosesTheElementTitleAndMessage) {
    struct Case {
        int32_t mode;
        const char *title;
        CGFloat toolWidth;
    };
    for (Case c : {Case{0, "Retouch", 50}, Case{1, "Red-Eye", 120}}) {
        SCOPED_TRACE(c.mode);
        panel->setHUDMode(c.mode);
        EXPECT_EQ(std::string(panel->panel()->title()->UTF8String()), c.title);
        const CGFloat x0 = panel->mainView()->firstSubviewPosition();
        EXPECT_DOUBLE_EQ(panel->mBlemishSliderHUDView->frame().origin.x, x0 + c.toolWidth);
        EXPECT_EQ(panel->mRetouchHUDView->superview() != nullptr, c.mode == 0);
        EXPECT_EQ(panel->mRedeyeHUDView->superview() != nullptr, c.mode == 1);
        EXPECT_DOUBLE_EQ(panel->mainView()->frame().size.width, x0 + c.toolWidth + 160);
    }
    EXPECT_EQ(std::string(panel->mainView()->message()->UTF8String()), "Click the centre of each red eye.");
    panel->setHUDMode(4);  // neither tool element
    EXPECT_EQ(panel->mRetouchHUDView->superview(), nullptr);
    EXPECT_EQ(panel->mRedeyeHUDView->superview(), nullptr);
}

}  // namespace
