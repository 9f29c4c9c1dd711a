// The statement layer: row conversions, first-key queries, error reporting
// and the transaction helpers.
#include "SqDBTestSupport.h"

namespace {

class Statements : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(SqExec(db,
                         "CREATE TABLE t (a INT, b REAL, c VARCHAR, d varchar, e text, f BLOB, g);"
                         "INSERT INTO t VALUES (7, 1.5, 'x', 'y', 'z', x'0102', 3);"
                         "CREATE TABLE k (a INT, b INT);"
                         "INSERT INTO k VALUES (0, 1); INSERT INTO k VALUES (5, 2); INSERT INTO k VALUES (6, 3);",
                         nullptr, nullptr),
                  0);
    }
    void TearDown() override { sqlite3_close(db); }
    sqlite3 *db = nullptr;
};

TEST_F(Statements, RowArrayConvertsByDeclaredType) {
    Ref<NSMutableArray> row = NSMutableArray::array();
    ASSERT_EQ(SqSelectRowArray(db, "SELECT * FROM t", row.get()), 0);
    ASSERT_EQ(row->count(), 7u);
    EXPECT_TRUE(row->objectAtIndex(0)->isEqual(NSNumber::numberWithLongLong(7)));
    EXPECT_TRUE(row->objectAtIndex(1)->isEqual(NSNumber::numberWithDouble(1.5)));
    EXPECT_TRUE(row->objectAtIndex(2)->isEqual(str("x")));
    EXPECT_TRUE(kr_cast<NSNull>(row->objectAtIndex(3)));  // "varchar" in lower case is no known type
    EXPECT_TRUE(row->objectAtIndex(4)->isEqual(str("z")));
    EXPECT_TRUE(row->objectAtIndex(5)->isEqual(NSData::dataWithBytes("\1\2", 2)));
    EXPECT_TRUE(kr_cast<NSNull>(row->objectAtIndex(6)));  // no declared type
}

TEST_F(Statements, RowDictionariesAndNulls) {
    ASSERT_EQ(SqExec(db, "INSERT INTO t (a) VALUES (8)", nullptr, nullptr), 0);
    Ref<NSMutableArray> rows = NSMutableArray::array();
    ASSERT_EQ(SqSelectRowDictionaries(db, "SELECT a, c FROM t WHERE a=8", rows.get(), false), 0);
    ASSERT_EQ(rows->count(), 1u);
    EXPECT_EQ(kr_cast<NSDictionary>(rows->objectAtIndex(0))->count(), 1u);
    ASSERT_EQ(SqSelectRowDictionaries(db, "SELECT a, c FROM t WHERE a=8", rows.get(), true), 0);
    EXPECT_TRUE(kr_cast<NSNull>(kr_cast<NSDictionary>(rows->objectAtIndex(0))->objectForKey(str("c"))));
}

TEST_F(Statements, FirstKeyAndKeyLists) {
    DatabaseKey key = 99;
    EXPECT_EQ(SqSelectFirstKey(db, "SELECT a FROM k WHERE a > 100", &key), 0);
    EXPECT_EQ(key, 0u);
    // A first row with key 0 is passed over; the next one is kept and the query stops at the third.
    EXPECT_EQ(SqSelectFirstKey(db, "SELECT a FROM k", &key), SQLITE_ROW);
    EXPECT_EQ(key, 5u);
    KeyList keys;
    EXPECT_EQ(SqSelectKeys(db, "SELECT a, b FROM k", keys, 2), 0);
    EXPECT_EQ(keys, (KeyList{0, 1, 5, 2, 6, 3}));
    EXPECT_EQ(SqSelectKeys(db, "SELECT nothing FROM k", keys, 1), SQLITE_ERROR);
}

