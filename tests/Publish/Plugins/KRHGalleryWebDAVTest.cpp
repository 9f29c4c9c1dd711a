// The gallery's WebDAV requests against the loopback gallery: what each
// request does there (its request log and its folder), what each failing
// mode of the gallery answers, a stalled request ended by the bounds and by
// an abort, the account sent only to the gallery, and PROPFIND answers read
// into plain member names.
#include "Publish/Plugins/KRHGalleryWebDAV.h"
#include "tests/Publish/FakeGallery.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "<nil>"; }
Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }
Ref<NSData> bytes(const std::string &s) { return NSData::dataWithBytes(s.data(), s.size()); }

NSInteger codeOf(const Ref<NSError> &error) { return error ? error->code() : 0; }

struct Client {
    explicit Client(const FakeGallery &gallery, const char *password = "secret", KRHServiceRequestBounds b = {2, 2})
        : dav(b), fake(gallery) {
        dav.setGallery(NSURL::URLWithString(S(gallery.address("/"))));
        dav.setAccount("u"_ns, S(password));
        dav.setUserAgent("Tester/1.0"_ns);
    }
    Ref<NSURL> url(const std::string &path) const { return NSURL::URLWithString(S(fake.address(path))); }
    KRHGalleryWebDAV dav;
    const FakeGallery &fake;
};

std::vector<std::string> names(const Ref<NSArray> &list) {
    std::vector<std::string> out;
    if (list)
        for (const id &n : *list) out.push_back(str(kr_cast<NSString>(n)));
    return out;
}

TEST(KRHGalleryWebDAVTest, RequestsDoWhatTheyNameOnTheGallery) {
    FakeGallery gallery("ok");
    Client c(gallery);
    EXPECT_FALSE(c.dav.makeCollection(c.url("/u/")));
    EXPECT_FALSE(c.dav.makeCollection(c.url("/u/Trip%20One/")));
    EXPECT_FALSE(c.dav.put(c.url("/u/Trip%20One/a%26b.txt"), bytes("hello"), "text/plain"_ns));
    std::string stored;
    ASSERT_TRUE(kr::fs::readFile(gallery.root() + "/u/Trip One/a&b.txt", stored));
    EXPECT_EQ(stored, "hello");
    Ref<NSError> error;
    auto body = c.dav.get(c.url("/u/Trip%20One/a%26b.txt"), 100, &error);
    ASSERT_TRUE(body) << codeOf(error);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(body->bytes()), body->length()), "hello");
    EXPECT_FALSE(c.dav.get(c.url("/u/Trip%20One/a%26b.txt"), 4, &error)) << "longer than the limit";
    EXPECT_EQ(codeOf(error), -1103);
    EXPECT_EQ(names(c.dav.list(c.url("/u/"), &error)), std::vector<std::string>{"Trip One"});
    EXPECT_EQ(names(c.dav.list(c.url("/u/Trip%20One/"), &error)), std::vector<std::string>{"a&b.txt"});
    EXPECT_FALSE(c.dav.remove(c.url("/u/Trip%20One/")));
    EXPECT_FALSE(kr::fs::exists(gallery.root() + "/u/Trip One")) << "the collection went with its file";
    EXPECT_FALSE(c.dav.remove(c.url("/u/Trip%20One/"))) << "what is not there is removed";
    EXPECT_FALSE(c.dav.get(c.url("/u/none.jpg"), 100, &error));
    EXPECT_EQ(codeOf(error), -1100);
    EXPECT_EQ(gallery.log(), "MKCOL /u/ 201\nMKCOL /u/Trip%20One/ 201\nPUT /u/Trip%20One/a%26b.txt 201\n"
                             "GET /u/Trip%20One/a%26b.txt 200\nGET /u/Trip%20One/a%26b.txt 200\n"
                             "PROPFIND /u/ 207\nPROPFIND /u/Trip%20One/ 207\nDELETE /u/Trip%20One/ 204\n"
                             "DELETE /u/Trip%20One/ 404\nGET /u/none.jpg 404\n");
}

