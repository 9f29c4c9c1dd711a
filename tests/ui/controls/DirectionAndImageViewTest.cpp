// The direction view's wedges and tracking, the image view's placement (by
// hand: centred, floored, scaled down only) and pixels, and the frame
// setters that redraw only on a change.
#include "ControlsTestSupport.h"

#include "ui/controls/DirectionView.h"
#include "ui/controls/ImprovedView.h"
#include "ui/controls/KRImageView.h"

using namespace controlstest;

namespace {
// The page-layout values: none 0, up 1, down 2, left 3, right 4.
Ref<DirectionView> inspectorView(Recorder *rec) {
    auto d = makeRef<DirectionView>(NSMakeRect(10, 10, 40, 40));
    d->setValueForNone(0, 1, 2, 3, 4);
    d->setTarget(rec);
    d->setAction(SEL("fire:"));
    return d;
}

// A point 12 from the centre (21, 21) at an angle.
NSPoint onWedge(double degrees, double radius = 12) {
    double a = degrees * M_PI / 180;
    return NSMakePoint(static_cast<CGFloat>(21 + radius * std::cos(a)), static_cast<CGFloat>(21 + radius * std::sin(a)));
}

KRFileImage *solidImage(size_t w, size_t h) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    auto *file = new KRFileImage();
    file->setCGImage(image);
    CGImageRelease(image);
    return file;
}
}  // namespace

using DirectionViewTest = ControlsTest;

TEST_F(DirectionViewTest, FrameGrowsByOnePointAndWedgesHaveRadius20) {
    auto rec = makeRef<Recorder>();
    auto d = inspectorView(rec.get());
    EXPECT_TRUE(NSEqualRects(d->frame(), NSMakeRect(9, 9, 42, 42)));
    struct { int value; double angle; } rows[] = {{1, 90}, {2, 270}, {3, 180}, {4, 0}, {4, 350}};
    for (auto r : rows) {
        NSBezierPath *wedge = d->_pathForDirection(r.value);
        ASSERT_NE(wedge, nullptr);
        EXPECT_TRUE(wedge->containsPoint(onWedge(r.angle))) << r.value;
        EXPECT_FALSE(wedge->containsPoint(onWedge(r.angle, 25))) << "25 from the centre: outside";
    }
    EXPECT_EQ(d->_pathForDirection(9), nullptr);
}

TEST_F(DirectionViewTest, ReleaseInsideThePressedSegmentChoosesIt) {
    auto window = makeWindow();
    auto rec = makeRef<Recorder>();
    auto d = inspectorView(rec.get());
    d->setDirection(4);
    window->contentView()->addSubview(d);
    drain();
    pressDragRelease(d.get(), onWedge(180), onWedge(180), onWedge(180));
    EXPECT_EQ(d->direction(), 3);
    EXPECT_EQ(rec->fired, 1);
    EXPECT_EQ(rec->lastSender.get(), d.get());
    pressDragRelease(d.get(), onWedge(180), onWedge(180), onWedge(180));
    EXPECT_EQ(rec->fired, 1) << "the chosen segment again: nothing";
    // Press up, drag out, release outside: unchanged.
    pressDragRelease(d.get(), onWedge(90), onWedge(0), onWedge(0));
    EXPECT_EQ(d->direction(), 3);
    EXPECT_EQ(rec->fired, 1);
    // 25 from the centre: no segment.
    pressDragRelease(d.get(), onWedge(90, 25), onWedge(90, 25), onWedge(90, 25));
    EXPECT_EQ(rec->fired, 1);
    d->disableUp();
    pressDragRelease(d.get(), onWedge(90), onWedge(90), onWedge(90));
    EXPECT_EQ(rec->fired, 1) << "a disabled segment cannot be pressed";
}

TEST_F(DirectionViewTest, StateImagesFollowThePressAndTheChoice) {
    auto rec = makeRef<Recorder>();
    auto d = inspectorView(rec.get());
    d->setDirection(1);
    EXPECT_EQ(d->_upImage(), 4) << "chosen, not graphite";
    EXPECT_EQ(d->_downImage(), 5);
    EXPECT_EQ(d->_rightImage(), 15);
    EXPECT_EQ(d->imageForIndex(1).get(), NSImage::imageNamed("DirUpNA.tiff"_ns).get());
    EXPECT_NE(d->imageForIndex(20), nullptr);
    d->setNeedsDisplay(false);
    d->enableUp();
    EXPECT_FALSE(d->needsDisplay()) << "enableUp alone does not redraw";
    d->enableAll();
    EXPECT_TRUE(d->needsDisplay());
}

