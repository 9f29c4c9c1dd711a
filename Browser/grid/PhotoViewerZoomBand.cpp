// PhotoViewer zoom band: the cells that would fill about four screens around
// a centre cell at another thumbnail size. Worked in signed arithmetic and
// kept to [0, n]: a size of no extent counts as one row of one column.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr uint64_t kLibraryViewMask = 0x07610603;

int64_t countIn(double length, double pitch, bool up) {
    if (!(pitch > 0) || !std::isfinite(pitch) || !(length > 0) || !std::isfinite(length)) return 1;
    double v = up ? std::ceil(length / pitch) : std::floor(length / pitch);
    v = std::clamp(v, 0.0, 1e6);
    return v < 1 ? 1 : int64_t(v);
}
}  // namespace

void PhotoViewer::zoomBandForThumbSize(float size, uint32_t centerIndex, NSRect visible, uint32_t *low,
                                       uint32_t *high) {
    const int64_t n = msCellCount;
    const int64_t c = std::min<int64_t>(centerIndex, n);
    const double hs = mThumbHSpace, vs = mThumbVSpace;
    const int64_t columns = countIn(visible.size.width - 2 * hs, size + hs, false);
    const int64_t rows = countIn(visible.size.height, size + vs, true);
    const int64_t k = int64_t(uint32_t(uint64_t(rows) * uint64_t(columns) * 8) >> 2);
    int64_t lo = c - k, hi = c + k;
    if (k > c) hi = c + 2 * k;
    if (k > n - c) lo = c - 2 * k;
    lo = std::max<int64_t>(lo, 0);

    Album *album = mCurrentAlbum.get();
    Album *represented = album ? album->representedAlbum() : nullptr;
    const bool library = represented && represented->isInGroup(kLibraryViewMask);
    const bool hiddenShown = userHiddenVisible(), importedShown = mgViewState & kPVShowImported;
    auto shows = [&](int64_t i) {
        if (i < 0 || i >= n) return true;
        const ViewStruct &cell = msPhotos[size_t(i)];
        if (cell.stackKey && !cell.stackOpen && !cell.stackKeyPhoto) return false;
        KRPhotoInfo *p = cell.photo;
        if (!p) return true;
        if (!p->isVisible()) return false;
        if (library && !p->showInLibrary()) return false;
        if (!hiddenShown && p->isUserHidden()) return false;
        if (!importedShown && p->alreadyImported()) return false;
        return true;
    };
    for (int64_t i = c; lo > 0 && i >= lo; --i)
        if (!shows(i)) --lo;
    while (lo < n && lo != 0 && msPhotos[size_t(lo)].ordinal % uint32_t(columns) != 0)
        lo = std::max<int64_t>(0, lo - int64_t(msPhotos[size_t(lo)].ordinal % uint32_t(columns)));
    hi = std::min(hi, n);

    auto isHeader = [&](int64_t i) { return i >= 0 && i < n && (msPhotos[size_t(i)].kind & kViewStructRoll); };
    auto closed = [&](int64_t i) { return album && !album->isRollOpenForKey(msPhotos[size_t(i)].key); };
    auto headerAtOrBefore = [&](int64_t i) {
        for (i = std::min(i, n - 1); i >= 0; --i)
            if (isHeader(i)) return i;
        return int64_t(0);
    };
    if (album && album->sortHonorRolls() != 0 && _rollsVisible(false)) {
        int64_t previous = c;
        for (int64_t i = c; i >= lo && i >= 0; --i) {
            if (isHeader(i) && closed(i)) {
                lo = std::max<int64_t>(0, lo - (previous - i));
                previous = i;
            }
        }
        lo = headerAtOrBefore(lo);
        bool inClosed = false;
        for (int64_t i = headerAtOrBefore(c); i < n && i < hi && hi < n; ++i) {
            if (isHeader(i)) inClosed = closed(i);
            if (inClosed) ++hi;
        }
    } else {
        for (int64_t i = c; i <= hi && hi < n; ++i)
            if (!shows(i)) ++hi;
    }
    lo = std::clamp<int64_t>(lo, 0, n);
    hi = std::clamp<int64_t>(hi, lo, n);
    if (low) *low = uint32_t(lo);
    if (high) *high = uint32_t(hi);
}
