// The engine's general image maker, face thumbnails and the histogram of an
// image, on small sources made here with known pixels.
#include "FaceTestSupport.h"

#include "FaceDetection/FaceMeasurements.h"
#include "FaceDetection/FaceRecognitionManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A grey source whose pixel (x, y) is value(x, y).
CGImageRef greySource(size_t width, size_t height, const std::function<uint8_t(size_t, size_t)> &value)
{
    std::vector<uint8_t> bytes(width * height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            bytes[y * width + x] = value(x, y);
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(bytes));
    CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
    CGImageRef image = CGImageCreate(width, height, 8, 8, width, grey, kCGImageAlphaNone, provider, nullptr, false,
                                     kCGRenderingIntentDefault);
    CGColorSpaceRelease(grey);
    CGDataProviderRelease(provider);
    return image;
}

using RGB = std::array<uint8_t, 3>;

// An opaque sRGB source whose pixel (x, y) is colour(x, y).
CGImageRef colourSource(size_t width, size_t height, const std::function<RGB(size_t, size_t)> &colour)
{
    return face_test::opaqueImage(width, height, colour);
}

struct Made {
    size_t width = 0, height = 0;
    std::vector<uint8_t> bytes;  // the maker's raw data
    bool made = false;
};

Made make(FaceRecognitionManager &engine, CGImageRef source, CGFloat max, bool enlarge, bool fill, NSInteger format,
          CGRect crop = CGRectZero, CGFloat rotate = 0, const Ref<WatermarkInfo> &mark = nullptr)
{
    Ref<NSData> raw;
    CGImageRef image =
        engine._makeCGImageOfMaxDimension(max, enlarge, rotate, fill, format, false, source, crop, nullptr, mark, &raw);
    Made m;
    if (raw)
        m.bytes.assign(raw->bytes(), raw->bytes() + raw->length());
    if (image) {
        m.made = true;
        m.width = CGImageGetWidth(image);
        m.height = CGImageGetHeight(image);
        EXPECT_EQ(CGImageGetBytesPerRow(image) * m.height, m.bytes.size());
        CGImageRelease(image);
    }
    return m;
}

