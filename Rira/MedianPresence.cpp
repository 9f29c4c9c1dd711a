// Square-window median of 16-bit and float tiles on 16-bit ranks. The tile is
// sorted (equal values by position) and every pixel that can be the answer of
// some window receives a rank of its own; the pixels below the lowest and
// above the highest possible answer share rank 0 and 65535. A window then
// needs no counters: one presence byte per rank says in which of up to 128
// neighbouring columns' windows that rank lies, and each column keeps a cursor
// and the count of its window's ranks below it.
#include "Rira/Median.h"
#include "Rira/MedianWalk.h"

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

// Slot: the engine record, the transform buffers, the two rank images.
struct PresenceSlot {
    PresenceRec* rec;
    Bufs16x128* b16;
    Bufs32x128* b32;
    std::uint16_t* srcRank; // source tile ranks, rows packed
    std::uint16_t* dstRank; // answer ranks, rows packed
};

std::size_t Round16(std::size_t n)
{
    return (n + 15) / 16 * 16;
}

std::size_t SlotBytes(std::size_t N, std::size_t D)
{
    return Round16(sizeof(PresenceRec)) + Round16(sizeof(Bufs16x128)) + Round16((N / 256 + 2) * 4) +
           Round16(sizeof(Bufs32x128)) + Round16(4 * N * 4) + Round16(N * 2) + Round16(D * 2);
}

PresenceSlot Layout(void* base, std::size_t N, std::size_t D)
{
    PresenceSlot s;
    unsigned char* p = static_cast<unsigned char*>(base);
    s.rec = reinterpret_cast<PresenceRec*>(p);
    p += Round16(sizeof(PresenceRec));
    s.b16 = reinterpret_cast<Bufs16x128*>(p);
    p += Round16(sizeof(Bufs16x128));
    s.b16->overflow = reinterpret_cast<std::uint32_t*>(p);
    p += Round16((N / 256 + 2) * 4);
    s.b32 = reinterpret_cast<Bufs32x128*>(p);
    p += Round16(sizeof(Bufs32x128));
    s.b32->keys = reinterpret_cast<std::uint32_t*>(p);
    s.b32->idx = s.b32->keys + N;
    s.b32->keys2 = s.b32->idx + N;
    s.b32->idx2 = s.b32->keys2 + N;
    p += Round16(4 * N * 4);
    s.srcRank = reinterpret_cast<std::uint16_t*>(p);
    p += Round16(N * 2);
    s.dstRank = reinterpret_cast<std::uint16_t*>(p);
    (void)D;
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
    return unsigned(popct.t[0][m & 0xFF]) + popct.t[0][(m >> 8) & 0xFF];
}

