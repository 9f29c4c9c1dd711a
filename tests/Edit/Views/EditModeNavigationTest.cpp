// Edit mode stepping through the film strip with keys and clicks injected
// on the virtual screen (wrapping, shown and hidden photos passed over, the
// direction bezels), leaving with Done, entering with a selection, loading
// (the full-resolution timer, what is still needed, loading ahead) and the
// film strip's own sizes, rows and toggled selections.
#include "EditModeTestSupport.h"
#include "Utils/PreferenceKeys.h"

#include "images/KROnscreenImageMgr.h"
#include "model/KRSelectionList.h"
#include "model/KRStack.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"

#include <chrono>

namespace editmode_test {
namespace {

class EditModeWindowTest : public EditModeTest {
protected:
    void openWindow(int photoCount) {
        open(photoCount);
        archive.window = makeRef<NSWindow>(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered,
                                           false);
        archive.window->setReleasedWhenClosed(false);
        stepper = makeRef<StepperView>(mgr.get());
        archive.window->contentView()->addSubview(stepper);
        archive.window->makeKeyAndOrderFront(nullptr);
        archive.window->makeFirstResponder(stepper.get());
        mgr->setController(&archive);
    }
    void TearDown() override {
        if (archive.window) archive.window->close();
        EditModeTest::TearDown();
        stepper = nullptr;
        archive.window = nullptr;
    }
    void rightArrow() {
        session.screen->key("\xEF\x9C\x83", KRKeyCodeRightArrow);
        KRVirtualScreen::drain();
    }
    void leftArrow() {
        session.screen->key("\xEF\x9C\x82", KRKeyCodeLeftArrow);
        KRVirtualScreen::drain();
    }
    void clickForward() {
        session.screen->clickView(stepper.get());
        KRVirtualScreen::drain();
    }
    FakeArchive archive;
    Ref<StepperView> stepper;
};

TEST_F(EditModeWindowTest, StepFromTheLastWrapsWithTheLoopBezel) {
    openWindow(3);
    mgr->addEditForPhoto(photos[2], album);
    rightArrow();
    EXPECT_EQ(mgr->currentPhoto(), photos[0]);
    EXPECT_EQ(mgr->lastActionIndicator(), "loopFromEnd");
    EXPECT_EQ(mgr->editCount(), 1);
    EXPECT_TRUE(view.has("remove 0 replace 1")) << "a single photo slides out forwards";
    EXPECT_TRUE(strip->getSelection(0));
}

TEST_F(EditModeWindowTest, ArrowBezelsOnlyOnTheFirstStepOfADirection) {
    openWindow(5);
    mgr->addEditForPhoto(photos[1], album);
    mgr->setNeedActionIndicators(true, true);
    rightArrow();
    EXPECT_EQ(mgr->currentPhoto(), photos[2]);
    EXPECT_EQ(mgr->lastActionIndicator(), "right");
    rightArrow();
    EXPECT_EQ(mgr->currentPhoto(), photos[3]);
    EXPECT_EQ(mgr->lastActionIndicator(), "");
    leftArrow();
    EXPECT_EQ(mgr->currentPhoto(), photos[2]);
    EXPECT_EQ(mgr->lastActionIndicator(), "left");
    leftArrow(), leftArrow();
    EXPECT_EQ(mgr->currentPhoto(), photos[0]);
    EXPECT_EQ(mgr->lastActionIndicator(), "beginning");
}

TEST_F(EditModeWindowTest, AClickOntoTheLastPhotoShowsNoBezelInAWindow) {
    openWindow(3);
    mgr->addEditForPhoto(photos[1], album);
    mgr->setNeedActionIndicators(true, true);
    clickForward();
    EXPECT_EQ(mgr->currentPhoto(), photos[2]);
    EXPECT_EQ(mgr->lastActionIndicator(), "");
    EXPECT_FALSE(mgr->needForwardActionIndicator());
    EXPECT_TRUE(mgr->needReverseActionIndicator());
}

TEST_F(EditModeWindowTest, StepPassesPhotosAlreadyShown) {
    openWindow(5);
    mgr->addEditForPhoto(photos[1], album);
    mgr->addEditForPhoto(photos[0], album);
    rightArrow();
    EXPECT_EQ(mgr->currentPhoto(), photos[2]) << "photo 1 is shown already";
    EXPECT_EQ(mgr->editCount(), 2);
    EXPECT_EQ(photoAt(0), photos[1]);
    EXPECT_EQ(photoAt(1), photos[2]) << "the current container, photo 0's, takes the step";
}

TEST_F(EditModeWindowTest, StepPassesHiddenStackMembersUntilTheStackOpens) {
    openWindow(5);
    KRStack *stack = stackPhotos(1, 3);
    ASSERT_TRUE(stack);
    KRPhotoInfo *key = stack->keyPhoto();
    album->setStackOpen(false, key);
    mgr->albumChanged();
    mgr->addEditForPhoto(photos[0], album);
    std::vector<KRPhotoInfo *> visited;
    for (int i = 0; i < 3; ++i) rightArrow(), visited.push_back(mgr->currentPhoto());
    EXPECT_EQ(visited, (std::vector<KRPhotoInfo *>{key, photos[4], photos[0]}));
    album->setStackOpen(true, key);
    mgr->albumChanged();
    visited.clear();
    for (int i = 0; i < 5; ++i) rightArrow(), visited.push_back(mgr->currentPhoto());
    EXPECT_EQ(visited, (std::vector<KRPhotoInfo *>{photos[1], photos[2], photos[3], photos[4], photos[0]}));
}

TEST_F(EditModeWindowTest, WalksFromAPhotoThatLeftTheStripAmongHiddenOnesEnd) {
    openWindow(4);
    // An album of photos 0-3, 1-3 a closed stack keyed on 1; photo 0 and the
    // key then leave the album: the strip's list holds only hidden members
    // and the start is gone.
    KRPhotoList *members = KRPhotoListNew();
    for (int i = 1; i <= 3; ++i) KRPhotoListAddPhoto(members, photos[size_t(i)]);
    db->beginWriteTransaction();
    KRStack *stack = db->createStackFromListOfPhotos(members, true);
    auto *own = dynamic_cast<Album *>(dynamic_cast<AlbumMgr *>(doc->albumMgr())->addNewAlbumNamed("Walk"_ns));
    ASSERT_TRUE(own);
    for (KRPhotoInfo *p : photos) own->addPhoto(p->key(), true);
    db->endTransaction();
    KRPhotoListDelete(members);
    ASSERT_TRUE(stack);
    KRPhotoInfo *key = stack->keyPhoto();
    own->setStackOpen(false, key);
    mgr->setCurrentAlbum(own);
    strip->rebuildViewWithController(mgr.get(), true);
    ASSERT_EQ(strip->count(), 2);
    mgr->addEditForPhoto(key, own);
    mgr->addEditForPhoto(photos[0], own);
    auto started = std::chrono::steady_clock::now();
    KRPhotoInfo *gone = photos[0];
    db->beginWriteTransaction();
    own->removePhoto(gone->key());
    own->removePhoto(key->key());
    db->endTransaction();
    strip->layoutThumbs(false);  // the list follows the album; the thumbs are not rebuilt yet
    ASSERT_EQ(KRPhotoListCount(strip->visiblePhotos()), 2);
    EXPECT_EQ(mgr->infoAfterOnScreenImage(gone), nullptr);
    EXPECT_EQ(mgr->infoBeforeOnScreenImage(gone), nullptr);
    EXPECT_EQ(mgr->infoAfterAfterOnScreenImage(gone), nullptr);
    mgr->nextImage(3);
    EXPECT_EQ(mgr->currentPhoto(), gone) << "nothing to step to";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(EditModeWindowTest, DoneCommitsClosesPanelsAndLeaves) {
    openWindow(2);
    FakePanel crop("crop");
    mgr->setCropHUDController(&crop);
    crop.visible = true;
    mgr->addEditForPhoto(photos[0], album);
    db->beginTransaction();
    ASSERT_EQ(photos[0]->editState(), 0) << "the sample photo starts unedited";
    db->endTransaction();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !mgr->currentEdit()->isLoadingImage(); }, 5));
    mgr->currentEdit()->performExposureChange(1, true, false);
    mgr->done(nullptr);
    EXPECT_EQ(archive.shown, 1);
    EXPECT_FALSE(crop.visible);
    // The sample photos keep no list to rebuild from: the commit writes the
    // photo's modified image beside its original.
    db->beginTransaction();
    EXPECT_EQ(photos[0]->editState(), 2) << "the exposure change was committed to the photo";
    KRFileImage *modified = photos[0]->fileImage(kKRImageCurrent), *original = photos[0]->fileImage(kKRImageOriginal);
    db->endTransaction();
    EXPECT_TRUE(modified && modified != original) << "a modified image of its own";
    mgr->setCropHUDController(nullptr);
}

