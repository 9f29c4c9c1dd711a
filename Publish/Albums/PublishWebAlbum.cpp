#include "Publish/Albums/PublishWebAlbum.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumWriteTransaction.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Publish/Albums/PublishAlbumServices.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSThread.h"

namespace {

// Runs the work on the main thread (at once when already there) and waits for it.
void onMainThread(const std::function<void()> &work) {
    if (NSThread::isMainThread()) work();
    else KRPerformOnMainThread(work, true);
}

}  // namespace

PublishWebAlbum::PublishWebAlbum(const Ref<NSString> &serviceKey, PublishedAlbum &album)
    : mContents(std::make_shared<PublishWebAlbumContents>(album)) {
    if (album.publishType() == 1) mFacade = makeRef<TBSubscribedPhotoAlbum>(serviceKey);
    else mFacade = makeRef<TBPublishedPhotoAlbum>(serviceKey);
    mFacade->keepDelegates(mContents);
    mFacade->setUpdateDelegate(mContents.get());
    mFacade->setAlbumContentsDelegate(mContents.get());
}

// The sync under way, if any, keeps the facade and its photo database until
// its end; the contents it still calls no longer reach the album.
PublishWebAlbum::~PublishWebAlbum() {
    mContents->detach();
    mFacade->keepUntilOperationEnds();
}

// ---- The album's side

void PublishWebAlbum::publishNow() {
    onMainThread([this] { mFacade->publishNow(); });
}

void PublishWebAlbum::updateNow() {
    onMainThread([this] { mFacade->updateNow(); });
}

void PublishWebAlbum::unpublishNow() {
    onMainThread([this] {
        if (TBPublishedPhotoAlbum *album = published()) album->unpublishNow();
    });
}

bool PublishWebAlbum::isUpdating() const { return mFacade->isUpdating(); }

void PublishWebAlbum::markPhotoWithUIDasModified(const Ref<NSString> &uid, bool propertiesOnly) {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->markPhotoWithUIDasModified(uid, propertiesOnly);
    });
}

void PublishWebAlbum::markPhotoWithUIDchangedToState(const Ref<NSString> &uid, int32_t state) {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->markPhotoWithUID(uid, state);
    });
}

void PublishWebAlbum::markAlbumAsModified() {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->markAlbumAsModified();
    });
}

void PublishWebAlbum::newPhotoWithUID(const Ref<NSString> &uid) {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->newPhotoWithUID(uid);
    });
}

void PublishWebAlbum::deletePhotoWithUID(const Ref<NSString> &uid) {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->deletePhotoWithUID(uid);
    });
}

void PublishWebAlbum::prioritizeUpdate() { mFacade->prioritizeUpdate(); }

Ref<NSDictionary> PublishWebAlbum::propertiesForPhotoWithUID(const Ref<NSString> &uid) {
    return mFacade->propertiesForPhotoWithUID(uid);
}

bool PublishWebAlbum::photoWithUIDIsPending(const Ref<NSString> &uid) { return mFacade->photoWithUIDIsPending(uid); }

id PublishWebAlbum::property(const Ref<NSString> &key) { return mFacade->propertyForKey(key); }

void PublishWebAlbum::updatePropertiesForPhotoDB(const Ref<NSDictionary> &properties) {
    mFacade->updatePropertiesForPhotoDB(properties);
}

NSUInteger PublishWebAlbum::photoCount() { return mFacade->photoCount(); }

void PublishWebAlbum::resetPhotoDB() { mFacade->resetPhotoDB(); }

AlbumPublishPlugin *PublishWebAlbum::servicePlugin() {
    id own = mFacade->servicePlugin();
    if (!own) return PublishAlbumServices::shared().pluginForServiceKey(mFacade->service());
    if (!mPlugin || mPlugin->givenInstance().get() != own.get()) mPlugin = std::make_unique<PublishRegistryPlugin>(own);
    return mPlugin.get();
}

void PublishWebAlbum::setPhotoShare(TBPhotoShare *share) { mFacade->setPhotoShare(share); }

Ref<NSArray> PublishWebAlbum::orderedPhotoUIDs() { return mFacade->orderedPhotoUIDs(); }

void PublishWebAlbum::cancelUpdate() { mFacade->cancelUpdate(); }

void PublishWebAlbum::updateNowIfNeeded() {
    onMainThread([this] { mFacade->updateNowIfNeeded(); });
}

