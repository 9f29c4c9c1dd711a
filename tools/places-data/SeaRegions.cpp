// Sea regions: the water of each sea area, found on a grid of a tenth of a
// degree. Land is every cell a country holds at its centre or an outline
// touches. Straits narrower than 100 km are shut by leaving out the water
// within 50 km of land; the water nearest the area's centre, joined inside the
// area's box, is the area's open water, which then grows back to the coast.
// Each cell goes to the smallest area holding it; a row's cells of one area
// are stored as one run (land between them does not break a run: positions
// on land never ask for a sea).
#include "PlacesData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>

namespace placesdata {
namespace {

constexpr double kCellsPerDegree = 10.0;
constexpr double kCell = 1.0 / kCellsPerDegree;
constexpr int kColumns = 3600, kRows = 1800;
constexpr double kKmPerDegree = 111.195;
constexpr double kShutKm = 50.0;       // half the widest strait that is shut
constexpr double kGrowKm = kShutKm + 12.0;  // back to the coast, a cell's width to spare

int rowOf(double latitude) { return std::clamp(int(std::floor((latitude + 90.0) / kCell)), 0, kRows - 1); }
int columnOf(double longitude) {
    int c = int(std::floor((longitude + 180.0) / kCell)) % kColumns;
    return c < 0 ? c + kColumns : c;
}
// Cell sides, rounded once, so that neighbouring runs meet exactly (0 is 0).
double rowEdge(int row) { return (row - kRows / 2) / kCellsPerDegree; }
double columnEdge(int col) { return (col - kColumns / 2) / kCellsPerDegree; }
double rowLatitude(int row) { return -90.0 + (row + 0.5) * kCell; }
double columnLongitude(int col) { return -180.0 + (col + 0.5) * kCell; }
double stepEastKm(int row) { return kKmPerDegree * kCell * std::max(std::cos(rowLatitude(row) * M_PI / 180.0), 1e-3); }
constexpr double kStepNorthKm = kKmPerDegree * kCell;

struct World {
    std::vector<uint8_t> land = std::vector<uint8_t>(size_t(kRows) * kColumns, 0);
    std::vector<float> coastKm;  // distance to the nearest land cell
    uint8_t &at(int row, int col) { return land[size_t(row) * kColumns + col]; }
};

void markTouched(World &w, const Point &a, const Point &b) {
    double length = std::max(std::fabs(b.first - a.first), std::fabs(b.second - a.second));
    int steps = int(length / (kCell / 2)) + 1;
    for (int i = 0; i <= steps; ++i) {
        double t = double(i) / steps, lon = a.first + t * (b.first - a.first), lat = a.second + t * (b.second - a.second);
        if (lon < -180.0 || lon > 180.0) continue;
        w.at(rowOf(lat), columnOf(lon)) = 1;
    }
}

// An island on the antimeridian jumps from one side to the other; its
// longitudes are made continuous (some beyond 180) so that no edge runs
// round the world. A ring that does not close so stays as it was.
Ring unwrapped(const Ring &ring) {
    Ring out = ring;
    double offset = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        double step = ring[i].first - ring[i - 1].first;
        if (step > 180.0) offset -= 360.0;
        if (step < -180.0) offset += 360.0;
        out[i].first += offset;
    }
    return std::fabs(out.back().first - out.front().first) <= 180.0 ? out : ring;
}

// Even-odd over all countries at once: neighbours share their borders, so a
// shared edge is crossed twice and each side keeps its parity.
void rasterizeLand(World &w, const std::vector<CountryOutline> &outlines) {
    std::vector<std::vector<double>> crossings(kRows);
    for (const CountryOutline &outline : outlines) {
        for (const Ring &raw : outline.rings) {
            Ring ring = unwrapped(closedOverPole(raw));
            for (double shift : {-360.0, 0.0, 360.0}) {
                for (size_t i = 0; i < ring.size(); ++i) {
                    Point a = ring[i], b = ring[(i + 1) % ring.size()];
                    a.first += shift, b.first += shift;
                    // Whole copies: the scan counts crossings from the far west.
                    if (std::max(a.first, b.first) >= -181.0 && std::min(a.first, b.first) <= 181.0) markTouched(w, a, b);
                    int r0 = rowOf(std::min(a.second, b.second)), r1 = rowOf(std::max(a.second, b.second));
                    for (int r = r0; r <= r1; ++r) {
                        double yc = rowLatitude(r);
                        if ((a.second > yc) == (b.second > yc)) continue;
                        crossings[r].push_back(a.first + (yc - a.second) * (b.first - a.first) / (b.second - a.second));
                    }
                }
            }
        }
    }
    for (int r = 0; r < kRows; ++r) {
        std::vector<double> &xs = crossings[r];
        std::sort(xs.begin(), xs.end());
        size_t west = 0;
        for (int c = 0; c < kColumns; ++c) {
            while (west < xs.size() && xs[west] < columnLongitude(c)) ++west;
            if (west % 2 == 1) w.at(r, c) = 1;
        }
    }
}

// Two chamfer passes over the grid, east-west wrapping, in kilometres.
void measureCoastDistance(World &w) {
    w.coastKm.assign(w.land.size(), 1e9f);
    for (size_t i = 0; i < w.land.size(); ++i)
        if (w.land[i]) w.coastKm[i] = 0;
    auto idx = [](int r, int c) { return size_t(r) * kColumns + size_t((c + kColumns) % kColumns); };
    auto relax = [&](size_t i, int r, int c, double step) {
        if (r < 0 || r >= kRows) return;
        w.coastKm[i] = std::min(w.coastKm[i], float(w.coastKm[idx(r, c)] + step));
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < kRows; ++r) {
            double east = stepEastKm(r), diag = std::hypot(east, kStepNorthKm);
            for (int c = 0; c < kColumns; ++c) {
                size_t i = idx(r, c);
                relax(i, r, c - 1, east), relax(i, r - 1, c - 1, diag), relax(i, r - 1, c, kStepNorthKm),
                    relax(i, r - 1, c + 1, diag);
            }
        }
        for (int r = kRows - 1; r >= 0; --r) {
            double east = stepEastKm(r), diag = std::hypot(east, kStepNorthKm);
            for (int c = kColumns - 1; c >= 0; --c) {
                size_t i = idx(r, c);
                relax(i, r, c + 1, east), relax(i, r + 1, c + 1, diag), relax(i, r + 1, c, kStepNorthKm),
                    relax(i, r + 1, c - 1, diag);
            }
        }
    }
}

