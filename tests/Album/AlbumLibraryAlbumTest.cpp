// The library album as the manager sets it up: rebuilt from the store when
// asked to, and, once per library, the photos standing for the events of the
// older format opened or closed after their event albums.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumKinds.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSValue.h"

#include <set>

namespace {

class AlbumLibraryAlbumTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { openLibrary(12); }

    // The photos of the converted library that belong to an event, read with SQLite.
    std::set<Key> eventPhotosOnDisk() {
        std::set<Key> keys;
        for (const std::string &k :
             albumQuery(root.file("KestroMain.db"), "SELECT primaryKey FROM SqPhotoInfo WHERE event != 0"))
            keys.insert(Key(std::stoul(k)));
        return keys;
    }

    // A roll album of the older format with its standing photo made.
    Ref<RollAlbum> roll(Key key, uint32_t rollID, const char *collapsed) {
        auto album = RollAlbum::initWithDB(db, key, false, rollID);
        if (collapsed) album->setAttribute("Collapsed"_ns, NSString::stringWithUTF8String(collapsed));
        EXPECT_TRUE(album->photoInfo());
        return album;
    }
};

}  // namespace

TEST_F(AlbumLibraryAlbumTest, ARebuiltLibraryAlbumHoldsEveryEventPhotoSortedByDate) {
    const std::set<Key> expected = eventPhotosOnDisk();
    ASSERT_FALSE(expected.empty());
    db->beginWriteTransaction();
    roll(600, 4, nullptr);  // a photo standing for an event belongs to none
    db->endTransaction();
    auto rebuilding = AlbumMgr::initWithDocument(doc.get(), true, false, true);
    auto *library = dynamic_cast<ArchiveAlbum *>(rebuilding->archiveAlbum());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->key(), Key(kLibraryAlbumKey));
    db->beginTransaction();
    ASSERT_TRUE(library->keys());
    const std::vector<Key> stored = library->keys()->keys();
    EXPECT_EQ(std::set<Key>(stored.begin(), stored.end()), expected);
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(library->isSorted());
    EXPECT_EQ(library->sortOrder(), 1);
    EXPECT_EQ(library->sortDirection(), 0);
    EXPECT_EQ(library->sortHonorRolls(), 1);
    EXPECT_TRUE(library->isPersistent());
    db->endTransaction();
}

// Open is the opposite of collapsed; a missing attribute counts as not
// collapsed; the fix is made once and remembered in the album.
TEST_F(AlbumLibraryAlbumTest, EventPhotosOpenAsTheirRollAlbumsAreNotCollapsedOnce) {
    auto fresh = AlbumMgr::initWithDocument(doc.get(), true, false, false);
    auto library = makeRef<ArchiveAlbum>();
    struct Case {
        Key key;
        const char *collapsed;
        bool open;
    };
    const std::vector<Case> cases = {{600, "YES", false}, {601, "NO", true}, {602, nullptr, true}};
    db->beginWriteTransaction();
    library->setKey(kLibraryAlbumKey);
    library->setDB(db);
    for (const Case &c : cases) {
        library->addChild(roll(c.key, c.key - 590, c.collapsed));
        db->photoForKey(c.key)->setIsOpen(!c.open, false);
    }
    fresh->addAlbum(library, nullptr);
    db->endTransaction();
    ASSERT_EQ(fresh->archiveAlbum(), library.get());
    db->beginWriteTransaction();
    for (const Case &c : cases) EXPECT_EQ(db->photoForKey(c.key)->isOpen(), c.open) << c.key;
    auto fixed = kr_cast<NSNumber>(library->attribute("AFixedRolls"_ns));
    ASSERT_TRUE(fixed);
    EXPECT_TRUE(fixed->boolValue());
    // Read again by another manager: the states the user set since stay.
    db->photoForKey(600)->setIsOpen(true, false);
    db->endTransaction();
    auto again = AlbumMgr::initWithDocument(doc.get(), true, false, false);
    db->beginWriteTransaction();
    again->addAlbum(library, nullptr);
    db->endTransaction();
    ASSERT_EQ(again->archiveAlbum(), library.get());
    db->beginTransaction();
    EXPECT_TRUE(db->photoForKey(600)->isOpen());
    db->endTransaction();
}
