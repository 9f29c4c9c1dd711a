// The HTTP client against python3 loopback servers, and the authentication
// manager with a keychain in memory.
#include "LoopbackServer.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Network/HTTPAuthentication.h"
#include "platform/Network/HTTPClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }

struct HTTPClientTest : LoopbackHTTPTest {
    HTTPTimeouts saved = HTTPGetTimeouts();
    void TearDown() override {
        HTTPSetTimeouts(saved);
        LoopbackHTTPTest::TearDown();
    }
    std::unique_ptr<LoopbackServer> start(const char *mode, int connections = 4) {
        return LoopbackHTTPTest::start(mode, connections);
    }
    static CFHTTPMessageRef get(const std::string &url) {
        return CFHTTPMessageCreateRequest(nullptr, S("GET"), NSURL::URLWithString(S(url)), nullptr);
    }
};

struct Exchange {
    HTTPRequestClient client;
    CFHTTPMessageRef response;
    Ref<NSURL> finalURL;
    OSStatus err = 0;
    ~Exchange() { HTTPRequestDispose(&client); }
};

void Perform(Exchange &x, const CFHTTPMessageRef &request, uint32_t flags, HTTPIdleCallback *idle = nullptr) {
    x.err = HTTPRequestPerform(&x.client, request, &x.response, &x.finalURL, idle, flags);
}

long ResidentKB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(HTTPClientTest, BodyWithoutLengthIsCollectedAndCut) {
    auto server = start("nolength");
    Exchange x;
    Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/a"), kHTTPCollectBody);
    ASSERT_EQ(x.err, 0);
    EXPECT_EQ(x.response->statusCode, 200);
    auto body = CFHTTPMessageCopyBody(x.response);
    ASSERT_TRUE(body);
    ASSERT_EQ(body->length(), 100000u);
    for (NSUInteger i = 0; i < body->length(); i += 997) ASSERT_EQ(body->bytes()[i], i % 251) << i;
}

// The server sends 100000 bytes: a client's own bound holds them exactly, one
// byte less ends the exchange with -108, and the bound outlives the exchange.
TEST_F(HTTPClientTest, ACollectedBodyBeyondTheClientsBoundIsRefused) {
    struct Case {
        uint64_t maxBody;
        OSStatus err;
    } cases[] = {{100000, 0}, {99999, -108}, {1, -108}};
    for (const Case &c : cases) {
        auto server = start("nolength");
        Exchange x;
        x.client.maxBody = c.maxBody;
        Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/a"), kHTTPCollectBody);
        EXPECT_EQ(x.err, c.err) << c.maxBody;
        EXPECT_EQ(x.client.maxBody, c.maxBody);
        EXPECT_LE(x.client.bytesReceived, c.maxBody);
    }
}

TEST_F(HTTPClientTest, HugeLengthWithShortBodyIsEndOfDataAndBoundedMemory) {
    auto server = start("biglength");
    long before = ResidentKB();
    Exchange x;
    Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/"), kHTTPCollectBody);
    EXPECT_EQ(x.err, -39);
    EXPECT_LT(ResidentKB() - before, 64 * 1024);
}

TEST_F(HTTPClientTest, ChunkedBodyCutInsideAChunkFails) {
    auto server = start("chunkcut");
    Exchange x;
    Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/"), kHTTPCollectBody);
    EXPECT_EQ(x.err, -39);
    EXPECT_EQ(ReadLines(log).size(), 1u);  // the server had the request
}

TEST_F(HTTPClientTest, Flag8Returns401AsItIs) {
    std::atomic<int> asked{0};
    HTTPAuthInitialize(nullptr, [&](HTTPLoginRequest &) { ++asked; });
    auto server = start("realm");
    Exchange x;
    Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/p"), kHTTPCollectBody | kHTTPNoAuthRetry);
    EXPECT_EQ(x.err, 0);
    EXPECT_EQ(x.response->statusCode, 401);
    EXPECT_EQ(asked, 0);
}

TEST_F(HTTPClientTest, UserAndPasswordOfTheURLGoOutAsBasic) {
    auto server = start("echo");
    Exchange x;
    Perform(x, get("http://me:p%40ss@127.0.0.1:" + std::to_string(server->port()) + "/x"), kHTTPCollectBody);
    ASSERT_EQ(x.err, 0);
    auto lines = ReadLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "GET /x HTTP/1.1|Basic bWU6cEBzcw==");
}

