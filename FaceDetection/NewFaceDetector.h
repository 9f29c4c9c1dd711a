// NewFaceDetector: the face store of one library. It owns the connection to
// "face.db" (with "face_blob.db" attached as `aux`), the caches of detected
// faces and persons, the per-photo bookkeeping of detection after an upgrade,
// the queues of the face metadata backup, and the face-change announcements.
//
// Locks, always taken in this order: the library's transaction (FaceLibrary),
// the database lock (recursive, every statement runs under it), the caches'
// own locks. Flags read without a lock are atomics.
//
// Failures: an SQLite error (result 1..99) is logged when the default
// "LogFaceDB" is on and the operation goes on. Opening is stricter: a face
// database that cannot be read cleanly, a failed attach, or a failed
// conversion changes no file and leaves the store closed (isOpen() false);
// the next creation of a store for the library tries again.
#pragma once

#include "FaceDetection/FaceLibrary.h"
#include "FaceDetection/FaceRecognitionEngine.h"
#include "FaceDetection/FaceKeyState.h"
#include "FaceDetection/FacePeopleModel.h"
#include "FaceDetection/FaceRecords.h"
#include "Key/KeyMgr.h"
#include "model/KRImage.h"
#include "SqDB/SqTypes.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSColor.h"
#include "support/MessageChannel.h"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

class FileJournal;
class KRPhotoList;
class KRInvocationQueue;

// One bound parameter of a face store statement: an integer, a real, a text
// (nil or empty binds NULL) or a blob (nil or empty binds NULL).
struct FaceSQLValue {
    template <class I, class = std::enable_if_t<std::is_integral_v<I>>>
    FaceSQLValue(I value) : integer(int64_t(value)) {}
    FaceSQLValue(double value) : real(value), kind(Real) {}
    FaceSQLValue(Ref<NSString> value) : text(std::move(value)), kind(Text) {}
    FaceSQLValue(Ref<NSData> value) : blob(std::move(value)), kind(Blob) {}
    int64_t integer = 0;
    double real = 0;
    Ref<NSString> text;
    Ref<NSData> blob;
    enum { Integer, Real, Text, Blob } kind = Integer;
};

// A feature segment of a drawn face: two feature points and the colour.
struct FaceFeatureSegment {
    int from, to;
    float r, g, b, a;
};

// How the store is set up.
struct FaceDetectorOptions {
    // Start the detect-on-upgrade worker after set-up. Unset: the default
    // "DEBUG_DETECT_ON_LAUNCH" (YES when absent) decides. The upgrade road
    // passes false and lets the worker run at the next open.
    std::optional<bool> startDetectOnUpgrade;
    // Start the two one-thread work queues (detection, similar faces).
    bool startWorkQueues = true;
    // The store is built beside new databases that a later commit flushes to
    // the disk as a whole (and that are thrown away when the run stops
    // before it): its own writes are not synced one by one.
    bool syncedByCommit = false;
};

// Message values of the store's message category.
inline constexpr NSStringConstant kAffectedImageKeysIndexSetKey{"kAffectedImageKeysIndexSetKey"};
inline constexpr NSStringConstant kAffectedFaceKeysIndexSetKey{"kAffectedFaceKeysIndexSetKey"};
inline constexpr NSStringConstant kImageDbKey{"kImageDbKey"};
inline constexpr NSStringConstant kPhaseKey{"kPhaseKey"};
inline constexpr NSStringConstant kCompletedItemsKey{"kCompletedItemsKey"};
inline constexpr NSStringConstant kTotalItemsKey{"kTotalItemsKey"};
inline constexpr NSStringConstant kSecondsRemainingKey{"kSecondsRemainingKey"};
inline constexpr NSStringConstant kSampleImageKeyKey{"kSampleImageKeyKey"};
inline constexpr NSStringConstant kSampleFaceIndexKey{"kSampleFaceIndexKey"};
inline constexpr NSStringConstant kSimilarFacesTestFaceKey{"kSimilarFacesTestFaceKey"};
inline constexpr NSStringConstant kSimilarFacesResults{"kSimilarFacesResults"};

// Tasks of the store's messages.
enum : NSInteger {
    kFaceTaskFacesChanged = 1,
    kFaceTaskUpgradeDetectProgress = 2,
    kFaceTaskDetectProgress = 3,
    kFaceTaskSimilarFaces = 4,
};

// States of `upgrade_detect` rows.
enum : int {
    kDetectStateUpgradeWaiting = 0,
    kDetectStateUpgradeDetected = 1,
    kDetectStateRequestWaiting = 2,
    kDetectStateRequestDetected = 3,
    kDetectStateDetecting = 10,  // added to a waiting state while detection runs
};

// Floats a short text on the screen for a while, in a window of its own
// centred a fraction of the way up the main screen. The program installs the
// window kit's notes; until then a note is dropped. Called on the main thread.
class FaceScreenNotes {
public:
    virtual ~FaceScreenNotes() = default;
    virtual void showNote(const Ref<NSString> &text, double seconds, float screenFraction, const Ref<NSColor> &textColor,
                          NSInteger windowLevel) = 0;
};
void FaceSetScreenNotes(FaceScreenNotes *notes);
FaceScreenNotes *FaceInstalledScreenNotes();

class NewFaceDetector : public NSObject, public FaceRecognitionManagerDelegate {
    KR_DECLARE_CLASS(NewFaceDetector, NSObject)
public:
    NewFaceDetector();  // init: locks, caches, progress fields, debug switches
    ~NewFaceDetector() override;

    // initWithDB:databaseRoot: — sets up the store of `library` over the face
    // files in `databaseRoot` (which may differ from the library's root; the
    // backup always goes below library->root()).
    static Ref<NewFaceDetector> detectorWithLibrary(FaceLibrary *library, const Ref<NSString> &databaseRoot,
                                                    const FaceDetectorOptions &options = {});
    // The set-up itself, for a store made with the default constructor (or a
    // subclass); false when the store stayed closed.
    bool initWithDB(FaceLibrary *library, const Ref<NSString> &databaseRoot, const FaceDetectorOptions &options = {});

    static Ref<NSString> mainDatabaseName();  // "face.db"
    static Ref<NSString> blobDatabaseName();  // "face_blob.db"
    static NSInteger messageCategory();       // registered as "NewFaceDetector"
    // Creates the current layout on a connection (statement by statement,
    // failures only logged; the `aux` objects only when aux is attached).
    static bool createTablesInDatabase(sqlite3 *db, int version);
    // Whether SQLite errors are logged (the default "LogFaceDB").
    static void setLogsDatabaseErrors(bool on);
    // A brief log line (mode 3) when the default "LogFaceDB" is on.
    static bool logsFaceWork();
    static void logFaceWork(const char *domain, const char *key, const Ref<NSString> &text);

    bool isOpen();
    // Whether set-up created the face tables from nothing.
    bool wasCreated() const { return mCreated; }
    FaceLibrary *library() const { return mLibrary; }
    sqlite3 *database() const { return mDB; }
    std::recursive_mutex &databaseLock() { return mDbAccessLock; }

