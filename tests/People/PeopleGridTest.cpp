// The people grid: its layout worked by hand, the count badges, typed names,
// the face cut-out, and, over a converted sample library whose face store
// holds Ann (photos 1 to 4), Bob (photos 5 and 6) and two unnamed persons
// (photos 7 and 8), the cells, renames, merges, dissociation and moves with
// undo and redo as python3's sqlite3 reads face.db.
#include "People/grid/KRPeopleView.h"
#include "People/grid/KRPeopleNamingView.h"
#include "People/mode/KRPeopleNaming.h"
#include "People/mode/KRPeopleViewController.h"
#include "People/completion/PersonCompletionMenuView.h"
#include "platform/AppKit/KRMenuItemViews.h"
#include "ui/hud/flip/KRPeopleFlipInfo.h"
#include "platform/Foundation/NSRunLoop.h"
#include "People/grid/KRPeopleDetailHeaderView.h"
#include "People/overlay/KRDefinePeopleView.h"
#include "Browser/grid/PhotoViewer.h"
#include "Album/Filter.h"
#include "Album/AlbumAppHost.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Browser/views/PhotoDisplay.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/CoreAnimation/CATextLayer.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "ui/controls/KRMagnifierHost.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/Browser/FakeMagnifierHost.h"
#include "tests/People/PeopleTestSupport.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPeopleAndPlaces.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSTimer.h"
#include "FaceDetection/KRPersonSelectable.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "Utils/KRCurrentEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using peopletest::pythonRows;

// The grid with its hover and drag state reachable.
class TestPeopleView : public KRPeopleView {
public:
    TestPeopleView() : KRPeopleView(NSMakeRect(0, 0, 500, 400)) {}
    void hover(int32_t index) { _lastHoverIndex = index; }
    void setCurrentIndex(int32_t cell, int32_t index) { _cellDataVector.at(size_t(cell)).currentIndex = index; }
    void activate() { _active = true; }
    CGImageRef cellImageForCellData(CellData *cell, KRPhotoInfo *photo, NSRect padded, float rotation,
                                    ThumbnailManager *tn, bool fill, bool lowres, bool selected, bool hover,
                                    bool forOverview, bool forDrag) override {
        ++tileRenders;
        return KRPeopleView::cellImageForCellData(cell, photo, padded, rotation, tn, fill, lowres, selected, hover,
                                                  forOverview, forDrag);
    }
    int tileRenders = 0;
};

bool gOptionDown = false;
KRCurrentEventInfo optionState() { return {true, gOptionDown ? 0x80000u : 0u, 0}; }

Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }
std::string utf8(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

}  // namespace

// ---- Layout, worked by hand

struct PeopleLayoutCase {
    float width, sizeFraction;
    int32_t columns;
    float outset, cellWidth, cellHeight, gutter;
};

TEST(PeopleGridLayoutTest, WidthsAndTileSizesGiveTheColumnsAndCellsOfFiveByFourTiles) {
    // columns floor(W / (S + 50)), outset floor((W - c (S + 10)) / c / 2),
    // cell (S + 2 outset) x (floor(S 4 / 5) + 74), gutter floor((W - c cell) / 2).
    const PeopleLayoutCase cases[] = {
        {500, 0, 2, 56, 240, 176, 10},
        {178, 0, 1, 20, 168, 176, 5},
        {100, 0, 1, -19, 90, 176, 5},
        {1000, 1, 3, 51, 322, 250, 17},
        {0, 0, 1, -69, 1, 176, -1},
    };
    for (const PeopleLayoutCase &c : cases) {
        NSUserDefaults::standardUserDefaults()->setFloat(c.sizeFraction, "PeopleThumbnailSize"_ns);
        auto grid = makeRef<KRPeopleView>(NSZeroRect);
        grid->calculateLayout(NSMakeRect(0, 0, c.width, 0));
        SCOPED_TRACE(c.width);
        EXPECT_EQ(grid->columns(), c.columns);
        EXPECT_FLOAT_EQ(grid->horizontalOutset(), c.outset);
        EXPECT_DOUBLE_EQ(grid->cellSize().width, c.cellWidth);
        EXPECT_DOUBLE_EQ(grid->cellSize().height, c.cellHeight);
        EXPECT_FLOAT_EQ(grid->leftGutter(), c.gutter);
    }
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("PeopleThumbnailSize"_ns);
}

TEST(PeopleGridLayoutTest, NoNumberWidthKeepsOneColumnAndAFiniteCell) {
    auto grid = makeRef<KRPeopleView>(NSZeroRect);
    for (float w : {std::numeric_limits<float>::quiet_NaN(), -5.0f, std::numeric_limits<float>::infinity(), 1e9f}) {
        grid->calculateLayout(NSMakeRect(0, 0, w, 0));
        EXPECT_GE(grid->columns(), 1);
        EXPECT_TRUE(std::isfinite(grid->cellSize().width));
        EXPECT_GE(grid->cellSize().width, 1);
    }
}

TEST(PeopleGridLayoutTest, PhotoDragAndNameRectanglesOfTheFirstTile) {
    auto grid = makeRef<KRPeopleView>(NSZeroRect);
    grid->calculateLayout(NSMakeRect(0, 0, 500, 0));
    const NSRect cell = grid->cellRectForIndex(0);
    EXPECT_TRUE(NSEqualRects(cell, NSMakeRect(10, 0, 240, 176)));
    EXPECT_TRUE(NSEqualRects(grid->photoRectFromCellRect(cell), NSMakeRect(66, 26, 128, 102)));
    // Grown by 10 on the left, top and right and by 33 at the bottom.
    EXPECT_TRUE(NSEqualRects(grid->dragHitRectFromCellRect(cell), NSMakeRect(56, 16, 148, 145)));
    const NSRect name = grid->metaRectForCell(nullptr, 0, cell, 1);
    EXPECT_DOUBLE_EQ(name.origin.x, 66);
    EXPECT_DOUBLE_EQ(name.origin.y, 129);  // under the photo, one point down
    EXPECT_DOUBLE_EQ(name.size.width, 128);
    // The second tile of the row.
    EXPECT_TRUE(NSEqualRects(grid->photoRectFromCellRect(grid->cellRectForIndex(1)), NSMakeRect(306, 26, 128, 102)));
}

// The names under the tiles are set in the strings file's "LucidaGrande" 12,
// centred, opaque black; the name rect is as tall as a line of that style.
TEST(PeopleGridLayoutTest, NamesUseTheLocalizedCentredBlackStyle) {
    setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
    auto grid = makeRef<KRPeopleView>(NSZeroRect);
    Ref<NSDictionary> style = grid->centerTextAttributes();
    ASSERT_TRUE(style);
    auto *font = kr_cast<NSFont>(style->objectForKey(id(NSFontAttributeName.str())).get());
    ASSERT_TRUE(font);
    EXPECT_EQ(utf8(font->fontName()), "LucidaGrande");
    EXPECT_DOUBLE_EQ(font->pointSize(), 12);
    auto *paragraph = kr_cast<NSParagraphStyle>(style->objectForKey(id(NSParagraphStyleAttributeName.str())).get());
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->alignment(), NSCenterTextAlignment);
    auto *color = kr_cast<NSColor>(style->objectForKey(id(NSForegroundColorAttributeName.str())).get());
    ASSERT_TRUE(color);
    EXPECT_DOUBLE_EQ(color->whiteComponent(), 0);
    EXPECT_DOUBLE_EQ(color->alphaComponent(), 1);
    grid->calculateLayout(NSMakeRect(0, 0, 500, 0));
    const NSRect cell = grid->cellRectForIndex(0);
    const NSSize line = NSAttributedString::attributedStringWithString("Qy"_ns, style)->size();
    EXPECT_DOUBLE_EQ(grid->metaRectForCell(nullptr, 0, cell, 1).size.height, line.height);
}

TEST(PeopleGridLayoutTest, TheInfoButtonSitsInsideTheFramesBottomRightCorner) {
    auto grid = makeRef<KRPeopleView>(NSZeroRect);
    grid->calculateLayout(NSMakeRect(0, 0, 500, 0));
    const NSRect info = grid->flipInfoRectForCellRect(grid->cellRectForIndex(0));
    // The frame around the photo: (46, 5) to (214, 171); the button's right
    // edge 23 and bottom edge 22 inside it.
    EXPECT_DOUBLE_EQ(NSMaxX(info), 214 - 23);
    EXPECT_DOUBLE_EQ(NSMaxY(info), 171 - 22);
}

// ---- Drawing pieces

TEST(PeopleGridDrawingTest, CountBadgesGoByTheDigitsOfTheCount) {
    const std::pair<int64_t, const char *> cases[] = {
        {1, "countBadge1&2"}, {7, "countBadge1&2"}, {99, "countBadge1&2"}, {100, "countBadge3"},
        {999, "countBadge3"}, {1000, "countBadge4"}, {9999, "countBadge4"}, {12345, "countBadge5"},
        {0, "countBadge5"}, {-3, "countBadge5"}, {INT64_MAX, "countBadge5"},
    };
    for (auto [count, name] : cases) EXPECT_STREQ(KRPeopleCountBadgeName(count), name) << count;
}

using Canvas = peopletest::FlippedCanvas<300, 200>;

TEST(PeopleGridDrawingTest, TheCountBadgeSitsInsideThePhotosBottomRightCornerAtThreeQuarters) {
    setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
    auto grid = makeRef<KRPeopleView>(NSMakeRect(0, 0, 300, 200));
    Canvas canvas;
    // Photo (66, 26, 128, 102): the 24 x 20 badge spans x 165..189, y 103..123.
    grid->_drawBadgeImageForCount(7, NSMakeRect(66, 26, 128, 102));
    // The art's red (0.80, 0.10, 0.08) at 0.75 on a clear canvas, premultiplied.
    canvas.expectColour(168, 113, 153, 19, 15);
    canvas.expectColour(163, 113, 0, 0, 0);   // left of it
    canvas.expectColour(177, 126, 0, 0, 0);   // below it
    canvas.expectColour(177, 100, 0, 0, 0);   // above it
}

TEST(PeopleGridDrawingTest, TheBoardIsTiledWithTheCork) {
    setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
    auto grid = makeRef<KRPeopleView>(NSMakeRect(0, 0, 300, 200));
    Canvas canvas;
    grid->drawBackgroundInRect(NSMakeRect(0, 0, 100, 100));
    canvas.expectColour(5, 5, 158, 115, 69);    // (0.62, 0.45, 0.27)
    canvas.expectColour(95, 70, 158, 115, 69);  // the second tile across
    canvas.expectColour(150, 150, 0, 0, 0);     // outside the rect
}

TEST(PeopleGridDrawingTest, AFaceCutFromTheThumbnailFillsTheTileAndKeepsToItsRightEdge) {
    const NSRect d = NSMakeRect(20, 21, 128, 102);
    // Wider than high: W = 128 / 0.25 = 512, H = 512 / (4/3) = 384,
    // X = 40 - 0.5 x 512, Y = 42 - 0.25 x 384.
    NSRect t = KRPeopleFaceCutRect(d, CGRectMake(0.5, 0.25, 0.25, 0.2), 4.0f / 3, 20, 21);
    EXPECT_NEAR(t.origin.x, -216, 1e-3);
    EXPECT_NEAR(t.origin.y, -54, 1e-3);
    EXPECT_NEAR(t.size.width, 512, 1e-3);
    EXPECT_NEAR(t.size.height, 384, 1e-3);
    // A face at the right: the image would end at 142.4, left of D's 148.
    t = KRPeopleFaceCutRect(d, CGRectMake(0.8, 0.25, 0.25, 0.2), 4.0f / 3, 20, 21);
    EXPECT_NEAR(t.origin.x, 148 - 512, 1e-3);
    // Higher than wide: H = 102 / 0.5 = 204, W = 0.75 x 204 = 153.
    t = KRPeopleFaceCutRect(d, CGRectMake(0.1, 0.1, 0.2, 0.5), 0.75f, 20, 21);
    EXPECT_NEAR(t.size.height, 204, 1e-3);
    EXPECT_NEAR(t.size.width, 153, 1e-3);
    // Unusable rectangles and ratios draw into D itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (CGRect p : {CGRectMake(0.2, 0.2, 0, 0.2), CGRectMake(0.2, 0.2, 0.2, 0), CGRectMake(nan, 0, 0.2, 0.2)})
        EXPECT_TRUE(NSEqualRects(KRPeopleFaceCutRect(d, p, 1.5f, 20, 21), d));
    EXPECT_TRUE(NSEqualRects(KRPeopleFaceCutRect(d, CGRectMake(0.2, 0.2, 0.2, 0.2), nan, 20, 21), d));
    EXPECT_TRUE(NSEqualRects(KRPeopleFaceCutRect(d, CGRectMake(0.2, 0.2, 0.2, 0.2), 0, 20, 21), d));
}

TEST(PeopleGridNamingTest, TypedTextEndsAtALineBreakAndAfter150UnitsOnACharacterBoundary) {
    EXPECT_EQ(KRPeopleCleanTypedText("Ann\nLee"_ns)->UTF8String(), std::string("Ann"));
    EXPECT_EQ(KRPeopleCleanTypedText("Ann\rLee\nX"_ns)->UTF8String(), std::string("Ann"));
    EXPECT_EQ(KRPeopleCleanTypedText(ns(std::string(200, 'b')))->length(), 150u);
    std::string split(149, 'a');
    split += "\xF0\x9F\x98\x80";  // one character of two UTF-16 units at 150 and 151
    EXPECT_EQ(KRPeopleCleanTypedText(ns(split))->UTF8String(), std::string(149, 'a'));
    EXPECT_FALSE(KRPeopleCleanTypedText(nullptr));
}

