#include "platform/Network/HTTPAuthentication.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>

KR_DEFINE_CLASS(CFHTTPAuthentication, NSObject)

namespace {

std::string U(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

// The value of param="..." (or param=token) in a challenge.
std::optional<std::string> ChallengeParameter(const std::string &text, const char *name) {
    std::string lower = text;
    for (char &c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    std::size_t at = lower.find(std::string(name) + "=");
    if (at == std::string::npos) return std::nullopt;
    at += std::strlen(name) + 1;
    if (at < text.size() && text[at] == '"') {
        std::size_t end = text.find('"', at + 1);
        if (end == std::string::npos) return std::nullopt;
        return text.substr(at + 1, end - at - 1);
    }
    std::size_t end = text.find_first_of(", ", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

Ref<CFHTTPAuthentication> CFHTTPAuthenticationCreateFromResponse(const void *, const CFHTTPMessageRef &response) {
    if (!response) return nullptr;
    auto auth = makeRef<CFHTTPAuthentication>();
    const std::string *challenge =
        response->header(response->statusCode == 407 ? "Proxy-Authenticate" : "WWW-Authenticate");
    if (!challenge) return auth;
    std::string scheme = challenge->substr(0, challenge->find(' '));
    for (const char *known : {"Basic", "Digest", "Negotiate"})
        if (strcasecmp(scheme.c_str(), known) == 0) auth->method = known;
    if (auto realm = ChallengeParameter(*challenge, "realm")) {
        auth->realm = *realm;
        auth->hasRealm = true;
    }
    return auth;
}

std::string HTTPProtectionSpace::key() const {
    return std::string(isProxy ? "P" : "S") + '\x1f' + realm + '\x1f' + host + '\x1f' + std::to_string(port) + '\x1f' +
           proxyScheme + '\x1f' + scheme + '\x1f' + authMethod;
}

std::optional<HTTPProtectionSpace> HTTPProtectionSpaceForServer(const std::string &realm, const Ref<NSURL> &url) {
    if (!url || !url->host()) return std::nullopt;
    HTTPProtectionSpace space;
    space.realm = realm;
    space.host = U(url->host());
    space.port = url->port() ? int32_t(url->port()->intValue()) : -1;
    space.scheme = U(url->scheme()->lowercaseString());
    return space;
}

namespace {

bool HostInNoProxy(const std::string &host) {
    const char *list = getenv("no_proxy") ? getenv("no_proxy") : getenv("NO_PROXY");
    if (!list) return false;
    std::string all = list;
    std::size_t at = 0;
    while (at <= all.size()) {
        std::size_t end = all.find(',', at);
        std::string entry = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (!entry.empty() && entry[0] == ' ') entry.erase(0, 1);
        if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
        if (entry == "*" || entry == host ||
            (!entry.empty() && host.size() > entry.size() && host.ends_with("." + entry)))
            return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::optional<HTTPProtectionSpace> HTTPProtectionSpaceForProxy(const Ref<NSURL> &url) {
    if (!url || !url->scheme() || !url->host()) return std::nullopt;
    std::string scheme = U(url->scheme()->lowercaseString());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const char *setting = getenv(scheme == "https" ? "https_proxy" : "http_proxy");
    if (!setting || !*setting || HostInNoProxy(U(url->host()))) return std::nullopt;
    std::string text = setting;
    if (text.find("://") == std::string::npos) text = "http://" + text;
    auto proxy = NSURL::URLWithString(std::string_view(text));
    if (!proxy || !proxy->host()) return std::nullopt;
    HTTPProtectionSpace space;
    space.isProxy = true;
    space.host = U(proxy->host());
    space.port = proxy->port() ? int32_t(proxy->port()->intValue()) : 80;
    space.proxyScheme = scheme;
    return space;
}

Ref<NSURL> CopyURLWithoutUserInfo(const Ref<NSURL> &url) {
    if (!url || !url->scheme() || !url->host()) return nullptr;
    std::string host = U(url->host());
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    std::string text = U(url->scheme()) + "://" + host;
    if (url->port()) text += ":" + std::to_string(url->port()->longValue());
    text += U(url->rawPath());
    return NSURL::URLWithString(std::string_view(text));
}

// ---- in-memory keychain ----------------------------------------------------------

namespace {
bool SameItem(const HTTPKeychainItem &a, const HTTPKeychainItem &b) {
    return a.protocol == b.protocol && a.server == b.server && a.port == b.port &&
           a.securityDomain == b.securityDomain && a.account == b.account;
}
}  // namespace

std::vector<HTTPKeychainItem> MemoryHTTPKeychain::internetPasswords() {
    std::lock_guard<std::mutex> guard(mMutex);
    std::vector<HTTPKeychainItem> out;
    for (auto &entry : mItems) out.push_back(entry.first);
    return out;
}

std::optional<std::string> MemoryHTTPKeychain::password(const HTTPKeychainItem &item) {
    std::lock_guard<std::mutex> guard(mMutex);
    for (auto &entry : mItems)
        if (entry.first.itemRef == item.itemRef) return entry.second;
    return std::nullopt;
}

bool MemoryHTTPKeychain::store(HTTPKeychainItem &item, const std::string &password) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (refuseWrites) return false;
    ++writes;
    for (auto &entry : mItems)
        if (SameItem(entry.first, item)) {
            item.itemRef = entry.first.itemRef;
            entry = {item, password};
            return true;
        }
    item.itemRef = "item" + std::to_string(mItems.size() + 1);
    mItems.emplace_back(item, password);
    return true;
}

bool MemoryHTTPKeychain::setComment(const HTTPKeychainItem &item, const std::string &comment) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (refuseWrites) return false;
    for (auto &entry : mItems)
        if (entry.first.itemRef == item.itemRef) {
            entry.first.comment = comment;
            return true;
        }
    return false;
}

// ---- the manager ---------------------------------------------------------------------

namespace {

struct Credential {
    std::string user;
    std::optional<std::string> password;  // read from the keychain on first use
    uint32_t persistence = 1;             // 1 process, 2 keychain
    std::optional<HTTPKeychainItem> item;
    bool refused = false;
};

struct SpaceEntry {
    HTTPProtectionSpace space;
    std::map<std::string, std::shared_ptr<Credential>> byUser;
    std::string defaultUser;
    Ref<CFHTTPAuthentication> challenge;
};

struct Manager {
    std::mutex lock;       // the collections below
    std::mutex loginLock;  // one login request at a time
    std::shared_ptr<HTTPKeychain> keychain;
    HTTPLoginHandler handler;
    std::map<std::string, SpaceEntry> spaces;
    std::set<std::string> realmHosts;
    std::map<std::string, std::string> realmsByURL;
    bool sawCredentialFreeMethod = false;
    bool anyCredential = false;
};

std::mutex gManagerMutex;
std::shared_ptr<Manager> gManager;

std::shared_ptr<Manager> CurrentManager() {
    std::lock_guard<std::mutex> guard(gManagerMutex);
    return gManager;
}

SpaceEntry &Entry(Manager &m, const HTTPProtectionSpace &space) {
    auto &entry = m.spaces[space.key()];
    entry.space = space;
    return entry;
}

const char *ProtocolCode(const HTTPProtectionSpace &s) {
    if (s.isProxy) return s.proxyScheme == "https" ? "htsx" : "htpx";
    return s.scheme == "https" ? "htps" : "http";
}

std::optional<HTTPProtectionSpace> SpaceForItem(const HTTPKeychainItem &item) {
    HTTPProtectionSpace space;
    space.host = item.server;
    space.port = item.port ? item.port : -1;
    if (item.protocol == "http" || item.protocol == "htps") {
        space.scheme = item.protocol == "http" ? "http" : "https";
        space.realm = item.securityDomain;
    } else if (item.protocol == "htpx" || item.protocol == "htsx") {
        space.isProxy = true;
        space.proxyScheme = item.protocol == "htpx" ? "http" : "https";
        space.port = item.port;
    } else {
        return std::nullopt;
    }
    if (item.server.empty() || item.server.size() > 255 || item.path.size() > 255) return std::nullopt;
    return space;
}

void ReadKeychain(Manager &m) {
    if (!m.keychain) return;
    for (auto &item : m.keychain->internetPasswords()) {
        auto space = SpaceForItem(item);
        if (!space || item.account.empty()) continue;
        auto &entry = Entry(m, *space);
        if (entry.byUser.count(item.account)) continue;
        auto cred = std::make_shared<Credential>();
        cred->user = item.account;
        cred->persistence = 2;
        cred->item = item;
        entry.byUser[item.account] = cred;
        if (entry.defaultUser.empty() || item.comment == "default") entry.defaultUser = item.account;
        m.anyCredential = true;
    }
}

std::string URLKey(const Ref<NSURL> &url) {
    auto bare = CopyURLWithoutUserInfo(url);
    return bare ? U(bare->absoluteString()) : std::string();
}

// scheme://host[:port]/path: the path cut back one component.
bool CutLastComponent(std::string &key) {
    std::size_t root = key.find("://");
    std::size_t pathStart = root == std::string::npos ? std::string::npos : key.find('/', root + 3);
    if (pathStart == std::string::npos) return false;
    while (key.size() > pathStart + 1 && key.back() == '/') key.pop_back();
    std::size_t slash = key.rfind('/');
    if (slash < pathStart || key.size() <= pathStart + 1) return false;
    key.resize(slash + 1);
    return true;
}

std::optional<std::string> RealmForURL(Manager &m, const Ref<NSURL> &url) {
    if (!url || !url->host() || !m.realmHosts.count(U(url->host()))) return std::nullopt;
    std::string key = URLKey(url);
    while (true) {
        auto found = m.realmsByURL.find(key);
        if (found != m.realmsByURL.end()) return found->second;
        std::string before = key;
        if (!CutLastComponent(key) || key == before) break;
    }
    auto root = m.realmsByURL.find(key.substr(0, key.find('/', key.find("://") + 3)));
    if (root != m.realmsByURL.end()) return root->second;
    return std::nullopt;
}

void RecordRealm(Manager &m, const Ref<NSURL> &url, const std::string &realm, bool atRoot) {
    std::string key = URLKey(url);
    std::size_t pathStart = key.find('/', key.find("://") + 3);
    if (atRoot && pathStart != std::string::npos) key.resize(pathStart);
    else if (pathStart != std::string::npos && key.back() != '/') key.resize(key.rfind('/') + 1);
    m.realmsByURL[key] = realm;
    m.realmHosts.insert(U(url->host()));
}

std::optional<std::string> PasswordOf(Manager &m, Credential &cred) {
    if (!cred.password && cred.item && m.keychain) cred.password = m.keychain->password(*cred.item);
    return cred.password;
}

std::shared_ptr<Credential> CredentialFor(SpaceEntry &entry, const std::string &user) {
    auto found = entry.byUser.find(user.empty() ? entry.defaultUser : user);
    return found == entry.byUser.end() ? nullptr : found->second;
}

// Applies what is known for the space; true when something was applied.
bool ApplyKnown(Manager &m, const CFHTTPMessageRef &request, const HTTPProtectionSpace &space,
                const std::string &urlUser) {
    auto found = m.spaces.find(space.key());
    if (found == m.spaces.end()) return false;
    SpaceEntry &entry = found->second;
    auto challenge = entry.challenge;
    std::string method = challenge && challenge->isValid() ? challenge->method : "Basic";
    if (challenge && challenge->isValid() && !challenge->requiresUserNameAndPassword()) {
        CFHTTPMessageAddAuthentication(request, nullptr, NSString::string(), NSString::string(),
                                       NSString::stringWithUTF8String(method), space.isProxy);
        return true;
    }
    auto cred = CredentialFor(entry, space.isProxy ? std::string() : urlUser);
    if (!cred || cred->refused) return false;
    auto password = PasswordOf(m, *cred);
    if (!password) return false;
    return CFHTTPMessageAddAuthentication(request, nullptr, NSString::stringWithUTF8String(cred->user),
                                          NSString::stringWithUTF8String(*password),
                                          NSString::stringWithUTF8String(method), space.isProxy);
}

bool ApplyServer(Manager &m, const CFHTTPMessageRef &request) {
    if (!m.anyCredential && !m.sawCredentialFreeMethod) return false;
    auto realm = RealmForURL(m, request->url);
    auto space = realm ? HTTPProtectionSpaceForServer(*realm, request->url) : std::nullopt;
    return space && ApplyKnown(m, request, *space, U(request->url->user()));
}

bool ApplyProxy(Manager &m, const CFHTTPMessageRef &request) {
    auto space = m.anyCredential ? HTTPProtectionSpaceForProxy(request->url) : std::nullopt;
    return space && ApplyKnown(m, request, *space, std::string());
}

void WriteKeychain(Manager &m, SpaceEntry &entry, Credential &cred) {
    if (!m.keychain || !cred.password) return;
    HTTPKeychainItem item;
    item.account = cred.user;
    item.server = entry.space.host.substr(0, 255);
    item.port = entry.space.port < 0 ? 0 : entry.space.port;
    item.securityDomain = entry.space.isProxy ? std::string() : entry.space.realm;
    item.protocol = ProtocolCode(entry.space);
    item.comment = "default";
    item.label = entry.space.host + " (" + cred.user + ")";
    if (m.keychain->store(item, *cred.password)) cred.item = item;
}

// Stores the user's answer for the space and makes it the default user.
void SetCredential(Manager &m, const HTTPProtectionSpace &space, std::shared_ptr<Credential> cred) {
    auto &entry = Entry(m, space);
    auto old = CredentialFor(entry, std::string());
    if (old && old->item && old->user != cred->user && m.keychain) m.keychain->setComment(*old->item, "");
    if (cred->persistence == 2) WriteKeychain(m, entry, *cred);
    else if (auto same = entry.byUser.find(cred->user); same != entry.byUser.end() && same->second->item)
        cred->item = same->second->item;  // the keychain item stays as it is
    if (cred->persistence == 1 && cred->item) cred->persistence = 2;
    entry.byUser[cred->user] = cred;
    entry.defaultUser = cred->user;
    m.anyCredential = true;
}

bool PostLogin(Manager &m, HTTPLoginRequest &login) {
    if (!m.handler || NSThread::isMainThread()) return false;
    auto handler = m.handler;
    NSRunLoop::mainRunLoop()->performInModes([&] { handler(login); }, {NSRunLoopCommonModes}, true);
    return login.accepted;
}

}  // namespace

OSStatus HTTPAuthInitialize(std::shared_ptr<HTTPKeychain> keychain, HTTPLoginHandler handler) {
    auto m = std::make_shared<Manager>();
    m->keychain = std::move(keychain);
    m->handler = std::move(handler);
    ReadKeychain(*m);
    std::lock_guard<std::mutex> guard(gManagerMutex);
    gManager = m;
    return 0;
}

void HTTPAuthTerminate() {
    std::lock_guard<std::mutex> guard(gManagerMutex);
    gManager.reset();
}

void HTTPAuthApplyCredentials(const CFHTTPMessageRef &request) {
    auto m = CurrentManager();
    if (!m || !request || !request->url) return;
    std::lock_guard<std::mutex> guard(m->lock);
    ApplyServer(*m, request);
    ApplyProxy(*m, request);
}

namespace {

// Whether the request went out with this credential.
bool Carried(const CFHTTPMessageRef &request, Manager &m, Credential &cred, bool proxy) {
    if (!request) return true;
    auto password = PasswordOf(m, cred);
    for (auto &sent : request->credentials)
        if (sent.forProxy == proxy && sent.user == cred.user && password && sent.password == *password) return true;
    return false;
}

bool HandleServerChallenge(Manager &m, const CFHTTPMessageRef &response, const Ref<NSURL> &url,
                           const CFHTTPMessageRef &request) {
    auto auth = CFHTTPAuthenticationCreateFromResponse(nullptr, response);
    std::lock_guard<std::mutex> guard(m.lock);
    std::string realm = auth->realm;
    auto recorded = RealmForURL(m, url);
    if (!auth->isValid()) {
        if (auth->hasRealm || !recorded) return false;
        realm = *recorded;
    }
    if (auth->isValid() && !auth->requiresUserNameAndPassword()) m.sawCredentialFreeMethod = true;
    auto space = HTTPProtectionSpaceForServer(realm, url);
    if (!space) return false;
    if (!recorded || *recorded != realm) {
        RecordRealm(m, url, realm, !auth->hasRealm);
        if (url->user() && url->password()) {
            auto cred = std::make_shared<Credential>();
            cred->user = U(url->user());
            cred->password = U(url->password());
            Entry(m, *space).byUser[cred->user] = cred;
            if (Entry(m, *space).defaultUser.empty()) Entry(m, *space).defaultUser = cred->user;
            m.anyCredential = true;
        }
    } else if (auto cred = CredentialFor(Entry(m, *space), U(url->user()))) {
        if (Carried(request, m, *cred, false)) cred->refused = true;  // sent and refused: the next attempt asks
    }
    if (auth->isValid()) Entry(m, *space).challenge = auth;
    return true;
}

bool HandleProxyChallenge(Manager &m, const CFHTTPMessageRef &response, const Ref<NSURL> &url,
                          const CFHTTPMessageRef &request) {
    auto auth = CFHTTPAuthenticationCreateFromResponse(nullptr, response);
    if (!auth->isValid()) return false;
    std::lock_guard<std::mutex> guard(m.lock);
    auto space = HTTPProtectionSpaceForProxy(url);
    if (!space) return false;
    auto &entry = Entry(m, *space);
    if (entry.challenge)
        if (auto cred = CredentialFor(entry, std::string()); cred && Carried(request, m, *cred, true))
            cred->refused = true;
    entry.challenge = auth;
    return true;
}

bool Ask(Manager &m, const CFHTTPMessageRef &request, const HTTPProtectionSpace &space) {
    std::lock_guard<std::mutex> login(m.loginLock);
    HTTPLoginRequest ask;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        if (space.isProxy ? ApplyProxy(m, request) : ApplyServer(m, request)) return true;
        auto &entry = Entry(m, space);
        auto existing = CredentialFor(entry, space.isProxy ? std::string() : U(request->url->user()));
        ask.isProxy = space.isProxy;
        ask.host = space.host;
        ask.port = space.port;
        ask.proxyScheme = space.proxyScheme;
        ask.requestHost = U(request->url->host());
        ask.realm = space.realm;
        ask.method = entry.challenge ? entry.challenge->method : "Basic";
        ask.passwordInClear = entry.challenge && entry.challenge->sendsPasswordInClear();
        ask.existingUser = existing ? existing->user : std::string();
    }
    if (!PostLogin(m, ask)) return false;
    auto cred = std::make_shared<Credential>();
    cred->user = ask.answerUser;
    cred->password = ask.answerPassword;
    cred->persistence = ask.remember ? 2 : 1;
    std::lock_guard<std::mutex> guard(m.lock);
    SetCredential(m, space, cred);
    return space.isProxy ? ApplyProxy(m, request) : ApplyServer(m, request);
}

}  // namespace

bool HTTPAuthHandleChallenge(const CFHTTPMessageRef &response, const Ref<NSURL> &url,
                             const CFHTTPMessageRef &request) {
    auto m = CurrentManager();
    if (!m || !response || !url || !url->host()) return false;
    if (response->statusCode == 401) return HandleServerChallenge(*m, response, url, request);
    if (response->statusCode == 407) return HandleProxyChallenge(*m, response, url, request);
    return false;
}

bool HTTPAuthAskForCredentials(const CFHTTPMessageRef &request, const CFHTTPMessageRef &response) {
    auto m = CurrentManager();
    if (!m || !request || !request->url || !response) return false;
    std::optional<HTTPProtectionSpace> space;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        if (response->statusCode == 407) {
            ApplyServer(*m, request);
            space = HTTPProtectionSpaceForProxy(request->url);
        } else if (response->statusCode == 401) {
            auto realm = RealmForURL(*m, request->url);
            if (realm) space = HTTPProtectionSpaceForServer(*realm, request->url);
            ApplyProxy(*m, request);
        }
    }
    return space && Ask(*m, request, *space);
}
