#include "Publish/KRHUpdateServices.h"

#include "Publish/KRHPluginManager.h"
#include "Publish/KRHUpdateManager.h"
#include "Publish/KRHUpdateManagerAdditions.h"

namespace {

KRHNimboUtilsProtocol *galleryUtilities() {
    return KRHNimboUtils(KRHPluginManager::sharedPluginManager()->nimboUtils());
}

}  // namespace

id KRHUpdateServices::newPluginForServiceKey(const Ref<NSString> &key, const Ref<NSString> &username) {
    return KRHPluginManager::sharedPluginManager()->newPluginForServiceKey(key, username);
}

void KRHUpdateServices::setPluginLocation(const id &plugin, const Ref<NSURL> &baseURL, const Ref<NSString> &path,
                                          const Ref<NSString> &directoryName, const Ref<NSString> &subscribeURL) {
    auto *p = KRHPublishService(plugin);
    if (!p) return;
    p->setBaseURL(baseURL);
    p->setPath(path);
    p->setDirectoryName(directoryName);
    p->setSubscribeURL(subscribeURL);
}

void KRHUpdateServices::setPluginSubscribeURL(const id &plugin, const Ref<NSString> &url) {
    if (auto *p = KRHPublishService(plugin)) p->setSubscribeURL(url);
}

void KRHUpdateServices::setPluginAuthenticationDomain(const id &plugin, const Ref<NSString> &domain) {
    if (auto *p = KRHPublishService(plugin)) p->setAuthenticationDomain(domain);
}

void KRHUpdateServices::setPluginDataFileName(const id &plugin, const Ref<NSString> &name) {
    if (auto *p = KRHPublishService(plugin)) p->setDataFileName(name);
}

Ref<NSString> KRHUpdateServices::pluginServiceUsername(const id &plugin) {
    auto *p = KRHPublishService(plugin);
    return p ? p->serviceUsername() : nullptr;
}

bool KRHUpdateServices::uidsAreCaseInsensitive() {
    return KRHPluginManager::sharedPluginManager()->uidsAreCaseInsensitive();
}

Ref<KRHUpdateOperation> KRHUpdateServices::publishBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &plugin) {
    return KRHUpdateManagerAdditions::publishBackgroundSet(db, plugin);
}

Ref<KRHUpdateOperation> KRHUpdateServices::syncBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &plugin) {
    return KRHUpdateManagerAdditions::syncBackgroundSet(db, plugin);
}

Ref<KRHUpdateOperation> KRHUpdateServices::subscribeBackgroundSet(const Ref<KRHArchivedPhotoDB> &db,
                                                                  const id &plugin) {
    return KRHUpdateManagerAdditions::subscribeBackgroundSet(db, plugin);
}

Ref<KRHUpdateOperation> KRHUpdateServices::unpublishOperationForBackgroundSet(const Ref<KRHArchivedPhotoDB> &db,
                                                                              const id &plugin) {
    return KRHUpdateManagerAdditions::unpublishOperationForBackgroundSet(db, plugin);
}

void KRHUpdateServices::addUpdateOperation(const Ref<KRHUpdateOperation> &operation) {
    KRHUpdateManager::sharedInstance()->addUpdateOperation(operation);
}

void KRHUpdateServices::prioritizeUpdateOperation(const Ref<KRHUpdateOperation> &operation) {
    KRHUpdateManager::sharedInstance()->prioritizeUpdateOperation(operation);
}

bool KRHUpdateServices::parseSubscribeURL(const Ref<NSString> &url, SubscribeURLParts &parts) {
    Ref<NSURL> address = url ? NSURL::URLWithString(url) : nullptr;
    return KRHUpdateManagerAdditions::parseSubscribeURL(address, &parts.baseURL, &parts.path, &parts.directoryName,
                                                        &parts.dataFileName, nullptr, nullptr, &parts.gallery);
}

bool KRHUpdateServices::hasGalleryUtilities() { return galleryUtilities() != nullptr; }

Ref<NSString> KRHUpdateServices::galleryHostName() {
    auto *utilities = galleryUtilities();
    return utilities ? utilities->galleryHostName() : nullptr;
}

NSInteger KRHUpdateServices::scrubSpriteFrameCount() {
    auto *utilities = galleryUtilities();
    return utilities ? utilities->scrubSpriteFrameCount() : 0;
}

Ref<NSURL> KRHUpdateServices::lumiflowURLForAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &username) {
    auto *utilities = galleryUtilities();
    return utilities ? utilities->lumiflowURLForAlbumNamed(name, username) : nullptr;
}

void KRHUpdateServices::setApplicationFolder(const Ref<NSString> &folder) {
    if (auto *utilities = galleryUtilities()) utilities->setApplicationFolder(folder);
}

void KRHInstallUpdateServices() {
    static KRHUpdateServices services;
    TBSetUpdateServices(&services);
}
