// The sharpening settings list fetched from a loopback https server of the
// test's own, whose self-signed certificate the client is told to trust: a
// list of up to 1 MiB is read, a longer one is refused, a server that keeps
// trickling is left at the total bound.
#include "tests/Print/GeneratorTestSupport.h"
#include "tests/fixtures/CommandOutput.h"
#include "tests/platform/Network/LoopbackServer.h"

#include "platform/Network/HTTPClient.h"
#include "Print/BookSharpeningAttributes.h"

#include <chrono>

using namespace generator_test;

namespace {

// A key and self-signed certificate for 127.0.0.1 in a scratch folder, the
// certificate trusted by the https client while the fixture lives.
struct SettingsServerTest : ::testing::Test {
    Scratch scratch;
    std::string cert = scratch / "cert.pem", key = scratch / "key.pem";

    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        unsetenv("https_proxy");
        unsetenv("HTTPS_PROXY");
        unsetenv("all_proxy");
        krtest::commandOutput("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                              " -addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                              "' 2>/dev/null");
        HTTPTrustAuthoritiesForTesting(cert.c_str());
    }
    void TearDown() override {
        HTTPTrustAuthoritiesForTesting(nullptr);
        BookSharpeningAttributes::setFetchBoundsForTesting(nullptr);
    }
    std::unique_ptr<LoopbackServer> serve(const char *mode, size_t size) {
        auto server = std::make_unique<LoopbackServer>(
            TestScript("settings_server.py"), std::vector<std::string>{cert, key, mode, std::to_string(size)});
        EXPECT_GT(server->port(), 0);
        return server;
    }
    static Ref<NSString> address(const LoopbackServer &server) {
        return NSString::stringWithUTF8String("https://127.0.0.1:" + std::to_string(server.port()) +
                                              "/sharpening.plist");
    }
};

TEST(BookSharpeningAttributes, TheProgramsBoundsAreTenSecondsToConnectThirtyInAllAndOneMebibyte) {
    EXPECT_EQ(BookSharpeningAttributes::kFetchBounds.connectSeconds, 10.0);
    EXPECT_EQ(BookSharpeningAttributes::kFetchBounds.totalSeconds, 30.0);
    EXPECT_EQ(BookSharpeningAttributes::kFetchBounds.maxBytes, 1048576u);
    const BookSharpeningAttributes::FetchBounds used = BookSharpeningAttributes::fetchBounds();
    EXPECT_EQ(used.connectSeconds, 10.0);
    EXPECT_EQ(used.totalSeconds, 30.0);
    EXPECT_EQ(used.maxBytes, 1048576u);
}

TEST_F(SettingsServerTest, AListOfUpToOneMebibyteIsReadALongerOneIsNot) {
    struct Case {
        const char *mode;
        size_t size;
        int version;  // 0: nothing read
    } cases[] = {
        {"sized", 400, 3},        {"sized", 1048576, 3},   {"sized", 1048577, 0},
        {"unsized", 1048576, 3},  {"unsized", 1048577, 0}, {"unsized", 8 << 20, 0},
    };
    for (const Case &c : cases) {
        auto server = serve(c.mode, c.size);
        Ref<BookSharpeningAttributes> settings = BookSharpeningAttributes::initWithURL(address(*server));
        EXPECT_EQ(settings->version(), c.version) << c.mode << " " << c.size;
        Ref<NSNumber> edge = settings->edgeScaleForProduct("HardcoverBook"_ns, true);
        if (c.version) {
            ASSERT_TRUE(edge) << c.mode << " " << c.size;
            EXPECT_EQ(edge->doubleValue(), 1.5);
        } else {
            EXPECT_FALSE(edge) << c.mode << " " << c.size;
        }
    }
}

TEST_F(SettingsServerTest, AServerWhoseCertificateIsNotTrustedGivesNoList) {
    HTTPTrustAuthoritiesForTesting(nullptr);
    auto server = serve("sized", 400);
    EXPECT_EQ(BookSharpeningAttributes::initWithURL(address(*server))->version(), 0);
}

// The server sends a length of 1000 bytes and then one byte every 0.2 s (5
// bytes a second, above the client's stall bound): only the total bound ends
// it, here shortened to 3 s.
TEST_F(SettingsServerTest, AListStillComingAtTheTotalBoundIsGivenUp) {
    BookSharpeningAttributes::FetchBounds bounds;
    bounds.totalSeconds = 3;
    BookSharpeningAttributes::setFetchBoundsForTesting(&bounds);
    auto server = serve("trickle", 1000);
    const auto start = std::chrono::steady_clock::now();
    Ref<BookSharpeningAttributes> settings = BookSharpeningAttributes::initWithURL(address(*server));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(settings->version(), 0);
    EXPECT_GE(seconds, 2.9);
    EXPECT_LT(seconds, 6.0);
}

}  // namespace
