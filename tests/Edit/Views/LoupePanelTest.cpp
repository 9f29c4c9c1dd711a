// The loupe over a real editor: its two rings in pixels without a photo and
// with the full-size photo's corner at the disc's centre, the rotation
// transform for quarter and other turns, moving the panel to a position and
// its frame changes keeping the top-left corner.
#include "Edit/Views/LoopController.h"
#include "ToolPanelTestSupport.h"

#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <array>
#include <cmath>

namespace {

using panel_test::ToolPanelTest;

class LoupePanelTest : public ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        loupe = std::make_unique<LoopController>();
        loupe->initialize();
    }
    void TearDown() override {
        loupe.reset();
        ToolPanelTest::TearDown();
    }
    std::unique_ptr<LoopController> loupe;
};

// The view drawn into a clear bitmap of its size; A, R, G, B at x, y from the bottom.
struct Drawn {
    explicit Drawn(NSView *view) : w(size_t(std::ceil(view->bounds().size.width))), h(w) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        port = CGBitmapContextCreate(nullptr, w, h, 8, 0, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(space);
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(port, false));
        view->drawRect(view->bounds());
        NSGraphicsContext::setCurrentContext(nullptr);
        image = CGBitmapContextCreateImage(port);
    }
    ~Drawn() {
        CGImageRelease(image);
        CGContextRelease(port);
    }
    std::array<int, 4> at(CGFloat x, CGFloat y) const {
        uint8_t p[4] = {};
        KRImageGetPixelARGB(image, size_t(x), h - 1 - size_t(y), p);
        return {p[0], p[1], p[2], p[3]};
    }
    size_t w, h;
    CGContextRef port = nullptr;
    CGImageRef image = nullptr;
};

void expectPixel(std::array<int, 4> got, int alpha, int grey) {
    EXPECT_NEAR(got[0], alpha, 1);
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(got[size_t(i)], grey, 1);
}

constexpr CGFloat V = 324.7645f, S = 128, D = 256;
// Centres of the small ring (top left) and of the large disc (bottom right).
constexpr NSPoint kSmall{S / 2, V - S / 2}, kLarge{V - D / 2, D / 2};

TEST_F(LoupePanelTest, WithoutAPhotoTheDiscIsBlackInsideItsRimAndTheSmallRingClear) {
    LoopView *view = loupe->loopView();
    EXPECT_FLOAT_EQ(float(view->frame().size.width), 324.7645f);
    Drawn d(view);
    expectPixel(d.at(kSmall.x, kSmall.y), 0, 0);            // the small ring's clear centre
    expectPixel(d.at(kSmall.x - 61.5, kSmall.y), 255, 51);  // its 5-point rim, grey 0.2
    expectPixel(d.at(kLarge.x, kLarge.y), 255, 0);          // the disc: black
    expectPixel(d.at(kLarge.x - 125.5, kLarge.y), 255, 51); // the disc's rim
    expectPixel(d.at(V - 3, V - 3), 0, 0);                  // outside both rings
}

TEST_F(LoupePanelTest, AtTheOriginThePhotosCornerIsAtTheDiscsCentre) {
    KRPhotoInfo *photo = showPhoto(7, 60, 40);
    KRImage *full = edit_test::greyImage(600, 400, 200);
    mImages.push_back(full);
    mEdit->currentPhotoDidFinishLoadingFullResImage(photo, full);
    loupe->setEdit(mEdit.get());
    LoopView *view = loupe->loopView();
    ASSERT_NE(view->filteredImage(), nullptr);
    Drawn d(view);
    panel_test::expectRect(view->currentRect(), NSMakeRect(-128, -128, 256, 256));
    expectPixel(d.at(kLarge.x + 20, kLarge.y + 20), 255, 200);  // the photo
    expectPixel(d.at(kLarge.x - 20, kLarge.y - 20), 255, 51);   // off the photo: the dark grey stays
    expectPixel(d.at(kLarge.x - 20, kLarge.y + 20), 255, 51);
}

