#include "Rira/RiraInterface.h"

#include "Rira/AutoFix.h"
#include "Rira/InwardBlur.h"
#include "Rira/PixelTraits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kFile = "Rira/RiraInterface";

using Rira::Pixel;

// Largest power of two dividing |v| (v != 0).
std::int64_t Pow2Of(std::int64_t v)
{
    v = std::llabs(v);
    return v & -v;
}

// The record describes whole samples of `align` bytes: Valid() plus a
// positive pixel stride and addresses and strides aligned for the samples.
bool Usable(const CRiraImage& im, std::size_t align)
{
    if (!im.Valid() || im.pixelBytes <= 0)
        return false;
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(im.base);
    if (b % align || std::size_t(std::llabs(im.rowBytes)) % align)
        return false;
    if (im.planes > 1 && std::size_t(std::llabs(im.planeBytes)) % align)
        return false;
    return true;
}

// Masks: 1, 2 or 4 bytes per pixel, aligned.
bool UsableMask(const CRiraImage& m)
{
    if (m.pixelBytes != 1 && m.pixelBytes != 2 && m.pixelBytes != 4)
        return false;
    return Usable(m, std::size_t(m.pixelBytes));
}

CGrNavigator Wrapper(const CRiraImage& im)
{
    CGrNavigator v(im.base, im.rowBytes, im.pixelBytes, unsigned(im.width), unsigned(im.height));
    v.planes = unsigned(im.planes);
    v.planeBytes = im.planeBytes;
    return v;
}

template <class T>
CGrNavigatorT<T, 1u> Plain(const CRiraImage& im, std::ptrdiff_t stride)
{
    return CGrNavigatorT<T, 1u>(im.base, im.rowBytes, stride, unsigned(im.width), unsigned(im.height));
}

// Interleaved samples (C per pixel) into C planes of a new grid and back.
template <class T>
void SplitInto(const CRiraImage& im, unsigned C, const CGrNavigatorT<T, 1u>& planar)
{
    const unsigned char* base = static_cast<const unsigned char*>(im.base);
    for (unsigned c = 0; c < C; ++c)
        for (unsigned y = 0; y < unsigned(im.height); ++y)
            for (unsigned x = 0; x < unsigned(im.width); ++x)
                std::memcpy(planar.Pixel(x, y, c),
                            base + std::ptrdiff_t(y) * im.rowBytes + std::ptrdiff_t(x) * im.pixelBytes + c * sizeof(T),
                            sizeof(T));
}
template <class T>
void JoinFrom(const CGrNavigatorT<T, 1u>& planar, unsigned C, const CRiraImage& im)
{
    unsigned char* base = static_cast<unsigned char*>(im.base);
    for (unsigned c = 0; c < C; ++c)
        for (unsigned y = 0; y < unsigned(im.height); ++y)
            for (unsigned x = 0; x < unsigned(im.width); ++x)
                std::memcpy(base + std::ptrdiff_t(y) * im.rowBytes + std::ptrdiff_t(x) * im.pixelBytes + c * sizeof(T),
                            planar.Pixel(x, y, c), sizeof(T));
}

// Number of interleaved samples of T per pixel, 0 when the layout is not one.
template <class T>
unsigned Interleaved(const CRiraImage& im, unsigned lo, unsigned hi)
{
    const unsigned S = sizeof(T);
    if (im.planes != 1 || im.pixelBytes % S || im.pixelBytes == std::int32_t(sizeof(typename Pixel<T>::Argb)))
        return 0;
    const unsigned C = unsigned(im.pixelBytes) / S;
    return C >= lo && C <= hi ? C : 0;
}

CInwardBlur::CParms KernelParms(CMemEnv* env, const CRiraInwardBlurParms& p, std::uint32_t channel)
{
    return {env,
            std::uint32_t(p.insetLeft),
            std::uint32_t(p.insetTop),
            std::uint32_t(p.insetRight),
            std::uint32_t(p.insetBottom),
            0,
            float(p.threshold),
            channel,
            0.25f,
            false,
            p.blendThroughMask,
            p.isophotes};
}

