// The program's phone-log sources: web requests through the HTTP client (on
// a thread of their own, answered on the main thread) and phones announcing
// "_phoneLocLog._tcp." through DNS-SD, whose logs are read from a TCP
// connection to the announced address.
#pragma once

#include "Location/PhoneLogController.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

// The bounds of a connection to a phone: to connect, and for the phone to
// send the next bytes once connected.
struct PhoneLogConnectionLimits {
    int connectMilliseconds = 10000;
    int idleMilliseconds = 30000;
};

// A TCP connection to a phone (address and port in host order): its
// descriptor, or -1 when it is refused or not made within the limit.
int PhoneLogConnect(uint32_t address, uint16_t port, const PhoneLogConnectionLimits &limits);
// The next bytes of the connection: their count, 0 at its end, -1 on an error,
// when the phone sends nothing within the limit, or once `closed` is set.
long PhoneLogReceive(int fd, uint8_t *buffer, size_t capacity, const PhoneLogConnectionLimits &limits,
                     const std::atomic<bool> &closed);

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
