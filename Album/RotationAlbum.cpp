// RotationAlbum: queueing, one cycle of the background work, choosing the
// next photo, and the reactions to selection, imports and publishing.
#include "Album/RotationAlbum.h"
#include "Album/AlbumAppHost.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "platform/Foundation/KRFileSystem.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"

#include <algorithm>

namespace {

RotationAlbumWorker gNeutralWorker;
std::atomic<RotationAlbumWorker *> gWorker{nullptr};

constexpr uint64_t kRotationChanged = 0x2000000;  // the current image's rotation changed

bool eraseFirst(std::vector<id> &objects, const id &object) {
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it == objects.end()) return false;
    objects.erase(it);
    return true;
}

}  // namespace

void RotationAlbumSetWorker(RotationAlbumWorker *worker) { gWorker = worker; }

RotationAlbumWorker &RotationAlbumWorkerShared() {
    RotationAlbumWorker *worker = gWorker.load();
    return worker ? *worker : gNeutralWorker;
}

KR_DEFINE_CLASS(RotationAlbum, Album)
KR_METHODS(RotationAlbum) { cls.addMethod("_canTerminate", &RotationAlbum::_canTerminate); }
KR_CODING_CLASS(RotationAlbum, 9)

RotationAlbum::RotationAlbum() {
    _setName(StringUtil::stringFromTable("Album"_ns, "AMRotationAlbumName"_ns));
    auto center = NSNotificationCenter::defaultCenter();
    mObservers.push_back(center->addObserverForName("ACCurrentImageChangedNotification"_ns, nullptr,
                                                    [this](NSNotification *) { _selectionChanged(); }));
    mObservers.push_back(center->addObserverForName(
        "IDBBeginImport"_ns, nullptr, [this](NSNotification *n) { _beginImport(n->object()); }));
    mObservers.push_back(
        center->addObserverForName("IDBEndImport"_ns, nullptr, [this](NSNotification *n) { _endImport(n->object()); }));
    subscribeToMessages();
}

RotationAlbum::~RotationAlbum() { stopWork(); }

void RotationAlbum::prepareForRelease() {
    stopWork();
    Album::prepareForRelease();
}

void RotationAlbum::stopWork() {
    if (mStopped.exchange(true)) return;
    DVThread::mainThread()->removeSubscriber(this);
    observeRotation(false);
    for (const id &o : mObservers) NSNotificationCenter::defaultCenter()->removeObserver(o.get());
    mObservers.clear();
    std::lock_guard lock(mLock);
    setCurrentLocked(nullptr);
    mImportQueue.clear();
    mPublishQueue.clear();
}

void RotationAlbum::subscribeToMessages() {
    Ref<DVThread> main = DVThread::mainThread();
    NSInteger publish = DVMessage::registerMessageCategoryForName("KRHUpdateOperation"_ns);
    NSInteger faces = DVMessage::registerMessageCategoryForName("NewFaceDetector"_ns);
    auto target = [](const Ref<DVMessage> &m) { return m->valueForKey("KRHUpdateOperationTarget"_ns); };
    main->addSubscriber(this, [this, target](const Ref<DVMessage> &m) { _publishOperationStarted(target(m)); },
                        publish, 2);
    main->addSubscriber(this, [this, target](const Ref<DVMessage> &m) { _publishOperationEnded(target(m)); },
                        publish, 4);
    main->addSubscriber(this, [this](const Ref<DVMessage> &) { _selectionChanged(); }, faces, 3);
}

KRPhotoInfo *RotationAlbum::currentPhoto() const {
    std::lock_guard lock(mLock);
    return mCurrentPhoto;
}

bool RotationAlbum::currentWasRemoved() const {
    std::lock_guard lock(mLock);
    return mCurrentPhotoRemoved;
}

bool RotationAlbum::busyElsewhere() const { return !mImportQueue.empty() || !mPublishQueue.empty(); }

void RotationAlbum::setCurrentLocked(KRPhotoInfo *photo) {
    if (photo) photo->retain();
    KRPhotoInfo *old = mCurrentPhoto;
    mCurrentPhoto = photo;
    mCurrentPhotoRemoved = false;
    // Only a removed photo can die here; its destructor does not come back to the album.
    if (old) old->release();
}

std::vector<Key> RotationAlbum::postponedPhotoKeys() const {
    std::lock_guard lock(mLock);
    return mWasSelected;
}

// ---- Queueing and removing ------------------------------------------------------------------------------------

void RotationAlbum::start() {
    KRPhotoInfo *first = nullptr;
    {
        AlbumReadTransaction read(mDB);
        std::vector<Key> queue = photoKeys();
        if (!queue.empty() && mDB) first = mDB->photoForKey(queue.front());
    }
    if (!first) return;
    {
        std::lock_guard lock(mLock);
        setCurrentLocked(first);
    }
    _doRegisterTask();
}

