// Reading libraries of the three older generations: what the builder wrote
// comes back (keys, captions, photo dates, event keys, keywords with the keys
// the photos name, globals); refused
// versions end the read with the right alert and leave every file as it was.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <algorithm>
#include <map>

namespace {

constexpr int kPhotos = 12;

struct ReadCase {
    const char *name;
    int generation;  // 3 = chunked file, else archive
    int32_t version;
};

void writeLibrary(const DBTempDir &d, const ReadCase &c, const oldlib::OldLibrary &lib) {
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    if (c.generation == 3)
        ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib, c.version));
    else
        ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, c.version));
}

class ReadableTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadableTest, LoadsTheBuiltPhotosKeywordsAndGlobals) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(kPhotos);
    writeLibrary(d, GetParam(), lib);
    TestStore db;
    db->_setRoot(d.ns());
    ASSERT_TRUE(db->unarchive()) << (alerts.shown.empty() ? "" : alerts.shown.front());
    EXPECT_TRUE(alerts.shown.empty()) << alerts.shown.front();
    EXPECT_EQ(db->loadedVersion(), GetParam().version);
    // Archives below 19 leave their thumbnails current; the chunked file
    // stores its version (2): no one is asked about thumbnails.
    EXPECT_EQ(db->globals()->thumbnailVersion, 2);
    db->beginTransaction();
    for (const oldlib::Photo &p : lib.photos) {
        KRPhotoInfo *photo = db->photoForKey(p.key);
        ASSERT_TRUE(photo) << "photo " << p.key;
        EXPECT_EQ(kr::toStdString(photo->caption()), p.caption);
        EXPECT_EQ(photo->eventKey(), p.eventKey) << "photo " << p.key;
        EXPECT_NEAR(photo->photoDate(), p.photoDate, 1e-6) << "photo " << p.key;
        Ref<KeyMgr> keys = photo->keywords();
        EXPECT_EQ(keys ? keys->count() : 0u, p.keywords.size()) << "photo " << p.key;
        for (uint32_t k : p.keywords) EXPECT_TRUE(keys && keys->hasKey(k)) << "photo " << p.key << " keyword " << k;
    }
    db->endTransaction();
    std::map<uint32_t, std::string> defined;
    for (const DBKeywordEntry &k : db->definedKeywords())
        EXPECT_TRUE(defined.emplace(k.key, k.title->UTF8String()).second) << "two keywords with key " << k.key;
    // Archives 9 and lower keep no keyword list: the keywords the photos name
    // keep their keys; the others keep theirs where a list was stored.
    for (const oldlib::Keyword &k : lib.keywords) {
        bool named = false;
        for (const oldlib::Photo &p : lib.photos)
            named = named || std::count(p.keywords.begin(), p.keywords.end(), k.key);
        if (GetParam().version > 9 || named) {
            EXPECT_EQ(defined[k.key], k.title) << "keyword " << k.key;
        }
    }
    EXPECT_GE(db->nextKey(), uint32_t(kPhotos) + 1);
}

INSTANTIATE_TEST_SUITE_P(Generations, ReadableTest,
                         ::testing::Values(ReadCase{"Archive5", 1, 5}, ReadCase{"Archive9", 2, 9},
                                           ReadCase{"Archive13", 2, 13}, ReadCase{"Archive14", 2, 14},
                                           ReadCase{"Chunked120", 3, 120}),
                         [](const auto &i) { return std::string(i.param.name); });

// The folder archive of the oldest form goes after the commit once it was
// read; one that cannot be read stays with what it still holds.
TEST(OldFolderArchiveTest, OnlyAReadArchiveIsRemovedAfterTheCommit) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        DBTempDir d;
        ScriptedAlerts alerts;
        oldlib::OldLibrary lib = oldlib::sampleLibrary(3);
        writeLibrary(d, ReadCase{"Archive9", 2, 9}, lib);
        const std::string archive = d.file(oldlib::dirArchiveName());
        ASSERT_TRUE(d.has(oldlib::dirArchiveName()));
        if (damaged) {
            const std::string noise(200, '\x5a');
            ASSERT_TRUE(kr::fs::writeFile(archive, noise.data(), noise.size()));
        }
        TestStore db;
        db->_setRoot(d.ns());
        db->unarchive();
        bool named = false;
        for (const Ref<NSString> &path : db->oldPathsToDelete()) named |= path->UTF8String() == archive;
        EXPECT_EQ(named, !damaged);
    }
}

struct RefusedCase {
    int generation;
    int32_t version;
    const char *alert;
};

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, AlertsAndChangesNoFile) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(6);
    writeLibrary(d, {"", GetParam().generation, GetParam().version}, lib);
    auto before = snapshot(d.path);
    auto doc = makeRef<DBDocument>();
    EXPECT_FALSE(doc->setRoot(d.ns(), false));
    ASSERT_FALSE(alerts.shown.empty());
    EXPECT_EQ(alerts.shown.front(), GetParam().alert);
    EXPECT_TRUE(doc->db()->quitWithoutWrite());
    EXPECT_FALSE(gUpgradeLibraryLoaded);
    auto after = snapshot(d.path);
    EXPECT_EQ(before, after);
}

INSTANTIATE_TEST_SUITE_P(Versions, RefusedTest,
                         ::testing::Values(RefusedCase{2, 6, "DBLibraryUnsupportedTitle"},
                                           RefusedCase{2, 7, "DBLibraryUnsupportedTitle"},
                                           RefusedCase{2, 8, "DBLibraryUnsupportedTitle"},
                                           RefusedCase{2, 10, "DBLibraryUnsupportedTitle"},
                                           RefusedCase{2, 11, "DBLibraryUnsupportedTitle"},
                                           RefusedCase{2, 12, "DBLibraryUnsupportedTitle"},
                                           RefusedCase{2, 100, "DBLibraryNotCompatibleTitle"},
                                           RefusedCase{3, 150, "DBLibraryNotCompatibleTitle"}));

}  // namespace