template <class T>
int RiraInwardBlur(const CRiraInwardBlurParms& parms, const CRiraImage& src, const CRiraImage& dst,
                   const CRiraImage& mask)
{
    using A = typename Pixel<T>::Argb;
    const std::int32_t S = sizeof(T), AS = sizeof(A);
    // every record is checked before any pixel is touched
    if (!Usable(src, S) || !Usable(dst, S) || !UsableMask(mask) || src.pixelBytes != dst.pixelBytes ||
        mask.width != dst.width || mask.height != dst.height)
        return kRiraBadParms;
    CMemEnv env;
    const CInwardBlur::CParms k = KernelParms(&env, parms, 2);
    const CGrNavigator m = Wrapper(mask);
    int code = 0;
    const std::int32_t pb = dst.pixelBytes;
    if (pb == AS) {
        if (!Usable(src, alignof(A)) || !Usable(dst, alignof(A)) || src.planes != 1 || dst.planes != 1)
            return kRiraBadParms;
        code = CInwardBlur::InwardBlur(k, Plain<A>(src, AS), Plain<A>(dst, AS), &m);
    } else if (pb == S) {
        // every plane of a planar image is repaired with the same mask
        if (src.planes != dst.planes)
            return kRiraBadParms;
        const CGrNavigatorT<T, 1u> sv = WrapperT<T>(src), dv = WrapperT<T>(dst);
        for (unsigned p = 0; p < unsigned(dst.planes) && code == 0; ++p) {
            const CGrNavigatorT<T, 1u> sp(static_cast<const CGrNavigator*>(&sv), p, nullptr);
            const CGrNavigatorT<T, 1u> dp(static_cast<const CGrNavigator*>(&dv), p, nullptr);
            code = CInwardBlur::InwardBlur(k, sp, dp, &m);
        }
    } else if (const unsigned C = Interleaved<T>(dst, 2, 4)) {
        CMemEnv env2;
        CGrNavigatorT<T, 1u> sp(&env2, unsigned(src.width), unsigned(src.height), S, C, 1, 32);
        CGrNavigatorT<T, 1u> dp(&env2, unsigned(dst.width), unsigned(dst.height), S, C, 1, 32);
        if (!sp.valid || !dp.valid)
            return kRiraNoMemory;
        SplitInto(src, C, sp);
        SplitInto(dst, C, dp);
        for (unsigned p = 0; p < C && code == 0; ++p) {
            const CGrNavigatorT<T, 1u> s1(static_cast<const CGrNavigator*>(&sp), p, nullptr);
            const CGrNavigatorT<T, 1u> d1(static_cast<const CGrNavigator*>(&dp), p, nullptr);
            code = CInwardBlur::InwardBlur(k, s1, d1, &m);
        }
        if (code == 0)
            JoinFrom(dp, C, dst);
    } else {
        return kRiraBadParms; // a pixel layout this depth cannot serve
    }
    err_ = code;
    return code;
}

