#include "Location/PlaceGazetteer.h"

#include "Location/LandMask.h"
#include "Location/PlaceDataFormat.h"
#include "platform/Foundation/NSBundle.h"

#include <nanoflann.hpp>
#include <sqlite3.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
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

// A place's chain, top first, kept beside the tree so that a lookup reads one
// line of memory instead of following the parents.
struct ShortChain {
    static constexpr size_t kMax = 4;
    const GazetteerPlace *places[kMax] = {};
    size_t count = 0;  // 0 when the chain is longer than kMax
};

struct TypeIndex {
    std::vector<const GazetteerPlace *> places;
    std::vector<ShortChain> chains;
    PointCloud cloud;
    std::unique_ptr<Tree> tree;
};

struct SeaArea {
    const GazetteerPlace *place;
    double south, west, north, east, area;
};

// Callers pass finite latitudes only.
int seaBand(double latitude) {
    double band = std::floor(latitude + 90.0);
    return band < 0 ? 0 : (band > 179 ? 179 : static_cast<int>(band));
}

class Database {
public:
    explicit Database(const std::string &path) {
        if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) failure = "cannot open " + path;
    }
    ~Database() { sqlite3_close(mDb); }
    bool hasTable(const char *name) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(mDb, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &s, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_finalize(s);
        return found;
    }
    // Runs a query and hands each row to the callback; false (with the reason) on failure.
    template <class Row>
    bool each(const char *sql, Row row) {
        if (!failure.empty()) return false;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(mDb, sql, -1, &s, nullptr) != SQLITE_OK) {
            failure.assign(sql).append(": ").append(sqlite3_errmsg(mDb));
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) row(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) failure.assign(sql).append(": ").append(sqlite3_errmsg(mDb));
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
    const TypeIndex *cities = nullptr;
    std::vector<std::pair<const TypeIndex *, double>> finer;  // neighborhoods, areas, points of interest: index, radius
    std::vector<SeaArea> seas;
    // Indexes into `seas` (in its order) of the areas reaching each degree of latitude.
    std::array<std::vector<uint32_t>, 180> seaBands;
    LandMask land;
    // Folded names of the countries, provinces and cities, made at the first name search.
    std::once_flag namesOnce;
    std::unordered_multimap<std::string, const GazetteerPlace *> byName;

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
    // Other names of a place, for the name search only (databases before them have none).
    if (ok && db.hasTable("GeoPlaceAliases"))
        ok = db.each("SELECT place, string FROM GeoPlaceAliases", [&](sqlite3_stmt *s) {
            auto found = byKey.find(sqlite3_column_int64(s, 0));
            if (found != byKey.end()) found->second->aliases.push_back(text(s, 1));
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
        if (!std::isfinite(a.south) || !std::isfinite(a.north) || !std::isfinite(a.west) || !std::isfinite(a.east))
            return;  // an unreadable row holds nothing
        // nor does a box no area can have: beyond a pole, upside down, or
        // more than one turn wide or away
        if (a.south < -90.0 || a.north > 90.0 || a.south > a.north || a.west < -360.0 || a.west > 360.0 ||
            a.east < a.west || a.east - a.west > 360.0)
            return;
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
            std::vector<const GazetteerPlace *> chain = PlaceGazetteer::chainOf(&p);
            ShortChain &shortChain = t.chains.emplace_back();
            if (chain.size() <= ShortChain::kMax) std::copy(chain.begin(), chain.end(), shortChain.places), shortChain.count = chain.size();
            t.cloud.points.push_back(unitVector(p.latitude, p.longitude));
        }
    }
    std::stable_sort(seas.begin(), seas.end(), [](const SeaArea &x, const SeaArea &y) { return x.area < y.area; });
    for (uint32_t i = 0; i < seas.size(); ++i)
        for (int band = seaBand(seas[i].south); band <= seaBand(seas[i].north); ++band) seaBands[band].push_back(i);
    for (auto &[type, t] : byType)
        t.tree = std::make_unique<Tree>(3, t.cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    auto found = byType.find(kPlaceCity);
    cities = found == byType.end() ? nullptr : &found->second;
    static constexpr std::pair<int, double> kFiner[] = {{43, 2.0}, {45, 1.0}, {47, 0.25}};
    for (auto [type, radius] : kFiner)
        if (auto f = byType.find(type); f != byType.end()) finer.emplace_back(&f->second, radius);
}

namespace {

// The nearest place of an index: its position in the index and the squared chord to it.
bool nearestIn(const TypeIndex *index, const Vector3 &q, uint32_t &found, double &squared) {
    return index && !index->places.empty() && index->tree->knnSearch(q.data(), 1, &found, &squared) == 1;
}

}  // namespace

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
    uint32_t index = 0;
    double squared = 0;
    if (found == mData->byType.end() || !nearestIn(&found->second, unitVector(latitude, longitude), index, squared) ||
        squared > squaredChord(radiusKm))
        return nullptr;
    if (distanceKm) *distanceKm = kmFromSquaredChord(squared);
    return found->second.places[index];
}

bool PlaceGazetteer::isLand(double latitude, double longitude) const { return mData->land.isLand(latitude, longitude); }

