// RotationAlbum: the persistent queue of photos whose thumbnail must be made
// again after the rotation of their current image changed, and the
// background work that goes through it one photo at a time on the task
// runner's "RotationAlbum" thread. The queue is the album's photo list
// (stored with the library, taken up again by start after a launch); the
// photo being worked on is kept out of it and retained for its whole cycle,
// so removing it (or deleting it from the library) never waits for the
// cycle and never leaves the worker with a released photo.
//
// The work yields to imports and running publish operations and postpones a
// photo that is on screen or whose image is in use while its thumbnail exists.
#pragma once

#include "Album/Album.h"
#include "Utils/ThreadManager.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class DBDocument;
class KRPhotoInfo;

// The part of the program that remakes a photo's thumbnail for its rotation.
// Installed at start-up; unset, no job is ever started (the queue drops each
// photo after its file checks, as for a job that could not start).
class RotationAlbumWorker {
public:
    virtual ~RotationAlbumWorker() = default;
    // Starts remaking the thumbnail; true when a job was started (its end is
    // posted as "KRPhotoRotated" with the photo's proxy as object).
    virtual bool updateThumbnailRotation(KRPhotoInfo *photo, bool asynchronous) { return false; }
};
void RotationAlbumSetWorker(RotationAlbumWorker *worker);
RotationAlbumWorker &RotationAlbumWorkerShared();

class RotationAlbum : public Album, public KRTask {
    KR_DECLARE_CLASS(RotationAlbum, Album)
public:
    RotationAlbum();
    ~RotationAlbum() override;
    uint64_t defaultGroup() const override { return kRotationGroup; }

    void setDocument(DBDocument *document) { mDocument = document; }
    DBDocument *document() const { return mDocument; }
    // The photo being worked on (retained by the album while current), or null.
    KRPhotoInfo *currentPhoto() const;

    // Takes up a stored queue: its first photo becomes current and the task is registered.
    void start();
    // Queueing: while idle (and no import or publish runs) the photo becomes
    // current at once and is not stored (answer false); the current photo
    // queued again runs once more; otherwise it is appended.
    bool addPhoto(Key key, bool unique) override;
    void add(KRPhotoInfo *photo) override;
    void addAlreadyRotatedImageBack(KRPhotoInfo *photo) { add(photo); }
    // Removes every entry of the photo and its postponement. The current
    // photo is only marked: its cycle drops it when it ends.
    bool removePhoto(Key key) override;
    void removeRecForProcessing(KRPhotoInfo *photo) { remove(photo); }
    // One entry of the photo and its postponement, without touching the current photo.
    void _removeNoWait(Key key);

    // One cycle (the task runner's thread).
    void performTask() override;
    // The terminate queue's answer: terminate later.
    int32_t _canTerminate() const { return 2; }
    void _rotateComplete(KRPhotoInfo *photo);
    void _releaseAndRequeue();
    // The selection changed or the face detector made progress.
    void _selectionChanged();
    void _beginImport(const id &import);
    void _endImport(const id &import);
    void _publishOperationStarted(const id &target);
    void _publishOperationEnded(const id &target);
    // On screen (the main window's volatile images) or its image in use.
    bool _isPhotoInSelectionMainThread(KRPhotoInfo *photo);

    // The queue grows to no whole stacks and keeps no stack order.
    void ensureAlbumHasAllStackMembers(KRStack *) override {}
    // A photo whose current-image rotation changed is queued (once).
    void photoChanged(Key photo, uint64_t mask) override;

    // The library closes: the work stops, the current photo is let go and nothing is registered again.
    void prepareForRelease() override;

    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    // The stored queue includes the postponed photos.
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;

    // Postponed photos, oldest first (tests).
    std::vector<Key> postponedPhotoKeys() const;
    bool isIdle() const { return currentPhoto() == nullptr; }
    // Test seam: called instead of registering the task with the task runner.
    void setRegisterTaskHook(std::function<void()> hook) { mRegisterTaskHook = std::move(hook); }

private:
    struct Cycle;
    bool busyElsewhere() const;
    bool currentWasRemoved() const;
    // Under mLock: the photo becomes current (retained), the previous one released.
    void setCurrentLocked(KRPhotoInfo *photo);
    void _doRegisterTask();
    void _reregisterTask();
    void runCycle(KRPhotoInfo *photo);
    // Whether the files of the photo's source image and thumbnail exist, each
    // looked at through a descriptor without following a link at its name.
    void checkFiles(KRPhotoInfo *photo, int32_t mode);
    // The same check for mExistsCheckPhoto, run on the main thread (a relinked
    // original may need the interface to be reached).
    void _checkFilesExistOnMainThread();
    void observeRotation(bool observe);
    void subscribeToMessages();
    void stopWork();
    // An import or publish operation began or ended; the last to end resumes the queue.
    void beginOtherWork(std::vector<id> &queue, const id &object);
    void endOtherWork(std::vector<id> &queue, const id &object);

    DBDocument *mDocument = nullptr;
    std::atomic<bool> mStopped{false};
    mutable std::mutex mLock;  // the fields below
    KRPhotoInfo *mCurrentPhoto = nullptr;
    bool mCurrentPhotoWasReadded = false;
    bool mCurrentPhotoRemoved = false;
    bool mCheckSelectedQueue = false;
    bool mRotatedDuringLastCycle = false;
    // The file check's results and the photo it examines.
    bool mSourceFileExists = false;
    bool mThumbFileExists = false;
    KRPhotoInfo *mExistsCheckPhoto = nullptr;
    std::vector<Key> mWasSelected;
    std::vector<id> mImportQueue;
    std::vector<id> mPublishQueue;
    id mRotatedObserver;
    std::vector<id> mObservers;
    std::function<void()> mRegisterTaskHook;
};
