// KRPhotoInfo: one photo or movie of the library in memory, over exactly one
// SqPhotoInfo row. It keeps what the row cannot hold (image variants, keyword
// set, metadata object, edit list, folder cache) and is the only path through
// which the rest of the system changes a photo.
//
// - Validity: every member first checks the object's sanity tag (0xf00d3333;
//   0xbadbeef1 once destroyed) and answers a neutral value for an invalid photo.
// - Transactions: getters ask the store for a transaction, setters for a write
//   transaction (see model/KRLibraryStore.h for the rules).
// - Changes: a setter that really changes a value ORs its bit into the
//   pending 64-bit mask, stamps the metadata date (unless noStamp) and, with
//   send, announces 'pich' (deferred to the end of a write transaction).
//
// Image kinds (public): 1 original, 5 thumbnail, 6 current, 7 other,
// 8 source, 9 import. Folder kinds: 0 originals, 1 data, 2 modified; 3..5 the
// same inside the import folder.
#pragma once

#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRLibraryStore.h"
#include "model/KRObject.h"

#include "Edit/EditList/EditList.h"
#include "Key/KeyMgr.h"
#include "SqDB/IFFPhotoRecord.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqRecordOps.h"
#include "support/MessageChannel.h"
#include "Utils/PhotoDate.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Graphics/CGGeometry.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

class AlbumInterface;
class KRRoll;
class KRStack;
class KRPhotoObjCProxy;

inline constexpr uint32_t kKRPhotoSanityTag = 0xf00d3333;
inline constexpr uint32_t kKRPhotoDeadTag = 0xbadbeef1;
inline constexpr uint32_t kKRNewEventKeyUnset = 0xbeadcafe;

// Public image kinds.
enum : int32_t {
    kKRImageOriginal = 1,
    kKRImageThumbnail = 5,
    kKRImageCurrent = 6,
    kKRImageOther = 7,
    kKRImageSource = 8,
    kKRImageImport = 9,
};
inline constexpr int32_t kKRImageSlotCount = 6;
inline constexpr int32_t kKRImageNoSlot = 6;

// Change bits of the pending mask (low word | high word << 32).
enum : uint64_t {
    kKRChangeKey = 0x4,
    kKRChangeEvent = 0x8,
    kKRChangePhotoDate = 0x10,
    kKRChangeVisibility = 0x20,
    kKRChangeOpen = 0x40,
    kKRChangeCaption = 0x80,
    kKRChangeComments = 0x100,
    kKRChangeKeywords = 0x200,
    kKRChangeRating = 0x400,
    kKRChangeEditState = 0x800,
    kKRChangeModificationDate = 0x1000,
    kKRChangeArchiveDate = 0x2000,
    kKRChangeArchiveFilename = 0x4000,
    kKRChangeOriginalPhotoDate = 0x8000,
    kKRChangeOriginalFilename = 0x10000,
    kKRChangeOriginalImageHash = 0x20000,
    kKRChangeActionsRemoved = 0x80000,
    kKRChangeMetadata = 0x100000,
    kKRChangeAspectRatio = 0x200000,
    kKRChangeCurrentImage = 0x400000,
    kKRChangeThumbnail = 0x800000,
    kKRChangeOriginalImage = 0x1000000,
    kKRChangeRotation = 0x2000000,
    kKRChangeImageSize = 0x4000000,
    kKRChangeThumbnailRebuilt = 0x10000000,
    kKRChangeThumbnailFailed = 0x20000000,
    kKRChangeThumbnailsRegenerated = 0x40000000,
    kKRChangeReverted = 0x80000000,
    kKRChangeMetaModDate = 0x1ull << 32,
    kKRChangeThumbCacheIndex = 0x2ull << 32,
    kKRChangeStack = 0x4ull << 32,
    kKRChangeOriginalEvent = 0x8ull << 32,
    kKRChangeCut = 0x10ull << 32,
    kKRChangePublicationId = 0x20ull << 32,
    kKRChangeGPS = 0x40ull << 32,
    kKRChangePublicationFaces = 0x80ull << 32,
    kKRChangePlace = 0x100ull << 32,
    kKRChangeLocationNames = 0x200ull << 32,
};

