// Albums over a real library: the visibility rules read the photos, sorting
// reads their captions, and the album's join rows follow its manual order.
#include "AlbumTestSupport.h"
#include "TableAlbum.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqRecordOps.h"
#include "model/KRPhotoInfo.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

namespace {

using Keys = std::vector<Key>;

class AlbumLibraryOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        AlbumTestPinEnvironment();
        AlbumMgr::installStoreFactories();
        oldlib::OldLibrary lib = oldlib::sampleLibrary(6);
        ASSERT_TRUE(oldlib::writeImages(root.path, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(root.path, lib));
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
        db = doc->db();
        ASSERT_TRUE(db);
        db->beginTransaction();
        Ref<KeyMgr> all = db->allKeys();
        photos = all->keys();
        db->endTransaction();
        std::sort(photos.begin(), photos.end());
        ASSERT_GE(photos.size(), 4u);
    }
    void TearDown() override {
        album = nullptr;
        if (doc) doc->close();
    }

    // A persistent album of the library holding the first four photos.
    void makeAlbum() {
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 777777, true);
        album->setSortOrder(0);
        album->addToSqDB(db->sqDB());
        for (int i = 0; i < 4; ++i) album->addPhoto(photos[size_t(i)], false);
        db->endTransaction();
    }

    Keys joinOrder() {
        KeyList keys;
        SqAlbumPhotoKeys(album->sqAlbum(), keys, true);
        return Keys(keys.begin(), keys.end());
    }

    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    Keys photos;
    Ref<Album> album;
};

}  // namespace

TEST_F(AlbumLibraryOrderTest, JoinRowsFollowMovesAndACommittedSort) {
    makeAlbum();
    const Key a = photos[0], b = photos[1], c = photos[2], d = photos[3];
    ASSERT_EQ(joinOrder(), (Keys{a, b, c, d}));
    db->beginWriteTransaction();
    album->movePhotoFromIndex(0, 2);
    db->endTransaction();
    EXPECT_EQ(album->photoKeys(), (Keys{b, c, a, d}));
    EXPECT_EQ(joinOrder(), (Keys{b, c, a, d}));

    // Titles D..A: a title sort reverses the keys; committing it rewrites the rows.
    db->beginWriteTransaction();
    const char *titles[] = {"Delta", "charlie", "Bravo", "alpha"};
    for (int i = 0; i < 4; ++i) db->photoForKey(photos[size_t(i)])->setCaption(ns(titles[i]), true, true);
    album->sortBy(4, 0, 0, false);
    EXPECT_EQ(album->sortedPhotoKeys(), (Keys{d, c, b, a}));
    EXPECT_EQ(joinOrder(), (Keys{b, c, a, d}));
    album->sortBy(0, 0, 0, true);
    db->endTransaction();
    EXPECT_EQ(joinOrder(), (Keys{d, c, b, a}));
}

TEST_F(AlbumLibraryOrderTest, UserHiddenPhotosAndChangesGatheredUntilTheTransactionEnds) {
    makeAlbum();
    const Key a = photos[0], b = photos[1], c = photos[2], d = photos[3];
    struct Heard {
        uint64_t fields = 0;
        int alch = 0, done = 0;
    } heard;
    MessageReceiver listener{};
    MessageReceiverInit(
        &listener,
        [](uint32_t code, SupportWord, SupportWord data2, SupportWord, void *h) {
            auto *heard = static_cast<Heard *>(h);
            if (code == kMsgDone) ++heard->done;
            if (code != kMsgAlbumChanged) return;
            ++heard->alch;
            heard->fields |= *reinterpret_cast<const uint64_t *>(data2);
        },
        &heard);
    MessageSenderAddReceiver(album->messageSender(), &listener);

    db->beginWriteTransaction();
    db->photoForKey(b)->setUserHidden(true, true);
    EXPECT_TRUE(album->removePhoto(d));
    EXPECT_EQ(heard.alch, 0);
    db->endTransaction();
    EXPECT_EQ(heard.alch, 1);
    EXPECT_EQ(heard.done, 1);
    EXPECT_EQ(heard.fields & kAlbumChangedPhotoRemoved, uint64_t(kAlbumChangedPhotoRemoved));
    EXPECT_EQ(joinOrder(), (Keys{a, b, c}));

    db->beginTransaction();
    EXPECT_EQ(album->visiblePhotoKeys(2), (Keys{a, c}));
    EXPECT_EQ(album->visiblePhotoKeys(1), (Keys{a, b, c}));
    EXPECT_EQ(album->hiddenOrDeletedPhotoKeys(), (Keys{b}));
    db->endTransaction();
    MessageReceiverDispose(&listener);
}

