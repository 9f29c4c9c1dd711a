// A published album's operation queue and everything that starts a sync:
// the album serialises what it asks of its web album (network operations one
// after the other, local ones as they come), notes changed photos and album
// fields, keeps the pending upload and delete sets, and syncs on a timer, on
// selection and on command.
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumWriteTransaction.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "support/MessageChannel.h"
#include "Album/AlbumAppHost.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <cfloat>

namespace {

constexpr NSStringConstant kPollingIntervalKey{"PublishPollingInterval2"};
constexpr NSStringConstant kURLErrorDomain{"NSURLErrorDomain"};
constexpr NSInteger kUserAuthenticationRequired = -1013;
constexpr double kAutoSyncDelay = 10.0, kSelectionSyncAge = 60.0, kSelectionSyncDelay = 0.1;
constexpr uint64_t kVisibilityBit = 32, kPhotoSizeSettingsBit = 0x800000, kPhotoListBits = 0x7000;
constexpr int32_t kLinkUpdatedFull = 7, kLinkModifiedProperties = 5;

bool sameUID(const Ref<NSString> &a, const Ref<NSString> &b) {
    return a && b && a->caseInsensitiveCompare(b) == NSOrderedSame;
}
bool nonEmpty(const Ref<NSString> &s) { return s && s->length() > 0; }

// Whether the defaults ask for the automatic sync (the registered -1).
bool autoSyncWanted() {
    auto interval = kr_cast<NSNumber>(NSUserDefaults::standardUserDefaults()->objectForKey(kPollingIntervalKey));
    return interval && interval->integerValue() == -1;
}

Ref<NSMutableSet> copyOf(const id &set) {
    auto stored = kr_cast<NSSet>(set);
    return stored ? stored->mutableCopy() : NSMutableSet::set();
}

}  // namespace

Ref<NSSet> PublishedAlbum::pendingPublish() const {
    return mSqPublishedAlbum ? kr_cast<NSSet>(mSqPublishedAlbum->pendingPublish) : nullptr;
}
Ref<NSSet> PublishedAlbum::pendingUnpublish() const {
    return mSqPublishedAlbum ? kr_cast<NSSet>(mSqPublishedAlbum->pendingUnpublish) : nullptr;
}

uint64_t PublishedAlbum::_publishPhotoProtectionMask() const {
    AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey());
    return plugin && plugin->permissionsAppliedPerPhotoNotPerAlbum() ? kPublishAlbumProtectionMask : 0;
}

// ---- The queue -----------------------------------------------------------------------------------------

void PublishedAlbum::queuePubSubOperation(const PubSubOperation &operation) {
    Ref<PublishedAlbum> self(this);
    KRPerformOnMainThread([self, operation] { self->_queuePubSubOnMainThread(operation); }, true);
}

void PublishedAlbum::_queuePubSubOnMainThread(const PubSubOperation &operation) {
    const bool updating = mPublishedAlbum && mPublishedAlbum->isUpdating();
    if (!mHaltPubSubQueue && !updating && !mIsImporting) {
        setPublishError(nullptr);
        mHaltPubSubQueue = true;
        _processPubSubOperation(operation);
        return;
    }
    mPubSubOperationQueue.push_back(operation);
}

void PublishedAlbum::forceQueuePubSubOperation(const PubSubOperation &operation) {
    mPubSubOperationQueue.push_back(operation);
}

void PublishedAlbum::_clearPubSubQueue() { mPubSubOperationQueue.clear(); }

void PublishedAlbum::_processPubSubQueue() {
    if (mPublishIsUpdating || mPubSubOperationQueue.empty()) return;
    PubSubOperation next = mPubSubOperationQueue.front();
    mPubSubOperationQueue.pop_front();
    mHaltPubSubQueue = true;
    _processPubSubOperation(next);
}

void PublishedAlbum::_processPubSubQueue(double delay) {
    if (delay < DBL_EPSILON) {
        _processPubSubQueue();
        return;
    }
    afterDelay(delay, {NSRunLoopCommonModes, NSModalPanelRunLoopMode},
               [](PublishedAlbum &album) { album._processPubSubQueue(); });
}

