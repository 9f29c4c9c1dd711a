// Behaviour of the table records: defaults, setters and their change
// marks, subsections, references, joins, deletion checks, lookups.
#include "SqDBTestSupport.h"

#include <cfloat>

namespace {

class Records : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<SqDB>(folder.path);
        db->mDelegate = &delegate;
        ASSERT_TRUE(db->create());
        ASSERT_EQ(db->beginExclusiveTransaction(), 0);
    }
    void TearDown() override {
        if (db && !sqlite3_get_autocommit(db->mOwnerConnection)) db->endTransaction();
    }
    SqPhotoInfo *addPhoto() {
        SqPhotoInfo *p = SqPhotoInfoCreate();
        EXPECT_TRUE(db->addPhotoInfo(p, false));
        return p;
    }
    int rows(const std::string &table, DatabaseKey key) {
        DatabaseKey n = 0;
        std::string sql = "SELECT count(*) FROM " + table + " WHERE primaryKey=" + std::to_string(key);
        db->selectFirstKey(sql.c_str(), &n);
        return (int)n;
    }
    TempFolder folder;
    CountingDelegate delegate;
    std::unique_ptr<SqDB> db;
};

TEST_F(Records, PhotoCreationDefaults) {
    SqPhotoInfo *p = SqPhotoInfoCreate();
    EXPECT_EQ(p->tag, 0xbb0004bbu);
    EXPECT_EQ(p->primaryKey, 0u);
    EXPECT_EQ(p->changeMask, 0xffffffffu);
    EXPECT_EQ(p->photoDate, -DBL_MAX);
    EXPECT_TRUE(p->isVisible && p->showInLibrary);
    EXPECT_FALSE(p->isUserHidden || p->isOpen || p->readOnly || p->manualLocation);
    EXPECT_EQ(p->thumbnailVersion, 2);
    EXPECT_EQ(p->thumbCacheIndex, -1);
    EXPECT_EQ(p->flash, -1);
    EXPECT_EQ(p->shutterSpeed, -1.0);
    EXPECT_EQ(p->gpsLatitude, (double)3.40282347e+38f);
    EXPECT_EQ(p->gpsLongitude, (double)FLT_MAX);
    ASSERT_TRUE(p->otherSection && p->editSection && p->oldSection && p->exif2Section);
    EXPECT_EQ(p->otherSection->originalPhotoDate, -DBL_MAX);
    EXPECT_FALSE(p->caption);
    SqPhotoInfoFree(p);

    SqEvent *e = SqEventCreate();
    EXPECT_EQ(e->displayOrder, 32767);
    EXPECT_EQ(e->locationLatitude, 4294967295.0);
    SqEventFree(e);
    SqAlbum *a = SqAlbumCreate();
    EXPECT_EQ(a->albumGroup, 8192u);
    EXPECT_EQ(a->largeIconImageName->UTF8String(), "sl-icon_album");
    SqAlbumFree(a);
    SqKeyword *k = SqKeywordCreate();
    EXPECT_EQ(k->title->UTF8String(), "@");
    SqKeywordFree(k);
}

TEST_F(Records, InsertWritesMainAndSubsectionRows) {
    SqPhotoInfo *p = addPhoto();
    ASSERT_NE(p->primaryKey, 0u);
    for (const char *table : {"SqPhotoInfo", "SqPhotoInfoOther", "SqPhotoInfoEdit", "SqPhotoInfoOld", "SqPhotoInfoExif2"})
        EXPECT_EQ(rows(table, p->primaryKey), 1) << table;
    EXPECT_EQ(db->photoInfoForKey(p->primaryKey), p);
    EXPECT_FALSE(db->addPhotoInfo(p, false));  // already attached
}

