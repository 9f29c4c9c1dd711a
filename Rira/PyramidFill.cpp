#include "Rira/InwardBlur.h"
#include "Rira/PixelTraits.h"

#include <algorithm>
#include <cstring>

namespace CInwardBlur {

namespace {

using Rira::F4;

// Arithmetic of the working pixels.
struct OpsF {
    using P = float;
    struct Acc {
        float s = 0;
    };
    static void Add(Acc& a, float v) { a.s += v; }
    static float Mean(const Acc& a, unsigned n)
    {
        static const float rec[9] = {1.0f, 1.0f, 0.5f, 1.0f / 3, 0.25f, 0.2f, 1.0f / 6, 1.0f / 7, 0.125f};
        return a.s * rec[n];
    }
    static float Mean4(const Acc& a) { return a.s * 0.25f; }
    static float Nine(const Acc& a) { return a.s * 0.11111111f; }
    static float Lerp(float a, float b, float f) { return a + (b - a) * f; }
};

struct Ops4 {
    using P = CFloat4;
    struct Acc {
        float s[4] = {0, 0, 0, 0};
    };
    static void Add(Acc& a, const CFloat4& v)
    {
        for (int i = 0; i < 4; ++i)
            a.s[i] += v.v[i];
    }
    static CFloat4 Mul(const Acc& a, float k) { return F4(a.s[0] * k, a.s[1] * k, a.s[2] * k, a.s[3] * k); }
    static CFloat4 Mean(const Acc& a, unsigned n)
    {
        static const float rec[9] = {1.0f, 1.0f, 0.5f, 1.0f / 3, 0.25f, 0.2f, 1.0f / 6, 1.0f / 7, 0.125f};
        return Mul(a, rec[n]);
    }
    static CFloat4 Mean4(const Acc& a) { return Mul(a, 0.25f); }
    static CFloat4 Nine(const Acc& a) { return Mul(a, 0.11111111f); }
    static CFloat4 Lerp(const CFloat4& a, const CFloat4& b, float f)
    {
        CFloat4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] + (b.v[i] - a.v[i]) * f;
        return r;
    }
};

// 16-bit ring fill: a sum of up to eight pixels, averaged in 16.16 fixed point.
struct Ops16 {
    using P = std::uint16_t;
    struct Acc {
        std::uint64_t s = 0;
    };
    static void Add(Acc& a, std::uint16_t v) { a.s += v; }
    static std::uint16_t Mean(const Acc& a, unsigned n)
    {
        static const std::uint32_t rec[9] = {0x10000, 0x10000, 0x8000, 0x5555, 0x4000,
                                             0x3333, 0x2AAA, 0x2492, 0x2000};
        return std::uint16_t(std::min<std::uint64_t>((a.s * rec[n]) >> 16, 65535));
    }
};

template <class P>
struct Level {
    const CParms& p;
    const View<P>& buf;
    const View<unsigned char>& mask;
};

template <class Ops>
void RingFill(const View<typename Ops::P>& buf, const View<unsigned char>& mask)
{
    const int w = int(buf.width), h = int(buf.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if ((mask.RowT(unsigned(y))[x] & 5) != 1)
                continue;
            typename Ops::Acc a;
            unsigned n = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const unsigned yy = unsigned(std::clamp(y + j, 0, h - 1));
                    const unsigned xx = unsigned(std::clamp(x + i, 0, w - 1));
                    if (mask.RowT(yy)[xx] & 4) {
                        Ops::Add(a, buf.RowT(yy)[xx]);
                        ++n;
                    }
                }
            if (n)
                buf.RowT(unsigned(y))[x] = Ops::Mean(a, std::min(n, 8u));
        }
}

bool Recurse(const CParms& p, unsigned w, unsigned h, unsigned level)
{
    return w >= 5 && h >= 5 && (p.scaleLimit == 0 || (p.scaleLimit >> (level & 31)) > 1);
}

// One Jacobi smoothing pass over the holes (three rows of scratch).
template <class P, class Fn>
int Blur1Passes(const CParms& p, const View<P>& buf, const View<unsigned char>& mask, unsigned passes, Fn newValue)
{
    const unsigned w = buf.width, h = buf.height;
    CMemBlock* block = new CMemBlock(p.env, (3 * std::size_t(w) + 6) * sizeof(P), 0, 16);
    if (!block)
        return kRiraNoMemory;
    int code = 0;
    {
        CLock lock(block);
        if (!block->Valid() || !lock.locked || !block->Base()) {
            code = kRiraNoMemory;
        } else {
            P* rows[3];
            P* base = static_cast<P*>(block->Base());
            for (int i = 0; i < 3; ++i)
                rows[i] = base + std::size_t(i) * (w + 2);
            auto load = [&](P* r, unsigned y) {
                const P* s = buf.RowT(y);
                std::memcpy(r + 1, s, std::size_t(w) * sizeof(P));
                r[0] = s[0];
                r[w + 1] = s[w - 1];
            };
            for (unsigned pass = 0; pass < passes; ++pass) {
                P* above = rows[0];
                P* cur = rows[1];
                P* below = rows[2];
                load(above, 0);
                load(cur, 0);
                for (unsigned y = 0; y < h; ++y) {
                    if (y + 1 < h)
                        load(below, y + 1);
                    else
                        std::memcpy(below, cur, (std::size_t(w) + 2) * sizeof(P));
                    const unsigned char* m = mask.RowT(y);
                    P* out = buf.RowT(y);
                    for (unsigned x = 0; x < w; ++x)
                        if (m[x] < 4)
                            out[x] = newValue(above + x, cur + x, below + x, x, y);
                    P* t = above;
                    above = cur;
                    cur = below;
                    below = t;
                }
            }
        }
    }
    delete block;
    return code;
}

