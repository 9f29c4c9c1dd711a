// Public entry points: image records, validation, layouts and pixel types,
// the dab form, the smooth-point search and the unimplemented entry points.
#include "Rira/RiraInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Pixel memory with 16-byte alignment.
struct Buffer {
    std::vector<CFloat4> store;
    explicit Buffer(std::size_t bytes)
        : store((bytes + 15) / 16 + 1)
    {
    }
    unsigned char* data() { return reinterpret_cast<unsigned char*>(store.data()); }
    std::vector<unsigned char> bytes(std::size_t n) { return std::vector<unsigned char>(data(), data() + n); }
};

TEST(RiraImageTest, ValidAndSubImages)
{
    alignas(16) static unsigned char mem[64];
    const struct {
        std::size_t offset;
        int pb, w, h, planes;
        bool valid;
    } cases[] = {
        {0, 4, 10, 10, 1, true},      {2, 4, 10, 10, 1, false},   {1, 3, 10, 10, 1, true},
        {0, 4, 65536, 1, 1, true},    {0, 4, 65537, 1, 1, false}, {0, 4, 0, 1, 1, false},
        {0, 4, 10, 10, 5, false},     {0, 0, 10, 10, 1, false},   {0, -4, 10, 10, 1, true},
    };
    for (const auto& c : cases) {
        CRiraImage im(mem + c.offset, 4096, c.pb, 4096 * 10, c.w, c.h, c.planes);
        EXPECT_EQ(im.Valid(), c.valid) << c.offset << " " << c.pb << " " << c.w << " " << c.planes;
    }
    EXPECT_FALSE(CRiraImage(nullptr, 4, 1, 0, 1, 1, 1).Valid());

    CRiraImage im(mem, 4096, 4, 1000, 100, 100, 3);
    const CRiraImage sub(im, Rect{10, 20, 30, 60});
    EXPECT_EQ(static_cast<unsigned char*>(sub.base) - mem, 10 * 4096 + 20 * 4);
    EXPECT_EQ(sub.width, 40);
    EXPECT_EQ(sub.height, 20);
    const CRiraImage plane(im, 2);
    EXPECT_EQ(static_cast<unsigned char*>(plane.base) - mem, 2000);
    EXPECT_EQ(plane.planes, 1);
    EXPECT_EQ(plane.planeBytes, 0);
}

TEST(RiraInterfaceTest, UnimplementedEntryPointsReport)
{
    unsigned char a[16] = {1, 2, 3}, b[16] = {4, 5, 6};
    const CRiraImage A(a, 4, 1, 0, 4, 4, 1), B(b, 4, 1, 0, 4, 4, 1);
    const CRiraMedianParms mp;
    const CRiraBilateralParms bp;
    const CRiraGaussianParms gp;
    const struct {
        const char* text;
        int (*call)(const CRiraMedianParms&, const CRiraBilateralParms&, const CRiraGaussianParms&,
                    const CRiraImage&, const CRiraImage&);
    } cases[] = {
        {"RiraMedian8", [](auto& m, auto&, auto&, auto& s, auto& d) { return RiraMedian8(m, s, d, nullptr); }},
        {"RiraMedian16", [](auto& m, auto&, auto&, auto& s, auto& d) { return RiraMedian16(m, s, d, &s); }},
        {"RiraMedian32", [](auto& m, auto&, auto&, auto& s, auto& d) { return RiraMedian32(m, s, d, nullptr); }},
        {"RiraBilateral8", [](auto&, auto& b, auto&, auto& s, auto& d) { return RiraBilateral8(b, s, d, nullptr); }},
        {"RiraBilateral16", [](auto&, auto& b, auto&, auto& s, auto& d) { return RiraBilateral16(b, s, d, nullptr); }},
        {"RiraBilateral32", [](auto&, auto& b, auto&, auto& s, auto& d) { return RiraBilateral32(b, s, d, nullptr); }},
        {"RiraGaussian8to8", [](auto&, auto&, auto& g, auto& s, auto& d) { return RiraGaussian8to8(g, s, d); }},
        {"RiraGaussian8to16", [](auto&, auto&, auto& g, auto& s, auto& d) { return RiraGaussian8to16(g, s, d); }},
        {"RiraGaussian16to16", [](auto&, auto&, auto& g, auto& s, auto& d) { return RiraGaussian16to16(g, s, d); }},
        {"RiraGaussian32to32", [](auto&, auto&, auto& g, auto& s, auto& d) { return RiraGaussian32to32(g, s, d); }},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.call(mp, bp, gp, A, B), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string(c.text) + " Unimplemented"), std::string::npos) << out;
        EXPECT_NE(out.find("Rira/RiraInterface"), std::string::npos);
        EXPECT_EQ(a[0], 1);
        EXPECT_EQ(b[2], 6);
    }
}

