// A published album's bond to its web album: made for the album's service,
// remade at a new location, and the album's sync bookkeeping in its row.
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumWriteTransaction.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"

namespace {

constexpr NSStringConstant kSubscribeURLKey{"TBPhotoAlbumSubscribeURL"};
// Albums a photo is kept in by the user (events, the library and the trash only list it).
constexpr uint64_t kHoldingGroups = kUserCreatedGroup | kBookGroup | kSlideshowGroup | kPublishedGroup |
                                    kSubscriptionGroup | kPrinterGroup | kShelfGroup | kDPAPGroup;

AlbumMgr *libraryAlbumMgr(ImageDB *db) {
    DBDocument *doc = db ? db->document() : nullptr;
    return doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
}

Ref<NSString> stringProperty(AlbumWebAlbum &web, const char *key) {
    return kr_cast<NSString>(web.property(NSString::stringWithUTF8String(key)));
}

}  // namespace

bool PublishedAlbum::syncNeeded() const { return mSqPublishedAlbum && mSqPublishedAlbum->autoPublish; }
void PublishedAlbum::setSyncNeeded(bool needed) {
    if (mSqPublishedAlbum) SqPublishedAlbumSetAutoPublish(mSqPublishedAlbum, needed);
}
int32_t PublishedAlbum::expectedSyncCount() const {
    return mSqPublishedAlbum ? int32_t(mSqPublishedAlbum->expectedSyncCount) : 0;
}
void PublishedAlbum::setExpectedSyncCount(int32_t count) {
    if (mSqPublishedAlbum) SqPublishedAlbumSetExpectedSyncCount(mSqPublishedAlbum, count);
}

void PublishedAlbum::setDB(ImageDB *db) {
    const bool attaching = !mDB && db;
    Album::setDB(db);
    if (mDB && mPublishedAlbum) {
        mPublishedAlbum->setPhotoShare(mDB->tbPhotoShare());
        if (mPublishedAlbumType == 0 && mPublishedAlbum->photoCount() != photoKeys().size())
            mPublishedAlbum->resetPhotoDB();
    }
    if (!attaching || mDB != db || !mImportObservers.empty()) return;
    auto center = NSNotificationCenter::defaultCenter();
    mImportObservers.push_back(
        center->addObserverForName("ICImportStarted"_ns, nullptr, [this](NSNotification *) { _importStarted(); }));
    for (const char *ended : {"ICImportDone", "ICImportCanceled"})
        mImportObservers.push_back(center->addObserverForName(NSString::stringWithUTF8String(ended), nullptr,
                                                              [this](NSNotification *) { _importEnded(); }));
}

void PublishedAlbum::_importStarted() { mIsImporting = true; }

void PublishedAlbum::_importEnded() {
    mIsImporting = false;
    _processPubSubQueue();
}

void PublishedAlbum::stopObservingUpdateRequests() {
    if (mUpdateRequestObserver) NSNotificationCenter::defaultCenter()->removeObserver(mUpdateRequestObserver.get());
    mUpdateRequestObserver = nullptr;
}

void PublishedAlbum::endSyncState() {
    invalidateSyncTimer();
    mPubSubOperationQueue.clear();
    stopObservingUpdateRequests();
    for (const id &observer : mImportObservers) NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    mImportObservers.clear();
}

void PublishedAlbum::observeUpdateRequests() {
    if (!mUpdateRequestObserver)
        mUpdateRequestObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            "SubscriptionUpdateRequested"_ns, nullptr, [this](NSNotification *) { _updateRequested(); });
}

void PublishedAlbum::createPublishedAlbumAtLocation(const Ref<NSString> &given) {
    observeUpdateRequests();
    mPublishedAlbum = AlbumPublishing().makeWebAlbum(publishServiceKey(), *this);
    if (!mPublishedAlbum) return;
    if (mDB) mPublishedAlbum->setPhotoShare(mDB->tbPhotoShare());
    Ref<NSString> location = given;
    if (!location) location = stringProperty(*mPublishedAlbum, "KRHPublishServerSetUIDKey");
    if (!location)
        if (Ref<NSString> url = stringProperty(*mPublishedAlbum, "TBPhotoAlbumSubscribeURL"))
            location = url->lastPathComponent();
    AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey());
    Ref<NSDictionary> found = plugin ? plugin->propertiesForLocation(location, serviceUsername()) : nullptr;
    if (!found) return;
    Ref<NSMutableDictionary> properties = found->mutableCopy();
    if (id url = properties->objectForKey(kSubscribeURLKey)) properties->setObject(url, "TBPhotoAlbumRemoteURL"_ns);
    mPublishedAlbum->updatePropertiesForPhotoDB(properties);
}

