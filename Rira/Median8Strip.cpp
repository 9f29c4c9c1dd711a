// 8-bit square-window median kernels over strips of S columns. The S window
// histograms of a strip are kept as one shared histogram (`centre`), for three
// groups two difference histograms of the outer groups, and per block of B
// columns an `edges` table of each column's difference from its group's
// shared histogram; a row entering or leaving then costs about 2n + 4S counter
// updates instead of S x n. Each block keeps a cursor value and per column
// the count of window pixels below it, so that each answer is found by
// walking from the previous one.
#include "Rira/Median.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace CMedian {

namespace {

template <unsigned S, unsigned G>
struct StripRec {
    static constexpr unsigned B = G / 2;  // lanes per block
    static constexpr unsigned NB = S / B; // blocks
    static constexpr unsigned NG = S / G; // groups: 1 or 3
    alignas(16) std::uint16_t centre[256];
    alignas(16) std::uint16_t leftDiff[256];
    alignas(16) std::uint16_t rightDiff[256];
    alignas(16) std::uint16_t edges[NB][256][B];
    alignas(16) std::uint16_t below[NB][B];
    unsigned char cursor[NB];
};

template <unsigned B>
struct LaneMasks {
    alignas(16) std::uint16_t prefix[B][B]; // lanes 0..j
    alignas(16) std::uint16_t suffix[B][B]; // lanes j+1..B-1
    LaneMasks()
    {
        for (unsigned j = 0; j < B; ++j)
            for (unsigned i = 0; i < B; ++i) {
                prefix[j][i] = i <= j ? 1 : 0;
                suffix[j][i] = i > j ? 1 : 0;
            }
    }
};

// Lane vectors: B counters of 16 bits in B / 8 SSE2 registers.
template <unsigned B>
struct Lanes {
    static constexpr unsigned NV = B / 8;
    __m128i v[NV];

    static Lanes Load(const std::uint16_t* p)
    {
        Lanes l;
        for (unsigned i = 0; i < NV; ++i)
            l.v[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(p) + i);
        return l;
    }
    void Store(std::uint16_t* p) const
    {
        for (unsigned i = 0; i < NV; ++i)
            _mm_store_si128(reinterpret_cast<__m128i*>(p) + i, v[i]);
    }
    static Lanes Splat(unsigned x)
    {
        Lanes l;
        for (unsigned i = 0; i < NV; ++i)
            l.v[i] = _mm_set1_epi16(short(x));
        return l;
    }
    Lanes operator+(const Lanes& o) const
    {
        Lanes l;
        for (unsigned i = 0; i < NV; ++i)
            l.v[i] = _mm_add_epi16(v[i], o.v[i]);
        return l;
    }
    Lanes operator-(const Lanes& o) const
    {
        Lanes l;
        for (unsigned i = 0; i < NV; ++i)
            l.v[i] = _mm_sub_epi16(v[i], o.v[i]);
        return l;
    }
    // lanes (unsigned) greater than r: all ones
    Lanes Above(unsigned r) const
    {
        const __m128i bias = _mm_set1_epi16(short(0x8000));
        const __m128i rb = _mm_set1_epi16(short(r ^ 0x8000));
        Lanes l;
        for (unsigned i = 0; i < NV; ++i)
            l.v[i] = _mm_cmpgt_epi16(_mm_xor_si128(v[i], bias), rb);
        return l;
    }
    bool Any() const
    {
        __m128i o = v[0];
        for (unsigned i = 1; i < NV; ++i)
            o = _mm_or_si128(o, v[i]);
        return _mm_movemask_epi8(o) != 0;
    }
    bool All() const
    {
        __m128i a = v[0];
        for (unsigned i = 1; i < NV; ++i)
            a = _mm_and_si128(a, v[i]);
        return _mm_movemask_epi8(a) == 0xFFFF;
    }
};

template <unsigned B>
inline void AddMask(std::uint16_t* e, const std::uint16_t* m)
{
    (Lanes<B>::Load(e) + Lanes<B>::Load(m)).Store(e);
}

template <unsigned B>
inline void SubMask(std::uint16_t* e, const std::uint16_t* m)
{
    (Lanes<B>::Load(e) - Lanes<B>::Load(m)).Store(e);
}

// The number of the `len` bytes at p that are below t, sixteen at a time.
inline int CountBelow(const unsigned char* p, unsigned len, unsigned t)
{
    if (t == 0)
        return 0;
    const __m128i limit = _mm_set1_epi8(char(t - 1)), one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
    __m128i sums = zero;
    unsigned j = 0;
    for (; j + 16 <= len; j += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(x, limit), x); // x <= t - 1
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(below, one), zero));
    }
    int count = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
    for (; j < len; ++j)
        count += p[j] < t;
    return count;
}