class KRPhotoInfo : public KRSelectable {
public:
    // ---- Construction
    // Over an existing record (null: a new detached record without uid).
    KRPhotoInfo(KRLibraryStore *database, SqPhotoInfo *record);
    // A new photo with a fresh uid, an event and a date.
    static KRPhotoInfo *KRPhotoInfo_new(uint32_t eventKey, KRLibraryStore *database, PhotoDate photoDate);
    // A photo from an old library's flat record.
    static KRPhotoInfo *KRPhotoInfo_fromImageRec(KRLibraryStore *database, IFFPhotoRecord *record);
    // A photo from the path of an oldest-generation data file.
    static KRPhotoInfo *KRPhotoInfo_fromLegacy(KRLibraryStore *database, const Ref<NSString> &dataPath);
    ~KRPhotoInfo() override;

    // ---- KRSelectable
    const char *className() const override { return "KRPhotoInfo"; }
    int32_t selectableKind() const override { return kKRSelectablePhoto; }
    Ref<NSString> description() const override;
    KRLibraryStore *database() const override;
    uint32_t key() const override;
    Ref<NSString> uid() const override;
    void setUid(const Ref<NSString> &uid) override;

    // True when the pointer is a live photo (null-safe).
    static bool isValid(const KRPhotoInfo *photo) { return photo && photo->mSanityTag == kKRPhotoSanityTag; }
    SqPhotoInfo *record() const { return isValid(this) ? mRecord : nullptr; }
    bool hasValidRecord() const { return isValid(this) && mRecord && mRecord->tag == kSqPhotoInfoTag; }

    // ---- Transactions and changes
    void requireTransaction() const;
    void requireWriteTransaction() const;
    void addPendingChanges(uint32_t lowWord, uint32_t highWord);
    void addPendingChanges(uint64_t bits) { addPendingChanges(uint32_t(bits), uint32_t(bits >> 32)); }
    uint64_t pendingChanges() const;
    void sendPendingChanges();
    static void flushPendingChanges(KRPhotoInfo *photo, bool send);

    // ---- Small state
    void setKey(uint32_t key, bool send);
    uint32_t eventKey() const;
    void setEventKey(uint32_t eventKey, bool send);
    void setOriginalEventKey(uint32_t eventKey);
    uint32_t originalEventKey() const;  // originalEvent, else the event
    uint32_t stackKey() const { return isValid(this) ? mStackKey : 0; }
    void setStackKey(uint32_t stackKey, bool send);
    KRStack *stack();
    bool isStackKeyPhoto();
    int32_t indexInStack();
    KRRoll *roll();
    int32_t indexInEvent();
    bool isCut() const { return isValid(this) && mCut; }
    void setCut(bool cut, bool send, bool keepList);
    bool alreadyImported() const { return isValid(this) && mAlreadyImported; }
    void setAlreadyImported(bool flag, bool send);
    bool isShared() const { return isValid(this) && mShared; }
    void setShared(bool flag);
    uint32_t useCount() const { return isValid(this) ? mUseCount : 0; }
    void clearUseCount();
    void incrementUseCount();
    void decrementUseCount();
    void beginImageUse();
    void endImageUse();
    bool imageInUse() const;
    bool isMovie();
    void resetMovieFlag() { if (isValid(this)) mIsMovie = -1; }
    KRPhotoObjCProxy *objcProxy();
    id cameraObject() const;
    void setImportDatabase(KRLibraryStore *database);
    KRLibraryStore *importDatabase() const { return isValid(this) ? mImportDatabase : nullptr; }
    bool isDetached() const { return mImportDatabase != nullptr || mDetached; }
    bool isRemoved() const { return isValid(this) && mRemoved; }
    void setRemoved(bool removed) { if (isValid(this)) mRemoved = removed; }
    // Takes over a key set for a freshly loaded photo (no checks, no bit).
    void adoptKeywords(const Ref<KeyMgr> &keySet) { mKeywords = keySet; }
    // The key set itself (nil without keywords), for a walk that asks it into the cache ahead.
    const KeyMgr *heldKeywords() const { return isValid(this) ? mKeywords.get() : nullptr; }
    uint32_t newEventKey() const { return isValid(this) ? mNewEventKey : 0; }
    void setNewEventKey(uint32_t key) { if (isValid(this)) mNewEventKey = key; }
    int32_t viewerIndex() const { return mViewerIndex; }
    void setViewerIndex(int32_t index) { mViewerIndex = index; }
    int32_t detailViewerIndex() const { return mDetailViewerIndex; }
    void setDetailViewerIndex(int32_t index) { mDetailViewerIndex = index; }

