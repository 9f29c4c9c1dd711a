// The one-click enhance and its image statistics: numpy computes the
// documented rules for a photo without faces; the statistics' edge cases
// and the skin-line case with a face are worked out by hand.
#include "tests/Edit/EditTestSupport.h"
#include "tests/platform/CoreImage/OracleSupport.h"

#include "Edit/ImageStatistics.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSValue.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
using namespace edit_test;

float sub(const Ref<MutableEditList> &list, const char *dict, const char *key) {
    auto d = list->dictionaryForKey(NSString::stringWithUTF8String(dict));
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return n ? n->floatValue() : NAN;
}

TEST(EditImageStatisticsTest, ThePeakIsTheUpperMiddleOfTheSixFullestBins) {
    std::array<uint32_t, 256> h{};
    const int bins[] = {50, 10, 60, 30, 20, 40};
    for (int i = 0; i < 6; ++i) h[size_t(bins[i])] = uint32_t(100 + 7 * i);
    EXPECT_EQ(HistogramPeakBin(h.data(), nullptr), 40);
}

TEST(EditImageStatisticsTest, CumulativeCountsAreScaledByTheTotalUnlessItIsZero) {
    std::array<uint32_t, 256> h{};
    h[3] = 2, h[200] = 6;
    std::array<float, 256> c;
    HistogramToCumulative(h.data(), c.data(), 8, false);
    EXPECT_FLOAT_EQ(c[2], 0);
    EXPECT_FLOAT_EQ(c[3], 0.25f);
    EXPECT_FLOAT_EQ(c[255], 1.0f);
    HistogramToCumulative(h.data(), c.data(), 0, false);
    EXPECT_FLOAT_EQ(c[255], 8);
}

TEST(EditImageStatisticsTest, TinyImagesGiveNoSamplesAndAZeroMean) {
    std::vector<uint8_t> px(8 * 4 * 4, 0);
    std::array<uint32_t, 256> l{}, s{}, mx{}, mn{};
    double n = -1, mean = -1;
    MiniHistoCollect(px.data(), 32, 4, 8, 4, false, false, &n, l.data(), s.data(), mx.data(), mn.data(), &mean);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(mean, 0);
    // Five rows: row 4 is sampled at columns 0 and 4; black is saturation 255, luminosity 0.
    std::vector<uint8_t> five(8 * 5 * 4, 0);
    MiniHistoCollect(five.data(), 32, 4, 8, 5, false, false, &n, l.data(), s.data(), mx.data(), mn.data(), &mean);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(s[255], 2u);
    EXPECT_EQ(l[0], 2u);
}

TEST(EditImageStatisticsTest, FlatteningThePeakFindsTheSecondPeak) {
    std::array<uint32_t, 256> h{};
    for (int b = 40; b <= 60; ++b) h[size_t(b)] = 1000 - 40 * uint32_t(std::abs(b - 50));  // tall, at 50
    for (int b = 150; b <= 160; ++b) h[size_t(b)] = 300 - 20 * uint32_t(std::abs(b - 155));  // lower, at 155
    float r[3];
    HistogramPeakStats(h.data(), r);
    EXPECT_NEAR(r[0], 50, 2);
    EXPECT_NEAR(r[2], 155, 5);
    EXPECT_GE(r[1], 0);
    EXPECT_LE(r[1], 255);
}

// The statistics of a random picture against numpy following their rules.
class EditStatisticsOracleTest : public testing::Test {
protected:
    static void SetUpTestSuite() { sDir = new std::string(ci_oracle::run("/tests/Edit/statistics_oracle.py", "edit-stats-")); }
    static void TearDownTestSuite() { delete sDir; }
    static std::vector<uint32_t> counts(const char *name, size_t n) {
        std::vector<uint8_t> b = ci_oracle::bytes(*sDir + "/" + name, n * 4);
        std::vector<uint32_t> c(n);
        std::memcpy(c.data(), b.data(), b.size());
        return c;
    }
    static std::vector<double> numbers(const char *name) {
        std::ifstream f(*sDir + "/" + name);
        std::vector<double> v;
        for (double d; f >> d;) v.push_back(d);
        return v;
    }
    static std::string *sDir;
};
std::string *EditStatisticsOracleTest::sDir = nullptr;

