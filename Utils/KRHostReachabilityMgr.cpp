#include "Utils/KRHostReachabilityMgr.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Network/Reachability.h"

KR_DEFINE_CLASS(ReachableHost, NSObject)
KR_DEFINE_CLASS(KRHostReachabilityMgr, NSObject)

const char *const KRReachabilityMgrStatusChangedNotification = "KRReachabilityMgrStatusChangedNotification";

namespace {
Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }
}  // namespace

Ref<KRHostReachabilityMgr> KRHostReachabilityMgr::sharedManager() {
    static Ref<KRHostReachabilityMgr> *shared = new Ref<KRHostReachabilityMgr>(makeRef<KRHostReachabilityMgr>());
    return *shared;
}

Ref<ReachableHost> KRHostReachabilityMgr::_reachableHostForName(const Ref<NSString> &name, bool createIfNecessary) {
    if (!name) return nullptr;
    std::string key = name->UTF8String();
    {
        std::lock_guard<std::mutex> guard(mLock);
        auto found = mHosts.find(key);
        if (found != mHosts.end() || !createIfNecessary) return found == mHosts.end() ? nullptr : found->second;
    }
    auto probe = CurrentReachabilityProbe();
    auto record = makeRef<ReachableHost>();
    record->mHostName = name->copy();
    record->mHostAvailable = ReachabilityFlagsMeanReachable(probe->flagsForHost(key));  // outside the lock
    {
        std::lock_guard<std::mutex> guard(mLock);
        auto [it, inserted] = mHosts.emplace(key, record);
        if (!inserted) return it->second;  // another caller made it meanwhile
    }
    Ref<KRHostReachabilityMgr> self = kr_cast<KRHostReachabilityMgr>(this->self());
    probe->watch(key, [self, record](uint32_t flags) {
        NSRunLoop::mainRunLoop()->performInModes([self, record, flags] { self->changed(record, flags); },
                                                 {NSDefaultRunLoopMode}, false);
    });
    return record;
}

void KRHostReachabilityMgr::changed(const Ref<ReachableHost> &host, uint32_t flags) {
    bool available = ReachabilityFlagsMeanReachable(flags);
    {
        std::lock_guard<std::mutex> guard(mLock);
        host->mHostAvailable = available;
    }
    auto info = NSMutableDictionary::dictionary();
    info->setObject(host->mHostName, S("reachability-host-name"));
    info->setObject(NSNumber::numberWithBool(available), S("reachability-status"));
    NSNotificationCenter::defaultCenter()->postNotificationName(S(KRReachabilityMgrStatusChangedNotification), host,
                                                                info);
}

bool KRHostReachabilityMgr::addObserver(NSObject *observer, SEL selector, const Ref<NSString> &host) {
    auto record = _reachableHostForName(host, true);
    if (!record) return false;
    NSNotificationCenter::defaultCenter()->addObserver(observer, selector, S(KRReachabilityMgrStatusChangedNotification),
                                                       record.get());
    std::lock_guard<std::mutex> guard(mLock);
    return record->mHostAvailable;
}

void KRHostReachabilityMgr::removeObserver(NSObject *observer) {
    NSNotificationCenter::defaultCenter()->removeObserver(observer, S(KRReachabilityMgrStatusChangedNotification),
                                                          nullptr);
}

bool KRHostReachabilityMgr::hostIsReachable(const Ref<NSString> &host) {
    if (!host) return false;
    if (auto record = _reachableHostForName(host, false)) {
        std::lock_guard<std::mutex> guard(mLock);
        return record->mHostAvailable;
    }
    return ReachabilityFlagsMeanReachable(CurrentReachabilityProbe()->flagsForHost(host->UTF8String()));
}

std::size_t KRHostReachabilityMgr::watchedHostCount() {
    std::lock_guard<std::mutex> guard(mLock);
    return mHosts.size();
}
