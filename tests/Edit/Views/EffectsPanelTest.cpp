// The Effects panel: the nine buttons' places, effects, titles and tracking
// rectangles (three on one row in the adjust panel's variant), the 72 x 72
// preview base for square, landscape, portrait and empty photos, the level
// band and the hover arrows read back from pixels, clicks on the virtual
// screen stepping the photo's effects through the editor, and the window's
// place from a stored frame or beside the main window.
#include "Edit/Views/EffectsController.h"
#include "ToolPanelTestSupport.h"

#include "Edit/Edit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <map>
#include <string>
#include <vector>

namespace {

using panel_test::ToolPanelTest;

// A controller with a photo of a given extent and levels set by hand.
class FakeEffectsController : public EffectsViewController {
public:
    bool hasImage() const override { return photo != nullptr; }
    Ref<CIImage> imageForEffectsIconsWithEffects(bool, bool) override { return photo; }
    Ref<CIImage> smallBlurredImage() override { return nullptr; }
    int32_t effectsViewButtonLevel(int32_t index) const override {
        auto it = levels.find(index);
        return it == levels.end() ? 0 : it->second;
    }
    void effectsViewButton0Action(const Ref<NSNumber> &s) override { sent(0, s); }
    void effectsViewButton1Action(const Ref<NSNumber> &s) override { sent(1, s); }
    void effectsViewButton2Action(const Ref<NSNumber> &s) override { sent(2, s); }
    void effectsViewButton3Action(const Ref<NSNumber> &s) override { sent(3, s); }
    void effectsViewButton4Action(const Ref<NSNumber> &s) override { sent(4, s); }
    void effectsViewButton5Action(const Ref<NSNumber> &s) override { sent(5, s); }
    void effectsViewButton6Action(const Ref<NSNumber> &s) override { sent(6, s); }
    void effectsViewButton7Action(const Ref<NSNumber> &s) override { sent(7, s); }
    void effectsViewButton8Action(const Ref<NSNumber> &s) override { sent(8, s); }
    void sent(int32_t i, const Ref<NSNumber> &s) { actions.push_back({i, s->intValue()}); }

