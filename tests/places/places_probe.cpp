// places_probe: reads "latitude longitude" lines and prints, per line, the
// identifiers that the gazetteer's lookup finds: city, province, country and
// sea area (0 for a level without a place). The oracle drives it.
#include "Location/PlaceDataFormat.h"
#include "Location/PlaceGazetteer.h"

#include <cstdio>

int main() {
    auto gazetteer = PlaceGazetteer::shared();
    if (!gazetteer) {
        std::fprintf(stderr, "places_probe: no place databases in %s\n", PlaceGazetteer::defaultDataFolder().c_str());
        return 1;
    }
    double lat, lon;
    while (std::scanf("%lf %lf", &lat, &lon) == 2) {
        unsigned ids[4] = {0, 0, 0, 0};
        for (const GazetteerPlace *p : gazetteer->lookup(lat, lon)) {
            switch (p->type) {
                case kr::places::kPlaceCity: ids[0] = p->locator; break;
                case kr::places::kPlaceProvince: ids[1] = p->locator; break;
                case kr::places::kPlaceCountry: ids[2] = p->locator; break;
                case kr::places::kPlaceOcean: ids[3] = p->locator; break;
                default: break;
            }
        }
        std::printf("%u %u %u %u\n", ids[0], ids[1], ids[2], ids[3]);
    }
    return 0;
}
