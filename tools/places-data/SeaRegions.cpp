// Sea regions: the water of each sea area, found on a grid of a tenth of a
// degree. Land is every cell a country holds at its centre or an outline
// touches. Straits narrower than 100 km are shut by leaving out the water
// within 50 km of land; the water nearest the area's centre, joined inside the
// area's box, is the area's open water, which then grows back to the coast.
// An ocean then takes the water no sea's box holds that adjoins its own, and
// the water of a sea's box beyond the sea's land that it reaches from outside
// without crossing an island chain (the chain being the shortest lines
// between neighbouring islands), unless it reaches the sea's open water too.
// Each cell goes to the smallest area holding it; a row's cells of one area
// are stored as one run (land between them does not break a run: positions
// on land never ask for a sea).
#include "PlacesData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <queue>

namespace placesdata {
namespace {

constexpr double kCellsPerDegree = 10.0;
constexpr double kCell = 1.0 / kCellsPerDegree;
constexpr int kColumns = 3600, kRows = 1800;
constexpr double kKmPerDegree = 111.195;
constexpr double kShutKm = 50.0;       // half the widest strait that is shut
constexpr double kGrowKm = kShutKm + 12.0;  // back to the coast, a cell's width to spare
constexpr double kChainGapKm = 900.0;      // the widest gap of an island chain that bounds a sea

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
    bool holds(size_t g) const {
        int j = int(g / kColumns) - row0, i = (int(g % kColumns) - col0 + kColumns) % kColumns;
        return j >= 0 && j < rows && i < cols;
    }
    bool inside(int j, int &i) const {
        if (j < 0 || j >= rows) return false;
        if (wraps) i = (i + kColumns) % kColumns;
        return i >= 0 && i < cols;
    }
};

using Mask = std::vector<uint8_t>;

// Water spread inside a box from its starting cells: first through open water
// (neither land, nor within the gap of a coast, nor on a bridge), then back to
// the coast through the water left out, no further than the gap. The cells
// reached, as indexes of the box (km from the open water; -1 unreached).
std::vector<float> spread(const World &w, const Box &box, const std::vector<std::pair<int, int>> &starts,
                          const Mask &bridged) {
    auto blocked = [&](size_t g) { return w.land[g] || (!bridged.empty() && bridged[g]); };
    auto open = [&](int j, int i) {
        size_t g = box.global(j, i);
        return !blocked(g) && w.coastKm[g] > kShutKm;
    };
    std::vector<float> reach(size_t(box.rows) * box.cols, -1.0f);
    auto local = [&](int j, int i) { return size_t(j) * box.cols + i; };
    std::vector<std::pair<int, int>> stack;
    for (auto [j, i] : starts)
        if (reach[local(j, i)] < 0 && open(j, i)) reach[local(j, i)] = 0, stack.push_back({j, i});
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
            if (reach[l] >= 0 || blocked(box.global(nj, ni))) continue;
            if (open(nj, ni)) {
                reach[l] = 0;
                stack.push_back({nj, ni});
            } else {
                coast.push({0.0f, {j, i}});
            }
        }
    }
    while (!coast.empty()) {
        auto [d, cell] = coast.top();
        coast.pop();
        auto [j, i] = cell;
        if (d > reach[local(j, i)]) continue;  // reached shorter since
        for (auto [dj, di] : kSteps) {
            int nj = j + dj, ni = i + di;
            if (!box.inside(nj, ni) || blocked(box.global(nj, ni)) || open(nj, ni)) continue;
            float nd = d + float(dj ? kStepNorthKm : stepEastKm(box.row0 + j));
            size_t l = local(nj, ni);
            if (nd > kGrowKm || (reach[l] >= 0 && reach[l] <= nd)) continue;
            reach[l] = nd;
            coast.push({nd, {nj, ni}});
        }
    }
    return reach;
}

struct Water {
    std::vector<size_t> cells;
    size_t seed = SIZE_MAX;  // the open cell nearest the area's centre
};