TEST_F(Records, ChangeCollection) {
    SqPhotoInfo *a = addPhoto();
    SqDBChangeSet changes;
    EXPECT_TRUE(db->takeAllChanges(changes));
    EXPECT_EQ(changes.photoInfoChangeMask, 0xffffffffu);
    EXPECT_FALSE(db->takeAllChanges(changes));

    EXPECT_EQ(SqPhotoInfoSetCaption(a, str("one")), 1);
    EXPECT_EQ(SqPhotoInfoSetRanking(a, 3), 1);
    SqPhotoInfo *b = addPhoto();
    EXPECT_TRUE(db->takeAllChanges(changes));
    EXPECT_EQ(changes.changedPhotoInfos.size(), 2u);
    EXPECT_EQ(changes.photoInfoChangeMask, 0xffffffffu);
    EXPECT_EQ(a->changeMask, 0u);
    EXPECT_EQ(b->changeMask, 0u);

    // An untracked column enters the changed set without a bit.
    EXPECT_EQ(SqPhotoInfoSetReadOnly(a, true), 1);
    EXPECT_EQ(a->changeMask, 0u);
    EXPECT_TRUE(db->takeAllChanges(changes));
    EXPECT_EQ(changes.changedPhotoInfos, std::vector<SqPhotoInfo *>{a});
    EXPECT_EQ(changes.photoInfoChangeMask, 0u);

    // Backup bookkeeping of the globals never shows as a change; backupComplete does, without a bit.
    SqGlobals *g = SqGlobalsCreate();
    ASSERT_TRUE(db->addGlobals(g));
    db->takeAllChanges(changes);
    EXPECT_EQ(SqGlobalsSetSchemaNeedsBackup(g, true), 1);
    EXPECT_EQ(SqGlobalsSetPhotosNeedingBackup(g, NSData::dataWithBytes("\1\0\0\0", 4).get()), 1);
    EXPECT_FALSE(db->takeAllChanges(changes));
    EXPECT_EQ(SqGlobalsSetBackupComplete(g, true), 1);
    EXPECT_TRUE(db->takeAllChanges(changes));
    EXPECT_EQ(changes.changedGlobalsRecords.size(), 1u);
    EXPECT_EQ(changes.globalsChangeMask, 0u);

    // A record changed and removed in one transaction is not reported.
    EXPECT_EQ(SqPhotoInfoSetCaption(b, str("gone")), 1);
    EXPECT_TRUE(db->removePhotoInfo(b));
    EXPECT_FALSE(db->takeAllChanges(changes));
    SqPhotoInfoFree(b);
}

TEST_F(Records, SetterRules) {
    SqPhotoInfo *p = addPhoto();
    SqEvent *event = SqEventCreate();
    ASSERT_TRUE(db->addEvent(event, false));
    EXPECT_EQ(SqPhotoInfoSetCaption(p, str("same")), 1);
    EXPECT_EQ(SqPhotoInfoSetCaption(p, NSString::stringWithUTF8String("same").get()), 0);  // equal value
    EXPECT_EQ(SqPhotoInfoSetEvent(p, event->primaryKey + 1000), 0);  // not loaded
    EXPECT_EQ(p->event, 0u);
    EXPECT_EQ(SqPhotoInfoSetEventRecord(p, event), 1);
    EXPECT_EQ(p->event, event->primaryKey);
    EXPECT_EQ(SqPhotoInfoSetEvent(p, 0), 1);
    EXPECT_EQ(SqPhotoInfoSetOriginalEvent(p, 4242), 1);  // plain key: no check
    SqKeyword *keyword = SqKeywordCreate();
    EXPECT_EQ(SqPhotoInfoSetPoiRecord(p, reinterpret_cast<SqPlace *>(keyword)), 0);
    EXPECT_EQ(SqPhotoInfoSetEventRecord(p, nullptr), 0);
    SqKeywordFree(keyword);

    // A detached record changes without SQL.
    SqPhotoInfo *detached = SqPhotoInfoCreate();
    detached->changeMask = 0;
    EXPECT_EQ(SqPhotoInfoSetEvent(detached, 999), 1);
    EXPECT_EQ(detached->changeMask, 0x1000000u);
    SqPhotoInfoFree(detached);

    // A destroyed record refuses everything.
    SqFileInfo *f = SqFileInfoCreate();
    SqFileInfoDestroy(f);
    EXPECT_EQ(f->tag, kSqDestroyedTag);
    EXPECT_EQ(SqFileInfoSetFormat(f, 7), 0);
    delete f;
}

