// One import run. The manager creates it, sets its options and starts it;
// the session then walks its sources on a thread of its own into photos
// grouped by event, hands them one at a time to worker tasks, keeps the load
// budget they share, obeys pause, resume, stop and cancel, and when the last
// worker ends commits what was completed on the main thread.
#pragma once
#include "FaceDetection/NewFaceDetector.h"
#include "Import/ImportLoad.h"
#include "Import/ImportPhoto.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class Album;
class DBAlbum;
class ImageDB;
class NSButton;
class NSImageView;
class NSPanel;
class NSTextField;
class NSTextView;

class CameraAlbum;
class ImportAlbum;
class ImportTask;
class KRPhotoInfo;
class KRPhotoList;
class PLHolder;
class KRRoll;

// What one import did.
struct ImportOutcome {
    std::vector<std::string> committed;  // sources now in the library
    std::vector<std::string> failed;     // sources left where they were
    std::vector<std::string> deleted;    // sources removed after the commit
    bool started = false;                // the checks let it run
};

// The user's answer to a photo that is already in the library.
struct ImportDuplicateAnswer {
    enum Choice { Skip, Import, Cancel } choice = Skip;
    bool applyToAll = false;
};
// Asked on the main thread; the default asks through the alert backend.
using ImportDuplicateQuestion = std::function<ImportDuplicateAnswer(const ImportPhoto &photo, KRPhotoInfo *existing)>;

class ImportSession2 : public NSObject {
    KR_DECLARE_CLASS(ImportSession2, NSObject)
public:
    ImportSession2();
    ~ImportSession2() override;
    // A session used only to show a list of files that failed.
    static Ref<ImportSession2> importSession();
    // The process's worker count (worked out once).
    static int32_t _calcThreadLoad() { return ImportThreadLoad(); }
    void initWithDB(ImageDB *db, DBAlbum *album);

    // ---- Options (set on the main thread before the start)
    bool copyToLibrary() const;
    void setCopyToLibrary(bool flag) { mCopyToLibrary = flag; }
    bool autoRotate() const;
    void setAutoRotate(bool flag) { mAutoRotate = flag; }
    bool scaleRAWProxies() const;
    bool avoidGlobalFileCache() const;
    void setAvoidGlobalFileCache(bool flag) { mAvoidGlobalFileCache = flag; }
    bool allowLibraryImport() const { return mAllowLibraryImport; }
    void setAllowLibraryImport(bool flag) { mAllowLibraryImport = flag; }
    bool deleteAlbumOnCancel() const { return mDeleteAlbumOnCancel; }
    void setDeleteAlbumOnCancel(bool flag) { mDeleteAlbumOnCancel = flag; }
    bool deleteSource() const { return mDeleteSource; }
    void setDeleteSource(bool flag) { mDeleteSource = flag; }
    bool forceAllPhotos() const { return mForceAllPhotos; }
    void setForceAllPhotos(bool flag) { mForceAllPhotos = flag; }
    Ref<NSString> eventName() const { return mEventName; }
    void setEventName(const Ref<NSString> &name) { mEventName = name; }
    Ref<NSString> eventDesc() const { return mEventDesc; }
    void setEventDesc(const Ref<NSString> &text) { mEventDesc = text; }
    Ref<NSString> rootPath() const { return mRootPath; }
    void setRootPath(const Ref<NSString> &path) { mRootPath = path; }
    int32_t reference() const { return mReference; }
    void setReference(int32_t reference) { mReference = reference; }
    // The caller's own object, kept for it (not held).
    NSObject *referenceObj() const { return mReferenceObj; }
    void setReferenceObj(NSObject *object) { mReferenceObj = object; }
    // The question asked when a photo is already in the library.
    void setDuplicateQuestion(ImportDuplicateQuestion question) { mDuplicateQuestion = std::move(question); }

    ImageDB *db() const { return mImageDB; }
    DBAlbum *destinationAlbum() const { return mDestinationAlbum; }
    Ref<NSString> downloadPath() const { return mDownloadPath; }
    bool isDeviceImport() const { return mIsDeviceImport; }
    Ref<NSArray> existingKeysAndOriginalFileNames() const { return mExistingKeysAndOriginalFileNames; }
    // Main thread: the library photos the commit made, in commit order (empty before it).
    Ref<PLHolder> importedPhotos() const;
    int32_t totalCount() const;
    int32_t remainingCount() const;

