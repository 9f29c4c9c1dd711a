#include "platform/Network/AsyncStream.h"

#include "platform/Network/HTTPClient.h"
#include "support/Gzip.h"
#include "support/MemBuffer.h"
#include "support/Sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <strings.h>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kStreamMagic = FourCC("strm");

constexpr uint32_t Code(const char (&s)[5]) { return FourCC(s); }

}  // namespace

// The idle callback of a URL stream's request: the proc comes first, as
// HTTPRequestPerform hands the record back.
struct StreamIdle {
    HTTPIdleCallback record;
    AsyncStream *stream;
};

struct AsyncStream {
    uint32_t magic = kStreamMagic;
    uint32_t kind = 0;
    uint32_t flags = 0;
    int8_t permission = 0;
    StreamOpenParams params;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<StreamCommand *> pending;
    bool closed = false, closing = false, stop = false;
    std::thread worker;
    uint64_t position = 0;
    std::string pushedBack;
    bool chunked = false;
    ChunkedDecoder decoder{};
    // Read-ahead (file streams): buffers filled ahead of the reader, oldest first.
    struct Buffer {
        uint8_t *data;
        uint32_t filled, consumed;
    };
    ReadAheadSetup *readAheadSetup = nullptr;
    bool readAheadActive = false;
    std::deque<Buffer> filledBuffers, freeBuffers;
    uint32_t bufferedBytes = 0;
    // Kind state.
    int16_t forkRef = 0;
    int socket = -1;
    sockaddr_in udpPeer{};  // set by "SIPI"
    MemBuffer memory{};
    HTTPRequestClient http;
    // Set by the close: the URL worker leaves its request or its wait for bytes.
    std::atomic<bool> cancelled{false};
    int wakeFd = -1;  // URL streams: readable once cancelled
    StreamIdle idle{};
    std::string httpHead;  // the serialised response head, read first
    bool httpStarted = false;
    std::string finalURL;
};

