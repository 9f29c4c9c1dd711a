// The gallery plug-in against the loopback gallery, driven step by step as a
// sync drives it: a publication of 30 photos (the request log in the sync's
// order, album.xml for plistlib, feed.xml for feedparser), a caption change
// and a removal on the next sync, a photo added on the gallery read back, the
// listings, each failing gallery's error, and the utilities over the
// defaults and the keychain. The class registers as the gallery's plug-in.
#include "Publish/Plugins/KRHGalleryService.h"
#include "tests/Publish/FakeGallery.h"
#include "tests/Publish/Plugins/GalleryFilesReading.h"

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHKeychain.h"
#include "Publish/KRHPhotoObjectImpl.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Security/Keychain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string str(const id &s) {
    auto t = kr_cast<NSString>(s);
    return t ? t->UTF8String() : "<nil>";
}
Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }
NSInteger codeOf(const Ref<NSError> &error) { return error ? error->code() : 0; }

// The library side of the photos: each photo's image and preview files.
class Files : public KRHAlbumContentsDelegate, public KRHPhotoObjectAlbum {
public:
    std::string folder;
    Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &uid) override {
        auto path = S(folder + "/" + str(uid) + ".png");
        return NSDictionary::dictionaryWithObjectsAndKeys(path, "TBPhotoLocalPath"_ns, path,
                                                          "TBPhotoThumbnailLocalPath"_ns);
    }
    void updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &, const Ref<NSString> &) override {}
    NSSize sizeOfPhotoWithUID(const Ref<NSString> &) override { return NSSize{1, 1}; }
    KRHAlbumContentsDelegate *albumContentsDelegate() override { return this; }
};

// The completions a listing sends.
class ListingCatcher : public NSObject {
    KR_DECLARE_CLASS(ListingCatcher, NSObject)
public:
    std::vector<Ref<KRHListingCompletion>> got;
    void done(const Ref<KRHListingCompletion> &c) { got.push_back(c); }
};

}  // namespace

KR_DEFINE_CLASS(ListingCatcher, NSObject)
KR_METHODS(ListingCatcher) { cls.addMethod("done:", &ListingCatcher::done); }

