#include "GatedDecodes.h"
#include "ThumbnailLibraryFixture.h"
#include "images/ImageServices.h"
#include "images/KROnscreenImageMgr.h"
#include "model/AlbumInterface.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <functional>
#include <optional>
#include <set>

namespace {

struct Delegate : KRImageMgrDelegate {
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
        manager->preloadPhoto(library.photo(0), {100, 75}, 0, false, false, false);
        EXPECT_EQ(manager->numberOfImagesInCache(), 0u);  // no loader yet: nothing starts
        manager->initializeBackgroundImageLoader();
        KRBackgroundImageLoader *loader = manager->loader();
        ASSERT_TRUE(loader);
        manager->initializeBackgroundImageLoader();
        EXPECT_EQ(manager->loader(), loader);  // made once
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
    std::optional<bool> shouldLoadRAW(KRPhotoInfo *) override { return loadRAW; }
    AlbumInterface *album = nullptr;
    std::optional<bool> loadRAW;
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
        mManager->initializeBackgroundImageLoader();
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

TEST_F(OnscreenReceiversTest, AReversionReloadsAsTheDelegateSaysOrAsTheRecordWasLoaded) {
    const std::optional<bool> answers[] = {true, std::nullopt, false};
    const bool loadedRAW[] = {true, true, false};  // no answer keeps the record's choice
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        mDelegate.loadRAW = answers[i];
        mStore->send(kMsgPhotosChanged, photo(1), 0x80000000ull);
        mStore->send(kMsgDone, nullptr, 0);
        EXPECT_EQ(mDelegate.reverted.size(), i + 1);
        const int32_t index = mManager->indexOfRecordWithInfo(photo(1), kSize);
        ASSERT_EQ(index, 0);  // made again, in front
        EXPECT_EQ(mManager->photoArray()[0].loadedRAW, loadedRAW[i]);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return mManager->loadedImageForPhoto(photo(1), kSize); }, 20.0,
                                        NSDefaultRunLoopMode));
    }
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

CGImageRef picture400x300() {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 400, 300, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGContextSetRGBFillColor(context, 0.8, 0.4, 0.2, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 400, 300));
    CGImageRef image = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
    return image;
}

// Full-size images of two photos loaded, shown in a manager of the test.
class OnscreenRecordsThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        KRInstallImageServices();
        mLibrary = std::make_unique<kr_test::ThumbnailLibrary>(std::vector<kr_test::Kind>(2, kr_test::Kind::Large));
        for (int i = 0; i < 2; ++i) {
            auto *thumbnail = dynamic_cast<KRFileImage *>(photo(i)->image(kKRImageThumbnail));
            photo(i)->storeImage(kKRImageCurrent, new KRFileImage(thumbnail->fileInfo()));
        }
    }
    void TearDown() override {
        mManagers.clear();
        mLibrary.reset();
        KRImageServices::setShared(nullptr);
    }
    KRPhotoInfo *photo(int i) { return mLibrary->photo(i); }
    KROnscreenImageMgr *manager(int32_t processors = 0) {
        mManagers.push_back(makeRef<KROnscreenImageMgr>());
        mManagers.back()->initializeBackgroundImageLoader(processors);
        mManagers.back()->setDelegate(&mDelegate);
        return mManagers.back().get();
    }
    bool waitFor(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 20.0, NSDefaultRunLoopMode); }

    std::unique_ptr<kr_test::ThumbnailLibrary> mLibrary;
    std::vector<Ref<KROnscreenImageMgr>> mManagers;
    Delegate mDelegate;
};

