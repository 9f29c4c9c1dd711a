// HeartBeat: a shared thread that calls its registered clients at a fixed
// cycle (0.03 s unless set). The thread runs only while there are clients.
//
// Clients are called one after another with no lock held, so a client may add
// or remove clients (itself included) from inside its call. Once
// removeHeartBeatView() has returned, the removed client is not called again:
// removal from another thread waits for a call to that client in progress.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Seconds since the reference date, all set when the heartbeat is made.
struct HeartBeatTimes {
    double _currentDate;
    double _birthDate;
    double _lastDate;
};

// What a heartbeat client answers.
class KRHeartBeatClient {
public:
    virtual ~KRHeartBeatClient() = default;
    virtual void heartBeat(const HeartBeatTimes *times) = 0;
};

class HeartBeat : public NSObject {
    KR_DECLARE_CLASS(HeartBeat, NSObject)
public:
    HeartBeat();

    // The single heartbeat, created on first use.
    static Ref<HeartBeat> sharedHeartBeat();
    static double heartBeatCycle();
    static void setHeartBeatCycle(double seconds);
    static bool isHeartBeatThread() { return true; }

    // Adds the client when not yet present and starts the thread when needed.
    // Raises NSInvalidArgumentException for an object that is no KRHeartBeatClient.
    void addHeartBeatView(const id &client);
    // Removes the client when present.
    void removeHeartBeatView(const id &client);
    // Starts the heartbeat thread when clients wait and none runs.
    void updateHeartBeatState();
    int32_t viewCount();
    const HeartBeatTimes &times() const { return _times; }

private:
    void activate();

    const HeartBeatTimes _times;
    std::vector<id> _clients;          // retained, in order of adding
    bool mThreadRunning = false;
    std::thread::id _heartbeatThread;  // the running heartbeat thread
    NSObject *mCalling = nullptr;      // the client being called now
    std::mutex _clientsLock;           // guards everything above
    std::condition_variable mChanged;  // clients changed or a call ended
    int32_t _viewCount = 0;
};
