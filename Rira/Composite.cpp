#include "Rira/AutoFix.h"
#include "Rira/PixelTraits.h"

#include <algorithm>

using Rira::Pixel;
using Rira::SatTrunc;

void Composite_(const CFloat4* a, const CFloat4* b, const CFloat4* c, const CFloat4* d, CFloat4* out, float t)
{
    CFloat4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = b->v[i] + t * (((a->v[i] - c->v[i]) + d->v[i]) - b->v[i]);
    *out = r;
}

namespace {

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Integer weight (0..65535) and float weight (0..1) of one mask value;
// false when the pixel is not treated.
struct Ramp {
    int kind = 0; // 1, 2, 4 bytes
    std::uint32_t lo = 0;
    std::uint64_t k = 1, hi = 0;
    float lof = 0, kf = 0, hif = 0;

    explicit Ramp(const CInwardBlur::CParms& p, std::ptrdiff_t pb)
        : kind(int(pb))
    {
        const float s = 0.999f * p.softness + 0.001f;
        if (pb == 1) {
            lo = CInwardBlur::Threshold8(p.threshold);
            const float r = float(255.0f - float(lo)) * s;
            k = std::uint64_t(SatTrunc(double(65535.0f / r), 1, 0xFFFFFFFFll));
            hi = 65535u / k + lo;
        } else if (pb == 2) {
            lo = CInwardBlur::Threshold16(p.threshold);
            const float r = float(65535.0f - float(lo)) * s;
            k = std::uint64_t(SatTrunc(4294967296.0 / double(r), 1, 0xFFFFFFFFll));
            hi = 0xFFFFFFFFull / k + lo;
        } else {
            lof = CInwardBlur::ThresholdF(p.threshold);
            kf = 1.0f / ((1.0f - lof) * s);
            hif = 1.0f / kf + lof;
        }
    }
    // returns false when not treated; w on 0..65535, wf on 0..1
    bool At(const unsigned char* m, unsigned x, std::uint32_t& w, float& wf, bool& isFloat) const
    {
        isFloat = false;
        if (kind == 1) {
            const std::uint32_t v = m[x];
            if (v <= lo)
                return false;
            w = v < hi ? std::uint32_t(std::min<std::uint64_t>((v - lo) * k, 65535)) : 65535u;
            wf = float(w) * (1.0f / 65535.0f);
            return true;
        }
        if (kind == 2) {
            const std::uint32_t v = reinterpret_cast<const unsigned short*>(m)[x];
            if (v <= lo)
                return false;
            w = v < hi ? std::uint32_t((std::uint32_t((v - lo) * k)) >> 16) : 65535u;
            wf = float(w) * (1.0f / 65535.0f);
            return true;
        }
        const float v = reinterpret_cast<const float*>(m)[x];
        if (!(v > lof))
            return false;
        wf = v >= hif ? 1.0f : (v - lof) * kf;
        w = std::uint32_t(SatTrunc(double(wf * 65535.0f), 0, 65535));
        isFloat = true;
        return true;
    }
};

template <class T>
T Mix(const T& u, const T& g, const T& a, const T& b, std::uint32_t w, float wf);

template <>
unsigned char Mix(const unsigned char& u, const unsigned char& g, const unsigned char& a, const unsigned char& b,
                  std::uint32_t w, float)
{
    const std::int64_t v = std::clamp<std::int64_t>(std::int64_t(u) - a + b, 0, 255);
    return (unsigned char)(g + FloorDiv((v - g) * std::int64_t(w) + 32768, 65536));
}
template <>
unsigned short Mix(const unsigned short& u, const unsigned short& g, const unsigned short& a, const unsigned short& b,
                   std::uint32_t w, float)
{
    const std::int64_t v = std::clamp<std::int64_t>(std::int64_t(u) - a + b, 0, 65535);
    return (unsigned short)(g + FloorDiv((v - g) * std::int64_t(w) + 32768, 65536));
}
template <>
float Mix(const float& u, const float& g, const float& a, const float& b, std::uint32_t, float wf)
{
    const float v = u - a + b;
    return g + wf * (v - g);
}
template <class T>
T MixPacked(const T& u, const T& g, const T& a, const T& b, std::uint32_t w)
{
    using P = Pixel<T>;
    T r = 0;
    for (unsigned c = 0; c < 4; ++c) {
        const std::int64_t gc = P::Get(g, c);
        const std::int64_t v =
            std::clamp<std::int64_t>(std::int64_t(P::Get(u, c)) - P::Get(a, c) + P::Get(b, c), 0, P::full);
        const std::int64_t o = P::full == 255 ? gc + FloorDiv((v - gc) * std::int64_t(w >> 8), 256)
                                              : gc + FloorDiv((v - gc) * std::int64_t(w), 65536);
        r = P::Set(r, c, unsigned(o));
    }
    return r;
}
template <>
unsigned int Mix(const unsigned int& u, const unsigned int& g, const unsigned int& a, const unsigned int& b,
                 std::uint32_t w, float)
{
    return MixPacked(u, g, a, b, w);
}
template <>
unsigned long long Mix(const unsigned long long& u, const unsigned long long& g, const unsigned long long& a,
                       const unsigned long long& b, std::uint32_t w, float)
{
    return MixPacked(u, g, a, b, w);
}
template <>
CFloat4 Mix(const CFloat4& u, const CFloat4& g, const CFloat4& a, const CFloat4& b, std::uint32_t, float wf)
{
    CFloat4 o;
    Composite_(&u, &g, &a, &b, &o, wf);
    return o;
}

} // namespace

