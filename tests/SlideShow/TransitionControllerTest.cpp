// The transition controller: choosing plug-ins, pan and zoom, slots, the
// resources handed to plug-ins, drawing frames on llvmpipe and finishing a show.
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"

#include "SlideShowGLSupport.h"

#include "Utils/ThreadsafeMutableArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"

#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace {

// A transition that counts its frames, optionally raising while it draws.
class CountingPlugin : public TXKRPlugin {
public:
    explicit CountingPlugin(TXKRPluginControllerProtocol *controller, bool raises) : TXKRPlugin(controller), mRaises(raises) {}
    void renderFrame(float, float) override {
        ++frames;
        if (mRaises) NSException::raise("PluginFailure"_ns, "drawing failed");
    }
    void cleanupAfterRender() override { ++cleanups; }
    int frames = 0, cleanups = 0;

private:
    bool mRaises;
};

class CountingClass : public TXPluginProtocol {
public:
    CountingClass(const char *identifier, bool raises) : mID(identifier), mRaises(raises) {}
    bool canRunWithControllerClass(NSClass *) const override { return true; }
    int pluginType() const override { return TXPluginTypeTransition; }
    Ref<NSString> pluginID() const override { return NSString::stringWithUTF8String(mID); }
    Ref<NSDictionary> pluginInfo() const override {
        return NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(true), "SlideAnimation"_ns);
    }
    Ref<TXKRPlugin> initWithController(TXKRPluginControllerProtocol *controller) const override {
        ++made;
        return makeRef<CountingPlugin>(controller, mRaises);
    }
    mutable int made = 0;

private:
    const char *mID;
    bool mRaises;
};

CountingClass gCounting("test.Counting", false), gRaising("test.Raising", true);

// A transition written against the plug-in protocols alone, as a plug-in
// from outside is: it reaches its host, session and drawables only through
// the resources it asks for. It draws A, then B at the frame's share of the
// count, and notes what it was handed.
class ProtocolPlugin : public TXKRPlugin {
public:
    using TXKRPlugin::TXKRPlugin;
    void renderFrame(float frame, float frameCount) override {
        TXKRPluginControllerProtocol *host = controller();
        Ref<NSDictionary> r = host->resources(
            NSArray::arrayWithObjects("SessionContext"_ns, "Drawables"_ns, "Direction"_ns, "Duration"_ns));
        auto *session = dynamic_cast<TXSessionProtocol *>(r->objectForKey("SessionContext"_ns).get());
        auto *list = kr_cast<ThreadsafeMutableArray>(r->objectForKey("Drawables"_ns).get());
        if (!session || !list || list->count() < 2) return;
        auto *a = dynamic_cast<TXDrawableProtocol *>(list->objectAtIndex(0).get());
        auto *b = dynamic_cast<TXDrawableProtocol *>(list->objectAtIndex(1).get());
        if (!a || !b) return;
        slideRect = session->slideRect();
        sizeB = b->rectSize();
        direction = kr_cast<NSNumber>(r->objectForKey("Direction"_ns))->intValue();
        duration = kr_cast<NSNumber>(r->objectForKey("Duration"_ns))->floatValue();
        firstFrames.push_back(host->isRenderingFirstFrame());
        a->drawAtOpacity(1, 1, NSZeroPoint, true);
        b->drawAtOpacity(frame / frameCount, 1, NSZeroPoint, true);
    }
    NSRect slideRect = NSZeroRect;
    NSSize sizeB = NSZeroSize;
    int direction = -1;
    float duration = 0;
    std::vector<bool> firstFrames;
};

class ProtocolClass : public TXPluginProtocol {
public:
    bool canRunWithControllerClass(NSClass *) const override { return true; }
    int pluginType() const override { return TXPluginTypeTransition; }
    Ref<NSString> pluginID() const override { return "test.Protocol"_ns; }
    Ref<NSDictionary> pluginInfo() const override { return NSDictionary::dictionary(); }
    Ref<TXKRPlugin> initWithController(TXKRPluginControllerProtocol *controller) const override {
        return makeRef<ProtocolPlugin>(controller);
    }
} gProtocol;

class RecordingDelegate : public TransitionControllerDelegate {
public:
    void slideshowPlayerReleaseResourcesForSlideIndex(long index) override { released.push_back(index); }
    std::vector<long> released;
};

