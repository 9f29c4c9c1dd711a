// Square-window median over strips of S columns (internal), shared by the
// 8-bit and the 16-bit kernels. The S window histograms of a strip are kept as
// one shared histogram (`centre`), for three groups two difference histograms
// of the outer groups, and per block of B columns an `edges` table of each
// column's difference from its group's shared histogram; a row entering or
// leaving then costs about 2n + 4S counter updates instead of S x n. Each
// block keeps a cursor bin and per column the count of window pixels below
// it, so that each answer is found by walking from the previous one.
//
// The counters of one level (`StripCounts`) may have any number of bins: the
// 8-bit kernel keeps one level of 256 bins, the 16-bit kernel two (the high
// twelve bits and the value), all updated by `StripRow`.
#pragma once

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

namespace CMedian {
namespace strip {

template <unsigned S, unsigned G, unsigned Bins>
struct StripCounts {
    static constexpr unsigned B = G / 2;  // lanes per block
    static constexpr unsigned NB = S / B; // blocks
    static constexpr unsigned NG = S / G; // groups: 1 or 3
    static_assert(S % G == 0 && (NG == 1 || NG == 3) && B % 8 == 0, "one or three groups of whole lane vectors");
    alignas(16) std::uint16_t centre[Bins];
    alignas(16) std::uint16_t leftDiff[Bins];
    alignas(16) std::uint16_t rightDiff[Bins];
    alignas(16) std::uint16_t edges[NB][Bins][B];

    // The difference histogram shared by the columns of block k (null: none).
    const std::uint16_t* Shared(unsigned k) const
    {
        if constexpr (NG == 3) {
            const unsigned g = k / 2;
            return g == 0 ? leftDiff : (g == 2 ? rightDiff : nullptr);
        }
        return nullptr;
    }
    // The count of bin v in the window of lane `lane` of block k.
    std::uint16_t Count(unsigned k, unsigned lane, unsigned v) const
    {
        const std::uint16_t* d = Shared(k);
        return std::uint16_t(centre[v] + (d ? d[v] : 0) + edges[k][v][lane]);
    }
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
    // this lane where `mask` is clear, 0 where it is all ones
    Lanes Outside(const Lanes& mask) const
    {
        Lanes l;
        for (unsigned i = 0; i < NV; ++i)
            l.v[i] = _mm_andnot_si128(mask.v[i], v[i]);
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

// One level of counters with the bin of a pixel, key(pixel). A level without
// its own centre counts (withCentre false) reads them from a finer level.
template <class Counts, class Key, bool withCentre = true>
struct Level {
    static constexpr bool kCentre = withCentre;
    Counts& counts;
    Key key;
};

template <bool withCentre = true, class Counts, class Key>
Level<Counts, Key, withCentre> MakeLevel(Counts& counts, Key key)
{
    return {counts, key};
}

inline void Bump(std::uint16_t* c, unsigned v, std::uint16_t d)
{
    c[v] = std::uint16_t(c[v] + d);
}

template <class L, class T>
inline void BumpCentre(const L& lv, T v, std::uint16_t d)
{
    if constexpr (L::kCentre)
        Bump(lv.counts.centre, lv.key(v), d);
}

// Adds (plus) or removes one source row a[0 .. n + S - 2] in the counters of
// each level, all levels in the same pass over the row.
template <bool plus, unsigned S, unsigned G, class T, class... L>
[[gnu::always_inline]] inline void StripRow(const T* a, unsigned n, L... lv)
{
    constexpr unsigned B = G / 2, NG = S / G;
    static const LaneMasks<B> masks;
    const unsigned pc = NG == 1 ? G / 2 : G + G / 2;
    const std::uint16_t up = plus ? 1 : 0xFFFF, dn = plus ? 0xFFFF : 1;
    for (unsigned j = pc; j < pc + n; ++j) {
        const T v = a[j];
        (BumpCentre(lv, v, up), ...);
    }
    if constexpr (NG == 3) {
        const unsigned p0 = G / 2, p1 = G + G / 2, p2 = 2 * G + G / 2;
        for (unsigned j = p0; j < p1; ++j) {
            const T in = a[j], out = a[j + n];
            (Bump(lv.counts.leftDiff, lv.key(in), up), ...);
            (Bump(lv.counts.leftDiff, lv.key(out), dn), ...);
        }
        for (unsigned j = p1; j < p2; ++j) {
            const T in = a[j + n], out = a[j];
            (Bump(lv.counts.rightDiff, lv.key(in), up), ...);
            (Bump(lv.counts.rightDiff, lv.key(out), dn), ...);
        }
    }
    // edge lanes gain `in` and lose `out` (removing a row: the reverse)
    auto edge = [](std::uint16_t* gain, std::uint16_t* lose, const std::uint16_t* m) {
        if (plus) {
            AddMask<B>(gain, m);
            SubMask<B>(lose, m);
        } else {
            SubMask<B>(gain, m);
            AddMask<B>(lose, m);
        }
    };
    for (unsigned g = 0; g < NG; ++g) {
        const T* row = a + g * G;
        for (unsigned j = 0; j < B; ++j) {
            // left half: column lanes 0..j contain pixel j, lose pixel j + n
            const T in = row[j], out = row[j + n];
            (edge(lv.counts.edges[2 * g][lv.key(in)], lv.counts.edges[2 * g][lv.key(out)], masks.prefix[j]), ...);
        }
        for (unsigned j = 0; j + 1 < B; ++j) {
            // right half: lanes after j gain pixel B + j + n, lose pixel B + j
            const T in = row[B + j + n], out = row[B + j];
            (edge(lv.counts.edges[2 * g + 1][lv.key(in)], lv.counts.edges[2 * g + 1][lv.key(out)],
                  masks.suffix[j]),
             ...);
        }
    }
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

// The number of the `len` 16-bit values at p below `value`, eight at a time;
// the last group is read whole (the caller's row extends at least 7 values
// past len) and its lanes from len on are not counted.
inline int CountBelow(const std::uint16_t* p, unsigned len, unsigned value)
{
    if (value == 0)
        return 0;
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    const __m128i limit = _mm_set1_epi16(short(value ^ 0x8000u));
    __m128i acc = _mm_setzero_si128();
    unsigned j = 0;
    for (; j + 8 <= len; j += 8) {
        const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j)), bias);
        acc = _mm_sub_epi16(acc, _mm_cmplt_epi16(x, limit));
    }
    if (j < len) {
        alignas(16) static const std::uint16_t first[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                            0xFFFF, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0};
        const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 8 - (len - j)));
        const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j)), bias);
        acc = _mm_sub_epi16(acc, _mm_and_si128(_mm_cmplt_epi16(x, limit), keep));
    }
    // eight lane sums of at most 32 each
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 4));
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 2));
    return _mm_cvtsi128_si32(acc) & 0xFFFF;
}

