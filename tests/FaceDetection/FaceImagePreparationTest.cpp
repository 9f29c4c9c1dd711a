// The scaling rule of the face engine's image makers and the padded unit
// rectangle of a face's thumbnail, on the edge lines worked by hand.
#include "FaceDetection/FaceImagePreparation.h"
#include "FaceDetection/FaceRecognitionManager.h"

#include <gtest/gtest.h>

namespace {

TEST(FaceImagePreparationTest, TheScalingRule)
{
    const struct {
        CGFloat w, h, max;
        bool enlarge;
        CGFloat outW, outH;
    } cases[] = {
        {4000, 1000, 2048, false, 2048, 512},   // one side below the maximum: still scaled
        {4000, 1000, 2048, true, 2048, 512},
        {3000, 2000, 2048, false, 2048, 1365},  // 1365.33
        {400, 300, 2048, false, 400, 300},      // both below: kept
        {400, 300, 2048, true, 2048, 1536},
        {4, 3, 2, true, 2, 2},                  // 1.5 rounds away from zero
        {16384, 16384, 16384, false, 16384, 16384},  // 2^28 pixels: allowed
        {16385, 16384, 16385, false, 0, 0},          // above 2^28: refused
        {0, 300, 2048, false, 0, 0},
    };
    for (const auto &c : cases) {
        const CGSize s = FaceScaledImageSize(c.w, c.h, c.max, c.enlarge);
        EXPECT_EQ(s.width, c.outW) << c.w << "x" << c.h << " max " << c.max << " enlarge " << c.enlarge;
        EXPECT_EQ(s.height, c.outH) << c.w << "x" << c.h << " max " << c.max << " enlarge " << c.enlarge;
    }
}

void expectRect(CGRect r, CGFloat x, CGFloat y, CGFloat w, CGFloat h, const char *what)
{
    EXPECT_NEAR(r.origin.x, x, 1e-6) << what;
    EXPECT_NEAR(r.origin.y, y, 1e-6) << what;
    EXPECT_NEAR(r.size.width, w, 1e-6) << what;
    EXPECT_NEAR(r.size.height, h, 1e-6) << what;
}

TEST(FaceImagePreparationTest, PaddedUnitRectangles)
{
    const struct {
        const char *what;
        CGRect in;
        CGFloat factor;
        CGSize min;
        CGRect out, masked;
        NSInteger position;
    } cases[] = {
        {"centred", {{0.45, 0.45}, {0.1, 0.1}}, 0.6, {0, 0}, {{0.39, 0.39}, {0.22, 0.22}}, {{0.39, 0.39}, {0.22, 0.22}}, 0},
        {"bottom-left corner", {{0.0, 0.9}, {0.1, 0.1}}, 0.6, {0, 0}, {{0, 0.78}, {0.22, 0.22}}, {{0, 0.84}, {0.16, 0.16}}, 2},
        {"top edge", {{0.5, 0.0}, {0.1, 0.1}}, 0.6, {0, 0}, {{0.44, 0}, {0.22, 0.22}}, {{0.44, 0}, {0.22, 0.16}}, 1},
        {"minimum width", {{0.45, 0.45}, {0.1, 0.1}}, 0, {0.3, 0.2}, {{0.35, 0.35}, {0.3, 0.3}}, {{0.35, 0.35}, {0.3, 0.3}}, 0},
        {"wider than the square", {{0.1, 0.1}, {0.8, 0.8}}, 0.6, {0, 0}, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}, 0},
    };
    for (const auto &c : cases) {
        NSInteger position = 77;
        CGRect masked;
        expectRect(FaceRecognitionManager::paddedUnitRectFromUnitRect(c.in, c.factor, c.min, &position, &masked),
                   c.out.origin.x, c.out.origin.y, c.out.size.width, c.out.size.height, c.what);
        expectRect(masked, c.masked.origin.x, c.masked.origin.y, c.masked.size.width, c.masked.size.height, c.what);
        EXPECT_EQ(position, c.position) << c.what;
    }
    NSInteger untouched = 77;
    CGRect masked;
    const CGRect flat = CGRectMake(0.2, 0.2, 0, 0.1);
    expectRect(FacePaddedUnitRect(flat, 0.6, CGSizeMake(0, 0), &untouched, &masked), 0.2, 0.2, 0, 0.1, "flat");
    expectRect(masked, 0.2, 0.2, 0, 0.1, "flat");
    EXPECT_EQ(untouched, 77);
    expectRect(FacePaddedUnitRect(CGRectMake(0.45, 0.45, 0.1, 0.1), 0.6, CGSizeMake(0, 0), nullptr, nullptr), 0.39,
               0.39, 0.22, 0.22, "no outputs");
}

}  // namespace
