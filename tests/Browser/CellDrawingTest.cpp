// Cell drawing: thumbnail bytes into images (raw squares and JPEG), the
// upright draw into the flipped grid, and the rendering of one cell with its
// shadow margin, frame ring and thumbnail.
#include "Browser/grid/PhotoViewer.h"
#include "Browser/grid/ShadowCache.h"

#include "tests/fixtures/VirtualScreenSession.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CellDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.begin("celldrawing", NSMakeSize(800, 600))); }
    void TearDown() override { session.finish(nullptr); }
    fixtures::VirtualScreenSession session;
};

// A raw 64 x 64 thumbnail (skip byte, R, G, B): red rises along x, green
// along y, blue fixed.
std::vector<uint8_t> rawSquare(int side = 64) {
    std::vector<uint8_t> bytes(size_t(side * side * 4));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t *p = &bytes[size_t((y * side + x) * 4)];
            p[0] = 0, p[1] = uint8_t(x * 4), p[2] = uint8_t(y * 4), p[3] = 0x55;
        }
    return bytes;
}

TEST_F(CellDrawingTest, RawThumbnailBytesBecomeASquareImageOverThemselves) {
    std::vector<uint8_t> bytes = rawSquare();
    CGImageRef image = KRCreateImageFromThumbnailData(bytes.data(), bytes.size(), 64);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 64u);
    EXPECT_EQ(CGImageGetHeight(image), 64u);
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {17, 42}}) {
        uint8_t argb[4];
        ASSERT_TRUE(KRImageGetPixelARGB(image, size_t(x), size_t(y), argb));
        EXPECT_EQ(argb[1], x * 4);
        EXPECT_EQ(argb[2], y * 4);
        EXPECT_EQ(argb[3], 0x55);
    }
    // Not copied: a change of the bytes shows in the image.
    bytes[1] = 0xfe;
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(image, 0, 0, argb));
    EXPECT_EQ(argb[1], 0xfe);
    CGImageRelease(image);
}

TEST_F(CellDrawingTest, MissingShortOrBadThumbnailDataGivesNoImage) {
    std::vector<uint8_t> bytes = rawSquare();
    EXPECT_EQ(KRCreateImageFromThumbnailData(nullptr, bytes.size(), 64), nullptr);
    EXPECT_EQ(KRCreateImageFromThumbnailData(bytes.data(), 0, 64), nullptr);
    EXPECT_EQ(KRCreateImageFromThumbnailData(bytes.data(), bytes.size() - 1, 64), nullptr);
    EXPECT_EQ(KRCreateImageFromThumbnailData(bytes.data(), bytes.size(), 0), nullptr);
    EXPECT_EQ(KRCreateImageFromThumbnailData(bytes.data(), bytes.size(), -2), nullptr);
    EXPECT_EQ(KRCreateImageFromThumbnailData(bytes.data(), bytes.size(), -1), nullptr);  // not a JPEG
}

TEST_F(CellDrawingTest, JpegThumbnailDecodes) {
    std::vector<uint8_t> raw = rawSquare(16);
    CGImageRef source = KRCreateImageFromThumbnailData(raw.data(), raw.size(), 16);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(KRImageCopyJPEGData(source, 0.95, jpeg));
    CGImageRelease(source);
    CGImageRef image = KRCreateImageFromThumbnailData(jpeg.data(), jpeg.size(), -1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 16u);
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(image, 8, 4, argb));
    EXPECT_NEAR(argb[1], 32, 12);
    EXPECT_NEAR(argb[2], 16, 12);
    CGImageRelease(image);
}

