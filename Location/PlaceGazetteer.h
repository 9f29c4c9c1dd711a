// PlaceGazetteer: the offline reverse-geocoding data (cities, provinces,
// countries and sea areas of the place database, and the land mask of the
// land-mass database) and the lookup of a position's places.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct GazetteerPlace {
    int64_t key = 0;      // GeoPlaces primaryKey
    uint32_t locator = 0; // the service's identifier
    int type = 0;         // place type code
    double latitude = 0, longitude = 0;
    const GazetteerPlace *parent = nullptr;
    std::string name;                                       // default (English) name
    std::vector<std::pair<std::string, std::string>> names; // other languages: code, name
    std::vector<std::string> aliases;                       // other names the name search knows
};

class PlaceGazetteer {
public:
    // Mean Earth radius of the great-circle distances, kilometres.
    static constexpr double kEarthRadiusKm = 6371.0088;
    static constexpr double kCityRadiusKm = 20.0;
    static constexpr double kProvinceRadiusKm = 150.0;

    ~PlaceGazetteer();

    // Reads the two databases; nullptr and a reason when they cannot be read.
    static std::shared_ptr<const PlaceGazetteer> open(const std::string &placesPath, const std::string &landPath,
                                                      std::string *error);
    // The databases built with the program (folder of KR_PLACES_DATA_DIR, the
    // main bundle's resources, else the build's), read once.
    static std::shared_ptr<const PlaceGazetteer> shared();
    static std::string defaultDataFolder();

    // The places of a position, top first (country ... city and below), or a
    // sea area alone, or nothing. Positions out of range give nothing.
    std::vector<const GazetteerPlace *> lookup(double latitude, double longitude) const;
    // The same into a caller's vector (cleared first), which keeps its storage between calls.
    void lookup(double latitude, double longitude, std::vector<const GazetteerPlace *> &places) const;

    // The nearest place of a type within a radius, nullptr when none.
    const GazetteerPlace *nearest(int type, double latitude, double longitude, double radiusKm,
                                  double *distanceKm = nullptr) const;
    bool isLand(double latitude, double longitude) const;
    // The smallest sea area holding the position (longitudes taken mod 360).
    const GazetteerPlace *seaAreaAt(double latitude, double longitude) const;
    const GazetteerPlace *placeForLocator(uint32_t locator, int type) const;
    // The place and its parents, top first.
    static std::vector<const GazetteerPlace *> chainOf(const GazetteerPlace *place);
    static void chainOf(const GazetteerPlace *place, std::vector<const GazetteerPlace *> &chain);
    size_t placeCount(int type) const;
    // Countries, provinces and cities whose name in any language (or another
    // name of theirs) equals the text, ignoring case; each once, in the database's order.
    std::vector<const GazetteerPlace *> placesNamed(const std::string &name) const;
    // The text's case-folded form (the key of the name search).
    static std::string foldedName(const std::string &name);
    // Whether one of the place's names folds to the text (already folded).
    static bool hasFoldedName(const GazetteerPlace &place, const std::string &folded);

    static double distanceKm(double lat1, double lon1, double lat2, double lon2);

private:
    struct Data;
    PlaceGazetteer();
    void cityChain(uint32_t index, std::vector<const GazetteerPlace *> &chain) const;
    void addFinerPlaces(const GazetteerPlace *city, double latitude, double longitude,
                        std::vector<const GazetteerPlace *> &chain) const;
    std::unique_ptr<Data> mData;
};
