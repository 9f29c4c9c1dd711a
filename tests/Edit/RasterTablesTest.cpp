// The tone tables over whole rasters, the diagnostic skin markers and the
// image-file helpers, against values worked by hand from their formulas.
#include "tests/Edit/EditTestSupport.h"

#include "Edit/ImagePlanes.h"
#include "Edit/RasterTones.h"
#include "Edit/SkinMarkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using edit_test::EditTest;

// Native ARGB (or RGBA) words of the given channel bytes.
uint32_t argbWord(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t rgbaWord(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return r << 24 | g << 16 | b << 8 | a; }

std::vector<uint8_t> wordsToBytes(const std::vector<uint32_t> &words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}
uint32_t wordAt(const std::vector<uint8_t> &bytes, size_t i) {
    uint32_t w;
    std::memcpy(&w, bytes.data() + 4 * i, 4);
    return w;
}

TEST(RasterToneTablesTest, ContrastOneKeepsZeroPaintsTheMeanAndOtherPixelSizesAreLeft) {
    // Channel sum 10 + 20 + 30 + 40 + 50 + 60 + 70 + 80 + 90 + 100 + 110 + 120 = 780; mean 780 / 12 = 65.
    const std::vector<uint32_t> words = {argbWord(200, 10, 20, 30), argbWord(201, 40, 50, 60),
                                         argbWord(202, 70, 80, 90), argbWord(203, 100, 110, 120)};
    std::vector<uint8_t> src = wordsToBytes(words), out(src.size());
    RasterApplyContrast(src.data(), out.data(), 4, 8, 8, 2, 2, 1.0f, false);
    EXPECT_EQ(out, src);
    RasterApplyContrast(src.data(), out.data(), 4, 8, 8, 2, 2, 0.0f, false);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(wordAt(out, i), argbWord(200 + uint32_t(i), 65, 65, 65)) << i;
    // Factor 2 about 65: 10 -> -45 -> 0, 120 -> 175, 100 -> 135; in place.
    RasterApplyContrast(src.data(), src.data(), 4, 8, 8, 2, 2, 2.0f, false);
    EXPECT_EQ(wordAt(src, 0), argbWord(200, 0, 0, 0));
    EXPECT_EQ(wordAt(src, 3), argbWord(203, 135, 155, 175));
    // RGBA words keep their low byte; 3-byte pixels map every byte.
    std::vector<uint8_t> rgba = wordsToBytes({rgbaWord(7, 10, 20, 30), rgbaWord(9, 100, 110, 120)});
    RasterApplyContrast(rgba.data(), rgba.data(), 4, 8, 8, 2, 1, 0.0f, true);
    EXPECT_EQ(wordAt(rgba, 0), rgbaWord(7, 65, 65, 65));  // (10 + ... + 120) / 6 = 65
    EXPECT_EQ(wordAt(rgba, 1), rgbaWord(9, 65, 65, 65));
    std::vector<uint8_t> rgb = {0, 30, 60, 90, 120, 150};  // mean 75
    RasterApplyContrast(rgb.data(), rgb.data(), 3, 6, 6, 2, 1, 0.5f, false);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{37, 52, 67, 82, 97, 112}));  // trunc(75 + (v - 75) / 2)
    std::vector<uint8_t> two = {1, 2, 3, 4}, kept = two;
    RasterApplyContrast(two.data(), two.data(), 2, 4, 4, 2, 1, 0.0f, false);
    EXPECT_EQ(two, kept);
}

