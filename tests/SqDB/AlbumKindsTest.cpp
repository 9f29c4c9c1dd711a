// The tables of the album kinds (smart, slideshow, subscribed, book, print
// and published albums): creation defaults, records from dictionaries,
// untracked setters, sub-table rows written late and the password rule.
#include "SqDBTestSupport.h"

#include <functional>

namespace {

class AlbumKinds : public ::testing::Test {
public:
    void SetUp() override {
        db = std::make_unique<SqDB>(folder.path);
        ASSERT_TRUE(db->create());
        ASSERT_EQ(db->beginExclusiveTransaction(), 0);
    }
    void TearDown() override {
        if (db && db->isOpen()) db->endTransaction();
    }
    // Empties every changed set and change mask, as the end of a store transaction does.
    void settle() {
        SqDBChangeSet changes;
        db->takeAllChanges(changes);
    }
    std::string value(const std::string &sql) {
        auto v = queryTexts(db->mOwnerConnection, sql);
        return v.empty() ? "<none>" : v[0];
    }
    int sqlChanges() { return sqlite3_total_changes(db->mOwnerConnection); }
    TempFolder folder;
    std::unique_ptr<SqDB> db;
};

TEST_F(AlbumKinds, CreationDefaultsAndRecordsFromDictionaries) {
    Ref<NSDictionary> empty = NSDictionary::dictionary();
    struct Case {
        const char *what;
        std::function<bool()> check;
    } cases[] = {
        {"smart album created", [] {
             SqFilterAlbum *r = SqFilterAlbumCreate();
             bool ok = r->matchAllFilters && !r->activeFilterBar && !r->keepRollsTogether && r->changeMask == 0xFFFFFFFFu;
             SqFilterAlbumFree(r);
             return ok;
         }},
        {"smart album from an empty dictionary", [&] {
             SqFilterAlbum *r = SqFilterAlbumCreateFromDictionary(empty.get());
             bool ok = !r->matchAllFilters && r->changeMask == 0;
             SqFilterAlbumFree(r);
             return ok;
         }},
        {"subscribed album created", [] {
             SqSubscribedAlbum *r = SqSubscribedAlbumCreate();
             bool ok = !r->subscriptionURL && !r->urlValid;
             SqSubscribedAlbumFree(r);
             return ok;
         }},
        {"book album created", [] {
             SqBookAlbum *r = SqBookAlbumCreate();
             bool ok = r->bookAlbumVersion == 1 && r->offlineSection != nullptr;
             SqBookAlbumFree(r);
             return ok;
         }},
        {"book album from an empty dictionary", [&] {
             SqBookAlbum *r = SqBookAlbumCreateFromDictionary(empty.get());
             bool ok = r->bookAlbumVersion == 0 && r->changeMask == 0;
             SqBookAlbumFree(r);
             return ok;
         }},
        {"print album created", [] {
             SqPrintAlbum *r = SqPrintAlbumCreate();
             bool ok = r->photoLayoutPref == 1 && r->contactSheetColumns == 3 && SqPrintAlbumSetContactSheetColumns(r, 3) == 0;
             SqPrintAlbumFree(r);
             return ok;
         }},
        {"published album created", [] {
             SqPublishedAlbum *r = SqPublishedAlbumCreate();
             bool ok = r->autoPublish && r->publishShowAlbum && r->expectedSyncCount == -1 && !r->isLive &&
                       !r->publishAllowComments && r->changeMask == 0xFFFFFFFFu;
             SqPublishedAlbumFree(r);
             return ok;
         }},
        {"published album from an empty dictionary", [&] {
             SqPublishedAlbum *r = SqPublishedAlbumCreateFromDictionary(empty.get());
             bool ok = !r->autoPublish && !r->publishShowAlbum && r->expectedSyncCount == 0 && r->changeMask == 0;
             SqPublishedAlbumFree(r);
             return ok;
         }},
    };
    for (const auto &c : cases) EXPECT_TRUE(c.check()) << c.what;
}

TEST_F(AlbumKinds, SettersOnAttachedRecords) {
    SqFilterAlbum *smart = SqFilterAlbumCreate();
    ASSERT_TRUE(db->addFilterAlbum(smart));
    SqPrintAlbum *print = SqPrintAlbumCreate();
    ASSERT_TRUE(db->addPrintAlbum(print));
    SqPublishedAlbum *published = SqPublishedAlbumCreate();
    ASSERT_TRUE(db->addPublishedAlbum(published));
    ASSERT_EQ(SqFilterAlbumSetCoreName(smart, str("Core")), 1);
    ASSERT_EQ(SqPublishedAlbumSetPendingPublish(published, id(NSSet::setWithObjects(str("a")))), 1);
    settle();

    struct Case {
        const char *what;
        std::function<int()> call;
        int result;
        bool writes;         // an SQL row changed
        bool inChangedSet;   // the record entered its changed set
        uint32_t mask;       // the record's change mask afterwards
        std::function<uint32_t()> maskOf;
        std::function<bool()> inSet;
    } cases[] = {
        {"untracked smart-album flag", [&] { return SqFilterAlbumSetKeepRollsTogether(smart, true); }, 1, true, true, 0,
         [&] { return smart->changeMask; }, [&] { return db->mFilterAlbumChangedSet.count(smart) > 0; }},
        {"tracked conditions", [&] { return SqFilterAlbumSetFilterArrayData(smart, NSData::dataWithBytes("c", 1)); }, 1,
         true, true, 0x1, [&] { return smart->changeMask; }, [&] { return db->mFilterAlbumChangedSet.count(smart) > 0; }},
        {"equal core name", [&] { return SqFilterAlbumSetCoreName(smart, str("Core")); }, 0, false, false, 0,
         [&] { return smart->changeMask; }, [&] { return db->mFilterAlbumChangedSet.count(smart) > 0; }},
        {"paper width", [&] { return SqPrintAlbumSetPaperSizeWidth(print, 612.5f); }, 1, true, true, 0x4,
         [&] { return print->changeMask; }, [&] { return db->mPrintAlbumChangedSet.count(print) > 0; }},
        {"same paper width", [&] { return SqPrintAlbumSetPaperSizeWidth(print, 612.5f); }, 0, false, false, 0,
         [&] { return print->changeMask; }, [&] { return db->mPrintAlbumChangedSet.count(print) > 0; }},
        {"untracked publish settings",
         [&] { return SqPublishedAlbumSetPublishedSettings(published, id(NSDictionary::dictionaryWithObjectsAndKeys(str("v"), str("k")))); },
         1, true, true, 0, [&] { return published->changeMask; }, [&] { return db->mPublishedAlbumChangedSet.count(published) > 0; }},
        {"equal pending set", [&] { return SqPublishedAlbumSetPendingPublish(published, id(NSSet::setWithObjects(str("a")))); }, 0,
         false, false, 0, [&] { return published->changeMask; }, [&] { return db->mPublishedAlbumChangedSet.count(published) > 0; }},
        {"live", [&] { return SqPublishedAlbumSetIsLive(published, true); }, 1, true, true, 0x400000,
         [&] { return published->changeMask; }, [&] { return db->mPublishedAlbumChangedSet.count(published) > 0; }},
    };
    for (const auto &c : cases) {
        int before = sqlChanges();
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(sqlChanges() != before, c.writes) << c.what;
        EXPECT_EQ(c.inSet(), c.inChangedSet) << c.what;
        EXPECT_EQ(c.maskOf(), c.mask) << c.what;
        settle();
    }
    EXPECT_EQ(value("SELECT paperSizeWidth FROM SqPrintAlbum"), "612.5");
}

// The password is held in the record only: the column reads NULL and the
// backup leaves it out.
TEST_F(AlbumKinds, PublishedAlbumPasswordStaysInMemory) {
    SqPublishedAlbum *published = SqPublishedAlbumCreate();
    ASSERT_EQ(SqPublishedAlbumSetPublishPassword(published, str("before-insert")), 1);
    ASSERT_TRUE(db->addPublishedAlbum(published));
    std::string key = std::to_string(published->primaryKey);
    EXPECT_EQ(value("SELECT ifnull(publishPassword,'NULL') FROM SqPublishedAlbum WHERE primaryKey=" + key), "NULL");
    settle();
    ASSERT_EQ(SqPublishedAlbumSetPublishPassword(published, str("s3cret")), 1);
    EXPECT_STREQ(published->publishPassword->UTF8String().c_str(), "s3cret");
    EXPECT_EQ(published->changeMask, 0x100u);
    EXPECT_EQ(value("SELECT ifnull(publishPassword,'NULL') FROM SqPublishedAlbum WHERE primaryKey=" + key), "NULL");
    for (bool omitNil : {true, false})
        EXPECT_FALSE(SqPublishedAlbumBackupDictionary(published, omitNil)->objectForKey(str("publishPassword")));
    KeyList keys;
    db->findPublishedAlbumKeysWherePublishPassword(str("s3cret"), keys);
    EXPECT_TRUE(keys.empty());
}

TEST_F(AlbumKinds, SlideshowRecordLoadsItsOfflineRowOnceAndIsDestroyedByItsCaller) {
    SqSlideshowAlbum *show = SqSlideshowAlbumCreate();
    ASSERT_TRUE(db->addSlideshowAlbum(show));
    const std::string key = std::to_string(show->primaryKey);
    auto settings = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(3), str("duration"));
    ASSERT_EQ(SqSlideshowAlbumSetSlideshowData(show, id(settings)), 1);
    settle();
    SqSlideshowAlbumUnloadOffline(show);
    ASSERT_TRUE(SqSlideshowAlbumLoadOffline(show));
    // Loaded once: a row gone from the file afterwards changes nothing.
    ASSERT_EQ(SqRunStatement(db->mOwnerConnection, ("DELETE FROM SqSlideshowAlbumOffline WHERE primaryKey=" + key).c_str()), 0);
    EXPECT_TRUE(SqSlideshowAlbumLoadOffline(show));
    EXPECT_TRUE(SqSlideshowAlbumSlideshowData(show)->isEqual(id(settings)));
    // No row: an empty subsection, and nothing written.
    SqSlideshowAlbumUnloadOffline(show);
    EXPECT_TRUE(SqSlideshowAlbumLoadOffline(show));
    EXPECT_FALSE(SqSlideshowAlbumSlideshowData(show));
    EXPECT_EQ(value("SELECT COUNT(*) FROM SqSlideshowAlbumOffline WHERE primaryKey=" + key), "0");
    // Removed, it keeps the subsection it read on the way out.
    SqSlideshowAlbumUnloadOffline(show);
    ASSERT_TRUE(db->removeSlideshowAlbum(show));
    EXPECT_TRUE(SqSlideshowAlbumLoadOffline(show));
    SqSlideshowAlbumFree(show);

