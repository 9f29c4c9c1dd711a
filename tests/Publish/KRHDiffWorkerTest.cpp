#include "Publish/KRHDiffWorker.h"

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

constexpr NSTimeInterval kDeadline = 10;

Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }

class FakePhoto : public NSObject, public KRHPhotoObjectProtocol {
public:
    explicit FakePhoto(const std::string &uid) : mUID(S(uid)) {}
    Ref<NSString> UID() override { return mUID; }
    Ref<NSString> publicationUID() override { return mUID; }
    id informationForKey(const Ref<NSString> &key) override {
        std::lock_guard<std::mutex> g(mMutex);
        return mInfo->objectForKey(key);
    }
    void setInformation(const id &value, const Ref<NSString> &key) override {
        std::lock_guard<std::mutex> g(mMutex);
        if (value) mInfo->setObject(value, key);
        else mInfo->removeObjectForKey(key);
    }

private:
    Ref<NSString> mUID;
    std::mutex mMutex;
    Ref<NSMutableDictionary> mInfo = NSMutableDictionary::dictionary();
};

// One side of a sync: its photos, the calls it got (in order, from whichever
// thread), and the transfers that fail.
class FakeSide : public NSObject, public KRHDiffUpdateProxyProtocol {
public:
    FakeSide(const std::string &name, std::vector<std::string> uids) : mName(name) {
        for (auto &u : uids) mPhotos[u] = makeRef<FakePhoto>(u);
    }
    std::string mName;
    std::map<std::string, Ref<FakePhoto>> mPhotos;
    std::set<std::string> failPreview;
    std::vector<std::string> mainThreadCalls;
    bool prepareAnswer = true;

    std::vector<std::string> log() {
        std::lock_guard<std::mutex> g(mMutex);
        return mLog;
    }
    void note(const std::string &call, const Ref<NSString> &uid = nullptr) {
        std::lock_guard<std::mutex> g(mMutex);
        mLog.push_back(uid ? call + " " + uid->UTF8String() : call);
        if (NSThread::isMainThread()) mainThreadCalls.push_back(call);
    }

    void setService(const id &) override {}
    bool prepareForSyncOperation(KRHDiffUpdateOperationProtocol *) override {
        note("prepare");
        return prepareAnswer;
    }
    bool concludeSyncOperation(KRHDiffUpdateOperationProtocol *) override {
        note("conclude");
        return true;
    }
    Ref<NSArray> allPublicationUIDs() override { return allUIDs(); }
    Ref<NSArray> allUIDs() override {
        std::vector<id> v;
        for (auto &[uid, photo] : mPhotos) v.push_back(S(uid));
        return NSArray::arrayWithVector(v);
    }
    id objectForUID(const Ref<NSString> &uid) override {
        std::lock_guard<std::mutex> g(mMutex);
        auto it = mPhotos.find(uid->UTF8String());
        return it == mPhotos.end() ? nullptr : id(it->second);
    }
    id objectForPublicationUID(const Ref<NSString> &uid) override { return objectForUID(uid); }
    Ref<NSNumber> contentVersionForObjectPublicationUID(const Ref<NSString> &) override { return nullptr; }
    Ref<NSNumber> propertiesVersionForObjectPublicationUID(const Ref<NSString> &) override { return nullptr; }
    Ref<NSString> sourceUIDForObjectPublicationUID(const Ref<NSString> &) override { return nullptr; }
    Ref<NSString> albumSourceUID() override { return nullptr; }
    void deleteObjectForPublicationUID(const Ref<NSString> &uid) override { note("delete", uid); }
    void createObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { note("create", uid); }
    void updateObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { note("properties", uid); }
    void startUpdate() override { note("startUpdate"); }
    void endUpdate() override { note("endUpdate"); }
    void completeOverlay(bool final) override { note(final ? "overlay final" : "overlay"); }
    void abortOperation() override { note("abort"); }
    id preparePreviewObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { return uid; }
    id prepareFullObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { return uid; }
    id prepareOriginalObjectForPublicationUID(const Ref<NSString> &uid, const id &) override { return uid; }
    bool updatePreviewObjectForPublicationUID(const Ref<NSString> &uid, const id &, const id &context) override {
        note("preview", uid);
        return context && !failPreview.count(uid->UTF8String());
    }
    bool updateFullObjectForPublicationUID(const Ref<NSString> &uid, const id &, const id &context) override {
        note("full", uid);
        return bool(context);
    }
    bool updateOriginalObjectForPublicationUID(const Ref<NSString> &uid, const id &, const id &context) override {
        note("original", uid);
        return bool(context);
    }
    id loadPreviewForObjectWithPublicationUID(const Ref<NSString> &uid) override { return load("load preview", uid); }
    id loadFullForObjectWithPublicationUID(const Ref<NSString> &uid) override { return load("load full", uid); }
    id loadOriginalForObjectWithPublicationUID(const Ref<NSString> &uid) override { return load("load original", uid); }
    void savePreviewForObjectWithPublicationUID(const Ref<NSString> &uid, const id &) override { note("save preview", uid); }
    void saveFullForObjectWithPublicationUID(const Ref<NSString> &uid, const id &) override { note("save full", uid); }
    void saveOriginalForObjectWithPublicationUID(const Ref<NSString> &uid, const id &) override {
        note("save original", uid);
    }
    Ref<NSArray> reorderedTasksFromArray(const Ref<NSArray> &tasks) override { return tasks; }

private:
    id load(const std::string &what, const Ref<NSString> &uid) {
        note(what, uid);
        return uid;
    }
    std::mutex mMutex;
    std::vector<std::string> mLog;
};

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

TEST(KRHDiffWorkerTest, ASideThatCannotPrepareEndsTheSyncBeforeAnyTask) {
    Sync sync(KRHDiffResolveTwoWay, KRHDiffUpdateModePublish, {"a"}, {"z"});
    sync.distant->prepareAnswer = false;
    ASSERT_TRUE(sync.run());
    EXPECT_EQ(sync.local->log(), (std::vector<std::string>{"conclude"}));
    EXPECT_EQ(sync.distant->log(), (std::vector<std::string>{"prepare", "conclude"}));
    EXPECT_EQ(sync.bag->links()->count(), 0u);
}

}  // namespace
