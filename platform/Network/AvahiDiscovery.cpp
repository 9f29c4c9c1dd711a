#include "platform/Network/AvahiDiscovery.h"

#include "platform/Foundation/KRUTF.h"
#include "platform/Foundation/NSRunLoop.h"
#include "support/ServiceName.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <arpa/inet.h>
#include <cstring>
#include <map>

struct AvahiDiscoveryBackend::State {
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    std::map<uint32_t, AvahiServiceBrowser *> browsers;
    std::map<uint32_t, AvahiServiceResolver *> resolvers;
    AvahiEntryGroup *group = nullptr;
    std::string baseName, name, type;
    uint16_t port = 0;
    std::vector<std::string> txt;
    int renames = 0;
    // Set: collisions and the outcome go to the caller instead of renaming.
    std::function<void(int32_t)> reply;
};

namespace {

using State = AvahiDiscoveryBackend::State;

// Replies reach the registry on the main run loop.
void OnMain(std::function<void()> work) {
    NSRunLoop::mainRunLoop()->performInModes(std::move(work), {NSRunLoopCommonModes}, false);
}

void BrowseCallback(AvahiServiceBrowser *, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char *name,
                    const char *type, const char *domain, AvahiLookupResultFlags, void *userData) {
    if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
    auto id = uint32_t(reinterpret_cast<uintptr_t>(userData));
    int result = event == AVAHI_BROWSER_NEW ? 0 : 1;
    std::string n = name ? name : "", t = type ? type : "", d = domain ? domain : "";
    if (!d.empty() && d.back() != '.') d += '.';
    OnMain([=] { DiscoveryBrowseReply(result, n.c_str(), t.c_str(), d.c_str(), 0, id); });
}

void ResolveCallback(AvahiServiceResolver *, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                     const char *, const char *, const char *, const char *, const AvahiAddress *address,
                     uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags, void *userData) {
    if (event != AVAHI_RESOLVER_FOUND || !address) return;
    auto id = uint32_t(reinterpret_cast<uintptr_t>(userData));
    sockaddr_in in{};
    in.sin_family = address->proto == AVAHI_PROTO_INET ? AF_INET : AF_INET6;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = address->data.ipv4.address;
    std::string text;
    for (AvahiStringList *l = txt; l; l = avahi_string_list_get_next(l)) {
        std::string entry(reinterpret_cast<const char *>(avahi_string_list_get_text(l)),
                          avahi_string_list_get_size(l));
        // Entries in record order, separated by the byte 0x01 (values may hold blanks).
        text = text.empty() ? entry : text + '\x01' + entry;
    }
    OnMain([=] {
        DiscoveryResolveReply(uint32_t(interface), reinterpret_cast<const sockaddr *>(&in), text.c_str(),
                              text.size(), 0, id);
    });
}

void ClientCallback(AvahiClient *, AvahiClientState, void *) {}

bool AddService(State &s);

void GroupCallback(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userData) {
    auto &s = *static_cast<State *>(userData);
    if (s.reply) {
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) s.reply(0);
        if (state == AVAHI_ENTRY_GROUP_COLLISION) s.reply(kDiscoveryNameConflictErr);
        if (state == AVAHI_ENTRY_GROUP_FAILURE) s.reply(kDiscoveryFailedErr);
        return;
    }
    if (state != AVAHI_ENTRY_GROUP_COLLISION) return;
    avahi_entry_group_reset(group);
    AddService(s);
}

// Adds the service under its name, the next numbered name while it collides.
bool AddService(State &s) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (s.renames) {
            std::u16string base = kr::utf8ToUtf16(s.baseName);
            HFSUniStr255 record{};
            record.length = uint16_t(std::min<std::size_t>(base.size(), 255));
            std::memcpy(record.unicode, base.data(), record.length * 2);
            char out[64];
            MakeServiceName(&record, nullptr, s.renames + 1, out);
            s.name = out;
        }
        AvahiStringList *list = nullptr;
        for (auto it = s.txt.rbegin(); it != s.txt.rend(); ++it) list = avahi_string_list_add(list, it->c_str());
        int err = avahi_entry_group_add_service_strlst(s.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                                       s.name.c_str(), s.type.c_str(), nullptr, nullptr, s.port, list);
        avahi_string_list_free(list);
        if (err == AVAHI_ERR_COLLISION && s.reply) {
            s.reply(kDiscoveryNameConflictErr);
            return true;
        }
        if (err == AVAHI_ERR_COLLISION) {
            ++s.renames;
            continue;
        }
        return err == 0 && avahi_entry_group_commit(s.group) == 0;
    }
    return false;
}

}  // namespace

