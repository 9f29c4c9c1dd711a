#include "Rira/InwardBlur.h"
#include "Rira/PixelTraits.h"

#include <algorithm>
#include <cstring>

namespace CInwardBlur {

using Rira::Pixel;
using Rira::SatTrunc;

bool CParms::Valid() const
{
    return env && env->Valid() && left <= 65535 && top <= 65535 && right <= 65535 && bottom <= 65535 &&
           scaleLimit <= 4096;
}

namespace {

template <class W>
int Fill(const CParms& p, const View<W>& buf, const View<unsigned char>& mask, const View<short>* limit);
template <>
int Fill(const CParms& p, const View<std::uint16_t>& buf, const View<unsigned char>& mask, const View<short>* limit)
{
    return ProcessBuffer_(p, buf, mask, limit, 1);
}
template <>
int Fill(const CParms& p, const View<float>& buf, const View<unsigned char>& mask, const View<short>*)
{
    return ProcessBuffer_(p, buf, mask, 1);
}
template <>
int Fill(const CParms& p, const View<CFloat4>& buf, const View<unsigned char>& mask, const View<short>*)
{
    return ProcessBuffer_(p, buf, mask, 1);
}

// 8-bit edge image of the source for the isophote search.
template <class T>
void EdgeImage(const CParms& p, const View<T>& src, const View<unsigned char>& edge)
{
    for (unsigned y = 0; y < src.height; ++y)
        for (unsigned x = 0; x < src.width; ++x)
            edge.RowT(y)[x] = Pixel<T>::Edge(src.RowT(y)[x], p.channel);
    if constexpr (std::is_same_v<T, CFloat4>) {
        // darker images are brightened so that about the brightest sixteenth
        // of the pixels reaches 128
        unsigned long long count[256] = {};
        for (unsigned y = 0; y < src.height; ++y)
            for (unsigned x = 0; x < src.width; ++x)
                ++count[edge.RowT(y)[x]];
        long long N = (long long)(std::uint64_t(src.width) * src.height / 16);
        int L = 255;
        while (N > 0 && L > 0) {
            N -= (long long)count[L];
            --L;
        }
        if (L <= 127) {
            L = std::max(L, 16);
            const float scale = 32768.0f / float(L);
            for (unsigned y = 0; y < src.height; ++y)
                for (unsigned x = 0; x < src.width; ++x)
                    edge.RowT(y)[x] =
                        (unsigned char)SatTrunc(double(src.RowT(y)[x].v[p.channel & 3u] * scale), 0, 255);
        }
    }
}

template <class T>
void Isophotes(const CParms& p, const View<T>& src, const View<typename Pixel<T>::Work>& buf,
               const View<unsigned char>& wmask)
{
    CIsophote table[64] = {};
    CConnection conns[32];
    unsigned n = 0;
    if constexpr (std::is_same_v<T, unsigned char>) {
        n = FindIsophotes(p, src, wmask, table, 64);
    } else {
        View<unsigned char> edge(p.env, src.width, src.height, 1, 1, 1, 32);
        if (!edge.valid)
            return; // no edge image: the fill runs without drawn edges
        EdgeImage(p, src, edge);
        n = FindIsophotes(p, edge, wmask, table, 64);
    }
    const unsigned k = ConnectIsophotes(table, n, conns, 0);
    for (unsigned i = 0; i < k; ++i)
        DrawConnection(buf, wmask, conns[i]);
}

template <class T>
int InwardBlur_(const CParms& p, const View<T>& src, const View<T>& dst, const CGrNavigator* mask, const View<T>* plus,
                const View<T>* minus)
{
    using W = typename Pixel<T>::Work;
    // the record and the geometry are checked before any pixel is touched
    if (!p.Valid() || !Rira::ViewOf<T>(src) || !Rira::ViewOf<T>(dst))
        return kRiraBadParms;
    const unsigned Wd = src.width, Ht = src.height;
    if (std::uint64_t(p.left) + p.right >= Wd || std::uint64_t(p.top) + p.bottom >= Ht)
        return kRiraBadParms;
    const unsigned rw = Wd - p.left - p.right, rh = Ht - p.top - p.bottom;
    if (dst.width < rw || dst.height < rh)
        return kRiraBadParms;
    const bool maskUsable = mask && mask->valid &&
                            (mask->pixelBytes == 1 || mask->pixelBytes == 2 || mask->pixelBytes == 4);
    if (maskUsable && (mask->width < rw || mask->height < rh))
        return kRiraBadParms;
    const bool limits = plus && minus && p.useLimits;
    if (limits && (!Rira::ViewOf<T>(*plus) || !Rira::ViewOf<T>(*minus) || plus->width < Wd || plus->height < Ht ||
                   minus->width < Wd || minus->height < Ht))
        return kRiraBadParms;

    View<W> buf(p.env, Wd, Ht, sizeof(W), 1, 1, 32);
    if (!buf.valid)
        return kRiraNoMemory;
    View<unsigned char> wmask(p.env, Wd, Ht, 1, 1, 1, 32);
    if (!wmask.valid)
        return kRiraNoMemory;
    for (unsigned y = 0; y < Ht; ++y) {
        const T* s = src.RowT(y);
        W* b = buf.RowT(y);
        for (unsigned x = 0; x < Wd; ++x)
            b[x] = Pixel<T>::ToWork(s[x]);
    }
    CopyMaskThreshold_(p, wmask, maskUsable ? mask : nullptr);
    if (p.connectIsophotes)
        Isophotes<T>(p, src, buf, wmask);

    View<short>* limit = nullptr;
    if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short>) {
        if (limits) {
            limit = new View<short>(p.env, Wd, Ht, 2, 1, 1, 32);
            if (!limit || !limit->valid) {
                delete limit;
                return kRiraNoMemory;
            }
            for (unsigned y = 0; y < Ht; ++y)
                for (unsigned x = 0; x < Wd; ++x) {
                    const int d = int(plus->RowT(y)[x]) - int(minus->RowT(y)[x]);
                    limit->RowT(y)[x] =
                        short(std::is_same_v<T, unsigned char> ? (d * 257) / 2 : std::clamp(d, -32767, 32767));
                }
        }
    }
    const int code = Fill<W>(p, buf, wmask, limit);
    delete limit;
    err_ = code;
    if (code)
        return code;
    for (unsigned y = 0; y < rh; ++y) {
        const W* b = buf.RowT(y + p.top) + p.left;
        T* d = dst.RowT(y);
        for (unsigned x = 0; x < rw; ++x)
            d[x] = Pixel<T>::FromWork(b[x]);
    }
    if (p.blendThroughMask && maskUsable)
        BlendThroughMask(p, src, dst, *mask);
    return 0;
}

template <class T>
int Diffuse_(const View<T>& img, const CiRect& rect, CMemEnv* env)
{
    if (!img.valid || img.pixelBytes != std::ptrdiff_t(sizeof(T)))
        return kRiraBadParms;
    const CiRect r = CiRect::Intersection(rect, {0, 0, std::int32_t(img.width), std::int32_t(img.height)});
    if (r.left >= r.right || r.top >= r.bottom) {
        img.Zero(nullptr);
        return 0;
    }
    CMemEnv local;
    CMemEnv* e = env ? env : &local;
    View<unsigned char> mask(e, img.width, img.height, 1, 1, 1, 32);
    if (!mask.valid)
        return kRiraNoMemory;
    for (unsigned y = 0; y < img.height; ++y) {
        unsigned char* m = mask.RowT(y);
        const bool inside = std::int32_t(y) >= r.top && std::int32_t(y) < r.bottom;
        for (unsigned x = 0; x < img.width; ++x)
            m[x] = (inside && std::int32_t(x) >= r.left && std::int32_t(x) < r.right) ? 0 : 255;
    }
    CParms p{e, 0, 0, 0, 0, 0, 8.0f, 2, 0.25f, false, false, false};
    int code = 0;
    const unsigned planes = img.planes ? img.planes : 1;
    for (unsigned pl = 0; pl < planes; ++pl) {
        View<T> v(static_cast<const CGrNavigator*>(&img), pl, nullptr);
        if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short>)
            code = InwardBlur_<T>(p, v, v, &mask, nullptr, nullptr);
        else
            code = InwardBlur_<T>(p, v, v, &mask, nullptr, nullptr);
        err_ = code;
        if (code)
            break;
    }
    return code;
}