template <unsigned S, unsigned G>
class Strip {
public:
    using Rec = StripRec<S, G>;
    static constexpr unsigned B = Rec::B, NB = Rec::NB, NG = Rec::NG;

    Strip(Rec* r, unsigned n)
        : rec(r)
        , n(n)
    {
    }

    // Adds (plus) or removes one source row of n + S - 1 bytes.
    template <bool plus>
    void Row(const unsigned char* a)
    {
        static const LaneMasks<B> masks;
        const unsigned pc = NG == 1 ? G / 2 : G + G / 2;
        std::uint16_t* c = rec->centre;
        for (unsigned j = pc; j < pc + n; ++j)
            c[a[j]] = std::uint16_t(c[a[j]] + (plus ? 1 : 0xFFFF));
        if constexpr (NG == 3) {
            const unsigned p0 = G / 2, p1 = G + G / 2, p2 = 2 * G + G / 2;
            std::uint16_t* ld = rec->leftDiff;
            std::uint16_t* rd = rec->rightDiff;
            const std::uint16_t up = plus ? 1 : 0xFFFF, dn = plus ? 0xFFFF : 1;
            for (unsigned j = p0; j < p1; ++j) {
                ld[a[j]] = std::uint16_t(ld[a[j]] + up);
                ld[a[j + n]] = std::uint16_t(ld[a[j + n]] + dn);
            }
            for (unsigned j = p1; j < p2; ++j) {
                rd[a[j + n]] = std::uint16_t(rd[a[j + n]] + up);
                rd[a[j]] = std::uint16_t(rd[a[j]] + dn);
            }
        }
        for (unsigned g = 0; g < NG; ++g) {
            std::uint16_t(*e0)[B] = rec->edges[2 * g];
            std::uint16_t(*e1)[B] = rec->edges[2 * g + 1];
            const unsigned char* row = a + g * G;
            for (unsigned j = 0; j < B; ++j) {
                // left half: column lanes 0..j contain byte j, lose byte j + n
                if (plus) {
                    AddMask<B>(e0[row[j]], masks.prefix[j]);
                    SubMask<B>(e0[row[j + n]], masks.prefix[j]);
                } else {
                    SubMask<B>(e0[row[j]], masks.prefix[j]);
                    AddMask<B>(e0[row[j + n]], masks.prefix[j]);
                }
            }
            for (unsigned j = 0; j + 1 < B; ++j) {
                // right half: lanes after j gain byte B + j + n, lose byte B + j
                const unsigned k = B + j;
                if (plus) {
                    AddMask<B>(e1[row[k + n]], masks.suffix[j]);
                    SubMask<B>(e1[row[k]], masks.suffix[j]);
                } else {
                    SubMask<B>(e1[row[k + n]], masks.suffix[j]);
                    AddMask<B>(e1[row[k]], masks.suffix[j]);
                }
            }
        }
    }

    // Updates the counts below each block's cursor for one row change.
    void Delta(const unsigned char* e, const unsigned char* l)
    {
        for (unsigned k = 0; k < NB; ++k) {
            const unsigned t = rec->cursor[k];
            const unsigned c0 = k * B;
            int d = CountBelow(e + c0, n, t) - CountBelow(l + c0, n, t);
            std::uint16_t* b = rec->below[k];
            for (unsigned i = 0; i < B; ++i) {
                b[i] = std::uint16_t(b[i] + d);
                if (i + 1 == B)
                    break;
                const unsigned c = c0 + i;
                d += int(e[c + n] < t) - int(l[c + n] < t) - int(e[c] < t) + int(l[c] < t);
            }
        }
    }

    const std::uint16_t* Shared(unsigned k) const
    {
        if constexpr (NG == 3) {
            const unsigned g = k / 2;
            return g == 0 ? rec->leftDiff : (g == 2 ? rec->rightDiff : nullptr);
        }
        return nullptr;
    }