// The areas are kept smallest first: the first that holds the position answers.
// An area holds its south side but not its north one (but at the pole), so
// that of two areas that meet on a parallel only the northern one holds it.
const GazetteerPlace *PlaceGazetteer::seaAreaAt(double latitude, double longitude) const {
    for (uint32_t i : mData->seaBands[seaBand(latitude)]) {
        const SeaArea &a = mData->seas[i];
        if (latitude < a.south || latitude > a.north || (latitude == a.north && a.north < 90.0)) continue;
        double east = std::fmod(longitude - a.west, 360.0);  // degrees east of the area's west side, in [0, 360)
        if (east < 0) east += 360.0;
        if (east >= 360.0) east -= 360.0;
        if (east <= a.east - a.west) return a.place;
    }
    return nullptr;
}

const GazetteerPlace *PlaceGazetteer::placeForLocator(uint32_t locator, int type) const {
    auto found = mData->byLocator.find({locator, type});
    return found == mData->byLocator.end() ? nullptr : found->second;
}

std::vector<const GazetteerPlace *> PlaceGazetteer::chainOf(const GazetteerPlace *place) {
    std::vector<const GazetteerPlace *> chain;
    chainOf(place, chain);
    return chain;
}

void PlaceGazetteer::chainOf(const GazetteerPlace *place, std::vector<const GazetteerPlace *> &chain) {
    chain.clear();
    for (const GazetteerPlace *p = place; p && chain.size() < 16; p = p->parent) chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
}

size_t PlaceGazetteer::placeCount(int type) const {
    size_t n = 0;
    for (const GazetteerPlace &p : mData->places) n += p.type == type;
    return n;
}

std::string PlaceGazetteer::foldedName(const std::string &name) {
    std::string folded;
    icu::UnicodeString::fromUTF8(name).foldCase().toUTF8String(folded);
    return folded;
}

bool PlaceGazetteer::hasFoldedName(const GazetteerPlace &p, const std::string &folded) {
    auto is = [&](const std::string &name) { return foldedName(name) == folded; };
    return is(p.name) || std::any_of(p.names.begin(), p.names.end(), [&](const auto &n) { return is(n.second); }) ||
           std::any_of(p.aliases.begin(), p.aliases.end(), is);
}

std::vector<const GazetteerPlace *> PlaceGazetteer::placesNamed(const std::string &name) const {
    Data &d = *mData;
    std::call_once(d.namesOnce, [&d] {
        for (const GazetteerPlace &p : d.places) {
            if (p.type != 1 && p.type != 2 && p.type != 16) continue;
            std::set<std::string> keys{foldedName(p.name)};
            for (const auto &[language, text] : p.names) keys.insert(foldedName(text));
            for (const std::string &alias : p.aliases) keys.insert(foldedName(alias));
            for (const std::string &key : keys) d.byName.emplace(key, &p);
        }
    });
    std::vector<const GazetteerPlace *> found;
    auto [first, last] = d.byName.equal_range(foldedName(name));
    for (auto it = first; it != last; ++it) found.push_back(it->second);
    std::sort(found.begin(), found.end(), [](auto *a, auto *b) { return a->key < b->key; });
    return found;
}

// Below the city: the nearest neighborhood, area and point of interest
// within 2, 1 and 0.25 km that lie in the city.
void PlaceGazetteer::addFinerPlaces(const GazetteerPlace *city, double latitude, double longitude,
                                    std::vector<const GazetteerPlace *> &chain) const {
    for (auto [index, radius] : mData->finer) {
        std::vector<std::pair<uint32_t, double>> hits;
        Vector3 q = unitVector(latitude, longitude);
        index->tree->radiusSearch(q.data(), squaredChord(radius), hits, nanoflann::SearchParams(32, 0, true));
        for (auto [hit, squared] : hits) {
            std::vector<const GazetteerPlace *> finer = chainOf(index->places[hit]);
            if (std::find(finer.begin(), finer.end(), city) == finer.end()) continue;
            chain.push_back(index->places[hit]);
            break;
        }
    }
}

void PlaceGazetteer::cityChain(uint32_t index, std::vector<const GazetteerPlace *> &chain) const {
    const ShortChain &shortChain = mData->cities->chains[index];
    if (shortChain.count == 0) return chainOf(mData->cities->places[index], chain);
    chain.assign(shortChain.places, shortChain.places + shortChain.count);
}

std::vector<const GazetteerPlace *> PlaceGazetteer::lookup(double latitude, double longitude) const {
    std::vector<const GazetteerPlace *> places;
    lookup(latitude, longitude, places);
    return places;
}

// One search for the nearest city serves both radii: within 20 km it names
// the place; else at sea the sea area answers; else within 150 km its
// province and country do.
void PlaceGazetteer::lookup(double latitude, double longitude, std::vector<const GazetteerPlace *> &places) const {
    static const double cityChord = squaredChord(kCityRadiusKm), provinceChord = squaredChord(kProvinceRadiusKm);
    places.clear();
    if (!validPosition(latitude, longitude)) return;
    uint32_t index = 0;
    double squared = 0;
    bool found = nearestIn(mData->cities, unitVector(latitude, longitude), index, squared);
    if (found && squared <= cityChord) {
        cityChain(index, places);
        addFinerPlaces(mData->cities->places[index], latitude, longitude, places);
    } else if (!isLand(latitude, longitude)) {
        if (const GazetteerPlace *sea = seaAreaAt(latitude, longitude)) places.push_back(sea);
    } else if (found && squared <= provinceChord) {
        cityChain(index, places);
        places.pop_back();  // the city is too far to name
    }
}