TEST_F(EditModeWindowTest, InstallingTwelveShowsTheFirstAndAnEmptySelectionTheFirstStill) {
    openWindow(12);
    KRSelectionList twelve;
    for (int i = 11; i >= 0; --i) twelve.insertSelectable(photos[size_t(i)], false, twelve.count());
    mgr->installSelection(&twelve, nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr->editCount(), 1);
    EXPECT_EQ(photoAt(0), photos[11]);
    EXPECT_TRUE(view.has("fly in"));
    EXPECT_TRUE(view.has("flown"));
    mgr->removeEditAtIndex(0);
    KRSelectionList none;
    mgr->installSelection(&none, nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr->editCount(), 1);
    db->beginTransaction();
    KRPhotoInfo *firstStill = db->photoForKey(album->visibleStillPhotos().front());
    db->endTransaction();
    EXPECT_EQ(photoAt(0), firstStill);
    mgr->removeEditAtIndex(0);
    KRSelectionList three;
    for (int i = 0; i < 3; ++i) three.insertSelectable(photos[size_t(i)], false, three.count());
    mgr->installSelection(&three, nullptr, nullptr, nullptr);
    EXPECT_EQ(gridPhotos(), (std::vector<KRPhotoInfo *>{photos[0], photos[1], photos[2]}));
    EXPECT_EQ(strip->countSelected(), 3);
}