void PublishWebAlbum::updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) {
    onMainThread([&] {
        if (TBSubscribedPhotoAlbum *album = subscribed()) album->updatePhotoWithUID(uid, previewOnly);
    });
}

void PublishWebAlbum::setSubscribeToPreviewsOnly(bool previewOnly) {
    if (TBSubscribedPhotoAlbum *album = subscribed()) album->setSubscribeToPreviewsOnly(previewOnly);
}

// ---- The facade's contents and status

void PublishWebAlbumContents::withAlbum(const std::function<void(PublishedAlbum &)> &work) {
    onMainThread([&] {
        if (!mAlbum) return;
        Ref<PublishedAlbum> album(mAlbum);
        work(*album);
    });
}

Ref<NSDictionary> PublishWebAlbumContents::persistentDictionaryForAlbum(TBPhotoAlbum *) {
    Ref<NSDictionary> stored;
    withAlbum([&](PublishedAlbum &album) {
        if (SqPublishedAlbum *row = album.sqPublishedAlbum()) stored = kr_cast<NSDictionary>(row->persistentAlbumData);
    });
    return stored;
}

void PublishWebAlbumContents::setPersistentDictionary(const Ref<NSDictionary> &dictionary, TBPhotoAlbum *) {
    withAlbum([&](PublishedAlbum &album) {
        SqPublishedAlbum *row = album.sqPublishedAlbum();
        if (!row) return;
        AlbumWriteTransaction write(album.imageDB());
        SqPublishedAlbumSetPersistentAlbumData(row, dictionary);
    });
}

Ref<NSString> PublishWebAlbumContents::loginForAlbum(TBPhotoAlbum *) {
    Ref<NSString> login;
    withAlbum([&](PublishedAlbum &album) { login = album.loginForAlbum(); });
    return login;
}

Ref<NSString> PublishWebAlbumContents::passwordForAlbum(TBPhotoAlbum *) {
    Ref<NSString> password;
    withAlbum([&](PublishedAlbum &album) { password = album.passwordForAlbum(); });
    return password;
}

Ref<NSArray> PublishWebAlbumContents::uidsOf(PublishedAlbum &album, const std::vector<uint32_t> &keys) const {
    auto uids = NSMutableArray::array();
    ImageDB *db = album.imageDB();
    if (!db) return uids;
    for (uint32_t key : keys)
        if (KRPhotoInfo *photo = db->photoForKey(key))
            if (Ref<NSString> uid = photo->uid()) uids->addObject(uid);
    return uids;
}

Ref<NSArray> PublishWebAlbumContents::orderedPhotoUIDs() {
    Ref<NSArray> uids = NSArray::array();
    withAlbum([&](PublishedAlbum &album) { uids = uidsOf(album, album.photoKeys()); });
    return uids;
}

Ref<NSArray> PublishWebAlbumContents::orderedVisiblePhotoUIDs() {
    Ref<NSArray> uids = NSArray::array();
    withAlbum([&](PublishedAlbum &album) { uids = uidsOf(album, album.visiblePhotoKeys()); });
    return uids;
}

Ref<NSDictionary> PublishWebAlbumContents::allPropertiesForPhotoWithUID(const Ref<NSString> &uid) {
    Ref<NSDictionary> properties;
    withAlbum([&](PublishedAlbum &album) {
        ImageDB *db = album.imageDB();
        if (db && uid) db->beginTransaction();
        KRPhotoInfo *photo = db && uid ? db->photoForUID(uid) : nullptr;
        if (db && uid) db->endTransaction();
        properties = photo ? allPropertiesForPhoto(photo) : nullptr;
    });
    return properties;
}

Ref<NSDictionary> PublishWebAlbumContents::allPropertiesForPhoto(KRPhotoInfo *photo) {
    ImageDB *db = mAlbum ? mAlbum->imageDB() : nullptr;
    if (!photo || !db) return nullptr;
    AlbumWriteTransaction write(db);
    Ref<NSMutableDictionary> properties = photo->publicationDictionary(mAlbum->publishServiceKey(), mAlbum->key());
    if (!properties) return NSDictionary::dictionary();
    if (mAlbum->publishType() == 0 && !photo->isMovie()) properties->removeObjectForKey("TBPhotoOriginalLocalPath"_ns);
    return properties;
}

