// The HTTP/TCP kit: the server driven by curl, python3's http.client and raw
// hostile clients; the client against python3 loopback servers.
#include "../platform/Network/LoopbackServer.h"
#include "Utils/KHttpKit.h"
#include "platform/Foundation/NSArray.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }

struct Seen {
    std::mutex mutex;
    int type = 0;
    std::string path;
    std::map<std::string, std::string> variables;
};

class Recorder : public KHttpDelegate {
public:
    explicit Recorder(Seen &seen) : mSeen(seen) {}
    bool handleRequest(const Ref<KHttpConnection> &c) override {
        std::lock_guard<std::mutex> guard(mSeen.mutex);
        mSeen.type = c->requestType();
        mSeen.path = c->requestPath() ? c->requestPath()->UTF8String() : "";
        auto vars = c->variables();
        auto keys = vars->allKeys();
        for (NSUInteger i = 0; i < keys->count(); ++i) {
            auto k = kr_cast<NSString>(keys->objectAtIndex(i));
            mSeen.variables[k->UTF8String()] = kr_cast<NSString>(vars->objectForKey(k))->UTF8String();
        }
        int code = mSeen.path == "/code999" ? 999 : 200;
        c->replyWithCode(code, nullptr, NSData::dataWithBytes("hi", 2));
        return true;
    }

private:
    Seen &mSeen;
};

struct ServerFixture : ::testing::Test {
    Seen seen;
    Ref<KNetworkServer> server;
    std::thread thread;
    void startServer(double headSeconds = 30) {
        server = KNetworkServer::initWithPort(0, 100);
        server->limits.headSeconds = headSeconds;
        server->setDelegate(std::make_shared<Recorder>(seen));
        thread = std::thread([this] { server->run(); });
        for (int i = 0; i < 500 && !server->listening(); ++i) usleep(10000);
        ASSERT_TRUE(server->listening());
    }
    void TearDown() override {
        if (server) server->terminate();
        if (thread.joinable()) thread.join();
    }
    std::string run(const std::string &command) {
        std::string out;
        FILE *p = popen(command.c_str(), "r");
        if (!p) return out;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
        return out;
    }
    std::string base() { return "http://127.0.0.1:" + std::to_string(server->port()); }
    int connectRaw() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(uint16_t(server->port()));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin), 0);
        return fd;
    }
    static std::string readAll(int fd) {
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, std::size_t(n));
        return out;
    }
    bool servesCurl() {
        return run("curl -s -m 10 '" + base() + "/ok'") == "hi";
    }
};

TEST_F(ServerFixture, CurlGetWithVariables) {
    startServer();
    EXPECT_EQ(run("curl -s -m 10 '" + base() + "/a/b?x=1&y=2'"), "hi");
    std::lock_guard<std::mutex> guard(seen.mutex);
    EXPECT_EQ(seen.type, 2);
    EXPECT_EQ(seen.path, "/a/b");
    EXPECT_EQ(seen.variables["x"], "1");
    EXPECT_EQ(seen.variables["y"], "2");
    EXPECT_EQ(seen.variables.size(), 2u);
}

TEST_F(ServerFixture, UnknownCodeViaHttpClient) {
    startServer();
    std::string script = "import http.client;c=http.client.HTTPConnection('127.0.0.1'," +
                         std::to_string(server->port()) +
                         ",timeout=10);c.request('GET','/code999');r=c.getresponse();print(r.status,r.reason)";
    EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 -c \"" + script + "\""), "999 Unknown response code\n");
}

TEST_F(ServerFixture, LongHeaderLineClosesOnlyItsConnection) {
    startServer();
    int fd = connectRaw();
    std::string request = "GET / HTTP/1.0\nX-Long: " + std::string(1600, 'a') + "\n\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    EXPECT_EQ(readAll(fd), "");  // closed without a reply
    close(fd);
    EXPECT_TRUE(servesCurl());
}

