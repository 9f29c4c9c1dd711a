#include "Publish/KRHDiffUpdateOperation.h"
#include "tests/Publish/SyncFakes.h"

#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace syncfakes;

constexpr NSTimeInterval kDeadline = 10;

Ref<NSArray> task(NSInteger kind, const char *ident) {
    id i = ident ? id(S(ident)) : id(NSNumber::numberWithBool(true));
    return NSArray::arrayWithObjects(NSNumber::numberWithInteger(kind), i);
}

std::vector<std::string> describe(const Ref<NSArray> &tasks) {
    std::vector<std::string> out;
    for (const auto &t : *tasks) {
        auto pair = kr_cast<NSArray>(t);
        auto ident = kr_cast<NSString>(pair->objectAtIndex(1));
        out.push_back(std::to_string(kr_cast<NSNumber>(pair->objectAtIndex(0))->integerValue()) + ":" +
                      (ident ? ident->UTF8String() : "true"));
    }
    return out;
}

// An operation between two fake sides (the library's with these photos).
struct Sides {
    Ref<FakeSide> local, distant = makeRef<FakeSide>("distant", std::vector<std::string>{});
    Ref<KRHDiffUpdateOperation> op = makeRef<KRHDiffUpdateOperation>();
    explicit Sides(std::vector<std::string> localUIDs = {})
        : local(makeRef<FakeSide>("local", std::move(localUIDs))) {
        op->setLocalProxy(local);
        op->setDistantProxy(distant);
    }
};

TEST(KRHDiffUpdateOperationTest, UpdatesGatherBetweenTheirMarkersAfterWhatCameFirst) {
    auto op = makeRef<KRHDiffUpdateOperation>();
    auto tasks = NSArray::arrayWithObjects(task(2, "a"), task(9, nullptr), task(11, nullptr), task(12, "x"),
                                           task(4, "b"), task(12, "y"), task(13, nullptr), task(14, "c"));
    EXPECT_EQ(describe(op->reorderedTasksFromArray(tasks)),
              (std::vector<std::string>{"2:a", "9:true", "11:true", "12:x", "12:y", "13:true", "4:b", "14:c"}));
    auto none = NSArray::arrayWithObjects(task(9, nullptr), task(11, nullptr), task(13, nullptr), task(14, "a"));
    EXPECT_EQ(describe(op->reorderedTasksFromArray(none)), (std::vector<std::string>{"9:true", "14:a"}));
    EXPECT_EQ(op->operationType()->UTF8String(), "KRHUpdateOperationPublishType");
    EXPECT_EQ(op->uid()->length(), 36u);
    EXPECT_FALSE(op->uid()->isEqualToString(makeRef<KRHDiffUpdateOperation>()->uid()));
}

struct VersionCase {
    NSInteger mode;
    unsigned long long localContent, distantContent, localProps, distantProps;
    const char *albumSource, *photoSource;
    NSInteger wantDistant, wantLocal;
};

// Worked out by hand from the version rules.
const VersionCase kVersionCases[] = {
    {1, 3, 3, 1, 2, "", "", 5, 0},         // the service's properties are newer
    {1, 3, 3, 2, 1, "", "", 0, 5},         // the library's are
    {1, 3, 3, 2, 2, "", "", 0, 0},         // nothing changed
    {1, 2, 3, 9, 0, "", "", 4, 0},         // newer image on the service
    {1, 2, 3, 0, 0, "S", "S", 0, 0},       // ... that came from this album
    {1, 2, 3, 0, 0, "S", "T", 4, 0},       // ... from another source
    {2, 2, 3, 0, 0, "S", "S", 4, 0},       // subscriptions do not check sources
    {1, 4, 3, 0, 0, "", "", 0, 4},         // newer image in the library
    {1, 4, 3, 0, 0, "S", "T", 0, 0},       // ... but the photo came from elsewhere
    {1, 4, 3, 0, 0, "S", "S", 0, 4},       // ... from this album
    {1, 4, 3, 0, 0, "S", "s", 0, 0},       // source IDs compare with case
    {1, 0, 0, 0, 0, "", "", 0, 0},         // absent versions count as 0
};

TEST(KRHDiffUpdateOperationTest, VersionNumbersDecideWhichSideChanged) {
    for (const auto &c : kVersionCases) {
        Sides s;
        if (c.localContent) s.local->contentVersions["p"] = c.localContent;
        if (c.distantContent) s.distant->contentVersions["p"] = c.distantContent;
        s.local->propertiesVersions["p"] = c.localProps;
        s.distant->propertiesVersions["p"] = c.distantProps;
        s.local->albumSource = c.albumSource;
        if (*c.photoSource) s.distant->sourceUIDs["p"] = c.photoSource;
        s.op->setOperationMode(c.mode);
        EXPECT_EQ(s.op->newDistantStateForLocalID(S("l"), S("p")), c.wantDistant)
            << c.localContent << "/" << c.distantContent << " " << c.albumSource << c.photoSource;
        EXPECT_EQ(s.op->newLocalStateForLocalID(S("l"), S("p")), c.wantLocal)
            << c.localContent << "/" << c.distantContent << " " << c.albumSource << c.photoSource;
    }
    Sides s;
    s.local->contentVersions["p"] = 4;
    s.distant->contentVersions["p"] = 3;
    s.local->albumSource = "S";
    s.distant->sourceUIDs["p"] = "s";
    s.op->setUIDsAreCaseInsensitive(true);
    EXPECT_EQ(s.op->newLocalStateForLocalID(S("l"), S("p")), KRHDiffStateModifiedContent);
}

