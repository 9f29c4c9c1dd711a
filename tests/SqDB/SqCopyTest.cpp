// Copying an older library database into a new one: an "older" database is
// made here from a current one (a column dropped, a column added, a table
// and a join the current schema does not know, an older version number and
// the matching stored description); the copy must keep every key, join row
// and album order, and a failing copy must leave nothing behind.
#include "SqRecordValues.h"

#include "SqDB/SqBackup.h"
#include "SqDB/SqStatement.h"

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

sqlite3 *openPair(const std::string &folder) {
    sqlite3 *db = openPlain(folder + "/KestroMain.db");
    std::string attach = "ATTACH DATABASE '" + folder + "/KestroAux.db' AS Aux";
    sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
    return db;
}

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string joined(const std::vector<std::string> &v) {
    std::string out;
    for (const auto &s : v) out += s + ",";
    return out;
}

Ref<NSMutableDictionary> memberDescription(const char *name, const char *type, const char *sqlType) {
    Ref<NSMutableDictionary> m = NSMutableDictionary::dictionary();
    m->setObject(str(name), str("name"));
    m->setObject(str(type), str("type"));
    m->setObject(str(sqlType), str("sql type"));
    m->setObject(str("."), str("subsection"));
    return m;
}

NSMutableDictionary *tableDescription(NSMutableDictionary *schema, const char *className) {
    auto *tables = kr_cast<NSMutableArray>(schema->objectForKey(str("tables")).get());
    for (NSUInteger i = 0; i < tables->count(); ++i) {
        auto *t = kr_cast<NSMutableDictionary>(tables->objectAtIndex(i).get());
        if (kr_cast<NSString>(t->objectForKey(str("class name")).get())->isEqualToString(str(className))) return t;
    }
    return nullptr;
}

void storeSchema(sqlite3 *db, NSDictionary *schema, int version) {
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE MasterSchema SET version=?, theSchema=? WHERE primaryKey=1", -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_int(stmt, 1, version);
    SqBindArchivedObject(stmt, 2, schema);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
}

// The older database: one filled record of every table, six photos in two
// ordered albums, keywords and a GPS track linked to an event; then
// SqPhotoInfo.comments is dropped, SqAlbum gains legacyColour, and the table
// SqLegacyNote with the join NotesPhotosJoin is added, all recorded in the
// stored description of version 150. `change` may spoil the result further.
struct OlderDatabase {
    TempFolder folder;
    std::vector<DatabaseKey> photos;
    DatabaseKey album1 = 0, album2 = 0;