Water areaWater(const World &w, const SeaArea &area) {
    Box box(area);
    if (box.rows == 0 || box.cols == 0) return {};
    double cLat = (area.south + area.north) / 2, cLon = (area.west + area.east) / 2;
    double best = 1e300;
    int seedJ = -1, seedI = -1;
    for (int j = 0; j < box.rows; ++j) {
        double lat = rowLatitude(box.row0 + j), k = std::cos(cLat * M_PI / 180.0);
        for (int i = 0; i < box.cols; ++i) {
            size_t g = box.global(j, i);
            if (w.land[g] || w.coastKm[g] <= kShutKm) continue;
            double lon = area.west + (i + 0.5) * kCell, d = (lat - cLat) * (lat - cLat) + (lon - cLon) * (lon - cLon) * k * k;
            if (d < best) best = d, seedJ = j, seedI = i;
        }
    }
    if (seedJ < 0) return {};
    std::vector<float> reach = spread(w, box, {{seedJ, seedI}}, {});
    Water water{{}, box.global(seedJ, seedI)};
    for (int j = 0; j < box.rows; ++j)
        for (int i = 0; i < box.cols; ++i)
            if (reach[size_t(j) * box.cols + i] >= 0) water.cells.push_back(box.global(j, i));
    return water;
}

// Island chains: the land is cut into pieces (touching cells are one piece),
// and each two pieces whose nearest-land regions meet are joined by their
// shortest line where it is shorter than `maxKm`. The lines are the chains'
// edges that an ocean's water does not cross.
double kmBetween(size_t a, size_t b) {
    int ra = int(a / kColumns), rb = int(b / kColumns);
    int dc = std::abs(int(a % kColumns) - int(b % kColumns));
    dc = std::min(dc, kColumns - dc);
    double east = dc * stepEastKm((ra + rb) / 2), north = (ra - rb) * kStepNorthKm;
    return std::hypot(east, north);
}

size_t neighbour(size_t g, int dr, int dc) {
    int r = int(g / kColumns) + dr, c = (int(g % kColumns) + dc + kColumns) % kColumns;
    return r < 0 || r >= kRows ? SIZE_MAX : size_t(r) * kColumns + c;
}

std::vector<int> landPieces(const World &w) {
    std::vector<int> piece(w.land.size(), -1);
    int count = 0;
    for (size_t start = 0; start < w.land.size(); ++start) {
        if (!w.land[start] || piece[start] >= 0) continue;
        std::vector<size_t> stack{start};
        piece[start] = count;
        while (!stack.empty()) {
            size_t g = stack.back();
            stack.pop_back();
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    size_t n = neighbour(g, dr, dc);
                    if (n != SIZE_MAX && w.land[n] && piece[n] < 0) piece[n] = count, stack.push_back(n);
                }
        }
        ++count;
    }
    return piece;
}

// Each cell's nearest land cell, by two sweeps that pass the neighbours' nearest on.
std::vector<size_t> nearestLand(const World &w) {
    std::vector<size_t> nearest(w.land.size(), SIZE_MAX);
    for (size_t g = 0; g < w.land.size(); ++g)
        if (w.land[g]) nearest[g] = g;
    auto take = [&](size_t g, size_t n) {
        if (n == SIZE_MAX || nearest[n] == SIZE_MAX) return;
        if (nearest[g] == SIZE_MAX || kmBetween(g, nearest[n]) < kmBetween(g, nearest[g])) nearest[g] = nearest[n];
    };
    static const int kBefore[4][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t g = 0; g < w.land.size(); ++g)
            for (auto [dr, dc] : kBefore) take(g, neighbour(g, dr, dc));
        for (size_t g = w.land.size(); g-- > 0;)
            for (auto [dr, dc] : kBefore) take(g, neighbour(g, -dr, -dc));
    }
    return nearest;
}

void markLine(Mask &mask, const World &w, size_t a, size_t b) {
    double lat0 = rowLatitude(int(a / kColumns)), lon0 = columnLongitude(int(a % kColumns));
    double lat1 = rowLatitude(int(b / kColumns)), lon1 = columnLongitude(int(b % kColumns));
    lon1 = lon0 + std::remainder(lon1 - lon0, 360.0);
    int steps = int(std::max(std::fabs(lat1 - lat0), std::fabs(lon1 - lon0)) / (kCell / 2)) + 1;
    for (int s = 0; s <= steps; ++s) {
        double t = double(s) / steps;
        size_t g = size_t(rowOf(lat0 + t * (lat1 - lat0))) * kColumns + columnOf(lon0 + t * (lon1 - lon0));
        if (!w.land[g]) mask[g] = 1;
    }
}

