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
#include "FaceDetection/FaceRecords.h"
#include "model/KRImage.h"
#include "SqDB/SqTypes.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "support/MessageChannel.h"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

class FileJournal;
class FaceKeyState;
class KRPhotoList;
class KRInvocationQueue;

// One bound parameter of a face store statement: an integer, a text (nil or
// empty binds NULL) or a blob (nil or empty binds NULL).
struct FaceSQLValue {
    template <class I, class = std::enable_if_t<std::is_integral_v<I>>>
    FaceSQLValue(I value) : integer(int64_t(value)) {}
    FaceSQLValue(Ref<NSString> value) : text(std::move(value)), kind(Text) {}
    FaceSQLValue(Ref<NSData> value) : blob(std::move(value)), kind(Blob) {}
    int64_t integer = 0;
    Ref<NSString> text;
    Ref<NSData> blob;
    enum { Integer, Text, Blob } kind = Integer;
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
inline constexpr NSStringConstant kAlbumProgressValueKey{"kAlbumProgressValueKey"};
inline constexpr NSStringConstant kAlbumProgressWantedKey{"kAlbumProgressWantedKey"};

// Tasks of the store's messages.
enum : NSInteger {
    kFaceTaskFacesChanged = 1,
    kFaceTaskUpgradeDetectProgress = 2,
    kFaceTaskDetectProgress = 3,
};

// States of `upgrade_detect` rows.
enum : int {
    kDetectStateUpgradeWaiting = 0,
    kDetectStateUpgradeDetected = 1,
    kDetectStateRequestWaiting = 2,
    kDetectStateRequestDetected = 3,
    kDetectStateDetecting = 10,  // added to a waiting state while detection runs
};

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
    // Logs an SQLite error result; answers `result`.
    int check(int result, int line);
    int execute(const char *sql, int line);

    // -- Prepared statements, binding, reading --
    sqlite3_stmt *cachePreparedStatement(const char *sql, int32_t key);
    void flushPreparedStatementCache();
    static int bindString(const Ref<NSString> &string, sqlite3_stmt *stmt, int index);
    static int bindBlob(const Ref<NSData> &data, sqlite3_stmt *stmt, int index);
    static int bindBlob(const void *bytes, size_t length, sqlite3_stmt *stmt, int index);
    static int bindMutableDictionary(const Ref<NSDictionary> &dictionary, sqlite3_stmt *stmt, int index);
    static Ref<NSString> stringFromStatement(sqlite3_stmt *stmt, int column);
    static Ref<NSData> blobFromStatement(sqlite3_stmt *stmt, int column);
    static Ref<NSMutableDictionary> mutableDictionaryFromStatement(sqlite3_stmt *stmt, int column);
    static Ref<NSMutableString> commaSeparatedKeyStringFromIndexSet(const Ref<NSIndexSet> &keys);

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

    // -- Faces --
    // Original unit space into `rect`: the base transform when given, else
    // the photo's transform into its current image (y from the top when
    // flipped); then scaled by the rectangle's size and moved to its origin.
    CGAffineTransform getTransformFor2(uint32_t photoKey, CGRect rect, bool flipped, const CGAffineTransform *transform);
    // The face's bounding box in `target` (faces: the photo's when nil); the
    // zero rectangle without such a photo or face.
    CGRect rectForFace(int32_t faceIndex, uint32_t photoKey, CGRect target, const Ref<NSArray> &faces);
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
    Ref<NSString> faceXMLForImageKey(uint32_t photoKey);
    void deleteDataForImageKey(uint32_t photoKey, int32_t faceIndex, bool correlationDataOnly, bool skipOrphanCleaning);
    void deleteFaceTileForImageKey(uint32_t photoKey, int32_t faceIndex);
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
    // The face shown for a person (photo key, face index), or nil. Chosen by
    // the people workflow, which is not part of this store yet.
    virtual Ref<NSIndexPath> keyImageKeyForFaceKey(int32_t faceKey, const Ref<NSIndexSet> &limitToPhotoKeys);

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

    // Called by SQLite for each changed row of the connection.
    void recordUpdatedRow(int operation, const char *table, sqlite3_int64 rowid);

private:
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
    int writeQueuedFiles(const char *queueTable, const char *keyColumn, const KeyList &keys,
                         const std::function<bool(uint32_t)> &write);
    std::map<uint32_t, Ref<NSMutableDictionary>> imageBackupFiles(const KeyList &photoKeys);
    bool writeImageFile(uint32_t photoKey, const Ref<NSMutableDictionary> &file);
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
    void runStatement(const char *sql, std::initializer_list<FaceSQLValue> values);
    // Runs a query with bound parameters under the database lock and hands
    // each row to `row`; answers the preparation's or last step's error, or 0.
    int queryRows(const char *sql, std::initializer_list<FaceSQLValue> values,
                  const std::function<void(sqlite3_stmt *)> &row);
    void sendMessage(NSInteger task, const Ref<NSDictionary> &values);

    FaceLibrary *mLibrary = nullptr;
    sqlite3 *mDB = nullptr;
    bool mCreated = false;
    std::recursive_mutex mDbAccessLock;
    int32_t mTxBeginCount = 0;
    std::map<int32_t, sqlite3_stmt *> mPreparedStatements;
    Ref<DetectedFaceCache> mDetectedFaceCache;
    Ref<KRPersonCache> mPersonCache;
    Ref<KRInvocationQueue> mQueue;
    Ref<KRInvocationQueue> mSimilarFacesQueue;
    Ref<NSConditionLock> mSuspendFaceDetectionLock;
    int32_t mSuspendAllFaceRecognitionCounter = 0;  // under mSuspendFaceDetectionLock
    std::mutex mRequestLock;  // held by a running detection request; detaching waits for it
    std::mutex mCorrelationCachedFacesLock;
    std::map<std::string, Ref<NSArray>> mCorrelationCachedFaces;  // context -> face records
    Ref<NSConditionLock> mSuspendDetectOnUpgradeLock;
    MessageReceiver mDBMessageReceiver{};
    bool mReceiverAttached = false;
    std::map<std::string, std::set<uint32_t>> mUpdatedRows;  // table -> row ids (or keys)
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
