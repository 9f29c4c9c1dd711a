// Where the grids were scrolled, kept in the album: the events grid keeps
// its visible y in the library's events album, which has no row of its own
// (python's sqlite3 finds KestroMain.db's albums unchanged), not for a
// mounted library; the writer it shares with the photo grid stores an
// album's y in the album's row; the container grid wakes on the library's
// events album and comes back to its saved place.
#include "EventOpsSupport.h"

#include "Browser/events/KRContainerGridView.h"
#include "Browser/grid/AlbumScrollPosition.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "ui/controls/Scrollers.h"

using namespace evops;

namespace {

struct ManagerHost : pvtest::FakeArchiveHost {
    AlbumMgr *albumMgr() override { return manager; }
    AlbumMgr *manager = nullptr;
};

struct ManagerApplication : ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return host; }
    ArchiveControllerHost *host = nullptr;
};

class EventOpsScrollPositionTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(12);
        if (HasFatalFailure()) return;
        // 100 points in sight over the two cells of a row of 190.
        scroll->setFrame(NSMakeRect(0, 0, 1000, 100));
        grid->setSizeIncrement(0);
        rebuild();
        grid->setFrame(NSMakeRect(0, 0, 1000, 0));
        ASSERT_EQ(grid->frame().size.height, 190);
        album = mgr->archiveAlbum();
        services.album = album;
    }
    void TearDown() override {
        ArchiveControllerSetApplication(nullptr);
        EventOpsTest::TearDown();
    }
    std::string stored() {
        return query("SELECT lastScrollFloat FROM SqAlbum WHERE primaryKey = " + std::to_string(album->key()));
    }
    // Every album row's key and position.
    std::string storedAlbums() { return query("SELECT primaryKey, lastScrollFloat FROM SqAlbum ORDER BY primaryKey"); }
    // A library window on this library; its events album was left at 150.
    Album *eventsAlbumSavedAt150() {
        windowHost.manager = mgr;
        application.host = &windowHost;
        ArchiveControllerSetApplication(&application);
        Album *events = mgr->eventsAlbum();
        if (!events) return nullptr;
        db->beginWriteTransaction();
        events->setLastScrollFloat(150);
        db->endTransaction();
        return events;
    }
    Album *album = nullptr;
    ManagerHost windowHost;
    ManagerApplication application;
};

}  // namespace

// The library album is current; the grid shows the library's events album.
TEST_F(EventOpsScrollPositionTest, SavingWritesTheVisibleTopIntoTheAlbum) {
    Album *events = mgr->eventsAlbum();
    ASSERT_EQ(grid->album(), static_cast<AlbumInterface *>(events));
    const std::string before = storedAlbums();
    ASSERT_NE(before.find("999000 "), std::string::npos) << before;
    grid->scrollPoint(NSMakePoint(0, 60));
    ASSERT_EQ(grid->visibleRect().origin.y, 60);
    grid->saveScrollPosition();
    EXPECT_FLOAT_EQ(events->lastScrollFloat(), 60);
    EXPECT_EQ(storedAlbums(), before);
    EXPECT_EQ(query("SELECT count(*) FROM SqAlbum WHERE primaryKey = 999038"), "0\n");
}

TEST_F(EventOpsScrollPositionTest, AMountedLibraryKeepsWhatItHad) {
    Album *events = mgr->eventsAlbum();
    ASSERT_EQ(grid->album(), static_cast<AlbumInterface *>(events));
    db->beginWriteTransaction();
    events->setLastScrollFloat(5);
    db->endTransaction();
    const std::string before = storedAlbums();
    db->document()->setIsMounted(true);
    grid->scrollPoint(NSMakePoint(0, 60));
    grid->saveScrollPosition();
    db->document()->setIsMounted(false);
    EXPECT_FLOAT_EQ(events->lastScrollFloat(), 5);
    EXPECT_EQ(storedAlbums(), before);
}

// The writer both grids use, on an album with a row (the library album):
// the row takes the position, unless the library is mounted.
TEST_F(EventOpsScrollPositionTest, TheWriterStoresThePositionInTheAlbumsRow) {
    struct Case {
        bool mounted;
        const char *stored;
    } cases[] = {{false, "60.0\n"}, {true, "5.0\n"}};
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        album->setLastScrollFloat(5);
        db->endTransaction();
        db->document()->setIsMounted(c.mounted);
        KRSaveAlbumScrollPosition(album, 60);
        db->document()->setIsMounted(false);
        EXPECT_EQ(stored(), c.stored) << c.mounted;
    }
}

namespace {

// A container grid of twelve cells in rows of 190 (tile 128, 4 across).
class TwelveCellsGrid : public KRContainerGridView {
public:
    void populateCellDataVector(NSRect) override {
        for (uint32_t key = 1; key <= 12; ++key) {
            CellData cell;
            cell.index = int32_t(_cellDataVector.size());
            cell.key = key;
            _keyIndexMap[key] = cell.index;
            _cellDataVector.push_back(std::move(cell));
        }
    }
};

}  // namespace

