// Alignment hints of a dragged element against the others on its page:
// exact and near lines (3 points), the snap edges handed to the selection,
// rotated neighbours by their turned bounds, selected elements left out,
// and the guides near an element.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PageHints : public ::testing::Test {
protected:
    void SetUp() override { folder = book_test::scratchFolder(); }
    // Elements by centre and size ("X", "Y" are centres); the first is the dragged one.
    Ref<KRPage> page(const std::string &elements) {
        auto p = KRPage::initWithDictionary(
            book_test::plistlibFixture(R"({"Width": 600.0, "Height": 400.0, "Elements": [)" + elements + "]}", folder),
            book.get());
        book->addPage(p);
        return p;
    }
    static std::string box(double minX, double minY, double w, double h, double rotation = 0) {
        return R"({"Class": "KRPageElement", "X": )" + std::to_string(minX + w / 2) + R"(, "Y": )" +
               std::to_string(minY + h / 2) + R"(, "Width": )" + std::to_string(w) + R"(, "Height": )" +
               std::to_string(h) + R"(, "Rotation": )" + std::to_string(rotation) + "}";
    }
    Ref<KRBook> book = KRBook::initWithDictionary(NSDictionary::dictionary(), false);
    std::string folder;
};

// The other element spans x 100..200 and y 300..340; the dragged one is 50
// wide at y 20..60 (no horizontal line can form).
TEST_F(PageHints, VerticalLinesExactAndNear) {
    struct Case {
        double minX;
        bool exact;
        CGFloat left, right;
    } cases[] = {
        {100, true, 100, 0},     {100, false, 100, 0},    // flush left edges
        {102, true, 100, 0},     {102, false, 100, 0},    // left to left counts in exact mode too
        {97, false, 100, 0},     {96.99, false, 0, 0},    // 3 counts, 3.01 does not
        {47, false, 0, 100},     {47, true, 0, 0},        // right edge 97 near left 100: near mode only
        {150, true, 0, 200},     {148, false, 0, 200},    // right edges flush; then 2 short
        {202, false, 200, 0},                             // left edge near the other's right edge
        {300, false, 0, 0},
    };
    for (const auto &c : cases) {
        auto p = page(box(c.minX, 20, 50, 40) + ", " + box(100, 300, 100, 40));
        KRPageElementEdges lines = p->alignmentHintsForElement(p->elements()[0].get(), c.exact);
        EXPECT_FLOAT_EQ(lines.left, c.left) << c.minX << (c.exact ? " exact" : " near");
        EXPECT_FLOAT_EQ(lines.right, c.right) << c.minX << (c.exact ? " exact" : " near");
        EXPECT_FLOAT_EQ(lines.top, 0) << c.minX;
        EXPECT_FLOAT_EQ(lines.bottom, 0) << c.minX;
        book->removeAllPages();
    }
}

TEST_F(PageHints, NearLinesSnapTheFirstSelectedElement) {
    // The other spans x 100..200, y 100..150; the dragged one x 98..148, y 152..192.
    auto p = page(box(98, 152, 50, 40) + ", " + box(100, 100, 100, 50));
    KRPageElement *dragged = p->elements()[0].get();
    p->addToSelection(p->elements()[0]);
    // The selection is left out of the walk: the dragged element is selected too, the other is not.
    KRPageElementEdges lines = p->alignmentHintsForElement(dragged, false);
    EXPECT_FLOAT_EQ(lines.left, 100);
    EXPECT_FLOAT_EQ(lines.bottom, 150);  // its bottom 152 near the other's top 150
    EXPECT_FLOAT_EQ(lines.right, 0);
    EXPECT_FLOAT_EQ(lines.top, 0);
    KRPageElementEdges snap = dragged->snapEdges();
    EXPECT_FLOAT_EQ(snap.left, 100);
    EXPECT_FLOAT_EQ(snap.bottom, 150);
    EXPECT_FLOAT_EQ(snap.right, 0);
    EXPECT_FLOAT_EQ(snap.top, 0);

    // A selected neighbour gives no hints.
    p->addToSelection(p->elements()[1]);
    lines = p->alignmentHintsForElement(dragged, false);
    EXPECT_FLOAT_EQ(lines.left, 0);
    EXPECT_FLOAT_EQ(lines.bottom, 0);
}

TEST_F(PageHints, ARotatedNeighbourCountsByItsTurnedBounds) {
    // 100 x 40 centred at (150, 320) turned 90 degrees: bounds x 130..170, y 270..370.
    auto p = page(box(130, 20, 50, 40) + ", " + box(100, 300, 100, 40, 90));
    KRPageElementEdges lines = p->alignmentHintsForElement(p->elements()[0].get(), true);
    EXPECT_NEAR(lines.left, 130, 1e-3);
    auto flat = page(box(130, 20, 50, 40) + ", " + box(100, 300, 100, 40));
    lines = flat->alignmentHintsForElement(flat->elements()[0].get(), true);
    EXPECT_FLOAT_EQ(lines.left, 0);
}

TEST_F(PageHints, TheFirstGuideInRangeOfEachDirection) {
    // The element spans x 100..200, y 50..90; guides snap within 5 of a near or far edge.
    auto p = page(box(100, 50, 100, 40) +
                  R"(, {"Class": "KRPageGuideElement", "Direction": "Vertical", "Location": 300},
                       {"Class": "KRPageGuideElement", "Direction": "Vertical", "Location": 204},
                       {"Class": "KRPageGuideElement", "Direction": "Vertical", "Location": 97},
                       {"Class": "KRPageGuideElement", "Direction": "Horizontal", "Location": 96})");
    ASSERT_EQ(p->guideElements().size(), 4u);
    const KRPageElement &e = *p->elements()[0];
    EXPECT_EQ(p->nearestVerticalGuideToElement(e), p->guideElements()[1].get());
    EXPECT_EQ(p->nearestHorizontalGuideToElement(e), nullptr);  // 6 above the top edge
    auto q = page(box(100, 50, 100, 40) + R"(, {"Class": "KRPageGuideElement", "Direction": "Horizontal", "Location": 45})");
    EXPECT_EQ(q->nearestHorizontalGuideToElement(*q->elements()[0]), q->guideElements()[0].get());
    EXPECT_EQ(q->nearestVerticalGuideToElement(*q->elements()[0]), nullptr);
    EXPECT_TRUE(q->elementsIntersectingRect({{0, 0}, {600, 400}}).empty());
}

}  // namespace
