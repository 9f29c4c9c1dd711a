// An old library converted through the library document: the new databases
// in the root (read back with SQLite directly), the placeholders, the package
// mark and the data folder; injected failures change no file of the user.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSLog.h"

#include <algorithm>
#include <filesystem>

#include "tests/fixtures/SqliteReader.h"

namespace {

std::vector<std::string> column(const std::string &dbPath, const std::string &sql) {
    return kr_test::queryFileTexts(dbPath, sql);
}

std::vector<uint8_t> bytesOf(const std::string &path) {
    std::vector<uint8_t> b;
    kr::fs::readFile(path, b);
    return b;
}

const std::vector<uint8_t> kChunkedPlaceholder = {0x64, 0x62, 0x56, 0x53, 0, 0, 0, 4, 0, 0, 0, 0x96};

}  // namespace

TEST(UpgradeTest, Generation3BecomesTheSQLiteLibrary) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(60);  // the chunked file is larger than 1025 bytes
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib));
    ASSERT_TRUE(oldlib::writeLeftovers(d.path, oldlib::kLeftoverMaps | oldlib::kLeftoverDatastore));
    ASSERT_TRUE(kr::fs::createDirectory(d.file("Data/2007"), true));
    const std::string archive = oldlib::imageDBName("IDBArchive6FileName");
    auto original = bytesOf(d.file(archive));

    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false)) << (alerts.shown.empty() ? "" : alerts.shown.front());
    std::string main = d.file("KestroMain.db");
    ASSERT_TRUE(d.has("KestroMain.db"));
    ASSERT_TRUE(d.has("KestroAux.db"));
    EXPECT_FALSE(d.has("upgrade temp"));
    EXPECT_EQ(column(main, "SELECT currentVersion FROM SqGlobals WHERE primaryKey=1"), std::vector<std::string>{"210"});
    EXPECT_EQ(column(main, "SELECT count(*) FROM SqPhotoInfo"), std::vector<std::string>{"60"});
    EXPECT_EQ(column(main, "SELECT count(*) FROM SqEvent"), std::vector<std::string>{"10"});
    EXPECT_EQ(column(main, "SELECT title FROM SqKeyword ORDER BY primaryKey"),
              (std::vector<std::string>{"_Favorite_", "Family", "Travel", "Birthday"}));
    EXPECT_EQ(column(main, "SELECT count(*) FROM KeywordsPhotosJoin"), std::vector<std::string>{"35"});
    EXPECT_EQ(column(main, "SELECT caption FROM SqPhotoInfo WHERE primaryKey=7"), std::vector<std::string>{"Photo 7"});

    EXPECT_EQ(bytesOf(d.file(archive)), kChunkedPlaceholder);
    EXPECT_EQ(bytesOf(d.file(archive + ".bak")), original);
    for (const char *key : {"IDBThumb32Map", "IDBThumb64Map", "IDBThumbJPGMap", "IDBDatastoreFileName",
                            "IDBDatastoreDotFileName", "IDBSeekaraTickler"})
        EXPECT_FALSE(d.has(oldlib::imageDBName(key))) << key;
    std::string pkg;
    kr::fs::readFile(d.file("Contents/PkgInfo"), pkg);
    EXPECT_EQ(pkg, "KrlbKzto");
    EXPECT_TRUE(std::filesystem::is_directory(d.file("Data.noindex/2007")));
    EXPECT_TRUE(std::filesystem::is_symlink(d.file("Data")));
    // The images of the user stay where they were.
    EXPECT_TRUE(d.has(lib.photos[0].imagePath));

    // The converted library opens from its databases; nothing is converted again.
    doc = nullptr;
    auto reopened = makeRef<DBDocument>();
    ASSERT_TRUE(reopened->setRoot(d.ns(), false));
    ImageDB *db = reopened->db();
    EXPECT_FALSE(db->moveToSQL());
    EXPECT_EQ(db->loadedVersion(), 210);
    db->beginTransaction();
    EXPECT_EQ(db->count(), 60u);
    EXPECT_EQ(db->rollCount(), 10u);
    ASSERT_TRUE(db->photoForKey(7));
    EXPECT_EQ(kr::toStdString(db->photoForKey(7)->caption()), "Photo 7");
    db->endTransaction();
    EXPECT_EQ(db->definedKeywords().size(), 4u);
    EXPECT_EQ(bytesOf(d.file(archive + ".bak")), original);
}

