// What floats over the grid: the scroll overlay's labels, size, opening
// and closing, the info panel's guards and its cell, and the magnifier's
// refusals and header padding. A converted sample library (12 photos in two
// events "Roll 1" and "Roll 2", all taken in June 2007, keywords "Family"
// and "Travel") in a window on the virtual screen.
#include "tests/Browser/GridEventsTestSupport.h"
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "tests/fixtures/PangoMeasure.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "Album/Album.h"
#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"
#include "Album/KeywordMgr.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceRecords.h"
#include "Key/KeyMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "ui/hud/flip/KRVezuzUzuz.h"
#include "ui/hud/windows/OverlayWindow.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <functional>

using namespace pvtest;

namespace {

class FirstButton : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};

// The event detail window's grid, as far as the grid tells.
class DetailGrid : public PhotoViewer {
public:
    explicit DetailGrid(NSRect frame) : PhotoViewer(frame) {}
    bool isDetailView() const override { return true; }
};

class GridOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("gridoverlay", NSMakeSize(1280, 800)));
        DBSetAlertBackend(&alerts);
        AlbumMgr::installStoreFactories();
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "overlaylib", root));
        oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
        ASSERT_TRUE(oldlib::writeImages(root, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(root, lib));
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root), true));
        db = doc->db();
        ASSERT_TRUE(db);
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        std::vector<Key> keys = db->allKeys()->keys();
        std::sort(keys.begin(), keys.end());
        album->addWithArray(keys);
        for (Key k : keys) photos.push_back(db->photoForKey(k));
        db->endTransaction();
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 800, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 800, 600));
        window->contentView()->addSubview(scroll);
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 800, 2000));
        scroll->setDocumentView(grid);
        grid->loadPreferences(nullptr);
        grid->defaultsChanged(nullptr);  // the date formatters
        grid->mgCurrentDB = db;
        grid->mCurrentAlbum = album;
        if (!grid->mCurrentSelection) grid->mCurrentSelection = new UnsignedLongSet();
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        if (grid) grid->forceOverlayCloser();
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        album = nullptr;
        if (doc) doc->close();
        doc = nullptr;
        DBSetAlertBackend(nullptr);
        session.finish(nullptr);
        kr::fs::removeItem(root);
    }
    void sortBy(int32_t order, int32_t honorRolls) {
        db->beginWriteTransaction();
        album->setSortOrder(order);
        album->setSortHonorRolls(honorRolls);
        db->endTransaction();
    }
    // Runs the main run loop until the condition holds or two seconds pass.
    bool runUntil(const std::function<bool()> &done) {
        const double deadline = NSDate::timeIntervalSinceReferenceDateNow() + 2.0;
        while (!done()) {
            if (NSDate::timeIntervalSinceReferenceDateNow() > deadline) return false;
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::timeIntervalSinceReferenceDateNow() + 0.02);
        }
        return true;
    }
    void runFor(double seconds) {
        const double end = NSDate::timeIntervalSinceReferenceDateNow() + seconds;
        while (NSDate::timeIntervalSinceReferenceDateNow() < end)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::timeIntervalSinceReferenceDateNow() + 0.02);
    }
    OverlayWindow *overlay() const { return kr_cast<OverlayWindow>(grid->overlayWindow()); }
    std::vector<std::string> texts(const Ref<NSArray> &a) {
        std::vector<std::string> out;
        for (NSUInteger i = 0; a && i < a->count(); ++i)
            out.push_back(kr_cast<NSString>(a->objectAtIndex(i).get())->UTF8String());
        return out;
    }
    // Photo cells for the sample's photos, five to a row, rows `pitch` apart.
    void photoCells(float pitch = 110) {
        for (size_t i = 0; i < photos.size(); ++i) {
            ViewStruct cell;
            cell.kind = kViewStructPhoto;
            cell.photo = photos[i];
            photos[i]->retain();  // the record's reference
            cell.imageRect = NSMakeRect(10 + 110 * (i % 5), 10 + pitch * (i / 5), 100, 100);
            cell.frameRect = NSInsetRect(cell.imageRect, -4, -4);
            grid->msPhotos.push_back(cell);
            grid->setViewerIndexForPhoto(uint32_t(i), photos[i]);
        }
        grid->msCellCount = uint32_t(grid->msPhotos.size());
        for (uint32_t row = 0; row * 5 < photos.size(); ++row) grid->mRowBreaks.emplace(row * pitch, row * 5);
        grid->mRowBreaks.emplace(2000.0f, uint32_t(photos.size() - 1));
    }

    fixtures::VirtualScreenSession session;
    FirstButton alerts;
    std::string root;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    Ref<Album> album;
    std::vector<KRPhotoInfo *> photos;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
};

