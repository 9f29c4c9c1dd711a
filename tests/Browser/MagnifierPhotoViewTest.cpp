// The magnifier's photo view: the rotation transform, the rotation gesture's
// interlock, swipes, the still frame of a large photo at exactly its shown
// size, what the image manager is told is still needed, still frames after a
// hand-over to the edit view, and the menu items it validates.
#include "MagnifierTestSupport.h"
#include "tests/fixtures/model/FakeAlbums.h"

#include "model/KRModelServices.h"
#include "platform/AppKit/NSMenu.h"

#include <GL/gl.h>

#include <cmath>

using namespace magnifiertest;

namespace {

// Hand-worked: a 40 x 30 rect turned about its centre, then moved so that
// the turned image's corner is at the origin.
TEST(MagnifierRotation, TheTurnedImageLiesAtTheOriginAndQuarterTurnsSwapTheSize) {
    struct Case {
        float degrees;
        CGSize size;         // the source rect's size afterwards
        NSPoint origin, far;  // where (0, 0) and (40, 30) go
    } cases[] = {
        {90, {30, 40}, {30, 0}, {0, 40}},
        {-90, {30, 40}, {0, 40}, {30, 0}},
        {270, {30, 40}, {0, 40}, {30, 0}},
        {180, {40, 30}, {40, 30}, {0, 0}},
        {0, {40, 30}, {0, 0}, {40, 30}},
    };
    for (const Case &c : cases) {
        CGRect rect = CGRectMake(0, 0, 40, 30);
        Ref<NSAffineTransform> t = KRMagnifierPhotoView::transformForImageRotation(c.degrees, &rect);
        EXPECT_EQ(rect.size.width, c.size.width) << c.degrees;
        EXPECT_EQ(rect.size.height, c.size.height) << c.degrees;
        NSPoint a = t->transformPoint(NSMakePoint(0, 0)), b = t->transformPoint(NSMakePoint(40, 30));
        EXPECT_NEAR(a.x, c.origin.x, 1e-4) << c.degrees;
        EXPECT_NEAR(a.y, c.origin.y, 1e-4) << c.degrees;
        EXPECT_NEAR(b.x, c.far.x, 1e-4) << c.degrees;
        EXPECT_NEAR(b.y, c.far.y, 1e-4) << c.degrees;
    }
}

// Threshold 30 degrees; a second turn the same way in one gesture is refused.
TEST(MagnifierRotation, TheInterlockAllowsAlternatingTurnsOnly) {
    struct Case {
        std::vector<float> steps;  // 0: the gesture ends
        std::vector<int> turns;
    } cases[] = {
        {{20, 15, 35, -35}, {90, -90}},
        {{35, 35}, {90}},
        {{-35, -35}, {-90}},
        {{35, -35, 35}, {90, -90, 90}},
        {{-35, 35, -35}, {-90, 90, -90}},
        {{35, -35, -35}, {90, -90}},
        {{-35, 35, 35}, {-90, 90}},
        {{30}, {}},
        {{-30, -0.5f}, {-90}},
        {{35, 0, 35}, {90, 90}},
    };
    for (const Case &c : cases) {
        auto view = makeRef<RecordingPhotoView>(NSMakeRect(0, 0, 100, 100));
        for (float step : c.steps) {
            if (step == 0)
                view->endRotation();
            else
                view->rotateBy(step);
        }
        EXPECT_EQ(view->turns, c.turns) << c.steps.size();
    }
}

// A 6000 x 4000 JPEG in a 1600 x 1000 view: requested at 1500 x 1000 and
// drawn there, centred (50, 0); its colour shows in the frame.
TEST_F(MagnifierTest, ALargeJPEGIsLoadedAndDrawnAtItsStillFrameSize) {
    const int w = 6000, h = 4000;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 40, pixels[i + 1] = 120, pixels[i + 2] = 200, pixels[i + 3] = 255;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(KREncodeJPEG({pixels.data(), w, h, size_t(w) * 4}, 90, {}, jpeg));
    pixels = {};
    kr_test::writeAll(library->folder().file("large.jpg"), jpeg);
    KRPhotoInfo *large = photo(0);
    large->storeImage(kKRImageCurrent, new KRFileImage(KRFileInfo(library->folder().path(), "large.jpg"_ns, FourCC("JPEG"))));
    large->setImageSize(kKRImageCurrent, w, h, false);
    showAll({0, 1, 2, 3, 4, 5});
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 1600, 1000), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->orderFront(nullptr);
    auto view = makeRef<RecordingPhotoView>(NSMakeRect(0, 0, 1600, 1000));
    window->contentView()->addSubview(view);
    view->setController(magnifier.get());
    open(0);  // the controller's list, for the neighbours
    view->setPhoto(large, false, 0);
    EXPECT_EQ(view->targetSizeForPhoto(large), NSMakeSize(1500, 1000));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return view->onscreenImageMgr()->loadedImageForPhoto(large, NSMakeSize(1500, 1000)) != nullptr; },
                                    30.0, NSDefaultRunLoopMode));
    view->frames.clear();
    view->drawCurrentFrame();
    ASSERT_EQ(view->frames.size(), 1u);
    EXPECT_FALSE(view->frames[0].record.zoom);
    EXPECT_FALSE(view->frames[0].record.fromThumbnail);
    EXPECT_EQ(view->frames[0].record.photoRect, NSMakeRect(50, 0, 1500, 1000));
    EXPECT_FALSE(view->isImageMissing());
    uint8_t centre[4] = {}, side[4] = {};
    glReadPixels(800, 500, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    glReadPixels(20, 500, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, side);
    EXPECT_NEAR(centre[0], 200, 3);  // the JPEG's B, G, R bytes 40, 120, 200
    EXPECT_NEAR(centre[1], 120, 3);
    EXPECT_NEAR(centre[2], 40, 3);
    EXPECT_EQ(side[0] + side[1] + side[2], 0);  // black beside the photo
    EXPECT_EQ(side[3], 255);
    view->removeFromSuperview();
    window->close();
}

