// Fakes around a web album facade: the album it serves (photo UIDs, a stored
// dictionary, credentials), the statuses it reports, and the queue, plug-ins
// and gallery it asks through the installed update services.
#pragma once

#include "Publish/TBPublishedPhotoAlbum.h"
#include "Publish/TBUpdateServices.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"

#include <string>
#include <vector>

namespace webfakes {

inline Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }
inline std::string str(const id &o) {
    auto s = kr_cast<NSString>(o);
    return s ? s->UTF8String() : std::string("<nil>");
}

inline Ref<NSArray> uids(const std::vector<std::string> &list) {
    auto a = NSMutableArray::array();
    for (const auto &u : list) a->addObject(S(u));
    return a;
}

inline std::vector<std::string> strings(const Ref<NSArray> &list) {
    std::vector<std::string> out;
    if (list)
        for (const id &o : *list) out.push_back(str(o));
    return out;
}

class FakeContents : public TBAlbumContentsDelegate {
public:
    Ref<NSDictionary> stored;
    int saves = 0;
    std::vector<std::string> order, visible;
    Ref<NSString> login, password;
    Ref<NSDictionary> preparedWith;

    Ref<NSDictionary> persistentDictionaryForAlbum(TBPhotoAlbum *) override { return stored; }
    void setPersistentDictionary(const Ref<NSDictionary> &d, TBPhotoAlbum *) override {
        stored = d;
        ++saves;
    }
    Ref<NSString> loginForAlbum(TBPhotoAlbum *) override { return login; }
    Ref<NSString> passwordForAlbum(TBPhotoAlbum *) override { return password; }
    Ref<NSArray> orderedPhotoUIDs() override { return uids(order); }
    Ref<NSArray> orderedVisiblePhotoUIDs() override { return uids(visible.empty() ? order : visible); }
    void prepareToSyncWithProperties(const Ref<NSDictionary> &p) override { preparedWith = p; }
    Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &) override { return nullptr; }
    void updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &, const Ref<NSString> &) override {}
    NSSize sizeOfPhotoWithUID(const Ref<NSString> &) override { return NSSize{}; }
};

class FakeStatus : public TBAlbumUpdateDelegate {
public:
    struct Report {
        int32_t status;
        Ref<NSDictionary> properties;
    };
    std::vector<Report> reports;
    void statusUpdated(int32_t status, TBPhotoAlbum *, const Ref<NSDictionary> &p) override {
        reports.push_back({status, p});
    }
    std::vector<int32_t> codes() const {
        std::vector<int32_t> out;
        for (const auto &r : reports) out.push_back(r.status);
        return out;
    }
};

// A plug-in as the facades see it: where it was told its album lies.
class FakePlugin : public NSObject {
public:
    std::string service, user, subscribeURL, domain, dataFile, path, directory, base;
};

class FakeServices : public TBUpdateServices {
public:
    std::vector<Ref<FakePlugin>> plugins;
    std::vector<Ref<KRHUpdateOperation>> queued, prioritized;
    std::vector<std::string> made;  // "publish", "sync", "subscribe", "unpublish"
    Ref<NSError> operationError;
    bool gallery = false;
    NSInteger frames = 10;
    bool caseInsensitive = false;

    FakeServices() { TBSetUpdateServices(this); }
    ~FakeServices() override { TBSetUpdateServices(nullptr); }

    id newPluginForServiceKey(const Ref<NSString> &key, const Ref<NSString> &username) override {
        auto p = makeRef<FakePlugin>();
        p->service = str(key);
        p->user = str(username);
        plugins.push_back(p);
        return p;
    }
    void setPluginLocation(const id &plugin, const Ref<NSURL> &baseURL, const Ref<NSString> &path,
                           const Ref<NSString> &dir, const Ref<NSString> &subscribe) override {
        auto p = kr_cast<FakePlugin>(plugin);
        p->base = baseURL ? str(baseURL->absoluteString()) : "<nil>";
        p->path = str(path);
        p->directory = str(dir);
        p->subscribeURL = str(subscribe);
    }
    void setPluginSubscribeURL(const id &plugin, const Ref<NSString> &url) override {
        kr_cast<FakePlugin>(plugin)->subscribeURL = str(url);
    }
    void setPluginAuthenticationDomain(const id &plugin, const Ref<NSString> &d) override {
        kr_cast<FakePlugin>(plugin)->domain = str(d);
    }
    void setPluginDataFileName(const id &plugin, const Ref<NSString> &n) override {
        kr_cast<FakePlugin>(plugin)->dataFile = str(n);
    }
    Ref<NSString> pluginServiceUsername(const id &plugin) override {
        auto p = kr_cast<FakePlugin>(plugin);
        return p->user == "<nil>" ? nullptr : S(p->user);
    }
    bool uidsAreCaseInsensitive() override { return caseInsensitive; }

    Ref<KRHUpdateOperation> make(const char *kind, const Ref<KRHArchivedPhotoDB> &db) {
        made.push_back(kind);
        auto op = makeRef<KRHUpdateOperation>(id(db));
        op->setError(operationError);
        return op;
    }
    Ref<KRHUpdateOperation> publishBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &) override {
        return make("publish", db);
    }
    Ref<KRHUpdateOperation> syncBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &) override {
        return make("sync", db);
    }
    Ref<KRHUpdateOperation> subscribeBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &) override {
        return make("subscribe", db);
    }
    Ref<KRHUpdateOperation> unpublishOperationForBackgroundSet(const Ref<KRHArchivedPhotoDB> &db,
                                                               const id &) override {
        return make("unpublish", db);
    }
    void addUpdateOperation(const Ref<KRHUpdateOperation> &op) override { queued.push_back(op); }
    void prioritizeUpdateOperation(const Ref<KRHUpdateOperation> &op) override { prioritized.push_back(op); }

    // http(s) addresses only: base scheme://host, the last component the directory.
    bool parseSubscribeURL(const Ref<NSString> &text, SubscribeURLParts &parts) override {
        Ref<NSURL> url = NSURL::URLWithString(text);
        if (!url || !url->host() || !url->host()->length() || !url->scheme()) return false;
        parts.baseURL = NSURL::URLWithString(
            NSString::stringWithFormat("%@://%@"_ns, url->scheme(), url->host()));
        parts.path = "/"_ns;
        parts.directoryName = url->lastPathComponent();
        parts.dataFileName = ""_ns;
        parts.gallery = gallery && url->host()->lowercaseString()->isEqualToString(galleryHostName());
        return true;
    }
    bool hasGalleryUtilities() override { return gallery; }
    Ref<NSString> galleryHostName() override { return gallery ? "gallery.example"_ns : nullptr; }
    NSInteger scrubSpriteFrameCount() override { return frames; }
    Ref<NSURL> lumiflowURLForAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &user) override {
        return gallery ? NSURL::URLWithString(NSString::stringWithFormat("http://gallery.example/%@/%@"_ns, user, name))
                       : nullptr;
    }
};

}  // namespace webfakes