// ---- Loading

double now() { return KRClock::current().now(); }

// Runs the main loop until the test holds, at most `seconds`.
bool runUntil(const std::function<bool()> &done, double seconds) {
    const double deadline = now() + seconds;
    while (!done() && now() < deadline) NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, now() + 0.02);
    return done();
}

// The screen image of a RAW photo comes from its full-size image only on
// release 10.4 itself (0x1040 to 0x104F); on this system (10.6.8) every photo
// loads its screen image the same way.
TEST(EditModeLoadingTest, OnlyARAWPhotoOnTenFourRendersItsScreenImageFromTheFullSize) {
    const struct {
        bool raw;
        int32_t version;
        bool fromFullSize;
    } cases[] = {{true, 0x1040, true},  {true, 0x1049, true},   {true, 0x1039, false}, {true, 0x1050, false},
                 {true, 0x1068, false}, {false, 0x1049, false}, {false, 0x1068, false}};
    for (const auto &c : cases)
        EXPECT_EQ(EditMgr::rendersScreenRAWFromFullSize(c.raw, c.version), c.fromFullSize)
            << (c.raw ? "RAW " : "") << std::hex << c.version;
    EXPECT_FALSE(EditMgr::rendersScreenRAWFromFullSize(true, PreferenceKeys::systemVersion()));
}

TEST_F(EditModeTest, FullResolutionLoadWaitsTwoSecondsForTheLastRequest) {
    open(3);
    mgr->addEditForPhoto(photos[0], album);
    mgr->backgroundLoadFull(photos[0]);
    NSTimer *first = mgr->fullImageLoadTimer();
    ASSERT_TRUE(first);
    double started = now();
    mgr->backgroundLoadFull(photos[0]);
    EXPECT_NE(mgr->fullImageLoadTimer(), first) << "a new request replaces the pending one";
    KROnscreenImageMgr *images = mgr->imageMgrIfMade();
    ASSERT_TRUE(images);
    EXPECT_FALSE(images->hasLoadedImageForPhoto(photos[0], NSZeroSize));
    ASSERT_TRUE(runUntil([&] { return images->hasLoadedImageForPhoto(photos[0], NSZeroSize); }, 6));
    EXPECT_GE(now() - started, 1.9);
    EXPECT_EQ(mgr->fullImageLoadTimer(), nullptr);
    mgr->backgroundLoadFull(photos[1]);
    mgr->cancelFullLoad();
    EXPECT_EQ(mgr->fullImageLoadTimer(), nullptr);
}

