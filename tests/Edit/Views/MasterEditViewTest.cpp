// The view of edit mode over the controller and real photo layers: the grid
// table for 1 to 16 photos (none for 0 and 17), cells in a 1000 x 600 area,
// the ring, the exit squares, where an added photo starts, the counting of
// running animations with the finishing step, a stop that never comes, crop
// mode in and out and quarter turns on a screen that cannot animate, zoom
// steps, keys, the close box, clicks, the wheel and the crop drags' arithmetic
// (moves kept inside, resizes from the fixed corner, the turning ratio).
#include "EditModeTestSupport.h"

#include "Edit/Views/BlemishHUDController.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "Edit/Views/StraightenHUDController.h"
#include "platform/AppKit/NSEvent.h"
#include "Utils/KRCurrentEvent.h"
#include "platform/CoreAnimation/CAAnimation.h"
#include "platform/CoreAnimation/CALayer.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/hud/layers/KRBackdropLayers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace editmode_test {
namespace {

bool rectIs(CGRect r, CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return std::abs(r.origin.x - x) < 1e-9 && std::abs(r.origin.y - y) < 1e-9 && std::abs(r.size.width - w) < 1e-9 &&
           std::abs(r.size.height - h) < 1e-9;
}

std::string str(CGRect r) {
    return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + " " + std::to_string(r.size.width) + "x" +
           std::to_string(r.size.height);
}

double now() { return NSDate::currentTime(); }

class MasterEditViewTest : public EditModeTest {
protected:
    void openWith(int photoCount, bool animate = false) {
        open(photoCount);
        session.screen->setHasIndirectTouchDevice(touchpad);
        KREditContainer::setLayerMaker([] { return Ref<NSObject>(KREditPhotoLayer::layer()); });
        master = makeRef<MasterEditView>(NSMakeRect(0, 0, 1000, 600));
        master->awakeFromNib();
        master->setEditMgr(mgr.get());
        master->setCanAnimate(animate);
        mgr->setEditView(master.get());
    }
    void TearDown() override {
        MasterEditView::setAnimationWaitSeconds(3);
        while (mgr && mgr->editCount() > 0) mgr->removeEditAtIndex(mgr->editCount() - 1);
        if (master) master->setEditMgr(nullptr);
        if (mgr) mgr->setEditView(&view);
        master = nullptr;
        EditModeTest::TearDown();
    }
    KREditPhotoLayer *photoLayer(int32_t i) { return master->photoLayerAtIndex(i); }
    void addPhotos(int n) {
        for (int i = 0; i < n; ++i) mgr->addEditForPhoto(photos[size_t(i)], album);
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        master->layoutPhotos();
        CATransaction::commit();
    }
    Ref<MasterEditView> master;
    bool touchpad = false;  // the screen has one when the view is made
};

TEST(MasterEditViewGridTest, TableForEveryCount) {
    struct Case {
        int32_t count;
        CGFloat width, height;
        CGFloat firstY;         // the top row
        CGFloat lastX, lastY;   // the last photo's cell
    };
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0},           {2, 0.5, 1, 0, 0.5, 0},        {3, 0.333, 1, 0, 0.667, 0},
        {4, 0.5, 0.5, 0.5, 0.5, 0},   {5, 0.333, 0.5, 0.5, 0.333, 0}, {6, 0.333, 0.5, 0.5, 0.667, 0},
        {7, 0.25, 0.5, 0.5, 0.5, 0},  {8, 0.25, 0.5, 0.5, 0.75, 0},  {9, 0.2, 0.5, 0.5, 0.6, 0},
        {10, 0.2, 0.5, 0.5, 0.8, 0},  {11, 0.25, 0.333, 0.667, 0.5, 0}, {12, 0.25, 0.333, 0.667, 0.75, 0},
        {13, 0.25, 0.25, 0.75, 0, 0}, {14, 0.25, 0.25, 0.75, 0.25, 0}, {16, 0.25, 0.25, 0.75, 0.75, 0},
    };
    for (const Case &c : cases) {
        std::vector<CGRect> grid = MasterEditView::gridForCount(c.count);
        ASSERT_EQ(grid.size(), size_t(c.count));
        EXPECT_TRUE(rectIs(grid.front(), 0, c.firstY, c.width, c.height)) << c.count << ": " << str(grid.front());
        EXPECT_TRUE(rectIs(grid.back(), c.lastX, c.lastY, c.width, c.height)) << c.count << ": " << str(grid.back());
    }
    EXPECT_TRUE(MasterEditView::gridForCount(0).empty());
    EXPECT_TRUE(MasterEditView::gridForCount(17).empty());
    EXPECT_TRUE(MasterEditView::gridForCount(-1).empty());
}

TEST_F(MasterEditViewTest, LayerTreeOfTheView) {
    openWith(1);
    CALayer *root = master->rootLayer();
    ASSERT_TRUE(root);
    EXPECT_EQ(master->layer(), root);
    EXPECT_EQ(root->name()->UTF8String(), "edit view root layer");
    EXPECT_EQ(master->backgroundLayer()->name()->UTF8String(), "background image layer");
    EXPECT_EQ(master->backgroundLayer()->zPosition(), -1);
    EXPECT_TRUE(rectIs(master->backgroundLayer()->frame(), 0, 0, 1000, 600));
    EXPECT_EQ(master->selectionLayer()->name()->UTF8String(), "selection ring layer");
    EXPECT_EQ(master->selectionLayer()->zPosition(), 4);
    EXPECT_EQ(master->selectionLayer()->opacity(), 0);
}

TEST_F(MasterEditViewTest, CellsOfTheUsableArea) {
    openWith(3);
    addPhotos(1);
    // The controller and grey the layout sets change nothing the view shows.
    master->setController(makeRef<NSObject>());
    master->setGray(0.3f);
    master->layoutPhotos();
    EXPECT_TRUE(rectIs(master->frameForPhotoAtIndex(0, 1), 0, 0, 1000, 600));
    EXPECT_TRUE(rectIs(photoLayer(0)->frame(), 0, 0, 1000, 600)) << str(photoLayer(0)->frame());
    EXPECT_EQ(master->selectionLayer()->opacity(), 0);  // one photo: no ring
    EXPECT_TRUE(rectIs(master->frameForPhotoAtIndex(0, 2), 10, 10, 480, 580));
    EXPECT_TRUE(rectIs(master->frameForPhotoAtIndex(1, 2), 510, 10, 480, 580));
    EXPECT_TRUE(rectIs(master->frameForPhotoAtIndex(2, 3), 677, 10, 313, 580));
    // Outside the grid and past 16 photos: the zero rectangle.
    EXPECT_TRUE(rectIs(master->frameForPhotoAtIndex(0, 17), 0, 0, 0, 0));
    EXPECT_TRUE(rectIs(master->frameForPhotoAtIndex(3, 3), 0, 0, 0, 0));
    EXPECT_TRUE(rectIs(master->frameForPhotoAtIndex(-1, 3), 0, 0, 0, 0));
}

TEST_F(MasterEditViewTest, TwoPhotosSideBySideWithTheRingOnTheCurrent) {
    openWith(3);
    addPhotos(2);
    EXPECT_TRUE(rectIs(photoLayer(0)->frame(), 10, 10, 480, 580)) << str(photoLayer(0)->frame());
    EXPECT_TRUE(rectIs(photoLayer(1)->frame(), 510, 10, 480, 580)) << str(photoLayer(1)->frame());
    EXPECT_EQ(photoLayer(1)->targetBoundsSize().width, 480);
    EXPECT_EQ(photoLayer(0)->superlayer(), master->rootLayer());
    EXPECT_EQ(master->selectionLayer()->opacity(), 1);
    EXPECT_TRUE(CGRectEqualToRect(master->selectionLayer()->frame(), photoLayer(1)->selectionFrame()));
    // Closing the second without a replacement hides the ring at once.
    master->removeLayerAtIndex(1, false, 0, false);
    EXPECT_EQ(photoLayer(1)->superlayer(), nullptr);
    EXPECT_EQ(master->selectionLayer()->opacity(), 0);
}

TEST_F(MasterEditViewTest, ExitShrinksEveryPhotoToASquareAtItsCellCentre) {
    openWith(3);
    addPhotos(2);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    master->layoutPhotosForExitWithRootLayerSize(CGSizeMake(1000, 600), CGPointMake(0, 0));
    CATransaction::commit();
    EXPECT_TRUE(rectIs(photoLayer(0)->frame(), 250, 300, 10, 10)) << str(photoLayer(0)->frame());
    EXPECT_TRUE(rectIs(photoLayer(1)->frame(), 750, 300, 10, 10)) << str(photoLayer(1)->frame());
    EXPECT_EQ(photoLayer(0)->opacity(), 0);
    EXPECT_EQ(master->selectionLayer()->opacity(), 0);
}

