#include "Utils/KHttpKit.h"

#include "Utils/KRLogger.h"
#include "Utils/URLExtensions.h"
#include "platform/Network/AvahiDiscovery.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCharacterSet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

KR_DEFINE_CLASS(KTcpSocket, NSObject)
KR_DEFINE_CLASS(KTcpSocketSet, NSObject)
KR_DEFINE_CLASS(KHttpConnection, NSObject)
KR_DEFINE_CLASS(KHttpRequest, NSObject)
KR_DEFINE_CLASS(KNetworkServer, NSObject)

namespace {

constexpr std::size_t kLineBuffer = 1500;
constexpr std::size_t kBodyPiece = 8192;
const char *kClientSoftware = "Qvr KHTTP Framework";

Ref<NSString> S(std::string_view s) { return NSString::stringWithUTF8String(s); }

template <class... A>
void Log(const char *format, const A &...args) {
    KRLoggerLog(S("Utils"), S("KHttpKit"), 3, __FILE__, __LINE__, S(format), args...);
}

Ref<NSString> Trimmed(const Ref<NSString> &s) {
    return s ? s->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet()) : nullptr;
}

sockaddr_in SockAddr(const KAddress &a) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = a.host;
    sin.sin_port = a.port;
    return sin;
}

// Form and query escaping: everything but unreserved characters.
Ref<NSString> FormEscaped(const Ref<NSString> &text) {
    return CFURLCreateStringByAddingPercentEscapes(nullptr, text, nullptr, S(";/?:@&=+$,!*'()"), NSUTF8StringEncoding);
}

void SetTimeouts(int fd) {
    timeval tv{kKHttpClientTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

// ---- KTcpSocket ------------------------------------------------------------------

KTcpSocket::~KTcpSocket() { close(); }

Ref<KTcpSocket> KTcpSocket::socket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    auto s = makeRef<KTcpSocket>();
    s->mChannel = fd;
    return s;
}

Ref<KTcpSocket> KTcpSocket::adoptChannel(int fd) {
    if (fd < 0) return nullptr;
    auto s = makeRef<KTcpSocket>();
    s->mChannel = fd;
    return s;
}

Ref<KTcpSocket> KTcpSocket::initWithAccept(const Ref<KTcpSocket> &listener) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd = listener ? accept4(listener->mChannel, reinterpret_cast<sockaddr *>(&peer), &length,
                                SOCK_NONBLOCK | SOCK_CLOEXEC)
                      : -1;
    if (fd < 0) {
        Log("accept() failed");
        return nullptr;
    }
    auto s = makeRef<KTcpSocket>();
    s->mChannel = fd;
    s->mRemoteAddress = {peer.sin_addr.s_addr, peer.sin_port};
    return s;
}