// The timer's copies of the work share one reference, let go once it ran.
void PublishedAlbum::afterDelay(double delay, const KRRunLoopModes &modes,
                                std::function<void(PublishedAlbum &)> work) {
    auto held = std::make_shared<Ref<PublishedAlbum>>(this);
    Ref<NSTimer> timer = NSTimer::timerWithTimeInterval(delay, false, [held, work](NSTimer *) {
        if (!*held) return;
        work(**held);
        if ((*held)->mReleasing) *held = nullptr;  // its library closed: no transaction of it is left
        else releaseInWriteTransaction(*held);
    });
    for (const auto &mode : modes) NSRunLoop::mainRunLoop()->addTimer(timer.get(), mode);
}

void PublishedAlbum::_validateCredentialsMainThread(const Ref<NSMutableDictionary> &answer) {
    AlbumPublishPlugin *plugin = mPublishedAlbum ? mPublishedAlbum->servicePlugin() : nullptr;
    const bool valid = plugin ? plugin->validateCredentials() : true;
    if (valid && plugin)
        if (Ref<NSString> name = plugin->displayName())
            mPublishedAlbum->updatePropertiesForPhotoDB(
                NSDictionary::dictionaryWithObjectsAndKeys(name, "KRHPublishServerDisplayNameKey"_ns));
    if (!valid) statusUpdated(3, nullptr);
    answer->setObject(NSNumber::numberWithBool(valid), "validated"_ns);
}

void PublishedAlbum::_setPluginError(const Ref<NSError> &error) {
    if (AlbumPublishPlugin *plugin = mPublishedAlbum ? mPublishedAlbum->servicePlugin() : nullptr)
        plugin->setError(error);
}

void PublishedAlbum::_processPubSubOperation(const PubSubOperation &operation) {
    // (A publish would first give each photo the service's recorded action, which has no effect here.)
    bool run = true;
    if (operation.isNetwork()) {
        auto answer = NSMutableDictionary::dictionary();
        _validateCredentialsMainThread(answer);
        run = kr_cast<NSNumber>(answer->objectForKey("validated"_ns))->boolValue();
        if (run) {
            mPublishIsUpdating = true;
        } else {
            AlbumPublishPlugin *plugin = mPublishedAlbum ? mPublishedAlbum->servicePlugin() : nullptr;
            Ref<NSError> bare = NSError::errorWithDomain(kURLErrorDomain, kUserAuthenticationRequired, nullptr);
            Ref<NSString> text =
                AlbumPublishing().errorDisplayStringForError(bare, plugin ? plugin->baseURL() : nullptr);
            Ref<NSError> error = NSError::errorWithDomain(
                kURLErrorDomain, kUserAuthenticationRequired,
                NSDictionary::dictionaryWithObjectsAndKeys(text ? text : ""_ns, Ref<NSString>(NSLocalizedDescriptionKey)));
            if (operation.kind == PubSubOperation::UnpublishNow)
                statusUpdated(4, NSDictionary::dictionaryWithObjectsAndKeys(
                                     "TBPhotoAlbumUpdateStatusUnpublishOperation"_ns,
                                     "TBPhotoAlbumUpdateStatusOperationType"_ns, error,
                                     "TBPhotoAlbumUpdateStatusError"_ns));
            else
                registerPublishError(error, StringUtil::localizedString("AlbumPubSubOperationErrorTitle"_ns));
        }
    }
    if (run) {
        // Taken here on the main thread, and let go there once the operation ran.
        auto held = std::make_shared<HeldForOperation>(HeldForOperation{Ref<PublishedAlbum>(this), mPublishedAlbum});
        NSThread::detachNewThreadWithBlock(
            [held, operation]() mutable {
                held->album->performOperation(operation, held->web.get());
                KRPerformOnMainThread([kept = std::move(held)] { (void)kept; }, false);
            },
            "published album operation");
    }
    mHaltPubSubQueue = false;
    if (!operation.isNetwork()) _processPubSubQueue();
}

