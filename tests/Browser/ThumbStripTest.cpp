// The thumbnail strip: thumb sizes and rects by hand, the visible range and
// hit tests (a strip not set up yet places nothing), the selection extent and
// anchor, keys and swipes injected on the virtual screen, menu validation,
// the drag board read by an outside reader, and the reorder drop with the
// board's indices checked.
#include "Browser/views/KRThumbView.h"
#include "Browser/views/KRThumbViewShadows.h"

#include "tests/fixtures/VirtualScreenSession.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include "DB/OldArchiveRecords.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSRunLoop.h"
#include "ui/controls/Scrollers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A strip that shows the photos it is given, each in its own cell, laid out
// one after the other (what the film strip's subclass does), and counts its
// rebuilds. With `reorders` it is the shelf kind: it declares the reorder
// type and takes its own drops.
class TestStrip : public KRThumbView {
public:
    explicit TestStrip(NSRect frame) : KRThumbView(frame) {}
    void show(const std::vector<KRPhotoInfo *> &photos) {
        clearThumbs();
        for (KRPhotoInfo *p : photos) {
            Thumb t;
            t.photo = p;
            thumbs()->append(t);
        }
        layoutLinearly();
    }
    void rebuildViewWithController(KRViewController *c, bool forced) override {
        KRThumbView::rebuildViewWithController(c, forced);
        ++rebuilds;
        rebuiltOn = std::this_thread::get_id();
    }
    bool fillPasteboardWithSelectionDeclaresThumbPBoardType() override { return reorders; }
    bool allowDragReorder() override { return reorders; }
    NSDragOperation draggingSourceOperationMaskForLocal(bool isLocal) override {
        return reorders && isLocal ? NSDragOperationMove : KRThumbView::draggingSourceOperationMaskForLocal(isLocal);
    }
    void setFixedPitch() { mVariableWidth = false; }
    void setPitchDirectly(float p) { (isVertical() ? mHeight : mWidth) = p; }
    void setDropTarget(long i) { mDropTargetIndex = i; }
    void setExtent(long s, long e, long anchor) { mSelectionExtentStart = s, mSelectionExtentEnd = e, mSelectionAnchor = anchor; }
    int rebuilds = 0;
    std::thread::id rebuiltOn;  // the thread of the last rebuild
    bool reorders = false;
};

class RecordingDelegate : public NSObject, public KRThumbViewDelegate {
public:
    void thumbViewSelectionChanged(KRThumbView *, long index, KRPhotoInfo *) override { notified.push_back(index); }
    bool thumbViewMovePhotos(KRThumbView *, KRPhotoList *photos, long toIndex) override {
        moved.clear();
        for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) moved.push_back(KRPhotoListPhotoAtIndex(photos, i)->key());
        movedTo = toIndex;
        KRPhotoListDelete(photos);
        if (onMove) onMove();
        return true;
    }
    void thumbViewFinishedMove(KRThumbView *) override { ++finished; }
    std::vector<long> notified;
    std::vector<uint32_t> moved;
    long movedTo = -2;
    int finished = 0;
    std::function<void()> onMove;
};

class ThumbStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("thumb-strip", NSMakeSize(1280, 800)));
        store = makeRef<fixtures::FakeLibraryStore>(session.home);
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 140), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 600, 140));
        scroll->setHasHorizontalScroller(true);
        window->contentView()->addSubview(scroll);
        strip = makeRef<TestStrip>(NSMakeRect(0, 0, 600, 100));
        scroll->setDocumentView(strip);
        strip->setDelegate(delegate.get());
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(strip.get());
    }
    void TearDown() override {
        strip = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        store = nullptr;
        session.finish(nullptr);
    }
    // A photo of the store whose thumbnail is w x h, turned by `rotation`.
    KRPhotoInfo *photo(uint32_t key, float w, float h, float rotation = 0) {
        auto *p = new KRPhotoInfo(store.get(), nullptr);
        store->beginWriteTransaction();
        p->setKey(key, false);
        SqPhotoInfoSetPrimaryKey(p->record(), key);
        auto name = NSString::stringWithFormat("thumb%u.jpg"_ns, unsigned(key));
        p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(store->root(), name, kKRFormatJPEG)), false, false);
        p->setImageSize(kKRImageThumbnail, w, h, false);
        if (rotation != 0) p->setImageRotation(kKRImageThumbnail, rotation, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
        store->adoptPhoto(p);
        return p;
    }
    // n landscape photos keyed 1..n in the strip.
    std::vector<KRPhotoInfo *> fill(int n) {
        std::vector<KRPhotoInfo *> photos;
        for (int i = 1; i <= n; ++i) photos.push_back(photo(uint32_t(i), 120, 90));
        strip->show(photos);
        return photos;
    }
    std::vector<long> marked(uint32_t flag) {
        std::vector<long> out;
        for (long i = 0; i < strip->count(); ++i)
            if (strip->_thumbAtIndex(i)->flags & flag) out.push_back(i);
        return out;
    }
    std::vector<uint32_t> order() {
        std::vector<uint32_t> keys;
        for (long i = 0; i < strip->count(); ++i) keys.push_back(strip->_thumbAtIndex(i)->photo->key());
        return keys;
    }
    NSPoint screenPointOfThumb(long i) {
        NSRect f = strip->_thumbAtIndex(i)->frame;
        NSPoint inWindow = strip->convertPointToView(NSMakePoint(NSMidX(f), NSMidY(f)), nullptr);
        return window->convertBaseToScreen(inWindow);
    }
    std::vector<long> range(long a, long b) {
        std::vector<long> r;
        for (long i = a; i <= b; ++i) r.push_back(i);
        return r;
    }

    fixtures::VirtualScreenSession session;
    Ref<fixtures::FakeLibraryStore> store;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<TestStrip> strip;
    Ref<RecordingDelegate> delegate = makeRef<RecordingDelegate>();
};

// ---- Sizes and rects (values by hand from the strip's rules)

TEST_F(ThumbStripTest, AStripOneHundredHighHasThumbsOf87InCellsOf120) {
    strip->setThumbSizeInfo();
    EXPECT_EQ(strip->thumbSize(), 87);
    EXPECT_EQ(strip->pitch(), 120);
    EXPECT_EQ(strip->thumbMaxSize(), 174);
    EXPECT_EQ(strip->maxPitch(), 240);
    EXPECT_EQ(strip->thumbGutter(), 10);
    strip->setVertical(true);
    strip->setFrame(NSMakeRect(0, 0, 150, 600));
    strip->setThumbSizeInfo();
    EXPECT_EQ(strip->thumbSize(), 137);
    EXPECT_EQ(strip->pitch(), 170);
}

