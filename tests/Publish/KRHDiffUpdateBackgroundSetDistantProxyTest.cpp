#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"

#include "Publish/KRHDiffBag.h"
#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"
#include "Publish/KRHDiffUpdateOperation.h"
#include "Publish/KRHPublicationProperties.h"
#include "tests/Publish/plugin/ScriptedPublisherBase.h"
#include "Utils/URLExtensions.h"

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

constexpr NSUInteger kOriginal = NSUInteger(1) << 30;

// A service that logs what it was asked ("upload L1 16", "delete L1 48", …).
struct FakeService : NSObject, KRHPublishServiceDistantSide {
    std::mutex mutex;
    std::vector<std::string> calls;
    bool metadataUpdates = true, sourceGUID = false, failTransfers = false, pending = false;
    Ref<NSError> pendingError;
    std::string name(const id &photo) {
        auto *p = KRHPhotoObject(photo);
        return p ? str(p->UID()) : "(nil)";
    }
    bool supportsDistantMetadataUpdates() override { return metadataUpdates; }
    bool supportsSourceGUID() override { return sourceGUID; }
    bool publicationIDsAreCaseInsensitive() override { return true; }
    Ref<NSError> mError;
    Ref<NSError> error() override { return mError; }
    Ref<NSURL> base;
    Ref<NSURL> baseURL() override { return base; }
    bool deleteDistantPhoto(const id &photo, NSUInteger size) override {
        calls.push_back("delete " + name(photo) + " " + std::to_string(size));
        return !failTransfers;
    }
    void createDistantPhotoFromLocalPhoto(const id &photo) override { calls.push_back("create " + name(photo)); }
    void updateDistantPropertiesFromLocalPhoto(const id &photo) override { calls.push_back("props " + name(photo)); }
    id prepareDistantImageFromLocalPhoto(const id &photo, NSUInteger size) override {
        calls.push_back("prepare " + name(photo) + " " + std::to_string(size));
        return S("context");
    }
    bool updateDistantImageFromLocalPhoto(const id &photo, NSUInteger size, const id &) override {
        calls.push_back("upload " + name(photo) + " " + std::to_string(size));
        return !failTransfers;
    }
    void updateExistingSizes(NSUInteger sizes, const id &photo) override {
        calls.push_back("sizes " + name(photo) + " " + std::to_string(sizes));
    }
    bool hasPendingOperations(bool) override { return pending; }
    void updatePublishPermissions() override { calls.push_back("permissions"); }
    Ref<NSError> processPendingOperations(bool final) override {
        calls.push_back(std::string("pending ") + (final ? "final" : "partial"));
        return pendingError;
    }
    Ref<NSData> getDistantPhoto(const id &photo, NSUInteger size) override {
        std::lock_guard<std::mutex> g(mutex);
        calls.push_back("get " + name(photo) + " " + std::to_string(size));
        return NSData::dataWithBytes("img", 3);
    }
    void abortOperation() override { calls.push_back("abort"); }
    Ref<NSString> directory;
    Ref<KRHArchivedPhotoDB> album;  // what the service holds; nil: none
    bool initSession() override { return true; }
    Ref<NSString> directoryName() override { return directory; }
    bool readDistantAlbumIntoDB(const Ref<KRHArchivedPhotoDB> &db, const id &) override {
        if (!album) return false;
        db->photoDBExportedProperties()->addEntriesFromDictionary(album->photoDBExportedProperties());
        const Ref<NSArray> photos = album->allPhotos();
        for (const auto &p : *photos) db->addPhoto(p);
        return true;
    }
    void setError(const Ref<NSError> &error) override { mError = error; }
    void createDistantAlbumWithUUID(const Ref<NSString> &uuid) override { calls.push_back("album " + str(uuid)); }
    void updateDistantAlbumProperties() override { calls.push_back("push"); }
    void updateLocalAlbumProperties() override { calls.push_back("pull"); }
    bool supportsUserOrderNatively() override { return false; }
    bool setUpContributionAddress(NSInteger direction) override {
        calls.push_back("contribution " + std::to_string(direction));
        return true;
    }
    void concludeOperation() override { calls.push_back("conclude"); }
    void cleanupOperation() override { calls.push_back("cleanup"); }
    bool supportsDistantPhotoUpdates() override { return true; }
    void matchLocalPhoto(const id &local, const id &) override { calls.push_back("match " + name(local)); }
    Ref<NSString> rootNameForPhoto(const id &photo) override {
        auto *p = KRHPhotoObject(photo);
        return p ? kr_cast<NSString>(p->informationForKey("KRHPublishPhotoTitleKey"_ns)) : nullptr;
    }
};

