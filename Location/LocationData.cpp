#include "Location/LocationData.h"

#include "Location/AsyncLocationLookupMgr.h"
#include "platform/AppKit/NSSavePanel.h"

#include "Location/LocationCommon.h"
#include "Location/PlaceDataFormat.h"
#include "Location/PlaceGazetteer.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqStatement.h"
#include "Utils/PlaceGeometry.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <set>
#include <string>
#include <cstdlib>
#include <mutex>
#include <vector>

KR_DEFINE_CLASS(LocationData, NSObject)
KR_METHODS(LocationData) {}

namespace {

constexpr int kMaxResults = 200;
NSPoint gSortingAnchor{0, 0};

std::string signature(sqlite3_stmt *row) {
    std::string text;
    for (int column = 2; column <= 6; ++column)
        text += (column > 2 ? "." : "") + std::to_string(sqlite3_column_int(row, column));
    return text;
}

// poiSignature(aoi, city, county, state, country): "%i.%i.%i.%i.%i".
void poiSignature(sqlite3_context *context, int count, sqlite3_value **values) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "." : "") + std::to_string(sqlite3_value_int(values[i]));
    sqlite3_result_text(context, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

// The name condition on searchString; ?1 is the text.
const char *nameCondition(bool containsMatch, bool wordsOnly) {
    if (containsMatch && wordsOnly)
        return "(searchString LIKE ?1 OR searchString LIKE '% ' || ?1 || ' %' OR searchString LIKE ?1 || ' %' "
               "OR searchString LIKE '% ' || ?1)";
    if (containsMatch) return "searchString LIKE '%' || ?1 || '%'";
    if (wordsOnly) return "(searchString LIKE ?1 || ' %' OR searchString LIKE ?1)";
    return "searchString LIKE ?1 || '%'";
}

std::string tableFor(const std::string &language) {
    std::string code = language == "zh-tw" ? "zhtw" : language == "pt-br" ? "ptbr" : language;
    std::string quoted;
    for (char c : code) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return "\"GeoLookup_" + quoted + "\"";
}

Ref<NSString> columnText(sqlite3_stmt *row, int column) {
    const unsigned char *t = sqlite3_column_text(row, column);
    return NSString::stringWithUTF8String(t ? reinterpret_cast<const char *>(t) : "");
}

int accuracyOf(sqlite3_stmt *row) {
    int accuracy = 0;
    for (int column : {2, 3, 5, 6}) accuracy += sqlite3_column_int64(row, column) > 0;  // aoi, city, state, country
    if (LocationData::localeCountryCode() != "US" && sqlite3_column_int64(row, 6) == kr::places::kUnitedStatesLocator)
        ++accuracy;
    return accuracy;
}

int intOf(const Ref<NSDictionary> &d, const char *key) {
    auto n = kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
    return n ? n->intValue() : 0;
}

float floatOf(const Ref<NSDictionary> &d, const char *key) {
    auto n = kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
    return n ? n->floatValue() : 0;
}

NSComparisonResult compareTexts(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b, const char *key) {
    auto x = kr_cast<NSString>(a->objectForKey(NSString::stringWithUTF8String(key)));
    auto y = kr_cast<NSString>(b->objectForKey(NSString::stringWithUTF8String(key)));
    if (!x || !y) return x ? NSOrderedDescending : y ? NSOrderedAscending : NSOrderedSame;
    return x->localizedCaseInsensitiveCompare(y);
}

}  // namespace

LocationData::LocationData()
    : LocationData(PlaceGazetteer::defaultDataFolder() + "/PointOfInterest.db",
                   PlaceGazetteer::defaultDataFolder() + "/VectorMaps.db") {}

LocationData::LocationData(const std::string &pointsOfInterestPath, const std::string &landMassPath) {
    _openPointsOfInterestDBWithPath(pointsOfInterestPath);
    if (!landMassPath.empty()) _openLandMassDBWithPath(landMassPath);
}

LocationData::~LocationData() {
    sqlite3_close(mPointsOfInterestDB);
    sqlite3_close(mLandMassDB);
}

sqlite3 *LocationOpenDatabase(const std::string &path, int flags, const char *failureFormat) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) == SQLITE_OK) return db;
    NSLog(NSString::stringWithUTF8String(failureFormat), sqlite3_errmsg(db));
    sqlite3_close(db);
    return nullptr;
}

