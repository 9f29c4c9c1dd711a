// KRHDiffUpdateBackgroundSetDistantProxy: the distant side of a sync. It stands
// for the album on the web service and carries out each per-photo step through
// the publisher plug-in: it orders the task stream the way the service wants
// it, creates, updates and deletes photos there, uploads previews, large
// images and originals in the sizes the album asks for, downloads images for
// the local side and finishes the service's pending work at the overlay.
// Every answer about service photos comes from the snapshot of the service's
// album.
#pragma once

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHDiffUpdateProxy.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSURL.h"

#include <atomic>

// Photo sizes, as bits.
inline constexpr NSUInteger KRHPhotoSizeDownloadPreview = 1;
inline constexpr NSUInteger KRHPhotoSizePreview = 4;
inline constexpr NSUInteger KRHPhotoSizeMedium = 8;
inline constexpr NSUInteger KRHPhotoSizeOptimisedLarge = 16;
inline constexpr NSUInteger KRHPhotoSizeActualLarge = 32;
inline constexpr NSUInteger KRHPhotoSizeLarge = KRHPhotoSizeOptimisedLarge | KRHPhotoSizeActualLarge;
inline constexpr NSUInteger KRHPhotoSizeOriginal = NSUInteger(1) << 30;

// What the distant side asks of the publisher plug-in. Photos handed in are
// the local side's photo objects, except for deletions and downloads, which
// take the service's own photo.
class KRHPublishServiceDistantSide {
public:
    virtual ~KRHPublishServiceDistantSide() = default;
    // What the plug-in's class says of the service.
    virtual bool supportsDistantMetadataUpdates() = 0;
    virtual bool supportsSourceGUID() = 0;
    virtual bool publicationIDsAreCaseInsensitive() = 0;

    virtual Ref<NSError> error() = 0;
    // The address the service's requests go to (errors name it).
    virtual Ref<NSURL> baseURL() = 0;
    virtual bool deleteDistantPhoto(const id &photo, NSUInteger size) = 0;
    virtual void createDistantPhotoFromLocalPhoto(const id &photo) = 0;
    virtual void updateDistantPropertiesFromLocalPhoto(const id &photo) = 0;
    virtual id prepareDistantImageFromLocalPhoto(const id &photo, NSUInteger size) = 0;
    virtual bool updateDistantImageFromLocalPhoto(const id &photo, NSUInteger size, const id &contextInfo) = 0;
    virtual void updateExistingSizes(NSUInteger sizes, const id &photo) = 0;
    virtual bool hasPendingOperations(bool final) = 0;
    virtual void updatePublishPermissions() = 0;
    virtual Ref<NSError> processPendingOperations(bool final) = 0;  // nil: done
    virtual Ref<NSData> getDistantPhoto(const id &photo, NSUInteger size) = 0;
    virtual void abortOperation() = 0;

    // Before and after the tasks.
    virtual bool initSession() = 0;
    virtual Ref<NSString> directoryName() = 0;
    virtual bool readDistantAlbumIntoDB(const Ref<KRHArchivedPhotoDB> &album, const id &localAlbum) = 0;
    virtual void setError(const Ref<NSError> &error) = 0;
    virtual void createDistantAlbumWithUUID(const Ref<NSString> &uuid) = 0;
    virtual void updateDistantAlbumProperties() = 0;
    virtual void updateLocalAlbumProperties() = 0;
    virtual bool supportsUserOrderNatively() = 0;
    virtual bool setUpContributionAddress(NSInteger albumPropertyDirection) = 0;
    virtual void concludeOperation() = 0;
    virtual void cleanupOperation() = 0;

    // Aligning the two photo sets.
    virtual bool supportsDistantPhotoUpdates() = 0;
    virtual void matchLocalPhoto(const id &localPhoto, const id &distantPhoto) = 0;
    virtual Ref<NSString> rootNameForPhoto(const id &photo) = 0;  // nil: the photo has no name
};

// A name from the service or a feed as one plain file name: its last path
// component without NUL characters; the fallback when that is empty, "." or
// "..".
Ref<NSString> KRHPlainPathComponent(const id &name, const Ref<NSString> &fallback);

class KRHDiffUpdateBackgroundSetDistantProxy : public NSObject, public KRHDiffUpdateProxyProtocol {
    KR_DECLARE_CLASS(KRHDiffUpdateBackgroundSetDistantProxy, NSObject)
public:
    void setService(const id &service) override { mService = service; }
    // The copy of the service's album and the album being synced (not owned);
    // each is looked up by publication ID from the moment it is set.
    Ref<KRHArchivedPhotoDB> distantAlbum() const { return mDistantAlbum; }
    void setDistantAlbum(const Ref<KRHArchivedPhotoDB> &album);
    void setLocalAlbum(KRHArchivedPhotoDB *album);
    void setParentOperation(KRHDiffUpdateOperationProtocol *operation) { mParentOperation = operation; }
    // Records the error on the operation and the album; false for no error.
    virtual bool manageError(const Ref<NSError> &error);

    bool prepareForSyncOperation(KRHDiffUpdateOperationProtocol *operation) override;
    bool concludeSyncOperation(KRHDiffUpdateOperationProtocol *operation) override;