namespace {

// "photo|title" of each keyword of each photo, by photo and keyword key: the
// rows of the library read with SQLite, or the titles the opened store's photos answer.
std::vector<std::string> keywordRows(const std::string &main) {
    return column(main, "SELECT j.sqPhotoInfo || '|' || k.title FROM KeywordsPhotosJoin j JOIN SqKeyword k ON "
                        "k.primaryKey = j.sqKeyword ORDER BY j.sqPhotoInfo, k.primaryKey");
}

std::vector<std::string> keywordRows(ImageDB *db, uint32_t photos) {
    std::vector<std::string> out;
    db->beginTransaction();
    for (uint32_t key = 1; key <= photos; ++key)
        if (KRPhotoInfo *p = db->photoForKey(key))
            for (Ref<NSArray> titles = p->keywordStrings(); const id &t : *titles)
                out.push_back(std::to_string(key) + "|" + kr::toStdString(kr_cast<NSString>(t)));
    db->endTransaction();
    return out;
}

// A photo's keyword titles, sorted.
std::vector<std::string> titlesOf(ImageDB *db, uint32_t key) {
    std::vector<std::string> out;
    db->beginTransaction();
    for (Ref<NSArray> titles = db->photoForKey(key)->keywordStrings(); const id &t : *titles)
        out.push_back(kr::toStdString(kr_cast<NSString>(t)));
    db->endTransaction();
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The converted library opened again: its photos answer the keywords of its
// rows; titles given to a photo later (a new one, one in another case, one
// of control characters only) become its rows, the new title a keyword row.
TEST(UpgradeTest, AnOpenedLibrarysPhotosKeepTheirKeywordsAndTakeNewOnes) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib));
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false));
    doc->close();
    doc = nullptr;
    const std::string main = d.file("KestroMain.db");
    const std::vector<std::string> rows = keywordRows(main);
    ASSERT_FALSE(rows.empty());

    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false));
    ImageDB *db = doc->db();
    EXPECT_EQ(keywordRows(db, 12), rows);
    ASSERT_EQ(titlesOf(db, 5), std::vector<std::string>{}) << "photo 5 has no keyword in the sample";
    db->beginWriteTransaction();
    auto titles = NSArray::arrayWithObjects("Harbour"_ns, "FAMILY"_ns, "\t"_ns);
    db->photoForKey(5)->setKeywordStrings(titles, true, true, false);
    db->endTransaction();
    EXPECT_EQ(titlesOf(db, 5), (std::vector<std::string>{"Family", "Harbour"}));
    doc->close();
    doc = nullptr;
    EXPECT_EQ(column(main, "SELECT k.title FROM KeywordsPhotosJoin j JOIN SqKeyword k ON k.primaryKey = j.sqKeyword "
                           "WHERE j.sqPhotoInfo = 5 ORDER BY k.title"),
              (std::vector<std::string>{"Family", "Harbour"}));
    EXPECT_EQ(column(main, "SELECT count(*) FROM SqKeyword"), std::vector<std::string>{"5"});

    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false));
    EXPECT_EQ(titlesOf(doc->db(), 5), (std::vector<std::string>{"Family", "Harbour"}));
    doc->close();
}

