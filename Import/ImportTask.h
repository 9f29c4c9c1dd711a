// The import's worker tasks: `Task`, the base of a piece of work on a thread
// of its own (reference count, completion, stop and failure flags), and
// `ImportTask`, the worker that takes photos from its session one after
// another, copies each into the import folder and makes its pictures (the
// turned full size, the working copy, the thumbnail) and metadata, and
// `WriteTask`, the copy of one original on a thread of its own.
#pragma once
#include "Import/ImportIO.h"
#include "Import/ImportImage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class ImportSession2;
struct ImportPhoto;

class Task {
public:
    using Routine = void (*)(Task *);

    explicit Task(ImportSession2 *session);
    virtual ~Task() = default;
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    void lock() { mStateLock.lock(); }
    void unlock() { mStateLock.unlock(); }
    // The function the task's thread runs; the base runs run() then
    // signalDone().
    virtual Routine threadRoutine();
    virtual void run() = 0;
    virtual bool shouldStop() { return mFailed || mCanceled; }
    // Starts the task on a detached thread of its own.
    void start();
    void signalDone();
    void waitUntilDone();
    bool isDone();
    void retain() { ++mRefCount; }
    // The last release destroys the task.
    void release();
    // Whether the work failed, with the reason when one was given.
    bool failure(std::string *description);
    ImportSession2 *session() const { return mSession; }

protected:
    ImportSession2 *mSession;  // not owned
    std::mutex mStateLock;     // held by a worker for the whole of one item
    std::mutex mCompletionLock;
    std::condition_variable mCompletionCond;
    bool mDone = false;
    std::atomic<bool> mFailed{false};
    std::atomic<bool> mCanceled{false};
    std::string mFailureDescription;
    std::atomic<int32_t> mRefCount{1};
};

// Copies one original into the library on a thread of its own, from bytes
// already in memory or from the source file, while the worker decodes.
class WriteTask : public Task {
public:
    WriteTask(const Ref<NSString> &sourcePath, const Ref<NSString> &destinationPath, int32_t key,
              bool avoidGlobalCache);
    WriteTask(ImportResource *resource, const Ref<NSString> &sourcePath, const Ref<NSString> &destinationPath,
              int32_t key, bool avoidGlobalCache);
    void run() override;
    // 0 when every byte is in place (read after waitUntilDone).
    int32_t result() const { return mResult; }
    Ref<NSString> actualPath() const { return mActualPath; }

private:
    Ref<ImportResource> mResource;
    Ref<NSString> mSourcePath, mDestinationPath, mActualPath;
    bool mAvoidGlobalCache;
    int32_t mResult = 0;
    int32_t mKey;
};

// One file of a read-ahead: its path, the photo key it was asked for (0:
// none), and once read how many bytes it had (-1 until then or when it could
// not be read); `requested` once a reader asked for it.
class ReadAheadJob : public NSObject {
    KR_DECLARE_CLASS(ReadAheadJob, NSObject)
public:
    ReadAheadJob() = default;
    ReadAheadJob(const Ref<NSString> &path, int32_t key) : mPath(path), mKey(key) {}  // initWithPath:andKey:
    Ref<NSString> path() const { return mPath; }
    int32_t key() const { return mKey; }
    int64_t dataLength() const { return mDataLength; }
    void setDataLength(int64_t length) { mDataLength = length; }
    bool requested() const { return mRequested; }
    void setRequested(bool flag) { mRequested = flag; }

private:
    Ref<NSString> mPath;
    int32_t mKey = 0;
    int64_t mDataLength = -1;
    bool mRequested = false;
};

// Brings a list of files into the system's cache ahead of the workers, one
// after another through the read queue, and ends by itself at the end of the
// list or soon after stop(). It belongs to no session.
class ReadAheadTask : public Task {
public:
    explicit ReadAheadTask(const Ref<NSArray> &paths);
    void run() override;
    void stop();
    // The job of a path once it has been read ahead (null before), marked
    // requested.
    Ref<ReadAheadJob> readJobForPath(const Ref<NSString> &path);

private:
    Ref<NSArray> mPaths;
    std::map<std::string, Ref<ReadAheadJob>> mWaitingJobs, mReadJobs;  // by path
    Ref<ReadAheadJob> mCurrentJob;
    bool mStop = false;
    std::mutex mLock;  // guards the above but the path list
};

class ImportTask : public Task {
public:
    explicit ImportTask(ImportSession2 *session);
    Routine threadRoutine() override;
    void run() override {}
    // Waits while the session is paused; then whether the item has failed or
    // was cancelled.
    bool shouldStop() override;
    // The work on one item; the outcome is left in the flags.
    void importPhoto();
    void importMovie();

    ImportPhoto *currentItem() const { return mCurrentItem; }
    void setCurrentItem(ImportPhoto *item) { mCurrentItem = item; }
    bool isFailed() const { return mFailed; }
    bool isCanceled() const { return mCanceled; }
    bool fatalFailure() const { return mFatalFailure; }
    int32_t importError() const { return mImportError; }

    // The pictures one item makes on its way.
    struct Pictures;

private:
    void clearFlags();
    void fail(bool fatal, int32_t error);
    // False when the user let the duplicate pass no further.
    bool passesDuplicateCheck();
    bool copies() const;
    void photoWithLoad(Pictures &work);
    void startOriginalWrite(Pictures &work);
    // A JPEG original copied with the colour profile its EXIF items name when
    // the user asks for embedded profiles and it carries none; false leaves
    // the ordinary copy to follow.
    bool copyWithEmbeddedProfile(Pictures &work);
    // The locator file of an import by reference; false when it could not be
    // written.
    bool makeLocator();
    void decodeRawOrTIFF(Pictures &work);
    void decodeOther(Pictures &work);
    // The turned picture kept as the full-size JPEG beside the original.
    void keepAsModified(Pictures &work, const Ref<ImportImage> &image);
    void writeThumbnail(Pictures &work);
    // The library's two cached thumbnails from the written thumbnail file.
    void makeSegmentCacheThumbnails();
    void writeModified(Pictures &work, bool writeUserData);
    void finishOriginalWrite(Pictures &work);
    void takeMetadataAndPlace(Pictures &work);
    // A photo of another library (or of a shared one) gets its data first.
    void fetchSourcePhotoData();
    // The picture of a Photo CD written into the originals folder, which it
    // becomes the source and the original of; false when it could not be.
    bool copyFromPhotoCD();
    // The file of a camera downloaded into the originals folder, which it
    // becomes the source and the original of; false when it could not be.
    bool downloadFromDevice();
    Ref<NSString> reserveOriginal(ImportJobRef &permission);
    bool takePlacedOriginal(const Ref<NSString> &destination);
    void noteLocation(double latitude, double longitude);

    ImportPhoto *mCurrentItem = nullptr;
    bool mCopyToLibrary;
    bool mAutoRotate;
    bool mScaleRAWProxies;
    bool mAvoidGlobalFileCache;
    Ref<NSString> mDownloadPath;  // where device files arrive first
    bool mFatalFailure = false;
    bool mOriginalPlaced = false;  // the item's original is in the library already
    int32_t mImportError = 0;
};

// The turn that an EXIF orientation asks for, counter-clockwise in degrees:
// 6 gives -90, 8 gives 90, 3 gives 180, anything else 0.
float ImportRotationForOrientation(int32_t orientation);

// The worker's loop: items from the session until it has none left.
void ImportTaskLoop(Task *task);