    // -- Connection and transactions --
    int openDB(const Ref<NSString> &path);
    int closeDB();
    void beginTransaction();
    void commitTransaction();
    void resetTransactionCount();
    int transactionDepth();
    // Logs an SQLite error result (and counts it); answers `result`.
    int check(int result, int line);
    // Writes of several statements that stand or fall as a whole (nested
    // freely, under the database lock): a savepoint inside the store's
    // transaction. When any statement fails before the outermost end, every
    // write since its begin is rolled back and the cache changes handed to
    // afterAtomicWrite are dropped; else they are made, in order, at that
    // end. Outside an atomic write a cache change is made at once.
    void beginAtomicWrite();
    bool endAtomicWrite();  // false: rolled back
    void afterAtomicWrite(std::function<void()> change);
    int execute(const char *sql, int line);

    // -- Prepared statements, binding, reading --
    sqlite3_stmt *cachePreparedStatement(const char *sql, int32_t key);
    void flushPreparedStatementCache();
    static int bindString(const Ref<NSString> &string, sqlite3_stmt *stmt, int index);
    static int bindBlob(const Ref<NSData> &data, sqlite3_stmt *stmt, int index);
    static int bindBlob(const void *bytes, size_t length, sqlite3_stmt *stmt, int index);
    // Binds the values at 1, 2, 3 ... (see FaceSQLValue).
    static void bindValues(sqlite3_stmt *stmt, std::initializer_list<FaceSQLValue> values);
    static int bindMutableDictionary(const Ref<NSDictionary> &dictionary, sqlite3_stmt *stmt, int index);
    static Ref<NSString> stringFromStatement(sqlite3_stmt *stmt, int column);
    static Ref<NSData> blobFromStatement(sqlite3_stmt *stmt, int column);
    static Ref<NSMutableDictionary> mutableDictionaryFromStatement(sqlite3_stmt *stmt, int column);
    static Ref<NSMutableString> commaSeparatedKeyStringFromIndexSet(const Ref<NSIndexSet> &keys);
    static Ref<NSMutableString> commaSeparatedKeyStringFromKeyMgr(const KeyMgr *keys);  // in the list's order

    // -- Schema --
    bool createDBTables();

    // -- Caches --
    DetectedFaceCache *detectedFaceCache() { return mDetectedFaceCache.get(); }
    KRPersonCache *personCache() { return mPersonCache.get(); }
    void cacheDetectedFaces();
    void cacheDetectedFacesBlobs();
    void cachePeople();
    void cachePeopleBlobs();

