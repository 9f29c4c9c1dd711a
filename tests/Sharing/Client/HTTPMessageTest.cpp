// The client's HTTP messages over socket pairs and against python servers
// that misbehave: bounded heads and bodies, time-outs, closed peers.
#include "Sharing/Client/DMAPResponse.h"
#include "Sharing/Client/HTTPMessage.h"
#include "platform/Foundation/NSException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct SocketPair {
    int ours = -1, theirs = -1;
    SocketPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ours = fds[0];
        theirs = fds[1];
    }
    ~SocketPair() {
        if (ours >= 0) close(ours);
        closeTheirs();
    }
    void send(const std::string& bytes) { ASSERT_EQ(::send(theirs, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    void closeTheirs() {
        if (theirs >= 0) close(theirs);
        theirs = -1;
    }
    std::string leftOver() {
        char buffer[256];
        ssize_t got = recv(ours, buffer, sizeof buffer, MSG_DONTWAIT);
        return got > 0 ? std::string(buffer, size_t(got)) : std::string();
    }
};

struct ReadCase {
    const char* name;
    std::string bytes;
    bool closeAfter;
    bool readContent;
    bool ok;
    int32_t error;
    int32_t status;
    std::string body;
    std::string leftOver;
};

TEST(HTTPMessageTest, ReadingAnswers) {
    const ReadCase cases[] = {
        {"no length", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nNEXT", false, true, true, ErrorNone, 200, "", "NEXT"},
        {"lower-case length is not the length", "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nBODY", false, true, true,
         ErrorNone, 200, "", "BODY"},
        {"body then next answer", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nBODYNEXT", false, true, true,
         ErrorNone, 404, "BODY", "NEXT"},
        {"body left in the connection", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nBODY", false, false, true,
         ErrorNone, 200, "", "BODY"},
        {"closed at once", "", true, true, false, ErrorSocketEmpty, 0, "", ""},
        {"closed inside the head", "HTTP/1.1 200 OK\r\nConte", true, true, false, ErrorSocketPartialReadWrite, 0, "", ""},
        {"closed inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nBOD", true, true, false,
         ErrorSocketPartialReadWrite, 0, "", ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        if (!c.bytes.empty()) pair.send(c.bytes);
        if (c.closeAfter) pair.closeTheirs();
        HTTPResponse response;
        EXPECT_EQ(response.readFromSocket(pair.ours, 2, c.readContent), c.ok);
        EXPECT_EQ(response.error(), c.error) << HTTPMessage::stringForError(response.error());
        if (!c.ok) continue;
        EXPECT_EQ(response.status(), c.status);
        EXPECT_EQ(std::string(response.contentData().begin(), response.contentData().end()), c.body);
        EXPECT_EQ(pair.leftOver(), c.leftOver);
    }
}

TEST(HTTPMessageTest, BodyArrivesInChunksNeverPastItsLength) {
    SocketPair pair;
    std::string body(10000, 'b');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i % 26);
    std::thread writer([&] {
        pair.send("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n");
        for (size_t i = 0; i < body.size(); i += 700) pair.send(body.substr(i, 700));
        pair.send("TAIL");
    });
    HTTPResponse response;
    EXPECT_TRUE(response.readFromSocket(pair.ours, 5));
    writer.join();
    EXPECT_EQ(std::string(response.contentData().begin(), response.contentData().end()), body);
    EXPECT_EQ(pair.leftOver(), "TAIL");
    EXPECT_EQ(response.resultString(), "OK");
}

TEST(HTTPMessageTest, WrittenRequests) {
    SocketPair pair;
    HTTPRequest request(ClientURL::urlWithString("dpap://127.0.0.1:8770/login?a=1&b=2&a=3"));
    request.setHeaderValue("Kestro/4.0 (\xc3\xa9t\xc3\xa9)", "User-Agent");
    request.setHeaderValue("gone", "X-Removed");
    request.setHeaderValue("", "X-Removed");
    request.setHeaderValue(std::to_string(42), "Client-DPAP-Version");
    ASSERT_TRUE(request.writeToSocket(pair.ours));
    char buffer[512] = {};
    ssize_t got = recv(pair.theirs, buffer, sizeof buffer - 1, 0);
    EXPECT_EQ(std::string(buffer, size_t(got)),
              "GET dpap://127.0.0.1:8770/login?a=1&b=2&a=3 HTTP/1.1\r\nClient-DPAP-Version: 42\r\n"
              "Host: 127.0.0.1\r\nUser-Agent: Kestro/4.0 (\xc3\xa9t\xc3\xa9)\r\n\r\n");
    bool found = true;
    EXPECT_EQ(request.parsedArgumentWithName("a", &found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(request.parsedArgumentWithName("b", &found), "2");
    EXPECT_TRUE(found);
}

TEST(HTTPMessageTest, ProgrammingErrorsRaise) {
    HTTPRequest request;
    EXPECT_THROW(request.setURL(ClientURL::urlWithString("dpap://host/path")), NSExceptionError);
    EXPECT_THROW(HTTP::newSocketToURL(ClientURL::urlWithString("dpap://host/path")), NSExceptionError);
    EXPECT_STREQ(HTTPMessage::stringForError(5), "ErrorSocketEmpty");
    EXPECT_STREQ(HTTPMessage::stringForError(99), "Error");
}

// A python server in one mode: its port, and the process to wait for.
class Hostile {
public:
    explicit Hostile(const std::string& mode) {
        std::string command = "python3 " + std::string(KR_TEST_DATA_DIR "/hostile_server.py ") + mode;
        mPipe = popen(command.c_str(), "r");
        char line[32] = {};
        if (mPipe && fgets(line, sizeof line, mPipe)) mPort = std::atoi(line);
    }
    ~Hostile() {
        if (mPipe) pclose(mPipe);
    }
    std::string url(const std::string& path) const { return "dpap://127.0.0.1:" + std::to_string(mPort) + path; }
    int port() const { return mPort; }

private:
    FILE* mPipe = nullptr;
    int mPort = 0;
};

long MaxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Exchange {
    std::unique_ptr<HTTPResponse> response;
    int32_t error = ErrorNone;
    double seconds = 0;
};

Exchange Ask(const Hostile& server, int timeout) {
    Exchange out;
    auto start = std::chrono::steady_clock::now();
    ClientURL url = ClientURL::urlWithString(server.url("/server-info"));
    int fd = HTTP::newSocketToURL(url);
    EXPECT_GE(fd, 0);
    if (fd < 0) return out;
    HTTPRequest request(url);
    EXPECT_TRUE(request.writeToSocket(fd));
    auto response = std::make_unique<HTTPResponse>();
    if (response->readFromSocket(fd, timeout)) out.response = std::move(response);
    else out.error = response->error();
    HTTP::closeSocket(fd);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

TEST(HTTPMessageTest, HostileHeadsAndLengths) {
    {
        SCOPED_TRACE("a head at one byte a second, a 3 s time-out");
        Hostile server("slowhead");
        Exchange out = Ask(server, 3);
        EXPECT_FALSE(out.response);
        EXPECT_EQ(out.error, ErrorSocketPartialReadWrite);
        EXPECT_LT(out.seconds, 4.5);
        EXPECT_GE(out.seconds, 2.5);
    }
    {
        SCOPED_TRACE("a head longer than 64 KB");
        Hostile server("longhead");
        Exchange out = Ask(server, 5);
        EXPECT_FALSE(out.response);
        EXPECT_EQ(out.error, ErrorMessageTooLarge);
    }
    {
        SCOPED_TRACE("Content-Length 4000000000 with 10 bytes");
        long before = MaxResidentKiB();
        Hostile server("hugelength");
        Exchange out = Ask(server, 5);
        EXPECT_FALSE(out.response);
        EXPECT_EQ(out.error, ErrorMessageTooLarge);
        EXPECT_LT(out.seconds, 2.0);
        EXPECT_LT(MaxResidentKiB() - before, 32 * 1024);
    }
    {
        SCOPED_TRACE("reset inside the body");
        Hostile server("reset");
        Exchange out = Ask(server, 5);
        EXPECT_FALSE(out.response);
        EXPECT_EQ(out.error, ErrorSocketPartialReadWrite);
    }
}

TEST(HTTPMessageTest, HostileBodiesAreRefused) {
    using Body = std::vector<uint8_t>;
    const struct {
        const char* mode;
        std::function<void(const Body&)> check;
    } cases[] = {
        {"msrv_huge", [](const Body& body) { EXPECT_FALSE(DMAPResponse::parseServerInfo(body)); }},  // 0xFFFFFFF0
        {"nested_mlcl",  // 10,000 nested listings
         [](const Body& body) {
             auto answer = DMAPResponse::parseDatabases(body);
             ASSERT_TRUE(answer);
             EXPECT_TRUE(answer->list("dmap.databases").empty());
         }},
        {"mlit_past", [](const Body& body) { EXPECT_FALSE(DMAPResponse::parseDatabases(body)); }},
        {"good_info",
         [](const Body& body) {
             auto info = DMAPResponse::parseServerInfo(body);
             ASSERT_TRUE(info);
             EXPECT_EQ(info->number("dmap.protocolversion"), 0x10001u);
             EXPECT_EQ(info->text("dmap.itemname"), "Hostile");
             EXPECT_EQ(info->number("dmap.authenticationmethod"), 2u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Hostile server(c.mode);
        Exchange out = Ask(server, 5);
        ASSERT_TRUE(out.response);
        c.check(out.response->contentData());
    }
}

}  // namespace