// Every record is checked before any pixel is touched; layouts a depth
// cannot serve are refused, not reported as success.
TEST(RiraInterfaceTest, RefusesBadRecordsWithoutWriting)
{
    Buffer src(64 * 64 * 16), dst(64 * 64 * 16), mask(64 * 64 * 4);
    std::memset(dst.data(), 0x5A, 64 * 64 * 16);
    std::memset(mask.data(), 255, 64 * 64 * 4);
    CRiraInwardBlurParms p;
    p.insetLeft = p.insetTop = p.insetRight = p.insetBottom = 2;
    p.threshold = 128;
    const CRiraImage goodS(src.data(), 24, 1, 0, 24, 24, 1), goodD(dst.data(), 20, 1, 0, 20, 20, 1),
        goodM(mask.data(), 20, 1, 0, 20, 20, 1);
    struct Case {
        const char* what;
        CRiraImage s, d, m;
        int depth;
        CRiraInwardBlurParms parms;
    };
    CRiraInwardBlurParms negative = p;
    negative.insetLeft = -3;
    CRiraInwardBlurParms wide = p;
    wide.insetRight = 30;
    const Case cases[] = {
        {"null base", CRiraImage(nullptr, 24, 1, 0, 24, 24, 1), goodD, goodM, 8, p},
        {"zero width", goodS, CRiraImage(dst.data(), 20, 1, 0, 0, 20, 1), goodM, 8, p},
        {"too wide", goodS, CRiraImage(dst.data(), 20, 1, 0, 65537, 20, 1), goodM, 8, p},
        {"five planes", goodS, CRiraImage(dst.data(), 20, 1, 400, 20, 20, 5), goodM, 8, p},
        {"zero pixel bytes", goodS, CRiraImage(dst.data(), 20, 0, 0, 20, 20, 1), goodM, 8, p},
        {"negative pixel bytes", CRiraImage(src.data() + 23, 24, -1, 0, 24, 24, 1),
         CRiraImage(dst.data() + 19, 20, -1, 0, 20, 20, 1), goodM, 8, p},
        {"five samples", CRiraImage(src.data(), 240, 5, 0, 24, 24, 1), CRiraImage(dst.data(), 200, 5, 0, 20, 20, 1),
         goodM, 8, p},
        {"mismatched layouts", goodS, CRiraImage(dst.data(), 40, 2, 0, 20, 20, 1), goodM, 8, p},
        {"three-byte mask", goodS, goodD, CRiraImage(mask.data(), 60, 3, 0, 20, 20, 1), 8, p},
        {"misaligned 16-bit", CRiraImage(src.data() + 1, 48, 2, 0, 24, 24, 1),
         CRiraImage(dst.data() + 1, 40, 2, 0, 20, 20, 1), goodM, 16, p},
        {"misaligned float ARGB", CRiraImage(src.data() + 4, 24 * 16, 16, 0, 24, 24, 1),
         CRiraImage(dst.data() + 4, 20 * 16, 16, 0, 20, 20, 1), goodM, 32, p},
        {"negative inset", goodS, goodD, goodM, 8, negative},
        {"insets beyond the image", goodS, goodD, goodM, 8, wide},
        {"small destination", goodS, CRiraImage(dst.data(), 20, 1, 0, 10, 10, 1), goodM, 8, p},
        {"small mask", goodS, goodD, CRiraImage(mask.data(), 20, 1, 0, 10, 10, 1), 8, p},
        {"large mask", goodS, goodD, CRiraImage(mask.data(), 30, 1, 0, 30, 30, 1), 8, p},
    };
    for (const auto& c : cases) {
        const int code = c.depth == 8    ? RiraInwardBlur8(c.parms, c.s, c.d, c.m)
                         : c.depth == 16 ? RiraInwardBlur16(c.parms, c.s, c.d, c.m)
                                         : RiraInwardBlur32(c.parms, c.s, c.d, c.m);
        EXPECT_EQ(code, kRiraBadParms) << c.what;
        const int code2 = c.depth == 8 ? RiraAutoFix8(c.parms, c.s, c.s, c.d, c.m)
                                       : c.depth == 16 ? RiraAutoFix16(c.parms, c.s, c.s, c.d, c.m)
                                                       : RiraAutoFix32(c.parms, c.s, c.s, c.d, c.m);
        EXPECT_NE(code2, 0) << c.what;
        for (int i = 0; i < 64 * 64 * 16; ++i)
            ASSERT_EQ(dst.data()[i], 0x5A) << c.what << " wrote at " << i;
    }
    // automatic form: a 2-byte layout of 8-bit samples, an unusable mask
    CRiraAutoFixParms ap;
    ap.bounds = Rect{4, 4, 12, 12};
    ap.size = 8;
    EXPECT_EQ(RiraAutoFix8(ap, CRiraImage(dst.data(), 40, 2, 0, 20, 20, 1), nullptr, nullptr), kRiraBadParms);
    const CRiraImage badMask(mask.data(), 24, 3, 0, 8, 8, 1);
    EXPECT_EQ(RiraAutoFix8(ap, goodD, nullptr, &badMask), kRiraBadParms);
    ap.bounds = Rect{-4, 4, 12, 12};
    EXPECT_EQ(RiraAutoFix8(ap, goodD, nullptr, nullptr), kRiraBadParms);
    for (int i = 0; i < 64 * 64 * 16; ++i)
        ASSERT_EQ(dst.data()[i], 0x5A);
    int rx = -1, ry = -1;
    EXPECT_EQ(RiraFindSmooth16(CRiraImage(dst.data() + 1, 40, 2, 0, 20, 20, 1), 8, 8, rx, ry), kRiraBadParms);
    EXPECT_EQ(RiraFindSmooth16(CRiraImage(dst.data(), 60, 3, 0, 20, 20, 1), 8, 8, rx, ry), kRiraBadParms);
    EXPECT_EQ(RiraFindSmooth32(CRiraImage(dst.data(), 40, 2, 0, 20, 20, 1), 8, 8, rx, ry), kRiraBadParms);
    EXPECT_EQ(rx, -1);
}

