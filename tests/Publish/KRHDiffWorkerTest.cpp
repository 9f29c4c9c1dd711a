#include "Publish/KRHDiffWorker.h"
#include "Publish/KRHFatalStop.h"
#include "tests/Publish/SyncFakes.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace syncfakes;

constexpr NSTimeInterval kDeadline = 10;


class FakeOperation : public NSObject, public KRHDiffUpdateOperationProtocol, public KRHDiffBagDelegate {
public:
    explicit FakeOperation(NSInteger mode) : mMode(mode) {}
    NSInteger operationMode() const override { return mMode; }
    Ref<NSError> error() const override { return nullptr; }
    void sendProgressNotification() override {}
    NSInteger mMode;
};

class SyncReplyCatcher : public NSObject {
    KR_DECLARE_CLASS(SyncReplyCatcher, NSObject)
public:
    std::atomic<int> replies{0};
    void done(const id &) { ++replies; }
};

}  // namespace

KR_DEFINE_CLASS(SyncReplyCatcher, NSObject)
KR_METHODS(SyncReplyCatcher) { cls.addMethod("done:", &SyncReplyCatcher::done); }

namespace {

struct Sync {
    Ref<DVThread> thread = DVThread::newThreadWithType(2);
    Ref<KRHDiffWorker> worker;
    Ref<FakeSide> local, distant;
    Ref<FakeOperation> operation;
    Ref<KRHDiffBag> bag = makeRef<KRHDiffBag>();
    Ref<SyncReplyCatcher> catcher = makeRef<SyncReplyCatcher>();

    Sync(NSInteger policy, NSInteger mode, std::vector<std::string> localUIDs, std::vector<std::string> distantUIDs)
        : local(makeRef<FakeSide>("local", std::move(localUIDs))),
          distant(makeRef<FakeSide>("distant", std::move(distantUIDs))), operation(makeRef<FakeOperation>(mode)) {
        bag->setResolvePolicy(policy);
        thread->setName("KRHDiffWorker"_ns);
        thread->start();
        worker = makeRef<KRHDiffWorker>(thread);
        KRHDiffWorker::startThreads();
    }
    ~Sync() {
        thread->waitUntilIdle(kDeadline);
        thread->stop();
    }
    bool run() {
        auto order = makeRef<DVWorkOrder>(worker);
        order->setName("Sync Op"_ns);
        order->setConcurrentJobs(3);
        order->setBatchSize(10);
        order->setReplyTarget(catcher);
        order->setReplySelector(SEL("done:"));
        order->setReplyThread(DVThread::generalThread());
        order->setValue(operation, KRHDiffWorkOrderOperationKey.str());
        order->setValue(bag, KRHDiffWorkOrderDiffBagKey.str());
        order->setValue(local, KRHDiffWorkOrderLocalProxyKey.str());
        order->setValue(distant, KRHDiffWorkOrderDistantProxyKey.str());
        order->run();
        return NSRunLoop::runUntil([&] { return catcher->replies == 1; }, kDeadline);
    }
    std::pair<NSInteger, NSInteger> states(const char *uid) {
        NSInteger l = -1, d = -1;
        bag->getLocalState(&l, &d, S(uid));
        return {l, d};
    }
};

size_t indexOf(const std::vector<std::string> &log, const std::string &entry) {
    return size_t(std::find(log.begin(), log.end(), entry) - log.begin());
}

TEST(KRHDiffWorkerTest, TotalCountsInlineTasksCreationsAndPreviews) {
    auto n = [](int count) {
        std::vector<id> v;
        for (int i = 0; i < count; ++i) v.push_back(NSString::stringWithFormat("p%d"_ns, i));
        return NSArray::arrayWithVector(v);
    };
    auto tasks = NSDictionary::dictionaryWithObjectsAndKeys(
        n(2), KRHDiffLocalIDsToDelete.str(), n(3), KRHDiffDistantIDsToCreate.str(), n(1),
        KRHDiffDistantIDsToDelete.str(), n(4), KRHDiffIDsToUploadMetadata.str(), n(2), KRHDiffIDsToUploadPreview.str(),
        n(7), KRHDiffIDsToUploadFull.str(), n(5), KRHDiffIDsToUpdate.str());
    EXPECT_EQ(KRHDiffWorker::totalForTasks(tasks), 96u);
    EXPECT_EQ(KRHDiffWorker::totalForTasks(KRHDiffBag().syncTasks()), 10u);
}

TEST(KRHDiffWorkerTest, FractionIsNeverUndefined) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(KRHDiffWorker::progressFraction(0, 0), 0.0);
    EXPECT_EQ(KRHDiffWorker::progressFraction(7, 0), 0.0);
    EXPECT_EQ(KRHDiffWorker::progressFraction(-96, 96), -1.0);
    EXPECT_EQ(KRHDiffWorker::progressFraction(48, 96), 0.5);
    EXPECT_EQ(KRHDiffWorker::progressFraction(200, 96), 1.0);
    EXPECT_EQ(KRHDiffWorker::progressFraction(std::numeric_limits<int64_t>::min(), kMax), -1.0);
    double early = KRHDiffWorker::progressFraction(10, kMax);
    EXPECT_GE(early, 0.0);
    EXPECT_LT(early, 1e-12);
    KRHDiffWorker idle;
    EXPECT_EQ(idle.progressFraction(), 0.0);
}