// ---- Over a library

namespace {

using peopletest::PeopleAlbumServices;

}  // namespace

class PeopleGridLibraryTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
        NSApplication::sharedApplication();
        FaceDetectionInstall();
        openLibrary(8);
        if (HasFatalFailure()) return;
        ImageDBFaceDetector *faces = FaceDetectorOfStore(db);
        ASSERT_TRUE(faces && faces->detector());
        store = faces->detector();
        std::array<int32_t, 4> persons{};
        ASSERT_NO_FATAL_FAILURE(peopletest::makeFourPersons(store, &persons));
        ann = persons[0];
        bob = persons[1];
        name(ann, "Ann");
        name(bob, "Bob");
        faceDB = peopletest::findFaceDB(root.path);
        ASSERT_FALSE(faceDB.empty());
        people = mgr->peopleAlbum();
        ASSERT_TRUE(people);
        services.album = people;
        KRApplicationServices::setShared(&services);

        window = makeRef<NSWindow>(NSMakeRect(100, 100, 500, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 500, 400));
        grid = makeRef<TestPeopleView>();
        scroll->setDocumentView(grid);
        window->setContentView(scroll);
        grid->activate();
        grid->relayout(true);
    }
    void TearDown() override {
        if (window && window->undoManager()) window->undoManager()->removeAllActions();
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        KRApplicationServices::setShared(nullptr);
        AlbumSampleLibraryTest::TearDown();
        DBSetFaceDetectorFactory(nullptr);
        KRFaceServices::setShared(nullptr);
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    }
    void name(int32_t key, const char *text) { peopletest::namePerson(store, key, text); }
    // Names with their face counts, by name, as face.db holds them.
    std::string named() const {
        return pythonRows(faceDB, "select n.name, count(d.face_key) from face_name n left join detected_face d on "
                                  "d.face_key = n.face_key where n.name is not null and n.name != '' "
                                  "group by n.face_key order by n.name");
    }
    // The cell of the person on the fixture's grid, or on another board.
    int cellOf(const char *who, KRPeopleView *board = nullptr) {
        KRPeopleView *on = board ? board : grid.get();
        for (int i = 0; i < on->cellCount(); ++i) {
            bool untitled = false;
            if (on->metaStringForCell(on->cellAtIndex(i), 1, false, false, false, &untitled)->UTF8String() ==
                std::string(who))
                return i;
        }
        return -1;
    }
    NSUndoManager *undo() { return window->undoManager(); }
    // The album's photos once it has filtered, by key.
    std::vector<Key> filteredPhotos(FilterAlbum *album) {
        db->beginWriteTransaction();
        album->_forceFilterScheduling();
        db->endTransaction();
        db->beginTransaction();
        std::vector<Key> keys = album->photoKeys();
        db->endTransaction();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    std::string annAndBobInManualOrder() const {
        return pythonRows(faceDB, "select name from face_name where name in ('Ann', 'Bob') order by manual_order");
    }

    PeopleAlbumServices services;
    NewFaceDetector *store = nullptr;
    int32_t ann = 0, bob = 0;
    std::string faceDB;
    Album *people = nullptr;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<TestPeopleView> grid;
};

namespace {

// The library window over the people grid's library.
struct PeopleLibraryWindow : pvtest::FakeArchiveHost, ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return this; }
    AlbumMgr *albumMgr() override { return albums; }
    NSView *peopleView() override { return people; }
    Album *currentAlbum() override { return current; }
    AlbumMgr *albums = nullptr;
    NSView *people = nullptr;
    Album *current = nullptr;
};

}  // namespace

TEST_F(PeopleGridLibraryTest, NamedPersonsBecomeCellsCountingTheirFacesWithPhotosByDate) {
    ASSERT_EQ(named(), "Ann,4|Bob,2");
    ASSERT_EQ(grid->cellCount(), 2) << "the unnamed persons of photos 7 and 8 have no tile";
    const int a = cellOf("Ann"), b = cellOf("Bob");
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    const CellData *cellA = grid->cellAtIndex(a);
    EXPECT_EQ(cellA->count, 4);
    EXPECT_EQ(cellA->key, uint32_t(a));
    ASSERT_TRUE(cellA->photos);
    EXPECT_EQ(cellA->photos->count(), 4);
    for (int32_t i = 1; i < cellA->photos->count(); ++i)
        EXPECT_LE(cellA->photos->photoAtIndex(i - 1)->photoDate(), cellA->photos->photoAtIndex(i)->photoDate());
    EXPECT_EQ(grid->cellAtIndex(b)->count, 2);
    EXPECT_EQ(grid->faceKeyForCellKey(uint32_t(a)), ann);
    EXPECT_EQ(grid->firstCellKey(), uint32_t(grid->faceKeyForCellKey(0)));
    EXPECT_FALSE(grid->stickyView() && grid->stickyView()->superview()) << "no note over a board with people";
}

TEST_F(PeopleGridLibraryTest, APhotoWithTwoFacesOfOnePersonStandsOnceInItsCell) {
    int32_t faceKey = 0, faceIndex = -1;
    store->createUserFaceWithPercentageRect(CGRectMake(0.6, 0.2, 0.3, 0.3), CGSizeMake(640, 480), 2, &faceKey,
                                            &faceIndex);
    ASSERT_EQ(faceIndex, 2);
    store->updateFaceCorrelationFaceKey(ann, 2, faceIndex);
    ASSERT_EQ(named(), "Ann,5|Bob,2");
    grid->rebuildCellDataVector(grid->frame());
    const CellData *cell = grid->cellAtIndex(cellOf("Ann"));
    ASSERT_TRUE(cell && cell->photos);
    EXPECT_EQ(cell->count, 5) << "five faces";
    std::vector<uint32_t> keys;
    for (int32_t i = 0; i < cell->photos->count(); ++i) keys.push_back(cell->photos->photoAtIndex(i)->key());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uint32_t>{1, 2, 3, 4})) << "on four photos, photo 2 once";
}

TEST_F(PeopleGridLibraryTest, ARebuildKeepsTheSelectedPeopleInCellOrder) {
    struct Case {
        std::vector<int> select;  // cells, in the order clicked
        std::vector<uint32_t> kept;
    } cases[] = {{{}, {}}, {{1}, {1}}, {{1, 0}, {0, 1}}, {{0, 1}, {0, 1}}};
    for (const Case &c : cases) {
        grid->selectNone();
        for (size_t i = 0; i < c.select.size(); ++i) grid->selectCell(grid->cellAtIndex(c.select[i]), i == 0, false);
        grid->rebuildCellDataVector(grid->frame());
        EXPECT_EQ(grid->selection(), c.kept) << c.select.size() << " selected";
        for (int i = 0; i < grid->cellCount(); ++i)
            EXPECT_EQ(grid->cellAtIndex(i)->selected, std::count(c.kept.begin(), c.kept.end(), uint32_t(i)) == 1);
    }
}

TEST_F(PeopleGridLibraryTest, TheMergeCommandWantsTwoSelectedPeople) {
    auto item = makeRef<NSMenuItem>("Merge"_ns, SEL("mergePeople:"), ""_ns);
    grid->selectCell(grid->cellAtIndex(0), true, false);
    EXPECT_FALSE(grid->validateMenuItem(item.get()));
    grid->selectCell(grid->cellAtIndex(1), false, true);
    EXPECT_TRUE(grid->validateMenuItem(item.get()));
}

// Every command but merging is the container grid's: editing wants a
// selection, the events' commands and pasting are off, hiding and flagging
// want the magnifier.
TEST_F(PeopleGridLibraryTest, CommandsOtherThanMergingAreValidatedAsOnTheContainerGrid) {
    struct Case {
        const char *action;
        bool withNone, withOne;
    };
    const Case cases[] = {
        {"allowEditOrReview:", false, true},
        {"splitEventAction:", false, false},
        {"mergeEventAction:", false, false},
        {"paste:", false, false},
        {"hideUserHiddenPhotos:", false, false},
        {"addSelectedPhotosToShelf:", false, false},
        {"selectNone:", false, true},
        {"selectAll:", true, true},
        {"noSuchCommand:", false, false},
    };
    for (const Case &c : cases) {
        auto item = makeRef<NSMenuItem>(""_ns, SEL(c.action), ""_ns);
        grid->selectNone();
        EXPECT_EQ(grid->validateMenuItem(item.get()), c.withNone) << c.action << " with nothing selected";
        grid->selectCell(grid->cellAtIndex(0), true, false);
        EXPECT_EQ(grid->validateMenuItem(item.get()), c.withOne) << c.action << " with one selected";
    }
}

// The third text of a tile is the date range of the person's photos: Ann's
// are photos 1-4 of the sample library, dated 1 to 4 June 2007, Bob's 5 and
// 6 (5 and 6 June).
TEST_F(PeopleGridLibraryTest, TheThirdTextIsTheDateRangeOfThePersonsPhotos) {
    auto text = [&](const char *who, bool shortFormat) {
        const int i = cellOf(who);
        return utf8(grid->metaStringForCell(grid->cellAtIndex(i), 3, shortFormat, false, false, nullptr));
    };
    EXPECT_EQ(text("Ann", false), "Jun 1, 2007 - Jun 4, 2007");
    EXPECT_EQ(text("Bob", false), "Jun 5, 2007 - Jun 6, 2007");
    EXPECT_EQ(utf8(grid->metaStringForCell(nullptr, 3, false, false, false, nullptr)), "");
}

// Whatever album the window shows, the grid shows the people album of its
// library and the persons in that album's order (by name, descending).
TEST_F(PeopleGridLibraryTest, TheGridShowsThePeopleAlbumOfTheCurrentAlbumsLibrary) {
    people->sortBy(4, 1, 0, false);
    for (Album *current : {static_cast<Album *>(mgr->eventsAlbum()), static_cast<Album *>(mgr->archiveAlbum()),
                           people}) {
        services.album = current;
        grid->relayout(true);
        ASSERT_TRUE(grid->album());
        EXPECT_EQ(dynamic_cast<Album *>(grid->album())->key(), kKRPeopleAlbumKey);
        EXPECT_EQ(cellOf("Bob"), 0);
        EXPECT_EQ(cellOf("Ann"), 1);
    }
    services.album = nullptr;
    grid->relayout(true);
    EXPECT_EQ(grid->album(), nullptr) << "no current album, nothing shown";
    EXPECT_EQ(grid->cellCount(), 0);
    PeopleLibraryWindow window;
    window.albums = mgr;
    ArchiveControllerSetApplication(&window);
    EXPECT_EQ(grid->defaultAlbum(), static_cast<AlbumInterface *>(people));
    ArchiveControllerSetApplication(nullptr);
    EXPECT_EQ(grid->defaultAlbum(), nullptr);
}

TEST_F(PeopleGridLibraryTest, RenamingAPersonIsUndoneAndRedone) {
    const int b = cellOf("Bob");
    grid->beginEditingCell(b, 1);
    grid->completionMenuStoreValue("Robert\nSmith"_ns, "Bob"_ns, -1, nullptr);
    EXPECT_EQ(named(), "Ann,4|Robert,2");
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string("Rename Person"));
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
    undo()->redo();
    EXPECT_EQ(named(), "Ann,4|Robert,2");
    // The same text again stores nothing.
    grid->completionMenuStoreValue("Bob"_ns, "Bob"_ns, -1, nullptr);
    EXPECT_EQ(named(), "Ann,4|Robert,2");
}

// Each field alone: the face store keeps the new text, the undo names the
// change as the strings file does and puts the old text back (an empty
// field's text is "": a nil text leaves a field as it is).
TEST_F(PeopleGridLibraryTest, EachNameFieldIsChangedAloneAndUndone) {
    using Rename = void (KRPeopleView::*)(int32_t, const Ref<NSString> &, const Ref<NSString> &, NSUndoManager *);
    const struct {
        Rename rename;
        const char *column, *action;
        Ref<NSString> from;
    } cases[] = {
        {&KRPeopleView::renamePersonName, "name", "Rename Person", "Bob"_ns},
        {&KRPeopleView::renamePersonEmail, "email", "Change E-mail", ""_ns},
        {&KRPeopleView::renameFullName, "full_name", "Rename Person", ""_ns},
    };
    const std::string query = "select ifnull(name, ''), ifnull(email, ''), ifnull(full_name, '') from face_name where face_key = " +
                              std::to_string(bob);
    const std::string before = pythonRows(faceDB, query);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        (grid.get()->*c.rename)(bob, c.from, "Rob"_ns, undo());
        const std::string after =
            pythonRows(faceDB, "select " + std::string(c.column) + " from face_name where face_key = " + std::to_string(bob));
        EXPECT_EQ(after, "Rob");
        EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string(c.action));
        undo()->undo();
        EXPECT_EQ(pythonRows(faceDB, query), before);
    }
}