struct FakeOperation : KRHDiffUpdateOperationProtocol {
    NSInteger mode = KRHDiffUpdateModePublish;
    int progress = 0;
    NSInteger operationMode() const override { return mode; }
    Ref<NSError> error() const override { return nullptr; }
    void sendProgressNotification() override { ++progress; }
};

Ref<KRHPhotoObjectImpl> photo(const char *uid, const char *source = nullptr) {
    auto p = makeRef<KRHPhotoObjectImpl>();
    p->setInformation(S(uid), "KRHPhotoUIDKey"_ns, false);
    p->setInformation(S(uid), "KRHPublicationUIDKey"_ns, false);
    if (source) p->setInformation(S(source), "KRHPublicationSourceUIDKey"_ns, false);
    return p;
}

id task(NSInteger kind, const char *uid) {
    return NSArray::arrayWithObjects(NSNumber::numberWithInteger(kind), uid ? id(S(uid)) : id(NSNumber::numberWithBool(true)));
}

std::string describe(const Ref<NSArray> &tasks) {
    std::string out;
    for (const auto &t : *tasks) {
        auto pair = kr_cast<NSArray>(t);
        out += (out.empty() ? "" : " ") + std::to_string(kr_cast<NSNumber>(pair->objectAtIndex(0))->integerValue());
        if (auto uid = kr_cast<NSString>(pair->objectAtIndex(1))) out += ":" + str(uid);
    }
    return out;
}

class DistantProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        proxy->setService(service);
        proxy->setParentOperation(&operation);
    }
    void setUp(std::vector<Ref<KRHPhotoObjectImpl>> localPhotos, std::vector<Ref<KRHPhotoObjectImpl>> distantPhotos,
               NSUInteger requested) {
        for (auto &p : localPhotos) local->addPhoto(p);
        for (auto &p : distantPhotos) distant->addPhoto(p);
        local->photoDBLocalProperties()->setObject(NSNumber::numberWithUnsignedLongLong(requested),
                                                   "KRHPublishSetRequestedSizesKey"_ns);
        proxy->setLocalAlbum(local.get());
        proxy->setDistantAlbum(distant);
    }
    Ref<KRHArchivedPhotoDB> local = makeRef<KRHArchivedPhotoDB>(), distant = makeRef<KRHArchivedPhotoDB>();
    Ref<FakeService> service = makeRef<FakeService>();
    Ref<KRHDiffUpdateBackgroundSetDistantProxy> proxy = makeRef<KRHDiffUpdateBackgroundSetDistantProxy>();
    FakeOperation operation;
};

// Requested sizes and existing sizes against what the service is asked and
// what the photo's existing sizes become.
TEST_F(DistantProxyTest, LargeImageFollowsTheRequestedSizes) {
    struct Case {
        NSUInteger requested, existing;
        std::vector<std::string> calls;
        NSUInteger after;
    };
    const std::vector<Case> cases = {
        {16, 4, {"upload L 16", "sizes L 20"}, 20},
        {32, 4 | 16, {"upload L 32", "sizes L 36"}, 36},
        {48, 4, {"upload L 16", "sizes L 20"}, 20},
        {0, 4 | 32, {"delete L 48", "sizes L 4"}, 4},
        {8, 4, {}, 4},
        {16, 4 | 16, {"upload L 16"}, 20},
    };
    for (const auto &c : cases) {
        local = makeRef<KRHArchivedPhotoDB>();
        service->calls.clear();
        auto p = photo("L");
        p->setInformation(NSNumber::numberWithUnsignedLongLong(c.existing), "KRHPublishPhotoExistingSizesKey"_ns);
        p->setInformation(NSNumber::numberWithBool(true), "KRHPublishPhotoLargeImagePending"_ns);
        setUp({p}, {}, c.requested);
        EXPECT_TRUE(proxy->updateFullObjectForPublicationUID(S("L"), p, S("context"))) << c.requested;
        EXPECT_EQ(service->calls, c.calls) << c.requested << "/" << c.existing;
        EXPECT_EQ(KRHExistingSizesOfPhoto(p), c.after);
        EXPECT_FALSE(p->informationForKey("KRHPublishPhotoLargeImagePending"_ns));
    }
}

