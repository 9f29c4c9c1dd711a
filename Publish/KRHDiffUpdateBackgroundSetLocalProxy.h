// KRHDiffUpdateBackgroundSetLocalProxy: the local side of a sync. It stands for
// the album being published or the subscription being refreshed and applies
// what comes from the service to it: photo properties, downloaded previews,
// full images and originals, deletions and the album's error. Downloaded
// images are checked and written on the main thread.
#pragma once

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHDiffUpdateProxy.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"

// Load answers of the distant side.
inline constexpr NSStringConstant KRHUpdateThumbnailDataKey{"KRHUpdateThumbnailDataKey"};
inline constexpr NSStringConstant KRHUpdateImageDataKey{"KRHUpdateImageDataKey"};

// The largest downloaded image that is kept; a larger body is not available.
inline constexpr NSUInteger KRHMaximumImageDownloadLength = NSUInteger(256) << 20;

// What the local side asks of the publisher plug-in.
class KRHPublishServiceLocalUpdates {
public:
    virtual ~KRHPublishServiceLocalUpdates() = default;
    virtual Ref<NSString> serviceKey() = 0;
    virtual void updateLocalPropertiesFromDistantPhoto(const id &distantPhoto) = 0;
};

// The data as an image that is kept: at most KRHMaximumImageDownloadLength
// bytes that decode as a whole image. Answers the pixel size, or false.
bool KRHDownloadedImageSize(const Ref<NSData> &data, NSSize *size);

class KRHDiffUpdateBackgroundSetLocalProxy : public NSObject, public KRHDiffUpdateProxyProtocol {
    KR_DECLARE_CLASS(KRHDiffUpdateBackgroundSetLocalProxy, NSObject)
public:
    KRHDiffUpdateBackgroundSetLocalProxy() = default;
    explicit KRHDiffUpdateBackgroundSetLocalProxy(const Ref<KRHArchivedPhotoDB> &album) : mLocalAlbum(album) {}

    Ref<KRHArchivedPhotoDB> localAlbum() const { return mLocalAlbum; }
    void setLocalAlbum(const Ref<KRHArchivedPhotoDB> &album) { mLocalAlbum = album; }
    void setService(const id &service) override { mService = service; }
    void setUsernameSetPassword(const Ref<NSString> &username, const Ref<NSString> &password) {
        mUsername = username;
        mPassword = password;
    }

    bool prepareForSyncOperation(KRHDiffUpdateOperationProtocol *operation) override;
    bool concludeSyncOperation(KRHDiffUpdateOperationProtocol *operation) override;

    Ref<NSArray> allPublicationUIDs() override;
    Ref<NSArray> allUIDs() override;
    id objectForUID(const Ref<NSString> &uid) override;
    id objectForPublicationUID(const Ref<NSString> &publicationUID) override;
    Ref<NSNumber> contentVersionForObjectPublicationUID(const Ref<NSString> &publicationUID) override;
    Ref<NSNumber> propertiesVersionForObjectPublicationUID(const Ref<NSString> &publicationUID) override;
    Ref<NSString> sourceUIDForObjectPublicationUID(const Ref<NSString> &publicationUID) override;
    KRHDiffPhotoVersions versionsForObjectPublicationUID(const Ref<NSString> &publicationUID) override;
    Ref<NSString> albumSourceUID() override;

    void deleteObjectForPublicationUID(const Ref<NSString> &publicationUID) override;
    void createObjectForPublicationUID(const Ref<NSString> &, const id &) override {}
    void updateObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) override;
    void startUpdate() override;
    void endUpdate() override;
    void completeOverlay(bool) override {}
    void abortOperation() override {}

    id preparePreviewObjectForPublicationUID(const Ref<NSString> &, const id &) override { return nullptr; }
    id prepareFullObjectForPublicationUID(const Ref<NSString> &, const id &) override { return nullptr; }
    id prepareOriginalObjectForPublicationUID(const Ref<NSString> &, const id &) override { return nullptr; }
    bool updatePreviewObjectForPublicationUID(const Ref<NSString> &, const id &, const id &) override { return true; }
    bool updateFullObjectForPublicationUID(const Ref<NSString> &, const id &, const id &) override { return true; }
    bool updateOriginalObjectForPublicationUID(const Ref<NSString> &, const id &, const id &) override { return true; }

    id loadPreviewForObjectWithPublicationUID(const Ref<NSString> &) override { return nullptr; }
    id loadFullForObjectWithPublicationUID(const Ref<NSString> &) override { return nullptr; }
    id loadOriginalForObjectWithPublicationUID(const Ref<NSString> &) override { return nullptr; }
    void savePreviewForObjectWithPublicationUID(const Ref<NSString> &publicationUID, const id &object) override;
    void saveFullForObjectWithPublicationUID(const Ref<NSString> &publicationUID, const id &object) override;
    void saveOriginalForObjectWithPublicationUID(const Ref<NSString> &publicationUID, const id &object) override;

    Ref<NSArray> reorderedTasksFromArray(const Ref<NSArray> &tasks) override { return tasks; }

    // From the last photo to the first, every photo without an image file
    // leaves the album.
    void removeInvalidPhotoObjects();

private:
    enum class Download { Preview, Full, Original };
    bool subscribing() const;
    Ref<KRHPhotoObjectImpl> snapshotPhoto(const Ref<NSString> &publicationUID);
    void save(Download kind, const Ref<NSString> &publicationUID, const id &reference);
    void saveOnMainThread(Download kind, const Ref<NSDictionary> &request);
    Ref<NSString> libraryFolder() const;
    bool writePreview(KRHPhotoObjectImpl &photo, const Ref<NSDictionary> &answer);
    bool writeFull(KRHPhotoObjectImpl &photo, const Ref<NSDictionary> &answer);
    bool writeOriginal(KRHPhotoObjectImpl &photo, const Ref<NSDictionary> &answer);

    id mService;
    Ref<NSString> mUsername, mPassword;
    Ref<KRHArchivedPhotoDB> mLocalAlbum;
    bool mInChangeSession = false;
    Ref<NSDictionary> mLocalPhotosByPublicationUID;
    KRHDiffUpdateOperationProtocol *mParentOperation = nullptr;
};
