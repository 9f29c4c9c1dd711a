// The bitmap filter (tool events onto the two retouch rasters), the
// whitening dab, and the editor's retouch rasters. Expected values are
// worked out by hand from the documented behaviour.
#include "tests/Edit/EditTestSupport.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
using namespace edit_test;

// A raster of w x h pixels of one opaque grey, rows of 4 w bytes.
struct Raster {
    Raster(uint32_t width, uint32_t height, uint8_t grey = 100) : w(width), h(height), bytes(4 * width * height) {
        for (uint32_t i = 0; i < w * h; ++i) bytes[4 * i] = 255, bytes[4 * i + 1] = bytes[4 * i + 2] = bytes[4 * i + 3] = grey;
    }
    uint8_t *at(uint32_t col, uint32_t row) { return bytes.data() + 4 * (row * w + col); }
    uint32_t rowBytes() const { return 4 * w; }
    size_t changed(const Raster &other) const {
        size_t n = 0;
        for (size_t i = 0; i < bytes.size(); i += 4) n += std::memcmp(&bytes[i], &other.bytes[i], 4) != 0;
        return n;
    }
    uint32_t w, h;
    std::vector<uint8_t> bytes;
};

// What the red-eye routines were called with.
struct RedEyeCall {
    int32_t algorithm;
    uint8_t *raster;
    int64_t side, offset;
    int32_t pass;
};
std::vector<RedEyeCall> gCalls;
struct RectCall {
    uint8_t *block;
    uint32_t width, height;
};
std::vector<RectCall> gRectCalls;

template <int A>
void recordRedEye(uint8_t *raster, int64_t w, int64_t, int64_t offset, uint32_t rowBytes, uint32_t bpp, float *,
                  int32_t pass, float, float) {
    gCalls.push_back({A, raster, w, offset, pass});
    // Touch the corners of the box: the filter keeps the box inside the raster.
    int64_t half = w;
    for (int64_t dy : {-half, half})
        for (int64_t dx : {-half, half}) raster[offset + dy * rowBytes + dx * bpp] ^= 1;
}

void recordRect(uint8_t *block, uint32_t, uint32_t rowBytes, uint32_t w, uint32_t h) {
    gRectCalls.push_back({block, w, h});
    block[(h - 1) * rowBytes + 4 * (w - 1)] ^= 1;  // the last pixel of the block
}

class BitmapFilterTest : public testing::Test {
protected:
    void SetUp() override {
        gCalls.clear(), gRectCalls.clear();
        mSaved = BitmapFilter::redEyeRoutines();
        BitmapFilter::redEyeRoutines() = {{recordRedEye<0>, recordRedEye<1>, recordRedEye<2>, recordRedEye<3>,
                                           recordRedEye<4>},
                                          recordRect};
        mFilter = BitmapFilter::blemishFilter();
    }
    void TearDown() override { BitmapFilter::redEyeRoutines() = mSaved; }
    void attach(Raster *small, Raster *large, int32_t smallRadius, int32_t largeRadius) {
        mFilter->initializeWithBytesPerPixel(4, small ? small->bytes.data() : nullptr, small ? small->rowBytes() : 0,
                                             small ? small->w : 0, small ? small->h : 0, smallRadius,
                                             large ? large->bytes.data() : nullptr, large ? large->rowBytes() : 0,
                                             large ? large->w : 0, large ? large->h : 0, largeRadius, 0, false);
    }
    // The tool block of a red-eye event on rasters of the sizes.
    static std::vector<float> params(float radius, int algorithm, int kind, const Raster &small) {
        std::vector<float> p(20, 0);
        p[0] = radius, p[10] = float(small.w), p[11] = float(small.h), p[16] = float(kind), p[17] = float(algorithm);
        return p;
    }
    RedEyeRoutines mSaved;
    Ref<BitmapFilter> mFilter;
};

struct TurnCase {
    float x, y, angle, ex, ey;
};

TEST_F(BitmapFilterTest, PointsTurnByQuarterAndHalfTurnsOnly) {
    const TurnCase cases[] = {{0.25f, 0.75f, 90, 0.25f, 0.25f},  {0.25f, 0.75f, -90, 0.75f, 0.75f},
                              {0.25f, 0.75f, 180, 0.75f, 0.25f}, {0.25f, 0.75f, 270, 0.75f, 0.75f},
                              {0.25f, 0.75f, -270, 0.25f, 0.25f}, {0, 0.75f, 90, 0, 0.75f},
                              {0.25f, 0.75f, 45, 0.25f, 0.75f}};
    for (const TurnCase &c : cases) {
        NSPoint p = BitmapFilter::rotatePercentageX(c.x, c.y, c.angle);
        EXPECT_FLOAT_EQ(p.x, c.ex) << c.angle;
        EXPECT_FLOAT_EQ(p.y, c.ey) << c.angle;
    }
}