TEST(RasterToneTablesTest, LevelsStretchEachChannelBetweenItsCutOffs) {
    struct Case {
        int32_t black, white;
        float gamma;
        uint8_t in, out;
    } cases[] = {
        {0, 255, 0.4f, 0, 0},     {0, 255, 0.4f, 127, 128}, {0, 255, 0.4f, 128, 128}, {0, 255, 0.4f, 255, 255},
        {10, 200, 0, 10, 0},      {10, 200, 0, 200, 255},   {10, 200, 0, 50, 54},     // 40 x 127.5 / 95 + 0.5
        {10, 200, 0, 150, 188},                                                       // 45 x 127.5 / 95 + 128
        {10, 200, 5.0f, 100, 128},                                                    // mid 100: 90 x 127.5 / 90
    };
    for (const Case &c : cases) {
        const int32_t black[3] = {c.black, c.black, c.black}, white[3] = {c.white, c.white, c.white};
        std::vector<uint8_t> px = wordsToBytes({argbWord(77, c.in, c.in, c.in)});
        RasterApplyLevels(px.data(), 4, 4, 1, 1, black, white, c.gamma);
        EXPECT_EQ(wordAt(px, 0), argbWord(77, c.out, c.out, c.out)) << c.black << " " << c.white << " " << int(c.in);
    }
    // Channels have cut-offs of their own; 3-byte pixels in memory order.
    const int32_t black[3] = {0, 100, 0}, white[3] = {255, 255, 50};
    std::vector<uint8_t> rgb = {100, 100, 100};
    RasterApplyLevels(rgb.data(), 3, 3, 1, 1, black, white, 0);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{100, 0, 255}));  // 100 x 127.5 / 127 + 0.5 = 100.9
    std::vector<uint8_t> two = {100, 100}, kept = two;
    RasterApplyLevels(two.data(), 2, 2, 1, 1, black, white, 0);
    EXPECT_EQ(two, kept);
}

TEST(RasterToneTablesTest, BlackAndWhiteAndSepiaTakeTheGreyOfEachPixel) {
    std::vector<uint8_t> px = wordsToBytes({argbWord(1, 255, 0, 0), argbWord(2, 0, 255, 0), argbWord(3, 0, 0, 255)});
    std::vector<uint8_t> kept = px;
    RasterApplyBlackAndWhite(px.data(), 24, 12, 3, 1);
    EXPECT_EQ(px, kept);
    RasterApplyBlackAndWhite(px.data(), 32, 12, 3, 1);
    EXPECT_EQ(wordAt(px, 0), argbWord(1, 76, 76, 76));  // 306 x 255 >> 10
    EXPECT_EQ(wordAt(px, 1), argbWord(2, 149, 149, 149));
    EXPECT_EQ(wordAt(px, 2), argbWord(3, 29, 29, 29));
    std::vector<uint8_t> rgba = wordsToBytes({rgbaWord(5, 255, 0, 0)});
    RasterApplyBlackAndWhite(rgba.data(), kRasterFormatRGBA, 4, 1, 1);
    EXPECT_EQ(wordAt(rgba, 0), rgbaWord(5, 76, 76, 76));

    // Grey 0, 255 and 100: (0, 0, 0), (255, 250, 215) and (100 + 20, 100 - 10, 100 - 70).
    std::vector<uint8_t> sepia =
        wordsToBytes({argbWord(9, 0, 0, 0), argbWord(8, 255, 255, 255), argbWord(7, 100, 100, 100)});
    RasterApplySepia(sepia.data(), 32, 12, 3, 1);
    EXPECT_EQ(wordAt(sepia, 0), argbWord(9, 0, 0, 0));
    EXPECT_EQ(wordAt(sepia, 1), argbWord(8, 255, 250, 215));
    EXPECT_EQ(wordAt(sepia, 2), argbWord(7, 120, 90, 30));
    std::vector<uint8_t> sepiaRGBA = wordsToBytes({rgbaWord(4, 255, 255, 255)});
    RasterApplySepia(sepiaRGBA.data(), kRasterFormatRGBA, 4, 1, 1);
    EXPECT_EQ(wordAt(sepiaRGBA, 0), rgbaWord(4, 255, 250, 215));
}

