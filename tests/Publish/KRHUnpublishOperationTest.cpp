#include "Publish/KRHNimboUtilsAsyncHelper.h"
#include "Publish/KRHUpdateManagerAdditions.h"
#include "tests/Publish/PublisherFixtures.h"

#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace pubfixtures;

// The maker's gallery as the tests' shared plug-in manager finds it.
class TestGalleryUtilities : public NSObject, public KRHNimboUtilsProtocol {
public:
    Ref<NSString> login = "bob"_ns, password = "pw"_ns;
    int notConfiguredAlerts = 0;

    Ref<NSString> galleryHostName() override { return "gallery.example"_ns; }
    void setApplicationFolder(const Ref<NSString> &) override {}
    Ref<NSURL> lumiflowURLForAlbumNamed(const Ref<NSString> &, const Ref<NSString> &) override { return nullptr; }
    Ref<NSString> lumiflowPath() override { return "/lumiflow"_ns; }
    Ref<NSURL> downloadURLForAlbumNamed(const Ref<NSString> &name) override {
        return NSURL::URLWithString(NSString::stringWithFormat("https://gallery.example/bob/%@/"_ns, name));
    }
    Ref<NSURL> galleryUploadHostWithUsername() override {
        return NSURL::URLWithString("https://upload.gallery.example/bob/"_ns);
    }
    Ref<NSURL> galleryUploadURL() override { return nullptr; }
    int scrubSpriteFrameCount() override { return 10; }
    void getNimboLogin(Ref<NSString> *l, Ref<NSString> *p) override {
        *l = login;
        *p = password;
    }
    bool canTalkToNimbo(Ref<NSError> *) override { return true; }
    id nimboAnnounceDictionary(id *) override { return nullptr; }
    id thumbnailQuality() override { return nullptr; }
    id imageQuality() override { return nullptr; }
    id bestQuality() override { return nullptr; }
    id scrubSpriteQuality() override { return nullptr; }
    id posterFrameQuality() override { return nullptr; }
    void clearUpsellSuppress() override {}
    void openNimboPrefPane() override {}
    void displayNimboNotConfiguredAlert() override { ++notConfiguredAlerts; }
};

inline Ref<TestGalleryUtilities> &galleryUtilities() {
    static Ref<TestGalleryUtilities> utilities = makeRef<TestGalleryUtilities>();
    return utilities;
}

class GalleryPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(GalleryPublisher, NSObject)
public:
    static Ref<NSString> classServiceKey() { return KRHPublishServiceCumulo.str(); }
    static id nimboUtils() { return id(galleryUtilities()); }
    Ref<NSString> serviceKey() override { return classServiceKey(); }
};
KR_DEFINE_CLASS(GalleryPublisher, NSObject)
KRH_PUBLISH_SERVICE_CLASS(GalleryPublisher)

class OtherPublisher : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(OtherPublisher, NSObject)
public:
    static Ref<NSString> classServiceKey() { return "KRHTestOther"_ns; }
    Ref<NSString> serviceKey() override { return classServiceKey(); }
};
KR_DEFINE_CLASS(OtherPublisher, NSObject)
KRH_PUBLISH_SERVICE_CLASS(OtherPublisher)

// The shared manager of this test program scans one folder with the gallery.
class GalleryTestManager : public KRHPluginManager {
    KR_DECLARE_CLASS(GalleryTestManager, KRHPluginManager)
public:
    Ref<NSArray> directoriesToScan() override {
        std::string folder = makeFolder("shared-gallery");
        writeBundle(folder, "Gallery.publisher", "test.gallery", "GalleryPublisher");
        writeBundle(folder, "Other.publisher", "test.other", "OtherPublisher");
        return NSArray::arrayWithObject(id(S(folder)));
    }
};
KR_DEFINE_CLASS(GalleryTestManager, KRHPluginManager)

[[maybe_unused]] static const bool kGalleryManagerSet =
    (KRHPluginManager::setPluginManagerClass(GalleryTestManager::classObject()), true);

