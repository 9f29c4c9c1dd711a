// The feed plug-in against the loopback gallery: the feed read into the
// album (photos coming and going with the feed), photos fetched from the
// feed's addresses, the account sent only to the feed's own host, what a
// failing service or a foreign address gives, and a stalled service ended.
#include "Publish/Plugins/KRHFeedService.h"
#include "tests/Publish/FakeGallery.h"

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"
#include "Publish/KRHDiffUpdateProxy.h"
#include "Publish/KRHPhotoObjectImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "<nil>"; }


// An RSS 2.0 feed whose items each enclose one image: {guid, image address}.
std::string feed(const std::vector<std::pair<std::string, std::string>> &items) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Quay</title>";
    for (const auto &[guid, image] : items)
        text += "<item><title>" + guid + "</title><guid>" + guid + "</guid><enclosure url=\"" + image +
                "\" type=\"image/png\" length=\"67\"/></item>";
    return text + "</channel></rss>\n";
}

void write(const FakeGallery &gallery, const std::string &name, const std::string &bytes) {
    ASSERT_TRUE(kr::fs::writeFile(gallery.root() + "/" + name, bytes.data(), bytes.size()));
}

Ref<KRHFeedService> serviceFor(const std::string &address, const char *user = "u", const char *password = "secret") {
    auto service = makeRef<KRHFeedService>(KRHServiceRequestBounds{2, 2});
    service->setSubscribeURL(NSString::stringWithUTF8String(address));
    if (user) service->setUsernameSetPassword(NSString::stringWithUTF8String(user), NSString::stringWithUTF8String(password));
    EXPECT_TRUE(service->initSession());
    return service;
}

// The publication UIDs and image addresses the album holds, in order.
std::vector<std::string> photosOf(const Ref<KRHArchivedPhotoDB> &album) {
    std::vector<std::string> out;
    auto photos = album->allPhotos();
    for (const id &photo : *photos) {
        auto *record = KRHPhotoObject(photo);
        out.push_back(str(record->publicationUID()) + " " +
                      str(kr_cast<NSString>(record->informationForKey("KRHPublishPhotoURLKey"_ns))));
    }
    return out;
}

NSInteger codeOf(const Ref<NSError> &error) {
    EXPECT_TRUE(error);
    if (!error) return 0;
    EXPECT_EQ(str(error->domain()), "NSURLErrorDomain");
    return error->code();
}

TEST(KRHFeedServiceTest, OnlyWebAddressesWithAHostAreFetched) {
    struct Case {
        const char *address, *fetched;  // nil: refused
    } cases[] = {
        {"http://h.example/f.xml", "http://h.example/f.xml"},
        {"HTTPS://h.example:8443/f", "HTTPS://h.example:8443/f"},
        {"feed://h.example/f.xml", "http://h.example/f.xml"},
        {"wpp://h.example/f.xml", "http://h.example/f.xml"},
        {"file:///etc/passwd", nullptr},
        {"ftp://h.example/f.xml", nullptr},
        {"gopher://h.example/", nullptr},
        {"http:///no-host", nullptr},
        {"/local/feed.xml", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        Ref<NSURL> url = KRHFeedService::fetchableURL(NSString::stringWithUTF8String(c.address));
        EXPECT_EQ(url ? str(url->absoluteString()) : "<refused>", c.fetched ? c.fetched : "<refused>") << c.address;
    }
    EXPECT_FALSE(KRHFeedService::fetchableURL(nullptr));
}

TEST(KRHFeedServiceTest, StatusesAndFailuresBecomeURLErrors) {
    const struct {
        long status;
        NSInteger code;  // 0: no error
    } statuses[] = {{200, 0}, {204, 0}, {401, -1013}, {404, -1100}, {410, -1100}, {403, -1011}, {500, -1011}, {302, -1011}};
    for (const auto &c : statuses) {
        Ref<NSError> error = KRHFeedService::errorForStatus(c.status);
        EXPECT_EQ(error ? error->code() : 0, c.code) << c.status;
    }
    auto status = kr_cast<NSNumber>(KRHFeedService::errorForStatus(500)->userInfo()->objectForKey("KRH_HTTP_STATUS_CODE"_ns));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->intValue(), 500);
    const struct {
        OSStatus failure;
        NSInteger code;
    } failures[] = {{-128, -999}, {-3259, -1001}, {-3150, -1003}, {-108, -1103}, {-61, -1004}, {111, -1004}};
    for (const auto &c : failures) EXPECT_EQ(codeOf(KRHFeedService::errorForFailure(c.failure)), c.code) << c.failure;
    EXPECT_FALSE(KRHFeedService::errorForFailure(0));
}

