#pragma once
// The browser of shared libraries on the local network. It browses DNS-SD
// (the discovery registry) for the sharing service type, makes a client
// session for every service found and lets it resolve, asks its delegate
// whether to show each resolved library, keeps the shown ones in a table and
// announces arrivals, removals and unloads as notifications whose object is
// the session (a DMAPClientServiceObject). Lives on the main thread.

#include "Sharing/Client/DMAPClientService.h"
#include "Sharing/Client/DPAPLock.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class DPAPClient;

inline constexpr NSStringConstant kDPAPClientDidAddService{"DPAPClientDidAddService"};
inline constexpr NSStringConstant kDPAPClientWillRemoveService{"DPAPClientWillRemoveService"};
inline constexpr NSStringConstant kDPAPClientWillUnloadService{"DPAPClientWillUnloadService"};
inline constexpr NSStringConstant kDPAPClientDidUnloadService{"DPAPClientDidUnloadService"};

// A session as the object of a notification.
class DMAPClientServiceObject : public NSObject {
    KR_DECLARE_CLASS(DMAPClientServiceObject, NSObject)
public:
    DMAPClientServiceObject() = default;
    explicit DMAPClientServiceObject(std::shared_ptr<DMAPClientService> service) : mService(std::move(service)) {}
    const std::shared_ptr<DMAPClientService>& service() const { return mService; }
    // The session a notification of the browser is about (null for others).
    static std::shared_ptr<DMAPClientService> serviceOf(const id& object);

private:
    std::shared_ptr<DMAPClientService> mService;
};

// What the browser asks (the application controller answers).
class DPAPClientDelegate {
public:
    virtual ~DPAPClientDelegate() = default;
    virtual bool dpapClientShouldIncludeService(DPAPClient& client, DMAPClientService& service) = 0;
    virtual std::optional<std::string> dpapClientPasswordForService(DPAPClient& client, DMAPClientService& service,
                                                                    int attempt) = 0;
    // true: the delegate has dealt with the failure.
    virtual bool dpapClientDpapServiceError(DPAPClient& client, DMAPClientService& service) = 0;
    // The disk could not take an image of the library.
    virtual void dpapClientDiskSpaceError(DPAPClient&, DMAPClientService&) {}
};

class DPAPClient : public DMAPClientServiceOwner, public DPAPLocking {
public:
    // Raises NSInternalInconsistencyException off the main thread. The
    // search starts at once; without a discovery service nothing is found.
    explicit DPAPClient(DPAPClientDelegate* delegate);
    ~DPAPClient() override;
    DPAPClient(const DPAPClient&) = delete;
    DPAPClient& operator=(const DPAPClient&) = delete;

    // The accepted sessions (a snapshot, any thread).
    std::vector<std::shared_ptr<DMAPClientService>> dpapServices();
    bool isBrowsing() const { return mBrowserId != 0; }
    void stop();
    // Unloads on the main thread: from the main thread 0.5 s later, from others as soon as it can.
    void unloadService(const std::shared_ptr<DMAPClientService>& service);

    // Reports of the network-service browser.
    void netServiceBrowserDidFindService(const DPAPNetService& service, bool moreComing);
    void netServiceBrowserDidRemoveService(const DPAPNetService& service, bool moreComing);
    // The resolution's answer for a service of the registry.
    void netServiceDidResolve(uint32_t serviceId, const sockaddr_in& address, const std::optional<std::string>& txtText);

    // The sessions' owner messages.
    void dmapServiceDidResolve(DMAPClientService& service) override;
    void dmapServiceDidNotResolve(DMAPClientService& service) override;
    std::optional<std::string> dmapServicePassword(DMAPClientService& service, int attempt) override;
    void dmapServiceError(DMAPClientService& service) override;
    void dmapServiceDiskSpaceError(DMAPClientService& service) override {
        if (mDelegate) mDelegate->dpapClientDiskSpaceError(*this, service);
    }

    DPAPLock* dpapLock() override { return &mDPAPLock; }
    // The description after its first ">", without "_" and " ", in lower case.
    static std::string _keyForNetService(const std::string& description);
    std::string logId() const;

private:
    void _unloadService(const std::shared_ptr<DMAPClientService>& service);
    void _removeServiceWithKey(const std::string& key);
    // The registry forgot a service still resolving: its session is let go.
    void forgetResolving(uint32_t serviceId);
    // Takes the session's own reference out (the one its creation gave).
    std::shared_ptr<DMAPClientService> releaseResolving(DMAPClientService& service);
    static void discoveryCallback(uint32_t refCon, uint32_t event, const struct DiscoveryEventInfo* info, void* data);
    void post(const NSStringConstant& name, const std::shared_ptr<DMAPClientService>& service);

    uint32_t mBrowserId = 0, mBrowserClientId = 0;
    std::map<std::string, std::shared_ptr<DMAPClientService>> mDPAPServicesByKey;
    std::set<std::string> mResolvingDPAPServicesByKey;
    // Sessions resolving, by the registry's service id; each keeps its session alive.
    std::map<uint32_t, std::shared_ptr<DMAPClientService>> mResolvingSessions;
    DPAPLock mDPAPLock;
    DPAPClientDelegate* mDelegate;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