TEST(KRHDiffWorkerTest, PublishingCreatesUploadsThenCompletesTheOverlayBeforeLargeImages) {
    Sync sync(KRHDiffResolveLocalIsTruth, KRHDiffUpdateModePublish, {"a", "b"}, {});
    ASSERT_TRUE(sync.run());
    auto log = sync.distant->log();
    for (const char *uid : {"a", "b"}) {
        std::string u = uid;
        EXPECT_LT(indexOf(log, "create " + u), indexOf(log, "preview " + u));
        EXPECT_LT(indexOf(log, "preview " + u), indexOf(log, "overlay final"));
        EXPECT_LT(indexOf(log, "overlay final"), indexOf(log, "full " + u));
        EXPECT_LT(indexOf(log, "full " + u), log.size());
        EXPECT_LT(indexOf(log, "original " + u), log.size());
        EXPECT_EQ(sync.states(uid), std::make_pair(NSInteger(0), NSInteger(0)));  // synced
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "overlay final"), 1);
    EXPECT_EQ(log.front(), "prepare");
    EXPECT_EQ(log.back(), "conclude");
    auto localLog = sync.local->log();
    EXPECT_EQ(localLog, (std::vector<std::string>{"prepare", "conclude"}));  // nothing deleted or downloaded
    EXPECT_EQ(sync.worker->operationProgress(), -int64_t(sync.worker->operationTotal()));
    EXPECT_EQ(sync.worker->operationTotal(), 10u + 2 * 15u);
    EXPECT_EQ(sync.bag->delegate(), nullptr);
}

TEST(KRHDiffWorkerTest, FailedCreationSkipsItsLargeUploadsAndStaysUnsynced) {
    Sync sync(KRHDiffResolveLocalIsTruth, KRHDiffUpdateModePublish, {"a", "b"}, {});
    sync.distant->failPreview = {"b"};
    ASSERT_TRUE(sync.run());
    auto log = sync.distant->log();
    EXPECT_LT(indexOf(log, "full a"), log.size());
    EXPECT_EQ(indexOf(log, "full b"), log.size());
    EXPECT_EQ(indexOf(log, "original b"), log.size());
    EXPECT_EQ(sync.states("a"), std::make_pair(NSInteger(0), NSInteger(0)));
    EXPECT_EQ(sync.states("b"), std::make_pair(NSInteger(1), NSInteger(0)));  // retried next time
}

