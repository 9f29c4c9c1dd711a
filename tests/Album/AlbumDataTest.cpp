// The dictionaries that describe dragged albums: one per album, and one
// master list holding each photo once.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

namespace {

class AlbumDataTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(5);
        ASSERT_GE(photos.size(), 4u);
    }
    void TearDown() override {
        albums.clear();
        AlbumSampleLibraryTest::TearDown();
    }

    Album *makeAlbum(Key key, const char *name, std::vector<size_t> indexes) {
        db->beginWriteTransaction();
        auto album = Album::initWithDB(db, key, false);
        album->setName(ns(name));
        album->setSortOrder(0);
        for (size_t i : indexes) album->addPhoto(photos[i], false);
        db->endTransaction();
        albums.push_back(album);
        return album.get();
    }

    std::vector<std::string> keyTexts(const std::vector<size_t> &indexes) const {
        std::vector<std::string> out;
        for (size_t i : indexes) out.push_back(std::to_string(photos[i]));
        return out;
    }

    std::vector<Ref<Album>> albums;
};

std::vector<std::string> texts(const id &array) {
    std::vector<std::string> out;
    if (auto a = kr_cast<NSArray>(array))
        for (const id &v : *a) out.push_back(kr_cast<NSString>(v) ? kr_cast<NSString>(v)->UTF8String() : "<?>");
    return out;
}

}  // namespace

TEST_F(AlbumDataTest, AlbumEntriesAndOneMasterListEntryPerPhoto) {
    Album *first = makeAlbum(777001, "Beach", {0, 1, 2});
    Album *second = makeAlbum(777002, "Hills", {3, 1});
    auto base = NSMutableDictionary::dictionary();
    auto d1 = NSMutableDictionary::dictionary(), d2 = NSMutableDictionary::dictionary();
    mgr->addAlbumData(first, d1, base);
    mgr->addAlbumData(second, d2, base);

    EXPECT_EQ(kr_cast<NSNumber>(d1->objectForKey("AlbumId"_ns))->unsignedIntValue(), 777001u);
    EXPECT_EQ(std::string(kr_cast<NSString>(d1->objectForKey("AlbumName"_ns))->UTF8String()), "Beach");
    EXPECT_FALSE(d1->objectForKey("Master"_ns));
    EXPECT_EQ(kr_cast<NSNumber>(d1->objectForKey("PhotoCount"_ns))->intValue(), 3);
    EXPECT_EQ(texts(d1->objectForKey("KeyList"_ns)), keyTexts({0, 1, 2}));
    EXPECT_EQ(texts(d2->objectForKey("KeyList"_ns)), keyTexts({3, 1}));
    EXPECT_EQ(std::string(kr_cast<NSString>(d1->objectForKey("RepeatSlideShow"_ns))->UTF8String()), "NO");
    EXPECT_EQ(kr_cast<NSNumber>(d1->objectForKey("SecondsPerSlide"_ns))->intValue(), 3);
    EXPECT_TRUE(d1->objectForKey("PlayMusic"_ns));
    EXPECT_TRUE(d1->objectForKey("TransitionDirection"_ns));
    EXPECT_TRUE(d1->objectForKey("TransitionSpeed"_ns));
    EXPECT_FALSE(d1->objectForKey("SongPath"_ns));
    EXPECT_FALSE(d1->objectForKey("TransitionName"_ns));

    // The shared photo is listed once; each entry carries its two dates.
    auto master = kr_cast<NSDictionary>(base->objectForKey("Master Image List"_ns));
    ASSERT_TRUE(master);
    EXPECT_EQ(master->count(), 4u);
    db->beginTransaction();
    KRPhotoInfo *photo = db->photoForKey(photos[1]);
    auto entry = kr_cast<NSDictionary>(master->objectForKey(ns(std::to_string(photos[1]).c_str())));
    ASSERT_TRUE(entry);
    EXPECT_DOUBLE_EQ(kr_cast<NSDate>(entry->objectForKey("Date"_ns))->timeIntervalSinceReferenceDate(),
                     photo->archiveDate());
    EXPECT_DOUBLE_EQ(kr_cast<NSDate>(entry->objectForKey("ModificationDate"_ns))->timeIntervalSinceReferenceDate(),
                     photo->modificationDate());
    db->endTransaction();
}

TEST_F(AlbumDataTest, ShortSongPathGivesThePlaylistAndNoBaseNoMasterList) {
    Album *album = makeAlbum(777003, "Music", {0});
    db->beginWriteTransaction();
    album->setAttribute("XylaraSongPathsAttr"_ns, NSArray::arrayWithObject(ns("x")));
    album->setAttribute("XylaraHasPlaylist"_ns, NSNumber::numberWithBool(true));
    album->setAttribute("XylaraPlaylistNameAttr"_ns, ns("Evening"));
    db->endTransaction();
    auto d = NSMutableDictionary::dictionary();
    mgr->addAlbumData(album, d, nullptr);
    EXPECT_FALSE(d->objectForKey("SongPath"_ns));
    EXPECT_EQ(std::string(kr_cast<NSString>(d->objectForKey("PlaylistName"_ns))->UTF8String()), "Evening");

    db->beginWriteTransaction();
    album->setAttribute("XylaraSongPathsAttr"_ns, NSArray::arrayWithObject(ns("/m/song.mp3")));
    db->endTransaction();
    auto withSong = NSMutableDictionary::dictionary(), base = NSMutableDictionary::dictionary();
    mgr->addAlbumData(album, withSong, base);
    EXPECT_EQ(std::string(kr_cast<NSString>(withSong->objectForKey("SongPath"_ns))->UTF8String()), "/m/song.mp3");
    EXPECT_FALSE(withSong->objectForKey("PlaylistName"_ns));
    EXPECT_EQ(kr_cast<NSDictionary>(base->objectForKey("Master Image List"_ns))->count(), 1u);
    EXPECT_FALSE(db->isInWriteTransaction());
}
