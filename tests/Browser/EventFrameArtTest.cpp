// The events grid's frame images, read back pixel by pixel. The art is
// control-art's flat colours (small plain (0.20, 0.40, 0.80), rollover
// (0.20, 0.70, 0.30), empty (0.60, 0.30, 0.60)); the expected places come
// from the frame geometry worked by hand: a 128-point tile in a 158-point
// image (15 points of margin), small art drawn 10 points out from the tile
// (pixels 5 to 152), large art 16 points out. The ring of a 128-point tile
// has its whole-pixel bounds 15..143: the hairline at 16, the inner band
// over 13..14 and the outer band's remains at 12 and 15.
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "Browser/KREventView.h"
#include "Browser/events/KRContainerGridView.h"

#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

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

TEST_F(EventFrameArtTest, TheArtOfEachVariantCoversTheTileGrownByTenPoints) {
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
        for (int x : {5, 79, 152}) expectColour(p, x, 79, c.r, c.g, c.b, c.what);
        EXPECT_EQ(p.alpha(4, 79), 0) << c.what;
        EXPECT_EQ(p.alpha(153, 79), 0) << c.what;
        EXPECT_EQ(p.alpha(79, 4), 0) << c.what;
        EXPECT_EQ(p.alpha(79, 153), 0) << c.what;
    }
}

TEST_F(EventFrameArtTest, A184PointTileTakesTheSmallArtAnd185TheLarge) {
    // 184: image 214, small art 10 points out: 5..208.
    grid->setSizeIncrement(float((184 - 128) * 100.0 / (240 - 128)));
    ASSERT_LE(grid->photoDimension(), 184);
    Pixels small = frame(184, false, false, false);
    ASSERT_EQ(small.w, 214);
    EXPECT_EQ(small.alpha(4, 107), 0);
    expectColour(small, 5, 107, 0.20, 0.40, 0.80, "small at 184");
    // 185: large art 16 points out of a 185-point tile in a 215-point image: -1..215, the whole image.
    grid->setSizeIncrement(float((185 - 128) * 100.0 / (240 - 128)));
    ASSERT_GT(grid->photoDimension(), 184);
    Pixels large = frame(185, false, false, false);
    ASSERT_EQ(large.w, 215);
    expectColour(large, 0, 107, 0.20, 0.40, 0.80, "large at 185");
    expectColour(large, 214, 107, 0.20, 0.40, 0.80, "large at 185");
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
