#include "app/ProgramPublishingWebAlbum.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumWriteTransaction.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "app/ProgramPublishing.h"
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

ProgramWebAlbum::ProgramWebAlbum(const Ref<NSString> &serviceKey, PublishedAlbum &album) : mContents(album) {
    if (album.publishType() == 1) mFacade = makeRef<TBSubscribedPhotoAlbum>(serviceKey);
    else mFacade = makeRef<TBPublishedPhotoAlbum>(serviceKey);
    mFacade->setUpdateDelegate(&mContents);
    mFacade->setAlbumContentsDelegate(&mContents);
}

ProgramWebAlbum::~ProgramWebAlbum() {
    mFacade->setUpdateDelegate(nullptr);
    mFacade->setAlbumContentsDelegate(nullptr);
}

// ---- The album's side

void ProgramWebAlbum::publishNow() {
    onMainThread([this] { mFacade->publishNow(); });
}

void ProgramWebAlbum::updateNow() {
    onMainThread([this] { mFacade->updateNow(); });
}

void ProgramWebAlbum::unpublishNow() {
    onMainThread([this] {
        if (TBPublishedPhotoAlbum *album = published()) album->unpublishNow();
    });
}

bool ProgramWebAlbum::isUpdating() const { return mFacade->isUpdating(); }

void ProgramWebAlbum::markPhotoWithUIDasModified(const Ref<NSString> &uid, bool propertiesOnly) {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->markPhotoWithUIDasModified(uid, propertiesOnly);
    });
}

void ProgramWebAlbum::markPhotoWithUIDchangedToState(const Ref<NSString> &uid, int32_t state) {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->markPhotoWithUID(uid, state);
    });
}

void ProgramWebAlbum::markAlbumAsModified() {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->markAlbumAsModified();
    });
}

void ProgramWebAlbum::newPhotoWithUID(const Ref<NSString> &uid) {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->newPhotoWithUID(uid);
    });
}

void ProgramWebAlbum::deletePhotoWithUID(const Ref<NSString> &uid) {
    onMainThread([&] {
        if (TBPublishedPhotoAlbum *album = published()) album->deletePhotoWithUID(uid);
    });
}

void ProgramWebAlbum::prioritizeUpdate() { mFacade->prioritizeUpdate(); }

Ref<NSDictionary> ProgramWebAlbum::propertiesForPhotoWithUID(const Ref<NSString> &uid) {
    return mFacade->propertiesForPhotoWithUID(uid);
}

bool ProgramWebAlbum::photoWithUIDIsPending(const Ref<NSString> &uid) { return mFacade->photoWithUIDIsPending(uid); }

id ProgramWebAlbum::property(const Ref<NSString> &key) { return mFacade->propertyForKey(key); }

void ProgramWebAlbum::updatePropertiesForPhotoDB(const Ref<NSDictionary> &properties) {
    mFacade->updatePropertiesForPhotoDB(properties);
}

NSUInteger ProgramWebAlbum::photoCount() { return mFacade->photoCount(); }

void ProgramWebAlbum::resetPhotoDB() { mFacade->resetPhotoDB(); }

AlbumPublishPlugin *ProgramWebAlbum::servicePlugin() {
    id own = mFacade->servicePlugin();
    if (!own) return KRProgramPublishing().pluginForServiceKey(mFacade->service());
    if (!mPlugin || mPlugin->givenInstance().get() != own.get()) mPlugin = std::make_unique<PublishRegistryPlugin>(own);
    return mPlugin.get();
}

void ProgramWebAlbum::setPhotoShare(TBPhotoShare *share) { mFacade->setPhotoShare(share); }

Ref<NSArray> ProgramWebAlbum::orderedPhotoUIDs() { return mFacade->orderedPhotoUIDs(); }

void ProgramWebAlbum::cancelUpdate() { mFacade->cancelUpdate(); }

