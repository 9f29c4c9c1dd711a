// The records that carry one import from the moment a source is found to the
// moment its photo is committed: `ImportPhoto` (one photo or movie and what
// the workers made of it) and `ImportRoll` (the photos that become one event,
// with the folders that receive their files).
#pragma once
#include "Import/ICObject.h"
#include "Import/ImportImage.h"
#include "Utils/PhotoDate.h"
#include "images/ImageUserData.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <vector>

#include <sys/types.h>

class ImageDB;
class ImportRoll;
class KRPhotoInfo;

struct ImportPhoto {
    explicit ImportPhoto(uint32_t imageFormat);
    virtual ~ImportPhoto() = default;

    uint32_t format;
    Ref<NSString> sourcePath;
    Ref<NSString> originalPath;  // the copy in the import folder
    bool isAlias = false;
    CGSize originalSize{};
    Ref<NSString> thumbPath;
    CGSize thumbSize{};
    Ref<NSString> modifiedPath;
    CGSize modifiedSize{};
    bool isRAW = false;
    bool isMovie = false;
    bool isPhotoCD = false;
    ImportRoll *roll = nullptr;  // not owned
    int32_t key = 0;             // running number within the session
    int32_t faceCount = 0;
    Ref<ImageUserData> userData;
    double modificationDate = 0;  // seconds since the reference date
    uint64_t fileSize = 0;
    PhotoDate photoDate = kPhotoDateMissing;
    KRPhotoInfo *photoInfo = nullptr;  // not owned
    Ref<ICObject> cameraObject;        // the file on a device the photo comes from
    ImageDB *sourceDB = nullptr;
    uint32_t sourceKey = 0;
    bool completed = false;
    float duration = 0;
    Ref<NSString> rawMethodVersion;
    Ref<NSString> originalImageHash;
    bool hasLocation = false;
    double latitude = 0, longitude = 0;  // the position, when hasLocation
    id placeLookup;  // the place subsystem's lookup of the item's position, when one was started
    int32_t thumbCacheIndex = -1;
    bool forceCopy = false;  // lies under a temporary folder: always copied
    Ref<ImportImage> image;  // the working copy, until the progress shows it

    // The file the walk found, so that only that very file is ever deleted;
    // and whether the copy was read without following a link.
    dev_t sourceDevice = 0;
    ino_t sourceInode = 0;
    bool copiedWithoutLink = false;
    // The library photo it became (0 until committed).
    uint32_t committedKey = 0;

    void setSourcePath(const Ref<NSString> &path) { sourcePath = path; }
    void setOriginalPath(const Ref<NSString> &path) { originalPath = path; }
    void setThumbPath(const Ref<NSString> &path) { thumbPath = path; }
    void setModifiedPath(const Ref<NSString> &path) { modifiedPath = path; }
    void setRawMethodVersion(const Ref<NSString> &version) { rawMethodVersion = version; }
    void setOriginalImageHash(const Ref<NSString> &hash) { originalImageHash = hash; }
    void setPhotoInfo(KRPhotoInfo *photo) { photoInfo = photo; }
    void setImage(const Ref<ImportImage> &working) { image = working; }
    // The last component of the source path; nil without one.
    Ref<NSString> fileName() const;
    // Keeps the metadata; a new one also dates the photo: its original date,
    // else its creation date, else its date-time, else the file's
    // modification date in the system time zone.
    void setUserData(const Ref<ImageUserData> &data);
};

// The name of face tile `index` beside the thumbnail: the thumbnail's base
// name with "_face<index>" before the extension; nil without a thumbnail.
Ref<NSString> ImportSessionFaceFileName(const ImportPhoto &photo, int32_t index);

class ImportRoll : public NSObject {
    KR_DECLARE_CLASS(ImportRoll, NSObject)
public:
    ImportRoll() = default;

    Ref<NSString> rollName() const { return mRollName; }
    void setRollName(const Ref<NSString> &name) { mRollName = name; }
    bool useRollName() const { return mUseRollName; }
    void setUseRollName(bool flag) { mUseRollName = flag; }
    Ref<NSString> rollOriginalsPath() const { return mRollOriginalsPath; }
    void setRollOriginalsPath(const Ref<NSString> &path) { mRollOriginalsPath = path; }
    Ref<NSString> thumbPath() const { return mThumbPath; }
    void setThumbPath(const Ref<NSString> &path) { mThumbPath = path; }
    Ref<NSString> modifiedPath() const { return mModifiedPath; }
    void setModifiedPath(const Ref<NSString> &path) { mModifiedPath = path; }
    PhotoDate rollDate() const { return mRollDate; }
    void setRollDate(PhotoDate date) { mRollDate = date; }

    void addImportPhoto(ImportPhoto *photo) { mImportPhotos.push_back(photo); }
    // Removes the first entry that is the photo; nothing when absent.
    void removeImportPhoto(ImportPhoto *photo);
    long importPhotoCount() const { return long(mImportPhotos.size()); }
    // Null at or beyond the count.
    ImportPhoto *importPhotoAtIndex(unsigned long index) const;
    // The earliest date of the photos (from the date already set, if any);
    // now when none has a date.
    void findNaturalRollDate();

private:
    std::vector<ImportPhoto *> mImportPhotos;  // the session owns the photos
    Ref<NSString> mRollName;
    bool mUseRollName = false;
    Ref<NSString> mRollOriginalsPath;
    Ref<NSString> mThumbPath;
    Ref<NSString> mModifiedPath;
    PhotoDate mRollDate = kPhotoDateMissing;
};
