// The flat-archive photo record of the older library format and its codec.
//
// Every photo of an older library file is a chunk stream of its own; this
// record is the plain in-memory form of one photo (with its file images, its
// edit settings and retouch strokes) and the codec turns it into a stream and
// back. Decoding never fails: unknown chunks are skipped, chunks shorter than
// their fixed size leave the field at its default, and no count read from the
// stream is believed beyond the bytes of its chunk.
//
// Decoding reads the present time from KRClock::current() and converts
// absolute times to photo dates in NSTimeZone::defaultTimeZone() (the system
// zone unless a test set another).
#pragma once
#include "SqDB/IFFStream.h"
#include "Utils/PhotoDate.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

// ---- Edit settings (the edit engine's fixed layout)

struct EditEnhanceData {
    float values[4][3] = {};
};

struct EditBlemishEvent {
    float f[6] = {};
    int32_t i[5] = {};
};

struct EditListData {
    uint16_t version = 0;
    uint16_t version2 = 0;
    float cropRect[4] = {};  // x, y, width, height
    int32_t cropConstrainTag = 0;
    int32_t cropConstrainRatio = 0;
    uint16_t cropConstrainOrientation = 0;
    float rotation = 0, contrast = 0, saturation = 0, temperature = 0, tint = 0, sharpness = 0, straighten = 0;
    float blackPoint = 0, whitePoint = 0, gamma = 0;
    float channelBlackPoints[3] = {};
    float channelWhitePoints[3] = {};
    float channelGammas[3] = {};
    float exposure = 0, noise = 0, shadows = 0, highlights = 0;
    uint16_t blackwhite = 0, sepia = 0, antique = 0, fade = 0, boost = 0, whiteVignette = 0, blackVignette = 0, blur = 0;
    EditEnhanceData enhance;
};

// Version 5, crop ratio 1, white point 1.0, gamma 0.5, everything else 0; the
// three per-channel arrays are left as they are.
void EditListDataInit(EditListData *data);
bool EditEnhanceDataIsZero(const EditEnhanceData &data);
bool EditEnhanceDataEqual(const EditEnhanceData &a, const EditEnhanceData &b);

// ---- The record

// Image types of file-image entries.
enum : uint32_t {
    kIFFImageOriginal = 1,
    kIFFImageThumbnail = 5,
    kIFFImageFullResolution = 6,
    kIFFImageOther = 7,  // never written
    kIFFImageSource = 8,
    kIFFImageImport = 9,  // never written
};

struct IFFFileImageEntry {
    uint32_t reserved = 0;
    uint32_t imageType = 0;
    uint32_t format = 0;
    Ref<NSString> relativePath;
    Ref<NSString> aliasPath;
    float width = 0, height = 0;
    float rotation = 0;
    float rasterToDisplayRotation = 0;
    float currentToOriginalRotation = 0;
    uint64_t fileSize = 0;
};

inline constexpr uint32_t kIFFCurrentRecordVersion = 18;
inline constexpr int32_t kIFFCurrentLibraryVersion = 210;
// "Not set" for photo dates in this record (the largest double).
inline constexpr double kIFFDateNotSet = DBL_MAX;
// "Unknown" for the GPS position (the largest float).
inline constexpr double kIFFUnknownCoordinate = double(FLT_MAX);

struct IFFPhotoRecord {
    uint32_t key = 0;
    PhotoDate photoDate = 0;
    uint32_t eventKey = 0;
    bool isVisible = false, showInLibrary = false, isUserHidden = false, isOpen = false;
    Ref<NSString> caption;
    uint32_t keywordCount = 0;
    std::vector<uint32_t> keywordKeys;
    uint16_t ranking = 0;
    int32_t thumbnailVersion = 0;
    uint32_t preImportFileSize = 0;
    int32_t thumbCacheIndex = 0;
    int32_t libraryVersion = 0;
    id legacyAttributes;
    id legacyAttributeValues;
    uint32_t legacyDirectoryKey = 0;
    float legacyImageSize[2] = {};
    uint32_t legacyAR = 0;
    float legacyRotation = 0;
    bool legacyTN = false;
    uint64_t legacyFileSize = 0;
    uint32_t legacyFileType = 0;
    Ref<NSString> legacyFileName;
    Ref<NSString> legacyTP;
    double absoluteDate = 0;
    double absoluteOriginalDate = 0;
    uint32_t recordVersion = 0;
    bool readOnly = false;
    int32_t editState = 0;
    Ref<NSString> comments;
    double modificationDate = 0;
    double archiveDate = 0;
    Ref<NSString> archiveFilename;
    PhotoDate originalPhotoDate = 0;
    Ref<NSString> originalFilename;
    Ref<NSString> originalImageHash;
    Ref<NSString> uid;
    Ref<NSData> userData;
    id archivedRD;
    id attachedObject;
    uint32_t contentVersion = 0;
    uint32_t propertiesVersion = 0;
    int32_t fileImageCount = 0;
    std::vector<IFFFileImageEntry> fileImages;
    EditListData editData;
    int32_t blemishCount = 0;
    std::vector<EditBlemishEvent> blemishes;
    Ref<NSString> rawMethodVersion;
    float durationSeconds = 0;
    double metaModDate = 0;
    Ref<NSString> cameraModel;
    uint16_t isoSpeedRating = 0;
    int16_t flash = 0;
    double shutterSpeed = 0, aperture = 0, focalLength = 0;
    Ref<NSString> locationName, locationCountry, locationState, locationCounty, locationCity, locationPostalCode,
        locationStreet;
    double gpsLatitude = 0, gpsLongitude = 0;
    uint32_t stackKey = 0;
    uint32_t originalEventKey = 0;
    id editListObject;
    // Archived objects (edit list, attachment, idRD) whose archive the last
    // decode found damaged; their fields were left nil. Never encoded.
    uint32_t damagedArchiveCount = 0;
    // The record could not be read whole: its chunks do not add up to its
    // stream (set by the decoder), or, for the oldest generation, its data or
    // attribute file is missing or damaged or its event is named by a value
    // that is no key (set while the photo is built). A photo that the reading
    // loses. Never encoded.
    bool readIncompletely = false;
};

// A new record: version 18, visible and shown in the library, library version
// 210, edit settings initialised; everything else zero or empty.
IFFPhotoRecord *IFFPhotoRecordCreate();
void IFFPhotoRecordDecode(IFFPhotoRecord *record, IFFStream *stream);
IFFPhotoRecord *IFFPhotoRecordCreateFromStream(IFFStream *stream);
// A new contiguous stream holding the record; the caller frees it.
IFFStream *IFFPhotoRecordEncode(const IFFPhotoRecord *record);
void IFFPhotoRecordAddFileImage(IFFPhotoRecord *record, const IFFFileImageEntry &entry);
// Null when index is not below the entry count.
IFFFileImageEntry *IFFPhotoRecordFileImageAtIndex(IFFPhotoRecord *record, int32_t index);
void IFFFileImageEntryRelease(IFFFileImageEntry *entry);
void IFFPhotoRecordRemoveFileImages(IFFPhotoRecord *record);
// Releases every owned part; counts other than the file-image count stay.
void IFFPhotoRecordReleaseFields(IFFPhotoRecord *record);
void IFFPhotoRecordFree(IFFPhotoRecord *record, bool freeRecord);

struct IFFPhotoRecordDeleter {
    void operator()(IFFPhotoRecord *r) const { IFFPhotoRecordFree(r, true); }
};
using IFFPhotoRecordPtr = std::unique_ptr<IFFPhotoRecord, IFFPhotoRecordDeleter>;
