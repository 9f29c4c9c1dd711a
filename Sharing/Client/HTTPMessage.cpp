#include "Sharing/Client/HTTPMessage.h"

#include "Sharing/Client/ClientRaise.h"
#include "Sharing/Client/DMAPValues.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSValue.h"
#include "support/Sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kErrorNames[] = {"ErrorNone",          "ErrorSocket",      "ErrorSocketPartialReadWrite",
                                   "ErrorSocketReadWrite", "ErrorSocketTimeout", "ErrorSocketEmpty",
                                   "ErrorMessageTooLarge"};

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// The integer value of a text: leading blanks, an optional sign, digits.
long long IntegerValue(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Milliseconds left until the deadline, at least 0.
int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

}  // namespace

// ---------------------------------------------------------------- ClientURL

ClientURL ClientURL::urlWithString(const std::string& text) {
    ClientURL url;
    url.absolute = text;
    size_t schemeEnd = text.find("://");
    size_t authority = 0;
    if (schemeEnd != std::string::npos) {
        url.scheme = text.substr(0, schemeEnd);
        authority = schemeEnd + 3;
    }
    size_t pathStart = text.find('/', authority);
    std::string hostPort = text.substr(authority, pathStart == std::string::npos ? std::string::npos : pathStart - authority);
    url.path = pathStart == std::string::npos ? "" : text.substr(pathStart);
    size_t colon = hostPort.rfind(':');
    url.host = hostPort.substr(0, colon);
    if (colon != std::string::npos) {
        long long port = IntegerValue(hostPort.substr(colon + 1));
        url.port = port > 0 && port < 65536 ? int(port) : 0;
    }
    return url;
}

// ---------------------------------------------------------------- HTTPMessage

HTTPMessage::HTTPMessage() : mChunkSize(chunkSize()) {}
HTTPMessage::~HTTPMessage() = default;

const char* HTTPMessage::stringForError(int32_t error) {
    if (error < 0 || error >= int32_t(sizeof kErrorNames / sizeof kErrorNames[0])) return "Error";
    return kErrorNames[error];
}

int32_t HTTPMessage::chunkSize() {
    static const int32_t size = [] {
        long long value = IntegerValue(DMAP::defaultsText("HTTPMessage.chunkSize", false));
        return value > 0 && value <= (1 << 20) ? int32_t(value) : 2048;
    }();
    return size;
}

void HTTPMessage::setError(int32_t error) { mError = error; }

void HTTPMessage::setURL(const ClientURL& url) {
    if (url.port == 0) ClientRaise("NSInvalidArgumentException", "HTTPMessage", "setURL:");
    mURL = url;
}

std::string HTTPMessage::lineZero() { ClientRaise("ImplementationHoleException", "HTTPMessage", "_lineZero"); }

bool HTTPMessage::parseReadLineZero(const std::string&) {
    ClientRaise("ImplementationHoleException", "HTTPMessage", "_parseReadLineZero:");
}

bool HTTPMessage::willWriteToSocket(int) { return true; }

void HTTPMessage::echo(const void* bytes, size_t length) {
    if (mEchoFile) fwrite(bytes, 1, length, mEchoFile);
}

