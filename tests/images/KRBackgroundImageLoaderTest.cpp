#include "GatedDecodes.h"
#include "ThumbnailLibraryFixture.h"
#include "images/ImageServices.h"
#include "images/KRBackgroundImageLoader.h"
#include "platform/Foundation/NSRunLoop.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace {

class Receiver : public NSObject {
    KR_DECLARE_CLASS(Receiver, NSObject)
public:
    Receiver() = default;
    void imageLoaded(const Ref<KRImageCapsule> &capsule) {
        photos.push_back(capsule->photoInfo());
        images.push_back(capsule->fileImage());
        available += capsule->fileImage() && capsule->fileImage()->isAvailable();
    }
    std::vector<KRPhotoInfo *> photos;
    std::vector<KRFileImage *> images;
    int available = 0;
};
KR_DEFINE_CLASS(Receiver, NSObject)
KR_METHODS(Receiver) { cls.addMethod("imageLoaded:", &Receiver::imageLoaded); }

TEST(KRBackgroundImageLoaderThreadTest, SlotsFollowTheProcessors) {
    const std::pair<int32_t, int32_t> cases[] = {{1, 5}, {2, 10}, {3, 11}, {4, 12}, {8, 16}, {12, 20}, {16, 20}};
    for (auto [processors, slots] : cases)
        EXPECT_EQ(KRBackgroundImageLoader::loaderCountForProcessors(processors), slots) << processors;
}

TEST(KRBackgroundImageLoaderThreadTest, LoadsArriveOnTheMainThreadAndThreadsEnd) {
    KRInstallImageServices();
    kr_test::ThumbnailLibrary library(std::vector<kr_test::Kind>(3, kr_test::Kind::Large));
    for (int i = 0; i < 3; ++i) {
        KRPhotoInfo *photo = library.photo(i);
        auto *thumbnail = dynamic_cast<KRFileImage *>(photo->image(kKRImageThumbnail));
        photo->storeImage(kKRImageCurrent, new KRFileImage(thumbnail->fileInfo()));
    }
    auto receiver = makeRef<Receiver>();
    auto loader = makeRef<KRBackgroundImageLoader>();
    loader->setDelegate(receiver.get(), SEL("imageLoaded:"));
    for (int i = 0; i < 3; ++i) {
        KRFileImage *image = nullptr;
        ASSERT_TRUE(loader->queuePhotoInfoForLoad(library.photo(i), &image, 0, NSSize{100, 75}, false, false, false));
        EXPECT_TRUE(image);
    }
    EXPECT_FALSE(loader->removeInfo(library.photo(0), NSSize{1, 1}));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return receiver->photos.size() == 3; }, 20.0, NSDefaultRunLoopMode));
    EXPECT_EQ(receiver->available, 3);
    loader->signalThreadsToDie();
    loader->waitForThreadsToDie();
    EXPECT_EQ(loader->runningThreadCount(), 0);
    KRImageServices::setShared(nullptr);
}

KRPhotoInfo *fakePhoto(uintptr_t n) { return reinterpret_cast<KRPhotoInfo *>(n * 64); }

BackgroundImage queued(uintptr_t photo, NSSize size, int32_t priority) {
    BackgroundImage record;
    record.info = fakePhoto(photo);
    record.size = size;
    record.priority = priority;
    return record;
}

