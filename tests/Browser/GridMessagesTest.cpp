// The grid hears the model: over the albums' sample library of 12 photos in
// two events, an event renamed in a write transaction gives the installed
// grid a new set of cells at the end of the transaction (a drop-target mark,
// which no reset carries over, is gone); a message from another thread is
// applied on the main thread; a changed caption only redraws; a grid that is
// gone hears nothing.
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"

#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"

#include <thread>

using namespace pvtest;

namespace {

// The grid with its album listening end moved by the test.
class ListeningGrid : public PhotoViewer {
public:
    using PhotoViewer::PhotoViewer;
    using PhotoViewer::moveAlbumReceiver;
};

class GridMessagesTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        pinEnvironment();
        openLibrary(12);
        if (HasFatalFailure()) return;
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        grid = makeRef<ListeningGrid>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(photos);
        db->endTransaction();
        grid->setDB(db);
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->resetAlbum();
        grid->viewWasInstalled();
        grid->moveAlbumReceiver(nullptr, album.get());
    }
    void TearDown() override {
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    void renameFirstEvent(const char *name) {
        db->beginWriteTransaction();
        db->rollForKey(db->photoForKey(photos[0])->eventKey())->setName(NSString::stringWithUTF8String(name));
        db->endTransaction();
    }
    void markFirstCell() { grid->cellAtIndex(0)->state |= kViewStateDropTarget; }
    bool firstCellMarked() { return grid->cellAtIndex(0) && (grid->cellAtIndex(0)->state & kViewStateDropTarget); }

    Ref<NSScrollView> scroll;
    Ref<ListeningGrid> grid;
    Ref<Album> album;
};

}  // namespace

TEST_F(GridMessagesTest, AnEventChangeGivesNewCellsAtTheEndOfTheTransaction) {
    ASSERT_EQ(grid->cellCount(), 12u);
    markFirstCell();
    db->beginWriteTransaction();
    db->rollForKey(db->photoForKey(photos[0])->eventKey())->setName("Harbour"_ns);
    EXPECT_TRUE(firstCellMarked());  // nothing before the batch ends
    db->endTransaction();
    EXPECT_FALSE(firstCellMarked());
    EXPECT_EQ(grid->cellCount(), 12u);
    EXPECT_FALSE(grid->mNeedsRebuild);
}

// The library sends from the main thread; a message that comes from another
// thread is taken to the main thread, in its order (checked under TSan too).
class GridMessagesThreadTest : public GridMessagesTest {};

TEST_F(GridMessagesThreadTest, AMessageFromAnotherThreadReachesTheGridOnTheMainThread) {
    markFirstCell();
    std::thread([grid = grid.get()] {
        PhotoViewer::PhotoViewerMessageHandler(kMsgEventChanged, 0, 0, 0, grid);
        PhotoViewer::PhotoViewerMessageHandler(kMsgDone, 0, 0, 0, grid);
    }).join();
    EXPECT_TRUE(firstCellMarked());  // posted to the main thread
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return !firstCellMarked(); }, 10));
    EXPECT_FALSE(grid->mNeedsRebuild);
}

TEST_F(GridMessagesTest, ACaptionChangeRedrawsWithoutANewSetOfCells) {
    markFirstCell();
    KRPhotoInfo *shown = grid->cellAtIndex(0)->photo;
    db->beginWriteTransaction();
    shown->setCaption("Harbour"_ns, true, false);
    db->endTransaction();
    EXPECT_FALSE(grid->mNeedsRepaint);  // applied
    EXPECT_TRUE(firstCellMarked());     // the same cells
}

TEST_F(GridMessagesTest, AGridThatIsGoneHearsNothing) {
    KRWeak<ListeningGrid> freed(grid);
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    ASSERT_FALSE(freed) << "neither the album's nor the library's sender keeps the grid";
    renameFirstEvent("Pier");  // no receiver of a freed grid is called (ASan)
    db->beginTransaction();
    EXPECT_EQ(std::string(db->rollForKey(db->photoForKey(photos[0])->eventKey())->displayName(true, false)->UTF8String()),
              "Pier");
    db->endTransaction();
}
