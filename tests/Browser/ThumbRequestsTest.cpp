// Background thumbnail requests over a converted sample library: the request
// list a rectangle makes, and a grid its owner lets go of while the
// manager's worker fills the request stays alive until the completion ran.
// The thread suite draws, checks the cache and prefetches on the main thread
// while the worker fills a request (run under the thread checker).
#include "tests/Browser/PhotoViewerTestSupport.h"
#include "tests/Browser/SampleLibraryFixture.h"

#include "Browser/grid/PhotoViewer.h"
#include "Browser/grid/RenderCache.h"

#include "images/ThumbnailManager.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSColor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pvtest;

namespace {

// A grid that reports its own end.
class TrackedGrid : public PhotoViewer {
public:
    TrackedGrid(NSRect frame, bool *gone) : PhotoViewer(frame), mGone(gone) {}
    ~TrackedGrid() override { *mGone = true; }
    bool *mGone;
};

class ThumbRequestsTest : public ::testing::Test, protected SampleLibrary {
protected:
    void SetUp() override {
        pinEnvironment();
        open("thumbrequests", NSMakeSize(800, 600), 12);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(db->thumbnailManager());
    }
    void TearDown() override { close(); }
    // One row of photo cells 100 high from the top.
    void fillCells(PhotoViewer *grid) {
        for (KRPhotoInfo *p : photos) {
            ViewStruct cell;
            cell.kind = kViewStructPhoto;
            cell.photo = p;
            p->retain();
            cell.imageRect = NSMakeRect(float(grid->msPhotos.size()) * 10, 0, 10, 10);
            grid->msPhotos.push_back(cell);
        }
        grid->setCellCount(uint32_t(grid->msPhotos.size()));
        grid->mRowBreaks = {{0.0f, 0u}, {100.0f, grid->msCellCount - 1}};
        grid->mThumbWidth = 120;
    }
    bool spinUntil(const std::function<bool()> &done, double seconds) {
        const NSTimeInterval deadline = NSDate::timeIntervalSinceReferenceDateNow() + seconds;
        while (!done() && NSDate::timeIntervalSinceReferenceDateNow() < deadline)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::timeIntervalSinceReferenceDateNow() + 0.05);
        return done();
    }
};

TEST_F(ThumbRequestsTest, RequestListsThePhotoCellsOfTheRectangleAtTheDrawType) {
    bool gone = false;
    auto grid = makeRef<TrackedGrid>(NSMakeRect(0, 0, 600, 100), &gone);
    grid->setDB(db);
    fillCells(grid.get());
    grid->queueRequestForImagesInRect(NSMakeRect(0, 0, 600, 100), false);
    ASSERT_NE(grid->mBackgroundThumbDataArray, nullptr);
    // While one is outstanding no second request starts.
    ThumbDataArray *first = grid->mBackgroundThumbDataArray;
    grid->queueRequestForImagesInRect(NSMakeRect(0, 300, 600, 100), false);
    EXPECT_EQ(grid->mBackgroundThumbDataArray, first);
    EXPECT_EQ(grid->mCurrentNewVisible, NSMakeRect(0, 0, 600, 100));
    ASSERT_TRUE(spinUntil([&] { return grid->mBackgroundThumbDataArray == nullptr; }, 30));
    EXPECT_EQ(grid->mCurrentNewVisible, NSZeroRect);
    EXPECT_FALSE(grid->mBackgroundThumbDataArrayValid);
    grid = nullptr;
    EXPECT_TRUE(spinUntil([&] { return gone; }, 10));
}

TEST_F(ThumbRequestsTest, GridLetGoOfMidRequestLivesUntilTheCompletion) {
    bool gone = false;
    auto grid = makeRef<TrackedGrid>(NSMakeRect(0, 0, 600, 100), &gone);
    grid->setDB(db);
    fillCells(grid.get());
    TrackedGrid *raw = grid.get();
    grid->queueRequestForImagesInRect(NSMakeRect(0, 0, 600, 100), false);
    ASSERT_NE(raw->mBackgroundThumbDataArray, nullptr);
    EXPECT_EQ(raw->mBackgroundThumbDataArray->size(), photos.size());
    for (const ThumbData &entry : *raw->mBackgroundThumbDataArray) EXPECT_EQ(entry.imageType, 3);
    grid = nullptr;  // the owner lets go while the worker fills the list
    EXPECT_FALSE(gone);
    ASSERT_TRUE(spinUntil([&] { return gone; }, 30));
    EXPECT_TRUE(spinUntil([&] { return !db->thumbnailManager()->isRunningThumbnailRequest(); }, 10));
}

