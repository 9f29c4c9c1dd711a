// The events grid handing events to the photo browser, over a converted
// sample library of 12 photos in events 13 (photos 1-6) and 14 (7-12): the
// event detail album (key 999039) made current with a filter of the events
// and named after them ("Selected Event" with the event's name as publish
// title, "Selected Events" for two), the neighbouring event and the ends of
// the grid, the detail header's arrows, and the photo browser's show-event
// command for a selection of photos.
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/model/FakeAlbums.h"
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"

#include "Browser/KREventView.h"
#include "Browser/events/KRContainerGridView.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/views/KRDetailHeaderView.h"
#include "Browser/views/PhotoDisplay.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "Album/Filter.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTableView.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <algorithm>
#include <string>

namespace {

// The source list, counting its reloads.
struct SourceList : NSTableView {
    void reloadData() override { ++reloads; }
    int reloads = 0;
};

class Window : public pvtest::FakeArchiveHost {
public:
    NSView *albumView() override { return list.get(); }
    Ref<SourceList> list = makeRef<SourceList>();
    DBDocument *document() override { return doc; }
    Album *currentAlbum() override { return doc ? dynamic_cast<Album *>(doc->currentAlbum()) : nullptr; }
    AlbumMgr *albumMgr() override { return doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr; }
    NSView *eventView() override { return grid; }
    KRViewController *currentDisplay() override { return display; }
    bool showFilmRolls() override { return filmRolls; }
    void setShowFilmRolls(bool flag, bool) override { filmRolls = flag; }
    void setOneShotSkipAlbumChange(bool flag) override { skips.push_back(flag); }
    std::vector<bool> skips;
    DBDocument *doc = nullptr;
    NSView *grid = nullptr;
    KRViewController *display = nullptr;
    bool filmRolls = false;
};

struct Application : ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return host; }
    ArchiveControllerHost *host = nullptr;
};

// The photo browser mode with a selection the test gives.
class GivenSelectionDisplay : public PhotoDisplay {
public:
    KRSelectionList *retrieveSelection() override {
        auto *list = new KRSelectionList();
        for (KRPhotoInfo *photo : selected) list->insertSelectable(photo, true, list->count());
        return list;
    }
    void installSelection(KRSelectionList *list) override {
        installed = list ? long(list->count()) : -1;
        installs.push_back(installed);
    }
    std::vector<KRPhotoInfo *> selected;
    long installed = -2;
    std::vector<long> installs;  // each installed selection's size, in order
};

std::string str(NSString *s) { return s ? s->UTF8String() : "(nil)"; }

class EventDetailViewTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(12);
        if (HasFatalFailure()) return;
        pvtest::pinEnvironment();
        window.doc = doc.get();
        doc->setCurrentAlbum(mgr->eventsAlbum());
        application.host = &window;
        ArchiveControllerSetApplication(&application);
        shown.album = mgr->eventsAlbum();
        KRApplicationServices::setShared(&shown);
        mode = makeRef<KREventViewController>();
        mode->setController(&window);
        mode->loadNib();
        grid = mode->eventView();
        window.grid = grid;
        mode->viewWasInstalled();
        ASSERT_EQ(grid->cellCount(), 2);
    }
    void TearDown() override {
        ArchiveControllerSetApplication(nullptr);
        KRApplicationServices::setShared(nullptr);
        mode = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    std::vector<Key> eventsShown() {
        Album *detail = mgr->albumWithKey(kEventDetailAlbumKey);
        Ref<DBKeyMgr> keys = detail ? mgr->eventKeysInDetailAlbum(detail) : nullptr;
        std::vector<Key> out;
        for (NSUInteger i = 0; keys && i < keys->count(); ++i) out.push_back(keys->keyAtIndex(i));
        return out;
    }
    Album *current() { return dynamic_cast<Album *>(doc->currentAlbum()); }

    Window window;
    Application application;
    fixtures::CurrentAlbumServices shown;
    Ref<KREventViewController> mode;
    KREventView *grid = nullptr;
};

}  // namespace

