// Arranging a page's selected elements: distribution between the outer
// elements, row and column centring on the tallest or widest, edge
// alignment to the outermost edge, equal sizes after the first selected
// element, and division into segments with gaps. Expected rectangles worked
// out by hand from the elements' frames.
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rects = std::vector<NSRect>;

std::string show(const Rects &rects)
{
    std::string s;
    for (const NSRect &r : rects)
        s += "(" + std::to_string(int(r.origin.x)) + "," + std::to_string(int(r.origin.y)) + "," +
             std::to_string(int(r.size.width)) + "," + std::to_string(int(r.size.height)) + ")";
    return s;
}

// A page of photo frames at the rectangles, every one selected in the given order.
Ref<KRPage> pageOf(const Rects &frames, const std::vector<size_t> &selectionOrder)
{
    auto page = makeRef<KRPage>();
    for (const NSRect &r : frames) {
        auto e = makeRef<KRImageElement>();
        e->setSizeAndLocation(r);
        e->setRotation(0);
        page->addElement(e, false);
    }
    for (size_t i : selectionOrder) page->addToSelection(Ref<KRPageElement>(page->elements().at(i)));
    return page;
}

Rects framesOf(const KRPage &page)
{
    Rects out;
    for (const auto &e : page.elements()) out.push_back(e->drawingRect(1.0));
    return out;
}

struct Case {
    const char *name;
    void (KRPage::*operation)();
    Rects before;
    std::vector<size_t> selection;
    Rects after;
};

TEST(PageAlignment, EachOperationMovesOrSizesTheSelectionAsWorkedOut)
{
    const Case cases[] = {
        {"distribute three equal ones", &KRPage::distributeSelectedElementsVertically,
         {{{0, 0}, {10, 10}}, {{5, 10}, {10, 10}}, {{0, 100}, {10, 10}}}, {0, 1, 2},
         {{{0, 0}, {10, 10}}, {{5, 50}, {10, 10}}, {{0, 100}, {10, 10}}}},
        {"distribute two: nothing", &KRPage::distributeSelectedElementsVertically,
         {{{0, 0}, {10, 10}}, {{0, 90}, {10, 10}}}, {0, 1}, {{{0, 0}, {10, 10}}, {{0, 90}, {10, 10}}}},
        // (110 - 0 - 150) / 2 = -20: the middle one overlaps both evenly.
        {"distribute with a negative gap", &KRPage::distributeSelectedElementsVertically,
         {{{0, 60}, {10, 50}}, {{0, 0}, {10, 50}}, {{0, 20}, {10, 50}}}, {0, 1, 2},
         {{{0, 60}, {10, 50}}, {{0, 0}, {10, 50}}, {{0, 30}, {10, 50}}}},
        // Four across: (150 - 0 - 60) / 3 = 30 between each.
        {"distribute across", &KRPage::distributeSelectedElementsHorizontally,
         {{{140, 0}, {10, 5}}, {{0, 0}, {20, 5}}, {{30, 7}, {10, 5}}, {{35, 0}, {20, 5}}}, {0, 1, 2, 3},
         {{{140, 0}, {10, 5}}, {{0, 0}, {20, 5}}, {{50, 7}, {10, 5}}, {{90, 0}, {20, 5}}}},
        // Centre of the tallest: 20 + 40 / 2 = 40.
        {"row on the tallest", &KRPage::alignSelectedElementsInRow,
         {{{0, 0}, {10, 10}}, {{50, 20}, {10, 40}}, {{100, 0}, {10, 20}}}, {0, 1, 2},
         {{{0, 35}, {10, 10}}, {{50, 20}, {10, 40}}, {{100, 30}, {10, 20}}}},
        // Two equally wide: the first selected (index 2) gives the centre 200 + 30 = 230.
        {"column on the first of the widest", &KRPage::alignSelectedElementsInColumn,
         {{{0, 0}, {60, 10}}, {{10, 50}, {20, 10}}, {{200, 90}, {60, 10}}}, {2, 1, 0},
         {{{200, 0}, {60, 10}}, {{220, 50}, {20, 10}}, {{200, 90}, {60, 10}}}},
        {"bottom", &KRPage::bottomAlignSelectedElements, {{{0, 5}, {10, 10}}, {{20, 30}, {10, 40}}}, {0, 1},
         {{{0, 5}, {10, 10}}, {{20, 5}, {10, 40}}}},
        // Wholly below 0, the tops go up to 0.
        {"top below zero", &KRPage::topAlignSelectedElements, {{{0, -50}, {10, 10}}, {{20, -100}, {10, 20}}}, {0, 1},
         {{{0, -10}, {10, 10}}, {{20, -20}, {10, 20}}}},
        {"top", &KRPage::topAlignSelectedElements, {{{0, 50}, {10, 10}}, {{20, 10}, {10, 20}}}, {0, 1},
         {{{0, 50}, {10, 10}}, {{20, 40}, {10, 20}}}},
        {"left", &KRPage::leftAlignSelectedElements, {{{40, 0}, {10, 10}}, {{10, 30}, {30, 10}}}, {0, 1},
         {{{10, 0}, {10, 10}}, {{10, 30}, {30, 10}}}},
        // Wholly left of 0, the right edges go to 0.
        {"right left of zero", &KRPage::rightAlignSelectedElements, {{{-50, 0}, {10, 10}}, {{-100, 20}, {20, 10}}},
         {0, 1}, {{{-10, 0}, {10, 10}}, {{-20, 20}, {20, 10}}}},
        // The element selected first gives the height although it is not the top one.
        {"equal height", &KRPage::makeSelectedElementsEqualHeight, {{{0, 100}, {20, 10}}, {{0, 50}, {10, 30}}}, {1, 0},
         {{{0, 100}, {20, 30}}, {{0, 50}, {10, 30}}}},
        {"equal width", &KRPage::makeSelectedElementsEqualWidth,
         {{{0, 0}, {80, 10}}, {{5, 20}, {10, 30}}, {{9, 40}, {40, 5}}}, {0, 1, 2},
         {{{0, 0}, {80, 10}}, {{5, 20}, {80, 30}}, {{9, 40}, {80, 5}}}},
    };
    for (const Case &c : cases) {
        Ref<KRPage> page = pageOf(c.before, c.selection);
        ((*page).*c.operation)();
        EXPECT_EQ(show(framesOf(*page)), show(c.after)) << c.name;
    }
}

