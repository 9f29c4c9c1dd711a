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
