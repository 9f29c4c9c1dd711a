#include "platform/Network/ServiceDiscovery.h"

#include <arpa/inet.h>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxTXT = 65535;

std::string Bounded(const char *text, std::size_t max) {
    if (!text) return std::string();
    return std::string(text, strnlen(text, max));
}

struct Client {
    uint32_t id, refCon;
    DiscoveryCallback callback;
    void *userData;
};

struct Service {
    uint32_t id;
    std::string name;
    std::optional<std::string> txt;
    uint32_t address = 0;
    uint16_t port = 0;
    bool unusable = false, resolving = false;
};

struct Browser {
    uint32_t id;
    std::string type, domain;
    bool closing = false;
    std::list<Client> clients;
    std::list<Service> services;
};

// A notification to deliver once the lock is released.
struct Note {
    Client client;
    uint32_t event;
    uint32_t serviceId;
    std::string name, type, domain;
    std::optional<std::string> txt;
    uint32_t address;
    uint16_t port;
};

std::mutex gMutex;
std::list<Browser> gBrowsers;
std::shared_ptr<DiscoveryBackend> gBackend;
uint32_t gNextId = 1;

Browser *FindBrowser(uint32_t id) {
    for (auto &b : gBrowsers)
        if (b.id == id && !b.closing) return &b;
    return nullptr;
}

void NotifyAll(std::vector<Note> &notes, const Browser &b, uint32_t event, const Service &s) {
    for (auto &c : b.clients) notes.push_back({c, event, s.id, s.name, b.type, b.domain, s.txt, s.address, s.port});
}

void Deliver(const std::vector<Note> &notes) {
    for (auto &n : notes) {
        DiscoveryEventInfo info{n.serviceId, n.name.c_str(), n.type.c_str(), n.domain.c_str(),
                                n.txt ? n.txt->c_str() : nullptr, n.address, n.port};
        if (n.event == kDiscoveryFinished) info.name = nullptr, info.serviceId = 0;
        if (n.client.callback) n.client.callback(n.client.refCon, n.event, &info, n.client.userData);
    }
}

void StopResolving(Service &s) {
    if (s.resolving && gBackend) gBackend->stopResolve(s.id);
    s.resolving = false;
}

void RemoveService(Browser &b, std::list<Service>::iterator it, bool notify, std::vector<Note> &notes) {
    if (!it->unusable && notify) NotifyAll(notes, b, kDiscoveryRemoved, *it);
    StopResolving(*it);
    b.services.erase(it);
}

std::list<Service>::iterator FindService(Browser &b, const std::string &name) {
    for (auto it = b.services.begin(); it != b.services.end(); ++it)
        if (it->name == name) return it;
    return b.services.end();
}

bool IsLinkLocal(uint32_t address) { return (address >> 16) == 0xA9FE; }  // 169.254.0.0/16

}  // namespace

void DiscoverySetBackend(std::shared_ptr<DiscoveryBackend> backend) {
    std::lock_guard<std::mutex> guard(gMutex);
    gBackend = std::move(backend);
}

OSStatus DiscoveryBrowserCreate(const char *type, const char *domain, uint32_t *outBrowserId) {
    if (!type || !outBrowserId) return supParamErr;
    std::lock_guard<std::mutex> guard(gMutex);
    if (!gBackend) return kDiscoveryMissingErr;
    Browser b;
    b.id = gNextId++;
    b.type = Bounded(type, kMaxName);
    b.domain = Bounded(domain ? domain : "local.", kMaxName);
    if (!gBackend->startBrowse(b.id, b.type, b.domain)) return kDiscoveryMissingErr;
    *outBrowserId = b.id;
    gBrowsers.push_back(std::move(b));
    return 0;
}

OSStatus DiscoveryBrowserDispose(uint32_t browserId, bool notify) {
    std::vector<Note> notes;
    {
        std::lock_guard<std::mutex> guard(gMutex);
        auto it = gBrowsers.begin();
        while (it != gBrowsers.end() && it->id != browserId) ++it;
        if (it == gBrowsers.end()) return supParamErr;
        while (!it->services.empty()) RemoveService(*it, it->services.begin(), notify, notes);
        for (auto &c : it->clients)
            if (notify) notes.push_back({c, kDiscoveryFinished, 0, "", it->type, it->domain, std::nullopt, 0, 0});
        if (gBackend) gBackend->stopBrowse(it->id);
        gBrowsers.erase(it);
    }
    Deliver(notes);
    return 0;
}