namespace {

void Complete(StreamCommand *c, OSStatus result) {
    if (c->countOut) *c->countOut = c->done;
    c->result = result;
    if (c->completion) c->completion(c);
}

// ---- read-ahead (file streams) ----------------------------------------------------

std::mutex gSetupMutex;  // guards the owners of read-ahead setups

// Hands out buffered bytes, oldest first; emptied buffers become free.
uint32_t TakeBuffered(AsyncStream &s, uint8_t *out, uint32_t wanted) {
    uint32_t done = 0;
    while (done < wanted && !s.filledBuffers.empty()) {
        auto &b = s.filledBuffers.front();
        uint32_t n = std::min(wanted - done, b.filled - b.consumed);
        if (out) std::memcpy(out + done, b.data + b.consumed, n);
        b.consumed += n;
        done += n;
        if (b.consumed == b.filled) {
            s.freeBuffers.push_back(b);
            s.filledBuffers.pop_front();
        }
    }
    s.bufferedBytes -= done;
    s.position += done;
    return done;
}

// A target ahead within the buffered bytes, or behind within the first
// buffer's consumed bytes, is reached without touching the fork.
bool SeekInBuffers(AsyncStream &s, uint64_t target) {
    if (s.filledBuffers.empty()) return false;
    if (target >= s.position) {
        if (target - s.position > s.bufferedBytes) return false;
        TakeBuffered(s, nullptr, uint32_t(target - s.position));
        return true;
    }
    auto &first = s.filledBuffers.front();
    if (s.position - target > first.consumed) return false;
    uint32_t back = uint32_t(s.position - target);
    first.consumed -= back;
    s.bufferedBytes += back;
    s.position = target;
    return true;
}

// Empties every buffer and puts the fork back where the reader is.
OSStatus DropReadAhead(AsyncStream &s) {
    if (!s.readAheadSetup) return 0;
    for (auto &b : s.filledBuffers) s.freeBuffers.push_back(b);
    s.filledBuffers.clear();
    s.bufferedBytes = 0;
    s.readAheadActive = true;  // the new position may have data again
    return ForkSetPosition(s.forkRef, s.position);
}

OSStatus EnableReadAhead(AsyncStream &s, ReadAheadSetup *setup) {
    if (s.kind == kStreamMemory) return 0;
    if (s.kind != kStreamFile || s.readAheadSetup || !setup || setup->magic != FourCC("srai") || !setup->memory ||
        !setup->count || !setup->capacity || setup->stride < setup->capacity)
        return supParamErr;
    {
        std::lock_guard<std::mutex> guard(gSetupMutex);
        if (setup->owner) return supParamErr;
        setup->owner = &s;
    }
    s.readAheadSetup = setup;
    for (uint32_t i = 0; i < setup->count; ++i)
        s.freeBuffers.push_back({setup->memory + std::size_t(i) * setup->stride, 0, 0});
    s.readAheadActive = true;
    return 0;
}

OSStatus DisableReadAhead(AsyncStream &s) {
    if (!s.readAheadSetup) return s.kind == kStreamFile ? 0 : supParamErr;
    OSStatus err = DropReadAhead(s);
    s.freeBuffers.clear();
    s.readAheadActive = false;
    std::lock_guard<std::mutex> guard(gSetupMutex);
    s.readAheadSetup->owner = nullptr;
    s.readAheadSetup = nullptr;
    return err;
}

// Idle with a free buffer: nothing waits but, at most, a "Fill".
bool FillDue(AsyncStream &s) {
    return s.readAheadActive && !s.freeBuffers.empty() && !s.closing && !s.stop &&
           (s.pending.empty() || s.pending.front()->code == Code("Fill"));
}

// Fills one free buffer with the fork's lock released; the end of the data
// or an error stops read-ahead (a later read meets the error itself).
void FillOne(AsyncStream &s, std::unique_lock<std::mutex> &lock) {
    auto b = s.freeBuffers.front();
    s.freeBuffers.pop_front();
    uint32_t capacity = s.readAheadSetup->capacity, got = 0;
    lock.unlock();
    OSStatus err = ForkRead(s.forkRef, b.data, capacity, &got);
    lock.lock();
    if (s.chunked && got) {
        size_t decoded = 0;
        if (ChunkedDecode(&s.decoder, b.data, got, &decoded)) err = supEOFErr;
        got = uint32_t(decoded);
    }
    if (err) s.readAheadActive = false;
    b.filled = got;
    b.consumed = 0;
    s.bufferedBytes += got;
    auto *last = s.filledBuffers.empty() ? nullptr : &s.filledBuffers.back();
    if (got && last && capacity - last->filled >= got) {  // merged into the last buffer's free room
        std::memcpy(last->data + last->filled, b.data, got);
        last->filled += got;
        got = 0;
    }
    if (got) s.filledBuffers.push_back(b);
    else s.freeBuffers.push_back(b);
}

// ---- per kind ---------------------------------------------------------------------

OSStatus OpenSocket(AsyncStream &s) {
    std::string host = s.params.peer, port = "80";
    std::size_t colon = host.rfind(':');
    if (colon != std::string::npos) port = host.substr(colon + 1), host = host.substr(0, colon);
    addrinfo hints{}, *list = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = s.params.protocol == kStreamUDP ? SOCK_DGRAM : SOCK_STREAM;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || !list) return -3150;
    s.socket = ::socket(AF_INET, hints.ai_socktype | SOCK_CLOEXEC, 0);
    OSStatus err = s.socket < 0 ? PosixErrorToOSStatus(errno) : 0;
    if (!err && connect(s.socket, list->ai_addr, list->ai_addrlen) != 0) err = PosixErrorToOSStatus(errno);
    freeaddrinfo(list);
    timeval tv{60, 0};
    if (!err) setsockopt(s.socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return err;
}

// What the transfer has of the body: waits on its socket and on the close,
// and no longer than the stall bound for a byte (kHTTPTimeoutErr then).
OSStatus ReadURLBody(AsyncStream &s, uint8_t *buffer, uint32_t count, uint32_t *outCount) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(std::max(HTTPGetTimeouts().lowSpeedSeconds, 1L));
    while (true) {
        OSStatus err = HTTPRequestReadAvailable(&s.http, buffer, count, outCount);
        if (err || *outCount) return err;
        if (s.cancelled) return kStreamClosingErr;
        double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0) return kHTTPTimeoutErr;
        HTTPRequestWait(&s.http, left, s.wakeFd);
    }
}

OSStatus CancelOnClose(HTTPIdleCallback *record, uint32_t, SupportWord, SupportWord, SupportWord, SupportWord) {
    return reinterpret_cast<StreamIdle *>(record)->stream->cancelled ? kStreamClosingErr : 0;
}