namespace {

class KRHGalleryServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(gallery.port(), 0);
        files.folder = gallery.root() + "/../library";
        kr::fs::createDirectory(files.folder, false);
        NSUserDefaults::setDefaultsRoot(S(gallery.root() + "/../defaults"));
        NSUserDefaults::resetStandardUserDefaults();
        defaults()->setObject(S(gallery.address("")), "PublishGalleryAddress"_ns);
        defaults()->setObject("u"_ns, "PublishGalleryAccount"_ns);
        KRHGalleryUtilities::setKeychain(&keychain);
        keychain.saveKeychainInformationsForURL(
            NSURL::URLWithString(S("http://u@127.0.0.1:" + std::to_string(gallery.port()) + "/")), "secret"_ns);
    }
    void TearDown() override {
        KRHGalleryUtilities::setKeychain(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::setDefaultsRoot(nullptr);
    }
    static Ref<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }

    Ref<KRHGalleryService> plugin(const char *directory = "Trip One") {
        auto p = makeRef<KRHGalleryService>(KRHServiceRequestBounds{2, 2});
        if (directory) p->setDirectoryName(S(directory));
        EXPECT_TRUE(p->initSession());
        return p;
    }
    // A library photo with its image file written.
    Ref<KRHPhotoObjectImpl> photo(int i) {
        const std::string uid = "uid-" + std::to_string(i);
        EXPECT_TRUE(kr::fs::writeFile(files.folder + "/" + uid + ".png", kPNG.data(), kPNG.size()));
        auto p = makeRef<KRHPhotoObjectImpl>();
        p->setInformation(S(uid), "KRHPhotoUIDKey"_ns, false);
        p->setInformation(S(uid), "KRHPublicationUIDKey"_ns, false);
        p->setInformation(S("Photo " + std::to_string(i)), "KRHPublishPhotoUploadPath"_ns, false);
        p->setInformation(S("Caption " + std::to_string(i)), "KRHPublishPhotoTitleKey"_ns, false);
        p->setPhotoAlbum(&files);
        return p;
    }
    // What a publishing sync asks of the plug-in for new photos, in the
    // distant side's order: creations, previews, the overlay, large images,
    // the end.
    // A new album has no directory name until the gallery is told its UUID.
    void publish(const char *uuid, const std::vector<Ref<KRHPhotoObjectImpl>> &photos) {
        auto p = plugin(nullptr);
        EXPECT_FALSE(p->readDistantAlbumIntoDB(makeRef<KRHArchivedPhotoDB>(), nullptr));
        ASSERT_EQ(codeOf(p->error()), -1100) << "no album yet";
        p->createDistantAlbumWithUUID(S(uuid));
        ASSERT_FALSE(p->error());
        EXPECT_EQ(str(p->directoryName()), uuid);
        ASSERT_NO_FATAL_FAILURE(publish(*p, photos));
    }
    void publish(KRHGalleryService &p, const std::vector<Ref<KRHPhotoObjectImpl>> &photos) {
        for (const auto &ph : photos) p.createDistantPhotoFromLocalPhoto(ph);
        for (const auto &ph : photos) {
            id data = p.prepareDistantImageFromLocalPhoto(ph, KRHPhotoSizePreview);
            ASSERT_TRUE(p.updateDistantImageFromLocalPhoto(ph, KRHPhotoSizePreview, data)) << codeOf(p.error());
            p.updateExistingSizes(KRHPhotoSizePreview, ph);
        }
        ASSERT_TRUE(p.hasPendingOperations(true));
        ASSERT_FALSE(p.processPendingOperations(true));
        for (const auto &ph : photos) {
            id data = p.prepareDistantImageFromLocalPhoto(ph, KRHPhotoSizeActualLarge);
            ASSERT_TRUE(p.updateDistantImageFromLocalPhoto(ph, KRHPhotoSizeActualLarge, data));
            p.updateExistingSizes(KRHPhotoSizePreview | KRHPhotoSizeActualLarge, ph);
            EXPECT_FALSE(p.hasPendingOperations(false)) << "album.xml waits for the final overlay";
        }
        p.concludeOperation();
        ASSERT_FALSE(p.error());
        p.cleanupOperation();
    }
    std::vector<std::string> log() {
        std::vector<std::string> out;
        std::istringstream in(gallery.log());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    FakeGallery gallery{"ok"};
    Files files;
    MemoryPasswordItemKeychain store;
    KRHKeychain keychain{store};
};

TEST_F(KRHGalleryServiceTest, APublicationOfThirtyPhotosWritesTheAlbumInTheSyncsOrder) {
    std::vector<Ref<KRHPhotoObjectImpl>> photos;
    for (int i = 0; i < 30; ++i) photos.push_back(photo(i));
    publish("Trip One", photos);
    auto lines = log();
    std::vector<std::string> expected = {"MKCOL /u/ 201", "MKCOL /u/Trip%20One/ 201"};
    for (int i = 0; i < 30; ++i) expected.push_back("MKCOL /u/Trip%20One/Photo%20" + std::to_string(i) + "/ 201");
    for (int i = 0; i < 30; ++i)
        expected.push_back("PUT /u/Trip%20One/Photo%20" + std::to_string(i) + "/preview.jpg 201");
    expected.push_back("PUT /u/Trip%20One/album.xml 201");
    expected.push_back("PUT /u/Trip%20One/feed.xml 201");
    for (int i = 0; i < 30; ++i)
        expected.push_back("PUT /u/Trip%20One/Photo%20" + std::to_string(i) + "/image.jpg 201");
    expected.push_back("PUT /u/Trip%20One/album.xml 201");
    expected.push_back("PUT /u/Trip%20One/feed.xml 201");
    EXPECT_EQ(lines, expected);

    const std::string folder = gallery.root() + "/u/Trip One/";
    std::string image;
    ASSERT_TRUE(kr::fs::readFile(folder + "Photo 7/image.jpg", image));
    EXPECT_EQ(image, kPNG);
    auto album = galleryFilesPython("read-album", folder + "album.xml");
    ASSERT_EQ(album.size(), 31u);
    EXPECT_EQ(album[8], "uid-7\tPhoto 7\tCaption 7");
    auto feed = galleryFilesPython("read-feed", folder + "feed.xml");
    ASSERT_EQ(feed.size(), 31u);
    EXPECT_EQ(feed[0].substr(feed[0].find('\t')), "\t30");
    EXPECT_EQ(feed[30], "uid-29\t" + gallery.address("/u/Trip%20One/Photo%2029/image.jpg") + "\t" +
                            gallery.address("/u/Trip%20One/Photo%2029/preview.jpg") + "\tCaption 29");
}