TEST_F(OnscreenRecordsThreadTest, RecordsAreFoundByPhotoSizeStateAndImage) {
    KROnscreenImageMgr *m = manager();
    // Photo 1 keeps its RAW source beside an edited image: it can be reverted.
    photo(1)->storeImage(kKRImageSource, new KRFileImage(KRFileInfo(mLibrary->folder().path(), "raw.cr2"_ns, 0)));
    photo(1)->setEditState(1, false);
    auto *image = new KRFileImage(KRFileInfo(mLibrary->folder().path(), "held.jpg"_ns, 0));
    image->retain();  // the test's own reference
    const int32_t references = image->refCount();
    struct Made {
        int photo;
        NSSize size;
        int32_t state;
        bool raw;
    } made[] = {  // created in this order, each in front of the one before
        {0, {100, 75}, 0, false}, {0, {0, 0}, 2, false}, {0, {200, 150}, 2, true},
        {1, {0, 0}, 2, false},    {1, {50, 40}, 2, true}, {1, {60, 45}, 0, false},
    };
    for (const Made &r : made) {
        KROnscreenImageMgr::Record *record = m->createRecordForInfo(photo(r.photo), r.size);
        EXPECT_EQ(record, &m->photoArray().front());
        record->state = r.state, record->loadedRAW = r.raw;
    }
    KROnscreenImageMgr::Record *front = m->createRecordForInfo(photo(0), {30, 20});
    front->image = image, front->state = 2;
    image->retain(), image->lockPixels();
    // The array, front first: 0 photo0 30x20 (image), 1 photo1 60x45 waiting,
    // 2 photo1 50x40 RAW, 3 photo1 full, 4 photo0 200x150 RAW, 5 photo0 full,
    // 6 photo0 100x75 waiting.
    struct Query {
        int photo;
        bool loaded, fullSize, raw;
        int32_t index;
    } queries[] = {
        {0, false, true, true, 0}, {1, false, true, true, 1},  {1, true, true, true, 2},
        {1, true, true, false, 3}, {1, true, false, false, -1}, {1, false, false, false, 1},
        {0, true, false, false, 0},  // photo 0 has no source: its RAW loads count
    };
    for (const Query &q : queries)
        EXPECT_EQ(m->indexOfAnyRecordWithInfo(photo(q.photo), q.loaded, q.fullSize, q.raw), q.index)
            << q.photo << q.loaded << q.fullSize << q.raw;
    EXPECT_EQ(m->indexOfAnyRecordWithInfo(nullptr, false, true), -1);
    EXPECT_EQ(m->indexOfRecordWithInfo(photo(0), {0, 0}), 5);
    EXPECT_EQ(m->indexOfRecordWithInfo(photo(0), {100, 76}), -1);
    EXPECT_EQ(m->indexOfRecordWithImage(image), 0);
    EXPECT_EQ(m->indexOfRecordWithImage(nullptr), -1);
    for (int i : {1, 0}) {  // thumbnails go to the end
        KROnscreenImageMgr::Record *thumb = m->createThumbForInfo(photo(i));
        EXPECT_EQ(thumb, &m->thumbArray().back());
    }
    EXPECT_EQ(m->indexOfThumbWithInfo(photo(0)), 1);
    EXPECT_EQ(m->indexOfThumbWithInfo(photo(1)), 0);
    EXPECT_EQ(m->numberOfImagesInCache(), 7u);

    m->clearAllLoadedPhotosForInfo(photo(0));  // every record of the photo, whatever its state
    EXPECT_EQ(m->numberOfImagesInCache(), 3u);
    EXPECT_EQ(m->indexOfAnyRecordWithInfo(photo(0), false, true), -1);
    EXPECT_EQ(image->refCount(), references);  // the record let go of its image
    m->clearAllLoadedPhotos();
    EXPECT_EQ(m->numberOfImagesInCache(), 0u);
    EXPECT_TRUE(m->thumbArray().empty());
    image->release();
}

