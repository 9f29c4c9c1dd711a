// The container grid over cells that are the events of a converted library:
// the key photo and current photo each cell shows and writes, the undo of
// a key photo change, and the keys a merge drop collects (with its sheet),
// as python's sqlite3 reads KestroMain.db.
#include "tests/Browser/EventOpsSupport.h"

#include "Album/Album.h"
#include "Browser/KRPhotoPasteboard.h"
#include "Browser/events/KRContainerGridView.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "tests/ui/hud/Canvas.h"
#include "platform/Graphics/KRGeometry.h"
#include "ui/controls/Alerts.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <set>

using namespace evops;

namespace {

// One cell an event, its photos by date; `only` cuts a cell's photo list
// to its first photos.
class EventCellsGrid : public KRContainerGridView {
public:
    explicit EventCellsGrid(NSRect frame) : KRContainerGridView(frame) {}
    NSSize tileSize() const { return _photoSize; }
    void populateCellDataVector(NSRect) override {
        Ref<KRLibraryStore> db = _db.strong();
        db->beginTransaction();
        for (uint32_t key : keys) {
            KRRoll *event = db->rollForKey(key);
            CellData cell;
            cell.index = int32_t(_cellDataVector.size());
            cell.key = key;
            cell.photos = std::make_unique<KRPhotoList>();
            if (event) {
                std::unique_ptr<KRPhotoList> all(event->newVisiblePhotoList(true));
                all->sortByKind(1, false, 0);
                const int32_t n = only.count(key) ? only[key] : int32_t(all->count());
                for (int32_t i = 0; i < n; ++i) cell.photos->insertPhoto(all->at(i), false, i, false, false);
            }
            cell.count = int32_t(cell.photos->count());
            cell.selected = selected.count(key) != 0;
            cell.keyIndex = cell.currentIndex = 7;  // none of the photos
            _keyIndexMap[key] = cell.index;
            _cellDataVector.push_back(std::move(cell));
        }
        db->endTransaction();
        for (CellData &cell : _cellDataVector) setCurrentFromRoll(&cell);
    }
    std::vector<uint32_t> keys;
    std::set<uint32_t> selected;
    std::map<uint32_t, int32_t> only;
};

// Ends the merge sheet into the grid, as a subclass that asks would.
class SheetEnd : public NSObject, public KRModalDelegate {
public:
    SheetEnd(KRContainerGridView *grid, Ref<NSPasteboard> board, uint32_t target)
        : mGrid(grid), mBoard(std::move(board)), mTarget(target) {}
    void modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *contextInfo) override {
        mGrid->dragMergeConfirmSheetEnded(static_cast<OptionAlert *>(contextInfo), returnCode, mBoard.get(), mTarget);
        ++ended;
    }
    KRContainerGridView *mGrid;
    Ref<NSPasteboard> mBoard;
    uint32_t mTarget;
    int ended = 0;
};

}  // namespace

class ContainerGridEventCellsTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(18);
        if (HasFatalFailure()) return;
        // No stored tile size in the session's settings: the grids start at
        // the smallest tile, 128.
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("ThumbnailSize"_ns);
        threeEventsInHandOrder(album, e);
        if (HasFatalFailure()) return;
        cells = makeRef<EventCellsGrid>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(cells);
        cells->keys = e;
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontAskAboutDragMerge"_ns);
        if (scroll) scroll->setDocumentView(nullptr);
        cells = nullptr;
        EventOpsTest::TearDown();
    }
    void build() {
        cells->rebuildCellDataVector(cells->frame());
        cells->setFrame(NSMakeRect(0, 0, 1000, 0));
    }
    // Key photo and current photo of an event as stored.
    std::string stored(uint32_t event) {
        return query("SELECT keyPhotoKey, currentPhotoKey FROM SqEvent WHERE primaryKey = " + std::to_string(event));
    }
    void store(uint32_t event, Key keyPhoto, Key current) {
        db->beginWriteTransaction();
        KRRoll *roll = db->rollForKey(event);
        roll->setKeyPhotoKey(keyPhoto);
        roll->setCurrentPhoto(db->photoForKey(current));
        db->endTransaction();
    }
    static std::string pair(Key a, Key b) { return std::to_string(a) + " " + std::to_string(b) + "\n"; }
    Ref<NSPasteboard> board(const std::vector<Key> &photos, const std::vector<uint32_t> *events) {
        Ref<NSPasteboard> b = NSPasteboard::pasteboardWithUniqueName();
        Ref<DBKeyMgr> p = KeyMgr::keyMgr<DBKeyMgr>(), ev = KeyMgr::keyMgr<DBKeyMgr>();
        p->setDB(db);
        ev->setDB(db);
        for (Key k : photos) p->add(k);
        Ref<NSMutableArray> types = NSMutableArray::array();
        types->addObject(id(KRKeyMgrPboardType.str()));
        if (events) {
            for (uint32_t k : *events) ev->add(Key(k));
            types->addObject(id(KREventKeyMgrPboardType.str()));
        }
        b->declareTypes(types, nullptr);
        b->setData(NSArchiver::archivedDataWithRootObject(id(p)), KRKeyMgrPboardType.str());
        if (events) b->setData(NSArchiver::archivedDataWithRootObject(id(ev)), KREventKeyMgrPboardType.str());
        return b;
    }
    std::vector<uint32_t> e;
    Album *album = nullptr;
    Ref<EventCellsGrid> cells;
};