TEST_F(CellDrawingTest, FlippedDrawPutsTheImageUpright) {
    // Two rows: top red, bottom blue; drawn into (2, 3, 4, 2) of a flipped 8 x 8.
    uint8_t rows[2][2 * 4];
    for (int x = 0; x < 2; ++x) {
        uint8_t *top = &rows[0][x * 4], *bottom = &rows[1][x * 4];
        top[0] = 0, top[1] = 255, top[2] = 0, top[3] = 0;
        bottom[0] = 0, bottom[1] = 0, bottom[2] = 0, bottom[3] = 255;
    }
    CGImageRef image = KRCreateImageFromThumbnailData(rows, sizeof rows, 2);  // 2 x 2 square of it
    ASSERT_NE(image, nullptr);
    std::vector<uint32_t> px(64, 0);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx =
        CGBitmapContextCreate(px.data(), 8, 8, 8, 32, rgb, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGContextTranslateCTM(ctx, 0, 8);
    CGContextScaleCTM(ctx, 1, -1);
    CGContextSetInterpolationQuality(ctx, kCGInterpolationNone);
    KRDrawImageFlipped(ctx, CGRectMake(2, 3, 4, 2), image);
    CGContextRelease(ctx);
    CGColorSpaceRelease(rgb);
    // Memory rows from the top: the flipped y 3 is row 3 (red), y 4 row 4 (blue).
    EXPECT_EQ(px[3 * 8 + 2] & 0xffffff, 0xff0000u);
    EXPECT_EQ(px[4 * 8 + 5] & 0xffffff, 0x0000ffu);
    EXPECT_EQ(px[2 * 8 + 3], 0u);
    EXPECT_EQ(px[5 * 8 + 3], 0u);
    CGImageRelease(image);
}

struct RenderCase {
    const char *name;
    bool selected, frame, shadow;
    NSRect rect;
    size_t width, height;  // by hand: whole points + 10
};

TEST_F(CellDrawingTest, RenderedCellHoldsShadowThumbnailAndFrameInItsMargin) {
    auto view = makeRef<PhotoViewer>(NSMakeRect(0, 0, 600, 400));
    NSUserDefaults::standardUserDefaults()->setObject(
        NSArchiver::archivedDataWithRootObject(NSArray::arrayWithObjects(NSColor::colorWithCalibratedWhite(0.5f, 1))),
        "BackgroundColors"_ns);
    view->loadPreferences(nullptr);
    std::vector<uint8_t> bytes = rawSquare();
    const RenderCase cases[] = {
        {"plain", false, false, false, NSMakeRect(20, 30, 100, 75), 110, 85},
        {"frame", false, true, false, NSMakeRect(0, 0, 100.7f, 75.2f), 110, 85},
        {"shadow", false, false, true, NSMakeRect(0, 0, 60, 90), 70, 100},
        {"selected has no shadow", true, true, true, NSMakeRect(0, 0, 60, 90), 70, 100},
    };
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        CGImageRef cell = KRRenderCellImage(nullptr, c.selected, 0, c.rect, 2, bytes.data(), int32_t(bytes.size()),
                                            nullptr, c.frame, c.shadow, 2, view.get());
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(CGImageGetWidth(cell), c.width);
        ASSERT_EQ(CGImageGetHeight(cell), c.height);
        const size_t w = c.width - 10, h = c.height - 10;
        auto at = [&](size_t x, size_t yUp) {
            uint8_t argb[4] = {};
            EXPECT_TRUE(KRImageGetPixelARGB(cell, x, c.height - 1 - yUp, argb));
            return std::vector<int>{argb[0], argb[1], argb[2], argb[3]};
        };
        // The thumbnail fills (5, 5, w, h): opaque, its fixed blue the same
        // everywhere (matched from generic RGB into the display's space), its
        // red rising to the right and its green downwards.
        const auto middle = at(5 + w / 2, 5 + h / 2);
        const auto left = at(6, 5 + h / 2), low = at(5 + w / 2, 6);
        EXPECT_EQ(middle[0], 255);
        EXPECT_GT(middle[3], 0x40);
        EXPECT_NEAR(left[3], middle[3], 2);
        EXPECT_LT(left[1], middle[1]);
        EXPECT_GT(low[2], middle[2]);
        // The ring around (4, 4, w + 2, h + 2) is grey 0.33 when framed.
        const auto ring = at(4, 5 + h / 2);
        if (c.frame) {
            EXPECT_EQ(ring[0], 255);
            EXPECT_NEAR(ring[1], 84, 1);
            EXPECT_NEAR(ring[3], 84, 1);
        }
        // The top rows above the shadow's reach stay transparent; below the
        // photo the shadow is opaque over the grey background, darker than it.
        EXPECT_EQ(at(w / 2, c.height - 1)[0], 0);
        const auto below = at(5 + w / 2, 2);
        if (c.shadow && !c.selected) {
            EXPECT_EQ(below[0], 255);
            EXPECT_LT(below[1], 128);
            EXPECT_GT(below[1], 40);
        } else {
            EXPECT_EQ(below[0], 0);
        }
        CGImageRelease(cell);
    }
}

TEST_F(CellDrawingTest, NoThumbnailMeansNoRendering) {
    auto view = makeRef<PhotoViewer>(NSMakeRect(0, 0, 600, 400));
    view->loadPreferences(nullptr);
    std::vector<uint8_t> bytes = rawSquare();
    const NSRect r = NSMakeRect(0, 0, 100, 100);
    EXPECT_EQ(KRRenderCellImage(nullptr, false, 0, r, 2, nullptr, 0, nullptr, true, true, 2, view.get()), nullptr);
    EXPECT_EQ(KRRenderCellImage(nullptr, false, 0, r, 5, bytes.data(), int32_t(bytes.size()), nullptr, true, true, 2,
                                view.get()),
              nullptr);
    for (NSRect bad : {NSMakeRect(0, 0, 0, 100), NSMakeRect(0, 0, -1, 100), NSMakeRect(0, 0, 1e30f, 100)})
        EXPECT_EQ(KRRenderCellImage(nullptr, false, 0, bad, 2, bytes.data(), int32_t(bytes.size()), nullptr, true,
                                    true, 2, view.get()),
                  nullptr);
}

}  // namespace