TEST(RasterToneTablesTest, SepiaToneValuesOverEachStretchOfGrey) {
    struct Case {
        int32_t a, b, low, high;
        float x;
        int32_t out;
    } cases[] = {
        {20, 1, 20, 220, 10.7f, 10},   // below low: truncated
        {20, 1, 20, 220, 40, 50},      // 40 + 20 x 20 / 40
        {-70, -40, 20, 230, 21, 19},   // 21 - 70 / 40 = 19.25
        {-70, -40, 20, 230, 20, 20},   // the ramp starts at x
        {-70, -40, 20, 230, 59, 0},    // 59 - 39 x 70 / 40 = -9.25
        {20, 1, 20, 220, 210, 220},    // 211 + 19 x 10 / 20 = 220.5
        {-10, -5, 20, 220, 255, 250},  // above high
        {20, 1, 20, 220, 255, 255},    // clipped at 255
    };
    for (const Case &c : cases) EXPECT_EQ(SepiaToneValue(c.a, c.b, c.low, c.high, c.x), c.out) << c.x;
}

TEST(SkinMarkersTest, SkinTurnsBlueNeutralTurnsGreenInsideTheBlockOnly) {
    // 4 x 2 pixels A, R, G, B (row bytes 16); the block is columns 1 to 3.
    const std::vector<uint8_t> skin = {255, 200, 150, 120};  // R > G + 20, |R + B - 2G| = 20, ratio 1.695
    const std::vector<uint8_t> grey = {255, 150, 150, 150}, fullBlue = {255, 240, 240, 255};
    const std::vector<uint8_t> dark = {255, 50, 50, 50}, saturated = {255, 250, 100, 50};  // ratio 1.46
    std::vector<std::vector<uint8_t>> in = {skin, skin, grey, fullBlue, grey, dark, saturated, grey};
    std::vector<std::vector<uint8_t>> want = {skin, {255, 0, 0, 255}, {255, 0, 255, 0}, {255, 0, 255, 255},
                                              grey, dark, saturated, {255, 0, 255, 0}};
    std::vector<uint8_t> px, expected;
    for (auto &p : in) px.insert(px.end(), p.begin(), p.end());
    for (auto &p : want) expected.insert(expected.end(), p.begin(), p.end());
    MarkSkinPixels(px.data(), 3, 2, 4, 16, 4);
    MarkNeutralPixels(px.data(), 3, 2, 4, 16, 4);
    EXPECT_EQ(px, expected);
}

TEST_F(EditTest, TheDiagnosticMarksThePixelsOfTheOtherImageInsideTheRectangleCutToIt) {
    KRPhotoInfo *p = showPhoto(1, 60, 40);
    std::vector<uint8_t> argb(4 * 4 * 4);
    for (size_t i = 0; i < 16; ++i) argb[4 * i] = 255, argb[4 * i + 1] = argb[4 * i + 2] = argb[4 * i + 3] = 150;
    KRImage *other = edit_test::argbImage(argb, 4, 4);
    mImages.push_back(other);
    mStore->beginWriteTransaction();
    p->storeImage(kKRImageOther, other);
    mStore->endTransaction();
    other->lockPixels();  // someone else shows the image: the unlock keeps its pixels
    auto shown = [&] { return edit_test::rendered(CIImage::imageWithCGImage(other->cgImage()), 4, 4); };
    // (1, 1, 2, 2) from the bottom of 4 rows: rows 1 and 2 from the top, columns 1 and 2.
    mEdit->loadImageBytes(NSMakeRect(1, 1, 2, 2));
    std::vector<uint8_t> out = shown();
    for (size_t row = 0; row < 4; ++row)
        for (size_t col = 0; col < 4; ++col) {
            bool inside = row >= 1 && row <= 2 && col >= 1 && col <= 2;
            const uint8_t *q = &out[4 * (row * 4 + col)];
            EXPECT_EQ(q[2], inside ? 255 : 150) << row << "," << col;
            EXPECT_EQ(q[1], inside ? 0 : 150) << row << "," << col;
        }
    // Rectangles past every edge, huge or not a number, stay inside the raster.
    for (NSRect r : {NSMakeRect(-10, -10, 1e30, 1e30), NSMakeRect(NAN, NAN, NAN, NAN), NSMakeRect(3.7, 3.9, 50, 50)})
        mEdit->loadImageBytes(r);
    out = shown();
    EXPECT_EQ(out[2], 255);                  // the top-left corner came in with the whole raster
    other->unlockPixels(false);
}