TEST_F(Records, SetterReportsAFailedWrite) {
    SqKeyword *k = SqKeywordCreate();
    ASSERT_TRUE(db->addKeyword(k, false));
    db->takeAllChanges(*std::make_unique<SqDBChangeSet>());
    ASSERT_EQ(db->exec("DROP TABLE SqKeyword"), 0);
    EXPECT_EQ(SqKeywordSetTitle(k, str("new")), -1);
    EXPECT_EQ(k->title->UTF8String(), "@");
    EXPECT_EQ(k->changeMask, 0u);
    EXPECT_TRUE(db->mKeywordChangedSet.empty());
}

TEST_F(Records, SubsectionsLoadOnDemandAndInsertMissingRows) {
    DatabaseKey key = addPhoto()->primaryKey;
    ASSERT_EQ(db->exec("DELETE FROM SqPhotoInfoOther"), 0);
    ASSERT_EQ(db->endTransaction(), 0);
    db.reset();
    db = std::make_unique<SqDB>(folder.path);
    ASSERT_TRUE(db->open(true));
    SqPhotoInfo *p = db->photoInfoForKey(key);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->otherSection, nullptr);
    EXPECT_EQ(SqPhotoInfoOriginalPhotoDate(p), -DBL_MAX);  // missing row reads as the defaults
    EXPECT_NE(p->otherSection, nullptr);
    EXPECT_EQ(SqPhotoInfoOriginalFilename(p, true)->UTF8String(), "");
    EXPECT_EQ(SqPhotoInfoSetOriginalFilename(p, str("IMG_1.JPG")), 1);
    EXPECT_EQ(rows("SqPhotoInfoOther", key), 1);
    SqPhotoInfoUnloadSubsections(p);
    EXPECT_EQ(p->otherSection, nullptr);
    EXPECT_EQ(SqPhotoInfoOriginalFilename(p)->UTF8String(), "IMG_1.JPG");
    std::vector<SqPhotoInfo *> found;
    db->findPhotoInfosWhereOriginalFilename(str("IMG_1.JPG").get(), found);
    EXPECT_EQ(found, std::vector<SqPhotoInfo *>{p});
}

TEST_F(Records, KeywordShortcutsAreUnique) {
    SqKeyword *a = SqKeywordCreate();
    SqKeywordSetShortcut(a, str("k"));
    ASSERT_TRUE(db->addKeyword(a, true));
    SqKeyword *b = SqKeywordCreate();
    SqKeywordSetShortcut(b, str("k"));  // detached: stored
    EXPECT_FALSE(db->addKeyword(b, true));
    EXPECT_EQ(b->owner, nullptr);
    SqKeywordSetShortcut(b, nullptr);
    ASSERT_TRUE(db->addKeyword(b, true));
    EXPECT_EQ(SqKeywordSetShortcut(b, str("k")), 0);
    EXPECT_EQ(SqKeywordSetShortcut(b, str("j")), 1);
    EXPECT_EQ(db->keywordWithShortcut(str("j").get()), b);
    EXPECT_EQ(db->firstKeywordKeyWithShortcut(nullptr), 0u);
}

// Values are bound as parameters: quotes, dates and floats are found as stored.
TEST_F(Records, LookupsBindTheirValues) {
    SqKeyword *k = SqKeywordCreate();
    SqKeywordSetTitle(k, str("Mom's"));
    ASSERT_TRUE(db->addKeyword(k, false));
    std::vector<SqKeyword *> keywords;
    db->findKeywordsWhereTitle(str("Mom's").get(), keywords);
    EXPECT_EQ(keywords, std::vector<SqKeyword *>{k});
    db->findKeywordsWhereTitle(nullptr, keywords);
    EXPECT_TRUE(keywords.empty());

    SqPhotoInfo *p = addPhoto();
    double date = 812345678.123456789;
    SqPhotoInfoSetPhotoDate(p, date);
    std::vector<SqPhotoInfo *> photos;
    db->findPhotoInfosWherePhotoDate(date, photos);
    EXPECT_EQ(photos, std::vector<SqPhotoInfo *>{p});
    SqPhotoInfoSetFaceDetectionRotationFromOriginal(p, 0.1f);
    db->findPhotoInfosWhereFaceDetectionRotationFromOriginal(0.1, photos);
    EXPECT_EQ(photos, std::vector<SqPhotoInfo *>{p});

    SqFileImage *image = SqFileImageCreate();
    SqFileImageSetFileSize(image, 6000000000ULL);
    ASSERT_TRUE(db->addFileImage(image, false));
    std::vector<SqFileImage *> images;
    db->findFileImagesWhereFileSize(6000000000ULL, images);
    EXPECT_EQ(images, std::vector<SqFileImage *>{image});
    EXPECT_EQ(db->firstPhotoInfoKeyWhere("no such column = 1"), 0u);
}