    // -- Change announcements (per thread) --
    int changeNotificationTransactionCount();
    void beginChangeNotificationTransaction();
    void endChangeNotificationTransaction();
    void notifyChangedImages(const Ref<NSIndexSet> &photoKeys, const Ref<NSIndexSet> &faceKeys);
    void notifyUpgradeDetectProgress();
    void notifyDetectProgress();
    bool isOrphanCleaningDeferredForCurrentThreadWithFlagging(bool flag);
    void deferOrphanCleaningForCurrentThread(bool defer);
    void handleDbMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3);
    void photoChanged(uint32_t photoKey, uint64_t changeMask);
    void showActivity(bool show);
    // A debug aid: the text in white, a quarter up the main screen, for a
    // second, above the library's windows (from any thread).
    void screenNote(const Ref<NSString> &text);

    // -- Faces --
    // Original unit space into `rect`: the base transform when given, else
    // the photo's transform into its current image (y from the top when
    // flipped); then scaled by the rectangle's size and moved to its origin.
    CGAffineTransform getTransformFor2(uint32_t photoKey, CGRect rect, bool flipped, const CGAffineTransform *transform);
    // The face's bounding box in `target` (faces: the photo's when nil); the
    // zero rectangle without such a photo or face.
    CGRect rectForFace(int32_t faceIndex, uint32_t photoKey, CGRect target, const Ref<NSArray> &faces);
    // The cached face's rectangle under its photo's transform to the target,
    // already taken (null: the photo is not in the library, no rectangle).
    CGRect rectForFace(int32_t faceIndex, uint32_t photoKey, const CGAffineTransform *toTarget);
    // The same for many faces at once (photo key, face index, transform),
    // read off the cache in one pass.
    struct FaceRectAsk {
        uint32_t photoKey;
        int32_t faceIndex;
        const CGAffineTransform *toTarget;
    };
    std::vector<CGRect> rectsForFaces(const std::vector<FaceRectAsk> &asks);
    // The face's percentage rectangle in the current image grown by 0.6 of
    // its size on each side, cut (not shifted) at the image's edges.
    CGRect paddedPercentageRectForFace(int32_t faceIndex, uint32_t photoKey, const Ref<NSArray> &faces);
    // The box of every corner of the photo's faces wider than 0.05 (original
    // unit space); origin at the largest float and zero size without one.
    CGRect percentageRectOfImportantFaces(uint32_t photoKey);
    // The important faces' box with a margin of 0.5 of its size (0.2 with two
    // or more faces not ignored), the margin lowered while above 0.6.
    CGRect kenBurnsSafePercentageRect(uint32_t photoKey);
    // Points 0-3 as putFaceRectPointsForInfo and feature points 0 and 1 as
    // (x, 1 - y) of the photo's faceNumber-th face (from 1; nothing outside
    // the faces), all six turned about the centre by `rotation` radians.
    void putFaceRectPointsForImage(uint32_t photoKey, int32_t faceNumber, CGRect insideRect, CGPoint *points,
                                   float rotation);
    // Draws the boxes of the photo's faces (those of `faceSet` when given)
    // that lie whole in `rect`: white (red for the face key to highlight)
    // with a green top edge, the eye, eye-corner and mouth segments and the
    // face index ("[n]" for a user-drawn face) on a dark label.
    void drawFaceDataForImage(uint32_t photoKey, CGRect rect, CGContextRef context, const Ref<NSIndexSet> &faceSet,
                              int32_t hiliteFaceKey, bool flippedView, const CGAffineTransform *transform);
    void drawFaceDataForImage(uint32_t photoKey, CGRect rect, CGContextRef context, const Ref<NSIndexSet> &faceSet,
                              int32_t hiliteFaceKey, bool flippedView);
    // Every face's box in red over the edited display of the photo framed by
    // `rect` (zoom and face key are not used).
    void drawFaceDataForImage(uint32_t photoKey, CGRect rect, CGContextRef context, float zoom, int32_t hiliteFaceKey);
    // Every face's box (red, green top edge) and feature segments into the
    // current OpenGL context: the vertices in pixels of the first face's
    // detection image (y down), carried into `rect` by getGLTransformFor.
    void glDrawFaceDataForImage(uint32_t photoKey, CGRect rect);
    // Unit coordinates through the photo's crop, straighten and rotation edits into `rect`.
    CGAffineTransform getTransformFor(uint32_t photoKey, CGRect rect, float scannedFileWidth, float height);
    // Pixels of a scannedFileWidth x height image of the photo into `rect`.
    CGAffineTransform getGLTransformFor(uint32_t photoKey, CGRect rect, float scannedFileWidth, float height);
    CGRect unitRectForForImageKey(uint32_t photoKey, int32_t faceIndex);
    // The user's rectangle of a face, given in unit coordinates of the
    // photo's current image, stored in those of its original image; cache
    // and file change together or not at all.
    void updateUserFaceRect(CGRect rect, uint32_t photoKey, int32_t faceIndex);
    void clearUserFaceRectForImageKey(uint32_t photoKey, int32_t faceIndex);
    // False when a crop or straighten (edit states 1 and 3) cut part of the
    // face away; true for a photo that is gone or not edited so.
    bool isFaceVisibleForPhotoInfo(uint32_t photoKey, int32_t faceIndex);
    Ref<NSString> faceXMLForImageKey(uint32_t photoKey);
    void deleteDataForImageKey(uint32_t photoKey, int32_t faceIndex, bool correlationDataOnly, bool skipOrphanCleaning);
    void deleteFaceTileForImageKey(uint32_t photoKey, int32_t faceIndex);
    // The tile files of one face or (-1) of every face not ignored.
    std::vector<Ref<NSString>> faceTilePaths(uint32_t photoKey, int32_t faceIndex);
    void deleteOrphanFaceNameAndExternal();
    void invalidateSimilarFacesCaches();
    int32_t createNewFaceKey();

    // -- Feature points and faces of photos --
    static constexpr int kFeatureCount = 11;
    void deleteFeaturesForImage(uint32_t photoKey, int32_t faceIndex);
    void saveFeaturesForImage(uint32_t photoKey, int32_t faceIndex, int count, const CGPoint *points,
                              const float *confidences);
    // Points of rows whose feature_index lies outside 0..10 (a damaged file) are skipped.
    void loadFeaturesForImage(uint32_t photoKey, int32_t faceIndex, int *count, CGPoint *points, float *confidences);
    void loadFeaturesForImage(uint32_t photoKey, int32_t faceIndex, int *count, CGPoint *points, float *confidences,
                              float rotatingByAngle, float width, float height);
    Ref<NSMutableArray> facesForPhotoKey(uint32_t photoKey);
    int32_t faceIndexForFaceKey(int32_t faceKey, uint32_t photoKey);
    int32_t faceKeyForPhotoKey(uint32_t photoKey, int32_t faceIndex);
    int32_t facesInImageKey(uint32_t photoKey, bool includeIgnored);
    Ref<NSMutableArray> imageKeysWithFaces();
    // The number of faces (detected_face rows) of the photos of a list.
    int32_t numberOfFacesInPhotos(const KRPhotoList *photos);
    int32_t numberOfFacesInPhotoKeys(const std::vector<uint32_t> &photoKeys);
    // The photo keys of the events (unknown events add nothing).
    Ref<NSMutableIndexSet> imageKeysInEventKeys(const Ref<NSIndexSet> &eventKeys);
    // Adds the cached face as a detected-face entry; nothing when it is not cached.
    void gatherDetectedFaceStateIn(FaceKeyState *state, uint32_t photoKey, int32_t faceIndex);
    bool isFaceUserAddedForImage(uint32_t photoKey, int32_t faceIndex);
    bool isFaceIgnoredForImageKey(uint32_t photoKey, int32_t faceIndex);
    int32_t faceThumbnailPositionForImageKey(uint32_t photoKey, int32_t faceIndex);
    // Look-ups answered by the detected-face cache.
    Ref<NSMutableIndexSet> faceIndicesForImageKey(uint32_t photoKey, bool includeIgnored);
    Ref<NSMutableIndexSet> faceKeysIndexSetForPhotoKey(uint32_t photoKey);
    Ref<NSArray> faceKeysForPhotosKeys(const Ref<NSArray> &photoKeys);
    Ref<NSArray> nonNamedFaceKeysForPhotosKeys(const Ref<NSArray> &photoKeys);
    Ref<NSArray> namedFaceKeysForPhotosKeys(const Ref<NSArray> &photoKeys);
    Ref<NSMutableArray> facePathsForFaceKey(int32_t faceKey);
    Ref<NSMutableArray> detectedFacesWithInitialFaceKey(int32_t initialFaceKey);
    Ref<NSMutableArray> detectedFacesForPhotoKey(uint32_t photoKey);  // rejected ones left out
    // Answers true when the (user-drawn) face was deleted instead.
    bool setFaceIgnored(bool ignored, uint32_t photoKey, int32_t faceIndex);
    void deleteDetectedFacesForImageKey(uint32_t photoKey);
    void deleteDetectedFacesDataForImageKey(uint32_t photoKey);
    void regenerateAllFaceTilesForImage(uint32_t photoKey);
    // The image file the detection reads for a photo; nil when it has none.
    Ref<NSString> fullPathOfPhotoInfo(uint32_t photoKey);
    // Renders the crop (pixels of the image, y down) into the tile image, at
    // most 240 on its longer side, in sRGB with the watermark when given,
    // and writes the tile's file; true when the file was written.
    virtual bool saveFaceThumbnailForImage(KRFileImage *tile, CGImageRef image, CGRect cropRect,
                                           const Ref<WatermarkInfo> &watermark);
    // Writes the whole image into the file image's file in its format, with
    // the profile of the image's colour space (`colorProfile` is not used);
    // false without image, file image or path, or when no bitmap could be made.
    bool saveJPEGImageFile(KRFileImage *file, CGImageRef image, const Ref<NSData> &colorProfile);
    // Makes the tiles of a photo's faces that are not ignored (NSNotFound) or
    // of one face, cut from the photo's full-resolution image: a face moved
    // out of the current image by a crop gets none, a photo without that
    // image none at all. Announces the detection's progress; answers NO.
    virtual bool createThumbnailForFaceInPhoto(uint32_t photoKey, NSUInteger faceIndex);
    // The pixels a tile is cut from: the face's rectangle in the current
    // image (unit space, y from the top) grown by 0.6 of its size on every
    // side and kept inside the image, rounded outward to whole pixels of a
    // width x height image (an edge within 1/1000 pixel of a whole one taken
    // as it), then the square at its origin with the smaller side. `paddedUnitRect` (may be null) gets the grown rectangle.
    static CGRect faceTileCropRect(CGRect currentUnitRect, size_t width, size_t height, CGRect *paddedUnitRect);
    // -- Storing detection results --
    // Records of every cached face of the photo (rejected and ignored ones
    // too), new copies the caller may change.
    Ref<NSMutableArray> allDetectedFacesForPhotoKey(uint32_t photoKey);
    // The first face whose user rectangle (faceWithRect: whose corners'
    // box) and `rect` overlap by more than half of the area of either.
    Ref<FaceRecognitionInfo> faceWithUserRect(CGRect rect, uint32_t photoKey, const Ref<NSArray> &faces);
    Ref<FaceRecognitionInfo> faceWithRect(CGRect rect, uint32_t photoKey, const Ref<NSArray> &faces);
    // Replaces the photo's rows, blobs, feature points and cached faces by
    // `faces`, in one transaction (nested into the caller's).
    void storeDetectedFaces(const Ref<NSArray> &faces, uint32_t photoKey);
    // -- Detection requests --
    // Records the photos to detect (state 2, finished at the next start when
    // a quit cuts the request short) and queues the request on the detection
    // queue; returns at once.
    virtual void queueDetectFacesInPhotosWithKeys(const Ref<NSArray> &photoKeys, const Ref<NSArray> &correlateKeys,
                                                  bool discardPreviousCorrelation, const Ref<NSString> &context);
    // Runs a request on the calling thread with an engine of the installed
    // factory (none: nothing is detected and the recorded rows wait): the
    // detect-on-upgrade worker pauses meanwhile.
    void detectFacesInPhotosWithKeys(const Ref<NSArray> &photoKeys, const Ref<NSArray> &correlateKeys,
                                     bool discardPreviousCorrelation, const Ref<NSString> &context);
    // Counted suspension of every detection pass (between two photos); calls pair.
    void suspendFaceDetection();
    void resumeFaceDetection();
    bool isFaceDetectionSuspended() const;
    // The face records a ranking or suggestion puts in play under its context
    // (by person, then date); the engine reads them back by person.
    void setCorrelationCachedFaces(const Ref<NSString> &context, const Ref<NSArray> &faces);
    void removeCorrelationCachedFaces(const Ref<NSString> &context);

    // -- Web-service faces and person identities --
    static int32_t externalServiceKeyForService(const Ref<NSString> &service);
    static Ref<NSString> serviceKeyForExternalService(int32_t serviceKey);
    Ref<NSMutableArray> allExternalFacesForPhotoKey(uint32_t photoKey, uint32_t albumKey, int32_t serviceKey);
    Ref<KRExternalFace> externalFaceForPhotoKey(uint32_t photoKey, int32_t faceIndex, uint32_t albumKey,
                                                int32_t serviceKey);
    bool externalFaceExists(const Ref<KRExternalFace> &face);
    void updateExternalFace(const Ref<KRExternalFace> &face);
    void removeExternalFace(const Ref<KRExternalFace> &face);
    void removeExternalFacesForAlbum(uint32_t albumKey);
    void removeExternalFacesForPhotoKey(uint32_t photoKey, uint32_t albumKey);
    void updateExternalFaceIndexForPhotoKey(uint32_t photoKey, int32_t from, int32_t to);
    int32_t faceKeyForExternalReference(const Ref<NSString> &reference, int32_t serviceKey);
    Ref<NSString> externalReferenceForFaceKey(int32_t faceKey, int32_t serviceKey);
    void changeFaceKeyTo(int32_t faceKey, const Ref<NSString> &reference, int32_t serviceKey);
    void updateExternalReference(const Ref<NSString> &reference, int32_t serviceKey, int32_t faceKey);
    void updateOwnerServiceKey(int32_t serviceKey, uint32_t photoKey, int32_t faceIndex);

    // -- Persons, face keys, names and summaries --
    int32_t dissociateImageKey(uint32_t photoKey, int32_t faceIndex, bool updateInitialFaceKey);
    void updateFaceCorrelationFaceKey(int32_t faceKey, int32_t initialFaceKey, const Ref<NSArray> &facePaths);
    void updateFaceCorrelationFaceKey(int32_t faceKey, const Ref<NSArray> &facePaths);
    void updateFaceCorrelationFaceKey(int32_t faceKey, uint32_t photoKey, int32_t faceIndex);
    void updateFaceCorrelationFaceKey(int32_t faceKey, int32_t initialFaceKey, uint32_t photoKey, int32_t faceIndex);
    bool isFaceKeyNamed(int32_t faceKey);
    // Name, e-mail and full name of a cached person (all nil when not cached).
    struct FaceNameInfo {
        Ref<NSString> name, email, fullName;
    };
    void faceNameInfo(FaceNameInfo *info, int32_t faceKey);
    int32_t addNewFaceNameInfo(const FaceNameInfo &info);
    void addNewFaceNameInfo(const FaceNameInfo &info, int32_t faceKey);
    void deleteFaceNameWithKey(int32_t faceKey);
    // 0 every person, 1 unnamed, 2 named; other values: empty.
    Ref<NSMutableIndexSet> faceKeysWithFilter(int filter);
    NSUInteger uniqueFaceCountWithUnnamed(bool unnamed);
    NSUInteger uniqueFaceCount() { return uniqueFaceCountWithUnnamed(false); }
    int32_t faceCountForFaceKey(int32_t faceKey);
    // The person's newest faces as recognition records (marked named when the
    // person has a name), at most `maxCount` (0: all); nil when none.
    Ref<NSMutableArray> mostRecentDetectedFacesForFaceKey(int32_t faceKey, int32_t maxCount);
    Ref<NSMutableArray> faceInfoInFaceKeys(const Ref<NSIndexSet> &faceKeys);
    Ref<FaceInfo> namedFaceInfoForFaceKey(int32_t faceKey);
    void fillInMemberFacesForFaceInfo(const Ref<FaceInfo> &info);
    void fillInMemberFacesForFaceInfo(const Ref<FaceInfo> &info, const Ref<NSIndexSet> &photoKeys);
    // `photoKeys`: a comma-separated list of photo keys or nil; only the
    // numbers in it are used.
    void fillInMemberFacesForFaceInfo(const Ref<FaceInfo> &info, const Ref<NSString> &photoKeys);
    // Tooltips of the photo's faces that belong to a person (rectangles in `rect`).
    Ref<NSMutableArray> personToolTipsForImageKey(uint32_t photoKey, CGRect rect, bool includeIgnored);
    Ref<NSMutableArray> personToolTipsForImageKey(uint32_t photoKey, const Ref<NSIndexSet> &faceIndices, CGRect rect,
                                                  bool includeIgnored);
    Ref<NSIndexSet> photoKeyIndexSetForHiddenAndDeletedPhotos();
    Ref<NSString> photoKeyStringForHiddenAndDeletedPhotos();
    // The face shown for a person (photo key, face index): the stored key
    // photo when its face is not ignored and the photo is neither hidden nor
    // deleted (and lies in the limit, nil or empty: none), else the most
    // confident such face, which is then stored as the key photo; (0, 0)
    // when there is none.
    virtual Ref<NSIndexPath> keyImageKeyForFaceKey(int32_t faceKey, const Ref<NSIndexSet> &limitToPhotoKeys);

    // -- People editing --
    // Writes the fields that are not nil (an empty one stores NULL); a new
    // e-mail drops the person's web-service identities; the person's faces
    // not yet published lose their publication records.
    void updateFaceNameInfo(const FaceNameInfo *info, int32_t faceKey);
    // The key photo: `photoKey` when it shows a face of the person, else 0.
    void setKeyImageKey(uint32_t photoKey, int32_t faceKey);
    // Folds the sources into the target (its own key among them is skipped):
    // the target takes the first name and service-1 identity it lacks, the
    // sources' faces, and the sources go. All or nothing.
    void mergeFaceKeys(const std::vector<int32_t> *sourceFaceKeys, int32_t targetFaceKey, bool updateInitialFaceKey);
    // Positions 0, 1, 2 ... in the given order; everybody else 999999.
    void storeFaceKeyManualOrder(const std::vector<int32_t> *faceKeys);
    Ref<NSMutableDictionary> faceManualSortOrder();
    id attributeForKey(const id &key, int32_t personKey);
    // A nil value removes the key. The attributes are written unless
    // skipWrite (a person without attribute row gets one).
    void setAttribute(const id &value, const id &key, int32_t personKey, bool skipWrite = false);
    bool detailShowsFacesForFaceKey(int32_t faceKey);
    void setDetailShowsFaces(int detailShowsFaces, int32_t faceKey);  // 1 stores 1, anything else 0
    int32_t faceCount(uint32_t photoKey);
    // Faces with recognition data and a skin score above 0.25.
    int32_t numberOfFacesWithFeatureData(uint32_t photoKey);
    void getNeighborsOfFaceKey(int32_t faceKey, int sortOrder, int32_t *prevFaceKey, int32_t *nextFaceKey);

    // -- People queries and completions (key sets belong to the caller) --
    std::unique_ptr<KeySet> photoKeysForFaceKeys(const Ref<KeyMgr> &faceKeys);
    std::unique_ptr<KeySet> photoKeysForFaceKey(uint32_t faceKey);
    std::unique_ptr<KeySet> faceKeysForPhotoKey(uint32_t photoKey);
    std::unique_ptr<KeySet> photoKeysForUnnamedFaces();
    std::unique_ptr<KeySet> photoKeysForNamedFaces();
    std::unique_ptr<KeySet> photoKeysWithCorrelatedFaces();
    Ref<NSArray> detectedFacesForImageKey(uint32_t photoKey);  // nil when none
    Ref<NSArray> faceRecognitionInfoOrderedByFaceKeyThenDateWithKeys(const Ref<NSArray> &faceKeys);
    // Unnamed persons with a face on the photos (nil or empty: all) that is
    // neither ignored nor on a hidden or deleted photo.
    int32_t unnamedFaceCountInImageKeys(const Ref<NSIndexSet> &photoKeys);
    Ref<NSMutableArray> unnamedFaceInfoInImageKeys(const Ref<NSIndexSet> &photoKeys);
    int32_t unnamedFaceCount() { return unnamedFaceCountInImageKeys(nullptr); }
    Ref<NSMutableArray> unnamedFaceInfo() { return unnamedFaceInfoInImageKeys(nullptr); }
    // The same over the photos of events; events without photos give none
    // (not all of the library's).
    int32_t unnamedFaceCountInEventKeys(const Ref<NSIndexSet> &eventKeys);
    Ref<NSMutableArray> unnamedFaceInfoInEventKeys(const Ref<NSIndexSet> &eventKeys);
    Ref<NSMutableArray> namedFaceInfo();
    // The named persons with their visible faces, for the people grid. A
    // model read before (the grid's current one) lends the strings of its
    // persons whose texts are still the same.
    Ref<KRPeopleModel> peopleModel(KRPeopleModel *earlier = nullptr);
    // Match types: 1 prefix, 2 suffix, 3 whole value, 4 anywhere.
    Ref<NSMutableArray> completionsForFaceNameInfo(const FaceNameInfo *info, bool andNotOr, int matchType);
    void computeCountsForCompletions(const Ref<NSArray> &items, const KeySet *photoKeys);
    Ref<NSString> albumTitleForPeopleKeys(const Ref<KeyMgr> &faceKeys, bool operationIsAnd);

    // -- People state for undo and redo --
    Ref<FaceKeyState> gatherStateForFaceKeys(const std::vector<int32_t> *faceKeys);
    Ref<FaceKeyState> gatherStateForFaceIndexPaths(const Ref<NSArray> &paths);
    // Puts the covered persons and faces back as captured, all or nothing.
    void restoreFaceKeyState(const Ref<FaceKeyState> &state);

    // -- User-drawn faces --
    // A face the user drew (unit rectangle of the photo) as a new person of its own.
    void createUserFaceWithPercentageRect(CGRect rect, CGSize imageSize, uint32_t photoKey, int32_t *faceKey,
                                          int32_t *faceIndex);

    // The insert of a whole detected_face row from a snapshot entry (31
    // values; corners and user rectangle NULL when all theirs are 0).
    static const char *const kDetectedFaceEntryInsert;
    static void bindDetectedFaceEntry(sqlite3_stmt *stmt, const DetectedFaceState &entry);

    // -- Copies of photos --
    // Gives each copy its source's faces (not rejected ones), recognition
    // data, feature points and tiles; lists of unequal length: nothing.
    void duplicatePhotos(const KRPhotoList *sources, const KRPhotoList *copies);

    // -- Similar faces --
    bool haveCachedSimilarFacesForFaceKey(int32_t faceKey);
    void setHaveCachedSimilarFaces(bool cached, int32_t faceKey);
    bool similarFacesOpenForFaceKey(int32_t faceKey);
    void setSimilarFacesOpen(bool open, int32_t faceKey);
    void ignoreSimilarFace(bool ignore, int32_t seedFaceKey, int32_t photoKey, int32_t faceIndex, int32_t faceKey);
    Ref<NSMutableDictionary> loadSimilarFaceIgnoresForImageKey(int32_t photoKey);
    // The stored list when current; else nil, a load being queued (its
    // result comes in a kFaceTaskSimilarFaces message).
    Ref<NSMutableArray> loadSimilarFacesForFaceKey(int32_t seedFaceKey);
    Ref<NSMutableIndexSet> faceKeysIgnoredByFaceKey(int32_t faceKey);
    Ref<NSMutableIndexSet> ignoredFaceKeysForFaceKey(int32_t seedFaceKey);
    void backgroundLoadSimilarFacesForFaceKey(int32_t seedFaceKey);
    // The faces of the photos ranked against the person, best first, with
    // their scores (0-1); runs an engine of the installed factory.
    virtual Ref<NSArray> rankFaceWithKey(uint32_t faceKey, const Ref<NSArray> &photoKeys, Ref<NSArray> *scores,
                                         const Ref<NSString> &context);
    // Named persons whose faces look like the face (person `faceKey` on photo
    // `photoKey`), best first, each a FaceInfo with its score; never a person
    // already on that photo or one that ignores the face's person.
    Ref<NSArray> suggestedFaceNamesForFaceWithKey(uint32_t faceKey, uint32_t photoKey, const Ref<NSArray> &photoKeys,
                                                  const Ref<NSString> &context);

    // -- Detect-on-upgrade bookkeeping --
    void primeDetectOnUpgradeOfAllPhotos();
    void primeDetectAtLaunchOfPhotosWithKeys(const std::vector<uint32_t> &photoKeys);
    void setDetectStateToDetectingOfPhotoWithKey(uint32_t photoKey);
    void setDetectStateToDetectionFailedOfPhotoWithKey(uint32_t photoKey);
    void setDetectStateToNeedingCorrelationOfPhotoWithKey(uint32_t photoKey);
    void setDetectStateToCorrelatedOfPhotoWithKey(uint32_t photoKey);
    void deleteDetectStateOfPhotoWithKey(uint32_t photoKey);
    // Counts of waiting rows (upgrade: states 0, 1; requests: 2, 3).
    void countDetectOnUpgradeRows(int64_t *upgradeCount, int64_t *requestCount);
    bool haveDetectOnUpgrade() const { return mHaveDetectOnUpgrade.load(); }
    // Starts the worker thread when rows wait; logs rows left in detection.
    void startDetectOnUpgradeIfNeeded();
    void detectOnUpgradeWorker();
    // Waits until a worker started by this store has ended (false on timeout).
    bool waitForDetectOnUpgradeWorker(NSTimeInterval timeout);
    bool isDetectOnUpgradeUserSuspended() const { return mDetectOnUpgradeUserSuspended.load(); }
    // True while the worker waits at its pause point and a pause holds it
    // there (for tests and diagnostics).
    bool isDetectOnUpgradeWorkerHeld() const;
    void userSuspendDetectOnUpgrade();
    void userResumeDetectOnUpgrade();
    void suspendDetectOnUpgrade();
    void resumeDetectOnUpgrade();
    // The terminate-queue question: always 2 ("agree later"); the worker stops.
    id canTerminateDetectOnUpgrade();
    void registerCanTerminateDetectOnUpgrade();
    void unregisterCanTerminateDetectOnUpgrade();
    bool wasAskedToStopForTerminate() const { return mWasAskedToStopForTerminate.load(); }
    // The worker's progress as the progress view reads it (without a lock).
    int32_t detectOnUpgradePhase() const { return mDetectOnUpgradePhase.load(); }
    int32_t detectOnUpgradeCompletedItems() const { return mDetectOnUpgradeCompletedItems.load(); }
    int32_t detectOnUpgradeTotalItems() const { return mDetectOnUpgradeTotalItems.load(); }
    double detectOnUpgradeRemainingSeconds() const { return mDetectOnUpgradeRemainingSeconds.load(); }
    // The most confident face stored so far: the progress's sample.
    uint32_t detectOnUpgradeSampleImageKey() const { return mDetectOnUpgradeImageKey.load(); }
    int32_t detectOnUpgradeSampleFaceIndex() const { return mDetectOnUpgradeFaceIndex.load(); }
    // For a library that goes away before this store: a running worker stops
    // after its current photo (the rest waits for the next open), the work
    // queues stop, and nothing reaches the library any more. Holders of the
    // store keep its database.
    void detachFromLibrary();
    // Opens both suspend locks: paused work goes on (and sees why).
    void wakeSuspendedWork();
    // Detection requests waiting in the detection queue (the running one not counted).
    virtual NSUInteger waitingDetectionRequestCount();

    // -- The engine's delegate (detect-on-upgrade answers; the rest comes with detection) --
    void faceRecognitionProcessedItemAtIndex(NSUInteger index, NSUInteger count, int phase, bool *abort,
                                             FaceRecognitionEngine *sender, const Ref<NSString> &context) override;
    NSUInteger numberOfPhotos(const Ref<NSArray> &photos, FaceRecognitionEngine *sender, int phase,
                              const Ref<NSString> &context) override;
    id photoAtIndex(NSUInteger index, const Ref<NSArray> &photos, id *userInfo, FaceRecognitionEngine *sender, int phase,
                    const Ref<NSString> &context) override;
    void releasePhoto(const id &photo, id *userInfo, FaceRecognitionEngine *sender, int phase,
                      const Ref<NSString> &context) override;
    // Marks the photo as in detection and hands the engine its decoded
    // face-detection image (held in userInfo until releaseCGImage); without
    // one the photo waits for the next start, or, with no file at all, leaves
    // the detection list.
    CGImageRef getCGImageOfPhoto(const id &photo, id *userInfo, CGFloat maxDimension, FaceRecognitionEngine *sender,
                                 const Ref<NSString> &context) override;
    void releaseCGImage(CGImageRef image, const id &photo, id *userInfo, FaceRecognitionEngine *sender,
                        const Ref<NSString> &context) override;
    bool writeDetectionAndThumbnailInfoOfFaces(const Ref<NSArray> &faces, const id &photo, id *userInfo,
                                               FaceRecognitionEngine *sender, const Ref<NSString> &context) override;
    // Keeps a believable face: NO (with its reason in the flags and the debug
    // string) when its confidence is too low for its angle, its tile shows
    // too little skin or it is not sharp enough; records its skin score.
    bool validateFace(FaceRecognitionInfo *face, const id &photo, id *userInfo, FaceRecognitionEngine *sender,
                      const Ref<NSString> &context, NSMutableString *debugString) override;
    // A direction angle folded to its distance from the nearest quarter turn.
    static float residualFaceAngle(float directionAngle);
    // Adds the skin of the photo's believable faces (recognition data and a
    // skin score above 0.25) in its pixels (alpha, red, green, blue; rows
    // from the top) to the caller's statistics; the maximum histogram is not
    // filled.
    void loadFaceHistograms(const id &object, uint32_t photoKey, uint8_t *pixelBuffer, size_t rowBytes,
                            size_t bytesPerPixel, int W, int H, bool printing, bool marking, double *pixcount,
                            uint32_t *histLum, uint32_t *histSat, uint32_t *histMax, double *rFirstMoment,
                            double *gFirstMoment);
    // The face's corners bottom-left, bottom-right, top-right, top-left as (x, 1 - y).
    static void putFaceRectPointsForInfo(const DetectedFaceValues &face, CGPoint *points);
    Ref<NSDate> getDateOriginalOfPhoto(const id &photo, id *userInfo, float *shutterSpeedValue, float *apertureValue,
                                       float *ISOSpeedRating, FaceRecognitionEngine *sender,
                                       const Ref<NSString> &context) override;
    CGAffineTransform transformForProvidedImageSpaceToOriginalImageOfPhoto(const id &photo, id *userInfo,
                                                                           FaceRecognitionEngine *sender,
                                                                           const Ref<NSString> &context) override;
    CGAffineTransform transformForOriginalImageSpaceToPovidedImageSpaceOfPhoto(const id &photo, id *userInfo,
                                                                              FaceRecognitionEngine *sender,
                                                                              const Ref<NSString> &context) override;
    void faceRecognitionDidStart(FaceRecognitionEngine *sender, int phase, const Ref<NSString> &context) override;
    void faceRecognitionDidEnd(FaceRecognitionEngine *sender, int phase, const Ref<NSString> &context) override;
    // The photo's faces; those neither rejected nor named get the photo as
    // owner and, when asked, a new person of their own if they have none.
    Ref<NSArray> facesOfPhoto(const id &photo, bool assignFaceKeys, FaceRecognitionEngine *sender,
                              const Ref<NSString> &context) override;
    Ref<NSArray> recentFacesWithFaceKey(NSUInteger faceKey, NSUInteger maxCount, FaceRecognitionEngine *sender,
                                        const Ref<NSString> &context) override;
    // Joins the face's person into the known face's (neither named, both
    // photos present); answers the person the face now belongs to.
    NSUInteger makeFace(FaceRecognitionInfo *face, FaceRecognitionInfo *knownFace, FaceRecognitionEngine *sender,
                        const Ref<NSString> &context) override;
    void logDetectFace(FaceRecognitionInfo *face, const id &photo, const Ref<NSString> &debugString,
                       FaceRecognitionEngine *sender, const Ref<NSString> &context) override;
    void logCorrelateTestFace(FaceRecognitionInfo *testFace, FaceRecognitionInfo *seedFace, float score,
                              const Ref<NSString> &debugString, FaceRecognitionEngine *sender,
                              const Ref<NSString> &context) override;
    void addedSimilarFace(FaceRecognitionInfo *face, FaceRecognitionInfo *seedFace, float score,
                          const Ref<NSString> &debugString, FaceRecognitionEngine *sender,
                          const Ref<NSString> &context) override;
    void replacedSimilarFace(FaceRecognitionInfo *oldFace, FaceRecognitionInfo *newFace, FaceRecognitionInfo *seedFace,
                             float score, const Ref<NSString> &debugString, FaceRecognitionEngine *sender,
                             const Ref<NSString> &context) override;

    // -- Metadata backup --
    void accumulateBackupForImage(uint32_t photoKey);
    void accumulateBackupForFace(uint32_t faceKey);
    void accumulateBackupForQueriedImages(const char *sql);
    void accumulateBackupForQueriedFaces(const char *sql);
    void setBackupForImagesAndFaces();
    void scheduleCompleteBackup();
    int imagesNeedingBackup();
    int facesNeedingBackup();
    int writeAnImageBackup();
    int writeAFaceBackup();
    // Up to `limit` queued photos or persons in key order, their files
    // written first and their queue rows then removed in one transaction;
    // answers the number written, 0 when none is queued, -1 when a queue
    // could not be read or a file could not be written (it stays queued).
    int writeImageBackups(int limit);
    int writeFaceBackups(int limit);
    // The library's save: every queued person, then every queued photo;
    // answers the number of files written (stops at a queue it cannot read).
    int writeQueuedBackups();
    // Write (or delete) one file; false when that failed.
    bool writeImageToBackup(uint32_t photoKey);
    bool writeFaceToBackup(uint32_t faceKey);
    void writeVersionToBackup();
    Ref<NSString> pathForImageBackup(uint32_t photoKey);
    Ref<NSString> pathForFaceBackup(uint32_t faceKey);
    Ref<NSString> pathForVersionBackup();
    Ref<NSMutableDictionary> dictionaryForSQLStatement(const char *sql);
    static bool restoreToRoot(const Ref<NSString> &root, const Ref<NSString> &backupRoot,
                              const std::function<void(double)> &progress);
    // Moves the face files (and journals) of `root` into `folder`; through the
    // caller's journal when one is given, so that a crash puts them back.
    static bool saveCurrentDBFilesToDirectory(const Ref<NSString> &folder, const Ref<NSString> &root,
                                              FileJournal *journal = nullptr);
    // The maintenance purge: deletes both face files, their journals and the
    // face backup of the library folder (no store may have them open).
    static bool purgeFaceDataAtRoot(const Ref<NSString> &root);
    // The maintenance command over the store of the main window's library
    // (no menu offers it; the installed relauncher names the store): asks
    // first, and Cancel answers 0 and changes nothing. Purge stops and closes
    // the store, deletes the face data of its folder and asks the library to
    // relaunch the program; answers 1.
    static int purgeAndRelaunch();
    // The same over a given store.
    static int purgeAndRelaunch(NewFaceDetector *store);
    // The folder of the face files.
    Ref<NSString> databaseRoot() const { return mDatabaseRoot; }

    // Called by SQLite for each changed row of the connection.
    void recordUpdatedRow(int operation, const char *table, sqlite3_int64 rowid);

