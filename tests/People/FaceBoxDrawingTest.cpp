// The box the naming overlay draws around a face frames it: drawn over a
// photo, the middle of the box leaves the face to be seen and its edges
// carry the frame, both for a found face and for one being placed.
#include "People/overlay/KRFaceLayers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The box's drawing at 100 x 100 points, as premultiplied ARGB words
// (alpha in the top byte); the rectangle its frame art takes.
std::vector<uint32_t> drawnBox(bool placing, CGRect *art)
{
    auto box = makeRef<KRFaceBoxLayer>();
    box->setFrame(CGRectMake(0, 0, 100, 100));
    box->setResizeMode(placing);
    *art = box->featureRect(KRFaceBoxLayer::kArt);
    std::vector<uint32_t> px(100 * 100, 0);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(px.data(), 100, 100, 8, 100 * 4, rgb,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(rgb);
    box->drawInContext(c);
    CGContextRelease(c);
    return px;
}

}  // namespace

TEST(FaceBoxDrawingTest, TheBoxFramesTheFaceAndLeavesItsMiddleClear)
{
    for (bool placing : {false, true}) {
        SCOPED_TRACE(placing ? "placing" : "found");
        CGRect art{};
        const std::vector<uint32_t> px = drawnBox(placing, &art);
        ASSERT_GT(art.size.width, 40);
        ASSERT_GT(art.size.height, 40);
        // Rows from the bitmap's top; the box is symmetric enough for its edges.
        const auto alpha = [&](double x, double y) { return int(px[size_t(int(y) * 100 + int(x))] >> 24); };
        const double midX = CGRectGetMidX(art), midY = 100 - CGRectGetMidY(art);
        EXPECT_LT(alpha(midX, midY), 26) << "the face shows through the middle";
        EXPECT_LT(alpha(midX - art.size.width / 4, midY + art.size.height / 4), 26) << "the face shows through";
        EXPECT_GT(alpha(CGRectGetMinX(art) + 1, midY), 200) << "the left edge is framed";
        EXPECT_GT(alpha(CGRectGetMaxX(art) - 2, midY), 200) << "the right edge is framed";
        EXPECT_GT(alpha(midX, 100 - CGRectGetMinY(art) - 2), 200) << "the bottom edge is framed";
    }
}
