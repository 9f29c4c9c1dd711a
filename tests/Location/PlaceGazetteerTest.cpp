#include "Location/PlaceGazetteer.h"

#include "LocationTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

using places_test::fixtureGazetteer;
using places_test::ScratchFolder;

const PlaceGazetteer &built() {
    auto g = PlaceGazetteer::shared();
    if (!g) throw std::runtime_error("the built place databases are missing: " + PlaceGazetteer::defaultDataFolder());
    return *g;
}

std::vector<std::string> namesAt(double lat, double lon) {
    std::vector<std::string> names;
    for (const GazetteerPlace *p : built().lookup(lat, lon)) names.push_back(p->name);
    return names;
}

using Names = std::vector<std::string>;

TEST(PlaceGazetteer, KnownPositions) {
    struct Case {
        double lat, lon;
        Names names;
    } cases[] = {
        {-33.8568, 151.2153, {"Australia", "New South Wales", "Sydney"}},
        {48.5745, 7.8155, {"Germany", "Baden-Württemberg", "Kehl"}},
        {46.0207, 7.7491, {"Switzerland", "Valais"}},  // Sierre, the nearest city, is 34 km away
        {0, 0, {"Gulf of Guinea"}},
        {90, 0, {"Arctic Ocean"}},
        {90, 123, {"Arctic Ocean"}},
        {0, 179.9, {"North Pacific Ocean"}},
        {0, -179.9, {"North Pacific Ocean"}},
        {-40, -120, {"South Pacific Ocean"}},
        {-90, 0, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(namesAt(c.lat, c.lon), c.names) << c.lat << ", " << c.lon;
}

TEST(PlaceGazetteer, PositionsOutOfRangeHaveNoPlaces) {
    const double marker = 3.4028234663852886e38;
    struct {
        double lat, lon;
    } cases[] = {{NAN, 0}, {0, NAN}, {91, 0}, {0, 181}, {-90.0001, 7}, {marker, marker}, {INFINITY, 0}};
    for (auto c : cases) EXPECT_TRUE(built().lookup(c.lat, c.lon).empty()) << c.lat << ", " << c.lon;
}

TEST(PlaceGazetteer, IdentifiersOfTheChain) {
    auto chain = built().lookup(48.5745, 7.8155);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0]->locator, 276u);
    EXPECT_EQ(chain[0]->type, 1);
    EXPECT_EQ(chain[1]->type, 2);
    EXPECT_EQ(chain[2]->locator, 2891951u);
    EXPECT_EQ(chain[2]->type, 16);
    EXPECT_EQ(built().lookup(40.7128, -74.006)[0]->locator, 1061338u);  // the United States
    EXPECT_EQ(built().placeCount(16), 24361u);
}

// A country's short ISO name finds it as its stored name does; the stored
// (shown) name stays the one libraries already hold.
TEST(PlaceGazetteer, CountriesAreFoundByTheirShortNameToo) {
    struct Case {
        const char *text;
        uint32_t locator;
    } cases[] = {{"United States", 1061338u}, {"united states of america", 1061338u}, {"Germany", 276u}};
    for (const Case &c : cases) {
        auto found = built().placesNamed(c.text);
        ASSERT_EQ(found.size(), 1u) << c.text;
        EXPECT_EQ(found[0]->locator, c.locator) << c.text;
    }
    EXPECT_EQ(built().placeForLocator(1061338u, 1)->name, "United States of America");
}

TEST(PlaceGazetteer, LandAndSea) {
    EXPECT_TRUE(built().isLand(48.0, 2.0));      // Paris basin
    EXPECT_TRUE(built().isLand(-25.0, 134.0));   // inner Australia
    EXPECT_TRUE(built().isLand(-85.0, 40.0));    // Antarctica, closed over the pole
    EXPECT_FALSE(built().isLand(30.0, -40.0));   // North Atlantic
    EXPECT_FALSE(built().isLand(-10.0, 80.0));   // Indian Ocean
    EXPECT_FALSE(built().isLand(50.0, -3.0));    // English Channel
}