TEST_F(HTTPClientTest, RedirectToAFileURLIsRefused) {
    auto server = start("redirectfile");
    Exchange x;
    Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/"),
            kHTTPCollectBody | kHTTPFollowRedirects);
    EXPECT_EQ(x.err, -50);  // the scheme of the redirection is refused, not the connection
    EXPECT_FALSE(x.response);
    EXPECT_EQ(ReadLines(log), std::vector<std::string>{"GET / HTTP/1.1|"});
}

// A new TCP socket bound to a free loopback port; its address.
int BoundLoopbackSocket(sockaddr_in *sin) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    *sin = sockaddr_in{};
    sin->sin_family = AF_INET;
    sin->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof *sin;
    if (bind(fd, reinterpret_cast<sockaddr *>(sin), sizeof *sin) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(sin), &length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A port where nothing listens: the system's "connection refused".
TEST_F(HTTPClientTest, RefusedConnectionIsTheSystemsError) {
    sockaddr_in sin;
    int fd = BoundLoopbackSocket(&sin);
    ASSERT_GE(fd, 0);
    close(fd);  // bound, never listening: the port refuses
    Exchange x;
    Perform(x, get("http://127.0.0.1:" + std::to_string(ntohs(sin.sin_port)) + "/"), kHTTPCollectBody | kHTTPNoProxy);
    EXPECT_EQ(x.err, -3260);  // ECONNREFUSED (61 on the old system) as a status
}

// Stalled peers: each bound, shortened, ends the exchange with the timeout
// error (ETIMEDOUT, 60 on the old system, as a status) within its time, and
// memory stays where it was.
struct StallCase {
    const char *mode;
    uint32_t flags;
    HTTPTimeouts bounds;
    double least, most;  // seconds the exchange takes
};

void PrintTo(const StallCase &c, std::ostream *out) {
    *out << c.mode << (c.flags & kHTTPCollectBody ? " collected" : " piecewise");
}

class HTTPStallTest : public HTTPClientTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(HTTPStallTest, EndsWithTheTimeoutInsideItsBound) {
    const StallCase &c = GetParam();
    HTTPSetTimeouts(c.bounds);
    auto server = start(c.mode);
    long before = ResidentKB();
    Exchange x;
    auto t0 = std::chrono::steady_clock::now();
    Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/"), c.flags);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(x.err, -3259);
    EXPECT_FALSE(x.response);
    EXPECT_GE(seconds, c.least);
    EXPECT_LE(seconds, c.most);
    EXPECT_LT(ResidentKB() - before, 16 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, HTTPStallTest,
    ::testing::Values(
        // Accepts and answers nothing: the stall bound (nothing for 1 s).
        StallCase{"silent", kHTTPCollectBody, {30, 1, 1, 30}, 0.9, 3.5},
        StallCase{"silent", 0, {30, 1, 1, 30}, 0.9, 3.5},
        // One byte a second, the head too: at the overall bound of 2 s.
        StallCase{"drip", kHTTPCollectBody, {30, 1, 30, 2}, 1.9, 4.5},
        StallCase{"drip", 0, {30, 1, 30, 2}, 1.9, 4.5},
        // One byte a second below a limit of 100 a second over 1 s.
        StallCase{"dripbody", kHTTPCollectBody, {30, 100, 1, 30}, 0.9, 4.5}),
    [](const ::testing::TestParamInfo<StallCase> &info) {
        return std::string(info.param.mode) + (info.param.flags ? "Collected" : "Piecewise");
    });

// A listener whose queue is full never completes the connection: the
// connect bound ends it.
TEST_F(HTTPClientTest, ConnectionNeverAcceptedEndsAtTheConnectBound) {
    HTTPSetTimeouts({1, 1, 30, 30});
    sockaddr_in sin;
    int listener = BoundLoopbackSocket(&sin);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 0), 0);
    int filler = socket(AF_INET, SOCK_STREAM, 0);  // takes the only place in the queue
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr *>(&sin), sizeof sin), 0);
    Exchange x;
    auto t0 = std::chrono::steady_clock::now();
    Perform(x, get("http://127.0.0.1:" + std::to_string(ntohs(sin.sin_port)) + "/"), kHTTPCollectBody | kHTTPNoProxy);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    close(filler);
    close(listener);
    EXPECT_EQ(x.err, -3259);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LE(seconds, 3.5);
}