MetaTrackingRecord zone(float top, float bottom) {
    MetaTrackingRecord z;
    z.top = top, z.bottom = bottom;
    return z;
}

}  // namespace

TEST_F(GridOverlayTest, ZoneIsTheFirstThatMeetsTheSpan) {
    grid->mZoneTracking = {zone(0, 100), zone(100, 300), zone(300, 900)};
    struct Case {
        float y, h;
        int expected;  // index of the zone, -1 for none
    } cases[] = {{0, 50, 0}, {150, 50, 1}, {120, 400, 1}, {350, 100, 2}, {950, 100, -1}, {90, 5, 0}};
    for (const Case &c : cases) {
        const MetaTrackingRecord *z = grid->overlayZoneForSpan(c.y, c.h);
        EXPECT_EQ(z ? int(z - grid->mZoneTracking.data()) : -1, c.expected) << c.y << " " << c.h;
    }
}

TEST_F(GridOverlayTest, LabelsByDateRatingAndTitle) {
    MetaTrackingRecord june = zone(0, 10);
    june.year = 2007, june.month = 6;
    MetaTrackingRecord noMonth = june, month13 = june;
    noMonth.month = 0, month13.month = 13;
    MetaTrackingRecord rated = zone(0, 10), unrated = zone(0, 10);
    rated.rating = 3, unrated.rating = -1;
    MetaTrackingRecord title = zone(0, 10);
    const char16_t units[8] = {u'S', u'u', u'm', u'm', u'e', u'r', u' ', u'T'};
    std::copy(units, units + 8, title.title);
    title.titleLength = 8;
    MetaTrackingRecord overlong = title;
    overlong.titleLength = 40;  // more than the record holds: eight are read
    MetaTrackingRecord untitled = zone(0, 10);
    struct Case {
        const char *name;
        const MetaTrackingRecord *zone;
        int32_t sort;
        std::vector<std::string> expected;
    } cases[] = {
        {"june", &june, 1, {"June", "2007"}},
        {"june, sort 5", &june, 5, {"June", "2007"}},
        {"month 0", &noMonth, 1, {}},
        {"month 13", &month13, 1, {}},
        {"no zone by date", nullptr, 1, {}},
        {"rating 3", &rated, 6, {"3"}},
        {"rating -1", &unrated, 6, {}},
        {"title", &title, 4, {"Summer T"}},
        {"title longer than kept", &overlong, 4, {"Summer T"}},
        {"title length 0", &untitled, 4, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSArray> label = grid->overlayLabelForZone(c.zone, c.sort, false);
        ASSERT_TRUE(label);
        EXPECT_EQ(texts(label), c.expected);
    }
    EXPECT_FALSE(grid->overlayLabelForZone(&june, 2, false)) << "archive date sets no label";
}

TEST_F(GridOverlayTest, LabelsByKeywordAndEvent) {
    MetaTrackingRecord family = zone(0, 10);
    family.keywordKey = 2, family.keywordCount = 1;
    MetaTrackingRecord three = family;
    three.keywordCount = 3;
    MetaTrackingRecord none = zone(0, 10);
    none.keywordKey = 0xffffffffu;
    EXPECT_EQ(texts(grid->overlayLabelForZone(&family, 3, false)), std::vector<std::string>{"Family"});
    EXPECT_EQ(texts(grid->overlayLabelForZone(&three, 3, false)), std::vector<std::string>{"Family + 2"});
    EXPECT_EQ(texts(grid->overlayLabelForZone(&none, 3, false)), std::vector<std::string>{"---"});
    EXPECT_EQ(texts(grid->overlayLabelForZone(nullptr, 3, false)), std::vector<std::string>{"---"});

    MetaTrackingRecord roll = zone(0, 10);
    roll.eventKey = 13;  // "Roll 1": photos 1 to 6, the first taken on 1 June 2007
    const std::vector<std::string> event = texts(grid->overlayLabelForZone(&roll, 5, true));
    ASSERT_EQ(event.size(), 2u);
    EXPECT_EQ(event[0], "Jun 1, 2007");  // the medium date of its earliest photo
    db->beginTransaction();
    const std::string shown = db->rollForKey(13)->displayName(true, true)->UTF8String();
    db->endTransaction();
    EXPECT_EQ(event[1], shown);
    MetaTrackingRecord gone = zone(0, 10);
    gone.eventKey = 9999;  // no such event: an empty date
    const std::vector<std::string> missing = texts(grid->overlayLabelForZone(&gone, 5, true));
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0], "");
    MetaTrackingRecord noEvent = zone(0, 10);
    noEvent.eventKey = 0xffffffffu;
    EXPECT_TRUE(texts(grid->overlayLabelForZone(&noEvent, 5, true)).empty());
}