TEST_F(KRHGalleryServiceTest, ACaptionChangeWritesTheAlbumOnceAndARemovalDeletesOnce) {
    std::vector<Ref<KRHPhotoObjectImpl>> photos = {photo(0), photo(1), photo(2)};
    publish("Trip One", photos);
    const size_t published = log().size();

    auto p = plugin();  // the next sync
    auto album = makeRef<KRHArchivedPhotoDB>();
    ASSERT_TRUE(p->readDistantAlbumIntoDB(album, nullptr));
    ASSERT_EQ(album->photoCount(), 3u);
    photos[1]->setInformation("A new caption"_ns, "KRHPublishPhotoTitleKey"_ns, false);
    p->updateDistantPropertiesFromLocalPhoto(photos[1]);
    EXPECT_TRUE(p->deleteDistantPhoto(album->photoWithPublicationUID("uid-2"_ns), 0));
    p->concludeOperation();
    ASSERT_FALSE(p->error());
    auto lines = log();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(published), lines.end()),
              (std::vector<std::string>{"GET /u/Trip%20One/album.xml 200", "DELETE /u/Trip%20One/Photo%202/ 204",
                                        "PUT /u/Trip%20One/album.xml 201", "PUT /u/Trip%20One/feed.xml 201"}));
    EXPECT_FALSE(kr::fs::exists(gallery.root() + "/u/Trip One/Photo 2"));
    auto read = galleryFilesPython("read-album", gallery.root() + "/u/Trip One/album.xml");
    EXPECT_EQ(read, (std::vector<std::string>{"None\t2", "uid-0\tPhoto 0\tCaption 0", "uid-1\tPhoto 1\tA new caption"}));
}

TEST_F(KRHGalleryServiceTest, APhotoAddedOnTheGalleryIsReadBackWithItsAddresses) {
    publish("Trip One", {photo(0)});
    const std::string folder = gallery.root() + "/u/Trip One/";
    addPhotoOnTheGallery(folder);
    if (HasFatalFailure()) return;

    auto p = plugin();
    auto album = makeRef<KRHArchivedPhotoDB>();
    ASSERT_TRUE(p->readDistantAlbumIntoDB(album, nullptr));
    ASSERT_EQ(album->photoCount(), 2u);
    id added = album->photoWithPublicationUID("phone-1"_ns);
    ASSERT_TRUE(added);
    auto *record = KRHPhotoObject(added);
    EXPECT_EQ(str(record->informationForKey("KRHPublishPhotoURLKey"_ns)),
              gallery.address("/u/Trip%20One/From%20Phone/image.jpg"));
    Ref<NSData> preview = p->getDistantPhoto(added, KRHPhotoSizeDownloadPreview);
    ASSERT_TRUE(preview) << codeOf(p->error());
    EXPECT_EQ(preview->length(), kPNG.size());
    EXPECT_EQ(str(album->informationForKey("KRHPublicationServiceKey"_ns)), "KRHPublishServiceCumulo");
}