namespace {

using namespace KRHUpdateManagerAdditions;

constexpr NSTimeInterval kDeadline = 10;

struct AddressCase {
    const char *address;
    const char *base, *path, *directory, *dataFile, *user, *password;
};

TEST(KRHUpdateManagerAdditionsTest, SubscriptionAddressesSplitIntoServerFolderAndFile) {
    const AddressCase cases[] = {
        {"feed://H.example/dir/album.xml", "http://H.example", "/", "dir", "album.xml", "<nil>", "<nil>"},
        {"http://h.example/x/.hidden", "http://h.example", "/x", ".hidden", "", "<nil>", "<nil>"},
        {"http://h.example", "http://h.example", "/", "/", "", "<nil>", "<nil>"},
        {"http://h.example:8080/a/b/feed.rss?x=1", "http://h.example:8080", "/a", "b", "feed.rss?x=1", "<nil>",
         "<nil>"},
        {"http://[::1]:81/a/b", "http://[::1]:81", "/a", "b", "", "<nil>", "<nil>"},
        {"wpp://u:p%40w@h.example/a/b", "http://h.example", "/a", "b", "", "u", "p@w"},
        {"http://h.example/my%20photos/album%201", "http://h.example", "/my%20photos", "album 1", "", "<nil>",
         "<nil>"},
    };
    for (const auto &c : cases) {
        Ref<NSURL> base;
        Ref<NSString> path, directory, dataFile, user, password;
        ASSERT_TRUE(parseSubscribeURL(NSURL::URLWithString(S(c.address)), &base, &path, &directory, &dataFile, &user,
                                      &password))
            << c.address;
        EXPECT_EQ(str(base->absoluteString()), c.base) << c.address;
        EXPECT_EQ(str(path), c.path) << c.address;
        EXPECT_EQ(str(directory), c.directory) << c.address;
        EXPECT_EQ(str(dataFile), c.dataFile) << c.address;
        EXPECT_EQ(str(user), c.user) << c.address;
        EXPECT_EQ(str(password), c.password) << c.address;
    }
    Ref<NSString> untouched = "kept"_ns;
    for (const char *bad : {"h.example/a/b", "file:///a/b", "mailto:someone"}) {
        EXPECT_FALSE(parseSubscribeURL(NSURL::URLWithString(S(bad)), nullptr, &untouched, nullptr, nullptr, nullptr,
                                       nullptr))
            << bad;
        EXPECT_EQ(str(untouched), "kept");
    }
}

// The test gallery's account folder is https://upload.gallery.example/bob/:
// only its albums' addresses are the gallery's (the account folder's path
// and the album folder's name, no data file); any other address, on the
// gallery's host too, is split as a feed's.
TEST(KRHUpdateManagerAdditionsTest, OnlyTheGallerysOwnAlbumsAddressesAreGalleryAlbums) {
    const struct {
        const char *address;
        bool gallery;
        const char *path, *directory, *dataFile;
    } cases[] = {
        {"https://upload.gallery.example/bob/Summer/feed.xml", true, "/bob", "Summer", ""},
        {"https://upload.gallery.example/bob/Summer/album.xml", true, "/bob", "Summer", ""},
        {"https://upload.gallery.example/bob/Summer/", true, "/bob", "Summer", ""},
        {"https://upload.gallery.example/bob/Summer", true, "/bob", "Summer", ""},
        {"https://UPLOAD.gallery.example:443/bob/My%20Summer/", true, "/bob", "My Summer", ""},
        {"https://upload.gallery.example/bob/#Summer", true, "/bob", "Summer", ""},
        {"https://upload.gallery.example/feed.xml", false, "/", "/", "feed.xml"},
        {"https://upload.gallery.example/anna/Summer/feed.xml", false, "/anna", "Summer", "feed.xml"},
        {"https://upload.gallery.example/bob/Summer/IMG_1/preview.jpg", false, "/bob/Summer", "IMG_1", "preview.jpg"},
        {"https://upload.gallery.example/bob/%2E%2E/feed.xml", false, "/bob", "..", "feed.xml"},
        {"http://upload.gallery.example/bob/Summer/feed.xml", false, "/bob", "Summer", "feed.xml"},
        {"https://upload.gallery.example:8443/bob/Summer/", false, "/bob/Summer", "/", ""},
        {"http://gallery.example/user/album#123", false, "/user", "album", ""},
    };
    for (const auto &c : cases) {
        Ref<NSURL> base;
        Ref<NSString> path, directory, dataFile;
        bool gallery = !c.gallery;
        ASSERT_TRUE(parseSubscribeURL(NSURL::URLWithString(S(c.address)), &base, &path, &directory, &dataFile, nullptr,
                                      nullptr, &gallery))
            << c.address;
        EXPECT_EQ(gallery, c.gallery) << c.address;
        EXPECT_EQ(str(path), c.path) << c.address;
        EXPECT_EQ(str(directory), c.directory) << c.address;
        EXPECT_EQ(str(dataFile), c.dataFile) << c.address;
    }
}

Ref<KRHArchivedPhotoDB> publishedDatabase() {
    auto db = makeRef<KRHArchivedPhotoDB>();
    auto p = db->photoDBExportedProperties();
    p->setObject(id("http://h.example:8080/"_ns), KRHPublishServerBaseURLKey.str());
    p->setObject(id("/user/albums"_ns), KRHPublishServerSetPathKey.str());
    p->setObject(id("My Album"_ns), KRHPublishServerSetUIDKey.str());
    p->setObject(id("SET-1"_ns), KRHPublishSetUIDKey.str());
    p->setObject(id("http://h.example:8080/user/albums/My%20Album/album.xml"_ns), KRHSubscribeURLKey.str());
    p->setObject(id(KRHPublishedSetType.str()), KRHPublicationTypeKey.str());
    p->setObject(id("2008-06-10"_ns), KRHPublishLatestDateKey.str());
    return db;
}

Ref<OtherPublisher> plugin(Ref<NSDictionary> script = nullptr) {
    auto p = makeRef<OtherPublisher>();
    p->setGlobalSettings(script);
    p->initWithManager(nullptr);
    return p;
}

TEST(KRHUpdateManagerAdditionsTest, SyncOperationsAreSetUpWithTheirSidesModeAndKey) {
    auto db = publishedDatabase();
    auto service = plugin();
    auto publish = publishBackgroundSet(db, id(service));
    EXPECT_EQ(db->diffBag()->resolvePolicy(), KRHDiffResolveLocalIsTruth);
    EXPECT_EQ(publish->operationMode(), KRHDiffUpdateModePublish);
    EXPECT_EQ(service->parentOperation(), id(publish));
    EXPECT_EQ(publish->diffBag(), db->diffBag());
    EXPECT_EQ(publish->backgroundSet(), id(db));
    EXPECT_EQ(kr_cast<KRHDiffUpdateBackgroundSetLocalProxy>(publish->localProxy())->localAlbum(), db);
    EXPECT_TRUE(kr_cast<KRHDiffUpdateBackgroundSetDistantProxy>(publish->distantProxy()));
    std::string key = "vnd.zenta.publish - " + str(service->description()) + "//user/albums/SET-1";
    EXPECT_EQ(str(publish->operationKey()), key);
    // The same plug-in and album: the same key, so the queue keeps one.
    auto sync = syncBackgroundSet(db, id(service));
    EXPECT_EQ(db->diffBag()->resolvePolicy(), KRHDiffResolveTwoWay);
    EXPECT_EQ(str(sync->operationKey()), key);
    EXPECT_NE(str(publishBackgroundSet(db, id(plugin()))->operationKey()), key);

    service->setSubscribeURL("http://h.example/feed.xml"_ns);
    auto subscribe = subscribeBackgroundSet(db, id(service));
    EXPECT_EQ(db->diffBag()->resolvePolicy(), KRHDiffResolveDistantIsTruth);
    EXPECT_EQ(subscribe->operationMode(), KRHDiffUpdateModeSubscribe);
    EXPECT_EQ(str(subscribe->operationKey()), "vnd.zenta.subscribe - http://h.example/feed.xml");
    EXPECT_EQ(kr_cast<KRHDiffUpdateBackgroundSetLocalProxy>(subscribe->localProxy())->localAlbum(), db);
    EXPECT_EQ(subscribe->diffBag(), db->diffBag());

    auto unpublish = unpublishOperationForBackgroundSet(db, id(service));
    EXPECT_EQ(str(unpublish->url()->absoluteString()), "http://h.example:8080/user/albums/My%20Album");
    EXPECT_EQ(str(unpublish->operationKey()), "vnd.zenta.unpublish - " + str(service->description()));
    EXPECT_EQ(unpublish->allPhotos()->count(), 0u);
}

// Runs the unpublish operation through the shared queue until it ended.
void runThroughQueue(const Ref<KRHUnpublishOperation> &operation) {
    auto queue = KRHUpdateManager::sharedInstance();
    queue->addUpdateOperation(operation);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return queue->operationCount() == 0 && !queue->hasThread(); }, kDeadline));
}