TEST_F(PeopleGridLibraryTest, TypingAnotherPersonsNameInAnotherCaseMergesIntoThatPersonWithUndo) {
    const int b = cellOf("Bob");
    grid->beginEditingCell(b, 1);
    Ref<NSMutableArray> rows = grid->completionsForString("anna"_ns);
    // No person's name begins with "anna": only a rename.
    grid->completionMenuStoreValue("anna"_ns, "Bob"_ns, -1, rows.get());
    EXPECT_EQ(named(), "Ann,4|anna,2");
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");

    grid->relayout(true);
    grid->beginEditingCell(cellOf("Bob"), 1);
    rows = grid->completionsForString("ann"_ns);
    ASSERT_TRUE(rows && rows->count() > 0);
    grid->completionMenuStoreValue("ann"_ns, "Bob"_ns, -1, rows.get());
    EXPECT_EQ(named(), "Ann,6");
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string("Merge Faces"));
    undo()->undo();  // the merge
    EXPECT_EQ(named(), "Ann,4|ann,2");
    undo()->undo();  // the rename
    EXPECT_EQ(named(), "Ann,4|Bob,2");
    undo()->redo();
    undo()->redo();
    EXPECT_EQ(named(), "Ann,6");
}

TEST_F(PeopleGridLibraryTest, TypingAPersonsOwnNameInAnotherCaseOnlyRenamesIt) {
    grid->beginEditingCell(cellOf("Ann"), 1);
    Ref<NSMutableArray> rows = grid->completionsForString("ANN"_ns);
    grid->completionMenuStoreValue("ANN"_ns, "Ann"_ns, 0, rows.get());
    EXPECT_EQ(named(), "ANN,4|Bob,2") << "never merged into itself";
}

TEST_F(PeopleGridLibraryTest, MergingTheSelectionFoldsEveryOtherIntoTheFirstAndUndoes) {
    const int a = cellOf("Ann"), b = cellOf("Bob");
    grid->selectCell(grid->cellAtIndex(b), true, false);
    grid->selectCell(grid->cellAtIndex(a), false, true);
    grid->mergePeople(nullptr);
    EXPECT_EQ(named(), "Bob,6");
    EXPECT_EQ(grid->cellCount(), 1);
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
    EXPECT_EQ(grid->cellCount(), 2);
    undo()->redo();
    EXPECT_EQ(named(), "Bob,6");
}

TEST_F(PeopleGridLibraryTest, ATileDroppedOnItsOwnPhotoDoesNothing) {
    const int a = cellOf("Ann");
    const NSRect photo = grid->photoRectFromCellRect(grid->cellRectForIndex(a));
    grid->setDragTargets(a, NSMakePoint(NSMidX(photo), NSMidY(photo)), -1);
    EXPECT_FALSE(grid->performPeopleDrop(KeyMgr::keyMgrWithKey(Key(ann))));
    EXPECT_FALSE(undo()->canUndo());
    // Dropped beside the photo: nothing either.
    grid->setDragTargets(a, NSMakePoint(photo.origin.x - 5, NSMidY(photo)), -1);
    EXPECT_FALSE(grid->performPeopleDrop(KeyMgr::keyMgrWithKey(Key(bob))));
    EXPECT_EQ(named(), "Ann,4|Bob,2");
    // On it: Bob joins Ann.
    grid->setDragTargets(a, NSMakePoint(NSMidX(photo), NSMidY(photo)), -1);
    EXPECT_TRUE(grid->performPeopleDrop(KeyMgr::keyMgrWithKey(Key(bob))));
    EXPECT_EQ(named(), "Ann,6");
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
}

TEST_F(PeopleGridLibraryTest, TheXKeyOverATileMakesItsFaceAPersonOfItsOwnWithUndo) {
    const int a = cellOf("Ann");
    grid->hover(a);
    grid->setCurrentIndex(a, 0);
    Ref<NSEvent> x = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, NSShiftKeyMask, 0, 0, nullptr, "X"_ns, "x"_ns,
                                               false, 7);
    grid->keyDown(x.get());
    EXPECT_EQ(named(), "Ann,4|Bob,2") << "shift-x goes to the grid's own keys";
    x = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, 0, 0, nullptr, "x"_ns, "x"_ns, false, 7);
    grid->keyDown(x.get());
    EXPECT_EQ(named(), "Ann,3|Bob,2");
    EXPECT_EQ(grid->cellAtIndex(cellOf("Ann"))->count, 3);
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
    undo()->redo();
    EXPECT_EQ(named(), "Ann,3|Bob,2");
}

TEST_F(PeopleGridLibraryTest, RemovingNamesOfTheSelectionWithoutAskingIsOneUndoStep) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "DontAskAboutUnnameSelectedPeople"_ns);
    grid->selectAll();
    grid->unnameSelectedPeople();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontAskAboutUnnameSelectedPeople"_ns);
    EXPECT_EQ(named(), "");
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string("Remove Names"));
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
    EXPECT_FALSE(undo()->canUndo());
    undo()->redo();
    EXPECT_EQ(named(), "");
}

TEST_F(PeopleGridLibraryTest, TheConfirmationRemovesNamesOnlyOnOKAndKeepsTheDontAskChoice) {
    grid->selectAll();
    struct Case {
        NSInteger returnCode;
        bool option;
        const char *namedAfter;
        bool dontAskStored;
    };
    const Case cases[] = {{0, true, "Ann,4|Bob,2", false}, {2, false, "Ann,4|Bob,2", false}, {1, true, "", true}};
    for (const Case &c : cases) {
        grid->_unnameSelectedConfirmSheetEnded(c.returnCode, c.option);
        EXPECT_EQ(named(), c.namedAfter) << c.returnCode;
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("DontAskAboutUnnameSelectedPeople"_ns) != nullptr,
                  c.dontAskStored)
            << c.returnCode;
    }
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutUnnameSelectedPeople"_ns));
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontAskAboutUnnameSelectedPeople"_ns);
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
}

TEST_F(PeopleGridLibraryTest, MovingAPersonWhileSortedByNameSwitchesToManualOrderInFaceDB) {
    people->sortBy(4, 0, 0, false);
    grid->relayout(true);
    ASSERT_EQ(cellOf("Ann"), 0);
    grid->movePeopleWithKeys(KeyMgr::keyMgrWithKey(Key(bob)).get(), 0);
    EXPECT_EQ(people->sortOrder(), 0);
    EXPECT_EQ(pythonRows(faceDB, "select name from face_name where name in ('Ann', 'Bob') order by manual_order"),
              "Bob|Ann");
}

TEST_F(PeopleGridLibraryTest, TheDetailAlbumIsNamedForOneOrSeveralPeople) {
    bool plural = true;
    Ref<NSString> special;
    EXPECT_EQ(grid->smartAlbumNameForCellKeys({uint32_t(cellOf("Ann"))}, &plural, &special)->UTF8String(),
              std::string("Person"));
    EXPECT_FALSE(plural);
    ASSERT_TRUE(special);
    EXPECT_EQ(special->UTF8String(), std::string("Ann"));
    EXPECT_EQ(grid->smartAlbumNameForCellKeys({0, 1}, &plural, &special)->UTF8String(), std::string("People"));
    EXPECT_TRUE(plural);
    EXPECT_FALSE(special);
}

TEST_F(PeopleGridLibraryTest, AFreedGridTakesItsUndoStepsWithIt) {
    grid->beginEditingCell(cellOf("Bob"), 1);
    grid->completionMenuStoreValue("Robert"_ns, "Bob"_ns, -1, nullptr);
    ASSERT_TRUE(undo()->canUndo());
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    EXPECT_FALSE(undo()->canUndo());
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Robert,2");
}

TEST_F(PeopleGridLibraryTest, DraggedPeopleCarryTheirPhotosKeysEntriesPathsAndFaceKeys) {
    grid->selectCell(grid->cellAtIndex(cellOf("Ann")), true, false);
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    grid->fillPasteboardWithSelection(board.get());
    auto *paths = kr_cast<NSArray>(board->propertyListForType(NSFilenamesPboardType.str()).get());
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->count(), 4u) << "one file for each of Ann's four photos";
    auto *entries = kr_cast<NSDictionary>(board->propertyListForType("ImageDataListPboardType"_ns).get());
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->count(), 4u);
    for (Key photo = 1; photo <= 4; ++photo)
        EXPECT_TRUE(entries->objectForKey(id(NSString::stringWithFormat("%u", unsigned(photo))))) << photo;
    auto people = Ref<KeyMgr>(kr_cast<KeyMgr>(NSUnarchiver::unarchiveObjectWithData(
                                                  board->dataForType("PeopleKeyMgrPboardType"_ns))
                                                  .get()));
    ASSERT_TRUE(people);
    ASSERT_EQ(people->count(), 1u);
    EXPECT_EQ(int32_t(people->keyAtIndex(0)), ann);
    auto photos = Ref<KeyMgr>(
        kr_cast<KeyMgr>(NSUnarchiver::unarchiveObjectWithData(board->dataForType("KeyMgrPboardType"_ns)).get()));
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->count(), 4u);
}

TEST_F(PeopleGridLibraryTest, TheSelectionListsEachPersonWithOnePhotoAndAllItsFaces) {
    grid->selectCell(grid->cellAtIndex(cellOf("Bob")), true, false);
    std::unique_ptr<KRSelectionList> list(grid->selectionListForCurrentSelection());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->selectableAtIndex(0)->selectableKind(), kKRSelectablePhoto);
    auto *person = dynamic_cast<KRPersonSelectable *>(list->selectableAtIndex(1));
    ASSERT_TRUE(person);
    EXPECT_EQ(person->personKey(), bob);
    EXPECT_EQ(utf8(person->personName()), "Bob");
    EXPECT_EQ(person->count(), 2);
}

TEST_F(PeopleGridLibraryTest, ChoosingAnAddressBookEntryMakesAPersonOfItAndMergesTheEditedOneIntoIt) {
    grid->beginEditingCell(cellOf("Bob"), 1);
    auto entry = makeRef<PersonCompletionItem>();
    entry->initWithAddressBookName("Robert Roe"_ns, "rob@example.org"_ns);
    Ref<NSMutableArray> rows = NSMutableArray::array();
    rows->addObject(id(entry));
    grid->completionMenuStoreValue("Robert Roe"_ns, "Bob"_ns, 0, rows.get());
    EXPECT_EQ(named(), "Ann,4|Robert Roe,2");
    EXPECT_EQ(pythonRows(faceDB, "select email from face_name where name = 'Robert Roe'"), "rob@example.org");
    EXPECT_EQ(pythonRows(faceDB, "select count(*) from face_name where face_key = " + std::to_string(bob)), "0")
        << "the edited person went into the new one";
    undo()->undo();
    undo()->undo();
    EXPECT_EQ(pythonRows(faceDB, "select count(d.face_key) from face_name n join detected_face d on "
                                 "d.face_key = n.face_key where n.name = 'Bob'"),
              "2");
}

TEST_F(PeopleGridLibraryTest, AFaceStoreAnnouncementOfThisLibraryRebuildsTheTiles) {
    name(bob, "Robert");
    EXPECT_NE(cellOf("Bob"), -1) << "the tiles keep the model of the last rebuild";
    grid->faceDataChanged(nullptr, NSIndexSet::indexSetWithIndex(5), nullptr);
    EXPECT_NE(cellOf("Bob"), -1) << "another library's announcement changes nothing";
    grid->faceDataChanged(db, nullptr, NSIndexSet::indexSetWithIndex(NSUInteger(bob)));
    EXPECT_EQ(cellOf("Bob"), -1);
    EXPECT_NE(cellOf("Robert"), -1);
}

TEST_F(PeopleGridLibraryTest, AnEmptyBoardShowsTheStickyNoteCentredUntilSomeoneIsNamed) {
    name(ann, "");
    name(bob, "");
    grid->relayout(true);
    ASSERT_EQ(grid->cellCount(), 0);
    NSView *note = grid->stickyView();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->superview(), static_cast<NSView *>(grid.get()));
    const NSRect b = grid->bounds(), f = note->frame();
    EXPECT_DOUBLE_EQ(f.origin.x, std::floor(NSMidX(b) - f.size.width / 2));
    EXPECT_DOUBLE_EQ(f.origin.y, std::floor(NSMidY(b) - f.size.height / 2));
    // The note's text is black, the button's title white.
    ASSERT_TRUE(note->layer());
    Ref<NSArray> texts = note->layer()->sublayers();
    ASSERT_TRUE(texts && texts->count() == 2);
    for (NSUInteger i = 0; i < 2; ++i) {
        auto *text = kr_cast<CATextLayer>(texts->objectAtIndex(i).get());
        ASSERT_TRUE(text && text->foregroundColor());
        CGColorRef color = text->foregroundColor();
        const CGFloat *c = CGColorGetComponents(color);
        const size_t n = CGColorGetNumberOfComponents(color);
        const CGFloat expected = i == 0 ? 0 : 1;
        for (size_t k = 0; k + 1 < n; ++k) EXPECT_DOUBLE_EQ(c[k], expected) << i << " component " << k;
        EXPECT_DOUBLE_EQ(c[n - 1], 1) << i << " alpha";
    }
    name(ann, "Ann");
    grid->relayout(true);
    EXPECT_EQ(grid->cellCount(), 1);
    EXPECT_FALSE(note->superview());
}

