// The synchronous HTTP client: sends a request message on the calling thread
// through libcurl's multi interface, driven from the thread's run loop, with
// proxies from http_proxy / https_proxy / no_proxy, the credentials the
// authentication manager knows, and retries after 401 and 407 challenges.
//
// Only http and https are spoken, also on redirects (at most 20), and
// certificates are always checked. A collected body grows as bytes arrive,
// up to the client's maxBody (-108 beyond it); a body shorter than its
// "Content-Length" ends with -39. An unknown host gives -3150; a peer that
// stalls gives kHTTPTimeoutErr (see HTTPTimeouts); other failures give the
// system's error.
#pragma once

#include "platform/Network/HTTPMessage.h"
#include "support/SupportBase.h"

#include <cstdint>
#include <memory>

constexpr uint64_t kHTTPMaxBody = 256ull * 1024 * 1024;
constexpr uint32_t kHTTPBodyGrowStep = 32768;
constexpr OSStatus kHTTPInProgressErr = -9074;
constexpr OSStatus kHTTPUnknownHostErr = -3150;
constexpr OSStatus kHTTPTimeoutErr = -3259;  // ETIMEDOUT as the system's status

// How long an exchange waits on its peer. Each bound that passes ends the
// exchange with kHTTPTimeoutErr; a caller's idle callback may end it sooner.
//  - connectSeconds: making the connection (30 s).
//  - lowSpeedBytes, lowSpeedSeconds: fewer than lowSpeedBytes a second for
//    lowSpeedSeconds in a row is a stall (1 byte a second over 60 s; whole
//    seconds, at least 1). It holds for the whole transfer, also while the
//    caller reads a body piecewise (a URL stream's read waits no longer than
//    lowSpeedSeconds for a byte).
//  - totalSeconds: all of HTTPRequestPerform, every authentication round and
//    redirect included: up to the whole body with kHTTPCollectBody, up to the
//    head and the first body bytes without it (5 minutes). A body read
//    piecewise afterwards may take as long as it keeps moving.
struct HTTPTimeouts {
    double connectSeconds = 30;
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 60;
    double totalSeconds = 300;
};
// The bounds of the exchanges started from now on, for the whole process.
void HTTPSetTimeouts(const HTTPTimeouts &timeouts);
// The bounds of the exchanges the calling thread starts from now on, in place
// of the process's; nullptr: the process's again.
void HTTPSetThreadTimeouts(const HTTPTimeouts *timeouts);
HTTPTimeouts HTTPGetTimeouts();  // the calling thread's

enum : uint32_t {
    kHTTPCollectBody = 1,     // send "Accept-Encoding: gzip", collect and decode the whole body
    kHTTPFollowRedirects = 2,
    kHTTPNoProxy = 4,         // ignore proxy settings, do not answer 407
    kHTTPNoAuthRetry = 8,     // do not answer 401
    kHTTPPersistent = 16,
    kHTTPRawTransfer = 32,    // hand out a chunked body as it came, framing included
};

constexpr uint32_t kHTTPIdleEvent = FourCC("idle");

struct HTTPIdleCallback;
// Answers 0 to go on, or a status that cancels the request with it.
typedef OSStatus (*HTTPIdleProc)(HTTPIdleCallback *record, uint32_t event, SupportWord a, SupportWord b,
                                 SupportWord c, SupportWord d);
struct HTTPIdleCallback {
    HTTPIdleProc proc;
};

struct HTTPTransfer;

struct HTTPRequestClient {
    std::shared_ptr<HTTPTransfer> transfer;
    HTTPIdleCallback *idleCallback = nullptr;
    uint32_t flags = 0;
    OSStatus result = 0;
    CFHTTPMessageRef responseHeader;
    Ref<NSMutableData> body;
    int64_t contentLength = -1;
    uint64_t bytesReceived = 0;
    // The most a collected body may hold (at most kHTTPMaxBody); set before
    // HTTPRequestPerform, which keeps it.
    uint64_t maxBody = kHTTPMaxBody;
};

OSStatus HTTPRequestPerform(HTTPRequestClient *client, const CFHTTPMessageRef &request, CFHTTPMessageRef *outResponse,
                            Ref<NSURL> *outFinalURL, HTTPIdleCallback *idle, uint32_t flags);
// Without kHTTPCollectBody: what has arrived of the body, without blocking.
// 0 with *outCount (0 while more is coming), -39 at the end, -28 without a
// transfer, or the transfer's error.
OSStatus HTTPRequestReadAvailable(HTTPRequestClient *client, void *buffer, uint32_t capacity, uint32_t *outCount);
// Without kHTTPCollectBody: blocks until the transfer's socket has news, the
// descriptor `wakeFd` (-1: none) turns readable, or `seconds` pass; returns
// at once while unread bytes wait or the transfer has ended. 0, or -28
// without a transfer. HTTPRequestReadAvailable then tells what came.
OSStatus HTTPRequestWait(HTTPRequestClient *client, double seconds, int wakeFd);
OSStatus HTTPRequestDispose(HTTPRequestClient *client);

// For tests of https exchanges with a server of their own: the authorities in
// the PEM file `path` stand in for the system's bundle of them (nullptr: the
// system's bundle again). Certificates and host names are checked all the
// same; the program itself never calls this.
void HTTPTrustAuthoritiesForTesting(const char *path);

// YES with the address of the first Ethernet interface (and the machine
// identifier derived from it); computed once.
bool GetPrimaryEthernetAddress(uint8_t outAddress[6], uint8_t outMachineID[6]);
