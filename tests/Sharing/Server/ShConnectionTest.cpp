// Connections over loopback with raw clients: keep-alive, limits, slow and
// vanishing clients, parked updates, streamed bodies that fail, descriptor
// shortage.
#include "RawClient.h"
#include "ShServerFixture.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <utility>
#include <vector>

namespace {

using fake::RawAnswer;
using fake::RawClient;
using fake::ServerFixture;

using fake::SessionOf;

class ConnectionTest : public ServerFixture {
protected:
    // Counts the server events that reach the main thread.
    void countEvents() {
        token = NSNotificationCenter::defaultCenter()->addObserverForName(kShServerEventNotification, nullptr,
                                                                          [this](NSNotification*) { ++events; });
    }
    void TearDown() override {
        ServerFixture::TearDown();
        if (token) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    }
    uint32_t login(RawClient& client) {
        RawAnswer answer = client.get("/login");
        EXPECT_EQ(answer.status, 200);
        return SessionOf(answer);
    }
    id token;
    int events = 0;
};

TEST_F(ConnectionTest, ConnectionHeaderDecidesKeepAlive) {
    startServer();
    struct Row {
        const char* header;
        bool closes;
    } rows[] = {{"", false}, {"Connection: keep-alive\r\n", false}, {"Connection: CLOSE\r\n", true},
                {"Connection: Keep-Alive, close\r\n", true}, {"Connection: Upgrade\r\n", false}};
    serveWhile([&] {
        for (const Row& row : rows) {
            RawClient client(server->port());
            EXPECT_EQ(client.get("/server-info", row.header).status, 200) << row.header;
            if (row.closes)
                EXPECT_TRUE(client.closedByServer()) << row.header;
            else
                EXPECT_EQ(client.get("/server-info").status, 200) << row.header;
        }
        RawClient old(server->port());
        old.send("GET /server-info HTTP/1.0\r\n\r\n");
        EXPECT_EQ(old.read().status, 200);
        EXPECT_TRUE(old.closedByServer());
    });
}

// A streamed answer whose body waits until it is let go (at most 20 s): its
// connection is busy answering meanwhile.
class HeldStream : public ShItemDataResponse {
public:
    HeldStream(ShAppAdapter* adapter, std::atomic<bool>& release, std::atomic<int>& held)
        : ShItemDataResponse(adapter), mRelease(release), mHeld(held) {
        streamed = true;
        beginContainer(FourCC("pfdt"));
        content()->addBytes(FourCC("pimf"), std::string(100, 'x').data(), 100);
        closeContainer();
    }
    int32_t nextChunk(ShConnection*) override {
        ++mHeld;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!mRelease && std::chrono::steady_clock::now() < deadline) usleep(10000);
        mBody.assign(10, 'y');
        mBytesReady = 10;
        return kShChunkLast;
    }

private:
    std::atomic<bool>& mRelease;
    std::atomic<int>& mHeld;
};