template <unsigned S, unsigned G, unsigned Bins = 256>
struct StripRec : StripCounts<S, G, Bins> {
    alignas(16) std::uint16_t below[S / (G / 2)][G / 2];
    std::uint16_t cursor[S / (G / 2)];
};

// The sum of the sixteen counts at p (which never exceeds a window's
// pixels) in every lane.
inline __m128i SplatSum16(const std::uint16_t* p)
{
    __m128i x = _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(p)),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(p) + 1));
    x = _mm_add_epi16(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi16(x, _mm_shuffle_epi32(x, 0xB1));
    return _mm_add_epi16(x, _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1));
}

// The first level of a strip with the blocks' cursors: Bins bins over pixels
// of type T (bytes, or 16-bit values binned by their high bits). Without
// ownCentre the level keeps no centre counts: a bin's are summed, when the
// cursors read it, from the centre counts of the finer level given (sixteen
// values a bin), which saves an update per centre pixel and row.
template <unsigned S, unsigned G, class T, unsigned Bins = 256, bool ownCentre = true>
class Strip {
public:
    using Rec = StripRec<S, G, Bins>;
    static constexpr unsigned B = Rec::B, NB = Rec::NB, NG = Rec::NG;
    // a pixel's bin is its value shifted right by kShift
    static constexpr unsigned kShift = sizeof(T) == 1 ? 0 : unsigned(__builtin_ctz(65536u / Bins));
    static_assert(ownCentre || kShift == 4, "a bin's finer centre counts are read as two vectors of eight");
    static unsigned TopBin(T v) { return unsigned(v) >> kShift; }

    Strip(Rec* r, unsigned n, const std::uint16_t* finerCentre = nullptr)
        : rec(r)
        , n(n)
        , finer(finerCentre)
    {
    }

    // Adds (plus) or removes one source row of n + S - 1 pixels, in this
    // level and in the further levels given.
    template <bool plus, class... L>
    void Row(const T* a, L... more)
    {
        StripRow<plus, S, G>(
            a, n, MakeLevel<ownCentre>(static_cast<StripCounts<S, G, Bins>&>(*rec), [](T v) { return TopBin(v); }),
            more...);
    }

    // Updates the counts below each block's cursor for one row change.
    void Delta(const T* e, const T* l)
    {
        for (unsigned k = 0; k < NB; ++k) {
            const unsigned t = rec->cursor[k];
            const unsigned c0 = k * B;
            int d = CountBelow(e + c0, n, t << kShift) - CountBelow(l + c0, n, t << kShift);
            std::uint16_t* b = rec->below[k];
            if constexpr (sizeof(T) == 2) {
                DeltaLanes(e + c0, l + c0, t << kShift, d, b);
                continue;
            }
            for (unsigned i = 0; i < B; ++i) {
                b[i] = std::uint16_t(b[i] + d);
                if (i + 1 == B)
                    break;
                const unsigned c = c0 + i;
                d += int(TopBin(e[c + n]) < t) - int(TopBin(l[c + n]) < t) - int(TopBin(e[c]) < t) +
                     int(TopBin(l[c]) < t);
            }
        }
    }

    const std::uint16_t* Shared(unsigned k) const { return rec->Shared(k); }