// Photos 1-6 are e[0]'s, 7-12 e[1]'s, 13-18 e[2]'s, each by date, so
// photo k of e[0] sits at index k - 1. The sample library rates photo k at
// (k - 1) % 6, gives it keywords when (k - 1) % 3 is 0 and when (k - 1) % 4
// is 1, and puts every photo in an album: photo 13 scores 2 (a keyword, an
// album), photo 14 scores 3 (rated, a keyword, an album).
TEST_F(ContainerGridEventCellsTest, EachCellTakesItsEventsKeyAndCurrentPhoto) {
    store(e[0], 3, 5);
    store(e[1], 9, 11);
    store(e[2], 15, 17);
    cells->selected = {e[1]};
    cells->only[e[2]] = 2;  // photos 13 and 14: the key photo 15 is not shown
    cells->keys.push_back(4242);  // no such event
    build();
    ASSERT_EQ(cells->cellCount(), 4);
    struct Row {
        int32_t cell, keyIndex, currentIndex;
        std::string stored;
    } rows[] = {
        {0, 2, 2, pair(3, 3)},      // unselected: back to its key photo, written
        {1, 2, 4, pair(9, 11)},     // selected: keeps its current photo
        {2, 1, 1, pair(15, 14)},    // key photo not shown: the more representative of 13 and 14 stands in
        {3, 7, 7, ""},              // no event: untouched
    };
    for (const Row &row : rows) {
        const CellData *cell = cells->cellAtIndex(row.cell);
        EXPECT_EQ(cell->keyIndex, row.keyIndex) << row.cell;
        EXPECT_EQ(cell->currentIndex, row.currentIndex) << row.cell;
        if (row.cell < 3) {
            EXPECT_EQ(stored(e[size_t(row.cell)]), row.stored) << row.cell;
        }
    }
}

TEST_F(ContainerGridEventCellsTest, TheCurrentPhotoIsWrittenAfterAWriteTransactionByKeys) {
    store(e[0], 3, 3);
    build();
    CellData *cell = cells->cellAtIndex(0);
    ASSERT_TRUE(cell);
    struct Row {
        int32_t index;
        std::string stored;
    } rows[] = {{-1, pair(3, 3)}, {6, pair(3, 3)}, {-7, pair(3, 3)}, {5, pair(3, 6)}, {0, pair(3, 1)}};
    for (const Row &row : rows) {
        cell->currentIndex = row.index;
        cells->persistCurrentPhoto(cell);
        EXPECT_EQ(stored(e[0]), row.stored) << row.index;
    }
    // Inside a write transaction the write waits for the main thread.
    db->beginWriteTransaction();
    cell->currentIndex = 1;
    cells->persistCurrentPhoto(cell);
    db->endTransaction();
    EXPECT_EQ(stored(e[0]), pair(3, 1)) << "not yet";
    const double deadline = NSDate::currentTime() + 5;
    while (stored(e[0]) != pair(3, 2) && NSDate::currentTime() < deadline)
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::currentTime() + 0.02);
    EXPECT_EQ(stored(e[0]), pair(3, 2));
    // A photo of another event is never written as this one's.
    cells->setCurrentPhoto(8, e[0]);
    EXPECT_EQ(stored(e[0]), pair(3, 2));
}

TEST_F(ContainerGridEventCellsTest, TheKeyPhotoUndoGoesBackAndForth) {
    store(e[0], 4, 4);  // a subclass made photo 4 the key photo over photo 2
    build();
    const std::string keyPhoto = "SELECT keyPhotoKey FROM SqEvent WHERE primaryKey = " + std::to_string(e[0]);
    cells->undoRedoMakeKeyPhotoDb(db, e[0], 2, 4, undo());
    EXPECT_EQ(query(keyPhoto), "2\n");
    EXPECT_EQ(cells->cellAtIndex(0)->keyIndex, 1);
    EXPECT_EQ(cells->cellAtIndex(0)->currentIndex, 1);
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Make Key Photo");
    undo()->undo();
    EXPECT_EQ(query(keyPhoto), "4\n");
    EXPECT_EQ(cells->cellAtIndex(0)->keyIndex, 3);
    undo()->redo();
    EXPECT_EQ(query(keyPhoto), "2\n");
    // The event gone from the grid: the library still changes.
    cells->keys = {e[1]};
    build();
    undo()->undo();
    EXPECT_EQ(query(keyPhoto), "4\n");
    // A grid freed with the records left: undo does nothing to the library.
    cells->undoRedoMakeKeyPhotoDb(db, e[0], 5, 4, undo());
    EXPECT_EQ(query(keyPhoto), "5\n");
    scroll->setDocumentView(nullptr);
    cells = nullptr;
    undo()->undo();
    EXPECT_EQ(query(keyPhoto), "5\n");
}

