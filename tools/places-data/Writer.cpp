// Writers of the two place databases. Each is written to a temporary file
// and renamed into place, so that an interrupted build leaves no half file.
#include "PlacesData.h"

#include "Location/PlaceDataFormat.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace placesdata {
namespace {

using namespace kr::places;

constexpr const char *kAttribution =
    "Place names and positions: GeoNames (CC BY 4.0), through Debian's libgeonames. "
    "Country names: iso-codes. Outlines and sea areas: DCW-GMT (LGPL-3+), through Debian's gmt-dcw.";

class Database {
public:
    explicit Database(const std::string &path) : mPath(path), mTemp(path + ".tmp") {
        std::remove(mTemp.c_str());
        if (sqlite3_open(mTemp.c_str(), &mDb) != SQLITE_OK) throw Failure("cannot create " + mTemp);
        exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
    }
    ~Database() {
        if (mDb) sqlite3_close(mDb);
    }
    void exec(const std::string &sql) {
        char *error = nullptr;
        if (sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "?";
            sqlite3_free(error);
            throw Failure(sql + ": " + text);
        }
    }
    sqlite3_stmt *prepare(const std::string &sql) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(mDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw Failure(sql + ": " + sqlite3_errmsg(mDb));
        return statement;
    }
    void step(sqlite3_stmt *statement) {
        if (sqlite3_step(statement) != SQLITE_DONE) throw Failure(std::string("insert: ") + sqlite3_errmsg(mDb));
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    // Every statement must be finalized first: the connection closes here.
    void commit() {
        exec("COMMIT");
        int closed = sqlite3_close(mDb);
        mDb = nullptr;
        if (closed != SQLITE_OK) throw Failure("cannot close " + mTemp);
        if (std::rename(mTemp.c_str(), mPath.c_str()) != 0) throw Failure("cannot move " + mTemp + " to " + mPath);
    }

private:
    std::string mPath, mTemp;
    sqlite3 *mDb = nullptr;
};

struct Statement {
    Statement(Database &db, const std::string &sql) : db(db), s(db.prepare(sql)) {}
    ~Statement() { sqlite3_finalize(s); }
    Statement &i(int column, int64_t v) { return sqlite3_bind_int64(s, column, v), *this; }
    Statement &d(int column, double v) { return sqlite3_bind_double(s, column, v), *this; }
    Statement &t(int column, const std::string &v) {
        return sqlite3_bind_text(s, column, v.data(), int(v.size()), SQLITE_TRANSIENT), *this;
    }
    Statement &b(int column, const std::string &v) {
        return sqlite3_bind_blob(s, column, v.data(), int(v.size()), SQLITE_TRANSIENT), *this;
    }
    void run() { db.step(s); }
    Database &db;
    sqlite3_stmt *s;
};

std::string nameIn(const Place &p, const std::string &language) {
    auto found = p.names.find(language);
    return found == p.names.end() ? p.name : found->second;
}

std::string descriptionIn(const Place &p, const std::string &language) {
    std::string text;
    for (const Place *up = p.parent; up; up = up->parent) text += (text.empty() ? "" : ", ") + nameIn(*up, language);
    return text;
}

std::string tableFor(std::string language) {
    language.erase(std::remove(language.begin(), language.end(), '-'), language.end());
    return "GeoLookup_" + language;
}

void writePlaces(Database &db, const Gazetteer &g, std::map<const Place *, int64_t> &keys) {
    Statement place(db, "INSERT INTO GeoPlaces VALUES (?, ?, ?, ?, ?, ?, 1, ?)");
    Statement name(db, "INSERT INTO GeoPlaceNames (string, language, place) VALUES (?, ?, ?)");
    Statement defaultName(db, "UPDATE GeoPlaces SET defaultName = last_insert_rowid() WHERE primaryKey = ?");
    Statement alias(db, "INSERT INTO GeoPlaceAliases VALUES (?, ?)");
    int64_t key = 0;
    for (const Place &p : g.places) {
        keys[&p] = ++key;
        place.i(1, key).i(2, 0).i(3, p.locator).i(4, p.type).d(5, p.latitude).d(6, p.longitude);
        place.i(7, p.parent ? keys.at(p.parent) : 0).run();
        name.t(1, p.name).t(2, "en").i(3, key).run();
        defaultName.i(1, key).run();
        for (const auto &[language, text] : p.names) name.t(1, text).t(2, language).i(3, key).run();
        for (const std::string &text : p.aliases) alias.i(1, key).t(2, text).run();
    }
}

// The search tables: every city, province and country in English; in the
// other languages only the places whose name there differs.
void writeSearchTables(Database &db, const Gazetteer &g) {
    for (const char *language : kServiceLanguages) {
        std::string table = tableFor(language);
        db.exec("CREATE TABLE \"" + table + "\" (searchString TEXT, description TEXT, aoi INTEGER, city INTEGER, "
                "county INTEGER, state INTEGER, country INTEGER)");
        Statement row(db, "INSERT INTO \"" + table + "\" VALUES (?, ?, 0, ?, 0, ?, ?)");
        for (const Place &p : g.places) {
            if (p.type == kPlaceOcean || (std::strcmp(language, "en") != 0 && !p.names.count(language))) continue;
            uint32_t ids[17] = {};
            for (const Place *up = &p; up; up = up->parent) ids[up->type] = up->locator;
            row.t(1, nameIn(p, language)).t(2, descriptionIn(p, language));
            row.i(3, ids[kPlaceCity]).i(4, ids[kPlaceProvince]).i(5, ids[kPlaceCountry]).run();
        }
        db.exec("CREATE INDEX \"" + table + "_search\" ON \"" + table + "\" (searchString COLLATE NOCASE)");
    }
}

const Place *enclosing(const Place &p, int type) {
    for (const Place *up = p.parent; up; up = up->parent)
        if (up->type == type) return up;
    return nullptr;
}

// The cities by name, state and country, for the fill that looks up their
// positions with the geocoder: every city in English, in the other languages
// the cities whose name differs there. A country is named in English by its
// short ISO name ("United States"), the form the fill's queries expect.
// latitude and longitude hold the gazetteer's position; latitude2 and
// longitude2 start at 0 (not looked up), the fill writes 777 for a city it
// tried and the position for one it found.
void writeCityLookup(Database &db, const Gazetteer &g) {
    db.exec("CREATE TABLE GeoPlacesLookup (cityId INTEGER, cityName TEXT, stateName TEXT, countryName TEXT, "
            "cityLang TEXT, latitude REAL, longitude REAL, latitude2 REAL NOT NULL DEFAULT 0, "
            "longitude2 REAL NOT NULL DEFAULT 0)");
    Statement row(db, "INSERT INTO GeoPlacesLookup (cityId, cityName, stateName, countryName, cityLang, latitude, "
                      "longitude) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const Place &p : g.places) {
        if (p.type != kPlaceCity) continue;
        const Place *state = enclosing(p, kPlaceProvince), *country = enclosing(p, kPlaceCountry);
        for (const char *language : kServiceLanguages) {
            const bool english = std::strcmp(language, "en") == 0;
            if (!english && !p.names.count(language)) continue;
            std::string countryName = !country ? std::string()
                                      : english && !country->isoName.empty() ? country->isoName
                                                                               : nameIn(*country, language);
            row.i(1, p.locator).t(2, nameIn(p, language)).t(3, state ? nameIn(*state, language) : std::string());
            row.t(4, countryName).t(5, language).d(6, p.latitude).d(7, p.longitude).run();
        }
    }
    db.exec("CREATE INDEX GeoPlacesLookup_city ON GeoPlacesLookup (cityId)");
}

// The part of a closed ring west (x <= 180) or east (x >= 180) of the
// antimeridian, closed along it (one half-plane of a polygon clip).
Ring clippedAtAntimeridian(const Ring &ring, bool west) {
    auto inside = [west](const Point &p) { return west ? p.first <= 180 : p.first >= 180; };
    Ring out;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Point &a = ring[i], &b = ring[(i + 1) % ring.size()];
        if (inside(a)) out.push_back(a);
        if (inside(a) != inside(b) && a.first != 180 && b.first != 180)
            out.emplace_back(180.0, a.second + (180 - a.first) / (b.first - a.first) * (b.second - a.second));
    }
    return out;
}

std::string littleEndianDoubles(const Ring &ring) {
    std::string out;
    for (const Point &pt : ring)
        for (double v : {pt.first, pt.second}) {
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            for (int i = 0; i < 8; ++i) out.push_back(char((bits >> (8 * i)) & 0xff));
        }
    return out;
}

// The outlines of each country (region type 2, a country to the print maps)
// with its label at the centre of its largest outline's bounds, named in
// English and in the languages where it differs.
void writeOutlines(Database &db, const Inputs &in, const Gazetteer &g) {
    Statement path(db, "INSERT INTO paths VALUES (?, 2, ?, ?, ?, ?, ?)");
    Statement label(db, "INSERT INTO labels VALUES (?, ?, ?, ?, 0)");
    Statement labelName(db, "INSERT INTO labelNames VALUES (?, ?, ?)");
    int64_t id = 0, labelId = 0;
    for (const CountryOutline &outline : in.outlines) {
        double largest = -1, labelLat = 0, labelLon = 0;
        for (const Ring &whole : outline.rings)
            for (const Ring &ring : ringsWithinHalfTurn(whole)) {
                auto [w, e] = std::minmax_element(ring.begin(), ring.end());
                auto [s, n] = std::minmax_element(ring.begin(), ring.end(),
                                                  [](const Point &a, const Point &b) { return a.second < b.second; });
                path.i(1, ++id).b(2, littleEndianDoubles(ring)).d(3, s->second).d(4, w->first).d(5, n->second).d(6, e->first);
                path.run();
                double area = (e->first - w->first) * (n->second - s->second);
                if (area > largest) largest = area, labelLat = (s->second + n->second) / 2, labelLon = (w->first + e->first) / 2;
            }
        if (largest < 0) continue;  // no outline (too small to keep): no label where there is none
        const Place names = regionLabel(in, g, outline.code);
        label.i(1, ++labelId).t(2, names.name).d(3, labelLat).d(4, labelLon).run();
        for (const auto &[language, text] : names.names) labelName.i(1, labelId).t(2, language).t(3, text).run();
    }
}

void writeSeaAreas(Database &db, const Gazetteer &g, const std::map<const Place *, int64_t> &keys) {
    Statement sea(db, "INSERT INTO SeaAreas VALUES (?, ?, ?, ?, ?)");
    for (const auto &[place, area] : g.seas)
        sea.i(1, keys.at(place)).d(2, area.south).d(3, area.west).d(4, area.north).d(5, area.east).run();
}

void writeLandCells(Database &db, const std::map<int, std::string> &landMask) {
    Statement cell(db, "INSERT INTO landCells VALUES (?, ?)");
    for (const auto &[index, blob] : landMask) cell.i(1, index).b(2, blob).run();
}

}  // namespace

