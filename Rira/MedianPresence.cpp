// Square-window median of 16-bit and float tiles on 16-bit ranks. The tile is
// sorted (equal values by position) and every pixel that can be the answer of
// some window receives a rank of its own; the pixels below the lowest and
// above the highest possible answer share rank 0 and 65535. A window then
// needs no counters: one presence byte per rank says in which of up to 128
// neighbouring columns' windows that rank lies, and each column keeps a cursor
// and the count of its window's ranks below it.
#include "Rira/Median.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace CMedian {

namespace {

constexpr unsigned kTop = 65535; // search limit: stands for the top-clamped pixels

struct PresenceRec {
    std::uint16_t cursor[128];
    std::int32_t below[128];
    std::int32_t leftBelow[128];
    std::int32_t rightBelow[128];
    alignas(16) unsigned char presence[65536 + 256]; // the tail stays zero
};

struct PresenceSlot {
    PresenceRec* rec;
    std::uint32_t* keys;
    std::uint32_t* idx;
    std::uint32_t* keys2;
    std::uint32_t* idx2;
    std::uint16_t* srcRank; // source tile ranks, rows packed
    std::uint16_t* dstRank; // answer ranks, rows packed
    std::uint32_t* rankValue;
};

std::size_t SlotBytes(std::size_t N, std::size_t D)
{
    return sizeof(PresenceRec) + 16 + 4 * N * 4 + N * 2 + D * 2 + 65536 * 4 + 64;
}

PresenceSlot Layout(void* base, std::size_t N, std::size_t D)
{
    PresenceSlot s;
    unsigned char* p = static_cast<unsigned char*>(base);
    s.rec = reinterpret_cast<PresenceRec*>(p);
    p += (sizeof(PresenceRec) + 15) / 16 * 16;
    s.keys = reinterpret_cast<std::uint32_t*>(p);
    s.idx = s.keys + N;
    s.keys2 = s.idx + N;
    s.idx2 = s.keys2 + N;
    s.rankValue = s.idx2 + N;
    s.srcRank = reinterpret_cast<std::uint16_t*>(s.rankValue + 65536);
    s.dstRank = s.srcRank + N;
    return s;
}

inline std::uint32_t FloatKey(std::uint32_t b)
{
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// The ranks s..s+15 present in the window of column x, as a 16-bit mask.
inline unsigned Present(const unsigned char* presence, unsigned s, unsigned x)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(presence + s));
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(char(int(x) - 127)));
    return unsigned(_mm_movemask_epi8(t));
}

inline unsigned Pop(unsigned m)
{
    return unsigned(__builtin_popcount(m));
}

// Position of the j-th (1-based) set bit of m.
inline unsigned SelectBit(unsigned m, unsigned j)
{
    for (unsigned i = 1; i < j; ++i)
        m &= m - 1;
    return unsigned(__builtin_ctz(m));
}

class Engine {
public:
    Engine(PresenceRec* r, unsigned n, unsigned m)
        : rec(r)
        , n(n)
        , m(m)
    {
    }

    // Row a[0 .. n + m - 2] joins the block being built (counting below t).
    void Inc(const std::uint16_t* a, unsigned t)
    {
        unsigned char* pr = rec->presence;
        for (unsigned i = 1; i < m; ++i) {
            pr[a[i - 1]] = (unsigned char)i;
            rec->leftBelow[i] += a[i - 1] < t;
            pr[a[n + i - 1]] = (unsigned char)(128 + i);
            rec->rightBelow[i] += a[n + i - 1] < t;
        }
        for (unsigned j = m - 1; j < n; ++j) {
            pr[a[j]] = 128;
            rec->rightBelow[0] += a[j] < t;
        }
    }

    void Mark(const std::uint16_t* a)
    {
        unsigned char* pr = rec->presence;
        for (unsigned i = 1; i < m; ++i) {
            pr[a[i - 1]] = (unsigned char)i;
            pr[a[n + i - 1]] = (unsigned char)(128 + i);
        }
        for (unsigned j = m - 1; j < n; ++j)
            pr[a[j]] = 128;
    }

    void Clear(const std::uint16_t* a)
    {
        for (unsigned j = 0; j < n + m - 1; ++j)
            rec->presence[a[j]] = 0;
    }