TEST_F(OnscreenRecordsThreadTest, AnotherManagersImagesAreTakenOverAndOutliveIt) {
    KROnscreenImageMgr *magnifier = manager();
    magnifier->preloadPhoto(photo(0), {100, 75}, 0, false);
    magnifier->preloadPhoto(photo(1), {0, 0}, 0, false);
    ASSERT_TRUE(waitFor([&] { return magnifier->loadedImageForPhoto(photo(0), {100, 75}) &&
                                     magnifier->loadedImageForPhoto(photo(1), {0, 0}); }));
    KRFileImage *small = magnifier->loadedImageForPhoto(photo(0), {100, 75});
    KRFileImage *full = magnifier->loadedImageForPhoto(photo(1), {0, 0});
    const int32_t smallReferences = small->refCount(), fullReferences = full->refCount();

    KROnscreenImageMgr *editor = manager();
    editor->createRecordForInfo(photo(1), {10, 10});
    editor->installImagesLoadedWithMgr(magnifier);
    ASSERT_EQ(editor->numberOfImagesInCache(), 3u);
    // Each of the other's records went to the front in turn.
    EXPECT_EQ(editor->photoArray()[0].image, small);
    EXPECT_EQ(editor->photoArray()[1].image, full);
    EXPECT_EQ(editor->photoArray()[1].size.width, 0);
    EXPECT_EQ(editor->photoArray()[2].image, nullptr);
    EXPECT_EQ(small->refCount(), smallReferences + 1);
    EXPECT_EQ(full->refCount(), fullReferences + 1);

    testing::internal::CaptureStderr();
    editor->cacheStatus();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("KROnscreenMgr: Cache count 3"), std::string::npos) << log;
    EXPECT_NE(log.find("size 100.000000, 75.000000 image 0x"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;

    mManagers.erase(mManagers.begin());  // the magnifier goes
    EXPECT_EQ(small->refCount(), smallReferences);
    EXPECT_TRUE(editor->loadedImageForPhoto(photo(0), {100, 75})->isAvailable());
    EXPECT_TRUE(editor->loadedImageForPhoto(photo(1), {0, 0})->isAvailable());
}

TEST_F(OnscreenRecordsThreadTest, AWaitingLoadIsRaisedWhenTheViewAsksForIt) {
    kr_test::GatedDecodes decodes;
    KRImageServices::setShared(&decodes);
    decodes.close({0, 1});
    KROnscreenImageMgr *m = manager(1);  // one low-priority load runs at a time
    const NSSize size{100, 75};
    m->preloadPhoto(photo(0), size, 1, false);
    ASSERT_TRUE(waitFor([&] { return m->loader()->slotInfo(0) == photo(0); }));
    m->preloadPhoto(photo(1), size, 1, false);
    EXPECT_EQ(m->loader()->queuedCount(1), 1u);
    EXPECT_EQ(m->loadedImageOrStartLoadForPhoto(photo(1), 0, size, false, false), nullptr);
    EXPECT_EQ(m->photoArray().front().photo, photo(1));
    EXPECT_EQ(m->loader()->queuedCount(0), 1u);  // moved to the on-screen queue
    EXPECT_EQ(m->loader()->queuedCount(1), 0u);
    decodes.openAll();
    ASSERT_TRUE(waitFor([&] { return mDelegate.loaded == 2; }));
    EXPECT_TRUE(m->loadedImageOrStartLoadForPhoto(photo(1), 0, size, false, false));
    mManagers.clear();  // the loader ends before the decodes go
}

// Loads decoded and waiting for the main thread when their manager goes: the
// manager is not called (it would be destroyed a second time) and its
// threads end. A watchdog ends the run should the main thread hang.
TEST_F(OnscreenRecordsThreadTest, AManagerThatGoesWhileLoadsAreOnTheirWayEndsAtOnce) {
    KROnscreenImageMgr *m = manager();
    m->preloadPhoto(photo(0), {100, 75}, 0, false);
    m->preloadPhoto(photo(1), {0, 0}, 0, false);
    KRBackgroundImageLoader *loader = m->loader();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Both decoded: the first is held by the communication thread for the
    // main thread, the second waits behind it in the finished list.
    auto decoded = [&] {
        if (loader->queuedCount(3) != 1) return false;
        for (int32_t p = 0; p <= 2; ++p)
            if (loader->queuedCount(p)) return false;
        for (int32_t s = 0; s < loader->loaderCount(); ++s)
            if (loader->slotInfo(s)) return false;
        return true;
    };
    while (!decoded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(decoded());
    EXPECT_EQ(mDelegate.loaded, 0);  // nothing reached the main thread yet
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!ended.wait_for(guard, std::chrono::seconds(20), [&] { return done; })) {
            std::fprintf(stderr, "the manager did not end within 20 s\n");
            std::_Exit(1);
        }
    });
    mManagers.clear();
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    EXPECT_EQ(mDelegate.loaded, 0);
}

TEST_F(OnscreenRecordsThreadTest, AScreenSizeCopyOfADecodedRAWImageFillsItsRecord) {
    KROnscreenImageMgr *m = manager();
    auto *decoded = new KRFileImage(KRFileInfo(mLibrary->folder().path(), "decoded.cr2"_ns, 0));
    decoded->retain();
    m->queueLoadForScreenRAW(photo(0), decoded, {40, 30});  // no pixels yet: nothing
    EXPECT_EQ(m->numberOfImagesInCache(), 0u);
    CGImageRef picture = picture400x300();
    decoded->setCGImage(picture);
    CGImageRelease(picture);
    m->queueLoadForScreenRAW(photo(0), decoded, {40, 30});
    ASSERT_EQ(m->numberOfImagesInCache(), 1u);
    EXPECT_TRUE(m->photoArray().front().loadedRAW);
    EXPECT_TRUE(m->hasLoadedImageForPhoto(photo(0), {40, 30}));
    EXPECT_FALSE(m->loadedImageForPhoto(photo(0), {40, 30}));
    ASSERT_TRUE(waitFor([&] { return mDelegate.loaded == 1; }));
    KRFileImage *screen = m->loadedImageForPhoto(photo(0), {40, 30});
    ASSERT_TRUE(screen);
    EXPECT_NE(screen, decoded);
    EXPECT_EQ(CGImageGetWidth(screen->cgImage()), 40u);
    EXPECT_EQ(CGImageGetHeight(screen->cgImage()), 30u);
    mManagers.clear();
    decoded->release();
}

}  // namespace