    Ref<CIImage> photo;
    std::map<int32_t, int32_t> levels;
    std::vector<std::pair<int32_t, int32_t>> actions;
};

Ref<CIImage> photoOf(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return CIImage::imageWithColor(CIColor::colorWithRed(0.2, 0.4, 0.6))->imageByCroppingToRect(CGRectMake(x, y, w, h));
}

float inputOf(const EffectsStruct &e, const char *key) {
    auto *n = kr_cast<NSNumber>(e.filter->filter()->valueForKey(NSString::stringWithUTF8String(key)).get());
    return n ? n->floatValue() : -1;
}

// A view drawn whole into a bitmap over a grey of 0.5 (RGBA, y up).
struct Drawn {
    explicit Drawn(EffectsView *view) : width(size_t(view->bounds().size.width)), height(size_t(view->bounds().size.height)) {
        pixels.assign(width * height * 4, 0);
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(pixels.data(), width, height, 8, width * 4, space,
                                               kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
        CGContextSetRGBFillColor(c, 0.5, 0.5, 0.5, 1);
        CGContextFillRect(c, CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(c, false));
        view->drawRect(view->bounds());
        NSGraphicsContext::restoreGraphicsState();
        CGContextRelease(c);
    }
    int red(size_t x, size_t y) const { return at(x, y, 0); }
    int at(size_t x, size_t y, int k) const { return pixels[((height - 1 - y) * width + x) * 4 + size_t(k)]; }
    size_t width, height;
    std::vector<uint8_t> pixels;
};

class EffectsViewTest : public ToolPanelTest {
protected:
    // A view in a window of its own (its tracking rectangles need one).
    Ref<EffectsView> viewInWindow(NSRect frame, bool forEffects, EffectsViewController *controller) {
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 320), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        auto view = makeRef<EffectsView>(frame, forEffects);
        window->contentView()->addSubview(view);
        view->setController(controller);
        return view;
    }
    void TearDown() override {
        window = nullptr;
        ToolPanelTest::TearDown();
    }
    Ref<NSWindow> window;
};

TEST_F(EffectsViewTest, NineButtonsWithTheirPlacesEffectsAndTitles) {
    FakeEffectsController controller;
    Ref<EffectsView> view = viewInWindow(NSMakeRect(5, 10, 270, 295), true, &controller);
    const struct {
        CGFloat x, y;
        int32_t max;
        bool tracked;
        const char *title;
    } buttons[] = {{10, 213, 1, false, "B & W"}, {99, 213, 1, false, "Sepia"},   {188, 213, 9, true, "Antique"},
                   {10, 117, 9, true, "Fade"},   {99, 117, 0, false, "Original"}, {188, 117, 9, true, "Boost"},
                   {10, 21, 24, true, "Matte"},  {99, 21, 24, true, "Vignette"}, {188, 21, 11, true, "Edge Blur"}};
    ASSERT_EQ(view->buttonCount(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        const EffectsStruct &e = view->effect(i);
        panel_test::expectRect(e.frame, NSMakeRect(buttons[i].x, buttons[i].y, 72, 72));
        EXPECT_EQ(e.maxSetting, buttons[i].max) << i;
        EXPECT_EQ(e.trackingRect != 0, buttons[i].tracked) << i;
        EXPECT_EQ(std::string(e.title->string()->UTF8String()), buttons[i].title) << i;
        EXPECT_EQ(e.filter == nullptr, i == 4) << i;
    }
    EXPECT_EQ(view->effect(3).filter->level(), 5);
    EXPECT_EQ(view->effect(5).filter->level(), 3);
    EXPECT_FLOAT_EQ(inputOf(view->effect(6), "inputIntensity"), 2.5f);
    EXPECT_FLOAT_EQ(inputOf(view->effect(7), "inputIntensity"), 4.0f);
    EXPECT_FLOAT_EQ(inputOf(view->effect(8), "inputIntensity"), 3.0f);
    for (int32_t i : {6, 7, 8}) EXPECT_FLOAT_EQ(inputOf(view->effect(i), "inputVariant"), 1) << i;
    EXPECT_EQ(view->mouseInEffect(), -1);
}

TEST_F(EffectsViewTest, TheOneRowVariantHasThreeButtonsOnTheBottomRowUntracked) {
    FakeEffectsController controller;
    Ref<EffectsView> view = viewInWindow(NSMakeRect(0, 0, 270, 103), false, &controller);
    ASSERT_EQ(view->buttonCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        panel_test::expectRect(view->effect(i).frame, NSMakeRect(10 + 89 * i, 21, 72, 72));
        EXPECT_EQ(view->effect(i).trackingRect, 0) << i;
    }
}

TEST_F(EffectsViewTest, ThePreviewBaseIsTheCentreSquareOfThePhotoScaledTo72) {
    auto view = makeRef<EffectsView>(NSMakeRect(5, 10, 270, 295), true);
    FakeEffectsController controller;
    view->setController(&controller);
    EXPECT_EQ(view->imageWithEffects(true, false), nullptr);  // no photo
    const struct {
        CGRect photo;
        CGRect base;
        float w, h;  // the size-dependent effects' size
    } cases[] = {{CGRectMake(0, 0, 72, 72), CGRectMake(0, 0, 72, 72), 36, 36},
                 {CGRectMake(0, 0, 144, 96), CGRectMake(18, 0, 72, 72), 54, 36},
                 {CGRectMake(0, 0, 96, 144), CGRectMake(0, 18, 72, 72), 36, 54},
                 {CGRectMake(0, 0, 300, 30), CGRectMake(324, 0, 72, 72), 360, 36}};
    for (const auto &c : cases) {
        controller.photo = photoOf(c.photo.origin.x, c.photo.origin.y, c.photo.size.width, c.photo.size.height);
        Ref<CIImage> base = view->imageWithEffects(true, false);
        ASSERT_TRUE(base);
        panel_test::expectRect(base->extent(), c.base);
        for (int32_t i : {6, 7, 8}) {
            EXPECT_FLOAT_EQ(inputOf(view->effect(i), "inputW"), c.w) << c.photo.size.width;
            EXPECT_FLOAT_EQ(inputOf(view->effect(i), "inputH"), c.h) << c.photo.size.width;
        }
    }
    controller.photo = photoOf(0, 0, 72, 72);
    EXPECT_EQ(view->imageWithEffects(true, false), controller.photo);  // exactly 72 x 72: as it is
    controller.photo = photoOf(0, 0, 0, 50);
    EXPECT_EQ(view->imageWithEffects(true, false), nullptr);
}

TEST_F(EffectsViewTest, TheLevelBandShowsOnlyForActiveEffectsAndTheArrowsOnlyUnderThePointer) {
    auto view = makeRef<EffectsView>(NSMakeRect(5, 10, 270, 295), true);
    FakeEffectsController controller;
    controller.levels = {{3, 3}, {5, 9}};
    view->setController(&controller);
    Drawn plain(view.get());
    // Black at 0.7 over grey 0.5: 38; the white line at 0.3 above it: 166; the border grey 0.75: 191.
    EXPECT_NEAR(plain.red(15, 123), 38, 2);   // fade's band
    EXPECT_NEAR(plain.red(15, 131), 166, 2);  // its line
    EXPECT_NEAR(plain.red(104, 123), 128, 2);  // no band at level 0
    EXPECT_NEAR(plain.red(10, 150), 191, 2);   // the left border of button 3
    EXPECT_NEAR(plain.red(40, 117), 191, 2);   // its bottom border

    auto enter = [&](int32_t index) {
        Ref<NSEvent> e = NSEvent::enterExitEventWithType(NSMouseEntered, NSZeroPoint, 0, 0, 0, nullptr, 0, 0,
                                                         reinterpret_cast<void *>(static_cast<intptr_t>(index)));
        view->mouseEntered(e.get());
    };
    enter(5);  // boost at its maximum: the left arrow only
    EXPECT_EQ(view->mouseInEffect(), 5);
    Drawn hovered(view.get());
    auto arrowPixels = [&](const Drawn &d, CGFloat x0, CGFloat y0) {
        int changed = 0;
        for (size_t y = size_t(y0); y < size_t(y0) + 9; ++y)
            for (size_t x = size_t(x0); x < size_t(x0) + 9; ++x) changed += std::abs(d.red(x, y) - plain.red(x, y)) > 8;
        return changed;
    };
    EXPECT_EQ(arrowPixels(plain, 188 + 12, 117 + 2), 0);
    EXPECT_GT(arrowPixels(hovered, 188 + 12, 117 + 2), 5);  // left arrow
    EXPECT_EQ(arrowPixels(hovered, 188 + 72 - 21, 117 + 2), 0);  // no right arrow at the maximum
    enter(3);
    Drawn fade(view.get());
    EXPECT_GT(arrowPixels(fade, 10 + 72 - 21, 117 + 2), 5);  // below the maximum: the right arrow too
    Ref<NSEvent> out = NSEvent::enterExitEventWithType(NSMouseExited, NSZeroPoint, 0, 0, 0, nullptr, 0, 0,
                                                       reinterpret_cast<void *>(static_cast<intptr_t>(3)));
    view->mouseExited(out.get());
    EXPECT_EQ(view->mouseInEffect(), -1);
}

class EffectsPanelTest : public ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        showPhoto(7, 120, 80);
        controller = std::make_unique<EffectsController>();
    }
    void TearDown() override {
        controller.reset();
        ToolPanelTest::TearDown();
    }
    // A point of button i's frame, on the screen.
    NSPoint onButton(int32_t i, CGFloat dx, CGFloat dy) {
        EffectsView *v = controller->effectsView();
        const NSRect f = v->effect(i).frame;
        const NSPoint p = v->convertPointToView(NSMakePoint(f.origin.x + dx, f.origin.y + dy), nullptr);
        return controller->panel()->convertBaseToScreen(p);
    }
    void click(int32_t i, CGFloat dx, CGFloat dy, bool option = false) {
        panel_test::heldModifiers() = option ? panel_test::kOption : 0;
        session.screen->click(onButton(i, dx, dy), option ? static_cast<unsigned long>(NSAlternateKeyMask) : 0UL);
        KRVirtualScreen::drain();
        panel_test::heldModifiers() = 0;
    }
    int32_t level(int32_t i) const { return mEdit->effectsViewButtonLevel(i); }
    std::unique_ptr<EffectsController> controller;
};

