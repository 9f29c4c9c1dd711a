// Copying a library database of an older schema into this (new, open) one.
//
// The old database describes itself: its MasterSchema row holds the schema
// description it was made from. Every old row is read by that description
// into a dictionary keyed by column name and built into a current record by
// the record code, so dropped columns are left behind and new columns take
// the record code's empty values. Names from the old description are checked
// to be plain identifiers and quoted before they reach SQL. The copy runs in
// one transaction of this database and is rolled back as a whole on failure.
#include "SqDB/SqBackup.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqDBHelpers.h"
#include "SqDB/SqRecordOps.h"
#include "SqDB/SqStatement.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
Ref<NSString> key(const char *k) { return NSString::stringWithUTF8String(std::string_view(k)); }
Ref<NSString> key(const std::string &k) { return key(k.c_str()); }

std::string textFor(NSDictionary *d, const char *k) {
    auto *s = d ? kr_cast<NSString>(d->objectForKey(key(k)).get()) : nullptr;
    return s ? std::string(s->UTF8String()) : std::string();
}

bool isIdentifier(const std::string &s) {
    if (s.empty() || s.size() > 128) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

std::string upperFirst(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = (char)(s[0] - 'a' + 'A');
    return s;
}
std::string lowerFirst(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = (char)(s[0] - 'A' + 'a');
    return s;
}

bool isRegularFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One old table as its description gives it: the main-table columns, then
// each sub-table with its columns (primaryKey not repeated).
struct OldTable {
    std::string className;
    struct Part {
        std::string sqlTable;
        std::vector<std::string> columns;
        std::vector<std::string> types;
    };
    std::vector<Part> parts;
};

bool readOldTable(NSDictionary *description, OldTable &out) {
    out.className = textFor(description, "class name");
    if (!isIdentifier(out.className)) return false;
    auto *members = kr_cast<NSArray>(description->objectForKey(key("members")).get());
    if (!members) return false;
    out.parts.push_back({out.className, {}, {}});
    std::vector<std::string> subs;
    for (NSUInteger i = 0; i < members->count(); ++i) {
        auto *m = kr_cast<NSDictionary>(members->objectAtIndex(i).get());
        std::string name = textFor(m, "name");
        std::string sub = textFor(m, "subsection");
        if (!m || !isIdentifier(name)) return false;
        if (sub == "." || sub == "(null)" || sub.empty()) {
            out.parts[0].columns.push_back(name);
            out.parts[0].types.push_back(textFor(m, "type"));
            continue;
        }
        if (!isIdentifier(sub)) return false;
        size_t index = 0;
        for (size_t s = 0; s < subs.size(); ++s)
            if (subs[s] == sub) index = s + 1;
        if (index == 0) {
            subs.push_back(sub);
            out.parts.push_back({out.className + upperFirst(sub), {}, {}});
            index = subs.size();
        }
        if (name == "primaryKey") continue;
        out.parts[index].columns.push_back(name);
        out.parts[index].types.push_back(textFor(m, "type"));
    }
    return true;
}

struct OldJoin {
    std::string table;
    std::string firstColumn, secondColumn, orderColumn;
};

bool readOldJoin(NSDictionary *description, OldJoin &out) {
    std::string first = textFor(description, "first"), second = textFor(description, "second");
    std::string fr = textFor(description, "first relationship"), sr = textFor(description, "second relationship");
    if (!isIdentifier(first) || !isIdentifier(second) || !isIdentifier(fr) || !isIdentifier(sr)) return false;
    out.table = upperFirst(fr) + upperFirst(sr) + "Join";
    out.firstColumn = lowerFirst(first);
    out.secondColumn = lowerFirst(second);
    std::string ordered = textFor(description, "second relationship ordered");
    auto *orderedNumber = kr_cast<NSNumber>(description->objectForKey(key("second relationship ordered")).get());
    bool isOrdered = orderedNumber ? orderedNumber->intValue() != 0 : (!ordered.empty() && std::atoi(ordered.c_str()) != 0);
    if (isOrdered) out.orderColumn = lowerFirst(sr) + "Order";
    return true;
}

std::string q(const std::string &name) { return SqQuotedIdentifier(name); }

// A statement on the source that closes itself.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

bool countRows(sqlite3 *db, const std::string &sql, double &total, int64_t *rows = nullptr) {
    Statement s;
    if (SqPrepare(db, sql.c_str(), -1, &s.stmt, nullptr) != 0) return false;
    if (SqStep(s.stmt) != SQLITE_ROW) return false;
    int64_t count = sqlite3_column_int64(s.stmt, 0);
    total += (double)count;
    if (rows) *rows = count;
    return true;
}

bool isKnownJoin(const std::string &table) {
    return table == "KeywordsPhotosJoin" || table == "AlbumsPhotosJoin" || table == "GpsTracksEventsJoin";
}

// Reads the values of one part of a row, by column name, appending them.
bool readPart(sqlite3 *db, const OldTable::Part &part, DatabaseKey rowKey, NSMutableArray *values) {
    std::string columns;
    for (const std::string &c : part.columns) columns += (columns.empty() ? "" : ",") + q(c);
    if (columns.empty()) columns = "primaryKey";
    std::string sql = "SELECT " + columns + " FROM " + q(part.sqlTable) + " WHERE primaryKey=?";
    Statement s;
    if (SqPrepare(db, sql.c_str(), -1, &s.stmt, nullptr) != 0) return false;
    if (sqlite3_bind_int64(s.stmt, 1, (sqlite3_int64)rowKey) != SQLITE_OK) return false;
    if (SqStep(s.stmt) != SQLITE_ROW) return false;
    if (part.columns.empty()) return true;
    SqRowArray(s.stmt, values);
    return true;
}

// The join rows that the record code re-creates: (second key, first key).
bool linkJoinRow(SqDB *db, const std::string &table, DatabaseKey second, DatabaseKey first, bool *counted) {
    *counted = true;
    if (table == "KeywordsPhotosJoin") {
        SqPhotoInfo *photo = db->photoInfoForKey(first);
        SqKeyword *keyword = db->keywordForKey(second);
        if (!photo || !keyword) return *counted = false, true;
        return SqKeywordAddPhoto(keyword, photo) || SqKeywordHasPhoto(keyword, photo);
    }
    if (table == "AlbumsPhotosJoin") {
        SqPhotoInfo *photo = db->photoInfoForKey(first);
        SqAlbum *album = db->albumForKey(second);
        if (!photo || !album) return *counted = false, true;
        return SqAlbumInsertPhotoAfter(album, photo, kSqAlbumPlaceLast) || SqAlbumHasPhoto(album, photo);
    }
    if (table == "GpsTracksEventsJoin") {
        SqEvent *event = db->eventForKey(first);
        SqGpsTrack *track = db->gpsTrackForKey(second);
        if (!event || !track) return *counted = false, true;
        return SqEventAddGpsTrack(event, track) || SqEventHasGpsTrack(event, track);
    }
    return false;
}
}  // namespace