TEST_F(ThumbStripTest, ThumbRectsFollowThePhotosShape) {
    struct Case {
        float w, h, rotation;
        bool variableHeight;
        float wantW, wantH;
    } cases[] = {
        {400, 100, 0, true, 174, 43},   // panorama: the length is capped at 174, height floor(174 / 4)
        {150, 100, 0, true, 130, 87},   // floor(1.5 x 87)
        {75, 100, 0, true, 65, 87},     // portrait: floor(0.75 x 87)
        {400, 100, 0, false, 87, 21},   // in the 87 square: floor(87 / 4)
        {75, 100, 0, false, 65, 87},
        {50, 100, 90, true, 174, 87},   // a quarter turn inverts 0.5 to 2
        {50, 100, 270, false, 87, 43},  // floor(87 / 2)
        {50, 100, 180, false, 43, 87},  // a half turn keeps the shape
    };
    strip->setThumbSizeInfo();
    uint32_t key = 1;
    for (const Case &c : cases) {
        Thumb t;
        t.photo = photo(key++, c.w, c.h, c.rotation);
        NSRect r = strip->_calcThumbRect(&t, strip->thumbSize(), strip->thumbMaxSize(), c.variableHeight);
        EXPECT_EQ(r.origin.x, 0);
        EXPECT_EQ(r.size.width, c.wantW) << c.w << "x" << c.h << " turned " << c.rotation;
        EXPECT_EQ(r.size.height, c.wantH) << c.w << "x" << c.h << " turned " << c.rotation;
    }
    Thumb none;
    EXPECT_TRUE(NSEqualRects(strip->_calcThumbRect(&none, 87, 174, true), NSZeroRect));
    EXPECT_TRUE(NSEqualRects(strip->_calcThumbRect(nullptr, 87, 174, true), NSZeroRect));
}

TEST_F(ThumbStripTest, TheLinearPassPlacesCellsOneAfterTheOther) {
    // 4:3 photos fitted in the 87 square (the cross size is not fixed):
    // 2 x 10 + 87 = 107 along the strip.
    fill(6);
    for (long i = 0; i < 6; ++i) {
        NSRect f = strip->_thumbAtIndex(i)->frame;
        EXPECT_EQ(f.origin.x, 107 * i);
        EXPECT_EQ(f.size.width, 107);
        EXPECT_EQ(f.size.height, 100);
    }
    // 642 points of content: the strip grows beyond the 600 of its clip view.
    EXPECT_EQ(strip->frame().size.width, 642);
    strip->setFixedPitch();
    strip->layoutLinearly();
    EXPECT_EQ(strip->_thumbAtIndex(5)->frame.origin.x, 600);
    EXPECT_EQ(strip->frame().size.width, 720);
}

TEST_F(ThumbStripTest, HitTestsPastTheLastCell) {
    fill(4);
    // variable width: cells of 107
    EXPECT_EQ(strip->thumbnailHitTest(NSMakePoint(110, 50), true), 1);
    EXPECT_EQ(strip->thumbnailHitTest(NSMakePoint(4 * 107 + 5, 50), true), -1);
    EXPECT_EQ(strip->thumbnailHitTest(NSMakePoint(4 * 107 + 5, 50), false), 4);
    strip->setFixedPitch();
    strip->layoutLinearly();
    EXPECT_EQ(strip->thumbnailHitTest(NSMakePoint(250, 50), true), 2);
    EXPECT_EQ(strip->thumbnailHitTest(NSMakePoint(500, 50), true), 3);
    EXPECT_EQ(strip->thumbnailHitTest(NSMakePoint(500, 50), false), 4);
}

TEST_F(ThumbStripTest, ANonPositiveOrMissingPitchPlacesNothing) {
    fill(5);
    strip->setFixedPitch();
    for (float pitch : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        strip->setPitchDirectly(pitch);
        long from = 7, to = 7;
        strip->_calculateSlidesVisibleFrom(&from, &to, false, false, false, NSZeroRect);
        EXPECT_EQ(from, 0) << pitch;
        EXPECT_EQ(to, -1) << pitch;
        EXPECT_EQ(strip->thumbnailHitTest(NSMakePoint(10, 10), true), -1) << pitch;
        EXPECT_EQ(strip->thumbnailHitTest(NSMakePoint(10, 10), false), 5) << pitch;
        strip->display();  // draws nothing but the background
    }
    // A strip of no height: thumb size -13, every rect empty.
    strip->setFrame(NSMakeRect(0, 0, 600, 0));
    strip->setThumbSizeInfo();
    Thumb t;
    t.photo = strip->_thumbAtIndex(0)->photo;
    EXPECT_TRUE(NSEqualRects(strip->_calcThumbRect(&t, strip->thumbSize(), strip->thumbMaxSize(), true), NSZeroRect));
}

TEST_F(ThumbStripTest, FixedPitchVisibleRangeWhollyAndPartly) {
    fill(8);
    strip->setFixedPitch();
    strip->layoutLinearly();  // pitch 120
    long from = 0, to = 0;
    // 130..470: cells 1 (120-240) to 3 (360-480) meet it; wholly visible only 2.
    strip->_calculateSlidesVisibleFrom(&from, &to, false, false, false, NSMakeRect(130, 0, 340, 100));
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 3);
    strip->_calculateSlidesVisibleFrom(&from, &to, false, false, true, NSMakeRect(130, 0, 340, 100));
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 2);
    strip->_calculateSlidesVisibleFrom(&from, &to, false, false, false, NSMakeRect(0, 0, 5000, 100));
    EXPECT_EQ(to, 7);
}

TEST_F(ThumbStripTest, ScrollingAThumbIntoView) {
    fill(8);  // 856 wide in a clip view of 600
    NSRect last = strip->_thumbAtIndex(7)->frame;  // 749..856
    EXPECT_FALSE(strip->thumbScrollRectToVisible(strip->_thumbAtIndex(1)->frame));
    EXPECT_EQ(strip->visibleRect().origin.x, 0);
    EXPECT_TRUE(strip->thumbScrollRectToVisible(last));
    // 856 + 8 would end past the content: the strip stops at 856 - 600.
    EXPECT_EQ(strip->visibleRect().origin.x, 256);
    EXPECT_TRUE(strip->thumbScrollRectToVisible(strip->_thumbAtIndex(0)->frame));
    EXPECT_EQ(strip->visibleRect().origin.x, 0);
    EXPECT_FALSE(strip->thumbScrollRectToVisible(strip->_thumbAtIndex(4)->frame));  // 428..535 + 8
    EXPECT_TRUE(strip->thumbScrollRectToVisible(strip->_thumbAtIndex(5)->frame));   // 535..642 + 8
    EXPECT_EQ(strip->visibleRect().origin.x, 650 - 600);
}