TEST_F(MasterEditViewTest, AnAddedPhotoStartsBesideTheAreaOnItsSide) {
    openWith(3);
    addPhotos(1);
    struct Case {
        int32_t direction;
        CGFloat x;
    };
    for (Case c : {Case{1, 1000}, Case{-1, 0}, Case{0, 500}}) {
        master->addLayerAtIndex(0, false, c.direction, NSZeroRect, true);
        EXPECT_TRUE(rectIs(photoLayer(0)->initialFrame(), c.x, 300, 10, 10))
            << c.direction << ": " << str(photoLayer(0)->initialFrame());
        EXPECT_EQ(photoLayer(0)->opacity(), 0);
    }
    // The next layout moves it from there into its cell.
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    master->layoutPhotos();
    CATransaction::commit();
    EXPECT_TRUE(rectIs(photoLayer(0)->initialFrame(), 0, 0, 0, 0));
    EXPECT_TRUE(rectIs(photoLayer(0)->frame(), 0, 0, 1000, 600));
    EXPECT_EQ(photoLayer(0)->opacity(), 1);
}

TEST_F(MasterEditViewTest, TheFinishingStepRunsAtTheLastStop) {
    openWith(3, true);
    addPhotos(1);
    master->layoutPhotosWithRedraw();
    ASSERT_EQ(master->pendingStep(), MasterEditView::Step::redrawPhotos);
    master->animationDidStart(nullptr);
    master->animationDidStart(nullptr);
    master->animationDidStop(nullptr, true);
    EXPECT_EQ(master->animationStartCount(), 1);
    EXPECT_TRUE(master->pendingRedraw());
    master->animationDidStop(nullptr, true);
    EXPECT_EQ(master->animationStartCount(), 0);
    EXPECT_FALSE(master->pendingRedraw());
    // A stray stop never takes the count below 0.
    master->animationDidStop(nullptr, true);
    EXPECT_EQ(master->animationStartCount(), 0);
}

// A magnifier that only counts how often it is told to go.
class CountingMagnifier : public KRMagnifierHost {
public:
    bool isActive() override { return dismissals == 0; }
    KRPhotoInfo *currentPhoto() override { return nullptr; }
    void showPhotoAtIndex(long, KRPhotoList *, NSRect, NSWindow *, NSRect, NSView *, NSView *) override {}
    void setShowsDetails(bool) override {}
    void setExceptionList(KRPhotoList *) override {}
    void animateOn() override {}
    void animateToEdit() override {}
    void dismiss() override { ++dismissals; }
    void redraw() override {}
    void startPeopleMode(const id &) override {}
    int dismissals = 0;
};

TEST_F(MasterEditViewTest, TheFirstAnimationOfARunClosesTheMagnifier) {
    openWith(3, true);
    addPhotos(1);
    CountingMagnifier magnifier;
    mgr->setMagnifyController(&magnifier);
    master->animationDidStart(nullptr);
    EXPECT_EQ(magnifier.dismissals, 1);
    master->animationDidStart(nullptr);  // the run goes on: told once
    EXPECT_EQ(magnifier.dismissals, 1);
    master->animationDidStop(nullptr, true);
    master->animationDidStop(nullptr, true);
    master->animationDidStart(nullptr);  // a new run
    EXPECT_EQ(magnifier.dismissals, 2);
    master->animationDidStop(nullptr, true);
    mgr->setMagnifyController(nullptr);
    master->animationDidStart(nullptr);  // no magnifier: nothing to close
    EXPECT_EQ(magnifier.dismissals, 2);
    master->animationDidStop(nullptr, true);
}

TEST_F(MasterEditViewTest, AStopThatNeverComesEndsTheWaitAndRunsTheStep) {
    openWith(3, true);
    addPhotos(1);
    MasterEditView::setAnimationWaitSeconds(0.3);
    master->layoutPhotosWithRedraw();
    master->animationDidStart(nullptr);
    const double start = now();
    master->waitForCompletedAnimation();
    EXPECT_LT(now() - start, 2.0);
    EXPECT_EQ(master->animationStartCount(), 0);
    EXPECT_FALSE(master->pendingRedraw());
    EXPECT_FALSE(master->animationMustComplete());
}

TEST_F(MasterEditViewTest, CropModeInAndOutOnAScreenThatCannotAnimate) {
    openWith(3);
    addPhotos(1);
    KREditPhotoLayer *l = photoLayer(0);
    master->onCropChanged(nullptr);
    EXPECT_TRUE(l->inCropViewMode());
    EXPECT_EQ(l->cropLayer()->opacity(), 1);
    EXPECT_FALSE(l->animatingCrop());
    EXPECT_FALSE(master->pendingRedraw());  // ran at once
    EXPECT_FALSE(master->animationMustComplete());
    master->onCropChanged(nullptr);
    EXPECT_FALSE(l->inCropViewMode());
    EXPECT_EQ(l->cropLayer()->opacity(), 0);  // the final step ran at once
    EXPECT_TRUE(rectIs(l->cropRect(), 0, 0, 1, 1));
}

TEST_F(MasterEditViewTest, TurnsWaitForTheScreenAndFinishOnTheRing) {
    openWith(3);
    addPhotos(2);
    KREditPhotoLayer *l = photoLayer(1);
    const CGRect before = master->selectionLayer()->frame();
    master->onRotatePhoto(90);  // cannot animate: nothing
    EXPECT_TRUE(CATransform3DIsIdentity(l->imageLayer()->transform()));
    master->doFinalRotate();
    EXPECT_TRUE(CGRectEqualToRect(master->selectionLayer()->frame(), l->selectionFrame()));
    EXPECT_TRUE(CGRectEqualToRect(before, l->selectionFrame()));
}

TEST_F(MasterEditViewTest, ZoomStepsFollowTheSliderAndOnlyTheFirstAnimates) {
    openWith(3, true);
    addPhotos(1);
    master->viewWillStartLiveResize();
    CATransaction::begin();
    master->setSizeIncrement(0.5);
    EXPECT_EQ(photoLayer(0)->zoom(), 0.5f);
    EXPECT_EQ(master->pendingStep(), MasterEditView::Step::redrawPhotos);
    EXPECT_FALSE(CATransaction::disableActions()) << "the first step animates";
    EXPECT_EQ(CATransaction::valueForKey(KRAnimationDelegateKey), id(master.get())) << "and reports to the view";
    CATransaction::commit();
    CATransaction::begin();
    master->setSizeIncrement(1.0);
    EXPECT_EQ(photoLayer(0)->zoom(), 1.0f);
    EXPECT_TRUE(CATransaction::disableActions()) << "the second follows at once";
    CATransaction::commit();
    master->viewDidEndLiveResize();
    EXPECT_FALSE(master->inLiveResize());
}

}  // namespace
}  // namespace editmode_test