TEST(KRHDiffUpdateOperationTest, IdentifiersMapThroughTheLibrarysPhotos) {
    Sides s({"u1", "u2"});
    s.local->mPhotos["u1"]->setInformation(S("L-1"), "TBPhotoUID"_ns);
    s.local->mPhotos["u1"]->setInformation(S("P-1"), "KRHPublicationUIDKey"_ns);
    auto &op = s.op;
    EXPECT_EQ(op->localIDForDistantID(S("u1"))->UTF8String(), "L-1");
    EXPECT_EQ(op->localIDForDistantID(S("u2"))->UTF8String(), "u2");      // its UID
    EXPECT_EQ(op->localIDForDistantID(S("gone"))->UTF8String(), "gone");  // no such photo
    EXPECT_EQ(op->distantIDForLocalID(S("u1"))->UTF8String(), "P-1");
    EXPECT_FALSE(op->distantIDForLocalID(S("u2")));
    EXPECT_EQ(op->distantIDForLocalID(S("gone"))->UTF8String(), "gone");
}

class StartCatcher : public NSObject {
    KR_DECLARE_CLASS(StartCatcher, NSObject)
public:
    std::atomic<int> replies{0};
    void done(const id &) { ++replies; }
};

}  // namespace

KR_DEFINE_CLASS(StartCatcher, NSObject)
KR_METHODS(StartCatcher) { cls.addMethod("done:", &StartCatcher::done); }

namespace {

// The sides' operation on its own update queue thread.
struct Queued : Sides {
    Ref<DVThread> queue = DVThread::newThreadWithType(2);
    Ref<StartCatcher> catcher = makeRef<StartCatcher>();
    explicit Queued(std::vector<std::string> localUIDs) : Sides(std::move(localUIDs)) {
        auto bag = makeRef<KRHDiffBag>();
        bag->setResolvePolicy(KRHDiffResolveLocalIsTruth);
        op->setDiffBag(bag);
        queue->setName("KRHUpdateManager"_ns);
        queue->start();
        op->setThread(queue);
        KRHDiffWorker::startThreads();
    }
    ~Queued() {
        op->setThread(nullptr);
        queue->waitUntilIdle(kDeadline);
        queue->stop();
    }
    Ref<NSDictionary> about() {
        return NSDictionary::dictionaryWithObjectsAndKeys(op, KRHUpdateOperationTarget.str());
    }
    void send(NSInteger task) { DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), task, about()); }
    void startIt() {
        DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskStart, about(),
                                           DVThread::generalThread(), catcher, SEL("done:"), nullptr);
    }
    bool ended() {
        return NSRunLoop::runUntil([&] { return catcher->replies == 1; }, kDeadline);
    }
};

TEST(KRHDiffUpdateOperationThreadTest, StartedOperationAnswersItsStartWhenTheSyncIsOver) {
    Queued q({"a", "b", "c"});
    q.startIt();
    ASSERT_TRUE(q.ended());
    auto log = q.distant->log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "overlay final"), 1);
    EXPECT_EQ(log.back(), "conclude");
    q.send(KRHUpdateTaskResume);  // late: the order is over
    EXPECT_TRUE(q.queue->waitUntilIdle(kDeadline));
    q.send(KRHUpdateTaskEnded);
    EXPECT_TRUE(q.queue->waitUntilIdle(kDeadline));
    EXPECT_FALSE(q.op->shouldAbortNow());
}

TEST(KRHDiffUpdateOperationThreadTest, CancelAbortsAStalledServiceAndEndsTheOperation) {
    Queued q({"a", "b", "c", "d"});
    q.distant->stallPreviewsUntilAbort = true;
    q.startIt();
    ASSERT_TRUE(NSRunLoop::runUntil(
        [&] {
            auto log = q.distant->log();
            return std::find(log.begin(), log.end(), "preview a") != log.end();
        },
        kDeadline));
    auto cancelledAt = std::chrono::steady_clock::now();
    q.send(KRHUpdateTaskCancel);
    ASSERT_TRUE(q.ended());
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(2));
    EXPECT_TRUE(q.op->shouldAbortNow());
    auto log = q.distant->log();
    EXPECT_NE(std::find(log.begin(), log.end(), "abort"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "full a"), log.end());  // nothing after the cancel
    auto localLog = q.local->log();
    EXPECT_NE(std::find(localLog.begin(), localLog.end(), "abort"), localLog.end());
    q.send(KRHUpdateTaskEnded);
    EXPECT_TRUE(q.queue->waitUntilIdle(kDeadline));
}

