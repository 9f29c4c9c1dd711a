// The program's phone-log sources: web requests through the HTTP client (on
// a thread of their own, answered on the main thread) and phones announcing
// "_phoneLocLog._tcp." through DNS-SD, whose logs are read from a TCP
// connection to the announced address.
#pragma once

#include "Location/PhoneLogController.h"

#include <cstdint>
#include <map>
#include <memory>

class PhoneLogNetworkSources : public PhoneLogSources, public std::enable_shared_from_this<PhoneLogNetworkSources> {
public:
    ~PhoneLogNetworkSources() override;
    void searchForServicesOfType(const Ref<NSString> &type, PhoneLogController *delegate) override;
    void stop() override;
    void startConnection(const Ref<NSURL> &url, NSTimeInterval timeout, PhoneLogController *delegate) override;

private:
    static void discoveryEvent(uint32_t refCon, uint32_t event, const struct DiscoveryEventInfo *info, void *self);
    void handleEvent(uint32_t event, uint32_t serviceId, const std::string &name, uint32_t address, uint16_t port);

    uint32_t mBrowser = 0, mClient = 0;
    Ref<PhoneLogController> mDelegate;
    std::map<uint32_t, Ref<PhoneLogService>> mServices;
};