template <class T>
CiRect AutoCrop_(const View<T>& img)
{
    const unsigned W = img.width, H = img.height;
    if (!img.valid || W == 0 || H == 0)
        return {0, 0, 0, 0};
    const T c = img.RowT(0)[0];
    auto rowHas = [&](unsigned y) {
        for (unsigned x = 0; x < W; ++x)
            if (img.RowT(y)[x] != c)
                return true;
        return false;
    };
    unsigned top = H;
    for (unsigned y = 0; y < H; ++y)
        if (rowHas(y)) {
            top = y;
            break;
        }
    unsigned bottom = 1;
    for (unsigned y = H; y-- > top;)
        if (rowHas(y)) {
            bottom = y + 1;
            break;
        }
    unsigned left = W, right = 1;
    bool any = false;
    for (unsigned y = top; y < bottom && y < H; ++y)
        for (unsigned x = 0; x < W; ++x)
            if (img.RowT(y)[x] != c) {
                left = any ? std::min(left, x) : x;
                right = any ? std::max(right, x + 1) : x + 1;
                any = true;
            }
    return {std::int32_t(left), std::int32_t(top), std::int32_t(right), std::int32_t(bottom)};
}

} // namespace

int InwardBlur(const CParms& p, const View<unsigned char>& s, const View<unsigned char>& d, const CGrNavigator* m,
               const View<unsigned char>* plus, const View<unsigned char>* minus)
{
    return InwardBlur_<unsigned char>(p, s, d, m, plus, minus);
}
int InwardBlur(const CParms& p, const View<unsigned short>& s, const View<unsigned short>& d, const CGrNavigator* m,
               const View<unsigned short>* plus, const View<unsigned short>* minus)
{
    return InwardBlur_<unsigned short>(p, s, d, m, plus, minus);
}
int InwardBlur(const CParms& p, const View<float>& s, const View<float>& d, const CGrNavigator* m)
{
    return InwardBlur_<float>(p, s, d, m, nullptr, nullptr);
}
int InwardBlur(const CParms& p, const View<unsigned int>& s, const View<unsigned int>& d, const CGrNavigator* m)
{
    return InwardBlur_<unsigned int>(p, s, d, m, nullptr, nullptr);
}
int InwardBlur(const CParms& p, const View<unsigned long long>& s, const View<unsigned long long>& d,
               const CGrNavigator* m)
{
    return InwardBlur_<unsigned long long>(p, s, d, m, nullptr, nullptr);
}
int InwardBlur(const CParms& p, const View<CFloat4>& s, const View<CFloat4>& d, const CGrNavigator* m)
{
    return InwardBlur_<CFloat4>(p, s, d, m, nullptr, nullptr);
}

int Diffuse(const View<unsigned char>& i, const CiRect& r, CMemEnv* e) { return Diffuse_(i, r, e); }
int Diffuse(const View<unsigned short>& i, const CiRect& r, CMemEnv* e) { return Diffuse_(i, r, e); }
int Diffuse(const View<float>& i, const CiRect& r, CMemEnv* e) { return Diffuse_(i, r, e); }
int Diffuse(const View<unsigned int>& i, const CiRect& r, CMemEnv* e) { return Diffuse_(i, r, e); }
int Diffuse(const View<unsigned long long>& i, const CiRect& r, CMemEnv* e) { return Diffuse_(i, r, e); }
int Diffuse(const View<CFloat4>& i, const CiRect& r, CMemEnv* e) { return Diffuse_(i, r, e); }

CiRect AutoCrop(const View<unsigned char>& img) { return AutoCrop_(img); }
CiRect AutoCrop(const View<unsigned short>& img) { return AutoCrop_(img); }

} // namespace CInwardBlur
