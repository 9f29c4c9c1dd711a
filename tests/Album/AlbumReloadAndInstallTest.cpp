// An album in its library: the photos looked up again when the library asks
// ('dbrp'), a new stored order installed (the parent and the library hear of
// it), stack open state
// announced with the stack's key photo, and the photo at a visible index.
#include "AlbumSampleLibrary.h"
#include "TableAlbum.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRStack.h"
#include "platform/Foundation/NSRunLoop.h"


namespace {

using Keys = std::vector<Key>;

// Records the 'alch' fields and the 'done' count of one album's sender.
struct AlbumListener {
    explicit AlbumListener(Album *album) : album(album) {
        MessageReceiverInit(&receiver, handle, this);
        MessageSenderAddReceiver(album->messageSender(), &receiver);
    }
    ~AlbumListener() { MessageReceiverDispose(&receiver); }
    static void handle(uint32_t code, SupportWord, SupportWord data2, SupportWord data3, void *self) {
        auto *l = static_cast<AlbumListener *>(self);
        if (code == kMsgDone) ++l->done;
        if (code != kMsgAlbumChanged) return;
        l->fields |= *reinterpret_cast<const uint64_t *>(data2);
        if (auto *photos = reinterpret_cast<const std::vector<Key> *>(data3))
            l->photos.insert(l->photos.end(), photos->begin(), photos->end());
    }
    Album *album;
    MessageReceiver receiver{};
    uint64_t fields = 0;
    int done = 0;
    std::vector<Key> photos;
};

class AlbumReloadAndInstallTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(8);
        ASSERT_GE(photos.size(), 6u);
    }
    void TearDown() override {
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
    }
    template <class Kind = Album>
    Ref<Kind> album(const char *name, const Keys &held = {}, Album *parent = nullptr) {
        auto a = makeRef<Kind>();
        db->beginWriteTransaction();
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName(ns(name));
        if (parent) parent->addChild(a);
        a->addWithArray(held);
        db->endTransaction();
        made.push_back(a);
        return a;
    }
    // Runs the main run loop until the condition holds (false after ten seconds).
    static bool runUntil(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 10); }
    std::vector<Ref<Album>> made;
};

// Keys without a photo in the library go (the folder above loses them);
// children in the same library follow.
TEST_F(AlbumReloadAndInstallTest, TheLibrarysReloadDropsKeysWithoutPhotos) {
    auto folder = album<FolderAlbum>("Trips");
    auto paris = album("Paris", {}, folder.get()), rome = album("Rome", {}, paris.get());
    const Key missing = 99991, alsoMissing = 99992;
    db->beginWriteTransaction();
    // Keys taken as they are (an older library's list), counted by the folder.
    paris->addPhotoKeys({photos[0], missing, photos[1]});
    rome->addPhotoKeys({alsoMissing, photos[2]});
    db->endTransaction();
    ASSERT_EQ(paris->photoKeys(), (Keys{photos[0], missing, photos[1]}));
    db->beginWriteTransaction();
    MessageSenderSend(db->messageSender(), kMsgReservedDbrp, 0, 0, 0);
    db->endTransaction();
    EXPECT_EQ(paris->photoKeys(), (Keys{photos[0], photos[1]}));
    EXPECT_EQ(rome->photoKeys(), (Keys{photos[2]}));
    Keys inFolder = folder->photoKeys();
    EXPECT_EQ(std::count(inFolder.begin(), inFolder.end(), missing), 0);
    EXPECT_EQ(std::count(inFolder.begin(), inFolder.end(), alsoMissing), 0);
    EXPECT_EQ(std::count(inFolder.begin(), inFolder.end(), photos[0]), 1);
    // Nothing missing: nothing changes.
    db->beginWriteTransaction();
    paris->_reloadPhotos();
    db->endTransaction();
    EXPECT_EQ(paris->photoKeys(), (Keys{photos[0], photos[1]}));
}

// A new stored order: the same list changes nothing; new photos reach the
// parent folder, and the library announces the album refiltered (0x4000 and 'done').
TEST_F(AlbumReloadAndInstallTest, InstallingANewOrderTellsTheParentAndTheLibrary) {
    auto folder = album<FolderAlbum>("Trips");
    auto paris = album("Paris", {photos[0], photos[1], photos[2]}, folder.get());
    AlbumListener listener(paris.get());
    db->beginWriteTransaction();
    paris->movePhotos({photos[2]}, photos[0]);  // photos[2] before photos[0]
    db->endTransaction();
    EXPECT_EQ(paris->photoKeys(), (Keys{photos[2], photos[0], photos[1]}));
    EXPECT_TRUE(runUntil([&] { return (listener.fields & kAlbumChangedPhotoList) && listener.done > 0; }));
    // Moving a photo from outside adds it: the folder holds it too.
    db->beginWriteTransaction();
    paris->movePhotos({photos[4]}, 0);
    db->endTransaction();
    Keys inFolder = folder->photoKeys();
    EXPECT_EQ(std::count(inFolder.begin(), inFolder.end(), photos[4]), 1);
}

TEST_F(AlbumReloadAndInstallTest, StackOpenStateIsAnnouncedWithTheKeyPhoto) {
    db->beginWriteTransaction();
    KRPhotoList *members = db->photosForKeys({photos[3], photos[4]});
    KRStack *stack = db->createStackFromListOfPhotos(members, true);
    KRPhotoListDelete(members);
    db->endTransaction();
    ASSERT_TRUE(stack);
    ASSERT_TRUE(stack->keyPhoto());
    auto a = album("Stacks", {photos[3], photos[4]});
    AlbumListener listener(a.get());
    db->beginWriteTransaction();
    a->setStackOpen(true, stack->key());
    db->endTransaction();
    EXPECT_TRUE(listener.fields & kAlbumChangedStackOpen);
    EXPECT_EQ(listener.photos, (Keys{stack->keyPhoto()->key()}));
}

}  // namespace

TEST(AlbumVisibleIndexTest, PhotoAtAVisibleIndexAndTheOwnStackState) {
    AlbumTestPinEnvironment();
    auto album = makeRef<TableAlbum>();
    album->row(1);
    album->row(2).userHidden = true;
    album->row(3);
    album->setStoredKeys({1, 2, 3});
    EXPECT_EQ(album->visiblePhotoAtIndex(0), 1u);
    EXPECT_EQ(album->visiblePhotoAtIndex(1), 3u);  // the hidden photo is passed over
    EXPECT_EQ(album->visiblePhotoAtIndex(1, 1), 2u);
    EXPECT_EQ(album->visiblePhotoAtIndex(2), 0u);
    EXPECT_EQ(album->visiblePhotoAtIndex(-1), 0u);
    // Open stacks copied for the album's own photos, each stack once.
    auto other = makeRef<TableAlbum>();
    other->setStackOpen(true, 7);
    album->row(1).stackKey = 7;
    album->row(3).stackKey = 8;
    album->setStackOpen(true, 8);
    album->copyStackOpenStateFromAlbum(*other);
    EXPECT_TRUE(album->isStackOpenForKey(7));
    EXPECT_FALSE(album->isStackOpenForKey(8));
}
