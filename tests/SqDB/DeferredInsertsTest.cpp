// Deferred inserts: records added while filling a new database go in many
// rows a statement, and the files end up as they would have, row by row.
#include "SqDBTestSupport.h"

#include "SqDB/Generated/SqRecords.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// Every row of every table of both files (sqlite_sequence too), as text.
std::vector<std::string> dump(const TempFolder &folder) {
    std::vector<std::string> out;
    for (const char *file : {"KestroMain.db", "KestroAux.db"}) {
        sqlite3 *plain = openPlain(folder.file(file));
        for (const std::string &table : queryTexts(plain, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
            std::string columns;
            for (const std::string &column : queryTexts(plain, "SELECT name FROM pragma_table_info('" + table + "')"))
                columns += (columns.empty() ? "quote(\"" : "||','||quote(\"") + column + "\")";
            // The next keys SQLite gives count, not the order their rows were made in.
            const char *order = table == "sqlite_sequence" ? " ORDER BY name" : " ORDER BY rowid";
            for (const std::string &row : queryTexts(plain, "SELECT " + columns + " FROM \"" + table + "\"" + order))
                out.push_back(table + ": " + row);
        }
        sqlite3_close(plain);
    }
    return out;
}

SqPhotoInfo *photo(DatabaseKey key, const char *caption) {
    SqPhotoInfo *p = SqPhotoInfoCreate();
    SqPhotoInfoSetPrimaryKey(p, key);
    SqPhotoInfoSetCaption(p, str(caption));
    SqPhotoInfoSetEvent(p, 7);
    return p;
}

SqFileInfo *file(DatabaseKey key, const char *path) {
    SqFileInfo *f = SqFileInfoCreate();
    if (key) SqFileInfoSetPrimaryKey(f, key);
    SqFileInfoSetRelativePath(f, str(path));
    return f;
}

class DeferredInserts : public ::testing::Test {
protected:
    void open(TempFolder &folder, std::unique_ptr<SqDB> &db) {
        db = std::make_unique<SqDB>(folder.path);
        db->mDelegate = &delegate;
        ASSERT_TRUE(db->create());
        ASSERT_EQ(db->beginExclusiveTransaction(), 0);
    }
    // What a new library's build does: photos with keys, files given keys,
    // with reads, changes and a removal of rows that may still wait between.
    // Returns what the engine answered along the way.
    std::map<std::string, DatabaseKey> fill(SqDB &db) {
        std::map<std::string, DatabaseKey> seen;
        SqKeyword *k = SqKeywordCreate();
        SqKeywordSetPrimaryKey(k, 1);
        db.addKeyword(k, false);
        std::vector<SqPhotoInfo *> photos;
        for (DatabaseKey key = 1; key <= 40; ++key) {
            photos.push_back(photo(key, ("photo " + std::to_string(key)).c_str()));
            EXPECT_TRUE(db.addPhotoInfo(photos.back(), false));
            if (key % 3 == 0) {
                EXPECT_TRUE(SqPhotoInfoAddKeyword(photos.back(), k));
            }
        }
        for (int i = 1; i <= 5; ++i) {
            SqFileInfo *f = file(0, ("f" + std::to_string(i)).c_str());
            EXPECT_TRUE(db.addFileInfo(f));
            seen["file " + std::to_string(i)] = f->primaryKey;
        }
        // Photos 33-40 still wait for a full batch here.
        EXPECT_EQ(SqPhotoInfoSetCaption(photos[34], str("changed while waiting")), 1);
        EXPECT_EQ(SqPhotoInfoSetOldDataFilePath(photos[35], str("moved while waiting")), 1);
        EXPECT_TRUE(db.removePhotoInfo(photos[37]));
        SqPhotoInfoFree(photos[37]);
        DatabaseKey count = 0;
        EXPECT_EQ(db.selectFirstKey("SELECT count(*) FROM SqPhotoInfo", &count), 0);
        seen["photos counted"] = count;
        SqFileInfo *given = file(100, "given");
        EXPECT_TRUE(db.addFileInfo(given));
        SqFileInfo *after = file(0, "after");
        EXPECT_TRUE(db.addFileInfo(after));
        seen["file after 100"] = after->primaryKey;
        SqPhotoInfo *unkeyed = photo(0, "unkeyed");
        EXPECT_TRUE(db.addPhotoInfo(unkeyed, false));
        seen["unkeyed photo"] = unkeyed->primaryKey;
        return seen;
    }
    CountingDelegate delegate;
};

TEST_F(DeferredInserts, TheFilesAreThoseOfRowByRowInserts) {
    TempFolder plainFolder, deferredFolder;
    std::unique_ptr<SqDB> plain, deferred;
    open(plainFolder, plain);
    open(deferredFolder, deferred);
    const auto plainSeen = fill(*plain);
    ASSERT_TRUE(deferred->beginDeferredInserts());
    const auto deferredSeen = fill(*deferred);
    EXPECT_TRUE(deferred->endDeferredInserts());
    ASSERT_EQ(plain->endTransaction(), 0);
    ASSERT_EQ(deferred->endTransaction(), 0);

    // SQLite's keys: files 1-5, then one past the given 100; the unkeyed
    // photo one past the highest photo key (40) ever given.
    const std::map<std::string, DatabaseKey> expected = {
        {"file 1", 1}, {"file 2", 2}, {"file 3", 3}, {"file 4", 4}, {"file 5", 5},
        {"photos counted", 39}, {"file after 100", 101}, {"unkeyed photo", 41}};
    EXPECT_EQ(plainSeen, expected);
    EXPECT_EQ(deferredSeen, expected);
    // Rows of one file missing from the other (none), then the order.
    const auto rows = dump(deferredFolder), plainRows = dump(plainFolder);
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto a = sorted(rows), b = sorted(plainRows);
    std::vector<std::string> onlyDeferred, onlyPlain;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyDeferred));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyPlain));
    EXPECT_EQ(onlyDeferred, std::vector<std::string>());
    EXPECT_EQ(onlyPlain, std::vector<std::string>());
    for (size_t i = 0; i < rows.size() && i < plainRows.size(); ++i)
        if (rows[i] != plainRows[i]) {
            ADD_FAILURE() << "row " << i << ": " << rows[i] << " | " << plainRows[i];
            break;
        }
    // 40 keyed photos, one removed, one unkeyed: each sub-table has a row
    // for every one of them.
    for (const char *table : {"SqPhotoInfoOld", "SqPhotoInfoEdit", "SqPhotoInfoExif2", "SqPhotoInfoOther"})
        EXPECT_EQ(queryTexts(deferred->mOwnerConnection, std::string("SELECT count(*) FROM ") + table),
                  std::vector<std::string>{"40"})
            << table;
    const auto caption = queryTexts(deferred->mOwnerConnection, "SELECT caption FROM SqPhotoInfo WHERE primaryKey=35");
    EXPECT_EQ(caption, std::vector<std::string>{"changed while waiting"});
}

