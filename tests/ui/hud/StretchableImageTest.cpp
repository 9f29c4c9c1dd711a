// Stretchable art: caps at natural size, one-pixel stretches, centre pieces
// placed in the stretched room, nine-part images with a flat interior, and
// art or rects too small for their caps.
#include "ui/hud/drawing/KRStretchableImage.h"

#include "Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hudtest;

namespace {
uint32_t columnColour(int i) { return argb(255, 20 * (i + 1), 100, 200 - 10 * i); }

// 7×1, one colour per column.
void makeRowArt() {
    std::vector<uint32_t> words;
    for (int i = 0; i < 7; ++i) words.push_back(columnColour(i));
    makeArt("test-row-art", 7, 1, words);
}

// n×n, every pixel its own colour: red 10·column + 5, green 10·row from the
// bottom.
uint32_t gridColour(int col, int rowFromBottom) { return argb(255, 10 * col + 5, 10 * rowFromBottom + 5, 77); }
void makeGridArt(const char *name, int n) {
    std::vector<uint32_t> words;
    for (int row = n - 1; row >= 0; --row)
        for (int col = 0; col < n; ++col) words.push_back(gridColour(col, row));
    makeArt(name, n, n, words);
}
}  // namespace

TEST(StretchableImageTest, CapsCentreAndStretchesOfOneRow) {
    makeRowArt();
    auto art = makeRef<KRStretchableImage>("test-row-art"_ns, 2, 0, 1);
    EXPECT_EQ(art->size().width, 7);
    Canvas canvas(20, 1);
    art->drawInRect(NSMakeRect(0, 0, 20, 1));
    // room 20 - 2 - 2 - 1 = 15: 7 before the centre piece, 8 after
    std::vector<int> columns = {0, 1, 2, 2, 2, 2, 2, 2, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 6};
    for (int x = 0; x < 20; ++x) EXPECT_EQ(canvas.at(x, 0), columnColour(columns[size_t(x)])) << "x " << x;
}

TEST(StretchableImageTest, RoomIsSplitByFixedStretchesThenPlacement) {
    struct Case {
        CGFloat fixedFirst, fixedSecond, placement, room;
        CGFloat first;
    } cases[] = {
        {0, 0, 0.5, 11, 5},   // odd room: the odd pixel goes after the centre
        {0, 47, 0.5, 47, 23}, // a fixed stretch needs one point more than itself
        {0, 47, 0.5, 48, 1},
        {10, 47, 0.5, 60, 10}, // both fixed: the first wins
        {0, 0, 0, 11, 0},
        {0, 0, 1, 11, 11},
    };
    for (const Case &c : cases) {
        // art 10 wide, cap 2, centre 3: far cap 10 - 2 - 1 - 4 = 3; rect length = room + 2 + 3 + 3
        auto pieces = KRStretchableImage::axisPieces(10, 2, 3, c.fixedFirst, c.fixedSecond, c.placement, 100,
                                                     c.room + 8);
        ASSERT_EQ(pieces.size(), 5u);
        EXPECT_EQ(pieces[1].dstLength, c.first) << c.room;
        EXPECT_EQ(pieces[3].dstLength, c.room - c.first) << c.room;
        EXPECT_EQ(pieces[2].dst, 100 + 2 + c.first);
        EXPECT_EQ(pieces[4].src, 7);
        EXPECT_EQ(pieces[4].dst, 100 + c.room + 8 - 3);
    }
}

TEST(StretchableImageTest, NinePartImageHasNaturalCornersAndAFlatInterior) {
    makeGridArt("test-grid-art", 7);
    for (CGFloat centre : {CGFloat(0), CGFloat(1)}) {
        // caps 2: far caps 4 (no centre) or 2 (centre 1)
        auto art = makeRef<KRStretchableImage>("test-grid-art"_ns, 2, 2, centre, centre);
        int far = centre == 0 ? 4 : 2;
        Canvas canvas(15, 15);
        art->drawInRect(NSMakeRect(0, 0, 15, 15));
        EXPECT_EQ(canvas.at(0, 0), gridColour(0, 0));
        EXPECT_EQ(canvas.at(1, 1), gridColour(1, 1));
        EXPECT_EQ(canvas.at(14, 14), gridColour(6, 6));
        EXPECT_EQ(canvas.at(15 - far, 15 - far), gridColour(7 - far, 7 - far));
        EXPECT_EQ(canvas.at(0, 14), gridColour(0, 6));
        EXPECT_EQ(canvas.at(14, 0), gridColour(6, 0));
        // edges stretch their first stretch column (row)
        EXPECT_EQ(canvas.at(3, 0), gridColour(2, 0));
        EXPECT_EQ(canvas.at(0, 3), gridColour(0, 2));
        // the interior is the pixel at (cap, cap) everywhere
        for (int x = 2; x < 15 - far; ++x)
            for (int y = 2; y < 15 - far; ++y) EXPECT_EQ(canvas.at(x, y), gridColour(2, 2)) << x << "," << y;
    }
}