TEST_F(DistantProxyTest, FailedLargeUploadKeepsSizesAndPendingMarker) {
    auto p = photo("L");
    p->setInformation(NSNumber::numberWithUnsignedLongLong(4), "KRHPublishPhotoExistingSizesKey"_ns);
    p->setInformation(NSNumber::numberWithBool(true), "KRHPublishPhotoLargeImagePending"_ns);
    setUp({p}, {}, 16);
    service->failTransfers = true;
    EXPECT_FALSE(proxy->updateFullObjectForPublicationUID(S("L"), p, nullptr));
    EXPECT_EQ(KRHExistingSizesOfPhoto(p), 4u);
    EXPECT_TRUE(p->informationForKey("KRHPublishPhotoLargeImagePending"_ns));
    EXPECT_TRUE(S("context")->isEqual(proxy->prepareFullObjectForPublicationUID(S("L"), p)));
    local->photoDBLocalProperties()->setObject(NSNumber::numberWithInt(8), "KRHPublishSetRequestedSizesKey"_ns);
    EXPECT_FALSE(proxy->prepareFullObjectForPublicationUID(S("L"), p));
}

TEST_F(DistantProxyTest, OriginalIsUploadedForMoviesAndWhenRequested) {
    struct Case {
        bool movie;
        NSUInteger requested, existing;
        std::string call;
        NSUInteger after;
    };
    const std::vector<Case> cases = {
        {true, 0, 4, "upload L " + std::to_string(kOriginal), 4 | kOriginal},
        {false, kOriginal, 4, "upload L " + std::to_string(kOriginal), 4 | kOriginal},
        {false, 0, 4 | kOriginal, "delete L " + std::to_string(kOriginal), 4},
        {false, kOriginal, 4 | kOriginal, "", 4 | kOriginal},
        {false, 16, 4, "", 4},
    };
    for (const auto &c : cases) {
        local = makeRef<KRHArchivedPhotoDB>();
        service->calls.clear();
        auto p = photo("L");
        p->setInformation(NSNumber::numberWithUnsignedLongLong(c.existing), "KRHPublishPhotoExistingSizesKey"_ns);
        if (c.movie) p->setInformation(NSNumber::numberWithBool(true), "KRHPublishPhotoIsMovie"_ns);
        setUp({p}, {}, c.requested);
        EXPECT_EQ(bool(proxy->prepareOriginalObjectForPublicationUID(S("L"), p)), c.call.rfind("upload", 0) == 0);
        service->calls.clear();
        EXPECT_TRUE(proxy->updateOriginalObjectForPublicationUID(S("L"), p, nullptr));
        EXPECT_EQ(service->calls.empty() ? "" : service->calls.front(), c.call);
        EXPECT_EQ(KRHExistingSizesOfPhoto(p), c.after);
    }
}

TEST_F(DistantProxyTest, DownloadsAskOnlyForWhatIsNeededAndNotFromThisSource) {
    auto needed = photo("A"), present = photo("B"), own = photo("C");
    for (auto &p : {needed, own})
        p->setInformation(NSNumber::numberWithBool(true), "KRHPhotoObjectMustDownloadPreviewImage"_ns);
    distant->photoDBExportedProperties()->setObject(S("SRC"), "KRHPublicationSourceUIDKey"_ns);
    setUp({needed, present, own}, {photo("A", "other"), photo("B", "other"), photo("C", "src")}, 0);
    for (const char *uid : {"A", "B", "C"}) {
        auto answer = kr_cast<NSDictionary>(proxy->loadPreviewForObjectWithPublicationUID(S(uid)));
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->objectForKey(KRHUpdatePhotoObjectKey.str())) << uid;
        EXPECT_EQ(bool(answer->objectForKey("KRHUpdateThumbnailDataKey"_ns)), std::string(uid) == "A") << uid;
    }
    EXPECT_EQ(service->calls, std::vector<std::string>{"get A 1"});
    EXPECT_EQ(operation.progress, 3);
    EXPECT_FALSE(needed->informationForKey("KRHPhotoObjectMustDownloadPreviewImage"_ns));
    EXPECT_FALSE(own->informationForKey("KRHPhotoObjectMustDownloadPreviewImage"_ns));
    EXPECT_FALSE(proxy->loadPreviewForObjectWithPublicationUID(S("unknown")));
    // A subscription takes photos of every source.
    operation.mode = KRHDiffUpdateModeSubscribe;
    own->setInformation(NSNumber::numberWithBool(true), "KRHPhotoObjectMustDownloadFullImage"_ns);
    proxy->loadFullForObjectWithPublicationUID(S("C"));
    EXPECT_EQ(service->calls.back(), "get C 32");
}