    void build(const std::function<void(sqlite3 *, NSMutableDictionary *)> &change = {}) {
        {
            SqDB db(folder.path);
            ASSERT_TRUE(db.create());
            ASSERT_EQ(db.beginExclusiveTransaction(), 0);
            for (int t = 0; t < kSqTableCount; ++t) ASSERT_NE(sqAddFilledRecord(db, t), nullptr);
            std::vector<SqPhotoInfo *> p;
            for (int i = 0; i < 6; ++i) {
                SqPhotoInfo *photo = SqPhotoInfoCreate();
                ASSERT_TRUE(db.addPhotoInfo(photo, false));
                SqPhotoInfoSetComments(photo, str("old comment"));
                p.push_back(photo);
                photos.push_back(photo->primaryKey);
            }
            SqAlbum *a1 = SqAlbumCreate(), *a2 = SqAlbumCreate();
            ASSERT_TRUE(db.addAlbum(a1));
            ASSERT_TRUE(db.addAlbum(a2));
            album1 = a1->primaryKey;
            album2 = a2->primaryKey;
            for (int i : {4, 1, 5, 0}) ASSERT_TRUE(SqAlbumInsertPhotoAfter(a1, p[i], kSqAlbumPlaceLast));
            for (int i : {2, 3, 0}) ASSERT_TRUE(SqAlbumInsertPhotoAfter(a2, p[i], kSqAlbumPlaceLast));
            ASSERT_TRUE(SqAlbumMovePhotoAfter(a2, p[0], nullptr));  // album 2: 0, 2, 3
            SqKeyword *k1 = SqKeywordCreate(), *k2 = SqKeywordCreate();
            ASSERT_TRUE(db.addKeyword(k1, false));
            ASSERT_TRUE(db.addKeyword(k2, false));
            ASSERT_TRUE(SqKeywordAddPhoto(k1, p[0]));
            ASSERT_TRUE(SqKeywordAddPhoto(k1, p[3]));
            ASSERT_TRUE(SqKeywordAddPhoto(k2, p[3]));
            SqEvent *event = SqEventCreate();
            ASSERT_TRUE(db.addEvent(event, false));
            SqGpsTrack *track = SqGpsTrackCreate();
            ASSERT_TRUE(db.addGpsTrack(track));
            ASSERT_TRUE(SqEventAddGpsTrack(event, track));
            ASSERT_EQ(db.endTransaction(), 0);
        }
        sqlite3 *db = openPair(folder.path);
        ASSERT_NE(db, nullptr);
        const char *sql =
            "ALTER TABLE SqPhotoInfo DROP COLUMN comments;"
            "ALTER TABLE SqAlbum ADD COLUMN legacyColour INT DEFAULT 7;"
            "CREATE TABLE SqLegacyNote (primaryKey INTEGER PRIMARY KEY, note VARCHAR);"
            "INSERT INTO SqLegacyNote VALUES (1, 'a'), (2, 'b');"
            "CREATE TABLE NotesPhotosJoin (sqLegacyNote INT, sqPhotoInfo INT);"
            "INSERT INTO NotesPhotosJoin VALUES (1, 1), (2, 1);";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        Ref<NSMutableDictionary> schema = kr_cast<NSMutableDictionary>(SqDeepCopyMutable(SqArchivedSchema(db).get()));
        ASSERT_TRUE(schema);
        auto *photoMembers = kr_cast<NSMutableArray>(tableDescription(schema.get(), "SqPhotoInfo")->objectForKey(str("members")).get());
        for (NSUInteger i = 0; i < photoMembers->count(); ++i) {
            auto *m = kr_cast<NSDictionary>(photoMembers->objectAtIndex(i).get());
            if (kr_cast<NSString>(m->objectForKey(str("name")).get())->isEqualToString(str("comments"))) {
                photoMembers->removeObjectAtIndex(i);
                break;
            }
        }
        kr_cast<NSMutableArray>(tableDescription(schema.get(), "SqAlbum")->objectForKey(str("members")).get())
            ->addObject(id(memberDescription("legacyColour", "SInt32", "INT")));
        Ref<NSMutableDictionary> note = NSMutableDictionary::dictionary();
        note->setObject(str("SqLegacyNote"), str("class name"));
        note->setObject(str("0"), str("offline"));
        note->setObject(NSMutableArray::arrayWithObjects(id(memberDescription("primaryKey", "Key", "INT")),
                                                         id(memberDescription("note", "String", "VARCHAR"))),
                        str("members"));
        kr_cast<NSMutableArray>(schema->objectForKey(str("tables")).get())->addObject(id(note));
        Ref<NSMutableDictionary> join = NSMutableDictionary::dictionary();
        join->setObject(str("SqPhotoInfo"), str("first"));
        join->setObject(str("SqLegacyNote"), str("second"));
        join->setObject(str("notes"), str("first relationship"));
        join->setObject(str("photos"), str("second relationship"));
        join->setObject(str("0"), str("second relationship ordered"));
        join->setObject(str("0"), str("many to one"));
        kr_cast<NSMutableArray>(schema->objectForKey(str("joins")).get())->addObject(id(join));
        if (change) change(db, schema.get());
        storeSchema(db, schema.get(), 150);
        sqlite3_close(db);
    }
};

struct RecordingProgress : SqProgress {
    void setPercentDone(float fraction) override { reports.push_back(fraction); }
    std::vector<float> reports;
};

