// The chunked library file of the third generation: the chunk table, the
// user-data check, keys, and damaged files.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"

namespace {

oldlib::RawChunk chunk(const char (&type)[5], std::vector<uint8_t> payload) { return {IFFTypeCode(type), payload}; }

std::vector<uint8_t> u32(uint32_t v) {
    std::vector<uint8_t> b(4);
    IFFWriteU32(b.data(), v);
    return b;
}

std::unique_ptr<TestStore> readLibrary(const DBTempDir &d, const oldlib::OldLibrary &lib, bool *ok,
                                       int32_t version = 120) {
    EXPECT_TRUE(oldlib::writeGeneration3(d.path, lib, version));
    auto db = std::make_unique<TestStore>();
    (*db)->_setRoot(d.ns());
    *ok = (*db)->unarchive();
    return db;
}

class AbnormalLaunch : public DBApplicationDelegate {
public:
    AbnormalLaunch() { DBApplication::setDelegate(this); }
    ~AbnormalLaunch() override { DBApplication::setDelegate(nullptr); }
    uint32_t addDB(ImageDB *) override { return 1; }
    void removeDB(ImageDB *) override {}
    ImageDB *dbWithKey(uint32_t) override { return nullptr; }
    bool lastLaunchWasSuccessful() override { return false; }
};

}  // namespace

TEST(ChunkedFileTest, UserDataChains) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool valid;
    } cases[] = {
        {{0, 0, 3}, false},                      // shorter than a length word
        {{0, 0, 0, 4}, true},                    // one block that is the whole blob
        {{0, 0, 0, 6, 1, 2}, true},              // one block with two bytes
        {{0, 0, 0, 4, 0, 0, 0, 5, 9}, true},     // two blocks
        {{0, 0, 0, 4, 0, 0, 0, 9, 9}, false},    // the last length overshoots
        {{0, 0, 0, 0, 1, 2, 3, 4}, false},       // a zero length
        {{0, 0, 0, 4, 7, 7}, false},             // two bytes left over
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageDB::_verifyUserData(NSData::dataWithBytes(c.bytes.data(), c.bytes.size())), c.valid);
    EXPECT_FALSE(ImageDB::_verifyUserData(nullptr));
}

TEST(ChunkedFileTest, UnknownChunksAndCounts) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3, false);
    lib.chunksBeforeCount.push_back(chunk("zzUK", {1, 2, 3}));
    oldlib::Photo extra;
    extra.key = 77;
    extra.eventKey = lib.events[0].key;
    extra.caption = "After the count";
    lib.trailingChunks.push_back({IFFTypeCode("odd!"), oldlib::photoRecordBytes(extra)});
    bool ok = false;
    auto store = readLibrary(d, lib, &ok);
    ImageDB *db = store->get();
    ASSERT_TRUE(ok);
    db->beginTransaction();
    EXPECT_EQ(db->count(), 4u);  // the unknown chunk before dbCT is skipped; the one after it is a photo
    ASSERT_TRUE(db->photoForKey(77));
    EXPECT_EQ(db->photoForKey(77)->caption()->UTF8String(), "After the count");
    db->endTransaction();
}

// The library data's own chunk types are read as their fields wherever
// they stand (the writer puts the thumbnail version right after the count);
// after the count only other types are photo records, and the count is
// read once.
TEST(ChunkedFileTest, ChunksOfTheLibraryDataAreTheirFieldsWhereverTheyStand) {
    struct Case {
        const char *name;
        std::vector<oldlib::RawChunk> afterCount, trailing;
        int32_t thumbnailVersion;
        uint32_t lastEmptyEvent;
    } cases[] = {
        {"thumbnail version right after the count", {chunk("dbTV", u32(4))}, {}, 4, 0},
        {"thumbnail version after the photos", {}, {chunk("dbTV", u32(3))}, 3, 0},
        {"globals after the count", {chunk("dbLE", u32(7)), chunk("dbTV", u32(4))}, {}, 4, 7},
        // The version 1 before the count is older: the thumbnails are marked current (2).
        {"a second count", {chunk("dbCT", u32(9))}, {chunk("dbCT", u32(1))}, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DBTempDir d;
        oldlib::OldLibrary lib = oldlib::sampleLibrary(3, false);
        lib.thumbnailVersion = 1;  // before the count
        lib.chunksAfterCount = c.afterCount;
        lib.trailingChunks = c.trailing;
        bool ok = false;
        auto store = readLibrary(d, lib, &ok);
        ImageDB *db = store->get();
        ASSERT_TRUE(ok);
        db->beginTransaction();
        EXPECT_EQ(db->count(), 3u);
        db->endTransaction();
        EXPECT_EQ(db->readRecordCount(), 3u);
        EXPECT_EQ(db->globals()->thumbnailVersion, c.thumbnailVersion);
        EXPECT_EQ(db->globals()->lastEmptyEventKey, c.lastEmptyEvent);
    }
}

TEST(ChunkedFileTest, ZeroCountLoadsOnlyTheGlobals) {
    DBTempDir d;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3, false);
    lib.photos.clear();
    lib.nextKey = 640;
    bool ok = false;
    auto store = readLibrary(d, lib, &ok);
    ImageDB *db = store->get();
    ASSERT_TRUE(ok);
    db->beginTransaction();
    EXPECT_EQ(db->count(), 0u);
    db->endTransaction();
    EXPECT_EQ(db->nextKey(), 640u);
    EXPECT_EQ(db->uid()->UTF8String(), lib.uid);
}

