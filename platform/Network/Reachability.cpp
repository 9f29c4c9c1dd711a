#include "platform/Network/Reachability.h"

#include <gio/gio.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// GIO's network monitor; changes arrive on a GLib main loop in its own thread.
class GioReachabilityProbe : public ReachabilityProbe {
public:
    std::optional<uint32_t> flagsForHost(const std::string &host) override {
        GNetworkMonitor *monitor = g_network_monitor_get_default();
        if (!monitor) return std::nullopt;
        GSocketConnectable *address = g_network_address_new(host.c_str(), 80);
        GError *error = nullptr;
        bool reachable = g_network_monitor_can_reach(monitor, address, nullptr, &error);
        if (error) g_error_free(error);
        g_object_unref(address);
        return reachable ? kReachabilityReachable : 0u;
    }

    void watch(const std::string &host, std::function<void(uint32_t)> changed) override {
        std::lock_guard<std::mutex> guard(mMutex);
        mWatchers.push_back({host, std::move(changed)});
        if (!mThread.joinable()) mThread = std::thread([this] { loop(); });
    }

private:
    struct Watcher {
        std::string host;
        std::function<void(uint32_t)> changed;
    };

    static void onChanged(GNetworkMonitor *, gboolean, gpointer self) {
        auto *probe = static_cast<GioReachabilityProbe *>(self);
        std::vector<Watcher> watchers;
        {
            std::lock_guard<std::mutex> guard(probe->mMutex);
            watchers = probe->mWatchers;
        }
        for (auto &w : watchers) w.changed(probe->flagsForHost(w.host).value_or(0));
    }

    void loop() {
        GMainContext *context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GMainLoop *mainLoop = g_main_loop_new(context, false);
        GNetworkMonitor *monitor = g_network_monitor_get_default();
        if (monitor) g_signal_connect(monitor, "network-changed", G_CALLBACK(onChanged), this);
        g_main_loop_run(mainLoop);  // for the life of the process
    }

    std::mutex mMutex;
    std::vector<Watcher> mWatchers;
    std::thread mThread;
};

std::mutex gProbeMutex;
std::shared_ptr<ReachabilityProbe> gProbe;
std::string gInternetHost = "www.zenta.com";

}  // namespace

bool ReachabilityFlagsMeanReachable(std::optional<uint32_t> flags) {
    return flags && (*flags & kReachabilityReachable) && !(*flags & kReachabilityConnectionRequired);
}

std::shared_ptr<ReachabilityProbe> CurrentReachabilityProbe() {
    std::lock_guard<std::mutex> guard(gProbeMutex);
    if (!gProbe) {
        // The system probe's GLib thread lives as long as the process.
        static auto *system = new std::shared_ptr<ReachabilityProbe>(std::make_shared<GioReachabilityProbe>());
        gProbe = *system;
    }
    return gProbe;
}

void SetReachabilityProbe(std::shared_ptr<ReachabilityProbe> probe) {
    std::lock_guard<std::mutex> guard(gProbeMutex);
    gProbe = std::move(probe);
}

std::string InternetProbeHost() {
    std::lock_guard<std::mutex> guard(gProbeMutex);
    return gInternetHost;
}

void SetInternetProbeHost(const std::string &host) {
    std::lock_guard<std::mutex> guard(gProbeMutex);
    gInternetHost = host;
}

bool InternetReachable() {
    return ReachabilityFlagsMeanReachable(CurrentReachabilityProbe()->flagsForHost(InternetProbeHost()));
}