TEST_F(BitmapFilterTest, ACentredRectangleIsCutAtTheBoundsAndRoundedDown) {
    EXPECT_EQ(BitmapFilter::rectCenteredOverPoint({5, 5}, {20, 20}, {100, 100}), NSMakeRect(0, 0, 15, 15));
    EXPECT_EQ(BitmapFilter::rectCenteredOverPoint({95, 50}, {20, 10}, {100, 100}), NSMakeRect(85, 45, 15, 10));
    EXPECT_EQ(BitmapFilter::rectCenteredOverPoint({10.7f, 10.2f}, {4, 4}, {100, 100}), NSMakeRect(8, 8, 4, 4));
}

TEST_F(BitmapFilterTest, AWhiteningDabUsesEachRastersOwnRadius) {
    Raster small(100, 80), large(1000, 800);
    Raster smallBefore = small, largeBefore = large;
    attach(&small, &large, 1, 11);
    mFilter->addWhitenBrushEventWithX(0.5f, 0.5f, false, 0.5f, false, 0.01f);
    EXPECT_EQ(small.changed(smallBefore), 0u);  // radius: integer part of 0.01 x sqrt(8000) = 0
    // Radius 8 at column 500, row 400: the 193 pixels with dx^2 + dy^2 < 64.
    EXPECT_EQ(large.changed(largeBefore), 193u);
    const uint8_t lifted[4] = {254, 116, 116, 121};  // 255 (100 / 255)^0.84, blue ^0.79
    EXPECT_EQ(std::memcmp(large.at(500, 400), lifted, 4), 0);
    EXPECT_EQ(std::memcmp(large.at(507, 400), lifted, 4), 0);
    EXPECT_EQ(std::memcmp(large.at(508, 400), largeBefore.at(508, 400), 4), 0);
    EXPECT_EQ(mFilter->lastType(), 3);
    EXPECT_TRUE(mFilter->name()->isEqualToString(StringUtil::localizedString("CommandRemoveBlemish"_ns)));
    // A second dab counts the alpha byte down and lifts nothing again.
    mFilter->addWhitenBrushEventWithX(0.5f, 0.5f, false, 0.5f, false, 0.01f);
    EXPECT_EQ(large.at(500, 400)[0], 253);
    EXPECT_EQ(large.at(500, 400)[1], 116);
}

TEST_F(BitmapFilterTest, AWhiteningDiscCrossingTheScreenEdgePaintsNeitherRaster) {
    Raster small(100, 80), large(1000, 800);
    Raster largeBefore = large;
    attach(&small, &large, 3, 11);
    mFilter->addWhitenBrushEventWithX(0.02f, 0.5f, false, 0.5f, false, 0.01f);  // 2 - 3 < 0
    mFilter->addWhitenBrushEventWithX(0.5f, 0.98f, false, 0.5f, false, 0.01f);  // 78.4 + 3 > 79
    EXPECT_EQ(large.changed(largeBefore), 0u);
}

TEST_F(BitmapFilterTest, RedEyeRunsOnTheFullSizeRasterOnlyWhenItIsThere) {
    Raster small(100, 80), large(1000, 800);
    attach(&small, &large, 1, 11);
    auto p = params(0.01f, 0, 0, small);
    mFilter->redEyeWithX(0.5f, 0.5f, false, p.data());
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].raster, large.bytes.data());
    EXPECT_EQ(gCalls[0].pass, 2);
    EXPECT_EQ(gCalls[0].side, 27);                     // 2.5 x 11
    EXPECT_EQ(gCalls[0].offset, 400 * 4000 + 500 * 4);  // row int(800 - 400 + 0.5), column int(500 + 0.5)
    EXPECT_EQ(mFilter->lastType(), 1);
    EXPECT_TRUE(mFilter->name()->isEqualToString(StringUtil::localizedString("CommandRedEye"_ns)));
    attach(&small, nullptr, 4, 0);
    mFilter->redEyeWithX(0.5f, 0.5f, false, p.data());
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1].raster, small.bytes.data());
    EXPECT_EQ(gCalls[1].pass, 1);
    EXPECT_EQ(gCalls[1].side, 10);
}