    // Moves block k's cursor and writes its B answers of rank r.
    void ReadBlock(unsigned k, unsigned r, unsigned char* out)
    {
        using L = Lanes<B>;
        const std::uint16_t* c = rec->centre;
        const std::uint16_t* d = Shared(k);
        std::uint16_t(*e)[B] = rec->edges[k];
        auto counts = [&](unsigned v) {
            return L::Splat(std::uint16_t(c[v] + (d ? d[v] : 0))) + L::Load(e[v]);
        };
        unsigned t = rec->cursor[k];
        L b = L::Load(rec->below[k]);
        if (!b.Above(r).Any()) {
            // walk up while no lane's answer lies at t
            while (t < 255) {
                const L cnt = counts(t);
                if ((b + cnt).Above(r).Any())
                    break;
                b = b + cnt;
                ++t;
            }
        } else {
            // walk down until every lane has at most r pixels below t
            while (t > 0) {
                --t;
                b = b - counts(t);
                if (!b.Above(r).Any())
                    break;
            }
        }
        rec->cursor[k] = (unsigned char)t;
        b.Store(rec->below[k]);
        // each lane's answer: t plus the values whose running count stays <= r
        L res = L::Splat(0);
        L cum = b;
        for (unsigned v = t; v < 255; ++v) {
            cum = cum + counts(v);
            const L above = cum.Above(r);
            if (above.All())
                break;
            res = res + above + L::Splat(1); // +1 where not above (above is all ones)
        }
        alignas(16) std::uint16_t lanes[B];
        res.Store(lanes);
        for (unsigned i = 0; i < B; ++i)
            out[i] = (unsigned char)(t + lanes[i]);
    }

    Rec* rec;
    unsigned n;
};