// 1 readable, 0 timed out, -1 failed or an exceptional condition.
int HTTPMessage::waitReadable(int fd, int timeout) {
    pollfd entry{fd, POLLIN | POLLPRI, 0};
    int ready;
    do {
        ready = poll(&entry, 1, timeout < 0 ? 0 : timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || (ready > 0 && (entry.revents & (POLLPRI | POLLNVAL)))) return -1;
    if (ready == 0) return 0;
    return 1;
}

int HTTPMessage::readFromSocket(int fd, uint8_t* buffer, int maxLength, int timeout) {
    return readFromSocketWithin(fd, buffer, maxLength, Clock::now() + std::chrono::seconds(timeout));
}

int HTTPMessage::readFromSocketWithin(int fd, uint8_t* buffer, int maxLength, Clock::time_point deadline) {
    if (mError != ErrorNone) return -1;
    bool sawEnd = false;
    for (;;) {
        int ready = waitReadable(fd, MillisecondsLeft(deadline));
        if (ready <= 0) {
            setError(ready < 0 ? ErrorSocket : ErrorSocketTimeout);
            return -1;
        }
        ssize_t got = recv(fd, buffer, size_t(maxLength), 0);
        if (got > 0) {
            echo(buffer, size_t(got));
            return int(got);
        }
        if (got == 0) {
            if (sawEnd) {
                setError(ErrorSocketEmpty);
                return -1;
            }
            sawEnd = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            setError(ErrorSocketReadWrite);
            return -1;
        }
    }
}

int HTTPMessage::readFromSocketRequired(int fd, uint8_t* buffer, int reqLength, int timeout) {
    int total = 0;
    while (total < reqLength) {
        int got = readFromSocket(fd, buffer + total, reqLength - total, timeout);
        if (got < 0) return -1;
        total += got;
    }
    return total;
}

void HTTPMessage::recordReadFailure(bool gotAny) {
    if (gotAny && mError != ErrorMessageTooLarge) mError = ErrorSocketPartialReadWrite;
}

// The head, a byte at a time, until the blank line; all of it within the
// time-out and at most mMaxHeaderLength bytes.
bool HTTPMessage::receiveHead(int fd, int timeout, bool& gotAny) {
    auto deadline = Clock::now() + std::chrono::seconds(timeout);
    mReadHeaderData.clear();
    for (;;) {
        uint8_t byte;
        if (readFromSocketWithin(fd, &byte, 1, deadline) < 0) return false;
        gotAny = true;
        mReadHeaderData.push_back(char(byte));
        size_t size = mReadHeaderData.size();
        if (size >= 4 && mReadHeaderData.compare(size - 4, 4, "\r\n\r\n") == 0) {
            mReadHeaderData.resize(size - 4);
            return true;
        }
        if (size >= mMaxHeaderLength) {
            setError(ErrorMessageTooLarge);
            return false;
        }
    }
}

// The body in chunks, never past its length; the buffer grows as bytes arrive.
bool HTTPMessage::receiveBody(int fd, int timeout, uint64_t length) {
    std::vector<uint8_t> chunk(static_cast<size_t>(mChunkSize));
    mContentData.reserve(size_t(std::min<uint64_t>(length, 64 * 1024)));
    while (mContentData.size() < length) {
        uint64_t left = length - mContentData.size();
        int asked = int(std::min<uint64_t>(left, uint64_t(mChunkSize)));
        int got = readFromSocket(fd, chunk.data(), asked, timeout);
        if (got < 0) return false;
        mContentData.insert(mContentData.end(), chunk.begin(), chunk.begin() + got);
    }
    return true;
}

bool HTTPMessage::readFromSocket(int fd, int timeout, bool readContent) {
    if (mError != ErrorNone) return false;
    HTTP::configureSIGPIPEHandler();
    mHeadersParsed = false;
    mHeaderValuesByField.clear();
    mContentData.clear();
    bool gotAny = false;
    if (!receiveHead(fd, timeout, gotAny)) {
        recordReadFailure(gotAny);
        return false;
    }
    long long length = IntegerValue(headerValueForField("Content-Length"));
    if (length <= 0 || !readContent) return mError == ErrorNone;
    if (uint64_t(length) > mMaxContentLength) {
        setError(ErrorMessageTooLarge);
        return false;
    }
    if (!receiveBody(fd, timeout, uint64_t(length))) {
        recordReadFailure(true);
        return false;
    }
    return mError == ErrorNone;
}

bool HTTPMessage::write(const void* bytes, size_t length, int fd) {
    HTTP::configureSIGPIPEHandler();
    if (length == 0 || mError != ErrorNone) return false;
    auto* cursor = static_cast<const uint8_t*>(bytes);
    size_t written = 0;
    while (written < length && mError == ErrorNone) {
        size_t piece = std::min(length - written, size_t(mChunkSize));
        ssize_t sent = send(fd, cursor + written, piece, MSG_NOSIGNAL);
        if (sent >= 0) {
            echo(cursor + written, size_t(sent));
            written += size_t(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            pollfd entry{fd, POLLOUT, 0};
            int ready = poll(&entry, 1, mWriteTimeout * 1000);
            if (ready < 0 && errno != EINTR) setError(ErrorSocket);
            else if (ready == 0) setError(ErrorSocketTimeout);
        } else {
            setError(written ? ErrorSocketPartialReadWrite : ErrorSocketReadWrite);
        }
    }
    return mError == ErrorNone;
}

bool HTTPMessage::writeHeaderToSocket(int fd) {
    std::string head = lineZero() + "\r\n" + stringForHeaders();
    return write(head.data(), head.size(), fd);
}

bool HTTPMessage::writeToSocket(int fd) {
    return willWriteToSocket(fd) && writeHeaderToSocket(fd) && _writeBodyToSocket(fd);
}

bool HTTPMessage::_writeBodyToSocket(int fd) {
    return mContentData.empty() || write(mContentData.data(), mContentData.size(), fd);
}

bool HTTPMessage::writeDMAPHeader(uint32_t code, uint32_t valueLength, int fd) {
    uint8_t bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = uint8_t(code >> (24 - 8 * i));
        bytes[4 + i] = uint8_t(valueLength >> (24 - 8 * i));
    }
    return write(bytes, sizeof bytes, fd);
}

bool HTTPMessage::writeDMAPInt8(uint32_t code, uint8_t value, int fd) {
    return writeDMAPHeader(code, 1, fd) && write(&value, 1, fd);
}

bool HTTPMessage::writeDMAPInt32(uint32_t code, uint32_t value, int fd) {
    uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return writeDMAPHeader(code, 4, fd) && write(bytes, sizeof bytes, fd);
}

// Filled from the received head on first use; lines without ": " are skipped.
std::map<std::string, std::string>& HTTPMessage::headerValues() {
    if (mHeadersParsed) return mHeaderValuesByField;
    mHeadersParsed = true;
    if (mReadHeaderData.empty()) return mHeaderValuesByField;
    std::string text(mReadHeaderData.c_str());  // as a C string: up to a NUL
    std::vector<std::string> lines = Split(text, "\r\n");
    if (!parseReadLineZero(lines[0])) return mHeaderValuesByField;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> pieces = Split(lines[i], ": ");
        if (pieces.size() >= 2) mHeaderValuesByField[pieces[0]] = pieces[1];
    }
    return mHeaderValuesByField;
}

