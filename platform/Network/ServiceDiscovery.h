// The process-wide registry of browsed and resolved DNS-SD services. A
// browser (service type and domain) has clients, which hear "adds", "rems",
// "ress" and "fini", and services, each resolved to an IPv4 address, a port
// and a TXT record. Replies of the discovery backend are fed in through
// DiscoveryBrowseReply and DiscoveryResolveReply.
//
// Client callbacks run after the registry's lock is released, so a callback
// may remove its own client or browser. Names, types, domains and TXT
// records are copied with bounds (255 bytes, TXT 65535).
#pragma once

#include "support/SupportBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>

constexpr uint32_t kDiscoveryAdded = FourCC("adds");
constexpr uint32_t kDiscoveryRemoved = FourCC("rems");
constexpr uint32_t kDiscoveryResolved = FourCC("ress");
constexpr uint32_t kDiscoveryFinished = FourCC("fini");
constexpr OSStatus kDiscoveryMissingErr = -50;  // the discovery service cannot be reached
constexpr OSStatus kDiscoveryNameConflictErr = -65548;  // the name is taken on the network
constexpr OSStatus kDiscoveryFailedErr = -65537;        // the registration failed

struct DiscoveryEventInfo {
    uint32_t serviceId;
    const char *name;
    const char *type;
    const char *domain;
    const char *txt;   // null when none
    uint32_t address;  // IPv4, host order; 0 while unknown
    uint16_t port;     // host order
};

typedef void (*DiscoveryCallback)(uint32_t refCon, uint32_t event, const DiscoveryEventInfo *info, void *userData);

// What the registry asks of the discovery service (Avahi in the program).
class DiscoveryBackend {
public:
    virtual ~DiscoveryBackend() = default;
    virtual bool startBrowse(uint32_t browserId, const std::string &type, const std::string &domain) = 0;
    virtual void stopBrowse(uint32_t browserId) = 0;
    virtual bool startResolve(uint32_t serviceId, const std::string &name, const std::string &type,
                              const std::string &domain) = 0;
    virtual void stopResolve(uint32_t serviceId) = 0;
};

void DiscoverySetBackend(std::shared_ptr<DiscoveryBackend> backend);

OSStatus DiscoveryBrowserCreate(const char *type, const char *domain, uint32_t *outBrowserId);
OSStatus DiscoveryBrowserDispose(uint32_t browserId, bool notify);
OSStatus DiscoveryClientAdd(uint32_t browserId, uint32_t refCon, DiscoveryCallback callback, void *userData,
                            uint32_t *outClientId);
OSStatus DiscoveryClientRemove(uint32_t clientId, bool notify);

// resultType 0: instance added; 1: removed; others are ignored.
void DiscoveryBrowseReply(int resultType, const char *name, const char *type, const char *domain, uint32_t flags,
                          uint32_t browserId);
void DiscoveryResolveReply(uint32_t interfaceIndex, const sockaddr *address, const char *txt, std::size_t txtLength,
                           uint32_t flags, uint32_t serviceId);
// Whether the service is still being resolved (for tests and diagnostics).
bool DiscoveryIsResolving(uint32_t serviceId);