TEST(DatabaseCopyTest, OlderDatabaseKeepsKeysJoinsAndAlbumOrder) {
    OlderDatabase old;
    ASSERT_NO_FATAL_FAILURE(old.build());
    TempFolder fresh;
    RecordingProgress progress;
    std::map<std::string, int> rowsSeen;
    {
        SqDB db(fresh.path);
        ASSERT_TRUE(db.create());
        DatabaseKey filled = old.photos[0];
        ASSERT_TRUE(db.copyFromDatabaseAtPath(old.folder.path.c_str(), &progress,
                                              [&](NSString *className, NSMutableDictionary *row) {
                                                  rowsSeen[className->UTF8String()]++;
                                                  EXPECT_FALSE(row->objectForKey(str("comments")));
                                                  auto *k = kr_cast<NSNumber>(row->objectForKey(str("primaryKey")).get());
                                                  if (std::string(className->UTF8String()) == "SqPhotoInfo" &&
                                                      k->unsignedIntValue() == filled)
                                                      row->setObject(str("from the row function"), str("comments"));
                                              }));
        SqPhotoInfo *photo = db.photoInfoForKey(old.photos[1]);
        ASSERT_NE(photo, nullptr);
        EXPECT_EQ(photo->comments.get(), nullptr);  // the dropped column is empty, not defaulted
        EXPECT_STREQ(db.photoInfoForKey(filled)->comments->UTF8String().c_str(), "from the row function");
    }
    sqlite3 *oldDb = openPlain(old.folder.file("KestroMain.db"));
    EXPECT_EQ(std::to_string(rowsSeen["SqPhotoInfo"]), queryTexts(oldDb, "SELECT COUNT(*) FROM SqPhotoInfo")[0]);
    sqlite3_close(oldDb);
    EXPECT_EQ(rowsSeen["SqLegacyNote"], 0);  // unknown tables are not built
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_FLOAT_EQ(progress.reports.back(), 1.0f);
    for (size_t i = 1; i < progress.reports.size(); ++i) EXPECT_GT(progress.reports[i], progress.reports[i - 1]);

    sqlite3 *before = openPair(old.folder.path);
    sqlite3 *after = openPair(fresh.path);
    for (int t = 0; t < kSqTableCount; ++t) {
        for (const std::string &table : sqSqlTables(SqTableInfoAt(t))) {
            std::string sql = "SELECT primaryKey FROM " + table + " ORDER BY primaryKey";
            EXPECT_EQ(joined(queryTexts(before, sql)), joined(queryTexts(after, sql))) << table;
        }
    }
    for (const char *sql : {"SELECT sqKeyword||'/'||sqPhotoInfo FROM KeywordsPhotosJoin ORDER BY 1",
                            "SELECT sqGpsTrack||'/'||sqEvent FROM GpsTracksEventsJoin ORDER BY 1"})
        EXPECT_EQ(joined(queryTexts(before, sql)), joined(queryTexts(after, sql))) << sql;
    for (DatabaseKey album : {old.album1, old.album2}) {
        std::string sql = "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum=" + std::to_string(album) +
                          " ORDER BY photosOrder";
        EXPECT_EQ(joined(queryTexts(before, sql)), joined(queryTexts(after, sql))) << "album " << album;
    }
    EXPECT_EQ(joined(queryTexts(after, "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum=" +
                                           std::to_string(old.album1) + " ORDER BY photosOrder")),
              joined({std::to_string(old.photos[4]), std::to_string(old.photos[1]), std::to_string(old.photos[5]),
                      std::to_string(old.photos[0])}));
    EXPECT_EQ(joined(queryTexts(after, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%Legacy%' OR name LIKE 'Notes%'")),
              "0,");
    EXPECT_EQ(joined(queryTexts(after, "SELECT version FROM MasterSchema")), "210,");
    sqlite3_close(before);
    sqlite3_close(after);

    SqDB reopened(fresh.path);
    ASSERT_TRUE(reopened.open(true));
    EXPECT_NE(reopened.albumForKey(old.album2), nullptr);
}

// Each spoiled older database fails the copy; the new database and its maps
// stay empty (nothing is committed half done) and the old files are unchanged.
TEST(DatabaseCopyTest, FailedCopyRollsBackAndLeavesTheOldDatabase) {
    struct Case {
        const char *what;
        std::function<void(sqlite3 *, NSMutableDictionary *)> change;
    } cases[] = {
        {"a photo without its sub-table row",
         [](sqlite3 *db, NSMutableDictionary *) {
             sqlite3_exec(db, "DELETE FROM SqPhotoInfoOther WHERE primaryKey=(SELECT MAX(primaryKey) FROM SqPhotoInfo)",
                          nullptr, nullptr, nullptr);
         }},
        {"a described column the table lacks",
         [](sqlite3 *, NSMutableDictionary *schema) {
             kr_cast<NSMutableArray>(tableDescription(schema, "SqEvent")->objectForKey(str("members")).get())
                 ->addObject(id(memberDescription("missingColumn", "SInt32", "INT")));
         }},
        {"a column name that is SQL",
         [](sqlite3 *, NSMutableDictionary *schema) {
             kr_cast<NSMutableArray>(tableDescription(schema, "SqKeyword")->objectForKey(str("members")).get())
                 ->addObject(id(memberDescription("title FROM SqKeyword; DROP TABLE SqKeyword; --", "String", "VARCHAR")));
         }},
        {"a class name that is SQL",
         [](sqlite3 *, NSMutableDictionary *schema) {
             tableDescription(schema, "SqLegacyNote")->setObject(str("SqLegacyNote; DROP TABLE SqAlbum"), str("class name"));
         }},
        {"a join relationship that is SQL",
         [](sqlite3 *, NSMutableDictionary *schema) {
             auto *joins = kr_cast<NSMutableArray>(schema->objectForKey(str("joins")).get());
             kr_cast<NSMutableDictionary>(joins->lastObject().get())
                 ->setObject(str("x\"; DROP TABLE SqAlbum; --"), str("first relationship"));
         }},
        {"an object column that does not unarchive",
         [](sqlite3 *db, NSMutableDictionary *) {
             sqlite3_exec(db, "UPDATE SqGlobals SET metaData=x'00010203'", nullptr, nullptr, nullptr);
         }},
        {"no stored description",
         [](sqlite3 *, NSMutableDictionary *schema) { schema->removeObjectForKey(str("tables")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OlderDatabase old;
        ASSERT_NO_FATAL_FAILURE(old.build(c.change));
        std::string mainBefore = fileBytes(old.folder.file("KestroMain.db"));
        std::string auxBefore = fileBytes(old.folder.file("KestroAux.db"));
        TempFolder fresh;
        SqDB db(fresh.path);
        ASSERT_TRUE(db.create());
        RecordingProgress progress;
        EXPECT_FALSE(db.copyFromDatabaseAtPath(old.folder.path.c_str(), &progress));
        for (DatabaseKey k : old.photos) EXPECT_EQ(db.photoInfoForKey(k), nullptr);
        EXPECT_EQ(db.albumForKey(old.album1), nullptr);
        sqlite3 *conn = db.connectionForCurrentThread();
        EXPECT_NE(sqlite3_get_autocommit(conn), 0);  // no transaction left open
        for (int t = 0; t < kSqTableCount; ++t) {
            std::string sql = std::string("SELECT COUNT(*) FROM ") + SqTableInfoAt(t).className;
            EXPECT_EQ(joined(queryTexts(conn, sql)), "0,") << SqTableInfoAt(t).className;
        }
        EXPECT_EQ(joined(queryTexts(conn, "SELECT COUNT(*) FROM AlbumsPhotosJoin")), "0,");
        EXPECT_EQ(fileBytes(old.folder.file("KestroMain.db")), mainBefore);
        EXPECT_EQ(fileBytes(old.folder.file("KestroAux.db")), auxBefore);
        // The new database goes on working.
        ASSERT_EQ(db.beginExclusiveTransaction(), 0);
        EXPECT_TRUE(db.addKeyword(SqKeywordCreate(), false));
        EXPECT_EQ(db.endTransaction(), 0);
    }
}

TEST(DatabaseCopyTest, EmptyOlderDatabaseCopiesWithoutProgressReports) {
    TempFolder old, fresh;
    {
        SqDB db(old.path);
        ASSERT_TRUE(db.create());
    }
    SqDB db(fresh.path);
    ASSERT_TRUE(db.create());
    RecordingProgress progress;
    EXPECT_TRUE(db.copyFromDatabaseAtPath(old.path.c_str(), &progress));
    EXPECT_TRUE(progress.reports.empty());
    EXPECT_FALSE(db.copyFromDatabaseAtPath(fresh.file("nowhere").c_str()));
    SqDB closed(old.path);
    EXPECT_FALSE(closed.copyFromDatabaseAtPath(fresh.path.c_str()));
}

}  // namespace

namespace {

int run(const std::string &command) { return system((command + " > /dev/null 2>&1").c_str()); }

// The command-line driver: copy an older database, back the copy up and let
// python3's plistlib read every backup file.
TEST(DatabaseCopyTest, DriverCopiesAndBacksUp) {
    OlderDatabase old;
    ASSERT_NO_FATAL_FAILURE(old.build());
    TempFolder work;
    std::string tool = KR_KRTOOL_PATH;
    ASSERT_EQ(run(tool + " copy-db '" + old.folder.path + "' '" + work.path + "/New'"), 0);
    EXPECT_NE(run(tool + " copy-db '" + old.folder.path + "' '" + work.path + "/New'"), 0);  // never replaces
    ASSERT_EQ(run(tool + " backup-db '" + work.path + "/New' '" + work.path + "/Backup'"), 0);
    sqlite3 *copy = openPair(work.path + "/New");
    std::string expected;
    for (int t = 0; t < kSqTableCount; ++t)
        expected += std::string(SqTableInfoAt(t).className) + " " +
                    queryTexts(copy, std::string("SELECT COUNT(*) FROM ") + SqTableInfoAt(t).className)[0] + "\n";
    sqlite3_close(copy);
    std::string script =
        "import os,plistlib,sys\n"
        "root=sys.argv[1]\n"
        "for t in sys.argv[2:]:\n"
        "  d=os.path.join(root,t)\n"
        "  names=sorted(os.listdir(d)) if os.path.isdir(d) else []\n"
        "  for n in names:\n"
        "    p=plistlib.load(open(os.path.join(d,n),'rb'))\n"
        "    assert str(p['primaryKey'])+'.plist'==n\n"
        "  print(t,len(names))\n";
    std::string command = "LC_ALL=C.UTF-8 python3 -c \"" + script + "\" '" + work.path + "/Backup'";
    for (int t = 0; t < kSqTableCount; ++t) command += std::string(" ") + SqTableInfoAt(t).className;
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(out, expected);
    EXPECT_NE(run(tool + " backup-db '" + work.path + "/Nowhere' '" + work.path + "/B2'"), 0);
}

}  // namespace

namespace {

// A join row naming a photo that was not copied is skipped and does not
// advance progress.
TEST(DatabaseCopyTest, OrphanJoinRowIsSkipped) {
    TempFolder old, fresh;
    DatabaseKey photoKey = 0, keywordKey = 0;
    {
        SqDB db(old.path);
        ASSERT_TRUE(db.create());
        ASSERT_EQ(db.beginExclusiveTransaction(), 0);
        SqPhotoInfo *photo = SqPhotoInfoCreate();
        ASSERT_TRUE(db.addPhotoInfo(photo, false));
        SqKeyword *keyword = SqKeywordCreate();
        ASSERT_TRUE(db.addKeyword(keyword, false));
        ASSERT_TRUE(SqKeywordAddPhoto(keyword, photo));
        photoKey = photo->primaryKey;
        keywordKey = keyword->primaryKey;
        ASSERT_EQ(db.runStatement(("INSERT INTO KeywordsPhotosJoin (sqKeyword,sqPhotoInfo) VALUES (" +
                                   std::to_string(keywordKey) + ",9999)").c_str()),
                  0);
        ASSERT_EQ(db.endTransaction(), 0);
    }
    SqDB db(fresh.path);
    ASSERT_TRUE(db.create());
    RecordingProgress progress;
    ASSERT_TRUE(db.copyFromDatabaseAtPath(old.path.c_str(), &progress));
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_LT(progress.reports.back(), 1.0f);
    EXPECT_EQ(joined(queryTexts(db.connectionForCurrentThread(), "SELECT sqKeyword||'/'||sqPhotoInfo FROM KeywordsPhotosJoin")),
              std::to_string(keywordKey) + "/" + std::to_string(photoKey) + ",");
}

}  // namespace