// On the operation's own thread, with the web album the album had when the
// operation was taken from its queue: both stay alive until it ends.
void PublishedAlbum::performOperation(const PubSubOperation &operation, AlbumWebAlbum *web) {
    switch (operation.kind) {
    case PubSubOperation::PublishNow:
        if (web) web->publishNow();
        break;
    case PubSubOperation::UpdateNow:
        if (web) web->updateNow();
        break;
    case PubSubOperation::UnpublishNow:
        if (web) web->unpublishNow();
        break;
    case PubSubOperation::MarkModified:
        if (web) web->markPhotoWithUIDasModified(operation.uid, operation.propertiesOnly);
        break;
    case PubSubOperation::DeletePhotos:
        deletePhotosWithUID(operation.uids);
        break;
    case PubSubOperation::NewPhotos:
        newPhotosWithUID(operation.uids);
        break;
    case PubSubOperation::ThreadedUnpublish:
        _threadedUnpublish(operation.error);
        break;
    case PubSubOperation::UpdateNowIfNeeded:
        if (web) web->updateNowIfNeeded();
        break;
    case PubSubOperation::UpdatePhoto:
        if (web) web->updatePhotoWithUID(operation.uid, operation.propertiesOnly);
        break;
    }
}

// ---- The pending sets ------------------------------------------------------------------------------------

// The web album hears of each UID (additions or deletions), which leaves the pending set.
void PublishedAlbum::sendPending(const Ref<NSSet> &uids, bool additions) {
    if (!uids || !mSqPublishedAlbum) return;
    Ref<NSMutableSet> pending = copyOf(additions ? mSqPublishedAlbum->pendingPublish : mSqPublishedAlbum->pendingUnpublish);
    for (const id &o : *uids) {
        auto uid = kr_cast<NSString>(o);
        if (!nonEmpty(uid)) continue;
        if (mPublishedAlbum && additions) mPublishedAlbum->newPhotoWithUID(uid);
        else if (mPublishedAlbum) mPublishedAlbum->deletePhotoWithUID(uid);
        pending->removeObject(uid);
    }
    if (additions) SqPublishedAlbumSetPendingPublish(mSqPublishedAlbum, pending);
    else SqPublishedAlbumSetPendingUnpublish(mSqPublishedAlbum, pending);
}

void PublishedAlbum::newPhotosWithUID(const Ref<NSSet> &uids) {
    Ref<PublishedAlbum> self(this);
    KRPerformOnMainThread([self, uids] { self->_newPhotosWithUIDMainThread(uids); }, true);
}

void PublishedAlbum::deletePhotosWithUID(const Ref<NSSet> &uids) {
    Ref<PublishedAlbum> self(this);
    KRPerformOnMainThread([self, uids] { self->_deletePhotosWithUIDMainThread(uids); }, true);
}

// (A service's recorded photo action would run for each new photo here; it has no effect in this system.)
void PublishedAlbum::_newPhotosWithUIDMainThread(const Ref<NSSet> &uids) {
    AlbumWriteTransaction write(mDB);
    sendPending(uids, true);
}

void PublishedAlbum::_deletePhotosWithUIDMainThread(const Ref<NSSet> &uids) {
    AlbumWriteTransaction write(mDB);
    sendPending(uids, false);
}

void PublishedAlbum::newPhotoWithUID(const Ref<NSString> &uid) {
    _requireWriteTransaction();
    if (uid) sendPending(NSSet::setWithObject(uid), true);
}

void PublishedAlbum::deletePhotoWithUID(const Ref<NSString> &uid) {
    _requireWriteTransaction();
    if (uid) sendPending(NSSet::setWithObject(uid), false);
}

