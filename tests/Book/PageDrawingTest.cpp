// A page drawing itself: the background reaching into the bleed, elements
// at their places (turned, shifted by the bleed), what each output code
// leaves out, suppressed elements, page numbers, flaps and crop extents,
// read back from bitmap pixels at rectangles worked out by hand.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Bitmap {
    int w, h;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c;
    Bitmap(int width, int height) : w(width), h(height) {
        c = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                  kCGImageAlphaPremultipliedLast);
    }
    ~Bitmap() {
        CGContextRelease(c);
        CGColorSpaceRelease(space);
    }
    // The pixel at (x, y), y from the bottom: r, g, b, a.
    const uint8_t *at(int x, int y) const {
        return static_cast<const uint8_t *>(CGBitmapContextGetData(c)) + ((h - 1 - y) * w + x) * 4;
    }
    bool is(int x, int y, int r, int g, int b) const {
        const uint8_t *p = at(x, y);
        return p[3] > 200 && std::abs(p[0] - r) < 30 && std::abs(p[1] - g) < 30 && std::abs(p[2] - b) < 30;
    }
    bool clear(int x, int y) const { return at(x, y)[3] == 0; }
};

class PageDrawing : public ::testing::Test {
protected:
    void SetUp() override { folder = book_test::scratchFolder(); }
    Ref<KRBook> project(const std::string &json) {
        return KRBook::initWithDictionary(book_test::plistlibFixture(json, folder), false);
    }
    Ref<KRPage> page(KRBook *book, const std::string &json) {
        auto p = KRPage::initWithDictionary(book_test::plistlibFixture(json, folder), book);
        book->addPage(p);
        return p;
    }
    std::string folder;
};

// A red page of 100 x 80 with a blue square of 20 centred at (50, 40).
constexpr const char *kRedPage = R"({"BackgroundColor": "255,0,0,1", "Width": 100.0, "Height": 80.0,
    "Elements": [{"Class": "KRPageElement", "X": 50.0, "Y": 40.0, "Width": 20.0, "Height": 20.0,
                  "FillColor": "0,0,255,1"}]})";
constexpr const char *kPrints = R"({"Album": 1, "Bleed": 5.0, "Width": 100.0, "Height": 80.0})";

TEST_F(PageDrawing, TheBackgroundReachesIntoTheBleed) {
    auto book = project(kPrints);
    book->setProductTypeCode(1);
    auto p = page(book.get(), kRedPage);
    struct Case {
        CGFloat bleed, scale;
        int inX, inY, outX, outY;  // device pixels inside and just outside the background
        int shift;                 // where the drawing's origin sits in the bitmap
    } cases[] = {
        {9, 1, 117, 97, 119, 99, 0},   // (0, 0, 118, 98)
        {9, 2, 235, 195, 237, 197, 0}, // (0, 0, 236, 196)
        {0, 1, 114, 94, 116, 96, 10},  // (-5, -5, 110, 90), drawn with the origin at (10, 10)
        {0, 1, 6, 6, 4, 4, 10},
    };
    for (const auto &c : cases) {
        Bitmap b(260, 220);
        CGContextTranslateCTM(b.c, c.shift, c.shift);
        p->fillPageContext(b.c, {{0, 0}, {100, 80}}, nullptr, c.bleed, 1, c.scale, false, 3);
        EXPECT_TRUE(b.is(c.inX, c.inY, 255, 0, 0)) << c.bleed << " " << c.scale;
        EXPECT_TRUE(b.clear(c.outX, c.outY)) << c.bleed << " " << c.scale;
    }
}

