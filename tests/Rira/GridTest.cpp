// Rectangles, grids and grid navigators.
#include "Rira/Grid.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

TEST(RectTest, DifferenceCases)
{
    const struct {
        CiRect a, b;
        std::vector<CiRect> pieces;
    } cases[] = {
        {{0, 0, 10, 10}, {2, 3, 5, 7}, {{0, 0, 10, 3}, {0, 3, 2, 7}, {5, 3, 10, 7}, {0, 7, 10, 10}}},
        {{0, 0, 10, 10}, {0, 0, 10, 5}, {{0, 5, 10, 10}}},
        {{0, 0, 10, 10}, {-5, -5, 20, 20}, {}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {{0, 0, 10, 10}}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {{0, 0, 10, 10}}},
    };
    for (const auto& c : cases) {
        CiRect out[4];
        const unsigned n = CiRect::Difference(c.a, c.b, out);
        ASSERT_EQ(n, c.pieces.size());
        for (unsigned i = 0; i < n; ++i)
            EXPECT_TRUE(out[i] == c.pieces[i]) << i;
    }
}

TEST(RectTest, IntersectionAndUnionIgnoreEmptiness)
{
    const CiRect i = CiRect::Intersection({0, 0, 4, 4}, {6, 6, 8, 8});
    EXPECT_TRUE(i == (CiRect{6, 6, 4, 4}));
    EXPECT_TRUE(i.Empty());
    EXPECT_TRUE(CiRect::Union({0, 0, 4, 4}, {9, 9, 9, 9}) == (CiRect{0, 0, 9, 9}));
    const CRect f = CRect::Intersection({0, 0, 2.5f, 2}, {1, 1, 3, 3}, {0.5f, 0, 4, 1.5f});
    EXPECT_FLOAT_EQ(f.left, 1);
    EXPECT_FLOAT_EQ(f.right, 2.5f);
    EXPECT_FLOAT_EQ(f.bottom, 1.5f);
}

TEST(GridTest, RowBytesFollowAlignment)
{
    CMemEnv env;
    CGrid* a = new CGrid(&env, 10, 4, 1, 1, 16);
    CGrid* b = new CGrid(&env, 10, 4, 1, 1, 0);
    ASSERT_TRUE(a->Valid() && b->Valid());
    EXPECT_EQ(a->RowBytes(), 16);
    EXPECT_EQ(b->RowBytes(), 10);
    EXPECT_EQ(b->Block()->Alignment(), 32u);
    delete a;
    delete b;
    EXPECT_EQ(env.Count(), 0);
}

TEST(GridTest, OverflowingGridsAreRefused)
{
    CMemEnv env;
    // each product is computed in size_t; a request that would wrap is refused
    const struct {
        unsigned w, h, planes;
        std::ptrdiff_t pb;
    } cases[] = {{UINT_MAX, UINT_MAX, 1, 16}, {UINT_MAX, 2, 1, PTRDIFF_MAX / 2}, {1u << 31, 1u << 12, 1, 1 << 20}, {65536, 65536, 1u << 20, 1 << 12}};
    for (const auto& c : cases) {
        CGridP* g = new CGridP(&env, c.w, c.h, c.planes, c.pb, 0, 16);
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(g->Valid());
        EXPECT_EQ(g->Block(), nullptr);
        delete g;
        CGrNavigator v(&env, c.w, c.h, c.pb, c.planes, 0, 16);
        EXPECT_FALSE(v.valid);
    }
    EXPECT_EQ(env.Count(), 0);
}

TEST(GridTest, ViewsClipAndHoldTheLock)
{
    CMemEnv env;
    CGrid* g = new CGrid(&env, 100, 50, 1, 1, 0);
    ASSERT_TRUE(g->Valid());
    {
        const CiRect r{-10, -10, 20, 5};
        CGrNavigator v(g, &r);
        ASSERT_TRUE(v.valid);
        EXPECT_EQ(v.width, 20u);
        EXPECT_EQ(v.height, 5u);
        EXPECT_TRUE(g->Locked());
        CGrNavigator copy(v);
        EXPECT_EQ(copy.base, v.base);
        {
            CGrNavigator copy2(v);
        }
        EXPECT_TRUE(g->Locked()); // destroying a copy does not unlock
    }
    EXPECT_TRUE(g->Unlocked());
    const CiRect out{100, 0, 120, 50};
    CGrNavigator bad(g, &out);
    EXPECT_FALSE(bad.valid);
    EXPECT_TRUE(g->Unlocked());
    delete g;
}

