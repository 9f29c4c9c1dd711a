// The photo grid's album contents over a converted sample library of 12
// photos in two events of 6 (events 13 and 14, photos dated 1 to 12 June
// 2007): event headers, year, month and day headers with their counts,
// ordinals, stacks, the selection kept across resets (photos, event
// headers, hidden photos passing it on, drop-target marks) and the anchor.
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Browser/FakeArchiveHost.h"

#include "images/HiResManager.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"
#include "platform/Graphics/NSAttributedString.h"

using namespace pvtest;

namespace {

class PhotoViewerAlbumContentsTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(12);
        if (HasFatalFailure()) return;
        view = std::make_unique<GridInScroll>(1000, 600);
        grid = view->grid.get();
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(photos);
        db->endTransaction();
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid;
    }
    void TearDown() override {
        view.reset();
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    // By date, grouped by event (the events' days follow one another).
    void groupByEvents(bool showRolls) {
        db->beginWriteTransaction();
        album->sortBy(1, 0, 1, false);
        album->setShowRolls(true);
        db->endTransaction();
        if (showRolls) grid->mgViewState |= kPVShowRolls;
    }
    void byEvents() { groupByEvents(true); }
    KRPhotoInfo *photo(Key key) { return db->photoForKey(key); }
    // The cell's photo key, or 0 for a header.
    Key photoKeyAt(uint32_t i) { return grid->msPhotos.at(i).photo ? grid->msPhotos.at(i).photo->key() : 0; }
    void select(uint32_t i) {
        grid->msPhotos.at(i).state |= kViewStateSelected;
        grid->currentSelection()->add(i);
    }

    std::unique_ptr<GridInScroll> view;
    PhotoViewer *grid = nullptr;
    Ref<Album> album;
};

}  // namespace

TEST_F(PhotoViewerAlbumContentsTest, EventHeadersBeforeEachEventsPhotos) {
    byEvents();
    grid->resetAlbum();
    ASSERT_EQ(grid->cellCount(), 14u);
    EXPECT_EQ(grid->msPhotos[0].kind, kViewStructRoll);
    EXPECT_EQ(grid->msPhotos[0].key, 13u);
    EXPECT_EQ(grid->msPhotos[7].kind, kViewStructRoll);
    EXPECT_EQ(grid->msPhotos[7].key, 14u);
    for (uint32_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(photoKeyAt(i), i);
        EXPECT_EQ(grid->msPhotos[i].key, 13u);
        EXPECT_EQ(grid->msPhotos[i].ordinal, i);  // the header is ordinal 0
        EXPECT_EQ(grid->indexOfPhoto(photo(i)), i);
        EXPECT_EQ(grid->indexWithImageRecKey(i), i);
    }
    for (uint32_t i = 8; i <= 13; ++i) {
        EXPECT_EQ(photoKeyAt(i), i - 1);
        EXPECT_EQ(grid->msPhotos[i].ordinal, i - 7);
    }
    db->beginTransaction();
    EXPECT_EQ(grid->indexOfRoll(db->rollForKey(14)), 7u);
    db->endTransaction();
    // Laid out: each header a full row, every second event shaded.
    EXPECT_FLOAT_EQ(grid->msPhotos[0].imageRect.size.width, 1000);
    EXPECT_TRUE(grid->msPhotos[0].state & kViewStateAlternate);
    EXPECT_FALSE(grid->msPhotos[7].state & kViewStateAlternate);
    bool isRoll = false, isHeader = true, visible = false;
    grid->flagsForPhotoAtIndex(0, nullptr, &isRoll, &isHeader, nullptr, &visible);
    EXPECT_TRUE(isRoll);
    EXPECT_FALSE(isHeader);  // an event header is not a header here
    EXPECT_TRUE(visible);
}