// The sticky note's button title casts a black shadow 2 points down with a
// blur of 3 at full opacity; the note's own text casts none. Drawn, the band
// under the white title is darker than the same note drawn without it.
TEST_F(PeopleGridLibraryTest, TheStickyNotesButtonTitleCastsABlackShadowTwoPointsDown) {
    name(ann, "");
    name(bob, "");
    grid->relayout(true);
    ASSERT_TRUE(grid->stickyView() && grid->stickyView()->layer());
    CALayer *note = grid->stickyView()->layer();
    Ref<NSArray> texts = note->sublayers();
    ASSERT_TRUE(texts && texts->count() == 2);
    auto *text = kr_cast<CATextLayer>(texts->objectAtIndex(0).get());
    auto *button = kr_cast<CATextLayer>(texts->objectAtIndex(1).get());
    ASSERT_TRUE(text && button);
    EXPECT_EQ(text->shadowOpacity(), 0);
    EXPECT_EQ(button->shadowOpacity(), 1);
    EXPECT_EQ(button->shadowRadius(), 3);
    EXPECT_EQ(button->shadowOffset().width, 0);
    EXPECT_EQ(button->shadowOffset().height, -2);
    const CGFloat *c = CGColorGetComponents(button->shadowColor());
    const size_t n = CGColorGetNumberOfComponents(button->shadowColor());
    for (size_t k = 0; k + 1 < n; ++k) EXPECT_EQ(c[k], 0) << "component " << k;
    EXPECT_EQ(c[n - 1], 1) << "alpha";

    // The button layer's frame grown by 6 points, in the note view's pixels
    // (y up): its darkness with the shadow and without.
    const NSRect area = grid->stickyView()->bounds();
    const CGRect f = CGRectIntersection(CGRectInset(button->frame(), -6, -6), area);
    const size_t w = size_t(area.size.width), h = size_t(area.size.height);
    auto darkness = [&] {
        std::vector<uint32_t> px(w * h, 0xffffffffu);
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        CGContextRef canvas = CGBitmapContextCreate(px.data(), w, h, 8, w * 4, rgb,
                                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
        note->renderInContext(canvas);
        CGContextRelease(canvas);
        long sum = 0;
        for (size_t y = size_t(f.origin.y); y < size_t(CGRectGetMaxY(f)) && y < h; ++y)
            for (size_t x = size_t(f.origin.x); x < size_t(CGRectGetMaxX(f)) && x < w; ++x)
                sum += 255 - long((px[(h - 1 - y) * w + x] >> 8) & 0xff);
        return sum;
    };
    const long shadowed = darkness();
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    button->setShadowOpacity(0);
    CATransaction::commit();
    EXPECT_GT(shadowed, darkness() + 255 * 20) << "at least twenty pixels' worth darker";
}

// Injected events on the virtual screen: the pointer comes to rest over
// Ann's tile and x is typed; the face under the pointer leaves Ann.
TEST_F(PeopleGridLibraryTest, TypingXWithThePointerOverATileTakesThatFaceAway) {
    window->setAcceptsMouseMovedEvents(true);
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(grid.get());
    KRVirtualScreen *screen = KRVirtualScreen::current();
    ASSERT_TRUE(screen);
    const NSRect photo = grid->photoRectFromCellRect(grid->cellRectForIndex(cellOf("Ann")));
    const NSRect inWindow = grid->convertRectToView(photo, nullptr);
    const NSPoint over = window->convertBaseToScreen(NSMakePoint(NSMidX(inWindow), NSMidY(inWindow)));
    screen->mouseMove(NSMakePoint(over.x - 20, over.y));
    screen->mouseMove(over);
    KRVirtualScreen::drain();
    ASSERT_EQ(grid->lastHoverIndex(), cellOf("Ann"));
    screen->key("x");
    KRVirtualScreen::drain();
    EXPECT_EQ(named(), "Ann,3|Bob,2");
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
}

namespace {

// The albums' person conditions answered by the library's face store. The
// program installs its own source, which this folder cannot link: the
// people mode's install tests of the program open persons through it on an
// upgraded library.
class StoreFaceSource : public AlbumFaceSource {
public:
    std::optional<KeySet> photoKeysForFaceKeys(ImageDB *db, const Ref<KeyMgr> &faceKeys) override {
        ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
        if (!faces || !faces->detector()) return std::nullopt;
        std::unique_ptr<KeySet> keys = faces->detector()->photoKeysForFaceKeys(faceKeys);
        return keys ? std::optional<KeySet>(*keys) : std::nullopt;
    }
    bool hasFaceInsidePhoto(ImageDB *db, Key photoKey) override {
        ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
        return faces && faces->detector() && faces->detector()->facesInImageKey(photoKey, false) > 0;
    }
};

}  // namespace

TEST_F(PeopleGridLibraryTest, OpeningPeopleFillsTheHiddenDetailAlbumWithTheirPhotosUnderTheirNames) {
    StoreFaceSource source;
    AlbumSetFaceSource(&source);
    grid->updateDetailViewWithCellKeys({uint32_t(cellOf("Ann"))});
    auto *detail = dynamic_cast<FilterAlbum *>(db->albumForKey(kKRPeopleDetailAlbumKey));
    ASSERT_TRUE(detail);
    EXPECT_EQ(utf8(detail->name()), "Person");
    EXPECT_EQ(utf8(Ref<NSString>(kr_cast<NSString>(detail->attribute("AlbumPublishTitleOverride"_ns).get()))), "Ann");
    EXPECT_TRUE(mgr->hasAlbum(detail));
    EXPECT_FALSE(detail->isVisible());
    db->beginTransaction();
    EXPECT_EQ(utf8(detail->iconNameUsingLargeAppearance(false)), "sl-icon-small_people");
    EXPECT_EQ(utf8(detail->iconNameUsingLargeAppearance(true)), "sl-icon_people");
    db->endTransaction();
    EXPECT_EQ(detail->order(), 1);
    EXPECT_EQ(detail->group(), uint64_t(2));
    EXPECT_FALSE(detail->isRemovable());
    EXPECT_TRUE(detail->matchAllFilters());
    EXPECT_EQ(filteredPhotos(detail), (std::vector<Key>{1, 2, 3, 4}));

    grid->updateDetailViewWithCellKeys({0, 1});
    EXPECT_EQ(db->albumForKey(kKRPeopleDetailAlbumKey), static_cast<DBAlbum *>(detail)) << "one detail album, reused";
    EXPECT_EQ(utf8(detail->name()), "People");
    EXPECT_EQ(filteredPhotos(detail), (std::vector<Key>{1, 2, 3, 4, 5, 6}));
    AlbumSetFaceSource(nullptr);
}

namespace {

// The source list, counting its reloads.
struct CountingSourceList : NSTableView {
    void reloadData() override { ++reloads; }
    int reloads = 0;
};

// The library window a person is opened in: its document, source list,
// grouping by event, skipped album change and photo browser, recorded.
struct DetailWindow : PeopleLibraryWindow {
    DBDocument *document() override { return doc; }
    Album *currentAlbum() override { return doc ? dynamic_cast<Album *>(doc->currentAlbum()) : nullptr; }
    NSView *albumView() override { return list.get(); }
    KRViewController *organizeView() override { return browserDisplay.get(); }
    void switchToOrganizeView() override { ++organized; }
    bool showFilmRolls() override { return filmRolls; }
    void setShowFilmRolls(bool flag, bool rebuild) override {
        filmRolls = flag;
        rollRebuilds.push_back(rebuild);
    }
    void setOneShotSkipAlbumChange(bool flag) override { skips.push_back(flag); }
    DBDocument *doc = nullptr;
    Ref<CountingSourceList> list = makeRef<CountingSourceList>();
    Ref<PhotoDisplay> browserDisplay;
    bool filmRolls = true;
    std::vector<bool> rollRebuilds, skips;
    int organized = 0;
};

// The source list's stand-in People row, recorded.
struct FauxRowHost : AlbumAppHost {
    FauxRowHost() { AlbumSetAppHost(this); }
    ~FauxRowHost() override { AlbumSetAppHost(nullptr); }
    void setFauxPeople(bool on) override { fauxPeople.push_back(on); }
    std::vector<bool> fauxPeople;
};

}  // namespace

// Opening Ann from the events album: the detail album becomes current with
// its album change skipped by the source list, which reloads and shows the
// People row; grouping by event goes off without a rebuild, the first
// visible photo is forgotten and the photo browser is shown. Opening both
// from the detail album itself refreshes the browser's people setup and
// turns its own event headers off.
TEST_F(PeopleGridLibraryTest, OpeningAPersonShowsThePhotoBrowserWithoutEventsAndThePeopleRow) {
    StoreFaceSource source;
    AlbumSetFaceSource(&source);
    FauxRowHost rows;
    DetailWindow w;
    w.albums = mgr;
    w.doc = doc.get();
    w.browserDisplay = makeRef<PhotoDisplay>();
    w.browserDisplay->setController(&w);
    w.browserDisplay->loadNib();
    PhotoViewer *browser = w.browserDisplay->photoViewer();
    ASSERT_TRUE(browser);
    doc->setCurrentAlbum(mgr->eventsAlbum());
    ArchiveControllerSetApplication(&w);

    grid->updateDetailViewWithCellKeys({uint32_t(cellOf("Ann"))});
    auto *detail = dynamic_cast<FilterAlbum *>(db->albumForKey(kKRPeopleDetailAlbumKey));
    ASSERT_TRUE(detail);
    EXPECT_EQ(w.currentAlbum(), static_cast<Album *>(detail));
    EXPECT_EQ(w.skips, (std::vector<bool>{true}));
    EXPECT_EQ(rows.fauxPeople, (std::vector<bool>{true, true}));
    EXPECT_EQ(w.list->reloads, 1);
    EXPECT_FALSE(w.filmRolls);
    EXPECT_EQ(w.rollRebuilds, (std::vector<bool>{false}));
    EXPECT_EQ(w.organized, 1);
    EXPECT_EQ(detail->keyOfFirstVisibleImage(), Key(-1));

    browser->setRollsVisible(true, false);
    browser->setFacesLikeThis(NSArray::array());
    grid->updateDetailViewWithCellKeys({0, 1});
    EXPECT_EQ(browser->facesLikeThis(), nullptr) << "the people setup is refreshed";
    EXPECT_FALSE(browser->rollsVisible());
    EXPECT_EQ(w.rollRebuilds.size(), 1u) << "the window's grouping was off already";
    EXPECT_EQ(w.skips.size(), 1u) << "no album change to skip";
    EXPECT_EQ(rows.fauxPeople, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(w.organized, 2);
    EXPECT_EQ(filteredPhotos(detail), (std::vector<Key>{1, 2, 3, 4, 5, 6}));
    ArchiveControllerSetApplication(nullptr);
    AlbumSetFaceSource(nullptr);
}

// Opening a person under a name of the caller's: the one-person album name,
// the given name as its title.
TEST_F(PeopleGridLibraryTest, OpeningAPersonUnderAGivenNameTitlesTheDetailAlbumWithIt) {
    StoreFaceSource source;
    AlbumSetFaceSource(&source);
    DetailWindow w;
    w.albums = mgr;
    w.doc = doc.get();
    doc->setCurrentAlbum(mgr->eventsAlbum());
    ArchiveControllerSetApplication(&w);
    grid->updateDetailViewWithFaceKey(bob, ns("Robert"));
    auto *detail = dynamic_cast<FilterAlbum *>(db->albumForKey(kKRPeopleDetailAlbumKey));
    ASSERT_TRUE(detail);
    EXPECT_EQ(utf8(detail->name()), "Person");
    EXPECT_EQ(utf8(Ref<NSString>(kr_cast<NSString>(detail->attribute("AlbumPublishTitleOverride"_ns).get()))), "Robert");
    EXPECT_EQ(filteredPhotos(detail), (std::vector<Key>{5, 6}));
    ArchiveControllerSetApplication(nullptr);
    AlbumSetFaceSource(nullptr);
}

// Going to the detail view from the grid (Return, a double click): the
// hovered person alone, then Command adds another; the detail album holds
// their photos under their names.
TEST_F(PeopleGridLibraryTest, GoingToTheDetailViewTakesTheHoveredPersonByTheClickRule) {
    StoreFaceSource source;
    AlbumSetFaceSource(&source);
    auto press = [&](unsigned long flags) {
        return NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(1, 1), flags, 0, window->windowNumber(),
                                           nullptr, 0, 2, 1);
    };
    grid->hover(cellOf("Bob"));
    grid->hoverCellToDetail(press(0).get());
    EXPECT_EQ(grid->selectedIndices(), (std::vector<int32_t>{cellOf("Bob")}));
    auto *detail = dynamic_cast<FilterAlbum *>(db->albumForKey(kKRPeopleDetailAlbumKey));
    ASSERT_TRUE(detail);
    EXPECT_EQ(utf8(detail->name()), "Person");
    EXPECT_EQ(filteredPhotos(detail), (std::vector<Key>{5, 6}));
    grid->hover(cellOf("Ann"));
    grid->hoverCellToDetail(press(NSCommandKeyMask).get());
    EXPECT_EQ(grid->selectedIndices().size(), 2u);
    EXPECT_EQ(utf8(detail->name()), "People");
    EXPECT_EQ(filteredPhotos(detail), (std::vector<Key>{1, 2, 3, 4, 5, 6}));
    AlbumSetFaceSource(nullptr);
}

// ---- The header over a person's photos

namespace {

Ref<FilterAlbum> personAlbum(ImageDB *db, AlbumMgr *mgr, const std::vector<int32_t> &faceKeys) {
    Ref<FilterAlbum> album = makeRef<FilterAlbum>();
    album->setDB(db);
    album->setAlbumMgr(mgr);
    Ref<KeyMgr> keys = KeyMgr::keyMgr();
    for (int32_t key : faceKeys) keys->add(Key(uint32_t(key)));
    album->addFilter(Filter::peopleFilterFaceKeys(true, keys));
    return album;
}

}  // namespace

TEST_F(PeopleGridLibraryTest, TheHeaderOfOnePersonLaysOutTheBackButtonTheArrowsAndTheCentre) {
    people->sortBy(4, 0, 0, false);
    auto header = makeRef<KRPeopleDetailHeaderView>(NSMakeRect(0, 0, 800, 50));
    Ref<FilterAlbum> album = personAlbum(db, mgr, {ann});
    header->setAlbum(album.get());
    EXPECT_TRUE(header->showNextPrev());
    EXPECT_EQ(header->singleFaceKey(), uint32_t(ann));
    // Back button from x 8, its 22-point art centred on y 25; arrows 24 wide,
    // the next one 16 points inside the right edge, the previous one left of it.
    EXPECT_DOUBLE_EQ(header->backRect().origin.x, 8);
    EXPECT_DOUBLE_EQ(header->backRect().origin.y, 14);
    EXPECT_TRUE(NSEqualRects(header->nextRect(), NSMakeRect(760, 14, 24, 22)));
    EXPECT_TRUE(NSEqualRects(header->prevRect(), NSMakeRect(736, 14, 24, 22)));
    const CGFloat half = std::min(400 - (std::ceil(NSMaxX(header->backRect())) + 8), CGFloat(736 - 8 - 400));
    EXPECT_TRUE(NSEqualRects(header->maxCenterRect(), NSMakeRect(400 - half, 0, 2 * half, 50)));
    // By name: Bob follows Ann, nobody comes before her.
    EXPECT_EQ(header->nextFaceKey(), bob);
    EXPECT_EQ(header->prevFaceKey(), -1);
    const HeaderDisplayData data = header->displayDataForFaceKey(ann);
    EXPECT_EQ(utf8(data.mainString), "Ann");
    EXPECT_EQ(data.unnamed, 0);
    ASSERT_TRUE(data.photo);

    Ref<FilterAlbum> both = personAlbum(db, mgr, {ann, bob});
    header->setAlbum(both.get());
    EXPECT_FALSE(header->showNextPrev()) << "no arrows over two people";
    EXPECT_EQ(utf8(Ref<NSString>(header->mainString())), "2 people");
}

TEST_F(PeopleGridLibraryTest, TheHeadersFaceTileIsTheFaceOnAClearCanvasFiveLargerOnEverySide) {
    KRPhotoInfo *photo = db->photoForKey(1);
    ASSERT_TRUE(photo);
    // Ann's face tile in photo 1 (face 1): one red square.
    Ref<NSString> tilePath = photo->faceImagePath(1, kKRPathResolveWithUI, true);
    ASSERT_TRUE(tilePath);
    ASSERT_TRUE(oldlib::writeTinyJPEG(tilePath->UTF8String(), 255, 0, 0));
    CGImageRef tile = KRPeopleHeaderFaceTile(store, photo, ann, NSMakeSize(30, 20), kCGInterpolationHigh);
    ASSERT_TRUE(tile);
    EXPECT_EQ(CGImageGetWidth(tile), 40u);
    EXPECT_EQ(CGImageGetHeight(tile), 30u);
    hudtest::Canvas canvas(40, 30);
    CGContextDrawImage(canvas.context(), CGRectMake(0, 0, 40, 30), tile);
    CGImageRelease(tile);
    EXPECT_EQ(canvas.alpha(2, 2), 0) << "the margin stays clear";
    EXPECT_EQ(canvas.alpha(37, 27), 0);
    EXPECT_EQ(canvas.alpha(20, 15), 255) << "the face fills the middle";
    EXPECT_GT(canvas.red(20, 15), 230);
    EXPECT_EQ(canvas.alpha(5, 5), 255);
    EXPECT_EQ(canvas.alpha(34, 24), 255);

    // Bob has no face in photo 1, and there may be no photo: a clear canvas.
    struct Case {
        KRPhotoInfo *photo;
        int32_t faceKey;
    };
    for (const Case &c : {Case{photo, bob}, Case{nullptr, ann}}) {
        CGImageRef empty = KRPeopleHeaderFaceTile(store, c.photo, c.faceKey, NSMakeSize(30, 20), kCGInterpolationHigh);
        ASSERT_TRUE(empty);
        hudtest::Canvas clear(40, 30);
        CGContextDrawImage(clear.context(), CGRectMake(0, 0, 40, 30), empty);
        CGImageRelease(empty);
        EXPECT_EQ(clear.alpha(20, 15), 0) << c.faceKey;
    }
    // A canvas of no pixels cannot be made.
    EXPECT_EQ(KRPeopleHeaderFaceTile(store, photo, ann, NSMakeSize(-20, 20), kCGInterpolationHigh), nullptr);

    // In the header: the 44-point key frame at x = centre x + floor((width -
    // 230) / 2), y = floor(25 - 22) + 1; the face inside it (outset 1, inset
    // 4 and 2, up 2) shows red through the frame's pale 35 %.
    people->sortBy(4, 0, 0, false);
    auto header = makeRef<KRPeopleDetailHeaderView>(NSMakeRect(0, 0, 800, 50));
    Ref<FilterAlbum> album = personAlbum(db, mgr, {ann});
    header->setAlbum(album.get());
    const NSRect centre = header->maxCenterRect();
    const CGFloat frameX = centre.origin.x + std::floor((centre.size.width - 230) / 2);
    {
        hudtest::Canvas canvas(800, 50);
        header->drawRect(header->bounds());
        const NSRect face = NSMakeRect(frameX + 3, 4 + 2, 44 - 6, 44 - 2);
        EXPECT_GT(canvas.red(int(NSMidX(face)), int(NSMidY(face))), 200);
        EXPECT_LT(canvas.at(int(NSMidX(face)), int(NSMidY(face))) >> 8 & 255, 120u);
        EXPECT_GT(canvas.at(int(frameX + 1), 25) >> 8 & 255, 150u) << "the frame's edge is grey, no face";
    }
    // The review style lays its own background over the bounds.
    header->setReviewModeStyle(true);
    hudtest::Canvas review(800, 50);
    header->drawRect(header->bounds());
    EXPECT_NEAR(review.red(2, 2), 64, 3);
    EXPECT_NEAR(review.red(797, 47), 64, 3);
}

using pvtest::UpMagnifier;

// A name too long for the centre is cut to the centre's width less the text
// x, and the tile and name together then start about at the centre's left
// edge (the union of nearly the centre's width, plus 5, centred in it), not
// where a short name's 230 points would put them. The person stays drawn
// under the magnifier.
TEST_F(PeopleGridLibraryTest, TheHeaderCentresTheTileWithALongNameAndKeepsItUnderTheMagnifier) {
    KRPhotoInfo *photo = db->photoForKey(1);
    ASSERT_TRUE(photo);
    Ref<NSString> tilePath = photo->faceImagePath(1, kKRPathResolveWithUI, true);
    ASSERT_TRUE(tilePath);
    ASSERT_TRUE(oldlib::writeTinyJPEG(tilePath->UTF8String(), 255, 0, 0));
    name(ann, std::string(60, 'W').c_str());
    people->sortBy(4, 0, 0, false);
    auto header = makeRef<KRPeopleDetailHeaderView>(NSMakeRect(0, 0, 800, 50));
    Ref<FilterAlbum> album = personAlbum(db, mgr, {ann});
    header->setAlbum(album.get());
    const NSRect centre = header->maxCenterRect();
    ASSERT_GT(centre.size.width, 300);
    // Face rect: the 44-point frame outset 1, inset 4 and 2: x + 3 to x + 41.
    auto faceIsRedAt = [&](CGFloat frameX) {
        hudtest::Canvas canvas(800, 50);
        header->drawRect(header->bounds());
        return canvas.red(int(frameX + 22), 25) > 200 && (canvas.at(int(frameX + 22), 25) >> 8 & 255) < 120u;
    };
    const CGFloat shortNameX = centre.origin.x + std::floor((centre.size.width - 230) / 2);
    EXPECT_TRUE(faceIsRedAt(centre.origin.x)) << "the long name's tile sits at the centre's left";
    EXPECT_FALSE(faceIsRedAt(shortNameX)) << "not where a short name's tile would be";
    UpMagnifier magnifier;
    KRMagnifierHost::setShared(&magnifier);
    EXPECT_TRUE(faceIsRedAt(centre.origin.x)) << "under the magnifier too";
    KRMagnifierHost::setShared(nullptr);
}

TEST_F(PeopleGridLibraryTest, APhotoDroppedFromThePhotoBrowserBecomesTheKeyPhotoWithUndo) {
    auto header = makeRef<KRPeopleDetailHeaderView>(NSMakeRect(0, 0, 800, 50));
    window->contentView()->addSubview(header);
    Ref<FilterAlbum> album = personAlbum(db, mgr, {ann});
    header->setAlbum(album.get());
    auto browser = makeRef<PhotoViewer>(NSMakeRect(0, 0, 100, 100));
    header->setPhotoBrowser(browser.get());
    const std::string keyPhoto = "select key_image_key from face_name where face_key = " + std::to_string(ann);
    (void)header->displayDataForFaceKey(ann);  // the store settles its key photo
    const std::string before = pythonRows(faceDB, keyPhoto);
    ASSERT_NE(before, "3");
    auto dragged = [](std::vector<Key> keys) {
        Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObject(id("KeyMgrPboardType"_ns)), nullptr);
        Ref<KeyMgr> list = KeyMgr::keyMgr();
        for (Key k : keys) list->add(k);
        board->setData(NSArchiver::archivedDataWithRootObject(id(list)), "KeyMgrPboardType"_ns);
        return board;
    };
    Ref<NSPasteboard> two = dragged({2, 3});
    EXPECT_EQ(header->keyPhotoDragOperation(two.get(), browser.get()), NSDragOperationNone);
    Ref<NSPasteboard> one = dragged({3});
    EXPECT_EQ(header->keyPhotoDragOperation(one.get(), nullptr), NSDragOperationNone) << "only from the photo browser";
    EXPECT_EQ(header->keyPhotoDragOperation(one.get(), browser.get()), NSDragOperationCopy);
    EXPECT_TRUE(header->performKeyPhotoDrop(one.get(), browser.get()));
    EXPECT_EQ(pythonRows(faceDB, keyPhoto), "3");
    EXPECT_EQ(utf8(undo()->undoActionName()), "Make Key Photo");
    undo()->undo();
    EXPECT_EQ(pythonRows(faceDB, keyPhoto), before);
    undo()->redo();
    EXPECT_EQ(pythonRows(faceDB, keyPhoto), "3");
    header->removeFromSuperview();
}