    // ---- Start (main thread): walks the paths and starts the workers on
    // a thread of its own (in the caller's thread when not threaded).
    bool importFiles(const Ref<NSArray> &paths, bool threaded);
    // Photos of a library: each one's full-size image file, with its
    // keywords. The session keeps its own list of them while it runs.
    bool importPhotos(const KRPhotoList *photos, bool threaded);
    // The photos of a Photo CD album whose full-size image is on the disc,
    // each written from the disc as a JPEG original.
    bool importFromPhotoCDAlbum(Album *album, const KRPhotoList *photos, bool threaded);
    Album *photoCDAlbum() const { return mPhotoCDAlbum; }
    // The photos of a camera album, each downloaded from its device into
    // the library; the album is marked importing while the session runs.
    bool importFromCameraAlbum(Album *album, const KRPhotoList *photos, bool threaded);
    CameraAlbum *cameraAlbum() const { return mCameraAlbum; }
    Album *sourceAlbum() const { return mSourceAlbum; }
    // The key of the album a file or library import shows while it runs.
    static constexpr uint32_t kImportingPhotosAlbumKey = 999023;
    // The terminate queue's question while the session runs: tells the user
    // to wait (when the texts exist) and answers 0, do not quit.
    id canTerminate();
    // Yes when the path is the folder or lies inside it.
    static bool isPath(const Ref<NSString> &path, const Ref<NSString> &inHierarchy);

    // ---- Control (any thread)
    void pause();
    void resume();
    void stop();    // the photos completed so far are kept
    void cancel();  // nothing is committed
    bool isPaused() const { return mPaused; }
    bool isCancelled() const { return mCancelled; }
    bool isStopped() const { return mStopped; }
    bool isFailed() const { return mFailed; }
    bool isStoppedOrCancelled() const { return mCancelled || mStopped; }
    // The user's stop button: pauses and asks whether to keep what is done,
    // remove it, or go on.
    void requestStop();
    void _requestStopNoLock();  // main thread, while a worker holding the lock waits
    // The stop question's answer by its button (0 remove, 1 go on, 2 keep).
    void _stopRequestSheetEnded(int32_t returnCode);

    // ---- Used by the workers, from their threads
    ImportPhoto *nextImportPhoto();
    void requestTaskLoad(int32_t load, long key) { mTaskLoad.requestTaskLoad(load, int32_t(key)); }
    void releaseTaskLoad(int32_t load, long key) { mTaskLoad.releaseTaskLoad(load, int32_t(key)); }
    void waitOnPause();
    bool taskShouldEnd(ImportTask *task) const;
    bool shouldImportDuplicateOfPhoto(ImportPhoto *photo, KRPhotoInfo *existing);
    // Main thread, while the asking worker waits: the question, and the
    // answer through the buttons' actions.
    void _shouldImportDuplicateOnMainThread(ImportPhoto *photo, KRPhotoInfo *existing);
    // The photo in question and the library photo it duplicates, while the
    // duplicate panel is up.
    ImportPhoto *checkDuplicate() const { return mCheckDuplicate; }
    KRPhotoInfo *checkExisting() const { return mCheckExisting; }
    // The duplicate question's buttons (main thread, while the asking worker
    // waits holding the lock): leave the photo out, import it again, or
    // cancel: the whole session before any duplicate was let through, else
    // the stop question decides what becomes of the photos already in.
    void skipPhoto(const id &sender);
    void duplicatePhoto(const id &sender);
    void cancelImport(const id &sender);
    // The library photo the file at the photo's source already is, or null
    // (asked on the main thread).
    KRPhotoInfo *existingDuplicateOf(const ImportPhoto &photo);
    // Both cached thumbnails of a photo go into the library's caches; the
    // slot becomes the photo's. Nothing without both.
    void writeSegmentCacheData(const std::vector<uint8_t> *jpeg, const void *image64Data, int32_t image64Size,
                               ImportPhoto *photo);
    void photoCompleted(ImportPhoto *photo);
    void photoFailed(ImportPhoto *photo, bool fatalFailure, int32_t importError);
    void photoCanceled(ImportPhoto *photo);
    void startImportTask(ImportTask *task);
    void countSourcePhotos();
    void importTaskEnding(ImportTask *task);

