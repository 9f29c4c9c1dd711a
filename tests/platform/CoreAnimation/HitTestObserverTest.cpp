// Hit testing, "bounds" observation and edge antialiasing.
#include "platform/CoreAnimation/CoreAnimation.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

Ref<CALayer> layerAt(CGRect frame) {
    auto layer = CALayer::layer();
    layer->setFrame(frame);
    return layer;
}

TEST(HitTestTest, FrontmostVisibleLayerUnderThePoint) {
    auto root = layerAt(CGRectMake(0, 0, 100, 100));
    auto back = layerAt(CGRectMake(10, 10, 50, 50));
    auto front = layerAt(CGRectMake(40, 40, 50, 50));
    auto child = layerAt(CGRectMake(0, 0, 5, 5));  // at (40, 40) in the root
    root->addSublayer(back);
    root->addSublayer(front);
    front->addSublayer(child);
    struct Case { CGPoint point; CALayer *hit; };
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    for (Case c : {Case{{20, 20}, back.get()}, Case{{45, 45}, front.get()}, Case{{42, 42}, child.get()},
                   Case{{5, 5}, root.get()}, Case{{150, 5}, nullptr}, Case{{1e12, 1e12}, nullptr},
                   Case{{nan, 5}, nullptr}, Case{{-1, 50}, nullptr}}) {
        EXPECT_EQ(root->hitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
    }
    front->setHidden(true);
    EXPECT_EQ(root->hitTest(CGPointMake(45, 45)), back.get());
    back->setZPosition(5);  // the z position decides before the order
    front->setHidden(false);
    EXPECT_EQ(root->hitTest(CGPointMake(45, 45)), back.get());
}

struct Recorder : KRKeyValueObserver {
    void observeValueForKeyPath(const Ref<NSString> &keyPath, NSObject *object, const Ref<NSDictionary> &change,
                                void *context) override {
        ++calls;
        lastKey = keyPath;
        lastObject = object;
        lastContext = context;
        auto n = kr_cast<NSValue>(change->objectForKey(NSKeyValueChangeNewKey));
        auto o = kr_cast<NSValue>(change->objectForKey(NSKeyValueChangeOldKey));
        newRect = n ? n->rectValue() : CGRectNull;
        hadOld = o != nullptr;
    }
    int calls = 0;
    Ref<NSString> lastKey;
    NSObject *lastObject = nullptr;
    void *lastContext = nullptr;
    CGRect newRect = CGRectNull;
    bool hadOld = false;
};

TEST(LayerObserverTest, BoundsObserversHearTheNewRectangle) {
    auto layer = layerAt(CGRectMake(0, 0, 10, 10));
    Recorder recorder;
    int context = 0;
    layer->addObserver(&recorder, "bounds"_ns, NSKeyValueObservingOptionNew, &context);
    layer->setBounds(CGRectMake(3, 4, 10, 10));
    ASSERT_EQ(recorder.calls, 1);
    EXPECT_TRUE(recorder.lastKey->isEqualToString("bounds"_ns));
    EXPECT_EQ(recorder.lastObject, layer.get());
    EXPECT_EQ(recorder.lastContext, &context);
    EXPECT_TRUE(CGRectEqualToRect(recorder.newRect, CGRectMake(3, 4, 10, 10)));
    EXPECT_FALSE(recorder.hadOld);
    layer->setFrame(CGRectMake(0, 0, 20, 10));  // a frame change resizes the bounds
    EXPECT_EQ(recorder.calls, 2);
    layer->setPosition(CGPointMake(50, 50));  // not the bounds
    EXPECT_EQ(recorder.calls, 2);
    layer->removeObserver(&recorder, "bounds"_ns);
    layer->setBounds(CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(recorder.calls, 2);
}

TEST(LayerEdgeTest, AllEdgesByDefaultAndOnlyTheFourBits) {
    auto layer = CALayer::layer();
    EXPECT_EQ(layer->edgeAntialiasingMask(), 15u);
    layer->setEdgeAntialiasingMask(kCALayerLeftEdge | kCALayerTopEdge | 0x30);
    EXPECT_EQ(layer->edgeAntialiasingMask(), 9u);
}

}  // namespace