// The cells of an area's box: rows whose centre lies in it, columns counted
// east from its west side (wrapping).
struct Box {
    int row0 = 0, rows = 0, col0 = 0, cols = 0;
    bool wraps = false;  // the box goes all the way round
    explicit Box(const SeaArea &a) {
        row0 = rowOf(a.south + kCell / 2);
        rows = std::max(0, rowOf(a.north - kCell / 2) - row0 + 1);
        col0 = columnOf(a.west + kCell / 2);
        cols = std::clamp(int(std::lround((a.east - a.west) / kCell)), 0, kColumns);
        wraps = cols == kColumns;
    }
    size_t global(int j, int i) const { return size_t(row0 + j) * kColumns + size_t((col0 + i) % kColumns); }
    bool inside(int j, int &i) const {
        if (j < 0 || j >= rows) return false;
        if (wraps) i = (i + kColumns) % kColumns;
        return i >= 0 && i < cols;
    }
};

std::vector<size_t> areaWater(const World &w, const SeaArea &area) {
    Box box(area);
    if (box.rows == 0 || box.cols == 0) return {};
    auto open = [&](int j, int i) {
        size_t g = box.global(j, i);
        return !w.land[g] && w.coastKm[g] > kShutKm;
    };
    // The open cell nearest the centre.
    double cLat = (area.south + area.north) / 2, cLon = (area.west + area.east) / 2;
    double best = 1e300;
    int seedJ = -1, seedI = -1;
    for (int j = 0; j < box.rows; ++j) {
        double lat = rowLatitude(box.row0 + j), k = std::cos(cLat * M_PI / 180.0);
        for (int i = 0; i < box.cols; ++i) {
            if (!open(j, i)) continue;
            double lon = area.west + (i + 0.5) * kCell, d = (lat - cLat) * (lat - cLat) + (lon - cLon) * (lon - cLon) * k * k;
            if (d < best) best = d, seedJ = j, seedI = i;
        }
    }
    if (seedJ < 0) return {};
    std::vector<float> reach(size_t(box.rows) * box.cols, -1.0f);  // km from the open water; -1 unreached
    auto local = [&](int j, int i) { return size_t(j) * box.cols + i; };
    std::vector<std::pair<int, int>> stack{{seedJ, seedI}};
    reach[local(seedJ, seedI)] = 0;
    using Item = std::pair<float, std::pair<int, int>>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> coast;
    static const int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!stack.empty()) {
        auto [j, i] = stack.back();
        stack.pop_back();
        for (auto [dj, di] : kSteps) {
            int nj = j + dj, ni = i + di;
            if (!box.inside(nj, ni)) continue;
            size_t l = local(nj, ni);
            if (reach[l] >= 0 || w.land[box.global(nj, ni)]) continue;
            if (open(nj, ni)) {
                reach[l] = 0;
                stack.push_back({nj, ni});
            } else {
                coast.push({0.0f, {j, i}});
            }
        }
    }
    // Back to the coast through the water left out, no further than the gap.
    while (!coast.empty()) {
        auto [d, cell] = coast.top();
        coast.pop();
        auto [j, i] = cell;
        if (d > reach[local(j, i)]) continue;  // reached shorter since
        for (auto [dj, di] : kSteps) {
            int nj = j + dj, ni = i + di;
            if (!box.inside(nj, ni) || w.land[box.global(nj, ni)] || open(nj, ni)) continue;
            float nd = d + float(dj ? kStepNorthKm : stepEastKm(box.row0 + j));
            size_t l = local(nj, ni);
            if (nd > kGrowKm || (reach[l] >= 0 && reach[l] <= nd)) continue;
            reach[l] = nd;
            coast.push({nd, {nj, ni}});
        }
    }
    std::vector<size_t> cells;
    for (int j = 0; j < box.rows; ++j)
        for (int i = 0; i < box.cols; ++i)
            if (reach[local(j, i)] >= 0) cells.push_back(box.global(j, i));
    return cells;
}

}  // namespace