std::atomic<int> gGalleryChanges{0};

TEST(KRHUnpublishOperationTest, ARemovedAlbumLosesItsPublicationAndTheGalleryChangeIsAnnounced) {
    KRHSetDistributedNotificationPoster([](const Ref<NSString> &name) {
        if (name && name->isEqualToString("vnd.zenta.NimboGallery.GalleryChanged"_ns)) ++gGalleryChanges;
    });
    gGalleryChanges = 0;
    auto db = publishedDatabase();
    db->photoDBExportedProperties()->setObject(id(NSError::posixError(5)), KRHPublicationErrorKey.str());
    auto service = plugin();
    auto operation = unpublishOperationForBackgroundSet(db, id(service));
    runThroughQueue(operation);
    EXPECT_EQ(calls(service), (std::vector<std::string>{"initWithManager", "initSession",
                                                        "deleteDistantAlbum /user/albums My Album"}));
    EXPECT_EQ(str(service->baseURL()->absoluteString()), "http://h.example:8080/");
    EXPECT_EQ(str(service->subscribeURL()), "http://h.example:8080/user/albums/My%20Album/album.xml");
    auto p = db->photoDBExportedProperties();
    EXPECT_EQ(p->objectForKey(KRHPublicationTypeKey.str()), nullptr);
    EXPECT_EQ(p->objectForKey(KRHPublishLatestDateKey.str()), nullptr);
    EXPECT_EQ(p->objectForKey(KRHPublicationErrorKey.str()), nullptr);
    EXPECT_EQ(operation->error(), nullptr);
    EXPECT_EQ(gGalleryChanges.load(), 1);
    KRHSetDistributedNotificationPoster(nullptr);
}

