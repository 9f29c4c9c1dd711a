// Detection requests of the face store: queueing, running with an engine of
// the installed factory, the counted suspension of detection, and the
// delegate's answers about faces.
#include "FaceTestSupport.h"

#include "platform/Foundation/NSNumber.h"

#include <chrono>
#include <future>
#include <thread>

using namespace face_test;

namespace {

struct RequestLog {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::promise<void> done;
    void add(std::string s)
    {
        std::lock_guard<std::mutex> g(mutex);
        calls.push_back(std::move(s));
    }
};

std::string list(const Ref<NSArray> &keys)
{
    if (!keys)
        return "nil";
    std::string s;
    for (const auto &k : *keys)
        s += (s.empty() ? "" : ",") + std::to_string(kr_cast<NSNumber>(k)->unsignedIntValue());
    return "[" + s + "]";
}

// Records what a request asks of its engine.
class RecordingEngine : public FaceRecognitionEngine {
public:
    explicit RecordingEngine(RequestLog &log) : mLog(log) {}
    NSInteger detectFacesInPhotos(const Ref<NSArray> &photos, unsigned options, FaceRecognitionManagerDelegate *,
                                  const Ref<NSString> &context) override
    {
        mLog.add("detect " + list(photos) + " options " + std::to_string(options) + " " + kr::toStdString(context));
        return 0;
    }
    void beginCorrelationWithDelegate(FaceRecognitionManagerDelegate *, const Ref<NSString> &) override
    {
        mLog.add("begin");
    }
    bool performCorrelationOfFacesInPhotos(const Ref<NSArray> &photos, FaceRecognitionManagerDelegate *,
                                           const Ref<NSString> &) override
    {
        mLog.add("correlate " + list(photos));
        return true;
    }
    void endCorrelationWithDelegate(FaceRecognitionManagerDelegate *, const Ref<NSString> &) override
    {
        mLog.add("end");
        mLog.done.set_value();
    }

private:
    RequestLog &mLog;
};

Ref<NSArray> keys(std::initializer_list<uint32_t> k)
{
    auto a = NSMutableArray::array();
    for (uint32_t v : k)
        a->addObject(NSNumber::numberWithUnsignedInt(v));
    return a;
}

Ref<DetectedFace> cachedFace(int32_t photo, int32_t index, int32_t faceKey, bool rejected)
{
    auto f = makeRef<DetectedFace>();
    f->image_key = photo, f->face_index = index, f->face_key = f->initial_face_key = faceKey;
    f->rejected = rejected;
    return f;
}

class FaceRequestsTest : public FaceStoreTest {
protected:
    void open(bool queues)
    {
        FaceDetectorOptions options;
        options.startDetectOnUpgrade = false;
        options.startWorkQueues = queues;
        mStore = makeRef<NewFaceDetector>();
        ASSERT_TRUE(mStore->initWithDB(&mLibrary, mFolder.path(), options));
        FaceSetRecognitionEngineFactory([this] { return std::make_unique<RecordingEngine>(mLog); });
    }
    void TearDown() override
    {
        FaceSetRecognitionEngineFactory(nullptr);
        if (mStore)
            mStore->detachFromLibrary();
        mStore = nullptr;
        FaceStoreTest::TearDown();
    }
    FakeFaceLibrary mLibrary{mFolder.path(), {1, 2, 3, 4}};
    Ref<NewFaceDetector> mStore;
    RequestLog mLog;
};

} // namespace

TEST_F(FaceRequestsTest, AQueuedRequestRecordsItsPhotosThenRunsOnTheQueue)
{
    open(true);
    auto ran = mLog.done.get_future();
    mStore->queueDetectFacesInPhotosWithKeys(keys({1, 2}), keys({1, 2, 3}), false, "FR_IMPORT_CONTEXT"_ns);
    EXPECT_EQ(rows(*mStore, "state = 2"), 2);  // a quit before it runs leaves them for the next start
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    std::lock_guard<std::mutex> g(mLog.mutex);
    EXPECT_EQ(mLog.calls, (std::vector<std::string>{"detect [1,2] options 1 FR_IMPORT_CONTEXT", "begin",
                                                    "correlate [1,2,3]", "end"}));
}

