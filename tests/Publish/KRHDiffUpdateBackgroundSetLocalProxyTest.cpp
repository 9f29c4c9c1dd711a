#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace {

Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }

// A 3 x 2 RGB PNG, written by hand with zlib.
const std::vector<uint8_t> kPNG = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12, 0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0xc1, 0xc5, 0x05, 0x41, 0x0c, 0x70, 0x16, 0x00, 0x38, 0x18, 0x05, 0x29,
    0x06, 0x8a, 0xf6, 0x94, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

Ref<NSData> bytesOf(const std::vector<uint8_t> &bytes) { return NSData::dataWithBytes(bytes.data(), bytes.size()); }
Ref<NSData> bytesOf(const std::string &text) { return NSData::dataWithBytes(text.data(), text.size()); }

std::string readAll(const std::string &path) {
    std::string out;
    kr::fs::readFile(path, out);
    return out;
}

// The library behind the album: a folder per photo with its three files.
struct FakeLibrary : KRHArchivedPhotoDBAlbum, KRHAlbumContentsDelegate {
    std::string root;
    int made = 0;
    std::map<std::string, Ref<NSMutableDictionary>> photos;
    std::vector<std::string> ensured;

    KRHAlbumContentsDelegate *albumContentsDelegate() override { return this; }
    Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &uid) override {
        auto it = uid ? photos.find(uid->UTF8String()) : photos.end();
        return it == photos.end() ? nullptr : it->second;
    }
    void updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &, const Ref<NSString> &) override {}
    NSSize sizeOfPhotoWithUID(const Ref<NSString> &) override { return NSSize{3, 2}; }
    Ref<NSString> createNewPhotoWithInitialProperties(const Ref<NSDictionary> &) override {
        std::string uid = "L" + std::to_string(++made);
        auto p = NSMutableDictionary::dictionary();
        p->setObject(S(root + "/" + uid + ".thumb.png"), "TBPhotoThumbnailLocalPath"_ns);
        p->setObject(S(root + "/" + uid + ".png"), "TBPhotoLocalPath"_ns);
        photos[uid] = p;
        return S(uid);
    }
    Ref<NSString> ensureOriginalForPhotoWithUID(const Ref<NSString> &uid) override {
        ensured.push_back(uid->UTF8String());
        return S(root + "/" + uid->UTF8String() + ".original.png");
    }
    Ref<NSString> libraryFolder() override { return S(root); }
};

struct FakeOperation : KRHDiffUpdateOperationProtocol {
    NSInteger mode = KRHDiffUpdateModePublish;
    Ref<NSError> mError;
    NSInteger operationMode() const override { return mode; }
    Ref<NSError> error() const override { return mError; }
    void sendProgressNotification() override {}
};

struct FakeService : NSObject, KRHPublishServiceLocalUpdates {
    int updates = 0;
    Ref<NSString> serviceKey() override { return S("KRHServiceOwnKey"); }
    void updateLocalPropertiesFromDistantPhoto(const id &) override { ++updates; }
};

class LocalProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tmp = std::getenv("TMPDIR");
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(tmp ? tmp : "/tmp", "localproxy", library.root));
        album->setPhotoAlbum(&library);
        proxy = makeRef<KRHDiffUpdateBackgroundSetLocalProxy>(album);
    }
    void TearDown() override { kr::fs::removeItem(library.root); }

    Ref<KRHPhotoObjectImpl> addPhoto(const char *publicationUID) {
        auto p = makeRef<KRHPhotoObjectImpl>();
        p->setPublicationUID(S(publicationUID));
        album->addPhoto(p);
        return p;
    }
    Ref<NSDictionary> answer(const char *publicationUID, const id &bytes, NSStringConstant key) {
        auto servicePhoto = makeRef<KRHPhotoObjectImpl>();
        servicePhoto->setPublicationUID(S(publicationUID));
        servicePhoto->setContentVersion(NSNumber::numberWithUnsignedLongLong(5));
        auto a = NSMutableDictionary::dictionary();
        a->setObject(servicePhoto, KRHUpdatePhotoObjectKey.str());
        if (bytes) a->setObject(bytes, key.str());
        return a;
    }
    std::string path(const Ref<KRHPhotoObjectImpl> &p, const char *key) {
        return kr_cast<NSString>(library.photos[p->UID()->UTF8String()]->objectForKey(S(key)))->UTF8String();
    }

    FakeLibrary library;
    Ref<KRHArchivedPhotoDB> album = makeRef<KRHArchivedPhotoDB>();
    Ref<KRHDiffUpdateBackgroundSetLocalProxy> proxy;
    FakeOperation operation;
};