    // ---- The end
    // Paths that could not be imported.
    std::vector<std::string> failedFilePaths() const;
    int32_t importError() const { return mImportError; }
    // What the finished session did.
    const ImportOutcome &outcome() const { return mOutcome; }
    // Counts of photos by how their work ended.
    int32_t completedCount() const;
    int32_t failedCount() const;
    int32_t canceledCount() const { return mCanceledCount; }
    // Workers started and workers that ended.
    int32_t startedTaskCount() const { return mStartedTasks; }
    int32_t endedTaskCount() const { return mEndedTasks; }
    // The commit (main thread), run once when the last worker has ended.
    void _finishImport();
    // The keywords, title and caption of a JPEG or TIFF photo's IPTC entries
    // join the new photo, on the 10.4 release only.
    void _addIPTCDataToPhoto(KRPhotoInfo *photo);
    // Whether the commit reads the IPTC entries of a photo of the format on
    // the system of the version (10.4.9 = 0x1049).
    static bool readsIPTCData(int32_t systemVersion, uint32_t format);
    // The reading itself, from the photo's original file, else its
    // full-size image: keywords (none empty or beginning with NUL), the
    // object name as caption and the caption as comments, each cleaned.
    void addIPTCDataFromFile(KRPhotoInfo *photo);
    // The keyword of the text (found or made in the photo's library) joins
    // the photo's keywords; nothing for no or empty text or no photo.
    void _addKeyword(const Ref<NSString> &text, KRPhotoInfo *photo);
    // The orientation codes a turn is made for (6, 8 and 3); any other is 1.
    static short _validateOrientation(short orientation);
    // The end's announcements: "ICImportFinishing" (with its counts),
    // "ICImportDone", "ICImportDeletingSourceImages" and "ICPostImport" (which
    // starts the next queued import).
    void notifyImportFinishing(const Ref<NSDictionary> &info);
    void notifyImportCompleted();
    void notifyDeletingSourceImages();
    static void notifyPostImport();
    // The failed-file list, shown through the alert backend.
    void displayFailedFilePathsRightNow();
    void _immediateFailedFilePanel(const id &unused) { displayFailedFilePathsRightNow(); }
    // The given paths shown as the failed-file list, half a second later
    // (nothing for none).
    void displayFailedImageList(const std::vector<std::string> &paths);
    void runFailedFilePanel(const id &unused);
    // The failed-file list's OK: the list closes and lets the session go.
    void failedPanelOK(const id &sender);
    // The list closes; the session it kept may go.
    void _closeFailedPanel();
    bool isInFailedImportEvent() const { return mInFailedImportEvent; }

    // ---- The panels of "ImportPanels.nib", built on first use; the
    // layout connects the outlets and keeps its top-level objects.
    void loadImportPanels();
    Ref<NSMutableArray> mNIBObjects;
    NSPanel *mDuplicateImagePanel = nullptr;
    NSImageView *mImportImageView = nullptr, *mExistingImageView = nullptr;
    NSButton *mApplyToAllCheckbox = nullptr;
    NSPanel *mFailedPanel = nullptr;
    NSTextView *mFailedText = nullptr;
    NSTextField *mFailedCount = nullptr, *mFailedReasonField = nullptr;

private:
    void setFlags(bool paused, bool cancelled, bool stopped);
    // A duplicate button's answer: the apply-to-all box decides whether it
    // holds for the rest; the panel closes.
    void answerDuplicate(bool importIt);
    void endDuplicatePanel();
    void showDuplicatePhotos(ImportPhoto *photo, KRPhotoInfo *existing);
    void closeShowingFailedPanel();
    void removeFromRoll(ImportPhoto *photo);
    void decrementRemaining();
    void postCopiedPhoto(int32_t remaining, const Ref<ImportImage> &image, const id &original);
    id originalPhotoProxy(ImportPhoto *photo);
    // The walk (session thread).
    bool beginSession();
    void _importFiles(const Ref<NSArray> &paths);
    void addLibraryPhoto(KRPhotoInfo *source);
    void addPhotoCDPhoto(KRPhotoInfo *source);
    void addCameraPhoto(KRPhotoInfo *source);
    void addSourcePhoto(ImportPhoto *photo, KRPhotoInfo *source);
    bool startPhotoList(const KRPhotoList *photos, void (ImportSession2::*add)(KRPhotoInfo *), bool threaded);
    void _importPhotos();
    void logTimings();
    bool startImporting();
    void _processImportFiles(const std::vector<std::string> &paths);
    void processFolder(const std::string &path);
    void processFile(const std::string &path);
    void addFailedPath(const std::string &path, bool unreadableImage, const char *reason = nullptr);
    bool prepareRollFolders();
    void startWorkers();
    // Main thread: the source album (file and library imports make their
    // own, shown selected), then notifyImportStart.
    void _addSourceAlbum();
    // Adds the new source album to the library (one write transaction) and selects it in the library window.
    void _addSourceAlbumAfterDelay(const Ref<ImportAlbum> &album);
    // An owned source album is marked done and leaves the library.
    void _removeSourceAlbum();
    // Main thread: joins the application's terminate queue and posts "ICImportStarted".
    void notifyImportStart();
    void leaveTerminateQueue();
    // The finish.
    void finishImportingRoll(ImportRoll *roll);
    void finishImportingPhoto(KRRoll *event, ImportPhoto *photo);
    void finishImportingMovie(KRRoll *event, ImportPhoto *movie);
    // The new photo's record for an import photo whose original is in the
    // event's folder (null, the source listed, when it cannot be added).
    KRPhotoInfo *addImportedItem(KRRoll *event, ImportPhoto *item);
    void addToEvent(KRRoll *event, ImportPhoto *item, KRPhotoInfo *photo);
    void detectFacesAndResume();
    Album *lastImportAlbum() const;
    void addPhotosToLastImportAlbum();
    void showNewPhotos();
    void addImagesFromImportPhoto(KRRoll *event, ImportPhoto *item, KRPhotoInfo *photo, const Ref<NSString> &original);
    void deleteSources();
    // A camera session asks whether to delete the originals on the device
    // (when the device can); true when the failed-file list was shown.
    bool askToDeleteOriginals(int32_t completed);
    void deleteDevicePhoto(const ImportPhoto *photo);
    void addPhotosToDestinationAlbum();
    void removeImportFolder();
    void holdImportedPhotos();
    void endSession();

