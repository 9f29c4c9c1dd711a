#include "Publish/KRHServiceRequests.h"
#include "tests/Publish/FakeGallery.h"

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