TEST_F(AlbumLibraryOrderTest, DroppingAlbumsOntoAnAlbumMakesAFolderInItsPlace) {
    auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(mgr);
    auto make = [&](Key key) {
        db->beginWriteTransaction();
        Ref<Album> album = Album::initWithDB(db, key, true);
        album->setName(NSString::stringWithFormat("Mine %u", key));
        mgr->addAlbum(album, nullptr);
        db->endTransaction();
        return album;
    };
    Ref<Album> a = make(880001), b = make(880002), c = make(880003), d = make(880004);
    auto position = [&](Album *album) {
        const auto &list = mgr->albumList();
        auto it = std::find_if(list.begin(), list.end(), [&](const Ref<Album> &x) { return x.get() == album; });
        return it == list.end() ? -1 : int(it - list.begin());
    };
    const int placeOfA = position(a.get());

    Album *folder = a->acceptAlbumDrop({b, c});
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isKindOfClass(FolderAlbum::classObject()));
    EXPECT_TRUE(folder->name()->hasSuffix(" 2"_ns)) << folder->name()->UTF8String();
    EXPECT_EQ(position(folder), placeOfA);
    EXPECT_EQ(position(a.get()), -1);
    EXPECT_EQ(position(b.get()), -1);
    ASSERT_EQ(folder->children().size(), 3u);
    EXPECT_EQ(folder->children()[0], a);
    EXPECT_EQ(a->parent(), folder);
    EXPECT_EQ(c->parent(), folder);

    // A folder takes the drop itself; an album never goes below itself.
    EXPECT_EQ(folder->acceptAlbumDrop({d}), folder);
    EXPECT_EQ(d->parent(), folder);
    Ref<Album> keepFolder(folder);
    Album *inner = a->acceptAlbumDrop({keepFolder});
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->parent(), folder);
    EXPECT_EQ(keepFolder->parent(), nullptr);

    // The library album sends dropped albums to the end of the top level.
    Album *library = mgr->archiveAlbum();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->acceptAlbumDrop({c}), library);
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_EQ(position(c.get()), int(mgr->albumList().size()) - 1);
}

TEST_F(AlbumLibraryOrderTest, PhotosFoundByNameTitleAndUID) {
    makeAlbum();
    const Key a = photos[0], e = photos[4 % photos.size()];
    db->beginWriteTransaction();
    KRPhotoInfo *photo = db->photoForKey(a);
    std::string file = photo->originalFilename()->UTF8String();
    std::string uid = photo->uid()->UTF8String();
    photo->setCaption("Harbour"_ns, true, true);
    db->endTransaction();
    ASSERT_NE(file.find('.'), std::string::npos);
    std::string base = file.substr(0, file.rfind('.'));
    std::transform(base.begin(), base.end(), base.begin(), ::toupper);
    std::transform(uid.begin(), uid.end(), uid.begin(), ::tolower);

    Keys byName = album->findPhotosWithFilename(ns(base.c_str()));
    EXPECT_NE(std::find(byName.begin(), byName.end(), a), byName.end());
    Keys byWhole = album->findPhotosWithFilenameAndExtension(ns(file.c_str()));
    EXPECT_NE(std::find(byWhole.begin(), byWhole.end(), a), byWhole.end());
    EXPECT_TRUE(album->findPhotosWithFilenameAndExtension(ns(base.c_str())).empty());
    EXPECT_TRUE(album->findPhotosWithFilename(nullptr).empty());
    EXPECT_EQ(album->photoWithTitle("Harbour"_ns), a);
    EXPECT_EQ(album->photoWithTitle("harbour"_ns), 0u);
    EXPECT_EQ(album->photoWithUID(ns(uid.c_str())), a);
    if (e != a) {
        db->beginTransaction();
        Ref<NSString> outside = db->photoForKey(e)->uid();
        db->endTransaction();
        EXPECT_EQ(album->photoWithUID(outside), 0u);  // not in the album
    }
}

TEST_F(AlbumLibraryOrderTest, AlbumsHearTheirLibrary) {
    makeAlbum();
    const Key a = photos[0], b = photos[1], c = photos[2], d = photos[3];
    db->beginWriteTransaction();
    album->sortBy(6, 0, 0, false);
    EXPECT_TRUE(album->isSorted());
    KRPhotoInfo *photo = db->photoForKey(b);
    uint64_t caption = 0x80, rating = 0x400;
    MessageSenderSend(db->messageSender(), kMsgPhotosChanged, SupportWord(photo), SupportWord(&caption), 0);
    EXPECT_TRUE(album->isSorted());
    MessageSenderSend(db->messageSender(), kMsgPhotosChanged, SupportWord(photo), SupportWord(&rating), 0);
    EXPECT_FALSE(album->isSorted());
    MessageSenderSend(db->messageSender(), kMsgPhotosRemoved, SupportWord(photo), SupportWord(db), 0);
    db->endTransaction();
    EXPECT_EQ(album->photoKeys(), (Keys{a, c, d}));
    EXPECT_EQ(joinOrder(), (Keys{a, c, d}));
}