TEST(KRBackgroundImageLoaderQueuesTest, RecordsGoWhereTheirPriorityPutsThem) {
    auto loader = makeRef<KRBackgroundImageLoader>(1);
    const NSSize size{100, 75};
    loader->addImage(queued(1, size, 0), 0);
    loader->addImage(queued(2, size, 0), 0);  // the newest urgent load goes first
    loader->addImage(queued(3, size, 1), 1);
    loader->addImage(queued(4, size, 1), 1);
    loader->addImage(queued(5, size, 2), 2);
    loader->addImage(queued(6, size, 7), 7);  // no such queue
    EXPECT_EQ(loader->queuedCount(0), 2u);
    EXPECT_EQ(loader->queuedCount(1), 2u);
    EXPECT_EQ(loader->queuedCount(2), 1u);
    // The same photo and size in several queues: high, then high resolution, then low.
    loader->addImage(queued(3, size, 2), 2);
    EXPECT_EQ(loader->recordWithInfo(fakePhoto(3), size)->priority, 2);
    EXPECT_EQ(loader->recordWithInfo(fakePhoto(1), size)->priority, 0);
    EXPECT_EQ(loader->recordWithInfo(fakePhoto(1), NSSize{100, 76}), nullptr);
    BackgroundImage first;
    BackgroundArray high{queued(2, size, 0), queued(1, size, 0)};
    ASSERT_TRUE(KRBackgroundImageLoader::copyFirstImageInQueue(high, first));
    EXPECT_EQ(first.info, fakePhoto(2));
    EXPECT_EQ(high.size(), 1u);
    BackgroundArray empty;
    first.info = nullptr;
    EXPECT_FALSE(KRBackgroundImageLoader::copyFirstImageInQueue(empty, first));
    EXPECT_EQ(first.info, nullptr);  // left untouched
    EXPECT_EQ(KRBackgroundImageLoader::indexOfImage(&high[0], high), 0u);
    EXPECT_EQ(KRBackgroundImageLoader::indexOfImage(&first, high), high.size());  // not in it
    // Removal by address, from the queue of the given priority only.
    BackgroundImage *record = loader->recordWithInfo(fakePhoto(4), size);
    loader->removeImage(record, 0);
    EXPECT_EQ(loader->queuedCount(1), 2u);
    loader->removeImage(record, 1);
    EXPECT_EQ(loader->queuedCount(1), 1u);
    EXPECT_EQ(loader->recordWithInfo(fakePhoto(4), size), nullptr);
    loader->clearQueues();
    EXPECT_EQ(loader->queuedCount(0) + loader->queuedCount(1) + loader->queuedCount(2), 0u);
}

TEST(KRBackgroundImageLoaderQueuesTest, ReleasingAQueueLetsGoOfEveryImageOnce) {
    auto *image = new KRFileImage(KRFileInfo(NSSTR("/tmp"), NSSTR("none.jpg"), FourCC("JPEG")));
    image->retain();  // the test's own reference
    const int32_t before = image->refCount();
    BackgroundArray queue(2);
    for (BackgroundImage &record : queue) {
        record.image = image;
        image->retain();
        image->lockPixels();
    }
    KRBackgroundImageLoader::releaseImagesInArray(queue);
    EXPECT_EQ(image->refCount(), before);
    EXPECT_EQ(queue[0].image, nullptr);
    image->release();
}

// A capsule holds one reference and one pixel lock on each image it carries
// and lets go of both when it goes, purging pixels nobody else has locked.
TEST(KRBackgroundImageLoaderQueuesTest, ACapsuleHoldsItsImagesWhileItLives) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 4, 3, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGImageRef picture = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
    auto *image = new KRFileImage(KRFileInfo(NSSTR("/tmp"), NSSTR("a.jpg"), 0));
    auto *scaled = new KRFileImage(KRFileInfo(NSSTR("/tmp"), NSSTR("b.jpg"), 0));
    for (KRFileImage *i : {image, scaled}) i->retain(), i->setCGImage(picture);
    CGImageRelease(picture);
    scaled->lockPixels();  // someone else still shows the scaled image
    const int32_t references = image->refCount();
    KRPhotoInfo *photo = fakePhoto(9);
    {
        auto capsule = makeRef<KRImageCapsule>(image, scaled, photo);
        EXPECT_EQ(capsule->fileImage(), image);
        EXPECT_EQ(capsule->secondaryImage(), scaled);
        EXPECT_EQ(capsule->photoInfo(), photo);
        EXPECT_EQ(image->refCount(), references + 1);
        EXPECT_EQ(image->lockCount(), 1);
        EXPECT_EQ(scaled->lockCount(), 2);
        auto empty = makeRef<KRImageCapsule>(nullptr, nullptr, nullptr);  // nothing to hold
        EXPECT_EQ(empty->fileImage(), nullptr);
    }
    EXPECT_EQ(image->refCount(), references);
    EXPECT_EQ(image->lockCount(), 0);
    EXPECT_FALSE(image->isAvailable());  // purged: nobody has it locked
    EXPECT_EQ(scaled->lockCount(), 1);
    EXPECT_TRUE(scaled->isAvailable());
    scaled->unlockPixels(true, false);
    image->release();
    scaled->release();
}

