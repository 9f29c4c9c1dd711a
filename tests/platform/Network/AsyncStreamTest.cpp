// Asynchronous streams: memory bounds, chunked bodies through socket and URL
// streams (delivered in two pieces), commands after "Kill", and the buffered
// stream on top.
#include "LoopbackServer.h"

#include "platform/Network/AsyncStream.h"
#include "platform/Network/HTTPAuthentication.h"
#include "platform/Network/HTTPClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/resource.h>
#include <thread>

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

// A redirection to a file URL is refused when followed; with
// kStreamURLNoRedirect the 302 itself is what the stream reads. The server
// saw both requests.
TEST_F(AsyncStreamTest, URLStreamRedirectionFollowsItsOpenFlags) {
    auto server = start("redirectfile");
    StreamOpenParams params;
    params.peer = "http://127.0.0.1:" + std::to_string(server->port());
    std::string request = "GET /r HTTP/1.1\r\n\r\n";
    for (uint32_t flags : {0u, uint32_t(kStreamURLNoRedirect)}) {
        AsyncStream *s = nullptr;
        ASSERT_EQ(StreamOpen(&s, kStreamURL, &params, kForkReadWrite, flags), 0);
        uint32_t count = uint32_t(request.size());
        OSStatus written = StreamWrite(s, &count, request.data());
        if (!flags) {
            EXPECT_EQ(written, -50);  // the redirection's scheme is refused, not the connection
        } else {
            EXPECT_EQ(written, 0);
            OSStatus last = 0;
            EXPECT_EQ(ReadAll(s, &last).substr(0, 22), "HTTP/1.1 302 Found\r\nLo");
        }
        EXPECT_EQ(StreamClose(s), 0);
    }
    EXPECT_EQ(ReadLines(log), (std::vector<std::string>{"GET /r HTTP/1.1|", "GET /r HTTP/1.1|"}));
}

// URL streams over peers that stall.
struct StalledURLStreamTest : AsyncStreamTest {
    HTTPTimeouts saved = HTTPGetTimeouts();
    std::unique_ptr<LoopbackServer> server;
    AsyncStream *s = nullptr;
    std::string request = "GET /s HTTP/1.1\r\n\r\n";
    void TearDown() override {
        if (s) StreamClose(s);
        HTTPSetTimeouts(saved);
        AsyncStreamTest::TearDown();
    }
    void openStream(const char *mode, const HTTPTimeouts &bounds) {
        HTTPSetTimeouts(bounds);
        server = start(mode);
        StreamOpenParams params;
        params.peer = "http://127.0.0.1:" + std::to_string(server->port());
        ASSERT_EQ(StreamOpen(&s, kStreamURL, &params, kForkRead, 0), 0);
    }
    // The peer sends the head and ten body bytes, then nothing: reads those.
    void openAndReadWhatCame(const HTTPTimeouts &bounds) {
        ASSERT_NO_FATAL_FAILURE(openStream("stallbody", bounds));
        uint32_t count = uint32_t(request.size());
        ASSERT_EQ(StreamWrite(s, &count, request.data()), 0);
        std::string got;
        while (got.size() < 10 || got.substr(got.size() - 10) != std::string("\0\1\2\3\4\5\6\7\10\11", 10)) {
            char buffer[256];
            uint32_t n = sizeof buffer;
            ASSERT_EQ(StreamRead(s, &n, buffer, kStreamReadSome), 0) << got;
            got.append(buffer, n);
        }
    }
    // Closes the stream while `command` waits on the peer: it ends with -27
    // and the close takes far less than any bound.
    void closeWhileWaiting(const StreamCommand &command) {
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(StreamClose(s), 0);  // the worker has ended, the command with it
        s = nullptr;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(command.result, -27);
        EXPECT_LT(seconds, 2.0);
    }
};

long ContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The read ends with the timeout error at the stall bound, and the worker
// waited on the socket meanwhile instead of waking every millisecond.
TEST_F(StalledURLStreamTest, ReadEndsAtTheStallBoundWithoutPolling) {
    ASSERT_NO_FATAL_FAILURE(openAndReadWhatCame({30, 1, 1, 30}));
    long switches = ContextSwitches();
    auto t0 = std::chrono::steady_clock::now();
    char buffer[16];
    uint32_t n = sizeof buffer;
    EXPECT_EQ(StreamRead(s, &n, buffer, 0), -3259);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    switches = ContextSwitches() - switches;
    EXPECT_EQ(n, 0u);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LE(seconds, 3.5);
    EXPECT_LT(switches, 100) << "over " << seconds << " s";
}

