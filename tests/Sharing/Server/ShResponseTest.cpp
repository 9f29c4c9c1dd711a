// Answers as the dispatcher builds them: header text and body bytes, sessions,
// revisions, and the hand-over of events and delayed actions to the main thread.
#include "FakeSharing.h"
#include "Sharing/Server/ShHTTPLines.h"
#include "platform/Foundation/NSRunLoop.h"
#include "support/Gzip.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace fake;

uint32_t gNow = 5000000;
uint32_t FixedClock() { return gNow; }

struct Answer {
    uint16_t status = 0;
    std::string header;
    std::vector<uint8_t> body;
    uint32_t sessionId = 0;
};

class ResponseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShInstallAppHooks(&hooks);
        ShHTTPLines::setClock(FixedClock);
        adapter.setServer(&server);
    }
    void TearDown() override { ShHTTPLines::setClock(nullptr); }

    // The answer the server sends for a request target, built as respond() does.
    Answer ask(const std::string& target, const std::string& headers = "") {
        auto message = CFHTTPMessageCreateEmpty(nullptr, true);
        std::string head = "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
        CFHTTPMessageAppendBytes(message, reinterpret_cast<const uint8_t*>(head.data()), long(head.size()));
        ShParsedRequest request(&adapter);
        request.parse(message, "", 0, 0);
        Answer out;
        const uint16_t byStatus[] = {500, 0, 400, 500, 401, 403, 501};
        std::unique_ptr<ShHTTPResponse> response(
            request.status == kShParseOK ? server.dispatch(&request, &out.sessionId)
                                         : ShResponses::error(nullptr, byStatus[request.status]));
        EXPECT_TRUE(response);
        if (!response) return out;
        EXPECT_EQ(response->prepare(), 0);
        EXPECT_EQ(response->prepare(), 18000);  // once only
        uint32_t length = 0;
        out.header = response->headerBytes(&length);
        const uint8_t* body = response->bodyBytes(&length);
        out.body.assign(body, body + length);
        out.status = response->status;
        return out;
    }
    uint32_t login() {
        Answer answer = ask("/login");
        EXPECT_EQ(answer.status, 200);
        return answer.sessionId;
    }

    Library library;
    Hooks hooks;
    Adapter adapter{library};
    ShServer server{&adapter, 0, 10};
};

std::vector<uint8_t> Item(const char* code, std::vector<uint8_t> value) {
    std::vector<uint8_t> out(code, code + 4);
    uint32_t n = uint32_t(value.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(n >> shift));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ResponseTest, LogoutIsNoContent) {
    uint32_t session = login();
    Answer answer = ask("/logout?session-id=" + std::to_string(session));
    EXPECT_EQ(answer.header.substr(0, answer.header.find("\r\n")), "HTTP/1.1 204 No Content");
    EXPECT_NE(answer.header.find("\r\nContent-Length: 0\r\n"), std::string::npos);
    EXPECT_NE(answer.header.find("\r\nDPAP-Server: Kestro/9.0 (Mac OS X)\r\n"), std::string::npos);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(ask("/databases?session-id=" + std::to_string(session)).status, 403);
}

TEST_F(ResponseTest, LoginSessionOpensTheLibrary) {
    uint32_t session = login();
    Answer answer = ask("/login");
    EXPECT_EQ(answer.body, Item("mlog", Item("mstt", {0, 0, 0, 200}) +
                                            Item("mlid", {uint8_t(answer.sessionId >> 24), uint8_t(answer.sessionId >> 16),
                                                          uint8_t(answer.sessionId >> 8), uint8_t(answer.sessionId)})));
    EXPECT_EQ(ask("/databases/1/containers?session-id=" + std::to_string(session)).status, 200);
    EXPECT_EQ(ask("/databases/1/containers?session-id=999").status, 403);
    // An update names its session too, but is not refused for an unknown one.
    EXPECT_EQ(ask("/update?session-id=999&revision-number=1").status, 200);
}