TEST_F(ContainerGridEventCellsTest, AMergeDropCollectsTheOtherEventsOnce) {
    build();
    struct Row {
        std::vector<Key> photos;
        bool withEvents;
        std::vector<uint32_t> events;
        uint32_t target;
        std::vector<uint32_t> want;
    } rows[] = {
        {{1, 7, 8, 99}, true, {e[2], e[1]}, e[0], {e[1], e[2]}},   // photo 99 is no photo
        {{13}, false, {}, e[0], {e[2]}},                          // no event list
        {{1, 2}, true, {e[0]}, e[0], {}},                         // all the target's
        {{7}, true, {e[2]}, 4242, {}},                            // no such cell
    };
    for (const Row &row : rows) {
        Ref<NSPasteboard> b = board(row.photos, row.withEvents ? &row.events : nullptr);
        EXPECT_EQ(cells->dragMergeWithContext(b.get(), row.target), row.want) << row.photos.size();
    }
    EXPECT_TRUE(cells->dragMergeWithContext(nullptr, e[0]).empty());
    EXPECT_EQ(query("SELECT COUNT(DISTINCT event) FROM SqPhotoInfo"), "3\n") << "the container merges nothing";
}

TEST_F(ContainerGridEventCellsTest, TheSheetsOptionIsKeptOnlyOnOK) {
    build();
    window->orderFront(nullptr);
    NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults().get();
    struct Row {
        bool before, tick, ok, after;
    } rows[] = {
        {false, true, false, false},  // cancelled: unchanged
        {false, true, true, true},
        {true, false, true, false},   // OK unticked asks again
        {true, false, false, true},
    };
    for (const Row &row : rows) {
        defaults->setBool(row.before, "DontAskAboutDragMerge"_ns);
        Ref<SheetEnd> end = makeRef<SheetEnd>(cells.get(), board({7}, nullptr), e[0]);
        Ref<OptionAlert> alert = OptionAlert::beginOptionAlertInWindow(
            window.get(), "DragMergeEvents_Title"_ns, "m"_ns, "o"_ns, "OK"_ns, "Cancel"_ns, end.get(), SEL("sheetEnded:"),
            id(), "OptionAlert_Merge.nib"_ns);
        ASSERT_TRUE(alert && alert->mOptionCheckbox);
        ASSERT_TRUE(window->attachedSheet());
        alert->mOptionCheckbox->setState(row.tick ? NSOnState : NSOffState);
        if (row.ok)
            alert->hitOK(nullptr);
        else
            alert->hitCancel(nullptr);
        EXPECT_EQ(end->ended, 1);
        EXPECT_EQ(defaults->boolForKey("DontAskAboutDragMerge"_ns), row.after) << row.tick << row.ok;
        EXPECT_FALSE(window->attachedSheet()) << "the sheet is closed";
    }
    EXPECT_EQ(query("SELECT COUNT(DISTINCT event) FROM SqPhotoInfo"), "3\n");
}

// Photos 1-6 are dated June 1, 2007, photos 7-12 June 2.
TEST_F(ContainerGridEventCellsTest, TheDateOfTheCurrentPhotoOrNone) {
    build();
    struct Row {
        int32_t cell, current;
        const char *date;
    } rows[] = {{0, 0, "Jun 1, 2007"}, {1, 5, "Jun 2, 2007"}, {0, -1, ""}, {0, 6, ""}, {1, 1 << 30, ""}};
    for (const Row &row : rows) {
        CellData *cell = cells->cellAtIndex(row.cell);
        cell->currentIndex = row.current;
        EXPECT_EQ(std::string(cells->dateStringForDrawPhotoOfDay(cell)->UTF8String()), row.date) << row.current;
    }
    EXPECT_EQ(cells->dateStringForDrawPhotoOfDay(nullptr)->length(), 0u);
}

// The badge art (a red pill 24 or 46 wide, 20 high, radius 10) at
// (100 - 5 - width, 5) over a 100-point square at opacity 0.75: red
// 0.8 x 0.75 x 255 = 153 and alpha 191, premultiplied, left of the text.
TEST_F(ContainerGridEventCellsTest, TheCountBadgeSitsFivePointsInFromTheRight) {
    struct Row {
        int64_t count;
        int inside, outside;  // x at row 15 (from the bottom)
    } rows[] = {{7, 76, 69}, {12345, 50, 47}, {1, -1, 76}, {0, -1, 76}};
    for (const Row &row : rows) {
        hudtest::Canvas canvas(100, 100);
        KRContainerGridView::drawBadgeImageForCount(row.count, NSMakeRect(0, 0, 100, 100));
        if (row.inside >= 0) {
            EXPECT_NEAR(canvas.alpha(row.inside, 15), 191, 2) << row.count;
            EXPECT_NEAR(canvas.red(row.inside, 15), 153, 2) << row.count;
        }
        EXPECT_EQ(canvas.alpha(row.outside, 15), 0) << row.count;
        EXPECT_EQ(canvas.alpha(50, 50), 0) << "nothing above the badge";
    }
}