namespace editmode_test {
namespace {

Ref<NSEvent> key(const char *chars, bool repeat = false, unsigned long flags = 0) {
    Ref<NSString> s = NSString::stringWithUTF8String(chars);
    return NSEvent::keyEventWithType(NSKeyDown, NSMakePoint(0, 0), flags, 0, 0, nullptr, s, s, repeat, 0);
}

Ref<NSEvent> keyUnichar(unichar c, bool repeat = false, unsigned long flags = 0) {
    Ref<NSString> s = NSString::stringWithCharacters(&c, 1);
    return NSEvent::keyEventWithType(NSKeyDown, NSMakePoint(0, 0), flags, 0, 0, nullptr, s, s, repeat, 0);
}

Ref<NSEvent> click(CGFloat x, CGFloat y, NSInteger count = 1, unsigned long flags = 0) {
    return NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(x, y), flags, 0, 0, nullptr, 0, count, 1);
}

using MasterEditViewInputTest = MasterEditViewTest;

TEST_F(MasterEditViewInputTest, ZoomKeys) {
    openWith(3);
    addPhotos(1);
    KREditPhotoLayer *l = photoLayer(0);
    struct Case {
        const char *key;
        bool repeat;
        float zoom;
    };
    // The sample photos are smaller than the 1000 x 600 area: "1" fits them.
    ASSERT_TRUE(l->hasSmallImage());
    for (Case c : {Case{"2", false, 1.0f}, Case{"0", false, 0}, Case{"2", false, 1.0f}, Case{"1", false, 0},
                   Case{"2", true, 0}, Case{"2", false, 1.0f}, Case{"`", false, 0}}) {
        master->keyDown(key(c.key, c.repeat).get());
        EXPECT_EQ(l->zoom(), c.zoom) << c.key << (c.repeat ? " repeated" : "");
    }
}

TEST_F(MasterEditViewInputTest, CropKeyThenReturnAndEscapeLeaveCropMode) {
    openWith(3);
    addPhotos(1);
    KREditPhotoLayer *l = photoLayer(0);
    master->keyDown(key("c", true).get());  // a repeat does nothing
    EXPECT_FALSE(l->inCropViewMode());
    master->keyDown(key("c").get());
    EXPECT_TRUE(l->inCropViewMode());
    master->keyDown(keyUnichar(13).get());
    EXPECT_FALSE(l->inCropViewMode());
    EXPECT_EQ(mgr->editCount(), 1);  // still in edit mode
    master->keyDown(key("c").get());
    ASSERT_TRUE(l->inCropViewMode());
    master->keyDown(keyUnichar(27).get());
    EXPECT_FALSE(l->inCropViewMode());
}

TEST_F(MasterEditViewInputTest, SpaceHoldsTheDragModeUntilItsRelease) {
    openWith(3);
    addPhotos(1);
    master->keyDown(key(" ").get());
    EXPECT_TRUE(master->inDragMode());
    master->keyUp(NSEvent::keyEventWithType(NSKeyUp, NSMakePoint(0, 0), 0, 0, 0, nullptr, "x"_ns, "x"_ns, false, 0).get());
    EXPECT_TRUE(master->inDragMode());
    master->keyUp(NSEvent::keyEventWithType(NSKeyUp, NSMakePoint(0, 0), 0, 0, 0, nullptr, " "_ns, " "_ns, false, 0).get());
    EXPECT_FALSE(master->inDragMode());
}

TEST_F(MasterEditViewInputTest, ArrowsStepThroughThePhotos) {
    openWith(3);
    addPhotos(1);
    ASSERT_EQ(photoAt(0), photos[0]);
    master->keyDown(keyUnichar(0xF703).get());  // right
    EXPECT_EQ(photoAt(0), photos[1]);
    master->keyDown(keyUnichar(0xF702).get());  // left
    EXPECT_EQ(photoAt(0), photos[0]);
}

TEST_F(MasterEditViewInputTest, CloseBoxOfTheCurrentOfTwo) {
    openWith(3);
    addPhotos(2);
    const CGRect f = photoLayer(1)->selectionFrame();
    // A click inside the frame but off the box only keeps the photo.
    master->mouseDown(click(f.origin.x + 100, f.origin.y + 100).get());
    EXPECT_EQ(mgr->editCount(), 2);
    master->mouseDown(click(f.origin.x + 5, f.origin.y + f.size.height - 5).get());
    EXPECT_EQ(mgr->editCount(), 1);
    EXPECT_EQ(photoAt(0), photos[0]) << "the current photo, the second, went; the first stays";
    EXPECT_EQ(mgr->currentPhoto(), photos[0]);
    EXPECT_EQ(master->selectionLayer()->opacity(), 0);
}

TEST_F(MasterEditViewInputTest, AClickOnAnotherPhotoOnlyMakesItCurrent) {
    openWith(3);
    addPhotos(2);
    ASSERT_EQ(mgr->selectedEdit(), 1);
    const CGRect f = photoLayer(0)->selectionFrame();
    // Its close box corner is not a close box: it is not the current photo.
    master->mouseDown(click(f.origin.x + 5, f.origin.y + f.size.height - 5).get());
    EXPECT_EQ(mgr->editCount(), 2);
    EXPECT_EQ(mgr->selectedEdit(), 0);
    EXPECT_TRUE(CGRectEqualToRect(master->selectionLayer()->frame(), photoLayer(0)->selectionFrame()));
}

TEST_F(MasterEditViewInputTest, TheWheelPansAZoomedPhotoOnly) {
    openWith(3);
    addPhotos(1);
    KREditPhotoLayer *l = photoLayer(0);
    auto wheel = NSEvent::scrollWheelEventWithLocation(NSMakePoint(500, 300), 0, 0, 0, 10, -20);
    master->scrollWheel(wheel.get());
    EXPECT_EQ(l->scrollOffset().x, 0.5);  // zoom 0: nothing
    master->keyDown(key("2").get());
    const CGPoint before = l->scrollOffset();
    master->scrollWheel(wheel.get());
    EXPECT_NEAR(l->scrollOffset().x, std::clamp(before.x - 0.1, 0.0, 1.0), 1e-6);
    EXPECT_NEAR(l->scrollOffset().y, std::clamp(before.y - 0.2, 0.0, 1.0), 1e-6);
}

// The algorithm of a red-eye click's record (bytes 24 to 27 of each stored event).
std::vector<int32_t> redEyeAlgorithms(Edit *edit) {
    std::vector<int32_t> out;
    Ref<NSDictionary> d = edit->editList()->dictionaryForKey("blemish"_ns);
    auto events = d ? kr_cast<NSArray>(d->objectForKey("blemish"_ns)) : nullptr;
    for (NSUInteger i = 0; events && i < events->count(); ++i) {
        auto data = kr_cast<NSData>(events->objectAtIndex(i));
        int32_t algorithm = -1;
        if (data && data->length() >= 28) std::memcpy(&algorithm, static_cast<const uint8_t *>(data->bytes()) + 24, 4);
        out.push_back(algorithm);
    }
    return out;
}

TEST_F(MasterEditViewInputTest, ARedEyeClickUsesThePanelsSizeSetting) {
    openWith(3);
    addPhotos(1);
    Ref<BlemishHUDController> panel = KRBuildBlemishPanel();
    mgr->setBlemishHUDController(panel.get());
    panel->setHUDMode(BlemishHUDController::redeyeMode);
    KREditPhotoLayer *l = photoLayer(0);
    l->setRedeyeMode(true, false);
    const CGRect a = l->activeFrame();
    const NSPoint centre = NSMakePoint(a.origin.x + a.size.width / 2, a.origin.y + a.size.height / 2);
    for (float size : {0.4f, 0.0f}) {
        panel->mBlemishSlider->setCurrentValue(size);
        panel->onBlemishRadiusChanged(id(panel->mBlemishSlider));
        master->mouseDown(click(centre.x, centre.y).get());
    }
    // By hand: a set size is algorithm 1, the slider's left end the automatic 0.
    EXPECT_EQ(redEyeAlgorithms(mgr->currentEdit()), (std::vector<int32_t>{1, 0}));
    mgr->setBlemishHUDController(nullptr);
    panel->closePanel();
}

}  // namespace
}  // namespace editmode_test

namespace editmode_test {
namespace {

TEST(MasterEditViewCropDragTest, MovesStayInsideThePhoto) {
    struct Case {
        CGFloat dx, dy, x, y;
    };
    const NSRect r = NSMakeRect(100, 100, 200, 100);
    for (Case c : {Case{-150, 0, 0, 100}, Case{900, 0, 800, 100}, Case{0, 800, 100, 700}, Case{0, -101, 100, 0},
                   Case{50, -20, 150, 80}}) {
        NSRect m = MasterEditView::movedCrop(r, c.dx, c.dy, CGSizeMake(1000, 800));
        EXPECT_TRUE(rectIs(m, c.x, c.y, 200, 100)) << c.dx << "," << c.dy << ": " << str(m);
    }
}

TEST(MasterEditViewCropDragTest, ResizesFromTheFixedCornerUnderTheRatio) {
    struct Case {
        int action;
        NSPoint click, to;
        CGFloat ratio;
        NSRect expected;
    };
    const NSRect start = NSMakeRect(100, 100, 200, 100);
    const Case cases[] = {
        {9, {300, 100}, {400, 50}, 0, {{100, 50}, {300, 150}}},      // bottom-right corner, free
        {9, {300, 100}, {400, 50}, 1.5, {{100, 0}, {300, 200}}},     // 3:2: the height follows the width
        {9, {300, 100}, {400, 50}, 0.5, {{100, 50}, {75, 150}}},     // 1:2: the width follows the height
        {2, {250, 200}, {260, 300}, 0, {{100, 100}, {200, 200}}},    // top edge: height only
        {4, {100, 180}, {50, 120}, 0, {{50, 100}, {250, 100}}},      // left edge: width only
        {0, {500, 500}, {450, 600}, 0, {{450, 500}, {50, 100}}},     // a new rectangle from the click
        {6, {100, 200}, {50, 260}, 0, {{50, 100}, {250, 160}}},      // top-left corner
    };
    for (const Case &c : cases) {
        NSRect r = MasterEditView::resizedCrop(c.action, start, c.click, c.to, c.ratio);
        EXPECT_TRUE(rectIs(r, c.expected.origin.x, c.expected.origin.y, c.expected.size.width, c.expected.size.height))
            << "action " << c.action << " ratio " << c.ratio << ": " << str(r);
    }
}

// Two fingers' move in crop mode: each moves its edges at half its own speed,
// in edit units at k view points a unit; under a ratio the following side
// keeps it and in mode 4 the surplus splits between the origins. Finger 0 is
// the left and lower one.
TEST(MasterEditViewCropDragTest, TwoFingersMoveTheEdgesAtHalfTheirSpeed) {
    struct Case {
        const char *what;
        double k, c;
        int32_t mode;
        NSPoint d0, d1;
        NSRect expected;
    };
    const NSRect start = NSMakeRect(100, 100, 200, 100);
    const Case cases[] = {
        {"spread 20 pt each at k 0.5", 0.5, 0, 4, {-20, 0}, {20, 0}, {{80, 100}, {240, 100}}},
        {"the same at k 1", 1, 0, 4, {-20, 0}, {20, 0}, {{90, 100}, {220, 100}}},
        {"finger 0 rests", 0.5, 0, 1, {-20, 0}, {20, 0}, {{100, 100}, {220, 100}}},
        {"finger 1 rests", 0.5, 0, 2, {-20, 0}, {20, 0}, {{80, 100}, {220, 100}}},
        {"both right alike", 0.5, 0, 3, {20, 0}, {-5, 0}, {{120, 100}, {200, 100}}},
        {"upright spread", 0.5, 0, 4, {0, -10}, {0, 10}, {{100, 90}, {200, 120}}},
        {"spread under 2:1", 0.5, 2, 4, {-20, 0}, {20, 0}, {{80, 90}, {240, 120}}},
    };
    for (const Case &c : cases) {
        const NSRect r = MasterEditView::touchedCrop(start, c.k, c.c, c.mode, c.d0, c.d1, NSMakePoint(380, 250),
                                                     NSMakePoint(620, 350));
        EXPECT_TRUE(rectIs(r, c.expected.origin.x, c.expected.origin.y, c.expected.size.width, c.expected.size.height))
            << c.what << ": " << str(r);
    }
}

TEST(MasterEditViewCropDragTest, TheRatioTurnsWithTheDragForPresetsThatFollowThePhoto) {
    struct Case {
        CGFloat c0;
        int32_t tag;
        CGFloat dx, dy;
        bool shift;
        CGFloat ratio;
    };
    for (Case c : {Case{1.5f, 3, 10, 30, false, 1 / 1.5f}, Case{1.5f, 3, 30, 10, false, 1.5f},
                   Case{1.5f, -98, 10, 30, false, 1 / 1.5f}, Case{1.5f, -10003, 10, 30, false, 1.5f},
                   Case{1.5f, 3, 30, 10, true, 0}, Case{0, 3, 10, 30, false, 0}, Case{1.5f, 3, 0, 5, false, 1 / 1.5f}}) {
        EXPECT_FLOAT_EQ(MasterEditView::ratioForDrag(c.c0, c.tag, c.dx, c.dy, c.shift), c.ratio)
            << c.tag << " " << c.dx << "," << c.dy << (c.shift ? " shift" : "");
    }
}

}  // namespace
}  // namespace editmode_test