TEST_F(PhotoViewerAlbumContentsTest, WithEventsHiddenPhotosKeepTheirEventKeyAndNoHeaderIsMade) {
    groupByEvents(false);
    grid->resetAlbum();
    ASSERT_EQ(grid->cellCount(), 12u);
    EXPECT_EQ(grid->msPhotos[0].key, 13u);
    EXPECT_EQ(grid->msPhotos[11].key, 14u);
    EXPECT_EQ(grid->msPhotos[0].ordinal, 0u);
}

TEST_F(PhotoViewerAlbumContentsTest, YearMonthAndDayHeadersWithCounts) {
    db->beginWriteTransaction();
    album->setGroup(0x1);  // shows the library: date rows apply
    album->setSortOrder(1);
    album->setSortDirection(0);
    db->endTransaction();
    grid->mgViewState |= kPVShowDates;
    grid->resetAlbum();
    // 2007 (2007 x 1024), June (+ 6 x 64), then a day header before each photo.
    ASSERT_EQ(grid->cellCount(), 26u);
    const uint32_t year = 2007 * 1024, month = year + 6 * 64;
    EXPECT_EQ(grid->msPhotos[0].kind, kViewStructYear);
    EXPECT_EQ(grid->msPhotos[0].key, year);
    EXPECT_EQ(grid->msPhotos[0].count, 12u);
    EXPECT_EQ(grid->msPhotos[1].kind, kViewStructMonth);
    EXPECT_EQ(grid->msPhotos[1].key, month);
    EXPECT_EQ(grid->msPhotos[1].count, 12u);
    for (uint32_t d = 1; d <= 12; ++d) {
        uint32_t header = 2 * d, cell = 2 * d + 1;
        EXPECT_EQ(grid->msPhotos[header].kind, kViewStructDay) << d;
        EXPECT_EQ(grid->msPhotos[header].key, month + d) << d;
        EXPECT_EQ(grid->msPhotos[header].count, 1u) << d;
        EXPECT_EQ(photoKeyAt(cell), d) << d;
        EXPECT_EQ(grid->msPhotos[cell].key, month + d) << d;
    }
    bool isHeader = false, visible = false;
    grid->flagsForPhotoAtIndex(2, nullptr, nullptr, &isHeader, nullptr, &visible);
    EXPECT_TRUE(isHeader);
    EXPECT_TRUE(visible);
}

TEST_F(PhotoViewerAlbumContentsTest, SelectionAndAnchorSurviveAReset) {
    byEvents();
    grid->resetAlbum();
    select(3);   // photo 3
    select(7);   // the header of event 14: its photos come back selected
    grid->mSelectionAnchor = 3;
    select(10);  // photo 9, marked as a drop target: not carried over
    grid->msPhotos[10].state |= kViewStateDropTarget;
    grid->resetAlbum();
    std::vector<uint32_t> expected = {3, 7, 8, 9, 10, 11, 12, 13};
    std::vector<uint32_t> got(grid->currentSelection()->values().begin(), grid->currentSelection()->values().end());
    EXPECT_EQ(got, expected);
    for (uint32_t i : expected) EXPECT_TRUE(grid->msPhotos[i].state & kViewStateSelected) << i;
    EXPECT_FALSE(grid->msPhotos[1].state & kViewStateSelected);
    EXPECT_EQ(grid->selectionAnchor(), 3u);
}

TEST_F(PhotoViewerAlbumContentsTest, AHiddenPhotoPassesItsSelectionOn) {
    byEvents();
    grid->resetAlbum();
    select(3);  // photo 3
    db->beginWriteTransaction();
    photo(3)->setUserHidden(true, false);
    db->endTransaction();
    grid->resetAlbum();
    ASSERT_EQ(grid->cellCount(), 13u);
    EXPECT_EQ(grid->indexOfPhoto(photo(3)), kNoCell);
    std::vector<uint32_t> got(grid->currentSelection()->values().begin(), grid->currentSelection()->values().end());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(photoKeyAt(got[0]), 4u);
    EXPECT_EQ(grid->selectionAnchor(), kNoCell);  // none was set
}

