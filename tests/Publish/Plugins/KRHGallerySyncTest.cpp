// Syncs of a web album with the loopback gallery through the sync engine:
// the operation, its two sides and the gallery plug-in. Publishing 30 photos
// gives the gallery's requests in the engine's order; the next sync after a
// caption change writes album.xml once.
#include "Publish/Plugins/KRHGalleryService.h"
#include "tests/Publish/FakeGallery.h"

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHDiffBag.h"
#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"
#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"
#include "Publish/KRHDiffUpdateOperation.h"
#include "Publish/KRHDiffWorker.h"
#include "Publish/KRHKeychain.h"
#include "Publish/KRHUpdateManagerAdditions.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"

#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Security/Keychain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <vector>

namespace {

Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }

class Ended : public NSObject {
    KR_DECLARE_CLASS(Ended, NSObject)
public:
    std::atomic<int> replies{0};
    void done(const id &) { ++replies; }
};

}  // namespace

KR_DEFINE_CLASS(Ended, NSObject)
KR_METHODS(Ended) { cls.addMethod("done:", &Ended::done); }

namespace {

// The library side: each photo's file.
class Library : public KRHArchivedPhotoDBAlbum, public KRHAlbumContentsDelegate {
public:
    std::string folder;
    Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &uid) override {
        if (!uid) return nullptr;
        auto path = S(folder + "/" + uid->UTF8String() + ".png");
        return NSDictionary::dictionaryWithObjectsAndKeys(path, "TBPhotoLocalPath"_ns, path,
                                                          "TBPhotoThumbnailLocalPath"_ns);
    }
    void updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &, const Ref<NSString> &) override {}
    NSSize sizeOfPhotoWithUID(const Ref<NSString> &) override { return NSSize{1, 1}; }
    Ref<NSString> libraryFolder() override { return S(folder); }
    // A subscription's library makes a library photo of each photo from the gallery.
    Ref<NSString> createNewPhotoWithInitialProperties(const Ref<NSDictionary> &) override {
        return subscribes ? S("library-" + std::to_string(++made)) : nullptr;
    }
    bool subscribes = false;
    int made = 0;
    KRHAlbumContentsDelegate *albumContentsDelegate() override { return this; }
};

class KRHGallerySyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(gallery.port(), 0);
        library.folder = gallery.root() + "/../library";
        kr::fs::createDirectory(library.folder, false);
        NSUserDefaults::setDefaultsRoot(S(gallery.root() + "/../defaults"));
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::standardUserDefaults()->setObject(S(gallery.address("/")), "PublishGalleryAddress"_ns);
        NSUserDefaults::standardUserDefaults()->setObject("u"_ns, "PublishGalleryAccount"_ns);
        KRHGalleryUtilities::setKeychain(&keychain);
        keychain.saveKeychainInformationsForURL(
            NSURL::URLWithString(S("http://u@127.0.0.1:" + std::to_string(gallery.port()) + "/")), "secret"_ns);
        album->setPhotoAlbum(&library);
        album->photoDBLocalProperties()->setObject(NSNumber::numberWithUnsignedLongLong(4 | 32),
                                                   "KRHPublishSetRequestedSizesKey"_ns);
        album->photoDBExportedProperties()->setObject("album-uuid"_ns, "KRHPublishSetUIDKey"_ns);
        album->setReadableName("Trip One"_ns);
        KRHDiffWorker::startThreads();
        queue->setName("KRHUpdateManager"_ns);
        queue->start();
    }
    void TearDown() override {
        queue->waitUntilIdle(10);
        queue->stop();
        KRHGalleryUtilities::setKeychain(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::setDefaultsRoot(nullptr);
    }
    void addPhotos(int n) {
        for (int i = 0; i < n; ++i) {
            const std::string uid = "uid-" + std::to_string(i);
            ASSERT_TRUE(kr::fs::writeFile(library.folder + "/" + uid + ".png", kPNG.data(), kPNG.size()));
            auto p = makeRef<KRHPhotoObjectImpl>();
            p->setInformation(S(uid), "KRHPhotoUIDKey"_ns, false);
            p->setInformation(S("Caption " + std::to_string(i)), "KRHPublishPhotoTitleKey"_ns, false);
            p->setInformation(S("Photo " + std::to_string(i) + ".jpg"), "KRHPublishPhotoOriginalFilename"_ns, false);
            album->addPhoto(p);
            album->markDiffBagChangedToState(KRHDiffStateAdded, p);  // as the album facade does for a new photo
        }
    }
    // One publishing (or subscribing) sync of the album, ended.
    Ref<KRHDiffUpdateOperation> run(const char *directory, const Ref<KRHArchivedPhotoDB> &subscription = nullptr) {
        auto service = makeRef<KRHGalleryService>(KRHServiceRequestBounds{2, 2});
        if (directory) service->setDirectoryName(S(directory));
        Ref<KRHDiffUpdateOperation> op = subscription
                                             ? KRHUpdateManagerAdditions::subscribeBackgroundSet(subscription, service)
                                             : KRHUpdateManagerAdditions::publishBackgroundSet(album, service);
        if (subscription) service->setParentOperation(op);
        op->setThread(queue);
        auto ended = makeRef<Ended>();
        DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskStart,
                                           NSDictionary::dictionaryWithObjectsAndKeys(op, KRHUpdateOperationTarget.str()),
                                           DVThread::generalThread(), ended, SEL("done:"), nullptr);
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return ended->replies == 1; }, 60));
        op->setThread(nullptr);
        return op;
    }
    // Whether the sync ended without an error.
    bool sync(const char *directory, const Ref<KRHArchivedPhotoDB> &subscription = nullptr) {
        Ref<KRHDiffUpdateOperation> op = run(directory, subscription);
        EXPECT_FALSE(op->error()) << (op->error() ? op->error()->description()->UTF8String() : "");
        return !op->error();
    }
    std::vector<std::string> log() {
        std::vector<std::string> out;
        std::istringstream in(gallery.log());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    FakeGallery gallery{"ok"};
    Library library;
    MemoryPasswordItemKeychain store;
    KRHKeychain keychain{store};
    Ref<KRHArchivedPhotoDB> album = makeRef<KRHArchivedPhotoDB>();
    Ref<DVThread> queue = DVThread::newThreadWithType(2);
};

