// Every column of every table: create a database, add a record, set a value
// other than the default, close, reopen with loading, and read the value back.
#include "SqDBTestSupport.h"

#include <cstring>
#include <map>

namespace {

std::vector<int> allTables() {
    std::vector<int> tables;
    for (int t = 0; t < kSqTableCount; ++t) tables.push_back(t);
    return tables;
}

// A value of the column's type that differs from `current`; reference columns
// take the key of `referenced`.
SqValue testValue(const SqColumnInfo &col, const SqValue &current, DatabaseKey referenced) {
    std::string type = col.type;
    if (type.rfind("Key:", 0) == 0) return SqValue::integer(referenced);
    if (type == "Boolean") return SqValue::integer(current.integerValue() ? 0 : 1);
    if (type == "UInt64") return SqValue::integer(5000000000LL);  // above 32 bits
    if (type == "SInt8" || type == "SInt16" || type == "SInt32" || type.rfind("Enum:", 0) == 0)
        return SqValue::integer(current.integerValue() == -7 ? -8 : -7);
    if (col.valueKind == SqValueKind::Int) return SqValue::integer(current.integerValue() == 200 ? 201 : 200);
    if (col.valueKind == SqValueKind::Real) {
        if (type == "Float") return SqValue::real(2.5);
        return SqValue::real(812345678.125);  // an absolute time with a fraction
    }
    std::string text = std::string("it's ") + col.name;
    if (type == "String" || type == "Guid") return SqValue::object(NSString::stringWithUTF8String(text.c_str()));
    if (type == "Data") return SqValue::object(NSData::dataWithBytes("\0\1\2\3zz", 6));
    if (type == "ObjC:NSArray") return SqValue::object(NSArray::arrayWithObjects(str("a"), NSNumber::numberWithInt(3)));
    if (type == "ObjC:NSSet") return SqValue::object(NSSet::setWithObjects(str("uid-1"), str("uid-2")));
    if (type == "ObjC") return SqValue::object(NSDate::dateWithTimeIntervalSinceReferenceDate(1000.5));
    return SqValue::object(
        NSDictionary::dictionaryWithObjectsAndKeys(str(col.name), str("column"), NSNumber::numberWithDouble(1.5), str("n")));
}

bool sameValue(const SqValue &a, const SqValue &b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case SqValueKind::Int: return a.integerValue() == b.integerValue();
    case SqValueKind::Real: return a.realValue() == b.realValue();
    default: return SqObjectsEqual(a.objectValue(), b.objectValue());
    }
}

std::string show(const SqValue &v) {
    switch (v.kind()) {
    case SqValueKind::Int: return std::to_string(v.integerValue());
    case SqValueKind::Real: return std::to_string(v.realValue());
    default: return v.objectValue() ? v.objectValue()->description()->UTF8String() : "nil";
    }
}

int tableNumber(const char *className) {
    for (int t = 0; t < kSqTableCount; ++t)
        if (std::strcmp(SqTableInfoAt(t).className, className) == 0) return t;
    return -1;
}

// One record per table: every column is set to its own test value, the
// database is closed and reopened with loading, and every value is read back.
class ColumnRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(ColumnRoundTrip, EveryValueSurvivesReopen) {
    const SqTableInfo &info = SqTableInfoAt(GetParam());
    TempFolder folder;
    CountingDelegate delegate;
    DatabaseKey key = 0;
    std::vector<SqValue> written(info.columnCount);
    {
        SqDB db(folder.path);
        db.mDelegate = &delegate;
        ASSERT_TRUE(db.create());
        ASSERT_EQ(db.beginExclusiveTransaction(), 0);
        void *record = info.createRecord();
        ASSERT_TRUE(info.addRecord(&db, record, false));
        key = info.recordKey(record);
        for (size_t c = 1; c < info.columnCount; ++c) {
            const SqColumnInfo &col = info.columns[c];
            SCOPED_TRACE(col.name);
            // A record of the referenced table, when the column is a typed reference.
            DatabaseKey referenced = 0;
            if (std::strncmp(col.type, "Key:", 4) == 0) {
                const SqTableInfo &target = SqTableInfoAt(tableNumber(col.type + 4));
                void *other = target.createRecord();
                ASSERT_TRUE(target.addRecord(&db, other, false));
                referenced = target.recordKey(other);
            }
            written[c] = testValue(col, info.getValue(record, c), referenced);
            ASSERT_FALSE(sameValue(written[c], info.getValue(record, c)));
            EXPECT_EQ(info.setValue(record, c, written[c]), 1);
            EXPECT_TRUE(sameValue(info.getValue(record, c), written[c]));
        }
        ASSERT_EQ(db.endTransaction(), 0);
    }
    SqDB db(folder.path);
    db.mDelegate = &delegate;
    ASSERT_TRUE(db.open(true));
    void *record = info.recordForKey(&db, key);
    ASSERT_NE(record, nullptr);
    for (size_t c = 1; c < info.columnCount; ++c) {
        const SqColumnInfo &col = info.columns[c];
        SqValue read = info.getValue(record, c);
        if (std::strcmp(col.name, "publishPassword") == 0) {
            // The password is held in memory only; the database never gets it.
            EXPECT_EQ(read.objectValue(), nullptr);
        } else {
            EXPECT_TRUE(sameValue(read, written[c]))
                << info.className << "." << col.name << ": wrote " << show(written[c]) << ", read " << show(read);
        }
    }
    EXPECT_GT(delegate.checks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryTable, ColumnRoundTrip, ::testing::ValuesIn(allTables()),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(SqTableInfoAt(i.param).className); });

}  // namespace