// Three transfer threads load side by side; what a photo still needs is
// asked on the main thread while each waits.
TEST_F(DistantProxyTest, LoadsFromTransferThreadsAskTheMainThread) {
    std::vector<Ref<KRHPhotoObjectImpl>> locals, distants;
    for (int i = 0; i < 30; ++i) {
        std::string uid = "P" + std::to_string(i);
        locals.push_back(photo(uid.c_str()));
        locals.back()->setInformation(NSNumber::numberWithBool(true), "KRHPhotoObjectMustDownloadPreviewImage"_ns);
        distants.push_back(photo(uid.c_str(), "other"));
    }
    setUp(locals, distants, 0);
    std::atomic<int> answered{0}, withData{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < 30; i += 3) {
                auto answer = kr_cast<NSDictionary>(proxy->loadPreviewForObjectWithPublicationUID(S("P" + std::to_string(i))));
                if (answer && answer->objectForKey("KRHUpdateThumbnailDataKey"_ns)) ++withData;
                ++answered;
            }
        });
    const bool done = NSRunLoop::runUntil([&] { return answered == 30; }, 20);
    for (auto &th : threads) th.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(withData, 30);
    for (auto &p : locals) EXPECT_FALSE(p->thumbnailIsNeeded());
    EXPECT_FALSE(local->currentPhotoBeingUpdated());
}

// Kinds: 2 local delete, 3 distant delete, 4 create, 5 metadata, 6 preview,
// 8 refresh full, 9 overlay, 10 download preview, 12 update, 14 full, 15 original.
TEST_F(DistantProxyTest, TasksComeInTheServicesOrder) {
    setUp({photo("L2", "S"), photo("L1", "S"), photo("X", "other")}, {photo("D2"), photo("D1"), photo("X", "S")}, 16);
    auto tasks = NSArray::arrayWithObjects(
        task(KRHDiffTaskUploadPreview, "L1"), task(KRHDiffTaskLocalDelete, "Z"), task(KRHDiffTaskDistantCreate, "L1"),
        task(KRHDiffTaskDownloadPreview, "D1"), task(KRHDiffTaskUploadPreview, "L2"),
        task(KRHDiffTaskDistantCreate, "L2"), task(KRHDiffTaskUploadMetadata, "L1"), task(KRHDiffTaskUploadFull, "L1"),
        task(KRHDiffTaskOverlayMarker, nullptr), task(KRHDiffTaskDownloadPreview, "D2"),
        task(KRHDiffTaskUploadPreview, "X"), task(KRHDiffTaskUploadOriginal, "nowhere"), task(KRHDiffTaskUpdate, "D1"));
    EXPECT_EQ(describe(proxy->reorderedTasksFromArray(tasks)),
              "2:Z 4:L2 4:L1 5:L1 6:L2 6:L1 9 14:L1 12:D1 10:D2 10:D1");
    EXPECT_TRUE(kr_cast<KRHPhotoObjectImpl>(local->photoWithUID(S("L1")))
                    ->informationForKey("KRHPublishPhotoLargeImagePending"_ns));
    service->metadataUpdates = false;
    EXPECT_EQ(proxy->reorderedTasksFromArray(tasks), tasks);
}

TEST_F(DistantProxyTest, OverlayFinishesPendingWorkAndAbortReachesTheService) {
    setUp({}, {}, 0);
    service->pending = true;
    proxy->completeOverlay(true);
    EXPECT_EQ(service->calls, (std::vector<std::string>{"permissions", "pending final"}));
    EXPECT_TRUE(local->isLive());
    local->setIsLive(false);
    service->pendingError = NSError::errorWithDomain(S("NSURLErrorDomain"), -1001, nullptr);
    proxy->completeOverlay(false);
    EXPECT_FALSE(local->isLive());
    EXPECT_TRUE(local->photoDBExportedProperties()->objectForKey("KRHPublicationErrorKey"_ns));
    proxy->abortOperation();
    EXPECT_TRUE(proxy->shouldAbort());
    EXPECT_EQ(service->calls.back(), "abort");
}

// A sync operation whose local side holds the album.
struct Preparation {
    Ref<KRHArchivedPhotoDB> local = makeRef<KRHArchivedPhotoDB>();
    Ref<FakeService> service = makeRef<FakeService>();
    Ref<KRHDiffUpdateOperation> operation = makeRef<KRHDiffUpdateOperation>();
    Ref<KRHDiffUpdateBackgroundSetDistantProxy> proxy = makeRef<KRHDiffUpdateBackgroundSetDistantProxy>();
    explicit Preparation(NSInteger mode) {
        operation->setOperationMode(mode);
        operation->setLocalProxy(makeRef<KRHDiffUpdateBackgroundSetLocalProxy>(local));
        proxy->setService(service);
        local->photoDBExportedProperties()->setObject(S("SET-1"), "KRHPublishSetUIDKey"_ns);
    }
    Ref<KRHArchivedPhotoDB> serviceAlbum(unsigned long long version) {
        service->album = makeRef<KRHArchivedPhotoDB>();
        service->album->photoDBExportedProperties()->setObject(NSNumber::numberWithUnsignedLongLong(version),
                                                              "KRHPublishSetVersionKey"_ns);
        service->directory = S("album");
        return service->album;
    }
};