// Raw bytes of the endpoint (before chunked decoding).
OSStatus RawRead(AsyncStream &s, uint8_t *buffer, uint32_t count, bool some, uint32_t *outCount) {
    *outCount = 0;
    switch (s.kind) {
    case kStreamFile:
        return ForkRead(s.forkRef, buffer, count, outCount);
    case kStreamMemory:
        return MemBufferRead(&s.memory, uint32_t(s.position), buffer, count, outCount);
    case kStreamSocket:
        while (*outCount < count) {
            ssize_t n = recv(s.socket, buffer + *outCount, count - *outCount, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return supEOFErr;
            *outCount += uint32_t(n);
            if (some || s.params.protocol == kStreamUDP) break;
        }
        return 0;
    case kStreamURL: {
        if (!s.httpHead.empty()) {
            *outCount = uint32_t(std::min<std::size_t>(count, s.httpHead.size()));
            std::memcpy(buffer, s.httpHead.data(), *outCount);
            s.httpHead.erase(0, *outCount);
            return 0;
        }
        if (!s.httpStarted) return supEOFErr;
        return ReadURLBody(s, buffer, count, outCount);
    }
    default:
        return supParamErr;
    }
}

OSStatus DoRead(AsyncStream &s, StreamCommand *c) {
    auto *out = static_cast<uint8_t *>(c->buffer);
    bool some = c->options & kStreamReadSome;
    // Pushed-back bytes come first; they were decoded already.
    uint32_t fromPush = uint32_t(std::min<std::size_t>(c->requested, s.pushedBack.size()));
    std::memcpy(out, s.pushedBack.data(), fromPush);
    s.pushedBack.erase(0, fromPush);
    c->done = fromPush;
    s.position += fromPush;
    c->done += TakeBuffered(s, out + c->done, c->requested - c->done);
    while (c->done < c->requested && !(some && c->done)) {
        uint32_t got = 0;
        bool head = s.kind == kStreamURL && !s.httpHead.empty();  // the response head is not chunked
        OSStatus err = RawRead(s, out + c->done, c->requested - c->done, some, &got);
        if (s.kind == kStreamMemory || s.kind == kStreamFile) s.position += got;
        if (s.chunked && got && !head) {
            size_t decoded = 0;
            OSStatus derr = ChunkedDecode(&s.decoder, out + c->done, got, &decoded);
            if (derr) return derr;
            got = uint32_t(decoded);
            if (s.decoder.state == kChunkedDone && !err) err = c->done + got < c->requested ? supEOFErr : 0;
        }
        if (s.kind != kStreamMemory && s.kind != kStreamFile) s.position += got;
        c->done += got;
        if (err) return err == supEOFErr ? supEOFErr : (c->done = 0, err);
        if (s.chunked && !head && s.decoder.state == kChunkedDone) return c->done < c->requested ? supEOFErr : 0;
    }
    return 0;
}

OSStatus StartURL(AsyncStream &s, const uint8_t *raw, uint32_t length) {
    auto request = CFHTTPMessageCreateEmpty(nullptr, true);
    if (!CFHTTPMessageAppendBytes(request, raw, long(length)) || !request->headerComplete || !request->url)
        return supParamErr;
    // The request line names a path; the stream's URL gives scheme and host.
    auto base = NSURL::URLWithString(std::string_view(s.params.peer));
    if (base && !request->url->host()) {
        std::string path = request->url->absoluteString()->UTF8String();
        std::string root = base->scheme()->UTF8String() + std::string("://") + base->host()->UTF8String() +
                           (base->port() ? ":" + std::to_string(base->port()->longValue()) : std::string());
        request->url = NSURL::URLWithString(std::string_view(root + path));
    }
    if (!request->url) return supParamErr;
    request->headers.erase(std::remove_if(request->headers.begin(), request->headers.end(),
                                          [](auto &h) { return strcasecmp(h.first.c_str(), "Host") == 0; }),
                           request->headers.end());
    CFHTTPMessageRef response;
    Ref<NSURL> finalURL;
    uint32_t flags = kHTTPRawTransfer;
    if (!(s.flags & kStreamURLNoRedirect)) flags |= kHTTPFollowRedirects;
    if (s.flags & kStreamURLPersistent) flags |= kHTTPPersistent;
    if (s.flags & kStreamURLNoProxy) flags |= kHTTPNoProxy;
    if (s.flags & kStreamURLNo401) flags |= kHTTPNoAuthRetry;
    s.idle = {{CancelOnClose}, &s};
    OSStatus err = HTTPRequestPerform(&s.http, request, &response, &finalURL, &s.idle.record, flags);
    if (err) return err;
    auto copy = CFHTTPMessageCreateResponse(nullptr, response->statusCode,
                                            NSString::stringWithUTF8String(response->reason), nullptr);
    copy->headers = response->headers;
    auto serialized = CFHTTPMessageCopySerializedMessage(copy);
    s.httpHead.assign(reinterpret_cast<const char *>(serialized->bytes()), serialized->length());
    s.finalURL = finalURL ? finalURL->absoluteString()->UTF8String() : s.params.peer;
    const std::string *coding = response->header("Transfer-Encoding");
    if (coding && strcasecmp(coding->c_str(), "chunked") == 0) {
        s.chunked = true;
        ChunkedDecoderInit(&s.decoder);
    }
    s.httpStarted = true;
    return 0;
}

OSStatus DoWrite(AsyncStream &s, StreamCommand *c) {
    auto *in = static_cast<const uint8_t *>(c->buffer);
    switch (s.kind) {
    case kStreamFile: {
        OSStatus err = DropReadAhead(s);  // the write goes where the reader is
        if (!err) err = ForkWrite(s.forkRef, in, c->requested, &c->done);
        s.position += c->done;
        return err;
    }
    case kStreamMemory: {
        if (s.position + c->requested > UINT32_MAX) return supMemFullErr;
        OSStatus err = MemBufferWrite(&s.memory, uint32_t(s.position), in, c->requested, &c->done);
        s.position += c->done;
        return err;
    }
    case kStreamSocket: {
        uint32_t sent = 0;
        if (s.udpPeer.sin_family == AF_INET) {  // one datagram to the address "SIPI" set
            ssize_t n = sendto(s.socket, in, c->requested, 0, reinterpret_cast<const sockaddr *>(&s.udpPeer),
                               sizeof s.udpPeer);
            if (n < 0) return supEOFErr;
            sent = uint32_t(n);
        } else if (SocketSendAll(s.socket, in, c->requested, &sent) != 0) {
            return supEOFErr;
        }
        c->done = sent;
        s.position += sent;
        return 0;
    }
    case kStreamURL: {
        OSStatus err = StartURL(s, in, c->requested);
        if (!err) c->done = c->requested;
        return err;
    }
    default:
        return supParamErr;
    }
}

OSStatus DoSetPosition(AsyncStream &s, uint64_t position) {
    if (s.kind == kStreamMemory) {
        if (position > MemBufferGetSize(&s.memory)) return supParamErr;
        s.position = position;
        s.pushedBack.clear();
        return 0;
    }
    if (s.kind != kStreamFile) return supParamErr;
    if (s.pushedBack.empty() && SeekInBuffers(s, position)) return 0;
    s.pushedBack.clear();
    DropReadAhead(s);
    OSStatus err = ForkSetPosition(s.forkRef, position);
    if (!err) s.position = position;
    else ForkGetPosition(s.forkRef, &s.position);
    return err;
}

OSStatus DoGetSize(AsyncStream &s, uint64_t *out) {
    if (s.kind == kStreamMemory) return *out = MemBufferGetSize(&s.memory), 0;
    if (s.kind == kStreamFile) return ForkGetSize(s.forkRef, out);
    return supParamErr;
}

OSStatus DoSetSize(AsyncStream &s, uint64_t size) {
    if (s.kind == kStreamMemory) {
        if (size > UINT32_MAX) return supMemFullErr;
        OSStatus err = MemBufferSetLength(&s.memory, uint32_t(size));
        if (!err && s.position > size) s.position = size;
        return err;
    }
    if (s.kind != kStreamFile) return supParamErr;
    OSStatus err = DropReadAhead(s);
    if (!err) err = ForkSetSize(s.forkRef, size);
    if (!err && s.position > size) DoSetPosition(s, size);
    return err;
}

OSStatus SocketAddresses(AsyncStream &s, StreamCommand *c, bool set) {
    if (s.kind != kStreamSocket || !c->buffer || c->requested < sizeof(StreamSocketAddresses)) return supParamErr;
    auto *addresses = static_cast<StreamSocketAddresses *>(c->buffer);
    if (set) {
        if (s.params.protocol != kStreamUDP || addresses->remote.sin_family != AF_INET) return supParamErr;
        s.udpPeer = addresses->remote;
        return 0;
    }
    socklen_t length = sizeof addresses->local;
    std::memset(addresses, 0, sizeof *addresses);
    if (getsockname(s.socket, reinterpret_cast<sockaddr *>(&addresses->local), &length) != 0)
        return PosixErrorToOSStatus(errno);
    length = sizeof addresses->remote;
    if (s.udpPeer.sin_family == AF_INET) addresses->remote = s.udpPeer;
    else if (getpeername(s.socket, reinterpret_cast<sockaddr *>(&addresses->remote), &length) != 0)
        return PosixErrorToOSStatus(errno);
    c->done = sizeof *addresses;
    return 0;
}

OSStatus Dispatch(AsyncStream &s, StreamCommand *c) {
    switch (c->code) {
    case Code("Read"): return DoRead(s, c);
    case Code("Rite"): return DoWrite(s, c);
    case Code("GPos"): return c->value = s.position, 0;
    case Code("SPos"): return DoSetPosition(s, c->value);
    case Code("GEOF"): return DoGetSize(s, &c->value);
    case Code("SEOF"): return DoSetSize(s, c->value);
    case Code("ERdA"): return EnableReadAhead(s, static_cast<ReadAheadSetup *>(c->buffer));
    case Code("DRdA"): return DisableReadAhead(s);
    case Code("Fill"): return 0;
    case Code("Push"): {
        if (!c->buffer || c->requested > s.position) return kStreamNoRoomErr;
        s.pushedBack.insert(0, static_cast<const char *>(c->buffer), c->requested);
        s.position -= c->requested;
        c->done = c->requested;
        return 0;
    }
    case Code("GIPI"): return SocketAddresses(s, c, false);
    case Code("SIPI"): return SocketAddresses(s, c, true);
    case Code("GURL"): {
        if (s.kind != kStreamURL || !c->buffer || c->requested < s.finalURL.size() + 1) return supParamErr;
        std::memcpy(c->buffer, s.finalURL.c_str(), s.finalURL.size() + 1);
        c->done = uint32_t(s.finalURL.size());
        return 0;
    }
    default: return supParamErr;
    }
}

void WorkerLoop(AsyncStream *s) {
    std::unique_lock<std::mutex> lock(s->lock);
    while (true) {
        s->wake.wait(lock, [&] { return s->stop || !s->pending.empty() || FillDue(*s); });
        if (FillDue(*s)) {
            FillOne(*s, lock);
            continue;
        }
        if (s->pending.empty()) return;
        StreamCommand *c = s->pending.front();
        s->pending.pop_front();
        if (c->code == Code("Clos") || c->code == Code("Kill")) {
            lock.unlock();
            Complete(c, 0);
            lock.lock();
            continue;
        }
        OSStatus err = Dispatch(*s, c);
        lock.unlock();
        Complete(c, err);
        lock.lock();
    }
}

bool Valid(AsyncStream *s) { return s && s->magic == kStreamMagic && !s->closed; }

// A closing stream's URL worker leaves its request or its wait for bytes.
void CancelURLWork(AsyncStream *s) {
    s->cancelled = true;
    if (s->wakeFd >= 0) eventfd_write(s->wakeFd, 1);
}

void Release(AsyncStream *s) {
    {
        std::lock_guard<std::mutex> guard(s->lock);
        s->stop = true;
    }
    s->wake.notify_all();
    CancelURLWork(s);
    if (s->socket >= 0) shutdown(s->socket, SHUT_RDWR);
    if (s->worker.joinable()) s->worker.join();
    if (s->wakeFd >= 0) close(s->wakeFd);
    if (s->readAheadSetup) DisableReadAhead(*s);
    if (s->forkRef) ForkClose(s->forkRef);
    MemBufferDispose(&s->memory);
    if (s->socket >= 0) {
        if (s->flags & kStreamOpenShutdown) shutdown(s->socket, SHUT_RDWR);
        close(s->socket);
    }
    HTTPRequestDispose(&s->http);
    s->magic = 0;
    delete s;
}

struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

void WakeWaiter(StreamCommand *c) {
    auto *w = static_cast<Waiter *>(c->refCon);
    std::lock_guard<std::mutex> guard(w->mutex);
    w->done = true;
    w->cv.notify_all();
}

}  // namespace

