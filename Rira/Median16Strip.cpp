// 16-bit square-window median kernels over strips of S columns (see
// MedianStrip.h). Each strip keeps two levels of window counters: 4096 bins
// of the high twelve bits (with the blocks' cursors, walked as the 8-bit
// kernels walk theirs) and 65536 of the value. An answer is found on the
// first level for all lanes of a block at once, then among the 16 values of
// its bin.
#include "Rira/Median.h"
#include "Rira/MedianStrip.h"

#include <cstring>

#include <emmintrin.h>

namespace CMedian {

namespace {

constexpr unsigned kTopBins = 4096;
constexpr unsigned kSpan = 65536 / kTopBins; // values per first-level bin
static_assert(kSpan == 16, "a bin's values are read as two vectors of eight");

template <unsigned S, unsigned G>
struct Wide16Rec {
    strip::StripRec<S, G, kTopBins> top;
    strip::StripCounts<S, G, 65536> fine;
};

// Running sums of the eight 16-bit lanes of x.
inline __m128i Prefix(__m128i x)
{
    x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
    return _mm_add_epi16(x, _mm_slli_si128(x, 8));
}

// The place of rank r among 16 consecutive values whose window counts are
// lo (values 0..7) and hi (8..15): the number of values whose running count
// stays at or below r, at most 15. The running counts never exceed the
// window's pixels, so they fit 16 bits and only grow.
inline unsigned Place(__m128i lo, __m128i hi, unsigned r)
{
    lo = Prefix(lo);
    hi = _mm_add_epi16(Prefix(hi), _mm_unpackhi_epi64(_mm_shufflehi_epi16(lo, 0xFF), _mm_shufflehi_epi16(lo, 0xFF)));
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    const __m128i rb = _mm_set1_epi16(short(r ^ 0x8000u));
    const unsigned above = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi16(_mm_xor_si128(lo, bias), rb))) |
                           unsigned(_mm_movemask_epi8(_mm_cmpgt_epi16(_mm_xor_si128(hi, bias), rb))) << 16;
    const unsigned le = above ? unsigned(__builtin_ctz(above)) / 2 : kSpan;
    return le < kSpan - 1 ? le : kSpan - 1;
}

// Lane i of the eight edge rows from J, each inserted straight from memory.
template <unsigned B, unsigned J>
inline __m128i LaneOfRows(const std::uint16_t (*ef)[B], unsigned i)
{
    __m128i v = _mm_cvtsi32_si128(ef[J][i]);
    v = _mm_insert_epi16(v, ef[J + 1][i], 1);
    v = _mm_insert_epi16(v, ef[J + 2][i], 2);
    v = _mm_insert_epi16(v, ef[J + 3][i], 3);
    v = _mm_insert_epi16(v, ef[J + 4][i], 4);
    v = _mm_insert_epi16(v, ef[J + 5][i], 5);
    v = _mm_insert_epi16(v, ef[J + 6][i], 6);
    return _mm_insert_epi16(v, ef[J + 7][i], 7);
}

// Each lane's value of rank left[lane] among the kSpan values from
// first[lane] in block k's windows, written over first.
template <unsigned B, class Counts>
void PickLanes(const Counts& c, unsigned k, std::uint16_t* first, const std::uint16_t* left)
{
    const std::uint16_t* d = c.Shared(k);
    const std::uint16_t(*e)[B] = c.edges[k];
    for (unsigned i = 0; i < B; ++i) {
        const unsigned f = first[i];
        const std::uint16_t* cf = c.centre + f;
        __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(cf));
        __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(cf + 8));
        if (d) {
            lo = _mm_add_epi16(lo, _mm_load_si128(reinterpret_cast<const __m128i*>(d + f)));
            hi = _mm_add_epi16(hi, _mm_load_si128(reinterpret_cast<const __m128i*>(d + f + 8)));
        }
        const std::uint16_t(*ef)[B] = e + f;
        lo = _mm_add_epi16(lo, LaneOfRows<B, 0>(ef, i));
        hi = _mm_add_epi16(hi, LaneOfRows<B, 8>(ef, i));
        first[i] = std::uint16_t(f + Place(lo, hi, left[i]));
    }
}

// The first level's centre counts are kept (ownCentre) or, when the cursors
// read a bin, summed from the second level's sixteen. Summing costs more per
// bin walked than a count of its own, and saves an update per row for each of
// the window's 2R + 1 centre pixels and a table the rows would keep out of
// the cache (the cursors then read the very counts the lanes' picks read
// next): it pays once the windows are 65 pixels wide, or the strips 32.
inline bool OwnCentre(unsigned S, unsigned R)
{
    return S < 32 && R < 32;
}

template <unsigned S, unsigned G, bool ownCentre>
class Strip16 {
public:
    using Rec = Wide16Rec<S, G>;
    using Top = strip::Strip<S, G, std::uint16_t, kTopBins, ownCentre>;
    static constexpr unsigned B = Top::B, NB = Top::NB;