// Position of the j-th (1-based) set bit of the byte m.
inline unsigned SelectBit(unsigned m, unsigned j)
{
    return popct.t[j][m & 0xFF];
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
    unsigned Read(unsigned x, unsigned k, unsigned L)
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
        // Counts of the four groups of 16 ranks from s; answers their sum.
        auto count4 = [&](unsigned (&g)[4]) {
            long sum = 0;
            for (unsigned j = 0; j < 4; ++j) {
                g[j] = Pop(Present(pr, s + 16 * j, x));
                sum += g[j];
            }
            return sum;
        };
        // The group among the four from s (with `acc` ranks below them) that
        // holds rank K: the cursor moves there and `out` is set to the rank.
        auto find4 = [&](const unsigned (&g)[4], long acc, unsigned& out) {
            for (unsigned j = 0; j < 4; ++j) {
                if (K < acc + long(g[j])) {
                    rec->cursor[x] = std::uint16_t(s + 16 * j);
                    rec->below[x] = std::int32_t(acc);
                    out = select(s + 16 * j, acc);
                    return true;
                }
                acc += g[j];
            }
            return false;
        };
        unsigned answer = 0;
        if (c <= K) {
            for (;;) {
                unsigned g[4];
                const long sum = count4(g);
                if (K < c + sum && find4(g, c, answer))
                    return answer;
                c += sum;
                s += 64;
                if (s >= L) {
                    rec->cursor[x] = std::uint16_t(s - 64);
                    rec->below[x] = std::int32_t(c - sum);
                    return L;
                }
            }
        }
        while (s > 79) {
            s -= 64;
            unsigned g[4];
            c -= count4(g);
            if (K >= c && find4(g, c, answer))
                return answer;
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
           unsigned H, unsigned R, unsigned k, unsigned L, PresenceRec* rec)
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
            d[x] = std::uint16_t(eng.Read(x, k, L));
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
    View16 srcRanks(s.srcRank, std::ptrdiff_t(Sw) * 2, 2, Sw, Sh);
    View16 dstRanks(s.dstRank, std::ptrdiff_t(W) * 2, 2, W, H);
    unsigned L = kTop;
    if (is16) {
        const View16 sv(src);
        const int v = Median16x128FlattenHist_(x, sv, srcRanks, s.b16);
        if (v >= 0) {
            // every window of the tile has the same answer
            const std::uint16_t u = std::uint16_t(v);
            for (unsigned y = 0; y < H; ++y)
                for (unsigned xx = 0; xx < W; ++xx)
                    std::memcpy(dst.Pixel(xx, y), &u, 2);
            return 0;
        }
        L = s.b16->topRank;
    } else {
        const View32 sv(src);
        OrdinalTransform(sv, srcRanks, s.b32, k);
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
        Block(s.srcRank + x0, Sw, s.dstRank + x0, W, m, H, x.radius, k, L, s.rec);
        x0 += m;
    } while (x0 < W);

    if (is16) {
        View16 dv(dst);
        Median16RestoreHist_(dstRanks, dv, s.b16->rankValue);
    } else {
        View32 dv(dst);
        OrdinalTransform(dstRanks, dv, s.b32->rankValue);
    }
    return 0;
}

// ------------------------------------------------------------ rank transforms

namespace {

// Tiles too large for the packed entries: keys and positions in arrays of their own.
// The rank of the j-th value in sorted order once the F lowest are folded
// into rank 0; the value of each kept rank is recorded, ranks past the
// table's last all read as its last.
std::uint16_t SortedRank(std::size_t j, unsigned F, Bufs32x128* b, const void* value)
{
    if (j < F) return 0;
    if (j - F >= 65536) return 65535;
    std::memcpy(&b->rankValue[j - F], value, 4);
    return std::uint16_t(j - F);
}

void OrdinalTransformWide(const View32& src, const View16& rank, Bufs32x128* b, unsigned F)
{
    const unsigned W = rank.width, H = rank.height;
    const std::size_t N = std::size_t(W) * H;
    std::uint32_t* keys = b->keys;
    std::uint32_t* idx = b->idx;
    std::uint32_t* keys2 = b->keys2;
    std::uint32_t* idx2 = b->idx2;
    std::size_t i = 0;
    for (unsigned y = 0; y < H; ++y)
        for (unsigned xx = 0; xx < W; ++xx, ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, src.Pixel(xx, y), 4);
            keys[i] = FloatKey(bits);
            idx[i] = std::uint32_t(i);
        }
    // stable least-significant-digit radix sort: 11, 11 and 10 bits
    const unsigned shifts[3] = {0, 11, 22};
    const unsigned widths[3] = {11, 11, 10};
    for (unsigned pass = 0; pass < 3; ++pass) {
        const unsigned sh = shifts[pass], mask = (1u << widths[pass]) - 1;
        std::uint32_t count[2049] = {};
        for (std::size_t j = 0; j < N; ++j)
            ++count[((keys[j] >> sh) & mask) + 1];
        for (unsigned d = 0; d < mask + 1; ++d)
            count[d + 1] += count[d];
        for (std::size_t j = 0; j < N; ++j) {
            const std::uint32_t pos = count[(keys[j] >> sh) & mask]++;
            keys2[pos] = keys[j];
            idx2[pos] = idx[j];
        }
        std::swap(keys, keys2);
        std::swap(idx, idx2);
    }
    for (std::size_t j = 0; j < N; ++j) {
        const std::uint32_t p = idx[j];
        const unsigned px = p % W, py = p / W;
        const std::uint16_t r = SortedRank(j, F, b, src.Pixel(px, py));
        rank.At(px, py) = r;
    }
}

} // namespace

