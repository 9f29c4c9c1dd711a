// Photos of another library imported into this one: each becomes a new
// photo with a byte-identical copy of its image file and the keywords the
// other library gave it (found with the sqlite3 program, read through the
// library); the other library keeps its files.
#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"
#include "Import/ImportAlbum.h"
#include "Album/KeywordMgr.h"
#include "Key/KeyMgr.h"
#include "Import/ImportManager.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

class ImportLibraryPhotoTest : public import_test::LibraryTest {
protected:
    void SetUp() override {
        AlbumMgr::installStoreFactories();  // keywords live in the album layer
        LibraryTest::SetUp();
        db = upgrade();
        ASSERT_TRUE(oldlib::writeGeneration3(otherRoot, oldlib::sampleLibrary(3, true)));
        // The old library's image files, made by ImageMagick.
        bool ok = false;
        import_test::sh("cd '" + otherRoot + "' && mkdir -p '2007/Roll 1' && for i in 1 2 3; do /usr/bin/convert "
                        "-size 200x150 plasma:fractal -seed $i -quality 90 \"2007/Roll 1/IMG_000$i.jpg\"; done",
                        &ok);
        ASSERT_TRUE(ok);
        other = makeRef<DBDocument>();
        ASSERT_TRUE(other->setRoot(otherLibrary.path(), false));
    }
    void TearDown() override {
        if (other) other->close();
        LibraryTest::TearDown();
    }
    std::set<std::string> keywordsOf(uint32_t key) {
        std::set<std::string> out;
        KRPhotoInfo *photo = db->photoForKey(key);
        auto *keywords = dynamic_cast<AlbumKeywordManager *>(db->keywordMgr());
        if (!photo || !keywords || !keywords->manager()) return out;
        Ref<KeyMgr> keys = photo->keywords();
        for (uint32_t k : keys->keys())
            if (auto keyword = keywords->manager()->keywordWithKey(k)) out.insert(keyword->stringValue()->UTF8String());
        return out;
    }

    ImageDB *db = nullptr;
    import_test::ScratchFolder otherLibrary;
    const std::string otherRoot = otherLibrary.path()->UTF8String();
    Ref<DBDocument> other;
};

TEST_F(ImportLibraryPhotoTest, PhotosOfAnotherLibraryComeInWithTheirKeywords) {
    const int before = std::stoi(photoCount());
    // Keywords on the other library's photos: one this library has too, one
    // it has not.
    ImageDB *source = other->db();
    auto *keywords = dynamic_cast<AlbumKeywordManager *>(source->keywordMgr());
    ASSERT_TRUE(keywords && keywords->manager());
    const std::vector<std::vector<const char *>> given = {{"Family"}, {"Zeppelin", "Travel"}, {}};
    KRPhotoList photos;
    source->beginWriteTransaction();
    for (uint32_t key : {1u, 2u, 3u}) {
        KRPhotoInfo *photo = source->photoForKey(key);
        ASSERT_TRUE(photo) << key;
        auto keys = KeyMgr::keyMgr();
        for (const char *text : given[key - 1])
            keys->addUnique(keywords->manager()->findOrAddKeywordByString(NSString::stringWithUTF8String(text))->key());
        photo->setKeywords(keys, true, false);
        photos.insertPhoto(photo, true, photos.count(), false, false);
    }
    source->endTransaction();
    std::map<std::string, std::vector<uint8_t>> sources;
    for (const char *name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"})
        sources[name] = import_test::readAll(otherRoot + "/2007/Roll 1/" + name);
    // Each copy's progress names the photo it came from.
    std::set<uint32_t> announced;
    int foreign = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "IDBCopiedPhoto"_ns, nullptr, [&](NSNotification *note) {
            auto proxy = note->userInfo() ? kr_cast<KRPhotoObjCProxy>(note->userInfo()->objectForKey("IDBOriginalPhoto"_ns))
                                          : nullptr;
            KRPhotoInfo *from = proxy ? proxy->photoInfo() : nullptr;
            if (from && from->database() == source)
                announced.insert(from->key());
            else
                ++foreign;
        });
    // The import shows in the source list under an "Importing" album of its
    // own while it runs; the album goes with it.
    auto *albums = dynamic_cast<AlbumMgr *>(db->albumManager());
    ASSERT_TRUE(albums);
    std::string albumAtStart = "(not started)";
    id started = NSNotificationCenter::defaultCenter()->addObserverForName(
        "ICImportStarted"_ns, nullptr, [&](NSNotification *) {
            auto *album = dynamic_cast<ImportAlbum *>(albums->albumWithKey(999023));
            albumAtStart = !album ? "none" : album->importing() ? album->name()->UTF8String() : "not importing";
        });
    import_test::ScriptedAlerts alerts;
    ImportManager &manager = ImportManager::sharedImportManager();
    manager.importPhotos(&photos, db, nullptr, false);
    ASSERT_TRUE(manager.waitUntilIdle(240));
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    NSNotificationCenter::defaultCenter()->removeObserver(started.get());
    EXPECT_EQ(albumAtStart, "Importing");
    EXPECT_EQ(albums->albumWithKey(999023), nullptr);
    EXPECT_EQ(announced, (std::set<uint32_t>{1, 2, 3}));
    EXPECT_EQ(foreign, 0);
    EXPECT_TRUE(alerts.titles.empty());
    EXPECT_EQ(std::stoi(photoCount()) - before, 3);

    const std::pair<const char *, std::set<std::string>> expected[] = {
        {"IMG_0001.jpg", {"Family"}}, {"IMG_0002.jpg", {"Zeppelin", "Travel"}}, {"IMG_0003.jpg", {}}};
    for (const auto &[name, keywords] : expected) {
        auto keys = query(std::string("SELECT primaryKey FROM SqPhotoInfo WHERE archiveFilename = '") + name +
                          "' AND primaryKey > 3");
        ASSERT_EQ(keys.size(), 1u) << name;
        EXPECT_EQ(keywordsOf(uint32_t(std::stoul(keys[0]))), keywords) << name;
        EXPECT_EQ(original(name), sources[name]) << name;
        // The other library's file stays where it was, as it was.
        EXPECT_EQ(import_test::readAll(otherRoot + "/2007/Roll 1/" + name), sources[name]) << name;
    }
    // Each got a thumbnail file of its own.
    EXPECT_EQ(query("SELECT count(*) FROM SqFileInfo WHERE relativePath LIKE 'Data/%/IMG_000%.jpg'").at(0), "3");
}

}  // namespace
