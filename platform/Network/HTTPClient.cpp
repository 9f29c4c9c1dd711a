#include "platform/Network/HTTPClient.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Network/HTTPAuthentication.h"
#include "support/Hash.h"
#include "support/Threads.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

constexpr int kMaxAuthRounds = 8;
constexpr std::size_t kPendingLimit = 1 << 20;  // unread body bytes before the transfer pauses
constexpr double kIdleInterval = 0.1;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string U(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::mutex gTimeoutsMutex;
HTTPTimeouts gTimeouts;
thread_local std::optional<HTTPTimeouts> tThreadTimeouts;
std::mutex gTrustMutex;
std::string gTestAuthorities;  // a test's own authorities, empty: none

long Milliseconds(double seconds) { return long(std::clamp(seconds, 0.001, 1e6) * 1000); }

}  // namespace

struct HTTPTransfer {
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    curl_slist *headers = nullptr;
    HTTPRequestClient *client = nullptr;
    std::string head;                 // the current response's head as it arrives
    CFHTTPMessageRef response;
    std::string pending;              // body bytes the caller has not read yet
    std::string postData;
    bool headDone = false, done = false, paused = false, stopped = false, overflow = false;
    CURLcode code = CURLE_OK;
    OSStatus stopResult = 0;

    ~HTTPTransfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
};

namespace {

void StartHead(HTTPTransfer &t) {
    t.response = nullptr;
    t.headDone = false;
    t.head.clear();
}

void FinishHead(HTTPTransfer &t) {
    auto message = CFHTTPMessageCreateEmpty(nullptr, false);
    if (!CFHTTPMessageAppendBytes(message, reinterpret_cast<const uint8_t *>(t.head.data()), long(t.head.size())) ||
        !message->headerComplete)
        return;
    t.response = message;
    t.headDone = true;
    HTTPRequestClient &c = *t.client;
    c.contentLength = -1;
    if (const std::string *length = message->header("Content-Length")) {
        char *end = nullptr;
        unsigned long long v = std::strtoull(length->c_str(), &end, 10);
        if (end && !*end && !length->empty() && (*length)[0] != '-' && v <= uint64_t(INT64_MAX))
            c.contentLength = int64_t(v);
    }
}

size_t OnHeader(char *data, size_t size, size_t count, void *user) {
    auto &t = *static_cast<HTTPTransfer *>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) StartHead(t);
    if (t.head.size() + line.size() > kHTTPMessageMaxHead) return 0;
    t.head.append(line);
    if (line == "\r\n" || line == "\n") FinishHead(t);
    return size * count;
}

// Room in 32768-byte steps as bytes arrive, never ahead of them.
bool Append(HTTPRequestClient &c, const char *data, size_t n) {
    if (!c.body) c.body = NSMutableData::data();
    if (c.bytesReceived + n > std::min(c.maxBody, kHTTPMaxBody)) return false;
    c.body->appendBytes(data, n);
    c.bytesReceived += n;
    return true;
}

size_t OnBody(char *data, size_t size, size_t count, void *user) {
    auto &t = *static_cast<HTTPTransfer *>(user);
    size_t n = size * count;
    HTTPRequestClient &c = *t.client;
    if (c.flags & kHTTPCollectBody) {
        if (!Append(c, data, n)) {
            t.overflow = true;
            return 0;
        }
        return n;
    }
    if (t.pending.size() + n > kPendingLimit) {
        t.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t.pending.append(data, n);
    c.bytesReceived += n;
    return n;
}

OSStatus StatusForCurl(HTTPTransfer &t) {
    switch (t.code) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kHTTPUnknownHostErr;
    case CURLE_PARTIAL_FILE: return supEOFErr;
    case CURLE_WRITE_ERROR: return t.overflow ? supMemFullErr : supIOErr;
    case CURLE_UNSUPPORTED_PROTOCOL: return supParamErr;  // e.g. a redirect to a file URL
    case CURLE_OPERATION_TIMEDOUT: return kHTTPTimeoutErr;
    default: break;
    }
    long osError = 0;
    curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osError);
    return osError ? PosixErrorToOSStatus(int(osError)) : supIOErr;
}

