#include "Rira/AutoFix.h"
#include "Rira/Median.h"
#include "Rira/PixelTraits.h"

#include <algorithm>

namespace CAutoFix {

using Rira::Pixel;

namespace {

// Element type of one channel of the packed kinds.
template <class T>
struct Channel;
template <>
struct Channel<unsigned int> {
    using E = unsigned char;
};
template <>
struct Channel<unsigned long long> {
    using E = unsigned short;
};
template <>
struct Channel<CFloat4> {
    using E = float;
};

template <class E>
E GetLane(const unsigned int& v, unsigned c) { return E(Pixel<unsigned int>::Get(v, c)); }
template <class E>
E GetLane(const unsigned long long& v, unsigned c) { return E(Pixel<unsigned long long>::Get(v, c)); }
template <class E>
E GetLane(const CFloat4& v, unsigned c) { return E(v.v[c]); }
inline void SetLane(unsigned int& v, unsigned c, unsigned char e) { v = Pixel<unsigned int>::Set(v, c, e); }
inline void SetLane(unsigned long long& v, unsigned c, unsigned short e) { v = Pixel<unsigned long long>::Set(v, c, e); }
inline void SetLane(CFloat4& v, unsigned c, float e) { v.v[c] = e; }

template <class T>
int MedianOf(const CInwardBlur::CParms& p, unsigned r, const View<T>& src, const View<T>& dst)
{
    CMedian::CParms mp;
    mp.env = p.env;
    mp.radius = float(r);
    if constexpr (Pixel<T>::grey) {
        View<T> s(src), d(dst);
        return CMedian::Median(mp, s, d, nullptr);
    } else {
        using E = typename Channel<T>::E;
        View<E> cs(p.env, src.width, src.height, sizeof(E), 1, 1, 32);
        View<E> cd(p.env, dst.width, dst.height, sizeof(E), 1, 1, 32);
        if (!cs.valid || !cd.valid)
            return kRiraNoMemory;
        for (unsigned c = 0; c < 4; ++c) {
            for (unsigned y = 0; y < src.height; ++y)
                for (unsigned x = 0; x < src.width; ++x)
                    cs.RowT(y)[x] = GetLane<E>(src.RowT(y)[x], c);
            const int code = CMedian::Median(mp, cs, cd, nullptr);
            err_ = code;
            if (code)
                return code;
            for (unsigned y = 0; y < dst.height; ++y)
                for (unsigned x = 0; x < dst.width; ++x)
                    SetLane(dst.RowT(y)[x], c, cd.RowT(y)[x]);
        }
        return 0;
    }
}

template <class T>
int Repair_(const CInwardBlur::CParms& p, const View<T>& S, const View<T>& Wt, const View<T>& out,
            const CGrNavigator& mask);

// Planar colour images (3 or 4 planes of a grey kind) are repaired in the
// packed kind of the same sample size.
template <class T>
int Planar(const CInwardBlur::CParms& p, const View<T>& S, const View<T>& Wt, const View<T>& out,
           const CGrNavigator& mask)
{
    using A = typename Pixel<T>::Argb;
    const unsigned first = out.planes == 3 ? 1 : 0;
    if (S.planes < out.planes || Wt.planes < out.planes)
        return kRiraBadParms;
    View<A> s4(p.env, S.width, S.height, sizeof(A), 1, 1, 32);
    View<A> w4(p.env, Wt.width, Wt.height, sizeof(A), 1, 1, 32);
    View<A> o4(p.env, out.width, out.height, sizeof(A), 1, 1, 32);
    if (!s4.valid || !w4.valid || !o4.valid)
        return kRiraNoMemory;
    auto gather = [&](const View<T>& v, const View<A>& g) {
        for (unsigned pl = 0; pl < out.planes; ++pl)
            for (unsigned y = 0; y < v.height; ++y)
                for (unsigned x = 0; x < v.width; ++x)
                    reinterpret_cast<T*>(g.Pixel(x, y))[first + pl] = *reinterpret_cast<const T*>(v.Pixel(x, y, pl));
    };
    gather(S, s4);
    gather(Wt, w4);
    gather(out, o4);
    const int code = Repair_<A>(p, s4, w4, o4, mask);
    if (code == 0)
        for (unsigned pl = 0; pl < out.planes; ++pl)
            for (unsigned y = 0; y < out.height; ++y)
                for (unsigned x = 0; x < out.width; ++x)
                    *reinterpret_cast<T*>(out.Pixel(x, y, pl)) = reinterpret_cast<const T*>(o4.Pixel(x, y))[first + pl];
    return code;
}

template <class T>
int Repair_(const CInwardBlur::CParms& p, const View<T>& S, const View<T>& Wt, const View<T>& out,
            const CGrNavigator& mask)
{
    if constexpr (Pixel<T>::grey) {
        if (out.planes == 3 || out.planes == 4)
            return Planar<T>(p, S, Wt, out, mask);
    }
    if (!p.Valid() || !Rira::ViewOf<T>(S) || !Rira::ViewOf<T>(Wt) || !Rira::ViewOf<T>(out) || !mask.valid)
        return kRiraBadParms;
    if (mask.pixelBytes != 1 && mask.pixelBytes != 2 && mask.pixelBytes != 4)
        return kRiraBadParms;
    const unsigned mw = mask.width, mh = mask.height;
    const std::uint64_t needW = std::uint64_t(mw) + p.left + p.right, needH = std::uint64_t(mh) + p.top + p.bottom;
    if (S.width < needW || S.height < needH || Wt.width < needW || Wt.height < needH || out.width < mw ||
        out.height < mh)
        return kRiraBadParms;
    View<T> A(p.env, mw, mh, sizeof(T), 1, 1, 32);
    View<T> B(p.env, mw, mh, sizeof(T), 1, 1, 32);
    if (!A.valid || !B.valid)
        return kRiraNoMemory;
    const unsigned r = std::max(p.left, p.right);
    CInwardBlur::CParms local = p;
    local.blendThroughMask = false;
    local.connectIsophotes = false;
    int code = 0;
    // The median path is taken only when the margins are r on every side,
    // so that A lines up with the source as the composite reads it; a source
    // of any other size (or margins clipped at an image edge) is filled by
    // inward blur from the part that the composite reads.
    const CiRect wr{0, 0, std::int32_t(needW), std::int32_t(needH)};
    if (r != 1 && S.width == mw + 2 * r && S.height == mh + 2 * r && p.left == r && p.top == r && p.right == r &&
        p.bottom == r) {
        code = MedianOf<T>(p, r, S, A);
    } else {
        const View<T> source(static_cast<const CGrNavigator*>(&S), &wr);
        code = CInwardBlur::InwardBlur(local, source, A, &mask);
    }
    err_ = code;
    if (code)
        return code;
    local.connectIsophotes = p.connectIsophotes;
    // the target's fill reads exactly the work region around the mask
    const View<T> target(static_cast<const CGrNavigator*>(&Wt), &wr);
    code = CInwardBlur::InwardBlur(local, target, B, &mask);
    err_ = code;
    if (code)
        return code;
    Composite<T>(p, S, Wt, A, B, out, mask);
    return 0;
}

} // namespace

int Repair(const CInwardBlur::CParms& p, const View<unsigned char>& s, const View<unsigned char>& t,
           const View<unsigned char>& o, const CGrNavigator& m)
{
    return Repair_<unsigned char>(p, s, t, o, m);
}
int Repair(const CInwardBlur::CParms& p, const View<unsigned short>& s, const View<unsigned short>& t,
           const View<unsigned short>& o, const CGrNavigator& m)
{
    return Repair_<unsigned short>(p, s, t, o, m);
}
int Repair(const CInwardBlur::CParms& p, const View<float>& s, const View<float>& t, const View<float>& o,
           const CGrNavigator& m)
{
    return Repair_<float>(p, s, t, o, m);
}
int Repair(const CInwardBlur::CParms& p, const View<unsigned int>& s, const View<unsigned int>& t,
           const View<unsigned int>& o, const CGrNavigator& m)
{
    return Repair_<unsigned int>(p, s, t, o, m);
}
int Repair(const CInwardBlur::CParms& p, const View<unsigned long long>& s, const View<unsigned long long>& t,
           const View<unsigned long long>& o, const CGrNavigator& m)
{
    return Repair_<unsigned long long>(p, s, t, o, m);
}
int Repair(const CInwardBlur::CParms& p, const View<CFloat4>& s, const View<CFloat4>& t, const View<CFloat4>& o,
           const CGrNavigator& m)
{
    return Repair_<CFloat4>(p, s, t, o, m);
}

} // namespace CAutoFix
