// Layout of the photo grid at 10,000 and 100,000 cells (1280 x 800, 120-point
// thumbnails, event headers every 24 photos): the time per cell of each,
// against the same run's time per cell at 10,000 (the baseline). A ratio
// near 1 means the layout grows linearly with the album.
#include "Browser/grid/PhotoViewer.h"
#include "bench/BenchTiming.h"

#include "platform/AppKit/NSScrollView.h"

#include <cstdio>

namespace {

struct Grid {
    Ref<NSScrollView> scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1280, 800));
    Ref<PhotoViewer> grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 1280, 800));
    explicit Grid(uint32_t photos) {
        scroll->setDocumentView(grid);
        grid->mgViewState |= kPVAlignToGrid | kPVShowRolls;
        grid->mThumbWidth = grid->mThumbHeight = 120;
        for (uint32_t i = 0; i < photos; ++i) {
            if (i % 24 == 0) {
                ViewStruct header;
                header.kind = kViewStructRoll;
                header.key = i / 24 + 1;
                grid->msPhotos.push_back(header);
            }
            ViewStruct cell;
            cell.kind = kViewStructPhoto;
            cell.aspect = (i % 3) ? 1.5f : 0.75f;
            cell.inverseAspect = 1 / cell.aspect;
            cell.ordinal = i % 24 + 1;
            grid->msPhotos.push_back(cell);
        }
        grid->setCellCount(uint32_t(grid->msPhotos.size()));
    }
    ~Grid() { scroll->setDocumentView(nullptr); }
    void layout() { grid->rebuildViewChangingFrameNow(true); }
};

}  // namespace

int main() {
    Grid small(10000), large(100000);
    auto [t10k, base10k] = bench::Interleaved([&] { small.layout(); }, [&] { small.layout(); }, 5);
    auto [t100k, base100k] = bench::Interleaved([&] { large.layout(); }, [&] { small.layout(); }, 5);
    double basePerCell = base100k / small.grid->cellCount();
    struct Row {
        const char *name;
        double seconds;
        uint32_t cells;
    } rows[] = {{"layout_10k", t10k, small.grid->cellCount()}, {"layout_100k", t100k, large.grid->cellCount()}};
    for (const Row &r : rows) {
        double perCell = r.seconds / r.cells;
        std::printf("%s cells=%u ours_us_per_cell=%.4f baseline=layout_10k baseline_us_per_cell=%.4f ratio=%.3f\n", r.name,
                    r.cells, perCell * 1e6, basePerCell * 1e6, perCell / basePerCell);
    }
    (void)base10k;
    return 0;
}
