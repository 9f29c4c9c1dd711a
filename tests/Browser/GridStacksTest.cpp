// Stacks in the photo grid over a converted sample library of 12 photos in
// two events of 6 (events 13 and 14, photos 1-6 and 7-12): stacking across
// events, an old stack emptied and made again by undo, the new stack closing
// a quarter second later, unstacking, removing and moving photos with the
// album order, the key photo, the validators, and each command's undo and
// redo. The frame outlines are worked by hand on cells of 200-point boxes,
// five to a row of 1000.
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"

using namespace pvtest;

namespace {

class GridStacksTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("grid-stacks", NSMakeSize(1280, 800)));
        openLibrary(12);
        if (HasFatalFailure()) return;
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        window->contentView()->addSubview(scroll);
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(photos);
        album->sortBy(1, 0, 1, false);
        album->setShowRolls(true);
        db->endTransaction();
        grid->mgCurrentDB = Ref<ImageDB>(db);
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid | kPVShowRolls;
        reset();
    }
    void TearDown() override {
        drain(0.6);  // a queued close of a new stack runs while the library is open
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
        session.finish(nullptr);
    }
    void drain(double seconds) {
        const double until = KRClock::current().now() + seconds;
        while (KRClock::current().now() < until) NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, until);
    }
    void reset() {
        grid->clearSelection();
        grid->resetAlbum();
    }
    KRPhotoInfo *photo(Key key) { return db->photoForKey(key); }
    uint32_t cellOf(Key key) { return grid->indexOfPhoto(photo(key)); }
    void select(std::initializer_list<Key> keys) {
        grid->clearSelection();
        for (Key k : keys) {
            const uint32_t i = cellOf(k);
            ASSERT_LT(i, grid->cellCount()) << k;
            grid->msPhotos[i].state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
    }
    uint32_t eventOf(Key k) {
        db->beginTransaction();
        uint32_t e = photo(k)->eventKey();
        db->endTransaction();
        return e;
    }
    uint32_t stackOf(Key k) { return photo(k)->stackKey(); }
    std::vector<Key> members(uint32_t stackKey) {
        std::vector<Key> keys;
        KRStack *stack = db->stackForKey(stackKey);
        for (int32_t i = 0; stack && i < stack->count(); ++i) keys.push_back(stack->photoAtIndex(i)->key());
        return keys;
    }
    NSUndoManager *undo() { return window->undoManager(); }
    // A stack of the photos made straight in the library.
    uint32_t makeStack(std::initializer_list<Key> keys) {
        KRPhotoList *list = KRPhotoListNew();
        for (Key k : keys) KRPhotoListAddPhoto(list, photo(k));
        db->beginWriteTransaction();
        uint32_t key = db->createStackFromListOfPhotos(list, true)->key();
        db->endTransaction();
        KRPhotoListDelete(list);
        return key;
    }

    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
    Ref<Album> album;
};

}  // namespace

TEST_F(GridStacksTest, StackingAcrossEventsJoinsTheFirstPhotosEventAndUndoPutsEachBack) {
    ASSERT_EQ(eventOf(2), 13u);
    ASSERT_EQ(eventOf(8), 14u);
    select({8, 2, 3});  // grid order: 2, 3, 8
    grid->stackSelectedPhotos();
    const uint32_t key = stackOf(2);
    ASSERT_NE(key, 0u);
    EXPECT_EQ(members(key), (std::vector<Key>{2, 3, 8}));  // the first in grid order is the key photo
    EXPECT_EQ(eventOf(8), 13u);
    EXPECT_TRUE(album->isStackOpenForKey(key)) << "shown open first";
    EXPECT_STREQ(undo()->undoActionName()->UTF8String().c_str(), "Stack Photos");

    undo()->undo();
    for (Key k : {2u, 3u, 8u}) EXPECT_EQ(stackOf(k), 0u) << k;
    EXPECT_EQ(eventOf(8), 14u);
    EXPECT_EQ(eventOf(2), 13u);
    EXPECT_EQ(db->stackForKey(key), nullptr);
    ASSERT_TRUE(undo()->canRedo());
    EXPECT_STREQ(undo()->redoActionName()->UTF8String().c_str(), "Stack Photos");

    undo()->redo();
    EXPECT_EQ(members(key), (std::vector<Key>{2, 3, 8})) << "the same key again";
    EXPECT_EQ(eventOf(8), 13u);
    undo()->undo();
    EXPECT_EQ(eventOf(8), 14u);
    EXPECT_EQ(stackOf(8), 0u);
}