TEST_F(DirectionViewTest, ImageViewPlacesByHand) {
    auto view = makeRef<KRImageView>(NSMakeRect(0, 0, 400, 300));
    struct { size_t w, h; NSRect expected; } rows[] = {
        {100, 50, NSMakeRect(150, 125, 100, 50)},
        {101, 51, NSMakeRect(149, 124, 101, 51)},
        {800, 400, NSMakeRect(0, 50, 400, 200)}};
    for (auto r : rows) {
        KRFileImage *image = solidImage(r.w, r.h);
        view->setImage(image);
        EXPECT_TRUE(NSEqualRects(view->imageRect(), r.expected)) << r.w;
    }
    view->setImage(nullptr);
    EXPECT_TRUE(NSEqualRects(view->imageRect(), NSZeroRect));
}

TEST_F(DirectionViewTest, ImageViewDrawsAHundredByFiftyAt150And125) {
    auto window = makeWindow(NSMakeRect(50, 50, 400, 300));
    window->setBackgroundColor(NSColor::whiteColor());
    auto view = makeRef<KRImageView>(NSMakeRect(0, 0, 400, 300));
    window->contentView()->addSubview(view);
    KRFileImage *image = solidImage(100, 50);
    view->setImage(image);
    drain();
    struct { CGFloat x, y; bool red; } probes[] = {
        {150.5f, 125.5f, true},  {249.5f, 174.5f, true},  {149.5f, 125.5f, false}, {250.5f, 150.5f, false},
        {200.5f, 124.5f, false}, {200.5f, 175.5f, false}, {200.5f, 150.5f, true}};
    for (auto p : probes) {
        auto px = pixel(view.get(), NSMakePoint(p.x, p.y));
        EXPECT_EQ(px[1], 255) << p.x << "," << p.y;
        EXPECT_EQ(px[2], p.red ? 0 : 255) << p.x << "," << p.y;
    }
}

TEST_F(DirectionViewTest, ImageViewKeepsTheSameImageAliveAndLocked) {
    auto view = makeRef<KRImageView>(NSMakeRect(0, 0, 40, 30));
    KRFileImage *image = solidImage(10, 10);
    image->retain();  // the test's own reference
    view->setImage(image);
    EXPECT_EQ(image->refCount(), 2);
    EXPECT_EQ(image->lockCount(), 1);
    view->setImage(image);
    EXPECT_EQ(image->refCount(), 2);
    EXPECT_EQ(image->lockCount(), 1);
    view->setImage(nullptr);
    EXPECT_EQ(image->refCount(), 1);
    EXPECT_EQ(image->lockCount(), 0);
    image->release();
    view->setNeedsDisplay(false);
    view->setDropShadow(false);
    EXPECT_FALSE(view->needsDisplay()) << "the same shadow flag does not redraw";
    view->setDropShadow(true);
    EXPECT_TRUE(view->needsDisplay());
}

TEST_F(DirectionViewTest, FrameSettersMarkTheOldAreaAndTheView) {
    auto window = makeWindow();
    auto view = makeRef<NSView>(NSMakeRect(10, 10, 50, 50));
    window->contentView()->addSubview(view);
    drain();
    window->display();
    ASSERT_FALSE(view->needsDisplay());
    improvedSetFrame(view.get(), NSMakeRect(10, 10, 50, 50), true);
    EXPECT_TRUE(NSEqualRects(view->frame(), NSMakeRect(10, 10, 50, 50)));
    improvedSetFrameOrigin(view.get(), NSMakePoint(20, 10), true);
    EXPECT_TRUE(view->needsDisplay());
    EXPECT_TRUE(window->contentView()->needsDisplay()) << "the area left behind";
}

TEST_F(DirectionViewTest, PressedImageFollowsTheMouseInAndOutOfTheWedge) {
    auto window = makeWindow();
    auto rec = makeRef<Recorder>();
    auto d = inspectorView(rec.get());
    window->contentView()->addSubview(d);
    drain();
    auto event = [&](NSEventType type, NSPoint local) {
        NSPoint base = d->convertPointToView(local, nullptr);
        return NSEvent::mouseEventWithType(type, base, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
    };
    d->mouseDown(event(NSLeftMouseDown, onWedge(90)).get());
    EXPECT_EQ(d->_upImage(), 2) << "pressed inside";
    d->mouseDragged(event(NSLeftMouseDragged, onWedge(0)).get());
    EXPECT_EQ(d->_upImage(), 0) << "dragged out: the normal image";
    EXPECT_EQ(d->_rightImage(), 15) << "the drag never switches the pressed segment";
    d->mouseDragged(event(NSLeftMouseDragged, onWedge(95)).get());
    EXPECT_EQ(d->_upImage(), 2);
    d->mouseUp(event(NSLeftMouseUp, onWedge(0)).get());
    EXPECT_EQ(d->direction(), 0);
    EXPECT_EQ(rec->fired, 0) << "released outside the pressed wedge";
    EXPECT_EQ(d->_upImage(), 0);
}
