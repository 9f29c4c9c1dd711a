#include "Location/LandMask.h"

#include "Location/PlaceDataFormat.h"

#include <algorithm>
#include <cstring>

using namespace kr::places;

namespace {

struct Reader {
    const std::string &bytes;
    size_t at = 0;
    bool ok = true;

    uint8_t byte() {
        if (at + 1 > bytes.size()) return ok = false, 0;
        return uint8_t(bytes[at++]);
    }
    uint32_t le32() {
        if (bytes.size() - at < 4 || at > bytes.size()) return ok = false, 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
        at += 4;
        return v;
    }
    float f32() {
        uint32_t bits = le32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// Whether an edge crosses the horizontal segment y = y0, x in [xa, xb) (xa <= xb).
template <class Edge>
bool crossesHorizontal(const Edge &e, double y0, double xa, double xb) {
    if ((e.y1 > y0) == (e.y2 > y0)) return false;
    double x = e.x1 + (y0 - e.y1) * (e.x2 - e.x1) / (e.y2 - e.y1);
    return x >= xa && x < xb;
}

template <class Edge>
bool crossesVertical(const Edge &e, double x0, double ya, double yb) {
    if ((e.x1 > x0) == (e.x2 > x0)) return false;
    double y = e.y1 + (x0 - e.x1) * (e.y2 - e.y1) / (e.x2 - e.x1);
    return y >= ya && y < yb;
}

}  // namespace

bool LandMask::addCell(int index, const std::string &blob) {
    if (index < 0 || size_t(index) >= mCellIndex.size()) return false;
    Reader in{blob};
    Cell cell;
    cell.covered = (in.byte() & kLandCellCovered) != 0;
    cell.firstGroup = uint32_t(mGroups.size());
    while (in.ok && in.at < blob.size()) {
        Group group;
        group.centreInside = in.byte() != 0;
        group.count = in.le32();
        if (!in.ok || group.count > (blob.size() - in.at) / 16) return false;
        group.first = uint32_t(mEdges.size());
        for (uint32_t i = 0; i < group.count; ++i) {
            Edge e;
            e.x1 = in.f32(), e.y1 = in.f32(), e.x2 = in.f32(), e.y2 = in.f32();
            mEdges.push_back(e);
        }
        mGroups.push_back(group);
    }
    if (!in.ok) return false;
    cell.groupCount = uint32_t(mGroups.size()) - cell.firstGroup;
    mCellIndex[size_t(index)] = int32_t(mCells.size());
    mCells.push_back(cell);
    return true;
}

// A point is in a country when the path from the cell's centre to it (along
// the centre's meridian, then the point's parallel) crosses the country's
// outline an even number of times and the centre is inside, or an odd number
// and the centre is outside.
bool LandMask::isLand(double latitude, double longitude) const {
    int row = landCellRow(latitude), col = landCellColumn(longitude);
    int32_t found = mCellIndex[size_t(row) * kLandColumns + col];
    if (found < 0) return false;
    const Cell &cell = mCells[size_t(found)];
    if (cell.covered) return true;
    double xc = landCellCentreLongitude(col), yc = landCellCentreLatitude(row);
    for (uint32_t g = cell.firstGroup; g < cell.firstGroup + cell.groupCount; ++g) {
        const Group &group = mGroups[g];
        bool inside = group.centreInside;
        for (uint32_t i = group.first; i < group.first + group.count; ++i) {
            const Edge &e = mEdges[i];
            if (crossesVertical(e, xc, std::min(yc, latitude), std::max(yc, latitude))) inside = !inside;
            if (crossesHorizontal(e, latitude, std::min(xc, longitude), std::max(xc, longitude))) inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}