TEST_F(EditModeTest, StillNeededAtFullSizeOnlyForShownPhotos) {
    open(4);
    mgr->addEditForPhoto(photos[1], album);
    EXPECT_TRUE(mgr->stillNeed(photos[1], NSZeroSize));
    EXPECT_FALSE(mgr->stillNeed(photos[2], NSZeroSize)) << "a neighbour's full size is not needed";
    NSSize wanted = mgr->currentEdit()->cropSizeToFitSizeForInfo(photos[2]);
    EXPECT_TRUE(mgr->stillNeed(photos[2], wanted)) << "the next photo at its screen size";
    EXPECT_TRUE(mgr->stillNeed(photos[3], mgr->currentEdit()->cropSizeToFitSizeForInfo(photos[3])));
    EXPECT_TRUE(mgr->stillNeed(photos[0], mgr->currentEdit()->cropSizeToFitSizeForInfo(photos[0])));
}

TEST_F(EditModeTest, LoadingAheadInAOnePhotoStripLoadsNothingMore) {
    open(1);
    mgr->addEditForPhoto(photos[0], album);
    size_t records = mgr->imageMgrIfMade()->numberOfImagesInCache();
    mgr->preloadPrevNextOfInfo(photos[0]);
    EXPECT_EQ(mgr->imageMgrIfMade()->numberOfImagesInCache(), records);
}

TEST_F(EditModeTest, LoadingAheadAsksForTheThreeNeighbours) {
    open(5);
    mgr->addEditForPhoto(photos[2], album);
    for (int i : {1, 3, 4}) {
        NSSize size = mgr->currentEdit()->cropSizeToFitSizeForInfo(photos[size_t(i)]);
        EXPECT_TRUE(mgr->imageMgrIfMade()->hasLoadedImageForPhoto(photos[size_t(i)], size)) << i;
    }
    NSSize size0 = mgr->currentEdit()->cropSizeToFitSizeForInfo(photos[0]);
    EXPECT_FALSE(mgr->imageMgrIfMade()->hasLoadedImageForPhoto(photos[0], size0));
}

// ---- The film strip

TEST_F(EditModeTest, StripSizesFromItsHeight) {
    open(2);
    EXPECT_EQ(strip->thumbSize(), 87);
    EXPECT_EQ(strip->pitch(), 120);
    EXPECT_EQ(strip->thumbMaxSize(), 174);
    EXPECT_EQ(strip->maxPitch(), 240);
    EXPECT_TRUE(strip->renderStackFraming());
}

TEST_F(EditModeTest, TwoRowsFillColumnsTopToBottom) {
    open(5);
    strip->setFrame(NSMakeRect(0, 0, 800, 200));
    strip->setRowsOrColumns(2);
    strip->rebuildViewWithController(mgr.get(), true);
    ASSERT_EQ(strip->count(), 5);
    auto f = [&](long i) { return strip->_thumbAtIndex(i)->frame; };
    EXPECT_EQ(f(0).origin.x, f(1).origin.x);
    EXPECT_LT(f(0).origin.y, f(1).origin.y);
    EXPECT_EQ(f(2).origin.x, f(3).origin.x);
    EXPECT_GT(f(2).origin.x, f(0).origin.x);
    EXPECT_GT(f(4).origin.x, f(2).origin.x);
    EXPECT_EQ(f(4).origin.y, f(0).origin.y);
    EXPECT_EQ(f(0).size.height, 100);
    EXPECT_EQ(f(0).size.width, f(1).size.width) << "a column is as wide as its widest cell";
}