bool SqDB::copyFromDatabaseAtPath(const char *folder, SqProgress *progress, const SqCopyRowFunction &rowFunction) {
    sqlite3 *target = connectionForCurrentThread();
    if (!target || !folder) return false;

    // The source: both old files, opened read-only (the old database is
    // never changed), inside one read transaction.
    std::string mainPath = mainDatabasePath(folder), auxPath = auxDatabasePath(folder);
    if (!isRegularFile(mainPath) || !isRegularFile(auxPath)) return false;
    sqlite3 *source = nullptr;
    if (sqlite3_open_v2(mainPath.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(source);
        return false;
    }
    struct SourceGuard {
        sqlite3 *db;
        bool inTransaction = false;
        ~SourceGuard() {
            if (inTransaction) SqRunStatement(db, "END TRANSACTION");
            sqlite3_close_v2(db);
        }
    } sourceGuard{source};
    // A quoted name that is no column must be an error, never a string literal.
    sqlite3_db_config(source, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(source, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    {
        Statement attach;
        int rc = SqPrepare(source, "ATTACH DATABASE ? AS Aux", -1, &attach.stmt, nullptr);
        if (rc == 0) rc = sqlite3_bind_text(attach.stmt, 1, auxPath.c_str(), -1, SQLITE_TRANSIENT);
        if (rc == 0) rc = SqStepToDone(attach.stmt);
        if (rc != 0) return false;
    }
    if (SqRunStatement(source, "BEGIN TRANSACTION") != 0) return false;
    sourceGuard.inTransaction = true;
    Ref<NSDictionary> oldSchema = SqArchivedSchema(source);
    auto *tables = oldSchema ? kr_cast<NSArray>(oldSchema->objectForKey(key("tables")).get()) : nullptr;
    auto *joins = oldSchema ? kr_cast<NSArray>(oldSchema->objectForKey(key("joins")).get()) : nullptr;
    if (!tables || !joins) return false;

    std::vector<OldTable> oldTables;
    for (NSUInteger i = 0; i < tables->count(); ++i) {
        auto *d = kr_cast<NSDictionary>(tables->objectAtIndex(i).get());
        OldTable t;
        if (!d || !readOldTable(d, t)) return false;
        oldTables.push_back(std::move(t));
    }
    std::vector<OldJoin> oldJoins;
    for (NSUInteger i = 0; i < joins->count(); ++i) {
        auto *d = kr_cast<NSDictionary>(joins->objectAtIndex(i).get());
        OldJoin j;
        if (!d || !readOldJoin(d, j)) return false;
        oldJoins.push_back(std::move(j));
    }

    // This database's transaction: a savepoint when the caller already has one open.
    bool ownTransaction = sqlite3_get_autocommit(target) != 0;
    if (SqRunStatement(target, ownTransaction ? "BEGIN EXCLUSIVE TRANSACTION" : "SAVEPOINT SqDBCopy") != 0) return false;
    std::vector<std::pair<const SqTableInfo *, void *>> added;
    auto fail = [&] {
        if (ownTransaction) {
            SqRunStatement(target, "ROLLBACK TRANSACTION");
        } else {
            SqRunStatement(target, "ROLLBACK TO SqDBCopy");
            SqRunStatement(target, "RELEASE SqDBCopy");
        }
        for (auto it = added.rbegin(); it != added.rend(); ++it) {
            it->first->forgetRecord(this, it->second);
            it->first->freeRecord(it->second);
        }
        return false;
    };

    double total = 0, done = 0;
    for (const OldTable &t : oldTables)
        if (!countRows(source, "SELECT COUNT(primaryKey) FROM " + q(t.className), total)) return fail();
    for (const OldJoin &j : oldJoins)
        if (!countRows(source, "SELECT COUNT(rowID) FROM " + q(j.table), total)) return fail();
    auto report = [&] {
        done += 1.0;
        if (progress && total > 0) progress->setPercentDone((float)(done / total));
    };

    for (const OldTable &t : oldTables) {
        const SqTableInfo *info = SqTableInfoForClass(t.className.c_str());
        KeyList keys;
        if (SqSelectKeys(source, ("SELECT primaryKey FROM " + q(t.className)).c_str(), keys, 1) != 0) return fail();
        if (!info) {
            // A table this schema does not have: counted, nothing written.
            for (size_t k = 0; k < keys.size(); ++k) report();
            continue;
        }
        Ref<NSString> className = key(t.className);
        for (DatabaseKey rowKey : keys) {
            Ref<NSMutableArray> values = NSMutableArray::array();
            std::vector<std::string> names;
            std::vector<std::string> types;
            for (const OldTable::Part &part : t.parts) {
                if (!readPart(source, part, rowKey, values.get())) return fail();
                names.insert(names.end(), part.columns.begin(), part.columns.end());
                types.insert(types.end(), part.types.begin(), part.types.end());
            }
            if (values->count() != names.size()) return fail();
            Ref<NSMutableDictionary> row = NSMutableDictionary::dictionaryWithCapacity(names.size());
            for (size_t c = 0; c < names.size(); ++c) {
                id value = values->objectAtIndex(c);
                bool object = types[c] == "ObjC" || types[c].rfind("ObjC:", 0) == 0;
                if (object && !kr_cast<NSNull>(value.get())) {
                    auto *data = kr_cast<NSData>(value.get());
                    if (!data) return fail();
                    value = SqUnarchiveObject(data->bytes(), data->length());
                    if (!value) return fail();
                }
                row->setObject(value, key(names[c]));
            }
            if (rowFunction) rowFunction(className.get(), row.get());
            void *record = info->createFromDictionary(row.get(), false);
            if (!record) return fail();
            if (!info->addRecord(this, record, false)) {
                info->freeRecord(record);
                return fail();
            }
            added.emplace_back(info, record);
            info->unloadSubsections(record);
            report();
        }
    }

    for (const OldJoin &j : oldJoins) {
        if (!isKnownJoin(j.table)) {
            // A join this schema does not have: its rows count, nothing is written.
            double ignored = 0;
            int64_t rows = 0;
            if (!countRows(source, "SELECT COUNT(rowID) FROM " + q(j.table), ignored, &rows)) return fail();
            for (int64_t r = 0; r < rows; ++r) report();
            continue;
        }
        std::string sql = "SELECT " + q(j.secondColumn) + "," + q(j.firstColumn) + " FROM " + q(j.table);
        if (!j.orderColumn.empty()) sql += " ORDER BY " + q(j.orderColumn);
        Statement s;
        if (SqPrepare(source, sql.c_str(), -1, &s.stmt, nullptr) != 0) return fail();
        for (;;) {
            int rc = SqStep(s.stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return fail();
            DatabaseKey second = (DatabaseKey)sqlite3_column_int64(s.stmt, 0);
            DatabaseKey first = (DatabaseKey)sqlite3_column_int64(s.stmt, 1);
            bool counted = false;
            if (!linkJoinRow(this, j.table, second, first, &counted)) return fail();
            if (counted) report();
        }
    }

    if (SqRunStatement(target, ownTransaction ? "END TRANSACTION" : "RELEASE SqDBCopy") != 0) return fail();
    return true;
}
