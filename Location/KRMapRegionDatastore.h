// KRMapRegionDatastore: loads the land regions of requested areas of the
// print maps on a worker thread. Requests (task 1 of its message category,
// payload "MRDRegionRect": the area's rectangle string, origin the south-west
// corner, size fields the north-east corner) arrive on the general thread; an
// area already loading is not asked again; each finished area broadcasts
// task 3, and the last one of a burst tells the regions that loading has
// ended and stops the worker. A datastore loads into the region table it was
// made for and answers requests only while that table is the installed one
// (the maps ask for the installed table's regions).
#pragma once

#include "Location/LocationData.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSSet.h"

#include <atomic>
#include <mutex>

class KRMapRegionDatastore : public NSObject {
    KR_DECLARE_CLASS(KRMapRegionDatastore, NSObject)
public:
    static constexpr NSInteger kLoadRequestTask = 1, kLookupTask = 2, kLoadedTask = 3;

    // Over the resources' land-mass database, loading into `regions`.
    explicit KRMapRegionDatastore(BookMapRegions &regions);
    // Over a database of the caller's (tests, tools).
    KRMapRegionDatastore(const Ref<LocationData> &data, BookMapRegions &regions);
    ~KRMapRegionDatastore() override;

    static NSInteger messageCategory();

    void processRequest(const Ref<DVMessage> &message);  // general thread
    void performLookup(const Ref<DVMessage> &message);   // worker thread
    void lookupComplete(const Ref<DVMessage> &message);  // general thread
    void stop() {}
    bool isRunning() const { return mRunning; }
    // For a region table that is going away: no more requests are taken, a
    // lookup in progress is waited for, and nothing is written into the table
    // afterwards (lookups still queued complete without loading).
    void detach();

private:
    void subscribe();

    // The table loaded into; nil once detached. A lookup holds mLoadLock while
    // it loads, the completion mUseLock while it tells the table; detaching
    // takes both. Requests only look at the pointer, so the general thread
    // never waits for a lookup.
    std::mutex mLoadLock, mUseLock;
    std::atomic<BookMapRegions *> mRegions;
    Ref<LocationData> mData;
    Ref<DVThread> mThread;
    Ref<NSMutableSet> mQueue = NSMutableSet::set();
    bool mRunning = false;
};