template <class Ops>
int FillFloat(const CParms& p, const View<typename Ops::P>& buf, const View<unsigned char>& mask, unsigned level)
{
    using P = typename Ops::P;
    const unsigned w = buf.width, h = buf.height;
    ProcessBlurMask1_(mask);
    RingFill<Ops>(buf, mask);
    if (Recurse(p, w, h, level)) {
        const unsigned hw = (w + 1) / 2, hh = (h + 1) / 2;
        View<P> hb(p.env, hw, hh, sizeof(P), 1, 1, 32);
        View<unsigned char> hm(p.env, hw, hh, 1, 1, 1, 32);
        if (!hb.valid || !hm.valid)
            return kRiraNoMemory;
        for (unsigned Y = 0; Y < hh; ++Y)
            for (unsigned X = 0; X < hw; ++X) {
                const unsigned xs[2] = {2 * X, 2 * X + 1 < w ? 2 * X + 1 : 2 * X};
                const unsigned ys[2] = {2 * Y, 2 * Y + 1 < h ? 2 * Y + 1 : 2 * Y};
                typename Ops::Acc known, all;
                unsigned n = 0;
                for (unsigned j = 0; j < 2; ++j)
                    for (unsigned i = 0; i < 2; ++i) {
                        const P& v = buf.RowT(ys[j])[xs[i]];
                        Ops::Add(all, v);
                        if (mask.RowT(ys[j])[xs[i]] & 1) {
                            Ops::Add(known, v);
                            ++n;
                        }
                    }
                if (n) {
                    hb.RowT(Y)[X] = Ops::Mean(known, n);
                    hm.RowT(Y)[X] = 7;
                } else {
                    hb.RowT(Y)[X] = Ops::Mean4(all);
                    hm.RowT(Y)[X] = 0;
                }
            }
        const int code = FillFloat<Ops>(p, hb, hm, level + 1);
        if (code)
            return code;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                if (mask.RowT(y)[x] != 0)
                    continue;
                const unsigned Y8 = std::min(128 * y, 256 * hh - 257), X8 = std::min(128 * x, 256 * hw - 257);
                const unsigned row = Y8 >> 8, col = X8 >> 8;
                const float fx = (x & 1) ? 0.5f : 0.0f, fy = (y & 1) ? 0.5f : 0.0f;
                const P* r0 = hb.RowT(row);
                const P* r1 = hb.RowT(row + 1);
                const P top = Ops::Lerp(r0[col], r0[col + 1], fx);
                const P bot = Ops::Lerp(r1[col], r1[col + 1], fx);
                buf.RowT(y)[x] = Ops::Lerp(top, bot, fy);
            }
    }
    const unsigned passes = std::min(1u << std::min(level, 5u), 16u);
    return Blur1Passes<P>(p, buf, mask, passes, [](const P* a, const P* c, const P* b, unsigned, unsigned) {
        typename Ops::Acc s;
        for (int i = 0; i < 3; ++i) {
            Ops::Add(s, a[i]);
            Ops::Add(s, c[i]);
            Ops::Add(s, b[i]);
        }
        return Ops::Nine(s);
    });
}