// Five worker slots (one processor), every decode held at its gate.
class KRBackgroundImageLoaderThreadSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        KRImageServices::setShared(&mDecodes);
        mLibrary = std::make_unique<kr_test::ThumbnailLibrary>(std::vector<kr_test::Kind>(14, kr_test::Kind::Normal));
        for (int i = 0; i < 14; ++i) {
            auto *thumbnail = dynamic_cast<KRFileImage *>(photo(i)->image(kKRImageThumbnail));
            photo(i)->storeImage(kKRImageCurrent, new KRFileImage(thumbnail->fileInfo()));
        }
        mLoader = makeRef<KRBackgroundImageLoader>(1);
        mLoader->setDelegate(mReceiver.get(), SEL("imageLoaded:"));
    }
    void TearDown() override {
        mDecodes.openAll();
        mLoader->signalThreadsToDie();
        mLoader->waitForThreadsToDie();
        EXPECT_EQ(mLoader->runningThreadCount(), 0);
        for (int p = 0; p <= 3; ++p) EXPECT_EQ(mLoader->queuedCount(p), 0u) << p;
        mLoader = nullptr;
        mLibrary.reset();
        KRImageServices::setShared(nullptr);
    }
    KRPhotoInfo *photo(int i) { return mLibrary->photo(i); }
    KRFileImage *queue(int i, int32_t priority, NSSize size = kSize) {
        KRFileImage *image = nullptr;
        EXPECT_TRUE(mLoader->queuePhotoInfoForLoad(photo(i), &image, priority, size, false, false, false));
        mPhotoOf[image] = i;
        return image;
    }
    int busySlots() {
        int busy = 0;
        for (int32_t s = 0; s < mLoader->loaderCount(); ++s) busy += mLoader->slotInfo(s) != nullptr;
        return busy;
    }
    bool waitFor(const std::function<bool()> &done) {
        return NSRunLoop::runUntil(done, 20.0, NSDefaultRunLoopMode);
    }

    static constexpr NSSize kSize{100, 75};
    kr_test::GatedDecodes mDecodes;
    std::unique_ptr<kr_test::ThumbnailLibrary> mLibrary;
    Ref<KRBackgroundImageLoader> mLoader;
    Ref<Receiver> mReceiver = makeRef<Receiver>();
    std::map<KRFileImage *, int> mPhotoOf;
};

TEST_F(KRBackgroundImageLoaderThreadSlotsTest, BusyWorkersKeepTheirPlaceAndQueuedLoadsWaitInOrder) {
    EXPECT_EQ(mLoader->loaderCount(), 5);
    mDecodes.close({0, 1, 2, 3, 4});
    for (int i = 0; i < 5; ++i) {  // each taken before the next comes: each gets a worker of its own
        queue(i, 0);
        ASSERT_TRUE(waitFor([&] { return busySlots() == i + 1; })) << i;
    }
    const int32_t threads = mLoader->runningThreadCount();  // five workers and the communication thread
    EXPECT_EQ(threads, 6);

    // Raised again and again on every redraw: the worker decoding photo 2
    // stays at -1, every other running worker gives way.
    for (int redraw = 0; redraw < 3; ++redraw) {
        mLoader->ensureInfo(photo(2), 0, kSize);
        for (int32_t s = 0; s < 5; ++s)
            EXPECT_EQ(mLoader->slotPriority(s), mLoader->slotInfo(s) == photo(2) ? -1 : -3) << s;
    }

    // Every worker busy: new loads start nothing and wait in their queues.
    queue(5, 1);
    KRFileImage *six = queue(6, 0);
    EXPECT_EQ(queue(6, 0), six);  // the same load, once
    queue(7, 1);
    queue(7, 0);                   // raised to the front of the high queue
    queue(6, 1);                   // not lowered
    queue(8, 1, NSSize{NAN, 75});  // a size that is not a number is the full size
    EXPECT_EQ(mLoader->queuedCount(0), 2u);
    EXPECT_EQ(mLoader->queuedCount(1), 2u);
    EXPECT_EQ(mLoader->runningThreadCount(), threads);
    EXPECT_FALSE(mLoader->removeInfo(photo(8), NSSize{0, 0}));  // a zero size looks only at high resolution
    EXPECT_TRUE(mLoader->removeInfo(photo(5), kSize));
    EXPECT_FALSE(mLoader->removeInfo(photo(2), kSize));  // taken by a worker: not removable
    EXPECT_EQ(mLoader->queuedCount(1), 1u);

    // The first worker to finish serves the high queue, newest first, then the low one.
    mDecodes.open(0);
    ASSERT_TRUE(waitFor([&] { return mReceiver->images.size() == 4; }));
    std::vector<int> order;
    for (KRFileImage *image : mReceiver->images) order.push_back(mPhotoOf[image]);
    EXPECT_EQ(order, (std::vector<int>{0, 7, 6, 8}));
    EXPECT_EQ(mReceiver->available, 4);
}