// Injected events on the virtual screen: a click on Ann's name opens the
// completion menu over it with her name selected; "Annie" typed (through
// the inline completions of Ann) and Return rename her, as face.db shows,
// and undo puts the name back.
TEST_F(PeopleGridLibraryTest, ClickingANameTypingAndReturnRenamesThePerson) {
    window->makeKeyAndOrderFront(nullptr);
    KRVirtualScreen *screen = KRVirtualScreen::current();
    const int a = cellOf("Ann");
    const NSRect name = grid->metaRectForCell(grid->cellAtIndex(a), a, grid->cellRectForIndex(a), 1);
    const NSRect inWindow = grid->convertRectToView(name, nullptr);
    const NSPoint at = window->convertBaseToScreen(NSMakePoint(NSMidX(inWindow), NSMidY(inWindow)));
    bool opened = false;
    Ref<NSTimer> typing = NSTimer::scheduledTimerWithTimeInterval(0.05, false, [&](NSTimer *) {
        opened = grid->completionMenu() != nullptr;
        screen->type("Annie");
        screen->key("\r", KRKeyCodeReturn);
    });
    Ref<NSTimer> deadline = NSTimer::scheduledTimerWithTimeInterval(5, false, [&](NSTimer *) {
        if (KRCompletionMenu *menu = grid->completionMenu()) menu->cancel();
    });
    screen->click(at);
    KRVirtualScreen::drain();
    typing->invalidate();
    deadline->invalidate();
    EXPECT_TRUE(opened);
    EXPECT_EQ(named(), "Annie,4|Bob,2");
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
}


TEST_F(PeopleGridLibraryTest, APersonDraggedPastAnotherTakesItsPlaceInFaceDB) {
    ASSERT_EQ(cellOf("Ann"), 0);
    ASSERT_EQ(cellOf("Bob"), 1);
    ASSERT_EQ(annAndBobInManualOrder(), "Ann|Bob");
    PeopleLibraryWindow host;
    host.albums = mgr;
    ArchiveControllerSetApplication(&host);
    window->makeKeyAndOrderFront(nullptr);
    grid->selectCell(grid->cellAtIndex(0), true, false);
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    grid->fillPasteboardWithSelection(board.get());
    grid->beginDragOfSelection();
    // From Ann's photo to the right of Bob's centre, off the photo's band:
    // the insertion point after Bob.
    const NSRect a = grid->photoRectFromCellRect(grid->cellRectForIndex(0));
    const NSRect b = grid->photoRectFromCellRect(grid->cellRectForIndex(1));
    const NSPoint from = NSMakePoint(NSMidX(a), NSMidY(a)), to = NSMakePoint(b.origin.x + b.size.width * 0.95, NSMidY(b));
    auto *screen = static_cast<KRVirtualScreen *>(KRWindowServer::shared());
    auto toScreen = [&](NSPoint p) { return window->convertBaseToScreen(grid->convertPointToView(p, nullptr)); };
    screen->mouseMove(toScreen(NSMakePoint(to.x - 4, to.y)), true);
    screen->mouseMove(toScreen(to), true);
    screen->mouseUp(toScreen(to));
    Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, grid->convertPointToView(from, nullptr), 0, 0,
                                                    window->windowNumber(), nullptr, 0, 1, 1);
    grid->dragImage(makeRef<NSImage>(), from, NSZeroSize, down.get(), board, grid.get(), false);
    // Written when the drop animation (1 s) has played.
    const bool moved = NSRunLoop::runUntil([&] { return annAndBobInManualOrder() == "Bob|Ann"; }, 5);
    ArchiveControllerSetApplication(nullptr);
    EXPECT_TRUE(moved);
}

