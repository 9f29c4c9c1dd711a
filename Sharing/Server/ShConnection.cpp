#include "Sharing/Server/ShConnection.h"

#include "Sharing/Server/ShHTTPLines.h"
#include "Sharing/Server/ShServer.h"
#include "support/Sockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <chrono>

namespace {

constexpr int kKeepAliveSeconds = kShSessionSeconds;
constexpr int kStopCheckMilliseconds = 200;

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// "Connection" is a list of tokens: any "close" among them ends the connection.
bool AsksToClose(const std::string* connection) {
    if (!connection) return false;
    size_t start = 0;
    for (;;) {
        size_t comma = connection->find(',', start);
        std::string token = Trim(connection->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (strcasecmp(token.c_str(), "close") == 0) return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

// Orders the starts of the waits for a request head across connections.
std::atomic<uint64_t> gWaitOrder{0};
uint64_t NextWait() { return gWaitOrder.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

ShConnection::ShConnection(ShServer* server) : mServer(server) {}

ShConnection::~ShConnection() {
    int socket = mSocket.exchange(-1);
    if (socket >= 0) ::close(socket);
    delete mAnswer;
}

bool ShConnection::reserve() {
    uint32_t expected = kShConnIdle;
    return mState.compare_exchange_strong(expected, kShConnReserved, std::memory_order_acq_rel);
}

void ShConnection::accepted(int socket, uint32_t peer) {
    if (state() != kShConnReserved) {
        if (socket >= 0) ::close(socket);
        setState(kShConnFailed);
        return;
    }
    if (socket < 0) {
        setState(kShConnIdle);
        return;
    }
    mEvicted = false;
    mSocket = socket;
    mPeer = peer;
    beginWait();
    setState(kShConnAccepted);
}

int64_t ShConnection::nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ShConnection::beginWait() {
    mWaitSince = nowMilliseconds();
    mWaitStart = NextWait();
}

void ShConnection::evict() {
    std::lock_guard<std::mutex> guard(mSocketMutex);
    mEvicted.store(true, std::memory_order_release);
    int socket = mSocket.load();
    if (socket >= 0) shutdown(socket, SHUT_RDWR);
}

OSStatus ShConnection::queue() {
    if (!mServer || !mServer->workerPool()) return 18000;
    mJob = WorkItem{};
    mJob.proc = JobProc;
    mJob.refCon = this;
    return WorkerPoolPostItem(mServer->workerPool(), &mJob);
}

void ShConnection::JobProc(void* refCon) { static_cast<ShConnection*>(refCon)->run(); }

bool ShConnection::isSocketAlive() const {
    int socket = mSocket.load();
    return socket >= 0 && SocketCheckReady(socket) != 0;
}

void ShConnection::setAnswer(ShHTTPResponse* answer) {
    delete mAnswer;
    mAnswer = answer;
}

OSStatus ShConnection::signalAnswer(uint32_t sessionId) {
    if (!mCompletionValid) return supParamErr;
    mSessionId = sessionId;
    return CompletionSignal(&mCompletion);
}

// The job: one step per state until the connection closes. Nothing touches
// the connection after close() has made it idle: the accept thread may then
// take or delete it.
void ShConnection::run() {
    for (;;) {
        switch (state()) {
            case kShConnAccepted: setState(kShConnReading); break;
            case kShConnReading: readHead(); break;
            case kShConnAnswering:
                if (!mAnswer && !postAndWait()) answerWithError(500);
                if (state() == kShConnAnswering) prepareAnswer();
                break;
            case kShConnChunk: produceChunk(); break;
            case kShConnSending: send(false); break;
            case kShConnSendingLast: send(true); break;
            case kShConnAnswered:
                if (!mKeepAlive || mServer->isStopping()) return close();
                beginWait();
                setState(kShConnKeptAlive);
                break;
            case kShConnKeptAlive: waitForNextRequest(); break;
            case kShConnSendingError: sendError(); break;
            case kShConnFailed: return finish(kShEventConnectionFailed);
            case kShConnClientGone: return finish(kShEventLogOut);
            default: return close();
        }
    }
}

void ShConnection::readHead() {
    char buffer[ShHTTPLines::kHeadCapacity + 1];
    uint32_t length = 0;
    bool keptAlive = mKeepAlive;
    OSStatus err = ShHTTPLines::readRequestHead(mSocket, buffer, &length, mServer->headTimeout());
    if (err == 18010) return setState(keptAlive ? kShConnClientGone : kShConnClosing);
    mKeepAlive = false;
    if (err) return answerWithError(400);
    mRequest = CFHTTPMessageCreateEmpty(nullptr, true);
    if (!CFHTTPMessageAppendBytes(mRequest, reinterpret_cast<const uint8_t*>(buffer), long(length)) ||
        !CFHTTPMessageIsHeaderComplete(mRequest) || !mRequest->url)
        return answerWithError(400);
    keepClientFacts();
    mKeepAlive = strcasecmp(mRequest->version.c_str(), "HTTP/1.1") == 0 && !AsksToClose(mRequest->header("Connection"));
    setState(kShConnAnswering);
}

void ShConnection::keepClientFacts() {
    if (!mHasUserAgent) {
        const std::string* agent = mRequest->header("User-Agent");
        mUserAgent = agent ? *agent : std::string();
        mHasUserAgent = agent != nullptr;
    }
    const char* name = ShAppClientVersionHeaderName();
    const std::string* version = name && !mHasClientVersion ? mRequest->header(name) : nullptr;
    size_t dot = version ? version->find('.') : std::string::npos;
    if (dot == std::string::npos) return;
    mClientMajor = uint32_t(std::strtoul(version->substr(0, dot).c_str(), nullptr, 10));
    mClientMinor = uint32_t(std::strtoul(version->substr(dot + 1).c_str(), nullptr, 10));
    mHasClientVersion = true;
}

// A prepared error answer in place of whatever was there; state 11.
void ShConnection::answerWithError(uint16_t status) {
    setAnswer(ShResponses::error(nullptr, status));
    if (mAnswer) mAnswer->prepare();
    setState(kShConnSendingError);
}

void ShConnection::prepareAnswer() {
    if (mAnswer->prepare() != supNoErr) return answerWithError(500);
    setState(kShConnChunk);
}

void ShConnection::produceChunk() {
    int32_t result = mAnswer->streamed ? mAnswer->nextChunk(this) : kShChunkLast;
    if (result == kShChunkError) {
        // Once the head is out, an error answer would land inside the body:
        // closing is the only honest end.
        if (mAnswer->headerSent) return setState(kShConnFailed);
        return answerWithError(500);
    }
    setState(result == kShChunkLast ? kShConnSendingLast : kShConnSending);
}

void ShConnection::send(bool last) {
    uint32_t length = 0;
    const char* header = mAnswer->headerBytes(&length);
    if (!header) return setState(kShConnFailed);
    bool ok = true;
    if (!mAnswer->headerSent) {
        ok = SocketSendAll(mSocket, header, length, nullptr) == 0;
        mAnswer->headerSent = ok;
    }
    const uint8_t* body = mAnswer->bodyBytes(&length);
    if (ok && length) ok = SocketSendAll(mSocket, body, length, nullptr) == 0;
    if (!ok) return setState(mKeepAlive ? kShConnClientGone : kShConnFailed);
    setState(last ? kShConnAnswered : kShConnChunk);
}

void ShConnection::sendError() {
    uint32_t length = 0;
    const char* header = mAnswer ? mAnswer->headerBytes(&length) : nullptr;
    bool ok = header && SocketSendAll(mSocket, header, length, nullptr) == 0;
    setState(ok && mKeepAlive ? kShConnAnswered : kShConnFailed);
}

void ShConnection::waitForNextRequest() {
    mRequest = nullptr;
    setAnswer(nullptr);
    for (int waited = 0; waited < kKeepAliveSeconds * 1000; waited += kStopCheckMilliseconds) {
        if (mServer->isStopping()) return setState(kShConnClosing);
        pollfd p{mSocket, POLLIN, 0};
        int ready = poll(&p, 1, kStopCheckMilliseconds);
        if (mEvicted.load(std::memory_order_acquire)) return setState(kShConnClosing);
        if (ready > 0) {
            beginWait();
            return setState(kShConnAccepted);
        }
        if (ready < 0 && errno != EINTR) break;
    }
    setState(kShConnClientGone);
}

// Posts the request to the main thread and waits for its answer; false when
// the event could not be posted.
bool ShConnection::postAndWait() {
    if (CompletionInit(&mCompletion, nullptr, 0) != supNoErr) return false;
    mCompletionValid = true;
    auto* event = new (std::nothrow) ShServerEventRecord(mServer, kShEventRequest, this);
    bool posted = event && ShServerEventRecord::post(event) == supNoErr;
    if (!posted) delete event;
    if (posted) CompletionWait(&mCompletion);
    mCompletionValid = false;
    CompletionDispose(&mCompletion);
    return posted && mAnswer;
}

// Failed (12) or gone (13): tells the main thread unless the server stops or
// closed the connection itself to make room, then closes.
void ShConnection::finish(uint32_t eventCode) {
    if (mEvicted.load(std::memory_order_acquire)) return close();
    ShServerEventRecord* event = nullptr;
    if (!mServer->isStopping() && eventCode == kShEventConnectionFailed)
        event = new (std::nothrow) ShServerEventRecord(mServer, eventCode, this);
    if (!mServer->isStopping() && eventCode == kShEventLogOut && mSessionId &&
        mUserAgent.find("Kestro/4.") == std::string::npos)
        event = new (std::nothrow) ShServerEventRecord(mServer, eventCode, mSessionId);
    if (event && ShServerEventRecord::post(event) != supNoErr) delete event;
    close();
}

void ShConnection::close() {
    {
        std::lock_guard<std::mutex> guard(mSocketMutex);
        int socket = mSocket.exchange(-1);
        if (socket >= 0) ::close(socket);
    }
    mPeer = 0;
    mRequest = nullptr;
    setAnswer(nullptr);
    mSessionId = 0;
    mUserAgent.clear();
    mHasUserAgent = false;
    mHasClientVersion = false;
    mClientMajor = mClientMinor = 0;
    mKeepAlive = false;
    setState(kShConnIdle);
}