// Every slot busy answering: further clients get 503 at once; once the
// answers are out, the next client is served.
TEST_F(ConnectionTest, ClientsBeyondTheLimitGet503) {
    connectionLimit = 4;
    startServer();
    std::atomic<bool> release{false};
    std::atomic<int> held{0};
    adapter->itemData = [&](ShParsedRequest*) -> ShHTTPResponse* { return new HeldStream(adapter.get(), release, held); };
    serveWhile([&] {
        std::vector<std::unique_ptr<RawClient>> busy;
        for (int i = 0; i < 4; ++i) {
            busy.push_back(std::make_unique<RawClient>(server->port()));
            uint32_t session = login(*busy.back());
            busy.back()->send("GET /databases/1/items/3.jpeg?session-id=" + std::to_string(session) +
                              " HTTP/1.1\r\n\r\n");
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (held < 4 && std::chrono::steady_clock::now() < deadline) usleep(10000);
        ASSERT_EQ(held.load(), 4);
        std::vector<int> statuses;
        std::vector<std::unique_ptr<RawClient>> refused;
        for (int i = 0; i < 2; ++i) {
            refused.push_back(std::make_unique<RawClient>(server->port()));
            statuses.push_back(refused.back()->get("/server-info").status);
        }
        EXPECT_EQ(statuses, (std::vector<int>{503, 503}));
        EXPECT_TRUE(refused.back()->closedByServer());
        release = true;
        bool served = false;
        for (int attempt = 0; attempt < 100 && !served; ++attempt) {
            RawClient next(server->port());
            served = next.get("/server-info").status == 200;
            if (!served) usleep(20000);
        }
        EXPECT_TRUE(served);
    });
}

TEST_F(ConnectionTest, SlowHeadIsDroppedWhileOthersAreServed) {
    headSeconds = 2;
    startServer();
    serveWhile([&] {
        RawClient slow(server->port());
        auto start = std::chrono::steady_clock::now();
        std::atomic<bool> stop{false};
        std::thread trickle([&] {
            const std::string text = "GET /server-info HTTP/1.1\r\nX: yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy";
            for (size_t i = 0; i < text.size() && !stop; ++i) {
                if (!slow.send(text.substr(i, 1))) break;
                usleep(250000);
            }
        });
        RawClient quick(server->port());
        EXPECT_EQ(quick.get("/server-info").status, 200);
        RawAnswer refused = slow.read();  // the 400 that ends it
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stop = true;
        trickle.join();
        EXPECT_EQ(refused.status, 400);
        EXPECT_GE(seconds, 1.5);
        EXPECT_LT(seconds, 6.0);
    });
}

// A connection from source address `from` (a loopback address) that sends
// nothing; -1 when it cannot be made.
int IdleConnection(const char* from, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// True when the server has sent something on fd or closed it.
bool AnsweredOrClosed(int fd) {
    char c;
    ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

// A client is served at once when its answer comes within a second of its
// connection, and the connection within 2.5 s: under load the kernel may drop
// a first SYN while the listener's backlog is full of the idle ones, and the
// retry comes a second later. Locked out, it would wait its whole five-second
// timeout and fail.
constexpr double kServedAtOnceSeconds = 1.0;
constexpr double kConnectedAtOnceSeconds = 2.5;

// One client from 127.0.0.1: its status and the seconds from its connection
// to the answer (kServedAtOnceSeconds and more when connecting took longer
// than kConnectedAtOnceSeconds).
std::pair<int, double> TimedServerInfo(uint16_t port) {
    auto start = std::chrono::steady_clock::now();
    RawClient client(port, 5);
    auto connected = std::chrono::steady_clock::now();
    int status = client.get("/server-info").status;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - connected).count();
    if (std::chrono::duration<double>(connected - start).count() >= kConnectedAtOnceSeconds)
        seconds = std::max(seconds, kServedAtOnceSeconds);
    return {status, seconds};
}

TEST_F(ConnectionTest, IdleConnectionsOfOnePeerLockNoOtherClientOut) {
    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit room = saved;
    room.rlim_cur = std::max<rlim_t>(saved.rlim_cur, std::min<rlim_t>(saved.rlim_max, 2048));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &room), 0);
    ASSERT_GE(room.rlim_cur, 700u) << "not enough descriptors for the test";
    startServer();
    serveWhile([&] {
        std::vector<int> idle;
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < 100; ++i) {
                int fd = IdleConnection("127.0.0.2", server->port());
                ASSERT_GE(fd, 0) << "connection " << idle.size();
                idle.push_back(fd);
            }
            auto [status, seconds] = TimedServerInfo(server->port());
            EXPECT_EQ(status, 200) << "after " << idle.size() << " idle connections";
            EXPECT_LT(seconds, kServedAtOnceSeconds) << "after " << idle.size() << " idle connections";
        }
        // Once they have been idle for more than a second, the next one from
        // 127.0.0.2 leaves that address 16: itself and the 15 newest before it.
        usleep(1100000);
        idle.push_back(IdleConnection("127.0.0.2", server->port()));
        ASSERT_GE(idle.back(), 0);
        EXPECT_EQ(TimedServerInfo(server->port()).first, 200);  // the one before it was taken
        size_t closed = 0;
        for (int fd : idle) closed += AnsweredOrClosed(fd);
        EXPECT_EQ(closed, idle.size() - 16);
        for (size_t i = idle.size() - 16; i < idle.size(); ++i) EXPECT_FALSE(AnsweredOrClosed(idle[i])) << i;
        for (int fd : idle) close(fd);
        for (int i = 0; i < 20; ++i) {
            auto [status, seconds] = TimedServerInfo(server->port());
            EXPECT_EQ(status, 200) << "client " << i << " after the release";
            EXPECT_LT(seconds, kServedAtOnceSeconds) << "client " << i << " after the release";
        }
    });
    setrlimit(RLIMIT_NOFILE, &saved);
}

