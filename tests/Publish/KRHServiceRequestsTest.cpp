#include "Publish/KRHServiceRequests.h"

#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSURL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fake gallery in one mode, on a free loopback port, for one test.
class FakeGallery {
public:
    explicit FakeGallery(const std::string &mode) {
        setenv("no_proxy", "127.0.0.1", 1);  // the gallery is never reached through a proxy
        const char *tmp = std::getenv("TMPDIR");
        EXPECT_TRUE(kr::fs::makeTemporaryDirectory(tmp ? tmp : "/tmp", "gallery", mRoot));
        mLog = mRoot + "/requests.log";
        kr::fs::createDirectory(mRoot + "/dav", false);
        int out[2];
        if (pipe(out) != 0) return;
        mPid = fork();
        if (mPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", KR_TEST_DATA_DIR "/fake_gallery.py", (mRoot + "/dav").c_str(), mLog.c_str(),
                   mode.c_str(), "u", "secret", (char *)nullptr);
            _exit(127);
        }
        close(out[1]);
        std::string line;
        const auto start = Clock::now();
        while (line.find('\n') == std::string::npos && secondsSince(start) < 10) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[64];
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, size_t(n));
        }
        close(out[0]);
        mPort = std::atoi(line.c_str());
    }
    ~FakeGallery() {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        kr::fs::removeItem(mRoot);
    }
    int port() const { return mPort; }
    std::string log() const {
        std::string text;
        kr::fs::readFile(mLog, text);
        return text;
    }
    CFHTTPMessageRef request(const char *method, const std::string &path, const std::string &body = "") const {
        auto url = NSURL::URLWithString("http://127.0.0.1:" + std::to_string(mPort) + path);
        auto message = CFHTTPMessageCreateRequest(nullptr, NSString::stringWithUTF8String(method), url, "HTTP/1.1"_ns);
        CFHTTPMessageSetHeaderFieldValue(message, "Authorization"_ns, "Basic dTpzZWNyZXQ="_ns);  // u:secret
        if (!body.empty()) CFHTTPMessageSetBody(message, NSData::dataWithBytes(body.data(), body.size()));
        return message;
    }

private:
    std::string mRoot, mLog;
    pid_t mPid = -1;
    int mPort = 0;
};

// A 1 x 1 grey PNG, written by hand with zlib.
const std::string kPNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41"
    "\x54\x78\x9c\x63\x68\x00\x00\x00\x82\x00\x81\x77\xcd\x72\xb6\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    67);

TEST(KRHServiceRequestsTest, PutThenGetThroughTheGallery) {
    FakeGallery gallery("ok");
    ASSERT_GT(gallery.port(), 0);
    KRHServiceRequests requests;
    CFHTTPMessageRef response;
    Ref<NSData> body;
    ASSERT_EQ(requests.perform(gallery.request("PUT", "/p.png", kPNG), &response, &body), 0);
    EXPECT_EQ(CFHTTPMessageGetResponseStatusCode(response), 201);
    ASSERT_EQ(requests.perform(gallery.request("GET", "/p.png"), &response, &body), 0);
    EXPECT_EQ(CFHTTPMessageGetResponseStatusCode(response), 200);
    EXPECT_EQ(std::string((const char *)body->bytes(), body->length()), kPNG);
    EXPECT_TRUE(KRHDownloadedImageSize(body, nullptr));
    EXPECT_EQ(gallery.log(), "PUT /p.png 201\nGET /p.png 200\n");
}

// What each faulty gallery answers: refusals and server errors arrive as
// such, a body cut short is an error, an error page sent as an image is no image.
TEST(KRHServiceRequestsTest, FaultyGalleriesNeverGiveAPhoto) {
    {
        FakeGallery gallery("ok");
        ASSERT_GT(gallery.port(), 0);
        KRHServiceRequests requests;
        CFHTTPMessageRef response;
        Ref<NSData> body;
        ASSERT_EQ(requests.perform(gallery.request("PUT", "/p.png", kPNG), &response, &body), 0);
    }
    for (const char *mode : {"401", "500"}) {
        FakeGallery gallery(mode);
        ASSERT_GT(gallery.port(), 0);
        KRHServiceRequests requests;
        CFHTTPMessageRef response;
        Ref<NSData> body;
        ASSERT_EQ(requests.perform(gallery.request("GET", "/p.png"), &response, &body), 0) << mode;
        EXPECT_EQ(CFHTTPMessageGetResponseStatusCode(response), std::atoi(mode));
        EXPECT_FALSE(KRHDownloadedImageSize(body, nullptr));
    }
    FakeGallery html("html");
    ASSERT_GT(html.port(), 0);
    KRHServiceRequests requests;
    CFHTTPMessageRef response;
    Ref<NSData> body;
    ASSERT_EQ(requests.perform(html.request("GET", "/p.png"), &response, &body), 0);
    EXPECT_EQ(CFHTTPMessageGetResponseStatusCode(response), 200);
    EXPECT_FALSE(KRHDownloadedImageSize(body, nullptr));
}

TEST(KRHServiceRequestsTest, ABodyCutShortIsAnError) {
    FakeGallery gallery("cut");
    ASSERT_GT(gallery.port(), 0);
    KRHServiceRequests requests;
    CFHTTPMessageRef response;
    Ref<NSData> body;
    // The gallery serves half of what it announces, then drops the connection.
    ASSERT_EQ(requests.perform(gallery.request("PUT", "/p.png", kPNG), &response, &body), 0);
    const auto start = Clock::now();
    EXPECT_EQ(requests.perform(gallery.request("GET", "/p.png"), &response, &body), -39);
    EXPECT_LT(secondsSince(start), 5.0);
}

TEST(KRHServiceRequestsTest, AStalledGalleryTimesOut) {
    FakeGallery gallery("stall");
    ASSERT_GT(gallery.port(), 0);
    KRHServiceRequests requests({10, 1});
    CFHTTPMessageRef response;
    Ref<NSData> body;
    const auto start = Clock::now();
    EXPECT_EQ(requests.perform(gallery.request("GET", "/p.png"), &response, &body), kHTTPTimeoutErr);
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_EQ(HTTPGetTimeouts().lowSpeedSeconds, HTTPTimeouts().lowSpeedSeconds);  // the thread's own bounds are gone
}

TEST(KRHServiceRequestsTest, AbortEndsAStalledRequestWithinASecond) {
    FakeGallery gallery("stall");
    ASSERT_GT(gallery.port(), 0);
    KRHServiceRequests requests;
    Clock::time_point aborted;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        aborted = Clock::now();
        requests.abortOperation();
    });
    CFHTTPMessageRef response;
    Ref<NSData> body;
    OSStatus status = requests.perform(gallery.request("GET", "/p.png"), &response, &body);
    canceller.join();
    EXPECT_EQ(status, KRHServiceRequestAbortedErr);
    EXPECT_LT(secondsSince(aborted), 1.0);
    EXPECT_EQ(requests.perform(gallery.request("GET", "/p.png"), &response, &body), KRHServiceRequestAbortedErr);
    requests.reset();
    EXPECT_FALSE(requests.isAborted());
}

}  // namespace