namespace {

// Renders every cell picture as one opaque blue of the padded rect's size.
class PaintingGrid : public EventCellsGrid {
public:
    explicit PaintingGrid(NSRect frame) : EventCellsGrid(frame) {}
    CGImageRef cellImageForCellData(CellData *, KRPhotoInfo *photo, NSRect padded, float, ThumbnailManager *, bool,
                                    bool, bool, bool, bool, bool) override {
        ++renders;
        asked = padded;
        if (photo) order.push_back(photo->key());
        const size_t w = size_t(padded.size.width), h = size_t(padded.size.height);
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, rgb,
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
        CGContextSetRGBFillColor(c, 0, 0, 1, 1);
        CGContextFillRect(c, CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
        CGImageRef image = CGBitmapContextCreateImage(c);
        CGContextRelease(c);
        return image;
    }
    int renders = 0;
    NSRect asked = NSZeroRect;
    std::vector<Key> order;  // the photos rendered, in turn
};

}  // namespace

// Tile (20, 30, 40, 40) grown by the paddings of 15: (5, 15, 70, 70), blue
// from x 5 to 74 and y 15 to 84, nothing beside it.
TEST_F(ContainerGridEventCellsTest, ACellPictureFillsTheTileWithItsPaddingAndIsCached) {
    Ref<PaintingGrid> painter = makeRef<PaintingGrid>(NSMakeRect(0, 0, 1000, 600));
    scroll->setDocumentView(painter);
    painter->keys = e;
    painter->rebuildCellDataVector(painter->frame());
    CellData *cell = painter->cellAtIndex(0);
    ASSERT_TRUE(cell && cell->photos && cell->photos->count() > 0);
    KRPhotoInfo *photo = cell->photos->at(0);
    const NSRect tile = NSMakeRect(20, 30, 40, 40);
    struct Row {
        bool fill, selected, hover, overview, drag;
        int renders;  // after two passes
        bool returned;
    } rows[] = {
        {true, false, false, false, false, 1, true},
        {true, true, false, false, false, 1, true},
        {false, false, true, false, false, 1, true},  // fitted tiles have no hovered slot
        {true, false, false, true, false, 2, false},  // overview tiles are never kept
        {true, false, true, false, true, 2, true},    // drags render afresh, then keep
    };
    for (const Row &row : rows) {
        painter->renderCache()->clear();
        painter->renders = 0;
        CGImageRef got = nullptr;
        for (int pass = 0; pass < 2; ++pass) {
            hudtest::Canvas canvas(100, 100);
            got = painter->drawThumbnailForCellData(cell, photo, tile, 0, nullptr, canvas.context(), row.fill, false,
                                                    row.selected, row.hover, row.overview, row.drag);
            EXPECT_EQ(canvas.at(5, 15), hudtest::argb(255, 0, 0, 255));
            EXPECT_EQ(canvas.at(74, 84), hudtest::argb(255, 0, 0, 255));
            EXPECT_EQ(canvas.alpha(4, 50), 0);
            EXPECT_EQ(canvas.alpha(75, 50), 0);
            EXPECT_EQ(canvas.alpha(40, 14), 0);
            EXPECT_EQ(canvas.alpha(40, 85), 0);
        }
        EXPECT_EQ(painter->renders, row.renders) << row.fill << row.selected << row.hover << row.overview;
        EXPECT_EQ(got != nullptr, row.returned);
        EXPECT_EQ(painter->asked.origin.x, 5);
        EXPECT_EQ(painter->asked.size.height, 70);
    }
    // A low-resolution picture is drawn again for a full pass.
    painter->renderCache()->clear();
    painter->renders = 0;
    for (bool lowres : {true, true, false, false}) {
        hudtest::Canvas canvas(100, 100);
        painter->drawThumbnailForCellData(cell, photo, tile, 0, nullptr, canvas.context(), true, lowres, false, false,
                                          false, false);
    }
    EXPECT_EQ(painter->renders, 2);
    // The base grid renders nothing itself.
    hudtest::Canvas canvas(100, 100);
    EXPECT_FALSE(cells->drawThumbnailForCellData(cell, photo, tile, 0, nullptr, canvas.context(), true, false, false,
                                                 false, false, false));
    EXPECT_EQ(canvas.alpha(40, 50), 0);
    scroll->setDocumentView(nullptr);
}

// Tile 128 at (0, 0). Six photos: 3 x 3 sub-tiles of s = floor(128 / 3) = 42
// with g = 0.5, at 0.5 + 43 k, 41 wide; three photos: 2 x 2 of s = 64, at
// 0.5 + 65 k, 63 wide. Each sub-tile is all picture, the gaps and the
// missing photos' places none.
TEST_F(ContainerGridEventCellsTest, TheOverviewMosaicPlacesThePhotosInRows) {
    Ref<PaintingGrid> painter = makeRef<PaintingGrid>(NSMakeRect(0, 0, 1000, 600));
    scroll->setDocumentView(painter);
    painter->keys = e;
    painter->only[e[1]] = 3;
    painter->rebuildCellDataVector(painter->frame());
    painter->setFrame(NSMakeRect(0, 0, 1000, 0));
    ASSERT_EQ(painter->photoDimension(), 128);
    const NSRect P = NSMakeRect(0, 0, 128, 128);
    struct Row {
        int32_t cell;
        std::vector<std::pair<int, int>> picture, none;
    } rows[] = {
        {0, {{1, 1}, {40, 40}, {20, 60}, {100, 20}, {100, 60}, {126, 83}}, {{42, 20}, {20, 42}, {20, 100}, {100, 100}}},
        {1, {{1, 1}, {62, 62}, {100, 30}, {30, 100}}, {{64, 30}, {30, 64}, {100, 100}}},
    };
    for (const Row &row : rows) {
        CellData *cell = painter->cellAtIndex(row.cell);
        ASSERT_TRUE(cell);
        painter->renders = 0;
        hudtest::Canvas canvas(160, 160);
        CGImageRef picture = nullptr;
        painter->drawOverviewCell(cell, P, nullptr, canvas.context(), false, false, &picture);
        for (auto [x, y] : row.picture) EXPECT_EQ(canvas.at(x, y), hudtest::argb(255, 0, 0, 255)) << x << "," << y;
        for (auto [x, y] : row.none) EXPECT_EQ(canvas.alpha(x, y), 0) << x << "," << y;
        EXPECT_EQ(canvas.alpha(140, 20), 0) << "nothing right of the tile";
        EXPECT_EQ(painter->renders, 2 * cell->count) << "the view and the picture";
        ASSERT_TRUE(picture);
        EXPECT_EQ(CGImageGetWidth(picture), 158u);
        EXPECT_EQ(CGImageGetHeight(picture), 158u);
        // The picture: the same mosaic 15 in from its edges.
        hudtest::Canvas copy(158, 158);
        CGContextDrawImage(copy.context(), CGRectMake(0, 0, 158, 158), picture);
        CGImageRelease(picture);
        for (auto [x, y] : row.picture) EXPECT_EQ(copy.alpha(x + 15, y + 15), 255) << x << "," << y;
        for (auto [x, y] : row.none) EXPECT_EQ(copy.alpha(x + 15, y + 15), 0) << x << "," << y;
        EXPECT_EQ(copy.alpha(7, 7), 0) << "the margin";
        // Without a picture asked for, only the view is drawn.
        painter->renders = 0;
        painter->drawOverviewCell(cell, P, nullptr, canvas.context(), false, false, nullptr);
        EXPECT_EQ(painter->renders, cell->count);
    }
    painter->drawOverviewCell(nullptr, P, nullptr, nullptr, false, false, nullptr);
    scroll->setDocumentView(nullptr);
}

// The base grid's drag pasteboard holds the photos of the selected cells
// only: their keys in cell order and one file each, no TIFF for several
// photos and nothing about events; the drag image has the photo size.
TEST_F(ContainerGridEventCellsTest, TheDragPasteboardHoldsTheSelectedCellsPhotosOnly) {
    build();
    ASSERT_EQ(cells->cellCount(), 3);
    cells->selectCell(cells->cellAtIndex(1), true, false);
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    cells->fillPasteboardWithSelection(board.get());
    std::vector<std::string> types;
    for (NSUInteger i = 0; i < board->types()->count(); ++i)
        types.push_back(kr_cast<NSString>(board->types()->objectAtIndex(i))->UTF8String());
    EXPECT_EQ(types, (std::vector<std::string>{"NSFilenamesPboardType", "KeyMgrPboardType"}));
    id keys = NSUnarchiver::unarchiveObjectWithData(board->dataForType(KRKeyMgrPboardType.str()));
    auto *list = kr_cast<KeyMgr>(keys.get());
    ASSERT_TRUE(list);
    std::vector<Key> got;
    for (NSUInteger i = 0; i < list->count(); ++i) got.push_back(list->keyAtIndex(i));
    EXPECT_EQ(got, (std::vector<Key>{7, 8, 9, 10, 11, 12})) << "e[1]'s photos by date";
    auto *files = kr_cast<NSArray>(board->propertyListForType(NSFilenamesPboardType.str()).get());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->count(), 6u);
    Ref<NSImage> image =
        cells->dragImageForCellData(cells->cellAtIndex(1), cells->cellAtIndex(1)->photos->photoAtIndex(0));
    ASSERT_TRUE(image);
    // The tile's size: no stored size gives the smallest side, 128.
    EXPECT_EQ(image->size().width, 128);
    EXPECT_EQ(image->size().height, 128);
}

