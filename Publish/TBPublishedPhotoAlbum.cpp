#include "Publish/TBPublishedPhotoAlbum.h"

#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/KRHPublicationProperties.h"
#include "Publish/TBUpdateServices.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cstdint>

KR_DEFINE_CLASS(TBPublishedPhotoAlbum, TBPhotoAlbum)
KR_DEFINE_CLASS(TBSubscribedPhotoAlbum, TBPhotoAlbum)

namespace {

// The frame counts a gallery may ask for: a strip of at least one and at most this many entries.
constexpr NSInteger kMaxSpriteFrames = 10000;

constexpr NSInteger kBadURLError = -1000;
constexpr NSInteger kStateContentChanged = 4, kStatePropertiesChanged = 5, kStateFullImageUpdated = 7;

// Album property → photo database information, each copied when present.
struct CopiedKey {
    const char *property, *information;
};
constexpr CopiedKey kSortKeys[] = {
    {"KRHPublishSetRequestedSizesKey", "KRHPublishSetRequestedSizesKey"},
    {"TBPhotoAlbumSortOrder", "KRHPublishSetSortOrderKey"},
    {"TBPhotoAlbumSortDirection", "KRHPublishSetSortDirectionKey"},
    {"TBPhotoAlbumKeyPhotoUID", "KRHPublishSetKeyPhotoUIDKey"},
};

Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }

Ref<NSString> joined(const Ref<NSArray> &list) {
    return list ? list->componentsJoinedByString(","_ns) : nullptr;
}

bool isEmptyValue(const id &value) {
    if (!value) return true;
    if (auto text = kr_cast<NSString>(value)) return text->length() == 0;
    if (auto list = kr_cast<NSArray>(value)) return list->count() == 0;
    if (auto dictionary = kr_cast<NSDictionary>(value)) return dictionary->count() == 0;
    return false;
}

Ref<KRHPhotoObjectImpl> newRecord(const Ref<NSString> &uid) {
    auto record = makeRef<KRHPhotoObjectImpl>();
    record->setUID(uid);
    record->bumpContentVersion();
    return record;
}

}  // namespace

// ---- The sprite strip

void TBPublishedPhotoAlbum::_calculateSpritePositions(std::vector<NSUInteger> &indexes, NSUInteger start,
                                                      NSUInteger photoCount, NSInteger frameCount) {
    const uint64_t a = uint64_t(std::max<NSInteger>(frameCount, 1) - 1);
    const uint64_t b = photoCount ? photoCount - 1 : 0;
    const uint64_t m = std::max(a, b);
    if (a == 0) {
        indexes.push_back(start + m);
        return;
    }
    for (uint64_t j = m; m && j + m <= a * b; j += m) {
        const float quotient = float(j) / float(a);
        indexes.push_back(start + NSUInteger(double(quotient) + 0.49999988));
    }
    indexes.push_back(start + b);
}

std::vector<NSUInteger> TBPublishedPhotoAlbum::spriteIndexes(NSUInteger n, NSInteger frames, NSUInteger key) {
    std::vector<NSUInteger> indexes;
    if (n == 0) return indexes;
    const NSInteger f = std::clamp<NSInteger>(frames, 1, kMaxSpriteFrames);
    indexes.push_back(0);
    if (n > NSUInteger(f) && key > 1 && key < n) {
        const float share = float(key) / float(n) * float(f) + 0.5f;
        const NSInteger k = std::max<NSInteger>(1, NSInteger(share));
        _calculateSpritePositions(indexes, 0, key, k);
        _calculateSpritePositions(indexes, key - 1, n - key + 1, f - k + 1);
    } else {
        _calculateSpritePositions(indexes, 0, n, f);
    }
    return indexes;
}

Ref<NSString> TBPublishedPhotoAlbum::spriteStrip() {
    TBAlbumContentsDelegate *delegate = tbAlbumContentsDelegate();
    Ref<NSArray> visible = delegate ? delegate->orderedVisiblePhotoUIDs() : nullptr;
    if (!visible || visible->count() == 0) return ""_ns;
    NSUInteger keyIndex = visible->indexOfObject(propertyForKey("TBPhotoAlbumKeyPhotoUID"_ns));
    const NSUInteger key = keyIndex == NSNotFound ? 1 : keyIndex + 1;
    auto strip = NSMutableArray::array();
    for (NSUInteger i : spriteIndexes(visible->count(), TBUpdate().scrubSpriteFrameCount(), key))
        strip->addObject(visible->objectAtIndex(i));
    return joined(strip);
}

// ---- Publishing

Ref<NSError> TBPublishedPhotoAlbum::refuse(NSInteger code, const char *log) {
    if (log) NSLog(S(log));
    sendStatus(TBUpdateStatusRefused, nullptr);
    return refusal(code);
}

