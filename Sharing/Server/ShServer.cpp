#include "Sharing/Server/ShServer.h"

#include "Sharing/Server/ShHTTPLines.h"
#include "Sharing/Server/ShParsedRequest.h"
#include "support/Sockets.h"

#include <arpa/inet.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kMaxIdleConnections = 5;

// The answer of a client beyond the connection limit, sent without waiting.
void RefuseClient(int socket) {
    static const char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(socket, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    close(socket);
}

struct ContainerWalk {
    ShContainerIterator* iterator;
    ~ContainerWalk() {
        ShAppDeleteContainerIterator(iterator);
    }
};

}  // namespace

// ---- listener -------------------------------------------------------------------------

ShListener::~ShListener() {
    stop();
    if (socket >= 0) ::close(socket);
}

// Listens on the first free port from `first` on (then from 49152 up). A
// port is taken when binding or listening finds it in use: with the address
// reused, two sockets may both bind a port that no one listens on yet, and
// only the second one's listen then fails; that socket is closed and the
// next port is tried on a new one.
OSStatus ShListener::listenFrom(uint16_t first) {
    for (uint32_t candidate = first;;) {
        if (SocketCreate(&socket) != 0) return 18001;
        address.sin_port = htons(uint16_t(candidate));
        OSErr err = SocketBind(socket, &address);
        if (err == 0) err = SocketListen(socket);
        if (err == 0) {
            sockaddr_in bound{};
            SocketGetLocalAddress(socket, &bound);
            port = ntohs(bound.sin_port);  // the port asked, or the system's pick for 0
            return supNoErr;
        }
        ::close(socket);
        socket = -1;
        if (err != EADDRINUSE || candidate >= 65535) return 18001;
        candidate = candidate >= 49152 ? candidate + 1 : 49152;
    }
}

OSStatus ShListener::start() {
    if (state == 0) {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        state = 1;
    }
    if (state != 1) return 18001;
    OSStatus err = listenFrom(port);
    if (!err) err = CompletionInit(&done, nullptr, 0);
    doneValid = err == supNoErr;
    if (!err) {
        state = 2;
        err = ThreadCreate(AcceptThread, this, 0);
        if (err) state = 1;
    }
    if (err) {
        if (doneValid) CompletionDispose(&done);
        doneValid = false;
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
    return err;
}

void ShListener::stop() {
    if (state != 2) return;
    state = 3;
    // Wakes the pending accept; the thread then sees the state and ends.
    shutdown(socket, SHUT_RDWR);
    CompletionWait(&done);
    CompletionDispose(&done);
    doneValid = false;
    ::close(socket);
    socket = -1;
    state = 1;
}

void* ShListener::AcceptThread(void* refCon) {
    auto* listener = static_cast<ShListener*>(refCon);
    listener->acceptLoop();
    CompletionSignal(&listener->done);
    return nullptr;
}

void ShListener::acceptLoop() {
    while (state == 2) {
        int client = -1;
        sockaddr_in peer{};
        // The slot is taken once a client is there: a slot held while the
        // accept blocks would count against the limit for nobody.
        OSErr err = SocketAccept(socket, &client, &peer, false);
        if (err && client < 0) {
            if (state != 2) return;
            // One failed accept must not end the server: aborted handshakes
            // and signals are passing, descriptor shortage eases with time.
            if (err == ECONNABORTED || err == EINTR || err == EPROTO) continue;
            if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
                usleep(100000);
                continue;
            }
            return;
        }
        ShConnection* connection = server ? server->takeIdleConnection(peer.sin_addr.s_addr) : nullptr;
        if (!connection) {
            RefuseClient(client);
            continue;
        }
        connection->accepted(client, peer.sin_addr.s_addr);
        if (connection->queue() != supNoErr) return;
    }
}

// ---- server ---------------------------------------------------------------------------------

ShServer::ShServer(ShAppAdapter* adapter, uint16_t port, uint16_t sessionLimit)
    : mAdapter(adapter), mPort(port), mSessionLimit(sessionLimit) {}

ShServer::~ShServer() {
    stop();
    if (mPool) WorkerPoolDispose(mPool);
    mListener.reset();
    for (auto& session : mSessions) {
        delete session->parkedRequest;
        delete session->parkedEvent;
    }
    mSessions.clear();
    {
        std::lock_guard<std::mutex> guard(mConnectionsMutex);
        mConnections.clear();
    }
    if (mStarted) MessageReceiverDispose(&mReceiver);
}

