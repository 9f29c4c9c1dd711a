#include "Location/PlaceGazetteer.h"

#include "Location/LandMask.h"
#include "Location/PlaceDataFormat.h"
#include "platform/Foundation/NSBundle.h"

#include <nanoflann.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <sys/stat.h>

using namespace kr::places;

namespace {

using Vector3 = std::array<double, 3>;

Vector3 unitVector(double latitude, double longitude) {
    double p = latitude * M_PI / 180, l = longitude * M_PI / 180;
    return {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
}

// Squared chord between two unit vectors that are a distance apart on the sphere.
double squaredChord(double km) {
    double chord = 2 * std::sin(std::min(km / PlaceGazetteer::kEarthRadiusKm, M_PI) / 2);
    return chord * chord;
}

double kmFromSquaredChord(double squared) {
    return 2 * PlaceGazetteer::kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(squared) / 2));
}

bool validPosition(double latitude, double longitude) {
    return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180;  // NaN fails
}

struct PointCloud {
    std::vector<Vector3> points;
    size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(size_t i, size_t dim) const { return points[i][dim]; }
    template <class Box>
    bool kdtree_get_bbox(Box &) const { return false; }
};

using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, PointCloud>, PointCloud, 3>;

struct TypeIndex {
    std::vector<const GazetteerPlace *> places;
    PointCloud cloud;
    std::unique_ptr<Tree> tree;
};

struct SeaArea {
    const GazetteerPlace *place;
    double south, west, north, east, area;
};

class Database {
public:
    explicit Database(const std::string &path) {
        if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) failure = "cannot open " + path;
    }
    ~Database() { sqlite3_close(mDb); }
    // Runs a query and hands each row to the callback; false (with the reason) on failure.
    template <class Row>
    bool each(const char *sql, Row row) {
        if (!failure.empty()) return false;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(mDb, sql, -1, &s, nullptr) != SQLITE_OK) {
            failure = std::string(sql) + ": " + sqlite3_errmsg(mDb);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) row(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) failure = std::string(sql) + ": " + sqlite3_errmsg(mDb);
        return rc == SQLITE_DONE;
    }
    std::string failure;

private:
    sqlite3 *mDb = nullptr;
};

std::string text(sqlite3_stmt *s, int column) {
    const unsigned char *t = sqlite3_column_text(s, column);
    return t ? reinterpret_cast<const char *>(t) : "";
}

bool fileExists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

struct PlaceGazetteer::Data {
    std::deque<GazetteerPlace> places;
    std::map<std::pair<uint32_t, int>, const GazetteerPlace *> byLocator;
    std::map<int, TypeIndex> byType;  // cities and the finer fixture types
    std::vector<SeaArea> seas;
    LandMask land;

    bool readPlaces(Database &db);
    bool readSeas(Database &db);
    bool readLand(Database &db);
    void index();
};

bool PlaceGazetteer::Data::readPlaces(Database &db) {
    std::map<int64_t, GazetteerPlace *> byKey;
    std::map<GazetteerPlace *, int64_t> parents;
    bool ok = db.each("SELECT primaryKey, recordLocator, type, latitude, longitude, parent, "
                      "(SELECT string FROM GeoPlaceNames WHERE primaryKey = defaultName) FROM GeoPlaces ORDER BY primaryKey",
                      [&](sqlite3_stmt *s) {
                          GazetteerPlace &p = places.emplace_back();
                          p.key = sqlite3_column_int64(s, 0);
                          p.locator = uint32_t(sqlite3_column_int64(s, 1));
                          p.type = sqlite3_column_int(s, 2);
                          p.latitude = sqlite3_column_double(s, 3), p.longitude = sqlite3_column_double(s, 4);
                          p.name = text(s, 6);
                          byKey[p.key] = &p;
                          parents[&p] = sqlite3_column_int64(s, 5);
                      });
    ok = ok && db.each("SELECT n.place, n.language, n.string FROM GeoPlaceNames n JOIN GeoPlaces p ON p.primaryKey = n.place "
                       "WHERE n.primaryKey != p.defaultName ORDER BY n.primaryKey",
                       [&](sqlite3_stmt *s) {
                           auto found = byKey.find(sqlite3_column_int64(s, 0));
                           if (found != byKey.end()) found->second->names.emplace_back(text(s, 1), text(s, 2));
                       });
    for (auto &[place, parentKey] : parents) {
        auto found = byKey.find(parentKey);
        place->parent = found != byKey.end() && found->second != place ? found->second : nullptr;
    }
    return ok;
}