    // Delta's lanes for 16-bit pixels, eight at a time: lane i's count
    // changes by d (that of lane 0) plus, for each lane j in 1..i, the
    // pixels below `value` that column j - 1 leaves or column j - 1 + n
    // gains over the lane before.
    void DeltaLanes(const T* e, const T* l, unsigned value, int d, std::uint16_t* b) const
    {
        const __m128i bias = _mm_set1_epi16(short(0x8000));
        const __m128i limit = _mm_set1_epi16(short(value ^ 0x8000u));
        auto below = [&](const T* p) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            return _mm_cmplt_epi16(_mm_xor_si128(x, bias), limit); // all ones where below
        };
        __m128i carry = _mm_set1_epi16(short(d));
        for (unsigned q = 0; q < B; q += 8) {
            // the columns j - 1 of lanes q .. q + 7; for q = 0 read from
            // column 0 and moved up one lane (lane 0 has none)
            const __m128i gain = _mm_sub_epi16(below(l + n - 1 + q), below(e + n - 1 + q));
            __m128i lose;
            if (q == 0)
                lose = _mm_slli_si128(_mm_sub_epi16(below(e), below(l)), 2);
            else
                lose = _mm_sub_epi16(below(e + q - 1), below(l + q - 1));
            __m128i y = _mm_add_epi16(gain, lose);
            if (q == 0)
                y = _mm_slli_si128(_mm_srli_si128(y, 2), 2);
            y = _mm_add_epi16(y, _mm_slli_si128(y, 2));
            y = _mm_add_epi16(y, _mm_slli_si128(y, 4));
            y = _mm_add_epi16(_mm_add_epi16(y, _mm_slli_si128(y, 8)), carry);
            __m128i* at = reinterpret_cast<__m128i*>(b + q);
            _mm_store_si128(at, _mm_add_epi16(_mm_load_si128(at), y));
            carry = _mm_shufflehi_epi16(_mm_unpackhi_epi64(y, y), 0xFF);
            carry = _mm_shuffle_epi32(carry, 0xFF);
        }
    }

    // Moves block k's cursor and writes its B answers of rank r (bins); with
    // `belowOut`, also each lane's count of window pixels below its answer.
    template <bool withBelow, class O>
    void ReadBlock(unsigned k, unsigned r, O* out, std::uint16_t* belowOut)
    {
        using L = Lanes<B>;
        const std::uint16_t* c = rec->centre;
        const std::uint16_t* d = Shared(k);
        std::uint16_t(*e)[B] = rec->edges[k];
        auto counts = [&](unsigned v) {
            if constexpr (ownCentre) {
                return L::Splat(std::uint16_t(c[v] + (d ? d[v] : 0))) + L::Load(e[v]);
            } else {
                L l = L::Load(e[v]);
                const __m128i centre = SplatSum16(finer + v * 16);
                const __m128i shared = d ? _mm_set1_epi16(short(d[v])) : _mm_setzero_si128();
                for (unsigned i = 0; i < L::NV; ++i)
                    l.v[i] = _mm_add_epi16(_mm_add_epi16(l.v[i], centre), shared);
                return l;
            }
        };
        unsigned t = rec->cursor[k];
        L b = L::Load(rec->below[k]);
        if (!b.Above(r).Any()) {
            // walk up while no lane's answer lies at t
            while (t < Bins - 1) {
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
        rec->cursor[k] = std::uint16_t(t);
        b.Store(rec->below[k]);
        // each lane's answer: t plus the values whose running count stays <= r
        L res = L::Splat(0);
        L cum = b;
        L under = b;
        for (unsigned v = t; v < Bins - 1; ++v) {
            const L cnt = counts(v);
            cum = cum + cnt;
            const L above = cum.Above(r);
            if (above.All())
                break;
            res = res + above + L::Splat(1); // +1 where not above (above is all ones)
            if constexpr (withBelow)
                under = under + cnt.Outside(above);
        }
        alignas(16) std::uint16_t lanes[B];
        res.Store(lanes);
        for (unsigned i = 0; i < B; ++i)
            out[i] = O(t + lanes[i]);
        if constexpr (withBelow)
            under.Store(belowOut);
    }

    Rec* rec;
    unsigned n;
    const std::uint16_t* finer;
};

// Walks an image of width W in strips of S columns, the last one moved left to
// end at W, and calls strip(x0, m) for each: x0 its first column, m the rows
// of source a window needs before its first answer (the source, srcWidth
// wide, may end before the strip's full window does). W is at least S.
template <unsigned S, class Visit>
void ForEachStrip(unsigned W, unsigned srcWidth, unsigned R, Visit&& strip)
{
    unsigned x0 = 0;
    do {
        unsigned x1 = x0 + S;
        if (x1 > W) {
            x0 = W - S;
            x1 = W;
        }
        strip(x0, (srcWidth - x0 >= S + 2 * R ? S + 2 * R : srcWidth - x0) - (S - 1));
        x0 = x1;
    } while (x0 < W);
}

} // namespace strip
} // namespace CMedian