TEST(KRHUnpublishOperationTest, AFailedRemovalKeepsThePublicationAndRecordsTheError) {
    auto db = publishedDatabase();
    auto service = plugin(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(false), "deleteAnswer"_ns));
    auto operation = unpublishOperationForBackgroundSet(db, id(service));
    runThroughQueue(operation);
    auto p = db->photoDBExportedProperties();
    EXPECT_TRUE(p->objectForKey(KRHPublicationTypeKey.str()));
    auto stored = kr_cast<NSError>(p->objectForKey(KRHPublicationErrorKey.str()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->code(), 13);
    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->code(), 13);
    EXPECT_EQ(str(operation->error()->domain()), str(stored->domain()));
    EXPECT_TRUE(operation->error()->userInfo()->objectForKey(NSLocalizedDescriptionKey.str()));
}

TEST(KRHUnpublishOperationTest, APluginWithoutSessionStillYieldsAnOperationThatAsksToDelete) {
    auto db = publishedDatabase();
    auto service = plugin(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(false),
                                                                     "sessionAnswer"_ns));
    service->setError(NSError::posixError(61));
    auto operation = unpublishOperationForBackgroundSet(db, id(service));
    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->code(), 61);
    EXPECT_EQ(operation->allPhotos(), nullptr);
    runThroughQueue(operation);
    EXPECT_EQ(calls(service).back(), "deleteDistantAlbum /user/albums My Album");
}