// Content shared by every layout: a ramp with ripples, a hole in the middle.
float Content(unsigned x, unsigned y)
{
    return 0.2f + 0.6f * float(x + y) / 80.0f + 0.05f * std::sin(float(x) * 0.7f) * std::cos(float(y) * 0.5f);
}

enum class Kind { G8, G16, GF, A8, A16, AF };

// Runs the inward blur of one pixel kind and returns the result as floats.
std::vector<float> RunKind(Kind k)
{
    const unsigned M = 8, rw = 24, rh = 24, W = rw + 2 * M, H = rh + 2 * M;
    const int pb = k == Kind::G8 ? 1 : k == Kind::G16 ? 2 : k == Kind::GF || k == Kind::A8 ? 4 : k == Kind::A16 ? 8 : 16;
    Buffer s(std::size_t(W) * H * 16), d(std::size_t(rw) * rh * 16), m(std::size_t(rw) * rh);
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            const float v = Content(x, y);
            unsigned char* p = s.data() + (std::size_t(y) * W + x) * pb;
            const unsigned char b = (unsigned char)(v * 255 + 0.5f);
            const unsigned short h = (unsigned short)(v * 65535 + 0.5f);
            switch (k) {
            case Kind::G8: *p = b; break;
            case Kind::G16: std::memcpy(p, &h, 2); break;
            case Kind::GF: std::memcpy(p, &v, 4); break;
            case Kind::A8: std::memset(p, b, 4); break;
            case Kind::A16:
                for (int i = 0; i < 4; ++i)
                    std::memcpy(p + 2 * i, &h, 2);
                break;
            case Kind::AF:
                for (int i = 0; i < 4; ++i)
                    std::memcpy(p + 4 * i, &v, 4);
                break;
            }
        }
    for (unsigned y = 6; y < 18; ++y)
        for (unsigned x = 5; x < 19; ++x)
            m.data()[y * rw + x] = 255;
    CRiraInwardBlurParms p;
    p.insetLeft = p.insetTop = p.insetRight = p.insetBottom = int(M);
    p.threshold = 128;
    const CRiraImage S(s.data(), int(W) * pb, pb, 0, int(W), int(H), 1), D(d.data(), int(rw) * pb, pb, 0, int(rw),
                                                                              int(rh), 1),
        Mk(m.data(), int(rw), 1, 0, int(rw), int(rh), 1);
    int code = 0;
    if (k == Kind::G8 || k == Kind::A8)
        code = RiraInwardBlur8(p, S, D, Mk);
    else if (k == Kind::G16 || k == Kind::A16)
        code = RiraInwardBlur16(p, S, D, Mk);
    else
        code = RiraInwardBlur32(p, S, D, Mk);
    EXPECT_EQ(code, 0);
    std::vector<float> out(std::size_t(rw) * rh * (k >= Kind::A8 ? 4 : 1));
    for (std::size_t i = 0; i < std::size_t(rw) * rh; ++i) {
        const unsigned char* q = d.data() + i * pb;
        switch (k) {
        case Kind::G8: out[i] = *q / 255.0f; break;
        case Kind::G16: out[i] = float(q[0] | q[1] << 8) / 65535.0f; break;
        case Kind::GF: std::memcpy(&out[i], q, 4); break;
        case Kind::A8:
            for (int l = 0; l < 4; ++l)
                out[i * 4 + l] = q[l] / 255.0f;
            break;
        case Kind::A16:
            for (int l = 0; l < 4; ++l)
                out[i * 4 + l] = float(q[2 * l] | q[2 * l + 1] << 8) / 65535.0f;
            break;
        case Kind::AF: std::memcpy(&out[i * 4], q, 16); break;
        }
    }
    return out;
}