// Each cell is 2 x 10 points longer than its photo's thumbnail at 87 points
// (landscape 87, 3:4 portrait floor(0.75 x 87) = 65, a quarter turn swaps),
// and a layout reads every photo's size as it is then, far along the strip too.
TEST_F(EditModeTest, LayoutFollowsEachPhotosThumbnailSize) {
    open(24);
    auto setSize = [&](long i, float w, float h, float rotation) {
        db->beginWriteTransaction();
        photos[size_t(i)]->setImageSize(kKRImageThumbnail, w, h, false);
        photos[size_t(i)]->setImageRotation(kKRImageThumbnail, rotation, false);
        db->endTransaction();
    };
    for (long i = 0; i < 24; ++i) {
        ASSERT_TRUE(photos[size_t(i)]->image(kKRImageThumbnail)) << i;
        if (i % 3 == 1) setSize(i, 90, 120, 0);
        else setSize(i, 120, 90, i == 20 ? 90 : 0);
    }
    auto widths = [&] {
        strip->layoutThumbs(false);
        std::vector<CGFloat> out;
        CGFloat along = 0;
        for (long i = 0; i < strip->count(); ++i) {
            NSRect f = strip->_thumbAtIndex(i)->frame;
            EXPECT_EQ(f.origin.x, along) << i;
            along += f.size.width;
            out.push_back(f.size.width);
        }
        return out;
    };
    std::vector<CGFloat> expected;
    for (long i = 0; i < 24; ++i) expected.push_back(i % 3 == 1 || i == 20 ? 85 : 107);
    EXPECT_EQ(widths(), expected);
    setSize(21, 90, 120, 0);
    setSize(20, 120, 90, 0);
    setSize(2, 90, 120, 90);
    expected[21] = 85, expected[20] = 107, expected[2] = 107;
    EXPECT_EQ(widths(), expected);
}

TEST_F(EditModeTest, ClosedStackShowsItsKeyPhotoOnly) {
    open(4);
    KRStack *stack = stackPhotos(0, 2);
    ASSERT_TRUE(stack);
    album->setStackOpen(false, stack->keyPhoto());
    strip->rebuildViewWithController(mgr.get(), true);
    EXPECT_EQ(strip->count(), 2);
    album->setStackOpen(true, stack->keyPhoto());
    strip->rebuildViewWithController(mgr.get(), true);
    EXPECT_EQ(strip->count(), 4);
}

// A layout takes the album's photos as they are now, also when it finds as
// many photos as before, or the same ones in another order.
TEST_F(EditModeTest, LayoutFollowsTheAlbumsOrderAndPhotos) {
    open(4);
    db->beginWriteTransaction();
    auto *own = dynamic_cast<Album *>(dynamic_cast<AlbumMgr *>(doc->albumMgr())->addNewAlbumNamed("Order"_ns));
    ASSERT_TRUE(own);
    for (size_t i = 0; i < 3; ++i) own->addPhoto(photos[i]->key(), true);
    db->endTransaction();
    mgr->setCurrentAlbum(own);
    strip->rebuildViewWithController(mgr.get(), true);
    auto listed = [&] {
        std::vector<KRPhotoInfo *> out;
        for (int32_t i = 0; i < KRPhotoListCount(strip->visiblePhotos()); ++i)
            out.push_back(KRPhotoListPhotoAtIndex(strip->visiblePhotos(), i));
        return out;
    };
    ASSERT_EQ(listed(), (std::vector<KRPhotoInfo *>{photos[0], photos[1], photos[2]}));
    db->beginWriteTransaction();
    own->movePhotoFromIndex(2, 0);
    db->endTransaction();
    strip->layoutThumbs(false);
    EXPECT_EQ(listed(), (std::vector<KRPhotoInfo *>{photos[2], photos[0], photos[1]}));
    db->beginWriteTransaction();
    own->removePhoto(photos[1]->key());
    own->addPhoto(photos[3]->key(), true);
    db->endTransaction();
    strip->layoutThumbs(false);
    EXPECT_EQ(listed(), (std::vector<KRPhotoInfo *>{photos[2], photos[0], photos[3]}));
    EXPECT_EQ(KRPhotoListIndexOf(strip->visiblePhotos(), photos[1]), -1);
    EXPECT_FALSE(KRPhotoListContains(strip->visiblePhotos(), photos[1]));
    EXPECT_EQ(KRPhotoListIndexOf(strip->visiblePhotos(), photos[3]), 2);
}

