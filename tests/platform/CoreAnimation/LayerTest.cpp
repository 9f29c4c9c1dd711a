// Layers: geometry, composition in software, implicit actions, basic
// animations and transitions timed by the fake clock.
#include "platform/CoreAnimation/CoreAnimation.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

CGColorRef rgb(CGFloat r, CGFloat g, CGFloat b, CGFloat a = 1) { return CGColorCreateGenericRGB(r, g, b, a); }

// A layer of the size with a solid colour.
Ref<CALayer> solidLayer(CGRect frame, CGFloat r, CGFloat g, CGFloat b) {
    auto layer = CALayer::layer();
    layer->setFrame(frame);
    CGColorRef c = rgb(r, g, b);
    layer->setBackgroundColor(c);
    CGColorRelease(c);
    return layer;
}

// Renders the root (white background) into a new w×h image.
CGImageRef render(CALayer *root, size_t w = 40, size_t h = 20) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, 0, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    root->renderInContext(c);
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    return image;
}

// R, G, B at x from the left, y from the bottom.
std::array<int, 3> rgbAt(CGImageRef image, size_t x, size_t yUp) {
    uint8_t p[4] = {};
    KRImageGetPixelARGB(image, x, CGImageGetHeight(image) - 1 - yUp, p);
    return {p[1], p[2], p[3]};
}

void expectNear(std::array<int, 3> got, std::array<int, 3> want, int tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

// A root 40×20 with one 20×20 red layer on its left half, drawn once so
// that later changes animate.
struct Scene {
    Ref<CALayer> root = CALayer::layer();
    Ref<CALayer> red = solidLayer(CGRectMake(0, 0, 20, 20), 1, 0, 0);
    Scene() {
        root->setFrame(CGRectMake(0, 0, 40, 20));
        root->addSublayer(red);
        CGImageRelease(render(root.get()));
    }
};

class Recorder : public NSObject, public CAAnimationDelegate {
public:
    void animationDidStart(CAAnimation *) override { ++starts; }
    void animationDidStop(CAAnimation *, bool finished) override {
        stops.push_back(finished);
        if (onStop) onStop();
    }
    int starts = 0;
    std::vector<bool> stops;
    std::function<void()> onStop;
};

// Runs the main run loop (the fake clock jumps timer to timer) until `done`
// or the fake time passes `seconds`.
void runFor(KRScopedFakeClock &clock, NSTimeInterval seconds, const std::function<bool()> &done = {}) {
    NSTimeInterval end = clock.now() + seconds;
    while (clock.now() < end && !(done && done()))
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, end);
}

}  // namespace

TEST(LayerTest, FrameFollowsPositionAnchorAndBounds) {
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(layer->position(), CGPointMake(60, 45));
    EXPECT_EQ(layer->bounds(), CGRectMake(0, 0, 100, 50));
    layer->setAnchorPoint(CGPointMake(0, 0));
    EXPECT_EQ(layer->frame(), CGRectMake(60, 45, 100, 50));
    EXPECT_TRUE(layer->valueForKey(NSSTR("frame"))->isEqual(NSValue::valueWithRect(CGRectMake(60, 45, 100, 50))));
}

TEST(LayerTest, HalfOpaqueRedOverWhite) {
    Scene s;
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    s.red->setOpacity(0.5f);
    CATransaction::commit();
    CGImageRef image = render(s.root.get());
    expectNear(rgbAt(image, 10, 10), {255, 128, 128}, 1);
    expectNear(rgbAt(image, 30, 10), {255, 255, 255}, 0);
    CGImageRelease(image);
}

TEST(LayerTest, SublayersDrawByZPositionThenOrderAndClipWhenMasking) {
    auto root = CALayer::layer();
    root->setFrame(CGRectMake(0, 0, 40, 20));
    auto low = solidLayer(CGRectMake(0, 0, 20, 20), 0, 0, 1);
    auto high = solidLayer(CGRectMake(0, 0, 20, 20), 0, 1, 0);
    high->setZPosition(1);
    root->addSublayer(high);
    root->addSublayer(low);  // later in order, but lower in z
    auto inner = solidLayer(CGRectMake(-10, 0, 30, 20), 1, 0, 0);
    auto clip = CALayer::layer();
    clip->setFrame(CGRectMake(20, 0, 20, 20));
    clip->setMasksToBounds(true);
    clip->addSublayer(inner);
    root->addSublayer(clip);
    CGImageRef image = render(root.get(), 60, 20);
    expectNear(rgbAt(image, 5, 5), {0, 255, 0}, 0);
    expectNear(rgbAt(image, 25, 5), {255, 0, 0}, 0);
    expectNear(rgbAt(image, 45, 5), {255, 255, 255}, 0);  // the red layer's right part is clipped
    CGImageRelease(image);
}

