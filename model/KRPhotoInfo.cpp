// The photo object's core: construction, validity, transactions, change
// tracking and small state.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"
#include "model/KRModelServices.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"

#include "Utils/FilePath.h"

#include "platform/Foundation/NSValue.h"

KR_DEFINE_CLASS(KRPhotoObjCProxy, NSObject)

// ---- Construction

KRPhotoInfo::KRPhotoInfo(KRLibraryStore *database, SqPhotoInfo *record) { init(database, record); }

void KRPhotoInfo::init(KRLibraryStore *database, SqPhotoInfo *record) {
    mDatabase = database;
    mRecord = record ? record : SqPhotoInfoCreate();
    mKey = mRecord->tag == kSqPhotoInfoTag ? mRecord->primaryKey : 0;
    MessageReceiverInit(&mThumbnailReceiver, &KRPhotoInfo::thumbnailerMessageProc, this);
}

KRPhotoInfo *KRPhotoInfo::KRPhotoInfo_new(uint32_t eventKey, KRLibraryStore *database, PhotoDate photoDate) {
    auto *p = new KRPhotoInfo(database, nullptr);
    SqPhotoInfoSetUid(p->mRecord, FilePath::generateUUID());
    SqPhotoInfoSetEvent(p->mRecord, eventKey);
    SqPhotoInfoSetPhotoDate(p->mRecord, photoDate);
    return p;
}

KRPhotoInfo::~KRPhotoInfo() {
    if (mSanityTag != kKRPhotoSanityTag) return;
    if (auto proxy = kr_cast<KRPhotoObjCProxy>(id(mProxy))) proxy->setPhotoInfo(nullptr);
    mProxy = nullptr;
    mKeywords = nullptr;
    mUserData = nullptr;
    mFolderPaths = nullptr;
    mEditList = nullptr;
    MessageReceiverDispose(&mThumbnailReceiver);
    for (KRImage *&image : mImages) {
        if (image) image->release();
        image = nullptr;
    }
    if (mRecord) {
        if (!mRecord->owner) {
            SqPhotoInfoSetOldDataFilePath(mRecord, nullptr);
            SqPhotoInfoSetOldAttributeFilePath(mRecord, nullptr);
            SqPhotoInfoFree(mRecord);
        }
        mRecord = nullptr;
    }
    mSanityTag = kKRPhotoDeadTag;
    KRImageGeometryChanged();  // its images read as none from now on
}

// ---- KRSelectable

KRLibraryStore *KRPhotoInfo::database() const { return isValid(this) ? mDatabase : nullptr; }

uint32_t KRPhotoInfo::key() const { return isValid(this) ? mKey : 0; }

Ref<NSString> KRPhotoInfo::uid() const { return hasValidRecord() ? mRecord->uid : nullptr; }

void KRPhotoInfo::setUid(const Ref<NSString> &uid) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    SqPhotoInfoSetUid(mRecord, uid);
}

// ---- Transactions and changes

void KRPhotoInfo::requireTransaction() const {
    if (isValid(this) && !isDetached() && mDatabase) mDatabase->requireTransaction();
}

void KRPhotoInfo::requireWriteTransaction() const {
    if (isValid(this) && !isDetached() && mDatabase) mDatabase->requireWriteTransaction();
}

void KRPhotoInfo::addPendingChanges(uint32_t lowWord, uint32_t highWord) {
    if (!isValid(this) || isDetached()) return;
    requireWriteTransaction();
    mPendingChanges |= uint64_t(lowWord) | (uint64_t(highWord) << 32);
}

uint64_t KRPhotoInfo::pendingChanges() const {
    if (!isValid(this)) return 0;
    requireTransaction();
    return mPendingChanges;
}

void KRPhotoInfo::sendPendingChanges() {
    if (!isValid(this) || isDetached() || !mDatabase) return;
    requireWriteTransaction();
    if (mDatabase->isInWriteTransaction()) {
        mDatabase->photoChangedInTransaction(this);
        return;
    }
    uint64_t mask = mPendingChanges;
    mPendingChanges = 0;
    if (MessageSender *sender = mDatabase->messageSender())
        MessageSenderSend(sender, kMsgPhotosChanged, SupportWord(this), SupportWord(&mask), 0);
}

void KRPhotoInfo::flushPendingChanges(KRPhotoInfo *photo, bool send) {
    if (!isValid(photo) || !photo->mDatabase) return;
    uint64_t mask = photo->mPendingChanges;
    photo->mPendingChanges = 0;
    if (!send) return;
    if (MessageSender *sender = photo->mDatabase->messageSender())
        MessageSenderSend(sender, kMsgPhotosChanged, SupportWord(photo), SupportWord(&mask), 0);
}