// What the manager may keep: the current photo at its target size, and the
// neighbours the controller would step to.
TEST_F(MagnifierTest, TheImageManagerKeepsTheCurrentPhotoAndItsNeighboursOnly) {
    showAll({0, 1, 2, 4, 5});  // 3 is not in the album
    open(2);
    ASSERT_TRUE(view());
    const NSSize target = view()->targetSizeForPhoto(photo(2));
    EXPECT_EQ(target, NSMakeSize(506, 380));  // 4:3 in 600 x 380
    struct Case {
        int photo;
        NSSize size;
        bool needed;
    } cases[] = {
        {2, {506, 380}, true}, {2, {400, 300}, false}, {4, {1, 1}, true},
        {1, {1, 1}, true},     {3, {1, 1}, false},     {0, {1, 1}, false},
    };
    for (const Case &c : cases) EXPECT_EQ(view()->stillNeed(photo(c.photo), c.size), c.needed) << c.photo;
    view()->reset();
    EXPECT_FALSE(view()->stillNeed(photo(2), target));
}

// Swipes: +1 is the previous photo, -1 the next, anything else nothing.
TEST_F(MagnifierTest, SwipesOfExactlyOneStep) {
    showAll({0, 1, 2, 3, 4, 5});
    open(2);
    magnifier->animateOn();
    struct Case {
        CGFloat deltaX;
        int index;
    } cases[] = {{1.0, 1}, {-1.0, 2}, {-1.0, 3}, {0.5, 3}, {-0.99, 3}, {0, 3}};
    for (const Case &c : cases) {
        view()->swipeDeltaX(c.deltaX);
        EXPECT_EQ(magnifier->index(), c.index) << c.deltaX;
    }
}