TEST_F(GridOverlayTest, NoOverlayForSortZeroPlacesOrDetailAlbums) {
    grid->mZoneTracking = {zone(0, 2000)};
    const NSRect visible = grid->visibleRect();
    sortBy(0, 0);
    grid->updateOverlay(true, visible);
    EXPECT_FALSE(overlay());
    sortBy(7, 0);
    grid->updateOverlay(true, visible);
    EXPECT_FALSE(overlay());
    sortBy(1, 0);
    db->beginTransaction();
    Ref<Album> detail = Album::initWithDB(db, 999039, false);  // an event detail album
    db->endTransaction();
    ASSERT_TRUE(detail);
    detail->setSortOrder(1);
    grid->mCurrentAlbum = detail;
    grid->updateOverlay(true, visible);
    EXPECT_FALSE(overlay());
}

TEST_F(GridOverlayTest, OverlayOpensCentredAndShowsTheZone) {
    sortBy(1, 0);
    MetaTrackingRecord june = zone(0, 2000);
    june.year = 2007, june.month = 6;
    grid->mZoneTracking = {june};
    const NSRect visible = grid->visibleRect();
    grid->updateOverlay(true, visible);
    ASSERT_TRUE(overlay());
    // 292 x 132 in the middle of the 800 x 600 visible part: (254, 234) in the grid.
    NSRect expected = grid->convertRectToView(NSMakeRect(254, 234, 292, 132), nullptr);
    expected.origin = window->convertBaseToScreen(expected.origin);
    const NSRect frame = overlay()->frame();
    EXPECT_NEAR(frame.size.width, 292, 0.5);
    EXPECT_NEAR(frame.size.height, 132, 0.5);
    EXPECT_NEAR(NSMidX(frame), NSMidX(expected), 0.5);
    EXPECT_NEAR(NSMidY(frame), NSMidY(expected), 0.5);
    // The label is posted to the main thread.
    ASSERT_TRUE(runUntil([&] { return overlay()->overlayView()->label() != nullptr; }));
    EXPECT_EQ(overlay()->overlayView()->label()->UTF8String(), std::string("June"));
    EXPECT_EQ(overlay()->overlayView()->second()->UTF8String(), std::string("2007"));
}

TEST_F(GridOverlayTest, WideKeywordsTakeAtMostSixtyFivePercentOfTheView) {
    sortBy(3, 0);
    // The widest keyword sets the width: "%@ + 00" of each name in the
    // overlay's large face (30 points of the sans-serif family), as pango
    // measures it.
    const float shortWidth = grid->maxOverlayKeywordWidth();
    EXPECT_GE(shortWidth, float(krtest::pangoTextSize("Birthday + 00", "DejaVu Sans", 30).width) - 0.5f);
    db->beginWriteTransaction();
    Ref<NSString> wide = "A keyword name far wider than two hundred and fifty six points"_ns;
    ASSERT_TRUE(AlbumKeywordManager::managerOf(db)->findOrAddKeywordByString(wide));
    db->endTransaction();
    const float m = grid->maxOverlayKeywordWidth();
    EXPECT_NEAR(m, float(krtest::pangoTextSize((std::string(wide->UTF8String()) + " + 00").c_str(), "DejaVu Sans", 30).width),
                0.5f);
    ASSERT_GT(m, 256);
    window->setFrame(NSMakeRect(100, 100, 300, 600), true);
    scroll->setFrame(NSMakeRect(0, 0, 300, 600));
    grid->mZoneTracking = {zone(0, 2000)};
    const NSRect visible = grid->visibleRect();
    ASSERT_LT(0.65 * visible.size.width, m + 36);
    grid->updateOverlay(true, visible);
    ASSERT_TRUE(overlay());
    EXPECT_NEAR(overlay()->frame().size.width, 0.65 * visible.size.width, 0.5);
}