TEST_F(PhotoViewerAlbumContentsTest, AClosedStackShowsOnlyItsKeyPhoto) {
    byEvents();
    db->beginWriteTransaction();
    KRPhotoList *members = KRPhotoListNew();
    KRPhotoListAddPhoto(members, photo(2));
    KRPhotoListAddPhoto(members, photo(3));
    KRStack *stack = db->createStackFromListOfPhotos(members, true);
    KRPhotoListDelete(members);
    db->endTransaction();
    ASSERT_TRUE(stack);
    grid->resetAlbum();
    ASSERT_EQ(grid->cellCount(), 14u);
    const ViewStruct &keyPhoto = grid->msPhotos[2], &member = grid->msPhotos[3];
    EXPECT_EQ(keyPhoto.stackKey, stack->key());
    EXPECT_TRUE(keyPhoto.stackKeyPhoto);
    EXPECT_EQ(keyPhoto.stackPosition, 0u);
    EXPECT_EQ(member.stackKey, stack->key());
    EXPECT_FALSE(member.stackKeyPhoto);
    EXPECT_FALSE(member.stackOpen);
    EXPECT_EQ(member.stackPosition, 1u);
    // The hidden member does not advance the ordinal; layout leaves it off the page.
    EXPECT_EQ(member.ordinal, 2u);
    EXPECT_EQ(grid->msPhotos[4].ordinal, 3u);
    EXPECT_LT(member.imageRect.origin.x, 0);
    EXPECT_GE(keyPhoto.imageRect.origin.x, 0);
    EXPECT_FLOAT_EQ(grid->msPhotos[4].imageRect.origin.x, 410);  // third in the row: 16.667 + 2 x 196.667
}

TEST_F(PhotoViewerAlbumContentsTest, NoAlbumLeavesTheCellsAndARemovedPhotoLeavesTheSelection) {
    byEvents();
    grid->resetAlbum();
    select(2);
    grid->mCurrentAlbum = nullptr;
    grid->resetAlbum();
    EXPECT_EQ(grid->cellCount(), 14u);
    grid->mCurrentAlbum = album;
    db->beginWriteTransaction();
    album->removeWithArray({2});
    db->endTransaction();
    grid->handlePhotoInfoRemoved(photo(2));  // no longer in the album: the selection stays
    EXPECT_TRUE(grid->currentSelection()->contains(2));
}

TEST_F(PhotoViewerAlbumContentsTest, ARebuildBeforeInstallationWaitsForIt) {
    byEvents();
    grid->rebuildView(static_cast<NSNotification *>(nullptr));
    EXPECT_EQ(grid->cellCount(), 0u);
    EXPECT_TRUE(grid->_needsRebuilding);
    grid->mCurrentAlbum = nullptr;  // the album the rebuild brings in
    grid->mIgnoreApplicationCurrentAlbum = false;
    grid->viewWasInstalled();  // without a window controller there is no album to show
    EXPECT_FALSE(grid->_needsRebuilding);
    EXPECT_EQ(grid->cellCount(), 0u);
    grid->mIgnoreApplicationCurrentAlbum = true;
    grid->mCurrentAlbum = album;
    grid->rebuildView(static_cast<NSNotification *>(nullptr));  // installed now: nil always resets
    EXPECT_EQ(grid->cellCount(), 14u);
    EXPECT_FLOAT_EQ(grid->mLastScrollPosition, -100);
    grid->viewWasRemoved();
    EXPECT_FALSE(grid->mRegisteredForNotifications);
}

TEST_F(PhotoViewerAlbumContentsTest, TheScrollPositionIsStoredOnlyWhileTheLibraryHoldsTheAlbum) {
    album->retain();  // the invocation's reference
    size_t before = album->retainCount();
    grid->storeLastFloat(123, album.get());
    EXPECT_FLOAT_EQ(album->lastScrollFloat(), 123);
    EXPECT_EQ(album->retainCount(), before - 1);
}

