#include "SqDB/SqStatement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

namespace {
std::atomic<int> gBusyInterval{100000};
std::atomic<int> gBusyLimit{600};
std::atomic<uint64_t> gBusyWaits{0};
std::mutex gObserverLock;
std::function<void()> gObserver;

// One busy wait; false when the retry limit is used up (reported once).
bool busyWait(int &retries, const char *what) {
    if (retries >= gBusyLimit.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "SqDB: database still busy after %d waits (%s); giving up\n", retries, what);
        return false;
    }
    ++retries;
    SqBusySleep();
    return true;
}
}  // namespace

void SqSetBusyPolicy(int intervalMicroseconds, int retryLimit) {
    gBusyInterval.store(intervalMicroseconds < 0 ? 0 : intervalMicroseconds);
    gBusyLimit.store(retryLimit < 0 ? 0 : retryLimit);
}
int SqBusyIntervalMicroseconds() { return gBusyInterval.load(); }
int SqBusyRetryLimit() { return gBusyLimit.load(); }
uint64_t SqBusyWaitCount() { return gBusyWaits.load(); }

void SqSetBusyObserver(std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(gObserverLock);
    gObserver = std::move(observer);
}

void SqBusySleep() {
    gBusyWaits.fetch_add(1);
    {
        std::function<void()> observer;
        {
            std::lock_guard<std::mutex> lock(gObserverLock);
            observer = gObserver;
        }
        if (observer) observer();
    }
    int us = gBusyInterval.load(std::memory_order_relaxed);
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

int SqPrepare(sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **stmt, const char **tail) {
    *stmt = nullptr;
    if (!db) return SQLITE_MISUSE;
    int retries = 0;
    for (;;) {
        int rc = sqlite3_prepare_v2(db, sql, bytes, stmt, tail);
        if ((rc != SQLITE_BUSY && rc != SQLITE_SCHEMA) || !busyWait(retries, "prepare")) return rc;
    }
}

int SqStep(sqlite3_stmt *stmt) {
    int retries = 0;
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_BUSY || !busyWait(retries, "step")) return rc;
    }
}

int SqStepToDone(sqlite3_stmt *stmt) {
    for (;;) {
        int rc = SqStep(stmt);
        if (rc == SQLITE_ROW) continue;
        return rc == SQLITE_DONE ? 0 : rc;
    }
}

int SqRunStatement(sqlite3 *db, const char *sql) {
    sqlite3_stmt *stmt = nullptr;
    int rc = SqPrepare(db, sql, -1, &stmt, nullptr);
    if (rc == 0) rc = SqStepToDone(stmt);
    sqlite3_finalize(stmt);
    return rc;
}

int SqExec(sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **), void *argument) {
    if (!db) return SQLITE_MISUSE;
    int retries = 0;
    char *message = nullptr;
    for (;;) {
        int rc = sqlite3_exec(db, sql, callback, argument, &message);
        if (rc == SQLITE_BUSY && busyWait(retries, "exec")) {
            sqlite3_free(message);
            message = nullptr;
            continue;
        }
        if (message) {
            std::fprintf(stderr, "%s\n", message);
            sqlite3_free(message);
        }
        return rc;
    }
}

int SqRunWithKey(sqlite3 *db, const char *sql, DatabaseKey key) {
    sqlite3_stmt *stmt = nullptr;
    int rc = SqPrepare(db, sql, -1, &stmt, nullptr);
    if (rc == 0) rc = sqlite3_bind_int64(stmt, 1, (sqlite3_int64)key);
    if (rc == 0) rc = SqStepToDone(stmt);
    sqlite3_finalize(stmt);
    return rc;
}

int SqStepKeys(sqlite3_stmt *stmt, KeyList &keys, int columns) {
    for (;;) {
        int rc = SqStep(stmt);
        if (rc == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) keys.push_back((DatabaseKey)sqlite3_column_int64(stmt, i));
            continue;
        }
        return rc == SQLITE_DONE ? 0 : rc;
    }
}

int SqSelectKeys(sqlite3 *db, const char *sql, KeyList &keys, int columns) {
    keys.clear();
    sqlite3_stmt *stmt = nullptr;
    int rc = SqPrepare(db, sql, -1, &stmt, nullptr);
    if (rc == 0) rc = SqStepKeys(stmt, keys, columns);
    sqlite3_finalize(stmt);
    return rc;
}

int SqStepFirstKey(sqlite3_stmt *stmt, DatabaseKey *key) {
    *key = 0;
    for (;;) {
        int rc = SqStep(stmt);
        if (rc == SQLITE_ROW) {
            if (*key != 0) return SQLITE_ROW;
            *key = (DatabaseKey)sqlite3_column_int64(stmt, 0);
            continue;
        }
        return rc == SQLITE_DONE ? 0 : rc;
    }
}

int SqSelectFirstKey(sqlite3 *db, const char *sql, DatabaseKey *key) {
    *key = 0;
    sqlite3_stmt *stmt = nullptr;
    int rc = SqPrepare(db, sql, -1, &stmt, nullptr);
    if (rc == 0) rc = SqStepFirstKey(stmt, key);
    sqlite3_finalize(stmt);
    return rc;
}

int SqSelectKeysWhere(sqlite3 *db, const char *sql, KeyList &keys, const std::function<int(sqlite3_stmt *)> &bind) {
    keys.clear();
    sqlite3_stmt *stmt = nullptr;
    int rc = SqPrepare(db, sql, -1, &stmt, nullptr);
    if (rc == 0) rc = bind(stmt);
    if (rc == 0) rc = SqStepKeys(stmt, keys, 1);
    sqlite3_finalize(stmt);
    return rc;
}