class TransitionControllerTest : public slidetest::GLSurfaceTest {
protected:
    void SetUp() override {
        GLSurfaceTest::SetUp();
        mResources = std::make_unique<slidetest::ResourcesWithoutBuiltInPlugIns>(mHome);
        makeSurface(64, 48);
        TransitionManager &manager = TransitionManager::sharedInstance();
        manager.scanForPlugins();
        gCounting.setBundle(namedBundle("Counting"));
        gRaising.setBundle(namedBundle("Raising"));
        manager.addPlugin(&gCounting);
        manager.addPlugin(&gRaising);
        gProtocol.setBundle(namedBundle("Protocol"));
        manager.addPlugin(&gProtocol);
        ASSERT_TRUE(controller().setupSessionWithRect(NSMakeRect(0, 0, 64, 48), false, nullptr, nullptr));
        controller().prepareForRendering(false, nullptr);
    }
    void TearDown() override {
        controller().finishedRenderingTransition();
        controller().finishedRendering();
        TransitionManager::sharedInstance().scanForPlugins();
        mResources.reset();
        GLSurfaceTest::TearDown();
    }
    std::unique_ptr<slidetest::ResourcesWithoutBuiltInPlugIns> mResources;
    // A bundle folder whose default table gives the display name.
    Ref<NSBundle> namedBundle(const std::string &name) {
        const std::filesystem::path root = std::filesystem::path(mHome) / (name + ".TXPlugin");
        std::filesystem::create_directories(root / "Resources/en.lproj");
        std::ofstream(root / "Resources/en.lproj/Localizable.strings") << "\"PluginName\" = \"" << name << "\";\n";
        return NSBundle::bundleWithPath(NSString::stringWithUTF8String(root.string()));
    }
    static TransitionController &controller() { return TransitionController::sharedInstance(); }
    // A solid opaque texture of the given colour (A, R, G, B bytes).
    Ref<TexturedRectangle> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
        const int stride = (width * 4 + 15) / 16 * 16;
        std::vector<uint8_t> bytes(static_cast<size_t>(stride * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *p = &bytes[static_cast<size_t>(y * stride + x * 4)];
                p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
            }
        return TexturedRectangle::rectangleWithBuffer(bytes.data(), NSMakeSize(width, height), NSZeroPoint, 1.0f, stride,
                                                      32, GL_TEXTURE_2D, GL_RGBA8, GL_BGRA, KRTextureTypeForARGBBytes(),
                                                      false, false, false, KRAlphaOpaque, controller().session());
    }
    // Whether another thread can take the OpenGL lock within five seconds.
    static bool openGLLockIsFree() {
        auto taken = std::async(std::launch::async, [] {
            SessionContext::lockOpenGL();
            SessionContext::unlockOpenGL();
        });
        return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
};

TEST(SlidePlacementTest, PanAndZoomByHandAndDegenerateSettings) {
    // Frame 800 × 600, texture 1000 × 500 rendered at zoom 2.
    SlideTransformations t;
    t.mZoom = 1, t.mEndZoom = 2, t.mPanX = 0, t.mEndPanX = 0.1f, t.mPanY = 0, t.mEndPanY = 0.2f, t.mTextureZoom = 2;
    struct Case {
        double elapsed, duration;
        float scale, x, y;
    } cases[] = {
        {0, 4, 0.5f, 150, 175},          // 500 × 250 centred
        {4, 4, 1.0f, -100 + 80, 50 - 120},  // end: 1000 × 500, pan (0.1, 0.2)
        {2, 4, 0.75f, 25 + 40, 112.5f - 60},
        {3, 0, 1.0f, -20, -70},          // no duration: the end
        {1, -1, 1.0f, -20, -70},
    };
    for (const Case &c : cases) {
        SlidePlacement p = KRAnimatedSlidePlacement(t, c.elapsed, c.duration, NSMakeSize(1000, 500), NSMakeSize(800, 600));
        EXPECT_FLOAT_EQ(p.scale, c.scale) << c.elapsed << "/" << c.duration;
        EXPECT_NEAR(p.offset.x, c.x, 1e-3) << c.elapsed << "/" << c.duration;
        EXPECT_NEAR(p.offset.y, c.y, 1e-3) << c.elapsed << "/" << c.duration;
    }
    // A texture zoom of 0 and a NaN zoom count as 1: finite numbers only.
    SlideTransformations zero;
    zero.mTextureZoom = 0;
    zero.mZoom = NAN;
    zero.mEndZoom = NAN;
    SlidePlacement p = KRAnimatedSlidePlacement(zero, 1, 2, NSMakeSize(800, 600), NSMakeSize(800, 600));
    EXPECT_FLOAT_EQ(p.scale, 1.0f);
    EXPECT_FLOAT_EQ(p.offset.x, 0.0f);
    EXPECT_FLOAT_EQ(p.offset.y, 0.0f);
}

TEST_F(TransitionControllerTest, ChoosingTransitionsKeepsOnePluginObjectPerIdentifier) {
    const int madeBefore = gCounting.made;
    EXPECT_TRUE(controller().setTransitionPluginOfIdentifier("test.Counting"_ns, nullptr, 2.5f, 3, false));
    TXKRPlugin *first = controller().renderer();
    EXPECT_TRUE(controller().transitionSupportsSlideAnimation());
    EXPECT_TRUE(controller().setTransitionPluginOfIdentifier("test.Counting"_ns, nullptr, 1.0f, 0, false));
    EXPECT_EQ(controller().renderer(), first);
    EXPECT_EQ(gCounting.made, madeBefore + 1) << "one object, made by the first choice";
    Ref<NSDictionary> r = controller().resources(NSArray::arrayWithObjects("Direction"_ns, "Duration"_ns, "Bogus"_ns));
    EXPECT_EQ(kr_cast<NSNumber>(r->objectForKey("Direction"_ns))->intValue(), 0);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(r->objectForKey("Duration"_ns))->floatValue(), 1.0f);
    EXPECT_FALSE(r->objectForKey("Bogus"_ns));
    EXPECT_FALSE(r->objectForKey("Drawables"_ns));
    EXPECT_FALSE(controller().setTransitionPluginOfIdentifier("None"_ns, nullptr, 1, 0, false));
    EXPECT_FALSE(controller().setTransitionPluginOfIdentifier(nullptr, nullptr, 1, 0, false));
    EXPECT_FALSE(controller().setTransitionPluginOfIdentifier("test.Nobody"_ns, nullptr, 1, 0, false));
    EXPECT_EQ(controller().renderer(), nullptr);
    EXPECT_TRUE(controller().setTransitionPluginOfIdentifier("Random"_ns, nullptr, 1, 0, false));
    EXPECT_NE(controller().renderer(), nullptr);
    // With no transitions listed a random pick is no transition.
    TransitionManager::sharedInstance().scanForPlugins();
    EXPECT_FALSE(controller().setTransitionPluginOfIdentifier("Random"_ns, nullptr, 1, 0, false));
}

