// Value conversions shared by the generated table records: reading columns,
// binding values, copies and comparisons of object values, and the dictionary
// forms (backup dictionaries, records made from dictionaries).
#pragma once

#include "SqDB/SqTypes.h"
#include "platform/Foundation/Foundation.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SqDB;

// ---- column metadata -------------------------------------------------------

enum class SqValueKind { Int, Real, Object };

// One value of any column type, for generic access to a column by position.
class SqValue {
public:
    SqValue() = default;
    static SqValue integer(int64_t v) { SqValue r; r.mKind = SqValueKind::Int; r.mInt = v; return r; }
    static SqValue real(double v) { SqValue r; r.mKind = SqValueKind::Real; r.mReal = v; return r; }
    static SqValue object(id v) { SqValue r; r.mKind = SqValueKind::Object; r.mObject = std::move(v); return r; }
    SqValueKind kind() const { return mKind; }
    int64_t integerValue() const { return mInt; }
    double realValue() const { return mReal; }
    NSObject *objectValue() const { return mObject.get(); }
    const id &objectRef() const { return mObject; }

private:
    SqValueKind mKind = SqValueKind::Int;
    int64_t mInt = 0;
    double mReal = 0;
    id mObject;
};

NSString *SqValueString(const SqValue &v);  // nil unless the value is a string
NSData *SqValueData(const SqValue &v);      // nil unless the value is a data object

struct SqColumnInfo {
    const char *name;
    const char *type;        // type word: "Key", "Key:SqPlace", "String", "ObjC:NSDictionary" ...
    const char *sqlType;     // "INT", "REAL", "VARCHAR" or "BLOB"
    const char *subsection;  // "." for the main table, else the sub-table's name
    bool indexed;
    bool unique;
    const char *defaultValue;  // the default as written in the description
    uint32_t changeBit;        // 0 for an untracked column
    bool marksChanged;         // a change enters the record's changed set
    SqValueKind valueKind;
};

struct SqTableInfo {
    int number;
    const char *className;
    bool offline;
    uint32_t tag;
    const SqColumnInfo *columns;
    size_t columnCount;
    // Value of column i of a record of this table (subsections load on demand).
    SqValue (*getValue)(void *record, size_t column);
    // The column's setter with the value; its result (1, 0 or -1). Column 0
    // (primaryKey) has no setter.
    int (*setValue)(void *record, size_t column, const SqValue &value);
    void *(*createRecord)();
    void (*freeRecord)(void *record);
    // SqDB::add<T> (validate is ignored by tables without checks).
    bool (*addRecord)(SqDB *db, void *record, bool validate);
    void *(*recordForKey)(SqDB *db, DatabaseKey key);
    DatabaseKey (*recordKey)(void *record);
    // <T>CreateFromDictionary, <T>BackupDictionary, <T>UnloadSubsections.
    void *(*createFromDictionary)(NSDictionary *dictionary, bool unarchive);
    Ref<NSMutableDictionary> (*backupDictionary)(void *record, bool omitNil);
    void (*unloadSubsections)(void *record);
    // Takes an attached record out of the engine's map and changed set
    // without touching SQL (after a rollback); the caller then owns it.
    void (*forgetRecord)(SqDB *db, void *record);
};

struct SqJoinInfo {
    const char *first;
    const char *second;
    const char *firstRelationship;
    const char *secondRelationship;
    const char *secondRelationshipOrdered;
    const char *manyToOne;
};

// Builds a table description dictionary ("class name", "offline", "members").
Ref<NSDictionary> SqMakeTableDescription(const char *className, const char *offline,
                                         const SqColumnInfo *columns, size_t count);

// ---- values ----------------------------------------------------------------

Ref<NSString> SqConstantString(const char *utf8);
bool SqStringsEqual(NSString *a, NSString *b);  // both nil, or equal strings
bool SqObjectsEqual(NSObject *a, NSObject *b);  // both nil, or isEqual
Ref<NSString> SqCopyString(NSString *s);
Ref<NSData> SqCopyData(NSData *d);
// Deep copies of property-list-like values (strings, numbers, dates, data,
// arrays, dictionaries, sets): immutable containers, or mutable ones.
id SqDeepCopyImmutable(NSObject *value);
id SqDeepCopyMutable(NSObject *value);
// A deep copy whose containers are mutable when asked; leaves (strings,
// numbers, data, dates) are plain copies. Nil for nil.
id SqDeepCopy(NSObject *value, bool mutableContainers);
// The elements of an array or set, each deep-copied, as an array (in
// enumeration order); nil for anything else.
Ref<NSArray> SqDeepCopyArrayContents(NSObject *collection, bool mutableContainers);