// Two polls of one feed: the second read holds what the feed holds then
// (one photo gone, one new), in the feed's order.
TEST(KRHFeedServiceTest, EachReadHoldsThePhotosTheFeedHoldsThen) {
    FakeGallery gallery("ok");
    ASSERT_GT(gallery.port(), 0);
    const std::string a = gallery.address("/a.png"), b = gallery.address("/b.png"), c = gallery.address("/c.png");
    write(gallery, "feed.xml", feed({{"pa", a}, {"pb", b}}));
    auto service = serviceFor(gallery.address("/feed.xml"));
    auto first = makeRef<KRHArchivedPhotoDB>();
    ASSERT_TRUE(service->readDistantAlbumIntoDB(first, nullptr)) << str(service->error() ? service->error()->description() : nullptr);
    EXPECT_EQ(photosOf(first), (std::vector<std::string>{"pa " + a, "pb " + b}));

    write(gallery, "feed.xml", feed({{"pb", b}, {"pc", c}}));
    auto second = makeRef<KRHArchivedPhotoDB>();
    ASSERT_TRUE(service->readDistantAlbumIntoDB(second, nullptr));
    EXPECT_EQ(photosOf(second), (std::vector<std::string>{"pb " + b, "pc " + c}));
    EXPECT_EQ(gallery.log(), "GET /feed.xml 200\nGET /feed.xml 200\n");
    EXPECT_EQ(str(service->directoryName()), "feed.xml");
}

// The image and the preview come from the feed's addresses; the account
// goes with requests to the feed's host and port only, so an image on
// another host is asked for without it (and refused by that host).
TEST(KRHFeedServiceTest, PhotosComeFromTheFeedsAddressesAndTheAccountStaysOnItsHost) {
    FakeGallery gallery("ok"), other("ok");
    ASSERT_GT(gallery.port(), 0);
    ASSERT_GT(other.port(), 0);
    write(gallery, "a.png", kPNG);
    write(gallery, "a-small.png", kPNG.substr(0, 40));
    write(other, "x.png", kPNG);
    auto service = serviceFor(gallery.address("/feed.xml"));
    auto record = makeRef<KRHPhotoObjectImpl>();
    record->setInformation(NSString::stringWithUTF8String(gallery.address("/a.png")), "KRHPublishPhotoURLKey"_ns);
    record->setInformation(NSString::stringWithUTF8String(gallery.address("/a-small.png")),
                           "KRHPublishPhotoPreviewURLKey"_ns);
    Ref<NSData> full = service->getDistantPhoto(record, KRHPhotoSizeActualLarge);
    ASSERT_TRUE(full);
    EXPECT_EQ(std::string((const char *)full->bytes(), full->length()), kPNG);
    Ref<NSData> preview = service->getDistantPhoto(record, KRHPhotoSizeDownloadPreview);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->length(), 40u);
    EXPECT_EQ(gallery.log(), "GET /a.png 200\nGET /a-small.png 200\n");

    auto foreign = makeRef<KRHPhotoObjectImpl>();
    foreign->setInformation(NSString::stringWithUTF8String(other.address("/x.png")), "KRHPublishPhotoURLKey"_ns);
    EXPECT_FALSE(service->getDistantPhoto(foreign, KRHPhotoSizeDownloadPreview)) << "no preview address: the image's";
    EXPECT_EQ(codeOf(service->error()), -1013);
    EXPECT_EQ(other.log(), "GET /x.png 401\n");

    // A photo whose address is no web address is not fetched at all.
    auto local = makeRef<KRHPhotoObjectImpl>();
    local->setInformation("file:///etc/passwd"_ns, "KRHPublishPhotoURLKey"_ns);
    EXPECT_FALSE(service->getDistantPhoto(local, KRHPhotoSizeActualLarge));
    EXPECT_EQ(codeOf(service->error()), -1002);
    EXPECT_FALSE(service->getDistantPhoto(makeRef<KRHPhotoObjectImpl>(), KRHPhotoSizeActualLarge));
    EXPECT_EQ(codeOf(service->error()), -1000);
}