bool RotationAlbum::addPhoto(Key key, bool unique) {
    KRPhotoInfo *photo = mDB ? mDB->photoForKey(key) : nullptr;
    if (photo) {
        std::unique_lock lock(mLock);
        if (!busyElsewhere() && !mCurrentPhoto) {
            setCurrentLocked(photo);
            lock.unlock();
            _doRegisterTask();
            return false;
        }
        if (!busyElsewhere() && mCurrentPhoto == photo) {
            mCurrentPhotoWasReadded = true;
            mCurrentPhotoRemoved = false;
            return false;
        }
    }
    return Album::addPhoto(key, unique);
}

void RotationAlbum::add(KRPhotoInfo *photo) {
    if (photo) addPhoto(photo->key(), false);
}

bool RotationAlbum::removePhoto(Key key) {
    {
        std::lock_guard lock(mLock);
        if (mCurrentPhoto && mCurrentPhoto->key() == key) {
            // The running cycle still holds the photo; it drops it when it ends.
            mCurrentPhotoRemoved = true;
            mCurrentPhotoWasReadded = false;
        }
        std::erase(mWasSelected, key);
    }
    bool removed = false;
    while (hasPhoto(key)) removed = Album::removePhoto(key) || removed;
    return removed;
}

void RotationAlbum::_removeNoWait(Key key) {
    {
        std::lock_guard lock(mLock);
        std::erase(mWasSelected, key);
    }
    Album::removePhoto(key);
}

void RotationAlbum::photoChanged(Key photo, uint64_t mask) {
    Album::photoChanged(photo, mask);
    if (!(mask & kRotationChanged) || hasPhoto(photo)) return;
    addPhoto(photo, false);
}

// ---- The task --------------------------------------------------------------------------------------------------

void RotationAlbum::_doRegisterTask() {
    if (mStopped) return;
    if (mRegisterTaskHook) {
        mRegisterTaskHook();
        return;
    }
    ThreadManager::sharedManager()->registerNewTask(Ref<RotationAlbum>(this), kThreadManagerRotationAlbumTaskID);
}

void RotationAlbum::_reregisterTask() {
    double delay;
    {
        std::lock_guard lock(mLock);
        if (!mCurrentPhoto) return;
        delay = mRotatedDuringLastCycle ? 0.25 : 0.01;
        mRotatedDuringLastCycle = false;
    }
    Ref<RotationAlbum> keep(this);
    NSTimer::scheduledTimerWithTimeInterval(delay, false, [keep](NSTimer *) { keep->_doRegisterTask(); });
}

void RotationAlbum::performTask() {
    Ref<RotationAlbum> keep(this);
    AlbumApp().addToTerminateQueue(keep, SEL("_canTerminate"));
    KRPhotoInfo *photo;
    {
        std::lock_guard lock(mLock);
        photo = mStopped ? nullptr : mCurrentPhoto;
        if (photo) photo->retain();  // for the whole cycle, whatever the main thread does meanwhile
    }
    if (photo) {
        runCycle(photo);
        photo->release();
    }
    AlbumApp().removeFromTerminateQueue(keep);
}

void RotationAlbum::runCycle(KRPhotoInfo *photo) {
    {
        std::lock_guard lock(mLock);
        mCurrentPhotoWasReadded = false;
    }
    {
        AlbumReadTransaction read(mDB);
        _removeNoWait(photo->key());
    }
    if (currentWasRemoved()) return _releaseAndRequeue();
    bool relinked;
    {
        AlbumReadTransaction read(mDB);
        relinked = photo->originalIsRelinked(false);
    }
    mSourceFileExists = mThumbFileExists = false;
    if (relinked && mDB) {
        mExistsCheckPhoto = photo;
        mDB->callPerformSelectorOnMainThread([this] { _checkFilesExistOnMainThread(); });
        mExistsCheckPhoto = nullptr;
    } else {
        checkFiles(photo, kKRPathResolve);
    }
    if (!mSourceFileExists) return _releaseAndRequeue();
    if (mThumbFileExists && _isPhotoInSelectionMainThread(photo)) {
        std::lock_guard lock(mLock);
        if (mCurrentPhoto != photo) return;
        if (!mCurrentPhotoRemoved) mWasSelected.push_back(photo->key());
        mCheckSelectedQueue = false;
        setCurrentLocked(nullptr);
        return;
    }
    observeRotation(true);
    if (RotationAlbumWorkerShared().updateThumbnailRotation(photo, true)) {
        std::lock_guard lock(mLock);
        mRotatedDuringLastCycle = true;
        return;  // the cycle ends with "KRPhotoRotated"
    }
    _releaseAndRequeue();
}

void RotationAlbum::checkFiles(KRPhotoInfo *photo, int32_t mode) {
    auto exists = [](const Ref<NSString> &path) { return path && kr::fs::regularFileExists(path->UTF8String()); };
    AlbumReadTransaction read(mDB);
    mSourceFileExists = exists(photo->imagePath(mode));
    mThumbFileExists = exists(photo->thumbnailPath(mode, false));
}

void RotationAlbum::_checkFilesExistOnMainThread() {
    if (mExistsCheckPhoto) checkFiles(mExistsCheckPhoto, kKRPathResolveWithUI);
}

