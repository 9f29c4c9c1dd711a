// Change tracking of photos, and photos across threads.
#include "tests/model/ModelTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"

namespace {

TEST_F(ModelTest, EqualCaptionSetsNoBitStampOrMessage) {
    KRPhotoInfo *p = addPhoto(1, 100);
    mStore->beginWriteTransaction();
    p->setCaption("Lake"_ns, false, true);
    KRPhotoInfo::flushPendingChanges(p, false);
    double stamp = p->metaModDate();
    mStore->endTransaction();
    clearMessages();
    mStore->beginWriteTransaction();
    p->setCaption("Lake"_ns, true, false);
    EXPECT_EQ(p->pendingChanges(), 0u);
    EXPECT_EQ(p->metaModDate(), stamp);
    mStore->endTransaction();
    EXPECT_TRUE(messages().empty());
}

TEST_F(ModelTest, OutsideATransactionPhotosAnnounceAtOnceEvenWithoutChanges) {
    KRPhotoInfo *p = addPhoto(1, 100);
    clearMessages();
    p->sendPendingChanges();  // no transaction: the store reports it, the photo still sends
    auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kMsgPhotosChanged);
    EXPECT_EQ(m[0].object, static_cast<void *>(p));
    EXPECT_EQ(m[0].mask, 0u);
    EXPECT_EQ(mStore->violations(), 1);  // the change asked for a write transaction
    mStore->resetViolations();
}

TEST_F(ModelTest, TwoSettersInAWriteTransactionAnnounceOnceAtItsEnd) {
    KRPhotoInfo *p = addPhoto(1, 100);
    clearMessages();
    mStore->beginWriteTransaction();
    p->setCaption("Boat"_ns, true, true);
    p->setRating(4, true, true);
    EXPECT_TRUE(messages().empty());
    mStore->endTransaction();
    auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].mask, 0x480u);
    EXPECT_EQ(p->rating(), 4);
}

TEST_F(ModelTest, EventKeyKeepsTheFirstOriginalEventAndStackKeyKeepsItsCache) {
    KRPhotoInfo *p = addPhoto(1, 100);
    mStore->beginWriteTransaction();
    p->setEventKey(5, false);
    p->setEventKey(6, false);
    EXPECT_EQ(p->originalEventKey(), 5u);
    EXPECT_EQ(p->eventKey(), 6u);
    KRPhotoInfo::flushPendingChanges(p, false);
    p->setStackKey(0, true);
    EXPECT_EQ(p->pendingChanges(), 0u);
    mStore->endTransaction();
}

TEST_F(ModelTest, DestroyedPhotoReadsAsInvalidAndItsProxyForgetsIt) {
    auto *p = new KRPhotoInfo(mStore.get(), nullptr);
    mStore->beginTransaction();
    Ref<KRPhotoObjCProxy> proxy = p->objcProxy();
    mStore->endTransaction();
    EXPECT_EQ(proxy->photoInfo(), p);
    p->release();
    EXPECT_EQ(proxy->photoInfo(), nullptr);
    EXPECT_EQ(KRPhotoObjCProxy::proxyWithPhotoInfo(nullptr)->photoInfo(), nullptr);
}