TEST(PlaceGazetteer, DistancesOnTheSphere) {
    EXPECT_NEAR(PlaceGazetteer::distanceKm(0, 0, 0, 1), 6371.0088 * M_PI / 180, 1e-6);
    EXPECT_NEAR(PlaceGazetteer::distanceKm(-16.8, 179.98, -16.8, -179.99), 3.19, 0.01);
}

TEST(PlaceGazetteer, CityAcrossTheAntimeridian) {
    ScratchFolder folder;
    auto g = fixtureGazetteer(folder, "(1, 0, 242, 1, -17, 178, 1, 0), (2, 0, 2202064, 16, -16.8, 179.98, 1, 1)");
    ASSERT_TRUE(g);
    auto chain = g->lookup(-16.8, -179.99);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1]->locator, 2202064u);
    EXPECT_EQ(chain[0]->locator, 242u);
}

// Neighborhoods, areas and points of interest join the city's chain when
// they are near enough and lie in that city.
TEST(PlaceGazetteer, FinerPlacesInTheCity) {
    ScratchFolder folder;
    auto g = fixtureGazetteer(folder,
                              "(1, 0, 100, 1, 48, 8, 1, 0), (2, 0, 200, 16, 48.0, 8.0, 1, 1),"
                              "(3, 0, 300, 16, 48.0, 8.3, 1, 1),"
                              "(4, 0, 401, 43, 48.0, 8.02, 1, 2),"   // 1.5 km east of the point, in city 200
                              "(5, 0, 402, 43, 48.0, 8.005, 1, 3),"  // nearer, but in city 300
                              "(6, 0, 501, 45, 48.0, 8.012, 1, 4),"  // 0.9 km, in the neighborhood of city 200
                              "(7, 0, 601, 47, 48.0, 8.005, 1, 4)");  // 0.37 km: beyond 0.25 km
    ASSERT_TRUE(g);
    auto chain = g->lookup(48.0, 8.0);
    std::vector<uint32_t> locators;
    for (auto *p : chain) locators.push_back(p->locator);
    EXPECT_EQ(locators, (std::vector<uint32_t>{100, 200, 401, 501}));
}

TEST(PlaceGazetteer, SmallestSeaAreaWithLongitudesModulo360) {
    ScratchFolder folder;
    auto g = fixtureGazetteer(folder, "(1, 0, 10, 44, 0, 0, 1, 0), (2, 0, 11, 44, 0, 0, 1, 0), (3, 0, 12, 44, 0, 0, 1, 0)",
                              "(1, -80, 130, 2, 292), (2, 0, 128, 58, 283), (3, -10, 170, 10, 190)");
    ASSERT_TRUE(g);
    auto at = [&](double lat, double lon) {
        auto chain = g->lookup(lat, lon);
        return chain.size() == 1 ? chain[0]->locator : 0u;
    };
    EXPECT_EQ(at(0, -179.5), 12u);   // 180.5 in the smallest box 170..190
    EXPECT_EQ(at(30, -120), 11u);    // 240: north box only
    EXPECT_EQ(at(-40, -120), 10u);
    EXPECT_EQ(at(-40, 100), 0u);
}

// Two areas that meet on a parallel: the northern one holds it; the pole
// belongs to the area that reaches it.
TEST(PlaceGazetteer, SeaAreasMeetingOnAParallel) {
    ScratchFolder folder;
    auto g = fixtureGazetteer(folder, "(1, 0, 10, 44, 0, 0, 1, 0), (2, 0, 11, 44, 0, 0, 1, 0), (3, 0, 12, 44, 0, 0, 1, 0)",
                              "(1, -10, 170, 0, 190), (2, 0, 170, 10, 190), (3, 80, -180, 90, 180)");
    ASSERT_TRUE(g);
    auto at = [&](double lat, double lon) {
        auto chain = g->lookup(lat, lon);
        return chain.size() == 1 ? chain[0]->locator : 0u;
    };
    struct {
        double lat, lon;
        uint32_t locator;
    } cases[] = {{0, 180, 11}, {-10, 180, 10}, {-5, -175, 10}, {10, 180, 0}, {9.99, 180, 11}, {90, 0, 12}, {80, 0, 12}};
    for (auto c : cases) EXPECT_EQ(at(c.lat, c.lon), c.locator) << c.lat << ", " << c.lon;
}