// Keys above 2^31 survive every statement (they are bound as 64-bit integers).
TEST_F(Records, LargeKeysInJoinsAndLookups) {
    SqPhotoInfo *p = SqPhotoInfoCreate();
    SqPhotoInfoSetPrimaryKey(p, 3000000000u);
    ASSERT_TRUE(db->addPhotoInfo(p, false));
    SqKeyword *k = SqKeywordCreate();
    SqKeywordSetPrimaryKey(k, 4000000000u);
    ASSERT_TRUE(db->addKeyword(k, false));
    ASSERT_TRUE(SqPhotoInfoAddKeyword(p, k));
    KeyList keys;
    EXPECT_EQ(SqKeywordPhotoKeys(k, keys), 0);
    EXPECT_EQ(keys, KeyList{3000000000u});
    EXPECT_EQ(SqPhotoInfoKeywordKeys(p, keys), 0);
    EXPECT_EQ(keys, KeyList{4000000000u});
}

// On the owner connection a join's statements are prepared once and reused
// for every row (a bulk import adds keywords to thousands of photos).
TEST_F(Records, JoinStatementsStayPreparedBetweenCalls) {
    SqKeyword *k = SqKeywordCreate();
    ASSERT_TRUE(db->addKeyword(k, false));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SqPhotoInfoAddKeyword(addPhoto(), k));
    int runs = -1, statements = 0;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db->mOwnerConnection, nullptr); s;
         s = sqlite3_next_stmt(db->mOwnerConnection, s)) {
        if (std::string(sqlite3_sql(s)).find("INSERT INTO KeywordsPhotosJoin") == std::string::npos) continue;
        ++statements;
        runs = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0);
    }
    EXPECT_EQ(statements, 1);
    EXPECT_EQ(runs, 3);
    KeyList keys;
    EXPECT_EQ(SqKeywordPhotoKeys(k, keys), 0);
    EXPECT_EQ(keys.size(), 3u);
}

// The statement cache finds a text by its address first: one buffer reused
// for another text must get that text's statement, and the same text in
// another buffer the cached one.
TEST_F(Records, CachedStatementsFollowTheTextNotItsAddress) {
    ASSERT_EQ(db->exec("CREATE TABLE cacheProbe (v INT); INSERT INTO cacheProbe VALUES (7)"), 0);
    sqlite3 *c = db->connectionForCurrentThread();
    char buffer[64];
    auto answer = [&](const char *sql, sqlite3_stmt **out) {
        std::snprintf(buffer, sizeof buffer, "%s", sql);
        sqlite3_stmt *s = nullptr;
        EXPECT_EQ(db->prepare(c, buffer, &s), 0);
        EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
        int v = sqlite3_column_int(s, 0);
        if (out) *out = s;
        db->release(c, s);
        return v;
    };
    sqlite3_stmt *first = nullptr, *again = nullptr;
    EXPECT_EQ(answer("SELECT v FROM cacheProbe", &first), 7);
    EXPECT_EQ(answer("SELECT v + 1 FROM cacheProbe", nullptr), 8);
    std::string copy = "SELECT v FROM cacheProbe";
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(db->prepare(c, copy.c_str(), &s), 0);
    again = s;
    db->release(c, s);
    EXPECT_EQ(again, first);
    EXPECT_EQ(answer("SELECT v FROM cacheProbe", &again), 7);
    EXPECT_EQ(again, first);
}