TEST(KRHUnpublishOperationTest, URLHelpersQuoteUnquoteAndGiveThePathWithQuery) {
    EXPECT_EQ(str(KRHUnpublishOperation::stringByURLQuoting("a b@c?d é"_ns)), "a%20b@c?d%20%C3%A9");
    EXPECT_EQ(str(KRHUnpublishOperation::stringByURLUnquoting("a%20b%C3%A9"_ns)), "a bé");
    EXPECT_EQ(str(KRHUnpublishOperation::stringByURLUnquoting("bad%FF"_ns)), "bad%FF");
    EXPECT_EQ(str(KRHUnpublishOperation::uriForURL(NSURL::URLWithString("http://h/a%20b/c?x=1"_ns))),
              "/a b/c?x=1");
    EXPECT_EQ(KRHUnpublishOperation::uriForURL(NSURL::URLWithString("http://h"_ns)), nullptr);
}

// Hears the gallery removal's call back.
class RemovalTarget : public NSObject {
    KR_DECLARE_CLASS(RemovalTarget, NSObject)
public:
    int calls = 0;
    Ref<NSDictionary> info;
    Ref<NSError> error;
    void removed(const Ref<NSDictionary> &i, const Ref<NSError> &e) {
        ++calls;
        info = i;
        error = e;
    }
};

}  // namespace

KR_DEFINE_CLASS(RemovalTarget, NSObject)
KR_METHODS(RemovalTarget) { cls.addMethod("albumRemoved:error:", &RemovalTarget::removed); }

namespace {

TEST(KRHNimboUtilsAsyncHelperTest, AGalleryAlbumIsRemovedByLocationAndCallsBackOnceItEnded) {
    auto manager = KRHPluginManager::sharedPluginManager();
    id gallery = manager->newPluginForServiceKey(KRHPublishServiceCumulo.str());
    ASSERT_TRUE(gallery);
    auto target = makeRef<RemovalTarget>();
    KRHNimboUtilsAsyncHelper::forceUnpublishAlbumNamed("Feed A"_ns, "/lumiflow/feedA"_ns, id(target),
                                                       SEL("albumRemoved:error:"), gallery);
    EXPECT_EQ(target->calls, 0);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return target->calls == 1; }, kDeadline));
    EXPECT_EQ(target->error, nullptr);
    EXPECT_EQ(str(target->info->objectForKey(KRHPublishSetNameKey.str())), "Feed A");
    EXPECT_EQ(str(target->info->objectForKey(KRHPublishSetLocationKey.str())), "feedA");
    EXPECT_EQ(calls(gallery).back(), "deleteDistantAlbum /lumiflow feedA");
    EXPECT_EQ(str(KRHPublishService(gallery)->username()), "bob");
    auto queue = KRHUpdateManager::sharedInstance();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return queue->operationCount() == 0 && !queue->hasThread(); }, kDeadline));
    EXPECT_EQ(target->calls, 1);
}

TEST(KRHNimboUtilsAsyncHelperTest, WithoutLoginTheAlertShowsAndNothingCallsBack) {
    auto manager = KRHPluginManager::sharedPluginManager();
    id gallery = manager->newPluginForServiceKey(KRHPublishServiceCumulo.str());
    auto target = makeRef<RemovalTarget>();
    galleryUtilities()->password = nullptr;
    int alerts = galleryUtilities()->notConfiguredAlerts;
    KRHNimboUtilsAsyncHelper::forceUnpublishAlbumNamed("Feed A"_ns, "/lumiflow/feedA"_ns, id(target),
                                                       SEL("albumRemoved:error:"), gallery);
    galleryUtilities()->password = "pw"_ns;
    EXPECT_EQ(galleryUtilities()->notConfiguredAlerts, alerts + 1);
    EXPECT_EQ(KRHUpdateManager::sharedInstance()->operationCount(), 0u);
    // Another service's album is not the gallery's: nothing happens.
    KRHNimboUtilsAsyncHelper::forceUnpublishAlbumNamed("Feed A"_ns, "/lumiflow/feedA"_ns, id(target),
                                                       SEL("albumRemoved:error:"),
                                                       manager->newPluginForServiceKey("KRHTestOther"_ns));
    EXPECT_EQ(KRHUpdateManager::sharedInstance()->operationCount(), 0u);
    EXPECT_EQ(target->calls, 0);
}