    SqSlideshowAlbum *held = SqSlideshowAlbumCreate();
    ASSERT_EQ(SqSlideshowAlbumSetSlideshowData(held, id(settings)), 1);
    SqSlideshowAlbumDestroy(held);
    EXPECT_EQ(held->tag, kSqDestroyedTag);
    EXPECT_FALSE(SqSlideshowAlbumSlideshowData(held));
    EXPECT_FALSE(SqSlideshowAlbumLoadOffline(held));
    EXPECT_EQ(SqSlideshowAlbumSetSlideshowData(held, id(settings)), 0);
    delete held;
}

TEST_F(AlbumKinds, SubTableRowsWrittenLate) {
    SqBookAlbum *book = SqBookAlbumCreate();
    ASSERT_TRUE(db->addBookAlbum(book));
    ASSERT_EQ(SqBookAlbumSetCacheFileName(book, str("cache.dat")), 1);
    std::string key = std::to_string(book->primaryKey);
    ASSERT_EQ(SqRunStatement(db->mOwnerConnection, ("DELETE FROM SqBookAlbumOffline WHERE primaryKey=" + key).c_str()), 0);
    settle();
    ASSERT_EQ(SqBookAlbumSetBookData(book, NSData::dataWithBytes("bk", 2)), 1);
    EXPECT_EQ(book->changeMask, 0x2u);
    EXPECT_EQ(value("SELECT cacheFileName||'/'||hex(bookData) FROM SqBookAlbumOffline WHERE primaryKey=" + key), "cache.dat/626B");
    ASSERT_EQ(SqBookAlbumSetBookShowUpgraded(book, 0x80000001u), 1);
    EXPECT_EQ(value("SELECT bookShowUpgraded FROM SqBookAlbum WHERE primaryKey=" + key), "2147483649");

    SqSlideshowAlbum *show = SqSlideshowAlbumCreate();
    ASSERT_TRUE(db->addSlideshowAlbum(show));
    std::string showKey = std::to_string(show->primaryKey);
    ASSERT_EQ(SqRunStatement(db->mOwnerConnection, ("DELETE FROM SqSlideshowAlbumOffline WHERE primaryKey=" + showKey).c_str()), 0);
    auto settings = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(4), str("duration"));
    ASSERT_EQ(SqSlideshowAlbumSetSlideshowData(show, id(settings)), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM SqSlideshowAlbumOffline WHERE primaryKey=" + showKey), "1");
    SqSlideshowAlbumUnloadOffline(show);
    EXPECT_TRUE(SqSlideshowAlbumSlideshowData(show)->isEqual(id(settings)));

    // A print album with its book and album rows: three rows, one key.
    SqPrintAlbum *print = SqPrintAlbumCreate();
    SqPrintAlbumSetPrimaryKey(print, 1000);  // the album's key, shared by its three rows
    ASSERT_TRUE(db->addPrintAlbum(print));
    SqBookAlbum *printBook = SqBookAlbumCreate();
    SqBookAlbumSetPrimaryKey(printBook, print->primaryKey);
    ASSERT_TRUE(db->addBookAlbum(printBook));
    SqAlbum *album = SqAlbumCreate();
    SqAlbumSetPrimaryKey(album, print->primaryKey);
    ASSERT_TRUE(db->addAlbum(album));
    std::string pk = std::to_string(print->primaryKey);
    EXPECT_EQ(value("SELECT (SELECT COUNT(*) FROM SqPrintAlbum WHERE primaryKey=" + pk + ")+(SELECT COUNT(*) FROM SqBookAlbum "
                    "WHERE primaryKey=" + pk + ")+(SELECT COUNT(*) FROM SqAlbum WHERE primaryKey=" + pk + ")"),
              "3");
}

}  // namespace