TEST_F(EffectsPanelTest, ClicksStepTheEffectsThroughTheEditor) {
    controller->setEdit(mEdit.get());
    controller->showPanel();
    ASSERT_TRUE(controller->panelIsVisible());
    EXPECT_TRUE(controller->hasImage());
    click(3, 36, 40);  // fade up
    EXPECT_EQ(level(3), 1);
    click(3, 36, 40);
    EXPECT_EQ(level(3), 2);
    click(3, 10, 6);  // the band's left half: down
    EXPECT_EQ(level(3), 1);
    click(3, 36, 40, true);  // Option: down
    EXPECT_EQ(level(3), 0);
    click(3, 10, 6);  // below 0: the editor ignores it
    EXPECT_EQ(level(3), 0);
    click(0, 10, 6);  // black and white ignores the step
    EXPECT_EQ(level(0), 1);
    click(0, 36, 40, true);
    EXPECT_EQ(level(0), 0);
    click(7, 36, 40);
    click(5, 36, 40);
    EXPECT_EQ(level(7), 1);
    EXPECT_EQ(level(5), 1);
    click(4, 36, 40);  // the original: every effect back to 0
    for (int32_t i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(level(i), 0) << i;
    controller->setEdit(nullptr);
    EXPECT_FALSE(controller->hasImage());
    EXPECT_EQ(controller->effectsViewButtonLevel(3), 0);
    EXPECT_EQ(controller->imageForEffectsIconsWithEffects(true, false), nullptr);
}

TEST_F(EffectsPanelTest, ThePreviewsShowThePhotoUnderEachEffect) {
    controller->setEdit(mEdit.get());
    Drawn drawn(controller->effectsView());
    // The photo is a neutral grey of 64: the original shows it as it is, black
    // and white keeps it neutral, sepia warms it (more red than blue).
    const int grey = drawn.at(99 + 36, 117 + 40, 0);
    EXPECT_NEAR(grey, 64, 3);
    EXPECT_NEAR(drawn.at(99 + 36, 117 + 40, 2), grey, 2);
    EXPECT_NEAR(drawn.at(10 + 36, 213 + 40, 0), drawn.at(10 + 36, 213 + 40, 2), 2);
    EXPECT_GT(drawn.at(99 + 36, 213 + 40, 0), drawn.at(99 + 36, 213 + 40, 2) + 5);
    // The other six at the levels their previews show: antique warms it; fade
    // (level 5, one stop brighter and cooler) lightens it and gives it more
    // blue than red; boost (level 3, black point 0.09) darkens it; matte and
    // vignette turn the corners white and black and leave the middle; edge
    // blur leaves an even photo as it is.
    const auto middle = [&](int x, int y, int k) { return drawn.at(size_t(x + 36), size_t(y + 40), k); };
    const auto corner = [&](int x, int y, int k) { return drawn.at(size_t(x + 4), size_t(y + 68), k); };
    EXPECT_GT(middle(188, 213, 0), middle(188, 213, 2) + 5) << "antique";
    EXPECT_GT(middle(10, 117, 0), grey + 10) << "fade";
    EXPECT_GT(middle(10, 117, 2), middle(10, 117, 0)) << "fade";
    EXPECT_LT(middle(188, 117, 0), grey - 5) << "boost";
    EXPECT_NEAR(middle(10, 21, 0), grey, 3) << "matte";
    EXPECT_GT(corner(10, 21, 0), 240) << "matte";
    EXPECT_NEAR(middle(99, 21, 0), grey, 3) << "vignette";
    EXPECT_LT(corner(99, 21, 0), 15) << "vignette";
    for (int k : {0, 1, 2}) EXPECT_NEAR(middle(188, 21, k), grey, 3) << "edge blur";
    controller->setEdit(nullptr);
    Drawn empty(controller->effectsView());
    EXPECT_EQ(empty.red(99 + 36, 117 + 40), 128);  // no photo: no preview over the grey of 0.5
}

TEST_F(EffectsPanelTest, TheWindowComesFromItsStoredFrameOrBesideTheMainWindow) {
    defaults()->setObject("{{200, 150}, {9, 327}}"_ns, "HUD_Effects"_ns);  // too narrow: ignored
    controller->showPanel();
    const NSRect v = visible();
    const NSRect f = controller->panel()->frame();
    EXPECT_DOUBLE_EQ(f.origin.x, v.origin.x);  // no main window: the left edge of the screen, centred in height
    EXPECT_DOUBLE_EQ(f.origin.y, v.origin.y + (v.size.height - f.size.height) / 2);
    EXPECT_EQ(std::string(defaults()->stringForKey("HUD_Effects"_ns)->UTF8String()),
              std::string(NSStringFromRect(f)->UTF8String()));
    EXPECT_EQ(std::string(controller->mainView()->title()->UTF8String()), "Effects");
    EXPECT_NE(controller->mainView()->closeButton(), nullptr);
    EXPECT_EQ(controller->panel()->level(), CGWindowLevelForKey(kCGFloatingWindowLevelKey));
    panel_test::expectRect(controller->effectsView()->frame(), NSMakeRect(5, 10, 270, 295));
    controller->setFullScreenMode();
    EXPECT_EQ(controller->panel()->level(), CGWindowLevelForKey(kCGMainMenuWindowLevelKey) - 1);
    controller->setNormalMode();
    controller->closePanel();
    EXPECT_FALSE(controller->panelIsVisible());

    auto again = std::make_unique<EffectsController>();
    defaults()->setObject("{{200, 150}, {280, 350}}"_ns, "HUD_Effects"_ns);
    again->showPanel();
    EXPECT_DOUBLE_EQ(again->panel()->frame().origin.x, 200);
    EXPECT_DOUBLE_EQ(again->panel()->frame().origin.y, 150);
    again->closePanel();

    // With a main window and no stored frame: at the main window's left
    // edge, centred on its height.
    defaults()->removeObjectForKey("HUD_Effects"_ns);
    auto main = makeRef<NSWindow>(NSMakeRect(300, 200, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
    main->setReleasedWhenClosed(false);
    main->makeKeyAndOrderFront(nullptr);
    ASSERT_EQ(NSApp->mainWindow(), main.get());
    auto beside = std::make_unique<EffectsController>();
    beside->showPanel();
    const NSRect b = beside->panel()->frame();
    const NSRect m = main->frame();  // the content and the title bar above it
    EXPECT_DOUBLE_EQ(m.origin.x, 300);
    EXPECT_DOUBLE_EQ(b.origin.x, 300);
    EXPECT_DOUBLE_EQ(b.origin.y, m.origin.y + (m.size.height - b.size.height) / 2);
    EXPECT_GT(m.size.height, 400) << "the title bar counts";
    beside->closePanel();
    main->close();
}

}  // namespace