// The 8- and 16-bit grey kinds fill in 16-bit integers, the others in
// floats: within each family the kinds agree to their quantisation, and the
// two families agree closely (their smoothing weights differ).
TEST(RiraInterfaceTest, SixPixelTypesAgreeWithinQuantisation)
{
    const std::vector<float> g16 = RunKind(Kind::G16), gf = RunKind(Kind::GF);
    const struct {
        Kind k;
        const std::vector<float>* ref;
        float tol;
    } cases[] = {{Kind::G8, &g16, 2.5f / 255.0f}, {Kind::A8, &gf, 2.5f / 255.0f}, {Kind::A16, &gf, 2e-4f},
                 {Kind::AF, &gf, 1e-6f}, {Kind::G16, &gf, 0.03f}};
    for (const auto& c : cases) {
        const std::vector<float> r = RunKind(c.k);
        const std::vector<float>& ref = *c.ref;
        const std::size_t lanes = r.size() / ref.size();
        for (std::size_t i = 0; i < ref.size(); ++i)
            for (std::size_t l = 0; l < lanes; ++l)
                ASSERT_NEAR(r[i * lanes + l], ref[i], c.tol) << int(c.k) << " at " << i;
    }
}

// The same colour image as three planes and as 3-byte interleaved pixels.
struct ColourPair {
    static constexpr unsigned W = 60, H = 50;
    std::vector<unsigned char> planar, chunky;
    ColourPair()
        : planar(W * H * 3), chunky(W * H * 3)
    {
        std::mt19937 rng(4);
        for (unsigned c = 0; c < 3; ++c)
            for (unsigned i = 0; i < W * H; ++i) {
                const unsigned x = i % W, y = i / W;
                unsigned char v = (unsigned char)(60 + c * 40 + (x * 2 + y) % 30 + rng() % 8);
                if (x >= 26 && x < 32 && y >= 22 && y < 28)
                    v = 250; // a dust spot
                planar[c * W * H + i] = v;
                chunky[i * 3 + c] = v;
            }
    }
    CRiraImage Planar(int x0 = 0, int y0 = 0, int w = W, int h = H)
    {
        return CRiraImage(planar.data() + y0 * W + x0, W, 1, W * H, w, h, 3);
    }
    CRiraImage Chunky(int x0 = 0, int y0 = 0, int w = W, int h = H)
    {
        return CRiraImage(chunky.data() + (y0 * W + x0) * 3, W * 3, 3, 0, w, h, 1);
    }
    void ExpectSame()
    {
        for (unsigned c = 0; c < 3; ++c)
            for (unsigned i = 0; i < W * H; ++i)
                ASSERT_EQ(planar[c * W * H + i], chunky[i * 3 + c]) << c << " " << i;
    }
};

