// PublishWebAlbum: the web album of a published album, the album's web album facade
// (the published one, or the subscribed one for a subscription), served from
// the album itself. The facade keeps its photo database in the album's row,
// reads the album's photos in its order and signs in with the album's
// account; its statuses reach the album on the main thread. Requests made on
// the album's operation threads are run on the main thread, where the
// facade's messages arrive.
#pragma once

#include "Album/AlbumPublishing.h"
#include "Publish/Albums/PublishRegistryPlugin.h"
#include "Publish/Albums/PublishUploadImages.h"
#include "Publish/TBPublishedPhotoAlbum.h"

#include <functional>
#include <memory>

class KRPhotoInfo;
class PublishedAlbum;

// What the facade asks of the published album: its stored dictionary, its
// account, its photos in order, and where its statuses go. The facade keeps
// it, so a sync still running when the album lets go of its web album can
// still call it; from then on it answers nil and changes nothing. The album
// is reached on the main thread only, where it is let go.
class PublishWebAlbumContents : public TBAlbumContentsDelegate,
                                public TBAlbumUpdateDelegate,
                                public std::enable_shared_from_this<PublishWebAlbumContents> {
public:
    explicit PublishWebAlbumContents(PublishedAlbum &album) : mAlbum(&album) {}
    // Main thread: the album let go of its web album.
    void detach() { mAlbum = nullptr; }
    Ref<NSDictionary> persistentDictionaryForAlbum(TBPhotoAlbum *album) override;
    void setPersistentDictionary(const Ref<NSDictionary> &dictionary, TBPhotoAlbum *album) override;
    Ref<NSString> loginForAlbum(TBPhotoAlbum *album) override;
    Ref<NSString> passwordForAlbum(TBPhotoAlbum *album) override;
    Ref<NSArray> orderedPhotoUIDs() override;
    Ref<NSArray> orderedVisiblePhotoUIDs() override;
    // On the main thread, in a write transaction: the photo's publication
    // dictionary for the album's service and key (a published album's sends
    // no original's path unless the photo is a movie); nil for an unknown photo.
    Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &uid) override;
    Ref<NSDictionary> allPropertiesForPhoto(KRPhotoInfo *photo);
    // On the main thread: a published album drops the photo; a subscription
    // only while "SubKeepOnlyCurrent" holds (YES when unset).
    void deleteOldPhotoWithUID(const Ref<NSString> &uid) override;
    // On the main thread: the album makes the downloaded item's photo, takes
    // the service's values for a photo or for itself, and fills what a sync
    // sends first.
    Ref<NSString> createNewPhotoWithInitialProperties(const Ref<NSDictionary> &properties) override;
    void updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &properties, const Ref<NSString> &uid) override;
    void updateProperties(const Ref<NSDictionary> &properties) override;
    void prepareToSyncWithProperties(const Ref<NSDictionary> &properties) override;
    // Downloads are written below the library's folder only.
    Ref<NSString> libraryFolder() override;
    NSSize sizeOfPhotoWithUID(const Ref<NSString> &uid) override;
    // The photos looked up on the main thread, the images made on the calling
    // thread: the photo's JPEG copy for an upload (whatever the format
    // asked), and the sprite sheet of the known photos.
    Ref<TBPhotoRefImpl> refForPhotoWithUID(const Ref<NSString> &uid, uint32_t format, int quality,
                                           NSUInteger maxDimensions) override;
    id prepareSpriteForUIDs(const Ref<NSArray> &uids, float qualityValue, NSUInteger maxDimensions) override;
    // On the main thread (handed there from a requesting thread).
    void statusUpdated(int32_t status, TBPhotoAlbum *album, const Ref<NSDictionary> &properties) override;

private:
    // Runs the work with the album on the main thread (waiting for it), not
    // at all once the album let go of its web album.
    void withAlbum(const std::function<void(PublishedAlbum &)> &work);
    Ref<NSArray> uidsOf(PublishedAlbum &album, const std::vector<uint32_t> &keys) const;
    // The library's photos of the UIDs (unknown ones left out), looked up in a transaction.
    std::vector<KRPhotoInfo *> photosForUIDs(const Ref<NSArray> &uids);

    PublishedAlbum *mAlbum;  // owns the web album holding this until it lets go; main thread
    PublishUploadImages mUploads;
};

class PublishWebAlbum : public AlbumWebAlbum {
public:
    PublishWebAlbum(const Ref<NSString> &serviceKey, PublishedAlbum &album);
    ~PublishWebAlbum() override;
    PublishWebAlbum(const PublishWebAlbum &) = delete;
    PublishWebAlbum &operator=(const PublishWebAlbum &) = delete;

    TBPhotoAlbum *facade() const { return mFacade.get(); }

    void publishNow() override;
    void updateNow() override;
    void unpublishNow() override;
    bool isUpdating() const override;
    void markPhotoWithUIDasModified(const Ref<NSString> &uid, bool propertiesOnly) override;
    void markPhotoWithUIDchangedToState(const Ref<NSString> &uid, int32_t state) override;
    void markAlbumAsModified() override;
    void newPhotoWithUID(const Ref<NSString> &uid) override;
    void deletePhotoWithUID(const Ref<NSString> &uid) override;
    void prioritizeUpdate() override;
    Ref<NSDictionary> propertiesForPhotoWithUID(const Ref<NSString> &uid) override;
    bool photoWithUIDIsPending(const Ref<NSString> &uid) override;
    id property(const Ref<NSString> &key) override;
    void updatePropertiesForPhotoDB(const Ref<NSDictionary> &properties) override;
    NSUInteger photoCount() override;
    void resetPhotoDB() override;
    // The facade's own plug-in instance (the one its syncs sign in with);
    // without one, the program's plug-in of the service.
    AlbumPublishPlugin *servicePlugin() override;
    void setPhotoShare(TBPhotoShare *share) override;
    Ref<NSArray> orderedPhotoUIDs() override;
    void cancelUpdate() override;
    void updateNowIfNeeded() override;
    void updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) override;
    void setSubscribeToPreviewsOnly(bool previewOnly) override;
    bool isPublishedByThisLibrary() const override { return published() != nullptr; }

private:
    TBSubscribedPhotoAlbum *subscribed() const { return kr_cast<TBSubscribedPhotoAlbum>(mFacade.get()); }
    TBPublishedPhotoAlbum *published() const { return kr_cast<TBPublishedPhotoAlbum>(mFacade.get()); }

    std::shared_ptr<PublishWebAlbumContents> mContents;  // kept by the facade too
    Ref<TBPhotoAlbum> mFacade;
    std::unique_ptr<PublishRegistryPlugin> mPlugin;  // over the facade's instance
};