TEST_F(GridStacksTest, AnOldStackLeftEmptyGoesAndUndoMakesItAgainUnderItsKey) {
    const uint32_t old = makeStack({5, 6});
    reset();
    select({4, 5, 9});
    grid->stackSelectedPhotos();
    EXPECT_EQ(db->stackForKey(old), nullptr) << "one member left: dissolved and removed";
    EXPECT_EQ(stackOf(6), 0u);
    undo()->undo();
    ASSERT_NE(db->stackForKey(old), nullptr);
    EXPECT_EQ(stackOf(5), old);
    EXPECT_EQ(stackOf(4), 0u);
    EXPECT_EQ(eventOf(9), 14u);
}

TEST_F(GridStacksTest, TheNewStackClosesAQuarterSecondLater) {
    select({1, 2});
    const double start = KRClock::current().now();
    grid->stackSelectedPhotos();
    const uint32_t key = stackOf(1);
    ASSERT_TRUE(album->isStackOpenForKey(key));
    const double deadline = start + 5;
    while (album->isStackOpenForKey(key) && KRClock::current().now() < deadline)
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, KRClock::current().now() + 0.05);
    EXPECT_FALSE(album->isStackOpenForKey(key));
    EXPECT_GE(KRClock::current().now() - start, 0.25);
}

TEST_F(GridStacksTest, UnstackingTwoMembersOfOneStackDissolvesItOnce) {
    const uint32_t key = makeStack({2, 3, 4});
    reset();
    db->beginWriteTransaction();
    album->setStackOpen(true, key);
    db->endTransaction();
    reset();
    select({2, 3});
    EXPECT_TRUE(grid->_canUnstackPhotos());
    grid->unstackSelectedPhotos();
    EXPECT_EQ(db->stackForKey(key), nullptr);
    for (Key k : {2u, 3u, 4u}) EXPECT_EQ(stackOf(k), 0u);
    undo()->undo();
    EXPECT_EQ(members(key), (std::vector<Key>{2, 3, 4})) << "the held order, key photo first";
    EXPECT_FALSE(undo()->canUndo()) << "one undo for the one stack";
    undo()->redo();
    EXPECT_EQ(db->stackForKey(key), nullptr);
    EXPECT_EQ(stackOf(4), 0u);
}

TEST_F(GridStacksTest, RemovingFromAStackKeepsADateOrderAndMovesInAManualOrder) {
    const uint32_t key = makeStack({2, 3, 4});
    KRPhotoList *list = KRPhotoListNew();
    KRPhotoListAddPhoto(list, photo(3));
    const std::vector<Key> before = album->photoKeys();
    grid->removePhotosFromStack(list, photo(1));
    EXPECT_EQ(stackOf(3), 0u);
    EXPECT_EQ(members(key), (std::vector<Key>{2, 4}));
    EXPECT_EQ(album->photoKeys(), before) << "sorted by date: no order change";
    undo()->undo();
    EXPECT_EQ(members(key), (std::vector<Key>{2, 4, 3})) << "back at the stack's end";

    db->beginWriteTransaction();
    album->sortBy(0, 0, 0, false);
    db->endTransaction();
    grid->removePhotosFromStack(list, photo(1));
    std::vector<Key> order = album->photoKeys();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], 3u) << "before photo 1";
    EXPECT_EQ(order[1], 1u);
    undo()->undo();
    EXPECT_EQ(stackOf(3), key);
    undo()->redo();
    EXPECT_EQ(stackOf(3), 0u);
    grid->removePhotosFromStack(list, nullptr);
    EXPECT_EQ(album->photoKeys().back(), 3u) << "no photo: to the end";
    KRPhotoListDelete(list);
}