TEST_F(PageDrawing, ElementsSitAtTheirPlacesShiftedByTheBleedAndTurned) {
    auto book = project(kPrints);
    book->setProductTypeCode(1);
    auto p = page(book.get(), kRedPage);
    {
        Bitmap b(140, 120);
        p->fillPageContext(b.c, {{0, 0}, {100, 80}}, nullptr, 0, 1, 1, false, 3);
        EXPECT_TRUE(b.is(50, 40, 0, 0, 255));
        EXPECT_TRUE(b.is(41, 31, 0, 0, 255));
        EXPECT_TRUE(b.is(38, 40, 255, 0, 0));
        // The drawn elements' reach.
        NSRect crop = p->cropExtents();
        EXPECT_FLOAT_EQ(crop.origin.x, 40);
        EXPECT_FLOAT_EQ(crop.origin.y, 30);
        EXPECT_FLOAT_EQ(NSMaxX(crop), 60);
        EXPECT_FLOAT_EQ(NSMaxY(crop), 50);
    }
    {
        Bitmap b(140, 120);
        p->fillPageContext(b.c, {{0, 0}, {100, 80}}, nullptr, 9, 1, 1, false, 3);
        EXPECT_TRUE(b.is(59, 49, 0, 0, 255));
        EXPECT_TRUE(b.is(47, 40, 255, 0, 0));
    }
    // A bar of 40 x 10 turned by 90 degrees about its centre stands 10 x 40.
    auto bar = page(book.get(), R"({"BackgroundColor": "255,0,0,1", "Width": 100.0, "Height": 80.0,
        "Elements": [{"Class": "KRPageElement", "X": 50.0, "Y": 40.0, "Width": 40.0, "Height": 10.0,
                      "Rotation": 90.0, "FillColor": "0,0,255,1"}]})");
    Bitmap b(140, 120);
    bar->fillPageContext(b.c, {{0, 0}, {100, 80}}, nullptr, 0, 1, 1, false, 3);
    EXPECT_TRUE(b.is(50, 57, 0, 0, 255));
    EXPECT_TRUE(b.is(50, 23, 0, 0, 255));
    EXPECT_TRUE(b.is(65, 40, 255, 0, 0));
}

TEST_F(PageDrawing, WhatEachOutputLeavesOut) {
    auto book = project(kPrints);
    book->setProductTypeCode(1);
    auto p = page(book.get(), kRedPage);
    {  // the vector overlay: no background, and a plain element is no vector element
        Bitmap b(140, 120);
        p->fillPageContext(b.c, {{0, 0}, {100, 80}}, nullptr, 0, 1, 1, false, 5);
        EXPECT_TRUE(b.clear(10, 10));
        EXPECT_TRUE(b.clear(50, 40));
    }
    {  // background switched off: the element alone
        p->setBackgroundDrawingDisabled(true);
        Bitmap b(140, 120);
        p->fillPageContext(b.c, {{0, 0}, {100, 80}}, nullptr, 0, 1, 1, false, 3);
        EXPECT_TRUE(b.clear(10, 10));
        EXPECT_TRUE(b.is(50, 40, 0, 0, 255));
        p->setBackgroundDrawingDisabled(false);
    }
    // An element outside the drawn rectangle: skipped on screen, drawn in production.
    for (int code : {1, 2}) {
        Bitmap b(140, 120);
        p->fillPageContext(b.c, {{0, 0}, {20, 20}}, nullptr, 0, 1, 1, false, code);
        EXPECT_EQ(b.is(50, 40, 0, 0, 255), code == 2) << code;
    }
}

TEST_F(PageDrawing, SuppressedElementsAreLeftOut) {
    auto book = project(kPrints);
    book->setProductTypeCode(1);
    auto p = page(book.get(), R"({"Width": 100.0, "Height": 80.0, "SuppressElementsWithName": "Caption",
        "Elements": [{"Class": "KRPageElement", "Name": "Caption-1", "X": 20.0, "Y": 20.0, "Width": 10.0,
                      "Height": 10.0, "FillColor": "0,0,255,1"},
                     {"Class": "KRPageElement", "Name": "Photo", "X": 60.0, "Y": 20.0, "Width": 10.0,
                      "Height": 10.0, "FillColor": "0,0,255,1"}]})");
    Bitmap b(140, 120);
    p->fillPageContext(b.c, {{0, 0}, {100, 80}}, nullptr, 0, 1, 1, false, 3);
    EXPECT_TRUE(b.is(20, 20, 255, 255, 255));
    EXPECT_TRUE(b.is(60, 20, 0, 0, 255));
}

TEST_F(PageDrawing, PageNumbersStayOffCovers) {
    auto book = project(R"({"Album": 1, "Width": 100.0, "Height": 80.0, "PrintsPageNumbers": true})");
    book->setProductTypeCode(7);
    constexpr const char *kNumbered = R"({"PageNumber": [{"Class": "KRPageElement", "X": 10.0, "Y": 10.0,
        "Width": 10.0, "Height": 10.0, "FillColor": "0,255,0,1"}]})";
    auto cover = page(book.get(), kNumbered);
    auto inside = page(book.get(), kNumbered);
    page(book.get(), kNumbered);
    for (const auto &[p, drawn] : {std::pair{cover, false}, std::pair{inside, true}}) {
        Bitmap b(140, 120);
        p->fillPageContext(b.c, {{0, 0}, {100, 80}}, nullptr, 0, 1, 1, false, 3);
        EXPECT_EQ(b.is(10, 10, 0, 255, 0), drawn) << drawn;
    }
    book->setPrintsPageNumbers(false);
    Bitmap b(140, 120);
    inside->fillPageContext(b.c, {{0, 0}, {100, 80}}, nullptr, 0, 1, 1, false, 3);
    EXPECT_FALSE(b.is(10, 10, 0, 255, 0));
}

