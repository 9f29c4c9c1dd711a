// Backup dictionaries written as binary property lists and restored into a
// fresh database, and the dictionary inserts with hostile names and values.
#include "SqDB/SqBackup.h"
#include "SqRecordValues.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string runCommand(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return "<popen failed>";
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    return out;
}

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class BackupRoundTrip : public ::testing::TestWithParam<int> {};

// One filled record per table: its backup dictionary goes through a binary
// property-list file into a fresh database and comes out as the same rows.
TEST_P(BackupRoundTrip, RowsFromBackupFileEqualTheOriginal) {
    const SqTableInfo &info = SqTableInfoAt(GetParam());
    ASSERT_EQ(SqTableInfoForClass(info.className), &info);
    TempFolder original, restored;
    CountingDelegate delegate;
    SqDB source(original.path);
    source.mDelegate = &delegate;
    ASSERT_TRUE(source.create());
    ASSERT_EQ(source.beginExclusiveTransaction(), 0);
    void *record = sqAddFilledRecord(source, GetParam());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(source.endTransaction(), 0);
    ASSERT_EQ(source.beginTransaction(), 0);
    Ref<NSMutableDictionary> backup = info.backupDictionary(record, true);
    ASSERT_EQ(source.endTransaction(), 0);
    ASSERT_TRUE(backup);

    std::string file = original.path + "/Backup/" + info.className + ".plist";  // the folder is made on demand
    ASSERT_TRUE(SqWritePropertyList(id(backup), str(file.c_str()).get()));
    EXPECT_EQ(fileBytes(file).compare(0, 8, "bplist00"), 0);
    if (std::string(info.className) == "SqPublishedAlbum") {
        EXPECT_FALSE(backup->objectForKey(str("publishPassword")));
        EXPECT_EQ(fileBytes(file).find("it's publishPassword"), std::string::npos);
    }

    id read = NSPropertyListSerialization::propertyListFromData(NSData::dataWithContentsOfFile(str(file.c_str())),
                                                                NSPropertyListImmutable);
    auto *readBack = kr_cast<NSDictionary>(read.get());
    ASSERT_NE(readBack, nullptr);
    SqDB target(restored.path);
    target.mDelegate = &delegate;
    ASSERT_TRUE(target.create());
    ASSERT_EQ(target.beginExclusiveTransaction(), 0);
    sqlite3 *db = target.connectionForCurrentThread();
    for (const std::string &table : sqSqlTables(info)) SqRunStatement(db, ("DELETE FROM " + table).c_str());
    EXPECT_EQ(SqInsertBackupDictionary(db, SqCompiledSchemaDescription().get(), str(info.className).get(), readBack), 0);
    ASSERT_EQ(target.endTransaction(), 0);

    for (const std::string &table : sqSqlTables(info)) {
        Ref<NSMutableArray> before = sqTableRows(source.connectionForCurrentThread(), table);
        Ref<NSMutableArray> after = sqTableRows(target.connectionForCurrentThread(), table);
        ASSERT_TRUE(before && after) << table;
        // Only the filled record's row: referenced records of other tables stay behind.
        ASSERT_GE(before->count(), 1u);
        Ref<NSMutableArray> mine = NSMutableArray::array();
        for (NSUInteger i = 0; i < before->count(); ++i) {
            auto *row = kr_cast<NSArray>(before->objectAtIndex(i).get());
            if (kr_cast<NSNumber>(row->objectAtIndex(0).get())->unsignedIntValue() == info.recordKey(record))
                mine->addObject(id(row));
        }
        EXPECT_TRUE(mine->isEqual(id(after))) << table << "\n" << mine->description()->UTF8String() << "\n"
                                              << after->description()->UTF8String();
    }
}