TEST_F(LoupePanelTest, TheRotationTransformTurnsTheImageIntoPositiveCoordinates) {
    struct Case {
        CGFloat degrees, w, h;
        NSPoint from, to;  // a corner of the 300 x 200 image and where it lands
    };
    const Case cases[] = {
        {90, 200, 300, {0, 0}, {200, 0}},      {90, 200, 300, {300, 0}, {200, 300}},
        {-90, 200, 300, {300, 0}, {0, 0}},     {-90, 200, 300, {0, 200}, {200, 300}},
        {270, 200, 300, {0, 0}, {0, 300}},     {-270, 200, 300, {0, 0}, {200, 0}},
        {180, 300, 200, {0, 0}, {300, 200}},   {180, 300, 200, {300, 200}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        CGFloat w = 300, h = 200;
        Ref<NSAffineTransform> t = LoopView::transformForImageRotation(c.degrees, w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        const NSPoint p = t->transformPoint(c.from);
        EXPECT_NEAR(p.x, c.to.x, 1e-3);  // the transform is kept in single precision
        EXPECT_NEAR(p.y, c.to.y, 1e-3);
    }
}

TEST_F(LoupePanelTest, APositionPutsTheSmallRingsCentreThere) {
    loupe->showPanel();
    loupe->updatePosition(NSMakePoint(500, 450));
    EXPECT_EQ(loupe->position().x, 500);
    const NSRect f = loupe->panel()->frame();
    EXPECT_DOUBLE_EQ(f.origin.x + S / 2, 500);
    EXPECT_NEAR(f.origin.y + V - S / 2, 450, 1e-4);
    loupe->updatePosition(NSMakePoint(NAN, 10));  // not a place: nothing moves
    EXPECT_EQ(loupe->position().x, 500);
    EXPECT_DOUBLE_EQ(loupe->panel()->frame().origin.x, f.origin.x);
    // Without a laid-out photo the disc keeps the image origin.
    EXPECT_EQ(loupe->loopView()->fractionalLocation().x, 0);
}

// The close box saves the window's frame under its own title and closes it.
TEST_F(LoupePanelTest, TheCloseBoxSavesTheFrameUnderTheWindowsTitle) {
    loupe->showPanel();
    loupe->panel()->setFrameOrigin(NSMakePoint(120, 80));
    loupe->panel()->setTitle("Loupe"_ns);
    loupe->closeHUD(nullptr);
    EXPECT_FALSE(loupe->panelIsVisible());
    Ref<NSString> titled = defaults()->stringForKey("NSWindow Frame Loupe"_ns);
    ASSERT_TRUE(titled);
    EXPECT_EQ(kr::toStdString(titled).rfind("120 80 ", 0), 0u) << kr::toStdString(titled);
}

TEST_F(LoupePanelTest, ANewFrameKeepsTheTopLeftCornerAndClosingRemembersIt) {
    loupe->showPanel();
    const NSRect before = loupe->panel()->frame();
    loupe->setFrame(NSMakeRect(0, 0, 200, 100));
    const NSRect after = loupe->panel()->frame();
    EXPECT_DOUBLE_EQ(after.origin.x, before.origin.x);
    EXPECT_DOUBLE_EQ(NSMaxY(after), NSMaxY(before));
    EXPECT_DOUBLE_EQ(after.size.width, 200);
    loupe->closePanel();
    EXPECT_FALSE(loupe->panelIsVisible());
    const NSRect saved = NSRectFromString(defaults()->stringForKey("HUD_Loop"_ns));
    EXPECT_NEAR(saved.origin.x, after.origin.x, 1e-3);
    EXPECT_NEAR(saved.origin.y, after.origin.y, 1e-3);
    EXPECT_NEAR(saved.size.width, after.size.width, 1e-3);
    EXPECT_EQ(loupe->windowLevel(), 23);
}

}  // namespace
