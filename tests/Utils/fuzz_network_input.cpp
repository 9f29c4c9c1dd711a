// Network input: a request read by the HTTP kit's server side through a
// socket pair, and the same bytes as a URL with its query parameters.
#include "Utils/KHttpKit.h"
#include "Utils/URLExtensions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    if (auto url = NSURL::URLWithString(std::string_view(text))) {
        queryParameters(url);
        uri(url);
        url->path();
        url->description();
    }
    int pair[2];
    if (size > 60000 || socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    (void)!write(pair[0], data, size);
    shutdown(pair[0], SHUT_WR);
    auto socket = KTcpSocket::adoptChannel(pair[1]);
    auto connection = KHttpConnection::initWithSocket(socket);
    KHttpLimits limits;
    limits.maxBodyBytes = 4096;
    connection->setLimits(limits);
    for (int i = 0; i < 4 && connection->dataReady(); ++i) {
    }
    connection->requestType();
    connection->requestPath();
    connection->variables();
    socket->close();
    close(pair[0]);
    return 0;
}
