// Layer helpers: hit tests and name lookups over sublayers, typed values
// under any key, the base layer's shared colours, and its implicit actions:
// contents at once and default animations normally; linear animations from
// the values just set, over the transaction's duration with its stored
// delegate, while setting initial geometry.
#include "ui/hud/layers/KRBaseLayer.h"
#include "ui/hud/layers/LayerAdditions.h"

#include "HUDTestSupport.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSValue.h"

#include <cstring>

using namespace hudtest;

namespace {

class LayerTestDelegate : public NSObject, public CAAnimationDelegate {
public:
    void animationDidStart(CAAnimation *) override { ++starts; }
    void animationDidStop(CAAnimation *, bool finished) override { stops.push_back(finished); }
    int starts = 0;
    std::vector<bool> stops;
};

Ref<CALayer> layerAt(CGRect frame, const char *name = nullptr) {
    auto l = CALayer::layer();
    l->setFrame(frame);
    if (name) l->setName(NSString::stringWithUTF8String(name));
    return l;
}

// Draws the layer once, so that later changes ask for actions.
void renderOnce(CALayer *layer) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, 8, 8, 8, 32, space, kCGImageAlphaPremultipliedFirst);
    layer->renderInContext(c);
    CGContextRelease(c);
    CGColorSpaceRelease(space);
}

std::vector<std::string> names(const Ref<NSArray> &layers) {
    std::vector<std::string> out;
    for (NSUInteger i = 0; i < layers->count(); ++i)
        out.push_back(kr_cast<CALayer>(layers->objectAtIndex(i))->name()->UTF8String());
    return out;
}

using LayerHelpersTest = ScreenTest;

}  // namespace

