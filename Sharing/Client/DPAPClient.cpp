#include "Sharing/Client/DPAPClient.h"

#include "Sharing/Client/ClientRaise.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Network/ServiceDiscovery.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

KR_DEFINE_CLASS(DMAPClientServiceObject, NSObject)
KR_METHODS(DMAPClientServiceObject) {}

std::shared_ptr<DMAPClientService> DMAPClientServiceObject::serviceOf(const id& object) {
    auto* box = kr_cast<DMAPClientServiceObject>(object.get());
    return box ? box->service() : nullptr;
}

namespace {

// The write lock of the browser's tables, with the context "<logId> <method>".
class TableLock {
public:
    TableLock(DPAPClient& client, const char* method)
        : mClient(client), mContext(client.logId() + " " + method) {
        mClient.writeLock(mContext.c_str());
    }
    ~TableLock() { mClient.writeUnlock(mContext.c_str()); }

private:
    DPAPClient& mClient;
    std::string mContext;
};

// The registry wants the type without the final dot, and no domain for the default ones.
std::string RegistryType(std::string type) {
    if (!type.empty() && type.back() == '.') type.pop_back();
    return type;
}

DPAPNetService NetServiceOf(const DiscoveryEventInfo& info) {
    DPAPNetService service;
    service.serviceId = info.serviceId;
    service.name = info.name ? info.name : "";
    service.type = info.type ? info.type : "";
    service.domain = info.domain ? info.domain : "";
    return service;
}

}  // namespace

DPAPClient::DPAPClient(DPAPClientDelegate* delegate) : mDelegate(delegate) {
    if (!NSThread::isMainThread()) ClientRaise("NSInternalInconsistencyException", "DPAPClient", "initWithDelegate:");
    HTTP::configureSIGPIPEHandler();
    HTTP::configureSIGINTHandler();
    std::string type = RegistryType(DPAP::netServiceType());
    uint32_t browser = 0;
    if (DiscoveryBrowserCreate(type.c_str(), nullptr, &browser) != 0) return;
    if (DiscoveryClientAdd(browser, 0, &DPAPClient::discoveryCallback, this, &mBrowserClientId) != 0) {
        DiscoveryBrowserDispose(browser, false);
        return;
    }
    mBrowserId = browser;
}

DPAPClient::~DPAPClient() { stop(); }

std::string DPAPClient::logId() const {
    char text[40];
    std::snprintf(text, sizeof text, "<DPAPClient %p>", static_cast<const void*>(this));
    return text;
}

