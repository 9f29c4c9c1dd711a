#include "Publish/TBPhotoAlbum.h"

#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"
#include "Publish/KRHDiffUpdateOperation.h"
#include "Publish/TBUpdateServices.h"

#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSValue.h"

#include <unistd.h>

KR_DEFINE_CLASS(TBPhotoRefImpl, NSObject)
KR_DEFINE_CLASS(TBPhotoAlbum, NSObject)

namespace {

constexpr NSStringConstant kPhotoDBKey{"TB_PRIVATE_PhotoDBDictKey"};
constexpr NSStringConstant kStatusProgress{"TBPhotoAlbumUpdateStatusProgress"};
constexpr NSStringConstant kStatusError{"TBPhotoAlbumUpdateStatusError"};
constexpr NSStringConstant kStatusIsLive{"TBPhotoAlbumUpdateStatusIsLive"};
constexpr NSStringConstant kStatusOperationType{"TBPhotoAlbumUpdateStatusOperationType"};
constexpr NSStringConstant kStatusCurrentPhoto{"TBPhotoAlbumUpdateStatusCurrentUpdatedPhotoStatus"};
constexpr NSStringConstant kUnpublishOperation{"TBPhotoAlbumUpdateStatusUnpublishOperation"};
constexpr NSStringConstant kUnpublishType{"KRHUpdateOperationUnpublishType"};

struct KeyPair {
    const char *application, *library;
};
constexpr KeyPair kLibraryKeys[] = {
    {"TBPhotoAlbumName", "KRHPublishSetNameKey"},
    {"TBPhotoAlbumComments", "KRHPublishSetCommentsKey"},
    {"TBPhotoAlbumUID", "KRHPublishSetUIDKey"},
    {"TBPhotoDBUID", "KRHPublicationSourceUIDKey"},
    {"TBPhotoAlbumSortOrder", "KRHPublishSetSortOrderKey"},
    {"TBPhotoAlbumSortDirection", "KRHPublishSetSortDirectionKey"},
    {"TBPhotoAlbumKeyPhotoUID", "KRHPublishSetKeyPhotoUIDKey"},
    {"TBPhotoAlbumRollInfo", "KRHPublishSetRollInfoKey"},
    {"TBPhotoAlbumSlideshowSettings", "KRHPublishSetSlideshowSettingsKey"},
};

// The flags that say a photo still waits for an image, in the order asked.
constexpr const char *kPendingFlags[] = {"KRHPublishPhotoLargeImagePending", "KRHPhotoObjectMustDownloadFullImage",
                                         "KRHPhotoObjectMustDownloadOriginalImage"};

bool flagSet(const Ref<NSDictionary> &info, const char *key) {
    auto n = kr_cast<NSNumber>(info ? info->objectForKey(NSString::stringWithUTF8String(key)) : nullptr);
    return n && n->boolValue();
}

Ref<NSMutableDictionary> copyOf(const Ref<NSDictionary> &d) {
    return d ? d->mutableCopy() : NSMutableDictionary::dictionary();
}

}  // namespace

TBPhotoRefImpl::~TBPhotoRefImpl() {
    if (mIsTemporary && mPath && mPath->length()) ::unlink(mPath->fileSystemRepresentation().c_str());
}

Ref<NSString> TBLibraryKeyForPropertyKey(const Ref<NSString> &key) {
    if (!key) return nullptr;
    for (const KeyPair &pair : kLibraryKeys)
        if (key->isEqualToString(NSString::stringWithUTF8String(pair.application)))
            return NSString::stringWithUTF8String(pair.library);
    return nullptr;
}

TBPhotoAlbum::TBPhotoAlbum() { adoptDatabase(makeRef<KRHArchivedPhotoDB>()); }

TBPhotoAlbum::TBPhotoAlbum(const Ref<NSString> &service) : TBPhotoAlbum() { mService = service; }

TBPhotoAlbum::~TBPhotoAlbum() {
    unsubscribeFromOperation();
    if (mPrivateData && mPrivateData->photoAlbum() == this) mPrivateData->setPhotoAlbum(nullptr);
}

void TBPhotoAlbum::adoptDatabase(const Ref<KRHArchivedPhotoDB> &db) {
    if (mPrivateData && mPrivateData->photoAlbum() == this) mPrivateData->setPhotoAlbum(nullptr);
    mPrivateData = db;
    mPrivateData->setUIDsAreCaseInsensitive(TBUpdate().uidsAreCaseInsensitive());
    mPrivateData->setPhotoAlbum(this);
}

