// The grid's drawing pass on the main thread while the thumbnail manager's
// workers fill its background requests and preload the surroundings, over a
// converted sample library: rounds of drawing, scrolling, requesting and
// preloading end with every request answered and each photo drawn (the
// thread checker's view of the cell lock, the request lists and the render
// cache). A drawing pass that finds a newer visible area than its answer's
// asks for that area once it has let the cell lock go.
#include "tests/Browser/PhotoViewerTestSupport.h"
#include "tests/Browser/SampleLibraryFixture.h"

#include "Browser/grid/PhotoViewer.h"

#include "images/ThumbnailManager.h"
#include "Album/Album.h"

#include "platform/AppKit/NSClipView.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSColor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pvtest;

namespace {


class GridDrawingThreadTest : public ::testing::Test, protected SampleLibrary {
protected:
    void SetUp() override {
        pinEnvironment();
        open("griddrawingthreads", NSMakeSize(800, 600), 12);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(db->thumbnailManager());
    }
    void TearDown() override {
        album = nullptr;
        close();
    }
    // The sample photos in an album of their own, laid out by the grid with
    // 120-point thumbnails: taller than the 200-point view, so that
    // scrolling moves it.
    void fillCells(GridInScroll &g) {
        PhotoViewer *grid = g.grid.get();
        grid->loadPreferences(nullptr);
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        std::vector<Key> keys;
        for (KRPhotoInfo *p : photos) keys.push_back(p->key());
        album->addWithArray(keys);
        db->endTransaction();
        grid->mgCurrentDB = Ref<ImageDB>(db);
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->msBackgroundColor = NSColor::colorWithCalibratedRed(1, 0, 0, 1);
        grid->mThumbWidth = grid->mThumbHeight = 120;
        grid->resetAlbum();
    }
    Ref<Album> album;
    bool spinUntil(const std::function<bool()> &done, double seconds) {
        const NSTimeInterval deadline = NSDate::timeIntervalSinceReferenceDateNow() + seconds;
        while (!done() && NSDate::timeIntervalSinceReferenceDateNow() < deadline)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::timeIntervalSinceReferenceDateNow() + 0.02);
        return done();
    }
};

}  // namespace

TEST_F(GridDrawingThreadTest, DrawingWhileRequestsAndPreloadsRunEndsWithEveryPhotoDrawn) {
    GridInScroll g(800, 200);
    fillCells(g);
    PhotoViewer *grid = g.grid.get();
    ThumbnailManager *manager = db->thumbnailManager();
    using Canvas = FlippedCanvas<800, 400>;
    for (int round = 0; round < 24; ++round) {
        const float top = float(round % 3) * 100;
        g.scroll->contentView()->scrollToPoint(NSMakePoint(0, top));
        {
            Canvas canvas;
            grid->drawRect(NSMakeRect(0, top, 800, 200));
        }
        grid->queueRequestForImagesInRect(NSMakeRect(0, top, 800, 200), round % 2 == 1);
        grid->prefetchSurroundings();
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::timeIntervalSinceReferenceDateNow() + 0.01);
    }
    // A request's answer waits on the main thread for the next drawing pass,
    // which shows it and lets it go. An answer for another area than the
    // one now shown (the rounds' requests may all have been overtaken but
    // the last) makes that pass ask for the shown area: its answer is shown
    // by the pass after.
    auto answered = [&] {
        return spinUntil([&] {
            return (grid->mBackgroundThumbDataArray == nullptr || grid->mBackgroundThumbDataArrayValid) &&
                   !manager->isRunningThumbnailRequest() && !manager->isPreloadingThumbnailData();
        }, 60);
    };
    g.scroll->contentView()->scrollToPoint(NSMakePoint(0, 0));
    ASSERT_TRUE(answered());
    {
        Canvas canvas;
        grid->drawRect(NSMakeRect(0, 0, 800, 400));
    }
    ASSERT_TRUE(answered());
    // Drawn once more, every cell shows its own photo: the sample library's
    // thumbnail of photo k is a flat JPEG of red k * 37 (modulo 256), green
    // 90 and blue 200.
    Canvas canvas;
    grid->drawRect(NSMakeRect(0, 0, 800, 400));
    const NSRect visible = grid->visibleRect();
    ASSERT_GE(grid->cellCount(), photos.size());
    int seen = 0;
    for (uint32_t i = 0; i < grid->cellCount(); ++i) {
        const NSRect r = grid->msPhotos[i].imageRect;
        if (!grid->msPhotos[i].photo || !NSContainsRect(visible, r)) continue;
        ++seen;
        const int x = int(NSMidX(r)), y = int(NSMidY(r));
        const Key k = grid->msPhotos[i].photo->key();
        EXPECT_NEAR(canvas.channel(x, y, 16), int(uint8_t(k * 37)), 8) << "photo " << k << " in cell " << i;
        EXPECT_NEAR(canvas.channel(x, y, 8), 90, 8) << "photo " << k << " in cell " << i;
        EXPECT_NEAR(canvas.channel(x, y, 0), 200, 8) << "photo " << k << " in cell " << i;
    }
    EXPECT_GE(seen, 4) << "at least a row of photos in view";
    EXPECT_EQ(grid->mBackgroundThumbDataArray, nullptr);
    manager->stopPreloadingThumbnailData();
}