TEST_F(Records, JoinsAndDeletionChecks) {
    SqPhotoInfo *p = addPhoto();
    SqKeyword *k = SqKeywordCreate();
    ASSERT_TRUE(db->addKeyword(k, false));
    SqDBChangeSet changes;
    db->takeAllChanges(changes);
    EXPECT_TRUE(SqKeywordAddPhoto(k, p));
    EXPECT_EQ(p->changeMask, kSqPhotoInfoKeywordsBit);
    EXPECT_FALSE(SqKeywordAddPhoto(k, p));
    EXPECT_TRUE(SqKeywordHasPhoto(k, p));
    EXPECT_FALSE(db->removeKeyword(k));
    EXPECT_FALSE(db->removePhotoInfo(p));
    EXPECT_TRUE(SqKeywordRemoveAllPhotos(k));
    EXPECT_FALSE(SqKeywordRemovePhoto(k, p));
    EXPECT_TRUE(db->removeKeyword(k));
    SqKeywordFree(k);

    // A photo action refers to the photo.
    SqPhotoAction *action = SqPhotoActionCreate();
    SqPhotoActionSetPhoto(action, p->primaryKey);
    ASSERT_TRUE(db->addPhotoAction(action, true));
    EXPECT_FALSE(db->removePhotoInfo(p));
    EXPECT_TRUE(db->removePhotoAction(action));
    SqPhotoActionFree(action);
    EXPECT_TRUE(db->removePhotoInfo(p));
    EXPECT_EQ(p->owner, nullptr);
    for (const char *table : {"SqPhotoInfo", "SqPhotoInfoOther", "SqPhotoInfoExif2"}) EXPECT_EQ(rows(table, p->primaryKey), 0);
    SqPhotoInfoFree(p);

    // A file info is removable only when no image names it.
    SqFileInfo *file = SqFileInfoCreate();
    ASSERT_TRUE(db->addFileInfo(file));
    SqFileImage *image = SqFileImageCreate();
    SqFileImageSetSqFileInfo(image, file->primaryKey);
    ASSERT_TRUE(db->addFileImage(image, true));
    EXPECT_TRUE(SqFileInfoIsReferenced(file));
    EXPECT_FALSE(db->removeFileInfo(file));
    EXPECT_EQ(SqFileImageSqFileInfoRecord(image), file);
    EXPECT_EQ(SqFileImageSetSqFileInfo(image, 0), 1);
    EXPECT_TRUE(db->removeFileInfo(file));
    SqFileInfoFree(file);

    // Events with photos or GPS tracks stay.
    SqEvent *event = SqEventCreate();
    ASSERT_TRUE(db->addEvent(event, false));
    db->takeAllChanges(changes);
    EXPECT_FALSE(SqEventRemoveAllGpsTracks(event));
    EXPECT_EQ(event->changeMask, kSqEventGpsTracksBit);
    SqGpsTrack *track = SqGpsTrackCreate();
    ASSERT_TRUE(db->addGpsTrack(track));
    EXPECT_TRUE(SqEventAddGpsTrack(event, track));
    EXPECT_FALSE(SqEventAddGpsTrack(event, track));
    EXPECT_FALSE(db->removeEvent(event));
    EXPECT_TRUE(SqEventRemoveAllGpsTracks(event));
    SqPhotoInfo *member = addPhoto();
    SqPhotoInfoSetEvent(member, event->primaryKey);
    EXPECT_FALSE(SqEventCanDelete(event));
    SqPhotoInfoSetEvent(member, 0);
    EXPECT_TRUE(db->removeEvent(event));
    SqEventFree(event);
}