TEST(StretchableImageTest, CentreSizeIsIgnoredWithoutACap) {
    makeRowArt();
    auto art = makeRef<KRStretchableImage>("test-row-art"_ns, 0, 0, 6);
    std::vector<uint32_t> sliced, whole;
    {
        Canvas canvas(14, 1);
        art->drawInRect(NSMakeRect(0, 0, 14, 1));
        for (int x = 0; x < 14; ++x) sliced.push_back(canvas.at(x, 0));
    }
    {
        // the whole art scaled to the width, as the image draws itself
        Canvas canvas(14, 1);
        NSImage::imageNamed("test-row-art"_ns)->drawInRect(NSMakeRect(0, 0, 14, 1), NSZeroRect, NSCompositeSourceOver, 1);
        for (int x = 0; x < 14; ++x) whole.push_back(canvas.at(x, 0));
    }
    EXPECT_EQ(sliced, whole);
}

TEST(StretchableImageTest, FractionIsEveryPiecesOpacity) {
    makeRowArt();
    auto art = makeRef<KRStretchableImage>("test-row-art"_ns, 2, 0, 1);
    Canvas canvas(20, 1);
    art->drawInRectWithFraction(NSMakeRect(0, 0, 20, 1), 0.5);
    for (int x : {0, 5, 9, 15, 19}) EXPECT_NEAR(canvas.alpha(x, 0), 128, 1) << x;
}

TEST(StretchableImageTest, SmallRectsAndOversizedCapsDrawOnlyWhatFits) {
    makeRowArt();
    {
        // rect narrower than both caps: caps overlap, the negative stretch is skipped
        auto art = makeRef<KRStretchableImage>("test-row-art"_ns, 2);  // far cap 4
        Canvas canvas(5, 1);
        art->drawInRect(NSMakeRect(0, 0, 5, 1));
        EXPECT_EQ(canvas.at(0, 0), columnColour(0));
        EXPECT_EQ(canvas.at(1, 0), columnColour(3));  // far cap (columns 3 to 6) drawn from x = 1 over the left cap
        EXPECT_EQ(canvas.at(4, 0), columnColour(6));
    }
    {
        // a cap wider than the art: only the art it covers, nothing outside the art
        auto art = makeRef<KRStretchableImage>("test-row-art"_ns, 10, 0, 3);
        Canvas canvas(30, 1);
        art->drawInRect(NSMakeRect(0, 0, 30, 1));
        for (int x = 0; x < 7; ++x) EXPECT_EQ(canvas.at(x, 0), columnColour(x)) << x;
        for (int x = 7; x < 30; ++x) EXPECT_EQ(canvas.alpha(x, 0), 0) << x;
    }
    for (CGFloat bad : {CGFloat(-3), std::numeric_limits<CGFloat>::quiet_NaN(), CGFloat(1e30)}) {
        auto art = makeRef<KRStretchableImage>("test-row-art"_ns, 2, 0, bad);
        Canvas canvas(10, 1);
        art->drawInRect(NSMakeRect(0, 0, 10, 1));
        art->drawInRect(NSMakeRect(0, 0, bad, bad), bad, bad);
    }
}

TEST(StretchableImageTest, MissingArtDrawsNothingAndMeasuresZero) {
    auto art = makeRef<KRStretchableImage>("no-such-art-anywhere"_ns, 2, 2);
    EXPECT_EQ(art->srcImage(), nullptr);
    EXPECT_EQ(art->size().width, 0);
    Canvas canvas(4, 4);
    art->drawInRect(NSMakeRect(0, 0, 4, 4));
    EXPECT_EQ(canvas.at(1, 1), 0u);
    auto plain = makeRef<KRStretchableImage>();
    EXPECT_EQ(plain->leftCap(), 0);
    EXPECT_FALSE(plain->flipped());
}

TEST(StretchableImageTest, FlippedArtCountsRowsFromTheTop) {
    // 1×3 art: top row red 200, middle 100, bottom 50; top cap 1
    makeArt("test-column-art", 1, 3, {argb(255, 200, 0, 0), argb(255, 100, 0, 0), argb(255, 50, 0, 0)});
    auto art = makeRef<KRStretchableImage>("test-column-art"_ns, 0, 1);
    {
        Canvas canvas(1, 6);
        art->drawInRect(NSMakeRect(0, 0, 1, 6));  // not flipped: the origin edge is the bottom
        EXPECT_EQ(canvas.red(0, 0), 50);
        EXPECT_EQ(canvas.red(0, 3), 100);
        EXPECT_EQ(canvas.red(0, 5), 200);
    }
    art->setFlipped(true);
    {
        // flipped: the art's top row is the cap, drawn at the rect's origin
        // (the top of a flipped view)
        Canvas canvas(1, 6);
        art->drawInRect(NSMakeRect(0, 0, 1, 6));
        EXPECT_EQ(canvas.red(0, 0), 200);
        EXPECT_EQ(canvas.red(0, 3), 100);
        EXPECT_EQ(canvas.red(0, 5), 50);
    }
}