// ---- Selection

TEST_F(ThumbStripTest, ExtendingAndWrappingTheSelection) {
    fill(10);
    strip->setSelectionFrom(4, 6);
    strip->setExtent(4, 6, 6);
    strip->selectPrevious(true);
    EXPECT_EQ(marked(kThumbSelected), range(3, 6));
    EXPECT_EQ(strip->getFirstSelection(), 3);
    EXPECT_EQ(strip->getLastSelection(), 6);

    strip->setSelectionFrom(4, 6);
    strip->setExtent(4, 6, 4);
    strip->selectNext(true);
    EXPECT_EQ(marked(kThumbSelected), range(4, 7));

    strip->setSelectionFrom(9, 9);
    strip->selectNext(false);
    EXPECT_EQ(marked(kThumbSelected), range(0, 0));
    strip->selectPrevious(false);
    EXPECT_EQ(marked(kThumbSelected), range(9, 9));
    EXPECT_EQ(delegate->notified.back(), 9);
}

TEST_F(ThumbStripTest, RangesSecondaryMarksAndDeselecting) {
    fill(8);
    EXPECT_TRUE(strip->setSelectionFrom(5, 2));
    EXPECT_EQ(marked(kThumbSelected), range(2, 5));
    EXPECT_FALSE(strip->setSelectionFrom(2, 5));  // the same range: nothing changes
    EXPECT_FALSE(strip->setSelectionFrom(-1, 2));
    EXPECT_FALSE(strip->setSelectionFrom(2, 8));

    strip->clearSelectionAndNotify(false);
    EXPECT_TRUE(strip->setSecondarySelectionFrom(2, 4));
    EXPECT_EQ(marked(kThumbSecondarySelected), range(2, 4));
    EXPECT_EQ(marked(kThumbSelected), range(4, 4));
    EXPECT_EQ(strip->countSecondarySelected(), 3);
    EXPECT_EQ(strip->countSelected(), 3);
    EXPECT_EQ(strip->countPrimarySelected(), 1);

    strip->clearSelectionAndNotify(false);
    EXPECT_TRUE(strip->setSelection(true, 3));
    EXPECT_TRUE(strip->setSelection(false, 3));
    EXPECT_EQ(strip->getFirstSelection(), -1);
    EXPECT_EQ(strip->getLastSelection(), -1);
    EXPECT_FALSE(strip->setSelection(true, -1));
    EXPECT_FALSE(strip->setSelection(true, 8));
}

TEST_F(ThumbStripTest, IndicesOutsideTheStripAreRefused) {
    // Eight cells of 107: 856 points, wider than the 600 shown, so a scroll
    // to a cell would move the view.
    fill(8);
    KRVirtualScreen::drain();
    ASSERT_EQ(strip->frame().size.width, 856);
    // The next-selection search: a negative start is refused as it stands;
    // any other start outside the strip ends at the count. A frame at the
    // index's place is dirtied over the strip's 100 points of height, within
    // its bounds: from 0 for -1, nothing far past its end.
    const struct {
        long i, next;
        NSRect dirty;
    } far[] = {
        {-1, -1, NSMakeRect(0, 0, 9, 100)},
        {1L << 31, 8, NSZeroRect},
        {(1L << 32) - 1, 8, NSZeroRect},
        {8, 8, NSMakeRect(8, 0, 10, 100)},
    };
    for (const auto &c : far) {
        const long i = c.i;
        EXPECT_FALSE(strip->setSelection(true, i)) << i;
        EXPECT_FALSE(strip->setSelectionFrom(0, i)) << i;
        EXPECT_FALSE(strip->getSelection(i)) << i;
        EXPECT_EQ(strip->_thumbAtIndex(i), nullptr) << i;
        long p = i;
        EXPECT_FALSE(strip->getNextSelection(true, &p)) << i;
        EXPECT_EQ(p, c.next) << i;
        strip->scrollThumbToVisible(i);
        EXPECT_EQ(strip->visibleRect().origin.x, 0) << i << ": no scroll";
        strip->setNeedsDisplay(false);
        strip->dirtyThumbFrame(NSMakeRect(float(i), 0, 10, 10));
        EXPECT_TRUE(NSEqualRects(strip->invalidRect(), c.dirty))
            << i << ": " << NSStringFromRect(strip->invalidRect())->UTF8String();
    }
    const long farIndices[] = {-1, 1L << 31, (1L << 32) - 1, 8};
    strip->setSelectionToIndices(farIndices, 4);
    EXPECT_EQ(strip->countSelected(), 0);
    const long mixed[] = {2, 1L << 31, 0};
    strip->setSelectionToIndices(mixed, 3);
    EXPECT_EQ(marked(kThumbSelected), (std::vector<long>{0, 2}));
    long *got = nullptr, n = 0;
    strip->selectedIndices(&got, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 2);
    delete[] got;
    strip->setSelectionToIndices(nullptr, 3);
}

TEST_F(ThumbStripTest, SelectAllIsOfferedOnlyForAPartialSelection) {
    fill(3);
    auto item = [](const char *sel) { return makeRef<NSMenuItem>("x"_ns, SEL(sel), ""_ns); };
    EXPECT_FALSE(strip->validateMenuItem(item("selectAll:").get()));
    EXPECT_FALSE(strip->validateMenuItem(item("copy:").get()));
    strip->setSelection(true, 1);
    EXPECT_TRUE(strip->validateMenuItem(item("selectAll:").get()));
    EXPECT_TRUE(strip->validateMenuItem(item("copy:").get()));
    EXPECT_TRUE(strip->validateMenuItem(item("selectNone:").get()));
    EXPECT_FALSE(strip->validateMenuItem(item("delete:").get()));
    strip->selectAll(nullptr);
    EXPECT_EQ(strip->countSelected(), 3);
    EXPECT_FALSE(strip->validateMenuItem(item("selectAll:").get()));
}

// ---- Keys and swipes on the virtual screen

