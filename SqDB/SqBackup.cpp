#include "SqDB/SqBackup.h"

#include "SqDB/SqDB.h"
#include "SqDB/SqDBHelpers.h"
#include "SqDB/SqStatement.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"

#include <cstring>
#include <vector>

namespace {
Ref<NSString> key(const char *k) { return NSString::stringWithUTF8String(std::string_view(k)); }

std::string text(NSObject *o) {
    auto *s = kr_cast<NSString>(o);
    return s ? std::string(s->UTF8String()) : std::string();
}

// Binds a value by its own kind (SqInsertDictionary).
int bindByKind(sqlite3_stmt *stmt, int index, NSObject *value) {
    if (!value || kr_cast<NSNull>(value)) return sqlite3_bind_null(stmt, index);
    if (auto *d = kr_cast<NSData>(value)) return SqBindData(stmt, index, d);
    if (auto *s = kr_cast<NSString>(value)) return SqBindString(stmt, index, s);
    if (auto *n = kr_cast<NSNumber>(value)) {
        if (n->isFloatingPoint()) return sqlite3_bind_double(stmt, index, n->doubleValue());
        return sqlite3_bind_int64(stmt, index, (sqlite3_int64)n->longLongValue());
    }
    return -1;
}

// Binds a value by the column's SQL type (SqInsertTableDictionary).
int bindBySqlType(sqlite3_stmt *stmt, int index, const std::string &sqlType, NSObject *value) {
    if (sqlType != "INT" && sqlType != "REAL" && sqlType != "VARCHAR" && sqlType != "BLOB") return -1;
    if (!value || kr_cast<NSNull>(value)) return sqlite3_bind_null(stmt, index);
    auto *n = kr_cast<NSNumber>(value);
    auto *s = kr_cast<NSString>(value);
    if (sqlType == "INT") {
        if (n) return sqlite3_bind_int64(stmt, index, (sqlite3_int64)n->longLongValue());
        if (s) return sqlite3_bind_int64(stmt, index, (sqlite3_int64)std::strtoll(s->UTF8String().c_str(), nullptr, 10));
        return -1;
    }
    if (sqlType == "REAL") {
        if (n) return sqlite3_bind_double(stmt, index, n->doubleValue());
        if (s) return sqlite3_bind_double(stmt, index, SqAtof(s->UTF8String().c_str()));
        return -1;
    }
    if (sqlType == "VARCHAR") {
        if (s) return SqBindString(stmt, index, s);
        return SqBindDescriptionText(stmt, index, value);
    }
    if (auto *d = kr_cast<NSData>(value)) return SqBindData(stmt, index, d);
    return -1;
}

int insertRow(sqlite3 *db, const std::string &table, const std::vector<std::string> &columns,
              const std::function<int(sqlite3_stmt *, size_t)> &bind) {
    std::string quotedTable = SqQuotedIdentifier(table);
    if (quotedTable.empty()) return -1;
    std::string names, marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string q = SqQuotedIdentifier(columns[i]);
        if (q.empty()) return -1;
        names += (i ? "," : "") + q;
        marks += i ? ",?" : "?";
    }
    std::string sql = "INSERT INTO " + quotedTable + " (" + names + ") VALUES (" + marks + ")";
    sqlite3_stmt *stmt = nullptr;
    int rc = SqPrepare(db, sql.c_str(), -1, &stmt, nullptr);
    if (rc != 0) return rc;
    for (size_t i = 0; i < columns.size() && rc == 0; ++i) rc = bind(stmt, i);
    if (rc == 0) rc = SqStepToDone(stmt);
    sqlite3_finalize(stmt);
    return rc;
}

}  // namespace

const SqTableInfo *SqTableInfoForClass(const char *className) {
    if (!className) return nullptr;
    for (int t = 0; t < kSqTableCount; ++t)
        if (std::strcmp(SqTableInfoAt(t).className, className) == 0) return &SqTableInfoAt(t);
    return nullptr;
}