std::string DPAPClient::_keyForNetService(const std::string& description) {
    size_t start = description.find('>');
    std::string key;
    if (start == std::string::npos) return key;
    for (size_t i = start + 1; i < description.size(); ++i) {
        char c = description[i];
        if (c != '_' && c != ' ') key += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

void DPAPClient::discoveryCallback(uint32_t, uint32_t event, const DiscoveryEventInfo* info, void* data) {
    auto* client = static_cast<DPAPClient*>(data);
    if (!info || !client) return;
    if (event == kDiscoveryAdded) {
        client->netServiceBrowserDidFindService(NetServiceOf(*info), false);
    } else if (event == kDiscoveryRemoved) {
        client->forgetResolving(info->serviceId);
        client->netServiceBrowserDidRemoveService(NetServiceOf(*info), false);
    } else if (event == kDiscoveryResolved) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(info->address);
        address.sin_port = htons(info->port);
        client->netServiceDidResolve(info->serviceId, address,
                                     info->txt ? std::optional<std::string>(info->txt) : std::nullopt);
    }
}

std::vector<std::shared_ptr<DMAPClientService>> DPAPClient::dpapServices() {
    std::string context = logId() + " dpapServices";
    readLock(context.c_str());
    std::vector<std::shared_ptr<DMAPClientService>> services;
    for (const auto& entry : mDPAPServicesByKey) services.push_back(entry.second);
    readUnlock(context.c_str());
    return services;
}

void DPAPClient::stop() {
    if (mBrowserId != 0) {
        DiscoveryClientRemove(mBrowserClientId, false);
        DiscoveryBrowserDispose(mBrowserId, false);
        mBrowserId = mBrowserClientId = 0;
    }
    for (const auto& service : dpapServices()) service->stop();
    TableLock hold(*this, "stop");
    for (auto& entry : mResolvingSessions) entry.second->stop();
    mResolvingSessions.clear();
    mResolvingDPAPServicesByKey.clear();
}

// ---------------------------------------------------------------- browser reports

void DPAPClient::netServiceBrowserDidFindService(const DPAPNetService& netService, bool) {
    TableLock hold(*this, "netServiceBrowser:didFindService:moreComing:");
    std::string key = _keyForNetService(netService.description());
    if (mResolvingDPAPServicesByKey.count(key) || mDPAPServicesByKey.count(key)) return;  // a duplicate
    mResolvingSessions[netService.serviceId] = std::make_shared<DMAPClientService>(netService, "dpap", this);
    mResolvingDPAPServicesByKey.insert(key);
}

void DPAPClient::netServiceBrowserDidRemoveService(const DPAPNetService& netService, bool) {
    _removeServiceWithKey(_keyForNetService(netService.description()));
}

void DPAPClient::netServiceDidResolve(uint32_t serviceId, const sockaddr_in& address,
                                      const std::optional<std::string>& txtText) {
    std::shared_ptr<DMAPClientService> session;
    {
        TableLock hold(*this, "netServiceDidResolve");
        auto found = mResolvingSessions.find(serviceId);
        if (found == mResolvingSessions.end()) return;
        session = found->second;
    }
    // The registry resolves to one IPv4 address, none while it is unknown.
    DPAPNetServiceResolution resolved;
    if (address.sin_addr.s_addr != 0) {
        sockaddr_storage stored{};
        std::memcpy(&stored, &address, sizeof address);
        resolved.addresses.push_back(stored);
    }
    resolved.txtRecord = txtText;
    session->netServiceDidResolveAddress(resolved);
}

void DPAPClient::forgetResolving(uint32_t serviceId) {
    std::shared_ptr<DMAPClientService> session;
    {
        TableLock hold(*this, "forgetResolving");
        auto found = mResolvingSessions.find(serviceId);
        if (found == mResolvingSessions.end()) return;
        session = found->second;
    }
    session->didNotResolve();
}

std::shared_ptr<DMAPClientService> DPAPClient::releaseResolving(DMAPClientService& service) {
    service.stopNetService();
    auto found = mResolvingSessions.find(service.netService().serviceId);
    if (found == mResolvingSessions.end() || found->second.get() != &service) return nullptr;
    auto session = found->second;
    mResolvingSessions.erase(found);
    return session;
}

// ---------------------------------------------------------------- session reports

void DPAPClient::dmapServiceDidResolve(DMAPClientService& service) {
    std::shared_ptr<DMAPClientService> session;
    bool include = mDelegate && mDelegate->dpapClientShouldIncludeService(*this, service);
    {
        TableLock hold(*this, "dmapServiceDidResolve:");
        std::string key = _keyForNetService(service.netService().description());
        session = releaseResolving(service);
        mResolvingDPAPServicesByKey.erase(key);
        if (!include || !session) return;
        mDPAPServicesByKey[key] = session;
        post(kDPAPClientDidAddService, session);
    }
}

void DPAPClient::dmapServiceDidNotResolve(DMAPClientService& service) {
    std::shared_ptr<DMAPClientService> session;  // let go after the lock
    TableLock hold(*this, "dmapServiceDidNotResolve:");
    mResolvingDPAPServicesByKey.erase(_keyForNetService(service.netService().description()));
    session = releaseResolving(service);
}

std::optional<std::string> DPAPClient::dmapServicePassword(DMAPClientService& service, int attempt) {
    return mDelegate ? mDelegate->dpapClientPasswordForService(*this, service, attempt) : std::nullopt;
}

void DPAPClient::dmapServiceError(DMAPClientService& service) {
    if (mDelegate && mDelegate->dpapClientDpapServiceError(*this, service)) return;
    unloadService(service.shared_from_this());
}

// ---------------------------------------------------------------- removal and unload

void DPAPClient::_removeServiceWithKey(const std::string& key) {
    TableLock hold(*this, "_removeServiceWithKey:");
    auto found = mDPAPServicesByKey.find(key);
    if (found != mDPAPServicesByKey.end()) {
        auto session = found->second;
        post(kDPAPClientWillRemoveService, session);
        session->unload();
        mDPAPServicesByKey.erase(key);
    }
    mResolvingDPAPServicesByKey.erase(key);
}

void DPAPClient::unloadService(const std::shared_ptr<DMAPClientService>& service) {
    std::weak_ptr<bool> alive = mAlive;
    auto work = [this, alive, service] {
        if (alive.lock()) _unloadService(service);
    };
    if (NSThread::isMainThread())
        NSTimer::scheduledTimerWithTimeInterval(0.5, false, [work](NSTimer*) { work(); });
    else
        NSRunLoop::mainRunLoop()->performInModes(work, {NSRunLoopCommonModes}, false);
}

void DPAPClient::_unloadService(const std::shared_ptr<DMAPClientService>& service) {
    post(kDPAPClientWillUnloadService, service);
    service->unload();
    post(kDPAPClientDidUnloadService, service);
}

void DPAPClient::post(const NSStringConstant& name, const std::shared_ptr<DMAPClientService>& service) {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, makeRef<DMAPClientServiceObject>(service));
}
