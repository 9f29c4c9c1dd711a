// Filling a new database in one go: see SqDB::beginBulkLoad.
#include "SqDB/SqDB.h"

#include "SqDB/SqBulkCache.h"
#include "SqDB/SqStatement.h"

namespace {

const char *const kSchemas[] = {"main", "Aux"};

// The page cache of a bulk load, in KiB (SQLite takes pages only as needed).
constexpr const char *kBulkCacheKiB = "65536";

// Text of the first column of every row of `sql`.
std::vector<std::string> texts(sqlite3 *db, const std::string &sql) {
    std::vector<std::string> out;
    sqlite3_stmt *stmt = nullptr;
    if (SqPrepare(db, sql.c_str(), -1, &stmt, nullptr) != 0) return out;
    while (SqStep(stmt) == SQLITE_ROW) {
        const unsigned char *value = sqlite3_column_text(stmt, 0);
        out.emplace_back(value ? reinterpret_cast<const char *>(value) : "");
    }
    sqlite3_finalize(stmt);
    return out;
}

std::string pragma(sqlite3 *db, const char *schema, const std::string &setting) {
    std::vector<std::string> value = texts(db, std::string("PRAGMA ") + schema + "." + setting);
    return value.empty() ? std::string() : value.front();
}

// "CREATE INDEX name ON ..." with the schema before the name.
std::string qualifiedCreate(const char *schema, const std::string &sql) {
    static const std::string prefix = "CREATE INDEX ";
    if (sql.compare(0, prefix.size(), prefix) != 0) return std::string();
    return prefix + schema + "." + sql.substr(prefix.size());
}

// The indexes a bulk load builds at its end: those of the record tables.
// The joins keep theirs: a writer looks a join row up before adding it.
const char *const kDeferredIndexes =
    ".sqlite_master WHERE type='index' AND sql LIKE 'CREATE INDEX %' AND tbl_name NOT LIKE '%Join'";

}  // namespace

bool SqDB::beginBulkLoad() {
    sqlite3 *db = connectionForCurrentThread();
    if (mBulkLoad || !db || db != mOwnerConnection || !sqlite3_get_autocommit(db)) return false;
    auto load = std::make_unique<BulkLoad>();
    for (const char *schema : kSchemas) {
        load->settings.push_back({schema, pragma(db, schema, "synchronous"), pragma(db, schema, "cache_size")});
        SqRunStatement(db, (std::string("PRAGMA ") + schema + ".synchronous=OFF").c_str());
    }
    SqUseBulkPageCache(db);
    int rc = SqExec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr);
    for (const char *schema : kSchemas) {
        const std::string from = std::string(" FROM ") + schema + kDeferredIndexes + " ORDER BY rowid";
        std::vector<std::string> names = texts(db, "SELECT name" + from), sqls = texts(db, "SELECT sql" + from);
        for (size_t i = 0; rc == 0 && i < names.size() && i < sqls.size(); ++i) {
            std::string create = qualifiedCreate(schema, sqls[i]);
            if (create.empty()) continue;
            rc = SqRunStatement(db, (std::string("DROP INDEX ") + schema + ".\"" + names[i] + "\"").c_str());
            if (rc == 0) load->indexes.push_back(std::move(create));
        }
    }
    rc = rc == 0 ? SqExec(db, "END TRANSACTION", nullptr, nullptr) : rc;
    if (rc != 0) {
        SqExec(db, "ROLLBACK TRANSACTION", nullptr, nullptr);
        load->indexes.clear();  // the rollback brought them back
    }
    mBulkLoad = std::move(load);
    if (rc != 0) endBulkLoad();
    return rc == 0;
}

bool SqDB::endBulkLoad() {
    sqlite3 *db = mBulkLoad ? connectionForCurrentThread() : nullptr;
    if (!db || db != mOwnerConnection || !sqlite3_get_autocommit(db)) return false;
    int rc = SqExec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr);
    for (const std::string &sql : mBulkLoad->indexes)
        if (rc == 0) rc = SqRunStatement(db, sql.c_str());
    rc = rc == 0 ? SqExec(db, "END TRANSACTION", nullptr, nullptr) : rc;
    if (rc != 0) SqExec(db, "ROLLBACK TRANSACTION", nullptr, nullptr);
    for (const BulkLoad::Setting &s : mBulkLoad->settings) {
        SqRunStatement(db, ("PRAGMA " + s.schema + ".synchronous=" + s.synchronous).c_str());
        SqRunStatement(db, ("PRAGMA " + s.schema + ".cache_size=" + s.cacheSize).c_str());
    }
    mBulkLoad.reset();
    return rc == 0;
}

void SqDB::leaveSyncingToCaller() {
    if (!mOwnerConnection) mCreateUnsynced = true;
    for (sqlite3 *db : {mOwnerConnection, mOtherConnection})
        if (db)
            for (const char *schema : kSchemas)
                SqRunStatement(db, (std::string("PRAGMA ") + schema + ".synchronous=OFF").c_str());
}

void SqUseBulkPageCache(sqlite3 *db) {
    if (db)
        for (const char *schema : kSchemas)
            SqRunStatement(db, (std::string("PRAGMA ") + schema + ".cache_size=-" + kBulkCacheKiB).c_str());
}
