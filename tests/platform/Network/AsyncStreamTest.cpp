// Asynchronous streams: memory bounds, chunked bodies through socket and URL
// streams (delivered in two pieces), commands after "Kill", and the buffered
// stream on top.
#include "LoopbackServer.h"

#include "platform/Network/AsyncStream.h"
#include "platform/Network/HTTPAuthentication.h"

#include <gtest/gtest.h>

namespace {

struct AsyncStreamTest : LoopbackHTTPTest {
    std::unique_ptr<LoopbackServer> start(const char *mode) { return LoopbackHTTPTest::start(mode, 2); }
    // Everything until the end of data.
    static std::string ReadAll(AsyncStream *s, OSStatus *last) {
        std::string out;
        char buffer[64];
        for (int i = 0; i < 1000; ++i) {
            uint32_t count = sizeof buffer;
            *last = StreamRead(s, &count, buffer, kStreamReadSome);
            out.append(buffer, count);
            if (*last) break;
        }
        return out;
    }
};

TEST_F(AsyncStreamTest, MemoryBounds) {
    char data[16] = "hello";
    AsyncStream *s = nullptr;
    ASSERT_EQ(StreamOpenMemory(&s, data, sizeof data, 5), 0);
    char buffer[10];
    uint32_t count = 10;
    EXPECT_EQ(StreamRead(s, &count, buffer, 0), -39);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(StreamSetPosition(s, 2), 0);
    EXPECT_EQ(StreamSetPosition(s, 6), -50);
    uint64_t position = 0;
    EXPECT_EQ(StreamGetPosition(s, &position), 0);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(StreamClose(s), 0);
    EXPECT_EQ(StreamRead(nullptr, &count, buffer, 0), -50);
}

TEST_F(AsyncStreamTest, ChunkedBodyThroughASocketStream) {
    auto server = start("wikiraw");
    StreamOpenParams params;
    params.protocol = kStreamTCP;
    params.peer = "127.0.0.1:" + std::to_string(server->port());
    AsyncStream *s = nullptr;
    ASSERT_EQ(StreamOpen(&s, kStreamSocket, &params, kForkReadWrite, kStreamOpenChunked), 0);
    std::string request = "GET / HTTP/1.0\r\n\r\n";
    uint32_t count = uint32_t(request.size());
    ASSERT_EQ(StreamWrite(s, &count, request.data()), 0);
    OSStatus last = 0;
    EXPECT_EQ(ReadAll(s, &last), "Wikipedia");
    EXPECT_EQ(last, -39);
    EXPECT_EQ(StreamChunkState(s), 18u);
    EXPECT_EQ(StreamClose(s), 0);
}

TEST_F(AsyncStreamTest, ChunkedBodyThroughAURLStream) {
    auto server = start("wiki");
    StreamOpenParams params;
    params.peer = "127.0.0.1:" + std::to_string(server->port());  // "http://" is put in front
    AsyncStream *s = nullptr;
    ASSERT_EQ(StreamOpen(&s, kStreamURL, &params, kForkReadWrite, 0), 0);
    std::string request = "GET /w HTTP/1.1\r\nHost: example\r\n\r\n";
    uint32_t count = uint32_t(request.size());
    ASSERT_EQ(StreamWrite(s, &count, request.data()), 0);
    OSStatus last = 0;
    std::string all = ReadAll(s, &last);
    EXPECT_EQ(last, -39);
    ASSERT_NE(all.find("\r\n\r\n"), std::string::npos);
    EXPECT_EQ(all.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(all.substr(all.find("\r\n\r\n") + 4), "Wikipedia");
    EXPECT_EQ(StreamChunkState(s), 18u);
    char url[256];
    StreamCommand getURL{};
    getURL.code = FourCC("GURL");
    getURL.buffer = url;
    getURL.requested = sizeof url;
    EXPECT_EQ(StreamPerform(s, &getURL), 0);
    EXPECT_EQ(std::string(url), "http://127.0.0.1:" + std::to_string(server->port()) + "/w");
    EXPECT_EQ(StreamClose(s), 0);
}

TEST_F(AsyncStreamTest, CommandsAfterKillGetMinus27) {
    auto server = start("wikiraw");
    StreamOpenParams params;
    params.peer = "127.0.0.1:" + std::to_string(server->port());
    for (uint32_t kind : {kStreamMemory, kStreamSocket}) {
        AsyncStream *s = nullptr;
        if (kind == kStreamMemory) ASSERT_EQ(StreamOpenMemory(&s, nullptr, 0, 0), 0);
        else ASSERT_EQ(StreamOpen(&s, kind, &params, kForkReadWrite, 0), 0);
        StreamCommand kill{};
        kill.code = FourCC("Kill");
        EXPECT_EQ(StreamPerform(s, &kill), 0);
        uint64_t position;
        EXPECT_EQ(StreamGetPosition(s, &position), -27) << kind;
        EXPECT_EQ(StreamClose(s), 0);
    }
}

TEST_F(AsyncStreamTest, BufferedStreamOnTop) {
    AsyncStream *s = nullptr;
    ASSERT_EQ(StreamOpenMemory(&s, nullptr, 0, 0), 0);
    uint32_t count = 11;
    ASSERT_EQ(StreamWrite(s, &count, "hello world"), 0);
    ASSERT_EQ(StreamSetPosition(s, 0), 0);
    BufferedStream buffered;
    ASSERT_EQ(BufferedStreamOpen(&buffered, true, 4, AsyncStreamAsByteStream(s)), 0);
    char out[16] = {};
    uint32_t n = 11;
    EXPECT_EQ(BufferedStreamRead(&buffered, &n, out), 0);
    EXPECT_EQ(std::string(out, n), "hello world");
    BufferedStreamClose(&buffered);  // closes the stream under it
}

}  // namespace