void TBPublishedPhotoAlbum::copyAlbumProperties() {
    Ref<KRHArchivedPhotoDB> db = photoDB();
    if (id value = propertyForKey(service())) db->setInformation(value, service());
    for (const CopiedKey &copied : kSortKeys)
        if (id value = propertyForKey(S(copied.property))) db->setInformation(value, S(copied.information));
}

Ref<NSError> TBPublishedPhotoAlbum::publishOrSync(bool publish) {
    if (updateOperation()) return refuse(TBErrorUpdateInProgress, nullptr);
    TBUpdateServices &services = TBUpdate();
    TBAlbumContentsDelegate *delegate = tbAlbumContentsDelegate();
    Ref<NSString> login = delegate ? delegate->loginForAlbum(this) : nullptr;
    Ref<NSString> password = delegate ? delegate->passwordForAlbum(this) : nullptr;
    Ref<KRHArchivedPhotoDB> db = photoDB();
    if (delegate) delegate->prepareToSyncWithProperties(db->informationDictionary());
    auto order = kr_cast<NSString>(propertyForKey("TBPhotoShareAlbumOrder"_ns));
    setAlbumOrder(order);
    db->setInformation(order, "KRHPublishServerPublicationOrder"_ns);
    if (db->informationForKey("TBPhotoAlbumSubscribeURL"_ns)) db->setIsLive(true);

    auto name = kr_cast<NSString>(propertyForKey("TBPhotoAlbumName"_ns));
    if (!name) return refuse(TBErrorAlbumHasNoName, "Trying to publish an album with no name");
    db->setReadableName(name);
    if (id comments = propertyForKey("TBPhotoAlbumComments"_ns)) db->setInformation(comments, "KRHPublishSetCommentsKey"_ns);
    auto uid = kr_cast<NSString>(propertyForKey("TBPhotoAlbumUID"_ns));
    if (!uid) return refuse(TBErrorAlbumHasNoUID, "Trying to publish an album with no UID");
    db->setInformation(uid, "KRHPublishSetUIDKey"_ns);
    if (id source = propertyForKey("TBPhotoDBUID"_ns)) db->setInformation(source, "KRHPublicationSourceUIDKey"_ns);
    copyAlbumProperties();

    for (const Ref<KRHPhotoObjectImpl> &record : records()) record->setPhotoAlbum(this);
    _updatePhotosOrder();
    Ref<NSString> userOrder = joined(orderedPhotoUIDs());
    if (userOrder && userOrder->length()) db->setInformation(userOrder, "KRHPublishSetUserOrderKey"_ns);
    if (services.hasGalleryUtilities()) db->setInformation(spriteStrip(), "KRHPublishSetSpriteUIDsKey"_ns);
    id roll = propertyForKey("TBPhotoAlbumRollInfo"_ns);
    if (!isEmptyValue(roll)) db->setInformation(roll, "KRHPublishSetRollInfoKey"_ns);
    if (id slideshow = propertyForKey("TBPhotoAlbumSlideshowSettings"_ns))
        db->setInformation(slideshow, "KRHPublishSetSlideshowSettingsKey"_ns);
    for (const Ref<KRHPhotoObjectImpl> &record : records()) record->remapTBPubSubKeysToKRHKeys();

    id plugin = _ensurePluginWithUsername(login, password);
    Ref<KRHUpdateOperation> operation =
        publish ? services.publishBackgroundSet(db, plugin) : services.syncBackgroundSet(db, plugin);
    if (!operation) return refuse(TBErrorNoOperation, nullptr);
    setUpdateOperation(operation);
    services.addUpdateOperation(operation);
    Ref<NSError> error = operation->error();
    if (error) sendStatus(TBUpdateStatusRefused, nullptr);
    return error;
}

Ref<NSError> TBPublishedPhotoAlbum::unpublishNow() {
    if (updateOperation()) return refusal(TBErrorUpdateInProgress);
    TBAlbumContentsDelegate *delegate = tbAlbumContentsDelegate();
    id plugin = _ensurePluginWithUsername(delegate ? delegate->loginForAlbum(this) : nullptr,
                                          delegate ? delegate->passwordForAlbum(this) : nullptr);
    TBUpdateServices &services = TBUpdate();
    Ref<KRHUpdateOperation> operation = services.unpublishOperationForBackgroundSet(photoDB(), plugin);
    if (!operation) return refuse(TBErrorNoOperation, nullptr);
    setUpdateOperation(operation);
    services.addUpdateOperation(operation);
    return nullptr;
}

Ref<NSString> TBPublishedPhotoAlbum::serviceUsername() const {
    return kr_cast<NSString>(propertyForKey("KRHPublishServerUsernameKey"_ns));
}

