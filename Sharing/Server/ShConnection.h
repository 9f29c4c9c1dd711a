// One client connection of the sharing server, from accept to close: reads
// each request head, hands it to the main thread, waits for the answer, sends
// it and keeps HTTP/1.1 connections open for the next request. Runs as a job
// on the server's worker pool.
#pragma once

#include "Sharing/Server/ShHTTPResponse.h"
#include "platform/Network/HTTPMessage.h"
#include "support/Threads.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class ShServer;

enum ShConnectionState : uint32_t {
    kShConnIdle = 0,
    kShConnReserved = 1,
    kShConnAccepted = 2,
    kShConnReading = 4,
    kShConnAnswering = 5,
    kShConnSending = 6,
    kShConnSendingLast = 7,
    kShConnChunk = 8,
    kShConnAnswered = 9,
    kShConnKeptAlive = 10,
    kShConnSendingError = 11,
    kShConnFailed = 12,
    kShConnClientGone = 13,
    kShConnClosing = 14,
};

class ShConnection {
public:
    explicit ShConnection(ShServer* server);
    ~ShConnection();
    ShConnection(const ShConnection&) = delete;
    ShConnection& operator=(const ShConnection&) = delete;

    // From the reserved state: take the socket (-1: the accept failed) of
    // the client at peer (IPv4 address, network order).
    void accepted(int socket, uint32_t peer = 0);
    OSStatus queue();
    void run();
    // Main thread: the answer to the posted request and the session it names.
    void setAnswer(ShHTTPResponse* answer);
    OSStatus signalAnswer(uint32_t sessionId);
    bool isSocketAlive() const;

    uint32_t state() const { return mState.load(std::memory_order_acquire); }
    bool reserve();  // idle to reserved; false when not idle
    uint32_t peer() const { return mPeer.load(std::memory_order_relaxed); }
    // Serving a client, and not yet told to close to make room.
    bool holdsSlot() const { return state() != kShConnIdle && !mEvicted.load(std::memory_order_acquire); }
    // Waiting for a whole request head (accepted, reading, or kept alive
    // until the next request), and the order in which that wait began (lower:
    // longer waiting).
    bool awaitsHead() const {
        uint32_t now = state();
        return (now == kShConnAccepted || now == kShConnReading || now == kShConnKeptAlive) &&
               !mEvicted.load(std::memory_order_acquire);
    }
    uint64_t waitStart() const { return mWaitStart.load(std::memory_order_relaxed); }
    // Milliseconds of the steady clock at which that wait began.
    int64_t waitSince() const { return mWaitSince.load(std::memory_order_relaxed); }
    static int64_t nowMilliseconds();
    // Accept thread: ends the wait for the head so that the slot comes free.
    // The connection then closes without logging its client out.
    void evict();
    const CFHTTPMessageRef& requestMessage() const { return mRequest; }
    const std::string& userAgent() const { return mUserAgent; }
    uint32_t clientMajorVersion() const { return mClientMajor; }
    uint32_t clientMinorVersion() const { return mClientMinor; }

private:
    static void JobProc(void* refCon);
    void readHead();
    void keepClientFacts();
    void answerWithError(uint16_t status);
    void prepareAnswer();
    void produceChunk();
    void send(bool last);
    void sendError();
    void waitForNextRequest();
    bool postAndWait();
    void finish(uint32_t eventCode);
    void close();
    void beginWait();
    void setState(uint32_t state) { mState.store(state, std::memory_order_release); }

    ShServer* mServer;
    std::atomic<int> mSocket{-1};
    std::mutex mSocketMutex;  // closing the socket against evict's shutdown
    std::atomic<uint32_t> mPeer{0};
    std::atomic<bool> mEvicted{false};
    std::atomic<uint64_t> mWaitStart{0};
    std::atomic<int64_t> mWaitSince{0};
    bool mKeepAlive = false;
    uint32_t mClientMajor = 0, mClientMinor = 0;
    bool mHasClientVersion = false;
    std::string mUserAgent;
    bool mHasUserAgent = false;
    std::atomic<uint32_t> mState{kShConnIdle};
    Completion mCompletion{};
    bool mCompletionValid = false;
    CFHTTPMessageRef mRequest;
    ShHTTPResponse* mAnswer = nullptr;
    uint32_t mSessionId = 0;
    WorkItem mJob{};
};