void SetMethodAndBody(HTTPTransfer &t, const CFHTTPMessageRef &request) {
    const std::string &method = request->method;
    if (request->body && request->body->length()) {
        t.postData.assign(reinterpret_cast<const char *>(request->body->bytes()), request->body->length());
        curl_easy_setopt(t.easy, CURLOPT_POSTFIELDS, t.postData.data());
        curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.postData.size()));
    }
    if (method == "HEAD") curl_easy_setopt(t.easy, CURLOPT_NOBODY, 1L);
    else if (method != "GET" || t.postData.size()) curl_easy_setopt(t.easy, CURLOPT_CUSTOMREQUEST, method.c_str());
}

void SetTimeouts(HTTPTransfer &t) {
    HTTPTimeouts bounds = HTTPGetTimeouts();
    curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(bounds.connectSeconds));
    curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_LIMIT, std::max(bounds.lowSpeedBytes, 1L));
    curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_TIME, std::max(bounds.lowSpeedSeconds, 1L));
}

void SetTrust(HTTPTransfer &t) {
    std::lock_guard<std::mutex> guard(gTrustMutex);
    if (gTestAuthorities.empty()) return;
    curl_easy_setopt(t.easy, CURLOPT_CAINFO, gTestAuthorities.c_str());
}

void SetCredentials(HTTPTransfer &t, const CFHTTPMessageRef &request) {
    for (auto &cred : request->credentials) {
        long method = cred.method == "Digest" ? CURLAUTH_DIGEST
                      : cred.method == "Negotiate" ? CURLAUTH_NEGOTIATE : CURLAUTH_BASIC;
        if (cred.forProxy) {
            curl_easy_setopt(t.easy, CURLOPT_PROXYUSERNAME, cred.user.c_str());
            curl_easy_setopt(t.easy, CURLOPT_PROXYPASSWORD, cred.password.c_str());
            curl_easy_setopt(t.easy, CURLOPT_PROXYAUTH, method);
        } else {
            curl_easy_setopt(t.easy, CURLOPT_USERNAME, cred.user.c_str());
            curl_easy_setopt(t.easy, CURLOPT_PASSWORD, cred.password.c_str());
            curl_easy_setopt(t.easy, CURLOPT_HTTPAUTH, method);
        }
    }
}

