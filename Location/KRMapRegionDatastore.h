// KRMapRegionDatastore: loads the land regions of requested areas of the
// print maps on a worker thread. Requests (task 1 of its message category,
// payload "MRDRegionRect": the area's rectangle string, origin the south-west
// corner, size fields the north-east corner) arrive on the general thread; an
// area already loading is not asked again; each finished area broadcasts
// task 3, and the last one of a burst tells the regions that loading has
// ended and stops the worker.
#pragma once

#include "Location/LocationData.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSSet.h"

class KRMapRegionDatastore : public NSObject {
    KR_DECLARE_CLASS(KRMapRegionDatastore, NSObject)
public:
    static constexpr NSInteger kLoadRequestTask = 1, kLookupTask = 2, kLoadedTask = 3;

    // Over the resources' land-mass database.
    KRMapRegionDatastore();
    // Over a database of the caller's (tests, tools).
    explicit KRMapRegionDatastore(const Ref<LocationData> &data);
    ~KRMapRegionDatastore() override;

    static NSInteger messageCategory();

    void processRequest(const Ref<DVMessage> &message);  // general thread
    void performLookup(const Ref<DVMessage> &message);   // worker thread
    void lookupComplete(const Ref<DVMessage> &message);  // general thread
    void stop() {}
    bool isRunning() const { return mRunning; }

private:
    void subscribe();

    Ref<LocationData> mData;
    Ref<DVThread> mThread;
    Ref<NSMutableSet> mQueue = NSMutableSet::set();
    bool mRunning = false;
};