void PublishedAlbum::republishAtLocation(const Ref<NSString> &location, const Ref<NSString> &name) {
    if (!mSqPublishedAlbum) return;
    SqPublishedAlbumSetPersistentAlbumData(mSqPublishedAlbum, NSDictionary::dictionary());
    SqPublishedAlbumSetPublishedName(mSqPublishedAlbum, name);
    if (!location || !name) return;
    mPublishedAlbum = nullptr;
    createPublishedAlbumAtLocation(location);
    Ref<NSString> url = mPublishedAlbum ? stringProperty(*mPublishedAlbum, "TBPhotoAlbumSubscribeURL") : nullptr;
    if (!url) return;
    SqPublishedAlbumSetPublishedURL(mSqPublishedAlbum, url);
    SqPublishedAlbumSetIsLive(mSqPublishedAlbum, true);
}

void PublishedAlbum::_deletePublishedPhoto(const Ref<NSString> &uid) {
    PublishWriteTransaction write(mDB);
    KRPhotoInfo *photo = mDB && uid ? mDB->photoForUID(uid) : nullptr;
    if (photo) removeWithArray({photo->key()});
}

void PublishedAlbum::_deleteSubscribedPhoto(const Ref<NSString> &uid) {
    bool trashed = false;
    {
        PublishWriteTransaction write(mDB);
        KRPhotoInfo *photo = mDB && uid ? mDB->photoForUID(uid) : nullptr;
        if (!photo) return;
        const Key key = photo->key();
        photo->setShowInLibrary(true, true);
        photo->setReadOnly(false);
        if (!anotherAlbumHolds(key)) {
            AlbumMgr *mgr = libraryAlbumMgr(mDB);
            Album *trash = mgr ? mgr->trashAlbum() : nullptr;
            trashed = trash && trash->addPhoto(key, true);
        }
        removeWithArray({key});
    }
    if (trashed) NSNotificationCenter::defaultCenter()->postNotificationName("ACMovedImagesToTrash"_ns, id(this));
}

bool PublishedAlbum::photoWithUIDIsPending(const Ref<NSString> &uid) const {
    return uid && mPublishedAlbum && mPublishedAlbum->photoWithUIDIsPending(uid);
}

bool PublishedAlbum::photoIsPending(KRPhotoInfo *photo) const {
    return photo && photoWithUIDIsPending(photo->uid());
}

AlbumPublishPlugin *PublishedAlbum::publishPluginForServiceKey(const Ref<NSString> &key) const {
    if (AlbumPublishPlugin *plugin = mPublishedAlbum ? mPublishedAlbum->servicePlugin() : nullptr) return plugin;
    return Album::publishPluginForServiceKey(key);
}

// ---- Settings and the members the web album also holds

namespace {

Ref<NSDictionary> serviceSettings(const Ref<NSDictionary> &settings, const Ref<NSString> &key) {
    return settings && key ? kr_cast<NSDictionary>(settings->objectForKey(key)) : nullptr;
}

}  // namespace

void PublishedAlbum::setPublishSettings(const Ref<NSDictionary> &settings) {
    constexpr uint64_t kInfo = 0x1000000, kProtection = 0x2000000, kPhotoSize = 0x800000;
    uint64_t fields = kInfo | kProtection;
    {
        AlbumWriteTransaction write(mDB);
        Ref<NSString> key = publishServiceKey();
        AlbumPublishPlugin *plugin = publishPluginForServiceKey(key);
        Ref<NSDictionary> before = serviceSettings(publishedSettings(), key), after = serviceSettings(settings, key);
        if (plugin && before && after)
            fields = (plugin->infoSettingsDiffer(after, before) ? kInfo : 0) |
                     (plugin->protectionSettingsDiffer(after, before) ? kProtection : 0) |
                     (plugin->photoSizeSettingsDiffer(after, before) ? kPhotoSize : 0);
        storePublishSettings(settings);
        if (fields) notifyChangedFields(fields);
    }
    if (fields) _syncWithNimbo();
}

// The settings copy with the value under the key, stored, and the web album's same-named property.
void PublishedAlbum::keepInSettingsAndWebAlbum(const char *key, const Ref<NSString> &value) {
    if (!mSqPublishedAlbum) return;
    Ref<NSString> name = NSString::stringWithUTF8String(key);
    Ref<NSDictionary> now = publishedSettings();
    Ref<NSMutableDictionary> settings = now ? Ref<NSMutableDictionary>(now->mutableCopy()) : NSMutableDictionary::dictionary();
    if (value) settings->setObject(value, name);
    else settings->removeObjectForKey(name);
    storePublishSettings(settings);
    if (mPublishedAlbum && value) mPublishedAlbum->updatePropertiesForPhotoDB(NSDictionary::dictionaryWithObjectsAndKeys(value, name));
}