void writePointsOfInterest(const std::string &path, const Gazetteer &g) {
    Database db(path);
    db.exec("CREATE TABLE GeoPlaces (primaryKey INTEGER PRIMARY KEY, defaultName INTEGER, recordLocator INTEGER, "
            "type INTEGER, latitude REAL, longitude REAL, version INTEGER, parent INTEGER)");
    db.exec("CREATE TABLE GeoPlaceNames (primaryKey INTEGER PRIMARY KEY, string TEXT, language TEXT, place INTEGER)");
    // Names the name search knows besides the place's own; never copied into a library.
    db.exec("CREATE TABLE GeoPlaceAliases (place INTEGER, string TEXT)");
    db.exec("CREATE TABLE SeaAreas (place INTEGER, south REAL, west REAL, north REAL, east REAL)");
    db.exec("CREATE TABLE Attribution (text TEXT)");
    std::map<const Place *, int64_t> keys;
    writePlaces(db, g, keys);
    writeSeaAreas(db, g, keys);
    Statement(db, "INSERT INTO Attribution VALUES (?)").t(1, kAttribution).run();
    writeSearchTables(db, g);
    writeCityLookup(db, g);
    db.exec("CREATE UNIQUE INDEX GeoPlaces_locator ON GeoPlaces (recordLocator, type)");
    db.exec("CREATE INDEX GeoPlaceNames_place ON GeoPlaceNames (place)");
    db.commit();
}