TEST_F(GridStacksTest, MovingIntoAClosedStackSelectsItsKeyPhotoAlone) {
    const uint32_t key = makeStack({8, 9});
    reset();
    select({2, 3});
    KRPhotoList *list = KRPhotoListNew();
    KRPhotoListAddPhoto(list, photo(2));
    KRPhotoListAddPhoto(list, photo(3));
    grid->movePhotos(list, db->stackForKey(key), photo(9));
    EXPECT_EQ(members(key), (std::vector<Key>{8, 2, 3, 9}));
    EXPECT_EQ(eventOf(2), 14u) << "into the stack's event";
    ASSERT_EQ(grid->currentSelection()->count(), 1u);
    EXPECT_EQ(*grid->currentSelection()->values().begin(), cellOf(8));
    EXPECT_TRUE(grid->msPhotos[cellOf(8)].state & kViewStateSelected);

    undo()->undo();
    EXPECT_EQ(members(key), (std::vector<Key>{8, 9}));
    EXPECT_EQ(eventOf(2), 13u);
    EXPECT_EQ(stackOf(3), 0u);
    undo()->redo();
    EXPECT_EQ(members(key), (std::vector<Key>{8, 2, 3, 9}));
    KRPhotoListDelete(list);
}

TEST_F(GridStacksTest, MovingIntoAnOpenStackKeepsTheSelection) {
    const uint32_t key = makeStack({8, 9});
    db->beginWriteTransaction();
    album->setStackOpen(true, key);
    db->endTransaction();
    reset();
    select({2, 5});
    const std::set<uint32_t> kept = grid->currentSelection()->values();
    KRPhotoList *list = KRPhotoListNew();
    KRPhotoListAddPhoto(list, photo(2));
    grid->movePhotos(list, db->stackForKey(key), nullptr);
    EXPECT_EQ(members(key), (std::vector<Key>{8, 9, 2}));
    EXPECT_EQ(grid->currentSelection()->values(), kept);
    KRPhotoListDelete(list);
}

TEST_F(GridStacksTest, TheKeyPhotoWithUndoAndTheValidators) {
    const uint32_t key = makeStack({4, 5, 6});
    db->beginWriteTransaction();
    album->setStackOpen(true, key);
    db->endTransaction();
    reset();
    select({4});
    EXPECT_FALSE(grid->_canSetStackKeyPhoto()) << "already the key photo";
    select({5, 6});
    EXPECT_FALSE(grid->_canSetStackKeyPhoto()) << "two cells";
    select({6});
    EXPECT_TRUE(grid->_canSetStackKeyPhoto());
    EXPECT_TRUE(grid->_canCloseStacks());
    EXPECT_FALSE(grid->_canOpenStacks());
    grid->makeSelectedPhotoStackKey();
    EXPECT_EQ(db->stackForKey(key)->keyPhotoKey(), 6u);
    undo()->undo();
    EXPECT_EQ(db->stackForKey(key)->keyPhotoKey(), 4u);
    undo()->redo();
    EXPECT_EQ(db->stackForKey(key)->keyPhotoKey(), 6u);

    select({1});
    EXPECT_FALSE(grid->_canUnstackPhotos());
    EXPECT_FALSE(grid->_canCloseStacks());
}

TEST_F(GridStacksTest, ClosingSelectedStacksSelectsTheirKeyPhotosAndOpeningLeavesTheSelection) {
    const uint32_t a = makeStack({2, 3}), b = makeStack({8, 9});
    db->beginWriteTransaction();
    album->setStackOpen(true, a);
    album->setStackOpen(true, b);
    db->endTransaction();
    reset();
    select({3, 9, 11});
    grid->closeSelectedStacks();
    EXPECT_FALSE(album->isStackOpenForKey(a));
    EXPECT_FALSE(album->isStackOpenForKey(b));
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{cellOf(2), cellOf(8)}));
    grid->openSelectedStacks();
    EXPECT_TRUE(album->isStackOpenForKey(a));
    EXPECT_EQ(grid->currentSelection()->count(), 2u);
    grid->closeAllStacksAction(nullptr);
    EXPECT_FALSE(album->isStackOpenForKey(a));
    EXPECT_FALSE(album->isStackOpenForKey(b));
    grid->toggleOpenStateForStackWithKey(b);
    EXPECT_TRUE(album->isStackOpenForKey(b));
    grid->toggleOpenStateForStackWithKey(0);
    grid->mHoveringStackKey = a;
    grid->hitStackToggler();
    EXPECT_TRUE(album->isStackOpenForKey(a));
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{cellOf(2)}));
}

// ---- Frames, on cells laid out by hand