template <class T>
int RiraRepair(const CRiraInwardBlurParms& parms, const CRiraImage& first, const CRiraImage& second,
               const CRiraImage& dst, const CRiraImage& mask)
{
    using A = typename Pixel<T>::Argb;
    const std::int32_t S = sizeof(T), AS = sizeof(A);
    // the mask is the region: it has the destination's extent
    if (!Usable(first, S) || !Usable(second, S) || !Usable(dst, S) || !UsableMask(mask) ||
        first.pixelBytes != dst.pixelBytes || second.pixelBytes != dst.pixelBytes || mask.width != dst.width ||
        mask.height != dst.height)
        return kRiraBadParms;
    CMemEnv env;
    const CInwardBlur::CParms k = KernelParms(&env, parms, std::uint32_t(parms.repairOption));
    const CGrNavigator m = Wrapper(mask);
    const std::int32_t pb = dst.pixelBytes;
    if (pb == S) {
        if (dst.planes == 2 || first.planes < dst.planes || second.planes < dst.planes)
            return kRiraBadParms;
        return CAutoFix::Repair(k, WrapperT<T>(first), WrapperT<T>(second), WrapperT<T>(dst), m);
    }
    if (pb == AS) {
        if (!Usable(first, alignof(A)) || !Usable(second, alignof(A)) || !Usable(dst, alignof(A)) ||
            first.planes != 1 || second.planes != 1 || dst.planes != 1)
            return kRiraBadParms;
        return CAutoFix::Repair(k, Plain<A>(first, AS), Plain<A>(second, AS), Plain<A>(dst, AS), m);
    }
    // interleaved colour: repaired as the same planes would be
    const unsigned C = Interleaved<T>(dst, 3, 4);
    if (!C || first.planes != 1 || second.planes != 1)
        return kRiraBadParms;
    CGrNavigatorT<T, 1u> fp(&env, unsigned(first.width), unsigned(first.height), S, C, 1, 32);
    CGrNavigatorT<T, 1u> sp(&env, unsigned(second.width), unsigned(second.height), S, C, 1, 32);
    CGrNavigatorT<T, 1u> dp(&env, unsigned(dst.width), unsigned(dst.height), S, C, 1, 32);
    if (!fp.valid || !sp.valid || !dp.valid)
        return kRiraNoMemory;
    SplitInto(first, C, fp);
    SplitInto(second, C, sp);
    SplitInto(dst, C, dp);
    const int code = CAutoFix::Repair(k, fp, sp, dp, m);
    if (code == 0)
        JoinFrom(dp, C, dst);
    return code;
}

template <class T>
int RiraAuto(const CRiraAutoFixParms& p, const CRiraImage& img, const CRiraImage* second, const CRiraImage* mask)
{
    using A = typename Pixel<T>::Argb;
    const std::int32_t S = sizeof(T), AS = sizeof(A);
    if (!Usable(img, S) || (second && (!Usable(*second, S) || second->pixelBytes != img.pixelBytes ||
                                       second->planes != img.planes)) ||
        (mask && !UsableMask(*mask)))
        return kRiraBadParms;
    CMemEnv env;
    CAutoFix::CParms k{&env,
                       {p.bounds.left, p.bounds.top, p.bounds.right, p.bounds.bottom},
                       p.point.h,
                       p.point.v,
                       p.softness,
                       p.size,
                       std::uint32_t(p.channel),
                       float(p.threshold),
                       p.connectEdges,
                       p.blurOnly};
    const CGrNavigator mv = mask ? Wrapper(*mask) : CGrNavigator();
    const CGrNavigator* mp = mask ? &mv : nullptr;
    const std::int32_t pb = img.pixelBytes;
    if (pb == S) {
        if (img.planes == 2)
            return kRiraBadParms;
        const CGrNavigatorT<T, 1u> iv = WrapperT<T>(img);
        if (second) {
            const CGrNavigatorT<T, 1u> sv = WrapperT<T>(*second);
            return CAutoFix::AutoFix(k, iv, &sv, mp);
        }
        return CAutoFix::AutoFix(k, iv, nullptr, mp);
    }
    if (pb == AS) {
        if (!Usable(img, alignof(A)) || img.planes != 1 || (second && !Usable(*second, alignof(A))))
            return kRiraBadParms;
        const CGrNavigatorT<A, 1u> iv = Plain<A>(img, AS);
        if (second) {
            const CGrNavigatorT<A, 1u> sv = Plain<A>(*second, AS);
            return CAutoFix::AutoFix(k, iv, &sv, mp);
        }
        return CAutoFix::AutoFix(k, iv, nullptr, mp);
    }
    const unsigned C = Interleaved<T>(img, 3, 4);
    if (!C)
        return kRiraBadParms;
    CGrNavigatorT<T, 1u> ip(&env, unsigned(img.width), unsigned(img.height), S, C, 1, 32);
    if (!ip.valid)
        return kRiraNoMemory;
    SplitInto(img, C, ip);
    int code = 0;
    if (second) {
        CGrNavigatorT<T, 1u> sp(&env, unsigned(second->width), unsigned(second->height), S, C, 1, 32);
        if (!sp.valid)
            return kRiraNoMemory;
        SplitInto(*second, C, sp);
        code = CAutoFix::AutoFix(k, ip, &sp, mp);
        if (code == 0)
            JoinFrom(sp, C, *second);
    } else {
        code = CAutoFix::AutoFix(k, ip, nullptr, mp);
        if (code == 0)
            JoinFrom(ip, C, img);
    }
    return code;
}