TEST_F(ThumbStripTest, ArrowKeysStepByRowsHomeAndEndScroll) {
    fill(12);
    strip->setRowsOrColumns(2);
    strip->setSelection(true, 3);
    session.screen->key("\xEF\x9C\x83", KRKeyCodeRightArrow);  // U+F703
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(5, 5));
    session.screen->key("\xEF\x9C\x80", KRKeyCodeUpArrow);  // U+F700: one step
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(4, 4));
    session.screen->key("\xEF\x9C\x83", KRKeyCodeRightArrow, NSShiftKeyMask);  // shift is ignored by the base
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(6, 6));
    session.screen->key("\xEF\x9C\x83", KRKeyCodeRightArrow, NSAlternateKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(11, 11));
    session.screen->key("\xEF\x9C\xAB", KRKeyCodeEnd);  // U+F72B
    KRVirtualScreen::drain();
    EXPECT_EQ(strip->visibleRect().origin.x, 12 * 107 - 600);
    session.screen->key("\xEF\x9C\xA9", KRKeyCodeHome);  // U+F729
    KRVirtualScreen::drain();
    EXPECT_EQ(strip->visibleRect().origin.x, 0);
    session.screen->key("\xEF\x9C\x82", KRKeyCodeLeftArrow, NSAlternateKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(0, 0));
    session.screen->key("q");
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(0, 0));
}

TEST_F(ThumbStripTest, AVerticalStripStepsColumnsWithUpAndDown) {
    strip->setVertical(true);
    strip->setFrame(NSMakeRect(0, 0, 100, 140));
    fill(9);
    strip->setRowsOrColumns(3);
    strip->setSelection(true, 1);
    session.screen->key("\xEF\x9C\x81", KRKeyCodeDownArrow);  // U+F701: three steps
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(4, 4));
    session.screen->key("\xEF\x9C\x82", KRKeyCodeLeftArrow);  // one step
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(3, 3));
}

TEST_F(ThumbStripTest, SwipesStepThroughThePhotos) {
    fill(8);
    strip->setRowsOrColumns(2);
    strip->setSelection(true, 4);
    NSPoint over = screenPointOfThumb(1);
    session.screen->swipe(over, -1, 0);  // next, two rows
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(6, 6));
    session.screen->swipe(over, 0, 1);  // previous, one step
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(5, 5));
    session.screen->swipe(over, 0.5, 0);
    KRVirtualScreen::drain();
    EXPECT_EQ(marked(kThumbSelected), range(5, 5));
}

// ---- Change messages

TEST_F(ThumbStripTest, RotationsAndNewThumbnailsRebuildTheStrip) {
    fill(3);
    strip->activateMessageReceiver(store->messageSender());
    EXPECT_TRUE(strip->messageReceiverEnabled());
    struct Case {
        uint64_t mask;
        int rebuilds;
    } cases[] = {
        {kKRChangeRotation | kKRChangeThumbnail, 1},
        {kKRChangeRotation | kKRChangeThumbnail | kKRChangeThumbnailRebuilt, 0},
        {kKRChangeRotation, 0},
        {kKRChangeThumbnailsRegenerated, 1},
        {kKRChangeCaption, 0},
    };
    for (const Case &c : cases) {
        strip->rebuilds = 0;
        uint64_t mask = c.mask;
        MessageSenderSend(store->messageSender(), kMsgPhotosChanged, 0, SupportWord(&mask), 0);
        EXPECT_EQ(strip->rebuilds, c.rebuilds) << std::hex << c.mask;
    }
    strip->rebuilds = 0;
    MessageSenderSend(store->messageSender(), kMsgPhotosChanged, 0, 0, 0);
    EXPECT_EQ(strip->rebuilds, 0);
    strip->deactivateMessageReceiver();
    uint64_t mask = kKRChangeThumbnailsRegenerated;
    MessageSenderSend(store->messageSender(), kMsgPhotosChanged, 0, SupportWord(&mask), 0);
    EXPECT_EQ(strip->rebuilds, 0);
}

// ---- Small routines

TEST(ThumbStripRoutines, CountBadgeArtByDigits) {
    struct Case {
        long n;
        const char *art;
    } cases[] = {{1, "countBadge1&2"}, {99, "countBadge1&2"}, {100, "countBadge3"}, {999, "countBadge3"},
                 {1000, "countBadge4"}, {9999, "countBadge4"}, {10000, "countBadge5"}, {-1, "countBadge5"}};
    for (const Case &c : cases) EXPECT_STREQ(KRCountBadgeArtName(c.n)->UTF8String().c_str(), c.art) << c.n;
}

TEST(ThumbStripRoutines, SlideDurations) {
    // floor(60 |ln(d / 2 + 1) + 1|) / 1000, computed by hand
    EXPECT_DOUBLE_EQ(KRThumbViewSlideDuration(0), 0.060);
    EXPECT_DOUBLE_EQ(KRThumbViewSlideDuration(135), 0.313);   // ln 68.5 = 4.2268
    EXPECT_DOUBLE_EQ(KRThumbViewSlideDuration(120), 0.306);   // ln 61 = 4.1109
}

TEST(ThumbStripRoutines, StackOutlineColour) {
    float rgba[4];
    auto light = NSColor::colorWithCalibratedRed(0.4f, 0.4f, 0.4f, 1);
    KRThumbViewStackColor(light.get(), rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0.3f);
    auto dark = NSColor::colorWithCalibratedRed(0.1f, 0.1f, 0.2f, 1);
    KRThumbViewStackColor(dark.get(), rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0.35f);
    EXPECT_FLOAT_EQ(rgba[2], 0.45f);
}

}  // namespace

namespace {

// ---- Drag out and reorder

class ThumbStripDragTest : public ThumbStripTest {
protected:
    // The photo's current image is a file of the library.
    void giveFile(KRPhotoInfo *p, const std::string &name) {
        std::ofstream(session.home + "/" + name) << "bytes";
        store->beginWriteTransaction();
        p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(store->root(), NSString::stringWithUTF8String(name),
                                                                kKRFormatJPEG)),
                    false, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
    }
    Ref<NSEvent> mouseDownAt(NSPoint screenPoint) {
        NSPoint base = window->convertScreenToBase(screenPoint);
        return NSEvent::mouseEventWithType(NSLeftMouseDown, base, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
    }
    // Queues the drag's moves and release, then drags thumb `from`: the
    // session ends on the queued release.
    void dragThumb(long from, NSPoint to) {
        session.screen->mouseMove(to, true);
        session.screen->mouseUp(to);
        strip->_dragSelection(mouseDownAt(screenPointOfThumb(from)).get(), from, false);
    }
    // A property list written as XML and read back by python's plistlib,
    // which prints what the script asks for.
    std::string readWithPython(const id &plist, const std::string &script) {
        Ref<NSString> error;
        Ref<NSData> xml = NSPropertyListSerialization::dataFromPropertyList(plist, NSPropertyListXMLFormat_v1_0, &error);
        std::string path = session.home + "/board.plist";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(xml->bytes()), std::streamsize(xml->length()));
        std::string command = "python3 -c 'import plistlib,sys; p=plistlib.load(open(sys.argv[1],\"rb\")); " + script +
                              "' " + path;
        std::string out;
        if (FILE *pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        return out;
    }
    Ref<NSPasteboard> reorderBoard(const id &plist) {
        auto board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObjects(id(ThumbPBoardType)), nullptr);
        board->setPropertyList(plist, ThumbPBoardType);
        return board;
    }
    static id numbers(std::initializer_list<double> values) {
        auto a = NSMutableArray::array();
        for (double v : values) a->addObject(NSNumber::numberWithDouble(v));
        return a;
    }
};

