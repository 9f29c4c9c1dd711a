// Reachability of hosts by name: one probe serves the host reachability
// manager and InternetReachable. The system probe asks GIO's network monitor
// and watches its changes on a GLib thread of its own; tests install a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

enum : uint32_t {
    kReachabilityReachable = 1u << 1,
    kReachabilityConnectionRequired = 1u << 2,
};

class ReachabilityProbe {
public:
    virtual ~ReachabilityProbe() = default;
    // The flags now, asked synchronously (may wait for the name service);
    // nothing when they cannot be read.
    virtual std::optional<uint32_t> flagsForHost(const std::string &host) = 0;
    // Calls `changed` (on any thread) with the host's new flags whenever the
    // network changes, for the life of the process.
    virtual void watch(const std::string &host, std::function<void(uint32_t flags)> changed) = 0;
};

// Reachable, and without a connection to be set up first.
bool ReachabilityFlagsMeanReachable(std::optional<uint32_t> flags);

// The probe in use (the system's unless one was installed).
std::shared_ptr<ReachabilityProbe> CurrentReachabilityProbe();
void SetReachabilityProbe(std::shared_ptr<ReachabilityProbe> probe);

// The host InternetReachable asks about (a setting).
std::string InternetProbeHost();
void SetInternetProbeHost(const std::string &host);
bool InternetReachable();