TEST_F(ThumbRequestsTest, PuntedResultIsDroppedWithItsList) {
    bool gone = false;
    auto grid = makeRef<TrackedGrid>(NSMakeRect(0, 0, 600, 100), &gone);
    grid->setDB(db);
    fillCells(grid.get());
    grid->mBackgroundThumbDataArrayPunt = 2;
    grid->queueRequestForImagesInRect(NSMakeRect(0, 0, 600, 100), false);
    ASSERT_TRUE(spinUntil([&] { return grid->mBackgroundThumbDataArray == nullptr; }, 30));
    EXPECT_EQ(grid->mBackgroundThumbDataArrayPunt, 1);
    EXPECT_FALSE(grid->mBackgroundThumbDataArrayValid);
    // The cache check and the prefetch over the same cells.
    const float inMemory = grid->cacheCheckForRect(NSMakeRect(0, 0, 600, 100));
    EXPECT_GE(inMemory, 0.0f);
    EXPECT_LE(inMemory, 1.0f);
    grid->prefetchSurroundings();
    grid = nullptr;
    EXPECT_TRUE(spinUntil([&] { return gone; }, 10));
}

}  // namespace

namespace {

CGImageRef onePixel() {
    uint32_t pixel = 0xff808080;
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(&pixel, 1, 1, 8, 4, rgb, kCGImageAlphaPremultipliedFirst);
    CGImageRef image = CGBitmapContextCreateImage(ctx);
    CGContextRelease(ctx);
    CGColorSpaceRelease(rgb);
    return image;
}

TEST_F(ThumbRequestsTest, UncachingSelectedPhotosDropsTheirRenderingsOnly) {
    auto grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 600, 100));
    grid->setDB(db);
    fillCells(grid.get());
    ASSERT_GE(grid->msCellCount, 3u);
    RenderCache *cache = grid->mRenderCache;
    for (const ViewStruct &cell : grid->msPhotos) cache->setImage(RenderCacheKey(cell.photo->key()), 0, onePixel(), 0);
    grid->msPhotos[0].state |= kViewStateSelected;
    grid->msPhotos[2].state |= kViewStateSelected;
    grid->uncacheSelectedPhotos();
    // The key is the photo's 32-bit key with 0 in the high half.
    for (uint32_t i = 0; i < grid->msCellCount; ++i)
        EXPECT_EQ(cache->getImage(RenderCacheKey(grid->msPhotos[i].photo->key()), 0, nullptr, nullptr), i != 0 && i != 2)
            << i;
    // Held (a drag or an animation), nothing is dropped.
    cache->setHold(true);
    grid->msPhotos[1].state |= kViewStateSelected;
    grid->uncacheSelectedPhotos();
    EXPECT_TRUE(cache->getImage(RenderCacheKey(grid->msPhotos[1].photo->key()), 0, nullptr, nullptr));
    cache->setHold(false);
}

}  // namespace

namespace {

class ThumbRequestsThreadTest : public ThumbRequestsTest {};

TEST_F(ThumbRequestsThreadTest, DrawingAndPrefetchingWhileTheWorkerFillsARequest) {
    bool gone = false;
    auto grid = makeRef<TrackedGrid>(NSMakeRect(0, 0, 600, 100), &gone);
    grid->setDB(db);
    fillCells(grid.get());
    grid->msBackgroundColor = NSColor::colorWithCalibratedRed(1, 0, 0, 1);
    const NSRect all = NSMakeRect(0, 0, 600, 100);
    grid->queueRequestForImagesInRect(all, false);
    ASSERT_NE(grid->mBackgroundThumbDataArray, nullptr);
    FlippedCanvas<600, 100> canvas;
    // The main thread's own reads of the cache and the segment files, over
    // and over while the worker runs (and a little after it ended).
    int passes = 0;
    const NSTimeInterval deadline = NSDate::timeIntervalSinceReferenceDateNow() + 30;
    while ((grid->mBackgroundThumbDataArray || passes < 3) && NSDate::timeIntervalSinceReferenceDateNow() < deadline) {
        grid->drawRect(all);
        const float inMemory = grid->cacheCheckForRect(all);
        EXPECT_GE(inMemory, 0.0f);
        EXPECT_LE(inMemory, 1.0f);
        grid->prefetchSurroundings();
        ++passes;
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::timeIntervalSinceReferenceDateNow() + 0.01);
    }
    EXPECT_EQ(grid->mBackgroundThumbDataArray, nullptr) << "the request completes";
    EXPECT_GE(passes, 3);
    grid = nullptr;
    EXPECT_TRUE(spinUntil([&] { return gone; }, 10));
    EXPECT_TRUE(spinUntil([&] { return !db->thumbnailManager()->isRunningThumbnailRequest(); }, 10));
}

}  // namespace
