// Filling a new database in one go: the indexes are built again at the end
// with the statements the schema made, the rows reach them, and the
// connection's settings come back.
#include "SqDBTestSupport.h"

#include "SqDB/SqBulkCache.h"

#include <map>

namespace {

class BulkLoad : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<SqDB>(folder.path);
        db->mDelegate = &delegate;
        ASSERT_TRUE(db->create());
    }
    // name -> CREATE statement of every index of both files, read by a
    // connection of its own.
    std::map<std::string, std::string> indexes() {
        std::map<std::string, std::string> out;
        for (const char *file : {"KestroMain.db", "KestroAux.db"}) {
            sqlite3 *plain = openPlain(folder.file(file));
            auto names = queryTexts(plain, "SELECT name FROM sqlite_master WHERE type='index' ORDER BY name");
            auto sqls = queryTexts(plain, "SELECT ifnull(sql,'') FROM sqlite_master WHERE type='index' ORDER BY name");
            sqlite3_close(plain);
            EXPECT_EQ(names.size(), sqls.size());
            for (size_t i = 0; i < names.size() && i < sqls.size(); ++i) out[names[i]] = sqls[i];
        }
        return out;
    }
    std::string owner(const std::string &sql) {
        auto rows = queryTexts(db->mOwnerConnection, sql);
        return rows.empty() ? std::string() : rows.front();
    }
    // The photos 1..n of event 7, each with keyword 1.
    void addPhotos(int n) {
        SqKeyword *k = SqKeywordCreate();
        SqKeywordSetPrimaryKey(k, 1);
        ASSERT_TRUE(db->addKeyword(k, false));
        for (int i = 1; i <= n; ++i) {
            SqPhotoInfo *p = SqPhotoInfoCreate();
            SqPhotoInfoSetPrimaryKey(p, DatabaseKey(i));
            SqPhotoInfoSetEvent(p, 7);
            ASSERT_TRUE(db->addPhotoInfo(p, false));
            ASSERT_TRUE(SqPhotoInfoAddKeyword(p, k));
        }
    }
    TempFolder folder;
    CountingDelegate delegate;
    std::unique_ptr<SqDB> db;
};

TEST_F(BulkLoad, IndexesComeBackWithTheSchemaTextAndTheRows) {
    const auto before = indexes();
    ASSERT_GT(before.size(), 40u);
    ASSERT_TRUE(db->beginBulkLoad());
    // While loading, the record tables' indexes are gone: writes skip them.
    EXPECT_EQ(owner("SELECT count(*) FROM sqlite_master WHERE name='SqPhotoInfoIndexEvent'"), "0");
    ASSERT_EQ(db->beginExclusiveTransaction(), 0);
    addPhotos(50);
    ASSERT_EQ(db->endTransaction(), 0);
    ASSERT_TRUE(db->endBulkLoad());
    EXPECT_EQ(indexes(), before);
    EXPECT_EQ(owner("PRAGMA main.integrity_check"), "ok");
    EXPECT_EQ(owner("PRAGMA Aux.integrity_check"), "ok");
    EXPECT_EQ(owner("SELECT count(*) FROM SqPhotoInfo INDEXED BY SqPhotoInfoIndexEvent WHERE event=7"), "50");
}

// A writer looks a join row up before adding it: the joins keep their
// indexes during the load, or each lookup would read the whole join.
TEST_F(BulkLoad, JoinLookupsStayIndexed) {
    ASSERT_TRUE(db->beginBulkLoad());
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db->mOwnerConnection,
                                 "EXPLAIN QUERY PLAN SELECT sqPhotoInfo FROM KeywordsPhotosJoin "
                                 "WHERE sqPhotoInfo=1 AND sqKeyword=2",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    std::vector<std::string> steps;  // the plan's detail column
    while (sqlite3_step(stmt) == SQLITE_ROW) steps.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_NE(steps[0].find("USING COVERING INDEX"), std::string::npos) << steps[0];
    EXPECT_TRUE(db->endBulkLoad());
}