TEST_F(KRHGalleryServiceTest, ListingsNameTheAccountsAlbumsAndAnAlbumsPhotos) {
    publish("Trip One", {photo(0), photo(1)});
    publish("Second", {photo(2)});
    kr::fs::createDirectory(gallery.root() + "/u/not an album", false);
    auto catcher = makeRef<ListingCatcher>();
    auto p = plugin(nullptr);
    p->listPublishedAlbumsToTarget(catcher, SEL("done:"), "context"_ns);
    p->listContentsOfPublishedAlbum("Trip One"_ns, catcher, SEL("done:"), "context 2"_ns);
    ASSERT_EQ(catcher->got.size(), 2u);
    auto albums = catcher->got[0];
    EXPECT_FALSE(albums->error);
    EXPECT_EQ(str(albums->contextInfo), "context");
    std::vector<std::string> found;
    for (const id &a : *albums->results) {
        auto d = kr_cast<NSDictionary>(a);
        found.push_back(str(d->objectForKey("KRHPublishSetLocationKey"_ns)) + " " +
                        str(d->objectForKey("KRHPublishSetOwnerKey"_ns)));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"Second u", "Trip One u"})) << "the folder without album.xml is none";
    auto contents = catcher->got[1];
    ASSERT_TRUE(contents->results);
    ASSERT_EQ(contents->results->count(), 2u);
    EXPECT_EQ(str(kr_cast<NSDictionary>(contents->results->objectAtIndex(1))->objectForKey("KRHPublicationUIDKey"_ns)),
              "uid-1");

    FakeGallery bad("badnames");
    defaults()->setObject(S(bad.address("/")), "PublishGalleryAddress"_ns);
    keychain.saveKeychainInformationsForURL(
        NSURL::URLWithString(S("http://u@127.0.0.1:" + std::to_string(bad.port()) + "/")), "secret"_ns);
    plugin(nullptr)->listPublishedAlbumsToTarget(catcher, SEL("done:"), nullptr);
    ASSERT_EQ(catcher->got.size(), 3u);
    EXPECT_EQ(codeOf(catcher->got[2]->error), -1011) << "names that are no file names spoil the listing";
    EXPECT_FALSE(catcher->got[2]->results);
    EXPECT_EQ(bad.log(), "PROPFIND /u/ 207\n") << "nothing is asked of the names";
}

TEST_F(KRHGalleryServiceTest, EachFailingGalleryEndsInItsErrorAndWritesNothingLocally) {
    struct Case {
        const char *mode;
        NSInteger read, upload, download;
    } cases[] = {
        {"401", -1013, -1013, -1013}, {"500", -1011, -1011, -1011}, {"stall", -1001, -1001, -1001},
        {"cut", -1005, 0, -1005},     {"html", -1016, 0, -1016},    {"badnames", -1100, 0, -1100},
    };
    auto local = photo(0);
    for (const Case &k : cases) {
        FakeGallery failing(k.mode);
        defaults()->setObject(S(failing.address("/")), "PublishGalleryAddress"_ns);
        keychain.saveKeychainInformationsForURL(
            NSURL::URLWithString(S("http://u@127.0.0.1:" + std::to_string(failing.port()) + "/")), "secret"_ns);
        const std::string album = failing.root() + "/u/Trip One/";
        kr::fs::createDirectory(failing.root() + "/u", false);
        kr::fs::createDirectory(album, false);
        kr::fs::createDirectory(album + "Photo 0", false);
        ASSERT_TRUE(kr::fs::writeFile(album + "Photo 0/preview.jpg", kPNG.data(), kPNG.size()));
        if (strcmp(k.mode, "html") == 0 || strcmp(k.mode, "cut") == 0) {
            auto xml = KRHGalleryAlbumXML(NSDictionary::dictionary(), NSArray::array());
            ASSERT_TRUE(kr::fs::writeFile(album + "album.xml", xml->bytes(), xml->length()));
        }
        auto p = plugin();
        auto read = makeRef<KRHArchivedPhotoDB>();
        EXPECT_FALSE(p->readDistantAlbumIntoDB(read, nullptr)) << k.mode;
        EXPECT_EQ(codeOf(p->error()), k.read) << k.mode;
        EXPECT_EQ(read->photoCount(), 0u) << k.mode;
        p->initSession();
        bool uploaded = p->updateDistantImageFromLocalPhoto(local, KRHPhotoSizePreview, nullptr);
        EXPECT_EQ(uploaded, k.upload == 0) << k.mode;
        EXPECT_EQ(codeOf(uploaded ? nullptr : p->error()), k.upload) << k.mode;
        p->initSession();
        Ref<NSData> got = p->getDistantPhoto(local, KRHPhotoSizeDownloadPreview);
        if (strcmp(k.mode, "badnames") == 0) {
            EXPECT_TRUE(got) << "a plain photo name is fetched";
        } else {
            EXPECT_FALSE(got) << k.mode;
            EXPECT_EQ(codeOf(p->error()), k.download) << k.mode;
        }
    }
    std::vector<std::string> left;
    kr::fs::listDirectory(files.folder, left);
    EXPECT_EQ(left, std::vector<std::string>{"uid-0.png"}) << "nothing written to the library";
}

