// Grids: cells laid out from the frame, spacings and bands, stored counts
// and lists, neighbours, hit testing, moving, copying, column-header
// containers and the page drawing the parts. Expected places are worked out
// by hand from the grid's frame.
#include "BookElementFakes.h"

#include "Book/Elements/KRGridElement.h"
#include "Book/Elements/KRTextElement.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using book_test::dict;
using book_test::ns;
using book_test::num;

Ref<NSDictionary> cellPrototype() { return dict({{"Class", ns("KRPageElement")}, {"Width", num(10)}, {"Height", num(10)}}); }

Ref<KRGridElement> grid(KRPageElementPage *page, std::initializer_list<std::pair<const char *, id>> extra,
                        NSRect frame = NSMakeRect(0, 0, 100, 100)) {
    // Stored X and Y are the frame's centre.
    auto d = dict({{"Class", ns("KRGridElement")}, {"X", num(NSMidX(frame))}, {"Y", num(NSMidY(frame))},
                   {"Width", num(frame.size.width)}, {"Height", num(frame.size.height)},
                   {"CellPrototype", cellPrototype()}});
    for (const auto &[key, value] : extra) d->setObject(value, ns(key));
    return kr_cast<KRGridElement>(KRPageElement::loadElementFromDict(d, page, "Test Theme"_ns, nullptr));
}

NSRect frameOf(const Ref<KRPageElement> &e) {
    NSPoint p = e->location();
    NSSize s = e->size();
    return NSMakeRect(p.x, p.y, s.width, s.height);
}

void expectFrame(const Ref<KRPageElement> &e, NSRect r, const char *what) {
    NSRect f = frameOf(e);
    EXPECT_NEAR(f.origin.x, r.origin.x, 1e-3) << what;
    EXPECT_NEAR(f.origin.y, r.origin.y, 1e-3) << what;
    EXPECT_NEAR(f.size.width, r.size.width, 1e-3) << what;
    EXPECT_NEAR(f.size.height, r.size.height, 1e-3) << what;
}

TEST(GridElement, TwoByTwoCellsFromTheTopRow) {
    FakePage page;
    auto g = grid(&page, {});
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->isGridElement());
    EXPECT_EQ(g->numberOfRows(), 2);
    EXPECT_EQ(g->numberOfColumns(), 2);
    ASSERT_EQ(g->cellElements().size(), 4u);
    NSRect expected[] = {{{0, 50}, {50, 50}}, {{50, 50}, {50, 50}}, {{0, 0}, {50, 50}}, {{50, 0}, {50, 50}}};
    for (size_t i = 0; i < 4; ++i) {
        expectFrame(g->cellElements()[i], expected[i], "cell");
        EXPECT_EQ(g->cellElements()[i]->sourceElement(), g.get());
    }
    EXPECT_EQ(g->columnHeaderElements().size(), 2u);
}

TEST(GridElement, SpacingAndBands) {
    FakePage page;
    auto header = dict({{"Class", ns("KRPageElement")}, {"Width", num(30)}, {"Height", num(8)},
                        {"RelativeX", num(4)}, {"RelativeY", num(2)}});
    auto g = grid(&page, {{"NumberOfColumns", num(3)}, {"NumberOfRows", num(2)}, {"HorizontalCellSpacing", num(10)},
                          {"VerticalCellSpacing", num(5)}, {"HeaderHeight", num(20)}, {"ColumnHeaderHeight", num(10)},
                          {"FooterHeight", num(5)}, {"HeaderElements", NSArray::arrayWithObjects(header)}},
                  NSMakeRect(0, 0, 100, 100));
    ASSERT_EQ(g->cellElements().size(), 6u);
    const double w = 80.0 / 3, t = (100 - 5 - 35) / 2.0;  // 26.666..., 30
    expectFrame(g->cellElements()[2], NSMakeRect(2 * (w + 10), 5 + t + 5, w, t), "top right");
    expectFrame(g->cellElements()[3], NSMakeRect(0, 5, w, t), "bottom left");
    EXPECT_NEAR(g->cellElements()[2]->location().x, 73.3333, 1e-3);
    double containerX[] = {0, 36, 73};
    for (size_t c = 0; c < 3; ++c) {
        expectFrame(g->columnHeaderElements()[c], NSMakeRect(containerX[c], 70, w, 10), "container");
        EXPECT_EQ(kr_cast<KRGridElementContainer>(g->columnHeaderElements()[c])->index(), int(c));
    }
    ASSERT_EQ(g->headerElements().size(), 1u);
    EXPECT_EQ(g->headerElements()[0]->location(), NSMakePoint(4, 82));
}

