// The events grid's frame images, read back pixel by pixel. The art is
// control-art's thin rings of flat colours (small plain (0.20, 0.40, 0.80),
// rollover (0.20, 0.70, 0.30), empty (0.60, 0.30, 0.60)) over the tile's
// outer two points and one point beyond, clear over the rest of the margin
// they are drawn out from the tile (where the title line goes) and over the
// rest of the tile; the expected places come from the frame geometry worked
// by hand: a 128-point tile in a 158-point image (15 points of margin),
// small art drawn 10 points out from the tile (pixels 5 to 152), its ring 9
// points in (pixels 14 to 16 and 141 to 143), large art 16 points out and
// its ring 15 points in. The ring of a 128-point tile
// has its whole-pixel bounds 15..143: the hairline at 16, the inner band
// over 13..14 and the outer band's remains at 12 and 15.
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "Browser/KREventView.h"
#include "Browser/events/KRContainerGridView.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// An image's pixels in the image's own y-up coordinates.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    explicit Pixels(CGImageRef image) {
        if (!image) return;
        w = int(CGImageGetWidth(image));
        h = int(CGImageGetHeight(image));
        px.assign(size_t(w * h), 0);
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(px.data(), size_t(w), size_t(h), 8, size_t(w) * 4, rgb,
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
        CGContextDrawImage(c, CGRectMake(0, 0, w, h), image);
        CGContextRelease(c);
    }
    uint32_t at(int x, int yUp) const { return px[size_t((h - 1 - yUp) * w + x)]; }
    int alpha(int x, int y) const { return int(at(x, y) >> 24); }
    int red(int x, int y) const { return int((at(x, y) >> 16) & 0xff); }
    int green(int x, int y) const { return int((at(x, y) >> 8) & 0xff); }
    int blue(int x, int y) const { return int(at(x, y) & 0xff); }
};

int byte(double v) { return int(std::lround(v * 255)); }

void expectColour(const Pixels &p, int x, int y, double r, double g, double b, const char *what) {
    EXPECT_EQ(p.alpha(x, y), 255) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.red(x, y), byte(r), 3) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.green(x, y), byte(g), 3) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.blue(x, y), byte(b), 3) << what << " at " << x << "," << y;
}

class EventFrameArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        pvtest::pinEnvironment();
        grid->setSizeIncrement(0);  // the tile size is kept in the defaults: 128 for every case
    }
    Ref<KREventView> grid = makeRef<KREventView>(NSMakeRect(0, 0, 800, 600));
    Pixels frame(float side, bool selected, bool hover, bool empty) {
        CGImageRef image = grid->createEventFrameImage(NSMakeRect(40, 70, side, side), selected, hover, empty,
                                                       NSColor::blackColor().get());
        Pixels p(image);
        CGImageRelease(image);
        return p;
    }
};

}  // namespace

TEST_F(EventFrameArtTest, TheArtOfEachVariantRingsTheTileInTheTenPointsAroundIt) {
    struct Case {
        bool hover, empty;
        double r, g, b;
        const char *what;
    } cases[] = {
        {false, false, 0.20, 0.40, 0.80, "plain"},
        {true, false, 0.20, 0.70, 0.30, "rollover"},
        {false, true, 0.60, 0.30, 0.60, "empty"},
        {true, true, 0.60, 0.30, 0.60, "an empty hovered event shows the empty art"},
    };
    for (const Case &c : cases) {
        const Pixels p = frame(128, false, c.hover, c.empty);
        ASSERT_EQ(p.w, 158) << c.what;
        ASSERT_EQ(p.h, 158) << c.what;
        for (int x : {14, 16, 141, 143}) expectColour(p, x, 79, c.r, c.g, c.b, c.what);
        for (int y : {14, 16, 141, 143}) expectColour(p, 79, y, c.r, c.g, c.b, c.what);
        // The margin outside the ring is clear.
        for (int x : {5, 13, 144, 152}) EXPECT_EQ(p.alpha(x, 79), 0) << c.what << " at " << x;
        for (int y : {5, 13, 144, 152}) EXPECT_EQ(p.alpha(79, y), 0) << c.what << " at y " << y;
        // The tile (15..142) within its outer two points is clear: the photo under the art shows.
        for (int x : {17, 79, 140}) EXPECT_EQ(p.alpha(x, 79), 0) << c.what << " at " << x;
        EXPECT_EQ(p.alpha(79, 17), 0) << c.what;
        EXPECT_EQ(p.alpha(79, 140), 0) << c.what;
        EXPECT_EQ(p.alpha(4, 79), 0) << c.what;
        EXPECT_EQ(p.alpha(153, 79), 0) << c.what;
        EXPECT_EQ(p.alpha(79, 4), 0) << c.what;
        EXPECT_EQ(p.alpha(79, 153), 0) << c.what;
    }
}