TEST_F(KRHGalleryServiceTest, AStalledGalleryIsLeftWithinASecondOfTheAbort) {
    FakeGallery stalled("stall");
    defaults()->setObject(S(stalled.address("/")), "PublishGalleryAddress"_ns);
    auto p = makeRef<KRHGalleryService>();  // the real bounds: 10 s and 30 s
    p->setDirectoryName("Trip One"_ns);
    ASSERT_TRUE(p->initSession());
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        p->abortOperation();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(p->readDistantAlbumIntoDB(makeRef<KRHArchivedPhotoDB>(), nullptr));
    aborter.join();
    EXPECT_LT(secondsSince(start), 1.5);
    EXPECT_EQ(codeOf(p->error()), -999);
}

TEST_F(KRHGalleryServiceTest, UtilitiesComeFromTheDefaultsAndTheKeychain) {
    auto u = KRHGalleryUtilities::sharedUtilities();
    EXPECT_EQ(str(u->galleryHostName()), "127.0.0.1");
    EXPECT_EQ(str(u->downloadURLForAlbumNamed("Trip One"_ns)->absoluteString()), gallery.address("/u/Trip%20One/"));
    EXPECT_EQ(str(u->lumiflowURLForAlbumNamed("Trip One"_ns, "u"_ns)->absoluteString()),
              gallery.address("/u/Trip%20One/feed.xml"));
    EXPECT_EQ(str(u->galleryUploadHostWithUsername()->absoluteString()), gallery.address("/u/"));
    EXPECT_EQ(str(u->lumiflowPath()), "/u/");
    EXPECT_EQ(u->scrubSpriteFrameCount(), 10);
    Ref<NSString> login, password;
    u->getNimboLogin(&login, &password);
    EXPECT_EQ(str(login), "u");
    EXPECT_EQ(str(password), "secret");
    Ref<NSError> why;
    EXPECT_TRUE(u->canTalkToNimbo(&why));
    EXPECT_FALSE(u->downloadURLForAlbumNamed("../etc"_ns)) << "a directory name is one plain name";

    struct Case {
        const char *address, *account;
        bool usable;
    } cases[] = {
        {"file:///etc/", "u", false}, {"http:///nohost/", "u", false}, {"http://x:pw@h.test/", "u", false},
        {nullptr, "u", false},        {"https://h.test/dav", "a/b", false}, {"https://h.test/dav", "..", false},
    };
    for (const Case &c : cases) {
        defaults()->setObject(c.address ? id(S(c.address)) : nullptr, "PublishGalleryAddress"_ns);
        defaults()->setObject(S(c.account), "PublishGalleryAccount"_ns);
        EXPECT_EQ(u->canTalkToNimbo(&why), c.usable) << (c.address ? c.address : "<nil>") << " " << c.account;
        EXPECT_TRUE(why);
        EXPECT_FALSE(makeRef<KRHGalleryService>()->initSession()) << (c.address ? c.address : "<nil>");
    }
    defaults()->setObject("https://h.test/dav"_ns, "PublishGalleryAddress"_ns);
    defaults()->setObject("u"_ns, "PublishGalleryAccount"_ns);
    EXPECT_EQ(str(u->downloadURLForAlbumNamed("A"_ns)->absoluteString()), "https://h.test/dav/u/A/");
    EXPECT_FALSE(u->canTalkToNimbo(&why)) << "no password for that gallery";
}

TEST_F(KRHGalleryServiceTest, CredentialsAreCheckedOnTheAccountsFolder) {
    auto p = plugin(nullptr);
    EXPECT_TRUE(p->validateCredentials()) << "an account without albums has no folder yet";
    EXPECT_EQ(str(p->displayName()), "u");
    auto wrong = makeRef<KRHGalleryService>(KRHServiceRequestBounds{2, 2});
    wrong->setUsernameSetPassword("u"_ns, "guess"_ns);
    EXPECT_FALSE(wrong->validateCredentials());
    EXPECT_EQ(codeOf(wrong->error()), -1013);
    EXPECT_EQ(gallery.log(), "PROPFIND /u/ 404\nPROPFIND /u/ 401\n");
}