namespace editmode_test {
namespace {

bool runUntil(const std::function<bool()> &done, double seconds) {
    const double deadline = now() + seconds;
    while (!done() && now() < deadline) NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, now() + 0.02);
    return done();
}

// The view shown in a window of the virtual screen, so that its layers draw and animate.
class MasterEditViewWindowTest : public MasterEditViewTest {
protected:
    void show() {
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->contentView()->addSubview(master);
        window->orderFront(nullptr);
        window->display();
    }
    void TearDown() override {
        if (window) window->close();
        window = nullptr;
        MasterEditViewTest::TearDown();
    }
    Ref<NSWindow> window;
};

// The retouch records of the editor's list: (drag flag, source x) of each.
std::vector<std::pair<int32_t, float>> retouchRecords(Edit *edit) {
    std::vector<std::pair<int32_t, float>> out;
    Ref<NSDictionary> d = edit->editList()->dictionaryForKey("blemish"_ns);
    auto events = d ? kr_cast<NSArray>(d->objectForKey("blemish"_ns)) : nullptr;
    for (NSUInteger i = 0; events && i < events->count(); ++i) {
        auto data = kr_cast<NSData>(events->objectAtIndex(i));
        int32_t drag = -1, type = 0;
        float source = -1;
        const auto *b = static_cast<const uint8_t *>(data->bytes());
        std::memcpy(&source, b + 8, 4), std::memcpy(&drag, b + 32, 4), std::memcpy(&type, b + 36, 4);
        if (type == 2) out.emplace_back(drag, source);
    }
    return out;
}

class MasterEditViewRetouchTest : public MasterEditViewWindowTest {
protected:
    void SetUp() override {
        MasterEditViewWindowTest::SetUp();
        openWith(3);
        show();
        addPhotos(1);
        panel = KRBuildBlemishPanel();
        mgr->setBlemishHUDController(panel.get());
        panel->setHUDMode(BlemishHUDController::retouchMode);
        panel->mBlemishSlider->setCurrentValue(0.001f);  // a brush of a few points
        panel->onBlemishRadiusChanged(id(panel->mBlemishSlider));
        photoLayer(0)->setBlemishMode(true, false);
        window->makeKeyWindow();
        KRSetCurrentEventProvider(applicationEvent);
        // The photo's image arrives first (its delivery sets the editor's list afresh).
        ASSERT_TRUE(runUntil([&] { return !mgr->currentEdit()->isLoadingImage(); }, 5));
        KRVirtualScreen::drain();
    }
    // The modifiers of the event the application is handling.
    static KRCurrentEventInfo applicationEvent() {
        NSEvent *event = NSApp ? NSApp->currentEvent() : nullptr;
        return {event != nullptr, event ? uint32_t(event->modifierFlags()) : 0u, 0};
    }
    void TearDown() override {
        KRSetCurrentEventProvider(nullptr);
        if (mgr) mgr->setBlemishHUDController(nullptr);
        if (panel) panel->closePanel();
        panel = nullptr;
        MasterEditViewWindowTest::TearDown();
    }
    // A point of the photo, on the screen.
    NSPoint onScreen(CGFloat fx, CGFloat fy) {
        const CGRect a = photoLayer(0)->activeFrame();
        return window->convertBaseToScreen(master->convertPointToView(
            NSMakePoint(a.origin.x + fx * a.size.width, a.origin.y + fy * a.size.height), nullptr));
    }
    Ref<BlemishHUDController> panel;
};

TEST_F(MasterEditViewRetouchTest, AStrokeIsItsDabsEndedAtTheMouseUpAndLeavesNoMarks) {
    session.screen->mouseDown(onScreen(0.3, 0.5));
    session.screen->mouseMove(onScreen(0.4, 0.5), true);
    session.screen->mouseMove(onScreen(0.5, 0.5), true);
    session.screen->mouseUp(onScreen(0.6, 0.5));
    KRVirtualScreen::drain();
    const auto records = retouchRecords(mgr->currentEdit());
    ASSERT_GE(records.size(), 3u);
    for (size_t i = 0; i + 1 < records.size(); ++i) EXPECT_EQ(records[i].first, 1) << i;  // in the drag
    EXPECT_EQ(records.back().first, 0);                                                // the end
    EXPECT_EQ(records.back().second, 0);  // the editor picks the source
    EXPECT_TRUE(photoLayer(0)->blemishPoints().empty());
    EXPECT_EQ(photoLayer(0)->annotationLayer()->opacity(), 0);
}

TEST_F(MasterEditViewRetouchTest, AnOptionClickOnlyPicksTheSource) {
    session.screen->mouseDown(onScreen(0.25, 0.5), NSAlternateKeyMask);
    session.screen->mouseUp(onScreen(0.25, 0.5), NSAlternateKeyMask);
    KRVirtualScreen::drain();
    EXPECT_TRUE(retouchRecords(mgr->currentEdit()).empty());
    EXPECT_FALSE(panel->autoChooseSource());
    EXPECT_NEAR(master->blemishSourcePoint().x, 0.25, 0.01);
    // The next stroke takes its source from there.
    session.screen->mouseDown(onScreen(0.7, 0.5));
    session.screen->mouseUp(onScreen(0.7, 0.5));
    KRVirtualScreen::drain();
    const auto records = retouchRecords(mgr->currentEdit());
    ASSERT_FALSE(records.empty());
    EXPECT_NEAR(records.back().second, 0.25, 0.01);
}

TEST_F(MasterEditViewRetouchTest, TheCursorOverThePhotoFollowsTheTool) {
    KREditPhotoLayer *l = photoLayer(0);
    CGFloat fx = 0.3;
    auto cursorOverPhoto = [&] {
        session.screen->mouseMove(onScreen(fx += 0.05, 0.5));
        KRVirtualScreen::drain();
        return NSCursor::currentCursor();
    };
    auto setSize = [&](float value) {
        panel->mBlemishSlider->setCurrentValue(value);
        panel->onBlemishRadiusChanged(id(panel->mBlemishSlider));
    };
    NSCursor *retouch = cursorOverPhoto();
    EXPECT_EQ(retouch, l->blemishCursor());
    ASSERT_NE(retouch, nullptr);
    EXPECT_EQ(retouch->image()->size().width, 6);  // the smallest ring
    // Red-eye with its size set by hand: the ring with ticks; automatic size: the crosshair.
    panel->setHUDMode(BlemishHUDController::redeyeMode);
    setSize(0.3f);
    l->setRedeyeMode(true, false);
    NSCursor *redeye = cursorOverPhoto();
    EXPECT_EQ(redeye, l->redeyeCursor());
    EXPECT_NE(redeye, nullptr);
    setSize(0);
    l->changeBlemishCursor();
    EXPECT_EQ(cursorOverPhoto(), NSCursor::crosshairCursor());
    l->setWhiteBalanceMode(true, false);
    EXPECT_FALSE(l->inRedeyeMode());
    EXPECT_EQ(cursorOverPhoto(), NSCursor::crosshairCursor());
    l->setWhiteBalanceMode(false, false);
    EXPECT_EQ(cursorOverPhoto(), NSCursor::arrowCursor());
}

TEST_F(MasterEditViewRetouchTest, BrushedPointsAreDrawnAsDiscsInRetouchModeOnly) {
    KREditPhotoLayer *l = photoLayer(0);
    // The point is given in the photo layer and kept in the annotation layer's own coordinates.
    const CGPoint p = l->convertPoint(CGPointMake(20, 20), l->annotationLayer());
    l->addBlemishAnnotation(p.x, p.y, 8);
    EXPECT_EQ(l->annotationLayer()->opacity(), 1);
    ASSERT_EQ(l->blemishPoints().size(), 1u);
    EXPECT_NEAR(l->blemishPoints()[0].x, 20, 0.01);
    EXPECT_NEAR(l->blemishPoints()[0].y, 20, 0.01);
    auto draw = [&](int x, int y) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(nullptr, 40, 40, 8, 0, space,
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(space);
        CGContextSetRGBFillColor(c, 0, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 40, 40));
        l->drawLayer(l->annotationLayer(), c);
        CGImageRef image = CGBitmapContextCreateImage(c);
        uint8_t p[4] = {};
        KRImageGetPixelARGB(image, size_t(x), size_t(39 - y), p);
        CGImageRelease(image);
        CGContextRelease(c);
        return std::array<int, 3>{p[1], p[2], p[3]};
    };
    // (0.55, 0.46, 0.27) at half over black: 70, 59, 34.
    const std::array<int, 3> inside = draw(20, 20), outside = draw(2, 2);
    EXPECT_NEAR(inside[0], 70, 1);
    EXPECT_NEAR(inside[1], 59, 1);
    EXPECT_NEAR(inside[2], 34, 1);
    EXPECT_EQ(outside, (std::array<int, 3>{0, 0, 0}));
    l->setBlemishMode(false, false);
    EXPECT_EQ(draw(20, 20), (std::array<int, 3>{0, 0, 0}));
    l->setBlemishMode(true, false);
    l->clearBlemishAnnotations();
    EXPECT_EQ(l->annotationLayer()->opacity(), 0);
    EXPECT_TRUE(l->blemishPoints().empty());
}