TEST_F(LocalProxyTest, PreviewThatDecodesIsWrittenWithItsSize) {
    auto p = addPhoto("P1");
    p->setInformation(NSNumber::numberWithBool(true), "KRHPhotoObjectMustDownloadPreviewImage"_ns);
    ASSERT_TRUE(proxy->prepareForSyncOperation(&operation));
    proxy->savePreviewForObjectWithPublicationUID(S("P1"), answer("P1", bytesOf(kPNG), KRHUpdateThumbnailDataKey));
    EXPECT_EQ(readAll(path(p, "TBPhotoThumbnailLocalPath")), std::string(kPNG.begin(), kPNG.end()));
    EXPECT_EQ(kr_cast<NSNumber>(p->informationForKey("KRHPublishPhotoPreviewWidthKey"_ns))->integerValue(), 3);
    EXPECT_EQ(kr_cast<NSNumber>(p->informationForKey("KRHPublishPhotoPreviewHeightKey"_ns))->integerValue(), 2);
    EXPECT_FALSE(p->informationForKey("KRHPhotoObjectMustDownloadPreviewImage"_ns));
    EXPECT_EQ(p->contentVersion()->unsignedLongLongValue(), 5u);
}

// Bodies that are no whole image never become the photo's file; the download
// marker is cleared all the same.
TEST_F(LocalProxyTest, BodiesThatDoNotDecodeAreNotWritten) {
    const std::string html = "<html><body>Service unavailable</body></html>";
    const std::string cut(kPNG.begin(), kPNG.begin() + 40);
    const std::vector<id> bodies = {bytesOf(html), bytesOf(cut), bytesOf(std::string()), S("not data")};
    for (size_t i = 0; i < bodies.size(); ++i) {
        std::string uid = "B" + std::to_string(i);
        auto p = addPhoto(uid.c_str());
        p->setInformation(NSNumber::numberWithBool(true), "KRHPhotoObjectMustDownloadFullImage"_ns);
        ASSERT_TRUE(proxy->prepareForSyncOperation(&operation));
        proxy->saveFullForObjectWithPublicationUID(S(uid), answer(uid.c_str(), bodies[i], KRHUpdateImageDataKey));
        EXPECT_FALSE(kr::fs::exists(path(p, "TBPhotoLocalPath"))) << i;
        EXPECT_FALSE(p->informationForKey("KRHPhotoObjectMustDownloadFullImage"_ns)) << i;
    }
    EXPECT_FALSE(KRHDownloadedImageSize(nullptr, nullptr));
    std::vector<uint8_t> huge(KRHMaximumImageDownloadLength + 1, 0);
    std::copy(kPNG.begin(), kPNG.end(), huge.begin());
    EXPECT_FALSE(KRHDownloadedImageSize(bytesOf(huge), nullptr));
    EXPECT_TRUE(KRHDownloadedImageSize(bytesOf(kPNG), nullptr));
}

TEST_F(LocalProxyTest, FullImageOverAnExistingFileGoesWhereTheAlbumSays) {
    auto p = addPhoto("P1");
    ASSERT_TRUE(kr::fs::writeFile(path(p, "TBPhotoLocalPath"), "old", 3));
    ASSERT_TRUE(proxy->prepareForSyncOperation(&operation));
    proxy->saveFullForObjectWithPublicationUID(S("P1"), answer("P1", bytesOf(kPNG), KRHUpdateImageDataKey));
    EXPECT_EQ(readAll(path(p, "TBPhotoLocalPath")), "old");
    ASSERT_EQ(library.ensured, std::vector<std::string>{p->UID()->UTF8String()});
    EXPECT_EQ(readAll(library.root + "/" + p->UID()->UTF8String() + ".original.png").size(), kPNG.size());
}