std::shared_ptr<AvahiDiscoveryBackend> AvahiDiscoveryBackend::create(OSStatus *outError) {
    std::shared_ptr<AvahiDiscoveryBackend> backend(new AvahiDiscoveryBackend);
    backend->mState = std::make_unique<State>();
    State &s = *backend->mState;
    s.poll = avahi_threaded_poll_new();
    int error = 0;
    if (s.poll)
        s.client = avahi_client_new(avahi_threaded_poll_get(s.poll), AvahiClientFlags(0), ClientCallback, nullptr,
                                    &error);
    if (!s.client || avahi_threaded_poll_start(s.poll) < 0) {
        if (outError) *outError = kDiscoveryMissingErr;
        return nullptr;
    }
    if (outError) *outError = 0;
    return backend;
}

AvahiDiscoveryBackend::~AvahiDiscoveryBackend() {
    if (!mState) return;
    if (mState->poll) avahi_threaded_poll_stop(mState->poll);
    if (mState->client) avahi_client_free(mState->client);  // frees browsers, resolvers and the group
    if (mState->poll) avahi_threaded_poll_free(mState->poll);
}

bool AvahiDiscoveryBackend::startBrowse(uint32_t browserId, const std::string &type, const std::string &domain) {
    avahi_threaded_poll_lock(mState->poll);
    auto *b = avahi_service_browser_new(mState->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type.c_str(),
                                        domain.empty() ? nullptr : domain.c_str(), AvahiLookupFlags(0), BrowseCallback,
                                        reinterpret_cast<void *>(uintptr_t(browserId)));
    if (b) mState->browsers[browserId] = b;
    avahi_threaded_poll_unlock(mState->poll);
    return b != nullptr;
}

void AvahiDiscoveryBackend::stopBrowse(uint32_t browserId) {
    avahi_threaded_poll_lock(mState->poll);
    auto found = mState->browsers.find(browserId);
    if (found != mState->browsers.end()) {
        avahi_service_browser_free(found->second);
        mState->browsers.erase(found);
    }
    avahi_threaded_poll_unlock(mState->poll);
}

bool AvahiDiscoveryBackend::startResolve(uint32_t serviceId, const std::string &name, const std::string &type,
                                         const std::string &domain) {
    avahi_threaded_poll_lock(mState->poll);
    auto *r = avahi_service_resolver_new(mState->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, name.c_str(), type.c_str(),
                                         domain.empty() ? nullptr : domain.c_str(), AVAHI_PROTO_INET,
                                         AvahiLookupFlags(0), ResolveCallback,
                                         reinterpret_cast<void *>(uintptr_t(serviceId)));
    if (r) mState->resolvers[serviceId] = r;
    avahi_threaded_poll_unlock(mState->poll);
    return r != nullptr;
}

void AvahiDiscoveryBackend::stopResolve(uint32_t serviceId) {
    avahi_threaded_poll_lock(mState->poll);
    auto found = mState->resolvers.find(serviceId);
    if (found != mState->resolvers.end()) {
        avahi_service_resolver_free(found->second);
        mState->resolvers.erase(found);
    }
    avahi_threaded_poll_unlock(mState->poll);
}

OSStatus AvahiDiscoveryBackend::registerService(const std::string &name, const std::string &type, uint16_t port,
                                                const std::vector<std::string> &txt) {
    State &s = *mState;
    avahi_threaded_poll_lock(s.poll);
    if (!s.group) s.group = avahi_entry_group_new(s.client, GroupCallback, &s);
    else avahi_entry_group_reset(s.group);
    s.baseName = s.name = name;
    s.type = type;
    s.port = port;
    s.txt = txt;
    s.renames = 0;
    bool ok = s.group && AddService(s);
    avahi_threaded_poll_unlock(s.poll);
    return ok ? 0 : kDiscoveryMissingErr;
}

OSStatus AvahiDiscoveryBackend::registerServiceReporting(const std::string &name, const std::string &type, uint16_t port,
                                                         const std::vector<std::string> &txt,
                                                         std::function<void(int32_t)> reply) {
    avahi_threaded_poll_lock(mState->poll);
    mState->reply = std::move(reply);
    avahi_threaded_poll_unlock(mState->poll);
    return registerService(name, type, port, txt);
}

std::string AvahiDiscoveryBackend::registeredName() {
    avahi_threaded_poll_lock(mState->poll);
    std::string name = mState->name;
    avahi_threaded_poll_unlock(mState->poll);
    return name;
}

std::string AvahiDiscoveryBackend::hostName() {
    avahi_threaded_poll_lock(mState->poll);
    const char *name = avahi_client_get_host_name(mState->client);
    std::string text = name ? name : "";
    avahi_threaded_poll_unlock(mState->poll);
    return text;
}