TEST_F(BitmapFilterTest, EyeKindsTwoEightAndNineRunTheAnalysingAlgorithm) {
    Raster small(100, 80), large(1000, 800);
    attach(&small, &large, 1, 11);
    for (int kind : {2, 8, 9, 1}) {
        auto p = params(0.01f, 0, kind, small);
        mFilter->redEyeWithX(0.5f, 0.5f, false, p.data());
    }
    ASSERT_EQ(gCalls.size(), 4u);
    EXPECT_EQ(gCalls[0].algorithm, 4);
    EXPECT_EQ(gCalls[1].algorithm, 4);
    EXPECT_EQ(gCalls[2].algorithm, 4);
    EXPECT_EQ(gCalls[3].algorithm, 0);
}

TEST_F(BitmapFilterTest, HighlightMarkingHasNoFullSizePassAndUnknownAlgorithmsDoNothing) {
    Raster small(100, 80), large(1000, 800);
    attach(&small, &large, 1, 11);
    for (int algorithm : {3, 5, -1}) {
        auto p = params(0.01f, algorithm, 0, small);
        mFilter->redEyeWithX(0.5f, 0.5f, false, p.data());
    }
    EXPECT_TRUE(gCalls.empty());
    attach(&small, nullptr, 1, 0);
    auto p = params(0.01f, 3, 0, small);
    mFilter->redEyeWithX(0.5f, 0.5f, false, p.data());
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].algorithm, 3);
}

TEST_F(BitmapFilterTest, ARedEyeTooNearTheEdgeIsDropped) {
    Raster small(100, 80), large(1000, 800);
    attach(&small, &large, 1, 11);
    auto p = params(0.05f, 0, 0, small);  // margin sqrt(8000) x 0.05 + 0.5 = 4.97
    mFilter->redEyeWithX(0.04f, 0.5f, false, p.data());
    mFilter->redEyeWithX(0.5f, 0.95f, false, p.data());
    EXPECT_TRUE(gCalls.empty());
    mFilter->redEyeWithX(0.06f, 0.5f, false, p.data());
    EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(BitmapFilterTest, ARectangleCoversItsRowsCountedFromTheTopOnBothRasters) {
    Raster small(100, 50), large(1000, 500);
    attach(&small, &large, 1, 11);
    mFilter->redEyeWithCropRect(NSMakeRect(0.1f, 0.2f, 0.3f, 0.4f));
    ASSERT_EQ(gRectCalls.size(), 2u);
    // Rows (1 - 0.2 - 0.4) x 50 = 20 to 40, columns 10 to 40.
    EXPECT_EQ(gRectCalls[0].block, small.at(10, 20));
    EXPECT_EQ(gRectCalls[0].width, 30u);
    EXPECT_EQ(gRectCalls[0].height, 20u);
    EXPECT_EQ(gRectCalls[1].block, large.at(100, 200));
    EXPECT_EQ(gRectCalls[1].height, 200u);
    EXPECT_EQ(mFilter->lastType(), 0);
    // A rectangle over the corner is cut to the raster.
    mFilter->redEyeWithCropRect(NSMakeRect(0.9f, -0.1f, 0.3f, 0.3f));
    ASSERT_EQ(gRectCalls.size(), 4u);
    EXPECT_EQ(gRectCalls[2].block, small.at(90, 40));
    EXPECT_EQ(gRectCalls[2].width, 10u);
    EXPECT_EQ(gRectCalls[2].height, 10u);
}

// A horizontal grey ramp with a dark disc of radius 3 at (50, 40).
Raster spottedRamp() {
    Raster r(100, 80);
    for (uint32_t row = 0; row < 80; ++row)
        for (uint32_t col = 0; col < 100; ++col) {
            bool spot = (col - 50.0) * (col - 50.0) + (row - 40.0) * (row - 40.0) <= 9;
            uint8_t v = spot ? 10 : uint8_t(60 + col);
            uint8_t *p = r.at(col, row);
            p[1] = p[2] = p[3] = v;
        }
    return r;
}

void expectRampAroundTheSpot(Raster &r) {
    for (uint32_t row = 36; row <= 44; ++row)
        for (uint32_t col = 46; col <= 54; ++col)
            for (int c = 1; c < 4; ++c) ASSERT_NEAR(r.at(col, row)[c], 60 + int(col), 4) << col << "," << row;
}

TEST_F(BitmapFilterTest, ARetouchDabRepairsADarkSpotOnARampFromASmoothPlace) {
    Raster small = spottedRamp();
    attach(&small, nullptr, 1, 0);
    mFilter->addEventWithX(0.5f, 0.5f, false, 0.5f, false, 6 / std::sqrt(8000.0f), 0, 0, false);
    EXPECT_EQ(mFilter->lastType(), 2);
    expectRampAroundTheSpot(small);
}

TEST_F(BitmapFilterTest, ARetouchDabTakesItsTextureFromTheSourcePoint) {
    Raster small = spottedRamp();
    attach(&small, nullptr, 1, 0);
    // The source 20 rows up: the same ramp values.
    mFilter->addEventWithX(0.5f, 0.5f, false, 0.5f, false, 6 / std::sqrt(8000.0f), 0.5f, 0.75f, false);
    expectRampAroundTheSpot(small);
    EXPECT_EQ(small.at(10, 10)[1], 70);  // far away: untouched
}

// Every event at every edge and corner of tiny rasters, and with hostile
// numbers, stays inside its raster (run under the address sanitizer).
TEST_F(BitmapFilterTest, EventsAtEdgesAndWithHostileNumbersStayInsideTheRasters) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float positions[] = {0, 1, 0.5f, -0.01f, 1.01f, nan, 1e30f, -1e30f};
    const float radii[] = {0, 0.3f, 1, 1e30f, nan, -1};
    for (auto [w, h] : {std::pair{1u, 1u}, {2u, 2u}, {7u, 5u}}) {
        Raster small(w, h), large(w + 3, h + 2);
        attach(&small, &large, 1, 1);
        for (float x : positions)
            for (float y : positions)
                for (float r : radii) {
                    mFilter->addWhitenBrushEventWithX(x, y, false, 0.5f, false, r);
                    mFilter->addEventWithX(x, y, false, 0.5f, false, r, y, x, true);
                    mFilter->redEyeWithCropRect(NSMakeRect(x, y, r, r));
                    for (int algorithm = 0; algorithm < 5; ++algorithm) {
                        auto p = params(r, algorithm, 0, small);
                        mFilter->redEyeWithX(x, y, false, p.data());
                    }
                }
    }
    SUCCEED();
}