// The texts are the publishing error table's, filled with the service's
// address as the user may see it (no account, no password).
TEST(DistantProxyPreparationTest, ServiceErrorsGetATextNamingTheServiceAddress) {
    struct Row {
        NSInteger mode, code;
        const char *base;
        NSInteger storedCode;
        const char *text;
    } rows[] = {
        {KRHDiffUpdateModePublish, -1, "https://bob:pw-9Zq@dav.example:8443/u/", -3000,
         "Could not publish Divevuvid Irazu on https://dav.example:8443/u/. Disk might be full."},
        {KRHDiffUpdateModeSubscribe, -1001, "https://bob:pw-9Zq@dav.example:8443/u/", -1001,
         "Request to https://dav.example:8443/u/ timed out."},
        {KRHDiffUpdateModePublish, -1001, nullptr, -1001, "Request timed out."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        Preparation p(row.mode);
        p.service->directory = S("album");
        if (row.base) p.service->base = NSURL::URLWithString(S(row.base));
        p.service->mError = NSError::errorWithDomain(S("NSURLErrorDomain"), row.code,
                                                     NSDictionary::dictionaryWithObject(S("kept"), "extra"_ns));
        EXPECT_FALSE(p.proxy->prepareForSyncOperation(p.operation.get()));
        auto error = p.operation->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(str(error->domain()), "NSURLErrorDomain");
        EXPECT_EQ(error->code(), row.storedCode);
        EXPECT_EQ(str(kr_cast<NSString>(error->userInfo()->objectForKey(NSLocalizedDescriptionKey.str()))), row.text);
        EXPECT_EQ(str(kr_cast<NSString>(error->userInfo()->objectForKey("extra"_ns))), "kept");
        auto stored = kr_cast<NSError>(p.local->photoDBExportedProperties()->objectForKey("KRHPublicationErrorKey"_ns));
        ASSERT_TRUE(stored);
        EXPECT_EQ(str(stored->localizedDescription()), row.text);
    }
}

TEST(DistantProxyPreparationTest, AMissingAlbumIsCreatedAndPushedTo) {
    Preparation p(KRHDiffUpdateModePublish);
    p.service->mError = NSError::errorWithDomain(S("NSURLErrorDomain"), -1100, nullptr);
    ASSERT_TRUE(p.proxy->prepareForSyncOperation(p.operation.get()));
    EXPECT_FALSE(p.operation->error());
    EXPECT_FALSE(p.service->mError);
    EXPECT_EQ(p.service->calls, (std::vector<std::string>{"album SET-1", "push", "contribution 1"}));
    EXPECT_FALSE(p.local->isLive());
    auto properties = p.local->photoDBExportedProperties();
    EXPECT_TRUE(kr_cast<NSDate>(properties->objectForKey("KRHPublishLatestDateKey"_ns)));
    EXPECT_TRUE(kr_cast<NSString>(properties->objectForKey("KRHPublicationUIDKey"_ns)));
}

TEST(DistantProxyPreparationTest, AnAlbumThatCannotBeReadIsAnAlbumError) {
    for (bool withError : {false, true}) {
        Preparation p(KRHDiffUpdateModePublish);
        p.service->directory = S("album");
        if (withError) p.service->mError = NSError::errorWithDomain(S("NSURLErrorDomain"), -1100, nullptr);
        EXPECT_FALSE(p.proxy->prepareForSyncOperation(p.operation.get()));
        auto error = p.operation->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(str(error->domain()), "NSURLErrorDomain");
        EXPECT_EQ(error->code(), -1100);
        EXPECT_EQ(kr_cast<NSNumber>(error->userInfo()->objectForKey("KRH_HTTP_STATUS_CODE"_ns))->integerValue(), 404);
        EXPECT_TRUE(kr_cast<NSNumber>(error->userInfo()->objectForKey("KRH_ALBUM_ERROR"_ns))->boolValue());
        EXPECT_TRUE(p.local->photoDBExportedProperties()->objectForKey("KRHPublicationErrorKey"_ns));
    }
    Preparation p(KRHDiffUpdateModePublish);
    p.service->directory = S("album");
    p.service->mError = NSError::errorWithDomain(S("NSURLErrorDomain"), -1, nullptr);
    EXPECT_FALSE(p.proxy->prepareForSyncOperation(p.operation.get()));
    EXPECT_EQ(p.operation->error()->code(), -3000);
    Preparation subscription(KRHDiffUpdateModeSubscribe);
    EXPECT_FALSE(subscription.proxy->prepareForSyncOperation(subscription.operation.get()));
}

// Local version against the service's: higher pushes, lower pulls, equal
// versions only take the service's order; a subscription always pulls.
TEST(DistantProxyPreparationTest, AlbumPropertiesTravelByVersion) {
    struct Case {
        NSInteger mode;
        unsigned long long mine, theirs;
        const char *expect;
        unsigned long long versionAfter;
    };
    const Case cases[] = {
        {KRHDiffUpdateModePublish, 5, 3, "push", 5},
        {KRHDiffUpdateModePublish, 3, 5, "pull", 5},
        {KRHDiffUpdateModePublish, 4, 4, "contribution 0", 4},
        {KRHDiffUpdateModeSubscribe, 9, 2, "pull", 2},
    };
    for (const auto &c : cases) {
        Preparation p(c.mode);
        p.local->setVersion(NSNumber::numberWithUnsignedLongLong(c.mine));
        p.serviceAlbum(c.theirs);
        ASSERT_TRUE(p.proxy->prepareForSyncOperation(p.operation.get())) << c.mine << "/" << c.theirs;
        ASSERT_FALSE(p.service->calls.empty());
        EXPECT_EQ(p.service->calls.front(), c.expect) << c.mine << "/" << c.theirs;
        EXPECT_EQ(p.local->version()->unsignedLongLongValue(), c.versionAfter);
    }
}

TEST(DistantProxyPreparationTest, EqualVersionsTakeTheServicesOrderInLocalUIDs) {
    Preparation p(KRHDiffUpdateModePublish);
    auto a = photo("A"), b = photo("B");
    a->setPublicationUID(S("pa"));
    b->setPublicationUID(S("pb"));
    p.local->addPhoto(a);
    p.local->addPhoto(b);
    p.local->setVersion(NSNumber::numberWithUnsignedLongLong(2));
    auto album = p.serviceAlbum(2);
    album->photoDBExportedProperties()->setObject(S("pb,pa,pz"), "KRHPublishSetUserOrderKey"_ns);
    ASSERT_TRUE(p.proxy->prepareForSyncOperation(p.operation.get()));
    EXPECT_EQ(str(kr_cast<NSString>(p.local->photoDBLocalProperties()->objectForKey("KRHPublishSetUserOrderKey"_ns))),
              "B,A,pz");
}

TEST(DistantProxyPreparationTest, ConclusionOfAFailedPublicationSavesNothing) {
    Preparation p(KRHDiffUpdateModePublish);
    p.proxy->setLocalAlbum(p.local.get());
    p.proxy->setParentOperation(p.operation.get());
    p.operation->setError(NSError::errorWithDomain(S("NSURLErrorDomain"), -1001, nullptr));
    EXPECT_FALSE(p.proxy->concludeSyncOperation(p.operation.get()));
    EXPECT_EQ(p.service->calls, std::vector<std::string>{"conclude"});
    EXPECT_FALSE(p.local->photoDBExportedProperties()->objectForKey("KRHPublicationTypeKey"_ns));
    Preparation ok(KRHDiffUpdateModePublish);
    ok.proxy->setLocalAlbum(ok.local.get());
    ok.proxy->setParentOperation(ok.operation.get());
    EXPECT_TRUE(ok.proxy->concludeSyncOperation(ok.operation.get()));
    EXPECT_EQ(ok.service->calls, (std::vector<std::string>{"conclude", "cleanup"}));
    EXPECT_EQ(str(kr_cast<NSString>(ok.local->photoDBExportedProperties()->objectForKey("KRHPublicationTypeKey"_ns))),
              "KRHPublishedSetType");
}

TEST(KRHPlainPathComponentTest, NamesFromTheServiceBecomeOnePlainComponent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"photo.jpg", "photo.jpg"}, {"a/b", "b"},       {"/albums/x/IMG_1.JPG", "IMG_1.JPG"},
        {"..", "UID"},              {"a/..", "UID"},    {".", "UID"},
        {"", "UID"},                {"dir/", "dir"},    {std::string("ev\0il.jpg", 9), "evil.jpg"},
        {"///", "UID"},
    };
    for (const auto &[in, want] : cases)
        EXPECT_EQ(str(KRHPlainPathComponent(S(in), S("UID"))), want) << in;
    EXPECT_EQ(str(KRHPlainPathComponent(NSNumber::numberWithInt(3), S("UID"))), "UID");
}

