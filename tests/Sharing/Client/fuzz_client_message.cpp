// Answers from outside through the client's message reader and answer
// readers: the head and body bounds hold and nothing is read past an entry.
#include "Sharing/Client/DMAPResponse.h"
#include "Sharing/Client/HTTPMessage.h"

#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    int sndbuf = 1 << 20;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    if (size && send(fds[1], data, size, MSG_NOSIGNAL) != ssize_t(size)) std::abort();
    close(fds[1]);
    HTTPResponse response;
    response.setMaxHeaderLength(4096);
    response.setMaxContentLength(1 << 16);
    if (response.readFromSocket(fds[0], 1)) {
        const std::vector<uint8_t>& body = response.contentData();
        if (body.size() > (1u << 16)) std::abort();
        (void)response.headerValueForField("Content-Type");
        (void)DMAPResponse::parseServerInfo(body);
        (void)DMAPResponse::parseLogin(body);
        (void)DMAPResponse::parseUpdate(body);
        (void)DMAPResponse::parseDatabases(body);
        (void)DMAPResponse::parseContainers(body);
        (void)DMAPResponse::parseContainerItems(body);
    }
    close(fds[0]);
    return 0;
}
