#include "Rira/InwardBlur.h"
#include "Rira/PixelTraits.h"

#include <algorithm>
#include <cmath>

namespace CInwardBlur {

using Rira::Pixel;
using Rira::SatTrunc;

std::uint32_t Threshold8(float t)
{
    if (t < 1.0f)
        return std::uint32_t(SatTrunc(double(256.0f * t), 0, 256));
    if (t < 256.0f)
        return std::uint32_t(SatTrunc(double(t), 0, 256));
    return std::uint32_t(SatTrunc(double(t / 256.0f), 0, 256));
}

std::uint32_t Threshold16(float t)
{
    if (t < 1.0f)
        return std::uint32_t(SatTrunc(double(65536.0f * t), 0, 65536));
    if (t < 256.0f)
        return std::uint32_t(SatTrunc(double(256.0f * t), 0, 65536));
    return std::uint32_t(SatTrunc(double(t), 0, 65536));
}

float ThresholdF(float t)
{
    if (t < 1.0f)
        return t;
    if (t < 256.0f)
        return t / 256.0f;
    return t / 65536.0f;
}

int CopyMaskThreshold_(const CParms& p, const View<unsigned char>& work, const CGrNavigator* mask)
{
    const unsigned W = work.width, H = work.height;
    if (mask && mask->valid && p.left + p.right < W && p.top + p.bottom < H) {
        const unsigned rw = std::min(mask->width, W - p.left - p.right);
        const unsigned rh = std::min(mask->height, H - p.top - p.bottom);
        for (unsigned y = 0; y < rh; ++y) {
            unsigned char* out = work.RowT(y + p.top) + p.left;
            const unsigned char* m = mask->Row(y);
            switch (mask->pixelBytes) {
            case 1: {
                const std::uint32_t T = Threshold8(p.threshold);
                for (unsigned x = 0; x < rw; ++x)
                    out[x] = m[x] < T ? 7 : 0;
                break;
            }
            case 2: {
                const std::uint32_t T = Threshold16(p.threshold);
                const unsigned short* m16 = reinterpret_cast<const unsigned short*>(m);
                for (unsigned x = 0; x < rw; ++x)
                    out[x] = m16[x] < T ? 7 : 0;
                break;
            }
            case 4: {
                const float T = ThresholdF(p.threshold);
                const float* mf = reinterpret_cast<const float*>(m);
                for (unsigned x = 0; x < rw; ++x)
                    out[x] = (std::isnan(mf[x]) || mf[x] < T) ? 7 : 0;
                break;
            }
            default: break;
            }
        }
    }
    for (unsigned y = 0; y < H; ++y) {
        unsigned char* row = work.RowT(y);
        if (y >= p.top && y + p.bottom < H) {
            std::fill(row, row + std::min(p.left, W), 7);
            if (p.right < W)
                std::fill(row + (W - p.right), row + W, 7);
            else
                std::fill(row, row + W, 7);
        } else {
            std::fill(row, row + W, 7);
        }
    }
    return 0;
}

CFloat4 ARGBBlend_(const CFloat4& a, const CFloat4& b, float f)
{
    CFloat4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = a.v[i] + f * (b.v[i] - a.v[i]);
    return r;
}

void Blend_(const CFloat4* s, CFloat4* d, unsigned alpha)
{
    *d = ARGBBlend_(*s, *d, float(alpha) * (1.0f / 65535.0f));
}

namespace {

// The blend of one pixel by a mask weight: a16 on 0..65535 (exact 16-bit
// fraction), a8 the 8-bit fraction, af the float weight when the mask is a
// float mask (then useF is set).
struct Weight {
    std::uint32_t a16;
    std::uint32_t a8;
    float af;
    bool useF;
};

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

template <class T>
T BlendPixel(const T& s, const T& d, const Weight& w);

template <>
unsigned char BlendPixel(const unsigned char& s, const unsigned char& d, const Weight& w)
{
    const std::uint32_t a = w.useF ? std::uint32_t(SatTrunc(double(w.af * 65536.0f), 0, 65536)) : w.a16;
    return (unsigned char)(s + FloorDiv(std::int64_t(a) * (int(d) - int(s)) + 32768, 65536));
}
template <>
unsigned short BlendPixel(const unsigned short& s, const unsigned short& d, const Weight& w)
{
    const std::uint32_t a = w.useF ? std::uint32_t(SatTrunc(double(w.af * 65536.0f), 0, 65536)) : w.a16;
    return (unsigned short)(s + FloorDiv(std::int64_t(a) * (int(d) - int(s)) + 32768, 65536));
}
template <>
float BlendPixel(const float& s, const float& d, const Weight& w)
{
    const float f = w.useF ? w.af : float(w.a16) / 65535.0f;
    return s + f * (d - s);
}
template <>
unsigned int BlendPixel(const unsigned int& s, const unsigned int& d, const Weight& w)
{
    const std::int64_t a8 = w.useF ? SatTrunc(double(w.af * 256.0f), 0, 256) : w.a8;
    unsigned int r = 0;
    for (unsigned c = 0; c < 4; ++c) {
        const int sc = int(Pixel<unsigned int>::Get(s, c)), dc = int(Pixel<unsigned int>::Get(d, c));
        const std::int64_t v = sc + FloorDiv((dc - sc) * a8 + 128, 256);
        r = Pixel<unsigned int>::Set(r, c, unsigned(std::clamp<std::int64_t>(v, 0, 255)));
    }
    return r;
}
template <>
unsigned long long BlendPixel(const unsigned long long& s, const unsigned long long& d, const Weight& w)
{
    const std::int64_t a = w.useF ? SatTrunc(double(w.af * 65535.0f), 0, 65535) : w.a16;
    unsigned long long r = 0;
    for (unsigned c = 0; c < 4; ++c) {
        const std::int64_t sc = Pixel<unsigned long long>::Get(s, c), dc = Pixel<unsigned long long>::Get(d, c);
        const std::int64_t v = sc + FloorDiv((dc - sc) * a + 32768, 65536);
        r = Pixel<unsigned long long>::Set(r, c, unsigned(std::clamp<std::int64_t>(v, 0, 65535)));
    }
    return r;
}
template <>
CFloat4 BlendPixel(const CFloat4& s, const CFloat4& d, const Weight& w)
{
    if (w.useF)
        return ARGBBlend_(s, d, w.af);
    CFloat4 out = d;
    Blend_(&s, &out, w.a16);
    return out;
}

template <class T>
void BlendAll(const CParms& p, const View<T>& src, const View<T>& dst, const CGrNavigator& mask)
{
    const float g = 0.999f * p.softness + 0.001f;
    if (src.width < p.left || src.height < p.top)
        return;
    const unsigned w = std::min({dst.width, mask.width, src.width - p.left});
    const unsigned h = std::min({dst.height, mask.height, src.height - p.top});
    // the ramp of the mask type, worked out once per call
    std::uint32_t lo = 0;
    std::uint64_t k = 1, E = 0;
    float TF = 0, S = 0, EF = 0;
    if (mask.pixelBytes == 1) {
        lo = Threshold8(p.threshold);
        const double R = double(float(255.0f - float(lo)) * g);
        k = std::uint64_t(SatTrunc(65535.0 / R, 1, 0xFFFFFFFFll));
        E = lo + 65535u / k;
    } else if (mask.pixelBytes == 2) {
        lo = Threshold16(p.threshold);
        const double R = double(float(65535.0f - float(lo)) * g);
        k = std::uint64_t(SatTrunc(4294967296.0 / R, 1, 0xFFFFFFFFll));
        E = lo + 0xFFFFFFFFull / k;
    } else {
        TF = ThresholdF(p.threshold);
        S = 1.0f / ((1.0f - TF) * g);
        EF = TF + 1.0f / S;
    }
    for (unsigned y = 0; y < h; ++y) {
        const T* s = src.RowT(y + p.top) + p.left;
        T* d = dst.RowT(y);
        const unsigned char* m = mask.Row(y);
        for (unsigned x = 0; x < w; ++x) {
            Weight wt{0, 0, 0.0f, false};
            bool source = false, blend = false;
            if (mask.pixelBytes == 1) {
                const std::uint32_t mv = m[x];
                if (mv <= lo) {
                    source = true;
                } else if (mv < E) {
                    wt.a16 = std::uint32_t(std::min<std::uint64_t>((mv - lo) * k, 65535));
                    wt.a8 = wt.a16 >> 8;
                    blend = true;
                }
            } else if (mask.pixelBytes == 2) {
                const std::uint32_t mv = reinterpret_cast<const unsigned short*>(m)[x];
                if (mv <= lo) {
                    source = true;
                } else if (mv < E) {
                    const std::uint64_t A = std::min<std::uint64_t>((mv - lo) * k, 0xFFFFFFFFull);
                    wt.a16 = std::uint32_t(A >> 16);
                    wt.a8 = std::uint32_t(A >> 24);
                    blend = true;
                }
            } else {
                const float mv = reinterpret_cast<const float*>(m)[x];
                if (mv < TF) {
                    source = true;
                } else if (mv <= EF) {
                    wt.af = (mv - TF) * S;
                    wt.useF = true;
                    blend = true;
                }
            }
            if (source)
                d[x] = s[x];
            else if (blend)
                d[x] = BlendPixel<T>(s[x], d[x], wt);
        }
    }
}

template <class T>
void BlendDispatch(const CParms& p, const View<T>& src, const View<T>& dst, const CGrNavigator& mask)
{
    if (!mask.valid || (mask.pixelBytes != 1 && mask.pixelBytes != 2 && mask.pixelBytes != 4))
        return;
    BlendAll(p, src, dst, mask);
}

} // namespace

void BlendThroughMask(const CParms& p, const View<unsigned char>& s, const View<unsigned char>& d, const CGrNavigator& m)
{
    BlendDispatch(p, s, d, m);
}
void BlendThroughMask(const CParms& p, const View<unsigned short>& s, const View<unsigned short>& d,
                      const CGrNavigator& m)
{
    BlendDispatch(p, s, d, m);
}
void BlendThroughMask(const CParms& p, const View<float>& s, const View<float>& d, const CGrNavigator& m)
{
    BlendDispatch(p, s, d, m);
}
void BlendThroughMask(const CParms& p, const View<unsigned int>& s, const View<unsigned int>& d, const CGrNavigator& m)
{
    BlendDispatch(p, s, d, m);
}
void BlendThroughMask(const CParms& p, const View<unsigned long long>& s, const View<unsigned long long>& d,
                      const CGrNavigator& m)
{
    BlendDispatch(p, s, d, m);
}
void BlendThroughMask(const CParms& p, const View<CFloat4>& s, const View<CFloat4>& d, const CGrNavigator& m)
{
    BlendDispatch(p, s, d, m);
}

} // namespace CInwardBlur