// ---- binding and reading ---------------------------------------------------

// Binds one record's values as a row of an INSERT, from parameter `first` on.
using SqRowBinder = int (*)(sqlite3_stmt *stmt, int first, const void *record);
// `head` ("INSERT INTO t (names) VALUES ") followed by `rows` rows of
// `columns` parameters each.
std::string SqBatchInsertText(const char *head, int columns, size_t rows);
// Runs `text` (from SqBatchInsertText, kSqDeferredBatch rows) on the owner's
// connection for the current thread with each record's row bound.
int SqInsertBatch(SqDB *owner, const std::string &text, void *const *records, int columns, SqRowBinder bind);

// Text of a string, NULL for nil; SQLite copies the bytes.
int SqBindString(sqlite3_stmt *stmt, int index, NSString *value);
// BLOB of the data's bytes, NULL for nil; SQLite copies the bytes.
int SqBindData(sqlite3_stmt *stmt, int index, NSData *value);
// A lookup value as text: a string unchanged, another object as its description, nil as NULL.
int SqBindDescriptionText(sqlite3_stmt *stmt, int index, NSObject *value);
// The archive of an object as a BLOB (copied), NULL for nil.
int SqBindArchivedObject(sqlite3_stmt *stmt, int index, NSObject *value);
Ref<NSString> SqColumnString(sqlite3_stmt *stmt, int column);  // nil for NULL
Ref<NSData> SqColumnData(sqlite3_stmt *stmt, int column);      // nil for NULL
id SqColumnUnarchivedObject(sqlite3_stmt *stmt, int column);   // nil for NULL or a bad archive

// ---- dictionaries ----------------------------------------------------------

Ref<NSMutableDictionary> SqNewMutableDictionary();
void SqDictSetUInt32(NSMutableDictionary *d, const char *key, uint32_t v);
void SqDictSetUInt64(NSMutableDictionary *d, const char *key, uint64_t v);
void SqDictSetInt32(NSMutableDictionary *d, const char *key, int32_t v);
void SqDictSetInt16(NSMutableDictionary *d, const char *key, int16_t v);
void SqDictSetInt8(NSMutableDictionary *d, const char *key, int8_t v);
void SqDictSetUInt16(NSMutableDictionary *d, const char *key, uint16_t v);
void SqDictSetUInt8(NSMutableDictionary *d, const char *key, uint8_t v);
void SqDictSetBool(NSMutableDictionary *d, const char *key, bool v);
void SqDictSetFloat(NSMutableDictionary *d, const char *key, float v);
void SqDictSetDouble(NSMutableDictionary *d, const char *key, double v);
// An object column of a backup dictionary: nil is left out, or stored as the
// null marker when keepNull is set; with archive set the value's archive data
// is stored instead of the value.
void SqBackupDictionarySetValue(NSMutableDictionary *d, const char *key, NSObject *value, bool keepNull,
                                bool archive);

// Values taken from a dictionary: a missing key or the null marker gives 0,
// false or nil.
uint32_t SqDictUInt32(NSDictionary *d, const char *key);
uint64_t SqDictUInt64(NSDictionary *d, const char *key);
int32_t SqDictInt32(NSDictionary *d, const char *key);
int16_t SqDictInt16(NSDictionary *d, const char *key);
int8_t SqDictInt8(NSDictionary *d, const char *key);
uint16_t SqDictUInt16(NSDictionary *d, const char *key);
uint8_t SqDictUInt8(NSDictionary *d, const char *key);
bool SqDictBool(NSDictionary *d, const char *key);
float SqDictFloat(NSDictionary *d, const char *key);
double SqDictDouble(NSDictionary *d, const char *key);
Ref<NSString> SqDictCopyString(NSDictionary *d, const char *key);
Ref<NSData> SqDictCopyData(NSDictionary *d, const char *key);
// With unarchive set, a data value is first unarchived.
id SqDictCopyObject(NSDictionary *d, const char *key, bool unarchive);

// ---- logging ---------------------------------------------------------------

// Demand-loading log line (only when the engine's mLogDemandLoading is set).
void SqLogDemandLoad(const char *format, DatabaseKey key, const char *file, int line);