// What each failing service gives the subscription: the sign-in it asks
// for, a missing feed, a server error with its status, a page that is no
// feed, and nothing fetched for a foreign scheme.
TEST(KRHFeedServiceTest, AFailingFeedLeavesTheAlbumEmptyWithItsError) {
    struct Case {
        const char *mode, *password, *address;
        NSInteger code;
        const char *log;
    } cases[] = {
        {"ok", "wrong", "/feed.xml", -1013, "GET /feed.xml 401\n"},
        {"ok", "secret", "/gone.xml", -1100, "GET /gone.xml 404\n"},
        {"500", "secret", "/feed.xml", -1011, "GET /feed.xml 500\n"},
        {"html", "secret", "/feed.xml", -1016, "GET /feed.xml 200\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode + std::string(" ") + c.address);
        FakeGallery gallery(c.mode);
        ASSERT_GT(gallery.port(), 0);
        write(gallery, "feed.xml", feed({{"pa", gallery.address("/a.png")}}));
        auto service = serviceFor(gallery.address(c.address), "u", c.password);
        auto album = makeRef<KRHArchivedPhotoDB>();
        EXPECT_FALSE(service->readDistantAlbumIntoDB(album, nullptr));
        EXPECT_EQ(codeOf(service->error()), c.code);
        EXPECT_EQ(album->allPhotos()->count(), 0u);
        EXPECT_EQ(gallery.log(), c.log);
    }
    auto service = serviceFor("file:///etc/passwd");
    EXPECT_FALSE(service->readDistantAlbumIntoDB(makeRef<KRHArchivedPhotoDB>(), nullptr));
    EXPECT_EQ(codeOf(service->error()), -1002);
}

// A feed that never answers ends after the stall bound; an abort from
// another thread ends the fetch within a second.
TEST(KRHFeedServiceTest, AStalledFeedEndsAndAnAbortEndsItSooner) {
    FakeGallery gallery("stall");
    ASSERT_GT(gallery.port(), 0);
    auto service = serviceFor(gallery.address("/feed.xml"));
    auto start = Clock::now();
    EXPECT_FALSE(service->readDistantAlbumIntoDB(makeRef<KRHArchivedPhotoDB>(), nullptr));
    EXPECT_EQ(codeOf(service->error()), -1001);
    EXPECT_LT(secondsSince(start), 8.0);

    auto patient = makeRef<KRHFeedService>();  // the service's own bounds: 30 s without a byte
    patient->setSubscribeURL(NSString::stringWithUTF8String(gallery.address("/feed.xml")));
    ASSERT_TRUE(patient->initSession());
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        patient->abortOperation();
    });
    start = Clock::now();
    EXPECT_FALSE(patient->readDistantAlbumIntoDB(makeRef<KRHArchivedPhotoDB>(), nullptr));
    aborter.join();
    EXPECT_EQ(codeOf(patient->error()), -999);
    EXPECT_LT(secondsSince(start), 2.5);
    EXPECT_TRUE(patient->initSession()) << "a new operation fetches again";
    EXPECT_FALSE(patient->error());
}

// A subscription cannot publish: each publishing call fails with an error.
TEST(KRHFeedServiceTest, PublishingThroughAFeedFails) {
    auto service = serviceFor("http://h.example/f.xml");
    EXPECT_FALSE(service->deleteDistantAlbum(makeRef<KRHArchivedPhotoDB>()));
    EXPECT_EQ(codeOf(service->error()), -1002);
    service->setError(nullptr);
    EXPECT_FALSE(service->updateDistantImageFromLocalPhoto(makeRef<KRHPhotoObjectImpl>(), KRHPhotoSizeActualLarge, nullptr));
    EXPECT_TRUE(service->error());
    EXPECT_EQ(str(service->serviceKey()), "KRHRSSServiceKey");
    EXPECT_TRUE(KRHPublishServiceClassOf(KRHFeedServiceClass())) << "the class answers the plug-in protocol";
}

}  // namespace