// A listing that writes nothing of a total of five still carries its frame.
class FiveListing : public ShDatabaseItemsResponse {
public:
    using ShDatabaseItemsResponse::ShDatabaseItemsResponse;
    uint32_t build(ShParsedRequest*, uint32_t* outTotal) override {
        *outTotal = 5;
        return 0;
    }
};

TEST_F(ResponseTest, EmptyListingKeepsItsFrame) {
    uint32_t session = login();
    auto message = CFHTTPMessageCreateEmpty(nullptr, true);
    std::string head = "GET /databases/1/items?session-id=" + std::to_string(session) + "&delta=3 HTTP/1.1\r\n\r\n";
    CFHTTPMessageAppendBytes(message, reinterpret_cast<const uint8_t*>(head.data()), long(head.size()));
    ShParsedRequest request(&adapter);
    request.parse(message, "", 0, 0);
    std::unique_ptr<ShHTTPResponse> response(
        ShResponses::listing(new FiveListing(&adapter), &request, true, FourCC("adbs")));
    ASSERT_TRUE(response);
    EXPECT_EQ(adapter.locks, 0);  // lock and unlock balanced
    ASSERT_EQ(response->prepare(), 0);
    uint32_t length = 0;
    const uint8_t* body = response->bodyBytes(&length);
    EXPECT_EQ(std::vector<uint8_t>(body, body + length),
              Item("adbs", Item("mstt", {0, 0, 0, 200}) + Item("muty", {1}) + Item("mtco", {0, 0, 0, 5}) +
                               Item("mrco", {0, 0, 0, 0}) + Item("mlcl", {})));
}

TEST_F(ResponseTest, GzipForClientsThatAcceptIt) {
    library.photoCount = 200;
    uint32_t session = login();
    std::string target = "/databases/1/items?session-id=" + std::to_string(session);
    Answer plain = ask(target);
    Answer packed = ask(target, "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(plain.header.find("Content-Encoding"), std::string::npos);
    EXPECT_NE(packed.header.find("\r\nContent-Encoding: gzip\r\n"), std::string::npos);
    EXPECT_NE(packed.header.find("\r\nContent-Length: " + std::to_string(packed.body.size()) + "\r\n"), std::string::npos);
    void* inflated = nullptr;
    size_t length = 0;
    ASSERT_EQ(GzipInflate(packed.body.data(), packed.body.size(), &inflated, &length, kGzipAllocStandard), 0);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(inflated), static_cast<uint8_t*>(inflated) + length), plain.body);
    std::free(inflated);
    Answer refused = ask("/databases/1/items?session-id=1", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.header.find("Content-Encoding"), std::string::npos);
}

TEST_F(ResponseTest, RefusalsCarryFreshNonces) {
    library.password = "p@ss";
    Answer first = ask("/login");
    ++gNow;
    Answer second = ask("/login");
    EXPECT_EQ(first.status, 401);
    size_t at = first.header.find("\r\nWWW-Authenticate: Digest realm=\"daap\", nonce=\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(first.header, second.header);
    EXPECT_EQ(first.header.substr(first.header.size() - 4), "\r\n\r\n");
}

TEST_F(ResponseTest, OutdatedRevisionIsAnsweredAsAnUpdate) {
    uint32_t session = login();
    EXPECT_EQ(server.revision(), 2u);
    Answer answer = ask("/databases/1/containers/2/items?session-id=" + std::to_string(session) + "&revision-number=1");
    EXPECT_EQ(answer.body, Item("mupd", Item("mstt", {0, 0, 0, 200}) + Item("musr", {0, 0, 0, 2})));
}

TEST_F(ResponseTest, SessionTableAndExpiry) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(login());
    EXPECT_EQ(ask("/login").status, 503);
    gNow += kShSessionSeconds;
    for (int i = 1; i < 10; ++i) EXPECT_TRUE(server.touchSession(ids[size_t(i)]));
    gNow += 1;  // the first session's time is up, the others were touched
    EXPECT_EQ(ask("/login").status, 200);
    EXPECT_FALSE(server.touchSession(ids[0]));
    EXPECT_EQ(server.activeSessionCount(), 10u);
}