OSStatus Cancel(HTTPIdleCallback *, uint32_t event, SupportWord, SupportWord, SupportWord, SupportWord) {
    return event == kHTTPIdleEvent ? -128 : 0;
}

TEST_F(HTTPClientTest, IdleCallbackCancels) {
    auto server = start("slow");
    HTTPIdleCallback idle{Cancel};
    Exchange x;
    auto t0 = std::chrono::steady_clock::now();
    Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/"), kHTTPCollectBody, &idle);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(x.err, -128);
    EXPECT_GE(seconds, 0.09);
    EXPECT_LT(seconds, 2.0);
}

TEST_F(HTTPClientTest, UnknownHost) {
    Exchange x;
    Perform(x, get("http://no-such-host.invalid/"), kHTTPCollectBody | kHTTPNoProxy);
    EXPECT_EQ(x.err, -3150);
}

TEST_F(HTTPClientTest, WithoutFlag1TheBodyIsReadPiecewise) {
    auto server = start("nolength");
    Exchange x;
    Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/"), 0);
    ASSERT_EQ(x.err, 0);
    std::string body;
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    OSStatus err = 0;
    while (err == 0 && std::chrono::steady_clock::now() < deadline) {
        uint32_t n = 0;
        err = HTTPRequestReadAvailable(&x.client, buffer, sizeof buffer, &n);
        body.append(buffer, n);
        if (!n && !err) usleep(1000);
    }
    EXPECT_EQ(err, -39);
    EXPECT_EQ(body.size(), 100000u);
}

// Authentication with worker threads and the main thread's login handler
// (also run under ThreadSanitizer).
struct HTTPAuthThreadTest : HTTPClientTest {};

// Two threads meet a 401 of one realm: the user is asked once and the
// second thread uses the stored answer.
TEST_F(HTTPAuthThreadTest, TwoThreadsOneLoginRequest) {
    auto keychain = std::make_shared<MemoryHTTPKeychain>();
    std::atomic<int> asked{0};
    HTTPAuthInitialize(keychain, [&](HTTPLoginRequest &r) {
        ++asked;
        EXPECT_EQ(r.realm, "photos");
        r.answerUser = "me";
        r.answerPassword = "right";
        r.accepted = true;
        r.remember = true;
    });
    auto server = start("realm", 10);
    std::string base = "http://127.0.0.1:" + std::to_string(server->port()) + "/album/";
    std::atomic<int> finished{0};
    OSStatus errs[2] = {1, 1};
    long codes[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            Exchange x;
            Perform(x, get(base + "p" + std::to_string(i)), kHTTPCollectBody);
            errs[i] = x.err;
            codes[i] = x.response ? x.response->statusCode : 0;
            ++finished;
        });
    bool done = NSRunLoop::runUntil([&] { return finished == 2; }, 20);
    for (auto &t : threads) t.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(asked, 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errs[i], 0);
        EXPECT_EQ(codes[i], 200);
    }
    auto items = keychain->internetPasswords();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].account, "me");
    EXPECT_EQ(items[0].securityDomain, "photos");
    EXPECT_EQ(items[0].protocol, "http");
    EXPECT_EQ(keychain->password(items[0]).value_or(""), "right");
}

// A keychain password the server refuses: the user is asked, the item stays.
TEST_F(HTTPAuthThreadTest, RefusedKeychainPasswordAsksAndKeepsTheItem) {
    auto server = start("realm", 10);
    auto keychain = std::make_shared<MemoryHTTPKeychain>();
    HTTPKeychainItem item;
    item.account = "me";
    item.server = "127.0.0.1";
    item.port = server->port();
    item.securityDomain = "photos";
    item.protocol = "http";
    item.comment = "default";
    keychain->store(item, "wrong");
    int writesBefore = keychain->writes;
    std::atomic<int> asked{0};
    HTTPAuthInitialize(keychain, [&](HTTPLoginRequest &r) {
        ++asked;
        EXPECT_EQ(r.existingUser, "me");
        r.answerUser = "me";
        r.answerPassword = "right";
        r.accepted = true;
    });
    std::atomic<bool> finished{false};
    Exchange x;
    std::thread worker([&] {
        Perform(x, get("http://127.0.0.1:" + std::to_string(server->port()) + "/album/p"), kHTTPCollectBody);
        finished = true;
    });
    bool done = NSRunLoop::runUntil([&] { return finished.load(); }, 20);
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(x.err, 0);
    EXPECT_EQ(x.response->statusCode, 200);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(keychain->internetPasswords().size(), 1u);
    EXPECT_EQ(keychain->password(keychain->internetPasswords()[0]).value_or(""), "wrong");
    EXPECT_EQ(keychain->writes, writesBefore);
    // The wrong password went out once, then the right one.
    auto lines = ReadLines(log);
    std::string wrong = "Basic bWU6d3Jvbmc=";
    int wrongCount = 0;
    for (auto &l : lines) wrongCount += l.ends_with(wrong) ? 1 : 0;
    EXPECT_EQ(wrongCount, 1);
}

