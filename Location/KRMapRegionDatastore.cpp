#include "Location/KRMapRegionDatastore.h"

#include "Location/BookMapServices.h"

KR_DEFINE_CLASS(KRMapRegionDatastore, NSObject)
KR_METHODS(KRMapRegionDatastore) { cls.addMethod("lookupComplete:", &KRMapRegionDatastore::lookupComplete); }

namespace {
const NSStringConstant kRegionRectKey{"MRDRegionRect"};
}

KRMapRegionDatastore::KRMapRegionDatastore(BookMapRegions &regions)
    : KRMapRegionDatastore(makeRef<LocationData>(), regions) {}

KRMapRegionDatastore::KRMapRegionDatastore(const Ref<LocationData> &data, BookMapRegions &regions)
    : mRegions(&regions), mData(data), mRunning(true) {
    subscribe();
}

KRMapRegionDatastore::~KRMapRegionDatastore() {
    stop();
    DVThread::generalThread()->removeSubscriber(this);
    if (mThread) {
        mThread->removeSubscriber(this);
        mThread->stop();
    }
}

void KRMapRegionDatastore::detach() {
    DVThread::generalThread()->removeSubscriber(this, messageCategory(), kLoadRequestTask);
    std::lock_guard<std::mutex> loading(mLoadLock);
    std::lock_guard<std::mutex> using_(mUseLock);
    mRegions = nullptr;
}

NSInteger KRMapRegionDatastore::messageCategory() {
    static const NSInteger category = DVMessage::registerMessageCategoryForName("KRMapRegionDatastore"_ns);
    return category;
}

void KRMapRegionDatastore::subscribe() {
    DVThread::generalThread()->addSubscriber(
        this, [this](const Ref<DVMessage> &message) { processRequest(message); }, messageCategory(), kLoadRequestTask);
}

void KRMapRegionDatastore::processRequest(const Ref<DVMessage> &message) {
    // A quick look only: the general thread must not wait for a lookup running.
    if (BookMapRegions *regions = mRegions.load(); !regions || regions != &BookMapRegionTable()) return;
    if (!mThread) {
        mThread = DVThread::newThread();
        mThread->setName("KRMapRegionDatastore"_ns);
        mThread->addObjectSubscriber(this, [this](const Ref<DVMessage> &m) { performLookup(m); }, kLookupTask);
        mThread->start();
    }
    auto key = kr_cast<NSString>(message->valueForKey(kRegionRectKey));
    if (!key || mQueue->containsObject(key)) return;
    mQueue->addObject(key);
    auto lookup = makeRef<DVMessage>(self(), kLookupTask);
    lookup->setPayload(message->payload());
    lookup->setToBeReturned(key);
    DVThread::sendLocalMessage(lookup, mThread, self(), SEL("lookupComplete:"));
}

void KRMapRegionDatastore::performLookup(const Ref<DVMessage> &message) {
    const NSRect area = NSRectFromString(kr_cast<NSString>(message->valueForKey(kRegionRectKey)));
    {
        std::lock_guard<std::mutex> hold(mLoadLock);
        if (BookMapRegions *regions = mRegions.load())
            mData->loadLandMassesIntersectingSouthwest(area.origin, NSMakePoint(area.size.width, area.size.height),
                                                       *regions);
    }
    message->reply();
}

void KRMapRegionDatastore::lookupComplete(const Ref<DVMessage> &message) {
    if (id key = message->toBeReturned()) mQueue->removeObject(key);
    if (mQueue->count() == 0) {
        {
            std::lock_guard<std::mutex> hold(mUseLock);
            if (BookMapRegions *regions = mRegions.load()) regions->setRegionsBeingLoaded(false);
        }
        if (mThread) {
            mThread->removeSubscriber(this);
            mThread->stop();
            mThread = nullptr;
        }
    }
    DVMessage::sendMessageWithCategory(messageCategory(), kLoadedTask);
}