std::string HTTPMessage::headerValueForField(const std::string& field) {
    auto& values = headerValues();
    auto found = values.find(field);
    return found == values.end() ? std::string() : found->second;
}

bool HTTPMessage::hasHeaderField(const std::string& field) { return headerValues().count(field) != 0; }

void HTTPMessage::setHeaderValue(const std::string& value, const std::string& field) {
    if (value.empty()) headerValues().erase(field);
    else headerValues()[field] = value;
}

std::string HTTPMessage::stringForHeaders() {
    std::string text;
    for (const auto& [field, value] : headerValues()) text += field + ": " + value + "\r\n";
    return text + "\r\n";
}

std::string HTTPMessage::description() { return lineZero() + "\r\n" + stringForHeaders(); }

// ---------------------------------------------------------------- HTTPRequest

std::string HTTPRequest::lineZero() { return "GET " + mURL.absolute + " " + protocol(); }

bool HTTPRequest::parseReadLineZero(const std::string& line) {
    std::vector<std::string> parts = Split(line, " ");
    if (parts.size() < 3) return false;
    mMethod = parts[0];
    std::string target = parts[1];
    if (!target.empty() && target[0] == '/') {
        if (mBaseURL.absolute.empty()) ClientRaise("NSInvalidArgumentException", "HTTPRequest", "_parseReadLineZero:");
        target = mBaseURL.absolute + target;
    }
    mURL = ClientURL::urlWithString(target);
    setProtocol(parts[2]);
    return true;
}

bool HTTPRequest::willWriteToSocket(int) {
    setHeaderValue(mURL.host, "Host");
    return true;
}

std::unique_ptr<HTTPRequest> HTTPRequest::httpRequestOnSocket(int fd, int timeout, const ClientURL& baseURL) {
    auto request = std::make_unique<HTTPRequest>();
    request->mBaseURL = baseURL;
    if (!request->readFromSocket(fd, timeout)) return nullptr;
    request->headerValues();
    return request;
}

const std::map<std::string, std::vector<std::string>>& HTTPRequest::parsedArguments() {
    if (mArgumentsParsed) return mParsedArguments;
    mArgumentsParsed = true;
    size_t question = mURL.absolute.find('?');
    if (question == std::string::npos) return mParsedArguments;
    for (const std::string& piece : Split(mURL.absolute.substr(question + 1), "&")) {
        std::vector<std::string> pair = Split(piece, "=");
        if (pair.size() >= 2) mParsedArguments[pair[0]].push_back(pair[1]);
    }
    return mParsedArguments;
}

std::string HTTPRequest::parsedArgumentWithName(const std::string& name, bool* found) {
    auto& arguments = parsedArguments();
    auto entry = arguments.find(name);
    bool once = entry != arguments.end() && entry->second.size() == 1;
    if (found) *found = once;
    return once ? entry->second[0] : std::string();
}

std::unique_ptr<HTTPResponse> HTTPRequest::responseFromURL(const ClientURL& url, int fd, int timeout) {
    HTTPRequest request(url);
    if (!request.writeToSocket(fd)) return nullptr;
    return HTTPResponse::httpMessageOnSocket(fd, timeout);
}

std::unique_ptr<HTTPResponse> HTTPRequest::responseFromURLWithString(const std::string& text, int timeout) {
    ClientURL url = ClientURL::urlWithString(text);
    int fd = HTTP::newSocketToURL(url);
    if (fd < 0) return nullptr;
    auto response = responseFromURL(url, fd, timeout);
    HTTP::closeSocket(fd);
    return response;
}