// A photo that joins takes back a deletion still to be sent, else waits for
// its upload; one that leaves takes back an upload, else waits for deletion.
void PublishedAlbum::notePendingChange(const Ref<NSString> &uid, bool joined) {
    AlbumWriteTransaction write(mDB);
    Ref<NSMutableSet> opposite = copyOf(joined ? mSqPublishedAlbum->pendingUnpublish : mSqPublishedAlbum->pendingPublish);
    Ref<NSMutableSet> own = copyOf(joined ? mSqPublishedAlbum->pendingPublish : mSqPublishedAlbum->pendingUnpublish);
    const bool takenBack = opposite->containsObject(uid);
    if (takenBack) opposite->removeObject(uid);
    else own->addObject(uid);
    Ref<NSMutableSet> publish = joined ? own : opposite, unpublish = joined ? opposite : own;
    SqPublishedAlbumSetPendingPublish(mSqPublishedAlbum, publish);
    SqPublishedAlbumSetPendingUnpublish(mSqPublishedAlbum, unpublish);
}

void PublishedAlbum::_addPhotoWithUIDToPublish(const Ref<NSString> &uid) { notePendingChange(uid, true); }
void PublishedAlbum::_removePhotoWithUIDFromPublish(const Ref<NSString> &uid) { notePendingChange(uid, false); }

void PublishedAlbum::_addChangedPhoto(Key key) {
    Album::_addChangedPhoto(key);
    if (mPublishedAlbumType != 0 || !mPublishedAlbum || !mSqPublishedAlbum || !mDB || mDB->isTransactionPublish())
        return;
    KRPhotoInfo *photo = mDB->photoForKey(key);
    Ref<NSString> uid = photo ? photo->uid() : nullptr;
    Ref<NSSet> pending = pendingPublish();
    if (nonEmpty(uid) && !(pending && pending->containsObject(uid))) _addPhotoWithUIDToPublish(uid);
}

void PublishedAlbum::_removeChangedPhoto(Key key) {
    Album::_removeChangedPhoto(key);
    KRPhotoInfo *photo = mDB ? mDB->photoForKey(key) : nullptr;
    Ref<NSString> uid = photo ? photo->uid() : nullptr;
    if (mPublishedAlbumType != 0 || !mPublishedAlbum || !mSqPublishedAlbum || !mDB || mDB->isTransactionPublish() ||
        !nonEmpty(uid))
        return;
    AlbumPublishing().removeExternalFacesForPhotoKey(mDB, key, mKey);
    pickKeyPhotoAfterRemoval(uid);
    Ref<NSSet> pending = pendingUnpublish();
    if (!(pending && pending->containsObject(uid))) _removePhotoWithUIDFromPublish(uid);
}

// Without a key photo, or when the key photo left: the best visible photo,
// else the first, else none.
void PublishedAlbum::pickKeyPhotoAfterRemoval(const Ref<NSString> &uid) {
    Ref<NSString> key = keyPhotoUID();
    if (key && !sameUID(key, uid)) return;
    KRPhotoList *visible = visiblePhotos();
    KRPhotoInfo *picked = KRPhotoListCount(visible) > 0 ? visible->pickKeyPhoto(0) : nullptr;
    if (!picked && KRPhotoListCount(visible) > 0) picked = KRPhotoListPhotoAtIndex(visible, 0);
    KRPhotoListDelete(visible);
    AlbumWriteTransaction write(mDB);
    setKeyPhotoUID(picked ? picked->uid() : nullptr);
}

// The noted operations of each photo queue up behind the batch and then run one after the other.
void PublishedAlbum::addWithArray(const std::vector<Key> &keys) {
    mHaltPubSubQueue = true;
    Album::addWithArray(keys);
    mHaltPubSubQueue = false;
    _processPubSubQueue();
}

std::vector<Key> PublishedAlbum::addUniqueWithArray(const std::vector<Key> &keys, bool returnResults) {
    mHaltPubSubQueue = true;
    std::vector<Key> added = Album::addUniqueWithArray(keys, returnResults);
    mHaltPubSubQueue = false;
    _processPubSubQueue();
    return added;
}