TEST_F(GridOverlayTest, HeldKeyOrButtonKeepsTheOverlayThenItCloses) {
    sortBy(6, 0);
    MetaTrackingRecord rated = zone(0, 2000);
    rated.rating = 4;
    grid->mZoneTracking = {rated};
    grid->updateOverlay(true, grid->visibleRect());
    ASSERT_TRUE(overlay());
    EXPECT_TRUE(overlay()->overlayView()->starMode());
    session.screen->pressKey("", 125);  // down arrow
    runFor(0.3);
    EXPECT_TRUE(overlay()) << "held down arrow keeps it";
    session.screen->releaseKey("", 125);
    EXPECT_TRUE(runUntil([&] { return !overlay(); }));
    // A button held keeps it too.
    grid->updateOverlay(true, grid->visibleRect());
    ASSERT_TRUE(overlay());
    const NSPoint inside = KRVirtualScreen::screenCenterOfView(scroll.get());
    session.screen->mouseDown(inside);
    runFor(0.3);
    EXPECT_TRUE(overlay());
    session.screen->loseMouseUp();
    EXPECT_TRUE(runUntil([&] { return !overlay(); }));
    KRVirtualScreen::drain();
}

TEST_F(GridOverlayTest, AnOrdinaryDrawAsksTheOverlayToClose) {
    sortBy(6, 0);
    grid->mZoneTracking = {zone(0, 2000)};
    grid->updateOverlay(true, grid->visibleRect());
    ASSERT_TRUE(overlay());
    session.screen->pressKey("", 121);  // page down held: only the close request may close it
    grid->updateOverlay(false, grid->visibleRect());
    EXPECT_TRUE(overlay()) << "the close request runs later, on the main thread";
    session.screen->releaseKey("", 121);
    EXPECT_TRUE(runUntil([&] { return !overlay(); }));
    grid->updateOverlay(true, grid->visibleRect());
    ASSERT_TRUE(overlay());
    session.screen->pressKey("", 116);
    grid->forceOverlayCloser();
    EXPECT_FALSE(overlay()) << "forced: at once, whatever is held";
    session.screen->releaseKey("", 116);
}