TEST_F(BitmapFilterTest, TheStrokeMaskIsClippedToTheRasterAndBlackWithoutPoints) {
    NSRect r = NSMakeRect(0.5f, 0.5f, 0.1f, 0.1f);
    uint8_t *mask = mFilter->generateMaskForRasterSize({200, 100}, 10, &r);
    ASSERT_TRUE(mask);
    // w = 20 + 10, h = 10 + 10, x0 = 100 - 5, y0 = 50 - 5.
    EXPECT_EQ(r, NSMakeRect(95, 45, 30, 20));
    for (int i = 0; i < 30 * 20; ++i) ASSERT_EQ(mask[i], 0);
    std::free(mask);
    NSRect outside = NSMakeRect(2, 2, 0.1f, 0.1f);
    EXPECT_EQ(mFilter->generateMaskForRasterSize({200, 100}, 10, &outside), nullptr);
}

TEST_F(BitmapFilterTest, TheOutlineIsTwoPixelsWide) {
    Raster r(10, 10, 0);
    BitmapFilter::paintRaster(r.bytes.data(), r.rowBytes(), 4, 200, 50, 100, {2, 2}, 5, 4);
    const uint8_t red[4] = {255, 200, 100, 50};
    for (auto [c, row] : {std::pair{2u, 2u}, {6u, 3u}, {7u, 5u}, {3u, 6u}, {2u, 5u}})
        EXPECT_EQ(std::memcmp(r.at(c, row), red, 4), 0) << c << "," << row;
    EXPECT_EQ(r.at(4, 4)[1], 0);  // the inside stays
}

TEST(EditRasterHelpersTest, NineNeighboursAreAveragedAndRowsAreSixteenByteAligned) {
    Raster r(3, 3, 0);
    for (uint32_t i = 0; i < 9; ++i) r.bytes[4 * i + 1] = uint8_t(10 * i), r.bytes[4 * i + 3] = 9;
    NSRect mean = Edit::averageAdjacentPixels(r.at(1, 1), 4, int32_t(r.rowBytes()));
    EXPECT_FLOAT_EQ(mean.origin.x, 40);  // (0 + 10 + ... + 80) / 9
    EXPECT_FLOAT_EQ(mean.origin.y, 0);
    EXPECT_FLOAT_EQ(mean.size.width, 9);
    EXPECT_FLOAT_EQ(mean.size.height, 0);
    EXPECT_EQ(Edit::argbStride(1001), 4016u);
    EXPECT_EQ(Edit::argbStride(4), 16u);
}

