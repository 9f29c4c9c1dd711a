// What a published album does with its web album's reports of a sync: the
// bracket of one publish operation, the progress in the source list, the
// photo being transferred, the album's address and its "live" state, the
// service's orders taken over at the end, and the quit and cancel handling
// while syncs run.
#include "Album/AlbumAppHost.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"

#include <algorithm>

namespace {

constexpr uint64_t kPublishStateChanged = 0x1000000, kPhotoOrderAfterSync = 32;
constexpr uint64_t kCurrentUpdateChange = 0x2000000000ull;
constexpr uint64_t kPublishingGroups = kPublishedGroup | kSubscriptionGroup;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

template <class T> Ref<T> valueOf(const Ref<NSDictionary> &properties, const char *key) {
    return properties ? kr_cast<T>(properties->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

bool sameText(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }

// The albums with a sync running (main thread only). Never destroyed: an
// album still listed at exit is not released after its library has gone.
std::vector<Ref<PublishedAlbum>> &syncingAlbums() {
    static auto *albums = new std::vector<Ref<PublishedAlbum>>;
    return *albums;
}

}  // namespace

// The terminate queue's member while any album syncs.
class PublishedAlbumQuitGuard : public NSObject {
    KR_DECLARE_CLASS(PublishedAlbumQuitGuard, NSObject)
public:
    static PublishedAlbumQuitGuard *shared() {
        static Ref<PublishedAlbumQuitGuard> guard = makeRef<PublishedAlbumQuitGuard>();
        return guard.get();
    }
    Ref<NSNumber> _canTerminate() { return PublishedAlbum::_canTerminate(); }
};

KR_DEFINE_CLASS(PublishedAlbumQuitGuard, NSObject)
KR_METHODS(PublishedAlbumQuitGuard) { cls.addMethod("_canTerminate", &PublishedAlbumQuitGuard::_canTerminate); }

// ---- The reports ---------------------------------------------------------------------------------------------

void PublishedAlbum::statusUpdated(int32_t code, const Ref<NSDictionary> &properties) {
    switch (code) {
    case 0:
        _statusStarted();
        break;
    case 1:
        if (Key first = visibleCount() > 0 ? visiblePhotoKeys().front() : 0; first && mDB)
            if (KRPhotoInfo *photo = mDB->photoForKey(first)) _notifyUIDChanged(photo->uid());
        break;
    case 2:
        _statusProgress(properties);
        break;
    case 3:
        _endPublishOperation();
        sendProgress(false, 0);
        _removeSelectorFromTerminateQueue(this);
        break;
    case 4:
        _statusEnded(properties);
        break;
    default:
        break;
    }
}

void PublishedAlbum::_statusStarted() {
    _registerSelectorInTerminateQueue(this);
    _beginPublishOperation();
    if (mDB) mDB->beginTransaction();
    const bool cancelable = !mUnpublishRequested;
    if (mDB) mDB->endTransaction();
    sendProgress(NSDictionary::dictionaryWithObjectsAndKeys(
        NSNumber::numberWithBool(true), Ref<NSString>(kAlbumProgressWantedKey), NSNumber::numberWithDouble(-1.0),
        Ref<NSString>(kAlbumProgressValueKey), NSNumber::numberWithBool(cancelable),
        Ref<NSString>(kAlbumProgressCancelableKey)));
}

void PublishedAlbum::_statusProgress(const Ref<NSDictionary> &properties) {
    if (mDB) mDB->beginTransaction();
    const bool wasRequested = mPublishRequested;
    Ref<NSString> url = mSqPublishedAlbum ? mSqPublishedAlbum->publishedURL : nullptr;
    Ref<NSString> subscribeURL =
        mPublishedAlbum ? kr_cast<NSString>(mPublishedAlbum->property("TBPhotoAlbumSubscribeURL"_ns)) : nullptr;
    const bool live = mSqPublishedAlbum && mSqPublishedAlbum->isLive;
    if (mDB) mDB->endTransaction();
    if ((wasRequested && !url && subscribeURL) || (url && subscribeURL && !sameText(url, subscribeURL)))
        _publishStarted(subscribeURL);
    auto isLive = valueOf<NSNumber>(properties, "TBPhotoAlbumUpdateStatusIsLive");
    if (!live && isLive && isLive->boolValue()) _publishIsLive();
    if (auto progress = valueOf<NSNumber>(properties, "TBPhotoAlbumUpdateStatusProgress"))
        sendProgress(NSDictionary::dictionaryWithObjectsAndKeys(progress, Ref<NSString>(kAlbumProgressValueKey)));
    auto photo = valueOf<NSDictionary>(properties, "TBPhotoAlbumUpdateStatusCurrentUpdatedPhotoStatus");
    if (!photo) return;
    auto uid = valueOf<NSString>(photo, "TBPhotoUpdateStatusCurrentUID");
    if (mCurrentUpdatingUID) {
        if (!uid || sameText(uid, mCurrentUpdatingUID)) return;
        _notifyUIDChanged(mCurrentUpdatingUID);
    }
    mCurrentUpdatingUID = uid;
}

void PublishedAlbum::_statusEnded(const Ref<NSDictionary> &properties) {
    if (mCurrentUpdatingUID) {
        Ref<NSString> last = std::move(mCurrentUpdatingUID);
        _notifyUIDChanged(last);
    } else if (Key first = visibleCount() > 0 ? visiblePhotoKeys().front() : 0; first && mDB) {
        if (KRPhotoInfo *photo = mDB->photoForKey(first)) _notifyUIDChanged(photo->uid());
    }
    auto error = valueOf<NSError>(properties, "TBPhotoAlbumUpdateStatusError");
    auto type = valueOf<NSString>(properties, "TBPhotoAlbumUpdateStatusOperationType");
    const bool publish = sameText(type, "TBPhotoAlbumUpdateStatusPublishOperation"_ns);
    const bool unpublish = sameText(type, "TBPhotoAlbumUpdateStatusUnpublishOperation"_ns);
    Ref<PublishedAlbum> keep(this);  // the outcome may take the album out of the tree
    {
        AlbumWriteTransaction write(mDB);
        _endPublishOperation();
        setSyncNeeded(false);
    }
    if (publish && mPublishRequested) _doPublish(error);
    else if (unpublish && mUnpublishRequested) _doUnpublish(error);
    else if (error && mPublishedAlbumType == 1) _showSubscriptionError(error);
    else if (error) registerPublishError(error, localized("AlbumPubSubOperationErrorTitle"));
    else {
        AlbumWriteTransaction write(mDB);
        setPublishError(nullptr);
    }
    sendProgress(false, 0);
    _removeSelectorFromTerminateQueue(this);
    _updateComplete(properties);
    _processPubSubQueue(0.5);
}

void PublishedAlbum::sendProgress(const Ref<NSDictionary> &values) {
    Ref<DVMessage> message = DVMessage::messageWithTarget(id(this), kAlbumProgressUpdateTask);
    Ref<NSArray> keys = values->allKeys();
    for (const id &key : *keys) message->setValue(values->objectForKey(key), kr_cast<NSString>(key));
    DVThread::generalThread()->perform([message] { DVThread::sendLocalMessage(message, DVThread::mainThread()); });
}

// ---- One publish operation -------------------------------------------------------------------------------------

void PublishedAlbum::_beginPublishOperation() {
    if (!mReservedPaths) AlbumPublishing().suspendFaceDetection(mDB);  // once per operation
    mReservedPaths = std::make_unique<std::set<std::string>>();
    mSyncedPhotos = std::make_unique<KRPhotoList>();
}

// The photos whose full image arrived get their faces detected; detection
// resumes (only when this operation held it: a refusal comes without a start).
void PublishedAlbum::_endPublishOperation() {
    const bool begun = mReservedPaths != nullptr;
    mReservedPaths.reset();
    setExpectedSyncCount(-1);
    if (mSyncedPhotos && mSyncedPhotos->count() > 0) {
        std::vector<uint32_t> keys;
        for (int32_t i = 0; i < mSyncedPhotos->count(); ++i)
            if (KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(mSyncedPhotos.get(), i)) keys.push_back(photo->key());
        AlbumPublishing().detectFacesInPhotos(mDB, keys, "FR_PUBSUB_CONTEXT"_ns);
    }
    mSyncedPhotos.reset();
    if (begun) AlbumPublishing().resumeFaceDetection(mDB);
}

bool PublishedAlbum::reservePath(const std::string &path) {
    return mReservedPaths && !path.empty() && mReservedPaths->insert(path).second;
}

void PublishedAlbum::addSyncedPhoto(KRPhotoInfo *photo) {
    if (mSyncedPhotos && photo) KRPhotoListAddPhoto(mSyncedPhotos.get(), photo);
}

void PublishedAlbum::_publishStarted(const Ref<NSString> &url) {
    if (!mSqPublishedAlbum) return;
    PublishWriteTransaction write(mDB);
    SqPublishedAlbumSetPublishedURL(mSqPublishedAlbum, url);
    notifyChangedFields(kPublishStateChanged);
}

void PublishedAlbum::_publishIsLive() {
    if (!mSqPublishedAlbum) return;
    PublishWriteTransaction write(mDB);
    SqPublishedAlbumSetIsLive(mSqPublishedAlbum, true);
    notifyChangedFields(kPublishStateChanged);
}

void PublishedAlbum::_notifyUIDChanged(const Ref<NSString> &uid) {
    KRPhotoInfo *photo = mDB && uid ? mDB->photoForUID(uid) : nullptr;
    if (!photo) return;
    AlbumWriteTransaction write(mDB);
    photo->addPendingChanges(kCurrentUpdateChange);
    photo->sendPendingChanges();
}

// ---- The end of a sync ------------------------------------------------------------------------------------

// The web album's photos in its order, then the album's others as they stand.
void PublishedAlbum::takeServicePhotoOrder() {
    const std::vector<Key> now = photoKeys();
    Ref<NSArray> order = mPublishedAlbum ? mPublishedAlbum->orderedPhotoUIDs() : nullptr;
    if (now.empty() || !order) return;
    std::vector<Key> ordered;
    for (const id &o : *order) {
        KRPhotoInfo *photo = mDB->photoForUID(kr_cast<NSString>(o));
        if (photo && hasPhoto(photo->key()) &&
            std::find(ordered.begin(), ordered.end(), photo->key()) == ordered.end())
            ordered.push_back(photo->key());
    }
    for (Key k : now)
        if (std::find(ordered.begin(), ordered.end(), k) == ordered.end()) ordered.push_back(k);
    if (ordered == now) return;
    _installPhotos(ordered);
    notifyChangedFields(kPhotoOrderAfterSync);
}

void PublishedAlbum::_updateComplete(const Ref<NSDictionary> &properties) {
    {
        PublishWriteTransaction write(mDB);
        if (mDB && !valueOf<NSError>(properties, "TBPhotoAlbumUpdateStatusError")) {
            takeServicePhotoOrder();
            if (mPublishedAlbum)
                _updateAlbumsOrder(kr_cast<NSString>(mPublishedAlbum->property("TBPhotoShareAlbumOrder"_ns)));
        }
        mPublishIsUpdating = false;
    }
    doneWithChanges(true);
}

// ---- Quitting while syncs run -------------------------------------------------------------------------

void PublishedAlbum::_registerSelectorInTerminateQueue(PublishedAlbum *album) {
    auto &albums = syncingAlbums();
    if (!album || std::find(albums.begin(), albums.end(), Ref<PublishedAlbum>(album)) != albums.end()) return;
    if (albums.empty()) AlbumApp().addToTerminateQueue(id(PublishedAlbumQuitGuard::shared()), SEL("_canTerminate"));
    albums.emplace_back(album);
}

void PublishedAlbum::_removeSelectorFromTerminateQueue(PublishedAlbum *album) {
    auto &albums = syncingAlbums();
    auto at = std::find(albums.begin(), albums.end(), Ref<PublishedAlbum>(album));
    if (at == albums.end()) return;
    Ref<PublishedAlbum> leaving = *at;  // the album may be going with the set's reference
    albums.erase(at);
    if (albums.empty()) AlbumApp().removeFromTerminateQueue(id(PublishedAlbumQuitGuard::shared()));
}

size_t PublishedAlbum::syncingAlbumCount() { return syncingAlbums().size(); }

// The library window of the first album that syncs.
namespace {
NSWindow *syncingLibraryWindow() {
    for (const Ref<PublishedAlbum> &album : syncingAlbums())
        if (ImageDB *db = album->imageDB())
            if (NSWindow *window = AlbumApp().documentWindow(db->document())) return window;
    return nullptr;
}
}  // namespace

Ref<NSNumber> PublishedAlbum::_canTerminate() {
    setQuitSheetShowing(true);
    NSWindow *window = syncingLibraryWindow();
    if (!window) {
        _terminateSheetDidEnd(1);  // nobody to ask: the syncs are cancelled and the quit goes on once they end
        return NSNumber::numberWithInt(2);
    }
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(localized("PublishQuitRequested"), localized("PublishQuitContinue"),
                                                       localized("PublishQuitCancel"), nullptr,
                                                       localized("PublishQuitMessage"));
    alert->beginSheetModalForWindow(window, [](NSInteger code) { _terminateSheetDidEnd(code); });
    return NSNumber::numberWithInt(2);
}

// Continue: every published and subscribed album of the syncing albums' libraries is cancelled.
void PublishedAlbum::_terminateSheetDidEnd(NSInteger returnCode) {
    if (returnCode == 1) {
        std::vector<Ref<Album>> albums;
        std::vector<AlbumMgr *> managers;
        for (const Ref<PublishedAlbum> &syncing : syncingAlbums()) {
            DBDocument *document = syncing->imageDB() ? syncing->imageDB()->document() : nullptr;
            auto *manager = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
            if (manager && std::find(managers.begin(), managers.end(), manager) == managers.end()) managers.push_back(manager);
        }
        for (AlbumMgr *manager : managers)
            for (Album *album : manager->allAlbumsInGroup(kPublishingGroups))
                if (!album->parent() || !album->parent()->isInGroup(kPublishingGroups)) albums.emplace_back(album);
        for (const Ref<PublishedAlbum> &syncing : syncingAlbums())  // a syncing album outside the tree too
            if (std::find(albums.begin(), albums.end(), Ref<Album>(syncing.get())) == albums.end())
                albums.emplace_back(syncing.get());
        _sendCancelToAlbumList(albums);
        return;
    }
    AlbumApp().replyToApplicationShouldTerminate(false, id(PublishedAlbumQuitGuard::shared()), SEL("_canTerminate"));
    setQuitSheetShowing(false);
}

void PublishedAlbum::_sendCancelToAlbumList(const std::vector<Ref<Album>> &albums) {
    for (const Ref<Album> &album : albums) {
        if (dynamic_cast<PublishedAlbum *>(album.get())) {
            Ref<DVMessage> cancel = DVMessage::messageWithTarget(id(album.get()), kAlbumProgressCanceledTask);
            DVThread::generalThread()->perform([cancel] { DVThread::sendLocalMessage(cancel, DVThread::mainThread()); });
        }
        _sendCancelToAlbumList(album->children());
    }
}

// ---- Cancelling ----------------------------------------------------------------------------------------

void PublishedAlbum::albumProgressCanceled(const Ref<DVMessage> &) {
    if (quitSheetShowing()) {
        _doCancelProgress();
        return;
    }
    NSWindow *window = AlbumApp().documentWindow(mDB ? mDB->document() : nullptr);
    if (!window) return;
    Ref<NSAlert> alert =
        NSAlert::alertWithMessageText(localized("PublishPauseConfirmationTitle"), localized("OK"), localized("Cancel"),
                                      nullptr, localized("PublishPauseConfirmationMessage"));
    Ref<PublishedAlbum> self(this);
    alert->beginSheetModalForWindow(window, [self](NSInteger code) { self->_cancelProgressSheetDidEnd(code); });
}

void PublishedAlbum::_cancelProgressSheetDidEnd(NSInteger returnCode) {
    if (returnCode == 1) _doCancelProgress();
}

void PublishedAlbum::_doCancelProgress() {
    if (mPublishedAlbum && mPublishedAlbum->isUpdating()) mPublishedAlbum->cancelUpdate();
    else Album::albumProgressCanceled(nullptr);
}