OSStatus StreamOpen(AsyncStream **outStream, uint32_t kind, const StreamOpenParams *params, int8_t permission,
                    uint32_t flags) {
    if (!outStream) return supParamErr;
    *outStream = nullptr;
    if (!params || kind < kStreamFile || kind > kStreamURL) return supParamErr;
    auto *s = new (std::nothrow) AsyncStream;
    if (!s) return supMemFullErr;
    s->kind = kind;
    s->flags = flags;
    s->permission = permission;
    s->params = *params;
    s->chunked = flags & kStreamOpenChunked;
    ChunkedDecoderInit(&s->decoder);
    OSStatus err = 0;
    if (kind == kStreamFile) err = ForkOpen(&params->file, kDataForkKind, permission, &s->forkRef);
    if (kind == kStreamSocket) err = OpenSocket(*s);
    MemBufferInit(&s->memory);
    if (kind == kStreamMemory && params->data && params->size)  // the caller's block, written in place
        err = MemBufferAdoptData(&s->memory, params->data, params->size, std::min(params->valid, params->size), true);
    if (kind == kStreamURL && s->params.peer.find("://") == std::string::npos) s->params.peer.insert(0, "http://");
    if (kind == kStreamURL && s->params.peer.rfind("daap://", 0) == 0) s->params.peer.replace(0, 4, "http");
    if (kind == kStreamURL && (s->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) err = PosixErrorToOSStatus(errno);
    if (err) {
        Release(s);
        return err;
    }
    if (kind != kStreamMemory) s->worker = std::thread(WorkerLoop, s);
    *outStream = s;
    return 0;
}

OSStatus StreamOpenMemory(AsyncStream **outStream, void *data, uint32_t size, uint32_t valid) {
    StreamOpenParams params;
    params.data = data;
    params.size = size;
    params.valid = valid;
    return StreamOpen(outStream, kStreamMemory, &params, kForkReadWrite, 0);
}

OSStatus StreamPost(AsyncStream *s, StreamCommand *c) {
    if (!Valid(s) || !c) return supParamErr;
    c->stream = s;
    c->result = 1;
    c->done = 0;
    bool closer = c->code == Code("Clos") || c->code == Code("Kill");
    if (closer) CancelURLWork(s);  // before the lock, which a running command holds
    std::unique_lock<std::mutex> lock(s->lock);
    if (s->closing) {
        lock.unlock();
        Complete(c, kStreamClosingErr);
        return 0;
    }
    if (closer) {
        s->closing = true;
        std::deque<StreamCommand *> dropped;
        dropped.swap(s->pending);
        if (s->kind == kStreamMemory) {
            lock.unlock();
            for (auto *d : dropped) Complete(d, kStreamClosingErr);
            Complete(c, 0);
            return 0;
        }
        s->pending.push_back(c);
        lock.unlock();
        s->wake.notify_all();
        for (auto *d : dropped) Complete(d, kStreamClosingErr);
        return 0;
    }
    if (s->kind == kStreamMemory) {  // memory completes at once
        OSStatus err = Dispatch(*s, c);
        lock.unlock();
        Complete(c, err);
        return 0;
    }
    s->pending.push_back(c);
    lock.unlock();
    s->wake.notify_all();
    return 0;
}

OSStatus StreamPerform(AsyncStream *s, StreamCommand *c) {
    Waiter waiter;
    c->completion = WakeWaiter;
    c->refCon = &waiter;
    OSStatus err = StreamPost(s, c);
    if (err) return err;
    std::unique_lock<std::mutex> lock(waiter.mutex);
    waiter.cv.wait(lock, [&] { return waiter.done; });
    return c->result;
}

namespace {
StreamCommand Command(uint32_t code) {
    StreamCommand c{};
    c.code = code;
    return c;
}
}  // namespace

OSStatus StreamGetSize(AsyncStream *s, uint64_t *outSize) {
    if (!outSize) return supParamErr;
    auto c = Command(Code("GEOF"));
    OSStatus err = StreamPerform(s, &c);
    if (!err) *outSize = c.value;
    return err;
}

OSStatus StreamGetPosition(AsyncStream *s, uint64_t *outPosition) {
    if (!outPosition) return supParamErr;
    auto c = Command(Code("GPos"));
    OSStatus err = StreamPerform(s, &c);
    if (!err) *outPosition = c.value;
    return err;
}

OSStatus StreamSetPosition(AsyncStream *s, uint64_t position) {
    auto c = Command(Code("SPos"));
    c.value = position;
    return StreamPerform(s, &c);
}

OSStatus StreamRead(AsyncStream *s, uint32_t *count, void *buffer, uint32_t options) {
    if (!count || (!buffer && *count)) return supParamErr;
    auto c = Command(Code("Read"));
    c.requested = *count;
    c.buffer = buffer;
    c.options = options;
    c.countOut = count;
    *count = 0;
    return StreamPerform(s, &c);
}

OSStatus StreamReadAsync(AsyncStream *s, uint32_t *count, void *buffer, uint32_t options, StreamCommand *c) {
    if (!count || !c || (!buffer && *count)) return supParamErr;
    c->code = Code("Read");
    c->requested = *count;
    c->buffer = buffer;
    c->options = options;
    c->countOut = count;
    *count = 0;
    return StreamPost(s, c);
}

OSStatus StreamWrite(AsyncStream *s, uint32_t *count, const void *buffer) {
    if (!count || (!buffer && *count)) return supParamErr;
    auto c = Command(Code("Rite"));
    c.requested = *count;
    c.buffer = const_cast<void *>(buffer);
    c.countOut = count;
    *count = 0;
    return StreamPerform(s, &c);
}

OSStatus StreamWriteAsync(AsyncStream *s, uint32_t *count, const void *buffer, StreamCommand *c) {
    if (!count || !c || (!buffer && *count)) return supParamErr;
    c->code = Code("Rite");
    c->requested = *count;
    c->buffer = const_cast<void *>(buffer);
    c->countOut = count;
    *count = 0;
    return StreamPost(s, c);
}

OSStatus StreamClose(AsyncStream *s) {
    if (!Valid(s)) return supParamErr;
    auto c = Command(Code("Clos"));
    StreamPerform(s, &c);  // after a "Kill" the close completes with -27: closing goes on all the same
    s->closed = true;
    Release(s);
    return 0;
}

uint32_t StreamChunkState(AsyncStream *s) {
    if (!s || s->magic != kStreamMagic) return 0;
    std::lock_guard<std::mutex> guard(s->lock);
    return s->decoder.state;
}

namespace {

OSStatus OpsRead(void *context, void *destination, uint32_t count, uint32_t *outCount) {
    *outCount = count;
    return StreamRead(static_cast<AsyncStream *>(context), outCount, destination, 0);
}
OSStatus OpsWrite(void *context, const void *source, uint32_t count, uint32_t *outCount) {
    *outCount = count;
    return StreamWrite(static_cast<AsyncStream *>(context), outCount, source);
}
OSStatus OpsGetPosition(void *context, uint64_t *out) {
    return StreamGetPosition(static_cast<AsyncStream *>(context), out);
}
OSStatus OpsSetPosition(void *context, uint64_t position) {
    return StreamSetPosition(static_cast<AsyncStream *>(context), position);
}
OSStatus OpsGetSize(void *context, uint64_t *out) { return StreamGetSize(static_cast<AsyncStream *>(context), out); }
OSStatus OpsClose(void *context) { return StreamClose(static_cast<AsyncStream *>(context)); }
OSStatus OpsFlush(void *) { return 0; }

const ByteStreamOps kAsyncStreamOps = {OpsRead, OpsWrite, OpsGetPosition, OpsSetPosition, OpsGetSize, OpsClose,
                                       OpsFlush};

}  // namespace

ByteStream AsyncStreamAsByteStream(AsyncStream *stream) { return ByteStream{&kAsyncStreamOps, stream}; }

OSStatus BufferedStreamOpenMemory(BufferedStream *record, uint32_t bufferSize) {
    AsyncStream *memory = nullptr;
    OSStatus err = StreamOpenMemory(&memory, nullptr, 0, 0);
    if (err) return err;
    err = BufferedStreamOpen(record, false, bufferSize, AsyncStreamAsByteStream(memory));
    if (err) StreamClose(memory);
    return err;
}