TEST_F(EventDetailViewTest, OneEventGoesToTheDetailAlbumNamedAfterIt) {
    ASSERT_EQ(current(), static_cast<Album *>(mgr->eventsAlbum()));
    ASSERT_NE(db->document(), nullptr);
    ASSERT_EQ(db->document()->albumMgr(), static_cast<DBAlbumManager *>(mgr));
    grid->updateDetailViewWithEvents(KeyMgr::keyMgrWithKey(13).get());
    Album *detail = mgr->albumWithKey(kEventDetailAlbumKey);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(current(), detail) << "the detail album is made current";
    EXPECT_EQ(eventsShown(), std::vector<Key>{13});
    EXPECT_EQ(str(detail->name().get()), "Selected Event");
    KRRoll *event = db->rollForKey(13);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(str(kr_cast<NSString>(detail->attribute("AlbumPublishTitleOverride"_ns).get())),
              str(event->displayName(true, true).get()));
    EXPECT_FALSE(detail->isVisible());
    db->beginTransaction();
    EXPECT_EQ(str(detail->iconNameUsingLargeAppearance(false).get()), "sl-icon-small_event");
    EXPECT_EQ(str(detail->iconNameUsingLargeAppearance(true).get()), "sl-icon_event");
    db->endTransaction();
    EXPECT_EQ(detail->order(), 1);
    EXPECT_EQ(detail->group(), uint64_t(2));
    EXPECT_FALSE(detail->isRemovable());
    EXPECT_FALSE(window.filmRolls) << "one event: no event headers";
    EXPECT_EQ(window.list->reloads, 1) << "the source list lists the detail album";
}

TEST_F(EventDetailViewTest, TwoEventsAreNamedInThePluralWithHeaders) {
    const Key both[] = {13, 14};
    grid->updateDetailViewWithEvents(KeyMgr::keyMgrWithKeys(both, 2).get());
    Album *detail = mgr->albumWithKey(kEventDetailAlbumKey);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(str(detail->name().get()), "Selected Events");
    EXPECT_TRUE(window.filmRolls) << "several events: with headers";
}

TEST_F(EventDetailViewTest, TheNeighbourStepsThroughTheGridAndStopsAtItsEnds) {
    const uint32_t first = grid->firstEventKey(), last = grid->lastEventKey();
    ASSERT_NE(first, last);
    grid->showDetailForNeighbor(1, first);
    EXPECT_EQ(eventsShown(), std::vector<Key>{last});
    grid->showDetailForNeighbor(1, last);
    EXPECT_EQ(eventsShown(), std::vector<Key>{last}) << "nothing past the last event";
    grid->showDetailForNeighbor(-1, last);
    EXPECT_EQ(eventsShown(), std::vector<Key>{first});
    grid->showDetailForNeighbor(-1, first);
    EXPECT_EQ(eventsShown(), std::vector<Key>{first}) << "nothing before the first";
    grid->showDetailForNeighbor(1, 999);
    EXPECT_EQ(eventsShown(), std::vector<Key>{first}) << "an unknown event";
}

TEST_F(EventDetailViewTest, TheShowDetailsCommandShowsTheSelectedEventsByName) {
    ASSERT_TRUE(grid->respondsToSelector(SEL("showDetails:")));
    grid->selectCell(grid->cellAtIndex(1), true, false);
    grid->performSelector(SEL("showDetails:"), nullptr);
    EXPECT_EQ(eventsShown(), std::vector<Key>{Key(grid->cellAtIndex(1)->key)});
    EXPECT_TRUE(grid->respondsToSelector(SEL("openEventInSeparateWindow:")));
}