    // ---- Thumbnail job bookkeeping
    int32_t thumbnailer() const;
    void setThumbnailer(int32_t jobKind);
    void markThumbnailResult(bool success);
    void endThumbnailer();
    void failThumbnailer();
    MessageReceiver *thumbnailReceiver() { return &mThumbnailReceiver; }
    static void thumbnailerMessageProc(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                       void *photo);
    // Runs on the main thread for 'thmc' / 'thmf' (data2: the job's info dictionary, an NSDictionary *).
    static void handleThumbnailerMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                         KRPhotoInfo *photo);
    // Re-renders the thumbnail (kind 1) or the current image (kind 2) turned by rotation.
    void startThumbnailer(int32_t kind, float rotation, bool asynchronous);
    // Writes a pending rotation into the photo's files; true when a job was started.
    bool commitRotation(bool asynchronous);
    // Writes the pending rotation of the thumbnail (kind 5, rendering it from the
    // current image when its file is missing) or of the current image (kind 6)
    // into that file at once, then loads the image; inside a write transaction.
    void applyRotation(int32_t kind);

    // ---- Record columns (getters)
    PhotoDate photoDate() const;
    bool isVisible() const;
    bool showInLibrary() const;
    bool isUserHidden() const;
    bool isOpen() const;
    Ref<NSString> caption(bool orEmpty = false) const;
    Ref<NSString> comments(bool orEmpty = false) const;
    double gpsLatitude() const;
    double gpsLongitude() const;
    bool manualLocation() const;
    int32_t needsLocationLookup() const;
    uint16_t rating() const;
    bool isReadOnly() const;
    bool faceDetectionFromCached() const;
    float faceDetectionRotationFromOriginal() const;
    int32_t editState() const;
    double metaModDate() const;
    double modificationDate() const;
    double archiveDate() const;
    Ref<NSString> archiveFilename() const;
    PhotoDate originalPhotoDate() const;
    double absoluteDate() const;
    double absoluteOriginalDate() const;
    Ref<NSString> originalFilename() const;
    Ref<NSString> originalImageHash() const;
    float durationSeconds() const;
    uint32_t contentVersion() const;
    uint32_t propertiesVersion() const;
    int32_t thumbnailVersion() const;
    int32_t thumbCacheIndex() const;
    Ref<NSString> oldDataFilePath() const;
    Ref<NSString> oldAttributeFilePath() const;
    Ref<NSString> cameraModel() const;
    uint16_t isoSpeedRating() const;
    int8_t flash() const;
    double shutterSpeed() const;
    double aperture() const;
    double focalLength() const;
    Ref<NSString> rawMethodVersion() const;
    int32_t preImportFileSize() const;

    // ---- Derived
    bool isEdited() const;
    bool hasValidGPS() const;
    // A movie length ("%d:%02d" or "%d:%02d:%02d") into a caller's buffer.
    void durationText(char *buffer, size_t capacity) const;
    CGAffineTransform faceDetectionTransform(bool flip) const;
    CGAffineTransform inverseFaceDetectionTransform(bool flip) const;
    // UTF-8 of a string for the album XML file: the buffer when the text fits
    // and needs no escaping, else the escaped text (in storage).
    static const char *plistUTF8String(const Ref<NSString> &string, char *buffer, size_t capacity,
                                       std::string &storage);

    // ---- Keywords
    Ref<KeyMgr> keywords() const;
    // The keys of keywords() as they are now, without a key manager of their own.
    std::vector<uint32_t> keywordKeys() const;
    // The same keys into `keys`, whose storage is reused (for walks over many photos).
    void copyKeywordKeys(std::vector<uint32_t> &keys) const;
    Ref<NSArray> keywordStrings() const;
    Ref<NSArray> keywordObjects() const;
    bool hasAllKeywords(const uint32_t *keys, uint32_t count) const;
    bool hasAnyKeyword(const uint32_t *keys, uint32_t count) const;
    void addKeywordsToSet(std::set<uint32_t> &set) const;
    void setKeywords(const Ref<KeyMgr> &newKeys, bool send, bool noStamp);
    void setKeywordStrings(const Ref<NSArray> &titles, bool create, bool send, bool noStamp);
    void setKeywordsFromArray(const Ref<NSArray> &keywordObjects, bool send, bool noStamp);

    // ---- Places
    uint32_t oceanKeyOrEvent(bool useEvent);
    uint32_t namedPlaceKeyOrEvent(bool useEvent);
    uint32_t poiKeyOrEvent(bool useEvent);
    uint32_t aoiKeyOrEvent(bool useEvent);
    uint32_t neighborhoodKeyOrEvent(bool useEvent);
    uint32_t cityKeyOrEvent(bool useEvent);
    uint32_t countyKeyOrEvent(bool useEvent);
    uint32_t provinceKeyOrEvent(bool useEvent);
    uint32_t countryKeyOrEvent(bool useEvent);
    // The photo's own place of one level; the lower four fall back to the event's when asked.
    Ref<NSString> poiName(bool orEmpty, const Ref<NSString> &language);
    Ref<NSString> aoiName(bool orEmpty, const Ref<NSString> &language);
    Ref<NSString> neighborhoodName(bool orEmpty, const Ref<NSString> &language);
    Ref<NSString> cityName(bool orEmpty, bool useEvent, const Ref<NSString> &language);
    Ref<NSString> countyName(bool orEmpty, bool useEvent, const Ref<NSString> &language);
    Ref<NSString> provinceName(bool orEmpty, bool useEvent, const Ref<NSString> &language);
    Ref<NSString> countryName(bool orEmpty, bool useEvent, const Ref<NSString> &language);
    Ref<NSString> placeName(bool orEmpty, bool useEvent, const Ref<NSString> &language);
    bool hasLocation(bool checkGPS);
    // hasLocation, counting GPS only while reverse geocoding may proceed.
    bool hasLocationForLookup();
    double gpsLatitudeOrEvent();
    double gpsLongitudeOrEvent();
    double locationRadiusOrEvent();

    // ---- Metadata object and edit settings
    Ref<KRImageMetadata> userData();
    void setUserData(const Ref<KRImageMetadata> &userData, bool send, bool updateCameraColumns);
    void updateCameraColumns();
    Ref<EditList> editList();
    Ref<EditList> editListCopy();
    Ref<MutableEditList> newMutableEditList();
    void setEditList(const Ref<EditList> &editList);
    bool fixEditState();

    // ---- Record-only setters (no change bit, no message)
    void setContentVersion(uint32_t value);
    void setPreImportFileSize(int32_t value);
    void setDurationSeconds(float value);
    void setAbsoluteDate(double value);
    void setAbsoluteOriginalDate(double value);
    void setFaceDetectionRotationFromOriginal(float value);
    void setReadOnly(bool value);
    void setNeedsLocationLookup(int32_t value);
    void setRawMethodVersion(const Ref<NSString> &value);
    void clearOldFilePaths();

    // ---- Setters with change bits
    void setPhotoDate(PhotoDate date, bool send);
    void setVisible(bool visible, bool send);
    void setUserHidden(bool hidden, bool send);
    void setShowInLibrary(bool show, bool send);
    void setIsOpen(bool open, bool send);
    void setCaption(const Ref<NSString> &caption, bool send, bool noStamp);
    void setComments(const Ref<NSString> &comments, bool send, bool noStamp);
    void setRating(uint16_t rating, bool send, bool noStamp);
    void setEditState(int32_t state, bool send);
    void setModificationDate(double date, bool send);
    void setMetaModDate(double date, bool send);
    void setArchiveDate(double date, bool send);
    void setArchiveFilename(const Ref<NSString> &name, bool send);
    void setOriginalPhotoDate(PhotoDate date, bool send);
    void setOriginalFilename(const Ref<NSString> &name, bool send);
    void setOriginalImageHash(const Ref<NSString> &hash, bool send);
    void setThumbnailVersion(int32_t version, bool send);
    void setThumbCacheIndex(int32_t index, bool send);
    void setGpsLatitude(double value, bool send);
    void setGpsLongitude(double value, bool send);
    void setOceanKey(uint32_t key, bool send, bool noStamp);
    void setCountryKey(uint32_t key, bool send, bool noStamp);
    void setProvinceKey(uint32_t key, bool send, bool noStamp);
    void setCountyKey(uint32_t key, bool send, bool noStamp);
    void setCityKey(uint32_t key, bool send, bool noStamp);
    void setNeighborhoodKey(uint32_t key, bool send, bool noStamp);
    void setAoiKey(uint32_t key, bool send, bool noStamp);
    void setPoiKey(uint32_t key, bool send, bool noStamp);

    // ---- Folders
    static Ref<NSString> folderName(int32_t folderKind);
    Ref<NSString> folderPathForKind(int32_t folderKind, KRLibraryStore *importDatabase);
    Ref<NSString> folderForImageKind(int32_t imageKind, bool forceModified);
    Ref<NSMutableArray> folderPaths() const { return isValid(this) ? mFolderPaths : nullptr; }
    void setFolderPath(int32_t folderKind, const Ref<NSString> &path);
    void setFolderPaths(const Ref<NSArray> &paths);

    // ---- Image variants
    static int32_t publicKindToSlot(int32_t kind);
    static int32_t slotToPublicKind(int32_t slot);
    KRImage *imageAtSlot(int32_t slot) const;
    KRImage *image(int32_t kind) const;
    bool hasImage(int32_t kind) const { return image(kind) != nullptr; }
    bool hasOriginalImage() const { return hasImage(kKRImageOriginal); }
    KRFileImage *fileImage(int32_t kind) const;
    KRFileImage *anyFileImage() const;
    // The variant when it is a shared library's or a subscribed web album's image, else null.
    KRNetworkImage *networkImage(int32_t kind) const;
    KRSubscribedImage *subscribedImage(int32_t kind) const;
    void setImageAtSlot(int32_t slot, KRImage *image, bool send, bool regenerate);
    void setImage(int32_t kind, KRImage *image, bool send, bool regenerate);
    void storeImage(int32_t kind, KRImage *image);
    KRImage *otherImage(bool create);
    // The kind-7 image at the size asked for, loaded in the background by the
    // full-size loader (unless a load of it runs).
    void requestOtherImage(float width, float height);

    // ---- Database
    void insertIntoDatabase(SqDB *engine, bool checkReferences);
    void removeFromDatabase();
    // Deletes the photo's recorded actions (a photo leaving the library).
    void removeActions();

    // ---- Formats, sizes
    uint32_t imageFormat(bool fallbackToCurrent) const;
    uint32_t currentImageFormat() const;
    uint32_t formatOfKind(int32_t kind) const;
    void setCurrentImageFormat(uint32_t format);
    bool hasSourceImage();
    bool hasRevertableOriginal();
    // Whether the current image keeps 16 bits a sample (edits of a RAW source).
    bool currentImageIs16Bit();
    // Writes the pixels of a file variant (the part inside rect, y from the
    // top; zero: all) to its file with the photo's metadata (for the current
    // image the metadata attached to it, when any), then stamps and announces
    // the modification date. The writer's status; -50 without the variant.
    int32_t writeImage(int32_t kind, CGRect rect, bool setOrientation);
    // Writes the current image as a 16-bit TIFF file rendered from image
    // (KRFileImage::writeSixteenBitTIFF) with the current image's metadata
    // (else the photo's); once the file is in place the other image follows
    // the renamed file and the modification date is stamped and announced.
    int32_t writeSixteenBitImageFile(const Ref<CIContext> &context, const Ref<CIImage> &image, CGColorSpaceRef space,
                                     uint32_t width, uint32_t height);
    CGSize imageSize(int32_t kind, bool oriented) const;
    CGSize displaySize(int32_t kind, bool oriented) const;
    void setImageSize(int32_t kind, float width, float height, bool send);
    void setEditedSize(float width, float height, bool send);
    float aspectRatio(int32_t kind, bool oriented) const;
    float aspectRatioHW(int32_t kind, bool oriented) const;
    CGRect imageRect(int32_t kind, bool oriented) const;
    float imageRotation(int32_t kind) const;
    float imageCurrentToOriginalRotation(int32_t kind) const;
    bool isRotated(bool both, int32_t kind) const;
    CGRect displayRectInBounds(int32_t kind, float aspect) const;
    void lockImage(int32_t kind);
    void unlockImage(int32_t kind);
    bool isImageLocked(int32_t kind) const;
    bool isImageAvailable(int32_t kind) const;
    void purgeImage(int32_t kind, bool unlockFirst);
    bool prepareImage(int32_t kind, uint32_t flags) const { return true; }
    int16_t requestImageData(int32_t kind);
    void loadImage(int32_t kind, bool lock, bool option1, bool option2);
    // Makes sure the kind, or the thumbnail in its place, is available; a
    // loaded thumbnail comes back as a request (a kind) to release.
    bool ensureDrawableKind(int32_t kind, int32_t **request);
    void releaseDrawableKind(int32_t *request, bool purge);
    // A new decoded image of the current file or of the thumbnail (caller releases).
    CGImageRef createImageSource(bool fromThumbnail);
    // The current image of a photo that is still on a camera.
    void setCameraImage(const id &cameraItem);
    // Draws a kind into the current graphics context, with the thumbnail (or a
    // placeholder frame) in its place while it is not loaded.
    void drawImage(int32_t kind, float x, float y, float width, float height, bool flipY, float alpha,
                   bool cropToAspect);

    // ---- File sizes
    uint64_t imageFileSize(int32_t kind, bool fallback) const;
    uint64_t importFileSize();
    uint64_t totalFileSize() const;
    void setImageFileSize(int32_t kind, uint64_t size);
    int32_t fileSize(bool fallback) const;
    uint64_t diskUsage(uint64_t blockSize);

    // ---- Paths (modes of KRFileInfo::path)
    Ref<NSString> imagePath(int32_t mode);
    bool imageFileExists(int32_t mode);
    double imageFileModificationDate();
    // The pixel sizes of the current and the other image read again from
    // their files (a file that cannot be read keeps its size).
    void refreshImageSizes();
    Ref<NSString> originalPath(bool fallbackToCurrent, int32_t mode);
    bool originalFileExists(int32_t mode);
    Ref<NSString> sourceRelativePath(bool fallbackToCurrent, bool ignoreAlias) const;
    Ref<NSString> imageRelativePath(bool ignoreAlias) const;
    bool isImageRelinked(int32_t kind) const;
    bool originalIsRelinked(bool orCurrent) const;
    Ref<NSString> originalImagePath(int32_t mode, bool orDefault);
    Ref<NSString> thumbnailPath(int32_t mode, bool orDefault);
    Ref<NSString> thumbnailPathOrDefault(int32_t mode, bool orDefault);
    Ref<NSString> thumbnailRelativePath(bool ignoreAlias, bool orDefault);
    Ref<NSString> defaultPathForKind(int32_t kind, bool relative, bool forceModified);
    Ref<NSString> faceImagePath(int32_t faceIndex, int32_t mode, bool orDefault);
    bool faceImageExists(int32_t faceIndex);
    KRFileImage *newFaceFileInfo(int32_t faceIndex);

    // ---- Placing, deleting and re-dating files
    void relocateFiles();
    void moveFileToDefaultPlace(int32_t kind);
    int16_t copyFileForDuplicate(int32_t kind, bool honourImportAsLinks);
    void deleteFiles(bool useFileHandler);
    void writeDateToImageFiles(PhotoDate photoDate);

    // ---- Old records
    void fillImageRec(IFFPhotoRecord *record);
    bool initFromArchivedRecord(IFFPhotoRecord *record, bool fromPath);

    // ---- The album XML file
    // Adds under the photo's key (decimal) the dictionary of its entry.
    void writeLibraryXMLEntry(const Ref<NSMutableDictionary> &dictionary);
    Ref<NSMutableDictionary> libraryXMLEntry();
    // Writes the photo's entry as XML property-list text to the stream.
    void printLibraryXMLEntry(FILE *out, const Ref<NSString> &faceXML);

    // ---- Publication dictionaries (web publishing)
    Ref<NSMutableDictionary> publicationDictionary(const id &service, uint32_t albumKey);
    Ref<NSArray> publicationPeople(const id &service, uint32_t albumKey);
    void applyPublicationDictionary(const Ref<NSDictionary> &dictionary, const id &service, uint32_t albumKey);

    // ---- Thumbnails and refresh from the image file
    // Rebuilds the thumbnail from the current file (see the source for what waits for the renderer).
    bool buildThumbnail(bool autoRotate, bool purgeAfter, bool conversionOption, bool makeImport,
                        bool regenerateCaches);
    // The thumbnail rebuilt after an outside edit; the current image reloaded when it was loaded.
    void regenerateThumbnail(bool reloadCurrent);
    // The thumbnail rendered from source (a file with the current image's
    // pixels) into folder, at the thumbnail's path relative to the library
    // root; the photo's thumbnail stays that path in the root, where the
    // caller moves the file.
    bool buildThumbnailInFolder(const Ref<NSString> &source, const Ref<NSString> &folder);
    // Metadata, dates and sizes from the current file (or from fromPath, a
    // file that is to replace it); false when it cannot be read.
    bool refreshFromImageFile(const Ref<NSString> &fromPath = nullptr);
    void setThumbnailFromFile(const Ref<NSString> &path, bool send);
    // The thumbnail made from a rendered image (width x height from the
    // origin), fitted into 360 x 360 and written as a JPEG file at the
    // thumbnail's path (a complete new file replaces the old one), then
    // installed and announced; a failure keeps the old thumbnail.
    void setThumbnailFromRender(const Ref<CIContext> &context, const Ref<CIImage> &image, float width, float height);
    // setThumbnailFromRender for the edit engine; answers 1.
    int32_t setThumbnailFromImage(const Ref<CIContext> &context, const Ref<CIImage> &image, float width,
                                  float height);
    // ---- The photo as the face detector sees it
    CGAffineTransform faceTransform(bool flipY);
    CGAffineTransform inverseFaceTransform(bool flipY);
    KRFileImage *faceThumbnailImage();
    // The image to detect faces in (records which one and its rotation), or null.
    KRFileImage *faceDetectionImage();

    // ---- Rotation and kept originals
    void setImageRotation(int32_t kind, float degrees, bool send);
    void setRotation(float degrees, bool send);
    // Turns the photo by degrees from its current full-size rotation (the
    // import image and the thumbnail follow by the same step).
    void rotateBy(float degrees, bool send);
    // 0, -50 (bad photo, image or path), -120 (no folder) or -43 (file missing or not copied).
    int32_t ensureOriginal(int32_t markAsEdited);
    int32_t makeOriginal(int32_t markAsEdited, int32_t mode);
    // The last step of makeOriginal, under the store's write transaction: the
    // other image takes the edited image's file, `original` becomes the
    // original image; markAsEdited 1 marks the photo edited.
    void installOriginal(KRFileImage *original, KRFileImage *edited, int32_t markAsEdited);
    // Throws the edits away: a RAW or movie photo is rendered anew from its
    // source, another photo gets its kept original back.
    void revertToOriginal();
    void reprocessFromOriginal();
    void refreshImages(bool flag);

    // Debug output.
    void dump() const;