std::string SqQuotedIdentifier(const std::string &name) {
    if (name.empty() || name.find('\0') != std::string::npos) return "";
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

bool SqWritePropertyList(const id &propertyList, NSString *path) {
    if (!path) return false;
    Ref<NSString> error;
    Ref<NSData> data =
        NSPropertyListSerialization::dataFromPropertyList(propertyList, NSPropertyListBinaryFormat_v1_0, &error);
    if (error) {
        NSLog("%@", error);
        return false;
    }
    if (!data) return false;
    Ref<NSString> p(path);
    if (!data->writeToFile(p, true)) {
        kr::fs::createDirectory(kr::fs::parentPath(path->UTF8String()), true);
        if (!data->writeToFile(p, true)) return false;
    }
    SqCopyParentPermissions(path->UTF8String().c_str());
    return true;
}

int SqInsertDictionary(sqlite3 *db, NSString *tableName, NSDictionary *dictionary) {
    if (!tableName || !dictionary) return -1;
    Ref<NSArray> keys = dictionary->allKeys();
    std::vector<std::string> columns;
    std::vector<id> values;
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        id k = keys->objectAtIndex(i);
        if (!kr_cast<NSString>(k.get())) return -1;
        columns.push_back(text(k.get()));
        values.push_back(dictionary->objectForKey(k));
    }
    return insertRow(db, tableName->UTF8String(), columns,
                     [&](sqlite3_stmt *stmt, size_t i) { return bindByKind(stmt, (int)i + 1, values[i].get()); });
}

int SqInsertTableDictionary(sqlite3 *db, NSString *tableName, NSString *subsection, NSArray *members,
                            NSDictionary *dictionary) {
    if (!tableName || !subsection || !members) return -1;
    std::string sub = subsection->UTF8String();
    std::vector<std::string> columns, types;
    for (NSUInteger i = 0; i < members->count(); ++i) {
        auto *m = kr_cast<NSDictionary>(members->objectAtIndex(i).get());
        if (!m) return -1;
        std::string name = text(m->objectForKey(key("name")).get());
        std::string memberSub = text(m->objectForKey(key("subsection")).get());
        if (memberSub == "(null)") memberSub = ".";
        if (memberSub != sub && name != "primaryKey") continue;
        columns.push_back(name);
        types.push_back(text(m->objectForKey(key("sql type")).get()));
    }
    for (const std::string &t : types)
        if (t != "INT" && t != "REAL" && t != "VARCHAR" && t != "BLOB") return -1;
    return insertRow(db, tableName->UTF8String(), columns, [&](sqlite3_stmt *stmt, size_t i) {
        id value = dictionary ? dictionary->objectForKey(key(columns[i].c_str())) : id();
        return bindBySqlType(stmt, (int)i + 1, types[i], value.get());
    });
}

int SqInsertBackupDictionary(sqlite3 *db, NSDictionary *schemaDescription, NSString *className,
                             NSDictionary *dictionary) {
    if (!schemaDescription || !className) return -1;
    auto *tables = kr_cast<NSArray>(schemaDescription->objectForKey(key("tables")).get());
    if (!tables) return -1;
    NSDictionary *table = nullptr;
    for (NSUInteger i = 0; i < tables->count() && !table; ++i) {
        auto *t = kr_cast<NSDictionary>(tables->objectAtIndex(i).get());
        if (t && text(t->objectForKey(key("class name")).get()) == className->UTF8String()) table = t;
    }
    if (!table) return -1;
    auto *members = kr_cast<NSArray>(table->objectForKey(key("members")).get());
    if (!members) return 0;
    std::vector<std::string> seen;
    int rc = 0;
    for (NSUInteger i = 0; i < members->count(); ++i) {
        auto *m = kr_cast<NSDictionary>(members->objectAtIndex(i).get());
        if (!m) return -1;
        std::string sub = text(m->objectForKey(key("subsection")).get());
        if (sub == "(null)") sub = ".";
        bool known = false;
        for (const std::string &s : seen) known = known || s == sub;
        if (known) continue;
        seen.push_back(sub);
        Ref<NSString> tableName(className);
        if (sub != ".") {
            std::string name = std::string(className->UTF8String()) + SqUppercaseFirst(key(sub.c_str()))->UTF8String();
            tableName = key(name.c_str());
        }
        // Every table gets its row; the first failure is the result, so a
        // failed main row is not hidden by a later sub-table row.
        int r = SqInsertTableDictionary(db, tableName.get(), key(sub.c_str()).get(), members, dictionary);
        if (rc == 0) rc = r;
    }
    return rc;
}