void PublishedAlbum::removeWithArray(const std::vector<Key> &keys) {
    mHaltPubSubQueue = true;
    Album::removeWithArray(keys);
    mHaltPubSubQueue = false;
    _processPubSubQueue();
}

// ---- Changes of the library's photos and of the album -------------------------------------------------------

void PublishedAlbum::_handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) {
    Album::_handleDBMessage(code, data1, data2, data3);
    if (code != kMsgPhotosChanged || mPublishedAlbumType != 0 || !data1 || !data2) return;
    auto *photo = dynamic_cast<KRPhotoInfo *>(reinterpret_cast<KRSelectable *>(data1));
    const uint64_t mask = *reinterpret_cast<const uint64_t *>(data2);
    if (!photo || !hasPhoto(photo->key())) return;
    if ((mask & kVisibilityBit) && !photo->isVisible()) {
        remove(photo);
        return;
    }
    const uint64_t roll = mask & kPublishRollMask, image = mask & kPublishImageMask,
                   metadata = mask & kPublishMetadataMask;
    if (!roll && !image && !metadata) return;
    if (photo->isUserHidden() && sameUID(photo->uid(), keyPhotoUID())) pickKeyPhotoAfterRemoval(photo->uid());
    _noteModifiedUID(photo->uid(), (metadata || roll) && !image);
    if (roll && mPublishedAlbum && !(mDB && mDB->isTransactionPublish())) mPublishedAlbum->markAlbumAsModified();
}

void PublishedAlbum::_noteModifiedUID(const Ref<NSString> &uid, bool propertiesOnly) {
    if ((mDB && mDB->isTransactionPublish()) || !mPublishedAlbum || mPublishedAlbumType != 0) return;
    if (!sameUID(uid, mCurrentUpdatingUID)) {
        PubSubOperation operation;
        operation.kind = PubSubOperation::MarkModified;
        operation.uid = uid;
        operation.propertiesOnly = propertiesOnly;
        queuePubSubOperation(operation);
    }
    _resetAutoPublish();
}

void PublishedAlbum::noteChangedFields(uint64_t fields) {
    Album::noteChangedFields(fields);
    if (mDB && mDB->isTransactionPublish()) return;
    const bool albumChanged = (fields & kPublishAlbumMask) || (fields & kPhotoSizeSettingsBit);
    if ((!albumChanged && !(fields & kPhotoListBits)) || !mPublishedAlbum || mPublishedAlbumType != 0) return;
    if (fields & kPhotoSizeSettingsBit) _noteChangedPublishSize();
    if (fields & _publishPhotoProtectionMask()) _noteChangedPublishProtection();
    if (albumChanged) mPublishedAlbum->markAlbumAsModified();
    _resetAutoPublish();
}

// The album's own photos (from this library, by "KRHPublicationSourceUIDKey") get the link state.
void PublishedAlbum::markOwnPhotos(int32_t state, bool skipMovies) {
    Ref<NSString> library = mDB ? mDB->uid() : nullptr;
    for (Key k : photoKeys()) {
        KRPhotoInfo *photo = mDB->photoForKey(k);
        Ref<NSString> uid = photo ? photo->uid() : nullptr;
        Ref<NSDictionary> properties = uid ? mPublishedAlbum->propertiesForPhotoWithUID(uid) : nullptr;
        if (!properties) continue;
        auto movie = kr_cast<NSNumber>(properties->objectForKey("TBPhotoIsMovie"_ns));
        if (skipMovies && movie && movie->boolValue()) continue;
        if (!sameUID(kr_cast<NSString>(properties->objectForKey("KRHPublicationSourceUIDKey"_ns)), library)) continue;
        mPublishedAlbum->markPhotoWithUIDchangedToState(uid, state);
    }
}

void PublishedAlbum::_noteChangedPublishSize() { markOwnPhotos(kLinkUpdatedFull, true); }
void PublishedAlbum::_noteChangedPublishProtection() { markOwnPhotos(kLinkModifiedProperties, false); }

void PublishedAlbum::invalidateSyncTimer() {
    if (mPubSyncTimer) mPubSyncTimer->invalidate();
    mPubSyncTimer = nullptr;
}

