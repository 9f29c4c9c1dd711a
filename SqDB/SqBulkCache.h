// The page cache of a bulk load (see SqDB::beginBulkLoad).
#pragma once

struct sqlite3;

// Both schemas of `db` (main and Aux) cache up to a bulk load's size; SQLite
// takes pages only as needed. For a new database that goes on being written
// after its bulk load: its pages stay in memory instead of being spilled and
// read back. Connections opened again have the usual cache.
void SqUseBulkPageCache(sqlite3 *db);