    Ref<NSArray> allPublicationUIDs() override;
    Ref<NSArray> allUIDs() override { return allPublicationUIDs(); }
    id objectForUID(const Ref<NSString> &uid) override { return snapshotPhoto(uid); }
    id objectForPublicationUID(const Ref<NSString> &publicationUID) override;
    Ref<NSNumber> contentVersionForObjectPublicationUID(const Ref<NSString> &publicationUID) override;
    Ref<NSNumber> propertiesVersionForObjectPublicationUID(const Ref<NSString> &publicationUID) override;
    Ref<NSString> sourceUIDForObjectPublicationUID(const Ref<NSString> &publicationUID) override;
    KRHDiffPhotoVersions versionsForObjectPublicationUID(const Ref<NSString> &publicationUID) override;
    Ref<NSString> albumSourceUID() override;

    void deleteObjectForPublicationUID(const Ref<NSString> &publicationUID) override;
    void createObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) override;
    void updateObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) override;
    void startUpdate() override {}
    void endUpdate() override {}
    void completeOverlay(bool final) override;
    void abortOperation() override;
    bool shouldAbort() const { return mShouldAbort; }

    id preparePreviewObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) override;
    id prepareFullObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) override;
    id prepareOriginalObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) override;
    bool updatePreviewObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object,
                                              const id &contextInfo) override;
    bool updateFullObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object,
                                           const id &contextInfo) override;
    bool updateOriginalObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object,
                                               const id &contextInfo) override;

    id loadPreviewForObjectWithPublicationUID(const Ref<NSString> &publicationUID) override;
    id loadFullForObjectWithPublicationUID(const Ref<NSString> &publicationUID) override;
    id loadOriginalForObjectWithPublicationUID(const Ref<NSString> &publicationUID) override;
    void savePreviewForObjectWithPublicationUID(const Ref<NSString> &, const id &) override {}
    void saveFullForObjectWithPublicationUID(const Ref<NSString> &, const id &) override {}
    void saveOriginalForObjectWithPublicationUID(const Ref<NSString> &, const id &) override {}

    Ref<NSArray> reorderedTasksFromArray(const Ref<NSArray> &tasks) override;

    // Aligns the service's album and the local album (main thread, inside a
    // change session of the local album): unwanted and duplicate service
    // photos leave the copy, service photos missing locally become new local
    // photos, size and address differences become changes, and local photos
    // missing on the service get upload names no other photo has.
    void reorderAndPrepareLocalSet();

    // What the plug-in may ask of the sync about addresses and names.
    static Ref<NSString> stringByURLQuoting(const Ref<NSString> &string);
    static Ref<NSString> stringByURLUnquoting(const Ref<NSString> &string);
    static Ref<NSString> uriForURL(const Ref<NSURL> &url);
    // The service's path joined with its album folder name.
    Ref<NSString> albumPath();
    Ref<NSString> pathForItemNamed(const Ref<NSString> &name);
    // The service's root path of every photo of the album (absent ones left out).
    Ref<NSArray> _derivativePathsForAlbum(const Ref<KRHArchivedPhotoDB> &album);
    // The file names of a service photo's upload and preview (nil: none).
    Ref<NSString> imageFileNameForDistantobjectPublicationUID(const Ref<NSString> &publicationUID);
    Ref<NSString> previewFileNameForDistantobjectPublicationUID(const Ref<NSString> &publicationUID);

private:
    enum class Load { Preview, Full, Original };
    KRHPublishServiceDistantSide *service() const;
    bool subscribing() const;
    bool sameID(const Ref<NSString> &a, const Ref<NSString> &b) const;
    Ref<KRHPhotoObjectImpl> snapshotPhoto(const Ref<NSString> &publicationUID);
    NSUInteger requestedSizes() const;
    NSUInteger wantedLargeSize() const;
    bool wantsOriginal(const id &photo) const;
    bool storeExistingSizes(const id &photo, NSUInteger before, NSUInteger after);
    bool keepsSourceCheck(NSInteger kind, const Ref<NSString> &uid);
    id load(Load kind, const Ref<NSString> &publicationUID);
    Ref<KRHArchivedPhotoDB> readDistantAlbum();
    void settleAlbumProperties();
    void copyDistantUserOrder();
    void stampLocalProperties();
    Ref<NSMutableArray> distantUserOrder();
    void removeUnwantedDistantPhotos(const Ref<NSMutableArray> &order);
    void removeDuplicateDistantPhotos();
    Ref<KRHPhotoObjectImpl> addLocalPhotoForDistantPhoto(const Ref<KRHPhotoObjectImpl> &distant);
    void compareMatchedPhotos(const Ref<KRHPhotoObjectImpl> &local, const Ref<KRHPhotoObjectImpl> &distant);
    void nameUnmatchedLocalPhotos(const std::vector<id> &unmatched, std::vector<Ref<NSString>> &taken);

    id mService;
    Ref<KRHArchivedPhotoDB> mDistantAlbum;
    KRHArchivedPhotoDB *mLocalAlbum = nullptr;
    NSInteger mAlbumPropertyDirection = 0;  // 1: pushed to the service, 2: pulled from it
    std::atomic<bool> mShouldAbort{false};
    Ref<NSDictionary> mLocalPhotosByPublicationUID, mDistantPhotosByPublicationUID;
    KRHDiffUpdateOperationProtocol *mParentOperation = nullptr;
};

// The photo's existing sizes ("KRHPublishPhotoExistingSizesKey"; 0 when missing).
NSUInteger KRHExistingSizesOfPhoto(const id &photo);