namespace {

// A grid that may become its window's first responder.
class ResponderGrid : public PhotoViewer {
public:
    explicit ResponderGrid(NSRect frame) : PhotoViewer(frame) {}
    bool acceptsFirstResponder() const override { return true; }
};

struct RingPicture {
    std::vector<uint32_t> px;
    static constexpr int kSize = 200;
    RingPicture() : px(kSize * kSize, 0xffffffffu) {}
    uint32_t at(int x, int row) const { return px[size_t(row) * kSize + size_t(x)]; }
};

// Draws the decorations of a selected cell over white into a flipped
// bitmap the way the grid's pass does.
RingPicture drawSelected(PhotoViewer *view, NSRect imageRect) {
    RingPicture pic;
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(pic.px.data(), RingPicture::kSize, RingPicture::kSize, 8,
                                             RingPicture::kSize * 4, rgb,
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGContextTranslateCTM(ctx, 0, RingPicture::kSize);
    CGContextScaleCTM(ctx, 1, -1);
    ViewStruct cell;
    cell.kind = kViewStructPhoto;
    cell.state = kViewStateSelected;
    cell.imageRect = imageRect;
    view->msGContext = ctx;
    KRDrawCellDecorations(&cell, false, view, false);
    view->msGContext = nullptr;
    CGContextRelease(ctx);
    CGColorSpaceRelease(rgb);
    return pic;
}

// How many pixels of ring colour a scan line left of the photo holds: the
// coverage of each pixel from how far its red fell from white to the ring's.
double ringWidth(const RingPicture &pic, int row, int fromX, int toX, double ringRed) {
    double sum = 0;
    for (int x = fromX; x < toX; ++x) {
        const double red = double((pic.at(x, row) >> 16) & 0xff);
        sum += (255 - red) / (255 * (1 - ringRed));
    }
    return sum;
}

TEST_F(CellDrawingTest, InnerSelectionRingIsThreeWideUpToOneHundredPointsThenFour) {
    auto view = makeRef<PhotoViewer>(NSMakeRect(0, 0, 200, 200));
    const struct {
        NSRect rect;
        double width;
    } cases[] = {{NSMakeRect(40, 40, 100, 100), 3}, {NSMakeRect(40, 40, 101, 100), 4},
                 {NSMakeRect(40, 40, 100, 101), 4}, {NSMakeRect(40, 40, 60, 80), 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.size.width << " x " << c.rect.size.height);
        RingPicture pic = drawSelected(view.get(), c.rect);
        // Not first responder: the blue-grey inner ring alone, centred 3
        // points outside the photo's left edge (x 37).
        EXPECT_NEAR(ringWidth(pic, 90, 20, 40, 0.678), c.width, 0.25);
        EXPECT_EQ(pic.at(37, 90) & 0xffffff, 0xadbbd1u & 0xffffff) << std::hex << pic.at(37, 90);
        EXPECT_EQ(pic.at(60, 90), 0xffffffffu);  // the photo itself is not painted
    }
}

TEST_F(CellDrawingTest, FirstResponderRingIsGoldWithAFaintOuterRing) {
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 200, 200), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    auto view = makeRef<ResponderGrid>(NSMakeRect(0, 0, 200, 200));
    window->contentView()->addSubview(view);
    ASSERT_TRUE(window->makeFirstResponder(view.get()));
    RingPicture pic = drawSelected(view.get(), NSMakeRect(40, 40, 100, 100));
    const uint32_t gold = pic.at(37, 90);
    EXPECT_NEAR(int((gold >> 16) & 0xff), 245, 2);
    EXPECT_NEAR(int((gold >> 8) & 0xff), 204, 2);
    EXPECT_NEAR(int(gold & 0xff), 64, 2);
    // The outer ring (x 35, half a pixel each side) darkens the white a little.
    const int outer = int((pic.at(34, 90) >> 16) & 0xff);
    EXPECT_LT(outer, 255);
    EXPECT_GT(outer, 200);
    EXPECT_EQ(pic.at(30, 90), 0xffffffffu);
    view->removeFromSuperview();
}

}  // namespace
