#include "Rira/Kernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {
std::atomic<unsigned> gThreads{1};
std::atomic<unsigned> gTileW{0};
std::atomic<unsigned> gTileH{0};

struct Tile {
    unsigned x, y, w, h;
};
} // namespace

void CKernel::SetThreads(unsigned n)
{
    gThreads = n ? n : 1;
}

unsigned CKernel::Threads()
{
    return gThreads;
}

void CKernel::SetTileLimit(unsigned w, unsigned h)
{
    gTileW = w;
    gTileH = h;
}

CKernel::CKernel(CMemEnv* e)
    : env(e)
{
}

CKernel::~CKernel()
{
    delete data;
    data = nullptr;
    state = 0;
}

int CKernel::Process_(CGrNavigator&, CGrNavigator&, unsigned, CGrNavigator*)
{
    return 0;
}

int CKernel::AllocData(unsigned)
{
    return 0;
}

CMedian::TileSize CKernel::IdealTSize() const
{
    return {352, 352};
}

int CKernel::AllocSlots(unsigned n, std::size_t bytes)
{
    bytes = (bytes + 15) / 16 * 16;
    if (data && slotBytes == bytes && slotCount >= n)
        return 0;
    delete data;
    data = nullptr;
    slotBytes = bytes;
    slotCount = 0;
    if (n == 0)
        return 0;
    std::size_t total = 0;
    if (__builtin_mul_overflow(bytes, std::size_t(n), &total))
        return kRiraNoMemory;
    data = new CMemBlock(env, total, 1, 16);
    if (!data)
        return kRiraNoMemory;
    if (!data->Valid()) {
        delete data;
        data = nullptr;
        return kRiraNoMemory;
    }
    slotCount = n;
    return 0;
}

void* CKernel::SlotBase(unsigned slot) const
{
    return static_cast<unsigned char*>(data->Base()) + std::size_t(slot) * slotBytes;
}

int CKernel::Process(CGrNavigator& src, CGrNavigator& dst, CGrNavigator* mask)
{
    if (dst.width == 0 || dst.height == 0)
        return 0;
    if (widthStep && dst.width < widthStep)
        return ProcessNarrow(src, dst, mask);
    return ProcessTiles(src, dst, mask);
}

// A destination narrower than the kernel's strip: the source (and mask and
// destination) are widened to one strip by repeating their last column, the
// kernel runs on the widened copy, and the real columns are copied back. Each
// output column depends only on the source columns of its own window, so the
// real columns come out exactly as a wide enough kernel would give them.
int CKernel::ProcessNarrow(CGrNavigator& src, CGrNavigator& dst, CGrNavigator* mask)
{
    const unsigned extra = widthStep - dst.width;
    auto widen = [&](const CGrNavigator& v, CGrNavigator& out) {
        for (unsigned y = 0; y < v.height; ++y) {
            std::memcpy(out.Row(y), v.Row(y), std::size_t(v.width) * std::size_t(v.pixelBytes));
            for (unsigned x = v.width; x < out.width; ++x)
                std::memcpy(out.Pixel(x, y), v.Pixel(v.width - 1, y), std::size_t(v.pixelBytes));
        }
    };
    CGrNavigator s2(env, src.width + extra, src.height, src.pixelBytes, 1, 0, 16);
    CGrNavigator d2(env, widthStep, dst.height, dst.pixelBytes, 1, 0, 16);
    if (!s2.valid || !d2.valid)
        return kRiraNoMemory;
    widen(src, s2);
    widen(dst, d2);
    int code = 0;
    if (mask) {
        CGrNavigator m2(env, widthStep, mask->height, mask->pixelBytes, 1, 0, 16);
        if (!m2.valid)
            return kRiraNoMemory;
        widen(*mask, m2);
        code = ProcessTiles(s2, d2, &m2);
    } else {
        code = ProcessTiles(s2, d2, nullptr);
    }
    if (code == 0) {
        for (unsigned y = 0; y < dst.height; ++y)
            std::memcpy(dst.Row(y), d2.Row(y), std::size_t(dst.width) * std::size_t(dst.pixelBytes));
    }
    return code;
}

