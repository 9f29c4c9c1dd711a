// Albums of import sources the user browses before importing: `ImportAlbum`
// (what the source can do, its importing state, media type and date range)
// and `CameraAlbum`, the album of one connected picture device: the device's
// images and movies as photos of the document's temporary database, their
// thumbnails loaded on a thread of its own.
#pragma once
#include "Album/Album.h"
#include "Import/ICObject.h"
#include "Utils/ThreadsafeMutableArray.h"
#include "platform/Foundation/NSLock.h"

#include <atomic>
#include <mutex>

class KRImage;
class KRPhotoInfo;
class KRPhotoList;
class NSNotification;

class ImportAlbum : public Album {
    KR_DECLARE_CLASS(ImportAlbum, Album)
public:
    ImportAlbum() = default;
    uint64_t defaultGroup() const override { return kImportGroup; }

    // Each read and write inside a transaction of the album's database.
    virtual bool advancedImport();
    virtual void setAdvancedImport(bool flag);
    bool supportsEject();
    void setSupportsEject(bool flag);
    bool supportsDelete();
    void setSupportsDelete(bool flag);
    bool showDelete();
    void setShowDelete(bool flag);
    Ref<NSString> fromDate();
    void setFromDate(const Ref<NSString> &text);
    Ref<NSString> toDate();
    void setToDate(const Ref<NSString> &text);
    Ref<NSString> aggregateDate();
    void setAggregateDate(const Ref<NSString> &text);
    // The source's photo disc (its mount point) when it is one; nil else.
    Ref<NSObject> photoCD();
    void setPhotoCD(const Ref<NSObject> &disc);

    bool importing() const { return mImporting; }
    // While importing the source can be neither removed nor ejected; the
    // source list shows the album's progress.
    void setImporting(bool flag);
    int32_t mediaType() const { return mMediaType; }
    virtual void setMediaType(int32_t type) { mMediaType = type; }
    bool isRemovable() const override { return !mImporting && Album::isRemovable(); }
    bool isEjectable() const override { return !mImporting && Album::isEjectable(); }
    Ref<NSString> progressIndicatorClass() const { return "KRHProgressIndicator"_ns; }

private:
    template <class T>
    T read(const T &field);
    template <class T>
    void write(T &field, const T &value);

    bool mAdvancedImport = false;
    bool mSupportsEject = false;
    bool mSupportsDelete = false;
    bool mShowDelete = false;
    std::atomic<bool> mImporting{false};
    int32_t mMediaType = 0;
    Ref<NSString> mFromDate, mToDate, mAggregateDate;
    Ref<NSObject> mPhotoCD;
};

class CameraAlbum : public ImportAlbum, public DeviceAlbum {
    KR_DECLARE_CLASS(CameraAlbum, ImportAlbum)
public:
    CameraAlbum() = default;
    ~CameraAlbum() override;
    // The album of the device, as the albums manager makes it on arrival.
    static Ref<NSObject> cameraAlbumForDevice(const id &device);
    void initWithICObject(const Ref<ICObject> &device);
    // The device's name, what it can do (eject, delete single files) and its
    // media type; the album waits for the device's image count.
    void setICObject(const Ref<ICObject> &device);
    id icObject() const override { return mICObject; }
    ICObject *device() const { return mICObject.get(); }
    bool isLoading() const { return mIsLoading; }
    bool threadActive() const { return mThreadActive; }

    bool advancedImport() override { return true; }
    void setAdvancedImport(bool flag) override;
    uint64_t defaultGroup() const override { return kCameraGroup; }
    void setDB(ImageDB *db) override;
    void setMediaType(int32_t type) override;
    bool isEjectable() const override;
    bool isUnmountable() const;
    void eject() override;
    Ref<NSString> nameWithCountAlways() override;

    // ---- The thumbnail loader
    void setThreadActive(bool flag);
    void _threadedLoadThumbnails();
    void _loadThumbTossedSetImage(KRImage *thumbnail, ImageDB *db, uint32_t key);
    size_t queuedCount() const { return mImageQueue->count(); }

    // ---- Building the photos (on the counting thread)
    void _icCountedImages(NSNotification *notification);
    void addWithPLHolderArray(const KRPhotoList &photos);
    void _aggregateDateForSelection(const KRPhotoList &photos);
    void _docIsClosing();
    // A change notice, collected while photos are being added or inside a
    // write transaction of the album's database.
    void _notifyChangedFields(uint64_t fields, KRPhotoInfo *photo);

protected:
    void _handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) override;

private:
    void observe();
    void forget();

    Ref<ICObject> mICObject;
    Ref<ThreadsafeMutableArray> mImageQueue = ThreadsafeMutableArray::array();
    std::mutex mImageQueueLock;
    std::atomic<bool> mDocIsClosing{false};
    std::atomic<bool> mThreadActive{false};
    bool mAddingPhotos = false;
    Ref<NSConditionLock> mThreadActivationLock;
    std::atomic<bool> mIsLoading{false};
    id mCountedToken, mClosingToken;
    Ref<NSString> mCachedCountName;
    int32_t mCachedCount = -1;
};

// The media type a device's identity gives: 1 a portable music player, 2 a
// picture disc, 4 a phone, else 0.
int32_t CameraAlbumMediaType(const Ref<NSDictionary> &properties);
// The import subsystem's album kinds, registered for decoding by name.
void ImportRegisterAlbumClasses();