void ProgramWebAlbum::updateNowIfNeeded() {
    onMainThread([this] { mFacade->updateNowIfNeeded(); });
}

void ProgramWebAlbum::updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) {
    onMainThread([&] {
        if (TBSubscribedPhotoAlbum *album = subscribed()) album->updatePhotoWithUID(uid, previewOnly);
    });
}

void ProgramWebAlbum::setSubscribeToPreviewsOnly(bool previewOnly) {
    if (TBSubscribedPhotoAlbum *album = subscribed()) album->setSubscribeToPreviewsOnly(previewOnly);
}

// ---- The facade's contents and status

Ref<NSDictionary> ProgramWebAlbumContents::persistentDictionaryForAlbum(TBPhotoAlbum *) {
    SqPublishedAlbum *row = mAlbum.sqPublishedAlbum();
    return row ? kr_cast<NSDictionary>(row->persistentAlbumData) : nullptr;
}

void ProgramWebAlbumContents::setPersistentDictionary(const Ref<NSDictionary> &dictionary, TBPhotoAlbum *) {
    SqPublishedAlbum *row = mAlbum.sqPublishedAlbum();
    if (!row) return;
    AlbumWriteTransaction write(mAlbum.imageDB());
    SqPublishedAlbumSetPersistentAlbumData(row, dictionary);
}

Ref<NSString> ProgramWebAlbumContents::loginForAlbum(TBPhotoAlbum *) { return mAlbum.loginForAlbum(); }

Ref<NSString> ProgramWebAlbumContents::passwordForAlbum(TBPhotoAlbum *) { return mAlbum.passwordForAlbum(); }

Ref<NSArray> ProgramWebAlbumContents::uidsOf(const std::vector<uint32_t> &keys) const {
    auto uids = NSMutableArray::array();
    ImageDB *db = mAlbum.imageDB();
    if (!db) return uids;
    for (uint32_t key : keys)
        if (KRPhotoInfo *photo = db->photoForKey(key))
            if (Ref<NSString> uid = photo->uid()) uids->addObject(uid);
    return uids;
}

Ref<NSArray> ProgramWebAlbumContents::orderedPhotoUIDs() { return uidsOf(mAlbum.photoKeys()); }

Ref<NSArray> ProgramWebAlbumContents::orderedVisiblePhotoUIDs() { return uidsOf(mAlbum.visiblePhotoKeys()); }

Ref<NSDictionary> ProgramWebAlbumContents::allPropertiesForPhotoWithUID(const Ref<NSString> &uid) {
    Ref<NSDictionary> properties;
    onMainThread([&] {
        ImageDB *db = mAlbum.imageDB();
        if (db && uid) db->beginTransaction();
        KRPhotoInfo *photo = db && uid ? db->photoForUID(uid) : nullptr;
        if (db && uid) db->endTransaction();
        properties = photo ? allPropertiesForPhoto(photo) : nullptr;
    });
    return properties;
}

Ref<NSDictionary> ProgramWebAlbumContents::allPropertiesForPhoto(KRPhotoInfo *photo) {
    ImageDB *db = mAlbum.imageDB();
    if (!photo || !db) return nullptr;
    AlbumWriteTransaction write(db);
    Ref<NSMutableDictionary> properties = photo->publicationDictionary(mAlbum.publishServiceKey(), mAlbum.key());
    if (!properties) return NSDictionary::dictionary();
    if (mAlbum.publishType() == 0 && !photo->isMovie()) properties->removeObjectForKey("TBPhotoOriginalLocalPath"_ns);
    return properties;
}

void ProgramWebAlbumContents::deleteOldPhotoWithUID(const Ref<NSString> &uid) {
    Ref<PublishedAlbum> album(&mAlbum);
    onMainThread([&] {
        if (album->publishType() == 0) {
            album->_deletePublishedPhoto(uid);
            return;
        }
        id keepOnlyCurrent = NSUserDefaults::standardUserDefaults()->objectForKey("SubKeepOnlyCurrent"_ns);
        if (!keepOnlyCurrent || NSUserDefaults::standardUserDefaults()->boolForKey("SubKeepOnlyCurrent"_ns))
            album->_deleteSubscribedPhoto(uid);
    });
}