TEST(KRHNimboUtilsAsyncHelperTest, AnOperationThatFailedWhenMadeCallsBackAtOnce) {
    auto manager = KRHPluginManager::sharedPluginManager();
    id gallery = manager->newPluginForServiceKey(KRHPublishServiceCumulo.str());
    auto *service = KRHPublishService(gallery);
    service->setGlobalSettings(
        NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(false), "sessionAnswer"_ns));
    service->setError(NSError::posixError(61));
    auto target = makeRef<RemovalTarget>();
    KRHNimboUtilsAsyncHelper::forceUnpublishAlbumNamed("Feed A"_ns, "/lumiflow/feedA"_ns, id(target),
                                                       SEL("albumRemoved:error:"), gallery);
    EXPECT_EQ(target->calls, 1);
    ASSERT_TRUE(target->error);
    EXPECT_EQ(target->error->code(), 61);
    EXPECT_EQ(KRHUpdateManager::sharedInstance()->operationCount(), 0u);
}

}  // namespace

namespace {

TEST(KRHUnpublishOperationTest, ReferencesResolveAgainstTheirBase) {
    auto base = NSURL::URLWithString("https://h.example:8443/bob/albums/"_ns);
    const std::pair<const char *, const char *> cases[] = {
        {"/lumiflow/feedA", "https://h.example:8443/lumiflow/feedA"},
        {"My%20Album", "https://h.example:8443/bob/albums/My%20Album"},
        {"../x/./y?q=1", "https://h.example:8443/bob/x/y?q=1"},
        {"/../../etc", "https://h.example:8443/etc"},
        {"http://other.example/a", "http://other.example/a"},
    };
    for (const auto &[reference, expected] : cases)
        EXPECT_EQ(str(KRHURLResolvedAgainst(S(reference), base)->absoluteString()), expected) << reference;
    EXPECT_EQ(KRHURLResolvedAgainst("a"_ns, nullptr), nullptr);
}

}  // namespace

#include "Publish/KRHUpdateServices.h"

namespace {

TEST(KRHUpdateServicesTest, TheFacadesReachTheManagerQueueAndGalleryThroughTheInstalledServices) {
    KRHInstallUpdateServices();
    ASSERT_TRUE(TBUpdateServicesInstalled());
    TBUpdateServices &services = TBUpdate();
    id gallery = services.newPluginForServiceKey(KRHPublishServiceCumulo.str(), "carol"_ns);
    ASSERT_TRUE(gallery);
    EXPECT_EQ(str(services.pluginServiceUsername(gallery)), "carol");
    services.setPluginLocation(gallery, NSURL::URLWithString("http://h.example/"_ns), "/p"_ns, "d"_ns, "s"_ns);
    auto *plugin = KRHPublishService(gallery);
    EXPECT_EQ(str(plugin->path()) + str(plugin->directoryName()) + str(plugin->subscribeURL()), "/pds");
    EXPECT_TRUE(services.hasGalleryUtilities());
    EXPECT_EQ(str(services.galleryHostName()), "gallery.example");
    EXPECT_EQ(services.scrubSpriteFrameCount(), 10);
    TBUpdateServices::SubscribeURLParts parts;
    ASSERT_TRUE(services.parseSubscribeURL("feed://h.example:81/dir/album.xml"_ns, parts));
    EXPECT_EQ(str(parts.baseURL->absoluteString()) + " " + str(parts.path) + " " + str(parts.directoryName) + " " +
                  str(parts.dataFileName),
              "http://h.example:81 / dir album.xml");
    auto db = publishedDatabase();
    auto operation = services.unpublishOperationForBackgroundSet(db, gallery);
    ASSERT_TRUE(operation);
    services.addUpdateOperation(operation);
    auto queue = KRHUpdateManager::sharedInstance();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return queue->operationCount() == 0 && !queue->hasThread(); }, kDeadline));
    EXPECT_EQ(calls(gallery).back(), "deleteDistantAlbum /user/albums My Album");
    TBSetUpdateServices(nullptr);
}

}  // namespace