TEST(ChunkedFileTest, NextKeyInTheReservedRangeBecomesAMillion) {
    for (uint32_t stored : {998999u, 999500u, 999999u}) {
        DBTempDir d;
        oldlib::OldLibrary lib = oldlib::sampleLibrary(2, false);
        lib.nextKey = stored;
        bool ok = false;
        auto store = readLibrary(d, lib, &ok);
        ImageDB *db = store->get();
        ASSERT_TRUE(ok);
        EXPECT_EQ(db->nextKey(), kFirstKeyAfterReserved) << stored;
    }
}

TEST(ChunkedFileTest, ViewerValuesNeedANormalLastLaunch) {
    for (bool normal : {true, false}) {
        DBTempDir d;
        std::unique_ptr<AbnormalLaunch> abnormal(normal ? nullptr : new AbnormalLaunch);
        oldlib::OldLibrary lib = oldlib::sampleLibrary(2, false);
        lib.chunksBeforeCount = {chunk("dbLA", u32(41)), chunk("dbLD", u32(42)), chunk("dbLV", u32(3))};
        bool ok = false;
        auto store = readLibrary(d, lib, &ok);
        ImageDB *db = store->get();
        ASSERT_TRUE(ok);
        EXPECT_EQ(db->globals()->lastAlbum, normal ? 41u : 0u);
        EXPECT_EQ(db->globals()->lastDetailKey, normal ? 42u : 0u);
        EXPECT_EQ(db->globals()->lastViewerType, normal ? 3 : 0);
    }
}

TEST(ChunkedFileTest, RepeatedKeysAreGivenNewKeysAfterEveryKeyInUse) {
    DBTempDir d;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(1, false);
    uint32_t event = lib.events[0].key;
    lib.photos.assign(3, oldlib::Photo());
    const std::pair<uint32_t, const char *> photos[] = {{17, "first"}, {17, "second"}, {500, "taken"}};
    for (size_t i = 0; i < 3; ++i) {
        lib.photos[i].key = photos[i].first;
        lib.photos[i].eventKey = event;
        lib.photos[i].caption = photos[i].second;
    }
    lib.nextKey = 500;
    bool ok = false;
    auto store = readLibrary(d, lib, &ok);
    ImageDB *db = store->get();
    ASSERT_TRUE(ok);
    db->finishRepair();
    db->beginTransaction();
    ASSERT_TRUE(db->photoForKey(17));
    EXPECT_EQ(db->photoForKey(17)->caption()->UTF8String(), "first");
    ASSERT_TRUE(db->photoForKey(501));
    EXPECT_EQ(db->photoForKey(501)->caption()->UTF8String(), "second");
    EXPECT_EQ(db->count(), 3u);
    db->endTransaction();
    EXPECT_EQ(db->nextKey(), 502u);
}

// Any cut of the file is refused with the corrupt-library alert; nothing
// of the library changes.
TEST(ChunkedFileTest, EveryTruncationIsRefused) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(2, false);
    std::vector<uint8_t> bytes = oldlib::generation3Bytes(lib);
    std::string path = d.file(oldlib::imageDBName("IDBArchive6FileName"));
    for (size_t cut = 1; cut < bytes.size(); cut += (cut < 64 ? 1 : 7)) {
        ASSERT_TRUE(kr::fs::writeFile(path, bytes.data(), cut));
        alerts.shown.clear();
        TestStore db;
        EXPECT_FALSE(db->setRoot(d.ns())) << "cut at " << cut;
        ASSERT_FALSE(alerts.shown.empty()) << "cut at " << cut;
        EXPECT_EQ(alerts.shown.back(), "DBLibraryUpgradeCorruptLibraryTitle");
        std::vector<uint8_t> after;
        kr::fs::readFile(path, after);
        EXPECT_EQ(after.size(), cut);
        EXPECT_FALSE(d.has("KestroMain.db"));
        EXPECT_FALSE(d.has("upgrade temp"));
    }
}
