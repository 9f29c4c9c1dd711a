// A discovery backend that answers every browse and resolve, as the Avahi
// daemon would, and helpers that feed the registry the daemon's replies.
#pragma once

#include "platform/Network/ServiceDiscovery.h"

#include <arpa/inet.h>

#include <map>
#include <string>

namespace client {

class FakeDiscovery : public DiscoveryBackend {
public:
    bool startBrowse(uint32_t browserId, const std::string& type, const std::string& domain) override {
        browser = browserId;
        browsedType = type;
        browsedDomain = domain;
        return true;
    }
    void stopBrowse(uint32_t) override { browser = 0; }
    bool startResolve(uint32_t serviceId, const std::string& name, const std::string&, const std::string&) override {
        resolving[name] = serviceId;
        return true;
    }
    void stopResolve(uint32_t) override {}

    // The daemon's reports of a sharing service.
    void found(const std::string& name) { DiscoveryBrowseReply(0, name.c_str(), "_dpap._tcp", "local.", 0, browser); }
    void removed(const std::string& name) {
        DiscoveryBrowseReply(1, name.c_str(), "_dpap._tcp", "local.", 0, browser);
    }
    void resolved(const std::string& name, uint16_t port, const std::string& txt) {
        sockaddr_in address = loopback(port);
        DiscoveryResolveReply(0, reinterpret_cast<const sockaddr*>(&address), txt.data(), txt.size(), 0,
                              resolving[name]);
    }
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        return address;
    }

    uint32_t browser = 0;
    std::string browsedType, browsedDomain;
    std::map<std::string, uint32_t> resolving;
};

}  // namespace client
