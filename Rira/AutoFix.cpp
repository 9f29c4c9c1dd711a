#include "Rira/AutoFix.h"
#include "Rira/PixelTraits.h"

#include <algorithm>

namespace CAutoFix {

using Rira::Pixel;

namespace {

template <class T>
int AutoFix_(CParms& p, const View<T>& src, const View<T>* dst, const CGrNavigator* mask);

template <class T>
int Gathered(CParms& p, const View<T>& src, const View<T>* dst, const CGrNavigator* mask)
{
    using A = typename Pixel<T>::Argb;
    const unsigned first = src.planes == 3 ? 1 : 0;
    if (dst && dst->planes < src.planes)
        return kRiraBadParms;
    View<A> s4(p.env, src.width, src.height, sizeof(A), 1, 1, 32);
    if (!s4.valid)
        return kRiraNoMemory;
    View<A>* d4 = nullptr;
    if (dst) {
        d4 = new View<A>(p.env, dst->width, dst->height, sizeof(A), 1, 1, 32);
        if (!d4 || !d4->valid) {
            delete d4;
            return kRiraNoMemory;
        }
    }
    for (unsigned pl = 0; pl < src.planes; ++pl)
        for (unsigned y = 0; y < src.height; ++y)
            for (unsigned x = 0; x < src.width; ++x)
                reinterpret_cast<T*>(s4.Pixel(x, y))[first + pl] = *reinterpret_cast<const T*>(src.Pixel(x, y, pl));
    const int code = AutoFix_<A>(p, s4, d4, mask);
    err_ = code;
    if (code == 0) {
        const View<T>& out = dst ? *dst : src;
        const View<A>& o4 = d4 ? *d4 : s4;
        for (unsigned pl = 0; pl < src.planes; ++pl)
            for (unsigned y = 0; y < o4.height; ++y)
                for (unsigned x = 0; x < o4.width; ++x)
                    *reinterpret_cast<T*>(out.Pixel(x, y, pl)) = reinterpret_cast<const T*>(o4.Pixel(x, y))[first + pl];
    }
    delete d4;
    return code;
}

template <class T>
int AutoFix_(CParms& p, const View<T>& src, const View<T>* dst, const CGrNavigator* mask)
{
    if constexpr (Pixel<T>::grey) {
        if (src.planes == 3 || src.planes == 4)
            return Gathered<T>(p, src, dst, mask);
    }
    // records and geometry are checked before any pixel is touched
    if (!p.env || !p.env->Valid() || !Rira::ViewOf<T>(src) || src.planes > 1)
        return kRiraBadParms;
    const CiRect img{0, 0, std::int32_t(src.width), std::int32_t(src.height)};
    const CiRect& rc = p.rect;
    if (rc.left < 0 || rc.top < 0 || rc.right > img.right || rc.bottom > img.bottom || rc.left >= rc.right ||
        rc.top >= rc.bottom)
        return kRiraBadParms;
    const unsigned rw = unsigned(rc.right - rc.left), rh = unsigned(rc.bottom - rc.top);
    if (dst && (!Rira::ViewOf<T>(*dst) || dst->width < rw || dst->height < rh))
        return kRiraBadParms;
    if (mask && (!mask->valid || mask->width < rw || mask->height < rh ||
                 (mask->pixelBytes != 1 && mask->pixelBytes != 2 && mask->pixelBytes != 4)))
        return kRiraBadParms;
    if (!mask) {
        View<unsigned char> m(p.env, rw, rh, 1, 1, 1, 32);
        if (!m.valid)
            return kRiraNoMemory;
        // a region at the image's left or top edge is a dab clipped there: its
        // centre is measured from the far side
        const std::int64_t r = std::int64_t(unsigned(p.size) / 2);
        const std::int64_t x = rc.left == 0 ? std::int64_t(rw) - r : r;
        const std::int64_t y = rc.top == 0 ? std::int64_t(rh) - r : r;
        DabMask(m, float(x), float(y), float(r), 1.0f);
        return AutoFix_<T>(p, src, dst, &m);
    }
    unsigned m = unsigned(p.size) >> 4;
    if (m <= 7)
        m = 8;
    if (m > 127)
        m = 127;
    const std::int32_t mi = std::int32_t(m);
    const CiRect expanded{rc.left - mi, rc.top - mi, rc.right + mi, rc.bottom + mi};
    const CiRect work = CiRect::Intersection(expanded, img);
    const View<T> workView(static_cast<const CGrNavigator*>(&src), &work);
    const View<T> region(static_cast<const CGrNavigator*>(&src), &rc);
    const View<T>& out = dst ? *dst : region;
    CInwardBlur::CParms fp{p.env,
                           std::uint32_t(rc.left - work.left),
                           std::uint32_t(rc.top - work.top),
                           std::uint32_t(work.right - rc.right),
                           std::uint32_t(work.bottom - rc.bottom),
                           0,
                           p.threshold,
                           p.channel,
                           p.softness,
                           false,
                           true,
                           p.connectEdges};
    if (p.blurOnly)
        return CInwardBlur::InwardBlur(fp, workView, out, mask);
    const std::int32_t ew = expanded.right - expanded.left, eh = expanded.bottom - expanded.top;
    if (p.dx == 0 && p.dy == 0) {
        const CPoint c = FindSmooth(p.env, src, ew, eh, p.channel);
        p.dx = c.x - std::int32_t(rw) / 2 - rc.left;
        p.dy = c.y - std::int32_t(rh) / 2 - rc.top;
    }
    const std::int64_t sl = std::int64_t(expanded.left) + p.dx, st = std::int64_t(expanded.top) + p.dy;
    const std::int64_t sr = sl + ew, sb = st + eh;
    if (sl >= 0 && st >= 0 && sr <= img.right && sb <= img.bottom) {
        const CiRect srcRect{std::int32_t(sl), std::int32_t(st), std::int32_t(sr), std::int32_t(sb)};
        const View<T> source(static_cast<const CGrNavigator*>(&src), &srcRect);
        return Repair(fp, source, workView, out, *mask);
    }
    const CiRect srcRect{std::int32_t(std::clamp<std::int64_t>(sl, INT32_MIN / 2, INT32_MAX / 2)),
                         std::int32_t(std::clamp<std::int64_t>(st, INT32_MIN / 2, INT32_MAX / 2)),
                         std::int32_t(std::clamp<std::int64_t>(sr, INT32_MIN / 2, INT32_MAX / 2)),
                         std::int32_t(std::clamp<std::int64_t>(sb, INT32_MIN / 2, INT32_MAX / 2))};
    const CiRect I = CiRect::Intersection(srcRect, img);
    if (I.left >= I.right || I.top >= I.bottom)
        return CInwardBlur::InwardBlur(fp, workView, out, mask);
    View<T> buffer(p.env, unsigned(ew), unsigned(eh), sizeof(T), 1, 1, 32);
    if (!buffer.valid)
        return kRiraNoMemory;
    const CiRect moved{I.left - srcRect.left, I.top - srcRect.top, I.right - srcRect.left, I.bottom - srcRect.top};
    buffer.Copy(src, &I, &moved);
    const int code = CInwardBlur::Diffuse(buffer, moved, p.env);
    err_ = code;
    if (code)
        return code;
    return Repair(fp, buffer, workView, out, *mask);
}

} // namespace

int AutoFix(CParms& p, const View<unsigned char>& s, const View<unsigned char>* d, const CGrNavigator* m)
{
    return AutoFix_<unsigned char>(p, s, d, m);
}
int AutoFix(CParms& p, const View<unsigned short>& s, const View<unsigned short>* d, const CGrNavigator* m)
{
    return AutoFix_<unsigned short>(p, s, d, m);
}
int AutoFix(CParms& p, const View<float>& s, const View<float>* d, const CGrNavigator* m)
{
    return AutoFix_<float>(p, s, d, m);
}
int AutoFix(CParms& p, const View<unsigned int>& s, const View<unsigned int>* d, const CGrNavigator* m)
{
    return AutoFix_<unsigned int>(p, s, d, m);
}
int AutoFix(CParms& p, const View<unsigned long long>& s, const View<unsigned long long>* d, const CGrNavigator* m)
{
    return AutoFix_<unsigned long long>(p, s, d, m);
}
int AutoFix(CParms& p, const View<CFloat4>& s, const View<CFloat4>* d, const CGrNavigator* m)
{
    return AutoFix_<CFloat4>(p, s, d, m);
}

} // namespace CAutoFix