TEST(LayerTest, LinearOpacityAnimationPresentsOnTheClock) {
    KRScopedFakeClock clock;
    Scene s;
    auto fade = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
    fade->setFromValue(NSNumber::numberWithFloat(0));
    fade->setToValue(NSNumber::numberWithFloat(1));
    fade->setDuration(1);
    fade->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    s.red->addAnimation(fade, NSSTR("fade"));
    clock.clock().advance(0.25);
    EXPECT_FLOAT_EQ(s.red->presentationLayer()->opacity(), 0.25f);
    EXPECT_FLOAT_EQ(s.red->opacity(), 1.0f);
    CGImageRef image = render(s.root.get());
    expectNear(rgbAt(image, 10, 10), {255, 191, 191}, 1);  // 0.25 red over white
    CGImageRelease(image);
    clock.clock().advance(1);
    EXPECT_FLOAT_EQ(s.red->presentationLayer()->opacity(), 1.0f);
}

TEST(LayerTest, ImplicitActionAnimatesUnlessDisabled) {
    struct Case {
        bool disabled;
        float presentedAtStart;
        bool animating;
    };
    for (Case c : {Case{false, 1.0f, true}, Case{true, 0.2f, false}}) {
        KRScopedFakeClock clock;
        Scene s;
        CATransaction::begin();
        CATransaction::setDisableActions(c.disabled);
        CATransaction::setAnimationDuration(0.5);
        s.red->setOpacity(0.2f);
        CATransaction::commit();
        EXPECT_FLOAT_EQ(s.red->opacity(), 0.2f);
        EXPECT_FLOAT_EQ(s.red->presentationLayer()->opacity(), c.presentedAtStart) << c.disabled;
        EXPECT_EQ(s.red->animationForKey(NSSTR("opacity")) != nullptr, c.animating);
        clock.clock().advance(0.25);
        float halfway = c.disabled ? 0.2f : 0.6f;
        EXPECT_NEAR(s.red->presentationLayer()->opacity(), halfway, 1e-5) << c.disabled;
    }
}

TEST(LayerTest, ANewLayerDoesNotAnimateItsSetUp) {
    auto layer = CALayer::layer();
    layer->setOpacity(0.3f);
    layer->setPosition(CGPointMake(5, 5));
    EXPECT_EQ(layer->animationKeys(), nullptr);
}

// Before its first drawing a layer has no presented value to animate from,
// but a delegate's animation that names its own start runs, and the
// animation's delegate hears of its start and its stop.
TEST(LayerTest, ANewLayerRunsOnlyADelegatesAnimationWithItsOwnStart) {
    class Supplier : public NSObject, public CALayerDelegate {
    public:
        id actionForLayer(CALayer *, const Ref<NSString> &key) override {
            auto move = CABasicAnimation::animationWithKeyPath(key);
            if (from) move->setFromValue(NSValue::valueWithPoint(CGPointMake(0, 0)));
            move->setDuration(0.5);
            move->setDelegate(recorder);
            return move;
        }
        bool from = false;
        Ref<Recorder> recorder = makeRef<Recorder>();
    };
    for (bool from : {true, false}) {
        KRScopedFakeClock clock;
        auto layer = CALayer::layer();
        auto supplier = makeRef<Supplier>();
        supplier->from = from;
        layer->setDelegate(supplier.get());
        layer->setPosition(CGPointMake(20, 10));
        EXPECT_EQ(layer->animationForKey(NSSTR("position")) != nullptr, from) << from;
        clock.clock().advance(0.25);
        EXPECT_EQ(layer->presentationLayer()->position(), from ? CGPointMake(10, 5) : CGPointMake(20, 10)) << from;
        runFor(clock, 2, [&] { return !supplier->recorder->stops.empty(); });
        EXPECT_EQ(supplier->recorder->starts, from ? 1 : 0) << from;
        EXPECT_EQ(supplier->recorder->stops.size(), from ? 1u : 0u) << from;
    }
}