void TBPublishedPhotoAlbum::setRemoteDirectory(const Ref<NSString> &directoryName) {
    if (id remote = photoDB()->informationForKey("KRHSubscribeURLKey"_ns)) setProperty(remote, "TBPhotoAlbumRemoteURL"_ns);
    Ref<NSURL> url = TBUpdate().lumiflowURLForAlbumNamed(directoryName, serviceUsername());
    Ref<NSString> text = url ? url->absoluteString() : nullptr;
    if (!text) return;
    setProperty(text, "TBPhotoAlbumSubscribeURL"_ns);
    if (id current = plugin()) TBUpdate().setPluginSubscribeURL(current, text);
}

// ---- Local changes

void TBPublishedPhotoAlbum::_resetContentOfInternalPhotoDB() {
    Ref<KRHArchivedPhotoDB> db = photoDB();
    db->removeAllPhotos();
    TBAlbumContentsDelegate *delegate = tbAlbumContentsDelegate();
    if (Ref<NSArray> uids = delegate ? delegate->orderedPhotoUIDs() : nullptr)
        for (const id &uid : *uids)
            if (auto text = kr_cast<NSString>(uid)) {
                Ref<KRHPhotoObjectImpl> record = newRecord(text);
                record->setPhotoAlbum(this);
                db->addPhoto(record);
            }
    db->resetDiffBag();
}

void TBPublishedPhotoAlbum::markAlbumAsModified() {
    photoDB()->bumpVersion();
    setNeedsUpdate(true);
    _postAlbumChangedNotification();
    savePhotoDB();
}

void TBPublishedPhotoAlbum::markPhotoWithUID(const Ref<NSString> &uid, NSInteger state) {
    auto record = kr_cast<KRHPhotoObjectImpl>(photoWithUID(uid));
    if (!record) return;
    Ref<KRHArchivedPhotoDB> db = photoDB();
    record->remapTBPubSubKeysToKRHKeys();
    db->markDiffBagChangedToState(state, record);
    if (state == kStateContentChanged || state == kStateFullImageUpdated) {
        record->bumpContentVersion();
        auto sprite = kr_cast<NSString>(db->informationForKey("KRHPublishSetSpriteUIDsKey"_ns));
        if (sprite && sprite->componentsSeparatedByString(","_ns)->containsObject(uid)) {
            db->setInformation(NSNumber::numberWithBool(true), "KRHPublishSetForceRegenerateSpriteKey"_ns);
            markAlbumAsModified();
        }
    } else if (state == kStatePropertiesChanged) {
        record->bumpPropertiesVersion();
    }
    setNeedsUpdate(true);
    _postAlbumChangedNotification();
    savePhotoDB();
}

void TBPublishedPhotoAlbum::markPhotoWithUIDasModified(const Ref<NSString> &uid, bool propertiesOnly) {
    markPhotoWithUID(uid, propertiesOnly ? kStatePropertiesChanged : kStateContentChanged);
}

void TBPublishedPhotoAlbum::deletePhotoWithUID(const Ref<NSString> &uid) {
    auto record = kr_cast<KRHPhotoObjectImpl>(photoWithUID(uid));
    if (!record) return;
    Ref<KRHArchivedPhotoDB> db = photoDB();
    if (Ref<NSMutableSet> unwanted = subscribeUnwantedPhotoUIDs(id(db)))
        if (Ref<NSString> publication = record->publicationUID()) unwanted->addObject(publication);
    db->removePhoto(record);
    markAlbumAsModified();
}

void TBPublishedPhotoAlbum::newPhotoWithUID(const Ref<NSString> &uid) {
    if (!uid) return;
    Ref<KRHPhotoObjectImpl> record = newRecord(uid);
    record->setPhotoAlbum(this);
    record->remapTBPubSubKeysToKRHKeys();
    photoDB()->addPhoto(record);
    markAlbumAsModified();
}

void TBPublishedPhotoAlbum::_updatePhotosOrder() {
    TBAlbumContentsDelegate *delegate = tbAlbumContentsDelegate();
    Ref<NSArray> uids = delegate ? delegate->orderedPhotoUIDs() : nullptr;
    if (!uids) return;
    Ref<KRHArchivedPhotoDB> db = photoDB();
    NSUInteger i = 0;
    for (const id &uid : *uids) {
        if (id photo = photoWithUID(kr_cast<NSString>(uid))) {
            const NSUInteger at = db->indexOfPhoto(photo);
            if (at != NSNotFound && at != i) db->movePhotoAtIndex(at, i);
        }
        ++i;
    }
}

// ---- Subscriptions