TEST_F(TransitionControllerTest, PanAndZoomAnimateOnlyWhenAnEndValueDiffers) {
    controller().setZoom(1.5f, 0.1f, 0);
    controller().setAnimatePanAndZoom(true, 1.5f, 0.1f, 0);
    EXPECT_FALSE(controller().transformB().mAnimate);
    controller().setAnimatePanAndZoom(false, 2, 0.1f, 0);
    EXPECT_FALSE(controller().transformB().mAnimate);
    controller().setAnimatePanAndZoom(true, 2, 0.1f, 0);
    EXPECT_TRUE(controller().transformB().mAnimate);
    EXPECT_FALSE(controller().animatingBackImage()) << "no texture yet";
    controller().setImageB(solid(64, 48, 0, 0, 255));
    EXPECT_TRUE(controller().animatingBackImage());
    controller().serviceBackAnimation(5, 0);  // no duration: the end
    EXPECT_FLOAT_EQ(controller().imageB()->scale(), 2.0f);
    EXPECT_NEAR(controller().imageB()->offset().x, (64 - 128) / 2.0 + 0.1 * 64, 1e-3);
}

TEST_F(TransitionControllerTest, SwappingMovesBIntoAAndTellsTheDelegateWhatItReleases) {
    RecordingDelegate delegate;
    controller().setSlideRenderDelegate(&delegate);
    controller().setImageB(solid(8, 8, 255, 0, 0));
    controller().setSlotB(nullptr, 4);
    controller().setDrawFaceRect(true, NSMakeRect(0.1, 0.1, 0.2, 0.2));
    controller().swapImages();
    EXPECT_TRUE(delegate.released.empty()) << "slot A was empty";
    EXPECT_NE(controller().imageA(), nullptr);
    EXPECT_EQ(controller().imageB(), nullptr);
    EXPECT_EQ(controller().indexA(), 4);
    controller().setImageB(solid(8, 8, 0, 0, 255));
    controller().setSlotB(nullptr, 5);
    controller().swapImages();
    EXPECT_EQ(delegate.released, std::vector<long>{4});
    controller().setSlideRenderDelegate(nullptr);
}