TEST_F(GridOverlayTest, ValidateFlipAndOutsideIndexes) {
    photoCells();
    EXPECT_FALSE(grid->validateFlip());
    for (uint32_t i = 0; i < 256; ++i) grid->currentSelection()->add(i);
    EXPECT_TRUE(grid->validateFlip());
    grid->clearSelection();
    for (uint32_t index : {uint32_t(12), 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        grid->showFlipInfoForPhotoAtIndex(index);
        EXPECT_FALSE(grid->flipIsActive()) << index;
        EXPECT_FALSE(grid->flipPictureForCell(index)) << index;
    }
}

TEST_F(GridOverlayTest, ToggleFlipOpensOnTheSmallestSelectedCell) {
    photoCells(700);
    grid->setFrameSize(NSMakeSize(800, 2000));
    grid->scrollPoint(NSMakePoint(0, 1400));  // the last row in view: cell 3 is far above it
    ASSERT_FALSE(NSContainsRect(grid->visibleRect(), grid->msPhotos[3].imageRect)) << grid->visibleRect().origin.y << " " << grid->visibleRect().size.height << " " << grid->frame().size.height;
    auto panel = makeRef<KRVezuzUzuz>();
    panel->buildContent();
    grid->setVezuzUzuzInfo(panel);
    grid->msPhotos[7].state |= kViewStateSelected;
    grid->msPhotos[3].state |= kViewStateSelected;
    grid->currentSelection()->add(7);
    grid->currentSelection()->add(3);
    grid->toggleFlip();
    EXPECT_TRUE(grid->flipIsActive());
    EXPECT_TRUE(NSContainsRect(grid->visibleRect(), grid->msPhotos[3].imageRect)) << "scrolled to cell 3";
    // The panel edits the selected photos, which hold cell 3's.
    ASSERT_TRUE(panel->photoList());
    EXPECT_TRUE(panel->photoList()->contains(photos[3]));
    EXPECT_TRUE(panel->photoList()->contains(photos[7]));
    EXPECT_TRUE(grid->currentSelection()->contains(3));
    grid->closingFlipInfo();
    EXPECT_FALSE(grid->flipIsActive());
    // An index outside the selection becomes the only one, and the panel its photo alone.
    grid->showFlipInfoForPhotoAtIndex(9);
    EXPECT_TRUE(grid->currentSelection()->contains(9));
    EXPECT_FALSE(grid->currentSelection()->contains(3));
    EXPECT_EQ(panel->photoList()->count(), 1);
    EXPECT_TRUE(panel->photoList()->contains(photos[9]));
    panel->close(nullptr);
}

TEST_F(GridOverlayTest, FlipListStateFromTheNeighbours) {
    photoCells();
    struct Case {
        uint32_t selected;
        int expected;
    } cases[] = {{0, 0}, {5, 3}, {11, 1}};
    for (const Case &c : cases) {
        grid->clearSelection();
        grid->msPhotos[c.selected].state |= kViewStateSelected;
        grid->currentSelection()->add(c.selected);
        EXPECT_EQ(grid->flipListState(), c.expected) << c.selected;
    }
    // The only photo: neither.
    grid->clearSelection();
    for (size_t i = 1; i < grid->msPhotos.size(); ++i) grid->msPhotos[i].photo->release();
    grid->msPhotos.resize(1);
    grid->msCellCount = 1;
    grid->msPhotos[0].state |= kViewStateSelected;
    grid->currentSelection()->add(0);
    EXPECT_EQ(grid->flipListState(), 2);
}

TEST_F(GridOverlayTest, UpdateUIToInfoMakesThePhotoTheOnlySelection) {
    photoCells();
    grid->msPhotos[1].state |= kViewStateSelected;
    grid->currentSelection()->add(1);
    grid->updateUIToInfo(photos[4]);
    EXPECT_EQ(grid->currentSelection()->count(), 1u);
    EXPECT_TRUE(grid->currentSelection()->contains(4));
    EXPECT_FALSE(grid->msPhotos[1].state & kViewStateSelected);
}

TEST_F(GridOverlayTest, FlipPictureHasTheSizeOfTheImageRect) {
    photoCells();
    grid->msPhotos[2].imageRect = NSMakeRect(10, 10, 120, 80);
    Ref<NSImage> picture = grid->flipPictureForCell(2);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().width, 120);
    EXPECT_EQ(picture->size().height, 80);
}

TEST_F(GridOverlayTest, SectionFaceIndexIsChecked) {
    photoCells();
    Ref<NSMutableArray> faces = NSMutableArray::array();
    for (int i = 0; i < 3; ++i) {
        auto face = makeRef<KRSimilarFace>();
        face->imageKey = int32_t(photos[size_t(5 + i)]->key());
        face->faceIndex = 10 + i;
        faces->addObject(face);
    }
    auto cellWithKey = [&](uint32_t index, uint32_t key) {
        ViewStruct c = grid->msPhotos[index];
        c.key = key;
        return c;
    };
    struct Case {
        const char *name;
        uint32_t index, key, header;
        int32_t expected;
    } cases[] = {
        {"section cell", 6, 1, 4, 11},
        {"first entry", 5, 0, 4, 10},
        {"before the section", 3, 0, 4, -1},
        {"the header itself", 4, 0, 4, -1},
        {"key past the shrunk list", 7, 3, 4, -1},
        {"key far past", 7, 0xffffffffu, 4, -1},
        {"another photo's entry", 7, 0, 4, -1},
        {"no section", 6, 1, 0xffffffffu, -1},
    };
    for (const Case &c : cases) {
        const ViewStruct cell = cellWithKey(c.index, c.key);
        EXPECT_EQ(PhotoViewer::flipFaceIndexForSectionCell(cell, c.index, c.header, faces.get()), c.expected)
            << c.name;
    }
    EXPECT_EQ(PhotoViewer::flipFaceIndexForSectionCell(grid->msPhotos[6], 6, 4, nullptr), -1);
}