TEST_F(DistantProxyTest, AlignmentKeepsTheLastDuplicateAndAddsServicePhotosLocally) {
    auto d1 = photo("P1"), d1again = photo("P1"), d2 = photo("P2");
    d1->setInformation(S("first"), "KRHPublishPhotoTitleKey"_ns, false);
    d1again->setInformation(S("second"), "KRHPublishPhotoTitleKey"_ns, false);
    d2->setInformation(S("../../.ssh/authorized_keys"), "KRHPublishPhotoUploadPath"_ns, false);
    d2->setInformation(S(".."), "KRHPublishPhotoOriginalFilename"_ns, false);
    d2->setInformation(S("http://h/p2.jpg"), "KRHPublishPhotoURLKey"_ns, false);
    distant->photoDBExportedProperties()->setObject(S("P2,P1"), "KRHPublishSetUserOrderKey"_ns);
    setUp({}, {d1, d2, d1again}, 0);
    proxy->reorderAndPrepareLocalSet();
    ASSERT_EQ(distant->photoCount(), 2u);
    EXPECT_EQ(str(kr_cast<NSString>(kr_cast<KRHPhotoObjectImpl>(distant->photoWithPublicationUID(S("P1")))
                                        ->informationForKey("KRHPublishPhotoTitleKey"_ns))),
              "second");
    EXPECT_EQ(str(kr_cast<NSString>(distant->photoDBExportedProperties()->objectForKey(
                  "KRHPublishSetOriginalUserOrderKey"_ns))),
              "P2,P1");
    auto added = kr_cast<KRHPhotoObjectImpl>(local->photoWithPublicationUID(S("P2")));
    ASSERT_TRUE(added);
    EXPECT_EQ(str(kr_cast<NSString>(added->informationForKey("KRHPublishPhotoUploadPath"_ns))), "authorized_keys");
    EXPECT_EQ(str(kr_cast<NSString>(added->informationForKey("KRHPublishPhotoOriginalFilename"_ns))), "P2");
    EXPECT_EQ(str(kr_cast<NSString>(added->informationForKey("KRHPublishPhotoURLKey"_ns))), "http://h/p2.jpg");
    EXPECT_TRUE(added->thumbnailIsNeeded());
    EXPECT_TRUE(added->imageIsNeeded());
    EXPECT_EQ(added->contentVersion()->unsignedLongLongValue(), 0u);
}