// A close while a read waits for the stalled peer ends the read with -27 at
// once, long before the stall bound.
TEST_F(StalledURLStreamTest, CloseEndsAWaitingRead) {
    ASSERT_NO_FATAL_FAILURE(openAndReadWhatCame({30, 1, 30, 60}));
    StreamCommand read{};
    char buffer[16];
    uint32_t n = sizeof buffer;
    ASSERT_EQ(StreamReadAsync(s, &n, buffer, 0, &read), 0);
    // Mostly the worker waits in the read by now; a read still queued ends
    // with -27 as well, so the outcome does not hang on this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    closeWhileWaiting(read);
}

// A close while the request waits for a head that never comes ends the
// request with -27 at once.
TEST_F(StalledURLStreamTest, CloseEndsARequestWaitingForTheHead) {
    ASSERT_NO_FATAL_FAILURE(openStream("silent", {30, 1, 30, 60}));
    StreamCommand write{};
    uint32_t count = uint32_t(request.size());
    ASSERT_EQ(StreamWriteAsync(s, &count, request.data(), &write), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadLines(log).empty() && std::chrono::steady_clock::now() < deadline)  // the peer has the request
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ReadLines(log).size(), 1u);
    closeWhileWaiting(write);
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

// The buffered stream's memory stream is the memory kind: written through a
// small buffer, read back, and a position beyond the end refused.
TEST_F(AsyncStreamTest, BufferedMemoryStreamWritesThenReadsBack) {
    BufferedStream m{};
    ASSERT_EQ(BufferedStreamOpenMemory(&m, 8), 0);
    std::string text = "txtvers=1\x0a" "Machine Name=Library";
    uint32_t n = uint32_t(text.size());
    ASSERT_EQ(BufferedStreamWrite(&m, &n, text.data()), 0);
    ASSERT_EQ(BufferedStreamSetPosition(&m, 0), 0);
    std::string out(text.size(), '\0');
    n = uint32_t(out.size());
    ASSERT_EQ(BufferedStreamRead(&m, &n, out.data()), 0);
    EXPECT_EQ(out, text);
    EXPECT_EQ(BufferedStreamSetPosition(&m, 1000), supParamErr);
    EXPECT_EQ(BufferedStreamClose(&m), 0);
}

// The caller's block is the memory stream's first chunk: written in place.
TEST_F(AsyncStreamTest, MemoryStreamWritesIntoTheCallersBlock) {
    char block[8] = "abc";
    AsyncStream *s = nullptr;
    ASSERT_EQ(StreamOpenMemory(&s, block, sizeof block, 3), 0);
    ASSERT_EQ(StreamSetPosition(s, 3), 0);
    uint32_t count = 12;
    ASSERT_EQ(StreamWrite(s, &count, "defghijklmno"), 0);  // beyond the block: a chunk of the stream's own
    EXPECT_EQ(std::string(block, 8), "abcdefgh");
    ASSERT_EQ(StreamSetPosition(s, 0), 0);
    char out[32] = {};
    count = sizeof out;
    EXPECT_EQ(StreamRead(s, &count, out, 0), -39);
    EXPECT_EQ(std::string(out, count), "abcdefghijklmno");
    EXPECT_EQ(StreamClose(s), 0);
}