// With every slot waiting for a head, the connection waiting longest makes
// room for a new client; it is closed, the younger ones are kept.
TEST_F(ConnectionTest, FullServerClosesTheConnectionWaitingLongestForAHead) {
    connectionLimit = 4;
    startServer();
    serveWhile([&] {
        std::vector<int> idle;
        const char* peers[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
        for (const char* peer : peers) {
            idle.push_back(IdleConnection(peer, server->port()));
            ASSERT_GE(idle.back(), 0);
            usleep(50000);  // each in the server's reading state before the next
        }
        auto [status, seconds] = TimedServerInfo(server->port());
        EXPECT_EQ(status, 200);
        EXPECT_LT(seconds, kServedAtOnceSeconds);
        EXPECT_TRUE(AnsweredOrClosed(idle[0]));
        for (size_t i = 1; i < idle.size(); ++i) EXPECT_FALSE(AnsweredOrClosed(idle[i])) << i;
        for (int fd : idle) close(fd);
    });
}

// Connections kept alive between requests are idle too: a full server of
// them from one address makes room for another client, that address keeps
// its share of 16 once they have been idle for a second, and the client of a
// connection closed to make room stays logged in.
TEST_F(ConnectionTest, KeptAliveConnectionsOfOnePeerLockNoOtherClientOut) {
    startServer();
    uint32_t session = 0;
    std::vector<std::unique_ptr<RawClient>> kept;
    serveWhile([&] {
        for (uint32_t i = 0; i < kShDefaultConnectionLimit; ++i) {
            kept.push_back(std::make_unique<RawClient>(server->port(), 5, "127.0.0.2"));
            ASSERT_TRUE(kept.back()->connected) << i;
            if (i == 0)
                session = login(*kept.back());
            else
                ASSERT_EQ(kept.back()->get("/server-info").status, 200) << i;
        }
        auto [status, seconds] = TimedServerInfo(server->port());
        EXPECT_EQ(status, 200);
        EXPECT_LT(seconds, kServedAtOnceSeconds);
        EXPECT_TRUE(AnsweredOrClosed(kept[0]->fd));  // idle the longest
    });
    ASSERT_NE(session, 0u);
    NSRunLoop::runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(server->touchSession(session));
    serveWhile([&] {
        usleep(1100000);
        RawClient next(server->port(), 5, "127.0.0.2");
        EXPECT_EQ(next.get("/server-info").status, 200);
        size_t closed = 0;
        for (auto& client : kept) closed += AnsweredOrClosed(client->fd);
        EXPECT_EQ(closed, kept.size() - 15);
        for (size_t i = kept.size() - 15; i < kept.size(); ++i) EXPECT_FALSE(AnsweredOrClosed(kept[i]->fd)) << i;
        kept.clear();
        for (int i = 0; i < 20; ++i) {
            auto [status, seconds] = TimedServerInfo(server->port());
            EXPECT_EQ(status, 200) << "client " << i << " after the release";
            EXPECT_LT(seconds, kServedAtOnceSeconds) << "client " << i << " after the release";
        }
    });
}

TEST_F(ConnectionTest, ClientThatLeavesAtOnceChangesNothing) {
    startServer();
    countEvents();
    uint32_t session = 0;
    RawClient keeper(server->port());
    serveWhile([&] { session = login(keeper); });
    events = 0;
    serveWhile([&] {
        RawClient gone(server->port());
        gone.closeNow();
    });
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return server->liveEventCount() == 0; }, 5));
    NSRunLoop::runUntil([] { return false; }, 0.3);
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(server->touchSession(session));
}

TEST_F(ConnectionTest, KeptAliveClientThatGoesAwayIsLoggedOut) {
    startServer();
    uint32_t plain = 0, ours = 0;
    auto other = std::make_unique<RawClient>(server->port());
    auto own = std::make_unique<RawClient>(server->port());
    serveWhile([&] {
        plain = login(*other);
        ours = SessionOf(own->get("/login", "User-Agent: Kestro/4.2\r\n"));
    });
    other.reset();
    own.reset();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return !server->touchSession(plain); }, 5));
    NSRunLoop::runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(server->touchSession(ours));  // our own clients log out themselves
}

