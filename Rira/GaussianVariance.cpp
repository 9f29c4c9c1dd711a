#include "Rira/Gaussian.h"

#include <algorithm>
#include <cmath>

namespace CGaussian {

namespace {

bool ZeroRadii(const CParms& p)
{
    return p.radiusX == 0.0f && p.radiusY == 0.0f;
}

template <class S, class D>
int CopyRows(CGrNavigatorT<S, 1u>& src, CGrNavigatorT<D, 1u>& dst)
{
    if (!src.valid || !dst.valid || src.width < dst.width || src.height < dst.height)
        return kRiraBadParms;
    for (unsigned y = 0; y < dst.height; ++y)
        for (unsigned x = 0; x < dst.width; ++x)
            dst.RowT(y)[x] = D(src.RowT(y)[x]);
    return 0;
}

} // namespace

int Variance(const CParms& p, View16& src, View16& dst, View16* mean)
{
    if (ZeroRadii(p))
        return CopyRows(src, dst);
    if (!src.valid || !dst.valid || (mean && (!mean->valid || mean->width < dst.width || mean->height < dst.height)))
        return kRiraBadParms;
    if (!mean) {
        View16 m(p.env, dst.width, dst.height, 2, 1, 1, 32);
        if (!m.valid)
            return kRiraNoMemory;
        return Variance(p, src, dst, &m);
    }
    int code = GaussianBlur(p, src, *mean);
    err_ = code;
    if (code)
        return code;
    View16 q(p.env, src.width, src.height, 2, 1, 1, 32);
    if (!q.valid)
        return kRiraNoMemory;
    for (unsigned y = 0; y < src.height; ++y) {
        const std::uint16_t* s = src.RowT(y);
        std::uint16_t* d = q.RowT(y);
        for (unsigned x = 0; x < src.width; ++x) {
            const std::int32_t v = std::int32_t(s[x]) - 16384;
            d[x] = std::uint16_t(std::min<std::uint32_t>(std::uint32_t(v * v) >> 13, 65535u));
        }
    }
    code = GaussianBlur(p, q, dst);
    err_ = code;
    if (code)
        return code;
    const float f = float(p.scale) / 32768.0f;
    for (unsigned y = 0; y < dst.height; ++y) {
        std::uint16_t* d = dst.RowT(y);
        const std::uint16_t* mr = mean->RowT(y);
        for (unsigned x = 0; x < dst.width; ++x) {
            const std::uint32_t a = std::uint32_t(d[x]) * 32768u;
            const std::uint32_t m = 2u * mr[x] - 32768u;
            const std::uint32_t m2 = m * m;
            const std::uint32_t diff = a >= m2 ? a - m2 : 0u;
            float r = std::sqrt(float(diff)) * f;
            if (!(r < float(p.scale)))
                r = float(p.scale);
            d[x] = std::uint16_t(std::uint32_t(r));
        }
    }
    return 0;
}

int Variance(const CParms& p, View8& src, View16& dst, View16* mean)
{
    if (!src.valid || !dst.valid)
        return kRiraBadParms;
    if (!mean) {
        View16 m(p.env, dst.width, dst.height, 2, 1, 1, 32);
        if (!m.valid)
            return kRiraNoMemory;
        return Variance(p, src, dst, &m);
    }
    View16 s(p.env, src.width, src.height, 2, 1, 1, 32);
    if (!s.valid)
        return kRiraNoMemory;
    for (unsigned y = 0; y < src.height; ++y)
        for (unsigned x = 0; x < src.width; ++x)
            s.RowT(y)[x] = std::uint16_t(src.RowT(y)[x] * 128u);
    return Variance(p, s, dst, mean);
}

int Variance(const CParms& p, View8& src, View8& dst, View16* mean)
{
    if (ZeroRadii(p))
        return CopyRows(src, dst);
    if (!src.valid || !dst.valid)
        return kRiraBadParms;
    View16 v(p.env, dst.width, dst.height, 2, 1, 1, 32);
    if (!v.valid)
        return kRiraNoMemory;
    const int code = Variance(p, src, v, mean);
    err_ = code;
    if (code)
        return code;
    for (unsigned y = 0; y < dst.height; ++y)
        for (unsigned x = 0; x < dst.width; ++x)
            dst.RowT(y)[x] = (unsigned char)std::min<unsigned>(v.RowT(y)[x] >> 7, 255u);
    return 0;
}

} // namespace CGaussian