bool RotationAlbum::_isPhotoInSelectionMainThread(KRPhotoInfo *photo) {
    if (!photo) return false;
    bool inUse = false;
    auto ask = [&] {
        DBDocument *archive = AlbumApp().archiveDocument();
        if (archive && archive == mDocument) {
            KRPhotoList *shown = AlbumApp().volatileImages();
            inUse = shown && KRPhotoListContains(shown, photo);
            KRPhotoListDelete(shown);
        }
        if (!inUse) inUse = photo->imageInUse();
    };
    if (mDB) mDB->callPerformSelectorOnMainThread(ask);
    else ask();
    return inUse;
}

void RotationAlbum::observeRotation(bool observe) {
    std::lock_guard lock(mLock);
    if (mRotatedObserver) NSNotificationCenter::defaultCenter()->removeObserver(mRotatedObserver.get());
    mRotatedObserver = nullptr;
    if (!observe) return;
    mRotatedObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        "KRPhotoRotated"_ns, nullptr, [this](NSNotification *n) {
            auto *proxy = dynamic_cast<KRPhotoObjCProxy *>(n->object().get());
            _rotateComplete(proxy ? proxy->photoInfo() : nullptr);
        });
}

void RotationAlbum::_rotateComplete(KRPhotoInfo *photo) {
    if (photo && photo == currentPhoto()) _releaseAndRequeue();
}

// ---- The next photo ---------------------------------------------------------------------------------------------

void RotationAlbum::_releaseAndRequeue() {
    if (mStopped) return;
    bool hadPhoto;
    {
        std::lock_guard lock(mLock);
        hadPhoto = mCurrentPhoto != nullptr;
        if (mCurrentPhotoWasReadded && !mCurrentPhotoRemoved) mCurrentPhotoWasReadded = false;
        else setCurrentLocked(nullptr);
    }
    if (hadPhoto) observeRotation(false);
    Ref<RotationAlbum> keep(this);
    {
        AlbumReadTransaction read(mDB);
        std::vector<Key> queue = photoKeys();
        std::lock_guard lock(mLock);
        if (!mCurrentPhoto && !busyElsewhere() && mDB) {
            if (mCheckSelectedQueue) {
                if (!mWasSelected.empty()) setCurrentLocked(mDB->photoForKey(mWasSelected.front()));
                if (!mCurrentPhoto) mCheckSelectedQueue = false;
            }
            if (!mCurrentPhoto && !queue.empty()) setCurrentLocked(mDB->photoForKey(queue.front()));
        }
        if (!mCurrentPhoto) {
            AlbumApp().removeFromTerminateQueue(keep);
            return;
        }
    }
    KRPerformOnMainThread([keep] { keep->_reregisterTask(); }, false);
    AlbumApp().removeFromTerminateQueue(keep);
}

void RotationAlbum::_selectionChanged() {
    std::unique_lock lock(mLock);
    if (mCurrentPhoto) {
        mCheckSelectedQueue = !mWasSelected.empty();
        return;
    }
    if (mWasSelected.empty() || busyElsewhere() || !mDB) return;
    KRPhotoInfo *first = mDB->photoForKey(mWasSelected.front());
    if (!first) return;
    setCurrentLocked(first);
    lock.unlock();
    _doRegisterTask();
}

void RotationAlbum::beginOtherWork(std::vector<id> &queue, const id &object) {
    std::lock_guard lock(mLock);
    queue.push_back(object);
}

void RotationAlbum::endOtherWork(std::vector<id> &queue, const id &object) {
    {
        std::lock_guard lock(mLock);
        if (!eraseFirst(queue, object) || busyElsewhere()) return;
    }
    _releaseAndRequeue();
}

void RotationAlbum::_beginImport(const id &import) { beginOtherWork(mImportQueue, import); }
void RotationAlbum::_endImport(const id &import) { endOtherWork(mImportQueue, import); }
void RotationAlbum::_publishOperationStarted(const id &target) { beginOtherWork(mPublishQueue, target); }
void RotationAlbum::_publishOperationEnded(const id &target) { endOtherWork(mPublishQueue, target); }

// ---- Stored forms -------------------------------------------------------------------------------------------------

void RotationAlbum::initWithDictionary(const Ref<NSDictionary> &dictionary) {
    Album::initWithDictionary(dictionary);
    _setName(StringUtil::stringFromTable("Album"_ns, "AMRotationAlbumName"_ns));
}

void RotationAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const {
    Album::encodeWithDictionary(dictionary);
    std::vector<Key> postponed = postponedPhotoKeys();
    if (postponed.empty() || !dictionary->objectForKey("Keys"_ns)) return;
    // The stored queue holds the postponed photos too; the live queue stays as it is.
    std::vector<Key> keys = photoKeys();
    keys.insert(keys.end(), postponed.begin(), postponed.end());
    dictionary->setObject(KeyMgr::keyMgrWithKeys(keys.data(), keys.size()), "Keys"_ns);
}
