// Creating the face database layout and converting older files to it.
//
// Conversion is all or nothing: a reset (no layout, or one older than 100) or
// the steps from the stored version up to 108, the new version row and, for a
// new layout, the detection rows of every photo are one BEGIN IMMEDIATE
// transaction over both files. Each step looks at the schema and does only
// what is missing; copies are checked by row count before the old table goes.
// Any failure rolls everything back and leaves the store closed. VACUUM, the
// removal of the old face backup and the complete backup follow the commit.
#include "FaceDetection/FaceSchema.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Utils/KRFaultSteps.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUUID.h"

#include <algorithm>
#include <string>

struct NewFaceDetector::SchemaReading {
    bool ok = false;
    bool hasVersionTable = false;
    bool hasVersionRow = false;
    bool faceRowsPresent = false;
    int version = 0;
};

namespace {

// One integer from a query without parameters; false on an error.
bool queryInteger(sqlite3 *db, const std::string &sql, int64_t *value, bool *hasRow = nullptr)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        *value = sqlite3_column_int64(stmt, 0);
    if (hasRow)
        *hasRow = rc == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool hasObject(sqlite3 *db, const char *schema, const char *name)
{
    int64_t n = 0;
    std::string sql = std::string("select count(*) from ") + schema + ".sqlite_master where name = '" + name + "';";
    return queryInteger(db, sql, &n) && n > 0;
}

bool hasColumn(sqlite3 *db, const char *table, const char *column)
{
    int64_t n = 0;
    std::string sql = std::string("select count(*) from pragma_table_info('") + table + "') where name = '" + column + "';";
    return queryInteger(db, sql, &n) && n > 0;
}

int64_t rowCount(sqlite3 *db, const std::string &table)
{
    int64_t n = -1;
    return queryInteger(db, "select count(*) from " + table + ";", &n) ? n : -1;
}

std::string joined(const char *const *columns, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += (i ? ", " : "") + std::string(columns[i]);
    return text;
}

} // namespace

bool NewFaceDetector::createTablesInDatabase(sqlite3 *db, int)
{
    int64_t n = 0;
    bool auxAttached = queryInteger(db, "select count(*) from pragma_database_list where name = 'aux';", &n) && n > 0;
    for (size_t i = 0; i < kFaceSchemaObjectCount; ++i) {
        const auto &o = kFaceSchemaObjects[i];
        if (!o.inBlobFile || auxAttached)
            sqlite3_exec(db, o.sql, nullptr, nullptr, nullptr);  // an existing object fails harmlessly
    }
    return true;
}

NewFaceDetector::SchemaReading NewFaceDetector::readSchema()
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    SchemaReading r;
    int64_t n = 0;
    if (!queryInteger(mDB, "select count(*) from main.sqlite_master where type = 'table' and name = 'schema_version';", &n))
        return r;
    r.hasVersionTable = n > 0;
    if (r.hasVersionTable) {
        int64_t version = 0;
        if (!queryInteger(mDB, "select version from schema_version;", &version, &r.hasVersionRow))
            return r;
        r.version = r.hasVersionRow ? int(std::clamp<int64_t>(version, INT32_MIN, INT32_MAX)) : 0;
    }
    if (r.hasVersionTable && !r.hasVersionRow)
        for (const char *table : {"detected_face", "face_name"})
            if (hasObject(mDB, "main", table)) {
                int64_t rows = rowCount(mDB, table);
                if (rows < 0)
                    return r;
                r.faceRowsPresent = r.faceRowsPresent || rows > 0;
            }
    r.ok = true;
    return r;
}

bool NewFaceDetector::createDBTables()
{
    SchemaReading reading = readSchema();
    if (!reading.ok)
        return false;
    if (reading.hasVersionTable && !reading.hasVersionRow && reading.faceRowsPresent)
        return false;  // faces without a version: keep them, do not guess
    int version = reading.version;
    if (version >= kFaceSchemaVersion) {
        mCreated = false;
        return true;
    }
    std::vector<uint32_t> photoKeys;
    if (version < kFaceOldestMigratableVersion && mLibrary)
        photoKeys = mLibrary->allPhotoKeys();  // before the database lock: the library's lock comes first
    bool removeOldBackup = false;
    if (!convertSchema(reading, photoKeys, &removeOldBackup))
        return false;
    mCreated = version < kFaceOldestMigratableVersion;
    execute("VACUUM;", __LINE__);
    if (auto root = KR_SEND(mLibrary, root()); removeOldBackup && root)
        NSFileManager::defaultManager()->removeItemAtPath(root->stringByAppendingPathComponent("Metadata Backup/Faces"_ns));
    writeVersionToBackup();
    scheduleCompleteBackup();
    KR_SEND(mLibrary, writeBackupStatusFile(false));
    return true;
}