int SqSelectFirstKeyWhere(sqlite3 *db, const char *sql, DatabaseKey *key,
                          const std::function<int(sqlite3_stmt *)> &bind) {
    *key = 0;
    sqlite3_stmt *stmt = nullptr;
    int rc = SqPrepare(db, sql, -1, &stmt, nullptr);
    if (rc == 0) rc = bind(stmt);
    if (rc == 0) rc = SqStepFirstKey(stmt, key);
    sqlite3_finalize(stmt);
    return rc;
}

void SqRowArray(sqlite3_stmt *stmt, NSMutableArray *array) {
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        id value = NSNull::null();
        if (sqlite3_column_type(stmt, i) != SQLITE_NULL) {
            const char *decl = sqlite3_column_decltype(stmt, i);
            std::string type = decl ? decl : "";
            if (type == "INT" || type == "INTEGER") {
                value = NSNumber::numberWithLongLong(sqlite3_column_int64(stmt, i));
            } else if (type == "REAL") {
                value = NSNumber::numberWithDouble(sqlite3_column_double(stmt, i));
            } else if (type == "VARCHAR" || type == "text" || type == "TEXT") {
                // (SQLite reports a column declared "text" as "TEXT".)
                value = SqColumnString(stmt, i);
            } else if (type == "BLOB") {
                value = SqColumnData(stmt, i);
            }
        }
        array->addObject(value);
    }
}

int SqStepRowArray(sqlite3_stmt *stmt, NSMutableArray *array) {
    int rc = SqStep(stmt);
    if (rc == SQLITE_ROW) {
        SqRowArray(stmt, array);
        return 0;
    }
    return rc == SQLITE_DONE ? 0 : rc;
}

int SqSelectRowArray(sqlite3 *db, const char *sql, NSMutableArray *array) {
    sqlite3_stmt *stmt = nullptr;
    int rc = SqPrepare(db, sql, -1, &stmt, nullptr);
    if (rc == 0) rc = SqStepRowArray(stmt, array);
    sqlite3_finalize(stmt);
    return rc;
}

Ref<NSMutableDictionary> SqRowDictionary(sqlite3_stmt *stmt, bool includeNulls) {
    Ref<NSMutableDictionary> d = NSMutableDictionary::dictionary();
    if (!stmt) return d;
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        id value;
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: value = NSNumber::numberWithLongLong(sqlite3_column_int64(stmt, i)); break;
        case SQLITE_FLOAT: value = NSNumber::numberWithDouble(sqlite3_column_double(stmt, i)); break;
        case SQLITE_TEXT: value = SqColumnString(stmt, i); break;
        case SQLITE_BLOB: value = SqColumnData(stmt, i); break;
        default:
            if (!includeNulls) continue;
            value = NSNull::null();
        }
        d->setObject(value, NSString::stringWithUTF8String(sqlite3_column_name(stmt, i)));
    }
    return d;
}

int SqStepRowDictionaries(sqlite3_stmt *stmt, NSMutableArray *array, bool includeNulls) {
    array->removeAllObjects();
    for (;;) {
        int rc = SqStep(stmt);
        if (rc == SQLITE_ROW) {
            array->addObject(SqRowDictionary(stmt, includeNulls));
            continue;
        }
        return rc == SQLITE_DONE ? 0 : rc;
    }
}

int SqSelectRowDictionaries(sqlite3 *db, const char *sql, NSMutableArray *array, bool includeNulls) {
    array->removeAllObjects();
    sqlite3_stmt *stmt = nullptr;
    int rc = SqPrepare(db, sql, -1, &stmt, nullptr);
    if (rc == 0) rc = SqStepRowDictionaries(stmt, array, includeNulls);
    sqlite3_finalize(stmt);
    return rc;
}

Ref<NSString> SqStringWithUTF8(const char *utf8) {
    return utf8 ? NSString::stringWithUTF8String(utf8) : nullptr;
}

double SqAtof(const char *text) { return text ? std::atof(text) : 0.0; }

Ref<NSString> SqCreateUID() {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned char bytes[18] = {};
    std::random_device device;
    for (int i = 0; i < 16; i += 4) {
        uint32_t v = device();
        for (int j = 0; j < 4; ++j) bytes[i + j] = (unsigned char)(v >> (8 * j));
    }
    bytes[6] = (unsigned char)((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = (unsigned char)((bytes[8] & 0x3f) | 0x80);  // variant
    std::string text;
    for (int i = 0; i < 18; i += 3) {
        uint32_t v = (uint32_t)bytes[i] << 16 | (uint32_t)bytes[i + 1] << 8 | bytes[i + 2];
        for (int j = 3; j >= 0; --j) text += kAlphabet[(v >> (6 * j)) & 63];
    }
    text.resize(22);
    return NSString::stringWithUTF8String(text.c_str());
}

bool SqCopyParentPermissions(const char *path) {
    std::string p = path;
    auto slash = p.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    struct stat st;
    if (stat(parent.c_str(), &st) != 0) return false;
    return chmod(path, st.st_mode & 0666) == 0;
}

int SqExecIntCallback(void *argument, int columns, char **values, char **names) {
    *static_cast<int *>(argument) = (columns > 0 && values[0]) ? std::atoi(values[0]) : 0;
    return 0;
}

int SqExecKeyListCallback(void *argument, int columns, char **values, char **names) {
    static_cast<KeyList *>(argument)->push_back(
        (columns > 0 && values[0]) ? (DatabaseKey)std::strtoull(values[0], nullptr, 10) : 0);
    return 0;
}
