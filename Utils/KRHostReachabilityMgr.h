// The process-wide watcher of host reachability by name. Each watched host
// is a ReachableHost that stays registered for the life of the process; its
// changes arrive on the main run loop as
// "KRReachabilityMgrStatusChangedNotification" (object: the ReachableHost;
// user info "reachability-host-name", "reachability-status").
//
// The probe (platform/Network/Reachability.h) is never asked while the
// manager's lock is held, so a slow name lookup blocks only its own caller.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <map>
#include <mutex>
#include <string>

extern const char *const KRReachabilityMgrStatusChangedNotification;

class ReachableHost : public NSObject {
    KR_DECLARE_CLASS(ReachableHost, NSObject)
public:
    bool mHostAvailable = false;
    Ref<NSString> mHostName;
};

class KRHostReachabilityMgr : public NSObject {
    KR_DECLARE_CLASS(KRHostReachabilityMgr, NSObject)
public:
    static Ref<KRHostReachabilityMgr> sharedManager();
    // Watches the host and registers the observer for its changes; answers
    // the host's current state.
    bool addObserver(NSObject *observer, SEL selector, const Ref<NSString> &host);
    void removeObserver(NSObject *observer);
    // A watched host answers its recorded state; any other is asked once.
    bool hostIsReachable(const Ref<NSString> &host);
    Ref<ReachableHost> _reachableHostForName(const Ref<NSString> &name, bool createIfNecessary);
    std::size_t watchedHostCount();

private:
    void changed(const Ref<ReachableHost> &host, uint32_t flags);
    std::mutex mLock;
    std::map<std::string, Ref<ReachableHost>> mHosts;
};