// The pointer alone: a press on Ann's photo and a move further than the
// slop start the drag of the selection; let go to the right of Bob's centre,
// it moves Ann after Bob, as face.db reads once the drop has played.
TEST_F(PeopleGridLibraryTest, APersonPressedAndDraggedPastAnotherTakesItsPlaceInFaceDB) {
    ASSERT_EQ(cellOf("Ann"), 0);
    ASSERT_EQ(cellOf("Bob"), 1);
    PeopleLibraryWindow host;
    host.albums = mgr;
    ArchiveControllerSetApplication(&host);
    window->makeKeyAndOrderFront(nullptr);
    grid->selectCell(grid->cellAtIndex(0), true, false);
    const NSRect a = grid->photoRectFromCellRect(grid->cellRectForIndex(0));
    const NSRect b = grid->photoRectFromCellRect(grid->cellRectForIndex(1));
    const NSPoint from = NSMakePoint(NSMidX(a), NSMidY(a)), to = NSMakePoint(b.origin.x + b.size.width * 0.95, NSMidY(b));
    auto *screen = static_cast<KRVirtualScreen *>(KRWindowServer::shared());
    auto toScreen = [&](NSPoint p) { return window->convertBaseToScreen(grid->convertPointToView(p, nullptr)); };
    screen->mouseDown(toScreen(from));
    screen->mouseMove(toScreen(NSMakePoint(from.x + 10, from.y)), true);
    screen->mouseMove(toScreen(NSMakePoint(to.x - 4, to.y)), true);
    screen->mouseMove(toScreen(to), true);
    screen->mouseUp(toScreen(to));
    KRVirtualScreen::drain();
    const bool moved = NSRunLoop::runUntil([&] { return annAndBobInManualOrder() == "Bob|Ann"; }, 5);
    ArchiveControllerSetApplication(nullptr);
    EXPECT_TRUE(moved) << "the press and drag moved Ann after Bob";
    EXPECT_EQ(grid->dragSelection(), nullptr) << "the drag ended";
}

TEST_F(PeopleGridLibraryTest, TheArrowOfANamedFlagOpensThatPersonsDetailAlbumAndLeavesTheOverlay) {
    StoreFaceSource source;
    AlbumSetFaceSource(&source);
    PeopleLibraryWindow host;
    host.albums = mgr;
    host.people = grid.get();
    host.current = people;
    ArchiveControllerSetApplication(&host);
    Ref<NSView> view = PeopleOverlayHost::shared()->makeDefinePeopleView(NSMakeRect(0, 0, 500, 400));
    auto *overlay = dynamic_cast<KRDefinePeopleView *>(view.get());
    ASSERT_TRUE(overlay);
    overlay->showForParentView(window->contentView());
    db->beginTransaction();
    KRPhotoInfo *photo = db->photoForKey(2);
    db->endTransaction();
    overlay->updateForPhotoKey(photo, NSMakeRect(50, 50, 400, 300));
    NSArray *faces = overlay->faceList();
    ASSERT_TRUE(faces && faces->count() == 1);
    auto *face = kr_cast<KRPersonToolTipContent>(faces->objectAtIndex(0).get());
    ASSERT_EQ(face->faceKey(), ann);

    overlay->goToDetailForFace(face);
    auto *detail = dynamic_cast<FilterAlbum *>(db->albumForKey(kKRPeopleDetailAlbumKey));
    ASSERT_TRUE(detail);
    EXPECT_EQ(utf8(detail->name()), "Person");
    EXPECT_EQ(utf8(Ref<NSString>(kr_cast<NSString>(detail->attribute("AlbumPublishTitleOverride"_ns).get()))), "Ann");
    db->beginWriteTransaction();
    detail->_forceFilterScheduling();
    db->endTransaction();
    db->beginTransaction();
    std::vector<Key> keys = detail->photoKeys();
    db->endTransaction();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<Key>{1, 2, 3, 4}));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(overlay->peopleDoneLeavesMagnify());
    ArchiveControllerSetApplication(nullptr);
    AlbumSetFaceSource(nullptr);
}

// ---- The naming view

TEST_F(PeopleGridLibraryTest, TheNamingViewShowsTheUnnamedPersonsOfTheEventsAndNamesThemWithUndo) {
    auto naming = makeRef<KRPeopleNamingView>(NSMakeRect(0, 0, 500, 400));
    auto controller = makeRef<KRPeopleNaming>();
    controller->setNamingView(naming.get());
    scroll->setDocumentView(naming);
    controller->populateWithEvents(nullptr, db, nullptr);
    ASSERT_EQ(naming->cellCount(), 2) << "the persons of photos 7 and 8";
    EXPECT_EQ(controller->shownUnnamedFaceCount(), 2);
    bool untitled = false;
    EXPECT_EQ(utf8(naming->metaStringForCell(naming->cellAtIndex(0), 1, false, false, false, &untitled)),
              "unknown face");
    EXPECT_TRUE(untitled);

    // Only the events' photos: the event of photo 7 shows its person alone.
    KRPhotoInfo *seventh = db->photoForKey(7);
    ASSERT_TRUE(seventh);
    const uint32_t event = seventh->eventKey();
    int expected = 0;
    for (Key photo = 7; photo <= 8; ++photo)
        if (db->photoForKey(photo)->eventKey() == event) ++expected;
    controller->populateWithEvents(NSIndexSet::indexSetWithIndex(event), db, nullptr);
    EXPECT_EQ(naming->cellCount(), expected);
    controller->populateWithEvents(NSIndexSet::indexSetWithIndex(987654), db, nullptr);
    EXPECT_EQ(naming->cellCount(), 0) << "an event without photos has no unnamed persons";

    // Naming a tile names the person; it leaves the view.
    controller->populateWithEvents(nullptr, db, nullptr);
    naming->beginEditingCell(0, 1);
    naming->completionMenuStoreValue("Cleo"_ns, ""_ns, -1, nullptr);
    EXPECT_EQ(named(), "Ann,4|Bob,2|Cleo,1");
    naming->relayout(true);
    EXPECT_EQ(naming->cellCount(), 1);
    EXPECT_EQ(controller->shownUnnamedFaceCount(), 1);
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
    undo()->redo();
    EXPECT_EQ(named(), "Ann,4|Bob,2|Cleo,1");
    scroll->setDocumentView(grid);
}

// ---- The person information panel and the tile picture

TEST_F(PeopleGridLibraryTest, TheInformationPanelShowsTheTilesPersonAndClosesAgain) {
    auto panel = makeRef<KRPeopleFlipInfo>();
    grid->setPeopleFlipInfo(panel);
    window->makeKeyAndOrderFront(nullptr);
    const int a = cellOf("Ann");
    ASSERT_NE(a, -1);
    const HUDPersonRecord *record = grid->personWithFaceKey(ann);
    ASSERT_TRUE(record);
    EXPECT_EQ(utf8(record->name), "Ann");
    EXPECT_EQ(record->faces.size(), 4u);
    EXPECT_FALSE(grid->personWithFaceKey(987654));

    grid->showFlipInfoForCell(grid->cellAtIndex(a));
    EXPECT_TRUE(grid->flipIsActive());
    EXPECT_EQ(panel->faceKey(), ann);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !panel->isAnimating(); }, 5));
    EXPECT_EQ(utf8(panel->nicknameField()->stringValue()), "Ann");
    EXPECT_EQ(grid->selectedPeopleCount(), 1);
    grid->toggleFlip();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !grid->flipIsActive(); }, 5));
    grid->setPeopleFlipInfo(nullptr);
}

TEST_F(PeopleGridLibraryTest, TheTilePictureIsABitmapOfThePaddedSize) {
    CellData *cell = grid->cellAtIndex(0);
    ASSERT_TRUE(cell && cell->photos);
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex);
    // A tile 128 x 102 with its paddings: 168 x 166.
    CGImageRef tile = grid->cellImageForCellData(cell, photo, NSMakeRect(30, 40, 168, 166), 0, nullptr, false, false,
                                                 false, false, true, false);
    ASSERT_TRUE(tile);
    EXPECT_EQ(CGImageGetWidth(tile), 168u);
    EXPECT_EQ(CGImageGetHeight(tile), 166u);
    CGImageRelease(tile);
    for (NSRect bad : {NSMakeRect(0, 0, 0, 166), NSMakeRect(0, 0, std::numeric_limits<CGFloat>::quiet_NaN(), 10),
                       NSMakeRect(0, 0, 1e9, 1e9)})
        EXPECT_FALSE(grid->cellImageForCellData(cell, photo, bad, 0, nullptr, true, false, false, false, false, false));
}

// Without a photo the whole-photo tile is the dark gradient inside the
// paddings and clear outside. The gradient is laid before the drawing is
// flipped: its first row, 17/255, is the bitmap's bottom row of the room and
// its last, 32/255, the top one.
TEST_F(PeopleGridLibraryTest, TheTilePictureOfNoPhotoIsTheDarkGradientInsideThePaddings) {
    CGImageRef tile = grid->cellImageForCellData(grid->cellAtIndex(0), nullptr, NSMakeRect(0, 0, 168, 166), 0, nullptr,
                                                 false, false, false, false, true, false);
    ASSERT_TRUE(tile);
    std::vector<uint32_t> px(168 * 166, 0);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(px.data(), 168, 166, 8, 168 * 4, rgb,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(rgb);
    CGContextDrawImage(c, CGRectMake(0, 0, 168, 166), tile);
    CGContextRelease(c);
    CGImageRelease(tile);
    // Buffer rows from the top; the room is x 20..148, rows 43..145: the
    // bitmap is upside down (the grid's drawing turns it), so the tile's
    // 43-point foot lies at the buffer's top and its 21-point top below.
    auto at = [&](int x, int row) { return px[size_t(row * 168 + x)]; };
    EXPECT_EQ(at(5, 80), 0u) << "left padding";
    EXPECT_EQ(at(84, 5), 0u) << "the foot's padding";
    EXPECT_EQ(at(84, 40), 0u) << "the foot's padding";
    EXPECT_EQ(at(84, 150), 0u) << "top padding";
    const int top = int((at(84, 44) >> 16) & 0xff), bottom = int((at(84, 144) >> 16) & 0xff);
    EXPECT_NEAR(top, 32, 2);
    EXPECT_NEAR(bottom, 17, 2);
    EXPECT_EQ(at(84, 60) >> 24, 255u);
}

// ---- Presses on a tile

// A press on a tile's info button opens the panel on the tile's person.
TEST_F(PeopleGridLibraryTest, APressOnTheInfoButtonOpensThePersonsPanel) {
    auto panel = makeRef<KRPeopleFlipInfo>();
    grid->setPeopleFlipInfo(panel);
    window->makeKeyAndOrderFront(nullptr);
    const int a = cellOf("Ann");
    ASSERT_NE(a, -1);
    const NSRect info = grid->convertRectToView(grid->flipInfoRectForCellRect(grid->cellRectForIndex(a)), nullptr);
    KRVirtualScreen::current()->click(window->convertBaseToScreen(NSMakePoint(NSMidX(info), NSMidY(info))));
    KRVirtualScreen::drain();
    EXPECT_TRUE(grid->flipIsActive());
    EXPECT_EQ(panel->faceKey(), ann);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !panel->isAnimating(); }, 5));
    grid->toggleFlip();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !grid->flipIsActive(); }, 5));
    grid->setPeopleFlipInfo(nullptr);
}

// A name is edited only by a plain press released on it: Shift on Bob's
// name (outside the photo: the press goes on to the rubber band, which
// keeps Ann selected) edits nothing, and neither does a press on Ann's
// name that slides off before its release.
TEST_F(PeopleGridLibraryTest, AModifiedOrSlidOffPressOnANameEditsNothing) {
    window->makeKeyAndOrderFront(nullptr);
    KRVirtualScreen *screen = KRVirtualScreen::current();
    const int a = cellOf("Ann"), b = cellOf("Bob");
    ASSERT_TRUE(a != -1 && b != -1);
    const auto nameAt = [&](int i) {
        const NSRect r = grid->convertRectToView(
            grid->metaRectForCell(grid->cellAtIndex(i), i, grid->cellRectForIndex(i), 1), nullptr);
        return window->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r)));
    };
    bool opened = false;
    Ref<NSTimer> watch = NSTimer::scheduledTimerWithTimeInterval(0.02, true, [&](NSTimer *) {
        if (KRCompletionMenu *menu = grid->completionMenu()) {
            opened = true;
            menu->cancel();
        }
    });
    grid->selectCell(grid->cellAtIndex(a), true, false);
    grid->setSelectionAnchor(a);
    screen->click(nameAt(b), NSShiftKeyMask);
    KRVirtualScreen::drain();
    EXPECT_FALSE(opened) << "Shift on a name";
    EXPECT_TRUE(grid->isCellSelected(grid->cellAtIndex(a)));

    const NSPoint from = nameAt(a);
    const NSPoint off = NSMakePoint(from.x, from.y + 60);
    screen->mouseDown(from);
    screen->mouseMove(off, true);
    screen->mouseUp(off);
    KRVirtualScreen::drain();
    NSRunLoop::runUntil([] { return false; }, 0.1);
    watch->invalidate();
    EXPECT_FALSE(opened) << "released off the name";
    EXPECT_EQ(named(), "Ann,4|Bob,2");
}

