// Layout of the places data that tools/places-data writes and the gazetteer
// reads: the land mask kept in the land-mass database beside its outlines.
#pragma once

#include <cstdint>

namespace kr::places {

// The land mask divides the world into cells of half a degree, rows from the
// south pole, columns from longitude -180. A cell is stored only when land
// touches it: table `landCells` (`cell` INTEGER PRIMARY KEY, `data` BLOB).
inline constexpr double kLandCellDegrees = 0.5;
inline constexpr int kLandColumns = 720;
inline constexpr int kLandRows = 360;

inline int landCellRow(double latitude) {
    int row = static_cast<int>((latitude + 90.0) / kLandCellDegrees);
    return row < 0 ? 0 : (row >= kLandRows ? kLandRows - 1 : row);
}
inline int landCellColumn(double longitude) {
    int col = static_cast<int>((longitude + 180.0) / kLandCellDegrees);
    return col < 0 ? 0 : (col >= kLandColumns ? kLandColumns - 1 : col);
}
inline double landCellCentreLatitude(int row) { return -90.0 + (row + 0.5) * kLandCellDegrees; }
inline double landCellCentreLongitude(int col) { return -180.0 + (col + 0.5) * kLandCellDegrees; }

// Cell blob, little-endian: one byte of flags (kLandCellCovered: a country
// whose outline does not cross the cell holds its centre, so the whole cell
// is land), then one group per country whose outline crosses the cell: one
// byte (1 when the country holds the cell's centre), a uint32 edge count and
// that many edges of four floats (x1, y1, x2, y2; x longitude, y latitude).
inline constexpr uint8_t kLandCellCovered = 1;

// Place type codes of the gazetteer's records.
inline constexpr int kPlaceCountry = 1;
inline constexpr int kPlaceProvince = 2;
inline constexpr int kPlaceCity = 16;
inline constexpr int kPlaceOcean = 44;

// The service's identifier of the United States.
inline constexpr uint32_t kUnitedStatesLocator = 1061338;

// Languages of the lookup service, in the order of its requests.
inline constexpr const char *kServiceLanguages[] = {"en", "de", "fr", "ja", "es", "nl", "it", "zh", "ru",
                                                    "no", "sv", "da", "fi", "ko", "zh-tw", "pl", "pt", "pt-br"};

}  // namespace kr::places