TEST(RiraInterfaceTest, PlanarAndInterleavedGiveTheSameResult)
{
    ColourPair img;
    const auto before = img.planar;
    // inward blur in place on the region 20..40 x 16..36 with margins 6
    {
        std::vector<unsigned char> mask(20 * 20, 255);
        CRiraInwardBlurParms p;
        p.insetLeft = p.insetTop = p.insetRight = p.insetBottom = 6;
        p.threshold = 128;
        p.blendThroughMask = true;
        const CRiraImage m(mask.data(), 20, 1, 0, 20, 20, 1);
        ASSERT_EQ(RiraInwardBlur8(p, img.Planar(14, 10, 32, 32), img.Planar(20, 16, 20, 20), m), 0);
        ASSERT_EQ(RiraInwardBlur8(p, img.Chunky(14, 10, 32, 32), img.Chunky(20, 16, 20, 20), m), 0);
        img.ExpectSame();
        EXPECT_NE(img.planar, before); // all three channels were written
        EXPECT_LT(img.planar[28 + 24 * ColourPair::W], 200);
        EXPECT_LT(img.planar[2 * ColourPair::W * ColourPair::H + 28 + 24 * ColourPair::W], 220);
    }
    // automatic fix of a second spot
    ColourPair two;
    CRiraAutoFixParms ap;
    ap.bounds = Rect{18, 22, 32, 36};
    ap.size = 12;
    ap.threshold = 128;
    ap.softness = 0.25f;
    ap.channel = 1;
    ASSERT_EQ(RiraAutoFix8(ap, two.Planar(), nullptr, nullptr), 0);
    ASSERT_EQ(RiraAutoFix8(ap, two.Chunky(), nullptr, nullptr), 0);
    two.ExpectSame();
    EXPECT_LT(two.planar[29 + 25 * ColourPair::W], 200);
}

TEST(RiraInterfaceTest, SixteenBitSixBytePixelsWorkOnThreePlanes)
{
    const unsigned W = 30, H = 30, rw = 20, rh = 20;
    std::vector<unsigned short> planar(W * H * 3), chunky(W * H * 3), dp(rw * rh * 3), dc(rw * rh * 3);
    std::mt19937 rng(5);
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned i = 0; i < W * H; ++i)
            planar[c * W * H + i] = chunky[i * 3 + c] = (unsigned short)(10000 * (c + 1) + rng() % 4000);
    std::vector<unsigned char> mask(rw * rh, 0);
    for (unsigned y = 5; y < 15; ++y)
        for (unsigned x = 5; x < 15; ++x)
            mask[y * rw + x] = 255;
    CRiraInwardBlurParms p;
    p.insetLeft = p.insetTop = p.insetRight = p.insetBottom = 5;
    p.threshold = 128;
    const CRiraImage m(mask.data(), rw, 1, 0, rw, rh, 1);
    ASSERT_EQ(RiraInwardBlur16(p, CRiraImage(planar.data(), W * 2, 2, W * H * 2, W, H, 3),
                               CRiraImage(dp.data(), rw * 2, 2, rw * rh * 2, rw, rh, 3), m),
              0);
    ASSERT_EQ(RiraInwardBlur16(p, CRiraImage(chunky.data(), W * 6, 6, 0, W, H, 1),
                               CRiraImage(dc.data(), rw * 6, 6, 0, rw, rh, 1), m),
              0);
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned i = 0; i < rw * rh; ++i)
            ASSERT_EQ(dp[c * rw * rh + i], dc[i * 3 + c]) << c << " " << i;
    EXPECT_GT(dc[(10 * rw + 10) * 3 + 2], 29000); // the third channel was filled from its own plane
}

TEST(RiraInterfaceTest, RepairAndDabForms)
{
    // first source noisy, second flat: the dab decides where texture lands
    const unsigned W = 108, H = 44;
    std::vector<unsigned char> first(W * H), second(W * H, 50), dst(100 * 40, 0);
    std::mt19937 rng(8);
    for (unsigned i = 0; i < W * H; ++i)
        first[i] = (unsigned char)(rng() % 200 + 20);
    CRiraInwardBlurParms p;
    p.insetLeft = 4;
    p.insetTop = 0;
    p.insetRight = 4;
    p.insetBottom = 4;
    p.threshold = 0;
    const CRiraImage F(first.data(), W, 1, 0, W, H, 1), S(second.data(), W, 1, 0, W, H, 1),
        D(dst.data(), 100, 1, 0, 100, 40, 1);
    ASSERT_EQ(RiraAutoFix8(p, F, S, D), 0);
    // centred at (50, -10) with radius 50
    EXPECT_EQ(dst[39 * 100 + 0], 50);
    EXPECT_EQ(dst[39 * 100 + 99], 50);
    EXPECT_NE(dst[0 * 100 + 50], 50);
    EXPECT_NE(dst[0 * 100 + 10], 50);

    // insetTop and insetBottom both nonzero: centred at (50, 20)
    std::vector<unsigned char> first2(W * 48), second2(W * 48, 50);
    for (unsigned i = 0; i < W * 48; ++i)
        first2[i] = (unsigned char)(rng() % 200 + 20);
    p.insetTop = 4;
    std::fill(dst.begin(), dst.end(), 0);
    const CRiraImage F2(first2.data(), W, 1, 0, W, 48, 1), S2(second2.data(), W, 1, 0, W, 48, 1);
    ASSERT_EQ(RiraAutoFix8(p, F2, S2, D), 0);
    EXPECT_EQ(dst[20 * 100 + 0], 50);
    EXPECT_NE(dst[20 * 100 + 50], 50);
    EXPECT_NE(dst[20 * 100 + 10], 50);
}