// A detail view's grid, no cell, a cell without a photo and no photo are
// refused: the magnifier, which the window's display would ask, shows
// nothing; the grid's own photo cell reaches it.
TEST_F(GridOverlayTest, MagnifierRefusals) {
    photoCells();
    gridevents::Log log;
    gridevents::RecordingController controller(&log);
    controller.display = makeRef<gridevents::GridDisplay>();
    controller.display->show(grid);
    gridevents::RecordingMagnifier magnifier(&log);
    KRMagnifierHost::setShared(&magnifier);
    grid->setArchiveController(&controller);
    auto detail = makeRef<DetailGrid>(NSMakeRect(0, 0, 800, 600));
    detail->setArchiveController(&controller);
    detail->msPhotos = grid->msPhotos;
    detail->msCellCount = grid->msCellCount;
    detail->mCurrentAlbum = album;
    detail->_showMagnifierForPhoto(&detail->msPhotos[0]);
    detail->_showMagnifierForPhotoInfo(photos[0]);
    detail->msPhotos.clear();  // the records are the grid's
    detail->msCellCount = 0;
    detail->setArchiveController(nullptr);
    grid->_showMagnifierForPhoto(nullptr);
    ViewStruct empty;
    grid->_showMagnifierForPhoto(&empty);
    grid->_showMagnifierForPhotoInfo(nullptr);
    EXPECT_EQ(log, gridevents::Log{}) << "each refused";
    grid->_showMagnifierForPhoto(&grid->msPhotos[1]);
    EXPECT_EQ(log, (gridevents::Log{"magnify " + std::to_string(photos[1]->key())})) << "the grid's own cell";
    grid->setArchiveController(nullptr);
    KRMagnifierHost::setShared(nullptr);
}

TEST_F(GridOverlayTest, PaddingCountsTheVisibleHeaderBars) {
    auto detailBar = makeRef<NSView>(NSMakeRect(0, 0, 800, 30));
    auto webBar = makeRef<NSView>(NSMakeRect(0, 0, 800, 20));
    auto peopleBar = makeRef<NSView>(NSMakeRect(0, 0, 800, 25));
    grid->setDetailHeaderView(detailBar);
    grid->setNimboHeaderView(webBar);
    grid->setPeopleDetailHeaderView(peopleBar);
    webBar->setHidden(true);
    EXPECT_FLOAT_EQ(grid->magnifyPaddingAmount(), 55);
    webBar->setHidden(false);
    EXPECT_FLOAT_EQ(grid->magnifyPaddingAmount(), 75);
}

TEST_F(GridOverlayTest, SelectionRectangleOnTheScreen) {
    photoCells();
    EXPECT_TRUE(NSEqualRects(grid->globalRectForSelectedPhoto(), NSZeroRect));
    grid->currentSelection()->add(2);
    NSRect expected = grid->convertRectToView(grid->msPhotos[2].frameRect, nullptr);
    expected.origin = window->convertBaseToScreen(expected.origin);
    EXPECT_TRUE(NSEqualRects(grid->globalRectForSelectedPhoto(), expected));
    grid->currentSelection()->add(4);
    NSView *super = grid->superview();
    NSRect all = super->convertRectToView(super->bounds(), nullptr);
    all.origin = window->convertBaseToScreen(all.origin);
    EXPECT_TRUE(NSEqualRects(grid->globalRectForSelectedPhoto(), all));
}

TEST_F(GridOverlayTest, OverlayGoesWithAGridReleasedWhileItIsOpen) {
    sortBy(6, 0);
    grid->mZoneTracking = {zone(0, 2000)};
    grid->updateOverlay(true, grid->visibleRect());
    ASSERT_TRUE(overlay());
    KRWeak<NSWindow> shown(grid->overlayWindow());
    session.screen->pressKey("", 126);  // held: only the grid's going may close it
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    EXPECT_TRUE(runUntil([&] { return !shown || !shown->isVisible(); }));
    session.screen->releaseKey("", 126);
}