// The channel the smooth-point search reads, reduced to one 8-bit image.
template <class T>
int RiraFindSmooth(const CRiraImage& img, int x, int y, int& rx, int& ry)
{
    const std::int32_t S = sizeof(T);
    if (!Usable(img, S))
        return kRiraBadParms;
    CMemEnv env;
    const unsigned w = unsigned(img.width), h = unsigned(img.height);
    const bool planar = img.pixelBytes <= S;
    // planar samples fill their pixels; interleaved pixels hold a second sample
    if ((planar && img.pixelBytes != S) || (!planar && img.pixelBytes < 2 * S))
        return kRiraBadParms;
    const unsigned k = planar && img.planes >= 2 ? unsigned(img.planes - 2) : 0;
    const unsigned char* base = static_cast<const unsigned char*>(img.base) +
                                (planar ? std::ptrdiff_t(k) * img.planeBytes : std::ptrdiff_t(S));
    const std::ptrdiff_t stride = planar ? S : img.pixelBytes / S * S;
    CAutoFix::View<unsigned char> bytes(&env, w, h, 1, 1, 1, 32);
    if (!bytes.valid)
        return kRiraNoMemory;
    for (unsigned yy = 0; yy < h; ++yy)
        for (unsigned xx = 0; xx < w; ++xx) {
            T v;
            std::memcpy(&v, base + std::ptrdiff_t(yy) * img.rowBytes + std::ptrdiff_t(xx) * stride, sizeof(T));
            unsigned char o;
            if constexpr (std::is_same_v<T, unsigned char>)
                o = v;
            else if constexpr (std::is_same_v<T, unsigned short>)
                o = (unsigned char)(v >> 8);
            else
                o = (unsigned char)Rira::SatTrunc(double(v * 256.0f), 0, 255);
            bytes.RowT(yy)[xx] = o;
        }
    const CAutoFix::CPoint pt = CAutoFix::FindSmooth(&env, bytes, x, y, 0);
    rx = pt.x;
    ry = pt.y;
    return 0;
}

} // namespace

CRiraImage::CRiraImage(const CRiraImage& img, const Rect& r)
    : CRiraImage(img)
{
    base = static_cast<unsigned char*>(img.base) + std::ptrdiff_t(r.left) * img.pixelBytes +
           std::ptrdiff_t(r.top) * img.rowBytes;
    width = r.right - r.left;
    height = r.bottom - r.top;
}

CRiraImage::CRiraImage(const CRiraImage& img, int plane)
    : CRiraImage(img)
{
    base = static_cast<unsigned char*>(img.base) + std::ptrdiff_t(plane) * img.planeBytes;
    planeBytes = 0;
    planes = 1;
}

bool CRiraImage::Valid() const
{
    if (!base || rowBytes == 0 || pixelBytes == 0)
        return false;
    const std::int64_t P = Pow2Of(pixelBytes);
    if (reinterpret_cast<std::uintptr_t>(base) % std::uint64_t(P) || std::llabs(rowBytes) % P)
        return false;
    if (planes != 1 && std::llabs(planeBytes) % P)
        return false;
    return planes >= 1 && planes <= 4 && width >= 1 && width <= 65536 && height >= 1 && height <= 65536;
}