bool PlaceGazetteer::Data::readSeas(Database &db) {
    std::map<int64_t, const GazetteerPlace *> byKey;
    for (const GazetteerPlace &p : places) byKey[p.key] = &p;
    return db.each("SELECT place, south, west, north, east FROM SeaAreas", [&](sqlite3_stmt *s) {
        auto found = byKey.find(sqlite3_column_int64(s, 0));
        if (found == byKey.end()) return;
        SeaArea a{found->second, sqlite3_column_double(s, 1), sqlite3_column_double(s, 2), sqlite3_column_double(s, 3),
                  sqlite3_column_double(s, 4), 0};
        a.area = (a.east - a.west) * (std::sin(a.north * M_PI / 180) - std::sin(a.south * M_PI / 180));
        seas.push_back(a);
    });
}

bool PlaceGazetteer::Data::readLand(Database &db) {
    bool malformed = false;
    bool ok = db.each("SELECT cell, data FROM landCells", [&](sqlite3_stmt *s) {
        const char *blob = static_cast<const char *>(sqlite3_column_blob(s, 1));
        std::string bytes(blob ? blob : "", size_t(sqlite3_column_bytes(s, 1)));
        if (!land.addCell(sqlite3_column_int(s, 0), bytes)) malformed = true;
    });
    if (malformed) db.failure = "malformed land cell";
    return ok && !malformed;
}