TEST_F(HTTPClientTest, LoginOnTheMainThreadAnswersFalse) {
    std::atomic<int> asked{0};
    HTTPAuthInitialize(nullptr, [&](HTTPLoginRequest &) { ++asked; });
    auto response = CFHTTPMessageCreateResponse(nullptr, 401, S("Unauthorized"), nullptr);
    response->setHeader("WWW-Authenticate", "Basic realm=\"r\"");
    auto request = get("http://127.0.0.1:1/x");
    ASSERT_TRUE(HTTPAuthHandleChallenge(response, request->url));
    EXPECT_FALSE(HTTPAuthAskForCredentials(request, response));
    EXPECT_EQ(asked, 0);
}

TEST(HTTPProtectionSpace, SchemeMatters) {
    auto a = HTTPProtectionSpaceForServer("r", NSURL::URLWithString(S("http://h/x")));
    auto b = HTTPProtectionSpaceForServer("r", NSURL::URLWithString(S("https://h/x")));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->key(), b->key());
}

TEST(HTTPProtectionSpace, ProxyWithoutPortUses80) {
    setenv("https_proxy", "http://proxy.example", 1);
    auto space = HTTPProtectionSpaceForProxy(NSURL::URLWithString(S("https://h/x")));
    unsetenv("https_proxy");
    ASSERT_TRUE(space);
    EXPECT_EQ(space->port, 80);
    EXPECT_EQ(space->proxyScheme, "https");
}

TEST(HTTPMessageParsing, BoundedHeadAndFields) {
    auto m = CFHTTPMessageCreateEmpty(nullptr, false);
    std::string head = "HTTP/1.1 404 Not Found\r\ncontent-length: 5\r\nX-A:  b \r\n\r\nhello";
    ASSERT_TRUE(CFHTTPMessageAppendBytes(m, reinterpret_cast<const uint8_t *>(head.data()), long(head.size())));
    EXPECT_EQ(CFHTTPMessageGetResponseStatusCode(m), 404);
    EXPECT_EQ(CFHTTPMessageCopyHeaderFieldValue(m, S("Content-Length"))->UTF8String(), "5");
    EXPECT_EQ(CFHTTPMessageCopyHeaderFieldValue(m, S("x-a"))->UTF8String(), "b");
    EXPECT_EQ(CFHTTPMessageCopyBody(m)->length(), 5u);
    auto big = CFHTTPMessageCreateEmpty(nullptr, false);
    std::string line = "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a');
    EXPECT_FALSE(CFHTTPMessageAppendBytes(big, reinterpret_cast<const uint8_t *>(line.data()), long(line.size())));
}

}  // namespace

namespace {

// The machine identifier is bytes 8 to 13 of the MD5 of "Ethernet", the
// address three times and "Ethernet" again (checked with python3's hashlib).
TEST(EthernetAddress, MachineIdentifierFromTheAddress) {
    uint8_t address[6], machine[6];
    if (!GetPrimaryEthernetAddress(address, machine)) GTEST_SKIP() << "no Ethernet interface";
    char hex[13];
    for (int i = 0; i < 6; ++i) std::snprintf(hex + 2 * i, 3, "%02x", address[i]);
    std::string command = std::string("LC_ALL=C.UTF-8 python3 -c \"import hashlib;a=bytes.fromhex('") + hex +
                          "');print(hashlib.md5(b'Ethernet'+a*3+b'Ethernet').digest()[8:14].hex())\"";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    char line[64] = {};
    ASSERT_TRUE(fgets(line, sizeof line, p));
    pclose(p);
    char mine[13];
    for (int i = 0; i < 6; ++i) std::snprintf(mine + 2 * i, 3, "%02x", machine[i]);
    EXPECT_EQ(std::string(line, 12), std::string(mine, 12));
}

}  // namespace