int Fill16(const CParms& p, const View<std::uint16_t>& buf, const View<unsigned char>& mask, const View<short>* limit,
           unsigned level)
{
    const unsigned w = buf.width, h = buf.height;
    ProcessBlurMask1_(mask);
    RingFill<Ops16>(buf, mask);
    if (Recurse(p, w, h, level)) {
        const unsigned hw = (w + 1) / 2, hh = (h + 1) / 2;
        View<std::uint16_t> hb(p.env, hw, hh, 2, 1, 1, 32);
        View<unsigned char> hm(p.env, hw, hh, 1, 1, 1, 32);
        if (!hb.valid || !hm.valid)
            return kRiraNoMemory;
        View<short>* hl = nullptr;
        if (limit) {
            hl = new View<short>(p.env, hw, hh, 2, 1, 1, 32);
            if (!hl || !hl->valid) {
                delete hl;
                return kRiraNoMemory;
            }
        }
        static const std::uint32_t factor[5] = {0, 0x10001, 0x8000, 0x5555, 0x4000};
        for (unsigned Y = 0; Y < hh; ++Y)
            for (unsigned X = 0; X < hw; ++X) {
                const unsigned xs[2] = {2 * X, 2 * X + 1 < w ? 2 * X + 1 : 2 * X};
                const unsigned ys[2] = {2 * Y, 2 * Y + 1 < h ? 2 * Y + 1 : 2 * Y};
                std::uint32_t known = 0, all = 0;
                int lsum = 0;
                unsigned n = 0;
                for (unsigned j = 0; j < 2; ++j)
                    for (unsigned i = 0; i < 2; ++i) {
                        const std::uint32_t v = buf.RowT(ys[j])[xs[i]];
                        all += v;
                        if (mask.RowT(ys[j])[xs[i]] & 1) {
                            known += v;
                            ++n;
                        }
                        if (limit)
                            lsum += limit->RowT(ys[j])[xs[i]];
                    }
                if (n) {
                    hb.RowT(Y)[X] = std::uint16_t(std::min<std::uint64_t>((std::uint64_t(known) * factor[n]) >> 16, 65535));
                    hm.RowT(Y)[X] = 7;
                } else {
                    hb.RowT(Y)[X] = std::uint16_t((all + 2) >> 2);
                    hm.RowT(Y)[X] = 0;
                }
                if (hl)
                    hl->RowT(Y)[X] = short(lsum / 4);
            }
        const int code = Fill16(p, hb, hm, hl, level + 1);
        delete hl;
        if (code)
            return code;
        const int maxY = int(256 * hh) - 257, maxX = int(256 * hw) - 257;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                if (mask.RowT(y)[x] != 0)
                    continue;
                const int Y8 = std::clamp(int(128 * y) - 64, 0, maxY);
                const int X8 = std::clamp(int(128 * x) - 64, 0, maxX);
                const int row = Y8 >> 8, fy = Y8 & 255, col = X8 >> 8, fx = X8 & 255;
                const std::uint16_t* r0 = hb.RowT(unsigned(row));
                const std::uint16_t* r1 = hb.RowT(unsigned(row + 1));
                const int top = r0[col] + (((r0[col + 1] - r0[col]) * fx) >> 8);
                const int bot = r1[col] + (((r1[col + 1] - r1[col]) * fx) >> 8);
                buf.RowT(y)[x] = std::uint16_t(top + (((bot - top) * fy) >> 8));
            }
    }
    const unsigned passes = std::min(1u << std::min(level, 5u), 16u);
    return Blur1Passes<std::uint16_t>(
        p, buf, mask, passes,
        [limit](const std::uint16_t* a, const std::uint16_t* c, const std::uint16_t* b, unsigned x, unsigned y) {
            const std::uint32_t corners = std::uint32_t(a[0]) + a[2] + b[0] + b[2];
            const std::uint32_t edges = std::uint32_t(a[1]) + b[1] + c[0] + c[2] + c[1];
            int v = int((3 * corners + 4 * edges + 16) >> 5);
            if (limit) {
                const int d = limit->RowT(y)[x];
                if (2 * d < 1)
                    v = std::max(v, -2 * d);
                else
                    v = std::min(v, 65535 - 2 * d);
            }
            return std::uint16_t(std::clamp(v, 0, 65535));
        });
}

} // namespace

void ProcessBlurMask1_(const View<unsigned char>& mask)
{
    const unsigned w = mask.width, h = mask.height;
    if (w == 0 || h == 0)
        return;
    for (unsigned y = 0; y < h; ++y) {
        unsigned char* m = mask.RowT(y);
        for (unsigned x = 0; x < w; ++x) {
            if (m[x] != 0)
                continue;
            const bool l = x > 0 && (m[x - 1] & 4);
            const bool r = x + 1 < w && (m[x + 1] & 4);
            if (l || r)
                m[x] = 3;
        }
    }
    for (unsigned y = 0; y < h; ++y) {
        const unsigned char* up = mask.RowT(y > 0 ? y - 1 : 0);
        const unsigned char* dn = mask.RowT(y + 1 < h ? y + 1 : h - 1);
        unsigned char* m = mask.RowT(y);
        for (unsigned x = 0; x < w; ++x)
            if (m[x] == 0 && ((up[x] & 2) || (dn[x] & 2)))
                m[x] = 1;
    }
}

int ProcessBuffer_(const CParms& p, const View<unsigned short>& buf, const View<unsigned char>& mask,
                   const View<short>* limit, unsigned level)
{
    if (buf.width == 0 || buf.height == 0)
        return 0;
    return Fill16(p, buf, mask, limit, level);
}

int ProcessBuffer_(const CParms& p, const View<float>& buf, const View<unsigned char>& mask, unsigned level)
{
    if (buf.width == 0 || buf.height == 0)
        return 0;
    return FillFloat<OpsF>(p, buf, mask, level);
}

int ProcessBuffer_(const CParms& p, const View<CFloat4>& buf, const View<unsigned char>& mask, unsigned level)
{
    if (buf.width == 0 || buf.height == 0)
        return 0;
    return FillFloat<Ops4>(p, buf, mask, level);
}

} // namespace CInwardBlur