TEST_F(LocalProxyTest, DownloadsNeverLeaveTheLibraryFolder) {
    std::string outside;
    const char *tmp = std::getenv("TMPDIR");
    ASSERT_TRUE(kr::fs::makeTemporaryDirectory(tmp ? tmp : "/tmp", "outside", outside));
    ASSERT_TRUE(kr::fs::writeFile(outside + "/victim.png", "keep", 4));
    ASSERT_TRUE(kr::fs::createSymbolicLink(library.root + "/linked", outside));
    struct Case {
        const char *what;
        std::string path;           // where the album says the preview goes
        bool written;               // a file of the downloaded bytes there, not through a link
    } cases[] = {
        {"a link planted under the file's name", library.root + "/planted.png", true},
        {"a folder that is a link out", library.root + "/linked/p.png", false},
        {"a path outside", outside + "/stray.png", false},
        {"a path climbing out", library.root + "/../" + outside.substr(outside.rfind('/') + 1) + "/up.png", false},
    };
    ASSERT_TRUE(kr::fs::createSymbolicLink(library.root + "/planted.png", outside + "/victim.png"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        std::string uid = "X" + std::to_string(i);
        auto p = addPhoto(uid.c_str());
        library.photos[p->UID()->UTF8String()]->setObject(S(c.path), "TBPhotoThumbnailLocalPath"_ns);
        p->setInformation(NSNumber::numberWithBool(true), "KRHPhotoObjectMustDownloadPreviewImage"_ns);
        ASSERT_TRUE(proxy->prepareForSyncOperation(&operation));
        proxy->savePreviewForObjectWithPublicationUID(S(uid), answer(uid.c_str(), bytesOf(kPNG), KRHUpdateThumbnailDataKey));
        EXPECT_EQ(readAll(c.path) == std::string(kPNG.begin(), kPNG.end()), c.written);
        EXPECT_EQ(p->informationForKey("KRHPublishPhotoPreviewWidthKey"_ns) != nullptr, c.written);
    }
    EXPECT_EQ(readAll(outside + "/victim.png"), "keep");
    std::vector<std::string> left;
    kr::fs::listDirectory(outside, left);
    EXPECT_EQ(left, std::vector<std::string>{"victim.png"});
    kr::fs::removeItem(outside);
}

// A packaged library's "Data" is a link to "Data.noindex" beside it: a
// download below it goes into that folder; a "Data" linking anywhere else,
// and any link below it, is never written through.
TEST_F(LocalProxyTest, DownloadsGoThroughTheLibrarysOwnDataLinkOnly) {
    std::string outside;
    const char *tmp = std::getenv("TMPDIR");
    ASSERT_TRUE(kr::fs::makeTemporaryDirectory(tmp ? tmp : "/tmp", "outside", outside));
    const struct {
        const char *what;
        std::string link;      // the target of the library's "Data"
        std::string below;     // where the album says the preview goes, below "Data/"
        std::string lands;     // where the bytes land ("": nowhere)
    } cases[] = {
        {"the packaged library's link", "./Data.noindex", "2027/Quay/p.jpg", "/Data.noindex/2027/Quay/p.jpg"},
        {"the link without its dot", "Data.noindex", "p.jpg", "/Data.noindex/p.jpg"},
        {"a link below the data folder", "./Data.noindex", "out/p.jpg", ""},
        {"a link out of the library", outside, "p.jpg", ""},
        {"a link climbing out", "../" + outside.substr(outside.rfind('/') + 1), "p.jpg", ""},
    };
    ASSERT_TRUE(kr::fs::createDirectory(library.root + "/Data.noindex", false));
    ASSERT_TRUE(kr::fs::createSymbolicLink(library.root + "/Data.noindex/out", outside));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        kr::fs::removeItem(library.root + "/Data");
        ASSERT_TRUE(kr::fs::createSymbolicLink(library.root + "/Data", c.link));
        std::string uid = "D" + std::to_string(i);
        auto p = addPhoto(uid.c_str());
        library.photos[p->UID()->UTF8String()]->setObject(S(library.root + "/Data/" + c.below),
                                                          "TBPhotoThumbnailLocalPath"_ns);
        ASSERT_TRUE(proxy->prepareForSyncOperation(&operation));
        proxy->savePreviewForObjectWithPublicationUID(S(uid), answer(uid.c_str(), bytesOf(kPNG), KRHUpdateThumbnailDataKey));
        EXPECT_EQ(p->informationForKey("KRHPublishPhotoPreviewWidthKey"_ns) != nullptr, !c.lands.empty());
        if (!c.lands.empty()) EXPECT_EQ(readAll(library.root + c.lands), std::string(kPNG.begin(), kPNG.end()));
    }
    std::vector<std::string> left;
    kr::fs::listDirectory(outside, left);
    EXPECT_EQ(left, std::vector<std::string>{}) << "nothing written outside";
    kr::fs::removeItem(outside);
}