TEST_F(ServerFixture, SlowClientIsDroppedWhileAnotherIsServed) {
    startServer(1.0);
    int slow = connectRaw();
    auto t0 = std::chrono::steady_clock::now();
    std::atomic<bool> closed{false};
    std::thread trickle([&] {
        const char *text = "GET /slow HTTP/1.0\n";
        for (int i = 0; text[i] && !closed; ++i) {
            if (send(slow, text + i, 1, MSG_NOSIGNAL) <= 0) break;
            usleep(300000);
        }
    });
    EXPECT_TRUE(servesCurl());
    char c;
    EXPECT_EQ(recv(slow, &c, 1, 0), 0);  // dropped
    closed = true;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 5.0);
    trickle.join();
    close(slow);
}

TEST_F(ServerFixture, HugeBodyGets413) {
    startServer();
    int fd = connectRaw();
    std::string head = "POST /up HTTP/1.0\nContent-Length: 20971520\n\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::string chunk(65536, 'x');
    for (int i = 0; i < 8; ++i) send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    std::string reply = readAll(fd);
    EXPECT_EQ(reply.substr(0, reply.find('\n')), "HTTP/1.0 413 Request entity is too large for server to handle");
    close(fd);
    EXPECT_TRUE(servesCurl());
}

// No body can match a negative length: refused at once instead of holding
// the connection until the client leaves. Lengths of 0 and 2 are served.
TEST_F(ServerFixture, NegativeContentLengthGets400) {
    startServer();
    struct Case { const char *length; const char *status; } cases[] = {
        {"-5", "HTTP/1.0 400 Server did not understand request"},
        {"-9223372036854775808", "HTTP/1.0 400 Server did not understand request"},
        {"0", "HTTP/1.0 200 OK"},
        {"2", "HTTP/1.0 200 OK"},
    };
    for (auto &c : cases) {
        int fd = connectRaw();
        timeval tv{3, 0};  // a held connection fails here instead of in the fixture's 10 s
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string request = std::string("POST /n HTTP/1.0\nContent-Length: ") + c.length + "\n\n";
        if (std::string(c.length) == "2") request += "ab";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply = readAll(fd);
        EXPECT_EQ(reply.substr(0, reply.find('\n')), c.status) << c.length;
        close(fd);
    }
    EXPECT_TRUE(servesCurl());
}

TEST_F(ServerFixture, ListenerAboveDescriptor1500Serves) {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 1600) {
        limit.rlim_cur = std::min<rlim_t>(1600, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<int> fillers;
    int fd;
    while ((fd = open("/dev/null", O_RDONLY)) >= 0 && fd < 1500) fillers.push_back(fd);
    if (fd >= 0) fillers.push_back(fd);
    ASSERT_GE(fillers.back(), 1499);
    startServer();
    EXPECT_TRUE(servesCurl());
    for (int f : fillers) close(f);
}

struct ClientFixture : ::testing::Test {
    TempLog temp;
    std::string log = temp.path;
    void SetUp() override { ASSERT_FALSE(log.empty()); }
    static std::string hex(const std::string &s) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
        return out;
    }
};

TEST_F(ClientFixture, RepliesAsTheTableSays) {
    struct Case { const char *reply; int status; std::string body; std::size_t headers; } cases[] = {
        {"HTTP/1.0 200 OK\ncontent-length: 5\n\n0123456789", 200, "01234", 1},
        {"HTTP/1.0 404 Not Found\n\nmissing", 404, "missing", 0},
        {"hello\n", 0, "", 0},
    };
    for (auto &c : cases) {
        LoopbackServer server(TestScript("raw_reply.py"), {hex(c.reply), log});
        ASSERT_GT(server.port(), 0);
        auto request = KHttpRequest::initWithURL(NSURL::URLWithString(S("http://127.0.0.1:" +
                                                                        std::to_string(server.port()) + "/p")));
        ASSERT_TRUE(request);
        Ref<NSData> body;
        Ref<NSDictionary> headers;
        EXPECT_EQ(request->get(&body, &headers), c.status) << c.reply;
        EXPECT_EQ(body ? std::string(reinterpret_cast<const char *>(body->bytes()), body->length()) : "", c.body);
        EXPECT_EQ(headers->count(), c.headers);
    }
}

