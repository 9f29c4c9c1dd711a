#include "Sharing/Server/ShHTTPLines.h"

#include "support/Hash.h"

#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace ShHTTPLines {
namespace {

const struct {
    uint32_t status;
    const char* text;
} kReasons[] = {
    {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
    {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
    {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
    {304, "Not Modified"}, {305, "Use Proxy"}, {306, "(Unused)"}, {400, "Bad Request"},
    {401, "Authorization Required"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
    {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
    {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
    {412, "Precondition Failed"}, {413, "Request Entity Too Large"}, {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"}, {416, "Requested Range Not Satisfiable"}, {417, "Expectation Failed"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
    {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
};

// Seconds between 1970 and the platform's reference date, 2001-01-01.
constexpr uint32_t kReferenceDateOffset = 978307200;
std::atomic<uint32_t (*)()> gClock{nullptr};
uint8_t gNonceKey[16];
std::atomic<bool> gNonceKeyMade{false};

uint32_t Print(char* buffer, uint32_t size, int written) {
    if (!buffer || written < 0 || uint32_t(written) >= size) return 0;
    return uint32_t(written);
}

bool IsSeparator(unsigned char c) { return c == ' ' || c == '\t' || std::strchr("()<>@,;:\\\"[]?={}", c); }
bool IsTokenChar(unsigned char c) { return c >= 32 && c <= 127 && !IsSeparator(c); }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void ParseDigest(const std::string& text, size_t at, AuthDictionary& out) {
    auto skipWhite = [&] {
        while (at < text.size() && IsWhite(text[at])) ++at;
    };
    auto token = [&] {
        size_t start = at;
        while (at < text.size() && IsTokenChar(static_cast<unsigned char>(text[at]))) ++at;
        return text.substr(start, at - start);
    };
    while (at < text.size()) {
        skipWhite();
        std::string name = token();
        if (name.empty()) return;
        skipWhite();
        if (at >= text.size() || text[at] != '=') return;
        ++at;
        skipWhite();
        std::string value;
        if (at < text.size() && text[at] == '"') {
            size_t start = ++at;
            while (at < text.size() && !(text[at] == '"' && text[at - 1] != '\\')) {
                if (static_cast<unsigned char>(text[at]) < 32) return;
                ++at;
            }
            if (at >= text.size()) return;
            value = text.substr(start, at - start);
            ++at;
        } else {
            value = token();
        }
        skipWhite();
        name = Lower(name);
        out[name] = value;  // bytes as sent: hashed as they came
        if (at < text.size() && text[at] != ',') return;
        ++at;
    }
}

bool HeadEnds(const char* buffer, uint32_t length) {
    return length >= 4 && std::memcmp(buffer + length - 4, "\r\n\r\n", 4) == 0;
}

// Of `available` bytes received after `length` bytes of a head, the number
// that belong to the head: through its first blank line, or all of them.
uint32_t HeadBytes(const char* buffer, uint32_t length, uint32_t available) {
    uint32_t from = length >= 3 ? length - 3 : 0;
    for (uint32_t at = from; at + 4 <= length + available; ++at)
        if (std::memcmp(buffer + at, "\r\n\r\n", 4) == 0) return at + 4 - length;
    return available;
}

// Checks one received head line: false for a bad Content-Length or a body.
bool LineAllowed(const char* line, uint32_t length) {
    std::string text(line, length);
    std::string lower = Lower(text);
    if (lower.rfind("transfer-encoding", 0) == 0) return false;
    if (lower.find("content-length") == std::string::npos) return true;
    long value = headerNumber(lower.c_str(), "content-length");
    return value == -1 || value == 0;
}

}  // namespace

const char* reasonText(uint32_t status) {
    for (const auto& r : kReasons)
        if (r.status == status) return r.text;
    return nullptr;
}

uint32_t statusLine(char* buffer, uint32_t size, uint32_t status) {
    const char* reason = reasonText(status);
    if (!reason || !buffer) return 0;
    return Print(buffer, size, std::snprintf(buffer, size, "HTTP/1.1 %u %s", status, reason));
}

uint32_t dateLine(char* buffer, uint32_t size) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!buffer || size < 36) return 0;
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    return Print(buffer, size,
                 std::snprintf(buffer, size, "Date: %s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
                               kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec));
}

uint32_t contentLengthLine(char* buffer, uint32_t size, unsigned long length) {
    return buffer ? Print(buffer, size, std::snprintf(buffer, size, "Content-Length: %lu", length)) : 0;
}

uint32_t contentTypeLine(char* buffer, uint32_t size, const char* type) {
    return buffer && type ? Print(buffer, size, std::snprintf(buffer, size, "Content-Type: %s", type)) : 0;
}

uint32_t contentRangeLine(char* buffer, uint32_t size, long start, long end, unsigned long total) {
    return buffer ? Print(buffer, size, std::snprintf(buffer, size, "Content-Range: bytes %ld-%ld/%lu", start, end, total))
                  : 0;
}

void appendHeaderLine(std::string& header, const std::string& line) {
    if (line.empty()) return;
    if (!header.empty()) header += "\r\n";
    header += line;
}

long headerNumber(const char* line, const char* name) {
    if (!line || !name) return -1;
    size_t nameLength = std::strlen(name);
    if (!std::strstr(line, name) || std::strlen(line) < nameLength) return -1;
    const char* colon = std::strchr(line + nameLength, ':');
    if (!colon) return -1;
    const char* value = colon + 1;
    while (*value == ' ' || *value == '\t') ++value;
    if (!*value || *value == '\r' || *value == '\n') return -1;
    long number = 0;
    return std::sscanf(value, "%ld", &number) == 1 ? number : -2;
}

OSStatus readRequestHead(int socket, char* buffer, uint32_t* outLength, uint32_t seconds) {
    *outLength = 0;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    uint32_t length = 0, lineStart = 0;
    bool bad = false;
    while (!HeadEnds(buffer, length)) {
        if (length >= kHeadCapacity) return supParamErr;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        long left = long(seconds) * 1000 - elapsed;
        pollfd p{socket, POLLIN, 0};
        int ready = left > 0 ? poll(&p, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;  // the head did not arrive in time
        // What has arrived is looked at first and only the head is taken:
        // a body or the next request stays in the socket.
        ssize_t n = recv(socket, buffer + length, kHeadCapacity - length, MSG_PEEK);
        if (n > 0) n = recv(socket, buffer + length, HeadBytes(buffer, length, uint32_t(n)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return length == 0 && (n == 0 || errno == ECONNRESET) ? 18010 : OSStatus(n == 0 ? -1 : errno);
        for (uint32_t end = length + uint32_t(n); length < end;) {
            if (buffer[length++] != '\n') continue;
            if (!LineAllowed(buffer + lineStart, length - lineStart)) bad = true;
            lineStart = length;
        }
    }
    buffer[length] = 0;
    *outLength = length;
    return bad ? supParamErr : supNoErr;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool base64Decode(const std::string& text, std::string* out) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out->clear();
    uint32_t bits = 0;
    int count = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        size_t v = kAlphabet.find(text[i]);
        if (v == std::string::npos) return false;
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            *out += char((bits >> count) & 0xFF);
        }
    }
    for (; i < text.size(); ++i)
        if (text[i] != '=') return false;
    return true;
}

AuthDictionary parseAuthorization(const std::string& value) {
    AuthDictionary out;
    size_t at = 0;
    while (at < value.size() && IsTokenChar(static_cast<unsigned char>(value[at]))) ++at;
    std::string scheme = value.substr(0, at);
    out["Scheme"] = scheme;
    while (at < value.size() && IsWhite(value[at])) ++at;
    if (strcasecmp(scheme.c_str(), "Basic") == 0) {
        std::string decoded;
        size_t end = value.find_last_not_of(" \t\r\n");
        if (!base64Decode(value.substr(at, end == std::string::npos ? 0 : end + 1 - at), &decoded)) return out;
        size_t colon = decoded.find(':');
        if (colon == std::string::npos) return out;
        out["username"] = decoded.substr(0, colon);
        out["password"] = decoded.substr(colon + 1);
    } else if (strcasecmp(scheme.c_str(), "Digest") == 0) {
        ParseDigest(value, at, out);
    }
    return out;
}

void setClock(uint32_t (*now)()) { gClock = now; }

uint32_t nowSeconds() {
    uint32_t (*clock)() = gClock;
    return clock ? clock() : uint32_t(time(nullptr) - kReferenceDateOffset);
}

std::string md5Hex(const std::string& text, uint32_t kind) {
    HashRef hash = nullptr;
    HashDigest digest{};
    char hex[65] = {};
    if (HashCreate(0, kind, &hash) != 0) return {};
    HashUpdate(hash, text.data(), text.size());
    HashFinal(hash, &digest);
    HashDispose(hash);
    HashDigestToHexString(&digest, hex);
    return hex;
}

namespace {
std::string NonceDigest(const std::string& stamp) {
    bool expected = false;
    if (gNonceKeyMade.compare_exchange_strong(expected, true)) {
        size_t got = 0;
        while (got < sizeof gNonceKey) {
            ssize_t n = getrandom(gNonceKey + got, sizeof gNonceKey - got, 0);
            if (n > 0) got += size_t(n);
        }
    }
    return md5Hex(stamp + ":" + std::string(reinterpret_cast<const char*>(gNonceKey), sizeof gNonceKey));
}
}  // namespace

std::string makeNonce() {
    char stamp[9];
    std::snprintf(stamp, sizeof stamp, "%08X", nowSeconds());
    return stamp + NonceDigest(stamp);
}

bool isValidNonce(const std::string& nonce) {
    if (nonce.size() != 40) return false;
    for (char c : nonce)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return nonce.substr(8) == NonceDigest(nonce.substr(0, 8));
}

bool isFreshNonce(const std::string& nonce) {
    if (!isValidNonce(nonce)) return false;
    uint32_t stamp = uint32_t(std::stoul(nonce.substr(0, 8), nullptr, 16));
    uint32_t now = nowSeconds();
    return now >= stamp && now - stamp <= 59;
}

std::string digestHA1(const std::string& user, const std::string& realm, const std::string& password) {
    return md5Hex(user + ":" + realm + ":" + password);
}

std::string digestResponse(const std::string& ha1, const std::string& nonce, const std::string& method,
                           const std::string& uri) {
    if (ha1.size() != 32 || nonce.empty() || method.empty() || uri.empty()) return {};
    return md5Hex(ha1 + ":" + nonce + ":" + md5Hex(method + ":" + uri));
}

namespace {
std::string LowerHex(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

bool digestMatches(const std::string& ha1, const std::string& nonce, const std::string& method,
                   const std::string& uri, const std::string& response) {
    std::string upper = digestResponse(ha1, nonce, method, uri);
    if (upper.empty()) return false;
    // Clients that follow RFC 2617 hash the lower-case hex of HA1 and HA2.
    std::string lower = LowerHex(md5Hex(LowerHex(ha1) + ":" + nonce + ":" + LowerHex(md5Hex(method + ":" + uri))));
    return strcasecmp(upper.c_str(), response.c_str()) == 0 || strcasecmp(lower.c_str(), response.c_str()) == 0;
}

}  // namespace ShHTTPLines