// A subscription's full image coming again (a later size under the same
// name) replaces the file in place, by a rename over it: a hard link to
// the old file keeps the old bytes.
TEST_F(LocalProxyTest, ALaterSizeOfASubscribedPhotoReplacesItsFileInPlace) {
    auto p = addPhoto("S1");
    operation.mode = KRHDiffUpdateModeSubscribe;
    const std::string file = path(p, "TBPhotoLocalPath");
    ASSERT_TRUE(kr::fs::writeFile(file, "small", 5));
    ASSERT_EQ(::link(file.c_str(), (library.root + "/kept").c_str()), 0);
    ASSERT_TRUE(proxy->prepareForSyncOperation(&operation));
    proxy->saveFullForObjectWithPublicationUID(S("S1"), answer("S1", bytesOf(kPNG), KRHUpdateImageDataKey));
    EXPECT_EQ(readAll(file), std::string(kPNG.begin(), kPNG.end()));
    EXPECT_EQ(readAll(library.root + "/kept"), "small");
    EXPECT_EQ(library.ensured, std::vector<std::string>{}) << "a subscription's file is its own";
}

TEST_F(LocalProxyTest, PreviewForAnUnknownPhotoAddsOneFirst) {
    ASSERT_TRUE(proxy->prepareForSyncOperation(&operation));
    proxy->savePreviewForObjectWithPublicationUID(S("NEW"), answer("NEW", bytesOf(kPNG), KRHUpdateThumbnailDataKey));
    ASSERT_EQ(album->photoCount(), 1u);
    auto p = kr_cast<KRHPhotoObjectImpl>(album->photoWithPublicationUID(S("NEW")));
    ASSERT_TRUE(p);
    EXPECT_EQ(readAll(path(p, "TBPhotoThumbnailLocalPath")).size(), kPNG.size());
    // A request without reference does nothing.
    proxy->savePreviewForObjectWithPublicationUID(S("OTHER"), nullptr);
    EXPECT_EQ(album->photoCount(), 1u);
}

TEST_F(LocalProxyTest, SubscriptionUpdatesNeverTakeSourceOrRoll) {
    auto service = makeRef<FakeService>();
    proxy->setService(service);
    for (NSInteger mode : {KRHDiffUpdateModePublish, KRHDiffUpdateModeSubscribe}) {
        std::string uid = "M" + std::to_string(mode);
        auto p = addPhoto(uid.c_str());
        operation.mode = mode;
        ASSERT_TRUE(proxy->prepareForSyncOperation(&operation));
        auto a = answer(uid.c_str(), nullptr, KRHUpdateImageDataKey);
        auto servicePhoto = kr_cast<KRHPhotoObjectImpl>(a->objectForKey(KRHUpdatePhotoObjectKey.str()));
        for (const char *key : {"KRHPublicationSourceUIDKey", "KRHPublishPhotoRollID", "KRHPublishPhotoTitleKey",
                                "KRHServiceOwnKey", "KRHPublishPhotoPeopleKey", "KRHPublishPhotoSomethingElse"})
            servicePhoto->setInformation(S(std::string("v-") + key), S(key), false);
        proxy->updateObjectForPublicationUID(S(uid), a);
        const bool subscribing = mode == KRHDiffUpdateModeSubscribe;
        EXPECT_EQ(bool(p->informationForKey("KRHPublicationSourceUIDKey"_ns)), !subscribing);
        EXPECT_EQ(bool(p->informationForKey("KRHPublishPhotoRollID"_ns)), !subscribing);
        EXPECT_EQ(bool(p->informationForKey("TBPhotoRollID"_ns)), !subscribing);
        for (const char *key : {"KRHPublishPhotoTitleKey", "KRHServiceOwnKey", "KRHPublishPhotoPeopleKey"})
            EXPECT_TRUE(p->informationForKey(S(key))) << key;
        EXPECT_FALSE(p->informationForKey("KRHPublishPhotoSomethingElse"_ns));
        EXPECT_EQ(p->contentVersion()->unsignedLongLongValue(), 5u);
    }
    EXPECT_EQ(service->updates, 2);
}

TEST_F(LocalProxyTest, ConclusionStoresTheErrorAndDropsSubscribedPhotosWithoutImage) {
    auto kept = addPhoto("K");
    auto gone = addPhoto("G");
    library.photos[gone->UID()->UTF8String()]->removeObjectForKey("TBPhotoLocalPath"_ns);
    operation.mode = KRHDiffUpdateModeSubscribe;
    operation.mError = NSError::errorWithDomain(S("NSURLErrorDomain"), -1001, nullptr);
    ASSERT_TRUE(proxy->prepareForSyncOperation(&operation));
    proxy->startUpdate();
    EXPECT_TRUE(proxy->concludeSyncOperation(&operation));
    EXPECT_EQ(album->photoCount(), 1u);
    EXPECT_TRUE(album->photoWithPublicationUID(S("K")));
    EXPECT_EQ(album->photoDBLocalProperties()->objectForKey("KRHPublicationErrorKey"_ns), id(operation.mError));
}

}  // namespace