// Gestures on the virtual screen over the photo: fingers moving right
// (deltaX +1) show the previous photo, left the next; vertical swipes and
// pinches do nothing; a rotation of +20, +15, +35, -35 degrees turns the
// photo +90 then -90 and the gesture's end lets the same way turn again.
TEST_F(MagnifierTest, InjectedSwipesAndRotationsOverThePhoto) {
    showAll({0, 1, 2, 3, 4, 5});
    open(2);
    magnifier->animateOn();
    const NSPoint centre = KRVirtualScreen::screenCenterOfView(view());
    struct Case {
        CGFloat dx, dy;
        int index;
    } swipes[] = {{1, 0, 1}, {-1, 0, 2}, {-1, 0, 3}, {0, 1, 3}, {0, -1, 3}};
    for (const Case &c : swipes) {
        screen()->swipe(centre, c.dx, c.dy);
        KRVirtualScreen::drain();
        EXPECT_EQ(magnifier->index(), c.index) << c.dx << "," << c.dy;
    }
    screen()->gesture(NSEventTypeMagnify, centre, {0.1, 0.2});
    KRVirtualScreen::drain();
    EXPECT_EQ(magnifier->index(), 3);
    EXPECT_TRUE(magnifier->isActive());
    screen()->gesture(NSEventTypeRotate, centre, {20, 15, 35, -35});
    KRVirtualScreen::drain();
    EXPECT_EQ(view()->turns, (std::vector<int>{90, -90}));
    EXPECT_EQ(view()->rotateInterlock(), 0);  // the gesture ended
    screen()->gesture(NSEventTypeRotate, centre, {-31});
    KRVirtualScreen::drain();
    EXPECT_EQ(view()->turns, (std::vector<int>{90, -90, -90}));
}

// After the hand-over to the edit view every frame is still, also during the
// zoom off, until a new start frame is set.
TEST_F(MagnifierTest, AfterTheHandOverToEditTheFramesStayStill) {
    showAll({0, 1, 2, 3, 4, 5});
    open(2);
    magnifier->animateOn();
    view()->frames.clear();
    magnifier->animateToEdit();
    ASSERT_TRUE(magnifier->editWindow());
    EXPECT_FALSE(magnifier->isActive());
    EXPECT_EQ(magnifier->editWindow()->contentView(), static_cast<NSView *>(magnifier->guardView()));
    EXPECT_EQ(magnifier->editWindow()->level(), main->level() + 1);
    EXPECT_EQ(view()->frames.size(), 10u);
    for (const Frame &f : view()->frames) EXPECT_FALSE(f.record.zoom);
    EXPECT_TRUE(view()->waitingForEdit());
    view()->frames.clear();
    magnifier->dismiss();
    EXPECT_EQ(magnifier->editWindow(), nullptr);
    EXPECT_EQ(view()->frames.size(), 10u);
    for (const Frame &f : view()->frames) EXPECT_FALSE(f.record.zoom);
    view()->setStartFrame(NSZeroRect);
    EXPECT_FALSE(view()->waitingForEdit());
}

// Still frames of the photo view (600 x 380, photos 4:3): the photo centred
// at its loaded size, the flag and hidden overlays following the
// controller's answers.
TEST_F(MagnifierTest, StillFramesShowTheFlagAndHiddenOverlays) {
    showAll({0, 1, 2, 3, 4, 5});
    open(2);
    magnifier->animateOn();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return view()->onscreenImageMgr()->loadedImageForPhoto(photo(2), NSMakeSize(506, 380)) != nullptr; },
                                    20.0, NSDefaultRunLoopMode));
    struct Case {
        bool flagged, hidden;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case &c : cases) {
        delegate.flagged.clear();
        if (c.flagged) delegate.flagged.insert(photo(2));
        photo(2)->record()->isUserHidden = c.hidden;
        magnifier->redraw();
        const Frame &f = view()->frames.back();
        EXPECT_FALSE(f.record.zoom);
        EXPECT_FALSE(f.record.fromThumbnail);
        EXPECT_EQ(f.record.photoRect, NSMakeRect(47, 0, 506, 380));
        EXPECT_EQ(f.record.flag, c.flagged);
        EXPECT_EQ(f.record.hidden, c.hidden);
        EXPECT_EQ(magnifier->currentPhotoIsHidden(), c.hidden);
    }
    photo(2)->record()->isUserHidden = false;
}