// A library written by an earlier build, whose smart-album table carries a
// seventh column: its rows are read, changed and added by the six columns of
// the layout, the extra column keeps what it held (new rows its default), and
// the table stays as it was.
TEST(AlbumKindsEarlierColumn, ALibraryWithAnExtraSmartAlbumColumnIsReadAndWrittenAsItIs) {
    TempFolder folder;
    {
        SqDB db(folder.path);
        ASSERT_TRUE(db.create());
        ASSERT_TRUE(db.close());
    }
    const std::string main = folder.path + "/KestroMain.db";
    const std::string layout = "SELECT sql FROM sqlite_master WHERE name = 'SqFilterAlbum'";
    sqlite3 *plain = openPlain(main);
    ASSERT_EQ(sqlite3_exec(plain,
                           "ALTER TABLE SqFilterAlbum ADD COLUMN rollKey INT DEFAULT 0;"
                           "INSERT INTO SqFilterAlbum (primaryKey, matchAllFilters, coreName, rollKey) "
                           "VALUES (77, 0, 'Party', 13)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::vector<std::string> before = queryTexts(plain, layout);
    sqlite3_close(plain);

    SqDB db(folder.path);
    ASSERT_TRUE(db.open(true));
    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    SqFilterAlbum *row = db.filterAlbumForKey(77);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->matchAllFilters);
    EXPECT_TRUE(row->coreName && row->coreName->isEqualToString(str("Party")));
    EXPECT_EQ(SqFilterAlbumSetCoreName(row, str("Feast")), 1);
    SqFilterAlbum *added = SqFilterAlbumCreate();
    SqFilterAlbumSetPrimaryKey(added, 78);
    ASSERT_TRUE(db.addFilterAlbum(added));
    ASSERT_EQ(db.endTransaction(), 0);
    ASSERT_TRUE(db.close());

    plain = openPlain(main);
    EXPECT_EQ(queryTexts(plain, layout), before);
    EXPECT_EQ(queryTexts(plain, "SELECT coreName || ' ' || rollKey FROM SqFilterAlbum WHERE primaryKey = 77"),
              std::vector<std::string>{"Feast 13"});
    EXPECT_EQ(queryTexts(plain, "SELECT rollKey FROM SqFilterAlbum WHERE primaryKey = 78"),
              std::vector<std::string>{"0"});
    sqlite3_close(plain);
}