TEST_F(Statements, ArchivedObjectsAndErrors) {
    ASSERT_EQ(SqExec(db, "CREATE TABLE o (v BLOB)", nullptr, nullptr), 0);
    Ref<NSDictionary> value = NSDictionary::dictionaryWithObjectsAndKeys(str("b"), str("a"));
    for (NSObject *object : {static_cast<NSObject *>(value.get()), static_cast<NSObject *>(nullptr)}) {
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(SqPrepare(db, "INSERT INTO o VALUES (?)", -1, &stmt, nullptr), 0);
        EXPECT_EQ(SqBindArchivedObject(stmt, 1, object), 0);
        EXPECT_EQ(SqStepToDone(stmt), 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(SqPrepare(db, "SELECT v FROM o ORDER BY rowid", -1, &stmt, nullptr), 0);
    ASSERT_EQ(SqStep(stmt), SQLITE_ROW);
    EXPECT_TRUE(SqColumnUnarchivedObject(stmt, 0)->isEqual(value));
    ASSERT_EQ(SqStep(stmt), SQLITE_ROW);
    EXPECT_FALSE(SqColumnUnarchivedObject(stmt, 0));
    sqlite3_finalize(stmt);
    EXPECT_EQ(SqExec(db, "THIS IS NOT SQL", nullptr, nullptr), SQLITE_ERROR);
    EXPECT_EQ(SqCreateUID()->length(), 22u);
}

// The empty edit dictionary's archive is made once; what is stored is still
// each value's own archive (an empty mutable dictionary keeps its class).
TEST_F(Statements, EmptyDictionariesStoreTheirOwnArchive) {
    ASSERT_EQ(SqExec(db, "CREATE TABLE o (v BLOB)", nullptr, nullptr), 0);
    Ref<NSDictionary> empties[] = {NSDictionary::dictionary(), Ref<NSDictionary>(NSMutableDictionary::dictionary()),
                                   NSDictionary::dictionary()};
    for (const Ref<NSDictionary> &value : empties) {
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(SqPrepare(db, "INSERT INTO o VALUES (?)", -1, &stmt, nullptr), 0);
        EXPECT_EQ(SqBindArchivedObject(stmt, 1, value.get()), 0);
        EXPECT_EQ(SqStepToDone(stmt), 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(SqPrepare(db, "SELECT v FROM o ORDER BY rowid", -1, &stmt, nullptr), 0);
    for (const Ref<NSDictionary> &value : empties) {
        ASSERT_EQ(SqStep(stmt), SQLITE_ROW);
        std::string stored(static_cast<const char *>(sqlite3_column_blob(stmt, 0)), size_t(sqlite3_column_bytes(stmt, 0)));
        Ref<NSData> own = SqArchiveObject(value.get());
        EXPECT_EQ(stored, std::string(reinterpret_cast<const char *>(own->bytes()), own->length()));
        EXPECT_EQ(stored.find("NSMutableDictionary") != std::string::npos, value->getClass() != NSDictionary::classObject());
    }
    sqlite3_finalize(stmt);
}

// Strings are stored as UTF-8 text, ASCII or not, short or long, empty or
// holding a NUL character.
TEST_F(Statements, StringsAreStoredAsTheirUTF8Bytes) {
    ASSERT_EQ(SqExec(db, "CREATE TABLE s (v VARCHAR)", nullptr, nullptr), 0);
    const std::string cases[] = {"", "Originals/2009/7/IMG_0001.JPG", "Caf\xc3\xa9 \xf0\x9f\x93\xb7", std::string(300, 'a'),
                                 std::string("a\0b", 3)};
    for (const std::string &text : cases) {
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(SqPrepare(db, "INSERT INTO s VALUES (?)", -1, &stmt, nullptr), 0);
        EXPECT_EQ(SqBindString(stmt, 1, NSString::stringWithUTF8String(std::string_view(text)).get()), 0);
        EXPECT_EQ(SqStepToDone(stmt), 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(SqPrepare(db, "SELECT v, typeof(v) FROM s ORDER BY rowid", -1, &stmt, nullptr), 0);
    for (const std::string &text : cases) {
        ASSERT_EQ(SqStep(stmt), SQLITE_ROW);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))), "text");
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, 0)), size_t(sqlite3_column_bytes(stmt, 0))),
                  text);
    }
    sqlite3_finalize(stmt);
}

TEST(SqDBChanges, EndingATransactionWithoutChanges) {
    TempFolder folder;
    SqDB db(folder.path);
    ASSERT_TRUE(db.create());
    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    SqDBChangeSet changes;
    EXPECT_FALSE(db.endTransactionTakingChanges(changes));
    EXPECT_NE(sqlite3_get_autocommit(db.mOwnerConnection), 0);
}

}  // namespace