TEST(GridTest, NegativeRowBytesAddressRowsUpward)
{
    // bottom-up rows: row 0 is the last in memory
    std::vector<unsigned char> mem(4 * 3);
    for (unsigned i = 0; i < mem.size(); ++i)
        mem[i] = (unsigned char)i;
    CGrNavigatorT<unsigned char> v(mem.data() + 8, -4, 1, 4, 3);
    EXPECT_EQ(v.At(0, 0), 8);
    EXPECT_EQ(v.At(1, 2), 1);
    const CiRect r{1, 1, 3, 3};
    CGrNavigatorT<unsigned char> sub(&v, &r);
    EXPECT_EQ(sub.At(0, 0), 5);
    EXPECT_EQ(sub.At(1, 1), 2);
    std::vector<unsigned char> out(4 * 3, 0xEE);
    CGrNavigator dst(out.data(), 4, 1, 4, 3);
    dst.Copy(v, nullptr, nullptr);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[8], 0);
}

template <class T>
void EdgeCopyCase()
{
    CMemEnv env;
    CGrid* src = new CGrid(&env, 8, 4, sizeof(T), 1, 0);
    CGrid* dst = new CGrid(&env, 14, 4, sizeof(T), 1, 0);
    {
        CGrNavigatorT<T> s(src, nullptr);
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 8; ++x)
                s.At(x, y) = T(10 * y + x + 1);
    }
    // srcRect sticks out 3 pixels left and 3 right of the source
    ASSERT_EQ(dst->Copy(src, {-3, 0, 11, 4}, {0, 0, 14, 4}), 0);
    {
    CGrNavigatorT<T> d(dst, nullptr);
    for (unsigned y = 0; y < 4; ++y) {
        for (unsigned x = 0; x < 3; ++x)
            EXPECT_EQ(d.At(x, y), T(10 * y + 1));
        for (unsigned x = 3; x < 11; ++x)
            EXPECT_EQ(d.At(x, y), T(10 * y + x - 2));
        for (unsigned x = 11; x < 14; ++x)
            EXPECT_EQ(d.At(x, y), T(10 * y + 8));
    }
    }
    EXPECT_EQ(dst->Copy(src, {20, 0, 34, 4}, {0, 0, 14, 4}), 7);
    delete src;
    delete dst;
}

TEST(GridTest, CopyRepeatsEdgePixels)
{
    EdgeCopyCase<unsigned char>();
    EdgeCopyCase<unsigned short>();
    EdgeCopyCase<float>();
}

TEST(GridTest, CopyClipsTheDestination)
{
    CMemEnv env;
    CGrid* src = new CGrid(&env, 20, 20, 1, 0, 0);
    CGrid* dst = new CGrid(&env, 20, 20, 1, 1, 0);
    {
        CGrNavigatorT<unsigned char> s(src, nullptr);
        for (unsigned y = 0; y < 20; ++y)
            for (unsigned x = 0; x < 20; ++x)
                s.At(x, y) = (unsigned char)(x + 20 * y);
    }
    ASSERT_EQ(dst->Copy(src, {0, 0, 15, 10}, {-5, 0, 10, 10}), 0);
    {
        CGrNavigatorT<unsigned char> d(dst, nullptr);
        EXPECT_EQ(d.At(0, 0), 5);
        EXPECT_EQ(d.At(9, 9), 14 + 180);
        EXPECT_EQ(d.At(10, 0), 0);
    }
    delete src;
    delete dst;
}