TEST_F(DeferredInserts, AFailedWaitingRowFailsTheEndAndARollbackDropsWhatWaits) {
    TempFolder folder;
    std::unique_ptr<SqDB> db;
    open(folder, db);
    ASSERT_TRUE(db->beginDeferredInserts());
    // A row the engine does not hold: the waiting record's insert fails.
    ASSERT_EQ(db->exec("INSERT INTO SqPhotoInfo (primaryKey) VALUES (500)"), 0);
    EXPECT_TRUE(db->addPhotoInfo(photo(500, "taken"), false));
    EXPECT_FALSE(db->endDeferredInserts());
    ASSERT_EQ(db->rollbackTransaction(), 0);

    ASSERT_EQ(db->beginExclusiveTransaction(), 0);
    ASSERT_TRUE(db->beginDeferredInserts());
    for (DatabaseKey key = 600; key < 603; ++key) EXPECT_TRUE(db->addPhotoInfo(photo(key, "undone"), false));
    ASSERT_EQ(db->rollbackTransaction(), 0);
    EXPECT_TRUE(db->endDeferredInserts());
    EXPECT_EQ(queryTexts(db->mOwnerConnection, "SELECT count(*) FROM SqPhotoInfo"), std::vector<std::string>{"0"});
    // Outside a transaction nothing is held back.
    EXPECT_FALSE(db->beginDeferredInserts());
}

}  // namespace

// A new photo's keyword links, row by row or waiting with the other rows:
// each link once (a repeated keyword is left out), in the order given, and
// a read between sees those that wait. 45 links: a full statement's worth
// and a rest.
TEST_F(DeferredInserts, KeywordLinksOfNewPhotosGoInOnceInTheirOrder) {
    for (bool deferring : {false, true}) {
        SCOPED_TRACE(deferring ? "deferred" : "row by row");
        TempFolder folder;
        std::unique_ptr<SqDB> db;
        open(folder, db);
        std::vector<SqKeyword *> keywords;
        for (DatabaseKey key = 1; key <= 3; ++key) {
            keywords.push_back(SqKeywordCreate());
            SqKeywordSetPrimaryKey(keywords.back(), key);
            ASSERT_TRUE(db->addKeyword(keywords.back(), false));
        }
        if (deferring) {
            ASSERT_TRUE(db->beginDeferredInserts());
        }
        std::vector<std::string> expected;
        for (DatabaseKey key = 1; key <= 30; ++key) {
            SqPhotoInfo *p = photo(key, "p");
            ASSERT_TRUE(db->addPhotoInfo(p, false));
            const bool odd = key % 2 == 1;
            SqPhotoInfoAddKeywordsToNewPhoto(p, odd ? std::vector<SqKeyword *>{keywords[0], keywords[1], keywords[0]}
                                                    : std::vector<SqKeyword *>{keywords[2]});
            for (int k : odd ? std::vector<int>{1, 2} : std::vector<int>{3})
                expected.push_back(std::to_string(key) + ":" + std::to_string(k));
            if (key == 5) {
                EXPECT_TRUE(SqPhotoInfoHasKeyword(p, keywords[1]));
                EXPECT_FALSE(SqPhotoInfoHasKeyword(p, keywords[2]));
            }
        }
        if (deferring) {
            EXPECT_TRUE(db->endDeferredInserts());
        }
        ASSERT_EQ(db->endTransaction(), 0);
        EXPECT_EQ(queryTexts(db->mOwnerConnection,
                             "SELECT sqPhotoInfo||':'||sqKeyword FROM KeywordsPhotosJoin ORDER BY rowid"),
                  expected);
    }
}
