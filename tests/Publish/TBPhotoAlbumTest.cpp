#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"
#include "Publish/KRHDiffUpdateOperation.h"
#include "Publish/TBPhotoAlbum.h"
#include "tests/Publish/WebAlbumFakes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace webfakes;

constexpr NSTimeInterval kDeadline = 10;

struct Facade : ::testing::Test {
    FakeServices services;
    FakeContents contents;
    FakeStatus status;
    Ref<TBPublishedPhotoAlbum> album = makeRef<TBPublishedPhotoAlbum>("KRHPublishServiceCumulo"_ns);

    void bind(std::vector<std::string> order = {"a", "b", "c"}) {
        contents.order = std::move(order);
        album->setAlbumContentsDelegate(&contents);
        album->setUpdateDelegate(&status);
    }
    Ref<NSMutableDictionary> about(const Ref<KRHUpdateOperation> &op) {
        auto p = NSMutableDictionary::dictionary();
        p->setObject(id(op), KRHUpdateOperationTarget.str());
        if (auto type = op->operationType()) p->setObject(type, KRHUpdateOperationType.str());
        return p;
    }
    // Broadcasts the task about the operation and waits for the facade's report.
    void deliver(NSInteger task, const Ref<NSMutableDictionary> &payload, size_t reports) {
        DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), task, payload);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return status.reports.size() >= reports; }, kDeadline));
    }
    // Broadcasts the task and lets the main thread deliver everything sent so far.
    void deliverQuietly(NSInteger task, const Ref<NSMutableDictionary> &payload) {
        DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), task, payload);
        bool drained = false;
        KRPerformOnMainThread([&] { drained = true; }, false);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return drained; }, kDeadline));
    }
};

class UnpublishLike : public KRHUpdateOperation {
public:
    Ref<NSString> operationType() const override { return "KRHUpdateOperationUnpublishType"_ns; }
};

TEST_F(Facade, ApplicationKeysFallBackToTheLibrarysKeysButWritesNeverMap) {
    bind();
    struct Row {
        const char *application, *library;
    };
    const Row rows[] = {{"TBPhotoAlbumName", "KRHPublishSetNameKey"},
                        {"TBPhotoAlbumUID", "KRHPublishSetUIDKey"},
                        {"TBPhotoDBUID", "KRHPublicationSourceUIDKey"},
                        {"TBPhotoAlbumKeyPhotoUID", "KRHPublishSetKeyPhotoUIDKey"},
                        {"TBPhotoAlbumSlideshowSettings", "KRHPublishSetSlideshowSettingsKey"}};
    for (const Row &row : rows) {
        album->photoDB()->setInformation(S(std::string("lib-") + row.application), S(row.library));
        EXPECT_EQ(str(album->propertyForKey(S(row.application))), std::string("lib-") + row.application);
    }
    album->setProperty("Harbour"_ns, "TBPhotoAlbumName"_ns);
    EXPECT_EQ(str(album->photoDB()->informationForKey("TBPhotoAlbumName"_ns)), "Harbour");
    EXPECT_EQ(str(album->photoDB()->informationForKey("KRHPublishSetNameKey"_ns)), "lib-TBPhotoAlbumName");
    EXPECT_EQ(str(album->propertyForKey("TBPhotoAlbumName"_ns)), "Harbour");
    album->setProperty(nullptr, "TBPhotoAlbumName"_ns);
    album->setProperty("x"_ns, nullptr);
    EXPECT_EQ(str(album->propertyForKey("TBPhotoAlbumName"_ns)), "Harbour");
    EXPECT_FALSE(album->propertyForKey(nullptr));
    EXPECT_FALSE(album->propertyForKey("SomethingElse"_ns));
}

