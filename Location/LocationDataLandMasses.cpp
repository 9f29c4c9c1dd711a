// The land-mass database of the print maps: region outlines whose bounds meet
// an area, registered with the maps' regions, and the region labels.
#include "Location/KRMapRegionLabel.h"
#include "Location/LocationData.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// regionIntersectsBounds(S1, W1, N1, E1, S2, W2, N2, E2): 1 when the two
// rectangles meet (single precision; a rectangle without width or height meets nothing).
void regionIntersectsBounds(sqlite3_context *context, int count, sqlite3_value **v) {
    if (count != 8) return sqlite3_result_int(context, 0);
    auto f = [&](int i) { return CGFloat(sqlite3_value_double(v[i])); };
    const NSRect a = NSMakeRect(f(1), f(0), f(3) - f(1), f(2) - f(0));
    const NSRect b = NSMakeRect(f(5), f(4), f(7) - f(5), f(6) - f(4));
    sqlite3_result_int(context, NSIntersectsRect(a, b) ? 1 : 0);
}

Ref<NSString> textOf(sqlite3_stmt *row, int column) {
    const unsigned char *text = sqlite3_column_text(row, column);
    return text ? NSString::stringWithUTF8String(reinterpret_cast<const char *>(text)) : nullptr;
}

}  // namespace

std::vector<NSPoint> LocationOutlineFromBlob(const void *blob, int bytes) {
    std::vector<NSPoint> points;
    const auto *data = static_cast<const unsigned char *>(blob);
    auto value = [&](size_t at) {
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | data[at + size_t(i)];
        return std::bit_cast<double>(bits);
    };
    for (size_t at = 0; data && bytes > 0 && at + 16 <= size_t(bytes); at += 16)
        points.push_back(NSMakePoint(CGFloat(value(at)), CGFloat(value(at + 8))));
    return points;
}

void LocationData::_openLandMassDBWithPath(const std::string &path) {
    mLandMassPath = path;
    mLandMassDB = LocationOpenDatabase(path, SQLITE_OPEN_READONLY, "Can't open land mass database: %s");
    if (!mLandMassDB) return;
    sqlite3_create_function(mLandMassDB, "regionIntersectsBounds", 8, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            regionIntersectsBounds, nullptr, nullptr);
}

namespace {

NSRect outlineBounds(const std::vector<NSPoint> &outline) {
    if (outline.empty()) return NSZeroRect;
    CGFloat w = outline[0].x, e = w, s = outline[0].y, n = s;
    for (const NSPoint &p : outline) w = std::min(w, p.x), e = std::max(e, p.x), s = std::min(s, p.y), n = std::max(n, p.y);
    return NSMakeRect(w, s, e - w, n - s);
}

// Every outline's bounds, read in full before any is written.
std::vector<std::pair<int64_t, NSRect>> outlineBoundsOf(sqlite3 *db) {
    std::vector<std::pair<int64_t, NSRect>> out;
    sqlite3_stmt *rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, data FROM paths", -1, &rows, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(rows) == SQLITE_ROW)
        out.emplace_back(sqlite3_column_int64(rows, 0),
                         outlineBounds(LocationOutlineFromBlob(sqlite3_column_blob(rows, 1), sqlite3_column_bytes(rows, 1))));
    sqlite3_finalize(rows);
    return out;
}

}  // namespace