TEST_F(ModelTest, DurationTextAndValidGPS) {
    KRPhotoInfo *p = addPhoto(1, 100);
    struct Case {
        float seconds;
        const char *text;
    } cases[] = {{3598.2f, "59:59"}, {3599.5f, "1:00:00"}, {3600, "1:00:00"}, {75, "1:15"}, {-4, "0:00"}};
    mStore->beginWriteTransaction();
    for (const auto &c : cases) {
        p->setDurationSeconds(c.seconds);
        char buf[32];
        p->durationText(buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.seconds;
    }
    char small[18] = "x";
    p->durationText(small, sizeof small);
    EXPECT_STREQ(small, "");
    p->setGpsLatitude(90, false);
    p->setGpsLongitude(-180, false);
    EXPECT_TRUE(p->hasValidGPS());
    p->setGpsLatitude(double(FLT_MAX), false);
    EXPECT_FALSE(p->hasValidGPS());
    mStore->endTransaction();
}

TEST_F(ModelTest, ImageSizesAndKindsWithoutSlot) {
    KRPhotoInfo *p = addPhoto(1, 100);
    mStore->beginWriteTransaction();
    auto *current = new KRFileImage(KRFileInfo(mStore->root(), "a.jpg"_ns, kKRFormatJPEG));
    p->setImage(kKRImageCurrent, current, false, false);
    auto *ignored = new KRFileImage();
    p->setImage(3, ignored, false, false);  // no slot: ignored
    delete ignored;
    EXPECT_FALSE(p->image(2) || p->image(3) || p->image(4) || p->image(10));
    KRPhotoInfo::flushPendingChanges(p, false);
    p->setImageSize(kKRImageCurrent, 400, 300, false);
    KRPhotoInfo::flushPendingChanges(p, false);
    p->setImageSize(kKRImageCurrent, 300, 400, false);
    EXPECT_EQ(p->pendingChanges(), kKRChangeImageSize | kKRChangeAspectRatio);
    KRPhotoInfo::flushPendingChanges(p, false);
    p->setImageSize(kKRImageCurrent, 600, 800, false);
    EXPECT_EQ(p->pendingChanges(), uint64_t(kKRChangeImageSize));
    p->setImage(kKRImageThumbnail, new KRFileImage(), false, false);
    CGSize thumb = p->imageSize(kKRImageThumbnail, false);
    EXPECT_EQ(thumb.width, 360);
    EXPECT_EQ(thumb.height, 360);
    mStore->endTransaction();
}

// ---- Threads

class ModelThreadTest : public ModelTest {};

TEST_F(ModelThreadTest, ThumbnailJobMessageRunsOnTheMainThreadWhileTheJobWaits) {
    KRPhotoInfo *p = addPhoto(1, 100);
    mStore->beginTransaction();
    p->setThumbnailer(1);  // a thumbnail job is running
    mStore->endTransaction();
    clearMessages();
    std::atomic<bool> jobReturned{false};
    std::atomic<size_t> messagesWhenReturned{0};
    std::thread job([&] {
        KRPhotoInfo::thumbnailerMessageProc(kMsgThumbnailFailed, 0, 0, 0, p);
        messagesWhenReturned = messages().size();
        jobReturned = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!jobReturned && std::chrono::steady_clock::now() < deadline)
        NSRunLoop::currentRunLoop()->runInMode(NSDefaultRunLoopMode, 0.01, true);
    job.join();
    ASSERT_TRUE(jobReturned.load());
    auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(messagesWhenReturned.load(), 1u);  // handled before the job went on
    EXPECT_EQ(m[0].thread, std::this_thread::get_id());
    EXPECT_EQ(m[0].mask & kKRChangeThumbnailFailed, uint64_t(kKRChangeThumbnailFailed));
    mStore->beginTransaction();
    EXPECT_EQ(p->thumbnailer(), 0);
    mStore->endTransaction();
}

TEST_F(ModelThreadTest, WorkerTransactionAnnouncesOnTheWorkerAtItsEnd) {
    std::vector<KRPhotoInfo *> photos;
    for (uint32_t k = 1; k <= 100; ++k) photos.push_back(addPhoto(k, 100 + k));
    clearMessages();
    std::atomic<size_t> beforeEnd{999};
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        mStore->beginWriteTransaction();
        for (KRPhotoInfo *p : photos) p->setRating(3, true, true);
        beforeEnd = messages().size();
        mStore->endTransaction();
    });
    t.join();
    EXPECT_EQ(beforeEnd.load(), 0u);
    auto m = messages();
    ASSERT_EQ(m.size(), 100u);
    for (const auto &msg : m) {
        EXPECT_EQ(msg.thread, worker);
        EXPECT_EQ(msg.mask, uint64_t(kKRChangeRating));
    }
}

