// Filling a new database many rows a statement: see SqDB::beginDeferredInserts.
#include "SqDB/SqDB.h"

#include "SqDB/SqStatement.h"

#include <strings.h>

#include <algorithm>

namespace {

bool names(const std::vector<std::string> &used, const char *table) {
    return std::any_of(used.begin(), used.end(),
                       [table](const std::string &name) { return strcasecmp(name.c_str(), table) == 0; });
}

bool usesAny(const std::vector<std::string> &used, const SqDeferredTable &table) {
    for (size_t i = 0; i < table.tableCount; ++i)
        if (names(used, table.tables[i])) return true;
    return false;
}

// Notes the tables a statement being prepared reads and writes.
int noteTable(void *argument, int action, const char *first, const char *, const char *, const char *) {
    auto *tables = static_cast<std::vector<std::string> *>(argument);
    if (!first) return SQLITE_OK;
    switch (action) {
    case SQLITE_READ: tables[0].emplace_back(first); break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: tables[1].emplace_back(first); break;
    default: break;
    }
    return SQLITE_OK;
}

int64_t firstInteger(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *stmt = nullptr;
    int64_t value = 0;
    if (SqPrepare(db, sql.c_str(), -1, &stmt, nullptr) == 0 && SqStep(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

}  // namespace

int SqDB::prepareNotingTables(sqlite3 *db, const char *sql, sqlite3_stmt **stmt, TableUse &tables) {
    std::vector<std::string> used[2];
    sqlite3_set_authorizer(db, noteTable, used);
    int rc = SqPrepare(db, sql, -1, stmt, nullptr);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    tables.read = std::move(used[0]);
    tables.written = std::move(used[1]);
    return rc;
}

bool SqDB::beginDeferredInserts() {
    sqlite3 *db = connectionForCurrentThread();
    if (mDeferring || !db || db != mOwnerConnection || sqlite3_get_autocommit(db)) return false;
    mDeferring = true;
    mDeferredError = 0;
    return true;
}

bool SqDB::endDeferredInserts() {
    if (!mDeferring) return false;
    writeAllDeferred(true);
    mDeferring = false;
    mDeferred.clear();
    return mDeferredError == 0;
}

// The key SQLite gives the next row of an AUTOINCREMENT table: one past the
// larger of the highest key it ever gave and the highest key in the table.
DatabaseKey SqDB::nextAutoKey(const SqDeferredTable &table) {
    const std::string name = table.tables[0];
    int64_t highest = firstInteger(mOwnerConnection, "SELECT max(rowid) FROM \"" + name + "\"");
    int64_t given = firstInteger(mOwnerConnection, "SELECT seq FROM sqlite_sequence WHERE name='" + name + "'");
    int64_t next = std::max(highest, given) + 1;
    return next > 0 && next <= int64_t(UINT32_MAX) ? DatabaseKey(next) : 0;
}

bool SqDB::defersInsert(const SqDeferredTable &table, DatabaseKey &key) {
    if (!mDeferring || mDeferredError != 0 || std::this_thread::get_id() != mOwnerThread) return false;
    DeferredRows &rows = mDeferred[&table];
    if (rows.nextKey == 0 && (rows.nextKey = nextAutoKey(table)) == 0) return false;
    if (key == 0) key = rows.nextKey;
    if (key >= rows.nextKey) {
        if (key == UINT32_MAX) return false;  // the next one would not fit a key
        rows.nextKey = key + 1;
    }
    return true;
}

void SqDB::deferInsert(const SqDeferredTable &table, void *record) {
    ++mWrites;
    DeferredRows &rows = mDeferred[&table];
    rows.records.push_back(record);
    if (rows.records.size() == kSqDeferredBatch) writeDeferred(table, rows);
}

int SqDB::writeDeferred(const SqDeferredTable &table, DeferredRows &rows) {
    if (rows.records.empty()) return 0;
    mWritingDeferred = true;
    int rc = 0;
    if (rows.records.size() == kSqDeferredBatch) {
        rc = table.insertBatch(this, rows.records.data());
    } else {
        for (void *record : rows.records)
            if (rc == 0) rc = table.insertOne(this, record);
    }
    mWritingDeferred = false;
    rows.records.clear();
    if (rc != 0 && mDeferredError == 0) mDeferredError = rc;
    return rc;
}

void SqDB::writeDeferredUsedBy(const TableUse &tables) {
    for (auto &[table, rows] : mDeferred) {
        const bool written = usesAny(tables.written, *table);
        if (written || usesAny(tables.read, *table)) writeDeferred(*table, rows);
        if (written) rows.nextKey = 0;  // the statement may add or remove rows
    }
}

void SqDB::writeAllDeferred(bool forgetKeys) {
    if (mWritingDeferred) return;
    for (auto &[table, rows] : mDeferred) {
        writeDeferred(*table, rows);
        if (forgetKeys) rows.nextKey = 0;
    }
}