TEST_F(ClientFixture, HeadersAndVariablesAreEscaped) {
    LoopbackServer server(TestScript("raw_reply.py"), {hex("HTTP/1.0 200 OK\n\n"), log});
    ASSERT_GT(server.port(), 0);
    auto request = KHttpRequest::initWithURL(NSURL::URLWithString(S("http://127.0.0.1:" +
                                                                    std::to_string(server.port()) + "/q")));
    ASSERT_TRUE(request);
    request->setValue(S("a b\r\nInjected: 1"), S("x-my-HEADER"));
    request->setValueForVariable(S("1&admin=1"), S("n m"));
    Ref<NSData> body;
    Ref<NSDictionary> headers;
    request->get(&body, &headers);
    auto lines = ReadLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "GET /q?n%20m=1%26admin%3D1 HTTP/1.0");
    bool sawHeader = false, sawSoftware = false;
    for (auto &l : lines) {
        sawHeader = sawHeader || l == "X-My-Header: a%20b%0D%0AInjected:%201";
        sawSoftware = sawSoftware || l == "Client-Software: Qvr%20KHTTP%20Framework";
        EXPECT_NE(l, "Injected: 1");
    }
    EXPECT_TRUE(sawHeader);
    EXPECT_TRUE(sawSoftware);
}

// A named server announces itself through the installed publisher, with the
// port it bound; a refused announcement stops it. The program's own
// publisher refuses while the discovery daemon cannot be reached.
TEST(KHttpKitPublisher, NamedServerAnnouncesItsPortOrStops) {
    struct Announced {
        std::mutex mutex;
        std::string type, name;
        int port = 0;
    };
    auto announced = std::make_shared<Announced>();
    for (bool accept : {true, false}) {
        KNetworkServer::setServicePublisher([announced, accept](const Ref<NSString> &type, const Ref<NSString> &name,
                                                                int port) {
            std::lock_guard<std::mutex> guard(announced->mutex);
            announced->type = type->UTF8String();
            announced->name = name->UTF8String();
            announced->port = port;
            return accept;
        });
        auto server = KNetworkServer::initWithService("kestro-test"_ns, "My Photos"_ns, 0);
        std::thread thread([server] { server->run(); });
        if (accept) {  // serves until stopped
            for (int i = 0; i < 500 && !server->listening(); ++i) usleep(10000);
            EXPECT_TRUE(server->listening());
            server->terminate();
        }
        thread.join();  // refused: run() returns by itself
        std::lock_guard<std::mutex> guard(announced->mutex);
        EXPECT_EQ(announced->type, "_kestro-test._tcp.");
        EXPECT_EQ(announced->name, "My Photos");
        EXPECT_GT(announced->port, 0);
        EXPECT_EQ(announced->port, server->port());
    }
    KNetworkServer::setServicePublisher(nullptr);

    const char *saved = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::string keep = saved ? saved : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kestro-bus", 1);
    EXPECT_FALSE(KNetworkServer::discoveryPublisher()("_kestro-test._tcp."_ns, "My Photos"_ns, 8080));
    if (saved) setenv("DBUS_SYSTEM_BUS_ADDRESS", keep.c_str(), 1);
    else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST(KHttpKitText, CamelCaseAndPhrases) {
    EXPECT_EQ(camelCaseString(S("x-my-HEADER"))->UTF8String(), "X-My-Header");
    EXPECT_EQ(camelCaseString(S("CONTENT-LENGTH"))->UTF8String(), "Content-Length");
    EXPECT_EQ(KHttpConnection::responseForCode(999)->UTF8String(), "Unknown response code");
    EXPECT_EQ(KHttpConnection::responseForCode(413)->UTF8String(), "Request entity is too large for server to handle");
    EXPECT_FALSE(KHttpConnection::parseHeader(S("no colon"), true));
    EXPECT_FALSE(KHttpConnection::parseHeader(S("X:"), true));
}

}  // namespace
