// The in-process sharing server: a listening socket with its accept thread, a
// worker pool running one job per client connection, the login sessions, and
// the server revision with the update requests parked on it. Requests are
// read on worker threads and parsed and answered on the main thread, which
// alone touches sessions and parked updates.
#pragma once

#include "Sharing/Server/ShAppAdapter.h"
#include "Sharing/Server/ShConnection.h"
#include "Sharing/Server/ShServerEvents.h"
#include "support/MessageChannel.h"
#include "support/Threads.h"

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

constexpr uint16_t kShDefaultPort = 8770;
constexpr uint32_t kShDefaultConnectionLimit = 64;
constexpr uint32_t kShConnectionsPerPeer = 16;  // idle ones, waiting for a request head

struct ShSession {
    uint32_t expiry = 0;
    uint32_t id = 0;
    ShParsedRequest* parkedRequest = nullptr;
    ShServerEventRecord* parkedEvent = nullptr;
    uint32_t parkedRevision = 0;
    uint32_t lastRequestId = 0;
};

class ShServer;

class ShListener {
public:
    ShListener(ShServer* server, uint16_t port) : port(port), server(server) {}
    ~ShListener();
    OSStatus start();
    void stop();

    uint16_t port;
    int socket = -1;
    sockaddr_in address{};
    std::atomic<uint32_t> state{0};  // 0 new, 1 address set, 2 listening, 3 stopping
    ShServer* server;
    Completion done{};
    bool doneValid = false;

private:
    static void* AcceptThread(void* refCon);
    void acceptLoop();
    OSStatus listenFrom(uint16_t port);
};

class ShServer {
public:
    ShServer(ShAppAdapter* adapter, uint16_t port, uint16_t sessionLimit);
    virtual ~ShServer();
    ShServer(const ShServer&) = delete;
    ShServer& operator=(const ShServer&) = delete;

    OSStatus start();
    void stop();
    uint16_t port() const { return mPort; }
    void listenerAddressText(char* buffer);
    uint32_t activeSessionCount();
    // No connection serves a client and no event of this server is pending.
    bool allConnectionsIdle();
    bool createSession(uint32_t* outId);
    bool touchSession(uint32_t id);
    void endSession(uint32_t id);
    // kShParseOK when the request id is above the session's last (raised to it).
    int32_t acceptRequestId(uint32_t sessionId, uint32_t requestId);

    static OSStatus handleServerEvent(ShAppAdapter* adapter, ShServerEventRecord* event);
    void respond(ShServerEventRecord* event, ShParsedRequest* request);
    ShHTTPResponse* dispatch(ShParsedRequest* request, uint32_t* outSessionId);

    uint32_t revision() const { return mRevision; }
    ShAppAdapter* adapter() const { return mAdapter; }
    bool isStopping() const { return mStopping.load(std::memory_order_acquire); }
    WorkerPool* workerPool() const { return mPool; }

    // Settings: connections served at once (more get 503) and the seconds a
    // request head may take to arrive.
    void setConnectionLimit(uint32_t limit) { mConnectionLimit = limit; }
    uint32_t connectionLimit() const { return mConnectionLimit; }
    void setHeadTimeout(uint32_t seconds) { mHeadSeconds = seconds; }
    uint32_t headTimeout() const { return mHeadSeconds; }

    void addLiveEvent() { mLiveEvents.fetch_add(1); }
    void removeLiveEvent() { mLiveEvents.fetch_sub(1); }
    uint32_t liveEventCount() const { return mLiveEvents.load(); }

    // Accept thread: an idle connection reserved for a client just accepted
    // from peer (IPv4, network order), or null when the limit is reached and
    // no connection waits for a request head (kept-alive ones waiting for the
    // next request among them). Room is made by telling the connection
    // waiting longest for a head to close: the peer's own while it has
    // kShConnectionsPerPeer idle ones (no head for a second), any when the
    // limit is reached.
    ShConnection* takeIdleConnection(uint32_t peer);

private:
    static void ReceiverProc(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void* data);
    OSStatus linkReceiver();
    void dropClosedSessions();
    bool isKnownSession(uint32_t id) const;
    uint32_t newSessionId() const;
    void answerParked(ShSession& session, uint32_t revision);
    void answerParkedUpdates();
    bool parkUpdate(ShServerEventRecord* event, ShParsedRequest* request);

    ShAppAdapter* mAdapter;
    MessageReceiver mReceiver{};
    WorkerPool* mPool = nullptr;
    uint16_t mPort;
    std::unique_ptr<ShListener> mListener;
    mutable std::mutex mConnectionsMutex;
    std::vector<std::unique_ptr<ShConnection>> mConnections;
    uint32_t mRevision = 2;
    std::vector<std::unique_ptr<ShSession>> mSessions;
    uint16_t mSessionLimit;
    std::atomic<uint32_t> mLiveEvents{0};
    std::atomic<bool> mStopping{false};
    bool mStarted = false;
    uint32_t mConnectionLimit = kShDefaultConnectionLimit;
    std::atomic<uint32_t> mHeadSeconds{30};
};