    Strip16(Rec* r, unsigned n)
        : rec(r)
        , top(&r->top, n, ownCentre ? nullptr : r->fine.centre)
        , n(n)
    {
    }

    template <bool plus>
    void Row(const std::uint16_t* a)
    {
        top.template Row<plus>(a, strip::MakeLevel(rec->fine, [](std::uint16_t v) { return unsigned(v); }));
    }

    void Delta(const std::uint16_t* e, const std::uint16_t* l) { top.Delta(e, l); }

    // The S answers of rank r.
    void Read(unsigned r, std::uint16_t* out)
    {
        std::uint16_t bins[B];
        alignas(16) std::uint16_t below[B], first[B], left[B];
        for (unsigned k = 0; k < NB; ++k) {
            top.template ReadBlock<true>(k, r, bins, below);
            for (unsigned i = 0; i < B; ++i) {
                first[i] = std::uint16_t(bins[i] * kSpan);
                left[i] = std::uint16_t(r - below[i]);
            }
            PickLanes<B>(rec->fine, k, first, left);
            std::memcpy(out + k * B, first, sizeof first);
        }
    }

    Rec* rec;
    Top top;
    unsigned n;
};

// Rows entering a strip's windows are fetched this many rows ahead: the
// strip reads a short piece of each row, which the processor does not see
// coming, and the row is otherwise first read when it joins the counters.
constexpr unsigned kAhead = 4;

inline void Prefetch(const std::uint16_t* row, unsigned n)
{
    const char* p = reinterpret_cast<const char*>(row);
    for (unsigned b = 0; b < n * 2; b += 64)
        _mm_prefetch(p + b, _MM_HINT_T0);
    _mm_prefetch(p + n * 2 - 1, _MM_HINT_T0);
}

template <unsigned S, unsigned G, bool ownCentre>
void MedianStrips16(const CxParms& x, const CGrNavigator& src, const CGrNavigator& dst, void* record)
{
    using Rec = Wide16Rec<S, G>;
    const unsigned W = dst.width, H = dst.height;
    if (W < S)
        return;
    Rec* rec = static_cast<Rec*>(record);
    std::uint16_t out[S];
    strip::ForEachStrip<S>(W, src.width, x.radius, [&](unsigned x0, unsigned m) {
        // the counters are left empty by the strip before
        std::memset(rec->top.below, 0, sizeof rec->top.below);
        std::memset(rec->top.cursor, 0, sizeof rec->top.cursor);
        Strip16<S, G, ownCentre> st(rec, m);
        auto srow = [&](unsigned y) {
            return reinterpret_cast<const std::uint16_t*>(src.Row(y) + std::ptrdiff_t(x0) * src.pixelBytes);
        };
        for (unsigned y = 0; y < m; ++y)
            st.template Row<true>(srow(y));
        for (unsigned y = 0;; ++y) {
            st.Read(x.rank, out);
            unsigned char* d = dst.Row(y) + std::ptrdiff_t(x0) * dst.pixelBytes;
            for (unsigned c = 0; c < S; ++c)
                std::memcpy(d + std::ptrdiff_t(c) * dst.pixelBytes, &out[c], 2);
            if (y + 1 == H) {
                for (unsigned j = 0; j < m; ++j)
                    st.template Row<false>(srow(y + j));
                break;
            }
            if (y + m + kAhead < src.height)
                Prefetch(srow(y + m + kAhead), m + S - 1);
            st.template Row<true>(srow(y + m));
            st.template Row<false>(srow(y));
            st.Delta(srow(y + m), srow(y));
        }
    });
}

} // namespace

template <unsigned S, unsigned G>
CKernel16Strip<S, G>::CKernel16Strip(const CxParms* p)
    : CMedKernel(p)
{
    widthStep = S;
}

template <unsigned S, unsigned G>
int CKernel16Strip<S, G>::AllocData(unsigned n)
{
    return AllocSlots(n, sizeof(Wide16Rec<S, G>));
}

template <unsigned S, unsigned G>
TileSize CKernel16Strip<S, G>::IdealTSize() const
{
    return parms->IdealTSize(8);
}

template <unsigned S, unsigned G>
int CKernel16Strip<S, G>::Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator*)
{
    if (src.pixelBytes != 2)
        return 0;
    if (OwnCentre(S, parms->radius))
        MedianStrips16<S, G, true>(*parms, src, dst, SlotBase(slot));
    else
        MedianStrips16<S, G, false>(*parms, src, dst, SlotBase(slot));
    return 0;
}

template class CKernel16Strip<16, 16>;
template class CKernel16Strip<32, 32>;
template class CKernel16Strip<48, 16>;
template class CKernel16Strip<96, 32>;

} // namespace CMedian