void LocationData::_openPointsOfInterestDBWithPath(const std::string &path) {
    mPointsOfInterestPath = path;
    mPointsOfInterestDB = LocationOpenDatabase(path, SQLITE_OPEN_READONLY, "Can't open points of interest database: %s");
    if (!mPointsOfInterestDB) return;
    sqlite3_create_function(mPointsOfInterestDB, "poiSignature", 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            poiSignature, nullptr, nullptr);
}

std::string LocationData::localeCountryCode() {
    // Never destroyed: the map lookup thread may still read it at exit.
    static const std::string &code = *new std::string([] {
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char *value = std::getenv(name);
            if (!value || !*value) continue;
            std::string locale = value;
            size_t underscore = locale.find('_');
            return underscore == std::string::npos ? std::string() : locale.substr(underscore + 1, 2);
        }
        return std::string();
    }());
    return code;
}

Ref<NSDictionary> LocationData::resultFromRow(sqlite3_stmt *row) {
    auto result = NSMutableDictionary::dictionary();
    result->setObject(columnText(row, 0), "Person"_ns);
    result->setObject(columnText(row, 1), "DisplayString"_ns);
    const char *keys[] = {"aoi id", "city id", "county id", "state id", "country id"};
    for (int i = 0; i < 5; ++i)
        result->setObject(NSNumber::numberWithInt(sqlite3_column_int(row, 2 + i)), NSString::stringWithUTF8String(keys[i]));
    result->setObject(NSNumber::numberWithInt(accuracyOf(row)), "Accuracy"_ns);
    result->setObject(NSNumber::numberWithInt(3), "data source"_ns);
    if (mRecordResultStrings) mResultStrings->addObject(NSString::stringWithUTF8String(signature(row)));
    return result;
}

