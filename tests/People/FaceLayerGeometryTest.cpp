// The face layers' geometry: the box frame around a face and back, the
// feature rectangles, the tracked frames of moves and resizes, the flag's
// place under its box and the flags' widths. Expected values are worked by
// hand from the layouts (caps, margins, minimum sizes).
#include "People/overlay/KRFaceLayers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expectRect(CGRect r, double x, double y, double w, double h, const char *what = "")
{
    EXPECT_DOUBLE_EQ(r.origin.x, x) << what;
    EXPECT_DOUBLE_EQ(r.origin.y, y) << what;
    EXPECT_DOUBLE_EQ(r.size.width, w) << what;
    EXPECT_DOUBLE_EQ(r.size.height, h) << what;
}

}  // namespace

// A face at (0.25, 0.5, 0.1, 0.2) of a 400 x 300 photo at (20, 10):
// (120, 160, 40, 60); the box grows 16 left and top, 6 right and bottom.
TEST(FaceLayerGeometryTest, TheBoxFrameIsTheFaceGrownByItsMarginsAndBack)
{
    const CGRect face = KRFaceRectInPhoto(CGRectMake(0.25, 0.5, 0.1, 0.2), CGRectMake(20, 10, 400, 300));
    expectRect(face, 120, 160, 40, 60);
    const CGRect box = KRFaceBoxFrameForFaceRect(face);
    expectRect(box, 104, 154, 62, 82);
    expectRect(KRFaceRectForFaceBoxFrame(box), 120, 160, 40, 60);
}

// Moves and resizes of a box at (100, 100, 80, 80) over the photo (20, 10,
// 400, 300), whose limit is (4, 4, 422, 322): worked by hand.
TEST(FaceLayerGeometryTest, TrackedFramesMoveResizeAndStopAtTheLimits)
{
    const CGRect f0 = CGRectMake(100, 100, 80, 80);
    const CGRect limit = KRFaceBoxFrameForFaceRect(CGRectMake(20, 10, 400, 300));
    expectRect(limit, 4, 4, 422, 322, "limit");
    struct Case {
        const char *what;
        int part;
        CGPoint delta;
        bool option;
        double x, y, w, h;
    } cases[] = {
        {"move", 0, {10, -5}, false, 110, 95, 80, 80},
        {"move past the left edge: 16 beyond the photo", 0, {-200, 0}, false, 4, 100, 80, 80},
        {"move past the right edge: 6 beyond the photo", 0, {300, 0}, false, 346, 100, 80, 80},
        {"move past the top", 0, {0, 400}, false, 100, 246, 80, 80},
        {"top-right grows about the centre", 4, {10, 10}, false, 90, 90, 100, 100},
        {"top-right with Option keeps the bottom-left corner", 4, {10, 10}, true, 100, 100, 90, 90},
        {"bottom-left with Option keeps the top-right corner", 1, {-10, -10}, true, 90, 90, 90, 90},
        {"shrinking stops 20 each side of the centre", 4, {-35, -35}, false, 120, 120, 40, 40},
        {"shrinking with Option stops at 40", 4, {-70, -70}, true, 100, 100, 40, 40},
        {"a corner dragged far out stops at the limit", 2, {500, 0}, true, 100, 100, 326, 80},
        {"fractions are floored", 0, {0.7, 0.2}, false, 100, 100, 80, 80},
    };
    for (const Case &c : cases)
        expectRect(KRFaceBoxLayer::trackedFrame(f0, c.part, c.delta, c.option, limit), c.x, c.y, c.w, c.h, c.what);
}

// The flag hangs 7 points into the box's art, centred under it, and stays
// inside the photo; pushed aside, its arrow follows the box.
TEST(FaceLayerGeometryTest, TheFlagHangsUnderItsBoxInsideThePhoto)
{
    struct Case {
        const char *what;
        CGRect box;
        double x, y;
        float arrow;
    } cases[] = {
        {"centred", CGRectMake(104, 154, 62, 82), 90, 117, 0.5f},
        {"pushed left of the right edge", CGRectMake(380, 154, 46, 82), 320, 117, 0.88f},
        {"pushed right of the left edge", CGRectMake(4, 154, 46, 82), 20, 117, 0.12f},
        {"kept above the bottom", CGRectMake(104, 10, 62, 82), 90, 10, 0.5f},
    };
    for (const Case &c : cases) {
        auto box = makeRef<KRFaceBoxLayer>();
        auto flag = makeRef<KRFaceFlagLayer>();
        box->setFrame(c.box);
        flag->setFrame(CGRectMake(0, 0, 100, 44));
        box->setFlagLayer(flag.get());
        box->setPhotoFrame(CGRectMake(20, 10, 400, 300));
        box->adjustFlagLocation();
        expectRect(flag->frame(), c.x, c.y, 100, 44, c.what);
        EXPECT_NEAR(flag->arrowLocation(), c.arrow, 1e-6) << c.what;
    }
}

// Empty, zero-size and non-finite rectangles never reach drawing as NaN:
// such a face takes the whole photo, an unusable photo gives nothing.
TEST(FaceLayerGeometryTest, DegenerateRectanglesGiveTheWholePhotoNeverNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CGRect photo = CGRectMake(20, 10, 400, 300);
    for (CGRect unit : {CGRectMake(0.2, 0.2, 0, 0), CGRectMake(0.2, 0.2, 0.1, 0), CGRectMake(nan, 0.1, 0.1, 0.1),
                        CGRectMake(0.1, 0.1, -0.2, 0.1), CGRectMake(0.1, 0.1, INFINITY, 0.1)})
        expectRect(KRFaceRectInPhoto(unit, photo), 20, 10, 400, 300);
    const CGRect none = KRFaceRectInPhoto(CGRectMake(0.2, 0.2, 0.1, 0.1), CGRectMake(nan, 0, 400, 300));
    EXPECT_TRUE(std::isfinite(none.origin.x) && std::isfinite(none.size.width));
}