// A resize reloads the photo at its new size, during a live resize only once
// it ends; a deleted current photo gives way to the next.
TEST_F(MagnifierTest, ResizingReloadsAfterTheLiveResizeAndADeletedPhotoGivesWay) {
    showAll({0, 1, 2, 3, 4, 5});
    open(2);
    magnifier->animateOn();
    KROnscreenImageMgr *images = view()->onscreenImageMgr();
    main->startLiveResize();
    view()->setFrame(NSMakeRect(10, 10, 400, 300));  // 4:3 fills it
    EXPECT_FALSE(images->hasLoadedImageForPhoto(photo(2), NSMakeSize(400, 300)));
    main->endLiveResize();
    EXPECT_TRUE(images->hasLoadedImageForPhoto(photo(2), NSMakeSize(400, 300)));
    view()->setFrame(NSMakeRect(10, 10, 200, 300));  // 200 x 150
    EXPECT_TRUE(images->hasLoadedImageForPhoto(photo(2), NSMakeSize(200, 150)));
    log.clear();
    view()->infoDeleted(photo(1));  // not the current photo
    EXPECT_TRUE(log.empty());
    view()->infoDeleted(photo(2));
    EXPECT_EQ(log, (Log{"select 99997"}));
    EXPECT_EQ(magnifier->currentPhoto(), photo(3));
}

class GroupAlbum : public AlbumInterface {
public:
    explicit GroupAlbum(uint64_t g) : mGroup(g) {}
    uint64_t group() const override { return mGroup; }
    bool isInGroup(uint64_t g) const override { return (mGroup & g) != 0; }
    uint64_t mGroup;
};

// The key-photo item by the current album's group; without a photo nothing
// is enabled; unknown actions never are.
TEST_F(MagnifierTest, MenuItemsFollowThePhotoAndTheAlbumsGroup) {
    fixtures::CurrentAlbumServices services;
    KRApplicationServices::setShared(&services);
    auto item = makeRef<NSMenuItem>("Item"_ns, SEL("makePhotoEventKey:"), ""_ns);
    auto view = makeRef<RecordingPhotoView>(NSMakeRect(0, 0, 100, 100));
    view->setController(magnifier.get());
    EXPECT_FALSE(view->validateMenuItem(item.get()));  // no photo
    view->setPhoto(photo(0), true, 0);
    struct Case {
        uint64_t group;
        bool enabled;
    } cases[] = {{1, true}, {1u << 24, true}, {1u << 23, true}, {512, true}, {1u << 18, true},
                 {2, true}, {4, false},       {1u << 20, false}, {0, false}};
    for (const Case &c : cases) {
        auto album = makeRef<GroupAlbum>(c.group);
        services.album = album.get();
        EXPECT_EQ(view->validateMenuItem(item.get()), c.enabled) << c.group;
    }
    services.album = nullptr;
    item->setAction(SEL("rotateImage:"));
    EXPECT_FALSE(view->validateMenuItem(item.get()));
    item->setAction(SEL("clearShelf:"));
    EXPECT_FALSE(view->validateMenuItem(item.get()));  // no shelf album in this library
    KRApplicationServices::setShared(nullptr);
}

// The list position the scrubber would show: index 2 of 6 photos is 1/3; stepping moves
// it; a scroll keeps the knob until it ends; out-of-range values are clamped
// and unusable ones leave it.
TEST_F(MagnifierTest, ThePhotosListPositionFeedsTheScrubberValues) {
    showAll({0, 1, 2, 3, 4});
    open(2);
    EXPECT_FLOAT_EQ(view()->knobPercentage(), 2.0f / 6);
    magnifier->animateOn();
    magnifier->showNextPhoto();
    EXPECT_FLOAT_EQ(view()->knobPercentage(), 0.5f);
    view()->setAnimatingScroll(true);
    EXPECT_FLOAT_EQ(view()->startPercentage(), 0.5f);
    view()->setPhoto(photo(0), true, 0);
    EXPECT_FLOAT_EQ(view()->targetPercentage(), 0);
    EXPECT_FLOAT_EQ(view()->knobPercentage(), 0.5f);
    view()->setAnimatingScroll(false);
    EXPECT_FLOAT_EQ(view()->knobPercentage(), 0);
    view()->setPhoto(photo(1), false, 7);
    EXPECT_FLOAT_EQ(view()->knobPercentage(), 1);
    view()->setPhoto(photo(2), false, NAN);
    EXPECT_FLOAT_EQ(view()->knobPercentage(), 1);
}

}  // namespace