TEST(KRHGalleryServiceClassTest, TheClassIsTheGallerysPlugin) {
    KRHPublishServiceClass *side = KRHPublishServiceClassOf(KRHGalleryServiceClass());
    ASSERT_TRUE(side);
    EXPECT_EQ(str(side->serviceKey()), "KRHPublishServiceCumulo");
    EXPECT_TRUE(KRHNimboUtils(side->nimboUtils()));
    EXPECT_TRUE(side->supportsDistantMetadataUpdates());
}

// The album's gallery settings as the library stores them (the keys the
// migration of old published albums writes), read and compared through the
// class side, as the published album asks.
TEST(KRHGalleryServiceClassTest, SettingsAreReadAndComparedByTheirKeys) {
    KRHPublishServiceClass *side = KRHPublishServiceClassOf(KRHGalleryServiceClass());
    ASSERT_TRUE(side);
    auto settings = NSMutableDictionary::dictionary();
    settings->setObject(NSNumber::numberWithInt(5), S("CumuloSettingPhotoSizeKey"));
    settings->setObject(NSNumber::numberWithInt(2), S("CumuloSettingShowCaptionsKey"));
    settings->setObject(NSNumber::numberWithBool(true), S("CumuloSettingAllowContributionsKey"));
    settings->setObject(S("anna"), S("CumuloSettingServiceUsernameKey"));
    settings->setObject(S("visitor"), S("CumuloSettingProtectionUsernameKey"));
    EXPECT_EQ(side->photoSizeSetting(settings), 5);
    EXPECT_EQ(side->showCaptionsSetting(settings), 2);
    EXPECT_TRUE(side->allowsContributions(settings));
    EXPECT_EQ(str(side->serviceUsername(settings)), "anna");
    EXPECT_EQ(str(side->protectionUsername(settings)), "visitor");
    // Nothing set: photo size 3, no captions, no contributions, no names.
    auto empty = NSMutableDictionary::dictionary();
    EXPECT_EQ(side->photoSizeSetting(empty), 3);
    EXPECT_EQ(side->showCaptionsSetting(empty), 0);
    EXPECT_FALSE(side->allowsContributions(empty));
    EXPECT_EQ(side->serviceUsername(empty), nullptr);
    EXPECT_EQ(side->protectionUsername(nullptr), nullptr);
    // The protection name is set, and an empty one removes it.
    side->setProtectionUsername(S("guest"), empty);
    EXPECT_EQ(str(empty->objectForKey(S("CumuloSettingProtectionUsernameKey"))), "guest");
    side->setProtectionUsername(S(""), empty);
    EXPECT_EQ(empty->objectForKey(S("CumuloSettingProtectionUsernameKey")), nullptr);
    // Each comparison sees its own keys only.
    struct Case {
        const char *key;
        id value;
        bool size, protection, info;
    } cases[] = {
        {"CumuloSettingPhotoSizeKey", NSNumber::numberWithInt(4), true, false, false},
        {"CumuloSettingPhotoSizeKey", NSNumber::numberWithInt(5), false, false, false},
        {"CumuloSettingProtectionUsernameKey", S("other"), false, true, false},
        {"CumuloSettingProtectionPasswordKey", S("pw"), false, true, false},
        {"CumuloSettingShowCaptionsKey", NSNumber::numberWithInt(0), false, false, true},
        {"CumuloSettingShowDownloadLinkKey", NSNumber::numberWithBool(true), false, false, true},
        {"CumuloSettingAllowMobileKey", NSNumber::numberWithBool(true), false, false, true},
        {"CumuloSettingShowSettingsKey", NSNumber::numberWithBool(false), false, false, true},
        {"CumuloSettingServiceUsernameKey", S("bert"), false, false, false},
    };
    for (const Case &c : cases) {
        auto changed = NSMutableDictionary::dictionaryWithDictionary(settings);
        changed->setObject(c.value, S(c.key));
        EXPECT_EQ(side->photoSizeSettingsDiffer(changed, settings), c.size) << c.key;
        EXPECT_EQ(side->protectionSettingsDiffer(changed, settings), c.protection) << c.key;
        EXPECT_EQ(side->infoSettingsDiffer(changed, settings), c.info) << c.key;
    }
    EXPECT_FALSE(side->infoSettingsDiffer(settings, NSMutableDictionary::dictionaryWithDictionary(settings)));
}

}  // namespace