void PlaceGazetteer::Data::index() {
    for (const GazetteerPlace &p : places) {
        byLocator.emplace(std::make_pair(p.locator, p.type), &p);
        if (p.type == kPlaceCity || p.type == 43 || p.type == 45 || p.type == 47) {
            TypeIndex &t = byType[p.type];
            t.places.push_back(&p);
            t.cloud.points.push_back(unitVector(p.latitude, p.longitude));
        }
    }
    for (auto &[type, t] : byType)
        t.tree = std::make_unique<Tree>(3, t.cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
}

PlaceGazetteer::PlaceGazetteer() : mData(std::make_unique<Data>()) {}
PlaceGazetteer::~PlaceGazetteer() = default;

std::shared_ptr<const PlaceGazetteer> PlaceGazetteer::open(const std::string &placesPath, const std::string &landPath,
                                                           std::string *error) {
    std::shared_ptr<PlaceGazetteer> g(new PlaceGazetteer());
    Database places(placesPath), land(landPath);
    bool ok = g->mData->readPlaces(places) && g->mData->readSeas(places) && g->mData->readLand(land);
    if (!ok) {
        if (error) *error = !places.failure.empty() ? places.failure : land.failure;
        return nullptr;
    }
    g->mData->index();
    return g;
}

std::string PlaceGazetteer::defaultDataFolder() {
    if (const char *env = std::getenv("KR_PLACES_DATA_DIR"); env && *env) return env;
    std::string bundled = NSBundle::mainBundle()->resourcePath()->UTF8String();
    if (fileExists(bundled + "/PointOfInterest.db")) return bundled;
    return KR_PLACES_BUILD_DIR;
}

std::shared_ptr<const PlaceGazetteer> PlaceGazetteer::shared() {
    static std::once_flag once;
    static std::shared_ptr<const PlaceGazetteer> gazetteer;
    std::call_once(once, [] {
        std::string folder = defaultDataFolder(), error;
        gazetteer = open(folder + "/PointOfInterest.db", folder + "/VectorMaps.db", &error);
    });
    return gazetteer;
}

double PlaceGazetteer::distanceKm(double lat1, double lon1, double lat2, double lon2) {
    Vector3 a = unitVector(lat1, lon1), b = unitVector(lat2, lon2);
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
    return kmFromSquaredChord(d);
}

const GazetteerPlace *PlaceGazetteer::nearest(int type, double latitude, double longitude, double radiusKm,
                                              double *distanceKm) const {
    auto found = mData->byType.find(type);
    if (found == mData->byType.end() || found->second.places.empty()) return nullptr;
    Vector3 q = unitVector(latitude, longitude);
    uint32_t index = 0;
    double squared = 0;
    if (found->second.tree->knnSearch(q.data(), 1, &index, &squared) == 0) return nullptr;
    if (squared > squaredChord(radiusKm)) return nullptr;
    if (distanceKm) *distanceKm = kmFromSquaredChord(squared);
    return found->second.places[index];
}

bool PlaceGazetteer::isLand(double latitude, double longitude) const { return mData->land.isLand(latitude, longitude); }

const GazetteerPlace *PlaceGazetteer::seaAreaAt(double latitude, double longitude) const {
    const SeaArea *best = nullptr;
    for (const SeaArea &a : mData->seas) {
        if (latitude < a.south || latitude > a.north) continue;
        if (std::fmod(longitude - a.west + 720.0, 360.0) > a.east - a.west) continue;
        if (!best || a.area < best->area) best = &a;
    }
    return best ? best->place : nullptr;
}

const GazetteerPlace *PlaceGazetteer::placeForLocator(uint32_t locator, int type) const {
    auto found = mData->byLocator.find({locator, type});
    return found == mData->byLocator.end() ? nullptr : found->second;
}

std::vector<const GazetteerPlace *> PlaceGazetteer::chainOf(const GazetteerPlace *place) {
    std::vector<const GazetteerPlace *> chain;
    for (const GazetteerPlace *p = place; p && chain.size() < 16; p = p->parent) chain.insert(chain.begin(), p);
    return chain;
}

size_t PlaceGazetteer::placeCount(int type) const {
    size_t n = 0;
    for (const GazetteerPlace &p : mData->places) n += p.type == type;
    return n;
}

// The city's chain, then the nearest neighborhood, area and point of interest
// within 2, 1 and 0.25 km that lie in the city.
std::vector<const GazetteerPlace *> PlaceGazetteer::cityChain(const GazetteerPlace *city, double latitude,
                                                              double longitude) const {
    std::vector<const GazetteerPlace *> chain = chainOf(city);
    static constexpr std::pair<int, double> kFiner[] = {{43, 2.0}, {45, 1.0}, {47, 0.25}};
    for (auto [type, radius] : kFiner) {
        auto found = mData->byType.find(type);
        if (found == mData->byType.end()) continue;
        std::vector<std::pair<uint32_t, double>> hits;
        Vector3 q = unitVector(latitude, longitude);
        found->second.tree->radiusSearch(q.data(), squaredChord(radius), hits, nanoflann::SearchParams(32, 0, true));
        for (auto [index, squared] : hits) {
            std::vector<const GazetteerPlace *> finer = chainOf(found->second.places[index]);
            if (std::find(finer.begin(), finer.end(), city) == finer.end()) continue;
            chain.push_back(found->second.places[index]);
            break;
        }
    }
    return chain;
}

std::vector<const GazetteerPlace *> PlaceGazetteer::lookup(double latitude, double longitude) const {
    if (!validPosition(latitude, longitude)) return {};
    if (const GazetteerPlace *city = nearest(kPlaceCity, latitude, longitude, kCityRadiusKm))
        return cityChain(city, latitude, longitude);
    if (!isLand(latitude, longitude)) {
        const GazetteerPlace *sea = seaAreaAt(latitude, longitude);
        return sea ? std::vector<const GazetteerPlace *>{sea} : std::vector<const GazetteerPlace *>{};
    }
    const GazetteerPlace *city = nearest(kPlaceCity, latitude, longitude, kProvinceRadiusKm);
    std::vector<const GazetteerPlace *> chain = chainOf(city);
    if (!chain.empty()) chain.pop_back();  // the city is too far to name
    return chain;
}