// ---- The editor's rasters

Ref<NSData> whitening(float x, float y, float radius) {
    uint8_t b[44] = {};
    int32_t type = 3;
    float opacity = 0.5f;
    std::memcpy(b, &x, 4), std::memcpy(b + 4, &y, 4), std::memcpy(b + 16, &radius, 4);
    std::memcpy(b + 20, &opacity, 4), std::memcpy(b + 36, &type, 4);
    return NSData::dataWithBytes(b, 44);
}

TEST_F(EditTest, APhotosScreenRasterIsACopyOfItsImageAndMadeOnce) {
    showPhoto(1, 60, 40);
    mEdit->initializeRetouchRasters();
    auto first = mEdit->cachedImageData1();
    ASSERT_TRUE(first);
    EXPECT_FALSE(mEdit->cachedImageData2());  // no full-size image
    EXPECT_EQ(first->length(), Edit::argbStride(60) * 40);
    mEdit->resetRetouchRasters();
    const uint8_t grey[4] = {255, 64, 64, 64};
    for (size_t row = 0; row < 40; ++row)
        for (size_t col = 0; col < 60; ++col)
            ASSERT_EQ(std::memcmp(first->bytes() + row * Edit::argbStride(60) + 4 * col, grey, 4), 0);
    mEdit->initializeRetouchRasters();
    EXPECT_EQ(mEdit->cachedImageData1().get(), first.get());
    mEdit->clearRetouchRasters();
    EXPECT_FALSE(mEdit->cachedImageData1());
}

TEST_F(EditTest, AWhiteningEventShowsTheChangedRasterThroughTheChain) {
    showPhoto(1, 60, 40);
    auto events = NSMutableArray::array();
    events->addObject(whitening(0.5f, 0.5f, 0.1f));  // radius int(0.1 x sqrt(2400)) = 4
    mEdit->performAddBlemishEvents(events, nullptr, 2, true, false);
    auto raster = mEdit->cachedImageData1();
    ASSERT_TRUE(raster);
    const uint8_t *centre = raster->bytes() + 20 * Edit::argbStride(60) + 4 * 30;
    EXPECT_EQ(centre[0], 254);
    EXPECT_EQ(centre[1], int(std::trunc(255 * std::pow(64 / 255.0, 0.84))));
    ASSERT_TRUE(mEdit->isActive(mEdit->blemishFilter()));
    std::vector<uint8_t> shown = rendered(mEdit->currentFilterImage(), 60, 40);
    for (size_t row = 0; row < 40; ++row)
        for (size_t col = 0; col < 60; ++col)
            for (int c = 1; c < 4; ++c)
                ASSERT_NEAR(shown[4 * (row * 60 + col) + c], raster->bytes()[row * Edit::argbStride(60) + 4 * col + c], 1)
                    << row << "," << col;
    // Undo takes the event back and replays the empty list from a fresh raster.
    mEdit->currentUndoManager()->undo();
    EXPECT_FALSE(mEdit->editList()->hasKey("blemish"_ns));
    EXPECT_FALSE(mEdit->isActive(mEdit->blemishFilter()));
    EXPECT_EQ(mEdit->cachedImageData1()->bytes()[20 * Edit::argbStride(60) + 4 * 30], 255);
    // Redo replays the event onto fresh rasters.
    mEdit->currentUndoManager()->redo();
    EXPECT_TRUE(mEdit->editList()->hasKey("blemish"_ns));
    EXPECT_TRUE(mEdit->isActive(mEdit->blemishFilter()));
    EXPECT_EQ(mEdit->cachedImageData1()->bytes()[20 * Edit::argbStride(60) + 4 * 30], 254);
}

TEST_F(EditTest, AGrownScreenImageGetsANewRasterAndTheFilterFollows) {
    KRPhotoInfo *p = showPhoto(1, 20, 10);
    auto events = NSMutableArray::array();
    events->addObject(whitening(0.5f, 0.5f, 0.2f));
    mEdit->performAddBlemishEvents(events, nullptr, 2, false, false);
    ASSERT_EQ(mEdit->cachedImageData1()->length(), Edit::argbStride(20) * 10);
    KRImage *grown = greyImage(200, 100, 64);
    mImages.push_back(grown);
    mEdit->currentPhotoDidFinishLoadingImage(p, grown);
    ASSERT_EQ(mEdit->currentImage().krImage, grown);
    mEdit->resetRetouchRasters();
    ASSERT_EQ(mEdit->cachedImageData1()->length(), Edit::argbStride(200) * 100);
    events = NSMutableArray::array();
    events->addObject(whitening(0.9f, 0.1f, 0.05f));  // column 180, row 90 of the new raster
    mEdit->performAddBlemishEvents(events, nullptr, 2, false, false);
    EXPECT_EQ(mEdit->cachedImageData1()->bytes()[90 * Edit::argbStride(200) + 4 * 180], 254);
}