void TBPhotoAlbum::setAlbumContentsDelegate(TBAlbumContentsDelegate *delegate) {
    if (delegate == mAlbumContentsDelegate) return;
    Ref<NSDictionary> kept = copyOf(mPrivateData->photoDBLocalProperties());
    mAlbumContentsDelegate = delegate;
    Ref<NSDictionary> persistent = delegate ? delegate->persistentDictionaryForAlbum(this) : nullptr;
    auto stored = kr_cast<NSDictionary>(persistent ? persistent->objectForKey(kPhotoDBKey.str()) : nullptr);
    if (!stored) {
        adoptDatabase(makeRef<KRHArchivedPhotoDB>());
        _resetContentOfInternalPhotoDB();
    } else {
        adoptDatabase(KRHArchivedPhotoDB::databaseWithDictionary(stored));
        mNeedsUpdate = true;
        for (const Ref<KRHPhotoObjectImpl> &record : records()) record->setPhotoAlbum(this);
    }
    mPrivateData->photoDBLocalProperties()->addEntriesFromDictionary(kept);
    savePhotoDB();
}

void TBPhotoAlbum::savePhotoDB() {
    if (!mAlbumContentsDelegate) return;
    // The delegate's dictionary may hold entries of its own: they are kept.
    Ref<NSMutableDictionary> dictionary = copyOf(mAlbumContentsDelegate->persistentDictionaryForAlbum(this));
    dictionary->setObject(mPrivateData->dictionaryToSave(), kPhotoDBKey.str());
    mAlbumContentsDelegate->setPersistentDictionary(dictionary, this);
}

void TBPhotoAlbum::unsubscribeFromOperation() {
    if (!mUpdateOperation) return;
    auto main = DVThread::mainThread();
    const NSInteger category = KRHUpdateOperation::messageCategory();
    for (NSInteger task : {KRHUpdateTaskStart, KRHUpdateTaskStatus, KRHUpdateTaskEnded})
        main->removeSubscriber(this, category, task);
}

void TBPhotoAlbum::setUpdateOperation(const Ref<KRHUpdateOperation> &operation) {
    if (operation.get() == mUpdateOperation.get()) return;
    _updateCanceled = false;
    unsubscribeFromOperation();
    mUpdateOperation = operation;
    if (!operation) return;
    auto main = DVThread::mainThread();
    const NSInteger category = KRHUpdateOperation::messageCategory();
    auto handler = [this](void (TBPhotoAlbum::*method)(const Ref<DVMessage> &)) {
        return [this, method](const Ref<DVMessage> &m) { (this->*method)(m); };
    };
    main->addSubscriber(this, handler(&TBPhotoAlbum::operationStarted), category, KRHUpdateTaskStart);
    main->addSubscriber(this, handler(&TBPhotoAlbum::operationMarked), category, KRHUpdateTaskStatus);
    main->addSubscriber(this, handler(&TBPhotoAlbum::operationEnded), category, KRHUpdateTaskEnded);
}

void TBPhotoAlbum::keepUntilOperationEnds() {
    if (mUpdateOperation) mKeptUntilOperationEnds = Ref<TBPhotoAlbum>(this);
}

void TBPhotoAlbum::resetPhotoDB() {
    Ref<NSDictionary> kept = copyOf(mPrivateData->photoDBLocalProperties());
    _resetContentOfInternalPhotoDB();
    mPrivateData->photoDBLocalProperties()->addEntriesFromDictionary(kept);
    savePhotoDB();
}

id TBPhotoAlbum::propertyForKey(const Ref<NSString> &key) const {
    if (!key) return nullptr;
    if (id value = mPrivateData->informationForKey(key)) return value;
    Ref<NSString> library = TBLibraryKeyForPropertyKey(key);
    return library ? mPrivateData->informationForKey(library) : nullptr;
}

void TBPhotoAlbum::setProperty(const id &value, const Ref<NSString> &key) {
    if (value && key) mPrivateData->setInformation(value, key);
}

void TBPhotoAlbum::removePropertyForKey(const Ref<NSString> &key) {
    if (key) mPrivateData->setInformation(nullptr, key);
}

std::vector<Ref<KRHPhotoObjectImpl>> TBPhotoAlbum::records() const {
    std::vector<Ref<KRHPhotoObjectImpl>> out;
    Ref<NSArray> photos = mPrivateData->allPhotos();
    for (const id &photo : *photos)
        if (auto record = kr_cast<KRHPhotoObjectImpl>(photo)) out.push_back(record);
    return out;
}

Ref<NSString> TBPhotoAlbum::UID() const { return mPrivateData->UID(); }
bool TBPhotoAlbum::isPublished() const { return mPrivateData->isLive(); }
NSUInteger TBPhotoAlbum::photoCount() const { return mPrivateData->photoCount(); }
Ref<NSArray> TBPhotoAlbum::orderedPhotoUIDs() const { return mPrivateData->orderedPhotoUIDs(); }