std::vector<std::pair<const Place *, SeaArea>> seaRegionRuns(const std::vector<CountryOutline> &outlines,
                                                             const std::vector<std::pair<const Place *, SeaArea>> &areas) {
    World w;
    rasterizeLand(w, outlines);
    measureCoastDistance(w);
    std::vector<std::vector<size_t>> water;
    for (const auto &entry : areas) water.push_back(areaWater(w, entry.second));
    std::vector<size_t> order(areas.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return water[a].size() > water[b].size(); });
    std::vector<int> owner(w.land.size(), -1);  // largest first, so the smallest is written last
    for (size_t k : order)
        for (size_t cell : water[k]) owner[cell] = int(k);
    std::vector<std::pair<const Place *, SeaArea>> runs;
    for (int r = 0; r < kRows; ++r) {
        int current = -1, start = 0, last = 0;
        auto emit = [&] {
            if (current < 0) return;
            SeaArea run = areas[current].second;
            run.south = rowEdge(r), run.north = rowEdge(r + 1);
            run.west = columnEdge(start), run.east = columnEdge(last + 1);
            runs.emplace_back(areas[current].first, run);
        };
        for (int c = 0; c < kColumns; ++c) {
            size_t g = size_t(r) * kColumns + c;
            if (w.land[g]) continue;
            if (owner[g] == current && current >= 0) {
                last = c;
                continue;
            }
            emit();
            current = owner[g], start = last = c;
        }
        emit();
    }
    return runs;
}

}  // namespace placesdata
