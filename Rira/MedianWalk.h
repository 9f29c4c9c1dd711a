// Serpentine window walk shared by the disc and rank median kernels
// (internal). A histogram policy H provides Add(v), Remove(v), Read() (the
// value at the sought rank) and Shift(d) (the sought rank changes by d).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace CMedian {

// popct: row 0 holds the number of set bits of a byte b; row j (1..8) the
// position of the j-th lowest set bit of b, or 8 when b has fewer.
struct PopTable {
    unsigned char t[9][256];
    constexpr PopTable()
        : t()
    {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned n = 0;
            for (unsigned j = 1; j <= 8; ++j)
                t[j][b] = 8;
            for (unsigned i = 0; i < 8; ++i)
                if (b & (1u << i))
                    t[++n][b] = (unsigned char)i;
            t[0][b] = (unsigned char)n;
        }
    }
};
inline constexpr PopTable popct{};

namespace walk {

// Moves a rank cursor over n per-bin counts to the bin that holds the sought
// rank. `remaining` is the rank's distance from the first element of bin
// `cursor` (negative: below that bin); the walk stops at the last bin or 0.
inline void MoveCursor(const std::uint16_t* counts, unsigned n, unsigned& cursor, int& remaining)
{
    int r = remaining;
    unsigned b = cursor;
    if (r >= 0) {
        while (b + 1 < n && r >= int(counts[b])) {
            r -= counts[b];
            ++b;
        }
    } else {
        do {
            --b;
            r += counts[b];
        } while (r < 0 && b > 0);
    }
    cursor = b;
    remaining = r;
}

// 256-bin histogram with a rank cursor.
struct Hist8 {
    std::uint16_t* bins; // 256 counters
    unsigned cursor = 0;
    int remaining = 0;

    explicit Hist8(std::uint16_t* b, unsigned rank)
        : bins(b)
        , remaining(int(rank))
    {
        std::memset(bins, 0, 256 * sizeof(std::uint16_t));
    }
    void Add(unsigned v)
    {
        ++bins[v];
        if (v < cursor)
            --remaining;
    }
    void Remove(unsigned v)
    {
        --bins[v];
        if (v < cursor)
            ++remaining;
    }
    void Shift(int d) { remaining += d; }
    unsigned Read()
    {
        MoveCursor(bins, 256, cursor, remaining);
        return cursor;
    }
};

// Histogram of 16-bit values on three levels (256, 16 and 1 values per
// bin) with a rank cursor on the top level: Read() finds the top bin, then
// walks at most 16 middle and 16 fine bins.
struct Hist16 {
    static constexpr std::size_t kCounters = 256 + 4096 + 65536;
    std::uint16_t* top;  // 256 counters
    std::uint16_t* mid;  // 4096 counters
    std::uint16_t* fine; // 65536 counters
    unsigned cursor = 0;
    int remaining = 0;

    explicit Hist16(std::uint16_t* b, unsigned rank)
        : top(b)
        , mid(b + 256)
        , fine(b + 256 + 4096)
        , remaining(int(rank))
    {
        std::memset(b, 0, kCounters * sizeof(std::uint16_t));
    }
    void Add(unsigned v)
    {
        ++fine[v];
        ++mid[v >> 4];
        ++top[v >> 8];
        if ((v >> 8) < cursor)
            --remaining;
    }
    void Remove(unsigned v)
    {
        --fine[v];
        --mid[v >> 4];
        --top[v >> 8];
        if ((v >> 8) < cursor)
            ++remaining;
    }
    void Shift(int d) { remaining += d; }
    unsigned Read()
    {
        MoveCursor(top, 256, cursor, remaining);
        unsigned r = unsigned(remaining);
        const unsigned m = cursor * 16 + Pick16(mid + cursor * 16, r);
        return m * 16 + Pick16(fine + m * 16, r);
    }

private:
    // Index (0..15) of the bin of c[0..15] holding rank r, r reduced by the
    // counts before it; without branches on the counts.
    static unsigned Pick16(const std::uint16_t* c, unsigned& r)
    {
        const __m128i bias = _mm_set1_epi16(short(0x8000));
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8));
        a = _mm_add_epi16(a, _mm_slli_si128(a, 2));
        b = _mm_add_epi16(b, _mm_slli_si128(b, 2));
        a = _mm_add_epi16(a, _mm_slli_si128(a, 4));
        b = _mm_add_epi16(b, _mm_slli_si128(b, 4));
        a = _mm_add_epi16(a, _mm_slli_si128(a, 8));
        b = _mm_add_epi16(b, _mm_slli_si128(b, 8));
        b = _mm_add_epi16(b, _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_unpackhi_epi64(a, a), 0xFF), 0xFF));
        // lanes whose running count is at most r lie before the bin
        const __m128i t = _mm_set1_epi16(short(std::uint16_t(r) ^ 0x8000u));
        const __m128i la = _mm_cmpgt_epi16(_mm_xor_si128(a, bias), t);
        const __m128i lb = _mm_cmpgt_epi16(_mm_xor_si128(b, bias), t);
        const unsigned above = unsigned(_mm_movemask_epi8(_mm_packs_epi16(la, lb)));
        const unsigned before = ~above & 0xFFFFu;
        unsigned i = unsigned(popct.t[0][before & 0xFF]) + popct.t[0][before >> 8];
        if (i > 15)
            i = 15; // rank past the bins: the last one, as the walk stops there
        alignas(16) std::uint16_t run[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(run), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(run + 8), b);
        if (i > 0)
            r -= run[i - 1];
        return i;
    }
};