TEST_F(Records, BackupDictionaryRoundTrip) {
    SqAlbum *album = SqAlbumCreate();
    SqAlbumSetName(album, str("Trip"));
    SqAlbumSetAttributes(album, NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(1), str("a")).get());
    SqAlbumSetLoadedMaskedYears(album, NSArray::arrayWithObjects(NSNumber::numberWithInt(2009)).get());
    SqAlbumSetLatestEventUpdateEnabled(album, true);
    Ref<NSMutableDictionary> backup = SqAlbumBackupDictionary(album, true);
    ASSERT_TRUE(backup);
    EXPECT_FALSE(backup->objectForKey(str("uid")));
    EXPECT_TRUE(kr_cast<NSData>(backup->objectForKey(str("attributes"))));
    EXPECT_TRUE(kr_cast<NSNull>(SqAlbumBackupDictionary(album, false)->objectForKey(str("uid"))));
    SqAlbum *copy = SqAlbumCreateFromDictionary(backup.get(), true);
    EXPECT_EQ(copy->changeMask, 0u);
    const SqTableInfo &info = SqAlbumTableInfo();
    for (size_t c = 0; c < info.columnCount; ++c) {
        SqValue a = info.getValue(album, c), b = info.getValue(copy, c);
        EXPECT_EQ(a.integerValue(), b.integerValue()) << info.columns[c].name;
        EXPECT_EQ(a.realValue(), b.realValue()) << info.columns[c].name;
        EXPECT_TRUE(SqObjectsEqual(a.objectValue(), b.objectValue())) << info.columns[c].name;
    }
    SqAlbumFree(copy);
    SqAlbum *empty = SqAlbumCreateFromDictionary(NSDictionary::dictionary().get(), false);
    EXPECT_FALSE(empty->visible);
    EXPECT_EQ(empty->albumGroup, 0u);
    EXPECT_FALSE(empty->largeIconImageName);
    SqAlbumFree(empty);
    SqAlbumFree(album);

    SqPublishedAlbum *published = SqPublishedAlbumCreate();
    SqPublishedAlbumSetPublishPassword(published, str("secret"));
    EXPECT_FALSE(SqPublishedAlbumBackupDictionary(published, false)->objectForKey(str("publishPassword")));
    SqPublishedAlbumFree(published);
}

}  // namespace

namespace {

// A new key beyond 32 bits is refused (and its row taken out) rather than cut short.
TEST(RecordKeys, NewKeyBeyondThirtyTwoBitsIsRefused) {
    TempFolder folder;
    SqDB db(folder.path);
    ASSERT_TRUE(db.create());
    ASSERT_EQ(db.exec("INSERT INTO SqKeyword (primaryKey,title) VALUES (4294967295,'last')"), 0);
    SqKeyword *k = SqKeywordCreate();
    EXPECT_FALSE(db.addKeyword(k, false));
    EXPECT_EQ(k->owner, nullptr);
    EXPECT_EQ(queryTexts(db.mOwnerConnection, "SELECT count(*) FROM SqKeyword"), std::vector<std::string>{"1"});
    SqKeywordFree(k);
}

TEST(RecordMaps, LookupsAndValidation) {
    TempFolder folder;
    SqDB db(folder.path);
    ASSERT_TRUE(db.create());
    SqPhotoInfo *five = SqPhotoInfoCreate();
    SqPhotoInfoSetPrimaryKey(five, 5);
    ASSERT_TRUE(db.addPhotoInfo(five, false));
    std::vector<SqPhotoInfo *> photos;
    db.photoInfosForKeys({5, 7, 5}, photos);
    EXPECT_EQ(photos, (std::vector<SqPhotoInfo *>{five, five}));

    SqPhotoInfo *orphan = SqPhotoInfoCreate();
    orphan->event = 99;
    EXPECT_FALSE(db.addPhotoInfo(orphan, true));
    EXPECT_EQ(orphan->owner, nullptr);
    EXPECT_EQ(queryTexts(db.mOwnerConnection, "SELECT count(*) FROM SqPhotoInfo"), std::vector<std::string>{"1"});
    SqPhotoInfoFree(orphan);

    SqPlace *parent = SqPlaceCreate();
    ASSERT_TRUE(db.addPlace(parent, true));
    SqPlace *child = SqPlaceCreate();
    child->parent = parent->primaryKey;
    EXPECT_TRUE(db.addPlace(child, true));
    EXPECT_EQ(SqPlaceParentRecord(child), parent);
    SqAlbum *album = SqAlbumCreate();
    EXPECT_FALSE(db.removeAlbum(album));  // not in the map
    SqAlbumFree(album);
}

}  // namespace
