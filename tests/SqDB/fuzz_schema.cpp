// Fuzz target: an archived schema description (as a database's MasterSchema
// holds it) turned into tables on an in-memory database.
#include "SqDB/SqDB.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Ref<NSDictionary> description = kr_cast<NSDictionary>(SqUnarchiveObject(data, size));
    if (!description) return 0;
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 0;
    sqlite3_exec(db, "ATTACH DATABASE ':memory:' AS Aux", nullptr, nullptr, nullptr);
    SqCreateSchema(db, description.get());
    SqSchemaVersion(db);
    SqArchivedSchema(db);
    sqlite3_close(db);
    return 0;
}