TEST_F(ThumbStripDragTest, TheDragBoardCarriesFilesKeysAndLibraryEntries) {
    auto photos = fill(4);
    giveFile(photos[0], "first.jpg");
    giveFile(photos[2], "third.jpg");
    strip->setSelection(true, 0);
    strip->setSelection(true, 2);
    strip->setSelection(true, 3);  // no file: left out of the file list only
    dragThumb(0, NSMakePoint(5, 5));  // released over the desktop
    auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
    EXPECT_EQ(readWithPython(board->propertyListForType(NSFilenamesPboardType),
                             "print(\" \".join(f.rsplit(\"/\",1)[1] for f in p))"),
              "first.jpg third.jpg\n");
    EXPECT_EQ(readWithPython(board->propertyListForType(KRImageDataListPboardType), "print(sorted(p, key=int))"),
              "['1', '3', '4']\n");
    id keys = NSUnarchiver::unarchiveObjectWithData(board->dataForType(KRKeyMgrPboardType));
    auto *list = kr_cast<KeyMgr>(keys.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(list->keyAtIndex(0), 1u);
    EXPECT_EQ(list->keyAtIndex(2), 4u);
    EXPECT_FALSE(board->availableTypeFromArray(NSArray::arrayWithObjects(id(ThumbPBoardType))));
    EXPECT_FALSE(strip->inDrag());
    // Inside the program the base strip allows nothing; outside, copy and delete.
    EXPECT_EQ(strip->draggingSourceOperationMaskForLocal(true), NSDragOperationNone);
    EXPECT_EQ(unsigned(strip->draggingSourceOperationMaskForLocal(false)), 33u);
}

TEST_F(ThumbStripDragTest, DraggingTwoThumbsPastTheEndMovesThemThere) {
    strip->reorders = true;
    fill(5);
    strip->setSelectionFrom(1, 2);
    // Over thumb 4's old place no cell remains for the pointer once the
    // dragged two are out: the drop goes past the end.
    dragThumb(1, screenPointOfThumb(4));
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 4, 5, 2, 3}));
    EXPECT_EQ(delegate->moved, (std::vector<uint32_t>{3, 2}));
    EXPECT_EQ(delegate->movedTo, 5);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(marked(kThumbSelected), range(3, 4));
    EXPECT_EQ(strip->getFirstSelection(), 3);
    EXPECT_EQ(strip->getLastSelection(), 4);
    EXPECT_FALSE(strip->inDrag());
    EXPECT_FALSE(strip->animationRunning());
    for (long i = 0; i < 5; ++i) EXPECT_EQ(strip->_thumbAtIndex(i)->frame.origin.x, 107 * i);
}

TEST_F(ThumbStripDragTest, DroppingAtTheStartKeepsTheMovedThumbsInOrder) {
    strip->reorders = true;
    fill(5);
    strip->setSelectionFrom(1, 2);
    dragThumb(1, screenPointOfThumb(0));
    EXPECT_EQ(order(), (std::vector<uint32_t>{2, 3, 1, 4, 5}));
    EXPECT_EQ(delegate->movedTo, 0);
    EXPECT_EQ(marked(kThumbSelected), range(0, 1));
}

TEST_F(ThumbStripDragTest, TheReorderPasteTakesOnlyUniqueAscendingIndicesBelowTheCount) {
    fill(5);
    struct Case {
        const char *what;
        id plist;
    } refused[] = {
        {"duplicates", numbers({1, 1})},
        {"descending", numbers({3, 1})},
        {"negative", numbers({-1})},
        {"2^31", numbers({2147483648.0})},
        {"2^32 - 1", numbers({4294967295.0})},
        {"the count", numbers({5})},
        {"a fraction", numbers({1.5})},
        {"empty", NSArray::array()},
        {"not numbers", NSArray::arrayWithObjects(id("1"_ns))},
        {"not an array", NSNumber::numberWithInt(1)},
    };
    for (const Case &c : refused) {
        strip->setDropTarget(0);
        strip->_pasteFromPasteboard(reorderBoard(c.plist));
        EXPECT_EQ(order(), (std::vector<uint32_t>{1, 2, 3, 4, 5})) << c.what;
        EXPECT_EQ(delegate->finished, 0) << c.what;
    }
    auto other = NSPasteboard::pasteboardWithUniqueName();
    other->declareTypes(NSArray::arrayWithObjects(id(NSFilenamesPboardType)), nullptr);
    strip->_pasteFromPasteboard(other);
    strip->_pasteFromPasteboard(nullptr);
    EXPECT_EQ(delegate->finished, 0);

    strip->setDropTarget(0);
    strip->_pasteFromPasteboard(reorderBoard(numbers({1, 3})));
    EXPECT_EQ(order(), (std::vector<uint32_t>{2, 4, 1, 3, 5}));
    EXPECT_EQ(delegate->moved, (std::vector<uint32_t>{4, 2}));
    EXPECT_EQ(strip->getFirstSelection(), 0);
    EXPECT_EQ(strip->getLastSelection(), 1);
}

TEST_F(ThumbStripDragTest, IndicesFromBeforeARebuildMoveNothing) {
    fill(5);
    auto board = reorderBoard(numbers({0, 1}));
    board->addTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType)), nullptr);
    // The board was filled when keys 4 and 5 were at 0 and 1.
    Key dragged[] = {4, 5};
    board->setData(NSArchiver::archivedDataWithRootObject(KeyMgr::keyMgrWithKeys<DBKeyMgr>(dragged, 2)),
                   KRKeyMgrPboardType);
    strip->setDropTarget(3);
    strip->_pasteFromPasteboard(board);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    board->setData(NSData::dataWithBytes("junk", 4), KRKeyMgrPboardType);
    strip->_pasteFromPasteboard(board);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(delegate->finished, 0);
}