bool NewFaceDetector::convertSchema(const SchemaReading &reading, const std::vector<uint32_t> &photoKeys,
                                    bool *removeOldBackup)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    if (execute("BEGIN IMMEDIATE;", __LINE__) != SQLITE_OK)
        return false;
    mTxBeginCount = 1;
    int version = reading.version;
    bool ok = version < kFaceOldestMigratableVersion ? resetSchema(photoKeys) : migrateSchema(version);
    ok = ok && writeVersionRow();
    mTxBeginCount = 0;
    if (ok) {
        setBackupForImagesAndFaces();
        KRFaultStep("face store conversion commit");
        ok = execute("COMMIT;", __LINE__) == SQLITE_OK;
    }
    if (!ok) {
        execute("ROLLBACK;", __LINE__);
        _updatedRows.clear();
        return false;
    }
    *removeOldBackup = version >= kFaceOldestMigratableVersion && version <= 107;
    return true;
}

bool NewFaceDetector::resetSchema(const std::vector<uint32_t> &photoKeys)
{
    for (size_t i = 0; i < kFaceResetDroppedTableCount; ++i)
        if (execute(("DROP TABLE IF EXISTS " + std::string(kFaceResetDroppedTables[i]) + ";").c_str(), __LINE__))
            return false;
    for (size_t i = 0; i < kFaceResetDroppedIndexCount; ++i)
        if (execute(("DROP INDEX IF EXISTS " + std::string(kFaceResetDroppedIndexes[i]) + ";").c_str(), __LINE__))
            return false;
    // Face keys start again: data of the old keys must not attach to new faces and persons.
    for (const char *table : {"detected_face_blob", "face_name_blob"})
        if (hasObject(mDB, "aux", table) && execute(("DELETE FROM aux." + std::string(table) + ";").c_str(), __LINE__))
            return false;
    for (size_t i = 0; i < kFaceSchemaObjectCount; ++i) {
        const auto &o = kFaceSchemaObjects[i];
        if (hasObject(mDB, o.inBlobFile ? "aux" : "main", o.name))
            continue;
        KRFaultStep("face store layout statement");
        if (execute(o.sql, __LINE__))
            return false;
    }
    insertPrimingRows(photoKeys, kDetectStateUpgradeWaiting);
    return true;
}

bool NewFaceDetector::migrateSchema(int version)
{
    auto step = [&](const char *sql) {
        KRFaultStep("face store conversion statement");
        return execute(sql, __LINE__) == SQLITE_OK;
    };
    auto createMissing = [&](const char *name) {
        const char *sql = FaceSchemaStatement(name);
        bool blob = std::string(sql).find(" aux.") != std::string::npos;
        return hasObject(mDB, blob ? "aux" : "main", name) || step(sql);
    };
    if (!hasColumn(mDB, "detected_face", "initial_face_key") &&
        !step("alter table detected_face add initial_face_key int default 0"))
        return false;
    if (!hasColumn(mDB, "face_name", "detail_shows_faces") &&
        !step("alter table face_name add detail_shows_faces int default 0"))
        return false;
    if (version <= 102 && !hasColumn(mDB, "face_name", "attrs") && !hasObject(mDB, "aux", "face_name_blob") &&
        !step("alter table face_name add attrs blob"))
        return false;
    if (!moveBlobColumns())
        return false;
    for (const char *index : {"detected_face_index_1", "detected_face_index_2", "detected_face_index_3",
                              "detected_face_index_4"})
        if (!createMissing(index))
            return false;
    if (!hasColumn(mDB, "detected_face_external", "publication_uid") &&
        !step("ALTER TABLE detected_face_external ADD publication_uid text;"))
        return false;
    if (!createMissing("images_needing_backup") || !createMissing("faces_needing_backup"))
        return false;
    fillPublicationUIDs();
    return true;
}