private:
    void init(KRLibraryStore *database, SqPhotoInfo *record);
    // Queues the photo's faces to be found again (revert and reprocess of a
    // photo edited in another program).
    void detectFacesAgain();
    // The thumbnail job (1 thumbnail, 2 current image) that writes the pending
    // rotation of the image kind, with its rotation; 0 when nothing is pending
    // or the photo's files cannot be rendered. Inside a read transaction.
    int32_t pendingRotationJob(int32_t kind, float &rotation);
    // The setter pattern: changed (record setter answered 1) or always.
    void noteChange(bool changed, uint64_t bits, bool send, bool stamp);
    Ref<NSString> levelName(SqPlace *(*level)(SqPhotoInfo *),
                            Ref<NSString> (KRRoll::*eventName)(bool, const Ref<NSString> &), bool orEmpty,
                            bool useEvent, const Ref<NSString> &language);
    // A duplicate's copy of a JPEG current file that carries the colour
    // profile its metadata names (when asked for and the file has none).
    bool copyEmbeddingProfile(KRFileImage *current, const Ref<NSString> &source, const Ref<NSString> &destination);
    uint32_t placeKeyOrEvent(uint32_t SqPhotoInfo::*column, uint32_t (KRRoll::*eventKey)() const, bool useEvent);
    void setPlaceKey(int (*setter)(SqPhotoInfo *, uint32_t), uint32_t key, bool send, bool noStamp);
    void convertEntries(IFFPhotoRecord *record);
    void repairOldLayouts(IFFPhotoRecord *record, bool &ok);
    void repairCurrentImage(IFFPhotoRecord *record, bool &ok);
    void recomputeUpgradedEditState();
    void readMissingSizes();
    void repairVersion8(KRFileImage *original);
    void buildConvertedEditList(IFFPhotoRecord *record);
    void updateCameraColumnsFromPresentMetadata();
    void applyLegacyAttributes(const Ref<NSDictionary> &attrs, const Ref<NSString> &dataFileName);
    void applyLegacyKeywords(const Ref<NSArray> &words);
    // ownFolder: the folder of the photo's directory record (relative to the
    // root), where its files lie when the source names a stale folder.
    bool buildLegacyImages(const Ref<NSDictionary> &data, const Ref<NSDictionary> &attrs, int32_t libraryVersion,
                           const Ref<NSString> &ownFolder);
    void repointReference(KRFileImage *image, const Ref<NSString> &root, const Ref<NSString> &relPath);
    Ref<NSString> sourcePathForKind(int32_t kind, int32_t mode);
    bool buildRendition(bool conversionOption);
    bool thumbnailFromFile(const Ref<NSString> &source, const Ref<NSString> &thumbPath, const Ref<NSString> &relative,
                           bool autoRotate, bool regenerateCaches);
    bool thumbnailFromWorkingImage(KRFileImage *working, const Ref<NSString> &thumbPath, bool makeImport,
                                   bool purgeAfter, bool regenerateCaches);
    bool runThumbnailJob(const KRThumbnailRequest &request, const Ref<NSString> &source,
                         const Ref<NSString> &destination, bool asynchronous, KRThumbnailResult &result);
    void applyNewThumbnail(const Ref<NSString> &destination, float originalRotation,
                           const Ref<KRImageMetadata> &metadata, const KRThumbnailResult &result);
    void applyNewCurrentImage(const Ref<NSString> &destination, float appliedRotation, const KRThumbnailResult &result);

    SqPhotoInfo *mRecord = nullptr;
    uint32_t mKey = 0;
    uint32_t mStackKey = 0;
    KRRoll *mRoll = nullptr;
    KRStack *mStack = nullptr;
    Ref<KeyMgr> mKeywords;
    Ref<KRImageMetadata> mUserData;
    Ref<NSMutableArray> mFolderPaths;
    uint32_t mSanityTag = kKRPhotoSanityTag;
    bool mRemoved = false;
    KRLibraryStore *mDatabase = nullptr;
    uint8_t mAlreadyImported = 0;
    KRImage *mImages[kKRImageSlotCount] = {};
    uint64_t mPendingChanges = 0;
    int8_t mShared = 0;
    int8_t mIsMovie = -1;
    uint32_t mUseCount = 0;
    Ref<EditList> mEditList;
    id mCameraObject;
    int32_t mThumbnailer = 0;
    Ref<NSObject> mProxy;
    KRLibraryStore *mImportDatabase = nullptr;
    bool mDetached = false;
    bool mImageInUse = false;
    int32_t mViewerIndex = -1;
    int32_t mDetailViewerIndex = -1;
    uint8_t mCut = 0;
    uint32_t mNewEventKey = kKRNewEventKeyUnset;
    CGSize mEditedSize{0, 0};
    uint32_t mJobFormat = 0;  // output format of the running thumbnail job
    MessageReceiver mThumbnailReceiver{};
};