void PublishWebAlbumContents::deleteOldPhotoWithUID(const Ref<NSString> &uid) {
    withAlbum([&](PublishedAlbum &album) {
        if (album.publishType() == 0) {
            album._deletePublishedPhoto(uid);
            return;
        }
        id keepOnlyCurrent = NSUserDefaults::standardUserDefaults()->objectForKey("SubKeepOnlyCurrent"_ns);
        if (!keepOnlyCurrent || NSUserDefaults::standardUserDefaults()->boolForKey("SubKeepOnlyCurrent"_ns))
            album._deleteSubscribedPhoto(uid);
    });
}

Ref<NSString> PublishWebAlbumContents::createNewPhotoWithInitialProperties(const Ref<NSDictionary> &properties) {
    Ref<NSString> uid;
    withAlbum([&](PublishedAlbum &album) { uid = album.createNewPhotoWithInitialProperties(properties); });
    return uid;
}

void PublishWebAlbumContents::updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &properties,
                                                              const Ref<NSString> &uid) {
    withAlbum([&](PublishedAlbum &album) {
        ImageDB *db = album.imageDB();
        if (KRPhotoInfo *photo = db && uid ? db->photoForUID(uid) : nullptr) album.updatePropertiesForPhoto(properties, photo);
    });
}

void PublishWebAlbumContents::updateProperties(const Ref<NSDictionary> &properties) {
    withAlbum([&](PublishedAlbum &album) { album._updatePropertiesMainThread(properties); });
}

void PublishWebAlbumContents::prepareToSyncWithProperties(const Ref<NSDictionary> &properties) {
    auto fill = kr_cast<NSMutableDictionary>(properties);
    if (!fill) return;
    withAlbum([&](PublishedAlbum &album) { album.prepareToSyncWithProperties(fill); });
}

Ref<NSString> PublishWebAlbumContents::libraryFolder() {
    Ref<NSString> folder;
    withAlbum([&](PublishedAlbum &album) {
        if (ImageDB *db = album.imageDB()) folder = db->root();
    });
    return folder;
}

NSSize PublishWebAlbumContents::sizeOfPhotoWithUID(const Ref<NSString> &uid) {
    NSSize size{};
    withAlbum([&](PublishedAlbum &album) {
        ImageDB *db = album.imageDB();
        KRPhotoInfo *photo = db && uid ? db->photoForUID(uid) : nullptr;
        if (!photo) return;
        CGSize current = photo->imageSize(kKRImageCurrent, true);
        size = NSSize{current.width, current.height};
    });
    return size;
}

std::vector<KRPhotoInfo *> PublishWebAlbumContents::photosForUIDs(const Ref<NSArray> &uids) {
    std::vector<KRPhotoInfo *> photos;
    if (!uids) return photos;
    withAlbum([&](PublishedAlbum &album) {
        ImageDB *db = album.imageDB();
        if (!db) return;
        db->beginTransaction();
        for (const id &uid : *uids)
            if (auto string = kr_cast<NSString>(uid))
                if (KRPhotoInfo *photo = db->photoForUID(string)) photos.push_back(photo);
        db->endTransaction();
    });
    return photos;
}

Ref<TBPhotoRefImpl> PublishWebAlbumContents::refForPhotoWithUID(const Ref<NSString> &uid, uint32_t, int quality,
                                                                NSUInteger maxDimensions) {
    std::vector<KRPhotoInfo *> photos = photosForUIDs(uid ? NSArray::arrayWithObject(id(uid)) : nullptr);
    return photos.empty() ? nullptr : PublishUploadImages::refForPhoto(photos.front(), uid, quality, maxDimensions);
}

id PublishWebAlbumContents::prepareSpriteForUIDs(const Ref<NSArray> &uids, float qualityValue,
                                                 NSUInteger maxDimensions) {
    return mUploads.prepareSpriteForPhotos(photosForUIDs(uids), qualityValue, maxDimensions);
}

void PublishWebAlbumContents::statusUpdated(int32_t status, TBPhotoAlbum *, const Ref<NSDictionary> &properties) {
    if (NSThread::isMainThread()) {
        if (Ref<PublishedAlbum> album = Ref<PublishedAlbum>(mAlbum)) album->statusUpdated(status, properties);
        return;
    }
    std::shared_ptr<PublishWebAlbumContents> self = shared_from_this();
    KRPerformOnMainThread([self, status, properties] { self->statusUpdated(status, nullptr, properties); }, false);
}