template <class T>
CGrNavigatorT<T, 1u> WrapperT(const CRiraImage& im)
{
    CGrNavigatorT<T, 1u> v(im.base, im.rowBytes, std::ptrdiff_t(sizeof(T)), unsigned(im.width), unsigned(im.height));
    v.planes = unsigned(im.planes);
    v.planeBytes = im.planeBytes;
    return v;
}
template CGrNavigatorT<unsigned char, 1u> WrapperT<unsigned char>(const CRiraImage&);
template CGrNavigatorT<unsigned short, 1u> WrapperT<unsigned short>(const CRiraImage&);
template CGrNavigatorT<float, 1u> WrapperT<float>(const CRiraImage&);
template CGrNavigatorT<unsigned int, 1u> WrapperT<unsigned int>(const CRiraImage&);
template CGrNavigatorT<unsigned long long, 1u> WrapperT<unsigned long long>(const CRiraImage&);
template CGrNavigatorT<CFloat4, 1u> WrapperT<CFloat4>(const CRiraImage&);

int RiraInwardBlur8(const CRiraInwardBlurParms& p, const CRiraImage& s, const CRiraImage& d, const CRiraImage& m)
{
    return RiraInwardBlur<unsigned char>(p, s, d, m);
}
int RiraInwardBlur16(const CRiraInwardBlurParms& p, const CRiraImage& s, const CRiraImage& d, const CRiraImage& m)
{
    return RiraInwardBlur<unsigned short>(p, s, d, m);
}
int RiraInwardBlur32(const CRiraInwardBlurParms& p, const CRiraImage& s, const CRiraImage& d, const CRiraImage& m)
{
    return RiraInwardBlur<float>(p, s, d, m);
}

int RiraAutoFix8(const CRiraInwardBlurParms& p, const CRiraImage& a, const CRiraImage& b, const CRiraImage& d,
                 const CRiraImage& m)
{
    return RiraRepair<unsigned char>(p, a, b, d, m);
}
int RiraAutoFix16(const CRiraInwardBlurParms& p, const CRiraImage& a, const CRiraImage& b, const CRiraImage& d,
                  const CRiraImage& m)
{
    return RiraRepair<unsigned short>(p, a, b, d, m);
}
int RiraAutoFix32(const CRiraInwardBlurParms& p, const CRiraImage& a, const CRiraImage& b, const CRiraImage& d,
                  const CRiraImage& m)
{
    return RiraRepair<float>(p, a, b, d, m);
}

int RiraAutoFix8(const CRiraInwardBlurParms& p, const CRiraImage& a, const CRiraImage& b, const CRiraImage& d)
{
    if (!Usable(d, 1))
        return kRiraBadParms;
    const int w = d.width, h = d.height;
    CMemEnv env;
    CGrNavigatorT<unsigned short, 1u> mask(&env, unsigned(w), unsigned(h), 2, 1, 1, 32);
    if (!mask.valid)
        return kRiraNoMemory;
    int x = w / 2, y = h / 2;
    if (h > w) {
        y = h / 2;
        x = p.insetLeft == 0 ? w - h / 2 : p.insetRight == 0 ? h / 2 : w / 2;
    } else if (h < w) {
        x = w / 2;
        y = p.insetTop == 0 ? h - w / 2 : p.insetBottom == 0 ? w / 2 : h / 2;
    }
    CAutoFix::DabMask(mask, float(x), float(y), float(std::max(w, h) / 2), 1.0f);
    const CRiraImage m(mask.base, std::int32_t(mask.rowBytes), 2, 0, w, h, 1);
    return RiraAutoFix8(p, a, b, d, m);
}