// ---- The grid's frame through the base's drawing

using BoardCanvas = peopletest::FlippedCanvas<500, 400>;

// The first frame renders each person's tile once and keeps it under the
// face's key (face index in the high word, photo key in the low); a frame
// with a warm cache renders none.
TEST_F(PeopleGridLibraryTest, AWarmFrameTakesTheTilesFromTheRenderCache) {
    ASSERT_EQ(grid->cellCount(), 2);
    BoardCanvas canvas;
    grid->drawRect(grid->bounds());
    EXPECT_EQ(grid->tileRenders, 2);
    for (int32_t i = 0; i < 2; ++i) {
        CellData *cell = grid->cellAtIndex(i);
        KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->keyIndex);
        ASSERT_TRUE(photo);
        CGImageRef image = nullptr;
        uint8_t low = 1;
        EXPECT_TRUE(grid->renderCache()->getImage(RenderCacheKey(grid->renderCacheKeyForPhoto(photo, cell)), 0, &image,
                                                  &low))
            << i;
    }
    grid->drawRect(grid->bounds());
    EXPECT_EQ(grid->tileRenders, 2);
}

// Option held while hovering asks for the whole photo (slot 3); without it
// the hovered face tile (slot 1).
TEST_F(PeopleGridLibraryTest, OptionWhileHoveringDrawsTheWholePhoto) {
    KRSetCurrentEventProvider(optionState);
    CellData *cell = grid->cellAtIndex(0);
    ASSERT_TRUE(cell);
    grid->hover(0);
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex);
    ASSERT_TRUE(photo);
    const RenderCacheKey key = RenderCacheKey(grid->renderCacheKeyForPhoto(photo, cell));
    CGImageRef image = nullptr;
    uint8_t low = 0;
    for (bool option : {true, false}) {
        gOptionDown = option;
        grid->renderCache()->clear();
        BoardCanvas canvas;
        grid->drawRect(grid->bounds());
        EXPECT_EQ(grid->renderCache()->getImage(key, 3, &image, &low), option);
        EXPECT_EQ(grid->renderCache()->getImage(key, 1, &image, &low), !option);
    }
    gOptionDown = false;
    KRSetCurrentEventProvider(nullptr);
}

// The tile picture's frame is the people art stretched into the bitmap less
// 3 on every side: "people-frame-selection" (0.98, 0.86, 0.30) when
// selected, "people-frame" (0.96, 0.96, 0.94) otherwise, hovered too.
TEST_F(PeopleGridLibraryTest, TheTileFrameIsThePeopleArtInsetByThree) {
    CellData *cell = grid->cellAtIndex(0);
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex);
    struct Row {
        bool selected, hover;
        int r, g, b;
    } rows[] = {{true, false, 250, 219, 77}, {false, false, 245, 245, 240}, {false, true, 245, 245, 240}};
    for (const Row &row : rows) {
        CGImageRef tile = grid->cellImageForCellData(cell, photo, NSMakeRect(0, 0, 168, 166), 0, nullptr, true, false,
                                                     row.selected, row.hover, false, false);
        ASSERT_TRUE(tile);
        hudtest::Canvas copy(168, 166);
        CGContextDrawImage(copy.context(), CGRectMake(0, 0, 168, 166), tile);
        CGImageRelease(tile);
        SCOPED_TRACE(testing::Message() << row.selected << row.hover);
        for (auto [x, y] : {std::pair{3, 83}, std::pair{164, 83}, std::pair{84, 3}, std::pair{84, 162}}) {
            EXPECT_NEAR(copy.red(x, y), row.r, 2) << x << "," << y;
            EXPECT_NEAR(int(copy.at(x, y) >> 8 & 255), row.g, 2) << x << "," << y;
            EXPECT_NEAR(int(copy.at(x, y) & 255), row.b, 2) << x << "," << y;
        }
        for (auto [x, y] : {std::pair{2, 83}, std::pair{165, 83}, std::pair{84, 2}, std::pair{84, 163}})
            EXPECT_EQ(copy.alpha(x, y), 0) << x << "," << y;
    }
}

// The hovered tile shows "people-frame-infoButton-N" ((0.25, 0.25, 0.28) at
// 0.9) at the info rect (173, 131, 18, 18) over the frame; unhovered the
// frame's colour shows there.
TEST_F(PeopleGridLibraryTest, TheHoveredTileShowsTheInfoButton) {
    const NSRect info = grid->flipInfoRectForCellRect(grid->cellRectForIndex(0));
    ASSERT_TRUE(NSEqualRects(info, NSMakeRect(173, 131, 18, 18)));
    for (bool hovered : {false, true}) {
        grid->hover(hovered ? 0 : -1);
        BoardCanvas canvas;
        grid->drawRect(grid->bounds());
        if (hovered)
            canvas.expectColour(182, 140, 82, 82, 88);
        else
            canvas.expectColour(182, 140, 245, 245, 240);
    }
}

// The tips over the names are made by the first frame, not again for the
// same visible rect, and again after a rebuild.
TEST_F(PeopleGridLibraryTest, TheFirstFrameMakesTheNameTips) {
    BoardCanvas canvas;
    grid->drawRect(grid->bounds());
    EXPECT_EQ(grid->toolTipRectCount(), 2u);
    NSRect rect = NSZeroRect;
    const NSRect name = grid->metaRectForCell(nullptr, 0, grid->cellRectForIndex(0), 1);
    Ref<NSString> text = grid->toolTipAtPoint(NSMakePoint(NSMidX(name), NSMidY(name)), &rect);
    ASSERT_TRUE(text);
    EXPECT_EQ(utf8(text), "Ann");
    grid->removeAllToolTips();
    grid->drawRect(grid->bounds());
    EXPECT_EQ(grid->toolTipRectCount(), 0u) << "the same visible rect";
    grid->rebuildCellDataVector(grid->frame());
    grid->setFrame(grid->frame());
    grid->drawRect(grid->bounds());
    EXPECT_EQ(grid->toolTipRectCount(), 2u);
}

namespace {

// Contacts that python writes as vCards into the address book's folder
// under a private data home: "Ann" shares the library person's name, the
// other two are only in the address book.
const char *kContactWriter = R"PY(
import os, sys
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
def card(lines):
    return ''.join(l + '\r\n' for l in ['BEGIN:VCARD', 'VERSION:3.0'] + lines + ['END:VCARD'])
with open(os.path.join(folder, 'people.vcf'), 'wb') as f:
    f.write((card(['UID:ann', 'N:;Ann;;;', 'EMAIL;TYPE=HOME:ann@home.example']) +
             card(['UID:anders', 'N:Berg;Anders;;;', 'EMAIL;TYPE=WORK:anders@work.example']) +
             card(['UID:aaron', 'N:Zed;Aaron;;;', 'EMAIL;TYPE=HOME:aaron@home.example'])).encode('utf-8'))
)PY";

class PeopleGridContactsTest : public PeopleGridLibraryTest {
protected:
    void SetUp() override {
        PeopleGridLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        const char *old = std::getenv("XDG_DATA_HOME");
        if (old) savedDataHome = old;
        hadDataHome = old != nullptr;
        const std::string data = root.path + "/data";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        const std::string script = root.path + "/contacts.py";
        FILE *f = fopen(script.c_str(), "w");
        ASSERT_TRUE(f);
        fputs(kContactWriter, f);
        fclose(f);
        ASSERT_EQ(std::system(("python3 '" + script + "' '" + data + "/contacts'").c_str()), 0);
    }
    void TearDown() override {
        if (hadDataHome) setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        PeopleGridLibraryTest::TearDown();
    }
    // "name <email> type" of each row offered for the typed text.
    std::vector<std::string> rowsFor(const char *typed) {
        std::vector<std::string> out;
        Ref<NSMutableArray> rows = grid->completionsForString(NSString::stringWithUTF8String(typed));
        for (NSUInteger i = 0; rows && i < rows->count(); ++i) {
            auto *item = kr_cast<PersonCompletionItem>(rows->objectAtIndex(i).get());
            if (!item) continue;
            out.push_back((item->name() ? item->name()->UTF8String() : std::string("(nil)")) + " <" +
                          (item->email() ? item->email()->UTF8String() : std::string("(nil)")) + "> " +
                          std::to_string(item->itemType()));
        }
        return out;
    }
    std::string savedDataHome;
    bool hadDataHome = false;
};

}  // namespace

// The library's Ann and the contact Ann are one row (the library person,
// with the contact's address); the contacts only in the book follow the
// library's people, by name, even when they sort before them.
TEST_F(PeopleGridContactsTest, CompletionsJoinTheLibrarysPeopleAndTheContacts) {
    grid->beginEditingCell(cellOf("Bob"), 1);
    EXPECT_EQ(rowsFor("a"), (std::vector<std::string>{"Ann <ann@home.example> 0", "Aaron Zed <aaron@home.example> 3",
                                                      "Anders Berg <anders@work.example> 3"}));
    EXPECT_EQ(rowsFor("b"), (std::vector<std::string>{"Bob <> 0"}));
    EXPECT_EQ(rowsFor("and"), (std::vector<std::string>{"Anders Berg <anders@work.example> 3"}));
    EXPECT_TRUE(rowsFor("x").empty());
}

// Typing a contact's first letters over Bob's name completes to the contact;
// Return makes a person of it (with the contact's address) and Bob's faces
// go to that person; undo brings Bob back.
TEST_F(PeopleGridContactsTest, TypingAContactsNameAndReturnMakesThePersonOfTheContact) {
    window->makeKeyAndOrderFront(nullptr);
    KRVirtualScreen *screen = KRVirtualScreen::current();
    const int b = cellOf("Bob");
    const NSRect name = grid->metaRectForCell(grid->cellAtIndex(b), b, grid->cellRectForIndex(b), 1);
    const NSRect inWindow = grid->convertRectToView(name, nullptr);
    const NSPoint at = window->convertBaseToScreen(NSMakePoint(NSMidX(inWindow), NSMidY(inWindow)));
    const char *everyone = "select n.face_key, n.name, n.email, n.full_name, (select count(*) from detected_face d "
                           "where d.face_key = n.face_key) from face_name n order by n.face_key";
    const std::string before = pythonRows(faceDB, everyone);
    std::string shown;
    Ref<NSTimer> typing = NSTimer::scheduledTimerWithTimeInterval(0.05, false, [&](NSTimer *) {
        screen->type("And");
        KRVirtualScreen::drain();
        if (KRCompletionMenu *menu = grid->completionMenu())
            shown = menu->stringValue() ? menu->stringValue()->UTF8String() : "";
        screen->key("\r", KRKeyCodeReturn);
    });
    Ref<NSTimer> deadline = NSTimer::scheduledTimerWithTimeInterval(5, false, [&](NSTimer *) {
        if (KRCompletionMenu *menu = grid->completionMenu()) menu->cancel();
    });
    screen->click(at);
    KRVirtualScreen::drain();
    typing->invalidate();
    deadline->invalidate();
    EXPECT_EQ(shown, "Anders Berg") << "completed inline from the contact";
    EXPECT_EQ(named(), "Anders Berg,2|Ann,4");
    EXPECT_EQ(pythonRows(faceDB, "select email from face_name where name = 'Anders Berg'"), "anders@work.example");
    const std::string after = pythonRows(faceDB, everyone);
    undo()->undo();
    undo()->undo();
    EXPECT_EQ(named(), "Ann,4|Bob,2");
    EXPECT_EQ(pythonRows(faceDB, everyone), before) << "the contact's person is gone again";
    undo()->redo();
    undo()->redo();
    EXPECT_EQ(pythonRows(faceDB, everyone), after);
}

namespace {

// A library window that takes only the actions it is given.
struct ChoosyLibraryWindow : PeopleLibraryWindow {
    std::vector<std::string> takes;
    bool validateMenuItem(NSMenuItem *item) override {
        return item && std::find(takes.begin(), takes.end(), std::string(item->action().name())) != takes.end();
    }
};

}  // namespace

// The people mode's web-site items (sending to the web-site application and
// to its blog) are enabled only while the board shows people, the window
// takes their actions and the magnifier is not up.
TEST_F(PeopleGridLibraryTest, TheWebSiteItemsWantPeopleOnTheBoardAndTheWindowsYes) {
    ChoosyLibraryWindow host;
    host.albums = mgr;
    host.current = people;
    ArchiveControllerSetApplication(&host);
    auto controller = makeRef<KRPeopleViewController>();
    controller->loadNib();
    ASSERT_TRUE(controller->mSabrixItem && controller->mSabrixBlogItem);
    EXPECT_EQ(std::string(controller->mSabrixItem->action().name()), "sendToSabrix:");
    EXPECT_EQ(std::string(controller->mSabrixBlogItem->action().name()), "sendToSabrixBlog:");
    KRPeopleView *board = controller->peopleMainView();
    auto area = makeRef<NSView>(NSMakeRect(0, 0, 900, 600));
    area->addSubview(controller->mParentView);

    struct Case {
        std::vector<std::string> takes;
        bool withPeople, sabrix, blog;
    } cases[] = {
        {{"sendToSabrix:", "sendToSabrixBlog:"}, false, false, false},  // an empty board
        {{"sendToSabrix:", "sendToSabrixBlog:"}, true, true, true},
        {{"sendToSabrix:"}, true, true, false},
        {{"sendToSabrixBlog:"}, true, false, true},
        {{}, true, false, false},
    };
    for (const Case &c : cases) {
        host.takes = c.takes;
        if (c.withPeople) {
            board->relayout(true);
            ASSERT_EQ(board->cellCount(), 2);
        }
        controller->updateStatus();
        EXPECT_EQ(controller->mSabrixItem->isEnabled(), c.sabrix) << c.takes.size() << " " << c.withPeople;
        EXPECT_EQ(controller->mSabrixBlogItem->isEnabled(), c.blog) << c.takes.size() << " " << c.withPeople;
    }
    // In the naming view the board's people do not count.
    host.takes = {"sendToSabrix:", "sendToSabrixBlog:"};
    controller->setCurrentMain(1);
    controller->updateStatus();
    EXPECT_FALSE(controller->mSabrixItem->isEnabled());
    EXPECT_FALSE(controller->mSabrixBlogItem->isEnabled());
    controller->setCurrentMain(0);
    ArchiveControllerSetApplication(nullptr);
}

