// AsyncGeocodeLookup: the worker thread of the web-service lookups. It takes
// request dictionaries in arrival order, fetches each "_url" through its
// transport, stores the answer as "_results" and hands the request back to
// its "_object" (`lookupComplete:`) on the main thread, waiting until done.
#pragma once

#include "Location/GeoType.h"
#include "Location/GeocodeTransport.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class AsyncGeocodeLookup : public NSObject {
    KR_DECLARE_CLASS(AsyncGeocodeLookup, NSObject)
public:
    // Answers larger than this are refused.
    static constexpr size_t kMaxAnswerBytes = 4u << 20;

    // A stopped worker; start() runs it. The transport answers every fetch;
    // without one the local gazetteer answers its host and others are asked over HTTP.
    explicit AsyncGeocodeLookup(std::shared_ptr<GeocodeTransport> transport = nullptr);
    ~AsyncGeocodeLookup() override;
    // init: the worker over the local gazetteer, running.
    static Ref<AsyncGeocodeLookup> lookup();

    void start();
    void pushRequest(const Ref<NSMutableDictionary> &request);
    // Clears the running flag; the thread leaves after the request it serves. Never waits.
    void stop();
    // Sets the running flag; a thread still in its loop goes on serving, else a new one starts.
    void restart();

    // The answer of a reverse or place-record URL, nil when the fetch fails,
    // the status is not 200, the answer is too large or unreadable.
    Ref<GeoHierarchy> _doReverseGeocode(const Ref<NSString> &url, bool overridePrivacy);
    // The address dictionaries of an address answer; nil when none came.
    Ref<NSMutableArray> _doGeocode(const Ref<NSString> &url);

    size_t queuedRequests() const;
    bool isRunning() const;

private:
    void _process();  // the thread loop
    void serve(const Ref<NSMutableDictionary> &request);
    void launchThreadLocked();

    std::shared_ptr<GeocodeTransport> mTransport;
    mutable std::mutex mLock;
    std::condition_variable mCond;
    Ref<NSMutableArray> mQueue = NSMutableArray::array();
    bool m_running = false;
    bool mThreadInLoop = false;  // a thread is inside _process() and will look at m_running again
    std::thread mThread;
};