// Set of distinct ranks: one bit per rank, one count per 64 ranks.
struct HistBits {
    std::uint64_t* bits;
    std::uint16_t* counts;
    unsigned blocks;
    unsigned cursor = 0; // block index
    int remaining = 0;

    HistBits(std::uint64_t* b, std::uint16_t* c, unsigned nBlocks, unsigned rank)
        : bits(b)
        , counts(c)
        , blocks(nBlocks)
        , remaining(int(rank))
    {
        std::memset(bits, 0, nBlocks * sizeof(std::uint64_t));
        std::memset(counts, 0, nBlocks * sizeof(std::uint16_t));
    }
    void Add(std::uint32_t v)
    {
        bits[v >> 6] |= std::uint64_t(1) << (v & 63);
        ++counts[v >> 6];
        if ((v >> 6) < cursor)
            --remaining;
    }
    void Remove(std::uint32_t v)
    {
        bits[v >> 6] &= ~(std::uint64_t(1) << (v & 63));
        --counts[v >> 6];
        if ((v >> 6) < cursor)
            ++remaining;
    }
    void Shift(int d) { remaining += d; }
    std::uint32_t Read()
    {
        MoveCursor(counts, blocks, cursor, remaining);
        const unsigned b = cursor;
        int r = remaining;
        std::uint64_t w = bits[b];
        unsigned base = 0;
        while (base < 56) {
            const unsigned c = popct.t[0][w & 0xFF];
            if (unsigned(r) < c)
                break;
            r -= int(c);
            w >>= 8;
            base += 8;
        }
        return std::uint32_t(b * 64 + base + popct.t[r + 1][w & 0xFF]);
    }
};

// Source accessor: element (x, y) of a packed or strided image.
template <class T>
struct Img {
    const unsigned char* base;
    std::ptrdiff_t rowBytes;
    std::ptrdiff_t pixelBytes;
    T operator()(int x, int y) const
    {
        T v;
        std::memcpy(&v, base + std::ptrdiff_t(y) * rowBytes + std::ptrdiff_t(x) * pixelBytes, sizeof(T));
        return v;
    }
};

// Walks the W x H destination over windows of side D whose row j spans
// columns indent[j] .. D-1-indent[j]; out(x, y, value) receives each answer.
template <class H, class S, class Out>
void Support(H& h, const S& src, unsigned W, unsigned Ht, unsigned D, const unsigned char* indent, Out out)
{
    const int d = int(D);
    for (int j = 0; j < d; ++j)
        for (int i = indent[j]; i <= d - 1 - indent[j]; ++i)
            h.Add(src(i, j));
    int x = 0, y = 0, dir = 1, last = int(W) - 1;
    for (;;) {
        out(unsigned(x), unsigned(y), h.Read());
        if (x == last) {
            if (y >= int(Ht) - 1)
                return;
            for (int i = 0; i < d; ++i) {
                h.Remove(src(x + i, y + indent[i]));
                h.Add(src(x + i, y + d - indent[i]));
            }
            ++y;
            dir = -dir;
            last = int(W) - 1 - x;
        } else if (dir > 0) {
            for (int j = 0; j < d; ++j) {
                h.Remove(src(x + indent[j], y + j));
                h.Add(src(x + d - indent[j], y + j));
            }
            ++x;
        } else {
            for (int j = 0; j < d; ++j) {
                h.Add(src(x - 1 + indent[j], y + j));
                h.Remove(src(x - 1 + d - indent[j], y + j));
            }
            --x;
        }
    }
}

