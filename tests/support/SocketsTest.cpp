#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/Sockets.h"

namespace {
// A connected pair of stream sockets: what one end sends the other receives.
class SocketPairTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void Send(const std::string& s) { ASSERT_EQ(write(fds[1], s.data(), s.size()), ssize_t(s.size())); }
    void CloseWriter() {
        close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

class SocketPairThreadTest : public SocketPairTest {};

struct LineCase {
    std::string wire;
    bool closeAfter;
    uint32_t capacity;
    std::string text;
    uint32_t count;
};
class SocketLineTest : public SocketPairTest, public ::testing::WithParamInterface<LineCase> {};

// A listener on a port of the loopback address the system chose: the address
// asked for (port 0) and the one it is bound to.
void ListenOnLoopback(int *listener, sockaddr_in *address, sockaddr_in *bound) {
    ASSERT_EQ(SocketCreate(listener), 0);
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(SocketBind(*listener, address), 0);
    ASSERT_EQ(SocketListen(*listener), 0);
    *bound = sockaddr_in{};
    ASSERT_EQ(SocketGetLocalAddress(*listener, bound), 0);
}
}  // namespace

TEST_P(SocketLineTest, ReceivesOneLine) {
    const LineCase& c = GetParam();
    Send(c.wire);
    if (c.closeAfter) CloseWriter();
    std::string buffer(c.capacity, '#');
    uint32_t count = 99;
    EXPECT_EQ(SocketReceiveLine(fds[0], buffer.data(), c.capacity, &count), 0);
    EXPECT_EQ(std::string(buffer.c_str()), c.text);
    EXPECT_EQ(count, c.count);
}
INSTANTIATE_TEST_SUITE_P(Cases, SocketLineTest,
                         ::testing::Values(LineCase{"abc\nrest", false, 10, "abc\n", 4},
                                           LineCase{"abcdefghij", false, 5, "abcd", 5},
                                           LineCase{"ab", true, 10, "ab", 3},
                                           LineCase{"", true, 10, "", 0}));

TEST_F(SocketPairTest, BadArgumentsAreRefused) {
    char b[4];
    uint32_t n;
    EXPECT_EQ(SocketReceiveLine(fds[0], nullptr, 4, &n), -50);
    EXPECT_EQ(SocketReceiveLine(fds[0], b, 0, &n), -50);
    EXPECT_EQ(SocketReceiveLine(-1, b, 4, &n), -50);
    EXPECT_EQ(SocketSendAll(-1, b, 4, &n), -50);
    EXPECT_EQ(SocketReceiveExactly(fds[0], nullptr, 4), -50);
    EXPECT_EQ(SocketCheckReady(-1), 0);
    EXPECT_EQ(SocketWaitReadable(-1, 0), EBADF);
}

TEST_F(SocketPairThreadTest, SendAllAndReceiveExactly) {
    std::string big(200000, 'x');
    uint32_t sent = 0;
    std::string got(big.size(), '\0');
    // The reader drains while the writer sends more than the socket buffers hold.
    std::thread reader([&] { EXPECT_EQ(SocketReceiveExactly(fds[0], got.data(), uint32_t(got.size())), 0); });
    EXPECT_EQ(SocketSendAll(fds[1], big.data(), uint32_t(big.size()), &sent), 0);
    reader.join();
    EXPECT_EQ(sent, big.size());
    EXPECT_EQ(got, big);
    Send("ab");
    CloseWriter();
    char three[3];
    EXPECT_EQ(SocketReceiveExactly(fds[0], three, 3), -1);  // the stream ended early
}

TEST_F(SocketPairTest, SendToAClosedPeerFailsWithoutASignal) {
    close(fds[0]);
    fds[0] = -1;
    uint32_t sent = 7;
    EXPECT_EQ(SocketSendAll(fds[1], "data", 4, &sent), -1);
    EXPECT_EQ(sent, 0u);
}

TEST_F(SocketPairTest, ReadinessFollowsPendingData) {
    EXPECT_EQ(SocketWaitReadable(fds[0], 0), 0);
    EXPECT_EQ(SocketCheckReady(fds[0]), 1);  // writable but not readable
    Send("x");
    EXPECT_EQ(SocketWaitReadable(fds[0], 0), 1);
    EXPECT_EQ(SocketCheckReady(fds[0]), 0);
}

TEST(SocketListenTest, AcceptSetsTimeoutsAndTheLocalTimeToLive) {
    int listener = -1, client = -1, server = -1;
    sockaddr_in address{}, bound{};
    ASSERT_NO_FATAL_FAILURE(ListenOnLoopback(&listener, &address, &bound));
    ASSERT_EQ(SocketCreate(&client), 0);
    EXPECT_EQ(SocketConnect(client, &address), -50);  // port 0
    ASSERT_EQ(SocketConnect(client, &bound), 0);
    sockaddr_in peer{};
    ASSERT_EQ(SocketAccept(listener, &server, &peer, true), 0);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    int ttl = 0;
    socklen_t length = sizeof ttl;
    getsockopt(server, IPPROTO_IP, IP_TTL, &ttl, &length);
    EXPECT_EQ(ttl, 2);
    timeval tv{};
    length = sizeof tv;
    getsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &tv, &length);
    EXPECT_EQ(tv.tv_sec, kSocketTimeoutSeconds);
    sockaddr_in other{};
    EXPECT_EQ(SocketGetPeerAddress(client, &other), 0);
    EXPECT_EQ(other.sin_port, bound.sin_port);
    // No program the server starts holds its sockets (or its port) open.
    for (int fd : {server, client, listener}) EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
    for (int fd : {server, client, listener}) EXPECT_EQ(SocketClose(fd), 0);
}

// A connection within a time limit: to a listening port the descriptor comes
// back connected and non-blocking; to a closed port, -1 and nothing left open.
TEST(SocketConnectWithinTest, ConnectsToAListenerAndRefusesAClosedPort) {
    int listener = -1;
    sockaddr_in address{}, bound{};
    ASSERT_NO_FATAL_FAILURE(ListenOnLoopback(&listener, &address, &bound));
    const int fd = SocketConnectWithin(bound, 2000);
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    sockaddr_in peer{};
    EXPECT_EQ(SocketGetPeerAddress(fd, &peer), 0);
    EXPECT_EQ(peer.sin_port, bound.sin_port);
    close(fd);
    EXPECT_EQ(SocketClose(listener), 0);  // the port is closed now
    const int openBefore = dup(0);
    close(openBefore);
    EXPECT_EQ(SocketConnectWithin(bound, 2000), -1);
    const int openAfter = dup(0);  // the lowest free descriptor: none was left open
    EXPECT_EQ(openAfter, openBefore);
    close(openAfter);
}
