#include "Rira/AutoFix.h"
#include "Rira/Gaussian.h"
#include "Rira/Median.h"
#include "Rira/PixelTraits.h"

#include <algorithm>
#include <cmath>

namespace CAutoFix {

using Rira::Pixel;
using Rira::SatTrunc;

namespace {

bool Box(const CGrNavigator& m, float x, float y, float radius, CiRect& box)
{
    if (!m.valid || !(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    const CiRect b{std::int32_t(SatTrunc(double(x - radius - 1), -2e9, 2e9)),
                   std::int32_t(SatTrunc(double(y - radius - 1), -2e9, 2e9)),
                   std::int32_t(SatTrunc(double(x + radius + 1), -2e9, 2e9)),
                   std::int32_t(SatTrunc(double(y + radius + 1), -2e9, 2e9))};
    box = CiRect::Intersection(b, {0, 0, std::int32_t(m.width), std::int32_t(m.height)});
    return !(box.left >= box.right || box.top >= box.bottom);
}

} // namespace

void DabMask(const View<float>& mask, float x, float y, float radius, float amount)
{
    CiRect b;
    if (!Box(mask, x, y, radius, b))
        return;
    const float r2 = radius * radius, k = amount / r2;
    float dy = float(b.top) - y;
    for (std::int32_t row = b.top; row < b.bottom; ++row, dy += 1.0f) {
        float* p = mask.RowT(unsigned(row));
        float dx = float(b.left) - x;
        for (std::int32_t col = b.left; col < b.right; ++col, dx += 1.0f) {
            const float d2 = dx * dx + dy * dy;
            if (d2 < r2)
                p[col] = p[col] + (1.0f - p[col]) * (r2 - d2) * k;
        }
    }
}

void DabMask(const View<unsigned short>& mask, float x, float y, float radius, float amount)
{
    CiRect b;
    if (!Box(mask, x, y, radius, b))
        return;
    const float r2 = radius * radius, k = amount * 65536.0f / r2;
    float dy = float(b.top) - y;
    for (std::int32_t row = b.top; row < b.bottom; ++row, dy += 1.0f) {
        unsigned short* p = mask.RowT(unsigned(row));
        float dx = float(b.left) - x;
        for (std::int32_t col = b.left; col < b.right; ++col, dx += 1.0f) {
            const float d2 = dx * dx + dy * dy;
            if (d2 < r2) {
                const std::uint32_t w = std::uint32_t(SatTrunc(double((r2 - d2) * k), 0, 65536));
                p[col] = (unsigned short)std::min<std::uint32_t>(p[col] + (((65535u - p[col]) * w) >> 16), 65535u);
            }
        }
    }
}

void DabMask(const View<unsigned char>& mask, float x, float y, float radius, float amount)
{
    CiRect b;
    if (!Box(mask, x, y, radius, b))
        return;
    const std::uint64_t R2 = std::uint64_t(SatTrunc(double(radius) * radius * 256.0, 0, 0xFFFFFFFFll));
    if (R2 == 0)
        return;
    // small dabs: the weight K would not fit; their weight follows the float formula
    const double Kd = double(amount) * 1099511627776.0 / double(R2);
    const std::int64_t K = SatTrunc(Kd, 0, 0x7FFFFFFFll);
    const std::int64_t fy = SatTrunc(double(16.0f * (y - float(b.top))), -2e9, 2e9);
    const std::int64_t fx = SatTrunc(double(16.0f * (x - float(b.left))), -2e9, 2e9);
    for (std::int32_t row = 0; row < b.bottom - b.top; ++row) {
        unsigned char* p = mask.RowT(unsigned(row + b.top)) + b.left;
        const std::int64_t dy16 = 16 * std::int64_t(row) - fy;
        for (std::int32_t col = 0; col < b.right - b.left; ++col) {
            const std::int64_t dx16 = 16 * std::int64_t(col) - fx;
            const std::uint64_t d2 = std::uint64_t(dx16 * dx16 + dy16 * dy16);
            if (R2 > d2) {
                const std::uint64_t w = std::min<std::uint64_t>((std::uint64_t(K) * (R2 - d2)) >> 32, 256);
                p[col] = (unsigned char)(p[col] + (((255u - p[col]) * w + 128) >> 8));
            }
        }
    }
}

void DabMask(const CGrNavigator& mask, float x, float y, float radius, float amount)
{
    switch (mask.pixelBytes) {
    case 1: DabMask(View<unsigned char>(mask), x, y, radius, amount); break;
    case 2: DabMask(View<unsigned short>(mask), x, y, radius, amount); break;
    case 4: DabMask(View<float>(mask), x, y, radius, amount); break;
    default: break;
    }
}

namespace {

CPoint Core(CMemEnv* env, const View<unsigned char>& I, int w, int h)
{
    if (w < 6 || h < 6 || !I.valid || I.pixelBytes != 1)
        return {};
    const unsigned R = std::min(unsigned(std::min(w, h)) / 4, 127u);
    const unsigned hw = unsigned(w) / 2, hh = unsigned(h) / 2;
    if (I.width <= 2 * R || I.height <= 2 * R)
        return {};
    const unsigned Wp = I.width - 2 * R, Hp = I.height - 2 * R;
    if (std::int64_t(Wp) - 2 * std::int64_t(hw) < 1 || std::int64_t(Hp) - 2 * std::int64_t(hh) < 1)
        return {};
    View<unsigned char> M(env, Wp, Hp, 1, 1, 1, 32);
    View<unsigned short> E(env, Wp, Hp, 2, 1, 1, 32);
    View<unsigned short> B(env, Wp - 2 * hw, Hp - 2 * hh, 2, 1, 1, 32);
    if (!M.valid || !E.valid || !B.valid)
        return {};
    CMedian::CParms mp;
    mp.env = env;
    mp.radius = float(R);
    View<unsigned char> src(I);
    CMedian::Median(mp, src, M, nullptr);
    for (unsigned y = 0; y < Hp; ++y)
        for (unsigned x = 0; x < Wp; ++x) {
            const int d = int(I.RowT(y + R)[x + R]) - int(M.RowT(y)[x]);
            E.RowT(y)[x] = (unsigned short)((d * d) >> 1);
        }
    const unsigned g = R ? R : 1;
    for (unsigned y = 0; y + 1 < Hp; ++y)
        for (unsigned x = 0; x + 1 < Wp; ++x) {
            const int gx = int(M.RowT(y)[x + 1]) - int(M.RowT(y)[x]);
            const int gy = int(M.RowT(y + 1)[x]) - int(M.RowT(y)[x]);
            const std::uint32_t v = E.RowT(y)[x] + ((std::uint32_t(gx * gx + gy * gy) * g) >> 2);
            E.RowT(y)[x] = (unsigned short)std::min<std::uint32_t>(v, 65535u);
        }
    CGaussian::CParms gp(env);
    gp.radiusX = float(hw);
    gp.radiusY = float(hh);
    gp.passes = 1;
    gp.scale = 65535;
    gp.dither = false;
    CGaussian::GaussianBlur(gp, E, B);
    unsigned best = 256, bx = 0, by = 0;
    for (unsigned y = 0; y < B.height; ++y)
        for (unsigned x = 0; x < B.width; ++x)
            if (B.RowT(y)[x] < best) {
                best = B.RowT(y)[x];
                bx = x;
                by = y;
            }
    return {std::int32_t(R + hw + bx), std::int32_t(R + hh + by)};
}

template <class T>
CPoint Smooth(CMemEnv* env, const View<T>& img, int w, int h, unsigned channel)
{
    if (!img.valid || img.pixelBytes != std::ptrdiff_t(sizeof(T)) || img.width == 0 || img.height == 0)
        return {};
    if constexpr (std::is_same_v<T, unsigned char>) {
        if (channel > 0 && channel < img.planes) {
            View<unsigned char> plane(static_cast<const CGrNavigator*>(&img), channel, nullptr);
            return Core(env, plane, w, h);
        }
        return Core(env, img, w, h);
    } else {
        View<unsigned char> e(env, img.width, img.height, 1, 1, 1, 32);
        if (!e.valid)
            return {};
        unsigned plane = 0;
        if constexpr (Pixel<T>::grey)
            plane = channel > 0 && channel < img.planes ? channel : 0;
        const View<T> v(static_cast<const CGrNavigator*>(&img), plane, nullptr);
        for (unsigned y = 0; y < img.height; ++y)
            for (unsigned x = 0; x < img.width; ++x) {
                const T& s = v.RowT(y)[x];
                unsigned char o = 0;
                if constexpr (std::is_same_v<T, unsigned short>)
                    o = (unsigned char)(s >> 8);
                else if constexpr (std::is_same_v<T, float>)
                    o = (unsigned char)SatTrunc(double(s * 256.0f), 0, 255);
                else if constexpr (std::is_same_v<T, unsigned int>)
                    o = (unsigned char)Pixel<T>::Get(s, channel & 3u);
                else if constexpr (std::is_same_v<T, unsigned long long>)
                    o = (unsigned char)(Pixel<T>::Get(s, channel & 3u) >> 8);
                else
                    o = (unsigned char)SatTrunc(double(s.v[channel & 3u] * 256.0f), 0, 255);
                e.RowT(y)[x] = o;
            }
        return Core(env, e, w, h);
    }
}

} // namespace

CPoint FindSmooth(CMemEnv* e, const View<unsigned char>& i, int w, int h, unsigned c) { return Smooth(e, i, w, h, c); }
CPoint FindSmooth(CMemEnv* e, const View<unsigned short>& i, int w, int h, unsigned c) { return Smooth(e, i, w, h, c); }
CPoint FindSmooth(CMemEnv* e, const View<float>& i, int w, int h, unsigned c) { return Smooth(e, i, w, h, c); }
CPoint FindSmooth(CMemEnv* e, const View<unsigned int>& i, int w, int h, unsigned c) { return Smooth(e, i, w, h, c); }
CPoint FindSmooth(CMemEnv* e, const View<unsigned long long>& i, int w, int h, unsigned c)
{
    return Smooth(e, i, w, h, c);
}
CPoint FindSmooth(CMemEnv* e, const View<CFloat4>& i, int w, int h, unsigned c) { return Smooth(e, i, w, h, c); }

} // namespace CAutoFix
