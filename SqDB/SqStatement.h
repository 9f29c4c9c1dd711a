// The statement layer: every SQL statement on the library databases runs
// through these functions. They return SQLite result codes with SQLITE_DONE
// turned into 0, so 0 means success.
//
// Busy policy: a busy database file (another connection holds its lock) is
// waited for in steps of SqBusyInterval; after SqBusyRetryLimit waits the
// function gives up, writes one line to standard error and returns
// SQLITE_BUSY. The limits are process-wide settings.
#pragma once

#include "SqDB/SqRecordSupport.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

// Busy settings (defaults: 100 ms steps, 600 retries = one minute).
void SqSetBusyPolicy(int intervalMicroseconds, int retryLimit);
int SqBusyIntervalMicroseconds();
int SqBusyRetryLimit();
// Called on every busy wait (before sleeping); for diagnostics and tests.
void SqSetBusyObserver(std::function<void()> observer);
// Number of busy waits since the process started.
uint64_t SqBusyWaitCount();

// Sleeps one busy interval.
void SqBusySleep();

int SqPrepare(sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **stmt, const char **tail);
// One step with bounded busy retries: SQLITE_ROW, SQLITE_DONE or an error code.
int SqStep(sqlite3_stmt *stmt);
int SqStepToDone(sqlite3_stmt *stmt);
int SqRunStatement(sqlite3 *db, const char *sql);
int SqExec(sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **), void *argument);
// Runs sql (one statement with one parameter) with key bound as parameter 1.
int SqRunWithKey(sqlite3 *db, const char *sql, DatabaseKey key);

int SqStepKeys(sqlite3_stmt *stmt, KeyList &keys, int columns);
int SqSelectKeys(sqlite3 *db, const char *sql, KeyList &keys, int columns);
int SqStepFirstKey(sqlite3_stmt *stmt, DatabaseKey *key);
int SqSelectFirstKey(sqlite3 *db, const char *sql, DatabaseKey *key);
// Keys of column 0 of a statement whose parameters `bind` sets; the key list
// is cleared first.
int SqSelectKeysWhere(sqlite3 *db, const char *sql, KeyList &keys, const std::function<int(sqlite3_stmt *)> &bind);
// First value of column 0 (0 when no row) of a statement whose parameters `bind` sets.
int SqSelectFirstKeyWhere(sqlite3 *db, const char *sql, DatabaseKey *key,
                          const std::function<int(sqlite3_stmt *)> &bind);

void SqRowArray(sqlite3_stmt *stmt, NSMutableArray *array);
int SqStepRowArray(sqlite3_stmt *stmt, NSMutableArray *array);
int SqSelectRowArray(sqlite3 *db, const char *sql, NSMutableArray *array);
Ref<NSMutableDictionary> SqRowDictionary(sqlite3_stmt *stmt, bool includeNulls);
int SqStepRowDictionaries(sqlite3_stmt *stmt, NSMutableArray *array, bool includeNulls);
int SqSelectRowDictionaries(sqlite3 *db, const char *sql, NSMutableArray *array, bool includeNulls);

Ref<NSString> SqStringWithUTF8(const char *utf8);
double SqAtof(const char *text);
Ref<NSString> SqCreateUID();
// Gives the file its parent folder's permission bits.
bool SqCopyParentPermissions(const char *path);

int SqExecIntCallback(void *argument, int columns, char **values, char **names);
int SqExecKeyListCallback(void *argument, int columns, char **values, char **names);

// Deferred key lookups: (key, map, destination) triples resolved later.
template <class R>
struct SqDeferredLookup {
    DatabaseKey key;
    const std::map<DatabaseKey, R *> *map;
    R **destination;
};
template <class R>
void SqDeferredLookupAdd(std::vector<SqDeferredLookup<R>> &list, DatabaseKey key,
                         const std::map<DatabaseKey, R *> &map, R **destination) {
    list.push_back({key, &map, destination});
}
template <class R>
void SqResolveDeferredLookups(const std::vector<SqDeferredLookup<R>> &list) {
    for (const auto &entry : list) {
        auto it = entry.map->find(entry.key);
        if (it != entry.map->end()) *entry.destination = it->second;
    }
}

// The archive codec of object columns: an object to its archive bytes and
// back (nil / empty data for nil; nil for bytes that are no archive).
Ref<NSData> SqArchiveObject(NSObject *object);
id SqUnarchiveObject(const void *bytes, size_t length);