TEST_F(ThumbStripDragTest, TheStripMayBeLetGoWhileItsDropIsDelivered) {
    strip->reorders = true;
    fill(4);
    strip->setSelection(true, 0);
    delegate->onMove = [this] {
        strip->removeFromSuperview();
        strip = nullptr;
    };
    Ref<TestStrip> dragged = strip;
    NSPoint to = screenPointOfThumb(3);
    session.screen->mouseMove(to, true);
    session.screen->mouseUp(to);
    Ref<NSEvent> down = mouseDownAt(screenPointOfThumb(0));
    TestStrip *raw = dragged.get();
    dragged = nullptr;  // only the window's view tree holds it now
    raw->_dragSelection(down.get(), 0, false);
    EXPECT_FALSE(strip);
    EXPECT_EQ(delegate->finished, 1);
}

}  // namespace

namespace {

// ---- Drawing

class ThumbStripDrawingTest : public ThumbStripTest {
protected:
    // The strip drawn into a bitmap of its own size, the view's y downwards.
    CGImageRef render() {
        NSRect b = strip->bounds();
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(nullptr, size_t(b.size.width), size_t(b.size.height), 8, 0, space,
                                               kCGImageAlphaPremultipliedFirst);
        CGColorSpaceRelease(space);
        CGContextTranslateCTM(c, 0, b.size.height);
        CGContextScaleCTM(c, 1, -1);
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(c, true));
        strip->drawRect(b);
        NSGraphicsContext::restoreGraphicsState();
        CGImageRef image = CGBitmapContextCreateImage(c);
        CGContextRelease(c);
        return image;
    }
    std::array<int, 3> rgb(CGImageRef image, int x, int y) {
        uint8_t p[4] = {};
        KRImageGetPixelARGB(image, size_t(x), size_t(y), p);
        return {p[1], p[2], p[3]};
    }
};

TEST_F(ThumbStripDrawingTest, BorderAndSelectionRingsAroundAThumb) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "ImageBorder"_ns);
    defaults->setBool(false, "ImageDropShadow"_ns);
    strip->UpdatePreferences(nullptr);
    strip->setBackgroundColor(NSColor::colorWithCalibratedRed(0, 0, 1, 1));
    fill(2);
    strip->setSelection(true, 0);
    CGImageRef image = render();
    // Thumb 0: cell 0..107, picture 87 x 65 centred and floored at (10, 17).
    // Border 1 wide one point out (x 9), highlight 2 wide four points out
    // (x 6 and 7), the background colour two points out (x 8).
    using RGB = std::array<int, 3>;
    EXPECT_EQ(rgb(image, 2, 50), (RGB{0, 0, 255}));
    EXPECT_EQ(rgb(image, 6, 50), (RGB{245, 204, 64}));
    EXPECT_EQ(rgb(image, 7, 50), (RGB{245, 204, 64}));
    EXPECT_EQ(rgb(image, 8, 50), (RGB{0, 0, 255}));
    EXPECT_EQ(rgb(image, 9, 50), (RGB{84, 84, 84}));
    EXPECT_EQ(rgb(image, 50, 13), (RGB{245, 204, 64}));  // top: y 17 - 4
    // Thumb 1 is not selected: its border only.
    EXPECT_EQ(rgb(image, 107 + 6, 50), (RGB{0, 0, 255}));
    EXPECT_EQ(rgb(image, 107 + 9, 50), (RGB{84, 84, 84}));
    CGImageRelease(image);
    EXPECT_EQ(strip->_thumbAtIndex(0)->imageRect.origin.x, 10);
    EXPECT_EQ(strip->_thumbAtIndex(0)->imageRect.origin.y, 17);
}

TEST_F(ThumbStripDrawingTest, AnEmptyStripOnlyFillsItsBackground) {
    strip->setBackgroundColor(NSColor::colorWithCalibratedRed(1, 0, 0, 1));
    CGImageRef image = render();
    using RGB = std::array<int, 3>;
    EXPECT_EQ(rgb(image, 300, 50), (RGB{255, 0, 0}));
    CGImageRelease(image);
}

TEST_F(ThumbStripDrawingTest, ShadowsFallOnTheBackgroundUnderTheThumb) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(false, "ImageBorder"_ns);
    defaults->setBool(true, "ImageDropShadow"_ns);
    strip->UpdatePreferences(nullptr);
    strip->setBackgroundColor(NSColor::colorWithCalibratedRed(1, 1, 1, 1));
    KRThumbViewRebuildShadows(strip->backgroundColor().get());
    fill(1);
    CGImageRef image = render();
    // The shadow lies 3 points lower: below the picture (y 17..82) it
    // darkens the white, above it the white stays.
    auto below = rgb(image, 50, 84), above = rgb(image, 50, 5);
    EXPECT_LT(below[0], 250);
    EXPECT_EQ(above[0], 255);
    CGImageRelease(image);
    float colour[3];
    ASSERT_TRUE(KRThumbViewShadowColor(kThumbShadowHighlight, colour));
    // the highlight (0.96, 0.8, 0.25) at 0.35 over white
    EXPECT_NEAR(colour[0], 0.35f * 0.96f + 0.65f, 1e-5);
    EXPECT_NEAR(colour[2], 0.35f * 0.25f + 0.65f, 1e-5);
}

}  // namespace

namespace {

TEST_F(ThumbStripDrawingTest, TheStripsArtAndTheDragImagesCountBadge) {
    // The overlays and badges come from the program's art.
    EXPECT_EQ(strip->shelvedBadgeSize().width, 16);
    EXPECT_EQ(strip->hiddenBadgeSize().height, 16);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(false, "ImageBorder"_ns);
    strip->UpdatePreferences(nullptr);
    fill(2);
    // 87 x 65 drag images; the badge "countBadge1&2" (24 x 20) sits 5 in
    // from the right and 5 up from the bottom, at x 58..82.
    Ref<NSImage> one = strip->dragImageForThumb(0, 1), three = strip->dragImageForThumb(0, 3);
    ASSERT_TRUE(one && three);
    EXPECT_EQ(three->size().width, 87);
    EXPECT_EQ(three->size().height, 65);
    CGImageRef a = one->cgImage(), b = three->cgImage();
    uint8_t pa[4], pb[4];
    // 8 points in from the badge's left edge, 2 up from its bottom row (y from the top: 65 - 5 - 2 - 1)
    ASSERT_TRUE(KRImageGetPixelARGB(a, 66, 57, pa));
    ASSERT_TRUE(KRImageGetPixelARGB(b, 66, 57, pb));
    EXPECT_GT(int(pb[1]) - int(pb[3]), 60) << "red badge expected";
    EXPECT_LT(std::abs(int(pa[1]) - int(pa[3])), 10) << "no badge for one photo";
    EXPECT_FALSE(strip->dragImageForThumb(5, 3));
    EXPECT_FALSE(strip->dragImageForThumb(-1, 3));
}

}  // namespace