Ref<NSEvent> gesture(NSEventType type, CGFloat magnification, CGFloat rotation, CGFloat dx = 0, CGFloat dy = 0) {
    return NSEvent::gestureEventWithType(type, NSMakePoint(500, 300), 0, 0, 0, magnification, rotation, dx, dy);
}

TEST_F(MasterEditViewWindowTest, ARotateGestureTurnsAtMostAQuarterTurnAndCanTurnBack) {
    openWith(3);
    show();
    addPhotos(1);
    Edit *e = mgr->currentEdit();
    auto rotation = [&] { return e->editList()->rotation(); };
    // (rotation of the event, the photo's rotation after it): past +30, past -30, past +30 again.
    const struct {
        CGFloat r;
        float after;
    } steps[] = {{20, 0}, {15, 90}, {40, 90}, {-35, 0}, {-40, 0}, {31, 90}, {std::nanf(""), 90}};
    master->beginGestureWithEvent(gesture(NSEventTypeBeginGesture, 0, 0).get());
    for (const auto &s : steps) {
        master->rotateWithEvent(gesture(NSEventTypeRotate, 0, s.r).get());
        EXPECT_FLOAT_EQ(rotation(), s.after) << s.r;
    }
    EXPECT_TRUE(master->inRotateGesture());
    master->magnifyWithEvent(gesture(NSEventTypeMagnify, 0.5, 0).get());  // ignored during a rotation
    EXPECT_EQ(photoLayer(0)->zoom(), 0);
    master->endGestureWithEvent(gesture(NSEventTypeEndGesture, 0, 0).get());
    EXPECT_EQ(master->rotateInterlock(), 0);
    EXPECT_FALSE(master->inRotateGesture());
    // A new gesture going twice past the threshold the same way turns once.
    master->rotateWithEvent(gesture(NSEventTypeRotate, 0, -31).get());
    master->rotateWithEvent(gesture(NSEventTypeRotate, 0, -31).get());
    EXPECT_FLOAT_EQ(rotation(), 0);
    master->endGestureWithEvent(gesture(NSEventTypeEndGesture, 0, 0).get());
}

TEST_F(MasterEditViewWindowTest, APinchStepsTheZoomByAtLeastAHundredthWithinItsRange) {
    openWith(3);
    show();
    addPhotos(1);
    KREditPhotoLayer *l = photoLayer(0);
    // (magnification, zoom after): m x 25 hundredths, at least one; held in 0 ... 1.
    const struct {
        CGFloat m;
        float zoom;
    } steps[] = {{0.0001f, 0.01f}, {0.2f, 0.06f}, {-0.0001f, 0.05f}, {-1, 0}, {10, 1}, {std::nanf(""), 1}};
    for (const auto &s : steps) {
        master->magnifyWithEvent(gesture(NSEventTypeMagnify, s.m, 0).get());
        EXPECT_NEAR(l->zoom(), s.zoom, 1e-5) << s.m;
    }
    EXPECT_TRUE(master->inMagnifyGesture());
    master->rotateWithEvent(gesture(NSEventTypeRotate, 0, 45).get());  // ignored during a pinch
    EXPECT_FLOAT_EQ(mgr->currentEdit()->editList()->rotation(), 0);
    master->endGestureWithEvent(gesture(NSEventTypeEndGesture, 0, 0).get());
    EXPECT_FALSE(master->inMagnifyGesture());
}

TEST_F(MasterEditViewWindowTest, InStraightenModeARotationTiltsThePhotoByHalfItsAngleAsOneUndoStep) {
    openWith(3);
    show();
    addPhotos(1);
    Ref<StraightenHUDController> panel = KRBuildStraightenPanel();
    mgr->setStraightenHUDController(panel.get());
    panel->setEdit(mgr->currentEdit());
    photoLayer(0)->setStraightenMode(true);
    Edit *e = mgr->currentEdit();
    auto angle = [&] {
        Ref<NSDictionary> d = e->editList()->dictionaryForKey("straighten"_ns);
        auto *n = d ? kr_cast<NSNumber>(d->objectForKey("straighten"_ns).get()) : nullptr;
        return n ? n->floatValue() : 0.0f;
    };
    // The slider moves by -r / 2 degrees, held within -10 ... 10.
    const struct {
        CGFloat r;
        float slider;
    } steps[] = {{4, -2}, {-10, 3}, {-40, 10}, {std::nanf(""), 10}};
    for (const auto &s : steps) {
        master->rotateWithEvent(gesture(NSEventTypeRotate, 0, s.r).get());
        EXPECT_FLOAT_EQ(panel->slider()->floatValue(), s.slider) << s.r;
        EXPECT_NEAR(angle(), s.slider, 1e-4) << s.r;
    }
    EXPECT_FLOAT_EQ(e->editList()->rotation(), 0);  // no quarter turns in straighten mode
    master->endGestureWithEvent(gesture(NSEventTypeEndGesture, 0, 0).get());
    NSUndoManager *undo = e->localUndoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    undo->undo();
    EXPECT_NEAR(angle(), 0, 1e-4);  // the whole gesture was one step
    photoLayer(0)->setStraightenMode(false);
    mgr->setStraightenHUDController(nullptr);
}

TEST_F(MasterEditViewWindowTest, AHorizontalSwipeStepsToThePreviousOrNextPhoto) {
    openWith(3);
    show();
    addPhotos(1);
    ASSERT_FALSE(mgr->showPlacard());
    KRPhotoInfo *first = mgr->currentEdit()->currentInfo();
    ASSERT_EQ(first, photos[0]);
    master->swipeWithEvent(gesture(NSEventTypeSwipe, 0, 0, 0, -1).get());  // up or down: nothing
    EXPECT_EQ(mgr->currentEdit()->currentInfo(), first);
    master->swipeWithEvent(gesture(NSEventTypeSwipe, 0, 0, -1, 0).get());  // next
    EXPECT_EQ(mgr->currentEdit()->currentInfo(), photos[1]) << "the strip's next photo";
    master->swipeWithEvent(gesture(NSEventTypeSwipe, 0, 0, 1, 0).get());  // previous
    EXPECT_EQ(mgr->currentEdit()->currentInfo(), first);
}

TEST_F(MasterEditViewWindowTest, AnimationsReportToTheViewAndTheLastStopRunsTheRedraw) {
    openWith(3, true);
    show();
    addPhotos(1);
    window->display();
    // Long enough to be seen running between two turns of a slow loop.
    CATransaction::setAnimationDuration(1.0);
    mgr->addEditForPhoto(photos[1], album);  // slides in from its side, then the photos are laid out again
    window->display();
    ASSERT_TRUE(runUntil([&] { return master->animationStartCount() > 0; }, 5));
    EXPECT_TRUE(runUntil([&] { return master->animationStartCount() == 0 && !master->pendingRedraw(); }, 5));
    EXPECT_TRUE(rectIs(photoLayer(1)->frame(), 510, 10, 480, 580)) << str(photoLayer(1)->frame());
}