TEST_F(ResponseTest, SessionIdsArePositiveAndUnique) {
    ShServer big(&adapter, 0, 2000);
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        uint32_t id = 0;
        ASSERT_TRUE(big.createSession(&id));
        EXPECT_GT(id, 0u);
        EXPECT_LE(id, 0x7FFFFFFFu);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u);
    uint32_t id = 0;
    EXPECT_FALSE(big.createSession(&id));
}

TEST_F(ResponseTest, PartialAnswersAndUnknownStatuses) {
    ShItemDataResponse partial(&adapter);
    partial.hasRange = true;
    partial.rangeStart = 0;
    partial.rangeEnd = 9;
    partial.rangeTotal = 100;
    ASSERT_EQ(partial.beginContainer(FourCC("pfdt")), 0);
    ASSERT_EQ(partial.closeContainer(), 0);
    ASSERT_EQ(partial.prepare(), 0);
    uint32_t length = 0;
    std::string header = partial.headerBytes(&length);
    EXPECT_EQ(header.substr(0, header.find("\r\n")), "HTTP/1.1 206 Partial Content");
    EXPECT_NE(header.find("\r\nContent-Range: bytes 0-9/100\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nAccept-Ranges: bytes\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nContent-Length: 8\r\n"), std::string::npos);
    std::unique_ptr<ShHTTPResponse> teapot(ShResponses::error(nullptr, 418));
    EXPECT_EQ(teapot->prepare(), 18000);  // no reason text, no status line
}

// ---- main-thread hand-over -------------------------------------------------------------

TEST_F(ResponseTest, EventsArriveOnALaterTurnOfTheMainLoop) {
    uint32_t session = login();
    ShCocoaNotification::setUpSharingObserver(&adapter);
    ASSERT_EQ(ShServerEventRecord::post(new ShServerEventRecord(&server, kShEventLogOut, session)), 0);
    EXPECT_EQ(server.liveEventCount(), 1u);
    EXPECT_TRUE(server.touchSession(session));  // not yet delivered
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return server.liveEventCount() == 0; }, 5));
    EXPECT_FALSE(server.touchSession(session));
    ShCocoaNotification::removeSharingObserver();
    EXPECT_EQ(ShServerEventRecord::post(nullptr), -50);
}

std::vector<uint32_t> gCalls;

void Record(KRShDelayedActionQueue*, uint32_t a1, uint32_t, uint32_t) { gCalls.push_back(a1); }
void RecordAndPostMore(KRShDelayedActionQueue* queue, uint32_t a1, uint32_t, uint32_t) {
    gCalls.push_back(a1);
    KRShDelayedActions::postDelayedAction(queue, Record, a1 + 100, 0, 0);
}

TEST_F(ResponseTest, DelayedActionsRunInOrderAndNoneIsLost) {
    KRShDelayedActionQueue queue;
    gCalls.clear();
    ASSERT_TRUE(KRShDelayedActions::postDelayedAction(&queue, Record, 1, 0, 0));
    ASSERT_TRUE(KRShDelayedActions::postDelayedAction(&queue, RecordAndPostMore, 2, 0, 0));
    EXPECT_EQ(queue.scheduled.load(), 1u);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return gCalls.size() == 3 && queue.scheduled.load() == 0; }, 5));
    EXPECT_EQ(gCalls, (std::vector<uint32_t>{1, 2, 102}));
    EXPECT_EQ(KRShDelayedActions::postDelayedAction(&queue, nullptr, 0, 0, 0), nullptr);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return queue.scheduled.load() == 0; }, 5));
}

}  // namespace
