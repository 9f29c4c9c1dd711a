// The grid's scrolling over a converted sample library of 12 photos: a knob
// drag asks for the thumbnails of the place the knob points to and shows the
// position overlay except in the places albums; the completion moves the
// view there; an arrow scroll over thumbnails not in memory jumps.
#include "Browser/grid/PhotoViewer.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Album/Album.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const float kContent = 1000, kVisible = 400;

class ScrollRequestsTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("scrollrequests", NSMakeSize(800, 600)));
        openLibrary(12);
        if (HasFatalFailure()) return;
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 600, kVisible));
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 600, kContent));
        scroll->setDocumentView(grid);
        grid->setDB(db);
        // One row of photo cells 100 high at the top.
        db->beginTransaction();
        for (Key k : photos) {
            KRPhotoInfo *p = db->photoForKey(k);
            if (!p) continue;
            ViewStruct cell;
            cell.kind = kViewStructPhoto;
            cell.photo = p;
            p->retain();
            cell.imageRect = NSMakeRect(float(grid->msPhotos.size()) * 10, 0, 10, 10);
            grid->msPhotos.push_back(cell);
        }
        db->endTransaction();
        grid->setCellCount(uint32_t(grid->msPhotos.size()));
        ASSERT_GT(grid->msCellCount, 0u);
        grid->mRowBreaks = {{0.0f, 0u}, {100.0f, grid->msCellCount - 1}};
        grid->mThumbWidth = grid->mThumbHeight = 120;
    }
    void TearDown() override {
        if (grid) {
            spinUntil([&] { return !db->thumbnailManager()->isRunningThumbnailRequest(); }, 30);
            grid->mCurrentAlbum = nullptr;
            scroll->setDocumentView(nullptr);
            grid = nullptr;
            spinUntil([] { return false; }, 0.2);  // let a completion's hold go
        }
        scroll = nullptr;
        AlbumSampleLibraryTest::TearDown();
        session.finish(nullptr);
    }
    bool spinUntil(const std::function<bool()> &done, double seconds) {
        const NSTimeInterval deadline = NSDate::timeIntervalSinceReferenceDateNow() + seconds;
        while (!done() && NSDate::timeIntervalSinceReferenceDateNow() < deadline)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::timeIntervalSinceReferenceDateNow() + 0.05);
        return done();
    }
    Ref<Album> album(Key key) {
        db->beginWriteTransaction();
        Ref<Album> a = Album::initWithDB(db, key, false);
        db->endTransaction();
        return a;
    }
    float top() const { return grid->visibleRect().origin.y; }

    fixtures::VirtualScreenSession session;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
};

}  // namespace

TEST_F(ScrollRequestsTest, TheKnobAsksForItsPlaceAndTheCompletionMovesThere) {
    // Knob value 0.5: y = (1000 - 400) x 0.5 = 300, the whole content width.
    const NSRect want = NSMakeRect(0, 300, 600, kVisible);
    struct Case { Key album; bool overlayWanted; bool overlay; } cases[] = {
        {500001, true, true},
        {500001, false, false},
        {999046, true, false},  // the places albums
        {999047, true, false},
    };
    bool first = true;
    for (const auto &c : cases) {
        grid->mCurrentAlbum = album(c.album);
        grid->mUseScrollOverlay = c.overlayWanted;
        grid->mOverlayFromThumb = false;
        grid->knobMoved(0.5f);
        EXPECT_EQ(grid->mOverlayFromThumb, c.overlay) << c.album << c.overlayWanted;
        EXPECT_EQ(grid->mLatestNewVisible, want);
        if (!first) continue;
        first = false;
        EXPECT_EQ(grid->mCurrentNewVisible, want);
        EXPECT_TRUE(grid->mgViewState & kPVScrolling) << "the request tells the drawing the view moves";
        EXPECT_FLOAT_EQ(top(), 0) << "the knob alone does not move the view";
        ASSERT_TRUE(spinUntil([&] { return grid->mBackgroundThumbDataArrayValid || !grid->mBackgroundThumbDataArray; }, 30));
        EXPECT_FLOAT_EQ(top(), 300) << "the completion scrolls to the place";
    }
}

TEST_F(ScrollRequestsTest, AnArrowScrollOverThumbnailsNotInMemoryJumps) {
    const float share = grid->cacheCheckForRect(NSMakeRect(0, 0, 600, kContent));
    ASSERT_LT(share, 0.97f) << "a fresh library has no thumbnails in memory";
    grid->mUseScrollAnimation = true;
    grid->animateScrollAbsolute(300);
    EXPECT_FALSE(grid->isScrollAnimating());
    EXPECT_FLOAT_EQ(top(), 300);
}
