// The land mask: for every half-degree cell that land touches, whether a
// country holds the cell's centre, and the outline edges that cross it.
#include "PlacesData.h"

#include "Location/PlaceDataFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace placesdata {
namespace {

using namespace kr::places;

struct Edge {
    float x1, y1, x2, y2;
};

struct Group {
    bool centreInside = false;
    std::vector<Edge> edges;
};

struct Cell {
    bool covered = false;
    std::map<size_t, Group> groups;  // by country
};

using Cells = std::unordered_map<int, Cell>;

// Edges of a country in the three copies that can reach longitudes -180..180
// (whole copies: the centre scan counts crossings from the far west).
std::vector<Edge> edgesOf(const CountryOutline &outline) {
    std::vector<Edge> edges;
    for (const Ring &raw : outline.rings) {
        Ring ring = closedOverPole(raw);
        for (double shift : {-360.0, 0.0, 360.0}) {
            for (size_t i = 0; i < ring.size(); ++i) {
                const Point &a = ring[i], &b = ring[(i + 1) % ring.size()];
                edges.push_back({float(a.first + shift), float(a.second), float(b.first + shift), float(b.second)});
            }
        }
    }
    return edges;
}

void assignEdges(Cells &cells, size_t country, const std::vector<Edge> &edges) {
    for (const Edge &e : edges) {
        if (std::max(e.x1, e.x2) < -180.0f || std::min(e.x1, e.x2) > 180.0f) continue;
        int c0 = landCellColumn(std::min(e.x1, e.x2)), c1 = landCellColumn(std::max(e.x1, e.x2));
        int r0 = landCellRow(std::min(e.y1, e.y2)), r1 = landCellRow(std::max(e.y1, e.y2));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) cells[r * kLandColumns + c].groups[country].edges.push_back(e);
    }
}

// Scan each row's centre line: a centre is inside when an odd number of the
// country's edges cross the line west of it.
void markCentres(Cells &cells, size_t country, const std::vector<Edge> &edges) {
    std::map<int, std::vector<double>> crossings;
    for (const Edge &e : edges) {
        int r0 = landCellRow(std::min(e.y1, e.y2)), r1 = landCellRow(std::max(e.y1, e.y2));
        for (int r = r0; r <= r1; ++r) {
            double yc = landCellCentreLatitude(r);
            if ((e.y1 > yc) == (e.y2 > yc)) continue;
            crossings[r].push_back(e.x1 + (yc - e.y1) * (e.x2 - e.x1) / (e.y2 - e.y1));
        }
    }
    for (auto &[row, xs] : crossings) {
        std::sort(xs.begin(), xs.end());
        size_t west = 0;
        for (int col = 0; col < kLandColumns; ++col) {
            double xc = landCellCentreLongitude(col);
            while (west < xs.size() && xs[west] < xc) ++west;
            bool inside = west % 2 == 1;
            auto found = cells.find(row * kLandColumns + col);
            bool crossed = found != cells.end() && found->second.groups.count(country);
            if (crossed)
                found->second.groups[country].centreInside = inside;
            else if (inside)
                cells[row * kLandColumns + col].covered = true;
        }
    }
}

void putLE32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

void putFloat(std::string &out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putLE32(out, bits);
}

std::string encodeCell(const Cell &cell) {
    std::string out(1, char(cell.covered ? kLandCellCovered : 0));
    for (const auto &[country, group] : cell.groups) {
        out.push_back(char(group.centreInside ? 1 : 0));
        putLE32(out, uint32_t(group.edges.size()));
        for (const Edge &e : group.edges)
            for (float f : {e.x1, e.y1, e.x2, e.y2}) putFloat(out, f);
    }
    return out;
}

}  // namespace

// A ring that goes all the way round the globe (Antarctica) jumps across the
// antimeridian; the jump is replaced by a detour over the pole.
Ring closedOverPole(const Ring &ring) {
    auto [lo, hi] = std::minmax_element(ring.begin(), ring.end());
    if (hi->first - lo->first < 359.0) return ring;
    double pole = ring.front().second < 0 ? -90.0 : 90.0;
    Ring closed;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point &a = ring[i], &b = ring[(i + 1) % ring.size()];
        closed.push_back(a);
        if (std::fabs(b.first - a.first) <= 180.0) continue;
        double from = a.first < 0 ? -180.0 : 180.0, to = -from;
        closed.insert(closed.end(), {{from, a.second}, {from, pole}, {to, pole}, {to, b.second}});
    }
    return closed;
}

std::map<int, std::string> buildLandMask(const std::vector<CountryOutline> &outlines) {
    Cells cells;
    for (size_t country = 0; country < outlines.size(); ++country) {
        std::vector<Edge> edges = edgesOf(outlines[country]);
        assignEdges(cells, country, edges);
        markCentres(cells, country, edges);
    }
    std::map<int, std::string> blobs;
    for (const auto &[index, cell] : cells) blobs[index] = encodeCell(cell);
    return blobs;
}

}  // namespace placesdata
