// Offline reverse geocoding against a baseline measured in the same run
// (timing and lines as in bench/BenchTiming.h): 100,000 positions, 80 % within
// 10 km of random cities and 20 % uniform on the sphere, through the
// gazetteer's lookup (nearest city, parent chain, land and sea tests) against
// nanoflann's bare nearest neighbour over the same city vectors. One thread.
//   places lookup ours_ms=.. baseline=nanoflann-nn baseline_ms=.. ratio=..
#include "Location/PlaceGazetteer.h"
#include "bench/BenchTiming.h"

#include <nanoflann.hpp>
#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Vector3 = std::array<double, 3>;
volatile size_t gSink;

Vector3 unitVector(double lat, double lon) {
    double p = lat * M_PI / 180, l = lon * M_PI / 180;
    return {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
}

struct Cloud {
    std::vector<Vector3> points;
    size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(size_t i, size_t d) const { return points[i][d]; }
    template <class B>
    bool kdtree_get_bbox(B &) const { return false; }
};
using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud, 3>;

std::vector<std::pair<double, double>> cityPositions() {
    std::vector<std::pair<double, double>> cities;
    sqlite3 *db = nullptr;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_open_v2(KR_PLACES_DB, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT latitude, longitude FROM GeoPlaces WHERE type = 16", -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) cities.emplace_back(sqlite3_column_double(s, 0), sqlite3_column_double(s, 1));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return cities;
}

std::vector<std::pair<double, double>> positions(const std::vector<std::pair<double, double>> &cities) {
    std::mt19937_64 rng(20261218);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < 100000; ++i) {
        if (i % 5 != 0) {
            auto [lat, lon] = cities[size_t(unit(rng) * double(cities.size())) % cities.size()];
            double d = unit(rng) * 10 / 6371.0088, b = unit(rng) * 2 * M_PI;
            out.emplace_back(std::clamp(lat + d * std::cos(b) * 180 / M_PI, -90.0, 90.0),
                             std::remainder(lon + d * std::sin(b) * 180 / M_PI, 360.0));
        } else {
            out.emplace_back(std::asin(unit(rng) * 2 - 1) * 180 / M_PI, unit(rng) * 360 - 180);
        }
    }
    return out;
}

}  // namespace

int main() {
    auto gazetteer = PlaceGazetteer::shared();
    auto cities = cityPositions();
    if (!gazetteer || cities.empty()) {
        std::fprintf(stderr, "bench_places: no place databases\n");
        return 1;
    }
    Cloud cloud;
    for (auto [lat, lon] : cities) cloud.points.push_back(unitVector(lat, lon));
    Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    auto queries = positions(cities);

    auto ours = [&] {
        size_t n = 0;
        std::vector<const GazetteerPlace *> places;
        for (auto [lat, lon] : queries) {
            gazetteer->lookup(lat, lon, places);
            n += places.size();
        }
        gSink = n;
    };
    auto baseline = [&] {
        size_t n = 0;
        for (auto [lat, lon] : queries) {
            Vector3 q = unitVector(lat, lon);
            uint32_t index = 0;
            double squared = 0;
            n += tree.knnSearch(q.data(), 1, &index, &squared) + index;
        }
        gSink = n;
    };
    const auto [o, b] = bench::Interleaved(ours, baseline, 5);
    std::printf("places lookup ours_ms=%.2f baseline=nanoflann-nn baseline_ms=%.2f ratio=%.4g\n", o * 1e3, b * 1e3, o / b);
    return 0;
}