// ---------------------------------------------------------------- HTTPResponse

std::unique_ptr<HTTPResponse> HTTPResponse::httpMessageOnSocket(int fd, int timeout, bool readContent) {
    auto response = std::make_unique<HTTPResponse>();
    if (!response->readFromSocket(fd, timeout, readContent)) return nullptr;
    return response;
}

void HTTPResponse::setError(int32_t error) {
    HTTPMessage::setError(error);
    if (error == ErrorNone) mStatus = 0;
}

std::string HTTPResponse::lineZero() { return protocol() + " " + std::to_string(mStatus); }

bool HTTPResponse::parseReadLineZero(const std::string& line) {
    std::vector<std::string> parts = Split(line, " ");
    if (parts.size() < 2) return false;
    setProtocol(parts[0]);
    long long status = IntegerValue(parts[1]);
    mStatus = status >= 0 && status < 1000 ? int32_t(status) : 0;
    std::string reason;
    for (size_t i = 2; i < parts.size(); ++i) reason += (i > 2 ? " " : "") + parts[i];
    mResultString = reason;
    return true;
}

// ---------------------------------------------------------------- HTTP

namespace {

void IgnoreSignal(int) {}

bool InstallIgnoringHandler(int signalNumber) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0) return false;
    if (current.sa_handler == IgnoreSignal) return true;
    struct sigaction replacement = current;
    replacement.sa_handler = IgnoreSignal;
    return sigaction(signalNumber, &replacement, nullptr) == 0;
}

std::mutex gHostNameLock;

}  // namespace

bool HTTP::configureSIGPIPEHandler() {
    static const bool installed = InstallIgnoringHandler(SIGPIPE);
    return installed;
}

bool HTTP::configureSIGINTHandler() { return InstallIgnoringHandler(SIGINT); }

int HTTP::newSocketToURL(const ClientURL& url) {
    if (url.port == 0) ClientRaise("NSInternalInconsistencyException", "HTTP", "newSocketToURL:");
    return socketToHostWithName(url.host, url.port);
}

namespace {

bool ResolveIPv4(const std::string& host, int port, sockaddr_in& address) {
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}


}  // namespace

int HTTP::socketToHostWithName(const std::string& host, int port) {
    sockaddr_in address;
    return ResolveIPv4(host, port, address) ? SocketConnectWithin(address, 5000) : -1;
}

int HTTP::closeSocket(int fd) { return close(fd); }

std::string HTTP::hostNameForSocketAddress(const sockaddr_in& address) {
    std::lock_guard<std::mutex> hold(gHostNameLock);
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) return {};
    return text;
}

// ---------------------------------------------------------------- firewall

namespace {

bool TrueValue(const id& value) {
    if (auto* number = kr_cast<NSNumber>(value.get())) return number->boolValue();
    if (auto* text = kr_cast<NSString>(value.get())) return text->boolValue();
    return false;
}

// "*" never matches; "a-b" matches either end.
bool PortListed(const id& entry, int port) {
    auto* text = kr_cast<NSString>(entry.get());
    if (!text) return false;
    std::string value = text->UTF8String();
    if (value == "*") return false;
    size_t start = 0;
    while (start <= value.size()) {
        size_t dash = std::min(value.find('-', start), value.size());
        std::string piece = value.substr(start, dash - start);
        if (!piece.empty() && std::atoi(piece.c_str()) == port) return true;
        start = dash + 1;
    }
    return false;
}

}  // namespace

bool HTTP::isSharingFirewallBlockingPort(int port) {
    std::string path = DMAP::defaultsText("DPAPClient.firewallSettingsPath", false);
    return !path.empty() && isSharingFirewallBlockingPort(port, path);
}

bool HTTP::isSharingFirewallBlockingPort(int port, const std::string& settingsPath) {
    auto settings = NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(settingsPath.c_str()));
    if (!settings) {
        std::fprintf(stderr, "HTTP: cannot read the firewall settings %s\n", settingsPath.c_str());
        return false;
    }
    if (!TrueValue(settings->objectForKey("state"_ns))) return false;
    auto* rules = kr_cast<NSDictionary>(settings->objectForKey("firewall"_ns).get());
    if (!rules) return true;
    Ref<NSArray> values = rules->allValues();
    for (const id& value : *values) {
        auto* rule = kr_cast<NSDictionary>(value.get());
        if (!rule || !TrueValue(rule->objectForKey("enable"_ns))) continue;
        auto* ports = kr_cast<NSArray>(rule->objectForKey("port"_ns).get());
        if (!ports) continue;
        for (const id& entry : *ports)
            if (PortListed(entry, port)) return false;
    }
    return true;
}