private:
    int32_t insertFaceNameInfo(const FaceNameInfo &info, int32_t faceKey);
    // The purge after the user agreed: a null store purges nothing and answers 1.
    static int purgeConfirmedStore(NewFaceDetector *store);
    // One tile pass: the photo, its decoded image and the transform into its
    // current image (unit space, y from the top).
    struct FaceTilePass {
        uint32_t photoKey = 0;
        CGImageRef image = nullptr;
        CGAffineTransform transform = CGAffineTransformIdentity;
        bool logging = false;
        Ref<NSString> fileName = ""_ns;
    };
    // The skin test of validateFace (true when the face passes or is not tested).
    bool skinTestFace(FaceRecognitionInfo *face, const id &photo, id *userInfo, FaceRecognitionEngine *sender,
                      const Ref<NSString> &context, NSMutableString *debugString);
    std::vector<int32_t> facesToTile(uint32_t photoKey, NSUInteger faceIndex);
    // How a face box is drawn: box colour, line width set or not, the
    // label's text matrix and the offset of its box below the corner.
    struct FaceBoxStyle {
        bool red = false;
        bool setLineWidth = true;
        CGAffineTransform textMatrix = CGAffineTransformIdentity;
        CGFloat labelBoxDrop = 0;
    };
    FaceEditGeometry editGeometry(uint32_t photoKey);
    void drawFace(const DetectedFace &face, const std::array<CGPoint, 4> &corners, CGAffineTransform t,
                  CGContextRef context, const FaceBoxStyle &style);
    static void drawFaceLabel(const DetectedFace &face, CGPoint topLeft, CGContextRef context, const FaceBoxStyle &style);
    void makeFaceTile(const FaceTilePass &pass, int32_t faceIndex);
    Ref<WatermarkInfo> tileWatermark(const FaceTilePass &pass, int32_t faceIndex, CGRect paddedUnitRect);
    static void logTiling(const Ref<NSString> &text);
    int queuedKeys(const char *queueTable, const char *keyColumn, int limit, KeyList &keys);
    // Writes the files of `keys`, the queue's first keys in order (queuedKeys),
    // and takes the written ones off the queue.
    int writeQueuedFiles(const char *queueTable, const char *keyColumn, const KeyList &keys,
                         const std::function<bool(uint32_t)> &write);
    std::map<uint32_t, Ref<NSMutableDictionary>> imageBackupFiles(const KeyList &photoKeys);
    bool writeImageFile(uint32_t photoKey, const Ref<NSMutableDictionary> &file);
    bool writeBackupFile(const id &plist, const Ref<NSString> &path);
    bool removeBackupFile(const Ref<NSString> &path);
    void touchPhotoBackupsOfFace(uint32_t faceKey);
    struct SchemaReading;
    bool attachBlobDatabase(const Ref<NSString> &blobPath);
    SchemaReading readSchema();
    bool convertSchema(const SchemaReading &reading, const std::vector<uint32_t> &photoKeys, bool *stepsAfterCommit);
    bool resetSchema(const std::vector<uint32_t> &photoKeys);
    bool migrateSchema(int version);
    bool rebuildTable(const char *table, const char *const *columns, size_t count, bool carrySequence);
    bool moveBlobColumns();
    void fillPublicationUIDs();
    bool writeVersionRow();
    void insertPrimingRows(const std::vector<uint32_t> &photoKeys, int state);
    void runDetectTransition(const char *sql, uint32_t photoKey, int bindCount);
    void queueBackupRows(const char *queueTable, const char *keyColumn, const char *table, const std::set<uint32_t> &rows);
    Ref<NSMutableDictionary> threadState();
    // One statement with integer parameters: the first (or last) row's
    // column 0, else `fallback`.
    int64_t selectInteger(const char *sql, std::initializer_list<FaceSQLValue> values, int64_t fallback,
                          bool lastRow = false);
    // Prepares `sql` once and, for each of `count` rows, binds row i through
    // `bind`, steps and resets (nothing when it does not prepare).
    void runForEachRow(const char *sql, size_t count, const std::function<void(sqlite3_stmt *, size_t)> &bind);
    // One detected_face_blob row per face (empty buffers stored as NULL); a
    // fault step before each when named.
    struct FaceBlobRow {
        int64_t imageKey, faceIndex;
        Ref<NSData> recognition, histogram;
    };
    void insertFaceBlobRows(const std::vector<FaceBlobRow> &rows, const char *faultStep = nullptr);
    static Ref<NSMutableArray> sortedByMemberCount(std::vector<Ref<FaceInfo>> infos);
    // Prepares, binds and steps once; answers the step's (or preparation's) result.
    int runStatement(const char *sql, std::initializer_list<FaceSQLValue> values);
    // Runs a query with bound parameters under the database lock and hands
    // each row to `row`; answers the preparation's or last step's error, or 0.
    int queryRows(const char *sql, std::initializer_list<FaceSQLValue> values,
                  const std::function<void(sqlite3_stmt *)> &row);
    // The same for a query without parameters that stays prepared between
    // runs, under `cacheKey` of cachePreparedStatement. The connection's own
    // mutex is held for the whole run, so that reading a column takes it
    // again without a wait: `row` only reads its row (it takes no other lock).
    int queryCachedRows(const char *sql, int32_t cacheKey, const std::function<void(sqlite3_stmt *)> &row);
    void sendMessage(NSInteger task, const Ref<NSDictionary> &values);
    void mergeNames(const std::vector<int32_t> &sources, int32_t targetFaceKey);
    // Whether the face shows in the photo's current crop (logged when not).
    bool faceVisibleInCrop(uint32_t photoKey, int32_t faceIndex, const char *note);
    void storeUserFaceRect(uint32_t photoKey, int32_t faceIndex, CGRect rect, bool set);
    void addInitialBucket(FaceRecognitionEngine &engine, uint32_t faceKey, const Ref<NSString> &context,
                          const Ref<NSMutableArray> &paths, const Ref<NSMutableArray> &scores,
                          const Ref<NSMutableIndexSet> &excluded);
    void restoreFaces(const FaceKeyState &state);
    void restorePersons(const FaceKeyState &state);
    void restoreCorrelations(const FaceKeyState &state);
    bool copyFaceRows(const std::map<uint32_t, uint32_t> &pairing);
    void copyFeaturePoints(const std::map<uint32_t, uint32_t> &pairing);
    void copyFaceTiles(const std::map<uint32_t, uint32_t> &pairing);
    std::vector<int32_t> personsOnShownPhotos(const char *sql, const Ref<NSIndexSet> &photoKeys);
    // What the people model asks of a photo, once for all of its faces:
    // whether it is shown in People and, when it is, how its faces map to
    // the unit square.
    struct PeoplePhoto {
        bool shown = false;
        CGAffineTransform toUnit = CGAffineTransformIdentity;
    };
    PeoplePhoto peoplePhoto(uint32_t photoKey, bool showUserHidden);
    // The key-photo lookup with the hidden-or-deleted photos already fetched:
    // a caller that looks up many persons fetches them once.
    Ref<NSIndexPath> keyImageKeyForFaceKey(int32_t faceKey, const Ref<NSIndexSet> &limitToPhotoKeys,
                                           const Ref<NSIndexSet> &hidden);
    void readPeopleRows(KRPeopleModel *model, std::vector<std::pair<int32_t, uint32_t>> *stored,
                        KRPeopleModel *earlier);
    // The archive of a person's attributes; nil for none (stored as NULL).
    static Ref<NSData> bindableAttributes(const Ref<NSDictionary> &attributes);
    Ref<NSMutableArray> externalSimilarFaces(int32_t seedFaceKey, std::set<int32_t> *photoKeys);
    void queueSimilarFacesLoad(int32_t seedFaceKey);
    void storeSimilarFaces(int32_t seedFaceKey, const Ref<NSArray> &list);

    FaceLibrary *mLibrary = nullptr;
    Ref<NSString> mDatabaseRoot;
    sqlite3 *mDB = nullptr;
    bool mCreated = false;
    bool mSyncedByCommit = false;
    std::recursive_mutex mDbAccessLock;
    int32_t mTxBeginCount = 0;
    std::map<int32_t, sqlite3_stmt *> mPreparedStatements;
    std::atomic<uint64_t> mStatementErrors{0};
    struct AtomicWriteLevel {
        uint64_t errorsAtBegin;
    };
    std::vector<AtomicWriteLevel> mAtomicWrites;            // under mDbAccessLock
    std::vector<std::function<void()>> mAtomicCacheChanges;  // under mDbAccessLock
    std::atomic<bool> mSimilarFacesCacheAlreadyClear{false};
    Ref<DetectedFaceCache> mDetectedFaceCache;
    Ref<KRPersonCache> mPersonCache;
    Ref<KRInvocationQueue> mQueue;
    Ref<KRInvocationQueue> mSimilarFacesQueue;
    Ref<NSConditionLock> mSuspendFaceDetectionLock;
    int32_t mSuspendAllFaceRecognitionCounter = 0;  // under mSuspendFaceDetectionLock
    std::mutex mRequestLock;  // held by a running detection request; detaching waits for it
    std::mutex mCorrelationCachedFacesLock;
    std::map<std::string, Ref<NSArray>> _correlationCachedFaces;  // context -> face records
    Ref<NSConditionLock> mSuspendDetectOnUpgradeLock;
    MessageReceiver mDBMessageReceiver{};
    bool mReceiverAttached = false;
    std::map<std::string, std::set<uint32_t>> _updatedRows;  // table -> row ids (or keys)
    std::atomic<int32_t> mShowActivityCount{0};
    std::atomic<bool> mNeedDeleteOrphanFaceNameAndExternal{false};
    std::atomic<int32_t> mImageDataDeleteCount{0};
    std::atomic<bool> mHaveDetectOnUpgrade{false};
    std::atomic<bool> mCanTerminateDetectOnUpgradeRegistered{false};
    std::atomic<bool> mCanTerminateDetectOnUpgradeTriggered{false};
    std::atomic<bool> mDetachedFromLibrary{false};
    std::atomic<bool> mWasAskedToStopForTerminate{false};
    std::atomic<bool> mDetectOnUpgradeProgramSuspended{false};
    std::atomic<bool> mDetectOnUpgradeUserSuspended{false};
    std::atomic<bool> mWorkerRunning{false};
    std::atomic<bool> mDetectOnUpgradeAtPausePoint{false};
    std::atomic<double> mDetectOnUpgradeStartSeconds{0};
    std::atomic<double> mDetectOnUpgradeAggregatedTime{0};
    std::atomic<double> mDetectOnUpgradeSuspendedTime{0};
    std::atomic<double> mDetectOnUpgradeAggregatedDetectTime{0};
    std::atomic<int32_t> mDetectOnUpgradeTotalDetectItems{0};
    std::atomic<int32_t> mDetectOnUpgradeTotalCorrelItems{0};