OSStatus ShServer::start() {
    if (mStarted || isStopping() || !mAdapter || !ShHooks()) return 18000;
    mStarted = true;
    OSStatus err = WorkerPoolCreate(1, 2, UINT32_MAX, 20, &mPool);
    if (err) mPool = nullptr;
    // A connection's job lasts while its client keeps the connection alive.
    if (!err) err = WorkerPoolSetBlockingItems(mPool, true);
    if (!err) {
        std::lock_guard<std::mutex> guard(mConnectionsMutex);
        for (int i = 0; i < 2; ++i) mConnections.push_back(std::make_unique<ShConnection>(this));
    }
    MessageReceiverInit(&mReceiver, ReceiverProc, this);
    if (!err) err = linkReceiver();
    if (!err) {
        mListener = std::make_unique<ShListener>(this, mPort);
        err = mListener->start();
        if (!err) mPort = mListener->port;
    }
    if (err) stop();
    return err;
}

void ShServer::ReceiverProc(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void* data) {
    ShAppServerMessageHandler(static_cast<ShServer*>(data), message, d1, d2, d3);
}

OSStatus ShServer::linkReceiver() {
    if (MessageSender* sender = mAdapter->messageSender()) MessageSenderAddReceiver(sender, &mReceiver);
    uint32_t highest = 0;
    for (ShAppObject db = mAdapter->firstDatabase(); db; db = ShAppNextDatabase(db)) {
        if (!ShAppIsDatabaseShared(db)) continue;
        ShAppSetDatabaseSharedImages(db, true);
        highest = std::max(highest, ShAppDatabaseRevision(db));
        if (MessageSender* sender = ShAppMessageSenderOf(db)) MessageSenderAddReceiver(sender, &mReceiver);
        ContainerWalk walk{ShAppNewContainerIterator(db)};
        if (!walk.iterator) return supParamErr;
        while (ShAppObject container = walk.iterator->next()) {
            if (!ShAppIsContainerShared(container)) continue;
            if (MessageSender* sender = ShAppMessageSenderOf(container)) MessageSenderAddReceiver(sender, &mReceiver);
        }
    }
    if (highest > mRevision) {
        mRevision = highest;
        mAdapter->revisionChanged();
    }
    return supNoErr;
}

void ShServer::stop() {
    if (mStopping.exchange(true)) return;
    if (mListener) mListener->stop();
    // Kept-alive connections notice the flag within their wait and close.
    answerParkedUpdates();
}

void ShServer::listenerAddressText(char* buffer) {
    buffer[0] = 0;
    if (!mListener || mListener->socket < 0) return;
    inet_ntop(AF_INET, &mListener->address.sin_addr, buffer, 255);
}

bool ShServer::allConnectionsIdle() {
    std::lock_guard<std::mutex> guard(mConnectionsMutex);
    for (auto& connection : mConnections)
        if (connection->state() != kShConnIdle) return false;
    return liveEventCount() == 0;
}

namespace {
// A connection that has waited this long for a request head is idle: a
// request in flight arrives well within it.
constexpr int64_t kIdleHeadMilliseconds = 1000;

// The connection of `list` that has waited longest for a request head, and
// the number waiting; with fromPeer only the peer's idle ones count.
ShConnection* LongestWaiting(const std::vector<std::unique_ptr<ShConnection>>& list, bool fromPeer, uint32_t peer,
                             uint32_t* outWaiting) {
    ShConnection* longest = nullptr;
    *outWaiting = 0;
    int64_t now = ShConnection::nowMilliseconds();
    for (const auto& connection : list) {
        if (!connection->awaitsHead()) continue;
        if (fromPeer && (connection->peer() != peer || now - connection->waitSince() < kIdleHeadMilliseconds))
            continue;
        ++*outWaiting;
        if (!longest || connection->waitStart() < longest->waitStart()) longest = connection.get();
    }
    return longest;
}
}  // namespace

ShConnection* ShServer::takeIdleConnection(uint32_t peer) {
    std::lock_guard<std::mutex> guard(mConnectionsMutex);
    ShConnection* taken = nullptr;
    uint32_t idle = 0, busy = 0;
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        ShConnection* connection = it->get();
        if (connection->state() != kShConnIdle) {
            busy += connection->holdsSlot();
            ++it;
        } else if (!taken && connection->reserve()) {
            taken = connection;
            ++it;
        } else if (++idle > kMaxIdleConnections) {
            it = mConnections.erase(it);
        } else {
            ++it;
        }
    }
    // A peer keeps at most its share of idle connections (no request head
    // for a second, kept-alive ones among them): the ones waiting longest
    // make room for this one.
    uint32_t waiting = 0;
    for (ShConnection* own = LongestWaiting(mConnections, true, peer, &waiting); waiting >= kShConnectionsPerPeer;
         own = LongestWaiting(mConnections, true, peer, &waiting)) {
        own->evict();
        --busy;
    }
    if (busy >= mConnectionLimit) {
        // Full: the connection that has waited longest for a request head
        // (or kept alive, for the next one) makes room; clients being
        // answered are never cut.
        ShConnection* longest = LongestWaiting(mConnections, false, peer, &waiting);
        if (!longest) {
            if (taken) taken->accepted(-1);  // back to idle
            return nullptr;
        }
        longest->evict();
    }
    if (taken) return taken;
    mConnections.push_back(std::make_unique<ShConnection>(this));
    mConnections.push_back(std::make_unique<ShConnection>(this));
    taken = mConnections.back().get();
    taken->reserve();
    return taken;
}