// ---- The container grid's frame

namespace {

// The blue cell pictures, a green frame image per variant it is asked for,
// the info button and the text hook recorded.
class FramePaintingGrid : public PaintingGrid {
public:
    explicit FramePaintingGrid(NSRect frame) : PaintingGrid(frame) {}
    void hover(int32_t index) { _lastHoverIndex = index; }
    void hoverMeta(int32_t index) { _lastHoverMetaIndex = index; }
    void overCountBar(bool flag) { _lastHoverOverCountBar = flag; }
    void setBand(NSRect band) { _dragSelectionRect = band; }
    void setBadge(Ref<NSImage> badge) { _infoBadge = std::move(badge); }
    bool supportsOverviewCell() const override { return mosaic; }
    NSRect flipInfoRectForCellRect(NSRect c) const override {
        return NSMakeRect(c.origin.x + 4, c.origin.y + 4, 10, 10);
    }
    CGImageRef createEventFrameImage(NSRect tile, bool, bool, bool, NSColor *) const override {
        ++frameImagesMade;
        frameSize = tile.size;
        const size_t w = size_t(tile.size.width + 30), h = size_t(tile.size.height + 30);
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, rgb,
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
        CGContextSetRGBFillColor(c, 0, 1, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
        CGImageRef image = CGBitmapContextCreateImage(c);
        CGContextRelease(c);
        return image;
    }
    void drawMetaDataForCell(const CellData *, int32_t index, NSRect, bool isHover, bool isSelected,
                             CGContextRef context) override {
        texts.push_back({index, isHover, isSelected, context != nullptr});
    }
    struct Text {
        int32_t index;
        bool hover, selected, context;
        bool operator==(const Text &o) const {
            return index == o.index && hover == o.hover && selected == o.selected && context == o.context;
        }
    };
    std::vector<Text> texts;
    bool mosaic = true;
    mutable int frameImagesMade = 0;
    mutable NSSize frameSize = NSZeroSize;
};

using FrameCanvas = hudtest::FlippedCanvas<1000, 600>;

constexpr int kGroundGrey = 38;

}  // namespace

class ContainerGridFrameTest : public ContainerGridEventCellsTest {
protected:
    void SetUp() override {
        ContainerGridEventCellsTest::SetUp();
        if (HasFatalFailure()) return;
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("EventReflections"_ns);
        painter = makeRef<FramePaintingGrid>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(painter);
        painter->keys = e;
        painter->rebuildCellDataVector(painter->frame());
        painter->setFrame(NSMakeRect(0, 0, 1000, 0));
        ASSERT_EQ(painter->cellCount(), 3);
    }
    void TearDown() override {
        if (scroll) scroll->setDocumentView(nullptr);
        painter = nullptr;
        ContainerGridEventCellsTest::TearDown();
    }
    NSRect photoRect(int32_t i) const { return KRFloorRect(painter->photoRectFromCellRect(painter->cellRectForIndex(i))); }
    KRPhotoInfo *keyPhoto(int32_t i) const {
        const CellData *cell = painter->cellAtIndex(i);
        return cell && cell->photos ? cell->photos->photoAtIndex(cell->keyIndex) : nullptr;
    }
    Ref<FramePaintingGrid> painter;
};

// Each visible cell's picture is drawn over its photo rect grown by the
// paddings of 15 on the background; the first frame renders each cell once
// into slot 0 of its photo's key, the next takes them from the cache.
TEST_F(ContainerGridFrameTest, AFrameDrawsEachCellsPictureAndTakesItFromTheRenderCacheAfterwards) {
    FrameCanvas canvas;
    painter->drawRect(painter->bounds());
    EXPECT_EQ(painter->renders, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const NSRect P = photoRect(i);
        const int x0 = int(P.origin.x) - 15, x1 = int(NSMaxX(P)) + 14, y = int(NSMidY(P));
        canvas.expectColour(x0, y, 0, 0, 255);
        canvas.expectColour(x1, y, 0, 0, 255);
        canvas.expectColour(x0 - 1, y, kGroundGrey, kGroundGrey, kGroundGrey);
        canvas.expectColour(x1 + 1, y, kGroundGrey, kGroundGrey, kGroundGrey);
        ASSERT_TRUE(keyPhoto(i));
        CGImageRef image = nullptr;
        uint8_t low = 1;
        EXPECT_TRUE(painter->renderCache()->getImage(RenderCacheKey(keyPhoto(i)->key()), 0, &image, &low)) << i;
        EXPECT_EQ(low, 0);
    }
    painter->drawRect(painter->bounds());
    EXPECT_EQ(painter->renders, 3) << "a warm frame renders nothing";
    // Every drawn cell ends with the subclass's text, with the frame's context.
    ASSERT_EQ(painter->texts.size(), 6u);
    EXPECT_EQ(painter->texts[1], (FramePaintingGrid::Text{1, false, false, true}));
}

// Frame images: made by the hook at the tile size {0, 0, _photoSize}, four,
// once while the size stays.
TEST_F(ContainerGridFrameTest, TheFourFrameImagesAreMadeOnceAtThePhotoSize) {
    FrameCanvas canvas;
    painter->drawRect(painter->bounds());
    painter->drawRect(painter->bounds());
    EXPECT_EQ(painter->frameImagesMade, 4);
    // The tile of 128 (no stored size); the hook's images are 30 wider.
    EXPECT_EQ(painter->frameSize.width, 128);
    EXPECT_EQ(painter->frameSize.height, 128);
    ASSERT_TRUE(painter->selectedFrameImage());
    EXPECT_EQ(CGImageGetWidth(painter->selectedFrameImage()), 158u);
}

// While scrolling the pictures are rendered low resolution; a quarter
// second after that frame one full frame renders them again.
TEST_F(ContainerGridFrameTest, ScrollingRendersLowResolutionAndTheBackfillRendersOneFullFrame) {
    painter->setActiveScrolling(true);
    FrameCanvas canvas;
    painter->drawRect(painter->bounds());
    EXPECT_TRUE(painter->backfillArmed());
    CGImageRef image = nullptr;
    uint8_t low = 0;
    const RenderCacheKey key = RenderCacheKey(keyPhoto(0)->key());
    ASSERT_TRUE(painter->renderCache()->getImage(key, 0, &image, &low));
    EXPECT_EQ(low, 1);
    painter->drawRect(painter->bounds());
    EXPECT_EQ(painter->renders, 3) << "a low-resolution picture serves the low-resolution frames";
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return painter->hiresOverride(); }, 5));
    painter->drawRect(painter->bounds());
    EXPECT_EQ(painter->renders, 6);
    ASSERT_TRUE(painter->renderCache()->getImage(key, 0, &image, &low));
    EXPECT_EQ(low, 0);
    EXPECT_FALSE(painter->hiresOverride());
    EXPECT_FALSE(painter->backfillArmed());
    painter->setActiveScrolling(false);
}