namespace {

// The same window over the library's document.
struct DocumentWindow : ChoosyLibraryWindow {
    DBDocument *document() override { return doc; }
    DBDocument *doc = nullptr;
};

}  // namespace

// The strip's buttons have no target: a click on Flag leaves the keyboard
// focus with the board, which flags the photo the selected person's tile
// shows (Bob's key face is in photo 5) as python's sqlite3 reads the library.
TEST_F(PeopleGridLibraryTest, AClickOnTheStripsFlagButtonReachesTheBoard) {
    DocumentWindow host;
    host.albums = mgr;
    host.doc = doc.get();
    host.current = mgr->archiveAlbum();
    host.takes = {"addSelectedPhotosToShelf:"};
    ArchiveControllerSetApplication(&host);
    auto controller = makeRef<KRPeopleViewController>();
    controller->loadNib();
    auto main = makeRef<NSWindow>(NSMakeRect(100, 100, 900, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
    main->setReleasedWhenClosed(false);
    controller->mParentView->setFrame(NSMakeRect(0, 0, 900, 600));
    main->contentView()->addSubview(controller->mParentView);
    main->makeKeyAndOrderFront(nullptr);
    KRPeopleView *board = controller->peopleMainView();
    board->relayout(true);
    ASSERT_EQ(board->cellCount(), 2);
    board->selectCell(board->cellAtIndex(cellOf("Bob", board)), true, false);
    controller->updateStatus();
    KRToolbarItem *flag = controller->mFlagItem.get();
    if (!controller->toolbar()->hasItem(flag)) controller->toolbar()->addItem(Ref<KRToolbarItem>(flag), 0);
    controller->toolbar()->layoutViews();
    ASSERT_EQ(flag->view()->window(), main.get());
    ASSERT_EQ(std::string(flag->action().name()), "addSelectedPhotosToShelf:");
    ASSERT_EQ(flag->target(), nullptr);
    ASSERT_TRUE(flag->isEnabled());
    ASSERT_TRUE(main->makeFirstResponder(board));
    KRVirtualScreen::current()->clickView(flag->view());
    EXPECT_EQ(main->firstResponder(), static_cast<NSResponder *>(board));
    EXPECT_EQ(pythonRows(root.file("KestroMain.db"),
                         "select sqPhotoInfo from AlbumsPhotosJoin where sqAlbum = 999035 order by sqPhotoInfo"),
              "5");
    controller->mParentView->removeFromSuperview();
    main->close();
    KRVirtualScreen::drain();
    ArchiveControllerSetApplication(nullptr);
}

// The people toolbar follows the selection: editing and the smart album want
// a selected person, search an album of the searchable source-list groups,
// the flag item unflags what the flagged album holds all of and flags the
// rest, and the show/hide item names what it does to a single photo.
TEST_F(PeopleGridLibraryTest, TheToolbarsEditSmartAlbumSearchFlagAndShowHideItemsFollowTheSelection) {
    name(store->faceKeyForPhotoKey(7, 1), "Cy");  // a person of one photo
    DocumentWindow host;
    host.albums = mgr;
    host.doc = doc.get();
    host.current = mgr->archiveAlbum();
    ArchiveControllerSetApplication(&host);
    auto controller = makeRef<KRPeopleViewController>();
    controller->loadNib();
    KRPeopleView *board = controller->peopleMainView();
    auto area = makeRef<NSView>(NSMakeRect(0, 0, 900, 600));
    area->addSubview(controller->mParentView);
    board->relayout(true);
    ASSERT_EQ(board->cellCount(), 3);
    auto only = [&](const char *who) {
        board->selectNone();
        for (int i = 0; i < board->cellCount(); ++i)
            if (utf8(board->metaStringForCell(board->cellAtIndex(i), 1, false, false, false, nullptr)) == who)
                board->selectCell(board->cellAtIndex(i), true, false);
        controller->updateStatus();
    };
    KRToolbarItem *edit = controller->mEditItem.get(), *smart = controller->mSmartAlbumItem.get(),
                  *search = controller->mSearchItem.get(), *flag = controller->mFlagItem.get(),
                  *showHide = controller->mShowHideItem.get();
    ASSERT_TRUE(edit && smart && search && flag && showHide);

    controller->updateStatus();
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(smart->isEnabled());
    EXPECT_TRUE(search->isEnabled()) << "the library album is searched";
    host.current = dynamic_cast<Album *>(db->albumForKey(kTrashAlbumKey));
    ASSERT_TRUE(host.current);
    controller->updateStatus();
    EXPECT_FALSE(search->isEnabled()) << "the trash is not";
    host.current = mgr->archiveAlbum();
    only("Bob");
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(smart->isEnabled());

    // Ann's photos 1-4 are flagged, Bob's 5 and 6 not.
    auto *flagged = dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey));
    ASSERT_TRUE(flagged);
    db->beginWriteTransaction();
    flagged->addPhotoKeys({1, 2, 3, 4});
    db->endTransaction();
    host.takes = {"addSelectedPhotosToShelf:"};
    struct FlagCase {
        const char *who, *action, *label, *tooltip;
    } flags[] = {
        {"Ann", "removeSelectedPhotosFromShelf:", "Unflag", "Remove the flag from the selected photos"},
        {"Bob", "addSelectedPhotosToShelf:", "Flag", "Flag the selected photos"},
    };
    for (const FlagCase &c : flags) {
        only(c.who);
        EXPECT_EQ(std::string(flag->action().name()), c.action) << c.who;
        EXPECT_EQ(utf8(flag->label()), c.label) << c.who;
        EXPECT_EQ(utf8(flag->tooltip()), c.tooltip) << c.who;
    }
    host.current = flagged;
    only("Ann");
    EXPECT_EQ(std::string(flag->action().name()), "addSelectedPhotosToShelf:") << "the flagged album flags nothing";
    host.current = mgr->archiveAlbum();
    host.takes = {"removeSelectedPhotosFromShelf:"};
    only("Bob");
    EXPECT_EQ(std::string(flag->action().name()), "removeSelectedPhotosFromShelf:");
    EXPECT_EQ(utf8(flag->label()), "Unflag");

    struct ShowHideCase {
        const char *who, *action, *label, *image;
    } showHides[] = {
        {"Cy", "showUserHiddenPhotos:", "Show", "tools_showhide_show"},
        {"Cy", "hideUserHiddenPhotos:", "Hide", "tools_showhide_hide"},
        {"Bob", "showUserHiddenPhotos:", "Hide", "tools_showhide_hide"},
    };
    for (const ShowHideCase &c : showHides) {
        showHide->setAction(SEL(c.action));
        only(c.who);
        EXPECT_EQ(utf8(showHide->label()), c.label) << c.who << " " << c.action;
        ASSERT_TRUE(showHide->button());
        EXPECT_EQ(showHide->button()->image(), NSImage::imageNamed(ns(c.image))) << c.who << " " << c.action;
    }
    ArchiveControllerSetApplication(nullptr);
}

namespace {

// The same window with its source list's controller.
struct SourceListWindow : DocumentWindow {
    id albumViewController() override { return id(sourceList); }
    Ref<AlbumViewController> sourceList = makeRef<AlbumViewController>();
};

}  // namespace

// The smart-album item makes a smart album of the selected people, named
// after them, at the end of the list: one person condition each, matching
// all of them as "FaceSmartAlbumsCreateAnd2" says, in the smart group,
// ignoring events, by date, removable, taking no albums or reordering.
TEST_F(PeopleGridLibraryTest, TheSmartAlbumOfTheSelectedPeopleHasAConditionForEachOfThem) {
    SourceListWindow host;
    host.albums = mgr;
    host.doc = doc.get();
    host.current = mgr->archiveAlbum();
    host.sourceList->setDocument(doc.get());
    ArchiveControllerSetApplication(&host);
    auto controller = makeRef<KRPeopleViewController>();
    controller->loadNib();
    KRPeopleView *board = controller->peopleMainView();
    board->relayout(true);
    ASSERT_EQ(board->cellCount(), 2);
    board->selectCell(board->cellAtIndex(cellOf("Ann")), true, false);
    board->selectCell(board->cellAtIndex(cellOf("Bob")), false, true);
    ASSERT_EQ(std::string(controller->mSmartAlbumItem->action().name()), "createSmartAlbumForSelection:");
    for (bool matchAll : {true, false}) {
        NSUserDefaults::standardUserDefaults()->setBool(matchAll, "FaceSmartAlbumsCreateAnd2"_ns);
        NSApplication::sharedApplication()->sendAction(controller->mSmartAlbumItem->action(), controller.get(), nullptr);
        FilterAlbum *made = nullptr;
        for (Album *album : mgr->allAlbums())
            if (auto *smart = dynamic_cast<FilterAlbum *>(album); smart && smart->isInGroup(kSmartGroup)) made = smart;
        ASSERT_TRUE(made);
        EXPECT_EQ(utf8(made->name()), "Ann and Bob");
        ASSERT_EQ(made->filterCount(), 2u);
        std::vector<Key> faces;
        for (NSUInteger i = 0; i < made->filterCount(); ++i)
            for (Key key : made->filterAtIndex(i)->queryKeys()) faces.push_back(key);
        std::sort(faces.begin(), faces.end());
        EXPECT_EQ(faces, (std::vector<Key>{Key(std::min(ann, bob)), Key(std::max(ann, bob))}));
        EXPECT_EQ(made->group(), uint64_t(0x1000));
        EXPECT_EQ(made->matchAllFilters(), matchAll);
        EXPECT_TRUE(made->ignoresRolls());
        EXPECT_EQ(made->sortOrder(), 1);
        EXPECT_TRUE(made->isRemovable());
        EXPECT_EQ(made->representedAlbum(), static_cast<AlbumInterface *>(made)) << "stands for itself";
        EXPECT_EQ(made, mgr->allAlbums().back()) << "at the end of the list";
        made->setGroup(kUserCreatedGroup);  // the next round finds its own
    }
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("FaceSmartAlbumsCreateAnd2"_ns);
    ArchiveControllerSetApplication(nullptr);
}

// A person row of a pop-up menu made from the menu item's person on its
// first draw: the person's key face from the library becomes its thumbnail,
// drawn in the row's thumbnail square (x 12..36, 5..29 on this canvas).
TEST_F(PeopleGridLibraryTest, APersonRowOfAPopUpMenuShowsThePersonsKeyFace) {
    // Ann's face tiles (face 1 of photos 1 to 4): one red square each.
    for (Key key = 1; key <= 4; ++key) {
        KRPhotoInfo *photo = db->photoForKey(key);
        ASSERT_TRUE(photo);
        Ref<NSString> tilePath = photo->faceImagePath(1, kKRPathResolveWithUI, true);
        ASSERT_TRUE(tilePath);
        ASSERT_TRUE(oldlib::writeTinyJPEG(tilePath->UTF8String(), 255, 0, 0));
    }
    auto menu = makeRef<NSMenu>("People"_ns);
    Ref<NSMenuItem> item = menu->addItemWithTitle("Ann"_ns, SEL("choose:"), ""_ns);
    auto person = makeRef<KRPerson>();
    person->name = "Ann"_ns;
    person->face_key = ann;
    item->setRepresentedObject(id(person));
    auto view = makeRef<PersonCompletionMenuView>(NSMakeRect(0, 0, 200, 34));
    view->setDb(db);
    EXPECT_EQ(view->db(), db);
    KRMenuItemViews::setView(item.get(), view);
    peopletest::FlippedCanvas<200, 34> canvas;
    view->drawRect(view->bounds());
    ASSERT_TRUE(view->cell());
    auto *made = kr_cast<PersonCompletionItem>(view->cell()->objectValue().get());
    ASSERT_TRUE(made);
    EXPECT_EQ(utf8(made->name()), "Ann");
    EXPECT_EQ(made->faceKey(), ann);
    ASSERT_TRUE(made->image()) << "the key face of the library";
    // The red face under the polaroid art (white at 0.25); right of the art
    // and left of the name nothing is drawn.
    canvas.expectColour(24, 17, 255, 64, 64);
    EXPECT_EQ(canvas.channel(24, 17, 24), 255);
    EXPECT_EQ(canvas.channel(44, 17, 24), 0);

    // Another object as the person draws nothing and makes no cell.
    Ref<NSMenuItem> other = menu->addItemWithTitle("Other"_ns, SEL("choose:"), ""_ns);
    other->setRepresentedObject(id("Ann"_ns));
    auto plain = makeRef<PersonCompletionMenuView>(NSMakeRect(0, 0, 200, 34));
    KRMenuItemViews::setView(other.get(), plain);
    plain->drawRect(plain->bounds());
    EXPECT_FALSE(plain->cell());
}
