// Layer-backed views: the layer tree composed into the window's backing
// store, redrawn as its animations run on the run loop.
#include "KitTestSupport.h"

#include "platform/CoreAnimation/CoreAnimation.h"
#include "platform/Foundation/NSNumber.h"

using namespace krtest;

namespace {
class LayerViewTest : public KitTest {
protected:
    // A window with a white background and a layer-hosting view over its
    // content, holding one 40×40 red layer at (10, 10).
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 100, 60));
        window->setBackgroundColor(NSColor::whiteColor());
        view = makeRef<NSView>(NSMakeRect(0, 0, 100, 60));
        auto root = CALayer::layer();
        view->setLayer(root);
        view->setWantsLayer(true);
        red = CALayer::layer();
        red->setFrame(CGRectMake(10, 10, 40, 40));
        CGColorRef c = CGColorCreateGenericRGB(1, 0, 0, 1);
        red->setBackgroundColor(c);
        CGColorRelease(c);
        root->addSublayer(red);
        window->contentView()->addSubview(view);
        window->display();
    }
    std::vector<int> redPixel() {
        auto p = pixel(window.get(), view->convertPointToView(NSMakePoint(30, 30), nullptr));
        return {p[1], p[2], p[3]};
    }
    Ref<NSWindow> window;
    Ref<NSView> view;
    Ref<CALayer> red;
};

void expectNear(const std::vector<int> &got, std::vector<int> want, int tolerance) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}
}  // namespace

TEST_F(LayerViewTest, HalfOpaqueRedLayerOverTheWhiteWindow) {
    expectNear(redPixel(), {255, 0, 0}, 0);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    red->setOpacity(0.5f);
    CATransaction::commit();
    EXPECT_TRUE(window->viewsNeedDisplay());  // the layer's change marked the view
    window->displayIfNeeded();
    expectNear(redPixel(), {255, 128, 128}, 1);
}

TEST_F(LayerViewTest, RunningAnimationRedrawsTheViewOnTheClock) {
    auto fade = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
    fade->setFromValue(NSNumber::numberWithFloat(0));
    fade->setToValue(NSNumber::numberWithFloat(1));
    fade->setDuration(1);
    red->addAnimation(fade, NSSTR("fade"));
    NSRunLoop::currentRunLoop()->runUntilDate(mClock.now() + 0.25);
    window->display();
    expectNear(redPixel(), {255, 191, 191}, 1);
    NSRunLoop::currentRunLoop()->runUntilDate(mClock.now() + 1);
    EXPECT_EQ(red->animationKeys(), nullptr);
    expectNear(redPixel(), {255, 0, 0}, 0);  // the tick after the end redrew it
}

TEST_F(LayerViewTest, ViewFreedBeforeItsLayerLeavesNoHost) {
    Ref<CALayer> root(view->layer());
    view->removeFromSuperview();
    view = nullptr;
    EXPECT_EQ(root->host(), nullptr);
    red->setOpacity(0.3f);  // tells no freed view
}
