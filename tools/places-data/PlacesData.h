// tools/places-data: builds the place databases from Debian's GeoNames,
// iso-codes and DCW packages. Shared types of its readers and writer.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace placesdata {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One place of the gazetteer: a country, province, city or sea area.
struct Place {
    uint32_t locator = 0;
    int type = 0;
    double latitude = 0, longitude = 0;
    std::string name;                          // English (default) name
    std::map<std::string, std::string> names;  // service language -> name, only where it differs
    std::vector<std::string> aliases;          // other English names the search knows (not stored with the place)
    std::string code;                          // a country's ISO 3166-1 alpha-2 code
    std::string isoName;                       // a country's short ISO 3166-1 name, empty when none
    const Place *parent = nullptr;
    std::string description;                   // enclosing places, English, joined by ", "
};

struct City {
    uint32_t id = 0;
    std::string name, admin1, state, country, countryName;
    double latitude = 0, longitude = 0;
};

struct SeaArea {
    std::string tag, name;
    double south = 0, west = 0, north = 0, east = 0;
};

using Point = std::pair<double, double>;  // longitude, latitude
using Ring = std::vector<Point>;

struct CountryOutline {
    std::string code;
    std::vector<Ring> rings;
};

// gettext catalog: msgid -> msgstr.
using Catalog = std::map<std::string, std::string>;

struct Inputs {
    std::vector<City> cities;
    std::vector<SeaArea> seas;
    std::vector<CountryOutline> outlines;
    std::map<std::string, std::pair<std::string, uint32_t>> isoCountries;  // alpha-2 -> (name, numeric)
    std::map<std::string, Catalog> geonamesCatalogs;                       // locale -> catalog
    std::map<std::string, Catalog> isoCatalogs;                            // locale -> catalog
};

struct Gazetteer {
    std::vector<Place> places;  // countries, provinces, cities, seas (parents before children)
    std::vector<std::pair<const Place *, SeaArea>> seas;
};

// Readers (Sources.cpp, Outlines.cpp).
std::vector<City> readGeoNamesCities();
Catalog readCatalog(const std::string &path);
std::map<std::string, std::pair<std::string, uint32_t>> readIsoCountries(const std::string &jsonPath);
std::vector<SeaArea> readSeaAreas(const std::string &collectionsPath);
std::vector<CountryOutline> readCountryOutlines(const std::string &netcdfPath);

// Gazetteer assembly (Gazetteer.cpp).
uint32_t fnv1a31(const std::string &text);
Gazetteer assembleGazetteer(const Inputs &inputs);
// The names a country's outline is labelled with (English, and the other languages where they differ).
Place regionLabel(const Inputs &inputs, const Gazetteer &gazetteer, const std::string &code);

// A ring that goes all the way round the globe, closed by a detour over the pole (LandMask.cpp).
Ring closedOverPole(const Ring &ring);

// Sea regions (SeaRegions.cpp): each area's water, derived from the outlines
// inside its box, as runs of cells of one row; a cell goes to the smallest
// area whose water holds it. The oceans hold the water beyond a sea's
// island chains and the water between seas' boxes.
std::vector<std::pair<const Place *, SeaArea>> seaRegionRuns(const std::vector<CountryOutline> &outlines,
                                                             const std::vector<std::pair<const Place *, SeaArea>> &areas);

// Land mask (LandMask.cpp): cell index -> blob in the format of Location/PlaceDataFormat.h.
std::map<int, std::string> buildLandMask(const std::vector<CountryOutline> &outlines);

// Databases (Writer.cpp).
void writePointsOfInterest(const std::string &path, const Gazetteer &gazetteer);
void writeVectorMaps(const std::string &path, const Inputs &inputs, const std::map<int, std::string> &landMask,
                     const Gazetteer &gazetteer);
// A ring in longitudes of -180 to 180: moved by a turn when it lies east of
// the antimeridian, split at it when it crosses.
std::vector<Ring> ringsWithinHalfTurn(const Ring &ring);

}  // namespace placesdata