TEST_F(EventDetailViewTest, TheDetailHeadersArrowsStepToTheNeighbouringEvent) {
    const uint32_t first = grid->firstEventKey(), last = grid->lastEventKey();
    grid->updateDetailViewWithEvents(KeyMgr::keyMgrWithKey(Key(first)).get());
    auto header = makeRef<KRDetailHeaderView>(NSMakeRect(0, 0, 800, 60));
    header->setAlbum(mgr->albumWithKey(kEventDetailAlbumKey));
    header->tile();
    ASSERT_TRUE(header->showNextPrev());
    EXPECT_EQ(header->firstKey(), first);
    EXPECT_EQ(header->lastKey(), last);
    const auto click = [&](NSRect r) {
        const NSPoint p = NSMakePoint(NSMidX(r), NSMidY(r));
        header->mouseDown(NSEvent::mouseEventWithType(NSLeftMouseDown, p, 0, 0, 0, nullptr, 0, 1, 1).get());
    };
    click(header->prevRect());
    EXPECT_EQ(eventsShown(), std::vector<Key>{first}) << "the previous arrow is off on the first event";
    click(header->nextRect());
    EXPECT_EQ(eventsShown(), std::vector<Key>{last});
    header->tile();
    EXPECT_EQ(header->singleEventKey(), last);
    click(header->nextRect());
    EXPECT_EQ(eventsShown(), std::vector<Key>{last}) << "the next arrow is off on the last event";
    click(header->prevRect());
    EXPECT_EQ(eventsShown(), std::vector<Key>{first});
}

TEST_F(EventDetailViewTest, ShowEventShowsTheEventsOfTheSelectedPhotosAndKeepsTheSelection) {
    auto display = makeRef<GivenSelectionDisplay>();
    display->setController(&window);
    display->loadNib();
    window.display = display.get();
    auto item = makeRef<NSMenuItem>(""_ns, SEL("showEventAction:"), ""_ns);
    EXPECT_TRUE(display->validateMenuItem(item.get()));
    display->selected = {db->photoForKey(2), db->photoForKey(3)};
    display->showEventAction(nullptr);
    EXPECT_EQ(eventsShown(), std::vector<Key>{13});
    EXPECT_EQ(display->installed, 2) << "the selection is installed again";
    display->selected = {db->photoForKey(2), db->photoForKey(9)};
    display->showEventAction(nullptr);
    EXPECT_EQ(eventsShown(), (std::vector<Key>{13, 14}));
    EXPECT_EQ(window.skips, (std::vector<bool>{true, true})) << "the source list skips the switch each time";
}

// A split of event 13 with photos 1-3 on 1 June 2007 and 4-6 on 2 June
// (2007-06-01 is day 2708 from 2000-01-01, counted by hand), one event a day:
// the window's display is given the six photos as its selection and the
// detail view shows the split's events.
TEST_F(EventDetailViewTest, ASplitShowsItsEventsInTheDetailViewAndSelectsItsPhotos) {
    NSUserDefaults::standardUserDefaults()->setInteger(0, "AutoSplitGranularity"_ns);
    for (Key k = 1; k <= 6; ++k) {
        db->beginWriteTransaction();
        db->photoForKey(k)->setPhotoDate(2708 + (k <= 3 ? 0 : 1) + 8.0 / 24, true);
        if (KRRoll *e = db->photoForKey(k)->roll()) e->invalidateDateRange();
        db->endTransaction();
    }
    grid->_getCurrentPhotos();
    auto display = makeRef<GivenSelectionDisplay>();
    display->setController(&window);
    display->loadNib();
    window.display = display.get();
    KRPhotoList *photos = KRPhotoListNew();
    db->beginTransaction();
    for (Key k = 1; k <= 6; ++k) KRPhotoListAddPhoto(photos, db->photoForKey(k));
    db->endTransaction();
    grid->autoSplitPhotos(photos, true, true, false, false, -1);
    KRPhotoListDelete(photos);
    db->beginTransaction();
    const Key later = db->photoForKey(4)->eventKey();
    db->endTransaction();
    ASSERT_NE(later, 13u) << "the second day went into an event of its own";
    const std::vector<Key> shown = eventsShown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), later), shown.end());
    // The split photos become the window's selection, then the detail view
    // starts its photo browser without one.
    EXPECT_EQ(display->installs, (std::vector<long>{6, 0}));
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("AutoSplitGranularity"_ns);
}

// ---- The container grid's forms