TEST_F(KRHGallerySyncTest, PublishingThirtyPhotosUploadsPreviewsBeforeTheOverlayThenLargeImages) {
    addPhotos(30);
    ASSERT_TRUE(sync(nullptr));
    auto lines = log();
    auto first = [&](const std::string &what) {
        return size_t(std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string &l) { return l.find(what) != std::string::npos; }) -
                      lines.begin());
    };
    auto count = [&](const std::string &what) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string &l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_EQ(count("/preview.jpg 201"), 30);
    EXPECT_EQ(count("/image.jpg 201"), 30);
    EXPECT_LT(first("MKCOL"), first("preview.jpg"));
    size_t lastPreview = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("preview.jpg") != std::string::npos) lastPreview = i;
    EXPECT_LT(lastPreview, first("album.xml 201")) << "the overlay writes album.xml after the previews";
    EXPECT_LT(first("album.xml 201"), first("image.jpg")) << "and before the large images";
}

// The album's database and the gallery plug-in let go by their owners once
// the gallery has had its first request: the operation keeps both until the
// sync ends, which publishes every photo as before.
TEST_F(KRHGallerySyncTest, AnAlbumAndPlugInLetGoMidSyncLastUntilItsEnd) {
    addPhotos(10);
    Ref<KRHGalleryService> service = makeRef<KRHGalleryService>(KRHServiceRequestBounds{2, 2});
    Ref<KRHDiffUpdateOperation> op = KRHUpdateManagerAdditions::publishBackgroundSet(album, service);
    op->setThread(queue);
    auto ended = makeRef<Ended>();
    DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskStart,
                                       NSDictionary::dictionaryWithObjectsAndKeys(op, KRHUpdateOperationTarget.str()),
                                       DVThread::generalThread(), ended, SEL("done:"), nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !gallery.log().empty(); }, 20));
    service = nullptr;
    album = nullptr;
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return ended->replies == 1; }, 60));
    op->setThread(nullptr);
    EXPECT_FALSE(op->error()) << (op->error() ? op->error()->description()->UTF8String() : "");
    auto lines = log();
    auto count = [&](const std::string &what) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string &l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_EQ(count("/preview.jpg 201"), 10);
    EXPECT_EQ(count("/image.jpg 201"), 10);
    EXPECT_EQ(count("/album.xml 201"), 2) << "at the overlay and at the end, as for any publication";
}

// What a later sync sends after one caption changed and one photo left the album.
std::vector<std::string> requestsSince(const std::vector<std::string> &all, size_t from) {
    return std::vector<std::string>(all.begin() + long(std::min(from, all.size())), all.end());
}

TEST_F(KRHGallerySyncTest, ACaptionChangeWritesAlbumXMLOnceAndARemovalDeletesOnce) {
    addPhotos(3);
    ASSERT_TRUE(sync(nullptr));
    auto directory = kr_cast<NSString>(album->informationForKey("KRHPublishServerSetUIDKey"_ns));
    ASSERT_TRUE(directory) << "the album is told its folder on the gallery";
    EXPECT_EQ(directory->UTF8String(), "album-uuid");
    const std::string name = directory->UTF8String();

    auto *changed = kr_cast<KRHPhotoObjectImpl>(album->photoAtIndex(1).get());
    changed->setInformation("A new caption"_ns, "KRHPublishPhotoTitleKey"_ns);
    changed->bumpPropertiesVersion();
    album->markDiffBagChangedToState(KRHDiffStateModifiedProperties, id(changed));
    size_t before = log().size();
    ASSERT_TRUE(sync(name.c_str()));
    EXPECT_EQ(requestsSince(log(), before),
              (std::vector<std::string>{"GET /u/album-uuid/album.xml 200", "PUT /u/album-uuid/album.xml 201",
                                        "PUT /u/album-uuid/feed.xml 201"}));

    id gone = album->photoAtIndex(2);
    album->removePhoto(gone);
    album->markDiffBagChangedToState(KRHDiffStateDeleted, gone);
    before = log().size();
    ASSERT_TRUE(sync(name.c_str()));
    EXPECT_EQ(requestsSince(log(), before),
              (std::vector<std::string>{"GET /u/album-uuid/album.xml 200", "DELETE /u/album-uuid/Photo-202/ 204",
                                        "PUT /u/album-uuid/album.xml 201", "PUT /u/album-uuid/feed.xml 201"}));
    std::string xml;
    ASSERT_TRUE(kr::fs::readFile(gallery.root() + "/u/album-uuid/album.xml", xml));
    EXPECT_NE(xml.find("A new caption"), std::string::npos);
    EXPECT_EQ(xml.find("uid-2"), std::string::npos);
}