// The hovered cell (and the cell under the pointer's text) shows the info
// button at its rect's origin, (C.x + 4, C.y + 4), 10 x 10; the others none.
TEST_F(ContainerGridFrameTest, TheHoveredCellShowsTheInfoButtonAtItsRectsOrigin) {
    painter->setBadge(hudtest::makeArt("test-info-badge", 10, 10, std::vector<uint32_t>(100, 0xffff0000)));
    painter->hover(1);
    painter->hoverMeta(2);
    FrameCanvas canvas;
    painter->drawRect(painter->bounds());
    for (int32_t i : {1, 2}) {
        const NSRect C = painter->cellRectForIndex(i);
        const int x = int(C.origin.x), y = int(C.origin.y);
        canvas.expectColour(x + 4, y + 4, 255, 0, 0);
        canvas.expectColour(x + 13, y + 13, 255, 0, 0);
        EXPECT_NE(canvas.at(x + 14, y + 8), 0xff0000u) << i;
        EXPECT_NE(canvas.at(x + 3, y + 8), 0xff0000u) << i;
    }
    const NSRect C0 = painter->cellRectForIndex(0);
    EXPECT_NE(canvas.at(int(C0.origin.x) + 8, int(C0.origin.y) + 8), 0xff0000u);
    EXPECT_EQ(painter->texts[1], (FramePaintingGrid::Text{1, true, false, true}));
    EXPECT_EQ(painter->texts[2], (FramePaintingGrid::Text{2, true, false, true}));
}