// The photo's scripting object: holds a pointer the photo clears when it dies.
class KRPhotoObjCProxy : public NSObject {
    KR_DECLARE_CLASS(KRPhotoObjCProxy, NSObject)
public:
    KRPhotoObjCProxy() = default;
    static Ref<KRPhotoObjCProxy> proxyWithPhotoInfo(KRPhotoInfo *photo);
    void initWithPhotoInfo(KRPhotoInfo *photo) { mPhotoInfo = photo; }
    void setPhotoInfo(KRPhotoInfo *photo);
    KRPhotoInfo *photoInfo() const;
    Ref<NSNumber> uniqueID();
    Ref<NSNumber> canTerminate() const;
    id objectSpecifier() const { return nullptr; }  // no scripting layer yet

    // Properties (getters read without a transaction of their own; setters
    // open one write transaction of the photo's store).
    Ref<NSString> name() const;
    void setName(const Ref<NSString> &name);
    Ref<NSString> aeTitle() const { return name(); }
    void setAeTitle(const Ref<NSString> &title) { setName(title); }
    Ref<NSString> annotation() const;
    void setAnnotation(const Ref<NSString> &annotation);
    Ref<NSNumber> rating() const;
    void setRating(const Ref<NSNumber> &rating);
    Ref<NSNumber> gpsLatitude() const;
    void setGpsLatitude(const Ref<NSNumber> &value);
    Ref<NSNumber> gpsLongitude() const;
    void setGpsLongitude(const Ref<NSNumber> &value);
    Ref<NSNumber> width() const;
    Ref<NSNumber> height() const;
    Ref<NSString> imagePath() const;
    // Removes the keyword (its key) and announces the change; nothing when the photo lacks it.
    void removeKeyword(uint32_t keywordKey);
    Ref<NSCalendarDate> aeDate() const;
    void setAeDate(const Ref<NSDate> &date);
    Ref<NSArray> aeKeywords() const;
    Ref<NSArray> aeDimensions() const;
    Ref<NSString> aeImageFileName() const;
    Ref<NSString> originalPath() const;
    Ref<NSString> thumbPath() const;
    Ref<NSString> aeThumbFileName() const;
    Ref<NSNumber> gpsAltitude() const;
    void setGpsAltitude(const Ref<NSNumber> &value);
    // Commands: add to an album (the current album when nil), remove (from
    // the album, else to the trash, through the current window's controller),
    // duplicate, geocode.
    void handleAddScriptCommand(AlbumInterface *toContainer);
    void handleRemoveScriptCommand(AlbumInterface *fromContainer);
    void handleDuplicateScriptCommand(AlbumInterface *toContainer);
    void handleGeocodeScriptCommand();

private:
    KRPhotoInfo *mPhotoInfo = nullptr;  // not owned; cleared by the photo's destructor
    Ref<NSNumber> mUniqueID;
};