Ref<NSError> TBSubscribedPhotoAlbum::updateNow() {
    if (updateOperation()) return refusal(TBErrorUpdateInProgress);
    TBUpdateServices &services = TBUpdate();
    services.setApplicationFolder("Kestro"_ns);
    TBAlbumContentsDelegate *delegate = tbAlbumContentsDelegate();
    id plugin = _ensurePluginWithUsername(delegate ? delegate->loginForAlbum(this) : nullptr,
                                          delegate ? delegate->passwordForAlbum(this) : nullptr);
    if (plugin) {
        Ref<KRHUpdateOperation> operation = services.subscribeBackgroundSet(photoDB(), plugin);
        if (!operation) {
            sendStatus(TBUpdateStatusRefused, nullptr);
            return refusal(TBErrorNoOperation);
        }
        setUpdateOperation(operation);
        services.addUpdateOperation(operation);
        return operation->error();
    }
    auto address = kr_cast<NSString>(propertyForKey("TBPhotoAlbumRemoteURL"_ns));
    if (!address) address = kr_cast<NSString>(propertyForKey("TBPhotoAlbumSubscribeURL"_ns));
    Ref<NSError> plain = NSError::errorWithDomain(KRHURLErrorDomain.str(), kBadURLError, nullptr);
    Ref<NSString> shown = KRHNetworkErrorFormater::errorDisplayStringForError(
        plain, address ? NSURL::URLWithString(address) : nullptr);
    Ref<NSError> told = NSError::errorWithDomain(
        KRHURLErrorDomain.str(), kBadURLError,
        shown ? NSDictionary::dictionaryWithObjectsAndKeys(shown, NSLocalizedDescriptionKey.str()) : nullptr);
    Ref<TBSubscribedPhotoAlbum> self(this);
    KRPerformOnMainThread(
        [self, told] {
            self->_notifySubscriptionError(
                NSDictionary::dictionaryWithObjectsAndKeys(told, "TBPhotoAlbumUpdateStatusError"_ns));
        },
        true);
    return plain;
}

void TBSubscribedPhotoAlbum::_notifySubscriptionError(const Ref<NSDictionary> &properties) {
    sendStatus(TBUpdateStatusEnded, properties);
}

void TBSubscribedPhotoAlbum::updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) {
    auto record = kr_cast<KRHPhotoObjectImpl>(photoWithUID(uid));
    if (record) {
        photoDB()->markDiffBagChangedToState(kStateContentChanged, record);
        record->setInformation(NSNumber::numberWithBool(true), "KRHPhotoObjectMustDownloadPreviewImage"_ns);
        record->setInformation(NSNumber::numberWithBool(!previewOnly), "KRHPhotoObjectMustDownloadFullImage"_ns);
        if (!previewOnly) record->setFileIsAvailable(false);
    }
    updateNow();
}

void TBSubscribedPhotoAlbum::setSubscribeToPreviewsOnly(bool previewOnly) {
    if (mPreviewOnly && !previewOnly) photoDB()->resetDiffBag();
    mPreviewOnly = previewOnly;
}

id TBSubscribedPhotoAlbum::_ensurePluginWithUsername(const Ref<NSString> &username, const Ref<NSString> &password) {
    if (id current = plugin()) {
        Ref<NSString> user = TBUpdate().pluginServiceUsername(current);
        const bool same = (!user && !username) || (user && username && user->isEqualToString(username));
        if (!same) dropPlugin();
    }
    return TBPhotoAlbum::_ensurePluginWithUsername(username, password);
}

id TBSubscribedPhotoAlbum::_pluginForService(const Ref<NSString> &service, const Ref<NSString> &username,
                                             const Ref<NSString> &) {
    auto address = kr_cast<NSString>(propertyForKey("TBPhotoAlbumRemoteURL"_ns));
    if (!address) address = kr_cast<NSString>(propertyForKey("TBPhotoAlbumSubscribeURL"_ns));
    TBUpdateServices &services = TBUpdate();
    TBUpdateServices::SubscribeURLParts parts;
    if (!address || !services.parseSubscribeURL(address, parts) || !parts.baseURL) return nullptr;
    Ref<KRHArchivedPhotoDB> db = photoDB();
    db->setInformation(parts.baseURL->absoluteString(), "KRHPublishServerBaseURLKey"_ns);
    db->setInformation(parts.path, "KRHPublishServerSetPathKey"_ns);
    db->setInformation(parts.directoryName, "KRHPublishServerSetUIDKey"_ns);
    const bool gallery = parts.gallery;
    id plugin = TBPhotoAlbum::_pluginForService(gallery ? "KRHPublishServiceCumulo"_ns : service, username, nullptr);
    if (!plugin) return nullptr;
    if (gallery) services.setPluginAuthenticationDomain(plugin, parts.path);
    services.setPluginSubscribeURL(plugin, address);
    services.setPluginDataFileName(plugin, parts.dataFileName);
    return plugin;
}