TEST(KRHDiffWorkerTest, ATransferThatRaisesFailsItsPhotoAndTheSyncStillEnds) {
    Sync sync(KRHDiffResolveLocalIsTruth, KRHDiffUpdateModePublish, {"a", "b"}, {});
    sync.distant->raiseOnFull = {"b"};
    ASSERT_TRUE(sync.run());
    auto log = sync.distant->log();
    EXPECT_LT(indexOf(log, "original a"), log.size());
    EXPECT_EQ(sync.states("a"), std::make_pair(NSInteger(0), NSInteger(0)));
    // Preview done, full image due: an original uploaded meanwhile does not hide that.
    EXPECT_EQ(sync.states("b"), std::make_pair(NSInteger(2), NSInteger(0)));
}

TEST(KRHDiffWorkerTest, SubscriptionDownloadsAndUpdatesOnTheMainThreadWithoutUploading) {
    Sync sync(KRHDiffResolveDistantIsTruth, KRHDiffUpdateModeSubscribe, {}, {"x", "y"});
    // The library already has the photo records the update phase fills.
    sync.local->mPhotos["x"] = makeRef<FakePhoto>("x");
    sync.local->mPhotos["y"] = makeRef<FakePhoto>("y");
    ASSERT_TRUE(sync.run());
    auto distantLog = sync.distant->log();
    for (const char *call : {"create", "preview", "full", "original", "properties", "delete", "overlay final"})
        for (const auto &entry : distantLog) EXPECT_NE(entry.rfind(call, 0), 0u) << entry;
    auto localLog = sync.local->log();
    EXPECT_LT(indexOf(localLog, "startUpdate"), indexOf(localLog, "properties x"));
    EXPECT_LT(indexOf(localLog, "properties y"), indexOf(localLog, "endUpdate"));
    EXPECT_LT(indexOf(localLog, "save preview x"), localLog.size());
    EXPECT_LT(indexOf(localLog, "save full y"), localLog.size());
    EXPECT_EQ(sync.local->mainThreadCalls, (std::vector<std::string>{"startUpdate", "properties", "properties",
                                                                     "endUpdate"}));
    EXPECT_TRUE(kr_cast<NSNumber>(sync.local->mPhotos["x"]->informationForKey("KRHPhotoObjectMustDownloadFullImage"_ns))
                    ->boolValue());
    EXPECT_EQ(sync.states("x"), std::make_pair(NSInteger(0), NSInteger(0)));
}

// The library's records of a subscription have ids of their own: the
// download tasks, which name the service's photos, still reach them.
TEST(KRHDiffWorkerTest, ASubscriptionsDownloadsReachRecordsWhoseIdsDifferFromTheServices) {
    Sync sync(KRHDiffResolveDistantIsTruth, KRHDiffUpdateModeSubscribe, {}, {"x", "y"});
    sync.local->mPhotos["x"] = makeRef<FakePhoto>("x", "local-1");
    sync.local->mPhotos["y"] = makeRef<FakePhoto>("y", "local-2");
    ASSERT_TRUE(sync.run());
    auto localLog = sync.local->log();
    for (const char *call : {"save preview x", "save preview y", "save full x", "save full y"})
        EXPECT_LT(indexOf(localLog, call), localLog.size()) << call;
    for (const char *key : {"x", "y"})
        EXPECT_TRUE(kr_cast<NSNumber>(sync.local->mPhotos[key]->informationForKey("KRHPhotoObjectMustDownloadFullImage"_ns)))
            << key;
}

TEST(KRHDiffWorkerTest, ASideThatCannotPrepareEndsTheSyncBeforeAnyTask) {
    Sync sync(KRHDiffResolveTwoWay, KRHDiffUpdateModePublish, {"a"}, {"z"});
    sync.distant->prepareAnswer = false;
    ASSERT_TRUE(sync.run());
    EXPECT_EQ(sync.local->log(), (std::vector<std::string>{"conclude"}));
    EXPECT_EQ(sync.distant->log(), (std::vector<std::string>{"prepare", "conclude"}));
    EXPECT_EQ(sync.bag->links()->count(), 0u);
}

}  // namespace

namespace {

TEST(KRHDiffWorkerTest, ABrokenInvariantEndsTheProgramWithoutItsDescription) {
    EXPECT_EXIT(KRHFatalStop("No photoDBExportedProperties"_ns), testing::ExitedWithCode(1),
                "^we are going to crash now...\n$");
}

}  // namespace