// A moved cell is drawn at its animation offset; its own place shows the
// background.
TEST_F(ContainerGridFrameTest, AnAnimatedCellIsDrawnAtItsOffset) {
    AnimationAdjustments moved;
    moved.yOffset = 300;
    painter->animationDisplacement()[0] = moved;
    FrameCanvas canvas;
    painter->drawRect(painter->bounds());
    const NSRect P = photoRect(0);
    canvas.expectColour(int(NSMidX(P)), int(NSMidY(P)), kGroundGrey, kGroundGrey, kGroundGrey);
    canvas.expectColour(int(NSMidX(P)), int(NSMidY(P)) + 300, 0, 0, 255);
    painter->animationDisplacement().clear();
}

// The rubber band: (0.75, 0.75, 0.75) at half over the 38 grey background
// (114.5) inside, a white outline of one point on its edge.
TEST_F(ContainerGridFrameTest, TheRubberBandIsFilledAndOutlined) {
    painter->setBand(NSMakeRect(600, 400, 100, 50));
    FrameCanvas canvas;
    painter->drawRect(painter->bounds());
    canvas.expectColour(650, 425, 115, 115, 115);
    canvas.expectColour(600, 425, 255, 255, 255);
    canvas.expectColour(650, 400, 255, 255, 255);
    canvas.expectColour(599, 425, kGroundGrey, kGroundGrey, kGroundGrey);
}