Ref<NSMutableArray> LocationData::pointsOfInterestFromQueryString(const Ref<NSString> &text, bool containsMatch,
                                                                  bool wordsOnly, NSPoint sortedByDistanceFrom,
                                                                  const Ref<NSString> &language) {
    gSortingAnchor = sortedByDistanceFrom;
    std::vector<Ref<NSDictionary>> results;
    if (!mPointsOfInterestDB || !text || !language) return NSMutableArray::array();
    std::vector<std::string> excluded;
    if (mExcludePreviousResults && mResultStrings)
        for (const id &s : *mResultStrings) excluded.push_back(kr_cast<NSString>(s)->UTF8String());
    std::string sql = "SELECT searchString, description, aoi, city, county, state, country FROM " +
                      tableFor(language->UTF8String()) + " WHERE " + nameCondition(containsMatch, wordsOnly);
    if (!excluded.empty()) {
        sql += " AND poiSignature(aoi, city, county, state, country) NOT IN (?2";
        for (size_t i = 1; i < excluded.size(); ++i) sql += ", ?" + std::to_string(i + 2);
        sql += ")";
    }
    sql += " LIMIT " + std::to_string(kMaxResults);
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(mPointsOfInterestDB, sql.c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        NSLog("sqlite3_prepare error: %d"_ns, rc);
        return NSMutableArray::array();
    }
    std::string bound = text->UTF8String();
    sqlite3_bind_text(statement, 1, bound.c_str(), int(bound.size()), SQLITE_TRANSIENT);
    for (size_t i = 0; i < excluded.size(); ++i)
        sqlite3_bind_text(statement, int(i) + 2, excluded[i].c_str(), int(excluded[i].size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) results.push_back(resultFromRow(statement));
    sqlite3_finalize(statement);
    std::stable_sort(results.begin(), results.end(),
                     [](const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) { return alphabeticalSort(a, b) < 0; });
    auto array = NSMutableArray::array();
    for (const auto &r : results) array->addObject(r);
    return array;
}

void LocationData::recordResultStrings() {
    mRecordResultStrings = true;
    mResultStrings = NSMutableArray::array();
}

void LocationData::excludePreviousResults() { mExcludePreviousResults = true; }

void LocationData::clearResultStrings() {
    mRecordResultStrings = mExcludePreviousResults = false;
    mResultStrings = nullptr;
}

NSPoint LocationData::sortingAnchor() { return gSortingAnchor; }

NSComparisonResult LocationData::alphabeticalSort(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) {
    int x = intOf(a, "Accuracy"), y = intOf(b, "Accuracy");
    if (x != y) return x < y ? NSOrderedAscending : NSOrderedDescending;
    NSComparisonResult byName = compareTexts(a, b, "Person");
    return byName != NSOrderedSame ? byName : compareTexts(a, b, "DisplayString");
}

NSComparisonResult LocationData::distanceFromHomeSort(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) {
    NSPoint anchor = gSortingAnchor;
    double da = LocationCommon::distanceFrom(anchor.y, anchor.x, floatOf(a, "latitude"), floatOf(a, "longitude"));
    double db = LocationCommon::distanceFrom(anchor.y, anchor.x, floatOf(b, "latitude"), floatOf(b, "longitude"));
    return da < db ? NSOrderedAscending : da > db ? NSOrderedDescending : NSOrderedSame;
}

namespace {

struct GeoPlaceRow {
    int64_t key = 0, defaultName = 0;
    double latitude = 0, longitude = 0;
};

// The database's row of a locator and type; a county may be stored as the second county kind.
GeoPlaceRow geoPlaceRow(sqlite3 *db, int32_t locator, int32_t type) {
    GeoPlaceRow row;
    sqlite3_stmt *s = nullptr;
    if (!db || sqlite3_prepare_v2(db, "SELECT primaryKey, defaultName, latitude, longitude FROM GeoPlaces "
                                      "WHERE recordLocator = ?1 AND type = ?2", -1, &s, nullptr) != SQLITE_OK)
        return row;
    for (int32_t t : {type, type == 4 ? 48 : 0}) {
        if (t == 0) break;
        sqlite3_bind_int(s, 1, locator);
        sqlite3_bind_int(s, 2, t);
        if (sqlite3_step(s) == SQLITE_ROW) {
            row = {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_double(s, 2),
                   sqlite3_column_double(s, 3)};
            break;
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return row;
}

void copyNames(sqlite3 *db, const GeoPlaceRow &row, SqDB *sq, SqPlace *place) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT primaryKey, string, language FROM GeoPlaceNames WHERE place = ?1", -1, &s,
                           nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_int64(s, 1, row.key);
    while (sqlite3_step(s) == SQLITE_ROW) {
        SqPlaceName *name = SqPlaceNameCreate();
        SqPlaceNameSetPlace(name, place->primaryKey);
        SqPlaceNameSetString(name, columnText(s, 1));
        SqPlaceNameSetLanguage(name, columnText(s, 2));
        if (!sq->addPlaceName(name, true)) {
            SqPlaceNameFree(name);
            continue;
        }
        if (sqlite3_column_int64(s, 0) == row.defaultName) SqPlaceSetDefaultName(place, name->primaryKey);
    }
    sqlite3_finalize(s);
}

}  // namespace

SqPlace *LocationData::ensurePlaceForLocator(int32_t locator, int32_t type, KRLibraryStore *library) {
    SqDB *sq = library ? library->sqDB() : nullptr;
    if (!sq) return nullptr;
    std::string predicate = "recordLocator = " + std::to_string(locator) + " AND type = " + std::to_string(type);
    if (SqPlace *existing = sq->firstPlaceWhere(predicate.c_str())) return existing;
    GeoPlaceRow row = geoPlaceRow(mPointsOfInterestDB, locator, type);
    SqPlace *place = SqPlaceCreate();
    SqPlaceSetRecordLocator(place, locator);
    SqPlaceSetType(place, type);
    SqPlaceSetLatitude(place, row.latitude);
    SqPlaceSetLongitude(place, row.longitude);
    if (!sq->addPlace(place, true)) {
        SqPlaceFree(place);
        return nullptr;
    }
    if (row.key) copyNames(mPointsOfInterestDB, row, sq, place);
    return place;
}

Ref<NSMutableArray> LocationData::userDefinedPlacesFromQueryString(const Ref<NSString> &text, NSPoint,
                                                                   KRLibraryStore *library) {
    auto results = NSMutableArray::array();
    SqDB *sq = library ? library->sqDB() : nullptr;
    if (!sq) return results;
    library->beginTransaction();
    KeyList keys;
    const std::string prefix = text ? text->UTF8String() : "";
    SqSelectKeysWhere(sq->connectionForCurrentThread(), "SELECT primaryKey FROM SqUserPlace WHERE name LIKE ?1 || '%'",
                      keys, [&](sqlite3_stmt *statement) {
                          return sqlite3_bind_text(statement, 1, prefix.c_str(), int(prefix.size()), SQLITE_TRANSIENT);
                      });
    std::vector<SqUserPlace *> places;
    sq->userPlacesForKeys(keys, places);
    for (SqUserPlace *place : places) {
        auto result = NSMutableDictionary::dictionary();
        result->setObject(NSNumber::numberWithUnsignedInt(uint32_t(place->primaryKey)), "user place id"_ns);
        result->setObject(place->name ? place->name : ""_ns, "Person"_ns);
        result->setObject(place->description ? place->description : ""_ns, "DisplayString"_ns);
        result->setObject(NSNumber::numberWithDouble(place->latitude), "latitude"_ns);
        result->setObject(NSNumber::numberWithDouble(place->longitude), "longitude"_ns);
        results->addObject(result);
    }
    library->endTransaction();
    results->sortUsingComparator(
        [](const id &a, const id &b) { return alphabeticalSort(kr_cast<NSDictionary>(a), kr_cast<NSDictionary>(b)); });
    return results;
}

namespace {

// The places of a search result by type, most general first, with their dictionary keys.
constexpr std::pair<const char *, int> kPOIPlaces[] = {
    {"country id", kr::places::kPlaceCountry}, {"state id", kr::places::kPlaceProvince}, {"county id", 4},
    {"city id", kr::places::kPlaceCity},       {"aoi id", 45}};

}  // namespace

void LocationData::addLocationFromPOI(const Ref<NSDictionary> &poi, uint32_t key, int type, KRLibraryStore *library) {
    if (!poi || !library || !library->sqDB()) return;
    library->beginWriteTransaction();
    SqPlace *found[5] = {};
    double latitude = 0, longitude = 0;
    for (size_t i = 0; i < 5; ++i) {
        auto locator = kr_cast<NSNumber>(poi->objectForKey(NSString::stringWithUTF8String(kPOIPlaces[i].first)));
        if (!locator || locator->intValue() == 0) continue;
        found[i] = ensurePlaceForLocator(locator->intValue(), kPOIPlaces[i].second, library);
        if (found[i]) latitude = found[i]->latitude, longitude = found[i]->longitude;
    }
    SqPlace *country = found[0], *state = found[1], *county = found[2], *city = found[3], *aoi = found[4];
    auto keyOf = [](SqPlace *p) { return p ? uint32_t(p->primaryKey) : 0u; };
    if (city) SqPlaceSetParent(city, keyOf(county ? county : state ? state : country));
    if (county) SqPlaceSetParent(county, keyOf(state ? state : country));
    if (state) SqPlaceSetParent(state, keyOf(country));
    // ocean, country, province, county, city, neighborhood, area of interest, point of interest
    const LocationCommon::PlaceKeys keys = {0, keyOf(country), keyOf(state), keyOf(county), keyOf(city), 0, keyOf(aoi), 0};
    if (KRPhotoInfo *photo = type == 0 ? library->photoForKey(key) : nullptr) {
        SqPhotoInfoSetNamedPlace(photo->record(), 0);
        LocationCommon::setPlaceKeys(photo, keys);
        photo->setGpsLatitude(latitude, true);
        photo->setGpsLongitude(longitude, true);
        SqPhotoInfoSetManualLocation(photo->record(), true);
    } else if (KRRoll *event = type == 1 ? library->rollForKey(key) : nullptr) {
        SqEventSetNamedPlace(event->record(), 0);
        LocationCommon::setPlaceKeys(event, keys);
        event->setLocationLatitude(double(float(latitude)));
        event->setLocationLongitude(double(float(longitude)));
        SqEventSetManualLocation(event->record(), true);
    }
    library->endTransaction();
}

namespace {

int32_t idOfType(const Ref<GeoHierarchy> &hierarchy, int type) {
    Ref<GeoType> entity = hierarchy->geoTypeOfType(type);
    return entity ? entity->uniqueId() : 0;
}

// The enclosing places' labels in one language: city (unless it is the place
// itself), county, state and country, those present; nil when none is.
Ref<NSString> enclosingLabels(const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &language) {
    auto labels = NSMutableArray::array();
    for (int type : {16, 48, 2, 1}) {
        Ref<GeoType> entity = hierarchy->geoTypeOfType(type);
        if (!entity || (type == 16 && entity.get() == hierarchy->bottomLevelGeoType().get())) continue;
        if (Ref<NSString> label = entity->labelForLanguage(language)) labels->addObject(label);
    }
    return labels->count() ? labels->componentsJoinedByString(", "_ns) : nullptr;
}

void bindText(sqlite3_stmt *statement, int index, const Ref<NSString> &text) {
    if (!text) return (void)sqlite3_bind_null(statement, index);
    sqlite3_bind_text(statement, index, text->UTF8String().c_str(), -1, SQLITE_TRANSIENT);
}

}  // namespace

bool LocationData::saveHierarchyForLocalPOI(const Ref<GeoHierarchy> &hierarchy) {
    Ref<GeoType> bottom = hierarchy ? hierarchy->bottomLevelGeoType() : nullptr;
    if (!bottom || mPointsOfInterestPath.empty()) return false;
    std::set<std::string> languages;
    Ref<NSArray> translated = bottom->otherTranslations()->allKeys();
    for (const id &code : *translated)
        if (auto text = kr_cast<NSString>(code)) languages.insert(text->UTF8String());
    if (bottom->defaultLanguageCode()) languages.insert(bottom->defaultLanguageCode()->UTF8String());
    sqlite3 *db = LocationOpenDatabase(mPointsOfInterestPath, SQLITE_OPEN_READWRITE,
                                       "Can't open points of interest database: %s");
    sqlite3_stmt *insert = nullptr;
    bool ok = db && sqlite3_prepare_v2(db,
                                       "INSERT INTO GeoLookup (searchString, description, language, aoi, city, county, "
                                       "state, country) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                                       -1, &insert, nullptr) == SQLITE_OK;
    const int32_t county = idOfType(hierarchy, 48) ? idOfType(hierarchy, 48) : idOfType(hierarchy, 4);
    const int32_t ids[] = {idOfType(hierarchy, 45), idOfType(hierarchy, 16), county, idOfType(hierarchy, 2),
                           idOfType(hierarchy, 1)};
    for (const std::string &code : ok ? languages : std::set<std::string>()) {
        Ref<NSString> language = NSString::stringWithUTF8String(code);
        bindText(insert, 1, bottom->labelForLanguage(language));
        bindText(insert, 2, enclosingLabels(hierarchy, language));
        bindText(insert, 3, language);
        for (int i = 0; i < 5; ++i) sqlite3_bind_int(insert, 4 + i, ids[i]);
        ok = sqlite3_step(insert) == SQLITE_DONE && ok;
        sqlite3_reset(insert);
    }
    if (db && !ok) NSLog("SQL error: %s"_ns, sqlite3_errmsg(db));
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

// ---- the record list of the points-of-interest database

namespace {

constexpr off_t kMaxLookupListBytes = 16 << 20;

// The list file's text; empty when it is no regular file or too long.
std::string readLookupList(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    struct stat info {};
    std::string text;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxLookupListBytes) {
        text.resize(size_t(info.st_size));
        size_t got = 0;
        while (got < text.size()) {
            ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        text.resize(got);
    }
    close(fd);
    return text;
}

}  // namespace

bool LocationData::recreateLookupTable() {
    sqlite3 *db = LocationOpenDatabase(mPointsOfInterestPath, SQLITE_OPEN_READWRITE,
                                       "Can't open points of interest database: %s");
    if (!db) return false;
    char *message = nullptr;
    bool ok = sqlite3_exec(db,
                           "DROP TABLE IF EXISTS GeoLookup; CREATE TABLE GeoLookup (searchString, description, "
                           "language, aoi int, city int, county int, state int, country int)",
                           nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) NSLog("SQL error: %s"_ns, message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}

std::string LocationData::chooseLookupListFile() {
    Ref<NSOpenPanel> panel = NSOpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    if (panel->runModalForTypes(nullptr) != NSOKButton || !panel->filename()) return {};
    return panel->filename()->UTF8String();
}

void LocationData::lookupCloudRecord(int32_t placeId, int32_t type) {
    AsyncLocationLookupMgr::sharedManager()->lookupCloudRecord(placeId, type);
}

int LocationData::lookupAllPointsOfInterest() {
    static std::atomic<bool> done{false};
    if (done.exchange(true) || mPointsOfInterestPath.empty() || !recreateLookupTable()) return 0;
    const std::string path = chooseLookupListFile();
    if (path.empty()) return 0;
    std::istringstream lines(readLookupList(path));
    int asked = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        char *end = nullptr;
        const long placeId = std::strtol(line.c_str(), &end, 10);
        const long type = std::strtol(line.c_str() + comma + 1, nullptr, 10);
        if (end == line.c_str() || placeId < INT32_MIN || placeId > INT32_MAX || type < INT32_MIN || type > INT32_MAX)
            continue;
        lookupCloudRecord(int32_t(placeId), int32_t(type));
        ++asked;
    }
    return asked;
}