// Another reader of the binary format: python3's plistlib reads the backup
// of every table with every key.
TEST(BackupFilesTest, PythonReadsEveryTableBackup) {
    TempFolder folder;
    SqDB source(folder.path);
    ASSERT_TRUE(source.create());
    ASSERT_EQ(source.beginExclusiveTransaction(), 0);
    std::string expected;
    for (int t = 0; t < kSqTableCount; ++t) {
        const SqTableInfo &info = SqTableInfoAt(t);
        void *record = sqAddFilledRecord(source, t);
        ASSERT_NE(record, nullptr) << info.className;
        Ref<NSMutableDictionary> backup = info.backupDictionary(record, true);
        std::string file = folder.path + "/Backup/" + std::to_string(t) + ".plist";
        ASSERT_TRUE(SqWritePropertyList(id(backup), str(file.c_str()).get())) << info.className;
        expected += std::to_string(backup->count()) + " " + std::to_string(info.recordKey(record)) + "\n";
    }
    ASSERT_EQ(source.endTransaction(), 0);
    std::string python = runCommand("LC_ALL=C.UTF-8 python3 -c 'import plistlib,sys\nfor i in range(19):\n"
                                    " d=plistlib.load(open(sys.argv[1]+\"/%d.plist\" % i,\"rb\"))\n"
                                    " print(len(d), d[\"primaryKey\"])' '" + folder.path + "/Backup'");
    EXPECT_EQ(python, expected);
}

INSTANTIATE_TEST_SUITE_P(EveryTable, BackupRoundTrip, ::testing::Range(0, kSqTableCount),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(SqTableInfoAt(i.param).className); });

class DictionaryInsertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (a, b, c); CREATE TABLE Sq (primaryKey INT, x INT);"
                                   "CREATE TABLE SqOther (primaryKey INT, y VARCHAR)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(db); }
    std::string rows(const char *sql) {
        std::string out;
        for (const auto &v : queryTexts(db, sql)) out += v + ";";
        return out;
    }
    sqlite3 *db = nullptr;
};

TEST_F(DictionaryInsertTest, ValuesBindByKind) {
    auto d = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(1), str("a"), NSNumber::numberWithFloat(2.5f),
                                                         str("b"), str("z"), str("c"));
    EXPECT_EQ(SqInsertDictionary(db, str("t").get(), d.get()), 0);
    EXPECT_EQ(rows("SELECT typeof(a)||typeof(b)||typeof(c)||a||b||c FROM t"), "integerrealtext12.5z;");
    auto dated = NSDictionary::dictionaryWithObjectsAndKeys(NSDate::dateWithTimeIntervalSinceReferenceDate(1), str("a"));
    EXPECT_EQ(SqInsertDictionary(db, str("t").get(), dated.get()), -1);
    EXPECT_EQ(SqInsertDictionary(db, nullptr, d.get()), -1);
    EXPECT_EQ(SqInsertDictionary(db, str("t").get(), nullptr), -1);
}

// Names taken from a backup are outside input: they are quoted as
// identifiers, so a crafted key or table name cannot run SQL of its own.
TEST_F(DictionaryInsertTest, HostileNamesStayNames) {
    struct Case {
        const char *table;
        const char *column;
    } cases[] = {
        {"t", "a) VALUES (1); DROP TABLE Sq; --"},
        {"t", "a\") VALUES (1); DROP TABLE Sq; --"},
        {"t; DROP TABLE Sq; --", "a"},
        {"t\" (a) VALUES (1); DROP TABLE Sq; --", "a"},
    };
    for (const auto &c : cases) {
        auto d = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(7), str(c.column));
        EXPECT_NE(SqInsertDictionary(db, str(c.table).get(), d.get()), 0) << c.table << " / " << c.column;
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM sqlite_master WHERE name='Sq'"), "1;");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM t"), "0;");
}

TEST_F(DictionaryInsertTest, BackupDictionaryFillsMainAndSubTables) {
    auto member = [](const char *name, const char *sub, const char *type) {
        return id(NSDictionary::dictionaryWithObjectsAndKeys(str(name), str("name"), str(sub), str("subsection"),
                                                             str(type), str("sql type")));
    };
    auto schema = [&](const char *xType) {
        auto members = NSArray::arrayWithObjects(member("primaryKey", ".", "INT"), member("x", "(null)", xType),
                                                 member("y", "other", "VARCHAR"));
        auto table = NSDictionary::dictionaryWithObjectsAndKeys(str("Sq"), str("class name"), members, str("members"));
        return NSDictionary::dictionaryWithObjectsAndKeys(NSArray::arrayWithObject(id(table)), str("tables"));
    };
    auto row = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(5), str("primaryKey"),
                                                           NSNumber::numberWithInt(9), str("x"));
    EXPECT_EQ(SqInsertBackupDictionary(db, schema("INT").get(), str("Sq").get(), row.get()), 0);
    EXPECT_EQ(rows("SELECT primaryKey||'/'||x FROM Sq"), "5/9;");
    EXPECT_EQ(rows("SELECT primaryKey||'/'||ifnull(y,'null') FROM SqOther"), "5/null;");  // missing key binds NULL

    struct Case {
        const char *what;
        const char *className;
        const char *xType;
        int result;
    } errors[] = {
        {"unknown class", "SqNothing", "INT", -1},
        {"unknown sql type", "Sq", "NUMBER", -1},
    };
    for (const auto &c : errors) {
        EXPECT_EQ(SqInsertBackupDictionary(db, schema(c.xType).get(), str(c.className).get(), row.get()), c.result) << c.what;
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Sq"), "1;");  // the bad type wrote no main row
}

