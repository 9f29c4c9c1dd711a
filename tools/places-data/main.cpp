// places-data OUTPUT_DIR: writes PointOfInterest.db and VectorMaps.db from
// the installed Debian packages libgeonames0, iso-codes and gmt-dcw.
#include "PlacesData.h"

#include "Location/PlaceDataFormat.h"

#include <cstdio>

using namespace placesdata;

namespace {

constexpr const char *kLocaleDir = "/usr/share/locale/";
constexpr const char *kIsoJson = "/usr/share/iso-codes/json/iso_3166-1.json";
constexpr const char *kDcwOutlines = "/usr/share/gmt-dcw/dcw-gmt.nc";
constexpr const char *kDcwCollections = "/usr/share/gmt-dcw/dcw-collections.txt";
constexpr const char *kLocales[] = {"de", "fr", "ja", "es", "nl", "it", "zh", "ru", "nb", "sv",
                                    "da", "fi", "ko", "zh_TW", "pl", "pt", "pt_BR"};

Inputs readInputs() {
    Inputs in;
    in.cities = readGeoNamesCities();
    in.seas = readSeaAreas(kDcwCollections);
    in.outlines = readCountryOutlines(kDcwOutlines);
    in.isoCountries = readIsoCountries(kIsoJson);
    for (const char *locale : kLocales) {
        std::string folder = std::string(kLocaleDir) + locale + "/LC_MESSAGES/";
        in.geonamesCatalogs[locale] = readCatalog(folder + "geonames.mo");
        in.isoCatalogs[locale] = readCatalog(folder + "iso_3166-1.mo");
    }
    return in;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    try {
        std::string out = argv[1];
        Inputs in = readInputs();
        Gazetteer gazetteer = assembleGazetteer(in);
        size_t areas = gazetteer.seas.size();
        gazetteer.seas = seaRegionRuns(in.outlines, gazetteer.seas);
        writePointsOfInterest(out + "/PointOfInterest.db", gazetteer);
        writeVectorMaps(out + "/VectorMaps.db", in, buildLandMask(in.outlines), gazetteer);
        std::printf("places-data: %zu cities, %zu places, %zu sea areas in %zu runs, %zu outlines\n",
                    in.cities.size(), gazetteer.places.size(), areas, gazetteer.seas.size(), in.outlines.size());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "places-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