int CKernel::ProcessTiles(CGrNavigator& src, CGrNavigator& dst, CGrNavigator* mask)
{
    // the tile list lives in ordinary memory: its failure is reported as 7
    try {
        return RunTiles(src, dst, mask);
    } catch (...) {
        return kRiraNoMemory;
    }
}

int CKernel::RunTiles(CGrNavigator& src, CGrNavigator& dst, CGrNavigator* mask)
{
    if (src.width < dst.width || src.height < dst.height)
        return kRiraBadParms;
    const unsigned mx = (src.width - dst.width) / 2;
    const unsigned my = (src.height - dst.height) / 2;
    CMedian::TileSize ts = IdealTSize();
    unsigned tw = ts.width, th = ts.height;
    if (gTileW && gTileW < tw)
        tw = gTileW;
    if (gTileH && gTileH < th)
        th = gTileH;
    if (widthStep && tw < widthStep)
        tw = widthStep;
    if (tw == 0)
        tw = 1;
    if (th == 0)
        th = 1;

    // Tiles in rows that never overlap, so that concurrent tiles never write
    // the same pixels. A remainder narrower than the strip width is shared
    // with the tile before it: both become half of the two (when each half is
    // still a full strip) or they merge into one wider tile.
    std::vector<Tile> tiles;
    std::vector<std::pair<unsigned, unsigned>> cols;
    for (unsigned x = 0; x < dst.width; x += tw)
        cols.push_back({x, std::min(tw, dst.width - x)});
    if (widthStep && cols.size() >= 2 && cols.back().second < widthStep) {
        const unsigned r = cols.back().second;
        cols.pop_back();
        auto& prev = cols.back();
        const unsigned total = prev.second + r;
        if (total >= 2 * widthStep) {
            const unsigned a = total / 2;
            cols.push_back({prev.first + a, total - a});
            cols[cols.size() - 2].second = a;
        } else {
            prev.second = total;
        }
    }
    maxTileW = 0;
    for (const auto& c : cols)
        maxTileW = std::max(maxTileW, c.second);
    maxTileH = std::min(th, dst.height);
    for (unsigned y = 0; y < dst.height; y += th) {
        const unsigned h = std::min(th, dst.height - y);
        for (const auto& c : cols)
            tiles.push_back({c.first, y, c.second, h});
    }

    unsigned threads = std::min<unsigned>(gThreads, unsigned(tiles.size()));
    if (threads == 0)
        threads = 1;
    int code = AllocData(threads);
    if (code)
        return code;
    CLock lock(data);
    if (!lock.locked)
        return kRiraNoMemory;

    std::atomic<std::size_t> next{0};
    std::atomic<int> status{0};
    auto worker = [&](unsigned slot) {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= tiles.size() || status.load() != 0)
                return;
            const Tile& t = tiles[i];
            const CiRect dr{std::int32_t(t.x), std::int32_t(t.y), std::int32_t(t.x + t.w), std::int32_t(t.y + t.h)};
            const CiRect sr{dr.left, dr.top, dr.right + std::int32_t(2 * mx), dr.bottom + std::int32_t(2 * my)};
            CGrNavigator sv(&src, &sr);
            CGrNavigator dv(&dst, &dr);
            int c = 0;
            if (mask) {
                CGrNavigator mv(mask, &dr);
                c = Process_(sv, dv, slot, &mv);
            } else {
                c = Process_(sv, dv, slot, nullptr);
            }
            if (c) {
                int expected = 0;
                status.compare_exchange_strong(expected, c);
            }
        }
    };
    if (threads == 1) {
        worker(0);
    } else {
        std::vector<std::thread> pool;
        pool.reserve(threads - 1);
        for (unsigned s = 1; s < threads; ++s) {
            try {
                pool.emplace_back(worker, s);
            } catch (...) {
                break; // fewer threads: the remaining ones take the tiles
            }
        }
        worker(0);
        for (auto& t : pool)
            t.join();
    }
    return status.load();
}