TEST(GridElement, StoredCountsOutsideOneToSixtyFourReadAsTwo) {
    FakePage page;
    struct Case {
        id rows, columns;
        int r, c;
    } cases[] = {
        {nullptr, nullptr, 2, 2},   {num(0), num(3), 2, 3},      {num(-1), num(1), 2, 1},
        {num(2147483648.0), num(64), 2, 64}, {num(65), num(NAN), 2, 2}, {num(1e30), num(5), 2, 5},
    };
    for (const Case &c : cases) {
        auto d = std::vector<std::pair<const char *, id>>{};
        auto g = c.rows ? grid(&page, {{"NumberOfRows", c.rows}, {"NumberOfColumns", c.columns}}) : grid(&page, {});
        ASSERT_TRUE(g);
        EXPECT_EQ(g->numberOfRows(), c.r);
        EXPECT_EQ(g->numberOfColumns(), c.c);
        EXPECT_EQ(g->cellElements().size(), size_t(c.r * c.c));
        EXPECT_EQ(g->columnHeaderElements().size(), size_t(c.c));
    }
}

TEST(GridElement, ChangingRowsAndColumns) {
    FakePage page;
    auto g = grid(&page, {{"NumberOfRows", num(2)}, {"NumberOfColumns", num(3)}});
    std::vector<KRPageElement *> before;
    for (const auto &c : g->cellElements()) before.push_back(c.get());
    NSRect lastBefore = frameOf(g->cellElements()[5]);

    g->setNumberOfRows(3, 2);
    ASSERT_EQ(g->cellElements().size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(g->cellElements()[i].get(), before[i]);
    expectFrame(g->cellElements()[5], lastBefore, "kept until the next layout");
    g->moveX(0, 0);
    expectFrame(g->cellElements()[5], NSMakeRect(50, 0, 50, 100.0 / 3), "three rows");

    for (auto [r, c] : {std::pair{0, 2}, std::pair{2, -1}, std::pair{65, 1}, std::pair{1, INT_MAX}}) {
        g->setNumberOfRows(r, c);
        EXPECT_EQ(g->numberOfRows(), 3);
        EXPECT_EQ(g->numberOfColumns(), 2);
    }
    g->setNumberOfRows(1, 4);
    EXPECT_EQ(g->cellElements().size(), 4u);
    EXPECT_NE(g->cellElements()[0].get(), before[0]);
    EXPECT_EQ(g->columnHeaderElements().size(), 4u);
}

TEST(GridElement, NeighboursAndEdges) {
    FakePage page;
    auto one = grid(&page, {{"NumberOfRows", num(3)}, {"NumberOfColumns", num(1)}});
    const auto &cells = one->cellElements();
    for (const auto &cell : cells) {
        EXPECT_TRUE(one->cellIsAtLeftEdge(cell.get()));
        EXPECT_TRUE(one->cellIsAtRightEdge(cell.get()));
        EXPECT_FALSE(one->cellToLeftOfCell(cell.get()));
        EXPECT_FALSE(one->cellToRightOfCell(cell.get()));
    }
    EXPECT_EQ(one->cellBelowCell(cells[0].get()), cells[1].get());
    EXPECT_EQ(one->cellAboveCell(cells[2].get()), cells[1].get());
    EXPECT_FALSE(one->cellAboveCell(cells[0].get()));
    EXPECT_FALSE(one->cellBelowCell(cells[2].get()));

    auto g = grid(&page, {{"NumberOfRows", num(2)}, {"NumberOfColumns", num(3)}});
    const auto &c = g->cellElements();
    struct Case {
        size_t i;
        bool top, bottom, left, right;
    } edges[] = {{0, true, false, true, false}, {2, true, false, false, true}, {4, false, true, false, false}};
    for (const Case &e : edges) {
        EXPECT_EQ(g->cellIsAtTopEdge(c[e.i].get()), e.top) << e.i;
        EXPECT_EQ(g->cellIsAtBottomEdge(c[e.i].get()), e.bottom) << e.i;
        EXPECT_EQ(g->cellIsAtLeftEdge(c[e.i].get()), e.left) << e.i;
        EXPECT_EQ(g->cellIsAtRightEdge(c[e.i].get()), e.right) << e.i;
    }
    EXPECT_EQ(g->cellToRightOfCell(c[4].get()), c[5].get());
    EXPECT_EQ(g->cellToLeftOfCell(c[4].get()), c[3].get());
    EXPECT_EQ(g->cellAboveCell(c[4].get()), c[1].get());
    // An element that is not a cell has no neighbours and no edges.
    EXPECT_FALSE(g->cellAboveCell(g.get()));
    EXPECT_FALSE(g->cellIsAtTopEdge(g.get()));
}

TEST(GridElement, HitTestingSkipsLockedCells) {
    FakePage page;
    // Overlapping columns: each cell 60 wide, the second from x = 40.
    auto g = grid(&page, {{"NumberOfRows", num(1)}, {"HorizontalCellSpacing", num(-20)}});
    const auto &c = g->cellElements();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(g->containedElementAtPoint({50, 50}, false), c[1].get());
    c[1]->setLocked(true);
    EXPECT_EQ(g->containedElementAtPoint({50, 50}, false), c[0].get());
    EXPECT_EQ(g->containedElementAtPoint({90, 50}, false), nullptr);
    EXPECT_EQ(g->containedElementAtPoint({150, 50}, false), nullptr);
}

TEST(GridElement, MovingMovesCellsHeadersContainersAndTextFooters) {
    FakePage page;
    auto text = dict({{"Class", ns("KRTextElement")}, {"Text", ns("Footer")}, {"Width", num(40)}, {"Height", num(5)},
                      {"RelativeX", num(3)}, {"RelativeY", num(1)}});
    auto picture = dict({{"Class", ns("KRArtElement")}, {"Image", ns("logo.png")}, {"X", num(7)}, {"Y", num(8)},
                         {"Width", num(5)}, {"Height", num(5)}});
    auto g = grid(&page, {{"FooterHeight", num(10)}, {"ColumnHeaderHeight", num(10)},
                          {"FooterElements", NSArray::arrayWithObjects(text, picture)}},
                  NSMakeRect(100, 200, 100, 100));
    ASSERT_EQ(g->footerElements().size(), 2u);
    EXPECT_EQ(g->footerElements()[0]->location(), NSMakePoint(103, 201));
    NSPoint art = g->footerElements()[1]->location();
    NSRect cell = frameOf(g->cellElements()[2]);
    NSRect container = frameOf(g->columnHeaderElements()[1]);
    g->moveX(10, 5);
    EXPECT_EQ(g->footerElements()[0]->location(), NSMakePoint(113, 206));
    EXPECT_EQ(g->footerElements()[1]->location(), art);
    expectFrame(g->cellElements()[2], NSOffsetRect(cell, 10, 5), "cell moved");
    expectFrame(g->columnHeaderElements()[1], NSOffsetRect(container, 10, 5), "container moved");
    // A locked text box of a band shrinks its text to fit.
    auto lockedText = dict({{"Class", ns("KRTextElement")}, {"Text", ns("Title")}, {"IsLocked", NSNumber::numberWithBool(true)}});
    auto freeText = dict({{"Class", ns("KRTextElement")}, {"Text", ns("Free")}});
    auto titled = grid(&page, {{"HeaderElements", NSArray::arrayWithObjects(lockedText, freeText)},
                               {"CellPrototype", lockedText}});
    auto title = kr_cast<KRTextElement>(titled->headerElements()[0]);
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isLocked());
    EXPECT_TRUE(title->shouldShrinkTextToFit());
    EXPECT_FALSE(kr_cast<KRTextElement>(titled->headerElements()[1])->shouldShrinkTextToFit());
    EXPECT_FALSE(kr_cast<KRTextElement>(titled->cellElements()[0])->shouldShrinkTextToFit());
}

