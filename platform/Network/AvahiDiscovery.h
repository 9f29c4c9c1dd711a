// DNS-SD on the Avahi daemon: the registry's backend (browsing and
// resolving, replies handed to the main run loop) and service registration
// through an entry group, renamed with MakeServiceName on a collision.
// Without a reachable daemon creation fails with kDiscoveryMissingErr.
#pragma once

#include "platform/Network/ServiceDiscovery.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AvahiDiscoveryBackend : public DiscoveryBackend {
public:
    static std::shared_ptr<AvahiDiscoveryBackend> create(OSStatus *outError);
    ~AvahiDiscoveryBackend() override;

    bool startBrowse(uint32_t browserId, const std::string &type, const std::string &domain) override;
    void stopBrowse(uint32_t browserId) override;
    bool startResolve(uint32_t serviceId, const std::string &name, const std::string &type,
                      const std::string &domain) override;
    void stopResolve(uint32_t serviceId) override;

    // Announces name / type / port with TXT entries ("key=value").
    OSStatus registerService(const std::string &name, const std::string &type, uint16_t port,
                             const std::vector<std::string> &txt);
    // The same, never renamed: the reply (on the daemon's thread) is 0 once
    // the name is established, kDiscoveryNameConflictErr when it is taken,
    // kDiscoveryFailedErr when the registration failed.
    OSStatus registerServiceReporting(const std::string &name, const std::string &type, uint16_t port,
                                      const std::vector<std::string> &txt, std::function<void(int32_t)> reply);
    std::string registeredName();
    // This computer's host name as the daemon knows it ("" when unknown).
    std::string hostName();

    struct State;

private:
    AvahiDiscoveryBackend() = default;
    std::unique_ptr<State> mState;
};