TEST(LayerTest, DelegateDecidesTheAction) {
    class Decider : public NSObject, public CALayerDelegate {
    public:
        id actionForLayer(CALayer *, const Ref<NSString> &key) override {
            if (key->isEqualToString(NSSTR("opacity"))) return NSNull::null();
            return nullptr;
        }
    };
    KRScopedFakeClock clock;
    Scene s;
    auto decider = makeRef<Decider>();
    s.red->setDelegate(decider.get());
    s.red->setOpacity(0.5f);
    s.red->setPosition(CGPointMake(30, 10));
    EXPECT_EQ(s.red->animationForKey(NSSTR("opacity")), nullptr);
    EXPECT_NE(s.red->animationForKey(NSSTR("position")), nullptr);
    EXPECT_EQ(s.red->presentationLayer()->position(), CGPointMake(10, 10));
}

TEST(LayerTest, AnimationEndsOnTheRunLoopAndTellsItsDelegate) {
    KRScopedFakeClock clock;
    Scene s;
    auto recorder = makeRef<Recorder>();
    auto move = CABasicAnimation::animationWithKeyPath(NSSTR("position"));
    move->setToValue(NSValue::valueWithPoint(CGPointMake(30, 10)));
    move->setDuration(0.5);
    move->setDelegate(recorder);
    s.red->addAnimation(move, NSSTR("move"));
    runFor(clock, 2, [&] { return !recorder->stops.empty(); });
    EXPECT_EQ(recorder->starts, 1);
    ASSERT_EQ(recorder->stops.size(), 1u);
    EXPECT_TRUE(recorder->stops[0]);
    EXPECT_EQ(s.red->animationKeys(), nullptr);

    // Removed before its end: stopped, not finished.
    s.red->addAnimation(move, NSSTR("move"));
    s.red->removeAnimationForKey(NSSTR("move"));
    ASSERT_EQ(recorder->stops.size(), 2u);
    EXPECT_FALSE(recorder->stops[1]);
}

TEST(LayerTest, LayerRemovedAndReleasedInItsAnimationsCompletion) {
    KRScopedFakeClock clock;
    auto root = CALayer::layer();
    auto recorder = makeRef<Recorder>();
    {
        auto doomed = solidLayer(CGRectMake(0, 0, 10, 10), 0, 0, 1);
        root->addSublayer(doomed);
        CGImageRelease(render(root.get()));
        CALayer *raw = doomed.get();
        recorder->onStop = [raw] { raw->removeFromSuperlayer(); };
        auto fade = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
        fade->setFromValue(NSNumber::numberWithFloat(0));
        fade->setDuration(0.1);
        fade->setDelegate(recorder);
        doomed->addAnimation(fade, nullptr);
    }  // the root holds the only reference now
    runFor(clock, 1, [&] { return !recorder->stops.empty(); });
    ASSERT_EQ(recorder->stops.size(), 1u);
    EXPECT_EQ(root->sublayers(), nullptr);
    runFor(clock, 0.1);  // later ticks meet no freed layer
}

TEST(LayerTest, FadeAndPushTransitionsMixTheOldAndNewPictures) {
    struct Case {
        NSStringConstant type;
        NSStringConstant subtype;
        size_t x;
        std::array<int, 3> want;
    };
    const Case cases[] = {
        // Half way: blue at 0.5 over red at 0.5 over white.
        {kCATransitionFade, kCATransitionFromLeft, 10, {128, 64, 191}},
        // Push from the right: the old picture's right half on the left, the
        // new picture's left half on the right.
        {kCATransitionPush, kCATransitionFromRight, 5, {255, 0, 0}},
        {kCATransitionPush, kCATransitionFromRight, 15, {0, 0, 255}},
    };
    for (const Case &c : cases) {
        KRScopedFakeClock clock;
        Scene s;
        auto transition = CATransition::animation();
        transition->setType(c.type);
        transition->setSubtype(c.subtype);
        transition->setDuration(1);
        s.red->addAnimation(transition, NSSTR("swap"));
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        CGColorRef blue = rgb(0, 0, 1);
        s.red->setBackgroundColor(blue);
        CGColorRelease(blue);
        CATransaction::commit();
        clock.clock().advance(0.5);
        CGImageRef image = render(s.root.get());
        expectNear(rgbAt(image, c.x, 10), c.want, 2);
        CGImageRelease(image);
    }
}

TEST(LayerTest, ContentsChangeFadesByDefault) {
    KRScopedFakeClock clock;
    Scene s;
    s.red->setContents(NSNumber::numberWithInt(1));  // any object
    auto fade = kr_cast<CATransition>(s.red->animationForKey(NSSTR("contents")));
    ASSERT_TRUE(fade);
    EXPECT_TRUE(fade->type()->isEqualToString(kCATransitionFade));
}