// ---- sessions (main thread) -------------------------------------------------------------------

bool ShServer::isKnownSession(uint32_t id) const {
    for (const auto& session : mSessions)
        if (session->id == id) return true;
    return false;
}

// A nonzero positive 31-bit id from the system's random source, unique.
uint32_t ShServer::newSessionId() const {
    for (;;) {
        uint32_t id = 0;
        if (getrandom(&id, sizeof id, 0) != ssize_t(sizeof id)) continue;
        id &= 0x7FFFFFFF;
        if (id != 0 && !isKnownSession(id)) return id;
    }
}

void ShServer::dropClosedSessions() {
    for (size_t i = 0; i < mSessions.size();) {
        ShServerEventRecord* parked = mSessions[i]->parkedEvent;
        if (parked && parked->connection && !parked->connection->isSocketAlive()) {
            endSession(mSessions[i]->id);
            continue;
        }
        ++i;
    }
}

uint32_t ShServer::activeSessionCount() {
    dropClosedSessions();
    return uint32_t(mSessions.size());
}

bool ShServer::createSession(uint32_t* outId) {
    *outId = 0;
    dropClosedSessions();
    uint32_t now = ShHTTPLines::nowSeconds();
    if (mSessions.size() >= mSessionLimit) {
        for (auto& session : mSessions) {
            if (session->expiry < now) {
                endSession(session->id);
                break;
            }
        }
    }
    if (mSessions.size() >= mSessionLimit) return false;
    auto session = std::make_unique<ShSession>();
    session->id = newSessionId();
    session->expiry = now + kShSessionSeconds;
    *outId = session->id;
    mSessions.push_back(std::move(session));
    return true;
}

bool ShServer::touchSession(uint32_t id) {
    for (auto& session : mSessions) {
        if (session->id != id) continue;
        session->expiry = ShHTTPLines::nowSeconds() + kShSessionSeconds;
        return true;
    }
    return false;
}

void ShServer::endSession(uint32_t id) {
    for (auto it = mSessions.begin(); it != mSessions.end(); ++it) {
        if ((*it)->id != id) continue;
        std::unique_ptr<ShSession> session = std::move(*it);
        mSessions.erase(it);
        answerParked(*session, 0);
        return;
    }
}

int32_t ShServer::acceptRequestId(uint32_t sessionId, uint32_t requestId) {
    for (auto& session : mSessions) {
        if (session->id != sessionId) continue;
        if (requestId <= session->lastRequestId) return kShParseForbidden;
        session->lastRequestId = requestId;
        return kShParseOK;
    }
    return kShParseServerError;
}

// ---- parked updates --------------------------------------------------------------------------

// Answers a session's parked update as if the revision were `revision`.
void ShServer::answerParked(ShSession& session, uint32_t revision) {
    if (!session.parkedEvent) return;
    ShServerEventRecord* event = session.parkedEvent;
    ShParsedRequest* request = session.parkedRequest;
    session.parkedEvent = nullptr;
    session.parkedRequest = nullptr;
    uint32_t kept = mRevision;
    mRevision = revision;
    respond(event, request);
    mRevision = kept;
    delete event;
}

void ShServer::answerParkedUpdates() {
    mRevision = 0;
    for (auto& session : mSessions) {
        if (!session->parkedEvent || session->parkedRevision == mRevision) continue;
        answerParked(*session, mRevision);
        session->parkedRevision = mRevision;
    }
}

bool ShServer::parkUpdate(ShServerEventRecord* event, ShParsedRequest* request) {
    if (request->status != kShParseOK || request->kind != kShUpdate || request->revisionNumber != mRevision ||
        isStopping())
        return false;
    for (auto& session : mSessions) {
        if (session->id != request->sessionId || session->parkedEvent) continue;
        session->parkedEvent = event;
        session->parkedRequest = request;
        session->parkedRevision = request->revisionNumber;
        return true;
    }
    return false;  // no live session to wait on: answered at once
}

// ---- events, dispatch and answers (main thread) --------------------------------------------------

