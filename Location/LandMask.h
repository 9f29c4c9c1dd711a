// LandMask: whether a position lies on land, from the cells that the place
// data tool stores in the land-mass database (Location/PlaceDataFormat.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LandMask {
public:
    // Decodes one stored cell; false when the blob is malformed.
    bool addCell(int index, const std::string &blob);
    bool isLand(double latitude, double longitude) const;

private:
    struct Edge {
        float x1, y1, x2, y2;
    };
    struct Group {
        bool centreInside = false;
        uint32_t first = 0, count = 0;  // range in mEdges
    };
    struct Cell {
        bool covered = false;
        uint32_t firstGroup = 0, groupCount = 0;  // range in mGroups
    };

    std::vector<int32_t> mCellIndex = std::vector<int32_t>(size_t(720) * 360, -1);
    std::vector<Cell> mCells;
    std::vector<Group> mGroups;
    std::vector<Edge> mEdges;
};