TEST_F(DistantProxyTest, AlignmentDropsUnwantedPhotosOnce) {
    setUp({}, {photo("P1"), photo("P2"), photo("P3")}, 0);
    distant->photoDBExportedProperties()->setObject(S("P1,P2,P3"), "KRHPublishSetUserOrderKey"_ns);
    auto unwanted = subscribeUnwantedPhotoUIDs(id(local));
    unwanted->addObject(S("p2"));  // publication IDs are case-insensitive for this service
    unwanted->addObject(S("GONE"));
    proxy->reorderAndPrepareLocalSet();
    EXPECT_FALSE(distant->photoWithPublicationUID(S("P2")));
    EXPECT_EQ(distant->photoCount(), 2u);
    EXPECT_EQ(unwanted->count(), 1u);
    EXPECT_TRUE(unwanted->containsObject(S("GONE")));
    EXPECT_EQ(str(kr_cast<NSString>(distant->photoDBExportedProperties()->objectForKey("KRHPublishSetUserOrderKey"_ns))),
              "p1,p3");
}

TEST_F(DistantProxyTest, NewLocalPhotosGetFreeUploadNames) {
    auto taken = photo("P1");
    taken->setInformation(S("Beach-JPG"), "KRHPublishPhotoUploadPath"_ns, false);
    auto mine = photo("P1"), a = photo("A"), b = photo("B"), unnamed = photo("C");
    a->setInformation(S("beach.jpg"), "KRHPublishPhotoTitleKey"_ns, false);
    b->setInformation(S("Beach.jpg"), "KRHPublishPhotoTitleKey"_ns, false);
    setUp({mine, a, b, unnamed}, {taken}, 0);
    proxy->reorderAndPrepareLocalSet();
    auto upload = [](const Ref<KRHPhotoObjectImpl> &p) {
        return str(kr_cast<NSString>(p->informationForKey("KRHPublishPhotoUploadPath"_ns)));
    };
    ASSERT_EQ(str(krh_stringByCleaningForServer(S("beach.jpg"))), "beach-jpg");
    EXPECT_EQ(upload(a), "beach-jpg_2");
    EXPECT_EQ(upload(b), "Beach-jpg_3");  // taken names compare without case
    EXPECT_EQ(upload(unnamed), "(nil)");
    EXPECT_EQ(upload(mine), "(nil)");
}