TEST_F(EditTest, WithoutAFullSizeRasterTheScreenRasterIsNotRemadeFromIt) {
    showPhoto(1, 60, 40);
    mEdit->initializeRetouchRasters();
    auto before = NSData::dataWithData(mEdit->cachedImageData1());
    mEdit->recreateCache1FromCache2();
    EXPECT_TRUE(mEdit->cachedImageData1()->isEqualToData(before));
    EXPECT_FALSE(mEdit->hasImageForFull(true));
    EXPECT_TRUE(mEdit->hasImageForFull(false));
}

TEST_F(EditTest, WithTheFullSizeImageShownTheFilterTakesTheFullRasterAndTheScreenOneFollows) {
    KRPhotoInfo *p = showPhoto(1, 60, 40);
    KRImage *full = greyImage(120, 80, 64);
    mImages.push_back(full);
    mEdit->currentPhotoDidFinishLoadingFullResImage(p, full);
    mgr.layer.fullShown = true;
    auto events = NSMutableArray::array();
    events->addObject(whitening(0.5f, 0.5f, 0.1f));  // radius 4 on the screen, 9 at full size
    mEdit->performAddBlemishEvents(events, nullptr, 2, false, false);
    ASSERT_TRUE(mEdit->cachedImageData2());
    EXPECT_EQ(mEdit->cachedImageData2()->length(), Edit::argbStride(120) * 80);
    EXPECT_EQ(mEdit->cachedImageData2()->bytes()[40 * Edit::argbStride(120) + 4 * 60], 254);
    auto filter = mEdit->blemishFilter()->filter();
    mEdit->recreateCIImagesForBlemishFilter();  // the screen chain then takes the screen raster again
    EXPECT_EQ(kr_cast<CIImage>(filter->valueForKey("inputIm2"_ns)).get(), mEdit->fullBlemishImage().get());
    // The screen raster is the full-size one at half size: lifted at the centre, untouched at the corner.
    const uint8_t *screen = mEdit->cachedImageData1()->bytes();
    int lifted = int(std::trunc(255 * std::pow(64 / 255.0, 0.84)));
    EXPECT_NEAR(screen[20 * Edit::argbStride(60) + 4 * 30 + 1], lifted, 1);
    EXPECT_EQ(screen[1], 64);
    mgr.layer.fullShown = false;
    mEdit->recreateCIImagesForBlemishFilter();
    EXPECT_EQ(kr_cast<CIImage>(filter->valueForKey("inputIm2"_ns)).get(), mEdit->smallBlemishImage().get());
}

TEST_F(EditTest, AFullSizeImageArrivingLaterGetsTheStoredEventsReplayedAtItsSize) {
    KRPhotoInfo *p = showPhoto(1, 60, 40);
    auto events = NSMutableArray::array();
    events->addObject(whitening(0.5f, 0.5f, 0.1f));
    mEdit->performAddBlemishEvents(events, nullptr, 2, false, false);
    EXPECT_FALSE(mEdit->cachedImageData2());
    KRImage *full = greyImage(240, 160, 64);
    mImages.push_back(full);
    mEdit->currentPhotoDidFinishLoadingFullResImage(p, full);
    ASSERT_TRUE(mEdit->cachedImageData2());
    EXPECT_EQ(mEdit->cachedImageData2()->bytes()[80 * Edit::argbStride(240) + 4 * 120], 254);  // replayed
    Ref<CIImage> chained = mEdit->fullFilteredImage();
    ASSERT_TRUE(chained);
    EXPECT_EQ(chained->extent(), (CGRect{{0, 0}, {240, 160}}));
    std::vector<uint8_t> shown = rendered(chained, 240, 160);
    int lifted = int(std::trunc(255 * std::pow(64 / 255.0, 0.84)));
    EXPECT_NEAR(shown[4 * (80 * 240 + 120) + 1], lifted, 1);
    EXPECT_EQ(shown[4 * (5 * 240 + 5) + 1], 64);
}

}  // namespace
