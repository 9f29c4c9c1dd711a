#include "Publish/KRHUpdateManagerAdditions.h"

#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"
#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"
#include "Publish/KRHFatalStop.h"
#include "Publish/KRHPluginManager.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <strings.h>

namespace KRHUpdateManagerAdditions {

namespace {

Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }
std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

Ref<NSString> describe(const id &service) { return service ? service->description() : Ref<NSString>("(null)"_ns); }

Ref<NSMutableDictionary> exportedProperties(const Ref<KRHArchivedPhotoDB> &db) {
    auto exported = db ? db->photoDBExportedProperties() : nullptr;
    if (!exported) KRHFatalStop("a published album's database has no exported properties"_ns);
    return exported;
}

void setResolvePolicy(const Ref<KRHArchivedPhotoDB> &db, NSInteger policy) {
    if (auto bag = db ? db->diffBag() : nullptr) bag->setResolvePolicy(policy);
}

Ref<KRHDiffUpdateOperation> syncOperation(const Ref<KRHArchivedPhotoDB> &db, const id &service, NSInteger mode) {
    auto operation = db ? makeRef<KRHDiffUpdateOperation>(id(db)) : makeRef<KRHDiffUpdateOperation>();
    auto local = db ? makeRef<KRHDiffUpdateBackgroundSetLocalProxy>(db) : makeRef<KRHDiffUpdateBackgroundSetLocalProxy>();
    auto distant = makeRef<KRHDiffUpdateBackgroundSetDistantProxy>();
    operation->setOperationMode(mode);
    if (auto *plugin = KRHPublishService(service)) plugin->setParentOperation(id(operation));
    local->setService(service);
    distant->setService(service);
    operation->setLocalProxy(id(local));
    operation->setDistantProxy(id(distant));
    if (db) operation->setDiffBag(db->diffBag());
    operation->setUIDsAreCaseInsensitive(KRHPluginManager::sharedPluginManager()->uidsAreCaseInsensitive());
    return operation;
}

std::string unescaped(const std::string &s) {
    auto plain = CFURLCreateStringByReplacingPercentEscapes(nullptr, S(s), ""_ns);
    return plain ? text(plain) : s;
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

std::string join(const std::vector<std::string> &parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

// scheme://host[:port], IPv6 hosts in brackets.
Ref<NSURL> baseURLFor(const std::string &scheme, const Ref<NSURL> &url) {
    std::string host = text(url->host());
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    std::string base = scheme + "://" + host;
    if (auto port = url->port()) base += ":" + std::to_string(port->longLongValue());
    return NSURL::URLWithString(S(base));
}

long portOf(const Ref<NSURL> &url) {
    if (Ref<NSNumber> port = url->port()) return port->longValue();
    return strcasecmp(text(url->scheme()).c_str(), "https") == 0 ? 443 : 80;
}

bool sameOrigin(const Ref<NSURL> &a, const Ref<NSURL> &b) {
    return strcasecmp(text(a->scheme()).c_str(), text(b->scheme()).c_str()) == 0 &&
           strcasecmp(text(a->host()).c_str(), text(b->host()).c_str()) == 0 && portOf(a) == portOf(b);
}

// What may follow an album folder's name in an address of the gallery's own.
constexpr const char *kAlbumFolderEnds[] = {"", "/", "/feed.xml", "/album.xml"};

// The album folder's name D when the address is one of the gallery's own
// albums: below the account folder G + A + "/" (same scheme, host, port and
// path), D alone, with a final "/", or its feed.xml or album.xml; or the
// account folder with D after a "#"; `accountPath` is then the account
// folder's path without its final "/". Empty for any other address.
std::string galleryAlbumName(const Ref<NSURL> &url, std::string &accountPath) {
    auto *utilities = KRHNimboUtils(KRHPluginManager::sharedPluginManager()->nimboUtils());
    Ref<NSURL> account = utilities ? utilities->galleryUploadHostWithUsername() : nullptr;
    if (!account || !account->host() || !sameOrigin(url, account)) return "";
    const std::string folder = text(account->rawPath()), path = text(url->rawPath());
    if (folder.empty() || folder.back() != '/' || path.compare(0, folder.size(), folder) != 0) return "";
    std::string rest = path.substr(folder.size());
    if (rest.empty() && url->fragment()) rest = text(url->fragment());
    const size_t slash = rest.find('/');
    const std::string end = slash == std::string::npos ? "" : rest.substr(slash);
    if (std::find(std::begin(kAlbumFolderEnds), std::end(kAlbumFolderEnds), end) == std::end(kAlbumFolderEnds))
        return "";
    const std::string name = unescaped(rest.substr(0, slash));
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of(std::string("/\0", 2)) == std::string::npos;
    if (!plain) return "";
    accountPath = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    return name;
}

// Any other address: the path's last component is the data file when it
// has a "." past its first character or the address a query; the component
// before it is the directory, what precedes that the path.
void splitFeedAddress(const Ref<NSURL> &url, std::string &joined, std::string &directory, std::string &dataFile) {
    std::vector<std::string> parts = split(text(url->rawPath()), '/');
    std::string last = parts.empty() ? std::string() : unescaped(parts.back());
    if (parts.empty()) parts.insert(parts.begin(), "/");
    if (parts.size() < 2) parts.insert(parts.begin(), "");
    Ref<NSString> query = url->query();
    size_t dot = last.find('.');
    if ((dot != std::string::npos && dot > 0) || query) {
        dataFile = last + (query ? "?" + text(query) : std::string());
        parts.pop_back();
    }
    directory = parts.empty() ? std::string() : unescaped(parts.back());
    if (directory.empty()) directory = "/";
    if (!parts.empty()) parts.pop_back();
    joined = join(parts);
    if (joined.empty()) joined = "/";
}

}  // namespace

Ref<KRHDiffUpdateOperation> publishOperationForBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service) {
    auto exported = exportedProperties(db);
    auto operation = syncOperation(db, service, KRHDiffUpdateModePublish);
    operation->setOperationKey(NSString::stringWithFormat(
        "vnd.zenta.publish - %@/%@/%@"_ns, describe(service), exported->objectForKey(KRHPublishServerSetPathKey.str()),
        exported->objectForKey(KRHPublishSetUIDKey.str())));
    return operation;
}

Ref<KRHDiffUpdateOperation> publishBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service) {
    setResolvePolicy(db, KRHDiffResolveLocalIsTruth);
    return publishOperationForBackgroundSet(db, service);
}

