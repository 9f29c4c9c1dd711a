// The connection to a phone's log: made within its limit, read until the
// phone ends it, and never a wait without an end.
#include "Location/PhoneLogNetwork.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A listening socket on the loopback interface, on a port of the system's choice.
struct Listener {
    explicit Listener(int backlog = 4) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(fd, backlog) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) != 0)
            ADD_FAILURE() << "no listening socket";
        port = ntohs(at.sin_port);
    }
    ~Listener() { ::close(fd); }
    int fd = -1;
    uint16_t port = 0;
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const PhoneLogConnectionLimits kShort{300, 300};

TEST(PhoneLogConnection, ThePhonesBytesAreReadUntilItEndsTheConnection) {
    Listener phone;
    const int fd = PhoneLogConnect(INADDR_LOOPBACK, phone.port, kShort);
    ASSERT_GE(fd, 0);
    const int peer = ::accept(phone.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::send(peer, "$GPGGA", 6, 0), 6);
    ::close(peer);
    std::atomic<bool> closed{false};
    uint8_t buffer[16];
    std::string got;
    for (long n; (n = PhoneLogReceive(fd, buffer, sizeof buffer, kShort, closed)) > 0;)
        got.append(reinterpret_cast<char *>(buffer), size_t(n));
    EXPECT_EQ(got, "$GPGGA");
    EXPECT_EQ(PhoneLogReceive(fd, buffer, sizeof buffer, kShort, closed), 0);  // the end, again
    ::close(fd);
}

TEST(PhoneLogConnection, AConnectionNotMadeWithinTheLimitIsGivenUp) {
    // A closed port refuses at once.
    uint16_t closedPort;
    {
        Listener gone;
        closedPort = gone.port;
    }
    auto start = Clock::now();
    EXPECT_EQ(PhoneLogConnect(INADDR_LOOPBACK, closedPort, kShort), -1);
    EXPECT_LT(secondsSince(start), 2.0);
    // A phone that takes no more connections (its queue is full) never answers.
    Listener busy(0);
    int fillers[4];
    for (int &f : fillers) {
        f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(busy.port);
        (void)::connect(f, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    start = Clock::now();
    const int fd = PhoneLogConnect(INADDR_LOOPBACK, busy.port, kShort);
    const double waited = secondsSince(start);
    EXPECT_EQ(fd, -1);
    EXPECT_GE(waited, 0.25);
    EXPECT_LT(waited, 2.0);
    for (int f : fillers) ::close(f);
}

TEST(PhoneLogConnection, APhoneThatSendsNothingEndsTheWait) {
    Listener phone;
    const int fd = PhoneLogConnect(INADDR_LOOPBACK, phone.port, kShort);
    ASSERT_GE(fd, 0);
    const int peer = ::accept(phone.fd, nullptr, nullptr);
    std::atomic<bool> closed{false};
    uint8_t buffer[16];
    auto start = Clock::now();
    EXPECT_EQ(PhoneLogReceive(fd, buffer, sizeof buffer, kShort, closed), -1);
    EXPECT_GE(secondsSince(start), 0.25);
    EXPECT_LT(secondsSince(start), 2.0);
    // Closed by its reader: the wait ends at once, however long the limit.
    closed = true;
    start = Clock::now();
    EXPECT_EQ(PhoneLogReceive(fd, buffer, sizeof buffer, PhoneLogConnectionLimits{300, 60000}, closed), -1);
    EXPECT_LT(secondsSince(start), 1.0);
    ::close(peer);
    ::close(fd);
}

}  // namespace