TEST_F(FaceRequestsTest, TryingHarderDetectsWithOptions17AndCorrelationAlwaysRuns)
{
    open(false);
    struct Case {
        Ref<NSArray> detect;
        const char *context;
        std::vector<std::string> calls;
    } cases[] = {
        {keys({4}), "FR_TRYHARDER_CONTEXT", {"detect [4] options 17 FR_TRYHARDER_CONTEXT", "begin", "correlate []", "end"}},
        {keys({4}), "FR_RETRY_CONTEXT", {"detect [4] options 1 FR_RETRY_CONTEXT", "begin", "correlate []", "end"}},
        {nullptr, "FR_DEBUG_CONTEXT", {"begin", "correlate []", "end"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.context);
        mLog.calls.clear();
        mLog.done = std::promise<void>();
        mStore->detectFacesInPhotosWithKeys(c.detect, nullptr, false, NSString::stringWithUTF8String(c.context));
        EXPECT_EQ(mLog.calls, c.calls);
    }
    // Without an installed engine nothing is detected; the request still ends cleanly.
    FaceSetRecognitionEngineFactory(nullptr);
    mLog.calls.clear();
    mStore->detectFacesInPhotosWithKeys(keys({4}), keys({4}), false, "FR_IMPORT_CONTEXT"_ns);
    EXPECT_TRUE(mLog.calls.empty());
}

TEST_F(FaceRequestsTest, SuspensionsAreCountedAndHoldDetectionBetweenPhotos)
{
    open(false);
    EXPECT_FALSE(mStore->isFaceDetectionSuspended());
    mStore->suspendFaceDetection();
    mStore->suspendFaceDetection();
    mStore->resumeFaceDetection();
    EXPECT_TRUE(mStore->isFaceDetectionSuspended());
    // A detection pass reporting a photo waits; correlation does not.
    bool abort = true;
    mStore->faceRecognitionProcessedItemAtIndex(0, 1, 3, &abort, nullptr, "FR_IMPORT_CONTEXT"_ns);
    EXPECT_FALSE(abort);
    auto item = std::async(std::launch::async, [&] {
        bool a = false;
        mStore->faceRecognitionProcessedItemAtIndex(0, 1, 1, &a, nullptr, "FR_IMPORT_CONTEXT"_ns);
    });
    EXPECT_EQ(item.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    mStore->resumeFaceDetection();
    EXPECT_FALSE(mStore->isFaceDetectionSuspended());
    ASSERT_EQ(item.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // An unpaired resume leaves detection running, and the next suspension counts from zero.
    mStore->resumeFaceDetection();
    mStore->suspendFaceDetection();
    EXPECT_TRUE(mStore->isFaceDetectionSuspended());
    mStore->resumeFaceDetection();
    EXPECT_FALSE(mStore->isFaceDetectionSuspended());
}

TEST_F(FaceRequestsTest, AQuitStopsEveryEngineLoop)
{
    open(false);
    bool abort = false;
    mStore->faceRecognitionProcessedItemAtIndex(0, 2, 1, &abort, nullptr, "FR_IMPORT_CONTEXT"_ns);
    EXPECT_FALSE(abort);
    mStore->canTerminateDetectOnUpgrade();
    mStore->faceRecognitionProcessedItemAtIndex(0, 2, 3, &abort, nullptr, "FR_IMPORT_CONTEXT"_ns);
    EXPECT_TRUE(abort);
}

TEST_F(FaceRequestsTest, ThePhotosFacesGetOwnersAndNewPersons)
{
    open(false);
    auto *cache = mStore->detectedFaceCache();
    auto named = makeRef<KRPerson>();
    named->face_key = 40, named->name = "Ann"_ns;
    mStore->personCache()->addPerson(named);
    cache->addDetectedFace(cachedFace(3, 0, 0, false));   // new: gets a person
    cache->addDetectedFace(cachedFace(3, 1, 0, true));    // rejected: unchanged
    cache->addDetectedFace(cachedFace(3, 2, 40, false));  // named: unchanged
    cache->addDetectedFace(cachedFace(3, 3, 7, false));   // has a person
    auto faces = mStore->facesOfPhoto(NSNumber::numberWithUnsignedInt(3), true, nullptr, nullptr);
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->count(), 4u);
    auto at = [&](NSUInteger i) { return kr_cast<FaceRecognitionInfo>(faces->objectAtIndex(i)); };
    EXPECT_NE(at(0)->m_faceKey, 0u);
    EXPECT_EQ(at(0)->m_initialFaceKey, at(0)->m_faceKey);
    EXPECT_EQ(cache->getDetectedFaceForImage(3, 0)->face_key, int32_t(at(0)->m_faceKey));  // stored
    EXPECT_EQ(at(1)->m_faceKey, 0u);
    EXPECT_TRUE(at(2)->m_isNamed);
    EXPECT_EQ(at(3)->m_faceKey, 7u);
    EXPECT_EQ(at(3)->m_owner, 3u);
    EXPECT_FALSE(mStore->facesOfPhoto(NSNumber::numberWithUnsignedInt(2), true, nullptr, nullptr));
}

TEST_F(FaceRequestsTest, APersonsFacesInPlayComeFromTheContextsCache)
{
    open(false);
    auto list = NSMutableArray::array();
    for (uint32_t i = 0; i < 5; ++i) {
        auto f = makeRef<FaceRecognitionInfo>();
        f->m_faceKey = i < 3 ? 8 : 9, f->m_owner = i;
        list->addObject(f);
    }
    EXPECT_FALSE(mStore->recentFacesWithFaceKey(8, 0, nullptr, "FR_RANK_CONTEXT"_ns));
    mStore->setCorrelationCachedFaces("FR_RANK_CONTEXT"_ns, list);
    EXPECT_EQ(mStore->recentFacesWithFaceKey(8, 0, nullptr, "FR_RANK_CONTEXT"_ns)->count(), 3u);
    EXPECT_EQ(mStore->recentFacesWithFaceKey(8, 2, nullptr, "FR_RANK_CONTEXT"_ns)->count(), 2u);
    EXPECT_EQ(mStore->recentFacesWithFaceKey(9, 0, nullptr, "FR_RANK_CONTEXT"_ns)->count(), 2u);
    EXPECT_EQ(mStore->recentFacesWithFaceKey(5, 0, nullptr, "FR_RANK_CONTEXT"_ns)->count(), 0u);
    EXPECT_FALSE(mStore->recentFacesWithFaceKey(8, 0, nullptr, nullptr));
    EXPECT_FALSE(mStore->recentFacesWithFaceKey(8, 0, nullptr, "SUGGEST_FOR_COMPLETE"_ns));
    mStore->removeCorrelationCachedFaces("FR_RANK_CONTEXT"_ns);
    EXPECT_FALSE(mStore->recentFacesWithFaceKey(8, 0, nullptr, "FR_RANK_CONTEXT"_ns));
}

namespace {

// A library whose photos 1-4 answer each way a detection image can go.
class ImageLibrary : public FakeFaceLibrary {
public:
    using FakeFaceLibrary::FakeFaceLibrary;
    CGImageRef beginFaceDetectionImage(uint32_t key, id *token, FaceImageOutcome *outcome, Ref<NSString> *name) override
    {
        static const FaceImageOutcome outcomes[] = {kFaceImageDecoded, kFaceImageNotDecoded, kFaceImageNoFile,
                                                    kFaceImageNoFileNoPath};
        *outcome = outcomes[key - 1];
        *name = key == 4 ? "UID-4"_ns : NSString::stringWithFormat("/photos/p%u.jpg"_ns, key);
        if (*outcome == kFaceImageNoFile || *outcome == kFaceImageNoFileNoPath)
            return nullptr;
        *token = "copy"_ns;  // stands for the decoded copy
        ++held;
        return *outcome == kFaceImageDecoded ? reinterpret_cast<CGImageRef>(this) : nullptr;
    }
    void endFaceDetectionImage(uint32_t, id *token) override
    {
        held -= token && *token ? 1 : 0;
        ++ended;
        if (token)
            *token = nullptr;
    }
    int held = 0, ended = 0;
};

} // namespace

class FaceImageRequestsTest : public FaceStoreTest {
protected:
    void SetUp() override
    {
        FaceStoreTest::SetUp();
        FaceDetectorOptions options;
        options.startDetectOnUpgrade = false;
        options.startWorkQueues = false;
        mStore = makeRef<NewFaceDetector>();
        ASSERT_TRUE(mStore->initWithDB(&mLibrary, mFolder.path(), options));
        {
            std::lock_guard<std::recursive_mutex> g(mStore->databaseLock());
            sqlite3_exec(mStore->database(), "delete from upgrade_detect", nullptr, nullptr, nullptr);
        }
        mStore->primeDetectAtLaunchOfPhotosWithKeys({1, 2, 3, 4});
    }
    void TearDown() override
    {
        mStore->detachFromLibrary();
        mStore = nullptr;
        FaceStoreTest::TearDown();
    }
    ImageLibrary mLibrary{mFolder.path(), {1, 2, 3, 4}};
    Ref<NewFaceDetector> mStore;
};

TEST_F(FaceImageRequestsTest, EachWayAnImageCanGoLeavesThePhotosRowsRight)
{
    struct Case {
        uint32_t photo;
        bool image;
        const char *rows;  // the photo's upgrade_detect row afterwards
    } cases[] = {
        {1, true, "state = 12"},  // in detection
        {2, false, "state = 2"},  // waits for the next start
        {3, false, "state = 2"},
        {4, false, nullptr},      // no file nor path: never tried again
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.photo);
        id photo = NSNumber::numberWithUnsignedInt(c.photo), info;
        CGImageRef image = mStore->getCGImageOfPhoto(photo, &info, 2048, nullptr, nullptr);
        EXPECT_EQ(image != nullptr, c.image);
        const std::string where = "image_key = " + std::to_string(c.photo);
        EXPECT_EQ(rows(*mStore, where.c_str()), c.rows ? 1 : 0);
        if (c.rows) {
            EXPECT_EQ(rows(*mStore, (where + " and " + c.rows).c_str()), 1);
        }
        mStore->releaseCGImage(image, photo, &info, nullptr, nullptr);
        EXPECT_FALSE(info);  // the copy is gone with the image
    }
    EXPECT_EQ(mLibrary.held, 0);
    EXPECT_EQ(mLibrary.ended, 4);
}

TEST_F(FaceRequestsTest, DetachingWaitsForARunningRequestAndLaterOnesDoNothing)
{
    open(true);
    std::promise<void> entered, release;
    auto enteredFuture = entered.get_future();
    auto releaseFuture = release.get_future().share();
    // The engine of the first request holds it in detection until the test lets it go.
    FaceSetRecognitionEngineFactory([&, releaseFuture] {
        struct Holding : RecordingEngine {
            Holding(RequestLog &log, std::promise<void> &in, std::shared_future<void> out)
                : RecordingEngine(log), mIn(in), mOut(std::move(out)) {}
            NSInteger detectFacesInPhotos(const Ref<NSArray> &p, unsigned o, FaceRecognitionManagerDelegate *d,
                                          const Ref<NSString> &c) override
            {
                mIn.set_value();
                mOut.wait_for(std::chrono::seconds(20));
                return RecordingEngine::detectFacesInPhotos(p, o, d, c);
            }
            std::promise<void> &mIn;
            std::shared_future<void> mOut;
        };
        return std::make_unique<Holding>(mLog, entered, releaseFuture);
    });
    auto ran = mLog.done.get_future();
    mStore->queueDetectFacesInPhotosWithKeys(keys({1}), keys({1}), false, "FR_IMPORT_CONTEXT"_ns);
    ASSERT_EQ(enteredFuture.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto detached = std::async(std::launch::async, [&] { mStore->detachFromLibrary(); });
    EXPECT_EQ(detached.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);  // waits for the request
    release.set_value();
    ASSERT_EQ(detached.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(ran.wait_for(std::chrono::seconds(0)), std::future_status::ready);  // it ran to its end first
    // A request after the detach touches nothing.
    mLog.calls.clear();
    mStore->detectFacesInPhotosWithKeys(keys({2}), keys({2}), false, "FR_IMPORT_CONTEXT"_ns);
    EXPECT_TRUE(mLog.calls.empty());
}