namespace {

class StackFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<GridInScroll>(1000, 600);
        grid = view->grid.get();
        grid->mThumbWidth = 180;
        grid->setFrame(NSMakeRect(0, 0, 1000, 3000));
        // Four rows of five 200-point boxes; the image 180 x 135 inside each.
        for (int i = 0; i < 20; ++i) {
            ViewStruct cell;
            cell.kind = kViewStructPhoto;
            cell.frameRect = NSMakeRect((i % 5) * 200, (i / 5) * 200, 200, 200);
            cell.imageRect = NSMakeRect((i % 5) * 200 + 10, (i / 5) * 200 + 12, 180, 135);
            grid->msPhotos.push_back(cell);
        }
        grid->setCellCount(20);
    }
    void stack(uint32_t first, uint32_t last, uint32_t key) {
        for (uint32_t i = first; i <= last; ++i) {
            grid->msPhotos[i].stackKey = key;
            grid->msPhotos[i].stackOpen = true;
        }
    }
    NSBezierPath *path(uint32_t first, uint32_t last) { return grid->stackFramePathForRun(first, last); }
    std::unique_ptr<GridInScroll> view;
    PhotoViewer *grid = nullptr;
};

void expectRect(NSRect r, CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    EXPECT_NEAR(r.origin.x, x, 0.01);
    EXPECT_NEAR(r.origin.y, y, 0.01);
    EXPECT_NEAR(r.size.width, w, 0.01);
    EXPECT_NEAR(r.size.height, h, 0.01);
}

}  // namespace

TEST_F(StackFrameTest, WholeRowsGiveOneRoundedRectangle) {
    stack(0, 9, 7);
    NSBezierPath *p = path(0, 9);
    ASSERT_TRUE(p);
    expectRect(p->bounds(), 4, 4, 992, 392);  // boxes inset by 4
    EXPECT_TRUE(p->containsPoint(NSMakePoint(500, 200)));
    EXPECT_FALSE(p->containsPoint(NSMakePoint(5, 5))) << "rounded corner";
    EXPECT_TRUE(p->containsPoint(NSMakePoint(12, 12)));
    // The toggle: 18 x 18 at the first image's top-left moved by (-4, -4).
    const PhotoViewer::StackFramingEntry &entry = grid->mStackFramingCache.at(7);
    expectRect(entry.toggleRect, 6, 8, 18, 18);
    expectRect(entry.cornerRect, 4, 4, 18, 18);
}

TEST_F(StackFrameTest, AStackStartingMidRowHasANotchAtItsTopLeft) {
    stack(2, 9, 7);
    NSBezierPath *p = path(2, 9);
    ASSERT_TRUE(p);
    expectRect(p->bounds(), 4, 4, 992, 392);
    EXPECT_FALSE(p->containsPoint(NSMakePoint(100, 100))) << "the notch";
    EXPECT_TRUE(p->containsPoint(NSMakePoint(500, 100)));
    EXPECT_TRUE(p->containsPoint(NSMakePoint(100, 300)));
    // The notch's floor is 6 below the first row's margin box (bottom 198).
    EXPECT_FALSE(p->containsPoint(NSMakePoint(200, 202)));
    EXPECT_TRUE(p->containsPoint(NSMakePoint(200, 214)));
    expectRect(grid->mStackFramingCache.at(7).cornerRect, 404, 4, 18, 18);
}

TEST_F(StackFrameTest, AStackEndingMidRowHasANotchAtItsBottomRight) {
    stack(0, 7, 7);
    NSBezierPath *p = path(0, 7);
    ASSERT_TRUE(p);
    expectRect(p->bounds(), 4, 4, 992, 392);
    EXPECT_FALSE(p->containsPoint(NSMakePoint(800, 300))) << "the notch";
    EXPECT_TRUE(p->containsPoint(NSMakePoint(800, 100)));
    EXPECT_TRUE(p->containsPoint(NSMakePoint(500, 300)));
    // The notch's roof is 6 above the last row's margin box (top 202).
    EXPECT_TRUE(p->containsPoint(NSMakePoint(800, 186)));
    EXPECT_FALSE(p->containsPoint(NSMakePoint(800, 198)));
}

TEST_F(StackFrameTest, AWrapThatDoesNotOverlapDrawsTwoPiecesOffTheSides) {
    stack(3, 6, 7);  // row 0 from x 600, row 1 to x 400
    NSBezierPath *p = path(3, 6);
    ASSERT_TRUE(p);
    expectRect(p->bounds(), -30, 4, 1060, 392);
    EXPECT_TRUE(p->containsPoint(NSMakePoint(1010, 100))) << "runs off the right";
    EXPECT_TRUE(p->containsPoint(NSMakePoint(-10, 300))) << "runs off the left";
    EXPECT_FALSE(p->containsPoint(NSMakePoint(500, 200)));
    EXPECT_FALSE(p->containsPoint(NSMakePoint(100, 100)));
    expectRect(grid->mStackFramingCache.at(7).cornerRect, 604, 4, 18, 18);
}

