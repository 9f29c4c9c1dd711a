// Drops on the events grid over a converted library of three events: the
// manual order a reorder writes, a split placing its event after the
// hovered one, and the merge drop whose sheet keeps the dropped events by
// key across a rebuild, as python's sqlite3 reads the library database.
#include "tests/Browser/EventOpsSupport.h"

#include "Album/Album.h"
#include "tests/ui/hud/Canvas.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace evops;

namespace {

std::string lines(const std::vector<uint32_t> &keys) {
    std::string out;
    for (uint32_t k : keys) out += std::to_string(k) + "\n";
    return out;
}

// The texts of the sheet's fields.
std::vector<std::string> sheetTexts(NSView *view) {
    std::vector<std::string> out;
    if (!view) return out;
    if (auto *field = dynamic_cast<NSTextField *>(view); field && field->stringValue())
        out.push_back(field->stringValue()->UTF8String());
    Ref<NSArray> subviews = view->subviews();
    if (subviews)
        for (const id &sub : *subviews) {
            std::vector<std::string> more = sheetTexts(kr_cast<NSView>(sub.get()));
            out.insert(out.end(), more.begin(), more.end());
        }
    return out;
}

// Near-white points of a 128-point drag image laid on black, in the middle
// rows (h high) of the placeholder art: 4:3 fitted into the square, 128 x
// 96 at its foot (the image's y runs up).
int whitePointsInTheMiddle(NSImage *image, int h) {
    hudtest::Canvas canvas(128, 128);
    CGContextSetRGBFillColor(canvas.context(), 0, 0, 0, 1);
    CGContextFillRect(canvas.context(), CGRectMake(0, 0, 128, 128));
    CGContextDrawImage(canvas.context(), CGRectMake(0, 0, 128, 128), image->cgImage());
    int n = 0;
    for (int y = 48 - h / 2 - 2; y <= 48 + h / 2 + 2; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint32_t c = canvas.at(x, y);
            n += (c >> 16 & 255) >= 170 && (c >> 8 & 255) >= 170 && (c & 255) >= 170;
        }
    return n;
}

}  // namespace

class EventOpsDropTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(18);
        if (HasFatalFailure()) return;
        // Three events of six photos, ordered by hand e[0], e[1], e[2].
        threeEventsInHandOrder(album, e);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("DontAskAboutDragMerge"_ns);
        EventOpsTest::TearDown();
    }
    std::string order() {
        return query("SELECT primaryKey FROM SqEvent WHERE primaryKey IN (SELECT event FROM SqPhotoInfo) ORDER BY "
                     "displayOrder, primaryKey");
    }
    Key photoOf(int32_t cell) { return grid->cellAtIndex(cell)->photos->at(0)->key(); }
    std::vector<uint32_t> e;
    Album *album = nullptr;
};

TEST_F(EventOpsDropTest, AReorderWritesTheManualOrderAroundTheInsertionPoint) {
    struct Case {
        std::vector<int> moved;  // positions in e
        int32_t index;
        std::vector<int> order;
    } cases[] = {
        {{2}, 0, {2, 0, 1}},
        {{0}, 3, {1, 2, 0}},     // past the last cell
        {{2, 0}, 1, {2, 0, 1}},  // in the list's order before the cell
        {{1}, -1, {0, 2, 1}},
    };
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        for (int32_t i = 0; i < 3; ++i) db->rollForKey(e[size_t(i)])->setDisplayOrder(i);
        db->endTransaction();
        album->setSortHonorRolls(1);  // by date; the grid still shows e[0], e[1], e[2]
        std::vector<uint32_t> moved, expected;
        for (int i : c.moved) moved.push_back(e[size_t(i)]);
        for (int i : c.order) expected.push_back(e[size_t(i)]);
        grid->moveEventsWithKeys(moved, c.index);
        EXPECT_EQ(order(), lines(expected)) << c.index;
        EXPECT_EQ(album->sortHonorRolls(), 4) << "the album now orders its events by hand";
    }
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EventOpsDropTest, ADescendingOrderStaysDescendingWhenItBecomesManual) {
    album->setSortHonorRolls(5);
    grid->moveEventsWithKeys({e[0]}, 1);
    EXPECT_EQ(album->sortHonorRolls(), 7);
}

TEST_F(EventOpsDropTest, ASplitInAManualOrderPlacesItsEventAfterTheHoveredOne) {
    DayRange *cell = grid->cellAtIndex(0);
    grid->setLastHoverIndex(0);
    cell->currentIndex = 3;
    const Key moved = cell->photos->at(3)->key();
    const uint32_t next = nextKeyOnDisk();
    grid->splitEventAction(grid);
    const uint32_t made = eventOf(moved);
    ASSERT_EQ(made, next) << "a new event under the library's next key";
    EXPECT_EQ(order(), lines({e[0], made, e[1], e[2]}));
}

TEST_F(EventOpsDropTest, AMergeDropWithoutAskingMergesThePhotosEventsAndTheEvents) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "DontAskAboutDragMerge"_ns);
    const std::string before = dump();
    grid->_dragMergeOntoEvent({photoOf(1)}, {e[2]}, 1, e[0]);
    EXPECT_EQ(query("SELECT DISTINCT event FROM SqPhotoInfo"), lines({e[0]}));
    undo()->undo();
    EXPECT_EQ(dump(), before);
    // One event dropped onto itself: nothing.
    grid->_dragMergeOntoEvent({}, {e[0]}, 1, e[0]);
    EXPECT_EQ(dump(), before);
}