TEST_F(EventFrameArtTest, A184PointTileTakesTheSmallArtAnd185TheLarge) {
    // 184: image 214, small art 10 points out: 5..208, its ring 9 points in from 14.
    grid->setSizeIncrement(float((184 - 128) * 100.0 / (240 - 128)));
    ASSERT_LE(grid->photoDimension(), 184);
    Pixels small = frame(184, false, false, false);
    ASSERT_EQ(small.w, 214);
    EXPECT_EQ(small.alpha(13, 107), 0);
    expectColour(small, 14, 107, 0.20, 0.40, 0.80, "small at 184");
    // 185: large art 16 points out of a 185-point tile in a 215-point image:
    // -1..215, the whole image; its ring 15 points in, from 14.
    grid->setSizeIncrement(float((185 - 128) * 100.0 / (240 - 128)));
    ASSERT_GT(grid->photoDimension(), 184);
    Pixels large = frame(185, false, false, false);
    ASSERT_EQ(large.w, 215);
    EXPECT_EQ(large.alpha(13, 107), 0);
    expectColour(large, 14, 107, 0.20, 0.40, 0.80, "large at 185");
    expectColour(large, 200, 107, 0.20, 0.40, 0.80, "large at 185");  // the tile is 15..199
    EXPECT_EQ(large.alpha(201, 107), 0);
}

TEST_F(EventFrameArtTest, TheSelectionRingHasItsHairlineAndBothBandsAtTheirPixels) {
    const Pixels p = frame(128, true, true, true);  // selected wins over hover and empty
    ASSERT_EQ(p.w, 158);
    // Mid-height: the shading runs over y 10..148 (the tile grown by 5), so
    // at y = 79 both bands are half way from start to end.
    const int y = 79;
    const double t = (79.5 - 10) / 138;
    const auto mix = [t](double a, double b) { return a + t * (b - a); };
    expectColour(p, 16, y, 0.25, 0.25, 0.25, "hairline");
    expectColour(p, 13, y, mix(0.98, 0.94), mix(0.86, 0.61), mix(0.38, 0.09), "inner band");
    expectColour(p, 14, y, mix(0.98, 0.94), mix(0.86, 0.61), mix(0.38, 0.09), "inner band");
    expectColour(p, 12, y, mix(0.98, 0.95), mix(0.98, 0.68), mix(0.47, 0.2), "outer band outside");
    expectColour(p, 15, y, mix(0.98, 0.95), mix(0.98, 0.68), mix(0.47, 0.2), "outer band inside");
    EXPECT_EQ(p.alpha(11, y), 0) << "nothing beyond the outer band";
    EXPECT_EQ(p.alpha(40, y), 0) << "the tile itself stays clear";
    // The bands run from their start colour at low y to their end colour at high y.
    EXPECT_GT(p.green(13, 30), p.green(13, 128));
}

TEST_F(EventFrameArtTest, ALargeRingIsOnePointWider) {
    grid->setSizeIncrement(100);  // 240
    const Pixels p = frame(240, true, false, false);
    ASSERT_EQ(p.w, 270);
    // Bounds 15..255: outer band out to 15 - 3 - 1 = 11, so pixel 11 is coloured and 10 clear.
    EXPECT_EQ(p.alpha(11, 135), 255);
    EXPECT_EQ(p.alpha(10, 135), 0);
}