TEST_F(KRHGallerySyncTest, APhotoAddedOnTheGalleryArrivesOnTheNextSubscriptionSync) {
    addPhotos(1);
    ASSERT_TRUE(sync(nullptr));
    const std::string folder = gallery.root() + "/u/album-uuid/";
    addPhotoOnTheGallery(folder);
    if (HasFatalFailure()) return;

    Library subscriber;
    subscriber.folder = gallery.root() + "/../subscribed";
    subscriber.subscribes = true;
    kr::fs::createDirectory(subscriber.folder, false);
    auto subscription = makeRef<KRHArchivedPhotoDB>();
    subscription->setPhotoAlbum(&subscriber);
    ASSERT_TRUE(sync("album-uuid", subscription));
    id arrived = subscription->photoWithPublicationUID("phone-1"_ns);
    ASSERT_TRUE(arrived) << "the gallery's new photo is in the subscription";
    EXPECT_EQ(subscription->photoCount(), 2u);
    EXPECT_EQ(std::string(kr_cast<NSString>(KRHPhotoObject(arrived)->informationForKey("KRHPublishPhotoTitleKey"_ns))
                              ->UTF8String()),
              "Sent");
    auto lines = log();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /u/album-uuid/From%20Phone/preview.jpg 200"), lines.end());
    std::string preview;
    EXPECT_TRUE(kr::fs::readFile(subscriber.folder + "/" + KRHPhotoObject(arrived)->UID()->UTF8String() + ".png",
                                 preview));
    EXPECT_EQ(preview, kPNG) << "its preview is written to the subscription's file";
}

TEST_F(KRHGallerySyncTest, AFailingGalleryEndsTheSubscriptionInItsErrorAndWritesNothing) {
    struct Case {
        const char *mode;
        NSInteger code;
    } cases[] = {{"401", -1013}, {"500", -1011}, {"stall", -1001}, {"cut", -1005}, {"html", -1016}};
    auto xml = KRHGalleryAlbumXML(
        NSDictionary::dictionary(),
        NSArray::arrayWithObject(NSDictionary::dictionaryWithObjectsAndKeys(
            "p1"_ns, "KRHPublicationUIDKey"_ns, "P1"_ns, "KRHPublishPhotoUploadPath"_ns,
            NSNumber::numberWithInt(36), "KRHPublishPhotoExistingSizesKey"_ns)));
    for (const Case &k : cases) {
        FakeGallery failing(k.mode);
        NSUserDefaults::standardUserDefaults()->setObject(S(failing.address("/")), "PublishGalleryAddress"_ns);
        keychain.saveKeychainInformationsForURL(
            NSURL::URLWithString(S("http://u@127.0.0.1:" + std::to_string(failing.port()) + "/")), "secret"_ns);
        const std::string folder = failing.root() + "/u/A/";
        ASSERT_TRUE(kr::fs::createDirectory(folder + "P1", true));
        ASSERT_TRUE(kr::fs::writeFile(folder + "album.xml", xml->bytes(), xml->length()));
        ASSERT_TRUE(kr::fs::writeFile(folder + "P1/preview.jpg", kPNG.data(), kPNG.size()));
        ASSERT_TRUE(kr::fs::writeFile(folder + "P1/image.jpg", kPNG.data(), kPNG.size()));

        Library subscriber;
        subscriber.folder = failing.root() + "/../subscribed";
        subscriber.subscribes = true;
        ASSERT_TRUE(kr::fs::createDirectory(subscriber.folder, false));
        auto subscription = makeRef<KRHArchivedPhotoDB>();
        subscription->setPhotoAlbum(&subscriber);
        Ref<KRHDiffUpdateOperation> op = run("A", subscription);
        ASSERT_TRUE(op->error()) << k.mode;
        EXPECT_EQ(op->error()->code(), k.code) << k.mode;
        EXPECT_EQ(subscription->photoCount(), 0u) << k.mode;
        std::vector<std::string> written;
        kr::fs::listDirectory(subscriber.folder, written);
        EXPECT_TRUE(written.empty()) << k.mode << ": nothing written to the library";
    }
}

}  // namespace