TEST_F(EditStatisticsOracleTest, TheSampledHistogramsAndMeanMatchTheOracle) {
    std::vector<uint8_t> px = ci_oracle::bytes(*sDir + "/src.u8", 37 * 29 * 4);
    std::vector<uint32_t> want = counts("mini.u32", 4 * 256), got(4 * 256, 0);
    double n = -1, mean = -1;
    MiniHistoCollect(px.data(), 37 * 4, 4, 37, 29, false, true, &n, &got[0], &got[256], &got[512], &got[768], &mean);
    std::vector<double> expected = numbers("mini.txt");
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(n, expected[0]);
    EXPECT_NEAR(mean, expected[1], 1e-9);
    EXPECT_EQ(got, want);
    // Marking paints the samples green and nothing else.
    std::vector<uint8_t> before = ci_oracle::bytes(*sDir + "/src.u8", 37 * 29 * 4);
    for (size_t y = 0; y < 29; ++y)
        for (size_t x = 0; x < 37; ++x) {
            const uint8_t *p = &px[(y * 37 + x) * 4], *q = &before[(y * 37 + x) * 4];
            bool sample = y >= 4 && y % 4 == 0 && x % 4 == 0;
            std::vector<int> now = {p[0], p[1], p[2], p[3]};
            std::vector<int> was = {q[0], sample ? 0 : q[1], sample ? 255 : q[2], sample ? 0 : q[3]};
            ASSERT_EQ(now, was) << x << "," << y;
        }
}

TEST_F(EditStatisticsOracleTest, PeaksAndTheCumulativeDistributionMatchTheOracle) {
    std::vector<uint32_t> h = counts("peak.u32", 256);
    std::vector<double> expected = numbers("peak.txt");
    ASSERT_EQ(expected.size(), 3u);
    float r[3] = {-1, -1, -1};
    HistogramPeakStats(h.data(), r);
    EXPECT_EQ(r[0], float(expected[0]));
    EXPECT_EQ(r[1], float(expected[1]));
    EXPECT_EQ(r[2], float(expected[2]));
    EXPECT_EQ(HistogramPeakBin(h.data(), nullptr), float(expected[0]));
    std::vector<uint8_t> b = ci_oracle::bytes(*sDir + "/cumul.f32", 256 * 4);
    std::vector<float> want(256), got(256);
    std::memcpy(want.data(), b.data(), b.size());
    double total = 0;
    for (uint32_t c : h) total += c;
    HistogramToCumulative(h.data(), got.data(), float(total), false);
    EXPECT_EQ(got, want);
}

class EditEnhanceTest : public EditTest {
protected:
    KRPhotoInfo *withFullImage(const std::vector<uint8_t> &argb, size_t w, size_t h) {
        KRPhotoInfo *p = showPhoto(1, w / 4, h / 4);
        KRImage *full = argbImage(argb, w, h);
        mImages.push_back(full);
        mEdit->currentPhotoDidFinishLoadingFullResImage(p, full);
        return p;
    }
};