TEST_F(StackFrameTest, CachedFramesAnswerHitsAndFramesOffScreenArePruned) {
    stack(0, 1, 5);
    stack(15, 16, 9);  // row 3: y 600-800, below the visible 600
    ASSERT_TRUE(path(0, 1));
    NSBezierPath *first = path(0, 1);
    EXPECT_EQ(path(0, 1), first) << "reused from the cache";
    uint32_t key = 0;
    EXPECT_TRUE(grid->didPointHitStackFraming(NSMakePoint(200, 100), &key));
    EXPECT_EQ(key, 5u);
    EXPECT_FALSE(grid->didPointHitStackFraming(NSMakePoint(700, 100), &key));
    ASSERT_TRUE(path(15, 16));
    EXPECT_EQ(grid->mStackFramingCache.count(5), 1u);
    // Caching another frame drops the one that is off screen.
    stack(5, 6, 6);
    ASSERT_TRUE(path(5, 6));
    EXPECT_EQ(grid->mStackFramingCache.count(9), 0u);
    EXPECT_EQ(grid->mStackFramingCache.count(5), 1u);
    grid->clearStackFramingCache();
    EXPECT_TRUE(grid->mStackFramingCache.empty());
    EXPECT_FALSE(grid->didPointHitStackFraming(NSMakePoint(200, 100), nullptr));
}

namespace {

using Canvas = pvtest::FlippedCanvas<1000, 600>;

}  // namespace

TEST_F(StackFrameTest, AClosedStackIsFramedOnlyWithTheClosedStackOption) {
    grid->mStackBackgroundColor = NSColor::colorWithCalibratedRed(0, 0, 1, 1);
    grid->mStackStrokeColor = NSColor::colorWithCalibratedRed(0, 1, 0, 1);
    stack(0, 0, 3);  // a closed stack: its key photo cell alone
    grid->msPhotos[0].stackOpen = false;
    grid->msPhotos[0].stackKeyPhoto = true;
    stack(7, 8, 4);  // an open stack
    grid->mgViewState &= ~uint32_t(kPVFrameClosedStacks);
    {
        Canvas canvas;
        grid->frameStackForImageAtIndex(0);
        grid->frameStackForImageAtIndex(8);
        EXPECT_EQ(canvas.at(100, 100), 0u) << "closed: no frame";
        EXPECT_EQ(canvas.at(600, 300), 0x0000ffu) << "open: filled";
        // The outline's default width of 1 is centred on the frame's top
        // edge at y 204: about half of pixel row 204 is green over the
        // opaque blue fill, so green and blue share the full 255.
        EXPECT_NEAR(canvas.channel(600, 204, 8), 128, 10) << "and outlined along its top (y 204)";
        EXPECT_EQ(canvas.channel(600, 204, 8) + canvas.channel(600, 204, 0), 255);
        EXPECT_EQ(canvas.channel(600, 204, 16), 0);
    }
    grid->mgViewState |= kPVFrameClosedStacks;
    Canvas canvas;
    grid->frameStackForImageAtIndex(0);
    EXPECT_EQ(canvas.at(100, 100), 0x0000ffu) << "framed with the option";
}

// The drawing pass frames each stack of its cells once, under them: the open
// stack's backdrop shows where no cell covers it.
TEST_F(StackFrameTest, TheDrawingPassFramesEachStackUnderItsCells) {
    grid->mStackBackgroundColor = NSColor::colorWithCalibratedRed(0, 0, 1, 1);
    grid->mStackStrokeColor = NSColor::colorWithCalibratedRed(0, 1, 0, 1);
    stack(7, 8, 4);  // an open stack
    grid->mRowBreaks = {{0.0f, 0u}, {200.0f, 5u}, {400.0f, 10u}, {600.0f, 15u}, {800.0f, 19u}};
    Canvas canvas;
    bool lowRes = false;
    const NSRect all = NSMakeRect(0, 0, 1000, 600);
    grid->drawCells(all, all, false, nullptr, &lowRes);
    EXPECT_EQ(canvas.at(600, 300), 0x0000ffu) << "the open stack's backdrop";
    EXPECT_EQ(canvas.at(100, 100), 0u) << "no stack there";
}