TEST_F(EventFrameArtTest, AnUnusableTileSizeGivesNoImage) {
    // The tile and its 30 points of margins: nothing left, or no finite size.
    for (float side : {-30.0f, -100.0f, NAN, INFINITY, 1e9f}) {
        CGImageRef image = grid->createEventFrameImage(NSMakeRect(0, 0, side, side), false, false, false, nullptr);
        EXPECT_EQ(image, nullptr) << side;
        if (image) CGImageRelease(image);
    }
    // A tile of -5 leaves 25 pixels of margins.
    CGImageRef margins = grid->createEventFrameImage(NSMakeRect(0, 0, -5, -5), false, false, false, nullptr);
    ASSERT_NE(margins, nullptr);
    EXPECT_EQ(CGImageGetWidth(margins), 25u);
    CGImageRelease(margins);
}

TEST_F(EventFrameArtTest, RawImageDataOfTwoPixelsIsTwoByTwoAndNoBytesIsNoImage) {
    const uint8_t bytes[16] = {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255};
    EXPECT_EQ(KREventView::createCGImageFromData(bytes, 0, 2), nullptr);
    EXPECT_EQ(KREventView::createCGImageFromData(nullptr, 16, 2), nullptr);
    EXPECT_EQ(KREventView::createCGImageFromData(bytes, 15, 2), nullptr) << "fewer bytes than the square";
    CGImageRef image = KREventView::createCGImageFromData(bytes, 16, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 2u);
    EXPECT_EQ(CGImageGetHeight(image), 2u);
    const Pixels p(image);
    // Row 0 of the data is the image's top (y-up 1): red then green.
    EXPECT_EQ(p.red(0, 1), 255);
    EXPECT_EQ(p.green(1, 1), 255);
    EXPECT_EQ(p.blue(0, 0), 255);
    CGImageRelease(image);
}

TEST_F(EventFrameArtTest, TheBackgroundIsDarkGreyOrBlack) {
    pvtest::FlippedCanvas<20, 20> canvas;
    grid->drawBackgroundInRect(NSMakeRect(0, 0, 10, 20));
    EXPECT_EQ(canvas.at(5, 5), 0x262626u) << "38/255 grey";
    NSUserDefaults::standardUserDefaults()->setBool(true, "black event"_ns);
    grid->drawBackgroundInRect(NSMakeRect(10, 0, 10, 20));
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("black event"_ns);
    EXPECT_EQ(canvas.at(15, 5), 0x000000u);
    EXPECT_EQ(canvas.px[size_t(5 * 20 + 15)] >> 24, 255u);
}

TEST_F(EventFrameArtTest, TheVerticalBlendGoesRowByRowFromTopToBottom) {
    pvtest::FlippedCanvas<4, 11> canvas;
    KRContainerGridView::drawVerticalGradientInRect(NSMakeRect(0, 0, 4, 11), NSColor::colorWithCalibratedWhite(0, 1).get(),
                                                    NSColor::colorWithCalibratedWhite(1, 1).get());
    // Row i of 11 has fraction i / 10.
    for (int row : {0, 5, 10}) EXPECT_NEAR(int(canvas.at(1, row) & 0xff), byte(row / 10.0), 1) << row;
}