void PublishedAlbum::_resetAutoPublish() {
    setSyncNeeded(true);
    if (!autoSyncWanted() || mUnpublishRequested) return;
    invalidateSyncTimer();
    mPubSyncTimer = NSTimer::timerWithTimeInterval(kAutoSyncDelay, false, [this](NSTimer *) { updateNow(); });
    NSRunLoop::currentRunLoop()->addTimer(mPubSyncTimer.get(), NSDefaultRunLoopMode);
    NSRunLoop::currentRunLoop()->addTimer(mPubSyncTimer.get(), NSModalPanelRunLoopMode);
}

// ---- Commands ------------------------------------------------------------------------------------------

void PublishedAlbum::albumWillBeSelected() {
    Album::albumWillBeSelected();
    if (_showPublishError()) return;
    if (mPublishedAlbum) mPublishedAlbum->prioritizeUpdate();
    Ref<NSDate> last = mSqPublishedAlbum ? kr_cast<NSDate>(mSqPublishedAlbum->lastSyncDate) : nullptr;
    const bool stale = last && autoSyncWanted() && -last->timeIntervalSinceNow() > kSelectionSyncAge;
    if (mSqPublishedAlbum && (!last || stale)) {
        afterDelay(kSelectionSyncDelay, {NSDefaultRunLoopMode}, [](PublishedAlbum &album) { album.updateNow(); });
        AlbumWriteTransaction write(mDB);
        SqPublishedAlbumSetLastSyncDate(mSqPublishedAlbum, NSDate::date());
    }
}

void PublishedAlbum::_queuePendingPubsOnMainThread() {
    invalidateSyncTimer();
    if (mSqPublishedAlbum) {
        AlbumWriteTransaction write(mDB);
        SqPublishedAlbumSetLastSyncDate(mSqPublishedAlbum, NSDate::date());
    }
    if (mPublishedAlbumType != 0 || !mPublishedAlbum) return;
    mHaltPubSubQueue = true;
    NSNotificationCenter::defaultCenter()->postNotificationName("PublicationStateChanged"_ns, id(this));
    PubSubOperation deletes, additions;
    deletes.kind = PubSubOperation::DeletePhotos;
    deletes.uids = pendingUnpublish();
    additions.kind = PubSubOperation::NewPhotos;
    additions.uids = pendingPublish();
    _queuePubSubOnMainThread(deletes);
    _queuePubSubOnMainThread(additions);
    mHaltPubSubQueue = false;
    _processPubSubQueue();
}

void PublishedAlbum::sendProgress(bool wanted, double value) {
    Ref<DVMessage> message = DVMessage::messageWithTarget(id(this), kAlbumProgressUpdateTask);
    message->setValue(NSNumber::numberWithDouble(value), kAlbumProgressValueKey);
    message->setValue(NSNumber::numberWithBool(wanted), kAlbumProgressWantedKey);
    DVThread::generalThread()->perform([message] { DVThread::sendLocalMessage(message, DVThread::mainThread()); });
}

void PublishedAlbum::queueNetworkOperation(PubSubOperation::Kind kind) {
    Ref<PublishedAlbum> self(this);
    KRPerformOnMainThread([self] { self->_queuePendingPubsOnMainThread(); }, true);
    sendProgress(true, -1.0);
    PubSubOperation operation;
    operation.kind = kind;
    queuePubSubOperation(operation);
}

void PublishedAlbum::updateNow() {
    if (mPublishedAlbum) queueNetworkOperation(PubSubOperation::UpdateNow);
}

// Sent once publish has made the web album.
void PublishedAlbum::publishNow() { queueNetworkOperation(PubSubOperation::PublishNow); }