TEST_F(DistantProxyTest, AlignmentTurnsAddressAndSizeDifferencesIntoChanges) {
    auto l1 = photo("P1"), l2 = photo("P2"), d1 = photo("P1", "SRC"), d2 = photo("P2");
    l1->setInformation(S("http://h/a b.jpg?x=1"), "KRHPublishPhotoURLKey"_ns, false);
    d1->setInformation(S("http://h/A%20B.jpg%3Fy=2"), "KRHPublishPhotoURLKey"_ns, false);
    d1->setInformation(NSNumber::numberWithInt(4 | 32), "KRHPublishPhotoExistingSizesKey"_ns, false);
    l2->setInformation(S("http://h/one.jpg"), "KRHPublishPhotoURLKey"_ns, false);
    d2->setInformation(S("http://h/two.jpg"), "KRHPublishPhotoURLKey"_ns, false);
    local->photoDBLocalProperties()->setObject(S("src"), "KRHPublicationSourceUIDKey"_ns);
    setUp({l1, l2}, {d1, d2}, 16);
    local->resetDiffBag();
    proxy->reorderAndPrepareLocalSet();
    NSInteger state = -1, distantState = -1;
    local->diffBag()->getLocalState(&state, &distantState, S("P1"));
    EXPECT_EQ(state, KRHDiffStateUpdatedFull);
    local->diffBag()->getLocalState(&state, &distantState, S("P2"));
    EXPECT_EQ(state, KRHDiffStateModifiedContent);
}

}  // namespace

namespace {
// A plug-in whose photos' root paths are "<path>/<UID>", none for "P-none".
class PathPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(PathPublisher, NSObject)
public:
    Ref<NSString> rootPathForPhoto(const id &photo) override {
        auto uid = KRHPhotoObject(photo)->UID();
        return uid->isEqualToString("P-none"_ns) ? nullptr : path()->stringByAppendingPathComponent(uid);
    }
};
KR_DEFINE_CLASS(PathPublisher, NSObject)
}  // namespace

TEST(DistantProxyServiceHelpersTest, PathsAndNamesComeFromTheServiceAndItsPhotos) {
    auto plugin = makeRef<PathPublisher>();
    plugin->setPath(S("/dav/u"));
    plugin->setDirectoryName(S("Summer"));
    auto proxy = makeRef<KRHDiffUpdateBackgroundSetDistantProxy>();
    proxy->setService(plugin);
    EXPECT_EQ(str(proxy->albumPath()), "/dav/u/Summer");
    EXPECT_EQ(str(proxy->pathForItemNamed(S("album.xml"))), "/dav/u/Summer/album.xml");

    auto album = makeRef<KRHArchivedPhotoDB>();
    for (const char *uid : {"P1", "P-none", "P2"}) album->addPhoto(photo(uid));
    auto paths = proxy->_derivativePathsForAlbum(album);
    ASSERT_EQ(paths->count(), 2u);
    EXPECT_EQ(str(kr_cast<NSString>(paths->objectAtIndex(0))), "/dav/u/P1");
    EXPECT_EQ(str(kr_cast<NSString>(paths->objectAtIndex(1))), "/dav/u/P2");

    auto named = photo("P1");
    named->setInformation(S("/dav/u/Summer/IMG_1.jpg"), "KRHPublishPhotoUploadPath"_ns, false);
    named->setInformation(S("http://h/dav/u/Summer/IMG_1-preview.jpg"), "KRHPublishPhotoPreviewURLKey"_ns, false);
    auto distant = makeRef<KRHArchivedPhotoDB>();
    distant->addPhoto(named);
    distant->addPhoto(photo("P2"));
    proxy->setDistantAlbum(distant);
    EXPECT_EQ(str(proxy->imageFileNameForDistantobjectPublicationUID(S("P1"))), "IMG_1.jpg");
    EXPECT_EQ(str(proxy->previewFileNameForDistantobjectPublicationUID(S("P1"))), "IMG_1-preview.jpg");
    EXPECT_EQ(str(proxy->imageFileNameForDistantobjectPublicationUID(S("P2"))), "(nil)");
    EXPECT_EQ(str(proxy->previewFileNameForDistantobjectPublicationUID(S("P9"))), "(nil)");
}

TEST(DistantProxyServiceHelpersTest, AddressQuotingKeepsAtAndQuestionMark) {
    using P = KRHDiffUpdateBackgroundSetDistantProxy;
    EXPECT_EQ(str(P::stringByURLQuoting(S("a b/é@x?y"))), "a%20b/%C3%A9@x?y");
    EXPECT_EQ(str(P::stringByURLUnquoting(S("a%20b/%C3%A9"))), "a b/é");
    EXPECT_EQ(str(P::uriForURL(NSURL::URLWithString(S("http://h/a%20b/c?x=1")))), "/a b/c?x=1");
    EXPECT_EQ(str(P::uriForURL(NSURL::URLWithString(S("http://h/a")))), "/a");
}