// Which picture a cell shows: its key photo (index 1 here), its current
// photo (2) while hovered or selected, the mosaic for a dragged cell, an
// overview index (-1) or the count bar when the grid has mosaics, and
// nothing at an index outside its photos.
TEST_F(ContainerGridFrameTest, ThePictureChoiceFollowsDragHoverAndSelection) {
    CellData *cell = painter->cellAtIndex(0);
    ASSERT_TRUE(cell && cell->count == 6);
    cell->keyIndex = 1;
    struct Row {
        bool mosaic, dragged, hovered, countBar, selected;
        int32_t current;
        int32_t photo;  // index shown, -1 none
        bool overview;
    } rows[] = {
        {true, false, false, false, false, 2, 1, false},  {true, true, false, false, false, 2, -1, true},
        {false, true, false, false, false, 2, 1, false},  {true, false, true, false, false, -1, -1, true},
        {false, false, true, false, false, -1, -1, false}, {true, false, true, true, false, 2, -1, true},
        {true, false, true, false, false, 2, 2, false},   {true, false, false, false, true, -1, -1, true},
        {true, false, false, true, true, 2, 2, false},    {true, false, false, false, true, 9, -1, false},
    };
    for (const Row &row : rows) {
        painter->mosaic = row.mosaic;
        if (row.dragged)
            painter->setDragSelection({cell->key});
        else
            painter->clearDragSelection();
        painter->hover(row.hovered ? 0 : -1);
        painter->overCountBar(row.countBar);
        cell->currentIndex = row.current;
        bool overview = false;
        KRPhotoInfo *got = painter->pictureOfCell(*cell, 0, row.selected, &overview);
        SCOPED_TRACE(testing::Message() << row.mosaic << row.dragged << row.hovered << row.countBar << row.selected
                                        << " current " << row.current);
        EXPECT_EQ(got, row.photo >= 0 ? cell->photos->photoAtIndex(row.photo) : nullptr);
        EXPECT_EQ(overview, row.overview);
    }
    painter->clearDragSelection();
}

// The mosaic's picture of a selected cell carries the selected frame over
// its margin; an unselected one's margin stays clear.
TEST_F(ContainerGridFrameTest, ASelectedMosaicPictureCarriesTheSelectedFrame) {
    painter->cacheFrameImages(NSMakeRect(0, 0, painter->tileSize().width, painter->tileSize().height), nullptr);
    const NSRect P = NSMakeRect(0, 0, painter->tileSize().width, painter->tileSize().height);
    for (bool selected : {false, true}) {
        hudtest::Canvas canvas(200, 200);
        CGImageRef picture = nullptr;
        painter->drawOverviewCell(painter->cellAtIndex(0), P, nullptr, canvas.context(), false, selected, &picture);
        ASSERT_TRUE(picture);
        hudtest::Canvas copy(int(CGImageGetWidth(picture)), int(CGImageGetHeight(picture)));
        CGContextDrawImage(copy.context(), CGRectMake(0, 0, CGFloat(CGImageGetWidth(picture)),
                                                      CGFloat(CGImageGetHeight(picture))), picture);
        CGImageRelease(picture);
        EXPECT_EQ(copy.at(7, 7), selected ? hudtest::argb(255, 0, 255, 0) : 0u) << selected;
    }
}

// The mosaic shows the cell's photos best first by the key-photo score,
// worked by hand once photo 6 loses its rating (one point each for a
// rating, a rating of 4 or more, an edit, a keyword, a second keyword, an
// album): every photo is in an album; photo k is rated k - 1, photos 1 and
// 4 have the first keyword, 2 and 6 the second. Scores by date: 1: 2,
// 2: 3, 3: 2, 4: 3, 5: 3, 6: 2. Best first, the later of equal scores
// first: 5, 4, 2, then 6, 3, 1 - not the cell's order by date nor its
// reverse.
TEST_F(ContainerGridFrameTest, TheMosaicDrawsThePhotosBestScoredFirst) {
    CellData *cell = painter->cellAtIndex(0);
    ASSERT_TRUE(cell && cell->photos && cell->photos->count() == 6);
    KRPhotoInfo *sixth = cell->photos->photoAtIndex(5);
    ASSERT_EQ(sixth->key(), 6u);
    db->beginWriteTransaction();
    sixth->setRating(0, false, true);
    db->endTransaction();
    std::unique_ptr<KRPhotoList> best(cell->photos->newListByScore(9, 1));
    std::vector<Key> scored;
    for (int32_t i = 0; i < best->count(); ++i) scored.push_back(best->photoAtIndex(i)->key());
    ASSERT_NE(scored, (std::vector<Key>{1, 2, 3, 4, 5, 6}));
    ASSERT_NE(scored, (std::vector<Key>{6, 5, 4, 3, 2, 1}));
    const std::vector<Key> byHand{5, 4, 2, 6, 3, 1};
    EXPECT_EQ(scored, byHand);
    painter->order.clear();
    hudtest::Canvas canvas(200, 200);
    painter->drawOverviewCell(cell, NSMakeRect(0, 0, 128, 128), nullptr, canvas.context(), false, false, nullptr);
    EXPECT_EQ(painter->order, byHand);
}