Ref<NSArray> TBPhotoAlbum::orderedVisiblePhotoUIDs() const {
    auto visible = NSMutableArray::array();
    Ref<NSArray> ordered = mPrivateData->orderedPhotoUIDs();
    for (const id &uid : *ordered) {
        auto record = kr_cast<KRHPhotoObjectImpl>(photoWithUID(kr_cast<NSString>(uid)));
        if (record && !flagSet(record->dictionaryToSave(), "KRHPublishPhotoUserHidden")) visible->addObject(uid);
    }
    return visible;
}

bool TBPhotoAlbum::hasPhotoWithUID(const Ref<NSString> &uid) const { return bool(photoWithUID(uid)); }

id TBPhotoAlbum::photoWithUID(const Ref<NSString> &uid) const {
    return uid ? mPrivateData->photoWithUID(uid) : nullptr;
}

id TBPhotoAlbum::photoWithPublicationUID(const Ref<NSString> &uid) const {
    return uid ? mPrivateData->photoWithPublicationUID(uid) : nullptr;
}

bool TBPhotoAlbum::photoWithUIDIsPending(const Ref<NSString> &uid) const {
    Ref<NSDictionary> info = propertiesForPhotoWithUID(uid);
    if (!info) return false;
    for (const char *flag : kPendingFlags)
        if (flagSet(info, flag)) return true;
    return false;
}

Ref<NSDictionary> TBPhotoAlbum::propertiesForPhotoDB() const { return mPrivateData->informationDictionary(); }

void TBPhotoAlbum::updatePropertiesForPhotoDB(const Ref<NSDictionary> &properties) {
    if (properties) mPrivateData->photoDBLocalProperties()->addEntriesFromDictionary(properties);
    savePhotoDB();
}

Ref<NSDictionary> TBPhotoAlbum::propertiesForPhotoWithUID(const Ref<NSString> &uid) const {
    auto record = kr_cast<KRHPhotoObjectImpl>(photoWithUID(uid));
    return record ? Ref<NSDictionary>(record->dictionaryToSave()) : nullptr;
}

Ref<NSDictionary> TBPhotoAlbum::propertiesForPhotoWithPublicationUID(const Ref<NSString> &uid) const {
    auto record = kr_cast<KRHPhotoObjectImpl>(photoWithPublicationUID(uid));
    return record ? Ref<NSDictionary>(record->dictionaryToSave()) : nullptr;
}

Ref<NSError> TBPhotoAlbum::updateNowIfNeeded() { return needsUpdate() ? updateNow() : nullptr; }

void TBPhotoAlbum::prepareToSync() {
    if (mAlbumContentsDelegate) mAlbumContentsDelegate->updateProperties(mPrivateData->informationDictionary());
}

void TBPhotoAlbum::prioritizeUpdate() {
    if (mUpdateOperation) TBUpdate().prioritizeUpdateOperation(mUpdateOperation);
}

Ref<NSError> TBPhotoAlbum::cancelUpdate() {
    if (!mUpdateOperation || _updateCanceled) return nullptr;
    _updateCanceled = true;
    auto payload = NSMutableDictionary::dictionary();
    payload->setObject(id(mUpdateOperation), KRHUpdateOperationTarget.str());
    DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskCancel, payload);
    savePhotoDB();
    return refusal(TBErrorUpdateInProgress);
}

Ref<NSError> TBPhotoAlbum::refusal(NSInteger code) {
    return NSError::errorWithDomain(TBErrorDomain.str(), code, nullptr);
}

id TBPhotoAlbum::servicePlugin() {
    return _ensurePluginWithUsername(kr_cast<NSString>(propertyForKey("KRHPublishServerUsernameKey"_ns)), nullptr);
}

id TBPhotoAlbum::_ensurePluginWithUsername(const Ref<NSString> &username, const Ref<NSString> &password) {
    if (!mPlugin) mPlugin = _pluginForService(mService, username, password);
    return mPlugin;
}

id TBPhotoAlbum::_pluginForService(const Ref<NSString> &service, const Ref<NSString> &username,
                                   const Ref<NSString> &) {
    TBUpdateServices &services = TBUpdate();
    id plugin = services.newPluginForServiceKey(service, username);
    if (!plugin) return nullptr;
    auto text = [this](const char *key) {
        return kr_cast<NSString>(mPrivateData->informationForKey(NSString::stringWithUTF8String(key)));
    };
    Ref<NSString> base = text("KRHPublishServerBaseURLKey");
    services.setPluginLocation(plugin, base ? NSURL::URLWithString(base) : nullptr, text("KRHPublishServerSetPathKey"),
                               text("KRHPublishServerSetUIDKey"), text("KRHSubscribeURLKey"));
    return plugin;
}