namespace {

// Two cells over the sample library: 100 with photos 1-3, 101 with 3 and 4.
class PhotoCellsGrid : public KRContainerGridView {
public:
    void populateCellDataVector(NSRect) override {
        addCell(100, {1, 2, 3});
        addCell(101, {3, 4});
    }
    void addCell(uint32_t key, std::initializer_list<Key> photos) {
        CellData cell;
        cell.index = int32_t(_cellDataVector.size());
        cell.key = key;
        cell.photos = std::make_unique<KRPhotoList>();
        for (Key k : photos)
            cell.photos->insertPhoto(library->photoForKey(k), false, cell.photos->count(), false, false);
        cell.count = cell.photos->count();
        _keyIndexMap[key] = cell.index;
        _cellDataVector.push_back(std::move(cell));
    }
    ImageDB *library = nullptr;
};

struct CountingDisplay : KRViewController {
    Ref<NSString> updateStatus() override {
        ++asked;
        return nullptr;
    }
    int asked = 0;
};

}  // namespace

class ContainerDetailTest : public EventDetailViewTest {
protected:
    void SetUp() override {
        EventDetailViewTest::SetUp();
        if (HasFatalFailure()) return;
        cells = makeRef<PhotoCellsGrid>();
        cells->library = db;
        cells->viewWasInstalled();
        ASSERT_EQ(cells->cellCount(), 2);
    }
    void TearDown() override {
        cells = nullptr;
        EventDetailViewTest::TearDown();
    }
    Ref<PhotoCellsGrid> cells;
};

TEST_F(ContainerDetailTest, TheSelectionAlbumHoldsThePhotosOfTheSelectedCellsOnce) {
    cells->selectAll();
    Ref<Album> album = cells->makeFilterAlbumForPhotosInSelectedCells();
    auto *filtered = kr_cast<FilterAlbum>(album.get());
    ASSERT_NE(filtered, nullptr);
    EXPECT_GT(album->key(), Key(1879048190)) << "a temporary album";
    EXPECT_FALSE(album->isPersistent());
    EXPECT_FALSE(album->isVisible());
    EXPECT_FALSE(filtered->matchAllFilters());
    EXPECT_TRUE(album->isInGroup(0x40000));
    EXPECT_TRUE(filtered->showRolls());
    EXPECT_TRUE(filtered->showDates());
    EXPECT_EQ(album->representedAlbum(), static_cast<Album *>(mgr->eventsAlbum()));
    ASSERT_EQ(filtered->filters()->count(), 1u) << "one filter of photo keys";
    auto *filter = kr_cast<Filter>(filtered->filters()->objectAtIndex(0).get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->queryKeys(), (std::vector<Key>{1, 2, 3, 4})) << "photo 3 of both cells once";
}

TEST_F(ContainerDetailTest, TheAlbumForTheSelectionIsTheGridsAlbumUntilCellsAreSelected) {
    cells->selectNone();
    Ref<Album> none = cells->albumForSelection();
    EXPECT_EQ(none.get(), static_cast<Album *>(mgr->eventsAlbum())) << "the album the grid shows";
    cells->selectAll();
    Ref<Album> selected = cells->albumForSelection();
    ASSERT_NE(selected, nullptr);
    EXPECT_GT(selected->key(), Key(1879048190)) << "a temporary album";
    auto *filtered = kr_cast<FilterAlbum>(selected.get());
    ASSERT_NE(filtered, nullptr);
    ASSERT_EQ(filtered->filters()->count(), 1u);
    auto *filter = kr_cast<Filter>(filtered->filters()->objectAtIndex(0).get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->queryKeys(), (std::vector<Key>{1, 2, 3, 4}));
}