TEST_F(ModelThreadTest, EightThreadsRetainAndReleaseOnePhoto) {
    static std::atomic<int> destroyed{0};
    struct CountedPhoto : KRPhotoInfo {
        using KRPhotoInfo::KRPhotoInfo;
        ~CountedPhoto() override { ++destroyed; }
    };
    destroyed = 0;
    auto *p = new CountedPhoto(nullptr, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([p] {
            for (int n = 0; n < 100000; ++n) {
                p->retain();
                p->release();
            }
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(p->retainCount(), 1);
    p->release();
    EXPECT_EQ(destroyed.load(), 1);
}

}  // namespace

namespace {

TEST_F(ModelTest, ScriptingObjectReadsAndChangesThePhoto) {
    KRPhotoInfo *p = addPhoto(7, 100);
    mStore->beginTransaction();
    auto proxy = Ref<KRPhotoObjCProxy>(p->objcProxy());
    mStore->endTransaction();
    auto second = KRPhotoObjCProxy::proxyWithPhotoInfo(p);
    EXPECT_TRUE(proxy->uniqueID()->isEqual(second->uniqueID()));
    EXPECT_EQ(proxy->uniqueID()->unsignedLongLongValue(), (1ull << 32) | 7);
    clearMessages();
    proxy->setName("Bay"_ns);
    EXPECT_EQ(messages().size(), 1u);
    mStore->beginTransaction();
    EXPECT_TRUE(proxy->name()->isEqualToString("Bay"_ns));
    mStore->endTransaction();
    clearMessages();
    proxy->removeKeyword(3);
    EXPECT_TRUE(messages().empty());
    proxy->setRating(NSNumber::numberWithInt(9));
    EXPECT_TRUE(messages().empty());
    mStore->beginWriteTransaction();
    p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "a.jpg"_ns, kKRFormatJPEG)), false, false);
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    mStore->beginTransaction();
    EXPECT_TRUE(proxy->originalPath()->hasSuffix("/a.jpg"_ns));  // neither source nor original: the current file
    mStore->endTransaction();
    proxy->handleGeocodeScriptCommand();
    mStore->beginTransaction();
    EXPECT_EQ(p->needsLocationLookup(), 3);
    mStore->endTransaction();
}

}  // namespace

namespace {

TEST_F(ModelTest, PublicationDictionariesBothWays) {
    KRPhotoInfo *p = addPhoto(3, 100);
    mStore->beginWriteTransaction();
    p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "a.jpg"_ns, kKRFormatJPEG)), false, false);
    auto thumb = new KRFileImage(KRFileInfo(mStore->root(), "t.jpg"_ns, kKRFormatJPEG));
    thumb->setSize(CGSize{36, 24});
    p->setImage(kKRImageThumbnail, thumb, false, false);
    p->setGpsLatitude(10, false);
    p->setGpsLongitude(20, false);
    auto d = p->publicationDictionary(nullptr, 1);
    EXPECT_FALSE(kr_cast<NSNumber>(d->objectForKey("TBPhotoIsMovie"_ns))->boolValue());
    EXPECT_FALSE(d->objectForKey("TBPhotoMovieDuration"_ns));
    EXPECT_EQ(kr_cast<NSArray>(d->objectForKey("TBPhotoPeople"_ns))->count(), 0u);
    EXPECT_FALSE(d->objectForKey("TBPhotoGeoLatitude"_ns));  // "PublishPlaceInfo" is off
    auto dims = kr_cast<NSDictionary>(d->objectForKey("TBPhotoLocalThumbnaiDimensions"_ns));
    ASSERT_TRUE(dims);
    EXPECT_EQ(kr_cast<NSNumber>(dims->objectForKey("TBPhotoWidth"_ns))->intValue(), 36);

    auto apply = [&](const char *source, double latitude) {
        auto in = NSMutableDictionary::dictionary();
        in->setObject(NSSTR(source), "KRHPublicationSourceUIDKey"_ns);
        in->setObject(NSNumber::numberWithDouble(latitude), "TBPhotoGeoLatitude"_ns);
        p->applyPublicationDictionary(in, nullptr, 1);
    };
    KRPhotoInfo::flushPendingChanges(p, false);
    apply("OTHER-LIBRARY", 10 + 1e-7);
    EXPECT_TRUE(p->isReadOnly());
    EXPECT_FALSE(p->showInLibrary());
    EXPECT_EQ(p->gpsLatitude(), 10);
    apply("other-library", 10 + 1e-6);
    EXPECT_EQ(p->gpsLatitude(), 10 + 1e-6);

    // A subscribed album's photo takes its address on the web service.
    auto *subscribed = new KRSubscribedImage(KRFileInfo(mStore->root(), "s.jpg"_ns, kKRFormatJPEG));
    p->setImage(kKRImageCurrent, subscribed, false, false);
    EXPECT_EQ(p->subscribedImage(kKRImageCurrent), subscribed);
    EXPECT_FALSE(p->subscribedImage(kKRImageThumbnail));
    p->applyPublicationDictionary(
        NSDictionary::dictionaryWithObjectsAndKeys("https://example.com/p/1"_ns, id("TBPhotoDistantLinkURLKey"_ns)),
        nullptr, 1);
    EXPECT_EQ(std::string(subscribed->distantLinkURL()->UTF8String()), "https://example.com/p/1");
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

}  // namespace