// What is loaded: the RAW source or the original when asked for (not for a
// photo in edit state 2), else the full-size image; nothing at all for edit
// states 3 and 5. One processor: once a low-priority load runs, the others
// wait in their queue, so the records can be read there.
TEST_F(KRBackgroundImageLoaderThreadSlotsTest, TheImageToLoadFollowsTheEditStateAndTheRequest) {
    mDecodes.close({0});
    queue(0, 1);
    ASSERT_TRUE(waitFor([&] { return busySlots() == 1; }));
    enum { kCurrent, kSource, kOriginal, kNone };
    struct Case {
        const char *name;
        int32_t state;
        bool loadRAW, forceOriginal, hasSource, relinkedAway, noFullSize, fullSizeNotAFile;
        bool answer;
        int loads;  // which file the load reads
    } cases[] = {
        {"RAW asked: the source", 0, true, false, true, false, false, false, true, kSource},
        {"RAW asked of an edit-state 2 photo", 2, true, false, true, false, false, false, true, kCurrent},
        {"the original forced", 1, false, true, true, false, false, false, true, kOriginal},
        {"the original forced at edit state 2", 2, false, true, true, false, false, false, true, kCurrent},
        {"edit state 3: nothing to load", 3, false, false, true, false, false, false, true, kNone},
        {"edit state 5: nothing to load", 5, false, false, true, false, false, false, true, kNone},
        {"RAW asked, no source", 0, true, false, false, false, false, false, true, kCurrent},
        {"a relinked file that is gone", 0, false, false, false, true, false, false, false, kNone},
        {"no full-size image", 0, false, false, false, false, true, false, false, -1},
        {"RAW asked at edit state 3", 3, true, false, true, false, false, false, true, kSource},
        {"nothing asked", 0, false, false, true, false, false, false, true, kCurrent},
        {"RAW asked, the full size no file: the source", 0, true, false, true, false, false, true, true, kSource},
        {"nothing asked, the full size no file", 0, false, false, true, false, false, true, false, -1},
    };
    const Ref<NSString> root = mLibrary->folder().path();
    int i = 0, queuedLoads = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KRPhotoInfo *p = photo(++i);
        p->setEditState(c.state, false);
        const std::string name = "Thumbs/" + std::to_string(i);
        if (c.hasSource) p->storeImage(kKRImageSource, new KRFileImage(KRFileInfo(root, NSSTR(name + "00.jpg"), 0)));
        p->storeImage(kKRImageOriginal, new KRFileImage(KRFileInfo(root, NSSTR(name + "01.jpg"), 0)));
        if (c.relinkedAway) {
            auto *current = dynamic_cast<KRFileImage *>(p->image(kKRImageCurrent));
            current->fileInfo().setAliasPath(NSSTR(name + ".alias"));
            current->fileInfo().setRelativePath(NSSTR("gone/" + std::to_string(i) + ".jpg"), false);
        }
        if (c.noFullSize) p->storeImage(kKRImageCurrent, nullptr);
        if (c.fullSizeNotAFile) p->storeImage(kKRImageCurrent, new KRCacheImage());
        auto *untouched = reinterpret_cast<KRFileImage *>(uintptr_t(0x40));
        KRFileImage *image = untouched;
        EXPECT_EQ(mLoader->queuePhotoInfoForLoad(p, &image, 1, kSize, c.loadRAW, false, c.forceOriginal), c.answer);
        if (c.loads < 0) {
            EXPECT_EQ(image, untouched);
            continue;
        }
        if (c.loads == kNone) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        ++queuedLoads;
        const char *suffix[] = {".jpg", "00.jpg", "01.jpg"};
        EXPECT_EQ(std::string(image->fileInfo().relativePath()->UTF8String()), name + suffix[c.loads]);
    }
    EXPECT_EQ(mLoader->queuedCount(1), size_t(queuedLoads));
    EXPECT_EQ(busySlots(), 1);  // low-priority loads took no second worker
    EXPECT_EQ(mLoader->queuedCount(0) + mLoader->queuedCount(2), 0u);
}

TEST(KRBackgroundImageLoaderThreadTest, ThreadsThatNeverStartedEndAtOnce) {
    auto loader = makeRef<KRBackgroundImageLoader>(2);
    EXPECT_EQ(loader->loaderCount(), 10);
    loader->signalThreadsToDie();
    loader->waitForThreadsToDie();
    EXPECT_EQ(loader->runningThreadCount(), 0);
}

}  // namespace