TEST_F(EditEnhanceTest, APhotoWithoutFacesGetsTheOraclesLevelsSaturationAndShadows) {
    std::string dir = ci_oracle::run("/tests/Edit/enhance_oracle.py", "edit-enhance-oracle-");
    std::ifstream expected(dir + "/expected.txt");
    double black, white, saturation, shadows, highlights;
    expected >> black >> white >> saturation >> shadows >> highlights;
    ASSERT_TRUE(expected.good());
    withFullImage(ci_oracle::bytes(dir + "/src.u8", 256 * 256 * 4), 256, 256);
    mEdit->onApplyEnhance();
    auto list = mEdit->editList();
    EXPECT_FLOAT_EQ(list->editForKey("temperature"_ns), 0.03f);
    EXPECT_FALSE(list->hasKey("tint"_ns));
    EXPECT_FALSE(list->hasKey("vibrancy"_ns));
    EXPECT_FALSE(list->hasKey("exposure"_ns));
    EXPECT_FLOAT_EQ(sub(list, "limits", "blackPoint"), float(black / 255));
    EXPECT_FLOAT_EQ(sub(list, "limits", "whitePoint"), float(white / 255));
    EXPECT_NEAR(sub(list, "saturation", "saturation"), saturation, 1e-6);
    if (shadows >= 0) {
        EXPECT_NEAR(sub(list, "highlightShadows", "shadows"), shadows, 1e-5);
    } else {
        EXPECT_TRUE(std::isnan(sub(list, "highlightShadows", "shadows")));
    }
    EXPECT_TRUE(mEdit->currentUndoManager()->undoActionName()->isEqualToString(
        StringUtil::localizedString("CommandEnhance"_ns)));
    EXPECT_EQ(undoSteps(), 1u);
    mEdit->currentUndoManager()->undo();
    EXPECT_FALSE(list->hasKey("temperature"_ns));
    EXPECT_FALSE(list->hasKey("limits"_ns));
}

TEST_F(EditEnhanceTest, TheBlackPointOfABrightPhotoStaysAtMost120) {
    std::vector<uint8_t> argb(64 * 64 * 4);
    for (size_t i = 0; i < 64 * 64; ++i)
        argb[4 * i] = 255, argb[4 * i + 1] = argb[4 * i + 2] = argb[4 * i + 3] = uint8_t(236 + (i * 7) % 20);
    withFullImage(argb, 64, 64);
    mEdit->onApplyEnhance();
    // Every black candidate is near 236: 0.78 of it would be 184.
    EXPECT_FLOAT_EQ(sub(mEdit->editList(), "limits", "blackPoint"), 120.0f / 255);
}

TEST_F(EditEnhanceTest, SkinOnTheSkinLineLeavesOnlyTheFixedWhiteBalanceOffsets) {
    std::vector<uint8_t> argb(64 * 64 * 4, 128);
    KRPhotoInfo *p = withFullImage(argb, 64, 64);
    mgr.faces[p] = 1;
    // r = 0.4 on the line through (0.333, 0.332) of slope -0.34080708.
    mgr.face.count = 1000, mgr.face.redSum = 400, mgr.face.greenSum = 1000 * (0.332 - 0.34080708 * (0.4 - 0.333));
    mgr.face.luminosity[150] = 1000;
    mEdit->onApplyEnhance();
    EXPECT_NEAR(mEdit->editList()->editForKey("temperature"_ns), -100.0 / 2250 + 0.035, 1e-3);
    EXPECT_NEAR(mEdit->editList()->editForKey("tint"_ns), -0.01, 1e-3);
    EXPECT_FALSE(mEdit->editList()->hasKey("saturation"_ns));
}

TEST_F(EditEnhanceTest, AnImageTooSmallToSampleLeavesNoNaNInTheList) {
    std::vector<uint8_t> argb(8 * 4 * 4, 90);
    withFullImage(argb, 8, 4);
    mEdit->onApplyEnhance();
    auto d = mEdit->editList()->data();
    auto keys = d->allKeys();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        auto sub = kr_cast<NSDictionary>(d->objectForKey(keys->objectAtIndex(i)));
        auto inner = sub ? sub->allKeys() : nullptr;
        for (NSUInteger j = 0; inner && j < inner->count(); ++j) {
            auto n = kr_cast<NSNumber>(sub->objectForKey(inner->objectAtIndex(j)));
            EXPECT_TRUE(!n || std::isfinite(n->doubleValue()));
        }
    }
    EXPECT_TRUE(mEdit->editList()->hasKey("temperature"_ns));  // the adjustments are still applied
}

TEST_F(EditEnhanceTest, WithoutAFullSizeImageNothingChanges) {
    showPhoto(1, 60, 40);
    mEdit->onApplyEnhance();
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
}

}  // namespace