// A layout that moves nothing starts no animation reporting to the view:
// its finishing step runs in the wait at once instead of once the wait gives
// up on a stop, also while another layer of the view holds a fade of its own.
TEST_F(MasterEditViewWindowTest, AFinishingStepWithNothingAnimatingRunsInTheWaitAtOnce) {
    openWith(3, true);
    show();
    addPhotos(1);
    window->display();
    for (const bool otherFade : {false, true}) {
        SCOPED_TRACE(otherFade ? "another layer fading" : "nothing else animating");
        ASSERT_TRUE(runUntil([&] { return master->animationStartCount() == 0 && !master->pendingRedraw(); }, 5));
        if (otherFade) {
            auto layer = makeRef<CALayer>();
            master->rootLayer()->addSublayer(layer);
            Ref<CABasicAnimation> fade = CABasicAnimation::animationWithKeyPath("opacity"_ns);
            fade->setDuration(60);
            fade->setRemovedOnCompletion(false);
            layer->addAnimation(fade, "opacity"_ns);
        }
        master->layoutPhotosWithRedraw();
        ASSERT_TRUE(master->pendingRedraw());
        const double start = now();
        master->waitForCompletedAnimation();
        EXPECT_LT(now() - start, 1.0);
        EXPECT_FALSE(master->pendingRedraw());
        EXPECT_FALSE(master->animationMustComplete());
    }
}

TEST_F(MasterEditViewWindowTest, ALayerTakenOutMidAnimationReportsItsStops) {
    openWith(3, true);
    show();
    addPhotos(2);
    window->display();
    CATransaction::begin();
    CATransaction::setAnimationDuration(30);
    CATransaction::setValue(id(master.get()), KRAnimationDelegateKey);
    master->removeLayerAtIndex(1, true, 1, true);  // slides out over 30 s
    CATransaction::commit();
    window->display();
    ASSERT_TRUE(runUntil([&] { return master->animationStartCount() > 0; }, 5));
    master->removeLayer(photoLayer(1));
    EXPECT_EQ(master->animationStartCount(), 0);
}

TEST_F(MasterEditViewWindowTest, AnAnimatedTurnEndsWithItsFinalStepAtTheLastStop) {
    openWith(3, true);
    show();
    addPhotos(1);
    window->display();
    ASSERT_TRUE(runUntil([&] { return master->animationStartCount() == 0 && !master->pendingRedraw(); }, 5));
    KREditPhotoLayer *l = photoLayer(0);
    CATransaction::setAnimationDuration(0.05);
    master->onRotatePhoto(90);
    EXPECT_EQ(master->pendingStep(), MasterEditView::Step::doFinalRotate);
    EXPECT_TRUE(master->animationMustComplete());
    EXPECT_FALSE(CATransform3DIsIdentity(l->imageLayer()->transform()));
    window->display();
    ASSERT_TRUE(runUntil([&] { return !master->pendingRedraw(); }, 5));
    EXPECT_TRUE(CATransform3DIsIdentity(l->imageLayer()->transform()));
    EXPECT_FALSE(master->animationMustComplete());
    EXPECT_TRUE(CGRectEqualToRect(master->selectionLayer()->frame(), l->selectionFrame()));
}

TEST_F(MasterEditViewWindowTest, LeavingCropModeFinishesOnlyAfterItsAnimation) {
    openWith(3, true);
    show();
    addPhotos(1);
    window->display();
    KREditPhotoLayer *l = photoLayer(0);
    CATransaction::setAnimationDuration(0.05);
    master->onCropChanged(nullptr);
    ASSERT_TRUE(l->inCropViewMode());
    window->display();
    ASSERT_TRUE(runUntil([&] { return master->animationStartCount() == 0 && !master->pendingRedraw(); }, 5));
    CATransaction::setAnimationDuration(0.05);
    master->onCropChanged(nullptr);
    EXPECT_FALSE(l->inCropViewMode());
    EXPECT_EQ(master->pendingStep(), MasterEditView::Step::doFinalCrop);
    EXPECT_EQ(l->cropLayer()->opacity(), 1);  // the crop interface stays until the end
    window->display();
    ASSERT_TRUE(runUntil([&] { return !master->pendingRedraw(); }, 5));
    EXPECT_EQ(l->cropLayer()->opacity(), 0);
    EXPECT_TRUE(rectIs(l->cropRect(), 0, 0, 1, 1));
}

// -- Two fingers on the trackpad in crop mode

// Two fingers crop only where a touchpad reports them, and the default 1
// turns them off; a view takes touches as it is made.
TEST_F(MasterEditViewTest, TouchesCropOnlyWithATouchpadAndWithoutTheDefaultTurningThemOff) {
    const struct Case {
        bool touchpad;
        int dontUse;  // -1: no default
        bool touches;
    } cases[] = {{false, -1, false}, {false, 0, false}, {true, -1, true},
                 {true, 0, true},    {true, 1, false},  {false, 1, false}};
    ASSERT_TRUE(session.begin("edit-touches", NSMakeSize(1280, 800)));
    for (const Case &c : cases) {
        session.screen->setHasIndirectTouchDevice(c.touchpad);
        if (c.dontUse < 0) NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontUseTouchesForCrop"_ns);
        else NSUserDefaults::standardUserDefaults()->setInteger(c.dontUse, "DontUseTouchesForCrop"_ns);
        auto view = makeRef<MasterEditView>(NSMakeRect(0, 0, 100, 100));
        EXPECT_EQ(view->useTouchesForCrop(), c.touches) << c.touchpad << " " << c.dontUse;
        EXPECT_EQ(view->acceptsTouchEvents(), c.touches) << c.touchpad << " " << c.dontUse;
    }
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontUseTouchesForCrop"_ns);
}

// One finger: its identity and its device position (0 to 1).
struct Finger {
    int identity;
    CGFloat x, y;
};

class MasterEditViewTouchTest : public MasterEditViewWindowTest {
protected:
    void SetUp() override {
        MasterEditViewWindowTest::SetUp();
        touchpad = true;
        NSUserDefaults::standardUserDefaults()->setInteger(0, "DontUseTouchesForCrop"_ns);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontUseTouchesForCrop"_ns);
        MasterEditViewWindowTest::TearDown();
    }
    // In crop mode on one photo (the sample photos are 8 x 8, shown 1:1), the
    // crop (1, 1, 6, 6).
    void cropOnePhoto() {
        openWith(3);
        show();
        addPhotos(1);
        master->onCropChanged(nullptr);
        ASSERT_TRUE(photoLayer(0)->inEditCropMode());
        edit = mgr->currentEdit();
        ASSERT_EQ(edit->editSizeForFull(true, false, false, false), (CGSize{8, 8}));
        ASSERT_EQ(photoLayer(0)->editToImageLayerScale(), 1.0f);
        setCrop(NSMakeRect(1, 1, 6, 6));
    }
    void setCrop(NSRect r) {
        master->commitCropChange(r, false, false, false);
        ASSERT_TRUE(rectIs(crop(), r.origin.x, r.origin.y, r.size.width, r.size.height)) << str(crop());
    }
    NSRect crop() const { return edit->editCropRectForFull(true, true, true, false); }
    // A touch event through the window, the pointer over the photo.
    void send(std::initializer_list<std::pair<Finger, NSTouchPhase>> fingers) {
        std::vector<Ref<NSTouch>> touches;
        for (const auto &[f, phase] : fingers)
            touches.push_back(NSTouch::touchWithIdentity(NSNumber::numberWithInt(f.identity), phase, NSMakePoint(f.x, f.y)));
        window->sendEvent(NSEvent::touchEventWithLocation(NSMakePoint(500, 300), 0, now(), window->windowNumber(),
                                                          std::move(touches))
                              .get());
    }
    void begin(Finger a, Finger b) { send({{a, NSTouchPhaseBegan}, {b, NSTouchPhaseBegan}}); }
    void move(Finger a, Finger b) { send({{a, NSTouchPhaseMoved}, {b, NSTouchPhaseMoved}}); }
    void end(Finger a, Finger b) { send({{a, NSTouchPhaseEnded}, {b, NSTouchPhaseEnded}}); }
    bool thirdsShown() { return photoLayer(0)->cropLayer()->thirdsVisible(); }
    Edit *edit = nullptr;
};