TEST(KRHDiffUpdateOperationThreadTest, PauseFreesTheQueueThreadAndResumeFinishesTheSameOrder) {
    Queued q({"a", "b", "c", "d", "e"});
    q.distant->gatePreviews = true;
    q.startIt();
    ASSERT_TRUE(NSRunLoop::runUntil(
        [&] {
            auto log = q.distant->log();
            return std::find(log.begin(), log.end(), "preview a") != log.end();
        },
        kDeadline));
    q.send(KRHUpdateTaskPause);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return q.op->isPaused(); }, kDeadline));
    EXPECT_TRUE(q.queue->waitUntilIdle(kDeadline));  // start: returned: the thread is free
    q.distant->openGate();
    // The creations already out finish; nothing new starts while paused.
    ASSERT_TRUE(NSRunLoop::runUntil(
        [&] {
            auto log = q.distant->log();
            return std::count_if(log.begin(), log.end(), [](const std::string &e) { return e.rfind("preview", 0) == 0; }) ==
                   3;
        },
        kDeadline));
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(kDeadline));
    EXPECT_EQ(q.catcher->replies, 0);
    q.send(KRHUpdateTaskResume);
    ASSERT_TRUE(q.ended());
    auto log = q.distant->log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "overlay final"), 1);
    for (const char *uid : {"a", "b", "c", "d", "e"})
        EXPECT_NE(std::find(log.begin(), log.end(), std::string("original ") + uid), log.end()) << uid;
    q.send(KRHUpdateTaskEnded);
    EXPECT_TRUE(q.queue->waitUntilIdle(kDeadline));
}

std::vector<std::string> manyPhotos(int n) {
    std::vector<std::string> uids;
    for (int i = 0; i < n; ++i) uids.push_back("p" + std::to_string(1000 + i));
    return uids;
}

TEST(KRHDiffUpdateOperationThreadTest, TwoHundredPhotosThroughPausesAndResumes) {
    Queued q(manyPhotos(200));
    q.startIt();
    for (int round = 0; round < 3; ++round) {
        size_t seen = q.distant->log().size();
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return q.distant->log().size() > seen + 20 || q.catcher->replies; },
                                        kDeadline));
        if (q.catcher->replies) break;
        q.send(KRHUpdateTaskPause);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return q.op->isPaused(); }, kDeadline));
        q.send(KRHUpdateTaskResume);
    }
    ASSERT_TRUE(q.ended());
    auto log = q.distant->log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "overlay final"), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &e) { return e.rfind("original ", 0) == 0; }),
              200);
    EXPECT_EQ(q.op->diffBag()->syncTasks()->count(), 13u);
    NSInteger l = -1, d = -1;
    q.op->diffBag()->getLocalState(&l, &d, S("p1199"));
    EXPECT_EQ(std::make_pair(l, d), std::make_pair(NSInteger(0), NSInteger(0)));
    q.send(KRHUpdateTaskEnded);
    EXPECT_TRUE(q.queue->waitUntilIdle(kDeadline));
}

TEST(KRHDiffUpdateOperationThreadTest, TwoHundredPhotosCancelledMidway) {
    Queued q(manyPhotos(200));
    q.distant->gatePreviews = true;  // the sync cannot end before the cancel
    q.startIt();
    ASSERT_TRUE(NSRunLoop::runUntil(
        [&] {
            auto log = q.distant->log();
            return std::find(log.begin(), log.end(), "preview p1000") != log.end();
        },
        kDeadline));
    q.send(KRHUpdateTaskCancel);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return q.op->shouldAbortNow(); }, kDeadline));
    q.distant->openGate();
    ASSERT_TRUE(q.ended());
    auto log = q.distant->log();
    EXPECT_LT(std::count_if(log.begin(), log.end(), [](const std::string &e) { return e.rfind("preview ", 0) == 0; }),
              10);
    q.send(KRHUpdateTaskEnded);
    EXPECT_TRUE(q.queue->waitUntilIdle(kDeadline));
}

TEST(KRHDiffUpdateOperationThreadTest, MessagesAboutAnotherOperationLeaveThisOneAlone) {
    Queued q({"a"});
    auto other = makeRef<KRHDiffUpdateOperation>();
    auto aboutOther = NSDictionary::dictionaryWithObjectsAndKeys(other, KRHUpdateOperationTarget.str());
    for (NSInteger t : {KRHUpdateTaskStart, KRHUpdateTaskResume, KRHUpdateTaskEnded, KRHUpdateTaskCancel})
        DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), t, aboutOther);
    EXPECT_TRUE(q.queue->waitUntilIdle(kDeadline));
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(kDeadline));
    EXPECT_TRUE(q.local->log().empty());
    EXPECT_FALSE(q.op->shouldAbortNow());
    EXPECT_EQ(q.op->operationProgressPercentage(), 0.0);  // no worker, no total
}

}  // namespace