TEST(WritePropertyListTest, RefusesWhatIsNoPropertyList) {
    TempFolder folder;
    std::vector<std::string> lines;
    kr::setLogSink([&](const std::string &line) { lines.push_back(line); });
    auto bad = NSDictionary::dictionaryWithObjectsAndKeys(NSNull::null(), str("k"));
    EXPECT_FALSE(SqWritePropertyList(id(bad), str(folder.file("x.plist").c_str()).get()));
    kr::setLogSink({});
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(folder.has("x.plist"));
    EXPECT_FALSE(SqWritePropertyList(id(bad), nullptr));
}

}  // namespace

namespace {

TEST(DeepCopyTest, ContainersAndBackupValues) {
    Ref<NSMutableArray> inner = NSMutableArray::arrayWithObjects(str("a"));
    Ref<NSMutableDictionary> outer = NSMutableDictionary::dictionary();
    outer->setObject(id(inner), str("list"));
    id frozen = SqDeepCopy(outer.get(), false);
    auto *frozenDict = kr_cast<NSDictionary>(frozen.get());
    ASSERT_NE(frozenDict, nullptr);
    EXPECT_EQ(kr_cast<NSMutableDictionary>(frozen.get()), nullptr);
    id list = frozenDict->objectForKey(str("list"));
    EXPECT_NE(list.get(), static_cast<NSObject *>(inner.get()));
    EXPECT_EQ(kr_cast<NSMutableArray>(list.get()), nullptr);
    inner->addObject(str("b"));
    EXPECT_EQ(kr_cast<NSArray>(list.get())->count(), 1u);
    id thawed = SqDeepCopy(outer.get(), true);
    EXPECT_NE(kr_cast<NSMutableDictionary>(thawed.get()), nullptr);
    EXPECT_FALSE(SqDeepCopy(nullptr, true));
    Ref<NSArray> contents = SqDeepCopyArrayContents(NSSet::setWithObjects(id(inner)).get(), false);
    ASSERT_EQ(contents->count(), 1u);
    EXPECT_EQ(kr_cast<NSMutableArray>(contents->objectAtIndex(0).get()), nullptr);
    EXPECT_FALSE(SqDeepCopyArrayContents(str("x").get(), false));

    Ref<NSString> text = str("s");
    struct Case {
        const char *what;
        NSObject *value;
        bool keepNull, archive;
        const char *stored;  // "absent", "null", "same", "archive"
    } cases[] = {
        {"nil left out", nullptr, false, false, "absent"},
        {"nil kept as the null marker", nullptr, true, false, "null"},
        {"string stored as itself", text.get(), false, false, "same"},
        {"array stored as its archive", inner.get(), false, true, "archive"},
    };
    for (const auto &c : cases) {
        Ref<NSMutableDictionary> d = NSMutableDictionary::dictionary();
        SqBackupDictionarySetValue(d.get(), "k", c.value, c.keepNull, c.archive);
        id v = d->objectForKey(str("k"));
        std::string stored = !v ? "absent" : kr_cast<NSNull>(v.get()) ? "null" : v.get() == c.value ? "same" : "archive";
        EXPECT_EQ(stored, c.stored) << c.what;
        if (stored == "archive") {
            auto *data = kr_cast<NSData>(v.get());
            ASSERT_NE(data, nullptr);
            EXPECT_TRUE(SqUnarchiveObject(data->bytes(), data->length())->isEqual(id(c.value))) << c.what;
        }
    }
}

}  // namespace