// A 10 x 40 cell image, y up: blue below 20, red above, green in the top
// four rows (the tile's bottom edge, the image being stored upside down).
// Its top half reflected into {5, 10, 10, 20} of a flipped canvas: the
// green rows land first, under the tile, and the opacity runs from 0.7 at
// the band's top to 0.1 at its bottom (row y at 0.7 - 0.6 (y - 9.5) / 20).
TEST_F(EventFrameArtTest, TheReflectionMirrorsTheBandUnderTheTileAndFadesAway) {
    std::vector<uint32_t> words(10 * 40);
    for (int row = 0; row < 40; ++row)  // from the top
        for (int x = 0; x < 10; ++x) words[size_t(row * 10 + x)] = row < 4 ? 0xff00ff00u : row < 20 ? 0xffff0000u : 0xff0000ffu;
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef bitmap = CGBitmapContextCreate(words.data(), 10, 40, 8, 40, rgb,
                                                kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(rgb);
    CGImageRef cell = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
    auto container = makeRef<KRContainerGridView>(NSMakeRect(0, 0, 400, 300));
    pvtest::FlippedCanvas<30, 40> canvas;
    container->reflectCGImage(cell, NSMakeRect(0, 20, 10, 20), NSMakeRect(5, 10, 10, 20));
    CGImageRelease(cell);
    auto alpha = [&](int y) { return byte(0.7 - 0.6 * (y + 0.5 - 10) / 20); };
    for (int y : {11, 12}) {
        EXPECT_NEAR(canvas.channel(9, y, 24), alpha(y), 12) << "row " << y;
        EXPECT_NEAR(canvas.channel(9, y, 8), alpha(y), 12) << "green at row " << y;
        EXPECT_EQ(canvas.channel(9, y, 16), 0) << "row " << y;
    }
    for (int y : {16, 20, 28}) {
        EXPECT_NEAR(canvas.channel(9, y, 24), alpha(y), 12) << "row " << y;
        EXPECT_NEAR(canvas.channel(9, y, 16), alpha(y), 12) << "red at row " << y;
    }
    EXPECT_GT(canvas.channel(9, 11, 24), canvas.channel(9, 20, 24));
    EXPECT_GT(canvas.channel(9, 20, 24), canvas.channel(9, 28, 24));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 10 && y < 30;
            if (!inside) {
                EXPECT_EQ(canvas.px[size_t(y * 30 + x)], 0u) << "outside the band at " << x << "," << y;
            }
            EXPECT_EQ(canvas.channel(x, y, 0), 0) << "none of the blue half at " << x << "," << y;
        }
}

// The bubble's oval is the text's width + 8 by its height + 8 at the rect's
// origin (a circle for one digit), dark grey inside a light grey line, with
// the count thousands-separated in white; no cell draws nothing.
TEST_F(EventFrameArtTest, TheCountBubbleFitsTheSeparatedCountInADarkOval) {
    auto container = makeRef<KRContainerGridView>(NSMakeRect(0, 0, 400, 300));
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica-Bold"_ns, 10),
                                                                 NSFontAttributeName);
    struct Case {
        int32_t count;
        const char *shown;
    };
    for (const Case &c : {Case{1234, "1,234"}, Case{5, "5"}}) {
        SCOPED_TRACE(c.shown);
        const NSSize text = KRStringSizeWithAttributes(pvtest::ns(c.shown), attributes);
        const double w = std::max(text.width, text.height) + 8, h = text.height + 8;
        pvtest::FlippedCanvas<80, 40> canvas;
        CellData cell;
        cell.count = c.count;
        container->drawCountBubbleForDay(&cell, NSMakeRect(10, 8, 50, 30));
        const int midY = int(8 + h / 2), midX = int(10 + w / 2);
        int left = 80, right = -1, top = 40, bottom = -1, white = 0;
        for (int x = 0; x < 80; ++x)
            if (canvas.channel(x, midY, 24)) left = std::min(left, x), right = std::max(right, x);
        for (int y = 0; y < 40; ++y)
            if (canvas.channel(midX, y, 24)) top = std::min(top, y), bottom = std::max(bottom, y);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x) white += canvas.channel(x, y, 16) > 200 && canvas.channel(x, y, 0) > 200;
        EXPECT_NEAR(right + 1 - left, w + 1, 1.5) << "the oval's width and its line";
        EXPECT_NEAR(bottom + 1 - top, h + 1, 1.5) << "the oval's height and its line";
        EXPECT_NEAR(left, 9.5, 1);
        EXPECT_NEAR(top, 7.5, 1);
        canvas.expectColour(12, midY, 85, 85, 85);
        EXPECT_GT(white, 5) << "the white count";
    }
    pvtest::FlippedCanvas<80, 40> canvas;
    container->drawCountBubbleForDay(nullptr, NSMakeRect(10, 8, 50, 30));
    EXPECT_TRUE(canvas.clear());
}