TEST_F(Facade, AFreshBindingFillsTheDatabaseFromTheAlbumAndKeepsTheDelegatesOtherEntries) {
    contents.stored = NSDictionary::dictionaryWithObjectsAndKeys("kept"_ns, "OldEntry"_ns);
    bind({"p1", "p2"});
    EXPECT_EQ(strings(album->orderedPhotoUIDs()), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_FALSE(album->needsUpdate());
    ASSERT_TRUE(contents.stored);
    EXPECT_EQ(str(contents.stored->objectForKey("OldEntry"_ns)), "kept");
    auto saved = kr_cast<NSDictionary>(contents.stored->objectForKey("TB_PRIVATE_PhotoDBDictKey"_ns));
    ASSERT_TRUE(saved);

    // A second facade bound to what was stored reads the same photos and needs an update.
    auto again = makeRef<TBPublishedPhotoAlbum>("KRHPublishServiceCumulo"_ns);
    again->setAlbumContentsDelegate(&contents);
    EXPECT_EQ(strings(again->orderedPhotoUIDs()), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_TRUE(again->needsUpdate());
    EXPECT_EQ(str(contents.stored->objectForKey("OldEntry"_ns)), "kept");
}

TEST_F(Facade, AStoredDatabaseOfTheWrongTypeReadsAsAFreshOne) {
    contents.stored = NSDictionary::dictionaryWithObjectsAndKeys("not a dictionary"_ns, "TB_PRIVATE_PhotoDBDictKey"_ns);
    bind({"p1"});
    EXPECT_EQ(strings(album->orderedPhotoUIDs()), (std::vector<std::string>{"p1"}));
    EXPECT_FALSE(album->needsUpdate());
}

TEST_F(Facade, VisibleAndPendingPhotosAreReadFromTheRecordsFlags) {
    bind({"a", "b", "c"});
    auto record = [&](const char *uid) { return kr_cast<KRHPhotoObjectImpl>(album->photoWithUID(S(uid))); };
    record("b")->setInformation(NSNumber::numberWithBool(true), "KRHPublishPhotoUserHidden"_ns);
    record("c")->setInformation(NSNumber::numberWithBool(false), "KRHPublishPhotoUserHidden"_ns);
    EXPECT_EQ(strings(album->orderedVisiblePhotoUIDs()), (std::vector<std::string>{"a", "c"}));

    const char *flags[] = {"KRHPublishPhotoLargeImagePending", "KRHPhotoObjectMustDownloadFullImage",
                           "KRHPhotoObjectMustDownloadOriginalImage"};
    for (const char *flag : flags) {
        record("a")->setInformation(NSNumber::numberWithBool(true), S(flag));
        EXPECT_TRUE(album->photoWithUIDIsPending("a"_ns)) << flag;
        record("a")->setInformation(NSNumber::numberWithBool(false), S(flag));
    }
    EXPECT_FALSE(album->photoWithUIDIsPending("a"_ns));
    EXPECT_FALSE(album->photoWithUIDIsPending("missing"_ns));
    EXPECT_TRUE(album->hasPhotoWithUID("c"_ns));
    EXPECT_FALSE(album->hasPhotoWithUID("d"_ns));
}

TEST_F(Facade, TheQueuesMessagesBecomeStatusesOfTheAlbumsOperation) {
    bind();
    auto op = makeRef<KRHUpdateOperation>();
    album->setUpdateOperation(op);
    album->setProperty("A1,A2"_ns, "TBPhotoShareAlbumOrder"_ns);
    deliver(KRHUpdateTaskStart, about(op), 1);
    EXPECT_EQ(status.reports[0].status, 0);
    auto started = status.reports[0].properties;
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(started->objectForKey("TBPhotoAlbumUpdateStatusProgress"_ns))->doubleValue(), 0);
    EXPECT_EQ(str(started->objectForKey("TBPhotoAlbumUpdateStatusOperationType"_ns)),
              "TBPhotoAlbumUpdateStatusPublishOperation");

    auto determined = about(op);
    determined->setObject(KRHUpdateStatusTasksDetermined.str(), KRHUpdateOperationStatusType.str());
    deliver(KRHUpdateTaskStatus, determined, 2);
    EXPECT_EQ(status.reports[1].status, 1);
    EXPECT_FALSE(status.reports[1].properties);

    album->photoDB()->setCurrentPhotoBeingUpdated(album->photoWithUID("b"_ns));
    auto progress = about(op);
    progress->setObject(KRHUpdateStatusProgressType.str(), KRHUpdateOperationStatusType.str());
    progress->setObject(NSNumber::numberWithDouble(0.25), KRHUpdateStatusProgressValue.str());
    deliver(KRHUpdateTaskStatus, progress, 3);
    auto reported = status.reports[2].properties;
    EXPECT_EQ(status.reports[2].status, 2);
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(reported->objectForKey("TBPhotoAlbumUpdateStatusProgress"_ns))->doubleValue(),
                     0.25);
    EXPECT_FALSE(kr_cast<NSNumber>(reported->objectForKey("TBPhotoAlbumUpdateStatusIsLive"_ns))->boolValue());
    auto current = kr_cast<NSDictionary>(reported->objectForKey("TBPhotoAlbumUpdateStatusCurrentUpdatedPhotoStatus"_ns));
    ASSERT_TRUE(current);
    EXPECT_EQ(str(current->objectForKey("TBPhotoUpdateStatusCurrentUID"_ns)), "b");
    EXPECT_EQ(kr_cast<NSNumber>(current->objectForKey("TBPhotoUpdateStatusCurrentPhotoStatus"_ns))->intValue(), 2);

    // Another status type and another operation's messages are not reported.
    auto other = about(op);
    other->setObject("SomethingElse"_ns, KRHUpdateOperationStatusType.str());
    deliverQuietly(KRHUpdateTaskStatus, other);
    deliverQuietly(KRHUpdateTaskEnded, about(makeRef<KRHUpdateOperation>()));
    EXPECT_EQ(status.reports.size(), 3u);

    // The service answered a new album order: kept for the library to take.
    op->setError(NSError::errorWithDomain("Net"_ns, 7, nullptr));
    album->photoDB()->setInformation("A2,A1"_ns, "KRHPublishServerPublicationOrder"_ns);
    deliver(KRHUpdateTaskEnded, about(op), 4);
    EXPECT_EQ(status.reports[3].status, 4);
    auto ended = status.reports[3].properties;
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(ended->objectForKey("TBPhotoAlbumUpdateStatusProgress"_ns))->doubleValue(), 1);
    EXPECT_EQ(kr_cast<NSError>(ended->objectForKey("TBPhotoAlbumUpdateStatusError"_ns))->code(), 7);
    EXPECT_FALSE(album->updateOperation());
    EXPECT_TRUE(album->needsUpdate());
    EXPECT_EQ(str(album->propertyForKey("TBPhotoShareAlbumOrder"_ns)), "A2,A1");
}

