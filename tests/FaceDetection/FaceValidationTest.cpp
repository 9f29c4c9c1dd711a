// Face validation and the skin statistics of face outlines: the residual
// angle table, the confidence, skin and sharpness thresholds at their float
// edges, the skin fraction of hand-made tiles and the region histograms.
#include "FaceTestSupport.h"

#include "FaceDetection/FaceRecognitionInfo.h"
#include "FaceDetection/FaceRegionStatistics.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace face_test;

namespace {

using RGB = std::array<uint8_t, 3>;

// An ARGB buffer (rows of 4 x width bytes) whose pixel (x, y from the top) is colour(x, y).
std::vector<uint8_t> argb(int width, int height, const std::function<RGB(int, int)> &colour)
{
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const RGB c = colour(x, y);
            p[0] = 255, p[1] = c[0], p[2] = c[1], p[3] = c[2];
        }
    return bytes;
}

// r' = 0.444, g' = 0.311: between the skin polygon's lower edge (g' 0.245
// at that r') and its upper edge (0.376).
constexpr RGB kSkin{200, 140, 110};
constexpr RGB kBlue{40, 80, 200};  // r' = 0.125: left of the polygon
constexpr RGB kGrey{128, 128, 128};
constexpr RGB kDark{20, 19, 20};    // sum 59
constexpr RGB kGreenCap{90, 255, 10};

float skinFraction(int width, int height, const std::function<RGB(int, int)> &colour, std::array<FacePoint, 4> corners)
{
    const auto pixels = argb(width, height, colour);
    float result = -1;
    FaceQuadSkinFraction(pixels.data(), size_t(width) * 4, 4, corners.data(), width, height, false, &result);
    return result;
}

// An upright face over a square of side n (pixels, rows from the top):
// bottom-left, bottom-right, top-right, top-left.
std::array<FacePoint, 4> square(float n) { return {{{0, n}, {n, n}, {n, 0}, {0, 0}}}; }

class FaceValidationTest : public OpenedStoreTest {
protected:
    // A candidate of the given confidence, angle and sharpness, without tile.
    Ref<FaceRecognitionInfo> candidate(float confidence, float angle = 0, float sharpness = 1)
    {
        auto f = makeRef<FaceRecognitionInfo>();
        f->m_faceConfidence = confidence, f->m_faceDirectionAngle = angle, f->m_faceSharpness = sharpness;
        f->m_faceSkinScore = 0.5f;
        f->m_faceTopLeft = {0.2f, 0.2f}, f->m_faceTopRight = {0.8f, 0.2f};
        f->m_faceBottomLeft = {0.2f, 0.8f}, f->m_faceBottomRight = {0.8f, 0.8f};
        f->m_facePaddedUnitRect = CGRectMake(0, 0, 1, 1);
        return f;
    }
    // Gives the candidate a 60 x 60 tile of one colour.
    void giveTile(FaceRecognitionInfo &f, RGB colour)
    {
        auto bytes = argb(60, 60, [colour](int, int) { return colour; });
        CGImageRef image = opaqueImage(60, 60, [colour](size_t, size_t) { return colour; });
        f.setFaceThumbnailImage(image);
        CGImageRelease(image);
        f.m_faceThumbnailImageData = NSData::dataWithBytes(bytes.data(), bytes.size());
    }
    // The answer, flags and debug text of validating `f`.
    std::tuple<bool, uint32_t, std::string> validate(FaceRecognitionInfo &f)
    {
        auto debug = NSMutableString::string();
        const bool kept = mStore->validateFace(&f, NSNumber::numberWithInt(1), nullptr, nullptr, "FR_IMPORT_CONTEXT"_ns,
                                               debug.get());
        return {kept, f.m_faceFlags, debug->UTF8String()};
    }
};

} // namespace