std::shared_ptr<HTTPTransfer> MakeTransfer(HTTPRequestClient &c, const CFHTTPMessageRef &request) {
    auto t = std::make_shared<HTTPTransfer>();
    t->client = &c;
    t->easy = curl_easy_init();
    t->multi = curl_multi_init();
    if (!t->easy || !t->multi) return nullptr;
    auto url = CopyURLWithoutUserInfo(request->url);
    if (!url) return nullptr;
    curl_easy_setopt(t->easy, CURLOPT_URL, U(url->absoluteString()).c_str());
    curl_easy_setopt(t->easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t->easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t->easy, CURLOPT_FOLLOWLOCATION, (c.flags & kHTTPFollowRedirects) ? 1L : 0L);
    curl_easy_setopt(t->easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(t->easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t->easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(t->easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
    if (c.flags & kHTTPCollectBody) curl_easy_setopt(t->easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    if (c.flags & kHTTPNoProxy) curl_easy_setopt(t->easy, CURLOPT_NOPROXY, "*");
    if (c.flags & kHTTPRawTransfer) curl_easy_setopt(t->easy, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    for (auto &[name, value] : request->headers)
        t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers);
    SetMethodAndBody(*t, request);
    SetCredentials(*t, request);
    SetTimeouts(*t);
    SetTrust(*t);
    curl_multi_add_handle(t->multi, t->easy);
    return t;
}

// One turn of the transfer: waits up to `waitMs` for the socket, then runs it.
void Pump(HTTPTransfer &t, int waitMs) {
    if (t.done) return;
    curl_multi_poll(t.multi, nullptr, 0, waitMs, nullptr);
    int running = 0;
    curl_multi_perform(t.multi, &running);
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(t.multi, &left))
        if (msg->msg == CURLMSG_DONE) {
            t.done = true;
            t.code = msg->data.result;
        }
}

// Runs the calling thread's run loop until the exchange ends: the whole body,
// or the head and the first body bytes without kHTTPCollectBody; at
// `deadline` (Now()) it ends with kHTTPTimeoutErr.
void Run(HTTPRequestClient &c, HTTPTransfer &t, double deadline) {
    double nextIdle = Now() + kIdleInterval;
    NSRunLoop::runUntil([&] {
        Pump(t, 10);
        if (!t.done && Now() >= deadline) {
            t.stopped = true;
            t.stopResult = kHTTPTimeoutErr;
        }
        if (c.idleCallback && Now() >= nextIdle) {
            OSStatus answer = c.idleCallback->proc(c.idleCallback, kHTTPIdleEvent, SupportWord(-1), SupportWord(-1),
                                                   SupportWord(-1), 0);
            nextIdle = Now() + kIdleInterval;
            if (answer) {
                t.stopped = true;
                t.stopResult = answer;
            }
        }
        bool early = !(c.flags & kHTTPCollectBody) && t.headDone && (!t.pending.empty() || t.done);
        return t.done || t.stopped || early;
    });
}

OSStatus Outcome(HTTPRequestClient &c, HTTPTransfer &t) {
    if (t.stopped) return t.stopResult;
    if (!t.done) return 0;
    OSStatus err = StatusForCurl(t);
    if (err) return err;
    bool encoded = t.response && t.response->header("Content-Encoding");
    if ((c.flags & kHTTPCollectBody) && !encoded && c.contentLength >= 0 &&
        c.bytesReceived < uint64_t(c.contentLength))
        return supEOFErr;
    return 0;
}

bool Answerable(HTTPRequestClient &c, const CFHTTPMessageRef &request, const CFHTTPMessageRef &response) {
    long status = response->statusCode;
    if (!((status == 401 && !(c.flags & kHTTPNoAuthRetry)) || (status == 407 && !(c.flags & kHTTPNoProxy))))
        return false;
    return HTTPAuthHandleChallenge(response, request->url, request) && HTTPAuthAskForCredentials(request, response);
}

}  // namespace

OSStatus HTTPRequestPerform(HTTPRequestClient *client, const CFHTTPMessageRef &request, CFHTTPMessageRef *outResponse,
                            Ref<NSURL> *outFinalURL, HTTPIdleCallback *idle, uint32_t flags) {
    if (!client || !request || !outResponse || !outFinalURL || !request->url || !request->url->host() ||
        !request->url->scheme())
        return supParamErr;
    GlobalInit();
    HTTPRequestDispose(client);
    const uint64_t maxBody = client->maxBody;
    *client = HTTPRequestClient();
    client->maxBody = maxBody;
    client->flags = flags;
    client->idleCallback = idle;
    client->result = kHTTPInProgressErr;
    auto url = request->url;
    if (url->user() && url->password())
        CFHTTPMessageAddAuthentication(request, nullptr, url->user(), url->password(),
                                       NSString::stringWithUTF8String("Basic"), false);
    if (!(flags & (kHTTPNoProxy | kHTTPNoAuthRetry))) HTTPAuthApplyCredentials(request);
    double deadline = Now() + HTTPGetTimeouts().totalSeconds;
    for (int round = 0;; ++round) {
        client->body = nullptr;
        client->bytesReceived = 0;
        client->transfer = MakeTransfer(*client, request);
        if (!client->transfer) return client->result = supParamErr;
        Run(*client, *client->transfer, deadline);
        HTTPTransfer &t = *client->transfer;
        client->result = Outcome(*client, t);
        if (client->result) return client->result;
        if (!t.response) return client->result = supEOFErr;
        client->responseHeader = t.response;
        if (round + 1 < kMaxAuthRounds && t.done && Answerable(*client, request, t.response)) continue;
        break;
    }
    HTTPTransfer &t = *client->transfer;
    char *effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    *outFinalURL = effective ? NSURL::URLWithString(std::string_view(effective)) : request->url;
    if (client->body) t.response->body = client->body;
    *outResponse = t.response;
    return client->result;
}

OSStatus HTTPRequestReadAvailable(HTTPRequestClient *client, void *buffer, uint32_t capacity, uint32_t *outCount) {
    if (!client || !buffer || !outCount) return supParamErr;
    *outCount = 0;
    if (!client->transfer) return -28;
    HTTPTransfer &t = *client->transfer;
    if (t.pending.empty()) {
        if (t.paused) {
            t.paused = false;
            curl_easy_pause(t.easy, CURLPAUSE_CONT);
        }
        Pump(t, 0);
    }
    if (!t.pending.empty()) {
        uint32_t n = uint32_t(std::min<std::size_t>(capacity, t.pending.size()));
        std::memcpy(buffer, t.pending.data(), n);
        t.pending.erase(0, n);
        *outCount = n;
        return 0;
    }
    if (!t.done) return 0;
    OSStatus err = StatusForCurl(t);
    return err ? err : supEOFErr;
}

OSStatus HTTPRequestWait(HTTPRequestClient *client, double seconds, int wakeFd) {
    if (!client) return supParamErr;
    if (!client->transfer) return -28;
    HTTPTransfer &t = *client->transfer;
    if (!t.pending.empty() || t.done) return 0;
    curl_waitfd wake{wakeFd, CURL_WAIT_POLLIN, 0};
    curl_multi_poll(t.multi, wakeFd >= 0 ? &wake : nullptr, wakeFd >= 0 ? 1 : 0, int(Milliseconds(seconds)), nullptr);
    return 0;
}

OSStatus HTTPRequestDispose(HTTPRequestClient *client) {
    if (!client) return 0;
    client->transfer.reset();
    client->responseHeader = nullptr;
    client->body = nullptr;
    client->bytesReceived = 0;
    return 0;
}

void HTTPSetTimeouts(const HTTPTimeouts &timeouts) {
    std::lock_guard<std::mutex> guard(gTimeoutsMutex);
    gTimeouts = timeouts;
}

void HTTPSetThreadTimeouts(const HTTPTimeouts *timeouts) {
    if (timeouts) tThreadTimeouts = *timeouts;
    else tThreadTimeouts.reset();
}

HTTPTimeouts HTTPGetTimeouts() {
    if (tThreadTimeouts) return *tThreadTimeouts;
    std::lock_guard<std::mutex> guard(gTimeoutsMutex);
    return gTimeouts;
}

void HTTPTrustAuthoritiesForTesting(const char *path) {
    std::lock_guard<std::mutex> guard(gTrustMutex);
    gTestAuthorities = path ? path : "";
}

bool GetPrimaryEthernetAddress(uint8_t outAddress[6], uint8_t outMachineID[6]) {
    static std::once_flag once;
    static bool known = false;
    static uint8_t address[6], machine[6];
    std::call_once(once, [] {
        ifaddrs *list = nullptr;
        if (getifaddrs(&list) != 0) return;
        for (ifaddrs *a = list; a && !known; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
            auto *ll = reinterpret_cast<sockaddr_ll *>(a->ifa_addr);
            static const uint8_t zero[6] = {};
            if (ll->sll_halen != 6 || std::memcmp(ll->sll_addr, zero, 6) == 0) continue;
            std::memcpy(address, ll->sll_addr, 6);
            known = true;
        }
        freeifaddrs(list);
        if (!known) return;
        uint8_t input[8 + 18 + 8];
        std::memcpy(input, "Ethernet", 8);
        for (int i = 0; i < 3; ++i) std::memcpy(input + 8 + 6 * i, address, 6);
        std::memcpy(input + 26, "Ethernet", 8);
        HashRef hash = nullptr;
        HashDigest digest{};
        if (HashCreate(0, kHashMD5, &hash) == 0) {
            HashUpdate(hash, input, sizeof input);
            HashFinal(hash, &digest);
            HashDispose(hash);
        }
        std::memcpy(machine, digest.bytes + 8, 6);
    });
    if (known && outAddress) std::memcpy(outAddress, address, 6);
    if (known && outMachineID) std::memcpy(outMachineID, machine, 6);
    return known;
}