bool KTcpSocket::connectToRemote(const KAddress &address) {
    sockaddr_in sin = SockAddr(address);
    SetTimeouts(mChannel);
    if (::connect(mChannel, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0) {
        Log("Couldn't connect to remote host");
        return false;
    }
    mRemoteAddress = address;
    return true;
}

bool KTcpSocket::bindLocally(const KAddress &address) {
    sockaddr_in sin = SockAddr(KAddress{0, address.port});
    int yes = 1;
    setsockopt(mChannel, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(mChannel, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0) {
        int saved = errno;
        Log("Couldn't bind to local port (%d)", int(ntohs(address.port)));
        errno = saved;
        return false;
    }
    if (::listen(mChannel, 5) != 0) {
        Log("Couldn't listen to local port");
        return false;
    }
    socklen_t length = sizeof sin;
    getsockname(mChannel, reinterpret_cast<sockaddr *>(&sin), &length);
    mRemoteAddress = {0, sin.sin_port};
    mIsServer = true;
    return true;
}

void KTcpSocket::setNoDelay() {
    int yes = 1;
    setsockopt(mChannel, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

void KTcpSocket::setBlocking(bool blocking) {
    int flags = fcntl(mChannel, F_GETFL);
    if (flags >= 0) fcntl(mChannel, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void KTcpSocket::close() {
    Ref<KHttpConnection> connection = std::move(mConnection);  // the connection holds this socket too
    if (mChannel < 0) return;
    ::close(mChannel);
    mChannel = -1;
}

long KTcpSocket::send(const void *bytes, std::size_t length) {
    if (mIsServer) {
        Log("Server sockets cannot send");
        return -1;
    }
    std::size_t sent = 0;
    while (sent < length) {
        ssize_t n = ::send(mChannel, static_cast<const char *>(bytes) + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{mChannel, POLLOUT, 0};
            if (poll(&p, 1, kKHttpClientTimeoutSeconds * 1000) == 1) continue;
        }
        if (n <= 0) break;
        sent += std::size_t(n);
    }
    return long(sent);
}

long KTcpSocket::sendLine(const Ref<NSString> &line) {
    std::string text = (line ? Trimmed(line)->UTF8String() : std::string()) + "\n";
    return send(text.data(), text.size());
}

long KTcpSocket::recv(void *buffer, std::size_t capacity) {
    if (mIsServer) {
        Log("Server sockets cannot receive");
        return -1;
    }
    mReady = false;
    if (!mInput.empty()) {
        std::size_t n = std::min(capacity, mInput.size());
        std::memcpy(buffer, mInput.data(), n);
        mInput.erase(0, n);
        return long(n);
    }
    ssize_t n;
    do n = ::recv(mChannel, buffer, capacity, 0);
    while (n < 0 && errno == EINTR);
    return long(n);
}

long KTcpSocket::fill() {
    char chunk[kLineBuffer];
    ssize_t n;
    do n = ::recv(mChannel, chunk, sizeof chunk, 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) mInput.append(chunk, std::size_t(n));
    return long(n);
}

long KTcpSocket::_recvLine(char *buffer, std::size_t size) {
    if (!buffer || size < 2) return -1;
    mReady = false;
    while (true) {
        std::size_t lf = mInput.find('\n');
        if (lf != std::string::npos) {
            if (lf + 2 > size) {
                errno = EMSGSIZE;
                return -1;
            }
            std::memcpy(buffer, mInput.data(), lf + 1);
            buffer[lf + 1] = 0;
            mInput.erase(0, lf + 1);
            return long(lf + 1);
        }
        if (mInput.size() + 1 >= size) {
            errno = EMSGSIZE;
            return -1;
        }
        long n = fill();
        if (n == 0) return 0;  // a partial line without line feed is dropped
        if (n < 0) return -1;
    }
}

Ref<NSString> KTcpSocket::recvLine() {
    char buffer[kLineBuffer];
    long n = _recvLine(buffer, sizeof buffer);
    return n > 0 ? S(std::string_view(buffer, std::size_t(n))) : nullptr;
}

int KTcpSocket::resolveHost(KAddress *out, const Ref<NSString> &name, uint16_t port) {
    if (!out) return -1;
    out->port = htons(port);
    out->host = 0;
    if (!name) return 0;
    std::string host = name->UTF8String();
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
        out->host = a.s_addr;
        return 0;
    }
    addrinfo hints{}, *list = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return -1;
    out->host = reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return 0;
}

// ---- KTcpSocketSet ---------------------------------------------------------------------

NSUInteger KTcpSocketSet::addSocket(const Ref<KTcpSocket> &socket) {
    if (socket) mSockets.push_back(socket);
    return mSockets.size();
}

NSUInteger KTcpSocketSet::deleteSocket(const Ref<KTcpSocket> &socket) {
    std::erase_if(mSockets, [&](const Ref<KTcpSocket> &s) { return s.get() == socket.get(); });
    return mSockets.size();
}

int KTcpSocketSet::checkWithTimeout(unsigned milliseconds) {
    std::vector<pollfd> fds;
    for (auto &s : mSockets) fds.push_back({s->channel(), POLLIN, 0});
    // Bytes already buffered count as readable at once.
    bool buffered = false;
    for (auto &s : mSockets) buffered = buffered || s->buffered() > 0;
    int n = poll(fds.data(), fds.size(), buffered ? 0 : int(milliseconds));
    for (std::size_t i = 0; i < fds.size(); ++i)
        if ((n > 0 && fds[i].revents) || mSockets[i]->buffered()) mSockets[i]->setReady(true);
    return n;
}

// ---- KHttpConnection ---------------------------------------------------------------------

Ref<KHttpConnection> KHttpConnection::initWithSocket(const Ref<KTcpSocket> &socket) {
    auto c = makeRef<KHttpConnection>();
    c->mSocket = socket;
    c->mHeaders = NSMutableDictionary::dictionary();
    c->mBody = NSMutableData::data();
    return c;
}

Ref<NSDictionary> KHttpConnection::parseHeader(const Ref<NSString> &line, bool upperCase) {
    if (!line) return nullptr;
    NSRange colon = line->rangeOfString(S(":"));
    if (colon.location == NSNotFound || colon.location + 1 >= line->length()) return nullptr;
    auto name = Trimmed(line->substringToIndex(colon.location));
    name = upperCase ? name->uppercaseString() : camelCaseString(name);
    return NSDictionary::dictionaryWithObject(Trimmed(line->substringFromIndex(colon.location + 1)), name);
}

bool KHttpConnection::headOverdue() const {
    return !mHeadersComplete &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - mStarted).count() > mLimits.headSeconds;
}

// Request line and header lines; false when the socket is to be closed,
// true in *more when more must arrive first.
bool KHttpConnection::readHead() {
    while (!mHeadersComplete) {
        char buffer[kLineBuffer];
        long n = mSocket->_recvLine(buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (n < 0) return true;
        mHeadBytes += std::size_t(n);
        if (mHeadBytes > mLimits.maxHeadBytes) return false;
        auto line = Trimmed(S(std::string_view(buffer, std::size_t(n))));
        if (!line) return false;
        if (!mHaveRequest) {
            mRequest = line;
            mHaveRequest = true;
        } else if (!line->length()) {
            mHeadersComplete = true;
        } else if (auto header = parseHeader(line, true)) {
            mHeaders->addEntriesFromDictionary(header);
        }
    }
    return true;
}

bool KHttpConnection::dataReady() {
    if (!readHead()) return false;
    if (!mHeadersComplete) return true;
    auto lengthText = kr_cast<NSString>(mHeaders->objectForKey(S("CONTENT-LENGTH")));
    long long expected = lengthText ? lengthText->longLongValue() : -1;
    if (lengthText && expected < 0) {  // no body could ever match it
        replyWithCode(400);
        return false;
    }
    if (expected > (long long)mLimits.maxBodyBytes) {
        replyWithCode(413);
        return false;
    }
    char piece[kBodyPiece];
    while (true) {
        long n = mSocket->recv(piece, sizeof piece);
        if (n <= 0) break;
        mBody->appendBytes(piece, NSUInteger(n));
        if (mBody->length() > mLimits.maxBodyBytes) {
            replyWithCode(413);
            return false;
        }
    }
    if (lengthText && (long long)mBody->length() != expected) return true;
    return mDelegate ? mDelegate->handleRequest(kr_cast<KHttpConnection>(self())) : false;
}

int KHttpConnection::requestType() const {
    if (!mRequest) return 1;
    NSRange blank = mRequest->rangeOfString(S(" "));
    auto word = Trimmed(blank.location == NSNotFound ? mRequest : mRequest->substringToIndex(blank.location))
                    ->uppercaseString();
    return word->isEqualToString(S("GET")) ? 2 : word->isEqualToString(S("POST")) ? 4 : 1;
}

Ref<NSString> KHttpConnection::requestPath() {
    if (mRequestPath) return mRequestPath;
    auto fields = mRequest ? mRequest->componentsSeparatedByString(S(" ")) : nullptr;
    if (!fields || fields->count() < 2) {
        Log("Warning - HTTP request-path is nil");
        return nullptr;
    }
    auto target = kr_cast<NSString>(fields->objectAtIndex(1));
    NSRange q = target->rangeOfString(S("?"));
    mRequestPath = q.location == NSNotFound ? target : target->substringToIndex(q.location);
    return mRequestPath;
}

Ref<NSDictionary> KHttpConnection::variables() {
    if (!mVariables) mVariables = NSMutableDictionary::dictionary();
    if (!mRequest) return mVariables;
    NSRange q = mRequest->rangeOfString(S("?"));
    if (q.location == NSNotFound) return mVariables;
    auto rest = mRequest->substringFromIndex(q.location + 1);
    NSRange blank = rest->rangeOfString(S(" "));
    if (blank.location != NSNotFound) rest = rest->substringToIndex(blank.location);
    auto edges = NSCharacterSet::characterSetWithCharactersInString(S("&="));
    auto pairs = rest->componentsSeparatedByString(S("&"));
    for (NSUInteger i = 0; i < pairs->count(); ++i) {
        auto pair = kr_cast<NSString>(pairs->objectAtIndex(i));
        NSRange eq = pair->rangeOfString(S("="));
        if (eq.location == NSNotFound) continue;
        auto name = stringByDecodingSlashes(pair->substringToIndex(eq.location)->stringByTrimmingCharactersInSet(edges));
        auto value =
            stringByDecodingSlashes(pair->substringFromIndex(eq.location + 1)->stringByTrimmingCharactersInSet(edges));
        if (name && value && name->length()) mVariables->setObject(value, name);
    }
    return mVariables;
}

void KHttpConnection::setVariables(const Ref<NSDictionary> &variables) {
    if (!mVariables) mVariables = NSMutableDictionary::dictionary();
    if (variables) mVariables->addEntriesFromDictionary(variables);
}

void KHttpConnection::setBody(const Ref<NSData> &body) {
    mBody = body ? NSMutableData::dataWithBytes(body->bytes(), body->length()) : NSMutableData::data();
}

Ref<NSString> KHttpConnection::responseForCode(int code) {
    static const std::pair<int, const char *> phrases[] = {
        {200, "OK"}, {201, "Resource created"}, {202, "Resource accepted"},
        {203, "Non-authoratitive information"}, {204, "No content required to be sent"},
        {205, "Content has been reset"}, {206, "Partial content enclosed"},
        {301, "Resource has permanently moved"}, {302, "Resource found at different location"},
        {303, "Resource at different URI"}, {304, "Not modified"}, {305, "Use proxy server for URI"},
        {307, "Temporary redirect"}, {400, "Server did not understand request"}, {401, "Authorisation required"},
        {403, "Access denied. Authorisation will not help."}, {404, "Resource not found"},
        {405, "Cannot use access method for this resource"}, {406, "Unacceptable requirements in accept headers"},
        {407, "Proxy authentication required"}, {408, "Client took too long to generate request"},
        {409, "Conflicting accesses to resource. Try again"}, {410, "Resource no longer available on this server"},
        {411, "Must include Content-Length: header"}, {412, "Pre-conditions in headers failed"},
        {413, "Request entity is too large for server to handle"},
        {414, "URI is too long for server to handle (1500)"}, {415, "Media-type not supported by this server"},
        {416, "Partial range values are invalid"}, {417, "Expect header cannot be satisfied"},
        {500, "Server internal error"}, {501, "Server does not support this functionality"},
        {502, "Upstream failure while acting as gateway"}, {503, "Currently unable to satisfy this request"},
        {504, "Upstream timeout while acting as gateway"}, {505, "HTTP version not supported"}};
    for (auto &[c, phrase] : phrases)
        if (c == code) return S(phrase);
    return S("Unknown response code");
}

void KHttpConnection::replyWithCode(int code) { replyWithCode(code, nullptr, nullptr); }

void KHttpConnection::replyWithCode(int code, const Ref<NSMutableDictionary> &headers, const Ref<NSData> &body) {
    if (mClosed) return;
    mClosed = true;
    mSocket->sendLine(NSString::stringWithFormat("HTTP/1.0 %d %@", code, responseForCode(code)));
    char date[64];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", &local);
    mSocket->sendLine(NSString::stringWithFormat("Date: %s", date));
    mSocket->sendLine(S("Server: Qvr KHTTP Framework server"));
    mSocket->sendLine(S("Connection: close"));
    auto type = S(body ? "application/octet-stream" : "text/html");
    if (!headers) {
        mSocket->sendLine(NSString::stringWithFormat("Content-Type: %@", type));
    } else {
        if (!headers->objectForKey(S("CONTENT-TYPE"))) headers->setObject(type, S("CONTENT-TYPE"));
        auto keys = headers->allKeys();
        for (NSUInteger i = 0; i < keys->count(); ++i) {
            auto name = kr_cast<NSString>(keys->objectAtIndex(i));
            mSocket->sendLine(NSString::stringWithFormat("%@: %@", camelCaseString(name), headers->objectForKey(name)));
        }
    }
    mSocket->sendLine(S(""));
    if (body && body->length()) mSocket->send(body->bytes(), body->length());
    mSocket->close();
}

Ref<NSString> KHttpConnection::description() const {
    return NSString::stringWithFormat("KHttpConnection {body length=%lu} %@", mBody ? mBody->length() : 0ul,
                                      mHeaders);
}

// ---- KHttpRequest ------------------------------------------------------------------------------

Ref<KHttpRequest> KHttpRequest::initWithURL(const Ref<NSURL> &url) {
    if (!url) return nullptr;
    auto host = url->host() ? url->host() : S("localhost");
    long port = url->port() ? url->port()->longValue() : 80;
    KAddress address;
    if (port <= 0 || port > 65535 || KTcpSocket::resolveHost(&address, host, uint16_t(port)) != 0) {
        Log("Cannot resolve '%@:%ld'\n", host, port);
        return nullptr;
    }
    auto socket = KTcpSocket::socket();
    if (!socket || !socket->connectToRemote(address)) {
        Log("Failed to connect to '%@:%ld'\n", host, port);
        return nullptr;
    }
    auto r = makeRef<KHttpRequest>();
    r->mConn = KHttpConnection::initWithSocket(socket);
    r->mURL = url;
    return r;
}

void KHttpRequest::setValue(const Ref<NSString> &value, const Ref<NSString> &header) {
    if (!mHeaders) mHeaders = NSMutableDictionary::dictionary();
    if (value && header) mHeaders->setObject(value, header);
}

void KHttpRequest::setHeaders(const Ref<NSDictionary> &headers) {
    if (!mHeaders) mHeaders = NSMutableDictionary::dictionary();
    if (headers) mHeaders->addEntriesFromDictionary(headers);
}

void KHttpRequest::setValueForVariable(const Ref<NSString> &value, const Ref<NSString> &name) {
    if (value && name) mConn->setVariables(NSDictionary::dictionaryWithObject(value, name));
}

void KHttpRequest::setVariables(const Ref<NSDictionary> &variables) { mConn->setVariables(variables); }
void KHttpRequest::setBody(const Ref<NSData> &body) { mConn->setBody(body); }

namespace {

// name=value pairs, both escaped, joined by "&" (and the first separator).
std::string EncodedPairs(const Ref<NSDictionary> &variables, bool hasQuery, bool leading) {
    std::string out;
    auto keys = variables ? variables->allKeys() : NSArray::array();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        auto name = kr_cast<NSString>(keys->objectAtIndex(i));
        auto value = kr_cast<NSString>(variables->objectForKey(name));
        if (!name || !value) continue;
        if (leading || i) out += (i == 0 && !hasQuery) ? "?" : "&";
        out += FormEscaped(name)->UTF8String() + "=" + FormEscaped(value)->UTF8String();
    }
    return out;
}

}  // namespace

int KHttpRequest::get(Ref<NSData> *outBody, Ref<NSDictionary> *outHeaders) {
    std::string path = mURL->rawPath()->length() ? mURL->rawPath()->UTF8String() : "/";
    if (mURL->query()) path += "?" + mURL->query()->UTF8String();
    path += EncodedPairs(mConn->mVariables, mURL->query() != nullptr, true);
    return handleConnection(S(path), 2, outBody, outHeaders);
}

int KHttpRequest::post(Ref<NSData> *outBody, Ref<NSDictionary> *outHeaders) {
    std::string form = EncodedPairs(mConn->mVariables, true, false);
    mConn->setBody(NSData::dataWithBytes(form.data(), form.size()));
    setValue(S("application/x-www-form-urlencoded"), S("CONTENT-TYPE"));
    auto path = mURL->rawPath()->length() ? mURL->rawPath() : S("/");
    return handleConnection(path, 4, outBody, outHeaders);
}

namespace {

int ReadStatus(const Ref<KTcpSocket> &socket, const Ref<NSMutableDictionary> &headers) {
    auto line = socket->recvLine();
    if (!line || line->length() < 4 || !line->substringToIndex(4)->uppercaseString()->isEqualToString(S("HTTP")))
        return 0;
    auto fields = Trimmed(line)->componentsSeparatedByString(S(" "));
    if (fields->count() < 2) return 0;
    int status = kr_cast<NSString>(fields->objectAtIndex(1))->intValue();
    while (auto header = socket->recvLine()) {
        if (!Trimmed(header)->length()) break;
        if (auto parsed = KHttpConnection::parseHeader(header, false)) headers->addEntriesFromDictionary(parsed);
    }
    return status;
}

Ref<NSData> ReadBody(const Ref<KTcpSocket> &socket, const Ref<NSDictionary> &headers, std::size_t limit) {
    auto lengthText = kr_cast<NSString>(headers->objectForKey(S("Content-Length")));
    long long wanted = lengthText ? lengthText->longLongValue() : -1;
    if (lengthText && wanted <= 0) return nullptr;
    auto body = NSMutableData::data();
    char piece[kBodyPiece];
    while (wanted < 0 || (long long)body->length() < wanted) {
        std::size_t ask = wanted < 0 ? sizeof piece : std::min<std::size_t>(sizeof piece, wanted - body->length());
        long n = socket->recv(piece, ask);
        if (n <= 0) break;
        if (body->length() + std::size_t(n) > limit) return nullptr;
        body->appendBytes(piece, NSUInteger(n));
    }
    return body->length() ? body : nullptr;
}

}  // namespace

int KHttpRequest::handleConnection(const Ref<NSString> &path, int type, Ref<NSData> *outBody,
                                   Ref<NSDictionary> *outHeaders) {
    auto replyHeaders = NSMutableDictionary::dictionary();
    if (outBody) *outBody = nullptr;
    if (outHeaders) *outHeaders = replyHeaders;
    if (type != 2 && type != 4) {
        Log("Unknown request-type %d", type);
        return 0;
    }
    auto socket = mConn->socket();
    socket->sendLine(NSString::stringWithFormat("%s %@ HTTP/1.0", type == 2 ? "GET" : "POST", path));
    auto body = mConn->body();
    if (body && body->length()) {
        setValue(NSString::stringWithFormat("%lu", body->length()), S("CONTENT-LENGTH"));
        if (!mHeaders->objectForKey(S("CONTENT-TYPE"))) setValue(S("application/octet-stream"), S("CONTENT-TYPE"));
    }
    setValue(S(kClientSoftware), S("client-software"));
    auto keys = mHeaders->allKeys();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        auto name = kr_cast<NSString>(keys->objectAtIndex(i));
        auto value = kr_cast<NSString>(mHeaders->objectForKey(name));
        socket->sendLine(NSString::stringWithFormat("%@: %@", camelCaseString(stringByURLQuoting(name)),
                                                    stringByURLQuoting(value)));
    }
    socket->sendLine(S(""));
    if (body && body->length()) socket->send(body->bytes(), body->length());
    socket->setBlocking(true);
    int status = ReadStatus(socket, replyHeaders);
    auto replyBody = ReadBody(socket, replyHeaders, maxReplyBody);
    socket->close();
    if (outBody) *outBody = replyBody;
    return status;
}

// ---- KNetworkServer ------------------------------------------------------------------------------

namespace {
std::mutex gPublisherMutex;
KServicePublisher gPublisher;
}  // namespace

void KNetworkServer::setServicePublisher(KServicePublisher publisher) {
    std::lock_guard<std::mutex> guard(gPublisherMutex);
    gPublisher = std::move(publisher);
}

KServicePublisher KNetworkServer::discoveryPublisher() {
    return [](const Ref<NSString> &type, const Ref<NSString> &name, int port) {
        static std::mutex mutex;
        static std::vector<std::shared_ptr<AvahiDiscoveryBackend>> announced;
        if (!type || !name || port <= 0 || port > 65535) return false;
        std::string serviceType = type->UTF8String();
        if (!serviceType.empty() && serviceType.back() == '.') serviceType.pop_back();  // "_x._tcp." as DNS-SD writes it
        OSStatus err = 0;
        auto backend = AvahiDiscoveryBackend::create(&err);
        if (!backend || backend->registerService(name->UTF8String(), serviceType, uint16_t(port), {}) != 0)
            return false;
        std::lock_guard<std::mutex> guard(mutex);
        announced.push_back(std::move(backend));
        return true;
    };
}

Ref<KNetworkServer> KNetworkServer::initWithPort(int port, int timeoutMs) {
    auto s = makeRef<KNetworkServer>();
    s->mPort = port;
    s->mTimeout = timeoutMs;
    return s;
}

Ref<KNetworkServer> KNetworkServer::initWithService(const Ref<NSString> &type, const Ref<NSString> &name, int lowPort) {
    auto s = initWithPort(lowPort, 20000);
    s->mServiceName = NSString::stringWithFormat("_%@._tcp.", type);
    s->mName = name;
    return s;
}

// Binds once; a named server tries the next port while this one is in use.
Ref<KTcpSocket> KNetworkServer::bindListener() {
    bool named = mServiceName && mName;
    while (true) {
        KAddress address;
        KTcpSocket::resolveHost(&address, nullptr, uint16_t(mPort));
        auto socket = KTcpSocket::socket();
        if (!socket) return nullptr;
        if (socket->bindLocally(address)) return socket;
        if (!named || errno != EADDRINUSE || mPort >= 65535) return nullptr;
        ++mPort;
    }
}

Ref<KTcpSocket> KNetworkServer::handleServer(const Ref<KTcpSocket> &listener) {
    auto socket = KTcpSocket::initWithAccept(listener);
    if (!socket) return nullptr;
    auto connection = KHttpConnection::initWithSocket(socket);
    connection->setDelegate(mDelegate);
    connection->setLimits(limits);
    socket->setConnection(connection);
    return socket;
}

bool KNetworkServer::handleClient(const Ref<KTcpSocket> &socket) {
    auto connection = socket->connection();
    return connection && socket->channel() >= 0 && connection->dataReady();
}

void KNetworkServer::serve(const Ref<KTcpSocket> &listener) {
    auto set = makeRef<KTcpSocketSet>();
    set->addSocket(listener);
    int wait = std::min(mTimeout, 250);  // limits are checked at least this often
    while (!mTerminate) {
        set->checkWithTimeout(unsigned(wait));
        std::vector<Ref<KTcpSocket>> closing;
        for (auto socket : std::vector<Ref<KTcpSocket>>(set->sockets())) {
            if (socket.get() == listener.get()) continue;
            bool overdue = socket->connection() && socket->connection()->headOverdue();
            if (overdue || (socket->ready() && !handleClient(socket))) closing.push_back(socket);
            else socket->setReady(false);
        }
        for (auto &socket : closing) {
            socket->close();
            set->deleteSocket(socket);
        }
        if (listener->ready()) {
            listener->setReady(false);
            if (auto accepted = handleServer(listener)) {
                if (set->sockets().size() - 1 >= limits.maxConnections) accepted->close();
                else set->addSocket(accepted);
            }
        }
    }
    for (auto &socket : set->sockets())
        if (socket.get() != listener.get()) socket->close();
}

void KNetworkServer::run() {
    auto listener = bindListener();
    if (!listener) return;
    {
        sockaddr_in sin{};
        socklen_t length = sizeof sin;
        getsockname(listener->channel(), reinterpret_cast<sockaddr *>(&sin), &length);
        mPort = ntohs(sin.sin_port);
    }
    if (mServiceName && mName) {
        KServicePublisher publisher;
        {
            std::lock_guard<std::mutex> guard(gPublisherMutex);
            publisher = gPublisher;
        }
        if (publisher && !publisher(mServiceName, mName, mPort)) {
            Log("Could not vend service %@", mServiceName);
            mTerminate = true;
        }
    }
    listener->setNoDelay();
    mListening = true;
    serve(listener);
    mListening = false;
    listener->close();
}

Ref<NSString> camelCaseString(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::u16string s = text->utf16();
    bool start = true;
    for (char16_t &c : s) {
        if (c == u'-' || c == u' ') {
            c = u'-';
            start = true;
            continue;
        }
        if (c < 128) c = start ? char16_t(toupper(c)) : char16_t(tolower(c));
        start = false;
    }
    return NSString::stringWithUTF16(std::move(s));
}