void PublishedAlbum::unpublish() {
    if (mDB) mDB->beginTransaction();
    const bool wanted = mPublishedAlbum && !mUnpublishRequested;
    if (mDB) mDB->endTransaction();
    if (!wanted) return;
    _markAsUnpublished();
    mUnpublishReference = Ref<PublishedAlbum>(this);
    try {
        PubSubOperation operation;
        operation.kind = PubSubOperation::UnpublishNow;
        queuePubSubOperation(operation);
    } catch (...) {
        mUnpublishReference = nullptr;
    }
}

void PublishedAlbum::goThereNow() {
    if (Ref<NSString> url = mPublishedAlbum ? publishedURL() : nullptr)
        NSWorkspace::sharedWorkspace()->openURL(url);
}

void PublishedAlbum::createEmailWithPublishAnnouncement() {
    if (mPublishedAlbum && mPublishedAlbum->isPublishedByThisLibrary()) AlbumPublishing().announceEmailForAlbum(*this);
}

void PublishedAlbum::_syncWithNimbo() {
    if (mDB) mDB->beginTransaction();
    const bool published = mPublishedAlbum != nullptr;
    if (mDB) mDB->endTransaction();
    if (published) updateNow();
}

void PublishedAlbum::_checkNimbo() {
    mHaltPubSubQueue = true;
    Ref<PublishedAlbum> self(this);
    mCheckNimboThread = NSThread::detachNewThreadWithBlock([self] { self->_threadedCheckNimbo(); }, "account check");
}

// On the check's own thread: only the gallery's answer is read here; the
// queue and the error are the main thread's.
void PublishedAlbum::_threadedCheckNimbo() {
    Ref<PublishedAlbum> self(this);
    Ref<NSError> error;
    if (!AlbumPublishing().canTalkToNimbo(&error))
        KRPerformOnMainThread(
            [self, error] {
                self->_clearPubSubQueue();
                self->_nimboError(error);
            },
            true);
    KRPerformOnMainThread([self] { self->_checkNimboDone(); }, true);
}

void PublishedAlbum::_checkNimboDone() {
    mHaltPubSubQueue = false;
    _processPubSubQueue();
}

bool PublishedAlbum::canPublish() const {
    if (mDB) mDB->beginTransaction();
    bool can = Album::canPublish() && !mUnpublishRequested && mPublishedAlbumType == 0;
    if (can && mPublishedAlbum)
        can = !mPublishedAlbum->isUpdating() && !mHaltPubSubQueue && mPubSubOperationQueue.empty();
    if (mDB) mDB->endTransaction();
    return can;
}

void PublishedAlbum::showPublishSettings() {
    invalidateSyncTimer();
    Album::publishSelection(nullptr, publishServiceKey(), nullptr, nullptr, false);
}

AlbumPublishPlugin *PublishedAlbum::publishSelection(const KRPhotoList *photos, const Ref<NSString> &service,
                                                     const Ref<NSString> &title, const id &embedded, bool forceLogin) {
    if (mDB) mDB->beginTransaction();
    const bool hasWebAlbum = mPublishedAlbum != nullptr;
    if (mDB) mDB->endTransaction();
    if (!hasWebAlbum) return Album::publishSelection(photos, service, title, embedded, forceLogin);
    const bool inGroup = isInGroup(kPublishedGroup);
    auto localized = [](const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); };
    Ref<NSString> name = publishedName();
    Ref<NSString> heading = NSString::stringWithFormat(
        localized(inGroup ? "RemovePublishedAlbum" : "AlbumIsAlreadyPublishedTitle"), name ? name : ""_ns);
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(
        heading, localized("AlbumIsAlreadyPublishedRemove"), nullptr, localized("AlbumIsAlreadyPublishedContinue"),
        localized(inGroup ? "RemovePublishedAlbumMsg" : "AlbumIsAlreadyPublishedMsg"));
    Ref<PublishedAlbum> self(this);
    alert->beginSheetModalForWindow(AlbumApp().documentWindow(mDB ? mDB->document() : nullptr),
                                    [self](NSInteger code) { self->_republishSheetDidEnd(code); });
    return nullptr;
}

void PublishedAlbum::_republishSheetDidEnd(NSInteger returnCode) {
    if (returnCode == 1) unpublish();
}
