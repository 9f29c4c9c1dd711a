// Sample previews between two delegate-drawn slides, on a fake clock.
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"

#include "SlideShowGLSupport.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"

#include "Utils/ThreadsafeMutableArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The test's own player: the controller only hands it back.
class KRSlideshowPlayer {};

namespace {

// Slide 0 red, slide 1 blue, the reverse side green.
class ColourSlides : public TransitionControllerDelegate {
public:
    void slideshowPlayerRenderSlideFrameInContext(KRSlideshowPlayer *player, CGContextRef context, long index) override {
        drawn.push_back(index);
        players.push_back(player);
        CGContextSetRGBFillColor(context, index == 0 ? 1 : 0, index < 0 ? 1 : 0, index == 1 ? 1 : 0, 1);
        CGContextFillRect(context, CGRectMake(0, 0, 64, 48));
    }
    std::vector<long> drawn;
    std::vector<KRSlideshowPlayer *> players;
};

class SamplePreviewTest : public slidetest::GLSurfaceTest {
protected:
    void SetUp() override {
        GLSurfaceTest::SetUp();
        makeSurface(64, 48);
        TransitionManager::sharedInstance().scanForPlugins();  // no transitions: a cut at the middle
    }
    void TearDown() override {
        controller().finishSamplePreview();
        GLSurfaceTest::TearDown();
    }
    static TransitionController &controller() { return TransitionController::sharedInstance(); }
};

TEST_F(SamplePreviewTest, WithoutATransitionSlideAShowsToFrameFiftyThenSlideBUntilTheEnd) {
    KRScopedFakeClock clock;
    ColourSlides slides;
    controller().playSamplePreviewWithDelegate(&slides, "test.Nobody"_ns, 1.0f, 0, mView.get());
    EXPECT_EQ(slides.drawn, (std::vector<long>{0, 1}));
    ASSERT_TRUE(controller().previewIsPlaying());
    EXPECT_TRUE(controller().isRendering());
    struct Seen {
        double frame;
        std::array<int, 4> colour;
    };
    std::vector<Seen> seen;
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    for (int pass = 0; pass < 400 && controller().previewIsPlaying(); ++pass) {
        clock.clock().advance(0.01);  // one tick of the preview's timer
        loop->runMode(NSDefaultRunLoopMode, clock.now());
        if (controller().previewStartTime() == 0) continue;
        seen.push_back({(clock.now() - controller().previewStartTime()) * 100.0,
                        pixel(32, 24)});
    }
    ASSERT_FALSE(controller().previewIsPlaying()) << "the preview ends by itself ";
    EXPECT_FALSE(controller().isRendering());
    ASSERT_GT(seen.size(), 90u);
    EXPECT_GE(seen.back().frame, 100.0);
    EXPECT_LT(seen.back().frame, 103.0);
    for (const Seen &s : seen) {
        if (std::abs(s.frame - 50) < 0.5) continue;  // the cut itself lies within rounding of the clock
        EXPECT_EQ(s.colour, s.frame <= 50 ? slidetest::rgba(255, 0, 0) : slidetest::rgba(0, 0, 255)) << "frame " << s.frame;
    }
    EXPECT_EQ(controller().imageA(), nullptr) << "the end releases the slides";
    EXPECT_EQ(controller().imageB(), nullptr);
}

TEST_F(SamplePreviewTest, AStillSlideDrawsSlideZeroOnceAndNothingWhilePlaying) {
    KRScopedFakeClock clock;
    ColourSlides slides;
    controller().updateSamplePreviewWithDelegate(&slides, nullptr, mView.get());
    EXPECT_EQ(slides.drawn, std::vector<long>{0});
    EXPECT_EQ(pixel(10, 10), slidetest::rgba(255, 0, 0));
    EXPECT_EQ(controller().imageA(), nullptr);
    controller().playSamplePreviewWithDelegate(&slides, nullptr, 1.0f, 0, mView.get());
    slides.drawn.clear();
    controller().updateSamplePreviewWithDelegate(&slides, nullptr, mView.get());
    EXPECT_TRUE(slides.drawn.empty());
    controller().playSamplePreviewWithDelegate(nullptr, nullptr, 1.0f, 0, mView.get());
    EXPECT_TRUE(controller().previewIsPlaying()) << "no delegate: nothing happens";
}

TEST_F(SamplePreviewTest, ASessionWithADelegateGetsTheReverseSideDrawn) {
    ColourSlides slides;
    ASSERT_TRUE(controller().setupSessionWithRect(NSMakeRect(0, 0, 64, 48), false, nullptr, &slides));
    EXPECT_EQ(slides.drawn, std::vector<long>{-1});
    EXPECT_EQ(controller().imageB(), nullptr);
    controller().finishedRendering();
}

TEST_F(SamplePreviewTest, APlayersSlidesGoToSlotBAndTheReverseSideWithThePlayerHandedBack) {
    ColourSlides slides;
    KRSlideshowPlayer player;
    ASSERT_TRUE(controller().setupSessionWithRect(NSMakeRect(0, 0, 64, 48), false, nullptr, &slides));
    controller().prepareForRendering(false, mView.get());
    controller().renderPullTexture(&player, &slides, 0, true);
    ASSERT_NE(controller().imageB(), nullptr);
    controller().swapImages();
    controller().renderPullTexture(&player, &slides, 1, false);
    EXPECT_EQ(slides.drawn, (std::vector<long>{-1, 0, 1}));
    EXPECT_EQ(slides.players, (std::vector<KRSlideshowPlayer *>{nullptr, &player, &player}));
    EXPECT_EQ(controller().indexA(), 0);
    auto drawables = kr_cast<ThreadsafeMutableArray>(
        controller().resources(NSArray::arrayWithObject("Drawables"_ns))->objectForKey("Drawables"_ns));
    ASSERT_TRUE(drawables);
    ASSERT_EQ(drawables->count(), 3u) << "slot A, slot B, then the reverse side";
    EXPECT_EQ(drawables->objectAtIndex(1).get(), id(controller().imageB()).get());
    controller().finishedRendering();
}

}  // namespace
