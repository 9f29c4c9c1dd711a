// Records with a non-default value in every column, for the tests that move
// whole rows between databases (backup dictionaries, database copies).
#pragma once

#include "SqDBTestSupport.h"

#include <cstring>
#include <string>

inline int sqTableNumber(const char *className) {
    for (int t = 0; t < kSqTableCount; ++t)
        if (std::strcmp(SqTableInfoAt(t).className, className) == 0) return t;
    return -1;
}

// A value of the column's type that differs from the creation default;
// reference columns take the key `referenced`.
inline SqValue sqTestValue(const SqColumnInfo &col, const SqValue &current, DatabaseKey referenced) {
    std::string type = col.type;
    if (type.rfind("Key:", 0) == 0) return SqValue::integer(referenced);
    if (type == "Boolean") return SqValue::integer(current.integerValue() ? 0 : 1);
    if (type == "UInt64") return SqValue::integer(5000000000LL);
    if (type == "SInt8" || type == "SInt16" || type == "SInt32" || type.rfind("Enum:", 0) == 0)
        return SqValue::integer(current.integerValue() == -7 ? -8 : -7);
    if (col.valueKind == SqValueKind::Int) return SqValue::integer(current.integerValue() == 200 ? 201 : 200);
    if (col.valueKind == SqValueKind::Real) return SqValue::real(type == "Float" ? 2.5 : 812345678.125);
    std::string text = std::string("it's ") + col.name;
    if (type == "String" || type == "Guid") return SqValue::object(NSString::stringWithUTF8String(text.c_str()));
    if (type == "Data") return SqValue::object(NSData::dataWithBytes("\0\1\2\3zz", 6));
    if (type == "ObjC:NSArray") return SqValue::object(NSArray::arrayWithObjects(str("a"), NSNumber::numberWithInt(3)));
    if (type == "ObjC:NSSet") return SqValue::object(NSSet::setWithObjects(str("uid-1"), str("uid-2")));
    if (type == "ObjC") return SqValue::object(NSDate::dateWithTimeIntervalSinceReferenceDate(1000.5));
    return SqValue::object(NSDictionary::dictionaryWithObjectsAndKeys(str(col.name), str("column"),
                                                                      NSNumber::numberWithDouble(1.5), str("n")));
}

// Adds a record of table `number` to the open database (inside the caller's
// transaction) and gives every column its test value; the records that
// typed references point at are added too. Answers the record.
inline void *sqAddFilledRecord(SqDB &db, int number) {
    const SqTableInfo &info = SqTableInfoAt(number);
    void *record = info.createRecord();
    if (!info.addRecord(&db, record, false)) return nullptr;
    for (size_t c = 1; c < info.columnCount; ++c) {
        const SqColumnInfo &col = info.columns[c];
        DatabaseKey referenced = 0;
        if (std::strncmp(col.type, "Key:", 4) == 0) {
            const SqTableInfo &target = SqTableInfoAt(sqTableNumber(col.type + 4));
            void *other = target.createRecord();
            if (!target.addRecord(&db, other, false)) return nullptr;
            referenced = target.recordKey(other);
        }
        if (info.setValue(record, c, sqTestValue(col, info.getValue(record, c), referenced)) != 1) return nullptr;
    }
    return record;
}

// Every row of a table as arrays of values, by primary key.
inline Ref<NSMutableArray> sqTableRows(sqlite3 *db, const std::string &table) {
    Ref<NSMutableArray> rows = NSMutableArray::array();
    sqlite3_stmt *stmt = nullptr;
    std::string sql = "SELECT * FROM " + table + " ORDER BY primaryKey";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        Ref<NSMutableArray> row = NSMutableArray::array();
        SqRowArray(stmt, row.get());
        rows->addObject(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

// The SQL tables of one record table: the main table and its sub-tables.
inline std::vector<std::string> sqSqlTables(const SqTableInfo &info) {
    std::vector<std::string> tables = {info.className};
    for (size_t c = 0; c < info.columnCount; ++c) {
        std::string sub = info.columns[c].subsection;
        if (sub == ".") continue;
        sub[0] = (char)toupper((unsigned char)sub[0]);
        std::string name = std::string(info.className) + sub;
        bool seen = false;
        for (const auto &t : tables) seen = seen || t == name;
        if (!seen) tables.push_back(name);
    }
    return tables;
}