TEST_F(TransitionControllerTest, TheBackSnapshotStandsInForSlotBAmongTheDrawables) {
    controller().setImageA(solid(8, 8, 255, 0, 0));
    controller().setImageB(solid(8, 8, 0, 0, 255));
    Ref<NSDictionary> r = controller().resources(NSArray::arrayWithObject("Drawables"_ns));
    auto drawables = r->objectForKey("Drawables"_ns);
    ASSERT_TRUE(drawables);
    controller().captureBackSnapshotImage();
    ASSERT_NE(controller().backSnapshot(), nullptr);
    r = controller().resources(NSArray::arrayWithObjects("Drawables"_ns, "SessionContext"_ns));
    auto *list = kr_cast<ThreadsafeMutableArray>(r->objectForKey("Drawables"_ns).get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ(list->objectAtIndex(1).get(), controller().backSnapshot());
    EXPECT_EQ(r->objectForKey("SessionContext"_ns).get(), controller().session());
}

TEST_F(TransitionControllerTest, AFrameWithOnlySlotAIsBlackAndARaisingPluginDropsItsFrame) {
    ASSERT_TRUE(controller().setTransitionPluginOfIdentifier("test.Raising"_ns, nullptr, 1, 0, false));
    auto *plugin = static_cast<CountingPlugin *>(controller().renderer());
    const int frames = plugin->frames, cleanups = plugin->cleanups;  // the object lives as long as the controller
    controller().setImageA(solid(64, 48, 255, 0, 0));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    controller().prepareToRenderTransitionFrame();
    controller().renderTransitionFrame(0, 100, true);
    EXPECT_EQ(plugin->frames, frames);
    EXPECT_EQ(pixel(32, 24), slidetest::rgba(0, 0, 0));
    controller().setImageB(solid(64, 48, 0, 0, 255));
    controller().setIsRendering(true);
    EXPECT_TRUE(controller().isRenderingFirstFrame());
    controller().renderTransitionFrame(1, 100, true);  // raises inside: logged, dropped
    EXPECT_EQ(plugin->frames, frames + 1);
    EXPECT_TRUE(openGLLockIsFree());
    controller().finishRenderTransitionFrame(false);
    EXPECT_EQ(controller().frameCount(), 1);
    EXPECT_FALSE(controller().isRenderingFirstFrame());
    controller().setIsRendering(false);
    controller().finishedRenderingTransition();
    EXPECT_EQ(plugin->cleanups, cleanups + 1);
    EXPECT_EQ(controller().renderer(), nullptr);
}

TEST_F(TransitionControllerTest, APluginWrittenAgainstTheProtocolsDrawsThroughWhatItIsHanded) {
    ASSERT_TRUE(controller().setTransitionPluginOfIdentifier("test.Protocol"_ns, nullptr, 2.5f, 3, false));
    auto *plugin = dynamic_cast<ProtocolPlugin *>(controller().renderer());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->controller(), static_cast<TXKRPluginControllerProtocol *>(&controller()));
    controller().setImageA(solid(64, 48, 255, 0, 0));
    controller().setImageB(solid(32, 16, 0, 0, 255));
    controller().setIsRendering(true);
    // Frame 0 of 4: B is drawn at opacity 0, so A's red shows.
    controller().prepareToRenderTransitionFrame();
    controller().renderTransitionFrame(0, 4, true);
    EXPECT_EQ(pixel(8, 8), slidetest::rgba(255, 0, 0));
    controller().finishRenderTransitionFrame(false);
    // Frame 4 of 4: B, opaque, covers A where it lies.
    controller().prepareToRenderTransitionFrame();
    controller().renderTransitionFrame(4, 4, true);
    // B's 32 x 16 lie at the slide's top left (rows count upward here).
    EXPECT_EQ(pixel(8, 40), slidetest::rgba(0, 0, 255));
    EXPECT_EQ(pixel(8, 8), slidetest::rgba(255, 0, 0));
    EXPECT_EQ(pixel(48, 40), slidetest::rgba(255, 0, 0));
    controller().finishRenderTransitionFrame(false);
    controller().setIsRendering(false);
    EXPECT_TRUE(NSEqualRects(plugin->slideRect, NSMakeRect(0, 0, 64, 48)));
    EXPECT_TRUE(NSEqualSizes(plugin->sizeB, NSMakeSize(32, 16)));
    EXPECT_EQ(plugin->direction, 3);
    EXPECT_FLOAT_EQ(plugin->duration, 2.5f);
    EXPECT_EQ(plugin->firstFrames, (std::vector<bool>{true, false}));
    controller().finishedRenderingTransition();
}

TEST_F(TransitionControllerTest, FinishingWaitsForSlidePreparationWithoutRunningTheShowsTimers) {
    controller().setImageA(solid(8, 8, 255, 0, 0));
    int fired = 0;
    Ref<NSTimer> tick = NSTimer::scheduledTimerWithTimeInterval(0.001, true, [&fired](NSTimer *) { ++fired; });
    std::promise<void> holding;
    std::thread preparer([&holding] {
        controller().slidePrepThreadLock()->lock();
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        controller().slidePrepThreadLock()->unlock();
    });
    holding.get_future().wait();
    EXPECT_FALSE(controller().readyToRenderTransition());
    const auto start = std::chrono::steady_clock::now();
    controller().finishedRendering();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    preparer.join();
    EXPECT_EQ(fired, 0) << "the preview's timer must not run inside the wait";
    EXPECT_EQ(controller().imageA(), nullptr);
    EXPECT_TRUE(controller().readyToRenderTransition());
    tick->invalidate();
}

TEST_F(TransitionControllerTest, ASecondControllerIsAnInternalInconsistency) {
    EXPECT_THROW(TransitionController(), NSExceptionError);
}

}  // namespace