TEST(GridTest, SwapTwiceRestores)
{
    CMemEnv env;
    CGrid* a = new CGrid(&env, 6, 6, 2, 0, 0);
    CGrid* b = new CGrid(&env, 6, 6, 2, 0, 0);
    {
        CGrNavigatorT<unsigned short> va(a, nullptr), vb(b, nullptr);
        for (unsigned y = 0; y < 6; ++y)
            for (unsigned x = 0; x < 6; ++x) {
                va.At(x, y) = (unsigned short)(x + y);
                vb.At(x, y) = (unsigned short)(1000 + x * y);
            }
    }
    ASSERT_EQ(a->Swap(b, {1, 1, 5, 5}, {0, 0, 4, 4}), 0);
    {
        CGrNavigatorT<unsigned short> va(a, nullptr);
        EXPECT_EQ(va.At(0, 0), 1001);
    }
    ASSERT_EQ(a->Swap(b, {1, 1, 5, 5}, {0, 0, 4, 4}), 0);
    {
        CGrNavigatorT<unsigned short> va(a, nullptr), vb(b, nullptr);
        for (unsigned y = 0; y < 6; ++y)
            for (unsigned x = 0; x < 6; ++x) {
                EXPECT_EQ(va.At(x, y), x + y);
                EXPECT_EQ(vb.At(x, y), 1000 + x * y);
            }
    }
    delete a;
    delete b;
}

TEST(GridTest, ZeroGridsAndPlanes)
{
    CMemEnv env;
    CGridP* g = new CGridP(&env, 5, 4, 3, 1, 0, 0);
    ASSERT_TRUE(g->Valid());
    {
        CGrNavigator v(g, nullptr);
        for (unsigned p = 0; p < 3; ++p)
            for (unsigned y = 0; y < 4; ++y)
                std::memset(v.Pixel(0, y, p), 9, 5);
    }
    const CiRect empty{2, 2, 2, 3};
    EXPECT_EQ(g->Zero(&empty), 0);
    {
        CGrNavigator v(g, nullptr);
        EXPECT_EQ(*v.Pixel(2, 2, 1), 9);
    }
    EXPECT_EQ(g->Zero(nullptr), 0);
    {
        CGrNavigator v(g, nullptr);
        for (unsigned p = 0; p < 3; ++p)
            for (unsigned y = 0; y < 4; ++y)
                for (unsigned x = 0; x < 5; ++x)
                    EXPECT_EQ(*v.Pixel(x, y, p), 0);
    }
    delete g;
}

TEST(GridTest, DescriptorGridsNeedTheirDimensions)
{
    unsigned char mem[4 * 3 * 2] = {};
    CMemDescriptor d3;
    d3.Set3D(mem, 4, 3, 2, 1, 4, 12, 0, 0);
    CGrid g(d3);
    CGridP gp(d3);
    EXPECT_FALSE(g.Valid());
    EXPECT_TRUE(gp.Valid());
    CGrNavigator v(d3, nullptr);
    EXPECT_EQ(v.planes, 2u);
    EXPECT_EQ(v.planeBytes, 12);
}

TEST(GridTest, ChunkyConversionUsesTheGivenChannels)
{
    CMemEnv env;
    CGrNavigatorT<float> planar(&env, 3, 2, 4, 3, 0, 16);
    CGrNavigator chunky(&env, 3, 2, 16, 1, 1, 16);
    ASSERT_TRUE(planar.valid && chunky.valid);
    for (unsigned p = 0; p < 3; ++p)
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < 3; ++x)
                *reinterpret_cast<float*>(planar.Pixel(x, y, p)) = float(100 * p + 10 * y + x);
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 3; ++x)
            reinterpret_cast<float*>(chunky.Pixel(x, y))[0] = -1.0f;
    planar.CopyToChunky(chunky, 1);
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 3; ++x) {
            const float* px = reinterpret_cast<float*>(chunky.Pixel(x, y));
            EXPECT_EQ(px[0], -1.0f);
            for (unsigned p = 0; p < 3; ++p)
                EXPECT_EQ(px[1 + p], float(100 * p + 10 * y + x));
        }
    planar.Zero(nullptr);
    planar.CopyFromChunky(chunky, 1);
    EXPECT_EQ(*reinterpret_cast<float*>(planar.Pixel(2, 1, 2)), 212.0f);
}

} // namespace