void PublishedAlbum::setName(const Ref<NSString> &name) {
    Album::setName(name);
    keepInSettingsAndWebAlbum("TBPhotoAlbumName", this->name());
}

void PublishedAlbum::setComments(const Ref<NSString> &comments) {
    Album::setComments(comments);
    keepInSettingsAndWebAlbum("TBPhotoAlbumComments", this->comments());
}

// ---- Leaving the tree

std::vector<KRPhotoInfo *> PublishedAlbum::downloadedPhotos() const {
    std::vector<KRPhotoInfo *> found;
    if (!mDB) return found;
    for (Key k : photoKeys())
        if (KRPhotoInfo *photo = mDB->photoForKey(k); photo && !photo->showInLibrary()) found.push_back(photo);
    return found;
}

bool PublishedAlbum::anotherAlbumHolds(Key photo) const {
    AlbumMgr *mgr = libraryAlbumMgr(mDB);
    if (!mgr) return false;
    for (Album *album : mgr->allAlbums())
        if (album != this && album->isInGroup(kHoldingGroups) && !album->computesPhotos() && album->hasPhoto(photo))
            return true;
    return false;
}

void PublishedAlbum::moveTrash(const std::vector<Key> &toTrash, const std::vector<Key> &fromTrash) {
    AlbumMgr *mgr = libraryAlbumMgr(mDB);
    Album *trash = mgr ? mgr->trashAlbum() : nullptr;
    if (!trash) return;
    auto center = NSNotificationCenter::defaultCenter();
    if (!toTrash.empty()) {
        {
            AlbumWriteTransaction write(mDB);
            trash->addWithArray(toTrash);
        }
        center->postNotificationName("ACMovedImagesToTrash"_ns, id(this));
    }
    if (!fromTrash.empty()) {
        {
            AlbumWriteTransaction write(mDB);
            trash->removeWithArray(fromTrash);
        }
        center->postNotificationName("ACMovedImagesFromTrash"_ns, id(this));
    }
}

void PublishedAlbum::willBeRemoved() {
    std::vector<Key> toTrash, fromTrash;
    mShownOnRemoval.clear();
    {
        AlbumWriteTransaction write(mDB);
        for (KRPhotoInfo *photo : downloadedPhotos()) {
            photo->setReadOnly(false);
            photo->setShowInLibrary(true, true);
            mShownOnRemoval.push_back(photo->key());
            if (!mTrashPhotosOnRemove) continue;
            if (!anotherAlbumHolds(photo->key())) toTrash.push_back(photo->key());
            else if (!photo->isVisible()) fromTrash.push_back(photo->key());
        }
    }
    moveTrash(toTrash, fromTrash);
    if (mPublishedAlbumType == 0) unpublish();
    Album::willBeRemoved();
}

void PublishedAlbum::willUndoRemove() {
    std::vector<Key> fromTrash;
    if (mDB) {
        AlbumWriteTransaction write(mDB);
        for (Key k : mShownOnRemoval) {
            KRPhotoInfo *photo = mDB->photoForKey(k);
            if (!photo) continue;
            photo->setShowInLibrary(false, true);
            photo->setReadOnly(true);
            if (mTrashPhotosOnRemove && !photo->isVisible()) fromTrash.push_back(k);
        }
    }
    mShownOnRemoval.clear();
    moveTrash({}, fromTrash);
    Album::willUndoRemove();
}

// ---- Loading

// The web album's own address replaces the stored one; it learns the account
// name the row had. A web album that knows no address (no plug-in answered
// one for its location, and its stored state holds none, as with every album
// an upgrade brought in) leaves the stored address as it is: it would erase
// the only address the library has. Without a service the stored address
// stays too.
void PublishedAlbum::loadWebAlbum(const Ref<NSString> &username) {
    createPublishedAlbumAtLocation(nullptr);
    if (!mPublishedAlbum) return;
    if (Ref<NSString> url = stringProperty(*mPublishedAlbum, "TBPhotoAlbumSubscribeURL"))
        SqPublishedAlbumSetPublishedURL(mSqPublishedAlbum, url);
    if (!mPublishedAlbum->property("KRHPublishServerUsernameKey"_ns) && username)
        mPublishedAlbum->updatePropertiesForPhotoDB(
            NSDictionary::dictionaryWithObjectsAndKeys(username, "KRHPublishServerUsernameKey"_ns));
}
