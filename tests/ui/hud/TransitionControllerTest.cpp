// The transition controller's one-time window over a view of the main
// window, and the transition view's empty frame.
#include "ui/hud/windows/KRTransitionController.h"

#include "HUDTestSupport.h"

using namespace hudtest;

namespace {
class TransitionControllerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        main = makeRef<NSWindow>(NSMakeRect(100, 200, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
        main->setReleasedWhenClosed(false);
        main->setLevel(3);
        main->makeKeyAndOrderFront(nullptr);
        main->makeMainWindow();
        box = makeRef<NSView>(NSMakeRect(20, 10, 300, 200));
        photo = makeRef<NSView>(NSMakeRect(30, 40, 120, 80));
        main->contentView()->addSubview(box);
        box->addSubview(photo);
    }
    void TearDown() override {
        main->close();
        ScreenTest::TearDown();
    }
    Ref<NSWindow> main;
    Ref<NSView> box, photo;
};
}  // namespace

TEST_F(TransitionControllerTest, TheSharedControllerIsOne) {
    EXPECT_EQ(KRTransitionController::transitionController(), KRTransitionController::transitionController());
}

TEST_F(TransitionControllerTest, SetUpMakesAHiddenBorderlessWindowOverTheViewOneLevelAboveTheMainWindow) {
    ASSERT_EQ(NSApp->mainWindow(), main.get());
    auto controller = makeRef<KRTransitionController>();
    controller->initializeWithView(photo.get());
    HUDWindow *w = controller->window();
    ASSERT_TRUE(w);
    // Content origin 100, 200; the box at 20, 10; the view at 30, 40 in it.
    EXPECT_TRUE(NSEqualRects(w->frame(), NSMakeRect(150, 250, 120, 80))) << NSStringFromRect(w->frame())->UTF8String();
    EXPECT_EQ(w->styleMask(), static_cast<unsigned>(NSBorderlessWindowMask));
    EXPECT_FALSE(w->isOpaque());
    EXPECT_FALSE(w->hasShadow());
    EXPECT_FALSE(w->isReleasedWhenClosed());
    EXPECT_EQ(w->level(), 4);
    EXPECT_FALSE(w->isVisible());
    KRGLGuardView *guard = controller->guardView();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(NSEqualRects(guard->frame(), NSMakeRect(150, 250, 120, 80)));
    EXPECT_EQ(guard->autoresizingMask(), 18u);
    EXPECT_EQ(guard->superview(), nullptr) << "not put into the window";
    EXPECT_EQ(w->contentView()->subviews()->count(), 0u);
    // The set-up makes no transition view and starts nothing.
    EXPECT_EQ(controller->transitionView(), nullptr);
    EXPECT_EQ(controller->delegate(), nullptr);
    EXPECT_EQ(controller->animation(), nullptr);
    EXPECT_EQ(controller->percentage(), 0.0f);
}

TEST_F(TransitionControllerTest, ASecondSetUpChangesNothing) {
    auto controller = makeRef<KRTransitionController>();
    controller->initializeWithView(photo.get());
    HUDWindow *first = controller->window();
    main->setLevel(9);
    controller->initializeWithView(box.get());
    EXPECT_EQ(controller->window(), first);
    EXPECT_EQ(first->level(), 4);
    EXPECT_TRUE(NSEqualSizes(controller->guardView()->frame().size, NSMakeSize(120, 80)));
}

TEST_F(TransitionControllerTest, TheViewDrawsTheSameEmptyFrameWhateverItsProgress) {
    auto view = makeRef<KRTransitionView>(NSMakeRect(200, 20, 60, 40));
    main->setBackgroundColor(NSColor::colorWithCalibratedRed(1, 0, 0, 1));
    main->contentView()->addSubview(view);
    auto pixel = [&] {
        main->display();
        CGImageRef image = main->copyBackingImage();
        NSPoint p = view->convertPointToView(NSMakePoint(30, 20), nullptr);
        std::vector<uint8_t> argb(4, 0);
        KRImageGetPixelARGB(image, static_cast<size_t>(p.x), CGImageGetHeight(image) - 1 - static_cast<size_t>(p.y),
                            argb.data());
        CGImageRelease(image);
        return argb;
    };
    std::vector<uint8_t> at0 = pixel();
    ASSERT_TRUE(view->openGLContext()) << "EGL (Mesa surfaceless) is required";
    view->setPercentage(0.75f);
    EXPECT_EQ(view->percentage(), 0.75f);
    EXPECT_EQ(pixel(), at0);
    EXPECT_EQ(at0, (std::vector<uint8_t>{255, 255, 0, 0})) << "transparent: the window's red shows";
    EXPECT_EQ(view->photo(), nullptr);
    EXPECT_EQ(view->alpha(), 0.0f);
    EXPECT_TRUE(NSEqualRects(view->startFrame(), NSZeroRect));
    EXPECT_TRUE(NSEqualRects(view->targetFrame(), NSZeroRect));
    auto controller = makeRef<KRTransitionController>();
    view->setController(controller.get());
    EXPECT_EQ(view->controller(), controller.get());
}