// Direction angles folded to the nearest quarter turn; beyond 15 degrees a
// face needs a confidence of 0.55.
TEST_F(FaceValidationTest, ResidualAngleDecidesWhetherTheConfidenceIsTested)
{
    struct Case {
        float angle, residual;
        bool tested;
    } cases[] = {
        {0, 0, false},    {15, 15, false},  {16, 16, true},     {45, 45, true},     {46, -44, true},
        {70, -20, true},  {100, 10, false}, {135, 45, true},    {136, -44, true},   {180, 0, false},
        {226, -44, true}, {300, 30, true},  {-100, -10, false}, {-46, 44, true},    {-136, 44, true},
        {-170, 10, false}, {-226, 44, true}, {-300, -30, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(NewFaceDetector::residualFaceAngle(c.angle), c.residual, 1e-4);
        auto low = candidate(0.54f, c.angle);
        const auto [kept, flags, debug] = validate(*low);
        EXPECT_EQ(kept, !c.tested);
        EXPECT_EQ(flags, c.tested ? 0x20u : 0u);
        EXPECT_EQ(debug, c.tested ? " {conf < 0.55 for face angle}" : "");
        if (c.tested) {
            EXPECT_FLOAT_EQ(low->m_faceSkinScore, 0.5f);  // rejected before the skin test
        }
        auto enough = candidate(0.55f, c.angle);
        EXPECT_TRUE(std::get<0>(validate(*enough)));
    }
}

// The float thresholds widened to double: 0.58f lies below 0.58, 0.6f above
// 0.6, 0.23f above 0.23.
TEST_F(FaceValidationTest, SkinAndSharpnessThresholdsAtTheirFloatEdges)
{
    // 0.58f is below 0.58: a blue tile fails the skin test.
    auto blue = candidate(0.58f);
    giveTile(*blue, kBlue);
    EXPECT_EQ(validate(*blue), std::make_tuple(false, 0x04u, std::string(" {skin=0.00 < 0.25}")));
    EXPECT_FLOAT_EQ(blue->m_faceSkinScore, 0.0f);
    // 0.581 waives it: the score becomes 1.0.
    auto waived = candidate(0.581f);
    giveTile(*waived, kBlue);
    EXPECT_EQ(validate(*waived), std::make_tuple(true, 0u, std::string()));
    EXPECT_FLOAT_EQ(waived->m_faceSkinScore, 1.0f);
    // A skin tile passes and says so.
    auto skin = candidate(0.5f);
    giveTile(*skin, kSkin);
    EXPECT_EQ(validate(*skin), std::make_tuple(true, 0u, std::string(" {skin=1.00}")));
    EXPECT_FLOAT_EQ(skin->faceSkinScore(), 1.0f);  // the measure, stored as the face's score
    // "DontSkinTestDetect" waives it too, read on every call.
    NSUserDefaults::standardUserDefaults()->setBool(true, "DontSkinTestDetect"_ns);
    auto told = candidate(0.5f);
    giveTile(*told, kBlue);
    EXPECT_TRUE(std::get<0>(validate(*told)));
    EXPECT_FLOAT_EQ(told->m_faceSkinScore, 1.0f);
    NSUserDefaults::standardUserDefaults()->setBool(false, "DontSkinTestDetect"_ns);

    struct Case {
        float confidence, sharpness, minimum;  // minimum < 0: the default 0.3
        bool kept;
        const char *debug;
    } cases[] = {
        {0.6f, 0.23f, -1, true, ""},                 // 0.6f > 0.6: the fixed 0.23; 0.23f > 0.23
        {0.6f, 0.229f, -1, false, " {shar < 0.23}"},
        {0.59f, 0.29f, -1, false, " {shar < 0.30}"},  // the default minimum
        {0.59f, 0.3f, -1, true, ""},
        {0.59f, 0.01f, 0, true, ""},                  // minimum 0: only confident faces can fail
        {0.7f, 0.1f, 0, false, " {shar < 0.23}"},
        {0.59f, 0.39f, 0.4f, false, " {shar < 0.40}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sharpness);
        if (c.minimum >= 0)
            NSUserDefaults::standardUserDefaults()->setFloat(c.minimum, "MinimumFaceSharpness"_ns);
        else
            NSUserDefaults::standardUserDefaults()->setObject(nullptr, "MinimumFaceSharpness"_ns);
        auto f = candidate(c.confidence, 0, c.sharpness);
        EXPECT_EQ(validate(*f), std::make_tuple(c.kept, c.kept ? 0u : 0x08u, std::string(c.debug)));
    }
}

TEST(FaceSkinFractionTest, ShareOfSkinInTheInnerRegion)
{
    struct Case {
        const char *what;
        std::function<RGB(int, int)> colour;
        std::array<FacePoint, 4> corners;
        float expected;
    } cases[] = {
        {"all skin", [](int, int) { return kSkin; }, square(40), 1.0f},
        {"all blue", [](int, int) { return kBlue; }, square(40), 0.0f},
        {"all neutral grey", [](int, int) { return kGrey; }, square(40), 1.0f},
        {"too dark to count", [](int, int) { return kDark; }, square(40), 1.0f},
        {"green at its cap", [](int, int) { return kGreenCap; }, square(40), 1.0f},
        // reversed corners: no pixel passes the inside test
        {"reversed corners", [](int, int) { return kBlue; }, {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}}, 1.0f},
        // inner region of the 40-square: 12 to 28; columns 12-19 skin, 20-27 blue
        {"half skin", [](int x, int) { return x < 20 ? kSkin : kBlue; }, square(40), 0.5f},
        // grey counts as non-skin beside other colours: 8 skin columns of 16
        {"grey and skin", [](int x, int) { return x < 20 ? kSkin : kGrey; }, square(40), 0.5f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(skinFraction(40, 40, c.colour, c.corners), c.expected);
    }
    // Corners that are not numbers count no pixel.
    EXPECT_FLOAT_EQ(skinFraction(20, 20, [](int, int) { return kBlue; }, {{{NAN, 0}, {20, 20}, {20, 0}, {0, 0}}}), 1.0f);
    // A quadrilateral reaching past the buffer visits only the pixels inside it.
    EXPECT_FLOAT_EQ(skinFraction(20, 20, [](int, int) { return kSkin; }, {{{-30, 60}, {50, 60}, {50, -30}, {-30, -30}}}),
                    1.0f);
    // The measure's corner order: top-left, top-right, bottom-left, bottom-right.
    const auto blue = argb(40, 40, [](int, int) { return kBlue; });
    EXPECT_FLOAT_EQ(FaceRegionMeasure(blue.data(), 40, 40, 0, 0, 40, 0, 0, 40, 40, 40), 0.0f);
    EXPECT_FLOAT_EQ(FaceRegionMeasure(blue.data(), 40, 40, 0, 40, 40, 40, 0, 0, 40, 0), 1.0f);  // upside down
}

TEST(FaceSkinFractionTest, PointInPolygonByTheEvenOddRule)
{
    const FacePoint triangle[] = {{0, 0}, {4, 0}, {0, 4}};
    EXPECT_EQ(PointInPolygon(triangle, 3, 1, 1, false), 1);
    EXPECT_EQ(PointInPolygon(triangle, 3, 3, 3, false), 0);
    EXPECT_EQ(PointInPolygon(triangle, 3, -1, 1, false), 0);
    EXPECT_EQ(PointInPolygon(triangle, 3, 1, 4, false), 0);  // the top vertex's level
}

TEST(FaceSkinFractionTest, UnitPointsTurnAboutTheCentre)
{
    CGPoint points[] = {{0.5, 0.5}, {1, 0.5}, {0.25, 0.75}};
    RotateUnitPointsAboutCenter(points, 3, 0);
    EXPECT_EQ(points[1], CGPointMake(1, 0.5));
    RotateUnitPointsAboutCenter(points, 3, float(M_PI / 2));
    EXPECT_NEAR(points[0].x, 0.5, 1e-6);
    EXPECT_NEAR(points[0].y, 0.5, 1e-6);
    EXPECT_NEAR(points[1].x, 0.5, 1e-6);
    EXPECT_NEAR(points[1].y, 1.0, 1e-6);
    EXPECT_NEAR(points[2].x, 0.25, 1e-6);
    EXPECT_NEAR(points[2].y, 0.25, 1e-6);
}

// A 10 x 10 grey image and the whole unit square as face: the inner region
// 0.3-0.7 gives the pixels 3-6 of rows 3-6 (counted from the bottom).
TEST(FaceRegionHistogramsTest, CountsThePixelsOfTheInnerRegion)
{
    auto pixels = argb(10, 10, [](int x, int y) { return x == 3 && y == 6 ? RGB{0, 0, 0} : RGB{90, 100, 110}; });
    const FacePoint unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    double red = 0, green = 0, count = 0;
    uint32_t lum[256] = {}, sat[256] = {};
    FaceRegionHistograms(pixels.data(), 40, 4, 10, 10, unit, false, true, &red, &green, &count, lum, sat);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(lum[100], 15u);  // (90 + 100 + 110) / 3
    EXPECT_EQ(lum[0], 1u);     // the black pixel at column 3 of buffer row 10 - 4
    EXPECT_EQ(sat[255], 1u);
    EXPECT_EQ(sat[int(20.0f * 255 / 200)], 15u);
    EXPECT_NEAR(red, 15 * 90 / 300.0001, 1e-9);
    EXPECT_NEAR(green, 15 * 100 / 300.0001, 1e-9);
    // Marked pixels are green; the others are as they were.
    EXPECT_EQ(pixels[(4 * 10 + 5) * 4 + 2], 255);
    EXPECT_EQ(pixels[(4 * 10 + 5) * 4 + 1], 0);
    EXPECT_EQ(pixels[(0 * 10 + 0) * 4 + 1], 90);
    // A face along the bottom edge reads no row past the buffer.
    const FacePoint bottom[4] = {{0, -0.1f}, {1, -0.1f}, {1, 0.1f}, {0, 0.1f}};
    count = 0;
    FaceRegionHistograms(pixels.data(), 40, 4, 10, 10, bottom, false, false, &red, &green, &count, lum, sat);
    EXPECT_EQ(count, 0);  // only row 0, which is not read
}

// A tilted face over a random picture against numpy following the rules
// (the oracle of the image statistics writes both).
TEST(FaceRegionHistogramsTest, ATiltedFaceOverRandomPixelsMatchesTheOracle)
{
    const std::string dir = testing::TempDir() + "face-region-stats-" + std::to_string(getpid());
    const std::string command = "/usr/bin/python3 '" KR_SOURCE_DIR "/tests/Edit/statistics_oracle.py' '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto read = [&](const char *name, size_t n) {
        std::vector<uint8_t> b(n);
        std::ifstream f(dir + "/" + name, std::ios::binary);
        f.read(reinterpret_cast<char *>(b.data()), std::streamsize(n));
        EXPECT_TRUE(f.good()) << name;
        return b;
    };
    std::vector<uint8_t> pixels = read("src.u8", 37 * 29 * 4), counts = read("face.u32", 512 * 4);
    std::vector<uint32_t> want(512), got(512, 0);
    std::memcpy(want.data(), counts.data(), counts.size());
    std::ifstream sums(dir + "/face.txt");
    double wantCount = 0, wantRed = 0, wantGreen = 0;
    sums >> wantCount >> wantRed >> wantGreen;
    ASSERT_TRUE(sums.good());
    const FacePoint face[4] = {{0.1f, 0.15f}, {0.8f, 0.05f}, {0.95f, 0.9f}, {0.05f, 0.8f}};
    double red = 0, green = 0, count = 0;
    FaceRegionHistograms(pixels.data(), 37 * 4, 4, 37, 29, face, false, false, &red, &green, &count, &got[0],
                         &got[256]);
    EXPECT_EQ(count, wantCount);
    EXPECT_NEAR(red, wantRed, 1e-9);
    EXPECT_NEAR(green, wantGreen, 1e-9);
    EXPECT_EQ(got, want);
}

// The store's faces with recognition data and a skin score above 0.25 add
// their pixels; a score of exactly 0.25 does not.
TEST_F(FaceValidationTest, PhotoHistogramsTakeTheBelievableFaces)
{
    auto list = NSMutableArray::array();
    for (float score : {0.3f, 0.25f}) {
        auto f = makeRef<FaceRecognitionInfo>();
        f->m_faceIndex = uint32_t(list->count());
        setFaceBox(*f, CGRectMake(0, 0, 1, 1));
        f->m_faceSkinScore = score;
        f->m_faceData = NSData::dataWithBytes("recognition", 11);
        list->addObject(f);
    }
    storeFaceRecords(*mStore, 1, list);
    auto pixels = argb(10, 10, [](int, int) { return kGrey; });
    double red = 0, green = 0, count = 0;
    uint32_t lum[256] = {}, sat[256] = {}, max[256] = {};
    mStore->loadFaceHistograms(nullptr, 1, pixels.data(), 40, 4, 10, 10, false, false, &count, lum, sat, max, &red,
                               &green);
    EXPECT_EQ(count, 16);  // one face's inner region
    EXPECT_EQ(lum[128], 16u);
    mStore->loadFaceHistograms(nullptr, 2, pixels.data(), 40, 4, 10, 10, false, false, &count, lum, sat, max, &red,
                               &green);
    EXPECT_EQ(count, 16);  // a photo without faces adds nothing
}