TEST_F(EventOpsScrollPositionTest, TheContainerGridWakesOnTheEventsAlbumAtItsSavedPlace) {
    Album *events = eventsAlbumSavedAt150();
    ASSERT_TRUE(events);

    auto people = makeRef<TwelveCellsGrid>();
    people->setFrame(NSMakeRect(0, 0, 800, 100));
    scroll->setDocumentView(people);
    people->awakeFromNib();
    EXPECT_EQ(people->album(), static_cast<AlbumInterface *>(events));
    EXPECT_TRUE(kr_cast<SonvoScroller>(scroll->verticalScroller())) << "the scroller is taken over too";
    // The next rebuild takes the cells from the current album (the library
    // album) and applies the saved place.
    people->relayout(true);
    EXPECT_EQ(people->album(), static_cast<AlbumInterface *>(album));
    EXPECT_EQ(people->cellCount(), 12);
    EXPECT_EQ(people->visibleRect().origin.y, 150);
    scroll->setDocumentView(grid);
}

TEST_F(EventOpsScrollPositionTest, WithoutALibraryWindowTheContainerGridHasNoDefaultAlbum) {
    auto people = makeRef<TwelveCellsGrid>();
    EXPECT_FALSE(people->defaultAlbum());
    EXPECT_EQ(people->getNewSourceAlbum(), static_cast<AlbumInterface *>(album)) << "the current album";
}

TEST_F(EventOpsScrollPositionTest, TheContainerGridKeepsItsPlaceInTheAlbumItLeaves) {
    auto people = makeRef<TwelveCellsGrid>();
    people->setFrame(NSMakeRect(0, 0, 800, 100));
    scroll->setDocumentView(people);
    people->relayout(true);  // 3 rows of 190 over 100 in sight
    ASSERT_EQ(people->album(), static_cast<AlbumInterface *>(album));
    people->scrollPoint(NSMakePoint(0, 200));
    ASSERT_EQ(people->visibleRect().origin.y, 200);
    people->currentAlbumWillSwitch(nullptr);
    EXPECT_EQ(stored(), "200.0\n");
    scroll->setDocumentView(grid);
}

namespace {

// One cell a row (200 wide): the two events stand in rows of 190 under
// 100 points in sight, so the grid scrolls from 0 to 280.
void layOutOneAcross(KREventView *grid) { grid->setFrame(NSMakeRect(0, 0, 200, 0)); }

}  // namespace

// The grid takes only the events album: the library album (saved at 0)
// current, it switches from nothing to the library's events album and its
// saved place; after that it stays on it, where the user scrolled, whatever
// is current, also with no current album.
TEST_F(EventOpsScrollPositionTest, TheEventsGridComesBackToTheSavedPlaceOfTheAlbumItSwitchesTo) {
    Album *events = mgr->eventsAlbum();
    ASSERT_TRUE(events);
    db->beginWriteTransaction();
    events->setLastScrollFloat(150);
    album->setLastScrollFloat(0);
    db->endTransaction();
    auto fresh = makeRef<KREventView>(NSMakeRect(0, 0, 200, 100));
    scroll->setDocumentView(fresh);
    ASSERT_FALSE(fresh->album());
    struct Case {
        Album *current;
        float y;
    } cases[] = {{album, 150}, {events, 40}, {album, 40}, {nullptr, 40}};
    bool first = true;
    for (const Case &c : cases) {
        services.album = c.current;
        fresh->_getCurrentPhotos();
        layOutOneAcross(fresh.get());
        ASSERT_EQ(fresh->album(), static_cast<AlbumInterface *>(events)) << (c.current ? c.current->key() : 0);
        ASSERT_EQ(fresh->cellCount(), 2);
        EXPECT_EQ(fresh->visibleRect().origin.y, c.y) << (c.current ? c.current->key() : 0);
        if (first) fresh->scrollPoint(NSMakePoint(0, 40));
        first = false;
    }
    scroll->setDocumentView(grid);
}

TEST_F(EventOpsScrollPositionTest, AnAlbumNeverScrolledLeavesThePlace) {
    db->beginWriteTransaction();
    mgr->eventsAlbum()->setLastScrollFloat(-1);
    db->endTransaction();
    grid->setFrame(NSMakeRect(0, 0, 200, 0));
    grid->scrollPoint(NSMakePoint(0, 70));
    services.album = mgr->eventsAlbum();
    rebuild();
    layOutOneAcross(grid.get());
    EXPECT_EQ(grid->visibleRect().origin.y, 70);
}

TEST_F(EventOpsScrollPositionTest, TheEventsGridWakesOnTheEventsAlbumWithItsCellsAtItsSavedPlace) {
    Album *events = eventsAlbumSavedAt150();
    ASSERT_TRUE(events);
    services.album = events;
    auto woken = makeRef<KREventView>(NSMakeRect(0, 0, 200, 100));
    scroll->setDocumentView(woken);
    woken->awakeFromNib();
    EXPECT_EQ(woken->album(), static_cast<AlbumInterface *>(events));
    EXPECT_EQ(woken->cellCount(), 2) << "the cells are built at waking";
    EXPECT_TRUE(kr_cast<SonvoScroller>(scroll->verticalScroller()));
    layOutOneAcross(woken.get());
    EXPECT_EQ(woken->visibleRect().origin.y, 150);
    scroll->setDocumentView(grid);
}

TEST_F(EventOpsScrollPositionTest, WithoutALibraryWindowTheEventsGridWakesWithoutCells) {
    auto woken = makeRef<KREventView>(NSMakeRect(0, 0, 200, 100));
    scroll->setDocumentView(woken);
    woken->awakeFromNib();
    EXPECT_FALSE(woken->album());
    EXPECT_EQ(woken->cellCount(), 0);
    scroll->setDocumentView(grid);
}
