#include "ThumbnailLibraryFixture.h"
#include "images/ImageServices.h"
#include "images/KROnscreenImageMgr.h"
#include "model/AlbumInterface.h"
#include "platform/Foundation/NSRunLoop.h"

#include <set>

namespace {

struct Delegate : KROnscreenImageDelegate {
    void loadedImage(KRFileImage *image, KRPhotoInfo *) override { loaded += image->isAvailable(); }
    int loaded = 0;
};

TEST(KROnscreenImageMgrThreadTest, RecordsBySizeLoadAndRelease) {
    KRInstallImageServices();
    kr_test::ThumbnailLibrary library(std::vector<kr_test::Kind>(2, kr_test::Kind::Large));
    for (int i = 0; i < 2; ++i) {
        auto *thumbnail = dynamic_cast<KRFileImage *>(library.photo(i)->image(kKRImageThumbnail));
        library.photo(i)->storeImage(kKRImageCurrent, new KRFileImage(thumbnail->fileInfo()));
    }
    Delegate delegate;
    {
        auto manager = makeRef<KROnscreenImageMgr>();
        manager->setDelegate(&delegate);
        KRPhotoInfo *photo = library.photo(0);
        EXPECT_FALSE(manager->loadedImageOrStartLoadForPhoto(photo, 0, {100, 75}, false, false, false));
        manager->preloadPhoto(photo, {200, 150}, 1, false, false, false);
        manager->preloadPhoto(library.photo(1), {100, 75}, 1, false, false, false);
        EXPECT_EQ(manager->numberOfImagesInCache(), 3u);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return delegate.loaded == 3; }, 20.0, NSDefaultRunLoopMode));
        KRFileImage *image = manager->loadedImageOrStartLoadForPhoto(photo, 0, {100, 75}, false, false, false);
        ASSERT_TRUE(image);
        EXPECT_EQ(manager->photoArray().front().photo, photo);  // moved to the front
        EXPECT_EQ(manager->photoArray().front().size.width, 100);
        manager->releaseLoadedImageForInfo(photo, {100, 75});
        EXPECT_FALSE(manager->hasLoadedImageForPhoto(photo, {100, 75}));
        EXPECT_TRUE(manager->loadedImageForPhoto(photo, {200, 150}));  // the other size stays
        manager->synchCache();  // the delegate needs nothing more
        EXPECT_EQ(manager->numberOfImagesInCache(), 0u);
    }
    KRImageServices::setShared(nullptr);
}

// An album of the test: the photos it holds and its own message sender.
class ShownAlbum : public AlbumInterface {
public:
    ShownAlbum() { MessageSenderInit(&sender); }
    ~ShownAlbum() override { MessageSenderDispose(&sender); }
    bool containsPhoto(KRPhotoInfo *photo) const override { return photos.count(photo) > 0; }
    void send(uint32_t message, uint64_t mask, AlbumInterface *about = nullptr) {
        MessageSenderSend(&sender, message, SupportWord(about ? about : this), SupportWord(&mask), 0);
    }
    std::set<KRPhotoInfo *> photos;
    MessageSender sender{};
};

struct AlbumHost : KROnscreenAlbumHost {
    MessageSender *messageSenderOf(AlbumInterface *album) override {
        auto *shown = dynamic_cast<ShownAlbum *>(album);
        return shown ? &shown->sender : nullptr;
    }
    AlbumInterface *trashAlbumOf(AlbumInterface *) override { return trash; }
    bool isImportAlbum(AlbumInterface *) override { return import; }
    AlbumInterface *trash = nullptr;
    bool import = false;
};

struct ShowingDelegate : Delegate {
    AlbumInterface *currentAlbum() override { return album; }
    bool stillNeed(KRPhotoInfo *photo, NSSize) override { return !unneeded.count(photo); }
    void infoDeleted(KRPhotoInfo *photo) override { deleted.push_back(photo); }
    void infoChanged(KRPhotoInfo *photo) override { changed.push_back(photo); }
    void infoReverted(KRPhotoInfo *photo) override { reverted.push_back(photo); }
    void imageRotated(KRFileImage *, KRPhotoInfo *photo) override { rotated.push_back(photo); }
    AlbumInterface *album = nullptr;
    std::set<KRPhotoInfo *> unneeded;
    std::vector<KRPhotoInfo *> deleted, changed, reverted, rotated;
};

struct SendingStore : kr_test::FakeStore {
    SendingStore() { MessageSenderInit(&sender); }
    ~SendingStore() override { MessageSenderDispose(&sender); }
    MessageSender *messageSender() override { return &sender; }
    void send(uint32_t message, KRPhotoInfo *photo, uint64_t mask) {
        MessageSenderSend(&sender, message, SupportWord(photo), SupportWord(&mask), 0);
    }
    MessageSender sender{};
};