TEST_F(MasterEditViewTouchTest, EachFingerDragsItsEdgesAtHalfItsSpeedAsOneUndoStep) {
    cropOnePhoto();
    // The crop before, the fingers before and after one move (the view is
    // 1000 x 600 points, one point a photo pixel), the mode the move is read
    // in, and the change of the rectangle (half the fingers' travel): dX, dY,
    // dW, dH. A finger rests when its smoothed speed, 100 x its travel / 8 from
    // none, stays under 50 while the other's passes it.
    const NSRect inner = NSMakeRect(1, 1, 6, 6), whole = NSMakeRect(0, 0, 8, 8);
    const struct Case {
        const char *what;
        NSRect start;
        Finger from0, from1, to0, to1;
        int32_t mode;
        double dx, dy, dw, dh;
    } cases[] = {
        {"spread 2 pt each", inner, {1, .400, .5}, {2, .600, .5}, {1, .398, .5}, {2, .602, .5}, 4, -1, 0, 2, 0},
        {"both right alike", inner, {1, .400, .5}, {2, .600, .5}, {1, .402, .5}, {2, .602, .5}, 3, 1, 0, 0, 0},
        {"only the right one, slowly", inner, {1, .400, .5}, {2, .600, .5}, {1, .400, .5}, {2, .602, .5}, 4, 0, 0, 1, 0},
        {"upright spread", inner, {1, .5, .3}, {2, .5, .7}, {1, .5, .3 - 2.0 / 600}, {2, .5, .7 + 2.0 / 600}, 4, 0, -1, 0, 2},
        {"finger 0 rests", whole, {1, .400, .5}, {2, .600, .5}, {1, .400, .5}, {2, .5952, .5}, 1, 0, 0, -2.4, 0},
        {"finger 1 rests", whole, {1, .400, .5}, {2, .600, .5}, {1, .4048, .5}, {2, .600, .5}, 2, 2.4, 0, -2.4, 0},
        {"half a point", inner, {1, .400, .5}, {2, .600, .5}, {1, .4005, .5}, {2, .6005, .5}, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        setCrop(c.start);
        const NSRect before = crop();
        begin(c.from0, c.from1);
        ASSERT_EQ(master->touches().size(), 2u) << c.what;
        EXPECT_TRUE(master->firstTouch());
        EXPECT_TRUE(thirdsShown()) << c.what;
        move(c.from0, c.from1);  // the first move only gives each finger a last position
        EXPECT_TRUE(rectIs(crop(), before.origin.x, before.origin.y, before.size.width, before.size.height)) << c.what;
        move(c.to0, c.to1);
        EXPECT_EQ(master->touchMode(), c.mode) << c.what;
        const NSRect r = crop();
        EXPECT_NEAR(r.origin.x - before.origin.x, c.dx, 1e-3) << c.what;
        EXPECT_NEAR(r.origin.y - before.origin.y, c.dy, 1e-3) << c.what;
        EXPECT_NEAR(r.size.width - before.size.width, c.dw, 1e-3) << c.what;
        EXPECT_NEAR(r.size.height - before.size.height, c.dh, 1e-3) << c.what;
        end(c.to0, c.to1);
        EXPECT_TRUE(master->touches().empty()) << c.what;
        EXPECT_EQ(master->touchMode(), 0) << c.what;
        EXPECT_FALSE(thirdsShown()) << c.what;
        if (c.mode == 0) continue;
        edit->localUndoManager()->undo();  // the whole touch is one step
        const NSRect undone = crop();
        EXPECT_TRUE(rectIs(undone, before.origin.x, before.origin.y, before.size.width, before.size.height))
            << c.what << " " << str(undone);
    }
}

TEST_F(MasterEditViewTouchTest, UnderARatioTheFollowingSideKeepsItAndTheSurplusSplitsBetweenTheOrigins) {
    cropOnePhoto();
    edit->performConstrainChange(40003, 1, 0, edit->editList()->cropRect(), false, false);
    const double c = edit->currentConstrain();
    ASSERT_NEAR(c, 4.0 / 3, 1e-6) << "4:3, the long side across";
    setCrop(NSMakeRect(0, 0.5, 7, 5.25));
    const NSRect before = crop();
    // The right finger moves 2 pt right, both slowly (mode 4): the width
    // grows by 1, the height follows it by 1 / c, and half the height's
    // surplus (0 - 1 / c) moves the origin.
    begin({1, .400, .5}, {2, .600, .5});
    move({1, .400, .5}, {2, .600, .5});
    move({1, .400, .5}, {2, .602, .5});
    ASSERT_EQ(master->touchMode(), 4);
    const NSRect r = crop();
    EXPECT_NEAR(r.origin.x - before.origin.x, 0, 1e-3);
    EXPECT_NEAR(r.origin.y - before.origin.y, -0.5 / c, 1e-3);
    EXPECT_NEAR(r.size.width - before.size.width, 1, 1e-3);
    EXPECT_NEAR(r.size.height - before.size.height, 1 / c, 1e-3);
    end({1, .400, .5}, {2, .602, .5});
}

TEST_F(MasterEditViewTouchTest, TheSpeedHistoryIsForgottenAFifthOfASecondAfterTheLastMove) {
    cropOnePhoto();
    const Finger a{1, .40, .5}, b{2, .60, .5}, a2{1, .398, .5}, b2{2, .602, .5};
    begin(a, b);
    move(a, b);
    move(a2, b2);
    // (7 x 0 + 100 x 2) / 8 for each finger.
    EXPECT_FLOAT_EQ(master->touch0AvgVelocity(), 25);
    EXPECT_FLOAT_EQ(master->touch1AvgVelocity(), 25);
    ASSERT_NE(master->touchesTimerIfRunning(), nullptr);
    const double start = now();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return master->touchesTimerIfRunning() == nullptr; }, 5));
    EXPECT_GE(now() - start, 0.15);
    EXPECT_EQ(master->touchMode(), 0);
    EXPECT_EQ(master->touch0AvgVelocity(), 0);
    EXPECT_EQ(master->touch1AvgVelocity(), 0);
    EXPECT_EQ(master->touches().size(), 2u);  // the fingers are still down
    end(a2, b2);
}

TEST_F(MasterEditViewTouchTest, TouchesThatCannotCropStartNothing) {
    cropOnePhoto();
    const Finger a{1, .40, .5}, b{2, .60, .5}, c{3, .50, .2};
    // Three fingers.
    send({{a, NSTouchPhaseBegan}, {b, NSTouchPhaseBegan}, {c, NSTouchPhaseBegan}});
    EXPECT_TRUE(master->touches().empty());
    EXPECT_FALSE(thirdsShown());
    send({{a, NSTouchPhaseEnded}, {b, NSTouchPhaseEnded}, {c, NSTouchPhaseEnded}});
    // A view that does not take touches hears of none.
    master->setAcceptsTouchEvents(false);
    begin(a, b);
    EXPECT_TRUE(master->touches().empty());
    end(a, b);
    master->setAcceptsTouchEvents(true);
    // Outside crop mode.
    master->onCropChanged(nullptr);
    ASSERT_FALSE(photoLayer(0)->inEditCropMode());
    begin(a, b);
    EXPECT_TRUE(master->touches().empty());
    end(a, b);
}

TEST_F(MasterEditViewTouchTest, ACancelledTouchClosesItsUndoGroupOnce) {
    cropOnePhoto();
    const NSRect before = crop();
    const Finger a{1, .40, .5}, b{2, .60, .5}, a2{1, .398, .5}, b2{2, .602, .5};
    begin(a, b);
    move(a, b);
    move(a2, b2);
    send({{a2, NSTouchPhaseCancelled}, {b2, NSTouchPhaseCancelled}});
    EXPECT_TRUE(master->touches().empty());
    EXPECT_FALSE(thirdsShown());
    // A stray cancel with no touch under way changes nothing.
    master->touchesCancelledWithEvent(
        NSEvent::touchEventWithLocation(NSMakePoint(500, 300), 0, now(), window->windowNumber(), {}).get());
    edit->localUndoManager()->undo();
    const NSRect undone = crop();
    EXPECT_TRUE(rectIs(undone, before.origin.x, before.origin.y, before.size.width, before.size.height)) << str(undone);
}

TEST_F(MasterEditViewTouchTest, TheRecordOfATouchIsFoundByItsIdentity) {
    cropOnePhoto();
    begin({7, .40, .5}, {9, .60, .5});
    auto touch = [](int identity) {
        return NSTouch::touchWithIdentity(NSNumber::numberWithInt(identity), NSTouchPhaseMoved, NSMakePoint(0, 0));
    };
    ASSERT_EQ(master->touches().size(), 2u);
    EXPECT_EQ(master->trackpadTouchForNSTouch(touch(9).get()), master->touches()[1].get());
    EXPECT_EQ(master->trackpadTouchForNSTouch(touch(7).get()), master->touches()[0].get());
    EXPECT_EQ(master->trackpadTouchForNSTouch(touch(8).get()), nullptr);
    // The record's position is the device position times the view's size.
    EXPECT_NEAR(master->touches()[1]->x(), 600, 1e-9);
    EXPECT_NEAR(master->touches()[1]->y(), 300, 1e-9);
    end({7, .40, .5}, {9, .60, .5});
}