    ImageDB *mImageDB = nullptr;
    DBAlbum *mDestinationAlbum = nullptr;
    int32_t mReference = 0;
    NSObject *mReferenceObj = nullptr;
    Album *mPhotoCDAlbum = nullptr;
    CameraAlbum *mCameraAlbum = nullptr;
    // The album that shows the import in the source list, held while the
    // session runs: a file or library import's own, or the device's album,
    // which the session neither creates nor removes.
    Album *mSourceAlbum = nullptr;
    id mSourceAlbumHeld;
    bool mDoesntOwnSourceAlbum = false;
    bool mInTerminateQueue = false;      // main thread only
    mutable std::recursive_mutex _importTaskLock;
    std::condition_variable_any _importTaskCond;
    mutable std::recursive_mutex _counterLock;
    ImportTaskLoad mTaskLoad;
    std::set<ImportTask *> mImportTasks;
    std::vector<ImportPhoto *> mSourcePhotos;
    std::unique_ptr<KRPhotoList> mSourcePhotoList;  // a library-photo import's photos
    int32_t mTotalCount = 0;
    int32_t mRemainingCount = 0;
    std::vector<Ref<ImportRoll>> mRolls;
    std::vector<ImportPhoto *> mImportedPhotos;
    std::vector<ImportPhoto *> mFailedPhotos;
    std::atomic<int32_t> mCanceledCount{0};
    std::atomic<int32_t> mStartedTasks{0}, mEndedTasks{0};
    // Set without the lock by a question that a waiting worker asked.
    std::atomic<bool> mPaused{false}, mCancelled{false}, mStopped{false}, mFailed{false}, mFatalFailure{false};
    std::atomic<int32_t> mImportError{0};
    std::string mFailureDescription;
    bool mPhotosPastDuplicateCheck = false;
    Ref<NewFaceDetector> mFaceDetector;  // paused from the session thread's start to the finish
    bool mCopyToLibrary = false, mAutoRotate = false, mScaleRAWProxies = false, mAvoidGlobalFileCache = false;
    bool mDeleteAlbumOnCancel = false, mDeleteSource = false, mIsDeviceImport = false, mForceAllPhotos = false;
    bool mAllowLibraryImport = false;
    bool mApplyToAllDuplicates = false, mImportDuplicates = false;
    ImportPhoto *mCheckDuplicate = nullptr;   // not owned
    KRPhotoInfo *mCheckExisting = nullptr;    // not owned
    Ref<NSString> mRootPath, mImportPath, mDownloadPath;
    std::set<std::pair<dev_t, ino_t>> mParsedDirs;
    Ref<ImportRoll> mCurrentRoll;
    int32_t mRollIndex = 0;
    std::string mCurrentPath;
    int32_t mPhotoKey = 0;
    Ref<NSArray> mExistingKeysAndOriginalFileNames;
    Ref<NSString> mEventName, mEventDesc;
    std::vector<std::string> mFailedFilePaths;
    int32_t mFailedImageFileCount = 0;
    int64_t mDiskBlocksAvailable = 0, mDiskBlockSize = 0, mDiskBlocksNeeded = 0;
    double mStartTime = 0;
    ImportDuplicateQuestion mDuplicateQuestion;
    ImportOutcome mOutcome;
    std::vector<uint32_t> mHolderKeys;  // the photos the commit made
    Ref<PLHolder> mImportPhotosHolder;  // the same photos, held once the commit is done
    Ref<ImportSession2> mSelf;           // held from the start until the end
    Ref<ImportSession2> mFailedListSelf; // held while the failed-file list shows
    bool mInFailedImportEvent = false;   // main thread only
};
