// The detect-on-upgrade worker driven by a deterministic fake engine that
// calls the delegate in the engine's order and honours the abort flag.
#include "FaceTestSupport.h"

#include "platform/Foundation/NSNumber.h"

#include <chrono>
#include <future>
#include <thread>

using namespace face_test;

namespace {

// A store whose images are stand-ins: detection "finds" no face on each photo.
class ImageStore : public NewFaceDetector {
public:
    CGImageRef getCGImageOfPhoto(const id &photo, id *, CGFloat, FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        setDetectStateToDetectingOfPhotoWithKey(kr_cast<NSNumber>(photo)->unsignedIntValue());
        return reinterpret_cast<CGImageRef>(this);  // never drawn; released below
    }
    void releaseCGImage(CGImageRef, const id &, id *, FaceRecognitionEngine *, const Ref<NSString> &) override {}
    NSUInteger waitingDetectionRequestCount() override { return mWaitingRequests; }
    std::atomic<NSUInteger> mWaitingRequests{0};
};

struct EngineLog {
    std::mutex mutex;
    std::vector<double> remainingAfterItem;  // detection items, in order
    int32_t totalAtStart = -1;
    bool correlationBegun = false;
    std::function<void(NSUInteger)> onDetectionItem;  // called before the item's progress report
};

class FakeEngine : public FaceRecognitionEngine {
public:
    FakeEngine(EngineLog &log, NewFaceDetector *store) : mLog(log), mStore(store) {}
    NSInteger detectFacesInPhotos(const Ref<NSArray> &photos, unsigned, FaceRecognitionManagerDelegate *d,
                                  const Ref<NSString> &context) override
    {
        mLog.totalAtStart = mStore->mDetectOnUpgradeTotalItems;
        NSUInteger n = d->numberOfPhotos(photos, this, 1, context), i = 0;
        for (bool abort = false; i < n && !abort; ++i) {
            id info;
            if (id photo = d->photoAtIndex(i, photos, &info, this, 1, context)) {
                CGImageRef image = d->getCGImageOfPhoto(photo, &info, 2048, this, context);
                d->releaseCGImage(image, photo, &info, this, context);
                d->writeDetectionAndThumbnailInfoOfFaces(image ? NSArray::array() : nullptr, photo, &info, this, context);
                d->releasePhoto(photo, &info, this, 1, context);
            }
            if (mLog.onDetectionItem)
                mLog.onDetectionItem(i);
            d->faceRecognitionProcessedItemAtIndex(i, n, 1, &abort, this, context);
            std::lock_guard<std::mutex> g(mLog.mutex);
            mLog.remainingAfterItem.push_back(mStore->mDetectOnUpgradeRemainingSeconds);
        }
        return NSInteger(i);
    }
    void beginCorrelationWithDelegate(FaceRecognitionManagerDelegate *, const Ref<NSString> &) override
    {
        mLog.correlationBegun = true;
    }
    bool performCorrelationOfFacesInPhotos(const Ref<NSArray> &photos, FaceRecognitionManagerDelegate *d,
                                           const Ref<NSString> &context) override
    {
        NSUInteger n = d->numberOfPhotos(photos, this, 3, context);
        for (NSUInteger i = 0; i < n; ++i) {
            bool abort = false;
            id info;
            if (id photo = d->photoAtIndex(i, photos, &info, this, 3, context)) {
                d->facesOfPhoto(photo, true, this, context);
                d->releasePhoto(photo, &info, this, 3, context);
            }
            d->faceRecognitionProcessedItemAtIndex(i, n, 3, &abort, this, context);
            if (abort)
                return false;
        }
        return true;
    }
    void endCorrelationWithDelegate(FaceRecognitionManagerDelegate *, const Ref<NSString> &) override {}

private:
    EngineLog &mLog;
    NewFaceDetector *mStore;
};

std::vector<uint32_t> keys(uint32_t count)
{
    std::vector<uint32_t> k(count);
    for (uint32_t i = 0; i < count; ++i)
        k[i] = i + 1;
    return k;
}

// True once the worker is seen waiting at its pause point with a pause
// holding it there (within 10 s): from then on it cannot move until resumed.
bool heldAtPause(NewFaceDetector &store)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!store.isDetectOnUpgradeWorkerHeld()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

class FaceUpgradeWorkerTest : public FaceStoreTest {
protected:
    void start(uint32_t photos)
    {
        mLibrary = std::make_unique<FakeFaceLibrary>(NSString::stringWithUTF8String(mFolder.str().c_str()), keys(photos));
        mStore = makeRef<ImageStore>();
        FaceDetectorOptions options;
        options.startDetectOnUpgrade = false;
        options.startWorkQueues = false;
        ASSERT_TRUE(mStore->initWithDB(mLibrary.get(), mFolder.path(), options));
        // Thousands of one-row transactions: durability is not what these tests look at.
        sqlite3_exec(mStore->database(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        FaceSetRecognitionEngineFactory([this] { return std::make_unique<FakeEngine>(mLog, mStore.get()); });
        mStore->startDetectOnUpgradeIfNeeded();
    }
    // Started on 50 photos, paused by the user during the fifth; true once
    // the worker is held there.
    bool startPausedAfterFivePhotosOf50()
    {
        mLog.onDetectionItem = [this](NSUInteger i) {
            if (i == 4)
                mStore->userSuspendDetectOnUpgrade();
        };
        start(50);
        return heldAtPause(*mStore);
    }
    void TearDown() override
    {
        if (mStore) {
            EXPECT_TRUE(mStore->waitForDetectOnUpgradeWorker(10));
            // The worker's thread lets go of the store just after the worker
            // ends; the store then goes here, before the library it detaches from.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (mStore->retainCount() > 1 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(mStore->retainCount(), 1u);
        }
        FaceSetRecognitionEngineFactory(nullptr);
        mStore = nullptr;
        FaceStoreTest::TearDown();
    }
    std::unique_ptr<FakeFaceLibrary> mLibrary;
    Ref<ImageStore> mStore;
    EngineLog mLog;
};

TEST_F(FaceUpgradeWorkerTest, ThousandPhotosDetectThenCorrelateWithAnEstimateFromTheHundredthPhoto)
{
    start(1000);
    ASSERT_TRUE(mStore->waitForDetectOnUpgradeWorker(60));
    EXPECT_EQ(mLog.totalAtStart, 2000);
    ASSERT_EQ(mLog.remainingAfterItem.size(), 1000u);
    for (size_t i = 0; i < 99; ++i)
        ASSERT_EQ(mLog.remainingAfterItem[i], -1.0) << "item " << i + 1;
    EXPECT_GE(mLog.remainingAfterItem[99], 0.0);
    EXPECT_TRUE(mLog.correlationBegun);
    EXPECT_EQ(rows(*mStore, "1"), 0);  // every photo detected and correlated
    EXPECT_FALSE(mStore->haveDetectOnUpgrade());
    EXPECT_EQ(mStore->mDetectOnUpgradeCompletedItems, 2000);
    EXPECT_EQ(mLibrary->mTerminateMembers, 0);
}

TEST_F(FaceUpgradeWorkerTest, UserPauseWithARequestQueuedHoldsUntilTheRequestResumes)
{
    mLog.onDetectionItem = [this](NSUInteger i) {
        if (i == 9)
            mStore->userSuspendDetectOnUpgrade();
    };
    start(200);
    auto completed = [this] { return mStore->mDetectOnUpgradeCompletedItems.load(); };
    ASSERT_TRUE(heldAtPause(*mStore));
    EXPECT_EQ(completed(), 9);
    EXPECT_TRUE(mStore->isDetectOnUpgradeUserSuspended());

    mStore->mWaitingRequests = 1;
    mStore->suspendDetectOnUpgrade();  // the request starts
    mStore->userResumeDetectOnUpgrade();
    EXPECT_TRUE(mStore->isDetectOnUpgradeWorkerHeld());  // still held: a request waits
    EXPECT_FALSE(mStore->isDetectOnUpgradeUserSuspended());
    EXPECT_EQ(completed(), 9);
    mStore->mWaitingRequests = 0;
    mStore->resumeDetectOnUpgrade();  // the request ends
    EXPECT_FALSE(mStore->isDetectOnUpgradeWorkerHeld());
    ASSERT_TRUE(mStore->waitForDetectOnUpgradeWorker(60));
    EXPECT_EQ(rows(*mStore, "1"), 0);
    EXPECT_EQ(completed(), 400);
}

TEST_F(FaceUpgradeWorkerTest, QuitWakesAPausedWorkerSkipsCorrelationAndKeepsTheRows)
{
    ASSERT_TRUE(startPausedAfterFivePhotosOf50());
    EXPECT_EQ(mLibrary->mTerminateMembers, 1);
    id answer = mStore->performSelector(SEL("canTerminateDetectOnUpgrade"));
    EXPECT_EQ(kr_cast<NSNumber>(answer)->intValue(), 2);
    ASSERT_TRUE(mStore->waitForDetectOnUpgradeWorker(10));
    EXPECT_TRUE(mStore->wasAskedToStopForTerminate());
    EXPECT_FALSE(mLog.correlationBegun);
    EXPECT_EQ(mLog.remainingAfterItem.size(), 5u);  // the current photo finished, then the engine stopped
    EXPECT_EQ(rows(*mStore, "state = 1"), 5);      // detected, waiting for correlation at the next start
    EXPECT_EQ(rows(*mStore, "state = 0"), 45);
    EXPECT_EQ(mLibrary->mTerminateMembers, 0);
}

// The library goes before the store (a paused worker still holds the store):
// the worker stops after its current photo, leaves the terminate queue, and
// nothing starts again; the rest waits for the next open.
TEST_F(FaceUpgradeWorkerTest, ALibraryGoingAwayStopsAPausedWorkerFirst)
{
    ASSERT_TRUE(startPausedAfterFivePhotosOf50());
    auto detached = std::async(std::launch::async, [this] { mStore->detachFromLibrary(); });
    ASSERT_EQ(detached.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(mStore->waitForDetectOnUpgradeWorker(0.001));
    EXPECT_FALSE(mStore->wasAskedToStopForTerminate());
    EXPECT_FALSE(mLog.correlationBegun);
    EXPECT_EQ(mLog.remainingAfterItem.size(), 5u);
    EXPECT_EQ(rows(*mStore, "state = 1"), 5);
    EXPECT_EQ(rows(*mStore, "state = 0"), 45);
    EXPECT_EQ(mLibrary->mTerminateMembers, 0);

    mLibrary.reset();  // gone: the store must not reach it
    mStore->startDetectOnUpgradeIfNeeded();
    EXPECT_TRUE(mStore->waitForDetectOnUpgradeWorker(0.001));
    EXPECT_EQ(mLog.remainingAfterItem.size(), 5u);
}