TEST_F(EventOpsDropTest, TheSheetMergesTheDroppedEventsAfterARebuild) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "DontAskAboutDragMerge"_ns);
    window->orderFront(nullptr);
    const Key a = photoOf(0), b = photoOf(1), c = photoOf(2);
    grid->_dragMergeOntoEvent({}, {e[2]}, 1, e[1]);
    NSWindow *sheet = window->attachedSheet();
    ASSERT_TRUE(sheet) << "the sheet asks first";
    EXPECT_EQ(eventOf(c), e[2]);
    // Meanwhile the grid is rebuilt in another order: the cells' indices
    // name other events now, the keys still the dropped ones.
    db->beginWriteTransaction();
    db->rollForKey(e[2])->setDisplayOrder(-1);
    db->endTransaction();
    rebuild();
    ASSERT_EQ(grid->cellAtIndex(0)->key, e[2]);
    NSApplication::sharedApplication()->endSheet(sheet, 1);
    EXPECT_EQ(eventsOf({a, b, c}), (std::vector<uint32_t>{e[0], e[1], e[1]}));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutDragMerge"_ns));
}

// The sheet names the target by the title its selected cell shows: an
// untitled event as such, a long title cut to 40 characters and "...".
TEST_F(EventOpsDropTest, TheSheetNamesTheTargetByItsTitleAsDrawn) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "DontAskAboutDragMerge"_ns);
    window->orderFront(nullptr);
    const std::string forty = "Summer holidays at the lake with friends";  // 40 characters
    ASSERT_EQ(forty.size(), 40u);
    struct Case {
        const char *name;  // nullptr: the default name
        std::string shown;
    } cases[] = {
        {nullptr, "Untitled Event"},
        {"Beach", "Beach"},
        {"Summer holidays at the lake with friends", forty},
        {"Summer holidays at the lake with friends!", forty + "..."},
    };
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        db->rollForKey(e[1])->setName(c.name ? NSString::stringWithUTF8String(c.name) : nullptr);
        db->endTransaction();
        grid->_dragMergeOntoEvent({}, {e[2]}, 1, e[1]);
        NSWindow *sheet = window->attachedSheet();
        ASSERT_TRUE(sheet) << c.shown;
        const std::vector<std::string> texts = sheetTexts(sheet->contentView());
        const std::string want = "The photos will be moved into the event \u201c" + c.shown + "\u201d.";
        EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
        NSApplication::sharedApplication()->endSheet(sheet, 0);
    }
}

TEST_F(EventOpsDropTest, ACancelledSheetMergesNothing) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "DontAskAboutDragMerge"_ns);
    window->orderFront(nullptr);
    const std::string before = dump();
    grid->_dragMergeOntoEvent({photoOf(0), photoOf(1)}, {e[0], e[1]}, 2, e[2]);
    NSWindow *sheet = window->attachedSheet();
    ASSERT_TRUE(sheet);
    NSApplication::sharedApplication()->endSheet(sheet, 0);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(window->attachedSheet());
}

TEST_F(EventOpsDropTest, AGridFreedWhileTheSheetIsUpMergesNothing) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "DontAskAboutDragMerge"_ns);
    window->orderFront(nullptr);
    const std::string before = dump();
    grid->_dragMergeOntoEvent({}, {e[2]}, 1, e[1]);
    NSWindow *sheet = window->attachedSheet();
    ASSERT_TRUE(sheet);
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    NSApplication::sharedApplication()->endSheet(sheet, 1);
    EXPECT_EQ(dump(), before);
}

TEST_F(EventOpsDropTest, AnAutoSplitOfTheSelectionPlacesItsEventsAfterTheLastSelected) {
    // The first event's last three photos a day later than the rest.
    DayRange *cell = grid->cellAtIndex(0);
    std::vector<Key> late;
    for (int32_t i = 3; i < 6; ++i) late.push_back(cell->photos->at(i)->key());
    for (Key k : late) date(k, 10, 12);
    rebuild();
    grid->selectCell(grid->cellAtIndex(0), true, false);
    const uint32_t next = nextKeyOnDisk();
    grid->autoSplitSelectedEvents(nullptr);
    const uint32_t made = eventOf(late[0]);
    ASSERT_EQ(made, next) << "a new event under the library's next key";
    EXPECT_EQ(eventsOf(late), std::vector<uint32_t>(3, made));
    EXPECT_EQ(order(), lines({e[0], made, e[1], e[2]}));
}

// A dragged empty event shows its name over the placeholder art (grey
// 0.45, 0.45, 0.50, drawn at 0.75 like the whole image); an event of photos
// shows no text.
TEST_F(EventOpsDropTest, ADraggedEmptyEventShowsItsName) {
    grid->setSizeIncrement(0);
    db->beginWriteTransaction();
    const uint32_t emptyKey = db->nextKeyAndIncrement();
    auto *empty = new KRRoll();
    empty->setKey(emptyKey);
    empty->setDatabase(db);
    empty->release();
    db->rollForKey(emptyKey)->setEmptyRoll(true);
    db->rollForKey(emptyKey)->setName("WWWW"_ns);
    db->endTransaction();
    rebuild();
    DayRange *cell = grid->dayForRollWithKey(emptyKey);
    ASSERT_TRUE(cell && cell->empty && cell->photos->count() == 1);
    const int h = int(std::ceil(grid->centerTextAttributesHeight()));
    Ref<NSImage> dragged = grid->dragImageForPhoto(cell->photos->photoAtIndex(0), cell);
    ASSERT_TRUE(dragged && dragged->cgImage());
    EXPECT_GT(whitePointsInTheMiddle(dragged.get(), h), 20) << "the name";
    DayRange *photos = grid->dayForRollWithKey(e[0]);
    Ref<NSImage> other = grid->dragImageForPhoto(photos->photos->photoAtIndex(0), photos);
    ASSERT_TRUE(other && other->cgImage());
    EXPECT_EQ(whitePointsInTheMiddle(other.get(), h), 0) << "no text over a photo";
}