namespace {

// Row y of a one-plane view as a pointer when its pixels are packed, so that
// the per-pixel passes need no address arithmetic; null otherwise.
template <class T>
const T* PackedRow(const CGrNavigatorT<T, 1u>& v, unsigned y)
{
    return v.pixelBytes == std::ptrdiff_t(sizeof(T)) ? v.RowT(y) : nullptr;
}

template <class T>
T PixelAt(const CGrNavigatorT<T, 1u>& v, const T* row, unsigned x, unsigned y)
{
    if (row)
        return row[x];
    T value;
    std::memcpy(&value, v.Pixel(x, y), sizeof(T));
    return value;
}

// The full count of value v: its counter plus 256 per overflow entry of v;
// `at` walks the sorted list up (down when `down`).
long FullCount(const Bufs16x128* b, unsigned v, long nOver, long& at, bool down)
{
    long c = b->valueCount[v];
    if (down) {
        while (at >= 0 && b->overflow[at] > v)
            --at;
        for (; at >= 0 && b->overflow[at] == v; --at)
            c += 256;
    } else {
        while (at < nOver && b->overflow[at] < v)
            ++at;
        for (; at < nOver && b->overflow[at] == v; ++at)
            c += 256;
    }
    return c;
}

} // namespace

int Median16x128FlattenHist_(const CxParms& x, const View16& src, const View16& rank, Bufs16x128* b)
{
    const unsigned W = rank.width, H = rank.height;
    const long S = long(x.count), k = long(x.rank);
    // every counter is cleared and values above maxValue are counted too:
    // the counters reach the tile's largest value
    std::memset(b->valueCount, 0, sizeof b->valueCount);
    unsigned M = x.maxValue;
    unsigned nOver = 0;
    for (unsigned y = 0; y < H; ++y) {
        const std::uint16_t* row = PackedRow(src, y);
        for (unsigned xx = 0; xx < W; ++xx) {
            const unsigned v = PixelAt(src, row, xx, y);
            M = std::max(M, v);
            if (++b->valueCount[v] == 0)
                b->overflow[nOver++] = v;
        }
    }
    if (nOver >= 2)
        bensort(b->overflow, nOver);
    long at = long(nOver) - 1, total = 0;
    int top = int(M);
    for (int v = int(M); v >= 0; --v) {
        total += FullCount(b, unsigned(v), long(nOver), at, true);
        b->firstRank[v] = 65535;
        top = v;
        if (total > S - k - 1)
            break;
    }
    at = 0;
    total = 0;
    int bottom = 0;
    for (int v = 0; v <= int(M); ++v) {
        total += FullCount(b, unsigned(v), long(nOver), at, false);
        b->firstRank[v] = 0;
        bottom = v;
        if (total > k)
            break;
    }
    if (top <= bottom)
        return bottom;
    b->rankValue[0] = std::uint16_t(bottom);
    unsigned r = 1;
    for (int v = bottom + 1; v < top; ++v) {
        const long c = FullCount(b, unsigned(v), long(nOver), at, false);
        b->firstRank[v] = std::uint16_t(r);
        for (long i = 0; i < c && r + i < 65536; ++i)
            b->rankValue[r + unsigned(i)] = std::uint16_t(v);
        r += unsigned(c);
    }
    b->topRank = std::uint16_t(std::min(r, 65535u));
    b->rankValue[b->topRank] = std::uint16_t(top);
    for (unsigned y = H; y-- > 0;) {
        const std::uint16_t* row = PackedRow(src, y);
        std::uint16_t* out = rank.pixelBytes == 2 ? rank.RowT(y) : nullptr;
        for (unsigned xx = 0; xx < W; ++xx) {
            const unsigned v = PixelAt(src, row, xx, y);
            const std::uint16_t q = b->firstRank[v];
            if (out)
                out[xx] = q;
            else
                rank.At(xx, y) = q;
            // clamped ranks (0 and 65535) are shared, the others handed on
            b->firstRank[v] = std::uint16_t(q + (unsigned(q) - 1u < 65534u));
        }
    }
    return -1;
}