TEST_F(PageDrawing, FlapPagesCentreTheirElementsOnTheFlap) {
    struct Case {
        int code;
        CGFloat x;
    } cases[] = {{6, 121}, {15, 152}};
    for (const auto &c : cases) {
        auto book = project(R"({"Album": 1, "Width": 500.0, "Height": 600.0})");
        book->setProductTypeCode(c.code);
        page(book.get(), "{}");
        auto flap = page(book.get(), R"({"Elements": [{"Class": "KRPageElement", "X": 50.0, "Y": 25.0,
            "Width": 100.0, "Height": 50.0}]})");
        for (int i = 0; i < 3; ++i) page(book.get(), "{}");  // an inner page, the back flap, the back cover
        ASSERT_TRUE(flap->isFlapPage());
        ASSERT_FALSE(book->pageAtIndex(2)->isFlapPage());
        EXPECT_FLOAT_EQ(flap->elementFlapTranslation().x, c.x) << c.code;
        EXPECT_FLOAT_EQ(flap->elementFlapTranslation().y, 275) << c.code;
        EXPECT_FLOAT_EQ(book->pageAtIndex(2)->elementFlapTranslation().x, 0) << c.code;
    }
}

}  // namespace

namespace {

// Marked: some pixel of the two rows at y (a line on a pixel edge covers both) is not white.
bool marked(const Bitmap &b, int x, int y) {
    for (int row : {y - 1, y})
        if (b.at(x, row)[0] < 230) return true;
    return false;
}

TEST_F(PageDrawing, CropMarksLieOutsideTheContentLevelWithEachPrint) {
    // Prints at (30, 45, 40, 60) and (110, 20, 40, 50): the content box is
    // (30, 20) to (150, 105); at scale 2 the marks start 10 from it and are 30 long.
    auto book = project(R"({"Album": 1, "Width": 200.0, "Height": 150.0, "CropMarks": true})");
    book->setProductTypeCode(1);
    auto sheet = page(book.get(), R"({"Width": 200.0, "Height": 150.0, "Elements": [
        {"Class": "KRGroupElement", "X": 50.0, "Y": 75.0, "Width": 40.0, "Height": 60.0, "Elements": []},
        {"Class": "KRGroupElement", "X": 130.0, "Y": 45.0, "Width": 40.0, "Height": 50.0, "Elements": []}]})");
    page(book.get(), "{}");  // a print sheet's groups hide on the last page while empty
    ASSERT_TRUE(book->cropMarksEnabled());
    Bitmap b(420, 320);
    sheet->fillPageContext(b.c, {{0, 0}, {400, 300}}, nullptr, 0, 1, 2, false, 3);
    int lines = 0;
    for (int y : {90, 210, 40, 140}) {  // the prints' bottom and top edges
        for (int x : {35, 325}) lines += marked(b, x, y);
        EXPECT_TRUE(marked(b, 21, y) && marked(b, 339, y)) << y;
        EXPECT_FALSE(marked(b, 55, y) || marked(b, 305, y)) << y;  // the gap
        EXPECT_FALSE(marked(b, 17, y) || marked(b, 343, y)) << y;  // past the length
    }
    for (int x : {60, 140, 220, 300}) {  // their left and right edges
        for (int y : {15, 235}) lines += marked(b, x, y) || marked(b, x + 1, y);
        EXPECT_FALSE(marked(b, x, 35) || marked(b, x + 1, 35)) << x;
        EXPECT_FALSE(marked(b, x, 255) || marked(b, x + 1, 255)) << x;
    }
    EXPECT_EQ(lines, 16);
    // Switched off, or on a page without prints: none.
    for (bool enabled : {false, true}) {
        book->setCropMarksEnabled(enabled);
        auto plain = enabled ? page(book.get(), R"({"Width": 200.0, "Height": 150.0})") : sheet;
        Bitmap none(420, 320);
        plain->fillPageContext(none.c, {{0, 0}, {400, 300}}, nullptr, 0, 1, 2, false, 3);
        EXPECT_FALSE(marked(none, 35, 90)) << enabled;
        EXPECT_FALSE(marked(none, 60, 15) || marked(none, 61, 15)) << enabled;
    }
}

}  // namespace