TEST(UpgradeTest, PlaceholdersKeepTheirBackupOnASecondRun) {
    DBTempDir d;
    std::vector<uint8_t> big(2000, 7), small(100, 9);
    std::string a5 = d.file(oldlib::imageDBName("IDBArchive5FileName"));
    std::string a6 = d.file(oldlib::imageDBName("IDBArchive6FileName"));
    ASSERT_TRUE(kr::fs::writeFile(a5, big.data(), big.size()));
    ASSERT_TRUE(kr::fs::writeFile(a6, small.data(), small.size()));
    std::vector<uint8_t> taken(10, 3);  // a ".bak" name already taken blocks nothing and is kept
    ASSERT_TRUE(kr::fs::writeFile(a5 + ".bak", taken.data(), taken.size()));
    TestStore db;
    db->_setRoot(d.ns());
    auto files = db->_createDummyOldDBFilesAtRoot(d.ns());
    ASSERT_TRUE(ImageDB::writePlaceholders(files));
    EXPECT_EQ(bytesOf(a5 + ".bak"), taken);
    int keptBig = 0;
    for (auto &e : std::filesystem::directory_iterator(d.path))
        if (bytesOf(e.path().string()) == big) ++keptBig;
    EXPECT_EQ(keptBig, 1);  // under a unique name beside the taken one
    EXPECT_EQ(bytesOf(a6 + ".bak"), small);  // not a placeholder of ours: kept, however small
    EXPECT_EQ(bytesOf(a6), kChunkedPlaceholder);
    ASSERT_TRUE(ImageDB::writePlaceholders(files));  // a second run replaces only its own placeholders
    EXPECT_EQ(bytesOf(a5 + ".bak"), taken);
    EXPECT_EQ(bytesOf(a6), kChunkedPlaceholder);
}

class InjectedFailureTest : public ::testing::TestWithParam<ImageDB::InjectedFailure> {};

TEST_P(InjectedFailureTest, NoSuccessNoPlaceholderNoChange) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, 9));
    auto before = snapshot(d.path);
    auto doc = makeRef<DBDocument>();
    doc->_setRoot(d.ns(), false);
    doc->db()->setInjectedFailure(GetParam());
    bool ok = doc->db()->setRoot(d.ns());
    if (ok) {
        doc->db()->setMoveToSQL(false);
        ok = doc->db()->finishMoveToSQL();
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(gUpgradeLibraryLoaded);
    EXPECT_FALSE(d.has("KestroMain.db"));
    if (GetParam() == ImageDB::InjectedFailure::moveDatabases) {
        EXPECT_TRUE(d.has("upgrade temp/KestroMain.db"));
        EXPECT_TRUE(d.has("upgrade temp/KestroAux.db"));
    }
    // The document then abandons the conversion: every item as it was (folders,
    // modes and the journal too).
    doc->db()->abandonConversion();
    auto after = snapshot(d.path);
    for (const auto &[rel, item] : after)
        EXPECT_TRUE(before.count(rel) && before.at(rel) == item) << (before.count(rel) ? "changed: " : "added: ") << rel;
    for (const auto &[rel, item] : before) EXPECT_TRUE(after.count(rel)) << "removed: " << rel;
}

INSTANTIATE_TEST_SUITE_P(Steps, InjectedFailureTest,
                         ::testing::Values(ImageDB::InjectedFailure::createDatabase,
                                           ImageDB::InjectedFailure::moveDatabases));

namespace {

// An album manager that tells what the old library's albums held and what
// the conversion kept.
struct TallyAlbums : DBAlbumManager {
    explicit TallyAlbums(DBAlbumTally t) : tally(t) {}
    void readAlbums(bool) override {}
    std::vector<DBAlbum *> dbAlbums() override { return {}; }
    DBAlbumTally oldAlbumTally() override { return tally; }
    DBAlbumTally tally;
};

// An album manager that takes rows out of the new database right before the
// check reads it.
struct PlantingAlbums : DBAlbumManager {
    PlantingAlbums(DBDocument *d, const char *s) : document(d), sql(s) {}
    void readAlbums(bool) override {}
    std::vector<DBAlbum *> dbAlbums() override { return {}; }
    DBAlbumTally oldAlbumTally() override {
        if (*sql) document->db()->sqDB()->exec(sql);
        return {};
    }
    DBDocument *document;
    const char *sql;
};

}  // namespace