TEST(LayerTest, TimingFunctionsPaceTheProgress) {
    auto linear = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    auto easeInOut = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    auto easeIn = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    EXPECT_NEAR(linear->valueAtTime(0.3), 0.3, 1e-6);
    EXPECT_NEAR(easeInOut->valueAtTime(0.5), 0.5, 1e-6);  // symmetric curve
    EXPECT_LT(easeIn->valueAtTime(0.25), 0.25);          // starts slowly
    EXPECT_NEAR(easeIn->valueAtTime(1), 1, 1e-6);
    EXPECT_NEAR(easeIn->valueAtTime(0), 0, 1e-6);
}

TEST(LayerTest, ValuesInterpolateComponentByComponent) {
    id a = NSValue::valueWithRect(CGRectMake(0, 0, 10, 20));
    id b = NSValue::valueWithRect(CGRectMake(10, 0, 30, 20));
    EXPECT_EQ(kr_cast<NSValue>(KRInterpolateValues(a, b, 0.5))->rectValue(), CGRectMake(5, 0, 20, 20));
    auto t = KRCATransform3DValue(kr_cast<NSValue>(KRInterpolateValues(
                                       KRValueWithCATransform3D(CATransform3DIdentity),
                                       KRValueWithCATransform3D(CATransform3DMakeScale(3, 3, 1)), 0.5))
                                       .get());
    EXPECT_FLOAT_EQ(t.m11, 2);
    EXPECT_EQ(kr_cast<NSValue>(KRAddValues(NSValue::valueWithPoint(CGPointMake(1, 2)),
                                           NSValue::valueWithPoint(CGPointMake(3, 4))))
                  ->pointValue(),
              CGPointMake(4, 6));
    EXPECT_EQ(KRAddValues(NSNumber::numberWithInt(1), NSValue::valueWithPoint(CGPointMake(3, 4))), nullptr);
}

TEST(LayerTest, TextLayerDrawsItsStringInTheForegroundColour) {
    auto text = CATextLayer::layer();
    text->setFrame(CGRectMake(0, 0, 120, 40));
    text->setString(NSSTR("Hello"));
    text->setFontSize(24);
    CGColorRef black = rgb(0, 0, 0);
    text->setForegroundColor(black);
    CGColorRelease(black);
    CGImageRef image = render(text.get(), 120, 40);
    int dark = 0;
    for (size_t y = 0; y < 40; ++y)
        for (size_t x = 0; x < 120; ++x) dark += rgbAt(image, x, y)[0] < 128;
    EXPECT_GT(dark, 40);
    CGImageRelease(image);
    EXPECT_TRUE(text->attributedString()->string()->isEqualToString(NSSTR("Hello")));
}

TEST(LayerTest, ScrollLayerShowsTheAskedPart) {
    auto scroll = CAScrollLayer::layer();
    scroll->setFrame(CGRectMake(0, 0, 100, 50));
    scroll->scrollToPoint(CGPointMake(30, 40));
    EXPECT_EQ(scroll->bounds().origin, CGPointMake(30, 40));
    scroll->setScrollMode(kCAScrollHorizontally);
    scroll->scrollToPoint(CGPointMake(0, 0));
    EXPECT_EQ(scroll->bounds().origin, CGPointMake(0, 40));
    scroll->setScrollMode(kCAScrollBoth);
    scroll->scrollToRect(CGRectMake(150, 40, 20, 10));  // right of the view: its right edge at the bounds' right
    EXPECT_EQ(scroll->bounds().origin, CGPointMake(70, 40));
}

TEST(LayerTest, ArbitraryKeysAreKeptOnTheLayer) {
    auto layer = CALayer::layer();
    layer->setValue(NSNumber::numberWithInt(7), NSSTR("cellIndex"));
    EXPECT_EQ(kr_cast<NSNumber>(layer->valueForKey(NSSTR("cellIndex")))->intValue(), 7);
    layer->setValue(NSNumber::numberWithFloat(0.5f), NSSTR("opacity"));
    EXPECT_FLOAT_EQ(layer->opacity(), 0.5f);
}