TEST(RiraInterfaceTest, DabMaskEntryPoint)
{
    std::vector<unsigned short> m16(20 * 20);
    RiraDabMask(CRiraImage(m16.data(), 40, 2, 0, 20, 20, 1), 10, 10, 5);
    EXPECT_GE(m16[10 * 20 + 10], 65534);
    EXPECT_EQ(m16[0], 0);
    std::vector<unsigned char> m3(60, 0);
    RiraDabMask(CRiraImage(m3.data(), 30, 3, 0, 10, 2, 1), 5, 1, 4); // other layouts left alone
    for (auto v : m3)
        EXPECT_EQ(v, 0);
}

// A noisy image with a smooth patch in one channel only.
template <class T>
void Plant(std::vector<T>& px, std::size_t stride, std::size_t offset, unsigned W, unsigned H, T smooth, T (*noise)(unsigned))
{
    std::mt19937 rng(9);
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            const bool in = x >= 55 && x < 85 && y >= 30 && y < 60;
            px[(std::size_t(y) * W + x) * stride + offset] = in ? smooth : noise(rng());
        }
}

TEST(RiraInterfaceTest, FindSmoothReadsTheChosenChannel)
{
    const unsigned W = 120, H = 90;
    int rx = 0, ry = 0;
    auto near = [&](const char* what) {
        EXPECT_NEAR(rx, 70, 8) << what;
        EXPECT_NEAR(ry, 45, 8) << what;
    };
    {
        // four planes: plane 2 searched
        std::vector<unsigned char> px(W * H * 4);
        std::mt19937 rng(2);
        for (auto& v : px)
            v = (unsigned char)rng();
        std::vector<unsigned char> plane(W * H);
        Plant<unsigned char>(plane, 1, 0, W, H, 90, [](unsigned r) { return (unsigned char)r; });
        std::memcpy(px.data() + 2 * W * H, plane.data(), W * H);
        ASSERT_EQ(RiraFindSmooth8(CRiraImage(px.data(), W, 1, W * H, W, H, 4), 16, 16, rx, ry), 0);
        near("plane 2 of four");
    }
    {
        // interleaved ARGB: byte 1 of each pixel
        std::vector<unsigned char> px(W * H * 4);
        std::mt19937 rng(3);
        for (auto& v : px)
            v = (unsigned char)rng();
        Plant<unsigned char>(px, 4, 1, W, H, 90, [](unsigned r) { return (unsigned char)r; });
        ASSERT_EQ(RiraFindSmooth8(CRiraImage(px.data(), W * 4, 4, 0, W, H, 1), 16, 16, rx, ry), 0);
        near("byte 1");
    }
    {
        // 16-bit with 7-byte pixels read with a stride of 6: sample 1
        std::vector<unsigned short> px(W * H * 3 + 8);
        Plant<unsigned short>(px, 3, 1, W, H, 0x12FF, [](unsigned r) { return (unsigned short)r; });
        ASSERT_EQ(RiraFindSmooth16(CRiraImage(px.data(), W * 6, 7, 0, W, H, 1), 16, 16, rx, ry), 0);
        near("16-bit stride 6");
    }
    {
        // float planar, with NaN and infinite samples in the noise
        std::vector<float> px(W * H);
        Plant<float>(px, 1, 0, W, H, 0.5f, [](unsigned r) {
            return r % 17 == 0 ? NAN : r % 19 == 0 ? INFINITY : float(r % 1000) / 1000.0f - 0.25f;
        });
        ASSERT_EQ(RiraFindSmooth32(CRiraImage(px.data(), W * 4, 4, 0, W, H, 1), 16, 16, rx, ry), 0);
        near("float");
    }
}

} // namespace