// Albums or memberships the conversion would lose, or album data that did
// not decode, refuse the commit: the alert says why, nothing of the library
// changes.
TEST(ConversionCheckTest, AlbumsTheConversionWouldLoseRefuseTheCommit) {
    struct Case {
        const char *name;
        DBAlbumTally tally;
        const char *alert;  // empty: committed
    } cases[] = {
        {"all kept", {true, false, 2, 6, 2, 6, {}, {}}, ""},
        {"not told", {}, ""},
        {"an album lost", {true, false, 2, 6, 1, 3, {1002}, {{1001, 3}}}, "DBLibraryUpgradeWouldLoseTitle"},
        {"a membership lost", {true, false, 2, 6, 2, 5, {}, {{1001, 1}}}, "DBLibraryUpgradeWouldLoseTitle"},
        {"album data damaged", {true, true, 0, 0, 0, 0, {}, {}}, "DBLibraryUpgradeCorruptLibraryTitle"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DBTempDir d;
        ScriptedAlerts alerts;
        oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
        ASSERT_TRUE(oldlib::writeImages(d.path, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib));
        const auto before = snapshot(d.path);
        DBSetAlbumManagerFactory([&](DBDocument *, bool, bool, bool) { return std::make_unique<TallyAlbums>(c.tally); });
        auto doc = makeRef<DBDocument>();
        const bool committed = doc->setRoot(d.ns(), false);
        DBSetAlbumManagerFactory(nullptr);
        const bool refused = *c.alert != 0;
        EXPECT_EQ(committed, !refused);
        EXPECT_EQ(d.has("KestroMain.db"), !refused);
        if (!refused) continue;
        EXPECT_NE(std::find(alerts.shown.begin(), alerts.shown.end(), c.alert), alerts.shown.end());
        doc = nullptr;
        EXPECT_EQ(snapshot(d.path), before);
    }
}

// Rows the conversion would lack refuse the commit, and the log names them by
// key. The sample library of 12 photos: events 13 (photos 1-6) and 14
// (photos 7-12); keyword 2 on photos 1, 4, 7 and 10, keyword 3 on photos 2,
// 6 and 10.
TEST(ConversionCheckTest, RowsTheConversionWouldLackAreNamed) {
    struct Case {
        const char *removed;
        std::vector<std::string> lines;  // the log's lines of what is lacking
    } cases[] = {
        {"", {}},
        {"DELETE FROM SqEvent WHERE primaryKey = 14", {"The converted library lacks the events: 14"}},
        {"DELETE FROM SqPhotoInfo WHERE primaryKey = 5", {"The converted library lacks the photos of the records: 5"}},
        {"DELETE FROM KeywordsPhotosJoin WHERE sqPhotoInfo = 10",
         {"The converted library lacks the keyword links (photo/keyword): 10/2, 10/3"}},
        {"DELETE FROM KeywordsPhotosJoin WHERE sqPhotoInfo = 7 OR sqKeyword = 3",
         {"The converted library lacks the keyword links (photo/keyword): 2/3, 6/3, 7/2, 10/3"}},
        {"DELETE FROM SqKeyword WHERE primaryKey = 3", {"The converted library lacks the keywords: 3"}},
        {"UPDATE SqPhotoInfo SET event = 40 WHERE primaryKey IN (3, 9); UPDATE SqPhotoInfo SET event = 31 WHERE "
         "primaryKey = 4",
         {"The converted library lacks the events: 31, 40"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.removed);
        DBTempDir d;
        ScriptedAlerts alerts;
        oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
        ASSERT_TRUE(oldlib::writeImages(d.path, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib));
        std::vector<std::string> lacking;
        kr::setLogSink([&](const std::string &line) {
            if (line.find("The converted library lacks") != std::string::npos)
                lacking.push_back(line.substr(line.find("The converted"), line.find_last_not_of('\n') + 1 - line.find("The converted")));
        });
        DBSetAlbumManagerFactory(
            [&](DBDocument *document, bool, bool, bool) { return std::make_unique<PlantingAlbums>(document, c.removed); });
        auto doc = makeRef<DBDocument>();
        const bool committed = doc->setRoot(d.ns(), false);
        DBSetAlbumManagerFactory(nullptr);
        kr::setLogSink({});
        EXPECT_EQ(committed, c.lines.empty());
        EXPECT_EQ(lacking, c.lines);
    }
}
