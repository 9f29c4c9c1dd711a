#include "Publish/KRHUnpublishOperation.h"

#include "Publish/KRHFatalStop.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/KRHPublishServiceProtocol.h"

#include <atomic>
#include <string>
#include <vector>

KR_DEFINE_CLASS(KRHUnpublishOperation, KRHUpdateOperation)

namespace {
std::atomic<KRHDistributedNotificationPoster> gPoster{nullptr};

Ref<NSMutableDictionary> exportedProperties(const Ref<KRHArchivedPhotoDB> &db) {
    auto exported = db->photoDBExportedProperties();
    if (!exported) KRHFatalStop("a published album's database has no exported properties"_ns);
    return exported;
}

Ref<NSString> localString(const Ref<KRHArchivedPhotoDB> &db, const NSStringConstant &key) {
    auto local = db->photoDBLocalProperties();
    return local ? kr_cast<NSString>(local->objectForKey(key.str())) : nullptr;
}
}  // namespace

namespace {

std::string withoutDotSegments(const std::string &path) {
    std::vector<std::string> kept;
    size_t start = 1;
    bool trailing = false;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        trailing = segment == "." || segment == "..";
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto &segment : kept) out += "/" + segment;
    if (trailing || out.empty()) out += "/";
    return out;
}

}  // namespace

Ref<NSURL> KRHURLResolvedAgainst(const Ref<NSString> &reference, const Ref<NSURL> &base) {
    if (!reference || !base) return nullptr;
    if (auto absolute = NSURL::URLWithString(reference); absolute && absolute->scheme()) return absolute;
    std::string text = reference->UTF8String(), whole = base->absoluteString()->UTF8String();
    std::string basePath = base->rawPath() ? base->rawPath()->UTF8String() : std::string();
    size_t authorityEnd = whole.find("//");
    authorityEnd = authorityEnd == std::string::npos ? 0 : whole.find('/', authorityEnd + 2);
    std::string origin = authorityEnd == std::string::npos ? whole : whole.substr(0, authorityEnd);
    std::string path;
    if (!text.empty() && text[0] == '/') {
        path = text;
    } else {
        size_t last = basePath.rfind('/');
        path = (last == std::string::npos ? std::string("/") : basePath.substr(0, last + 1)) + text;
    }
    size_t query = path.find_first_of("?#");
    std::string tail = query == std::string::npos ? std::string() : path.substr(query);
    if (query != std::string::npos) path.resize(query);
    return NSURL::URLWithString(NSString::stringWithUTF8String(origin + withoutDotSegments(path) + tail));
}

void KRHSetDistributedNotificationPoster(KRHDistributedNotificationPoster poster) { gPoster = poster; }

bool KRHDistributedNotificationPosterInstalled() { return gPoster.load() != nullptr; }

KRHUnpublishOperation::KRHUnpublishOperation(const Ref<KRHArchivedPhotoDB> &db, const Ref<NSURL> &url,
                                             const id &service)
    : KRHUpdateOperation(id(db)), mService(service), mUrl(url) {
    auto *plugin = KRHPublishService(mService);
    if (plugin && plugin->initSession()) {
        if (db) mAllPhotos = db->allPhotos();
    } else if (plugin) {
        manageError(plugin->error());
    }
}

void KRHUnpublishOperation::start(const Ref<DVMessage> &message) {
    if (isTargetOf(message)) unpublish();
    KRHUpdateOperation::start(message);
}

void KRHUnpublishOperation::unpublish() {
    auto db = database();
    if (db) {
        db->markDirty();
        exportedProperties(db)->removeObjectForKey(KRHPublicationErrorKey.str());
    }
    auto *plugin = KRHPublishService(mService);
    if (!plugin) return;
    Ref<NSURL> baseURL;
    Ref<NSString> path, directory, subscribe;
    if (db) {
        if (auto base = localString(db, KRHPublishServerBaseURLKey)) baseURL = NSURL::URLWithString(base);
        path = localString(db, KRHPublishServerSetPathKey);
        directory = localString(db, KRHPublishServerSetUIDKey);
        subscribe = localString(db, KRHSubscribeURLKey);
    } else if (mUrl) {
        Ref<NSString> relative = mUrl->path();
        directory = relative->lastPathComponent();
        path = relative->stringByDeletingLastPathComponent();
    }
    plugin->setBaseURL(baseURL);
    plugin->setPath(path);
    plugin->setDirectoryName(directory);
    plugin->setSubscribeURL(subscribe);
    if (plugin->deleteDistantAlbum(db)) {
        finalizeUnpublish();
    } else {
        Ref<NSError> failure = plugin->error();
        manageError(failure);
        if (db) {
            if (failure)
                exportedProperties(db)->setObject(id(failure), KRHPublicationErrorKey.str());
            else
                exportedProperties(db)->removeObjectForKey(KRHPublicationErrorKey.str());
        }
    }
    mService = nullptr;
}

void KRHUnpublishOperation::finalizeUnpublish() {
    auto db = database();
    if (!db) return;
    auto exported = exportedProperties(db);
    exported->removeObjectForKey(KRHPublicationTypeKey.str());
    exported->removeObjectForKey(KRHPublishLatestDateKey.str());
    db->markDirty();
    db->save();
    if (auto poster = gPoster.load()) poster(KRHGalleryChangedNotification.str());
}

void KRHUnpublishOperation::manageError(const Ref<NSError> &error) {
    if (!error) return;
    auto info = NSDictionary::dictionaryWithObject(
        id(KRHNetworkErrorFormater::errorDisplayStringForError(error, mUrl)), NSLocalizedDescriptionKey.str());
    setError(NSError::errorWithDomain(error->domain(), error->code(), info));
}

Ref<NSString> KRHUnpublishOperation::stringByURLQuoting(const Ref<NSString> &string) {
    return KRHDiffUpdateBackgroundSetDistantProxy::stringByURLQuoting(string);
}

Ref<NSString> KRHUnpublishOperation::stringByURLUnquoting(const Ref<NSString> &string) {
    return KRHDiffUpdateBackgroundSetDistantProxy::stringByURLUnquoting(string);
}

Ref<NSString> KRHUnpublishOperation::uriForURL(const Ref<NSURL> &url) {
    return KRHDiffUpdateBackgroundSetDistantProxy::uriForURL(url);
}