TEST(GridElement, ListsAreAlwaysWritten) {
    FakePage page;
    auto g = grid(&page, {});
    auto d = NSMutableDictionary::dictionary();
    g->encodeWithDictionary(d);
    for (const char *key : {"HeaderElements", "ColumnHeaderPrototypes", "FooterElements"}) {
        auto list = kr_cast<NSArray>(d->objectForKey(ns(key)));
        ASSERT_TRUE(list) << key;
        EXPECT_EQ(list->count(), 0u) << key;
    }
    EXPECT_EQ(kr_cast<NSArray>(d->objectForKey("CellElements"_ns))->count(), 4u);
    EXPECT_EQ(kr_cast<NSArray>(d->objectForKey("ColumnHeaderElements"_ns))->count(), 2u);
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("NumberOfRows"_ns))->intValue(), 2);
    EXPECT_FALSE(d->objectForKey("HorizontalCellSpacing"_ns));
    EXPECT_TRUE(d->objectForKey("CellPrototype"_ns));
    auto container = kr_cast<NSDictionary>(kr_cast<NSArray>(d->objectForKey("ColumnHeaderElements"_ns))->objectAtIndex(1));
    EXPECT_EQ(kr_cast<NSNumber>(container->objectForKey("ContainerIndex"_ns))->intValue(), 1);
    EXPECT_TRUE(kr_cast<NSArray>(container->objectForKey("Elements"_ns)));

    auto again = kr_cast<KRGridElement>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->headerElements().empty());
    EXPECT_EQ(again->cellElements().size(), 4u);
    expectFrame(again->cellElements()[1], NSMakeRect(50, 50, 50, 50), "read back");
}