// Compound walk: the support of mask level m is the disc of levelRadius[m]
// whose row i has half-width rows[128 m + i] - 1 (0: outside). Every pixel
// uses its own mask level. out(x, y, value, level) receives each answer.
struct Levels {
    const unsigned char* rows;
    const unsigned char* radius;
    const std::uint16_t* rank;
    int HalfWidth(unsigned m, int dy) const
    {
        const int a = dy < 0 ? -dy : dy;
        if (a > radius[m])
            return -1;
        return int(rows[128 * m + unsigned(a)]) - 1;
    }
};

template <class H, class S>
void ChangeLevel(H& h, const S& src, const Levels& L, unsigned from, unsigned to, int cx, int cy)
{
    const int rr = L.radius[from] > L.radius[to] ? L.radius[from] : L.radius[to];
    for (int dy = -rr; dy <= rr; ++dy) {
        const int a = L.HalfWidth(from, dy), b = L.HalfWidth(to, dy);
        if (b > a) {
            for (int k = a + 1; k <= b; ++k) {
                h.Add(src(cx + k, cy + dy));
                if (k != 0)
                    h.Add(src(cx - k, cy + dy));
            }
        } else if (a > b) {
            for (int k = b + 1; k <= a; ++k) {
                h.Remove(src(cx + k, cy + dy));
                if (k != 0)
                    h.Remove(src(cx - k, cy + dy));
            }
        }
    }
    h.Shift(int(L.rank[to]) - int(L.rank[from]));
}

template <class H, class S, class M, class Out>
void Compound(H& h, const S& src, const M& mask, const Levels& L, unsigned W, unsigned Ht, unsigned R, Out out)
{
    int x = 0, y = 0, dir = 1, last = int(W) - 1;
    unsigned m = mask(0, 0);
    const int r0 = int(R);
    h.Shift(int(L.rank[m]));
    for (int dy = -int(L.radius[m]); dy <= int(L.radius[m]); ++dy) {
        const int hw = L.HalfWidth(m, dy);
        for (int k = -hw; k <= hw; ++k)
            h.Add(src(r0 + k, r0 + dy));
    }
    for (;;) {
        out(unsigned(x), unsigned(y), h.Read(), m);
        if (x == last) {
            if (y >= int(Ht) - 1)
                return;
            const int lr = L.radius[m];
            const int cx = x + r0, cy = y + r0;
            for (int dx = -lr; dx <= lr; ++dx) {
                const int hw = L.HalfWidth(m, dx);
                h.Remove(src(cx + dx, cy - hw));
                h.Add(src(cx + dx, cy + hw + 1));
            }
            ++y;
            dir = -dir;
            last = int(W) - 1 - x;
            const unsigned m2 = mask(x, y);
            if (m2 != m) {
                ChangeLevel(h, src, L, m, m2, x + r0, y + r0);
                m = m2;
            }
        } else {
            const int nx = x + dir;
            const unsigned m2 = mask(nx, y);
            const int cx = x + r0, cy = y + r0;
            if (m2 != m) {
                ChangeLevel(h, src, L, m, m2, cx, cy);
                m = m2;
            }
            const int lr = L.radius[m];
            for (int dy = -lr; dy <= lr; ++dy) {
                const int hw = L.HalfWidth(m, dy);
                if (dir > 0) {
                    h.Remove(src(cx - hw, cy + dy));
                    h.Add(src(cx + hw + 1, cy + dy));
                } else {
                    h.Add(src(cx - hw - 1, cy + dy));
                    h.Remove(src(cx + hw, cy + dy));
                }
            }
            x = nx;
        }
    }
}

} // namespace walk
} // namespace CMedian