bool LocationData::calculateBoundsForLandMasses() {
    sqlite3 *db = mLandMassPath.empty() ? nullptr
                                        : LocationOpenDatabase(mLandMassPath, SQLITE_OPEN_READWRITE,
                                                               "Can't open land mass database: %s");
    sqlite3_stmt *update = nullptr;
    bool ok = db && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "UPDATE paths SET W = ?1, S = ?2, E = ?3, N = ?4 WHERE id = ?5", -1, &update,
                                 nullptr) == SQLITE_OK;
    for (const auto &[identifier, r] : ok ? outlineBoundsOf(db) : std::vector<std::pair<int64_t, NSRect>>()) {
        sqlite3_bind_double(update, 1, r.origin.x);
        sqlite3_bind_double(update, 2, r.origin.y);
        sqlite3_bind_double(update, 3, r.origin.x + r.size.width);
        sqlite3_bind_double(update, 4, r.origin.y + r.size.height);
        sqlite3_bind_int64(update, 5, identifier);
        ok = sqlite3_step(update) == SQLITE_DONE && ok;
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    if (db) ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    if (db && !ok) NSLog("SQL error: %s"_ns, sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

void LocationData::loadLandMassesIntersectingSouthwest(NSPoint southwest, NSPoint northeast, BookMapRegions &regions) {
    if (!mLandMassDB) return;
    sqlite3_stmt *rows = nullptr;
    int rc = sqlite3_prepare_v2(mLandMassDB,
                                "SELECT id, type, data, S, W, N, E FROM paths WHERE regionIntersectsBounds(S, W, N, E, "
                                "?1, ?2, ?3, ?4) = 1 ORDER BY type",
                                -1, &rows, nullptr);
    if (rc != SQLITE_OK) {
        NSLog("sqlite3_prepare error: %d"_ns, rc);
        return;
    }
    sqlite3_bind_double(rows, 1, southwest.y);
    sqlite3_bind_double(rows, 2, southwest.x);
    sqlite3_bind_double(rows, 3, northeast.y);
    sqlite3_bind_double(rows, 4, northeast.x);
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const int32_t identifier = sqlite3_column_int(rows, 0);
        if (regions.regionWithIdentifier(identifier)) continue;
        const double S = sqlite3_column_double(rows, 3), W = sqlite3_column_double(rows, 4);
        const double N = sqlite3_column_double(rows, 5), E = sqlite3_column_double(rows, 6);
        regions.addRegion(identifier, nullptr, sqlite3_column_int(rows, 1),
                          LocationOutlineFromBlob(sqlite3_column_blob(rows, 2), sqlite3_column_bytes(rows, 2)),
                          NSMakeRect(CGFloat(W), CGFloat(S), CGFloat(E - W), CGFloat(N - S)));
    }
    sqlite3_finalize(rows);
    if (!regions.labelsLoaded()) loadLabels(regions);
}

void LocationData::loadLabels(BookMapRegions &regions) {
    sqlite3_stmt *rows = nullptr;
    int rc = sqlite3_prepare_v2(mLandMassDB, "SELECT id, label, latitude, longitude, behavior FROM labels", -1, &rows,
                                nullptr);
    if (rc != SQLITE_OK) {
        NSLog("sqlite3_prepare error: %d"_ns, rc);
        return;
    }
    // The labels' names in the other languages (a database without them names its labels in English).
    sqlite3_stmt *names = nullptr;
    if (sqlite3_prepare_v2(mLandMassDB, "SELECT name FROM labelNames WHERE id = ?1 AND language = ?2", -1, &names,
                           nullptr) != SQLITE_OK)
        names = nullptr;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const int32_t identifier = sqlite3_column_int(rows, 0);
        regions.addLabel(makeRef<KRMapRegionLabel>(identifier, labelText(names, identifier, textOf(rows, 1)),
                                                                sqlite3_column_double(rows, 2),
                                                                sqlite3_column_double(rows, 3), sqlite3_column_int(rows, 4)));
    }
    sqlite3_finalize(names);
    sqlite3_finalize(rows);
}

// A label's text: the string tables' entry for it, else the database's name
// in the labels' language, else the label itself (the region's English name).
Ref<NSString> LocationData::labelText(sqlite3_stmt *names, int32_t identifier, const Ref<NSString> &label) const {
    if (!label) return nullptr;
    Ref<NSString> named = label;
    const Ref<NSString> language = mLabelLanguage ? mLabelLanguage : PreferenceKeys::preferredLanguageCode();
    if (names && language) {
        sqlite3_bind_int(names, 1, identifier);
        sqlite3_bind_text(names, 2, language->UTF8String().c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(names) == SQLITE_ROW)
            if (Ref<NSString> text = textOf(names, 0)) named = text;
        sqlite3_reset(names);
    }
    return StringUtil::stringFromTable(nullptr, label, named);
}
