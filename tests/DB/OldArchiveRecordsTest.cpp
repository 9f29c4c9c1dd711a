// Records of the older archives: the attribute manager in both coder forms,
// its modification stamp, and the SQL functions of the library databases.
#include "DBTestSupport.h"

#include "DB/OldArchiveRecords.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSValue.h"

#include <sqlite3.h>

namespace {

// "AttributeMgr" of class version 0: the attributes and the date as two objects.
class AttributesV0 : public NSObject {
    KR_DECLARE_CLASS(AttributesV0, NSObject)
public:
    AttributesV0() = default;
    void encodeWithCoder(NSCoder &c) const override {
        c.encodeObject(NSDictionary::dictionaryWithObjectsAndKeys("Sunset"_ns, "Caption"_ns));
        c.encodeObject(NSDate::dateWithTimeIntervalSinceReferenceDate(1000));
    }
};
KR_DEFINE_CLASS(AttributesV0, NSObject)
KR_CODING_CLASS(AttributesV0, 0)

Ref<AttributeMgr> readAttributes(const Ref<NSData> &data) {
    auto u = NSUnarchiver::initForReadingWithData(data);
    return kr_cast<AttributeMgr>(u->decodeObject());
}

std::string sqlText(sqlite3 *db, const char *sql) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return "<sql>";
    std::string out = "<none>";
    if (sqlite3_step(stmt) == SQLITE_ROW)
        out = sqlite3_column_type(stmt, 0) == SQLITE_NULL ? "<null>"
                                                          : reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
}

}  // namespace

TEST(OldArchiveRecordsTest, AttributeManagerBothCoderForms) {
    auto a = makeRef<NSArchiver>();
    a->encodeClassName("AttributesV0", "AttributeMgr");
    a->encodeObject(makeRef<AttributesV0>());
    auto v0 = readAttributes(a->archiverData());
    ASSERT_TRUE(v0);

    auto mgr = makeRef<AttributeMgr>();
    mgr->setAttributes(NSDictionary::dictionaryWithObjectsAndKeys("Sunset"_ns, "Caption"_ns));
    mgr->setModificationDate(NSDate::dateWithTimeIntervalSinceReferenceDate(1000));
    auto v1 = readAttributes(NSArchiver::archivedDataWithRootObject(mgr));
    ASSERT_TRUE(v1);
    for (const auto &read : {v0, v1}) {
        EXPECT_TRUE(kr_cast<NSString>(read->attribute("Caption"_ns))->isEqualToString("Sunset"_ns));
        EXPECT_EQ(read->modificationDate()->timeIntervalSinceReferenceDate(), 1000);
        EXPECT_FALSE(read->isModified());
    }
}

TEST(OldArchiveRecordsTest, SettingNilStampsButKeepsTheAttributes) {
    auto mgr = makeRef<AttributeMgr>();
    mgr->setAttribute("Caption"_ns, "A"_ns);
    mgr->setIsModified(false);
    mgr->setModificationDate(nullptr);
    mgr->setAttribute("Caption"_ns, nullptr);
    EXPECT_TRUE(kr_cast<NSString>(mgr->attribute("Caption"_ns))->isEqualToString("A"_ns));
    EXPECT_TRUE(mgr->isModified());
    EXPECT_TRUE(mgr->modificationDate());
}

TEST(OldArchiveRecordsTest, LocalizedPlaceFunctions) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(DBAddCustomSQLFunctions(db), 0);
    EXPECT_EQ(sqlText(db, "SELECT localizedState('No Such State')"), "No Such State");
    EXPECT_EQ(sqlText(db, "SELECT localizedCountry('Ünïcode Land')"), "Ünïcode Land");
    EXPECT_EQ(sqlText(db, "SELECT localizedState(42)"), "<null>");
    sqlite3_close(db);
    EXPECT_EQ(DBAddCustomSQLFunctions(nullptr), -1);
}