TEST_F(Facade, AnOrderThatCameBackAsItWasIsForgotten) {
    bind();
    auto op = makeRef<KRHUpdateOperation>();
    album->setUpdateOperation(op);
    album->setProperty("A1,A2"_ns, "TBPhotoShareAlbumOrder"_ns);
    // The order captured at the start (as a publish does) comes back unchanged.
    album->publishOrSync(true);  // refused (busy): captures nothing
    EXPECT_EQ(status.codes(), (std::vector<int32_t>{3}));
    album->setUpdateOperation(nullptr);
    album->setProperty("Quay"_ns, "TBPhotoAlbumName"_ns);
    album->setProperty("U-1"_ns, "TBPhotoAlbumUID"_ns);
    ASSERT_FALSE(album->publishOrSync(true));
    ASSERT_EQ(services.queued.size(), 1u);
    deliver(KRHUpdateTaskEnded, about(services.queued[0]), 2);
    EXPECT_FALSE(album->propertyForKey("TBPhotoShareAlbumOrder"_ns));
    EXPECT_FALSE(album->needsUpdate());
}

TEST_F(Facade, AnEndedUnpublishLeavesNothingToUpdateEvenWhenItFailed) {
    bind();
    album->markAlbumAsModified();
    ASSERT_TRUE(album->needsUpdate());
    auto op = makeRef<UnpublishLike>();
    op->setError(NSError::errorWithDomain("Net"_ns, 3, nullptr));
    album->setUpdateOperation(op);
    deliver(KRHUpdateTaskEnded, about(op), 1);
    EXPECT_EQ(str(status.reports[0].properties->objectForKey("TBPhotoAlbumUpdateStatusOperationType"_ns)),
              "TBPhotoAlbumUpdateStatusUnpublishOperation");
    EXPECT_FALSE(album->needsUpdate());
}