TEST(PageAlignment, WithoutASelectionNothingMoves)
{
    for (void (KRPage::*operation)() :
         {&KRPage::alignSelectedElementsInRow, &KRPage::alignSelectedElementsInColumn, &KRPage::topAlignSelectedElements,
          &KRPage::rightAlignSelectedElements, &KRPage::makeSelectedElementsEqualHeight,
          &KRPage::makeSelectedElementsEqualWidth}) {
        Ref<KRPage> page = pageOf({{{-5, -5}, {10, 10}}}, {});
        ((*page).*operation)();
        EXPECT_EQ(show(framesOf(*page)), show({{{-5, -5}, {10, 10}}}));
    }
}

// 100 high in 3 with a gap of 5: (100 - 10) / 3 = 30 high at y, y + 35, y + 70.
TEST(PageAlignment, DivisionCutsEachSelectedElementIntoSelectedSegments)
{
    Ref<KRPage> page = pageOf({{{10, 20}, {50, 100}}}, {0});
    page->horizontallyDivideSelectedElementsIntoSegments(3, 5);
    EXPECT_EQ(show(framesOf(*page)), show({{{10, 20}, {50, 30}}, {{10, 55}, {50, 30}}, {{10, 90}, {50, 30}}}));
    EXPECT_EQ(page->selection().size(), 3u);
    EXPECT_NE(dynamic_cast<KRImageElement *>(page->elements().at(2).get()), nullptr) << "a segment of the same kind";
    // Two across, 4 apart: (100 - 4) / 2 = 48 wide at x 0 and 52.
    Ref<KRPage> row = pageOf({{{0, 0}, {100, 50}}}, {0});
    row->verticallyDivideSelectedElementsIntoSegments(2, 4);
    EXPECT_EQ(show(framesOf(*row)), show({{{0, 0}, {48, 50}}, {{52, 0}, {48, 50}}}));
}

TEST(PageAlignment, DivisionIntoOneOrNoSegmentOrWithoutRoomLeavesTheElement)
{
    const struct {
        int count;
        float gap;
    } cases[] = {{1, 5}, {0, 5}, {-1, 5}, {3, 50}, {2, 100}};
    for (const auto &c : cases) {
        Ref<KRPage> page = pageOf({{{10, 20}, {50, 100}}}, {0});
        page->horizontallyDivideSelectedElementsIntoSegments(c.count, c.gap);
        EXPECT_EQ(show(framesOf(*page)), show({{{10, 20}, {50, 100}}})) << c.count << " " << c.gap;
    }
}

}  // namespace