Ref<KRHDiffUpdateOperation> syncBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service) {
    setResolvePolicy(db, KRHDiffResolveTwoWay);
    return publishOperationForBackgroundSet(db, service);
}

Ref<KRHDiffUpdateOperation> subscribeOperationToService(const id &service) {
    auto operation = syncOperation(nullptr, service, KRHDiffUpdateModeSubscribe);
    auto *plugin = KRHPublishService(service);
    operation->setOperationKey(NSString::stringWithFormat("vnd.zenta.subscribe - %@"_ns,
                                                          plugin ? plugin->subscribeURL() : nullptr));
    return operation;
}

Ref<KRHDiffUpdateOperation> subscribeBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service) {
    setResolvePolicy(db, KRHDiffResolveDistantIsTruth);
    auto operation = subscribeOperationToService(service);
    if (auto local = kr_cast<KRHDiffUpdateBackgroundSetLocalProxy>(operation->localProxy())) local->setLocalAlbum(db);
    operation->setBackgroundSet(id(db));
    if (db) operation->setDiffBag(db->diffBag());
    return operation;
}

Ref<KRHUnpublishOperation> unpublishOperationForBackgroundSet(const Ref<KRHArchivedPhotoDB> &db,
                                                              const id &service) {
    auto exported = exportedProperties(db);
    auto base = kr_cast<NSString>(exported->objectForKey(KRHPublishServerBaseURLKey.str()));
    auto path = kr_cast<NSString>(exported->objectForKey(KRHPublishServerSetPathKey.str()));
    auto uid = kr_cast<NSString>(exported->objectForKey(KRHPublishServerSetUIDKey.str()));
    Ref<NSURL> baseURL = base ? NSURL::URLWithString(base) : nullptr;
    Ref<NSURL> albumURL;
    if (baseURL && path) {
        Ref<NSString> relative = uid ? path->stringByAppendingPathComponent(uid) : path;
        albumURL = KRHURLResolvedAgainst(KRHUnpublishOperation::stringByURLQuoting(relative), baseURL);
    }
    auto operation = makeRef<KRHUnpublishOperation>(db, albumURL, service);
    operation->setOperationKey(NSString::stringWithFormat("vnd.zenta.unpublish - %@"_ns, describe(service)));
    return operation;
}

Ref<KRHUnpublishOperation> unpublishBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &service) {
    auto operation = unpublishOperationForBackgroundSet(db, service);
    KRHUpdateManager::sharedInstance()->addUpdateOperation(operation);
    return operation;
}

bool parseSubscribeURL(const Ref<NSURL> &url, Ref<NSURL> *baseURL, Ref<NSString> *path,
                       Ref<NSString> *directoryName, Ref<NSString> *dataFileName, Ref<NSString> *username,
                       Ref<NSString> *password, bool *gallery) {
    if (!url) return false;
    std::string scheme = text(url->scheme());
    Ref<NSString> host = url->host();
    if (scheme.empty() || !host || !host->length()) return false;
    std::string joined, dataFile;
    std::string directory = galleryAlbumName(url, joined);
    const bool album = !directory.empty();
    if (!album) splitFeedAddress(url, joined, directory, dataFile);
    if (scheme == "wpp" || scheme == "feed") scheme = "http";
    Ref<NSURL> base = baseURLFor(scheme, url);
    if (!base) return false;
    if (baseURL) *baseURL = base;
    if (path) *path = S(joined);
    if (directoryName) *directoryName = S(directory);
    if (dataFileName) *dataFileName = S(dataFile);
    if (username) *username = url->user();
    if (password) *password = url->password();
    if (gallery) *gallery = album;
    return true;
}

}  // namespace KRHUpdateManagerAdditions