TEST_F(Facade, ASyncOfTheAlbumsDatabaseConcernsItWhicheverOperationItIs) {
    bind();
    auto sync = makeRef<KRHDiffUpdateOperation>();
    auto local = makeRef<KRHDiffUpdateBackgroundSetLocalProxy>();
    local->setLocalAlbum(album->photoDB());
    sync->setLocalProxy(local);
    auto message = DVMessage::messageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskStart);
    message->setValue(id(sync), KRHUpdateOperationTarget.str());
    EXPECT_TRUE(album->_albumIsConcernedByOperationNotification(message));
    local->setLocalAlbum(makeRef<KRHArchivedPhotoDB>());
    EXPECT_FALSE(album->_albumIsConcernedByOperationNotification(message));
}

// Counts the cancel messages the facade broadcasts.
class CancelCounter : public NSObject {
public:
    int cancels = 0;
};

TEST_F(Facade, CancellingTwiceSendsOneCancelAndAnswersNilTheSecondTime) {
    bind();
    auto counter = makeRef<CancelCounter>();
    DVThread::mainThread()->addSubscriber(
        counter.get(), [c = counter.get()](const Ref<DVMessage> &) { ++c->cancels; },
        KRHUpdateOperation::messageCategory(), KRHUpdateTaskCancel);
    EXPECT_FALSE(album->cancelUpdate());  // no operation: nothing sent
    auto op = makeRef<KRHUpdateOperation>();
    album->setUpdateOperation(op);
    EXPECT_TRUE(album->isUpdating());
    Ref<NSError> first = album->cancelUpdate();
    ASSERT_TRUE(first);
    EXPECT_EQ(str(first->domain()), "TBErrorDomain");
    EXPECT_EQ(first->code(), 100);
    EXPECT_FALSE(album->isUpdating());
    EXPECT_FALSE(album->cancelUpdate());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return counter->cancels == 1; }, kDeadline));
    bool drained = false;
    KRPerformOnMainThread([&] { drained = true; }, false);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return drained; }, kDeadline));
    EXPECT_EQ(counter->cancels, 1);
    DVThread::mainThread()->removeSubscriber(counter.get());
}

TEST_F(Facade, ThePluginIsMadeOnceForTheServiceAndToldTheAlbumsPlace) {
    bind();
    album->photoDB()->setInformation("https://host.example:8443"_ns, "KRHPublishServerBaseURLKey"_ns);
    album->photoDB()->setInformation("/anna"_ns, "KRHPublishServerSetPathKey"_ns);
    album->photoDB()->setInformation("Quay"_ns, "KRHPublishServerSetUIDKey"_ns);
    album->setProperty("anna"_ns, "KRHPublishServerUsernameKey"_ns);
    id plugin = album->servicePlugin();
    ASSERT_EQ(services.plugins.size(), 1u);
    EXPECT_EQ(plugin.get(), services.plugins[0].get());
    EXPECT_EQ(services.plugins[0]->service, "KRHPublishServiceCumulo");
    EXPECT_EQ(services.plugins[0]->user, "anna");
    EXPECT_EQ(services.plugins[0]->base, "https://host.example:8443");
    EXPECT_EQ(services.plugins[0]->path, "/anna");
    EXPECT_EQ(services.plugins[0]->directory, "Quay");
    EXPECT_EQ(album->servicePlugin().get(), plugin.get());
    EXPECT_EQ(services.plugins.size(), 1u);
    album->prioritizeUpdate();
    EXPECT_TRUE(services.prioritized.empty());
}

TEST(TBPhotoRefImplTest, ATemporaryReferenceDeletesItsFileWhenReleased) {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp ? tmp : "/tmp") + "/tbref-" + std::to_string(::getpid());
    for (bool temporary : {false, true}) {
        std::string path = base + (temporary ? "-t" : "-k");
        FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
        {
            auto ref = makeRef<TBPhotoRefImpl>("u"_ns);
            ref->setPath(S(path));
            ref->setIsTemporary(temporary);
            ref->setImageSize(NSSize{640, 480});
            EXPECT_EQ(ref->imageSize().width, 640);
        }
        EXPECT_EQ(::access(path.c_str(), F_OK) == 0, !temporary) << path;
        ::unlink(path.c_str());
    }
}

}  // namespace