// Bilateral output of the strip's columns for one row: the mean of each
// window weighted by a triangle centred on the column's reference value.
template <unsigned S, unsigned G>
void BilateralRow(const CxParms& x, Strip<S, G>& st, const unsigned char* ref, const unsigned char* scale,
                  unsigned char* d, std::ptrdiff_t step, bool is16, bool wide)
{
    using St = Strip<S, G>;
    // base width W0 = 5 x tolerance / 2, halved until it fits a byte
    unsigned Wb = 5 * x.tolerance / 2, sh = 0;
    while (Wb > 255) {
        Wb /= 2;
        ++sh;
    }
    for (unsigned c0 = 0; c0 < S; c0 += 8) {
        std::uint64_t D[8], N[8];
        bool big = false;
        for (unsigned j = 0; j < 8; ++j) {
            const unsigned c = c0 + j, k = c / St::B, lane = c % St::B;
            unsigned Wc = Wb;
            if (scale)
                Wc = Wb - unsigned((std::uint64_t(Wb) * (65535u - 256u * scale[c])) >> 16);
            const std::uint16_t* sh2 = st.Shared(k);
            std::uint64_t dsum = 0, nsum = 0;
            const int r = ref[c];
            for (int v = 0; v < 256; ++v) {
                const int dist = (v > r ? v - r : r - v) >> sh;
                if (dist >= int(Wc))
                    continue;
                const unsigned cnt =
                    std::uint16_t(st.rec->centre[v] + (sh2 ? sh2[v] : 0) + st.rec->edges[k][v][lane]);
                const std::uint64_t w = std::uint64_t(int(Wc) - dist) * cnt;
                dsum += w;
                nsum += w * unsigned(v);
            }
            D[j] = dsum;
            N[j] = nsum;
            big |= nsum >= (std::uint64_t(1) << 31);
        }
        if (wide && big)
            for (unsigned j = 0; j < 8; ++j) {
                D[j] >>= 1;
                N[j] >>= 1;
            }
        for (unsigned j = 0; j < 8; ++j) {
            unsigned char* o = d + std::ptrdiff_t(c0 + j) * step;
            if (D[j] == 0) {
                if (is16) {
                    const std::uint16_t v = 32768;
                    std::memcpy(o, &v, 2);
                } else {
                    *o = 0;
                }
                continue;
            }
            // reciprocal estimate refined by one Newton-Raphson step
            const float df = float(D[j]);
            const float e0 = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(df)));
            const float e1 = 2.0f * e0 - e0 * e0 * df;
            const float q = float(N[j]) * e1;
            if (is16) {
                long v = std::lrintf(q * 128.5f);
                v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
                const std::uint16_t u = std::uint16_t(v);
                std::memcpy(o, &u, 2);
            } else {
                long v = std::lrintf(q);
                *o = (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
}

template <unsigned S, unsigned G>
void MedianStrips(const CxParms& x, const CGrNavigator& src, const CGrNavigator& dst, const CGrNavigator* mask,
                  void* record)
{
    using Rec = StripRec<S, G>;
    const unsigned W = dst.width, H = dst.height;
    if (W < S)
        return;
    const unsigned R = x.radius;
    const bool is16 = dst.pixelBytes == 2;
    Rec* rec = static_cast<Rec*>(record);
    unsigned char out[S];
    unsigned char ref[S];
    unsigned char scale[S];
    unsigned x0 = 0;
    do {
        unsigned x1 = x0 + S;
        if (x1 > W) {
            x0 = W - S;
            x1 = W;
        }
        std::memset(rec, 0, sizeof(Rec));
        const unsigned m = (src.width - x0 >= S + 2 * R ? S + 2 * R : src.width - x0) - (S - 1);
        Strip<S, G> st(rec, m);
        auto srow = [&](unsigned y) { return src.Row(y) + std::ptrdiff_t(x0) * src.pixelBytes; };
        for (unsigned y = 0; y < m; ++y)
            st.template Row<true>(srow(y));
        for (unsigned y = 0; y < H; ++y) {
            unsigned char* d = dst.Row(y) + std::ptrdiff_t(x0) * dst.pixelBytes;
            if (x.bilateral) {
                for (unsigned c = 0; c < S; ++c) {
                    if (!x.refFromDst) {
                        ref[c] = srow(y + R)[c + R];
                    } else if (is16) {
                        // a 16-bit destination's prior value on the 15-bit scale
                        std::uint16_t v;
                        std::memcpy(&v, d + std::ptrdiff_t(c) * dst.pixelBytes, 2);
                        ref[c] = v >= 32768 ? 255 : (unsigned char)(v >> 7);
                    } else {
                        ref[c] = d[std::ptrdiff_t(c) * dst.pixelBytes];
                    }
                }
                const unsigned char* sc = nullptr;
                if (x.relative) {
                    sc = ref;
                } else if (mask) {
                    for (unsigned c = 0; c < S; ++c)
                        scale[c] = *mask->Pixel(x0 + c, y);
                    sc = scale;
                }
                BilateralRow<S, G>(x, st, ref, sc, d, dst.pixelBytes, is16, S == 96 && R > 90);
            } else {
                for (unsigned k = 0; k < Strip<S, G>::NB; ++k)
                    st.ReadBlock(k, x.rank, out + k * Strip<S, G>::B);
                if (dst.pixelBytes == 1)
                    std::memcpy(d, out, S);
                else
                    for (unsigned c = 0; c < S; ++c)
                        d[std::ptrdiff_t(c) * dst.pixelBytes] = out[c];
            }
            if (y + 1 == H)
                break;
            st.template Row<true>(srow(y + m));
            st.template Row<false>(srow(y));
            if (!x.bilateral)
                st.Delta(srow(y + m), srow(y));
        }
        x0 = x1;
    } while (x0 < W);
}

} // namespace

template <unsigned S, unsigned G>
CKernel8Strip<S, G>::CKernel8Strip(const CxParms* p)
    : CMedKernel(p)
{
    widthStep = S;
}

template <unsigned S, unsigned G>
int CKernel8Strip<S, G>::AllocData(unsigned n)
{
    return AllocSlots(n, sizeof(StripRec<S, G>));
}

template <unsigned S, unsigned G>
TileSize CKernel8Strip<S, G>::IdealTSize() const
{
    return parms->IdealTSize(8);
}

template <unsigned S, unsigned G>
int CKernel8Strip<S, G>::Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask)
{
    MedianStrips<S, G>(*parms, src, dst, mask, SlotBase(slot));
    return 0;
}

template class CKernel8Strip<16, 16>;
template class CKernel8Strip<48, 16>;
template class CKernel8Strip<96, 32>;

} // namespace CMedian
