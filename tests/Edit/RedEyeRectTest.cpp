// The rectangle red-eye tool against the independent reimplementation in
// tests/Edit/redeye_oracle.py, on blocks the script writes itself.
#include "Edit/RedEye.h"
#include "RedEyeTestSupport.h"
#include "tests/platform/CoreImage/OracleSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const std::string& oracleDir() {
    static std::string d = ci_oracle::run("/tests/Edit/redeye_oracle.py rect", "redeye-rect-");
    return d;
}

struct Block {
    int w = 0, h = 0;
    std::vector<uint8_t> in, out;
};

Block block(const std::string& name) {
    Block b;
    if (!ci_oracle::size(oracleDir(), name, b.w, b.h)) return b;
    b.in = ci_oracle::bytes(oracleDir() + "/" + name + ".in", size_t(b.w * b.h * 4));
    b.out = ci_oracle::bytes(oracleDir() + "/" + name + ".out", size_t(b.w * b.h * 4));
    return b;
}

} // namespace

TEST(RedEyeRectTest, BlocksMatchTheWrittenAlgorithm) {
    // disc: a catch-light turns white; small: the 12 x 12 treatment; noskin:
    // no skin statistics, so only the brightness floor of 140 marks.
    for (const char* name : {"disc", "pink", "small", "noskin"}) {
        Block b = block(name);
        ASSERT_GT(b.w, 0) << name;
        std::vector<uint8_t> raster = b.in;
        RasterFixRedEyeInRect(raster.data(), 4, b.w * 4, b.w, b.h);
        EXPECT_EQ(raster, b.out) << name;
        EXPECT_NE(raster, b.in) << name;
    }
}

TEST(RedEyeRectTest, BlockInsideALargerRasterAtItsCorner) {
    Block b = block("disc");
    ASSERT_GT(b.w, 0);
    int W = b.w + 7, H = b.h + 5;  // the block fills the bottom-right corner
    EyeFixture f(W, H, 30, 200, 40);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            std::copy_n(b.in.data() + (y * b.w + x) * 4, 4, f.px(x + 7, y + 5));
    EyeFixture before = f;
    RasterFixRedEyeInRect(f.px(7, 5), 4, f.rowBytes(), b.w, b.h);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool in = x >= 7 && y >= 5;
            const uint8_t* want = in ? b.out.data() + ((y - 5) * b.w + x - 7) * 4 : before.px(x, y);
            ASSERT_TRUE(std::equal(want, want + 4, f.px(x, y))) << x << "," << y;
        }
}

TEST(RedEyeRectTest, OtherPixelSizesAndEmptyBlocksChangeNothing) {
    EyeFixture f(16, 16, 220, 170, 140);
    f.disc(8, 8, 4, 190, 50, 45);
    EyeFixture before = f;
    RasterFixRedEyeInRect(f.bytes.data(), 3, f.rowBytes(), 16, 16);
    RasterFixRedEyeInRect(f.bytes.data(), 4, f.rowBytes(), 0, 16);
    RasterFixRedEyeInRect(f.bytes.data(), 4, f.rowBytes(), 16, -3);
    RasterFixRedEyeInRect(f.bytes.data(), 4, 8, 16, 16);  // rows shorter than the block
    EXPECT_EQ(f.bytes, before.bytes);
}

TEST(RedEyeRectTest, SkinAndRedTests) {
    struct Case {
        uint8_t rgb[3];
        int skin0, skinNeutral1, red0, red1;
    } cases[] = {
        {{220, 170, 140}, 1, 1, 1, 0},  // warm skin lies inside the loose red class 0
        {{100, 100, 100}, 1, 0, 0, 0},  // grey: mode 0 takes it, mode 1 rejects neutral colours
        {{190, 50, 45}, 0, 0, 1, 1},
        {{20, 2, 2}, 0, 0, 1, 0},       // class 1 needs R > 25
        {{0, 0, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RectSkinTest(c.rgb, 0), c.skin0) << int(c.rgb[0]);
        EXPECT_EQ(RectSkinTest(c.rgb, 1), c.skinNeutral1) << int(c.rgb[0]);
        EXPECT_EQ(RectRedTest(c.rgb, 0), c.red0) << int(c.rgb[0]);
        EXPECT_EQ(RectRedTest(c.rgb, 1), c.red1) << int(c.rgb[0]);
    }
}