TEST(GridElement, CopiesMakeFreshCells) {
    FakePage page;
    auto header = dict({{"Class", ns("KRPageElement")}, {"Width", num(30)}, {"Height", num(8)}});
    auto prototype = dict({{"Class", ns("KRPageElement")}, {"Width", num(20)}, {"Height", num(4)}});
    auto g = grid(&page, {{"HeaderElements", NSArray::arrayWithObjects(header)},
                          {"ColumnHeaderPrototypes", NSArray::arrayWithObjects(prototype)}});
    auto copy = kr_cast<KRGridElement>(g->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->cellElements().size(), 4u);
    EXPECT_NE(copy->cellElements()[0].get(), g->cellElements()[0].get());
    EXPECT_EQ(copy->cellElements()[0]->sourceElement(), copy.get());
    ASSERT_EQ(copy->headerElements().size(), 1u);
    EXPECT_NE(copy->headerElements()[0].get(), g->headerElements()[0].get());
    EXPECT_EQ(copy->headerElements()[0]->sourceElement(), copy.get());
    ASSERT_EQ(copy->columnHeaderElements().size(), 2u);
    auto container = kr_cast<KRGridElementContainer>(copy->columnHeaderElements()[1]);
    ASSERT_EQ(container->elements().size(), 1u);
    EXPECT_EQ(container->elements()[0]->sourceElement(), container.get());
    EXPECT_EQ(copy->cellPrototype().get(), g->cellPrototype().get());
    // Without a prototype no cell can be made.
    auto bare = dict({{"Class", ns("KRGridElement")}, {"Width", num(100)}, {"Height", num(100)}});
    auto empty = kr_cast<KRGridElement>(KRPageElement::loadElementFromDict(bare, &page, "T"_ns, nullptr));
    EXPECT_TRUE(empty->cellElements().empty());
}