// Three photos loaded at one size, shown in an album, the manager listening.
class OnscreenReceiversTest : public ::testing::Test {
protected:
    void SetUp() override {
        KRInstallImageServices();
        KROnscreenAlbumHost::setShared(&mHost);
        mLibrary = std::make_unique<kr_test::ThumbnailLibrary>(std::vector<kr_test::Kind>(3, kr_test::Kind::Large));
        for (int i = 0; i < 3; ++i) {
            KRPhotoInfo *photo = mLibrary->photo(i);
            auto *thumbnail = dynamic_cast<KRFileImage *>(photo->image(kKRImageThumbnail));
            photo->storeImage(kKRImageCurrent, new KRFileImage(thumbnail->fileInfo()));
            mAlbum->photos.insert(photo);
        }
        mDelegate.album = mAlbum.get();
        mManager = makeRef<KROnscreenImageMgr>();
        mManager->setDelegate(&mDelegate);
        for (int i = 0; i < 3; ++i) mManager->preloadPhoto(photo(i), kSize, 0, false, false, false);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return mDelegate.loaded == 3; }, 20.0, NSDefaultRunLoopMode));
        mManager->createReceivers();
        mManager->linkReceivers(mAlbum.get(), mStore.get());
    }
    void TearDown() override {
        mManager = nullptr;
        mLibrary.reset();
        KROnscreenAlbumHost::setShared(nullptr);
        KRImageServices::setShared(nullptr);
    }
    KRPhotoInfo *photo(int i) { return mLibrary->photo(i); }
    bool held(int i) { return mManager->hasLoadedImageForPhoto(photo(i), kSize); }

    static constexpr NSSize kSize{100, 75};
    AlbumHost mHost;
    std::unique_ptr<kr_test::ThumbnailLibrary> mLibrary;
    Ref<ShownAlbum> mAlbum = makeRef<ShownAlbum>(), mTrash = makeRef<ShownAlbum>();
    Ref<SendingStore> mStore = makeRef<SendingStore>();
    ShowingDelegate mDelegate;
    Ref<KROnscreenImageMgr> mManager;
};

TEST_F(OnscreenReceiversTest, PhotosThatLeaveTheShownAlbumAreReportedAndDropped) {
    mAlbum->photos.erase(photo(1));
    auto other = makeRef<ShownAlbum>();
    mAlbum->send(kMsgAlbumChanged, 0x4000, other.get());  // another album's change
    EXPECT_TRUE(mDelegate.deleted.empty());
    mAlbum->send(kMsgAlbumChanged, 0x4000);
    EXPECT_EQ(mDelegate.deleted, std::vector<KRPhotoInfo *>{photo(1)});
    EXPECT_FALSE(held(1));
    EXPECT_TRUE(held(0) && held(2));

    // An import album reports nothing, but the cache is still brought in line.
    mHost.import = true;
    mAlbum->photos.erase(photo(2));
    mDelegate.unneeded.insert(photo(0));
    mAlbum->send(kMsgAlbumChanged, 0x4000);
    EXPECT_EQ(mDelegate.deleted.size(), 1u);
    EXPECT_FALSE(held(0));
    EXPECT_TRUE(held(2));

    mManager->disableReceivers();  // a hidden view hears nothing
    mHost.import = false;
    mAlbum->send(kMsgAlbumChanged, 0x4000);
    EXPECT_TRUE(held(2));
}

TEST_F(OnscreenReceiversTest, ADeletionIsReportedWhenTheBatchEnds) {
    mHost.trash = mTrash.get();
    photo(0)->setVisible(false, false);
    mAlbum->photos.erase(photo(1));
    mAlbum->send(kMsgAlbumChanged, 0x1000, mTrash.get());  // photos went to the trash
    EXPECT_TRUE(mManager->isProcessingDelete());
    EXPECT_TRUE(mDelegate.deleted.empty());
    mAlbum->send(kMsgDone, 0);
    EXPECT_FALSE(mManager->isProcessingDelete());
    EXPECT_EQ(std::set<KRPhotoInfo *>(mDelegate.deleted.begin(), mDelegate.deleted.end()),
              (std::set<KRPhotoInfo *>{photo(0), photo(1)}));
    EXPECT_TRUE(held(0));  // hidden but still in the album: reported, kept
    EXPECT_FALSE(held(1));

    // The library's visibility change and its 'done' do the same.
    mDelegate.deleted.clear();
    mStore->send(kMsgPhotosChanged, photo(2), 0x20);
    EXPECT_TRUE(mManager->isProcessingDelete());
    mStore->send(kMsgDone, nullptr, 0);
    EXPECT_EQ(mDelegate.deleted, std::vector<KRPhotoInfo *>{photo(0)});
    EXPECT_FALSE(mManager->isProcessingDelete());
}

TEST_F(OnscreenReceiversTest, APhotosChangeMaskChoosesOneReaction) {
    struct Case {
        uint64_t mask;
        int rotated, reverted, changed;
        bool deleting;
    } cases[] = {
        {0x2400000, 1, 0, 0, false},                // rotated
        {0x82400000ull, 0, 1, 0, false},            // a revert wins over the rotation
        {0x400020, 0, 0, 0, true},                  // visibility before the image
        {0x10000000, 0, 0, 0, false},               // nothing
        {0x10400000, 0, 1, 0, false},               // reverted through the edit flag
        {0x400000, 0, 0, 1, false},                 // the image changed
        {0x100000000ull | 0x400000, 0, 0, 1, false},  // the high word is not read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        mDelegate.rotated.clear(), mDelegate.reverted.clear(), mDelegate.changed.clear();
        mStore->send(kMsgPhotosChanged, photo(2), c.mask);
        EXPECT_EQ(mManager->isProcessingDelete(), c.deleting);
        mManager->setIsProcessingDelete(false);
        mStore->send(kMsgDone, nullptr, 0);
        EXPECT_EQ(int(mDelegate.rotated.size()), c.rotated);
        EXPECT_EQ(int(mDelegate.reverted.size()), c.reverted);
        EXPECT_EQ(int(mDelegate.changed.size()), c.changed);
        if (c.reverted) {  // loaded again
            ASSERT_TRUE(NSRunLoop::runUntil([&] { return mManager->loadedImageForPhoto(photo(2), kSize); }, 20.0,
                                            NSDefaultRunLoopMode));
        }
    }
}

}  // namespace