TEST(ImageFilesTest, AnImageFileOpensDecodesAndSavesAsEachType) {
    std::string dir = testing::TempDir() + "image-files-" + std::to_string(getpid());
    std::string png = dir + "/in.png";
    std::string cmd = "mkdir -p " + dir +
                      " && /usr/bin/python3 -c \"import cv2, numpy as np; "
                      "a = np.zeros((2, 3, 3), np.uint8); a[0, 0] = (255, 0, 0); a[1, 2] = (10, 20, 30); "
                      "cv2.imwrite('" + png + "', a)\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(png, std::ios::binary);
    const size_t fileSize = std::vector<char>(std::istreambuf_iterator<char>(in), {}).size();

    ImageFile file;
    ASSERT_EQ(ImageFileOpen(&file, png.c_str()), 0);
    EXPECT_EQ(file.width, 3u);
    EXPECT_EQ(file.height, 2u);
    EXPECT_EQ(file.size, fileSize);
    ImageBuffer buffer;
    ASSERT_EQ(ImageFileDecode(&file, &buffer), 0);
    ASSERT_TRUE(buffer.image && buffer.pixels);
    EXPECT_EQ(buffer.ownsPixels, 0);
    // R, G, B, A top row first (cv2 wrote blue, green, red), the file's sRGB
    // drawn in Generic RGB: the same primaries, power 1 / 1.8 over linear light.
    auto generic = [](double c) {
        c /= 255;
        double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        return 255 * std::pow(linear, 1 / 1.8);
    };
    const uint8_t first[4] = {0, 0, 255, 255};
    EXPECT_EQ(std::memcmp(buffer.pixels, first, 4), 0);
    const double last[4] = {generic(30), generic(20), generic(10), 255};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(buffer.pixels[4 * 5 + c], last[c], 1.0) << c;

    struct Saved {
        int type;
        const char *name;
        std::vector<uint8_t> magic;
    } saves[] = {{0, "/out.tif", {'I', 'I', 42, 0}},
                 {1, "/out.jpg", {0xff, 0xd8, 0xff}},
                 {7, "/out.jp2", {0, 0, 0, 12, 'j', 'P', ' ', ' '}}};
    for (const Saved &s : saves) {
        std::string path = dir + s.name;
        ImageFileSpec spec{path.c_str(), s.type};
        ASSERT_EQ(ImageBufferSave(&spec, &buffer), 1) << s.name;
        std::ifstream f(path, std::ios::binary);
        std::vector<uint8_t> head(s.magic.size());
        f.read(reinterpret_cast<char *>(head.data()), std::streamsize(head.size()));
        EXPECT_EQ(head, s.magic) << s.name;
    }
    ImageBufferRelease(&buffer);
    ImageFileClose(&file);
    EXPECT_EQ(file.path, nullptr);
    EXPECT_EQ(file.width, 0u);

    const std::string none = dir + "/none.jpg";
    ImageFileSpec spec{none.c_str(), 1};
    EXPECT_EQ(ImageBufferSave(&spec, &buffer), -1);  // no image
    EXPECT_EQ(ImageFileOpen(&file, (dir + "/missing.png").c_str()), -1);
    ImageFileClose(&file);
    EXPECT_EQ(ImageFileDecode(&file, &buffer), -1);
}

}  // namespace