bool NewFaceDetector::moveBlobColumns()
{
    if (hasColumn(mDB, "detected_face", "recogBuffer")) {
        if (!hasObject(mDB, "aux", "detected_face_blob") && execute(FaceSchemaStatement("detected_face_blob"), __LINE__))
            return false;
        int64_t before = rowCount(mDB, "aux.detected_face_blob");
        KRFaultStep("face store conversion statement");
        if (execute("insert into detected_face_blob select image_key, face_index, recogBuffer, histogram64Buffer from "
                    "detected_face;",
                    __LINE__) ||
            rowCount(mDB, "aux.detected_face_blob") - before != rowCount(mDB, "detected_face"))
            return false;
        if (!hasObject(mDB, "aux", "detected_face_index_a1") && execute(FaceSchemaStatement("detected_face_index_a1"), __LINE__))
            return false;
        if (!rebuildTable("detected_face", kDetectedFaceColumns, kDetectedFaceColumnCount, false))
            return false;
    }
    if (hasColumn(mDB, "face_name", "attrs")) {
        if (!hasObject(mDB, "aux", "face_name_blob") && execute(FaceSchemaStatement("face_name_blob"), __LINE__))
            return false;
        int64_t before = rowCount(mDB, "aux.face_name_blob");
        KRFaultStep("face store conversion statement");
        if (execute("insert into face_name_blob select face_key, attrs from face_name;", __LINE__) ||
            rowCount(mDB, "aux.face_name_blob") - before != rowCount(mDB, "face_name"))
            return false;
        if (!hasObject(mDB, "aux", "face_name_index_a1") && execute(FaceSchemaStatement("face_name_index_a1"), __LINE__))
            return false;
        if (!rebuildTable("face_name", kFaceNameColumns, kFaceNameColumnCount, true))
            return false;
    }
    return true;
}

// Rebuilds `table` in the current layout: renamed away, created anew, its
// rows copied and counted, the old table dropped. With `carrySequence` the
// AUTOINCREMENT high-water mark survives, so deleted keys never come back.
bool NewFaceDetector::rebuildTable(const char *table, const char *const *columns, size_t count, bool carrySequence)
{
    std::string name = table, old = name + "_old";
    int64_t sequence = 0;
    if (carrySequence && hasObject(mDB, "main", "sqlite_sequence") &&
        !queryInteger(mDB, "select seq from sqlite_sequence where name = '" + name + "';", &sequence))
        return false;
    int64_t rows = rowCount(mDB, name);
    std::string list = joined(columns, count);
    const char *statements[] = {nullptr, nullptr, nullptr};
    std::string rename = "alter table " + name + " rename to " + old + ";";
    std::string copy = "insert into " + name + " select " + list + " from " + old + ";";
    statements[0] = rename.c_str();
    statements[1] = FaceSchemaStatement(table);
    statements[2] = copy.c_str();
    for (const char *sql : statements) {
        KRFaultStep("face store conversion statement");
        if (execute(sql, __LINE__))
            return false;
    }
    if (rows < 0 || rowCount(mDB, name) != rows)
        return false;
    if (carrySequence) {
        std::string carry = "update sqlite_sequence set seq = max(seq, " + std::to_string(sequence) +
                            ") where name = '" + name + "';";
        std::string seed = "insert into sqlite_sequence (name, seq) select '" + name + "', " +
                           std::to_string(sequence) + " where not exists (select 1 from sqlite_sequence where name = '" +
                           name + "');";
        if (execute(carry.c_str(), __LINE__) || execute(seed.c_str(), __LINE__))
            return false;
    }
    KRFaultStep("face store conversion statement");
    return execute(("drop table " + old + ";").c_str(), __LINE__) == SQLITE_OK;
}

// Only the rows that have service data and no identifier get one (by row,
// so the same face published to another service keeps its own).
void NewFaceDetector::fillPublicationUIDs()
{
    std::vector<int64_t> rows;
    sqlite3_stmt *stmt = nullptr;
    if (check(sqlite3_prepare_v2(mDB,
                                 "select rowid from detected_face_external where publication_uid isnull and "
                                 "service_data notnull;",
                                 -1, &stmt, nullptr),
              __LINE__) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    stmt = nullptr;
    if (rows.empty() ||
        check(sqlite3_prepare_v2(mDB, "update detected_face_external set publication_uid = ?002 where rowid = ?001;", -1,
                                 &stmt, nullptr),
              __LINE__) != SQLITE_OK)
        return;
    for (int64_t row : rows) {
        sqlite3_bind_int64(stmt, 1, row);
        bindString(NSUUID::UUID()->UUIDString(), stmt, 2);
        check(sqlite3_step(stmt), __LINE__);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

bool NewFaceDetector::writeVersionRow()
{
    if (execute("DELETE FROM schema_version;", __LINE__))
        return false;
    sqlite3_stmt *stmt = nullptr;
    if (check(sqlite3_prepare_v2(mDB, "INSERT INTO schema_version (version) values (?001);", -1, &stmt, nullptr),
              __LINE__) != SQLITE_OK)
        return false;
    sqlite3_bind_int(stmt, 1, kFaceSchemaVersion);
    int rc = sqlite3_step(stmt);
    check(rc == SQLITE_DONE ? SQLITE_OK : rc, __LINE__);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}