Ref<NSString> ProgramWebAlbumContents::createNewPhotoWithInitialProperties(const Ref<NSDictionary> &properties) {
    Ref<PublishedAlbum> album(&mAlbum);
    Ref<NSString> uid;
    onMainThread([&] { uid = album->createNewPhotoWithInitialProperties(properties); });
    return uid;
}

void ProgramWebAlbumContents::updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &properties,
                                                              const Ref<NSString> &uid) {
    Ref<PublishedAlbum> album(&mAlbum);
    onMainThread([&] {
        ImageDB *db = album->imageDB();
        if (KRPhotoInfo *photo = db && uid ? db->photoForUID(uid) : nullptr) album->updatePropertiesForPhoto(properties, photo);
    });
}

void ProgramWebAlbumContents::updateProperties(const Ref<NSDictionary> &properties) {
    Ref<PublishedAlbum> album(&mAlbum);
    onMainThread([&] { album->_updatePropertiesMainThread(properties); });
}

void ProgramWebAlbumContents::prepareToSyncWithProperties(const Ref<NSDictionary> &properties) {
    auto fill = kr_cast<NSMutableDictionary>(properties);
    if (!fill) return;
    Ref<PublishedAlbum> album(&mAlbum);
    onMainThread([&] { album->prepareToSyncWithProperties(fill); });
}

Ref<NSString> ProgramWebAlbumContents::libraryFolder() {
    ImageDB *db = mAlbum.imageDB();
    return db ? db->root() : nullptr;
}

NSSize ProgramWebAlbumContents::sizeOfPhotoWithUID(const Ref<NSString> &uid) {
    ImageDB *db = mAlbum.imageDB();
    KRPhotoInfo *photo = db && uid ? db->photoForUID(uid) : nullptr;
    if (!photo) return NSSize{};
    CGSize size = photo->imageSize(kKRImageCurrent, true);
    return NSSize{size.width, size.height};
}

std::vector<KRPhotoInfo *> ProgramWebAlbumContents::photosForUIDs(const Ref<NSArray> &uids) const {
    std::vector<KRPhotoInfo *> photos;
    ImageDB *db = mAlbum.imageDB();
    if (!db || !uids) return photos;
    db->beginTransaction();
    for (const id &uid : *uids)
        if (auto string = kr_cast<NSString>(uid))
            if (KRPhotoInfo *photo = db->photoForUID(string)) photos.push_back(photo);
    db->endTransaction();
    return photos;
}

Ref<TBPhotoRefImpl> ProgramWebAlbumContents::refForPhotoWithUID(const Ref<NSString> &uid, uint32_t, int quality,
                                                                NSUInteger maxDimensions) {
    std::vector<KRPhotoInfo *> photos = photosForUIDs(uid ? NSArray::arrayWithObject(id(uid)) : nullptr);
    return photos.empty() ? nullptr : PublishUploadImages::refForPhoto(photos.front(), uid, quality, maxDimensions);
}

id ProgramWebAlbumContents::prepareSpriteForUIDs(const Ref<NSArray> &uids, float qualityValue,
                                                 NSUInteger maxDimensions) {
    return mUploads.prepareSpriteForPhotos(photosForUIDs(uids), qualityValue, maxDimensions);
}

void ProgramWebAlbumContents::statusUpdated(int32_t status, TBPhotoAlbum *, const Ref<NSDictionary> &properties) {
    Ref<PublishedAlbum> album(&mAlbum);
    if (NSThread::isMainThread()) album->statusUpdated(status, properties);
    else KRPerformOnMainThread([album, status, properties] { album->statusUpdated(status, properties); }, false);
}