public:
    // Progress of the detect-on-upgrade worker (read without a lock).
    std::atomic<int32_t> mDetectOnUpgradePhase{0};
    std::atomic<int32_t> mDetectOnUpgradeCompletedItems{0};
    std::atomic<int32_t> mDetectOnUpgradeTotalItems{1};
    std::atomic<double> mDetectOnUpgradeRemainingSeconds{-1.0};
    std::atomic<uint32_t> mDetectOnUpgradeImageKey{0};
    std::atomic<int32_t> mDetectOnUpgradeFaceIndex{0};
};

// An atomic write of the store for one scope (see beginAtomicWrite): end()
// answers whether it stood; leaving the scope ends it otherwise.
class FaceAtomicWrite {
public:
    explicit FaceAtomicWrite(NewFaceDetector &store) : mStore(store) { store.beginAtomicWrite(); }
    ~FaceAtomicWrite()
    {
        if (!mEnded)
            mStore.endAtomicWrite();
    }
    FaceAtomicWrite(const FaceAtomicWrite &) = delete;
    FaceAtomicWrite &operator=(const FaceAtomicWrite &) = delete;
    bool end()
    {
        mEnded = true;
        return mStore.endAtomicWrite();
    }

private:
    NewFaceDetector &mStore;
    bool mEnded = false;
};