bool TBPhotoAlbum::_albumIsConcernedByOperationNotification(const Ref<DVMessage> &message) const {
    id target = KRHUpdateOperation::targetOf(message);
    if (auto sync = kr_cast<KRHDiffUpdateOperation>(target)) {
        auto local = kr_cast<KRHDiffUpdateBackgroundSetLocalProxy>(sync->localProxy());
        return local && local->localAlbum().get() == mPrivateData.get();
    }
    return target && target.get() == mUpdateOperation.get();
}

Ref<NSString> TBPhotoAlbum::operationTypeFor(const Ref<DVMessage> &message) const {
    auto type = kr_cast<NSString>(message->valueForKey(KRHUpdateOperationType.str()));
    return type && type->isEqualToString(kUnpublishType.str()) ? kUnpublishOperation.str()
                                                                : _updateStatusOperationType();
}

Ref<NSMutableDictionary> TBPhotoAlbum::statusProperties(double progress, const Ref<DVMessage> &message) const {
    auto properties = NSMutableDictionary::dictionary();
    properties->setObject(NSNumber::numberWithDouble(progress), kStatusProgress.str());
    if (Ref<NSError> error = mUpdateOperation ? mUpdateOperation->error() : nullptr)
        properties->setObject(error, kStatusError.str());
    properties->setObject(operationTypeFor(message), kStatusOperationType.str());
    return properties;
}

void TBPhotoAlbum::sendStatus(int32_t status, const Ref<NSDictionary> &properties) {
    if (mUpdateDelegate) mUpdateDelegate->statusUpdated(status, this, properties);
}

void TBPhotoAlbum::operationStarted(const Ref<DVMessage> &message) {
    if (!_albumIsConcernedByOperationNotification(message)) return;
    setUpdateOperation(kr_cast<KRHUpdateOperation>(KRHUpdateOperation::targetOf(message)));
    Ref<NSMutableDictionary> properties = statusProperties(0.0, message);
    mNeedsUpdate = false;
    sendStatus(TBUpdateStatusStarted, properties);
    savePhotoDB();
}

void TBPhotoAlbum::operationMarked(const Ref<DVMessage> &message) {
    if (!_albumIsConcernedByOperationNotification(message)) return;
    auto type = kr_cast<NSString>(message->valueForKey(KRHUpdateOperationStatusType.str()));
    if (type && type->isEqualToString(KRHUpdateStatusTasksDetermined.str())) {
        sendStatus(TBUpdateStatusTasksDetermined, nullptr);
        return;
    }
    if (!type || !type->isEqualToString(KRHUpdateStatusProgressType.str())) return;
    auto value = kr_cast<NSNumber>(message->valueForKey(KRHUpdateStatusProgressValue.str()));
    Ref<NSMutableDictionary> properties = statusProperties(value ? value->doubleValue() : 0.0, message);
    properties->setObject(NSNumber::numberWithBool(mPrivateData->isLive()), kStatusIsLive.str());
    if (auto current = kr_cast<KRHPhotoObjectImpl>(mPrivateData->currentPhotoBeingUpdated()))
        if (Ref<NSString> uid = current->UID())
            properties->setObject(NSDictionary::dictionaryWithObjectsAndKeys(
                                      uid, "TBPhotoUpdateStatusCurrentUID"_ns, NSNumber::numberWithInt(2),
                                      "TBPhotoUpdateStatusCurrentPhotoStatus"_ns),
                                  kStatusCurrentPhoto.str());
    sendStatus(TBUpdateStatusProgress, properties);
}

void TBPhotoAlbum::takePublicationOrder() {
    auto order = kr_cast<NSString>(propertyForKey("KRHPublishServerPublicationOrder"_ns));
    bool differs = false;
    if (order) {
        differs = !mAlbumOrder || (TBUpdate().uidsAreCaseInsensitive()
                                       ? order->caseInsensitiveCompare(mAlbumOrder) != NSOrderedSame
                                       : !order->isEqualToString(mAlbumOrder));
    }
    if (differs) setProperty(order, "TBPhotoShareAlbumOrder"_ns);
    else removePropertyForKey("TBPhotoShareAlbumOrder"_ns);
    mAlbumOrder = nullptr;
}

void TBPhotoAlbum::operationEnded(const Ref<DVMessage> &message) {
    if (!_albumIsConcernedByOperationNotification(message)) return;
    Ref<TBPhotoAlbum> keepAlive(this);
    Ref<TBPhotoAlbum> keptForTheOperation = std::move(mKeptUntilOperationEnds);
    Ref<NSMutableDictionary> properties = statusProperties(1.0, message);
    const bool unpublish = operationTypeFor(message)->isEqualToString(kUnpublishOperation.str());
    if (unpublish) mNeedsUpdate = false;
    else if (properties->objectForKey(kStatusError.str())) mNeedsUpdate = true;
    setUpdateOperation(nullptr);
    if (!unpublish) takePublicationOrder();
    sendStatus(TBUpdateStatusEnded, properties);
    savePhotoDB();
}
