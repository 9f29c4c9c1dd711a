// A raw HTTP client over a loopback socket for the connection tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fake {

struct RawAnswer {
    int status = 0;  // 0: no answer
    std::string head;
    std::string body;
};

// The mlid of a login answer: mlog header, mstt item, then mlid's value at 28.
inline uint32_t SessionOf(const RawAnswer& answer) {
    if (answer.body.size() < 32 || answer.body.compare(0, 4, "mlog") != 0) return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(answer.body.data()) + 28;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

class RawClient {
public:
    // from: the loopback address the client connects from (null: the system's choice).
    explicit RawClient(uint16_t port, int seconds = 10, const char* from = nullptr) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{seconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
                bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
                return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { closeNow(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void closeNow() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    bool send(const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    RawAnswer get(const std::string& target, const std::string& headers = "") {
        send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
        return read();
    }
    // One answer: the head, then Content-Length bytes of body.
    RawAnswer read() {
        RawAnswer answer;
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return answer;
        answer.head = buffer.substr(0, end + 4);
        buffer.erase(0, end + 4);
        answer.status = std::atoi(answer.head.c_str() + 9);
        size_t at = answer.head.find("Content-Length: ");
        size_t length = at == std::string::npos ? 0 : std::strtoul(answer.head.c_str() + at + 16, nullptr, 10);
        while (buffer.size() < length)
            if (!fill()) break;
        answer.body = buffer.substr(0, length);
        buffer.erase(0, std::min(length, buffer.size()));
        return answer;
    }
    // True when the server closed (end of stream or reset) before any byte.
    bool closedByServer() {
        if (!buffer.empty()) return false;
        char c;
        ssize_t n = recv(fd, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }
    // Everything until the server closes.
    std::string readToEnd() {
        while (fill()) {
        }
        return buffer;
    }

    int fd = -1;
    bool connected = false;
    std::string buffer;

private:
    bool fill() {
        char chunk[65536];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, size_t(n));
        return true;
    }
};

}  // namespace fake