OSStatus DiscoveryClientAdd(uint32_t browserId, uint32_t refCon, DiscoveryCallback callback, void *userData,
                            uint32_t *outClientId) {
    if (!callback) return supParamErr;
    std::lock_guard<std::mutex> guard(gMutex);
    Browser *b = FindBrowser(browserId);
    if (!b) return supParamErr;
    Client c{gNextId++, refCon, callback, userData};
    b->clients.push_back(c);
    if (outClientId) *outClientId = c.id;
    return 0;
}

OSStatus DiscoveryClientRemove(uint32_t clientId, bool notify) {
    std::vector<Note> notes;
    {
        std::lock_guard<std::mutex> guard(gMutex);
        bool found = false;
        for (auto &b : gBrowsers)
            for (auto it = b.clients.begin(); it != b.clients.end() && !found; ++it)
                if (it->id == clientId) {
                    if (notify) notes.push_back({*it, kDiscoveryFinished, 0, "", b.type, b.domain, std::nullopt, 0, 0});
                    b.clients.erase(it);
                    found = true;
                    break;
                }
        if (!found) return supParamErr;
    }
    Deliver(notes);
    return 0;
}

void DiscoveryBrowseReply(int resultType, const char *name, const char *type, const char *domain, uint32_t,
                          uint32_t browserId) {
    if (!name || (resultType != 0 && resultType != 1)) return;
    std::vector<Note> notes;
    {
        std::lock_guard<std::mutex> guard(gMutex);
        Browser *b = FindBrowser(browserId);
        if (!b || (domain && Bounded(domain, kMaxName) != b->domain)) return;
        std::string instance = Bounded(name, kMaxName);
        auto existing = FindService(*b, instance);
        if (existing != b->services.end()) RemoveService(*b, existing, true, notes);
        if (resultType == 0) {
            Service s;
            s.id = gNextId++;
            s.name = instance;
            b->services.push_back(s);
            NotifyAll(notes, *b, kDiscoveryAdded, b->services.back());
            Service &added = b->services.back();
            added.resolving = gBackend && gBackend->startResolve(added.id, added.name, b->type, b->domain);
            if (!added.resolving) RemoveService(*b, std::prev(b->services.end()), true, notes);
        }
        (void)type;
    }
    Deliver(notes);
}

void DiscoveryResolveReply(uint32_t, const sockaddr *address, const char *txt, std::size_t txtLength, uint32_t,
                           uint32_t serviceId) {
    std::vector<Note> notes;
    {
        std::lock_guard<std::mutex> guard(gMutex);
        Browser *owner = nullptr;
        Service *s = nullptr;
        for (auto &b : gBrowsers)
            for (auto &candidate : b.services)
                if (candidate.id == serviceId) owner = &b, s = &candidate;
        if (!s || !s->resolving) return;
        if (!address || address->sa_family != AF_INET) {
            StopResolving(*s);
            s->unusable = true;
            return;
        }
        sockaddr_in in;
        std::memcpy(&in, address, sizeof in);
        uint32_t fresh = ntohl(in.sin_addr.s_addr);
        bool take = s->address == 0 || (IsLinkLocal(s->address) && !IsLinkLocal(fresh));
        if (s->address && !IsLinkLocal(s->address)) take = false;
        if (!IsLinkLocal(fresh) || (s->address && !IsLinkLocal(s->address))) StopResolving(*s);
        if (!take) return;
        s->address = fresh;
        s->port = ntohs(in.sin_port);
        std::size_t length = txt ? std::min(txtLength, kMaxTXT) : 0;
        if (length) s->txt = std::string(txt, strnlen(txt, length));
        else s->txt.reset();
        NotifyAll(notes, *owner, kDiscoveryResolved, *s);
    }
    Deliver(notes);
}

bool DiscoveryIsResolving(uint32_t serviceId) {
    std::lock_guard<std::mutex> guard(gMutex);
    for (auto &b : gBrowsers)
        for (auto &s : b.services)
            if (s.id == serviceId) return s.resolving;
    return false;
}