// Read-ahead on a file stream: "Fill" keeps three 8-byte buffers filled, so
// what the file says afterwards shows which bytes came from the buffers.
// Seeks inside the buffers keep them; a seek elsewhere drops them.
TEST_F(AsyncStreamTest, ReadAheadServesFromItsBuffers) {
    char folder[] = "/tmp/kr-ra-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string path = std::string(folder) + "/f.bin", digits;
    for (int i = 0; i < 100; ++i) digits += char('0' + i % 10);
    std::ofstream(path) << digits;
    StreamOpenParams params;
    ASSERT_EQ(FSRefMakePath(path.c_str(), &params.file), 0);
    AsyncStream *s = nullptr, *other = nullptr;
    ASSERT_EQ(StreamOpen(&s, kStreamFile, &params, kForkRead, 0), 0);
    ASSERT_EQ(StreamOpen(&other, kStreamFile, &params, kForkRead, 0), 0);
    std::vector<uint8_t> memory(48);
    ReadAheadSetup setup;
    setup.memory = memory.data();
    setup.count = 3;
    setup.capacity = 8;
    setup.stride = 16;
    auto perform = [](AsyncStream *stream, const char (&code)[5], void *buffer = nullptr, uint32_t count = 0) {
        StreamCommand c{};
        c.code = FourCC(code);
        c.buffer = buffer;
        c.requested = count;
        return StreamPerform(stream, &c);
    };
    auto read = [&](AsyncStream *stream, uint32_t count) {
        std::string out(count, '\0');
        EXPECT_EQ(StreamRead(stream, &count, out.data(), 0), 0);
        return out.substr(0, count);
    };
    ASSERT_EQ(perform(s, "ERdA", &setup), 0);
    EXPECT_EQ(perform(s, "ERdA", &setup), -50);      // already on
    EXPECT_EQ(perform(other, "ERdA", &setup), -50);  // the setup serves one stream
    ASSERT_EQ(perform(s, "Fill"), 0);
    std::ofstream(path) << std::string(100, 'X');   // from now on the fork says X
    EXPECT_EQ(read(s, 5), "01234");
    ASSERT_EQ(StreamSetPosition(s, 2), 0);  // back within the first buffer
    EXPECT_EQ(read(s, 3), "234");
    ASSERT_EQ(StreamSetPosition(s, 20), 0);  // ahead within the buffered bytes
    EXPECT_EQ(read(s, 4), "0123");
    EXPECT_EQ(read(s, 4), "XXXX");           // past them: the fork
    ASSERT_EQ(StreamSetPosition(s, 0), 0);   // elsewhere: dropped
    EXPECT_EQ(read(s, 3), "XXX");
    char pushed[] = "ab";
    ASSERT_EQ(perform(s, "Push", pushed, 2), 0);
    EXPECT_EQ(read(s, 4), "abXX");
    uint64_t position = 0;
    ASSERT_EQ(StreamGetPosition(s, &position), 0);
    EXPECT_EQ(position, 5u);
    EXPECT_EQ(perform(s, "DRdA"), 0);
    EXPECT_EQ(perform(other, "ERdA", &setup), 0);  // released
    EXPECT_EQ(read(s, 2), "XX");
    EXPECT_EQ(StreamClose(s), 0);
    EXPECT_EQ(StreamClose(other), 0);
    EXPECT_EQ(setup.owner, nullptr);  // the close released it too

    AsyncStream *memoryStream = nullptr, *url = nullptr;
    ASSERT_EQ(StreamOpenMemory(&memoryStream, nullptr, 0, 0), 0);
    EXPECT_EQ(perform(memoryStream, "ERdA", &setup), 0);  // nothing to read ahead
    params.peer = "http://127.0.0.1:9/";
    ASSERT_EQ(StreamOpen(&url, kStreamURL, &params, kForkRead, 0), 0);
    EXPECT_EQ(perform(url, "ERdA", &setup), -50);
    StreamClose(memoryStream);
    StreamClose(url);
    std::system(("rm -rf " + std::string(folder)).c_str());
}

// A UDP socket stream: "SIPI" names where datagrams go, "GIPI" reports both ends.
TEST_F(AsyncStreamTest, UDPDatagramsGoWhereSIPISays) {
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    socklen_t length = sizeof at;
    getsockname(receiver, reinterpret_cast<sockaddr *>(&at), &length);
    timeval tv{10, 0};
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    StreamOpenParams params;
    params.protocol = kStreamUDP;
    params.peer = "127.0.0.1:9";  // the discard port: replaced by "SIPI"
    AsyncStream *s = nullptr;
    ASSERT_EQ(StreamOpen(&s, kStreamSocket, &params, kForkReadWrite, 0), 0);
    StreamSocketAddresses addresses{};
    addresses.remote = at;
    StreamCommand set{};
    set.code = FourCC("SIPI");
    set.buffer = &addresses;
    set.requested = sizeof addresses;
    ASSERT_EQ(StreamPerform(s, &set), 0);
    uint32_t count = 4;
    ASSERT_EQ(StreamWrite(s, &count, "ping"), 0);
    char got[16] = {};
    EXPECT_EQ(recv(receiver, got, sizeof got, 0), 4);
    EXPECT_STREQ(got, "ping");

    StreamSocketAddresses seen{};
    StreamCommand get{};
    get.code = FourCC("GIPI");
    get.buffer = &seen;
    get.requested = sizeof seen;
    ASSERT_EQ(StreamPerform(s, &get), 0);
    EXPECT_NE(seen.local.sin_port, 0);
    EXPECT_EQ(seen.remote.sin_port, at.sin_port);
    get.requested = sizeof seen - 1;  // too small a record
    EXPECT_EQ(StreamPerform(s, &get), -50);
    EXPECT_EQ(StreamClose(s), 0);
    close(receiver);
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