TEST(PhotoViewerLoadingTest, TheIndicatorSitsRightOfTheCentre) {
    GridInScroll g(1000, 600);
    NSRect r = g.grid->_progressRect();  // no text: 25 points right of (500, 300)
    EXPECT_TRUE(NSEqualRects(r, NSMakeRect(525, 300, 16, 16)));
    g.grid->setLoadingString(nullptr);  // nothing shown: only the text goes
    EXPECT_FALSE(g.grid->mLoadingString);
    EXPECT_FALSE(g.grid->mLoadingProgress);
    EXPECT_FLOAT_EQ(g.grid->mLastScrollPosition, -100);
}

TEST_F(PhotoViewerAlbumContentsTest, AStaleViewerIndexNamesNoCell) {
    byEvents();
    grid->resetAlbum();
    // Another view wrote the slot of photo 2 with the cell of photo 5.
    grid->setViewerIndexForPhoto(5, photo(2));
    EXPECT_EQ(grid->indexOfPhoto(photo(2)), kNoCell);
    EXPECT_EQ(grid->indexWithImageRecKey(2), kNoCell);
    grid->setViewerIndexForPhoto(0x80000000u, photo(2));
    EXPECT_EQ(grid->indexOfPhoto(photo(2)), kNoCell);
    grid->setViewerIndexForPhoto(2, photo(2));
    EXPECT_EQ(grid->indexOfPhoto(photo(2)), 2u);
}

TEST_F(PhotoViewerAlbumContentsTest, QuittingStoresWhereTheAlbumWasScrolled) {
    byEvents();
    grid->resetAlbum();
    db->beginWriteTransaction();
    album->setLastScrollFloat(-1);
    db->endTransaction();
    grid->prepareToTerminateApp(nullptr);
    EXPECT_TRUE(grid->msWereGonnaQuit);
    EXPECT_FLOAT_EQ(album->lastScrollFloat(), float(grid->visibleRect().origin.y));
}

TEST(PhotoViewerLoadingTest, TheLoadingTextIsLocalizedAndMadeOnce) {
    pinEnvironment();
    Ref<NSAttributedString> text = PhotoViewer::_loadingString();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string()->UTF8String(), std::string("Loading the library…"));  // the English table's text
    EXPECT_EQ(PhotoViewer::_loadingString().get(), text.get());
}

namespace {

// The library window's controller showing one album.
struct ShowingHost : pvtest::FakeArchiveHost {
    Album *currentAlbum() override { return shown; }
    Album *shown = nullptr;
};

}  // namespace

// Shown, the grid asks the full-size loader for sized images and takes the
// window's focus, except under a multi-selection album; taken away, the
// loader goes back to full images.
TEST_F(PhotoViewerAlbumContentsTest, InstallationSetsTheLoadersSizedModeAndTheFocus) {
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->contentView()->addSubview(view->scroll);
    ShowingHost host;
    grid->setArchiveController(&host);
    auto *loader = HiResManager::defaultManager().get();
    struct Case {
        bool multiSelect;
        bool focused;
    } const cases[] = {{false, true}, {true, false}};
    for (const Case &c : cases) {
        window->makeFirstResponder(nullptr);
        db->beginWriteTransaction();
        album->setMultiSelectAlbum(c.multiSelect);
        db->endTransaction();
        host.shown = album.get();
        grid->viewWasInstalled();
        EXPECT_TRUE(loader->inSizedMode());
        EXPECT_EQ(window->firstResponder() == grid, c.focused) << "multi-selection " << c.multiSelect;
        grid->viewWasRemoved();
        EXPECT_FALSE(loader->inSizedMode());
    }
    grid->setArchiveController(nullptr);
    view->scroll->removeFromSuperview();
}