// Grids nested through their cell prototypes would multiply: 64 x 64 cells
// of 64 x 64 cells each. A grid made as a cell holds no cells.
TEST(GridElement, GridsAsCellsMakeNoCells) {
    FakePage page;
    auto inner = dict({{"Class", ns("KRGridElement")}, {"NumberOfRows", num(64)}, {"NumberOfColumns", num(64)},
                       {"CellPrototype", cellPrototype()}});
    auto outer = grid(&page, {{"NumberOfRows", num(64)}, {"NumberOfColumns", num(64)}, {"CellPrototype", inner}});
    ASSERT_EQ(outer->cellElements().size(), 4096u);
    auto cell = kr_cast<KRGridElement>(outer->cellElements()[0]);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->cellElements().empty());
    // A grid on its own still makes its cells.
    auto alone = grid(&page, {{"NumberOfRows", num(64)}, {"NumberOfColumns", num(64)}});
    EXPECT_EQ(alone->cellElements().size(), 4096u);
}

TEST(GridElementContainer, PlacesAndNarrowsItsElements) {
    FakePage page;
    auto container = makeRef<KRGridElementContainer>();
    auto wide = makeRef<KRPageElement>();
    wide->setSize({80, 6});
    wide->setRelativeLocation({2, 3});
    auto narrow = makeRef<KRPageElement>();
    narrow->setSize({10, 4});
    container->addElement(wide);
    container->addElement(narrow);
    EXPECT_EQ(wide->sourceElement(), container.get());
    container->setSize({50, 10});
    EXPECT_EQ(wide->size(), NSMakeSize(50, 6));
    EXPECT_EQ(narrow->size(), NSMakeSize(10, 4));
    container->setLocation({100, 200});
    EXPECT_EQ(wide->location(), NSMakePoint(102, 203));
    EXPECT_EQ(narrow->location(), NSMakePoint(100, 200));
}

// A page that records what the grid hands it to draw.
struct DrawingPage : FakePage {
    struct Call {
        size_t count;
        NSRect rect;
        CGAffineTransform ctm;
    };
    std::vector<Call> calls;
    void drawElements(const std::vector<Ref<KRPageElement>> &elements, CGContextRef c, NSRect rect, const id &,
                      bool bleed, CGFloat, CGFloat, bool, int, bool flipX) override {
        EXPECT_FALSE(bleed);
        EXPECT_FALSE(flipX);
        calls.push_back({elements.size(), rect, CGContextGetCTM(c)});
    }
};

TEST(GridElement, ThePageDrawsCellsThenBands) {
    DrawingPage page;
    auto header = dict({{"Class", ns("KRPageElement")}, {"Width", num(30)}, {"Height", num(8)}});
    auto g = grid(&page, {{"NumberOfColumns", num(3)}, {"HeaderElements", NSArray::arrayWithObjects(header)}},
                  NSMakeRect(20, 30, 100, 100));
    auto view = makeRef<NSView>(NSMakeRect(0, 0, 640, 480));
    uint8_t pixels[4 * 300 * 300] = {};
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(pixels, 300, 300, 8, 4 * 300, space, kCGImageAlphaPremultipliedFirst);
    g->fillPageContext(c, view, {5, 7}, 1, 2, false, 1);
    ASSERT_EQ(page.calls.size(), 4u);
    size_t counts[] = {6, 1, 3, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(page.calls[i].count, counts[i]) << i;
        // The origin moves by the point less the drawing rectangle's corner (at scale 2).
        EXPECT_NEAR(page.calls[i].ctm.tx, 5 - 40, 1e-3) << i;
        EXPECT_NEAR(page.calls[i].ctm.ty, 7 - 60, 1e-3) << i;
    }
    EXPECT_EQ(page.calls[0].rect, NSMakeRect(0, 0, 200, 200));
    EXPECT_EQ(page.calls[1].rect, NSMakeRect(0, 0, 640, 480));
    CGContextRelease(c);
    CGColorSpaceRelease(space);
}

}  // namespace