TEST(KRHGalleryWebDAVTest, EachFailingGalleryGivesItsError) {
    struct Case {
        const char *mode;
        NSInteger get, put, list;
    } cases[] = {
        {"401", -1013, -1013, -1013}, {"500", -1011, -1011, -1011}, {"cut", -1005, 0, 0},
        {"badnames", 0, 0, -1011},    {"stall", -1001, -1001, -1001},
    };
    for (const Case &k : cases) {
        FakeGallery gallery(k.mode);
        Client c(gallery);
        ASSERT_TRUE(kr::fs::writeFile(gallery.root() + "/f.jpg", kPNG.data(), kPNG.size()));
        Ref<NSError> error;
        auto start = Clock::now();
        // Each request ends within its bounds (2 s to connect, 2 s of stall) and some slack.
        auto inTime = [&](const char *what) {
            EXPECT_LT(secondsSince(start), 10.0) << k.mode << " " << what;
            start = Clock::now();
        };
        Ref<NSData> body = c.dav.get(c.url("/f.jpg"), 1000, &error);
        inTime("GET");
        EXPECT_EQ(codeOf(error), k.get) << k.mode;
        EXPECT_EQ(!body, k.get != 0) << k.mode;
        EXPECT_EQ(codeOf(c.dav.put(c.url("/g.jpg"), bytes("x"), "image/jpeg"_ns)), k.put) << k.mode;
        inTime("PUT");
        Ref<NSArray> listed = c.dav.list(c.url("/"), &error);
        inTime("PROPFIND");
        EXPECT_EQ(codeOf(error), k.list) << k.mode;
        EXPECT_EQ(!listed, k.list != 0) << k.mode;
    }
}

TEST(KRHGalleryWebDAVTest, AnAbortEndsAStalledRequestWithinASecond) {
    FakeGallery gallery("stall");
    Client c(gallery, "secret", KRHServiceRequestBounds{10, 30});
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.dav.abortOperation();
    });
    const auto start = Clock::now();
    Ref<NSError> error;
    EXPECT_FALSE(c.dav.get(c.url("/f.jpg"), 1000, &error));
    aborter.join();
    EXPECT_EQ(codeOf(error), -999);
    EXPECT_LT(secondsSince(start), 1.5);
    EXPECT_EQ(codeOf(c.dav.makeCollection(c.url("/u/"))), -999) << "later requests of the operation end at once";
    c.dav.reset();
}

TEST(KRHGalleryWebDAVTest, TheAccountGoesOnlyToTheGallery) {
    FakeGallery gallery("ok");
    Client c(gallery);
    c.dav.setGallery(NSURL::URLWithString("http://127.0.0.1:1/"_ns));  // another port
    EXPECT_EQ(codeOf(c.dav.makeCollection(c.url("/u/"))), -1013);
    Client wrong(gallery, "guess");
    EXPECT_EQ(codeOf(wrong.dav.makeCollection(wrong.url("/u/"))), -1013);
    EXPECT_FALSE(kr::fs::exists(gallery.root() + "/u"));
}

TEST(KRHGalleryWebDAVTest, ListingsGiveOnlyPlainMemberNames) {
    auto answer = [](const std::vector<std::string> &hrefs) {
        std::string xml = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
        for (const auto &h : hrefs) xml += "<D:response><D:href>" + h + "</D:href></D:response>";
        return bytes(xml + "</D:multistatus>");
    };
    struct Case {
        std::vector<std::string> hrefs;
        std::vector<std::string> names;  // {"<nil>"}: refused
    } cases[] = {
        {{"/dav/u/", "/dav/u/Trip%20One/", "/dav/u/b.jpg"}, {"Trip One", "b.jpg"}},
        {{"http://h.test/dav/u", "http://h.test/dav/u/x%26y/"}, {"x&y"}},
        {{"plain", "a%2Fb"}, {"<nil>"}},
        {{"/dav/u/..", "/dav/u/a"}, {"<nil>"}},
        {{"/dav/u/a/b"}, {"<nil>"}},
        {{"/elsewhere/a"}, {"<nil>"}},
        {{""}, {"<nil>"}},
        {{"/dav/u/a%00b"}, {"<nil>"}},
        {{}, {}},
    };
    for (const Case &k : cases) {
        auto listed = KRHGalleryWebDAV::memberNames(answer(k.hrefs), "/dav/u/"_ns);
        EXPECT_EQ(listed ? names(listed) : std::vector<std::string>{"<nil>"}, k.names)
            << (k.hrefs.empty() ? "" : k.hrefs[0]);
    }
    EXPECT_FALSE(KRHGalleryWebDAV::memberNames(bytes("<html>not xml"), "/dav/u/"_ns));
}

}  // namespace