// Without raw touches a pinch in crop mode scales the crop rectangle about its
// centre by k = 1 + m / 2; one with k at or below 0 (m <= -2), none at all,
// one that is not a number and one that leaves too small a rectangle change
// nothing.
TEST_F(MasterEditViewTouchTest, WithoutTouchesAPinchScalesTheCropAboutItsCentre) {
    cropOnePhoto();
    NSUserDefaults::standardUserDefaults()->setInteger(1, "DontUseTouchesForCrop"_ns);
    ASSERT_FALSE(master->useTouchesForCrop());
    const struct Case {
        CGFloat m;
        NSRect after;  // from (1, 1, 6, 6)
    } cases[] = {
        {0.2, {{0.7, 0.7}, {6.6, 6.6}}}, {-0.2, {{1.3, 1.3}, {5.4, 5.4}}},
        {-1, {{1, 1}, {6, 6}}},  // 3 x 3 is under the smallest crop the commit takes (5)
        {-2, {{1, 1}, {6, 6}}},          {-3, {{1, 1}, {6, 6}}},
        {0, {{1, 1}, {6, 6}}},           {std::nanf(""), {{1, 1}, {6, 6}}},
    };
    for (const Case &c : cases) {
        setCrop(NSMakeRect(1, 1, 6, 6));
        master->magnifyWithEvent(gesture(NSEventTypeMagnify, c.m, 0).get());
        const NSRect r = crop();
        EXPECT_NEAR(r.origin.x, c.after.origin.x, 1e-4) << c.m << ": " << str(r);
        EXPECT_NEAR(r.origin.y, c.after.origin.y, 1e-4) << c.m << ": " << str(r);
        EXPECT_NEAR(r.size.width, c.after.size.width, 1e-4) << c.m << ": " << str(r);
        EXPECT_NEAR(r.size.height, c.after.size.height, 1e-4) << c.m << ": " << str(r);
    }
    EXPECT_FALSE(master->inMagnifyGesture()) << "a crop pinch is no zoom";
    EXPECT_EQ(photoLayer(0)->zoom(), 0);
}

// A corner drag through the screen in crop mode, under a 3:2 constraint.
class MasterEditViewCropDragWindowTest : public MasterEditViewWindowTest {
protected:
    void SetUp() override {
        MasterEditViewWindowTest::SetUp();
        openWith(3);
        show();
        addPhotos(1);
        window->makeKeyWindow();
        edit = mgr->currentEdit();
        ASSERT_TRUE(runUntil([&] { return !edit->isLoadingImage(); }, 5));
        KRVirtualScreen::drain();
        master->onCropChanged(nullptr);
        ASSERT_TRUE(photoLayer(0)->inEditCropMode());
        ASSERT_EQ(photoLayer(0)->editToImageLayerScale(), 1.0f);
        master->commitCropChange(NSMakeRect(0, 1, 7.8, 5.2), false, false, false);
        edit->performConstrainChange(30002, 1, 0, edit->editList()->cropRect(), false, false);
        ASSERT_NEAR(edit->currentConstrain(), 1.5, 1e-6);
        KRSetCurrentEventProvider(shiftHeld);
    }
    void TearDown() override {
        KRSetCurrentEventProvider(nullptr);
        MasterEditViewWindowTest::TearDown();
    }
    static KRCurrentEventInfo shiftHeld() { return {true, 0x20000u, 0}; }
    // An edit point of the photo (shown 1:1), on the screen.
    NSPoint onScreen(CGFloat x, CGFloat y) {
        const CGRect a = photoLayer(0)->activeFrame();
        return window->convertBaseToScreen(master->convertPointToView(NSMakePoint(a.origin.x + x, a.origin.y + y), nullptr));
    }
    NSRect crop() const { return edit->editCropRectForFull(true, true, true, false); }
    // The crop as the list stores it (single precision).
    bool cropIs(CGFloat x, CGFloat y, CGFloat w, CGFloat h) const {
        const NSRect r = crop();
        return std::abs(r.origin.x - x) < 1e-4 && std::abs(r.origin.y - y) < 1e-4 && std::abs(r.size.width - w) < 1e-4 &&
               std::abs(r.size.height - h) < 1e-4;
    }
    Edit *edit = nullptr;
};

// Shift held: the corner follows the pointer without the ratio, and the
// release takes the constraint off in one step that undo gives back.
TEST_F(MasterEditViewCropDragWindowTest, ShiftFreesTheCornerAndTheReleaseRemovesTheConstraintAsOneStep) {
    ASSERT_TRUE(cropIs(0, 1, 7.8, 5.2)) << str(crop());
    // The bottom-left corner (on a photo this small its handle is the one
    // found first) down by one point, on whole screen points: the height
    // grows by one and the width stays, which 3:2 would not let it.
    ASSERT_EQ(photoLayer(0)->cropActionForPoint(master->convertPoint(window->convertScreenToBase(onScreen(0, 1)), nullptr),
                                                master->rootLayer()),
              KRCropActionBottomLeft);
    session.screen->mouseDown(onScreen(0, 1), NSShiftKeyMask);
    session.screen->mouseMove(onScreen(0, 1), true);
    session.screen->mouseMove(onScreen(0, 0), true);
    session.screen->mouseUp(onScreen(0, 0), NSShiftKeyMask);
    KRVirtualScreen::drain();
    EXPECT_TRUE(cropIs(0, 0, 7.8, 6.2)) << str(crop());
    EXPECT_EQ(edit->currentConstrain(), 0);
    EXPECT_EQ(edit->currentConstrainTag(), 0);
    edit->localUndoManager()->undo();
    EXPECT_NEAR(edit->currentConstrain(), 1.5, 1e-6);
    EXPECT_EQ(edit->currentConstrainTag(), 30002);
}

TEST_F(MasterEditViewWindowTest, TheDelayedFullScreenEntryLaysThePhotosOutAfterATwentiethOfASecond) {
    openWith(3);
    show();
    addPhotos(1);
    KREditPhotoLayer *l = photoLayer(0);
    const NSRect cell = master->frameForPhotoAtIndex(0, 1);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    l->setFrame(CGRectMake(0, 0, 10, 10));
    CATransaction::commit();
    const double start = now();
    master->doCompleteEnterFullScreenWithDelay();
    EXPECT_TRUE(master->animationMustComplete());
    EXPECT_TRUE(rectIs(l->frame(), 0, 0, 10, 10));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !rectIs(l->frame(), 0, 0, 10, 10); }, 5));
    EXPECT_GE(now() - start, 0.04);
    EXPECT_TRUE(rectIs(l->frame(), cell.origin.x, cell.origin.y, cell.size.width, cell.size.height)) << str(l->frame());
}

// A photo layer that counts the requests to redraw it.
class CountingPhotoLayer : public KREditPhotoLayer {
public:
    void setNeedsDisplay() override {
        ++redraws;
        KREditPhotoLayer::setNeedsDisplay();
    }
    int redraws = 0;
};

// A view takes whether the screen animates from its manager's window when
// first asked (the manager may get its window after the view), and asks
// again for a manager given anew; without a manager it does not animate.
TEST_F(MasterEditViewWindowTest, WhetherTheScreenAnimatesIsAskedWhenFirstNeeded) {
    openWith(1);
    show();
    master->setEditMgr(mgr.get());
    FakeArchive archive;
    archive.window = window;
    mgr->setController(&archive);
    const bool screenAnimates = mgr->canAnimateOnScreen();
    EXPECT_EQ(master->canAnimate(), screenAnimates);
    master->setCanAnimate(!screenAnimates);
    EXPECT_EQ(master->canAnimate(), !screenAnimates);
    master->setEditMgr(mgr.get());
    EXPECT_EQ(master->canAnimate(), screenAnimates);
    master->setEditMgr(nullptr);
    EXPECT_FALSE(master->canAnimate());
    mgr->setController(nullptr);
}

TEST_F(MasterEditViewWindowTest, OnlyTheLibraryWindowsScreenChangeRedrawsThePhotos) {
    openWith(3);
    KREditContainer::setLayerMaker([] { return Ref<NSObject>(makeRef<CountingPhotoLayer>()); });
    show();
    addPhotos(1);
    FakeArchive archive;
    archive.window = window;
    mgr->setController(&archive);
    auto *l = dynamic_cast<CountingPhotoLayer *>(photoLayer(0));
    ASSERT_TRUE(l);
    auto post = [](NSWindow *w) {
        NSNotificationCenter::defaultCenter()->postNotificationName(NSWindowDidChangeScreenNotification, id(w));
    };
    const bool screenAnimates = mgr->canAnimateOnScreen();
    // Another window's change: nothing is taken again, nothing redrawn.
    auto other = makeRef<NSWindow>(NSMakeRect(0, 0, 10, 10), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    other->setReleasedWhenClosed(false);
    master->setCanAnimate(!screenAnimates);
    // Let the photo's load settle first (it redraws the layer too).
    for (int settled = 0, last = -1, i = 0; settled < 3 && i < 50; ++i) {
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::currentTime() + 0.1);
        settled = l->redraws == last ? settled + 1 : 0;
        last = l->redraws;
    }
    l->redraws = 0;
    post(other.get());
    EXPECT_EQ(master->canAnimate(), !screenAnimates);
    NSRunLoop::currentRunLoop()->runUntilDate(NSDate::currentTime() + 0.2);
    EXPECT_EQ(l->redraws, 0);
    // The library window's: the screen's answer, and a redraw a tenth of a second later.
    const double start = now();
    post(window.get());
    EXPECT_EQ(master->canAnimate(), screenAnimates);
    EXPECT_EQ(l->redraws, 0);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return l->redraws > 0; }, 5));
    EXPECT_GE(now() - start, 0.09);
    mgr->setController(nullptr);
    other->close();
}

}  // namespace
}  // namespace editmode_test
