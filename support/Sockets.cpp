#include "support/Sockets.h"

#include <arpa/inet.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {
OSErr ErrnoStatus(int fallback = -1) { return errno ? OSErr(errno) : OSErr(fallback); }

OSErr SetTimeouts(int fd) {
    timeval tv{kSocketTimeoutSeconds, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return -1;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return -1;
    return 0;
}
}  // namespace

OSErr SocketCreate(int* outDescriptor) {
    if (!outDescriptor) return -50;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    *outDescriptor = fd;
    return fd < 0 ? ErrnoStatus() : 0;
}

OSErr SocketClose(int descriptor) {
    if (descriptor < 0) return -50;
    return close(descriptor) != 0 ? ErrnoStatus() : 0;
}

OSErr SocketBind(int descriptor, const sockaddr_in* address) {
    if (descriptor < 0 || !address) return -50;
    int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return bind(descriptor, reinterpret_cast<const sockaddr*>(address), sizeof *address) != 0 ? ErrnoStatus() : 0;
}

OSErr SocketListen(int descriptor) {
    if (descriptor < 0) return -50;
    return listen(descriptor, 64) != 0 ? ErrnoStatus() : 0;
}

OSErr SocketAccept(int listener, int* outDescriptor, sockaddr_in* outPeer, bool localOnly) {
    if (listener < 0 || !outDescriptor) return -50;
    *outDescriptor = -1;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd;
    do {
        errno = 0;
        fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ErrnoStatus();
    *outDescriptor = fd;
    // The broken-pipe signal is suppressed per send (MSG_NOSIGNAL).
    OSErr result = SetTimeouts(fd);
    if (localOnly) {
        int ttl = 2;
        if (setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) result = -1;
    }
    if (outPeer) *outPeer = peer;
    return result;
}

OSErr SocketConnect(int descriptor, const sockaddr_in* address) {
    if (descriptor < 0 || !address || address->sin_port == 0) return -50;
    if (SetTimeouts(descriptor) != 0) return -1;
    int r;
    do {
        errno = 0;
        r = connect(descriptor, reinterpret_cast<const sockaddr*>(address), sizeof *address);
    } while (r != 0 && errno == EINTR);
    return r != 0 ? ErrnoStatus() : 0;
}

OSErr SocketGetLocalAddress(int descriptor, sockaddr_in* outAddress) {
    if (descriptor < 0 || !outAddress) return -50;
    socklen_t length = sizeof *outAddress;
    return getsockname(descriptor, reinterpret_cast<sockaddr*>(outAddress), &length) != 0 ? ErrnoStatus() : 0;
}

OSErr SocketGetPeerAddress(int descriptor, sockaddr_in* outAddress) {
    if (descriptor < 0 || !outAddress) return -50;
    socklen_t length = sizeof *outAddress;
    return getpeername(descriptor, reinterpret_cast<sockaddr*>(outAddress), &length) != 0 ? ErrnoStatus() : 0;
}

int SocketWaitReadable(int descriptor, int seconds) {
    if (descriptor < 0) return EBADF;
    if (descriptor >= FD_SETSIZE) return -1;  // select() cannot watch it
    fd_set read;
    FD_ZERO(&read);
    FD_SET(descriptor, &read);
    timeval tv{seconds, 0};
    return select(descriptor + 1, &read, nullptr, nullptr, &tv);
}

OSErr SocketReceiveLine(int descriptor, char* buffer, uint32_t capacity, uint32_t* outCount) {
    if (outCount) *outCount = 0;
    if (!buffer || capacity == 0 || descriptor < 0) return -50;
    uint32_t stored = 0;
    bool lineFeed = false;
    OSErr result = 0;
    while (stored < capacity - 1) {
        char c;
        errno = 0;
        ssize_t n = recv(descriptor, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = ErrnoStatus();
            break;
        }
        if (n == 0) break;  // end of stream
        buffer[stored++] = c;
        if (c == '\n') {
            lineFeed = true;
            break;
        }
    }
    buffer[stored] = 0;
    // A line without its line feed counts one more than the bytes stored.
    if (outCount) *outCount = stored + ((stored > 0 && !lineFeed) ? 1 : 0);
    return result;
}

OSErr SocketReceiveExactly(int descriptor, void* buffer, uint32_t length) {
    if (descriptor < 0 || (!buffer && length)) return -50;
    if (length == 0) return 0;
    ssize_t n;
    do {
        errno = 0;
        n = recv(descriptor, buffer, length, MSG_WAITALL);
    } while (n < 0 && errno == EINTR);
    if (n == ssize_t(length)) return 0;
    return n < 0 ? ErrnoStatus() : OSErr(-1);
}

OSErr SocketSendAll(int descriptor, const void* buffer, uint32_t length, uint32_t* outSent) {
    if (outSent) *outSent = 0;
    if (descriptor < 0 || (!buffer && length)) return -50;
    const auto* p = static_cast<const char*>(buffer);
    uint32_t sent = 0;
    while (sent < length) {
        errno = 0;
        ssize_t n = send(descriptor, p + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (outSent) *outSent = sent;
            return -1;
        }
        sent += uint32_t(n);
    }
    if (outSent) *outSent = sent;
    return 0;
}

int SocketCheckReady(int descriptor) {
    if (descriptor < 0 || descriptor >= FD_SETSIZE) return 0;
    fd_set read, write;
    FD_ZERO(&read);
    FD_ZERO(&write);
    FD_SET(descriptor, &read);
    FD_SET(descriptor, &write);
    timeval tv{0, 0};
    int n = select(descriptor + 1, &read, &write, nullptr, &tv);
    if (n < 0) return 0;
    if (n == 0 || !FD_ISSET(descriptor, &read)) return 1;
    return FD_ISSET(descriptor, &write) ? 0 : 1;
}

int SocketConnectWithin(const sockaddr_in& address, int milliseconds) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
        int ready = 0;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd entry{fd, POLLOUT, 0};
            ready = left.count() > 0 ? poll(&entry, 1, int(left.count())) : 0;
            if (!(ready < 0 && errno == EINTR)) break;
        }
        int failure = 0;
        socklen_t size = sizeof failure;
        connected = ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 && failure == 0;
    }
    if (!connected) close(fd);
    return connected ? fd : -1;
}