// Rows of the sea table that no area can have hold nothing: a west side of
// 1e300 (which left a lookup adding 360 degrees to -1e300 for ever), sides
// beyond a pole, upside down or more than a turn wide. A sound row still
// answers.
TEST(PlaceGazetteer, ImpossibleSeaBoxesHoldNothing) {
    ScratchFolder folder;
    auto g = fixtureGazetteer(folder,
                              "(1, 0, 10, 44, 0, 0, 1, 0), (2, 0, 11, 44, 0, 0, 1, 0), (3, 0, 12, 44, 0, 0, 1, 0),"
                              "(4, 0, 13, 44, 0, 0, 1, 0), (5, 0, 14, 44, 0, 0, 1, 0), (6, 0, 15, 44, 0, 0, 1, 0)",
                              "(1, -10, 1e300, 10, 1e300), (2, -95, -180, 95, 180), (3, 10, -180, -10, 180),"
                              "(4, -5, 0, 5, 400), (5, -1, -500, 1, -400), (6, -20, -30, 20, 30)");
    ASSERT_TRUE(g);
    auto at = [&](double lat, double lon) {
        auto chain = g->lookup(lat, lon);
        return chain.size() == 1 ? chain[0]->locator : 0u;
    };
    struct {
        double lat, lon;
        uint32_t locator;
    } cases[] = {{0, 0, 15}, {0, 100, 0}, {0, -179.5, 0}, {19.9, 29.9, 15}, {-3, 60, 0}, {0.5, -140, 0}};
    for (auto c : cases) EXPECT_EQ(at(c.lat, c.lon), c.locator) << c.lat << ", " << c.lon;
}

// Sea areas are the water the outlines leave inside each area's box, not the
// boxes: the boxes of the Japan Sea and the Sea of Okhotsk reach over Japan
// and the Kurils into the Pacific. Expected names from an atlas.
TEST(PlaceGazetteer, SeaAreasAreTheirWater) {
    struct Case {
        double lat, lon;
        Names names;
    } cases[] = {
        {36, 142, {"North Pacific Ocean"}},  // off Japan's Pacific coast
        {45, 150, {"North Pacific Ocean"}},  // beyond the Kurils
        {50, 160, {"North Pacific Ocean"}},  // off Kamchatka
        {40, 135, {"Japan Sea"}},
        {50, 150, {"Sea of Okhotsk"}},
        {40, 150, {"North Pacific Ocean"}},  // east of Honshu
        {38, 146, {"North Pacific Ocean"}},
        {43, 136, {"Japan Sea"}},            // off Primorye
        {38, 133, {"Japan Sea"}},
        {55, 148, {"Sea of Okhotsk"}},       // north of the Kurils' far end
        {53, 145, {"Sea of Okhotsk"}},       // east of Sakhalin
        {43.5, 34, {"Black Sea"}},
        {56, 19, {"Baltic Sea"}},
        {35, 18, {"Mediterranean Sea Eastern Basin"}},
        {40, 12, {"Tyrrhenian Sea"}},
        {43, 15, {"Adriatic Sea"}},
        {39, 25, {"Aegean Sea"}},
        {46, 36.5, {"Sea of Azov"}},
        {25, -90, {"Gulf of Mexico"}},
        {15, -75, {"Caribbean Sea"}},
        {15, 88, {"Bay of Bengal"}},
        {14, 65, {"Arabian Sea"}},
        {20, 38, {"Red Sea"}},
        {27, 51, {"Gulf of Iran"}},
        {55, 3, {"North Sea"}},
        {30, -40, {"North Atlantic Ocean"}},
        {-30, -20, {"South Atlantic Ocean"}},
        {-20, 80, {"Indian Ocean"}},
        {-40, 160, {"Tasman Sea"}},
        {-15, 155, {"Coral Sea"}},
        {60, -86, {"Hudson Bay"}},
        {15, 115, {"South China Sea"}},
        {9.5, 102, {"Gulf of Thailand"}},
        {36, 123, {"Yellow Sea"}},
        {20, 130, {"Philippine Sea"}},
        {57, -175, {"Bering Sea"}},
        {57, -145, {"Gulf of Alaska"}},
        {73, 40, {"Barents Sea"}},
        {42, 51, {}},  // the Caspian is no sea area
    };
    for (const Case &c : cases) EXPECT_EQ(namesAt(c.lat, c.lon), c.names) << c.lat << ", " << c.lon;
    Names offChoshi = namesAt(35, 141);
    ASSERT_EQ(offChoshi.size(), 1u);
    EXPECT_NE(offChoshi[0], "Japan Sea");
}