TEST_F(ConnectionTest, StopAnswersParkedUpdatesWithRevisionZero) {
    startServer();
    EXPECT_EQ(server->revision(), 5u);  // the highest database revision
    RawClient client(server->port());
    RawClient leaver(server->port());
    RawAnswer update;
    std::atomic<bool> sent{false}, answered{false};
    std::thread waiter([&] {
        uint32_t session = SessionOf(client.get("/login"));
        uint32_t gone = SessionOf(leaver.get("/login"));
        client.send("GET /update?session-id=" + std::to_string(session) + "&revision-number=5 HTTP/1.1\r\n\r\n");
        leaver.send("GET /update?session-id=" + std::to_string(gone) + "&revision-number=5 HTTP/1.1\r\n\r\n");
        sent = true;
        update = client.read();
        answered = true;
    });
    // Both updates wait on their sessions; one client then goes away.
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return sent && server->liveEventCount() == 2; }, 10));
    leaver.closeNow();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return server->activeSessionCount() == 1; }, 10));
    server->stop();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return answered.load(); }, 10));
    waiter.join();
    EXPECT_EQ(update.status, 200);
    const std::string expected("mupd\0\0\0\x18mstt\0\0\0\x04\0\0\0\xC8musr\0\0\0\x04\0\0\0\0", 32);
    EXPECT_EQ(update.body, expected);
}

// A body that fails after its head went out: the connection closes, nothing
// is appended to the body.
class BrokenStream : public ShItemDataResponse {
public:
    BrokenStream(ShAppAdapter* adapter, bool failAtOnce) : ShItemDataResponse(adapter), mFailAtOnce(failAtOnce) {
        streamed = true;
        beginContainer(FourCC("pfdt"));
        content()->addBytes(FourCC("pimf"), std::string(100, 'x').data(), 100);
        closeContainer();
    }
    int32_t nextChunk(ShConnection*) override {
        if (mFailAtOnce || mChunks++ > 0) return kShChunkError;
        mBody.assign(10, 'y');
        mBytesReady = 10;
        return kShChunkMore;
    }

private:
    bool mFailAtOnce;
    int mChunks = 0;
};

TEST_F(ConnectionTest, BodyFailureAfterTheHeadClosesTheConnection) {
    startServer();
    bool failAtOnce = false;
    adapter->itemData = [&](ShParsedRequest*) -> ShHTTPResponse* { return new BrokenStream(adapter.get(), failAtOnce); };
    serveWhile([&] {
        RawClient client(server->port());
        uint32_t session = login(client);
        client.send("GET /databases/1/items/3.jpeg?session-id=" + std::to_string(session) + " HTTP/1.1\r\n\r\n");
        std::string all = client.readToEnd();
        EXPECT_EQ(all.substr(0, 15), "HTTP/1.1 200 OK");
        EXPECT_EQ(all.substr(all.size() - 10), std::string(10, 'y'));
        EXPECT_EQ(all.find("HTTP/1.1 500"), std::string::npos);
    });
    failAtOnce = true;
    serveWhile([&] {
        RawClient client(server->port());
        uint32_t session = login(client);
        EXPECT_EQ(client.get("/databases/1/items/3.jpeg?session-id=" + std::to_string(session)).status, 500);
    });
}

int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dir && readdir(dir)) ++count;
    if (dir) closedir(dir);
    return count - 3;  // ".", ".." and the directory's own descriptor
}

TEST_F(ConnectionTest, AcceptGoesOnAfterRunningOutOfDescriptors) {
    startServer();
    // The server's threads and their run loops are made before descriptors run out.
    serveWhile([&] {
        RawClient warm(server->port());
        EXPECT_EQ(warm.get("/server-info").status, 200);
    });
    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    // Room for two more descriptors: both go to the clients, none is left
    // for the server's accept.
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(OpenDescriptors() + 2);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto first = std::make_unique<RawClient>(server->port());
    auto second = std::make_unique<RawClient>(server->port());
    EXPECT_TRUE(first->connected);
    NSRunLoop::runUntil([] { return false; }, 0.5);  // accept fails meanwhile
    second.reset();
    serveWhile([&] { EXPECT_EQ(first->get("/server-info").status, 200); });
    setrlimit(RLIMIT_NOFILE, &saved);
    serveWhile([&] {
        RawClient later(server->port());
        EXPECT_EQ(later.get("/server-info").status, 200);
    });
}

}  // namespace