template <class T>
void Composite(const CInwardBlur::CParms& p, const CGrNavigatorT<T, 1u>& A, const CGrNavigatorT<T, 1u>& B,
               const CGrNavigatorT<T, 1u>& C, const CGrNavigatorT<T, 1u>& D, const CGrNavigatorT<T, 1u>& out,
               const CGrNavigator& mask)
{
    if (!mask.valid || (mask.pixelBytes != 1 && mask.pixelBytes != 2 && mask.pixelBytes != 4))
        return;
    // never beyond any of the images
    if (A.width < p.left || A.height < p.top || B.width < p.left || B.height < p.top)
        return;
    const unsigned w = std::min({out.width, C.width, D.width, mask.width, A.width - p.left, B.width - p.left});
    const unsigned h = std::min({out.height, C.height, D.height, mask.height, A.height - p.top, B.height - p.top});
    const Ramp ramp(p, mask.pixelBytes);
    for (unsigned y = 0; y < h; ++y) {
        const T* a = A.RowT(y + p.top) + p.left;
        const T* b = B.RowT(y + p.top) + p.left;
        const T* c = C.RowT(y);
        const T* d = D.RowT(y);
        T* o = out.RowT(y);
        const unsigned char* m = mask.Row(y);
        for (unsigned x = 0; x < w; ++x) {
            std::uint32_t wt = 0;
            float wf = 0;
            bool isF = false;
            if (!ramp.At(m, x, wt, wf, isF))
                o[x] = b[x];
            else
                o[x] = Mix<T>(a[x], b[x], c[x], d[x], wt, wf);
        }
    }
}

template void Composite<unsigned char>(const CInwardBlur::CParms&, const CGrNavigatorT<unsigned char, 1u>&,
                                       const CGrNavigatorT<unsigned char, 1u>&, const CGrNavigatorT<unsigned char, 1u>&,
                                       const CGrNavigatorT<unsigned char, 1u>&, const CGrNavigatorT<unsigned char, 1u>&,
                                       const CGrNavigator&);
template void Composite<unsigned short>(const CInwardBlur::CParms&, const CGrNavigatorT<unsigned short, 1u>&,
                                        const CGrNavigatorT<unsigned short, 1u>&,
                                        const CGrNavigatorT<unsigned short, 1u>&,
                                        const CGrNavigatorT<unsigned short, 1u>&,
                                        const CGrNavigatorT<unsigned short, 1u>&, const CGrNavigator&);
template void Composite<float>(const CInwardBlur::CParms&, const CGrNavigatorT<float, 1u>&,
                               const CGrNavigatorT<float, 1u>&, const CGrNavigatorT<float, 1u>&,
                               const CGrNavigatorT<float, 1u>&, const CGrNavigatorT<float, 1u>&, const CGrNavigator&);
template void Composite<unsigned int>(const CInwardBlur::CParms&, const CGrNavigatorT<unsigned int, 1u>&,
                                      const CGrNavigatorT<unsigned int, 1u>&, const CGrNavigatorT<unsigned int, 1u>&,
                                      const CGrNavigatorT<unsigned int, 1u>&, const CGrNavigatorT<unsigned int, 1u>&,
                                      const CGrNavigator&);
template void Composite<unsigned long long>(const CInwardBlur::CParms&, const CGrNavigatorT<unsigned long long, 1u>&,
                                            const CGrNavigatorT<unsigned long long, 1u>&,
                                            const CGrNavigatorT<unsigned long long, 1u>&,
                                            const CGrNavigatorT<unsigned long long, 1u>&,
                                            const CGrNavigatorT<unsigned long long, 1u>&, const CGrNavigator&);
template void Composite<CFloat4>(const CInwardBlur::CParms&, const CGrNavigatorT<CFloat4, 1u>&,
                                 const CGrNavigatorT<CFloat4, 1u>&, const CGrNavigatorT<CFloat4, 1u>&,
                                 const CGrNavigatorT<CFloat4, 1u>&, const CGrNavigatorT<CFloat4, 1u>&,
                                 const CGrNavigator&);