OSStatus ShServer::handleServerEvent(ShAppAdapter* adapter, ShServerEventRecord* event) {
    ShServer* server = adapter ? adapter->server() : nullptr;
    if (!server || !event) {
        delete event;
        return supParamErr;
    }
    OSStatus result = supNoErr;
    if (event->code == kShEventLogOut) {
        server->endSession(event->value);
    } else if (event->code == kShEventRequest) {
        ShConnection* connection = event->connection;
        ShParsedRequest* request = connection && connection->requestMessage() ? adapter->createParsedRequest() : nullptr;
        if (!request) {
            // No way to parse it: the waiting connection still gets an answer.
            if (connection) {
                connection->setAnswer(ShResponses::error(nullptr, 500));
                connection->signalAnswer(0);
            }
            delete event;
            return 18000;
        }
        request->parse(connection->requestMessage(), connection->userAgent(), connection->clientMajorVersion(),
                       connection->clientMinorVersion());
        NoteSystemActivity(0);  // clients being served keep the computer awake
        if (server->parkUpdate(event, request)) return supNoErr;
        server->respond(event, request);
    } else if (event->code != kShEventConnectionFailed) {
        result = 18000;
    }
    delete event;
    return result;
}

void ShServer::respond(ShServerEventRecord* event, ShParsedRequest* request) {
    uint32_t sessionId = 0;
    ShHTTPResponse* answer = nullptr;
    switch (request->status) {
        case kShParseOK:
            answer = dispatch(request, &sessionId);
            if (!answer) answer = ShResponses::error(nullptr, 500);
            break;
        case kShParseBadRequest: answer = ShResponses::error(nullptr, 400); break;
        case kShParseUnauthorized: answer = ShResponses::error(nullptr, 401); break;
        case kShParseForbidden: answer = ShResponses::error(nullptr, 403); break;
        case kShParseNotImplemented: answer = ShResponses::error(nullptr, 501); break;
        default: answer = ShResponses::error(nullptr, 500); break;
    }
    if (event && event->connection) {
        event->connection->setAnswer(answer);
        event->connection->signalAnswer(sessionId);
    } else {
        delete answer;
    }
    delete request;
}

ShHTTPResponse* ShServer::dispatch(ShParsedRequest* request, uint32_t* outSessionId) {
    *outSessionId = 0;
    ShAppAdapter* adapter = request ? request->adapter : nullptr;
    if (!adapter || !adapter->server()) return nullptr;
    int32_t kind = request->kind;
    bool library = kind >= kShServerInfo && kind <= kShItemData;
    bool needsSession = library && kind != kShServerInfo && kind != kShLogin && kind != kShContentCodes;
    bool checkSession = needsSession && adapter->isLoginRequired() && kind != kShUpdate;
    if (needsSession) *outSessionId = request->sessionId;
    if (checkSession && !touchSession(request->sessionId)) return ShResponses::error(adapter, 403);
    if (library && kind >= kShResolve && request->revisionNumber && request->revisionNumber != mRevision)
        kind = kShUpdate;
    ShHTTPResponse* answer = nullptr;
    switch (kind) {
        case kShServerInfo: answer = adapter->makeServerInfoResponse(request); break;
        case kShLogin: answer = adapter->makeLoginResponse(request, outSessionId); break;
        case kShLogout:
            endSession(request->sessionId);
            answer = ShResponses::error(adapter, 200);
            break;
        case kShUpdate: answer = adapter->makeUpdateResponse(request); break;
        case kShContentCodes: answer = adapter->makeContentCodesResponse(request); break;
        case kShResolve: answer = adapter->makeResolveResponse(request); break;
        case kShDatabases: answer = adapter->makeServerDatabasesResponse(request); break;
        case kShBrowse: answer = adapter->makeDatabaseBrowseResponse(request); break;
        case kShDatabaseItems: answer = adapter->makeDatabaseItemsResponse(request); break;
        case kShDatabaseContainers: answer = adapter->makeDatabaseContainersResponse(request); break;
        case kShContainerItems: answer = adapter->makeContainerItemsResponse(request); break;
        case kShItemData: answer = adapter->makeItemDataResponse(request); break;
        case kShControlInterfaces: answer = adapter->makeControlInterfacesResponse(request); break;
        case kShGetProperty: answer = adapter->makeGetPropertyResponse(request); break;
        case kShPlaySpecified: answer = ShResponses::playSpecified(adapter, request); break;
        default:
            answer = kind >= kShSetProperty && kind <= kShLastControlCommand ? adapter->makeSimpleControlResponse(request)
                                                                            : adapter->makeUnknownRequestResponse(request);
            break;
    }
    if (answer) answer->gzip = request->acceptsGzip;
    if (checkSession) touchSession(request->sessionId);
    return answer;
}