namespace {

TEST_F(ThumbStripTest, TogglingAPhotoIntoASideBySideSelection) {
    auto photos = fill(6);
    strip->setSelection(true, 2);
    strip->addPhotoToSelection(photos[4]);
    EXPECT_EQ(marked(kThumbSecondarySelected), (std::vector<long>{2, 4}));
    EXPECT_EQ(marked(kThumbSelected), range(4, 4));
    EXPECT_EQ(strip->getFirstSelection(), 2);
    EXPECT_EQ(strip->getLastSelection(), 4);
    KRPhotoList *side = strip->secondarySelectedPhotos();
    ASSERT_EQ(KRPhotoListCount(side), 2);
    EXPECT_EQ(KRPhotoListPhotoAtIndex(side, 1), photos[4]);
    KRPhotoListDelete(side);
    strip->reduceMultiSelectTo(photos[4]);
    EXPECT_TRUE(marked(kThumbSecondarySelected).empty());
    EXPECT_EQ(marked(kThumbSelected), range(4, 4));
    strip->selectPhotoInfo(photos[1], true);
    EXPECT_EQ(marked(kThumbSelected), range(1, 1));
    EXPECT_EQ(marked(kThumbSecondarySelected), range(1, 1));
    strip->setSelectionForPhotoInfo(photos[5]);
    EXPECT_EQ(strip->indexForPhotoInfo(photos[5]), 5);
    EXPECT_EQ(strip->indexForPhotoInfo(photos[0]), -1);
    EXPECT_EQ(strip->exhaustiveIndexForPhotoInfo(photos[0]), 0);
    KRPhotoList *all = strip->allSelectedPhotos();
    EXPECT_EQ(KRPhotoListCount(all), 2);
    KRPhotoListDelete(all);
}

TEST_F(ThumbStripTest, ARotationRebuildKeepsTheFirstSelection) {
    fill(5);
    strip->setSelection(true, 3);
    strip->photoRotated(nullptr);
    EXPECT_EQ(strip->rebuilds, 1);
    EXPECT_TRUE(strip->doNotAnimateNextMove());
    EXPECT_TRUE(strip->getSelection(3));
}

TEST_F(ThumbStripTest, TheSmoothScrollEndsAtItsDestination) {
    fill(12);  // 1284 wide
    strip->animateToPosition(300, 0);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return strip->visibleRect().origin.x == 300; }, 5));
    strip->animateToPosition(500, 0);  // starts from the running one's end
    strip->_cleanUpATPAnimation();  // finishes it at once
    EXPECT_EQ(strip->visibleRect().origin.x, 500);
    // A resize keeps the first visible thumb in view: thumb 4 (428..535)
    // with its 8 points comes back to 420.
    strip->resizeWithOldSuperviewSize(NSMakeSize(600, 140));
    EXPECT_EQ(strip->visibleRect().origin.x, 420);
}

TEST_F(ThumbStripTest, TheLayoutsScrollersBecomeTheStripsOwn) {
    strip->awakeFromNib();
    auto *h = kr_cast<NSScroller>(scroll->horizontalScroller());
    ASSERT_TRUE(h);
    EXPECT_STREQ(h->className()->UTF8String().c_str(), "SonvoScroller");
    EXPECT_EQ(h->target(), static_cast<NSObject *>(strip.get()));
    EXPECT_EQ(h->action(), SEL("scrollAnimator:"));
    fill(3);
    strip->layoutThumbs(false);
    EXPECT_EQ(scroll->horizontalLineScroll(), 100);
    EXPECT_EQ(scroll->horizontalPageScroll(), 100);
}

TEST_F(ThumbStripTest, ACustomBackgroundIgnoresThePreference) {
    auto colours = NSArray::arrayWithObjects(id(NSColor::colorWithCalibratedRed(0.2f, 0.3f, 0.4f, 1)));
    NSUserDefaults::standardUserDefaults()->setObject(NSArchiver::archivedDataWithRootObject(colours),
                                                      "BackgroundColors"_ns);
    strip->setUsesCustomBackgroundColor(true);
    strip->setBackgroundColor(NSColor::colorWithCalibratedRed(1, 0, 0, 1));
    NSNotificationCenter::defaultCenter()->postNotificationName("BackgroundColorChanged"_ns, nullptr, nullptr);
    EXPECT_FLOAT_EQ(strip->backgroundColor()->redComponent(), 1);
    strip->setUsesCustomBackgroundColor(false);
    NSNotificationCenter::defaultCenter()->postNotificationName("BackgroundColorChanged"_ns, nullptr, nullptr);
    EXPECT_FLOAT_EQ(strip->backgroundColor()->redComponent(), 0.2f);
    // a damaged preference keeps the colour
    NSUserDefaults::standardUserDefaults()->setObject(NSData::dataWithBytes("\x04\x0bstreamtyped", 13),
                                                      "BackgroundColors"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName("BackgroundColorChanged"_ns, nullptr, nullptr);
    EXPECT_FLOAT_EQ(strip->backgroundColor()->blueComponent(), 0.4f);
}

}  // namespace

namespace {

class StackStrip : public TestStrip {
public:
    using TestStrip::TestStrip;
    bool renderStackFraming() override { return true; }
};

TEST_F(ThumbStripDrawingTest, AStackIsOutlinedAcrossItsThumbs) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(false, "ImageBorder"_ns);
    defaults->setBool(false, "ImageDropShadow"_ns);
    scroll->setDocumentView(nullptr);
    strip = makeRef<StackStrip>(NSMakeRect(0, 0, 600, 100));
    scroll->setDocumentView(strip);
    strip->UpdatePreferences(nullptr);
    strip->setBackgroundColor(NSColor::colorWithCalibratedRed(0, 0, 1, 1));
    auto photos = fill(3);
    store->beginWriteTransaction();
    photos[0]->setStackKey(77, false);
    photos[1]->setStackKey(77, false);
    store->endTransaction();
    CGImageRef image = render();
    using RGB = std::array<int, 3>;
    // The outline runs over cells 0 and 1 inset by 2 (2..212): in the gutter
    // between them the stack colour (blue above 0.25: times 0.75), beyond it
    // the background.
    EXPECT_EQ(rgb(image, 107, 50), (RGB{0, 0, 191}));
    EXPECT_EQ(rgb(image, 4, 50), (RGB{0, 0, 191}));
    EXPECT_EQ(rgb(image, 216, 50), (RGB{0, 0, 255}));
    EXPECT_EQ(rgb(image, 107, 1), (RGB{0, 0, 255}));
    CGImageRelease(image);
}

}  // namespace