void KRPhotoInfo::noteChange(bool changed, uint64_t bits, bool send, bool stamp) {
    if (!changed) return;
    addPendingChanges(bits);
    if (stamp) setMetaModDate(KRModelNow(), true);
    if (send) sendPendingChanges();
}

// ---- Small state

void KRPhotoInfo::setKey(uint32_t key, bool send) {
    if (!isValid(this)) return;
    requireWriteTransaction();
    bool changed = key != mKey;
    mKey = key;
    // The key is kept beside the row: lists built from the records must see it move.
    if (changed && hasValidRecord() && mRecord->owner) mRecord->owner->noteWrite();
    noteChange(changed, kKRChangeKey, send, false);
}

uint32_t KRPhotoInfo::eventKey() const { return hasValidRecord() ? mRecord->event : 0; }

void KRPhotoInfo::setEventKey(uint32_t eventKey, bool send) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    setOriginalEventKey(eventKey);
    bool changed = KRStored(SqPhotoInfoSetEvent(mRecord, eventKey));
    if (changed) mRoll = nullptr;
    noteChange(changed, kKRChangeEvent, send, false);
}

void KRPhotoInfo::setOriginalEventKey(uint32_t eventKey) {
    if (!hasValidRecord() || mRecord->originalEvent != 0) return;
    requireWriteTransaction();
    if (KRStored(SqPhotoInfoSetOriginalEvent(mRecord, eventKey))) addPendingChanges(kKRChangeOriginalEvent);
}

uint32_t KRPhotoInfo::originalEventKey() const {
    if (!hasValidRecord()) return 0;
    return mRecord->originalEvent ? mRecord->originalEvent : mRecord->event;
}

void KRPhotoInfo::setStackKey(uint32_t stackKey, bool send) {
    if (!isValid(this) || stackKey == mStackKey) return;
    requireWriteTransaction();
    mStack = nullptr;
    mStackKey = stackKey;
    noteChange(true, kKRChangeStack, send, false);
}

KRStack *KRPhotoInfo::stack() {
    if (!isValid(this) || mStackKey == 0) return nullptr;
    if (!mStack && mDatabase) mStack = mDatabase->stackForKey(mStackKey);
    return mStack;
}

bool KRPhotoInfo::isStackKeyPhoto() {
    KRStack *s = stack();
    return s && s->keyPhoto() == this;
}

int32_t KRPhotoInfo::indexInStack() {
    KRStack *s = stack();
    return s ? std::max(s->indexOfKey(mKey), 0) : 0;
}

KRRoll *KRPhotoInfo::roll() {
    if (!hasValidRecord() || mRecord->event == 0) return nullptr;
    if (!mRoll && mDatabase) mRoll = mDatabase->rollForKey(mRecord->event);
    return mRoll;
}

int32_t KRPhotoInfo::indexInEvent() {
    KRRoll *r = roll();
    return r ? std::max(r->indexOfKey(mKey), 0) : 0;
}

void KRPhotoInfo::setCut(bool cut, bool send, bool keepList) {
    if (!isValid(this) || bool(mCut) == cut) return;
    requireWriteTransaction();
    mCut = cut;
    if (!keepList && mDatabase) {
        KRPhotoList *cutList = mDatabase->cutList();
        if (cut) KRPhotoListAddPhotoUnique(cutList, this);
        else KRPhotoListRemove(cutList, this);
    }
    noteChange(true, kKRChangeCut, send, false);
}

void KRPhotoInfo::setAlreadyImported(bool flag, bool send) {
    if (!isValid(this) || bool(mAlreadyImported) == flag) return;
    requireWriteTransaction();
    mAlreadyImported = flag;
    noteChange(true, kKRChangeVisibility, send, false);
}

void KRPhotoInfo::setShared(bool flag) {
    if (!isValid(this)) return;
    requireTransaction();
    mShared = flag;
}

void KRPhotoInfo::clearUseCount() {
    if (!isValid(this)) return;
    requireTransaction();
    mUseCount = 0;
}

void KRPhotoInfo::incrementUseCount() {
    if (!isValid(this)) return;
    requireTransaction();
    ++mUseCount;
}

void KRPhotoInfo::decrementUseCount() {
    if (!isValid(this)) return;
    requireTransaction();
    if (mUseCount > 0) --mUseCount;
}

void KRPhotoInfo::beginImageUse() {
    if (!isValid(this)) return;
    KRReadTransaction t(mDatabase);
    mImageInUse = true;
}