// A sea bounded by an island chain ends at the chain: the open water beyond
// it is the ocean's, though the sea's box reaches over it; water between
// island banks that no sea's box holds is the ocean's too. Expected names
// from an atlas.
TEST(PlaceGazetteer, OpenOceanBeyondIslandChains) {
    struct Case {
        double lat, lon;
        Names names;
    } cases[] = {
        {35, 141, {"North Pacific Ocean"}},    // east of the Boso peninsula and the Izu islands
        {30, 143, {"North Pacific Ocean"}},    // east of the gap between the Izu and Bonin islands
        {25, 145, {"North Pacific Ocean"}},    // east of the Volcano islands
        {17, 147, {"North Pacific Ocean"}},    // east of the Marianas
        {28, 137, {"Philippine Sea"}},         // west of the Bonin islands
        {20, 130, {"Philippine Sea"}},
        {15, 143, {"Philippine Sea"}},         // west of the Marianas
        {15, -60, {"North Atlantic Ocean"}},   // east of the Lesser Antilles
        {20, -65, {"North Atlantic Ocean"}},   // north of Puerto Rico and the Virgin Islands
        {15, -63, {"Caribbean Sea"}},          // west of the Lesser Antilles
        {15, -70, {"Caribbean Sea"}},
        {24, -80, {"North Atlantic Ocean"}},   // the Straits of Florida
        {-14, 41.5, {"Mozambique Channel"}},   // a channel between two coasts stays whole
        {-20, 40, {"Mozambique Channel"}},
    };
    for (const Case &c : cases) EXPECT_EQ(namesAt(c.lat, c.lon), c.names) << c.lat << ", " << c.lon;
}

TEST(PlaceGazetteer, UnreadableDatabasesAreRefused) {
    ScratchFolder folder;
    std::string error;
    EXPECT_FALSE(PlaceGazetteer::open(folder / "missing.db", folder / "missing2.db", &error));
    EXPECT_FALSE(error.empty());
    places_test::execSQL(folder / "bad.db", "CREATE TABLE landCells (cell INTEGER, data BLOB);"
                                            "INSERT INTO landCells VALUES (5, x'0001ffffffff');");
    auto places = folder / "places.db";
    places_test::execSQL(places, "CREATE TABLE GeoPlaces (primaryKey INTEGER PRIMARY KEY, defaultName INTEGER, "
                                 "recordLocator INTEGER, type INTEGER, latitude REAL, longitude REAL, version INTEGER, "
                                 "parent INTEGER); CREATE TABLE GeoPlaceNames (primaryKey INTEGER PRIMARY KEY, "
                                 "string TEXT, language TEXT, place INTEGER); CREATE TABLE SeaAreas (place INTEGER, "
                                 "south REAL, west REAL, north REAL, east REAL);");
    error.clear();
    EXPECT_FALSE(PlaceGazetteer::open(places, folder / "bad.db", &error));  // an edge count past the blob
    EXPECT_EQ(error, "malformed land cell");
}

}  // namespace