TEST_F(LayerHelpersTest, HitTestsOverSublayerFrames) {
    auto root = layerAt(CGRectMake(0, 0, 200, 200), "root");
    root->addSublayer(layerAt(CGRectMake(0, 0, 10, 10), "a"));
    root->addSublayer(layerAt(CGRectMake(5, 5, 20, 20), "b"));
    root->addSublayer(layerAt(CGRectMake(100, 100, 10, 10), "c"));
    EXPECT_EQ(names(sublayersNearPoint(*root, CGPointMake(14, 5), 5)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names(sublayersNearPoint(*root, CGPointMake(16, 5), 5)), (std::vector<std::string>{"b"}));
    EXPECT_EQ(names(sublayersNearPoint(*root, CGPointMake(31, 5), 5)), (std::vector<std::string>{}));
    EXPECT_EQ(names(sublayersUnderPoint(*root, CGPointMake(7, 7))), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(sublayerUnderPoint(*root, CGPointMake(7, 7))->name()->isEqual("a"_ns));
    EXPECT_EQ(sublayerUnderPoint(*root, CGPointMake(50, 50)), nullptr);
    EXPECT_EQ(names(sublayersUnderRect(*root, CGRectMake(20, 20, 90, 90))), (std::vector<std::string>{"b", "c"}));
}

TEST_F(LayerHelpersTest, LookupsByName) {
    auto root = layerAt(CGRectMake(0, 0, 200, 200), "root");
    auto middle = layerAt(CGRectMake(0, 0, 50, 50), "middle");
    auto leaf = layerAt(CGRectMake(0, 0, 5, 5), "leaf");
    root->addSublayer(middle);
    root->addSublayer(layerAt(CGRectMake(0, 0, 5, 5), "middle"));
    middle->addSublayer(leaf);
    EXPECT_EQ(sublayerNamed(*root, "middle"_ns), middle);  // the first so named
    EXPECT_EQ(sublayerNamed(*root, "nobody"_ns), nullptr);
    EXPECT_EQ(sublayerNamed(*root, "leaf"_ns), nullptr);  // sublayers only
    EXPECT_EQ(superlayerNamed(*leaf, "leaf"_ns), leaf.get());
    EXPECT_EQ(superlayerNamed(*leaf, "root"_ns), root.get());
    EXPECT_EQ(superlayerNamed(*leaf, "nobody"_ns), nullptr);
}

TEST_F(LayerHelpersTest, TypedValuesUnderAnyKey) {
    auto l = CALayer::layer();
    setFloat(*l, 2.5f, "f"_ns);
    setInt(*l, -7, "i"_ns);
    setBool(*l, true, "b"_ns);
    setPoint(*l, CGPointMake(3, 4), "p"_ns);
    setRect(*l, CGRectMake(1, 2, 3, 4), "r"_ns);
    auto colour = NSColor::colorWithCalibratedWhite(0.5, 1);
    setColor(*l, colour, "c"_ns);
    CATransform3D t = CATransform3DMakeTranslation(5, 6, 7);
    setTransform(*l, t, "t"_ns);
    EXPECT_EQ(floatForKey(*l, "f"_ns), 2.5f);
    EXPECT_EQ(intForKey(*l, "i"_ns), -7);
    EXPECT_TRUE(boolForKey(*l, "b"_ns));
    EXPECT_EQ(pointForKey(*l, "p"_ns).y, 4);
    EXPECT_TRUE(sameRect(rectForKey(*l, "r"_ns), NSMakeRect(1, 2, 3, 4)));
    EXPECT_EQ(colorForKey(*l, "c"_ns), colour);
    EXPECT_EQ(imageForKey(*l, "c"_ns), nullptr);  // not an image
    EXPECT_TRUE(CATransform3DEqualToTransform(transformForKey(*l, "t"_ns), t));
    auto *boxed = kr_cast<NSValue>(l->valueForKey("t"_ns).get());
    ASSERT_NE(boxed, nullptr);
    EXPECT_STREQ(boxed->objCType(), "{CATransform3D=ffffffffffffffff}");
    // Missing keys read as zero.
    EXPECT_EQ(intForKey(*l, "none"_ns), 0);
    EXPECT_TRUE(CATransform3DIsIdentity(transformForKey(*l, "none"_ns)));
}

TEST_F(LayerHelpersTest, SharedColoursInTheGenericRGBSpace) {
    struct Case {
        CGColorRef colour;
        CGFloat r, g, b, a;
    } cases[] = {{KRBaseLayer::clear(), 0, 0, 0, 0},
                 {KRBaseLayer::black(), 0, 0, 0, 1},
                 {KRBaseLayer::red(), 1, 0, 0, 1},
                 {KRBaseLayer::blue(), 0, 1, 0, 1}};  // opaque green, as named
    for (const Case &c : cases) {
        const CGFloat *v = CGColorGetComponents(c.colour);
        EXPECT_EQ(CGColorGetNumberOfComponents(c.colour), 4u);
        EXPECT_EQ(v[0], c.r);
        EXPECT_EQ(v[1], c.g);
        EXPECT_EQ(v[2], c.b);
        EXPECT_EQ(v[3], c.a);
    }
    EXPECT_EQ(KRBaseLayer::black(), KRBaseLayer::black());
    EXPECT_EQ(KRBaseLayer::genericRGBSpace(), KRBaseLayer::genericRGBSpace());
}

TEST_F(LayerHelpersTest, NormallyContentsShowAtOnceAndMovesKeepTheDefaultAnimation) {
    auto owner = makeRef<KRBaseLayer>();
    auto l = layerAt(CGRectMake(0, 0, 10, 10));
    l->setDelegate(owner.get());
    renderOnce(l.get());
    l->setContents(NSImage::imageWithSize(NSMakeSize(4, 4)));
    EXPECT_EQ(l->animationForKey("contents"_ns), nullptr);
    l->setPosition(CGPointMake(40, 0));
    auto move = kr_cast<CABasicAnimation>(l->animationForKey("position"_ns));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->duration(), 0);  // the transaction's duration when added
}

TEST_F(LayerHelpersTest, InitialGeometryMovesAnimateLinearlyFromTheValueJustSet) {
    auto owner = makeRef<KRBaseLayer>();
    auto delegate = makeRef<LayerTestDelegate>();
    auto l = layerAt(CGRectMake(-5, -5, 10, 10));  // position (0, 0)
    l->setDelegate(owner.get());
    renderOnce(l.get());
    owner->beginSettingInitialGeometry();
    CATransaction::begin();
    CATransaction::setAnimationDuration(0.5);
    CATransaction::setValue(delegate, KRAnimationDelegateKey);
    l->setPosition(CGPointMake(100, 0));
    l->setContents(NSImage::imageWithSize(NSMakeSize(4, 4)));
    CATransaction::commit();
    owner->endSettingInitialGeometry();

    auto move = kr_cast<CABasicAnimation>(l->animationForKey("position"_ns));
    ASSERT_NE(move, nullptr);
    EXPECT_FLOAT_EQ(move->duration(), 0.5);
    EXPECT_EQ(move->delegate(), delegate);
    EXPECT_EQ(kr_cast<NSValue>(move->fromValue())->pointValue().x, 0);
    EXPECT_EQ(move->toValue(), nullptr);
    EXPECT_EQ(move->timingFunction(), nullptr);
    EXPECT_NE(l->animationForKey("contents"_ns), nullptr);  // the default fade

    clock.clock().advance(0.25);
    l->advanceAnimations(KRClock::current().now());
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_FLOAT_EQ(l->presentationState(KRClock::current().now()).position.x, 50);
    EXPECT_FLOAT_EQ(l->presentationState(KRClock::current().now()).position.y, 0);
    clock.clock().advance(0.3);
    l->advanceAnimations(KRClock::current().now());
    EXPECT_EQ(delegate->stops, (std::vector<bool>{true}));
    EXPECT_EQ(l->position().x, 100);
}

TEST_F(LayerHelpersTest, TheModeIsAFlagAndCopiesStartWithoutIt) {
    auto l = makeRef<KRBaseLayer>();
    l->beginSettingInitialGeometry();
    l->beginSettingInitialGeometry();
    l->endSettingInitialGeometry();
    EXPECT_FALSE(l->isSettingInitialGeometry());
    l->setInitialFrame(CGRectMake(1, 2, 3, 4));
    EXPECT_TRUE(sameRect(l->initialFrame(), NSMakeRect(1, 2, 3, 4)));
    l->beginSettingInitialGeometry();
    auto copy = kr_cast<KRBaseLayer>(l->presentationLayer());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isSettingInitialGeometry());
    EXPECT_TRUE(sameRect(copy->initialFrame(), NSZeroRect));
    // Keys that the mode does not animate get no action of its own.
    EXPECT_EQ(l->actionForLayer(l.get(), "backgroundColor"_ns), nullptr);
    EXPECT_EQ(l->actionForLayer(l.get(), "contents"_ns), nullptr);
}