void KRPhotoInfo::endImageUse() {
    if (!isValid(this)) return;
    KRReadTransaction t(mDatabase);
    mImageInUse = false;
}

bool KRPhotoInfo::imageInUse() const {
    if (!isValid(this)) return false;
    KRReadTransaction t(mDatabase);
    return mImageInUse;
}

bool KRPhotoInfo::isMovie() {
    if (!isValid(this)) return false;
    if (mIsMovie == -1) mIsMovie = KRImageServices::shared().isMovieImageFormat(imageFormat(true)) ? 1 : 0;
    return mIsMovie == 1;
}

KRPhotoObjCProxy *KRPhotoInfo::objcProxy() {
    if (!isValid(this)) return nullptr;
    requireTransaction();
    if (!mProxy) {
        auto proxy = makeRef<KRPhotoObjCProxy>();
        proxy->initWithPhotoInfo(this);
        mProxy = proxy;
    }
    return static_cast<KRPhotoObjCProxy *>(mProxy.get());
}

id KRPhotoInfo::cameraObject() const {
    if (!isValid(this)) return nullptr;
    requireTransaction();
    return mCameraObject;
}

void KRPhotoInfo::setImportDatabase(KRLibraryStore *database) {
    if (!isValid(this)) return;
    bool leaving = mImportDatabase && !database;
    mImportDatabase = database;
    if (!leaving || eventKey() != 0 || !mFolderPaths) return;
    // The import folders become the photo's own.
    for (int32_t kind = 0; kind < 3; ++kind) {
        if (NSUInteger(kind + 3) >= mFolderPaths->count()) break;
        auto path = kr_cast<NSString>(mFolderPaths->objectAtIndex(NSUInteger(kind + 3)));
        if (path && path->length() > 0) setFolderPath(kind, path);
        mFolderPaths->replaceObjectAtIndex(NSUInteger(kind + 3), ""_ns);
    }
}

// ---- Thumbnail job bookkeeping

int32_t KRPhotoInfo::thumbnailer() const {
    if (!isValid(this)) return 0;
    requireTransaction();
    return mThumbnailer;
}

void KRPhotoInfo::setThumbnailer(int32_t jobKind) {
    if (!isValid(this)) return;
    requireTransaction();
    mThumbnailer = jobKind;
}

void KRPhotoInfo::markThumbnailResult(bool success) {
    if (!isValid(this)) return;
    requireWriteTransaction();
    addPendingChanges(success ? kKRChangeThumbnailRebuilt : kKRChangeThumbnailFailed);
}

void KRPhotoInfo::endThumbnailer() {
    if (!isValid(this)) return;
    mThumbnailer = 0;
    if (mProxy) KRApplicationServices::shared().removeFromTerminateQueue(mProxy);
}

void KRPhotoInfo::failThumbnailer() {
    if (!isValid(this)) return;
    mThumbnailer = 0;
    if (mProxy) KRApplicationServices::shared().removeFromTerminateQueue(mProxy);
    markThumbnailResult(false);
}

void KRPhotoInfo::thumbnailerMessageProc(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                         void *photo) {
    auto *p = static_cast<KRPhotoInfo *>(photo);
    KRApplicationServices::shared().performOnMainThreadAndWait(
        [=] { handleThumbnailerMessage(message, data1, data2, data3, p); });
}

// ---- Scripting object

Ref<KRPhotoObjCProxy> KRPhotoObjCProxy::proxyWithPhotoInfo(KRPhotoInfo *photo) {
    if (photo && !KRPhotoInfo::isValid(photo)) return nullptr;
    auto p = makeRef<KRPhotoObjCProxy>();
    p->initWithPhotoInfo(photo);
    return p;
}

void KRPhotoObjCProxy::setPhotoInfo(KRPhotoInfo *photo) { mPhotoInfo = KRPhotoInfo::isValid(photo) ? photo : nullptr; }

KRPhotoInfo *KRPhotoObjCProxy::photoInfo() const {
    return KRPhotoInfo::isValid(mPhotoInfo) ? mPhotoInfo : nullptr;
}

Ref<NSNumber> KRPhotoObjCProxy::uniqueID() {
    if (!mUniqueID) {
        KRPhotoInfo *p = photoInfo();
        uint64_t db = p && p->database() ? p->database()->key() : 0;
        uint64_t key = p ? p->key() : 0;
        mUniqueID = NSNumber::numberWithUnsignedLongLong((db << 32) | key);
    }
    return mUniqueID;
}

Ref<NSNumber> KRPhotoObjCProxy::canTerminate() const { return NSNumber::numberWithInt(2); }