// A stable least-significant-digit radix sort of the tile's pixels by float
// key (11, 11 and 10 bits). The pixel's place travels in the sort entry
// (top key digit, row, column), so no index array is needed; between the
// first two passes the middle digit travels on its own.
void OrdinalTransform(const View32& src, const View16& rank, Bufs32x128* b, unsigned F)
{
    const unsigned W = rank.width, H = rank.height;
    const std::size_t N = std::size_t(W) * H;
    if (W > 2048 || H > 2048)
        return OrdinalTransformWide(src, rank, b, F);
    std::uint32_t* entries = b->keys;
    std::uint32_t* scratch = b->keys2;
    std::uint16_t* middle = reinterpret_cast<std::uint16_t*>(b->idx);
    std::uint32_t low[2048] = {}, mid[2048] = {};
    auto keyAt = [&](const float* row, unsigned xx, unsigned y) {
        std::uint32_t bits;
        if (row)
            std::memcpy(&bits, row + xx, 4);
        else
            std::memcpy(&bits, src.Pixel(xx, y), 4);
        return FloatKey(bits);
    };
    for (unsigned y = 0; y < H; ++y) {
        const float* row = PackedRow(src, y);
        for (unsigned xx = 0; xx < W; ++xx)
            ++low[keyAt(row, xx, y) & 0x7FF];
    }
    auto prefix = [](std::uint32_t* c, unsigned n) {
        std::uint32_t sum = 0;
        for (unsigned d = 0; d < n; ++d) {
            const std::uint32_t here = c[d];
            c[d] = sum;
            sum += here;
        }
    };
    prefix(low, 2048);
    for (unsigned y = 0; y < H; ++y) {
        const float* row = PackedRow(src, y);
        for (unsigned xx = 0; xx < W; ++xx) {
            const std::uint32_t key = keyAt(row, xx, y);
            const std::uint32_t p = low[key & 0x7FF]++;
            const unsigned m = (key >> 11) & 0x7FF;
            ++mid[m];
            middle[p] = std::uint16_t(m);
            entries[p] = (key & 0xFFC00000u) | (y << 11) | xx;
        }
    }
    prefix(mid, 2048);
    std::uint32_t* topCount = low;
    std::memset(topCount, 0, 1024 * sizeof(std::uint32_t));
    for (std::size_t p = 0; p < N; ++p) {
        scratch[mid[middle[p]]++] = entries[p];
        ++topCount[entries[p] >> 22];
    }
    prefix(topCount, 1024);
    for (std::size_t p = 0; p < N; ++p)
        entries[topCount[scratch[p] >> 22]++] = scratch[p];
    std::uint16_t* ranks = rank.pixelBytes == 2 ? rank.RowT(0) : nullptr;
    const std::ptrdiff_t rankPitch = rank.rowBytes / 2;
    for (std::size_t j = 0; j < N; ++j) {
        const unsigned px = entries[j] & 0x7FF, py = (entries[j] >> 11) & 0x7FF;
        const std::uint16_t r = SortedRank(j, F, b, src.Pixel(px, py));
        if (ranks)
            ranks[std::ptrdiff_t(py) * rankPitch + px] = r;
        else
            rank.At(px, py) = r;
    }
}

void OrdinalTransform(const View16& rank, const View32& dst, const float* table)
{
    for (unsigned y = 0; y < dst.height; ++y)
        for (unsigned xx = 0; xx < dst.width; ++xx)
            std::memcpy(dst.Pixel(xx, y), &table[rank.At(xx, y)], 4);
}

void Median16RestoreHist_(const View16& rank, const View16& dst, const std::uint16_t* table)
{
    for (unsigned y = 0; y < dst.height; ++y)
        for (unsigned xx = 0; xx < dst.width; ++xx)
            dst.At(xx, y) = table[rank.At(xx, y)];
}

} // namespace CMedian