std::vector<Ring> ringsWithinHalfTurn(const Ring &ring) {
    if (ring.empty()) return {};
    auto [w, e] = std::minmax_element(ring.begin(), ring.end());
    if (e->first <= 180) return {ring};
    if (w->first >= 180) {
        Ring moved = ring;
        for (Point &p : moved) p.first -= 360;
        return {moved};
    }
    std::vector<Ring> parts{clippedAtAntimeridian(ring, true), clippedAtAntimeridian(ring, false)};
    for (Point &p : parts[1]) p.first -= 360;
    std::erase_if(parts, [](const Ring &r) { return r.size() < 3; });
    return parts;
}

void writeVectorMaps(const std::string &path, const Inputs &in, const std::map<int, std::string> &landMask,
                     const Gazetteer &g) {
    Database db(path);
    db.exec("CREATE TABLE paths (id INTEGER PRIMARY KEY, type INTEGER, data BLOB, S REAL, W REAL, N REAL, E REAL)");
    db.exec("CREATE TABLE labels (id INTEGER, label TEXT, latitude REAL, longitude REAL, behavior INTEGER)");
    // A label's text in the other languages, where it differs from the English `label`.
    db.exec("CREATE TABLE labelNames (id INTEGER, language TEXT, name TEXT)");
    db.exec("CREATE TABLE landCells (cell INTEGER PRIMARY KEY, data BLOB)");
    db.exec("CREATE TABLE Attribution (text TEXT)");
    writeOutlines(db, in, g);
    writeLandCells(db, landMask);
    Statement(db, "INSERT INTO Attribution VALUES (?)").t(1, kAttribution).run();
    db.commit();
}

}  // namespace placesdata