TEST_F(EditModeTest, TogglingStopsAtSixteen) {
    open(17);
    strip->setSelection(true, 0);
    for (long i = 1; i < 16; ++i) EXPECT_TRUE(strip->extendSelectionForIndex(i)) << i;
    EXPECT_EQ(strip->countSelected(), 16);
    EXPECT_FALSE(strip->extendSelectionForIndex(16));
    EXPECT_EQ(strip->countSelected(), 16);
}

TEST_F(EditModeTest, TogglingAnEndOfTwoLeavesTheOtherAlone) {
    open(4);
    strip->setSelection(true, 1);
    ASSERT_TRUE(strip->extendSelectionForIndex(3));
    EXPECT_EQ(strip->countSecondarySelected(), 2);
    EXPECT_TRUE(strip->extendSelectionForIndex(1));
    EXPECT_EQ(strip->countSelected(), 1);
    EXPECT_TRUE(strip->getSelection(3));
    EXPECT_FALSE(strip->getSecondarySelection(3));
    EXPECT_FALSE(strip->getSelection(1));
}

}  // namespace
}  // namespace editmode_test

namespace editmode_test {
namespace {

// The strip in the window beside the stepping view, clicked and swiped on
// the virtual screen.
class EditStripWindowTest : public EditModeWindowTest {
protected:
    void openStrip(int photoCount) {
        openWindow(photoCount);
        archive.window->setFrame(NSMakeRect(100, 100, 800, 420), true);
        scroll->setFrame(NSMakeRect(0, 300, 800, 120));
        archive.window->contentView()->addSubview(scroll);
        view.mView = stepper;
        KRVirtualScreen::drain();
    }
    NSPoint thumbCentre(long i) {
        NSRect f = strip->_thumbAtIndex(i)->frame;
        NSRect inWindow = strip->convertRectToView(f, nullptr);
        return archive.window->convertBaseToScreen(
            NSMakePoint(inWindow.origin.x + inWindow.size.width / 2, inWindow.origin.y + inWindow.size.height / 2));
    }
    void click(long i, unsigned long modifiers = 0) {
        session.screen->click(thumbCentre(i), modifiers);
        KRVirtualScreen::drain();
    }
};

TEST_F(EditStripWindowTest, SwipesOfOneStepMoveThePhoto) {
    openStrip(4);
    mgr->addEditForPhoto(photos[1], album);
    struct Case {
        CGFloat dx, dy;
        int photoAfter;
    };
    for (Case c : {Case{1.0, 0, 0}, Case{-1.0, 0, 1}, Case{0.5, 0, 1}, Case{0, -1.0, 2}, Case{0, 1.0, 1}}) {
        session.screen->swipe(thumbCentre(0), c.dx, c.dy);
        KRVirtualScreen::drain();
        EXPECT_EQ(mgr->currentPhoto(), photos[size_t(c.photoAfter)]) << c.dx << "," << c.dy;
    }
}

TEST_F(EditStripWindowTest, ClicksSelectToggleAndGiveTheKeysBackToThePhotos) {
    openStrip(5);
    mgr->addEditForPhoto(photos[0], album);
    strip->selectPhotoInfo(photos[0]);
    archive.window->makeFirstResponder(strip.get());
    click(2);
    EXPECT_EQ(mgr->currentPhoto(), photos[2]);
    EXPECT_EQ(archive.window->firstResponder(), static_cast<NSResponder *>(stepper.get()));
    click(4, NSCommandKeyMask);
    EXPECT_EQ(mgr->editCount(), 2);
    EXPECT_EQ(strip->countSelected(), 2);
    click(3, NSCommandKeyMask);
    EXPECT_EQ(mgr->editCount(), 3);
    EXPECT_TRUE(strip->getSelection(3)) << "the last toggled is the primary one";
    // An unselected thumb while several are selected takes the primary
    // one's place (3 leaves) and the others stay around it.
    click(0);
    EXPECT_TRUE(strip->getSelection(0));
    EXPECT_FALSE(strip->getSelection(3) || strip->getSecondarySelection(3));
    EXPECT_EQ(strip->countSelected(), 3);
    EXPECT_EQ(mgr->editCount(), 3);
    EXPECT_EQ(mgr->currentPhoto(), photos[0]);
    EXPECT_FALSE(mgr->photoIsACurrentPhoto(photos[3]));
}

}  // namespace
}  // namespace editmode_test