    // Counts below each column's cursor change by the entering row e and the
    // leaving row l (eight columns at a time on biased 16-bit lanes).
    void Delta(const std::uint16_t* e, const std::uint16_t* l)
    {
        const __m128i bias = _mm_set1_epi16(short(0x8000));
        unsigned x = 0;
        for (; x + 8 <= m; x += 8) {
            alignas(16) std::uint16_t tv[8];
            for (unsigned i = 0; i < 8; ++i)
                tv[i] = std::max<std::uint16_t>(rec->cursor[x + i], 1);
            const __m128i t = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(tv)), bias);
            __m128i acc = _mm_setzero_si128();
            for (unsigned j = 0; j < n; ++j) {
                const __m128i ve =
                    _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + x + j)), bias);
                const __m128i vl =
                    _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x + j)), bias);
                acc = _mm_sub_epi16(acc, _mm_cmplt_epi16(ve, t));
                acc = _mm_add_epi16(acc, _mm_cmplt_epi16(vl, t));
            }
            alignas(16) std::int16_t d[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(d), acc);
            for (unsigned i = 0; i < 8; ++i)
                rec->below[x + i] += d[i];
        }
        for (; x < m; ++x) {
            const unsigned t = std::max<unsigned>(rec->cursor[x], 1);
            int d = 0;
            for (unsigned j = x; j < x + n; ++j)
                d += int(e[j] < t) - int(l[j] < t);
            rec->below[x] += d;
        }
    }

    // The rank at position k of window x; moves the column's cursor.
    unsigned Read(unsigned x, unsigned k)
    {
        const unsigned char* pr = rec->presence;
        unsigned s = rec->cursor[x];
        long c = rec->below[x];
        const long K = long(k);
        auto select = [&](unsigned g, long below) {
            const unsigned P = Present(pr, g, x);
            const unsigned lo = P & 0xFF, hi = P >> 8;
            const long need = K + 1 - below;
            if (K < below + long(Pop(lo)))
                return g + SelectBit(lo, unsigned(need));
            return g + 8 + SelectBit(hi, unsigned(need - long(Pop(lo))));
        };
        if (c <= K) {
            for (;;) {
                unsigned g[4];
                long sum = 0;
                for (unsigned j = 0; j < 4; ++j) {
                    g[j] = Pop(Present(pr, s + 16 * j, x));
                    sum += g[j];
                }
                if (K < c + sum) {
                    long acc = c;
                    for (unsigned j = 0; j < 4; ++j) {
                        if (K < acc + long(g[j])) {
                            rec->cursor[x] = std::uint16_t(s + 16 * j);
                            rec->below[x] = std::int32_t(acc);
                            return select(s + 16 * j, acc);
                        }
                        acc += g[j];
                    }
                }
                c += sum;
                s += 64;
                if (s >= kTop) {
                    rec->cursor[x] = std::uint16_t(s - 64);
                    rec->below[x] = std::int32_t(c - sum);
                    return kTop;
                }
            }
        }
        while (s > 79) {
            s -= 64;
            unsigned g[4];
            long sum = 0;
            for (unsigned j = 0; j < 4; ++j) {
                g[j] = Pop(Present(pr, s + 16 * j, x));
                sum += g[j];
            }
            c -= sum;
            if (K >= c) {
                long acc = c;
                for (unsigned j = 0; j < 4; ++j) {
                    if (K < acc + long(g[j])) {
                        rec->cursor[x] = std::uint16_t(s + 16 * j);
                        rec->below[x] = std::int32_t(acc);
                        return select(s + 16 * j, acc);
                    }
                    acc += g[j];
                }
            }
        }
        while (c > K) {
            if (s == 0)
                return 0;
            rec->cursor[x] = std::uint16_t(s);
            rec->below[x] = std::int32_t(c);
            s -= 16;
            c -= long(Pop(Present(pr, s, x)));
            if (K >= c) {
                rec->cursor[x] = std::uint16_t(s);
                rec->below[x] = std::int32_t(c);
                return select(s, c);
            }
        }
        return select(s, c);
    }

    PresenceRec* rec;
    unsigned n, m;
};

// One block of m destination columns over the whole tile height.
void Block(const std::uint16_t* src, std::size_t srcPitch, std::uint16_t* dst, std::size_t dstPitch, unsigned m,
           unsigned H, unsigned R, unsigned k, PresenceRec* rec)
{
    std::memset(rec, 0, sizeof(PresenceRec));
    const unsigned n = 2 * R + 1;
    unsigned t0 = src[std::size_t(R) * srcPitch + m / 2 + R] & ~15u;
    if (t0 == 0)
        t0 = 16;
    for (unsigned x = 0; x < m; ++x)
        rec->cursor[x] = std::uint16_t(t0);
    Engine eng(rec, n, m);
    for (unsigned y = 0; y < n; ++y)
        eng.Inc(src + std::size_t(y) * srcPitch, t0);
    rec->presence[0] = rec->presence[65535] = 0;
    long c = rec->rightBelow[0];
    for (unsigned i = 1; i < m; ++i)
        c += rec->leftBelow[i];
    for (unsigned x = 0; x < m; ++x) {
        rec->below[x] = std::int32_t(c);
        if (x + 1 < m)
            c += rec->rightBelow[x + 1] - rec->leftBelow[x + 1];
    }
    for (unsigned y = 0; y < H; ++y) {
        std::uint16_t* d = dst + std::size_t(y) * dstPitch;
        for (unsigned x = 0; x < m; ++x)
            d[x] = std::uint16_t(eng.Read(x, k));
        if (y + 1 == H)
            break;
        const std::uint16_t* e = src + std::size_t(y + n) * srcPitch;
        const std::uint16_t* l = src + std::size_t(y) * srcPitch;
        eng.Delta(e, l);
        eng.Mark(e);
        eng.Clear(l);
        rec->presence[0] = rec->presence[65535] = 0;
    }
}

} // namespace