TEST_F(ContainerDetailTest, TheDetailAlbumStandsForTheCurrentAlbumAndIsNamedWithoutAPublishTitle) {
    cells->updateDetailViewWithCellKeys(KeyMgr::keyMgrWithKey(13).get());
    Album *detail = mgr->albumWithKey(kEventDetailAlbumKey);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(current(), detail);
    EXPECT_EQ(detail->representedAlbum(), static_cast<Album *>(mgr->eventsAlbum())) << "the source itself";
    auto *filtered = kr_cast<FilterAlbum>(detail);
    ASSERT_NE(filtered, nullptr);
    EXPECT_TRUE(filtered->showRolls());
    EXPECT_FALSE(filtered->showDates());
    EXPECT_EQ(str(detail->name().get()), "Selected Event");
    EXPECT_FALSE(detail->attribute("AlbumPublishTitleOverride"_ns)) << "a cell key names no event";
    // Shown again from the detail album itself: it keeps standing for the events album.
    shown.album = detail;
    const Key both[] = {13, 14};
    cells->updateDetailViewWithCellKeys(KeyMgr::keyMgrWithKeys(both, 2).get());
    EXPECT_EQ(detail->representedAlbum(), static_cast<Album *>(mgr->eventsAlbum()));
    EXPECT_EQ(str(detail->name().get()), "Selected Events");
    EXPECT_TRUE(window.filmRolls);
}

TEST_F(ContainerDetailTest, TheNeighbourOfACellIsShownAloneAndNothingPastTheEnds) {
    cells->showDetailForNeighbor(1, 100);
    EXPECT_EQ(eventsShown(), std::vector<Key>{101});
    cells->showDetailForNeighbor(1, 101);
    EXPECT_EQ(eventsShown(), std::vector<Key>{101}) << "nothing past the last cell";
    cells->showDetailForNeighbor(-1, 100);
    EXPECT_EQ(eventsShown(), std::vector<Key>{101}) << "nothing before the first";
}

TEST_F(ContainerDetailTest, TheCellsAreDescribedWithTheirPhotos) {
    cells->selectCell(cells->cellAtIndex(1), true, false);
    const std::string want = "CellDataVector (2 items)\n"
                             "  Index:0\n  Key:100\n  keyIndex:0\n  drawIndex:0\n  selected:0\n  count:3\n"
                             "    index:0 Key:1\n    index:1 Key:2\n    index:2 Key:3\n"
                             "  Index:1\n  Key:101\n  keyIndex:0\n  drawIndex:0\n  selected:1\n  count:2\n"
                             "    index:0 Key:3\n    index:1 Key:4\n"
                             "<<---\n";
    EXPECT_EQ(str(cells->cellDataVectorDescription().get()), want);
}

TEST_F(ContainerDetailTest, ClosingThePanelRunsTheRelayoutThatWaited) {
    auto display = makeRef<CountingDisplay>();
    window.display = display.get();
    cells->setFlipInfoActive(true);
    EXPECT_TRUE(cells->flipInfoIsActive());
    cells->setNeedsRelayout(true);
    cells->setFlipInfoActive(true);
    EXPECT_TRUE(cells->needsRelayout()) << "still open: the relayout waits";
    EXPECT_EQ(display->asked, 0);
    cells->setFlipInfoActive(false);
    EXPECT_FALSE(cells->flipInfoIsActive());
    EXPECT_FALSE(cells->needsRelayout());
    EXPECT_EQ(display->asked, 1) << "the status line follows";
    cells->setFlipInfoActive(false);
    EXPECT_EQ(display->asked, 1) << "nothing waited";
    window.display = nullptr;
}

TEST_F(ContainerDetailTest, ATemporaryCurrentAlbumGivesWayToTheEventsAlbum) {
    cells->selectAll();
    Ref<Album> temporary = cells->makeFilterAlbumForPhotosInSelectedCells();
    ASSERT_TRUE(temporary);
    ASSERT_GT(temporary->key(), Key(0x6FFFFFFE));
    doc->setCurrentAlbum(temporary.get());
    ASSERT_EQ(current(), temporary.get());
    cells->updateDetailViewWithCellKeys(KeyMgr::keyMgrWithKey(13).get());
    Album *detail = mgr->albumWithKey(kEventDetailAlbumKey);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->representedAlbum(), static_cast<Album *>(mgr->eventsAlbum())) << "not the temporary album";
    EXPECT_EQ(current(), detail);
}