TEST_F(BulkLoad, SettingsComeBackAndMisuseIsRefused) {
    const char *const settings[] = {"PRAGMA main.synchronous", "PRAGMA Aux.synchronous", "PRAGMA main.cache_size",
                                    "PRAGMA Aux.cache_size", "PRAGMA main.journal_mode"};
    std::vector<std::string> before;
    for (const char *s : settings) before.push_back(owner(s));
    EXPECT_FALSE(db->endBulkLoad());  // nothing begun
    ASSERT_TRUE(db->beginBulkLoad());
    EXPECT_FALSE(db->beginBulkLoad());  // already loading
    EXPECT_EQ(owner("PRAGMA main.synchronous"), "0");
    ASSERT_EQ(db->beginExclusiveTransaction(), 0);
    EXPECT_FALSE(db->endBulkLoad());  // not inside a transaction
    ASSERT_EQ(db->endTransaction(), 0);
    ASSERT_TRUE(db->endBulkLoad());
    for (size_t i = 0; i < std::size(settings); ++i) EXPECT_EQ(owner(settings[i]), before[i]) << settings[i];
    // A load cannot begin inside a transaction either.
    ASSERT_EQ(db->beginExclusiveTransaction(), 0);
    EXPECT_FALSE(db->beginBulkLoad());
    EXPECT_EQ(db->endTransaction(), 0);
}

// The "synchronous" setting of both files on both connections of `db`.
std::vector<std::string> syncSettings(SqDB &db) {
    std::vector<std::string> out;
    for (sqlite3 *connection : {db.mOwnerConnection, db.mOtherConnection})
        for (const char *schema : {"main", "Aux"}) {
            auto rows = queryTexts(connection, std::string("PRAGMA ") + schema + ".synchronous");
            out.push_back(rows.empty() ? std::string() : rows.front());
        }
    return out;
}

const std::vector<std::string> kUnsynced(4, "0"), kSynced(4, "2");

// A new library leaves its syncing to its commit on both connections; once
// opened again (as the commit does, in the library) it syncs as SQLite does
// by default.
TEST_F(BulkLoad, SyncingLeftToTheCallerLastsUntilTheDatabaseIsOpenedAgain) {
    EXPECT_EQ(syncSettings(*db), kSynced);
    db->leaveSyncingToCaller();
    EXPECT_EQ(syncSettings(*db), kUnsynced);
    ASSERT_TRUE(db->close());
    ASSERT_TRUE(db->open(false));
    EXPECT_EQ(syncSettings(*db), kSynced);
}

// Asked before the files are made, the connections that make them sync
// nothing from the schema on; opened again they sync.
TEST_F(BulkLoad, SyncingLeftToTheCallerBeforeCreationCoversTheNewFiles) {
    TempFolder other;
    SqDB fresh(other.path);
    fresh.mDelegate = &delegate;
    fresh.leaveSyncingToCaller();
    ASSERT_TRUE(fresh.create());
    EXPECT_EQ(syncSettings(fresh), kUnsynced);
    ASSERT_TRUE(fresh.close());
    ASSERT_TRUE(fresh.open(false));
    EXPECT_EQ(syncSettings(fresh), kSynced);
}

// A new database written on after its load keeps the load's page cache on
// the owner connection, both files, until it is opened again: then SQLite's
// default of 2000 KiB (-2000) comes back.
TEST_F(BulkLoad, BulkPageCacheKeptAfterTheLoadLastsUntilTheDatabaseIsOpenedAgain) {
    const std::vector<std::string> usual(2, "-2000");
    auto cacheSizes = [&] { return std::vector<std::string>{owner("PRAGMA main.cache_size"), owner("PRAGMA Aux.cache_size")}; };
    EXPECT_EQ(cacheSizes(), usual);
    ASSERT_TRUE(db->beginBulkLoad());
    const std::vector<std::string> loading = cacheSizes();
    ASSERT_TRUE(db->endBulkLoad());
    EXPECT_EQ(cacheSizes(), usual);
    EXPECT_NE(loading, usual);
    SqUseBulkPageCache(db->mOwnerConnection);
    EXPECT_EQ(cacheSizes(), loading);
    ASSERT_TRUE(db->close());
    ASSERT_TRUE(db->open(false));
    EXPECT_EQ(cacheSizes(), usual);
}

}  // namespace