CPresenceKernel::CPresenceKernel(const CxParms* p, unsigned ws)
    : CMedKernel(p)
{
    widthStep = ws;
}

TileSize CPresenceKernel::IdealTSize() const
{
    return parms->IdealTSize(16);
}

int CPresenceKernel::AllocData(unsigned n)
{
    const std::size_t R = parms->radius;
    const std::size_t w = std::size_t(maxTileW) + 2 * R, h = std::size_t(maxTileH) + 2 * R;
    return AllocSlots(n, SlotBytes(w * h, std::size_t(maxTileW) * maxTileH));
}

int CPresenceKernel::Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator*)
{
    const bool is16 = src.pixelBytes == 2;
    if (!is16 && src.pixelBytes != 4)
        return 0;
    const CxParms& x = *parms;
    const unsigned Sw = src.width, Sh = src.height, W = dst.width, H = dst.height;
    const std::size_t N = std::size_t(Sw) * Sh;
    PresenceSlot s = Layout(SlotBase(slot), N, std::size_t(W) * H);
    const unsigned k = x.rank;

    // stable sort of the tile's positions by key (LSD radix, 8-bit digits)
    std::size_t i = 0;
    for (unsigned y = 0; y < Sh; ++y)
        for (unsigned xx = 0; xx < Sw; ++xx, ++i) {
            std::uint32_t b = 0;
            if (is16) {
                std::uint16_t v;
                std::memcpy(&v, src.Pixel(xx, y), 2);
                b = v;
            } else {
                std::memcpy(&b, src.Pixel(xx, y), 4);
            }
            s.keys[i] = is16 ? b : FloatKey(b);
            s.idx[i] = std::uint32_t(i);
        }
    for (unsigned pass = 0; pass < (is16 ? 2u : 4u); ++pass) {
        const unsigned shift = 8 * pass;
        std::size_t count[257] = {};
        for (std::size_t j = 0; j < N; ++j)
            ++count[((s.keys[j] >> shift) & 0xFF) + 1];
        for (unsigned d = 0; d < 256; ++d)
            count[d + 1] += count[d];
        for (std::size_t j = 0; j < N; ++j) {
            const std::size_t pos = count[(s.keys[j] >> shift) & 0xFF]++;
            s.keys2[pos] = s.keys[j];
            s.idx2[pos] = s.idx[j];
        }
        std::swap(s.keys, s.keys2);
        std::swap(s.idx, s.idx2);
    }
    // ranks counted from the sought position k: 0 below it, 65535 from k + 65535
    for (std::size_t j = 0; j < N; ++j) {
        const std::uint32_t p = s.idx[j];
        const std::size_t r = j < k ? 0 : std::min<std::size_t>(j - k, kTop);
        s.srcRank[p] = std::uint16_t(r);
        if (j >= k && j - k <= kTop) {
            const unsigned px = p % Sw, py = p / Sw;
            std::uint32_t b = 0;
            std::memcpy(&b, src.Pixel(px, py), is16 ? 2 : 4);
            s.rankValue[j - k] = b;
        }
    }

    // blocks of at most 128 columns (a presence byte holds a column number)
    unsigned m0 = std::min(128u, (2 * x.radius) / 16 * 16);
    if (m0 == 0)
        m0 = std::min(128u, 2 * x.radius);
    const unsigned m = std::min(m0, W);
    unsigned x0 = 0;
    do {
        if (x0 + m > W)
            x0 = W - m;
        Block(s.srcRank + x0, Sw, s.dstRank + x0, W, m, H, x.radius, k, s.rec);
        x0 += m;
    } while (x0 < W);

    for (unsigned y = 0; y < H; ++y)
        for (unsigned xx = 0; xx < W; ++xx) {
            const std::uint32_t b = s.rankValue[s.dstRank[std::size_t(y) * W + xx]];
            if (is16) {
                const std::uint16_t v = std::uint16_t(b);
                std::memcpy(dst.Pixel(xx, y), &v, 2);
            } else {
                std::memcpy(dst.Pixel(xx, y), &b, 4);
            }
        }
    return 0;
}

} // namespace CMedian