namespace {

TEST_F(ThumbStripTest, TheScrollersArrowStepsTheStripByALine) {
    strip->awakeFromNib();
    fill(12);
    strip->layoutThumbs(false);  // a line is the strip's height, 100
    scroll->tile();
    NSScroller *h = scroll->horizontalScroller();
    ASSERT_TRUE(h);
    NSRect arrow = h->rectForPart(NSScrollerIncrementLine);
    ASSERT_FALSE(NSIsEmptyRect(arrow));
    NSPoint at = window->convertBaseToScreen(h->convertPointToView(NSMakePoint(NSMidX(arrow), NSMidY(arrow)), nullptr));
    session.screen->click(at);
    KRVirtualScreen::drain();
    EXPECT_EQ(strip->visibleRect().origin.x, 100);
}

}  // namespace

namespace {

TEST_F(ThumbStripTest, AChangeMessageFromAnotherThreadRebuildsOnTheMainThread) {
    fill(3);
    strip->activateMessageReceiver(store->messageSender());
    std::atomic<bool> sent{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id senderThread;
    std::thread sender([&] {
        senderThread = std::this_thread::get_id();
        uint64_t mask = kKRChangeThumbnailsRegenerated;
        MessageSenderSend(store->messageSender(), kMsgPhotosChanged, 0, SupportWord(&mask), 0);
        sent = true;
    });
    bool done = NSRunLoop::runUntil([&] { return sent.load(); }, 10);
    EXPECT_TRUE(done);
    if (done)
        sender.join();
    else
        sender.detach();  // still waiting for the main thread: leave it
    EXPECT_EQ(strip->rebuilds, 1);
    EXPECT_EQ(strip->rebuiltOn, mainThread) << "rebuilt on the main thread";
    if (done) EXPECT_NE(strip->rebuiltOn, senderThread) << "not on the sender's";
    strip->deactivateMessageReceiver();
}

}  // namespace

namespace {

TEST_F(ThumbStripDrawingTest, LargeThumbsAreDrawnFromTheThumbnailFile) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(false, "ImageBorder"_ns);
    defaults->setBool(false, "ImageDropShadow"_ns);
    strip->UpdatePreferences(nullptr);
    strip->setBackgroundColor(NSColor::colorWithCalibratedRed(0, 0, 0, 1));
    strip->setFrame(NSMakeRect(0, 0, 600, 200));  // thumbs of 187: above 128, the file
    // The thumbnail file of photo 1: a 40 x 30 JPEG, red over green.
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, 40, 30, 8, 0, space, kCGImageAlphaNoneSkipFirst);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, 0, 1, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 40, 30));
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 15, 40, 15));  // y up: the top half
    CGImageRef green = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(KRImageCopyJPEGData(green, 0.9, jpeg));
    CGImageRelease(green);
    std::ofstream(session.home + "/thumb1.jpg", std::ios::binary)
        .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
    fill(1);
    CGImageRef image = render();
    // 187 x 140 centred in the 207 x 200 cell at (10, 30), upright: red
    // above, green below.
    auto top = rgb(image, 103, 50), bottom = rgb(image, 103, 150);
    EXPECT_GT(top[0], 220);
    EXPECT_LT(top[1], 30);
    EXPECT_LT(bottom[0], 30);
    EXPECT_GT(bottom[1], 220);
    auto outside = rgb(image, 5, 100);
    EXPECT_EQ(outside[1], 0);
    CGImageRelease(image);
}

}  // namespace

namespace {

class DeletingStrip : public TestStrip {
public:
    using TestStrip::TestStrip;
    void doDeleteKey() override { ++deletes; }
    int deletes = 0;
};

TEST_F(ThumbStripTest, TheDeleteKeysGoToTheSubclass) {
    scroll->setDocumentView(nullptr);
    auto deleting = makeRef<DeletingStrip>(NSMakeRect(0, 0, 600, 100));
    strip = deleting;
    scroll->setDocumentView(strip);
    window->makeFirstResponder(strip.get());
    session.screen->key("\x7f", KRKeyCodeDelete);
    session.screen->key("\b", KRKeyCodeDelete);
    session.screen->key("\xEF\x9C\xA8", KRKeyCodeForwardDelete);  // U+F728
    KRVirtualScreen::drain();
    EXPECT_EQ(deleting->deletes, 3);
}

}  // namespace

TEST_F(ThumbStripTest, TheBlackScrollerTakesTheStripAxisScrollersPlace) {
    fill(20);
    strip->layoutThumbs(false);
    auto *old = scroll->horizontalScroller();
    ASSERT_TRUE(old);
    NSRect oldFrame = old->frame();
    NSScroller *vertical = scroll->verticalScroller();
    strip->scrollPoint(NSMakePoint(300, 0));
    auto *black = kr_cast<FullScreenScroller>(strip->useBlackScroller());
    ASSERT_TRUE(black);
    EXPECT_EQ(scroll->horizontalScroller(), black);
    EXPECT_EQ(scroll->verticalScroller(), vertical) << "only the strip's axis changes";
    EXPECT_TRUE(NSEqualRects(black->frame(), oldFrame));
    // The new scroller shows where the strip stands: twenty cells of
    // 2 x 10 + 87 = 107 make 2140 points, of which 600 are shown, at 300 of
    // the 1540 it can scroll.
    ASSERT_EQ(strip->frame().size.width, 2140);
    EXPECT_NEAR(black->floatValue(), 300.0 / 1540, 1e-4);
    EXPECT_NEAR(black->knobProportion(), 600.0 / 2140, 1e-4);
}

TEST_F(ThumbStripTest, AVerticalStripGetsABlackVerticalScroller) {
    scroll->setHasVerticalScroller(true);
    strip->setVertical(true);
    auto *horizontal = scroll->horizontalScroller();
    auto *black = kr_cast<FullScreenScroller>(strip->useBlackScroller());
    ASSERT_TRUE(black);
    EXPECT_EQ(scroll->verticalScroller(), black);
    EXPECT_EQ(scroll->horizontalScroller(), horizontal);
    auto loose = makeRef<TestStrip>(NSMakeRect(0, 0, 100, 100));
    EXPECT_EQ(loose->useBlackScroller(), nullptr) << "no scroll view, no scroller";
}
