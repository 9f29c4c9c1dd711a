// Many clients at once while the main thread broadcasts 'done' and switches
// sharing off and on: every answer well-formed, no thread left behind.
#include "RawClient.h"
#include "ShServerFixture.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kSanitizerThreads = 1;
#else
constexpr int kSanitizerThreads = 0;
#endif
#else
constexpr int kSanitizerThreads = 0;
#endif

using fake::RawAnswer;
using fake::RawClient;

int ThreadCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dir && readdir(dir)) ++count;
    if (dir) closedir(dir);
    return count - 2;
}

bool WellFormed(const RawAnswer& answer) {
    static const int known[] = {200, 204, 400, 401, 403, 404, 500, 501, 503};
    bool statusKnown = std::find(std::begin(known), std::end(known), answer.status) != std::end(known);
    size_t at = answer.head.find("Content-Length: ");
    return statusKnown && at != std::string::npos &&
           std::strtoul(answer.head.c_str() + at + 16, nullptr, 10) == answer.body.size() &&
           answer.head.compare(0, 9, "HTTP/1.1 ") == 0;
}

struct Tally {
    std::atomic<int> answered{0}, malformed{0}, refused{0};
};

// One client's mixed requests; connections that fail while sharing is off are
// counted, not judged.
void ClientRun(std::atomic<uint16_t>& port, Tally& tally, unsigned seed, int requests) {
    std::mt19937 random(seed);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_ptr<RawClient> client;
    uint32_t session = 0;
    for (int i = 0; i < requests; ++i) {
        if (!client || !client->connected) {
            client = std::make_unique<RawClient>(port.load(), 10);
            // Sharing is off for a moment: try again; that is no request.
            if (!client->connected && std::chrono::steady_clock::now() < deadline) {
                ++tally.refused;
                client.reset();
                usleep(10000);
                --i;
                continue;
            }
            session = 0;
        }
        RawAnswer answer;
        bool closing = false;
        std::string sid = "session-id=" + std::to_string(session);
        switch (random() % 7) {
            case 0: answer = client->get("/login"); break;
            case 1: answer = client->get("/databases/1/items?" + sid + "&meta=dmap.itemid&index=0-3"); break;
            case 2: answer = client->get("/databases/1/containers?" + sid, "Accept-Encoding: gzip\r\n"); break;
            case 3: answer = client->get("/content-codes"); break;
            case 4: answer = client->get("/logout?" + sid); break;
            case 5:
                answer = client->get("/server-info", "Connection: close\r\n");
                closing = true;
                break;
            default:
                client->send("GET /databases/1/it");  // drop mid-head
                client.reset();
                continue;
        }
        if (answer.status == 0) {
            ++tally.refused;
            client.reset();
            continue;
        }
        ++tally.answered;
        if (!WellFormed(answer)) ++tally.malformed;
        if (uint32_t id = fake::SessionOf(answer)) session = id;
        if (closing || answer.status == 503 || answer.status == 400)
            client.reset();
        else if (random() % 5 == 0)
            client.reset();  // a client that goes away between requests
    }
}

class ShServerThreadTest : public fake::ServerFixture {};

TEST_F(ShServerThreadTest, ClientsWhileSharingSwitches) {
    int baseline = ThreadCount();
    startServer();
    std::atomic<uint16_t> port{server->port()};
    Tally tally;
    std::atomic<int> finished{0};
    const int kClients = 12, kRequests = 100;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            ClientRun(port, tally, unsigned(i + 1), kRequests);
            ++finished;
        });
    for (int round = 0; round < 2; ++round) {
        NSRunLoop::runUntil([&] { return tally.answered.load() > (round + 1) * kClients * kRequests / 3; }, 30);
        MessageSenderSend(&adapter->sender, kMsgDone, 0, 0, 0);
        uint16_t current = server->port();
        stopServer();  // sharing off: waits until every connection is idle
        startServer(current);
        ASSERT_EQ(server->port(), current);
        MessageSenderSend(&adapter->sender, kMsgDone, 0, 0, 0);
    }
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return finished.load() == kClients; }, 120));
    for (auto& thread : clients) thread.join();
    stopServer();
    EXPECT_EQ(tally.malformed.load(), 0);
    EXPECT_GT(tally.answered.load(), kClients * kRequests * 2 / 3);
    EXPECT_EQ(hooks.doneMessages, 4);
    // The pool's threads and the accept thread are gone once the server is.
    // (The thread sanitizer starts a thread of its own meanwhile: one more is allowed there.)
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return ThreadCount() <= baseline + kSanitizerThreads; }, 10))
        << ThreadCount() << " > " << baseline;
}

}  // namespace