TEST(LayerTest, PointsAndRectsConvertBetweenLayersOfOneTree) {
    // Expected values worked out by hand from positions, anchors and bounds origins.
    auto root = CALayer::layer(), child = CALayer::layer(), grandchild = CALayer::layer(), sibling = CALayer::layer();
    root->setBounds(CGRectMake(0, 0, 400, 300));
    child->setBounds(CGRectMake(10, 20, 100, 50));
    child->setPosition(CGPointMake(100, 100));
    grandchild->setAnchorPoint(CGPointZero);
    grandchild->setBounds(CGRectMake(0, 0, 20, 10));
    grandchild->setPosition(CGPointMake(60, 45));
    sibling->setFrame(CGRectMake(300, 200, 50, 50));
    root->addSublayer(child);
    child->addSublayer(grandchild);
    root->addSublayer(sibling);
    auto near = [](CGPoint a, CGPoint b) { return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3; };
    EXPECT_TRUE(near(root->convertPoint(CGPointMake(10, 20), child.get()), CGPointMake(50, 75)));
    EXPECT_TRUE(near(grandchild->convertPointToLayer(CGPointZero, root.get()), CGPointMake(100, 100)));
    EXPECT_TRUE(near(grandchild->convertPointToLayer(CGPointZero, nullptr), CGPointMake(100, 100))) << "nil: the root";
    EXPECT_TRUE(near(grandchild->convertPoint(CGPointMake(100, 100), nullptr), CGPointZero));
    EXPECT_TRUE(near(sibling->convertPoint(CGPointMake(60, 45), child.get()), CGPointMake(-200, -100)));
    EXPECT_TRUE(CGRectEqualToRect(grandchild->convertRectToLayer(grandchild->bounds(), root.get()),
                                  CGRectMake(100, 100, 20, 10)));
    // A quarter turn of the child about its anchor point.
    child->setAffineTransform(CGAffineTransformMakeRotation(M_PI / 2));
    EXPECT_TRUE(near(root->convertPoint(CGPointMake(110, 45), child.get()), CGPointMake(100, 150)));
    CGRect box = root->convertRect(CGRectMake(0, 0, 20, 10), grandchild.get());
    EXPECT_NEAR(box.origin.x, 90, 1e-3);
    EXPECT_NEAR(box.origin.y, 100, 1e-3);
    EXPECT_NEAR(box.size.width, 10, 1e-3);
    EXPECT_NEAR(box.size.height, 20, 1e-3);
    CGRect back = grandchild->convertRect(box, root.get());
    EXPECT_NEAR(back.size.width, 20, 1e-3) << "and back";
    EXPECT_NEAR(back.size.height, 10, 1e-3);
}

// A red 20×20 layer at (20, 20) of a white 60×60 root, casting its shadow
// (black unless given) by an offset of (10, -10): right and down, y up. The
// shadow covers (30..50, 10..30) less what the layer covers; with a blur of
// 3 its middle is still dark and a pixel 7 points away from its corner is
// untouched. Without opacity there is none.
TEST(LayerTest, AShadowFallsUnderTheLayerByItsOffsetBlurAndOpacity) {
    struct Case {
        float opacity;
        CGFloat radius;
        bool grey;
        std::array<int, 3> inShadow;  // at (45, 15)
        int tolerance;
    } cases[] = {
        {0, 0, false, {255, 255, 255}, 0},  // the default: no shadow
        {1, 0, false, {0, 0, 0}, 0},
        {0.5f, 0, false, {128, 128, 128}, 1},
        {1, 0, true, {191, 191, 191}, 1},  // grey 0.75
        {1, 3, false, {0, 0, 0}, 24},
    };
    for (const Case &c : cases) {
        auto root = CALayer::layer();
        root->setFrame(CGRectMake(0, 0, 60, 60));
        auto red = solidLayer(CGRectMake(20, 20, 20, 20), 1, 0, 0);
        EXPECT_EQ(red->shadowOpacity(), 0);
        EXPECT_EQ(CGColorGetAlpha(red->shadowColor()), 1);
        if (c.grey) {
            CGColorRef grey = CGColorCreateGenericGray(0.75, 1);
            red->setShadowColor(grey);
            CGColorRelease(grey);
        }
        red->setShadowOffset(CGSizeMake(10, -10));
        red->setShadowRadius(c.radius);
        red->setShadowOpacity(c.opacity);
        root->addSublayer(red);
        CGImageRef image = render(root.get(), 60, 60);
        SCOPED_TRACE(testing::Message() << "opacity " << c.opacity << " radius " << c.radius << " grey " << c.grey);
        expectNear(rgbAt(image, 45, 15), c.inShadow, c.tolerance);
        expectNear(rgbAt(image, 35, 25), {255, 0, 0}, 0);  // the layer over its own shadow
        expectNear(rgbAt(image, 45, 35), {255, 255, 255}, 0);  // above the shadow
        expectNear(rgbAt(image, 15, 15), {255, 255, 255}, 0);  // left of it
        expectNear(rgbAt(image, 57, 3), {255, 255, 255}, 0);  // 7 points off its corner
        CGImageRelease(image);
    }
}