int RiraAutoFix8(const CRiraAutoFixParms& p, const CRiraImage& i, const CRiraImage* s, const CRiraImage* m)
{
    return RiraAuto<unsigned char>(p, i, s, m);
}
int RiraAutoFix16(const CRiraAutoFixParms& p, const CRiraImage& i, const CRiraImage* s, const CRiraImage* m)
{
    return RiraAuto<unsigned short>(p, i, s, m);
}
int RiraAutoFix32(const CRiraAutoFixParms& p, const CRiraImage& i, const CRiraImage* s, const CRiraImage* m)
{
    return RiraAuto<float>(p, i, s, m);
}

void RiraDabMask(const CRiraImage& mask, float x, float y, float radius)
{
    // masks of other layouts are left alone
    if (!UsableMask(mask))
        return;
    const CGrNavigator v(mask.base, mask.rowBytes, mask.pixelBytes, unsigned(mask.width), unsigned(mask.height));
    CAutoFix::DabMask(v, x, y, radius, 1.0f);
}

int RiraFindSmooth8(const CRiraImage& img, int x, int y, int& rx, int& ry)
{
    return RiraFindSmooth<unsigned char>(img, x, y, rx, ry);
}
int RiraFindSmooth16(const CRiraImage& img, int x, int y, int& rx, int& ry)
{
    return RiraFindSmooth<unsigned short>(img, x, y, rx, ry);
}
int RiraFindSmooth32(const CRiraImage& img, int x, int y, int& rx, int& ry)
{
    return RiraFindSmooth<float>(img, x, y, rx, ry);
}

#define KR_UNIMPLEMENTED(text)      \
    do {                            \
        DebugR_(kFile, __LINE__, text); \
        return 0;                   \
    } while (0)

int RiraMedian8(const CRiraMedianParms&, const CRiraImage&, const CRiraImage&, const CRiraImage*)
{
    KR_UNIMPLEMENTED("RiraMedian8 Unimplemented");
}
int RiraMedian16(const CRiraMedianParms&, const CRiraImage&, const CRiraImage&, const CRiraImage*)
{
    KR_UNIMPLEMENTED("RiraMedian16 Unimplemented");
}
int RiraMedian32(const CRiraMedianParms&, const CRiraImage&, const CRiraImage&, const CRiraImage*)
{
    KR_UNIMPLEMENTED("RiraMedian32 Unimplemented");
}
int RiraBilateral8(const CRiraBilateralParms&, const CRiraImage&, const CRiraImage&, const CRiraImage*)
{
    KR_UNIMPLEMENTED("RiraBilateral8 Unimplemented");
}
int RiraBilateral16(const CRiraBilateralParms&, const CRiraImage&, const CRiraImage&, const CRiraImage*)
{
    KR_UNIMPLEMENTED("RiraBilateral16 Unimplemented");
}
int RiraBilateral32(const CRiraBilateralParms&, const CRiraImage&, const CRiraImage&, const CRiraImage*)
{
    KR_UNIMPLEMENTED("RiraBilateral32 Unimplemented");
}
int RiraGaussian8to8(const CRiraGaussianParms&, const CRiraImage&, const CRiraImage&)
{
    KR_UNIMPLEMENTED("RiraGaussian8to8 Unimplemented");
}
int RiraGaussian8to16(const CRiraGaussianParms&, const CRiraImage&, const CRiraImage&)
{
    KR_UNIMPLEMENTED("RiraGaussian8to16 Unimplemented");
}
int RiraGaussian16to16(const CRiraGaussianParms&, const CRiraImage&, const CRiraImage&)
{
    KR_UNIMPLEMENTED("RiraGaussian16to16 Unimplemented");
}
int RiraGaussian32to32(const CRiraGaussianParms&, const CRiraImage&, const CRiraImage&)
{
    KR_UNIMPLEMENTED("RiraGaussian32to32 Unimplemented");
}