Mask chainBridges(const World &w, double maxKm) {
    std::vector<int> piece = landPieces(w);
    std::vector<size_t> nearest = nearestLand(w);
    std::map<std::pair<int, int>, std::pair<double, std::pair<size_t, size_t>>> shortest;
    for (size_t g = 0; g < w.land.size(); ++g) {
        for (size_t n : {neighbour(g, 0, 1), neighbour(g, 1, 0)}) {
            if (n == SIZE_MAX || nearest[g] == SIZE_MAX || nearest[n] == SIZE_MAX) continue;
            size_t a = nearest[g], b = nearest[n];
            int pa = piece[a], pb = piece[b];
            if (pa == pb) continue;
            if (pa > pb) std::swap(pa, pb), std::swap(a, b);
            double km = kmBetween(a, b);
            auto found = shortest.find({pa, pb});
            if (found == shortest.end() || km < found->second.first) shortest[{pa, pb}] = {km, {a, b}};
        }
    }
    Mask bridged(w.land.size(), 0);
    for (const auto &[pieces, line] : shortest)
        if (line.first <= maxKm) markLine(bridged, w, line.second.first, line.second.second);
    return bridged;
}

bool isOcean(const SeaArea &area) {
    const std::string suffix = " Ocean";
    return area.name.size() > suffix.size() && area.name.compare(area.name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Each water cell's area: the smallest whose water holds it; -1 for none.
std::vector<int> owners(size_t cellCount, const std::vector<Water> &water, const std::vector<SeaArea> &areas) {
    std::vector<size_t> order(areas.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return water[a].cells.size() > water[b].cells.size(); });
    std::vector<int> owner(cellCount, -1);  // largest first, so the smallest is written last
    for (size_t k : order)
        for (size_t cell : water[k].cells) owner[cell] = int(k);
    return owner;
}

// The water no area holds, outside every sea's box, goes to the ocean whose
// water it adjoins (a strait between two island banks, for one).
void oceansTakeTheRest(const World &w, const std::vector<SeaArea> &areas, std::vector<Water> &water,
                       std::vector<int> &owner) {
    Mask inSea(w.land.size(), 0);
    for (const SeaArea &area : areas) {
        if (isOcean(area)) continue;
        Box box(area);
        for (int j = 0; j < box.rows; ++j)
            for (int i = 0; i < box.cols; ++i) inSea[box.global(j, i)] = 1;
    }
    for (size_t k = 0; k < areas.size(); ++k) {
        if (!isOcean(areas[k])) continue;
        Box box(areas[k]);
        std::vector<size_t> stack;
        for (size_t g = 0; g < w.land.size(); ++g)
            if (owner[g] == int(k)) stack.push_back(g);
        while (!stack.empty()) {
            size_t g = stack.back();
            stack.pop_back();
            for (auto [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                size_t n = neighbour(g, dr, dc);
                if (n == SIZE_MAX || w.land[n] || owner[n] >= 0 || inSea[n] || !box.holds(n)) continue;
                owner[n] = int(k);
                water[k].cells.push_back(n);
                stack.push_back(n);
            }
        }
    }
}

// The convex hull of the land in a box, in the box's cells (column, row),
// counter-clockwise; each row's westmost and eastmost land cell suffice.
using Corner = std::pair<double, double>;
std::vector<Corner> landHull(const World &w, const Box &box) {
    std::vector<Corner> points;
    for (int j = 0; j < box.rows; ++j) {
        int west = -1, east = -1;
        for (int i = 0; i < box.cols; ++i)
            if (w.land[box.global(j, i)]) east = i, west = west < 0 ? i : west;
        if (west >= 0) points.push_back({west, j}), points.push_back({east, j});
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) return {};
    auto turn = [](Corner o, Corner a, Corner b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<Corner> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

bool insideHull(const std::vector<Corner> &hull, double x, double y) {
    if (hull.size() < 3) return false;
    for (size_t i = 0; i < hull.size(); ++i) {
        Corner a = hull[i], b = hull[(i + 1) % hull.size()];
        if ((b.first - a.first) * (y - a.second) - (b.second - a.second) * (x - a.first) < 0) return false;
    }
    return true;
}

// The water of a sea's box that lies beyond its land (outside the land's
// convex hull) and that an ocean reaches from its own water outside the box
// without crossing a chain's edge, when the sea's open water stays out of
// its reach (else the sea is open to the ocean and keeps its box).
std::vector<size_t> oceanSide(const World &w, const Mask &bridged, const SeaArea &sea, size_t seaSeed,
                              const std::vector<int> &owner, int ocean) {
    Box box(sea);
    std::vector<std::pair<int, int>> starts;
    for (int j = 0; j < box.rows; ++j)
        for (int i = 0; i < box.cols; ++i) {
            size_t g = box.global(j, i);
            bool adjoins = owner[g] == ocean;
            for (auto [dj, di] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                int nj = j + dj, ni = i + di;
                if (box.inside(nj, ni)) continue;
                size_t n = neighbour(g, dj, di);
                adjoins = adjoins || (n != SIZE_MAX && owner[n] == ocean);
            }
            if (adjoins) starts.push_back({j, i});
        }
    if (starts.empty()) return {};
    std::vector<float> reach = spread(w, box, starts, bridged);
    auto reached = [&](int j, int i) { return box.inside(j, i) && reach[size_t(j) * box.cols + i] >= 0; };
    std::vector<Corner> hull = landHull(w, box);
    std::vector<size_t> cells;
    for (int j = 0; j < box.rows; ++j)
        for (int i = 0; i < box.cols; ++i) {
            size_t g = box.global(j, i);
            // A chain's edge goes with the ocean's side of it.
            bool edge = bridged[g] && (reached(j + 1, i) || reached(j - 1, i) || reached(j, i + 1) || reached(j, i - 1));
            if (!reached(j, i) && !edge) continue;
            if (g == seaSeed) return {};
            if (!insideHull(hull, i, j)) cells.push_back(g);
        }
    return cells;
}

void oceansBeyondChains(const World &w, const std::vector<SeaArea> &areas, std::vector<Water> &water,
                        const std::vector<int> &owner) {
    Mask bridged = chainBridges(w, kChainGapKm);
    for (size_t o = 0; o < areas.size(); ++o) {
        if (!isOcean(areas[o])) continue;
        for (size_t m = 0; m < areas.size(); ++m) {
            if (isOcean(areas[m]) || water[m].seed == SIZE_MAX) continue;
            std::vector<size_t> taken = oceanSide(w, bridged, areas[m], water[m].seed, owner, int(o));
            if (taken.empty()) continue;
            std::sort(taken.begin(), taken.end());
            std::erase_if(water[m].cells, [&](size_t g) { return std::binary_search(taken.begin(), taken.end(), g); });
            water[o].cells.insert(water[o].cells.end(), taken.begin(), taken.end());
        }
    }
}

}  // namespace

std::vector<std::pair<const Place *, SeaArea>> seaRegionRuns(const std::vector<CountryOutline> &outlines,
                                                             const std::vector<std::pair<const Place *, SeaArea>> &entries) {
    World w;
    rasterizeLand(w, outlines);
    measureCoastDistance(w);
    std::vector<SeaArea> areas;
    for (const auto &entry : entries) areas.push_back(entry.second);
    std::vector<Water> water;
    for (const SeaArea &area : areas) water.push_back(areaWater(w, area));
    std::vector<int> owner = owners(w.land.size(), water, areas);
    oceansTakeTheRest(w, areas, water, owner);
    oceansBeyondChains(w, areas, water, owner);
    owner = owners(w.land.size(), water, areas);
    std::vector<std::pair<const Place *, SeaArea>> runs;
    for (int r = 0; r < kRows; ++r) {
        int current = -1, start = 0, last = 0;
        auto emit = [&] {
            if (current < 0) return;
            SeaArea run = areas[current];
            run.south = rowEdge(r), run.north = rowEdge(r + 1);
            run.west = columnEdge(start), run.east = columnEdge(last + 1);
            runs.emplace_back(entries[current].first, run);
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