// The ARGB pixel (x, y) of a format-1 bitmap.
std::array<int, 4> argbAt(const Made &m, size_t x, size_t y)
{
    const uint8_t *p = &m.bytes[(y * m.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The sizes the maker answers: the scaling rule's lines, the fill's square
// and crops cut at the source's right and bottom edges.
TEST(FaceImageMakerTest, SizesCropsAndFill)
{
    struct Case {
        size_t w, h;
        CGFloat max;
        bool enlarge, fill;
        CGRect crop;
        size_t wantW, wantH;
    } cases[] = {
        {4000, 1000, 2048, false, false, CGRectZero, 2048, 512},  // kept only when both sides are below M
        {4000, 1000, 2048, true, false, CGRectZero, 2048, 512},
        {2047, 10, 2048, false, false, CGRectZero, 2047, 10},
        {3000, 2000, 2048, false, false, CGRectZero, 2048, 1365},
        {400, 300, 2048, false, false, CGRectZero, 400, 300},
        {400, 300, 2048, true, false, CGRectZero, 2048, 1536},
        {300, 200, 1000, false, true, CGRectZero, 200, 200},
        {300, 200, 100, false, true, CGRectZero, 100, 100},
        {300, 200, 1000, false, false, CGRectMake(250, 20, 100, 100), 50, 100},  // cut at the right edge
        {300, 200, 1000, false, false, CGRectMake(10, 150, 40, 400), 40, 50},    // cut at the bottom edge
        {300, 200, 1000, false, true, CGRectMake(250, 20, 100, 100), 50, 50},
    };
    auto engine = makeRef<FaceRecognitionManager>();
    for (const Case &c : cases) {
        CGImageRef source = greySource(c.w, c.h, [](size_t x, size_t) { return uint8_t(x / 2); });
        const Made m = make(*engine, source, c.max, c.enlarge, c.fill, 0, c.crop);
        EXPECT_TRUE(m.made) << c.w << "x" << c.h;
        EXPECT_EQ(m.width, c.wantW) << c.w << "x" << c.h << " max " << c.max;
        EXPECT_EQ(m.height, c.wantH) << c.w << "x" << c.h << " max " << c.max;
        CGImageRelease(source);
    }
}

// What is drawn: the fill's square starts at x 50 of a 300 x 200 source, a
// crop at its own origin; a crop outside the source and a null source make nothing.
TEST(FaceImageMakerTest, FillAndCropDrawTheirPartOfTheSource)
{
    auto engine = makeRef<FaceRecognitionManager>();
    CGImageRef source = greySource(300, 200, [](size_t x, size_t y) { return uint8_t(y < 100 ? x / 2 : 255 - x / 2); });
    const Made filled = make(*engine, source, 1000, false, true, 0);
    ASSERT_EQ(filled.bytes.size(), 200u * 200u);
    EXPECT_EQ(filled.bytes[0], 25);          // source column 50
    EXPECT_EQ(filled.bytes[199], 124);       // source column 249
    EXPECT_EQ(filled.bytes[199 * 200], 230); // bottom row, column 50
    const Made cropped = make(*engine, source, 1000, false, false, 0, CGRectMake(280, 90, 60, 20));
    ASSERT_EQ(cropped.width, 20u);
    ASSERT_EQ(cropped.height, 20u);
    EXPECT_EQ(cropped.bytes[0], 140);                    // (280, 90)
    EXPECT_EQ(cropped.bytes[19 * 20 + 19], 255 - 149);  // (299, 109)
    EXPECT_FALSE(make(*engine, source, 1000, false, false, 0, CGRectMake(300, 0, 10, 10)).made);
    EXPECT_FALSE(make(*engine, nullptr, 1000, false, false, 0).made);
    EXPECT_FALSE(make(*engine, source, 30000, true, false, 1).made);  // 30000 x 20000: above 2^28 pixels
    CGImageRelease(source);
}

// The four layouts of a colour: A,R,G,B; B,G,R,A; R,G,B,A; grey one byte a
// pixel. Another format has the grey layout with a colour space, which no
// bitmap takes: no image, the cleared buffer still handed out.
TEST(FaceImageMakerTest, BitmapFormats)
{
    struct Case {
        NSInteger format;
        size_t bytesPerPixel;
        std::vector<int> firstPixel;  // empty: not checked
        bool made;
    } cases[] = {
        {1, 4, {255, 200, 100, 50}, true},
        {2, 4, {50, 100, 200, 255}, true},
        {3, 4, {200, 100, 50, 255}, true},
        {0, 1, {}, true},
        {7, 1, {0}, false},
        {-1, 1, {0}, false},
    };
    auto engine = makeRef<FaceRecognitionManager>();
    CGImageRef source = colourSource(6, 4, [](size_t, size_t) { return RGB{200, 100, 50}; });
    for (const Case &c : cases) {
        const Made m = make(*engine, source, 6, false, false, c.format);
        EXPECT_EQ(m.made, c.made) << c.format;
        ASSERT_EQ(m.bytes.size(), 6u * 4u * c.bytesPerPixel) << c.format;
        for (size_t i = 0; i < c.firstPixel.size(); ++i)
            EXPECT_EQ(m.bytes[i], c.firstPixel[i]) << c.format << " byte " << i;
    }
    const Made grey = make(*engine, source, 6, false, false, 0);
    EXPECT_GT(grey.bytes[0], 100);  // the colour's lightness, not the cleared buffer
    EXPECT_LT(grey.bytes[0], 140);
    CGImageRelease(source);
}

// The drawing is turned about the centre: 180 degrees swaps corners across,
// 90 degrees turns the picture clockwise; 0 leaves it.
TEST(FaceImageMakerTest, RotationTurnsThePictureAboutItsCentre)
{
    // Corners of a 4 x 4 source in quadrants: a b / c d.
    const uint8_t a = 10, b = 60, c = 110, d = 160;
    CGImageRef source = greySource(4, 4, [&](size_t x, size_t y) { return y < 2 ? (x < 2 ? a : b) : (x < 2 ? c : d); });
    struct Case {
        CGFloat rotate;
        std::array<uint8_t, 4> quadrants;  // top-left, top-right, bottom-left, bottom-right
    } cases[] = {{0, {a, b, c, d}}, {180, {d, c, b, a}}, {90, {c, a, d, b}}, {-90, {b, d, a, c}}};
    auto engine = makeRef<FaceRecognitionManager>();
    for (const Case &t : cases) {
        const Made m = make(*engine, source, 4, false, false, 0, CGRectZero, t.rotate);
        ASSERT_EQ(m.bytes.size(), 16u);
        const size_t at[4] = {1 * 4 + 0, 0 * 4 + 3, 3 * 4 + 1, 2 * 4 + 2};  // one inner pixel per quadrant
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(m.bytes[at[q]], t.quadrants[q]) << "rotate " << t.rotate << " quadrant " << q;
    }
    CGImageRelease(source);
}

// A source scaled to one pixel wide is not drawn: the bitmap stays cleared
// and the rectangle and image are logged.
TEST(FaceImageMakerTest, ATooNarrowDrawingIsSkippedAndLogged)
{
    auto engine = makeRef<FaceRecognitionManager>();
    CGImageRef source = greySource(1, 10, [](size_t, size_t) { return uint8_t(200); });
    testing::internal::CaptureStdout();
    const Made m = make(*engine, source, 10, false, false, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m.made);
    EXPECT_EQ(m.bytes, std::vector<uint8_t>(10, 0));
    EXPECT_NE(log.find("Face\t\tImage  \t3\tCGContextDrawImage({0.00,0.00,1.00x10.00},"), std::string::npos) << log;
    EXPECT_NE(log.find(") has unexpected arguments"), std::string::npos) << log;
    CGImageRelease(source);
}

Ref<WatermarkInfo> outline(CGFloat from, CGFloat to)
{
    auto mark = makeRef<WatermarkInfo>();
    mark->setFaceUnitTopLeft(CGPointMake(from, from));
    mark->setFaceUnitTopRight(CGPointMake(to, from));
    mark->setFaceUnitBottomRight(CGPointMake(to, to));
    mark->setFaceUnitBottomLeft(CGPointMake(from, to));
    return mark;
}

// The outline, y down: the top edge green, the others white, inside untouched.
TEST(FaceImageMakerTest, TheWatermarkOutlinesTheFaceTopEdgeGreen)
{
    auto engine = makeRef<FaceRecognitionManager>();
    CGImageRef source = colourSource(28, 28, [](size_t, size_t) { return RGB{0, 0, 0}; });
    // Edges on pixel centres: rows and columns 7 and 20.
    const Made m = make(*engine, source, 28, false, false, 1, CGRectZero, 0, outline(7.5 / 28, 20.5 / 28));
    ASSERT_EQ(m.bytes.size(), 28u * 28u * 4u);
    struct Case {
        size_t x, y;
        std::array<int, 4> argb;
    } cases[] = {
        {14, 7, {255, 0, 255, 0}},      {14, 20, {255, 255, 255, 255}}, {7, 14, {255, 255, 255, 255}},
        {20, 14, {255, 255, 255, 255}}, {14, 14, {255, 0, 0, 0}},       {14, 5, {255, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(argbAt(m, c.x, c.y), c.argb) << c.x << "," << c.y;
    CGImageRelease(source);
}

// The banner: one band of 1.2 s a line from the top (s = 56 / 14 = 4), in
// grey 0.5 at alpha 0.75 or the given colour, white text at the left.
TEST(FaceImageMakerTest, TheBannerBandsEachLineFromTheTop)
{
    auto engine = makeRef<FaceRecognitionManager>();
    CGImageRef source = colourSource(56, 56, [](size_t, size_t) { return RGB{0, 0, 0}; });
    struct Case {
        const char *text;
        Ref<NSColor> color;
        size_t bandRows;  // rows fully in the bands
        std::array<int, 4> band;
    } cases[] = {
        {"A", nullptr, 4, {255, 96, 96, 96}},                     // band y 51.2-56 (y up): rows 0-3, row 4 at 80 %
        {"A\nB", nullptr, 9, {255, 96, 96, 96}},                  // second band rows 4.8-9.6
        {"A\r\nB", nullptr, 14, {255, 96, 96, 96}},               // CR and LF each end a line
        {"A\nB", NSColor::colorWithCalibratedRed(1, 0, 0, 1), 9, {255, 255, 0, 0}},
    };
    for (const Case &c : cases) {
        auto mark = outline(0.9, 0.95);
        mark->setString(NSString::stringWithUTF8String(c.text));
        mark->setBannerColor(c.color);
        const Made m = make(*engine, source, 56, false, false, 1, CGRectZero, 0, mark);
        ASSERT_EQ(m.bytes.size(), 56u * 56u * 4u);
        for (size_t row = 0; row < c.bandRows; ++row) {
            if (row == 4 || row == 9)
                continue;  // rows shared by two bands
            const auto p = argbAt(m, 40, row);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(p[k], c.band[k], 2) << c.text << " row " << row;
        }
        EXPECT_EQ(argbAt(m, 40, c.bandRows + 1), (std::array<int, 4>{255, 0, 0, 0})) << c.text;
        int brightest = 0;  // the first line's white text near x = 2
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 2; x < 6; ++x)
                brightest = std::max(brightest, argbAt(m, x, y)[2]);
        EXPECT_GT(brightest, c.band[2] + 60) << c.text;
    }
    CGImageRelease(source);
}

// A line longer than 24 bytes is set smaller, by its length over 25: in a
// 280 x 280 bitmap (s = 20, first baseline at row 20) 50 letters are set at
// 10, so their capitals start below row 10, a short line's above it.
TEST(FaceImageMakerTest, LongBannerLinesAreSetSmaller)
{
    auto engine = makeRef<FaceRecognitionManager>();
    CGImageRef source = colourSource(280, 280, [](size_t, size_t) { return RGB{0, 0, 0}; });
    auto topInkRow = [&](const char *text) {
        auto mark = outline(0.9, 0.95);
        mark->setString(NSString::stringWithUTF8String(text));
        const Made m = make(*engine, source, 280, false, false, 1, CGRectZero, 0, mark);
        for (size_t y = 0; y < 24; ++y)
            for (size_t x = 0; x < 60; ++x)
                if (argbAt(m, x, y)[2] > 200)
                    return y;
        return size_t(99);
    };
    EXPECT_LT(topInkRow("HH"), 10u);
    std::string illegal;  // twenty noncharacters (60 bytes) are left out, not counted
    for (int i = 0; i < 20; ++i)
        illegal += "\xEF\xBF\xBE";
    EXPECT_LT(topInkRow((illegal + "HH").c_str()), 10u);
    const size_t longLine = topInkRow(std::string(50, 'H').c_str());
    EXPECT_GT(longLine, 10u);
    EXPECT_LT(longLine, 20u);
    CGImageRelease(source);
}

// A face thumbnail: the crop's centred square enlarged to the maximum, A,R,G,B.
TEST(FaceImageMakerTest, FaceThumbnailsAreSquareAndEnlarged)
{
    auto engine = makeRef<FaceRecognitionManager>();
    CGImageRef source = colourSource(30, 20, [](size_t x, size_t) { return x < 15 ? RGB{255, 0, 0} : RGB{0, 0, 255}; });
    CGImageRef thumb = engine->makeFaceThumbnailImageOfMaxDimension(40, source, CGRectZero, 0, nullptr);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(CGImageGetWidth(thumb), 40u);
    EXPECT_EQ(CGImageGetHeight(thumb), 40u);
    uint8_t left[4], right[4];
    ASSERT_TRUE(KRImageGetPixelARGB(thumb, 0, 0, left));
    ASSERT_TRUE(KRImageGetPixelARGB(thumb, 39, 39, right));
    EXPECT_EQ((std::array<int, 4>{left[0], left[1], left[2], left[3]}), (std::array<int, 4>{255, 255, 0, 0}));
    EXPECT_EQ((std::array<int, 4>{right[0], right[1], right[2], right[3]}), (std::array<int, 4>{255, 0, 0, 255}));
    CGImageRelease(thumb);
    thumb = engine->makeFaceThumbnailImageOfMaxDimension(64, source, CGRectMake(20, 0, 20, 8), 0, nullptr);
    ASSERT_NE(thumb, nullptr);  // crop cut to 10 x 8, square 8, enlarged to 64
    EXPECT_EQ(CGImageGetWidth(thumb), 64u);
    EXPECT_EQ(CGImageGetHeight(thumb), 64u);
    CGImageRelease(thumb);
    EXPECT_EQ(engine->makeFaceThumbnailImageOfMaxDimension(64, nullptr, CGRectZero, 0, nullptr), nullptr);
    CGImageRelease(source);
}

std::vector<float> histogramOf(FaceRecognitionManager &engine, CGImageRef image)
{
    Ref<NSData> data = engine._calculateNormalizedHistogram64FromCGImage(image, nullptr);
    if (!data || data->length() != kFaceHistogram64Bytes)
        return {};
    std::vector<float> bins(256);
    std::memcpy(bins.data(), data->bytes(), kFaceHistogram64Bytes);
    return bins;
}

// Histograms worked by hand: luma (1225 R + 2404 G + 467 B) / 4096, bins of
// width 4, runs luma, red, green, blue. (200, 100, 50): luma 124 (bin 31),
// red bin 50, green 25, blue 12. Pure red: luma 76 (bin 19), red bin 63.
TEST(FaceImageMakerTest, HistogramsOfSmallImages)
{
    struct Case {
        const char *name;
        size_t w, h;
        std::function<RGB(size_t, size_t)> colour;
        std::vector<std::pair<int, float>> mass;  // (index in the 256 floats, fraction); the rest 0
    } cases[] = {
        {"red", 3, 2, [](size_t, size_t) { return RGB{255, 0, 0}; }, {{19, 1}, {64 + 63, 1}, {128, 1}, {192, 1}}},
        {"two colours", 2, 2, [](size_t x, size_t) { return x ? RGB{200, 100, 50} : RGB{0, 0, 0}; },
         {{0, .5f}, {31, .5f}, {64, .5f}, {64 + 50, .5f}, {128, .5f}, {128 + 25, .5f}, {192, .5f}, {192 + 12, .5f}}},
        // 1280 x 4 is made 640 x 2 first: the left half red, the right half black.
        {"scaled", 1280, 4, [](size_t x, size_t) { return x < 640 ? RGB{255, 0, 0} : RGB{0, 0, 0}; },
         {{0, .5f}, {19, .5f}, {64, .5f}, {64 + 63, .5f}, {128, 1}, {192, 1}}},
    };
    auto engine = makeRef<FaceRecognitionManager>();
    for (const Case &c : cases) {
        CGImageRef image = colourSource(c.w, c.h, c.colour);
        const std::vector<float> bins = histogramOf(*engine, image);
        ASSERT_EQ(bins.size(), 256u) << c.name;
        std::vector<float> want(256, 0);
        for (auto [i, f] : c.mass)
            want[i] = f;
        for (int i = 0; i < 256; ++i)
            EXPECT_FLOAT_EQ(bins[i], want[i]) << c.name << " float " << i;
        CGImageRelease(image);
    }
    EXPECT_TRUE(histogramOf(*engine, nullptr).empty());
}

}  // namespace
