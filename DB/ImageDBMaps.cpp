// ImageDB: maps, lookups, keys and library values.
#include "DB/ImageDB.h"

#include "DB/DBDocument.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "SqDB/SqStatement.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>

namespace {
bool globalsValid(const SqGlobals *g) { return g && g->tag == kSqGlobalsTag; }
}  // namespace

// ---- Photo map -------------------------------------------------------------------

bool ImageDB::mapPhoto(KRPhotoInfo *photo) {
    const uint32_t key = photo->key();
    if (!mPhotoKeys.emplace(key, photo).second) return false;
    ++mPhotoMapGeneration;
    indexPhoto(key, photo);
    return true;
}

// The index grows to take a key no further than about twice the photo
// count; the keys of the map it then covers join it.
void ImageDB::indexPhoto(uint32_t key, KRPhotoInfo *photo) {
    const size_t covered = mPhotosByKey.size();
    if (key >= covered) {
        if (uint64_t(key) >= 2 * uint64_t(mPhotoKeys.size()) + 1024) {
            ++mPhotosBeyondIndex;
            return;
        }
        mPhotosByKey.resize(std::max(size_t(key) + 1, covered + covered / 2));
        if (mPhotosBeyondIndex > 0)
            for (auto &[other, known] : mPhotoKeys)
                if (other != key && other >= covered && other < mPhotosByKey.size()) {
                    mPhotosByKey[other] = known;
                    --mPhotosBeyondIndex;
                }
    }
    mPhotosByKey[key] = photo;
}

void ImageDB::unmapPhoto(std::unordered_map<uint32_t, KRPhotoInfo *>::iterator at) {
    ++mPhotoMapGeneration;
    if (at->first < mPhotosByKey.size())
        mPhotosByKey[at->first] = nullptr;
    else
        --mPhotosBeyondIndex;
    mPhotoKeys.erase(at);
}

void ImageDB::_addPhotoToMap(KRPhotoInfo *photo) {
    if (!photo) return;
    if (mapPhoto(photo)) photo->retain();
    photoMapChanged();
    if (mSqDB && mSqDB->isOpen()) photo->insertIntoDatabase(mSqDB.get(), true);
}

void ImageDB::_addPhotoInfo(KRPhotoInfo *photo) {
    requireWriteTransaction();
    _addPhotoToMap(photo);
    markAsModified();
    if (mIsTemporary || !photo) return;
    if (globalsValid(mSqGlobals) && photo->key() < mSqGlobals->nextKey) return;
    _setNextKey(photo->key() + 1);
    nextKeyAndIncrement();  // applies the reserved-range skip; the key drawn is not used
}

void ImageDB::_addPhotoInfoFromProxy(KRPhotoObjCProxy *proxy) {
    KRPhotoInfo *photo = proxy ? proxy->photoInfo() : nullptr;
    auto *store = photo ? dynamic_cast<ImageDB *>(photo->database()) : nullptr;
    if (!store) return;
    store->beginWriteTransaction();
    store->_addPhotoInfo(photo);
    store->endTransaction();
}

void ImageDB::_removePhotoFromMap(uint32_t key) {
    auto it = mPhotoKeys.find(key);
    if (it == mPhotoKeys.end()) return;
    KRPhotoInfo *photo = it->second;
    photo->setRemoved(true);
    unmapPhoto(it);
    photoMapChanged();
    if (mSqDB && mSqDB->isOpen()) {
        if (auto backup = DBBackup()) backup->removePhotoBackup(this, key);
        photo->removeFromDatabase();
    }
    photo->release();
}

void ImageDB::_removeAllPhotosFromMap() {
    auto photos = std::move(mPhotoKeys);
    mPhotoKeys.clear();
    std::vector<KRPhotoInfo *>().swap(mPhotosByKey);
    mPhotosBeyondIndex = 0;
    photoMapChanged();
    for (auto &[key, photo] : photos) photo->release();
}

void ImageDB::removeImageWithKey(uint32_t key, bool notify) {
    requireWriteTransaction();
    KRPhotoInfo *photo = photoForKey(key);
    if (!photo) return;
    KRPhotoListRemove(mCutList, photo);
    if (notify) {
        addToPendingRemove(photo);
        removeFromPendingAdd(photo);
    } else {
        photo->deleteFiles(true);
        photo->setRemoved(true);
        _removePhotoFromMap(key);
    }
    markAsModified();
}

KRPhotoInfo *ImageDB::photoForKey(uint32_t key) {
    if (key < mPhotosByKey.size()) return mPhotosByKey[key];
    if (mPhotosBeyondIndex == 0) return nullptr;
    auto it = mPhotoKeys.find(key);
    return it == mPhotoKeys.end() ? nullptr : it->second;
}

KRPhotoList *ImageDB::photosForKeys(const std::vector<uint32_t> &keys) {
    std::vector<KRPhotoInfo *> photos;
    photos.reserve(keys.size());
    for (uint32_t k : keys) photos.push_back(photoForKey(k));
    KRPhotoList *list = KRPhotoListNew();
    list->appendPhotos(photos);
    return list;
}

KRPhotoList *ImageDB::newPhotoListInKeyOrder() {
    std::vector<uint32_t> keys = photoKeysInMapOrder();
    std::sort(keys.begin(), keys.end());
    return photosForKeys(keys);
}

Ref<KeyMgr> ImageDB::allKeys() {
    requireTransaction();
    auto keys = KeyMgr::keyMgrWithCapacity(mPhotoKeys.size() + 1);
    for (auto &[key, photo] : mPhotoKeys) keys->add(key);
    return keys;
}

NSUInteger ImageDB::count() {
    requireTransaction();
    return mPhotoKeys.size();
}

std::vector<uint32_t> ImageDB::photoKeysInMapOrder() const {
    std::vector<uint32_t> keys;
    keys.reserve(mPhotoKeys.size());
    for (auto &[key, photo] : mPhotoKeys) keys.push_back(key);
    return keys;
}

// ---- Events, stacks, albums ---------------------------------------------------------

KRRoll *ImageDB::rollForKey(uint32_t key) {
    auto it = mAllRolls.find(key);
    return it == mAllRolls.end() ? nullptr : it->second;
}

KRStack *ImageDB::stackForKey(uint32_t key) {
    auto it = mAllStacks.find(key);
    return it == mAllStacks.end() ? nullptr : it->second;
}

DBAlbum *ImageDB::albumForKey(uint32_t key) {
    auto it = mAllAlbums.find(key);
    return it == mAllAlbums.end() ? nullptr : it->second;
}

KRRoll *ImageDB::rollForUID(const Ref<NSString> &uid) {
    if (!uid || !uid->length()) return nullptr;
    for (auto &[key, roll] : mAllRolls)
        if (roll->uid() && roll->uid()->caseInsensitiveCompare(uid) == NSOrderedSame) return roll;
    return nullptr;
}

KRRoll *ImageDB::rollForName(const Ref<NSString> &name) {
    if (!name || !name->length()) return nullptr;
    for (auto &[key, roll] : mAllRolls) {
        auto shown = roll->displayName(true, true);
        if (shown && shown->caseInsensitiveCompare(name) == NSOrderedSame) return roll;
    }
    return nullptr;
}

KRPhotoInfo *ImageDB::photoForUID(const Ref<NSString> &uid) {
    if (!uid || !uid->length()) return nullptr;
    requireTransaction();
    for (auto &[key, photo] : mPhotoKeys)
        if (photo->uid() && photo->uid()->caseInsensitiveCompare(uid) == NSOrderedSame) return photo;
    return nullptr;
}

KRPhotoInfo *ImageDB::photoForPath(const Ref<NSString> &path) {
    if (!path || !path->length()) return nullptr;
    requireTransaction();
    for (auto &[key, photo] : mPhotoKeys) {
        auto own = photo->imagePath(2);
        if (own && own->isEqualToString(path)) return photo;
    }
    return nullptr;
}

Ref<NSArray> ImageDB::photoKeysAndOriginalFilenames() {
    if (!mSqDB || !mSqDB->isOpen()) return nullptr;
    auto rows = NSMutableArray::arrayWithCapacity(2 * mPhotoKeys.size() + 1);
    beginTransaction();
    // Every row (a one-row select would give the first photo only).
    sqlite3_stmt *statement = nullptr;
    if (SqPrepare(mSqDB->connectionForCurrentThread(), "SELECT primaryKey,originalFilename FROM SqPhotoInfoOther", -1,
                  &statement, nullptr) == 0)
        while (SqStep(statement) == SQLITE_ROW) SqRowArray(statement, rows.get());
    sqlite3_finalize(statement);
    endTransaction();
    auto pairs = NSMutableArray::arrayWithCapacity(rows->count());
    for (NSUInteger i = 0; i + 1 < rows->count(); i += 2) {
        auto key = kr_cast<NSNumber>(rows->objectAtIndex(i));
        auto name = kr_cast<NSString>(rows->objectAtIndex(i + 1));
        if (!key || !name) continue;
        pairs->addObject(key);
        pairs->addObject(name);
    }
    return pairs;
}

void ImageDB::addRollToDB(KRRoll *roll) {
    if (!roll || roll->key() == 0) return;
    if (mAllRolls.emplace(roll->key(), roll).second) {
        roll->retain();
        rollMapChanged();
    }
    if (mSqDB && mSqDB->isOpen()) roll->insertIntoDatabase(mSqDB.get());
}

void ImageDB::removeRollFromDB(KRRoll *roll) {
    if (!roll || mTearingDown) return;
    requireWriteTransaction();
    MessageSenderSend(&mMessageSender, kMsgEventRemoved, SupportWord(roll), SupportWord(this), 0);
    uint32_t key = roll->key();
    if (auto mgr = mDocument ? mDocument->albumMgr() : nullptr)
        for (DBAlbum *album : mgr->dbAlbums()) album->forgetOpenStateForRollWithKey(key);
    auto it = mAllRolls.find(key);
    bool owned = it != mAllRolls.end() && it->second == roll;
    if (it != mAllRolls.end()) {
        mAllRolls.erase(it);
        rollMapChanged();
    }
    if (key == lastEmptyEventKey()) setLastEmptyEventKey(0);
    if (mSqDB && mSqDB->isOpen()) roll->deleteFromDatabase();
    if (auto backup = DBBackup()) backup->removeEventBackup(this, key);
    _queueArchivingWithDelay(nullptr);
    if (owned) roll->release();
}

void ImageDB::addStackToDB(KRStack *stack) {
    if (!stack || stack->key() == 0) return;
    if (!mAllStacks.emplace(stack->key(), stack).second) return;
    stack->retain();
    mStackDataStale = true;
}

// A stack that goes with the closing library leaves the albums' open states
// alone: they are saved as the user left them.
void ImageDB::removeStackFromDB(KRStack *stack) {
    if (!stack || mTearingDown) return;
    if (auto mgr = mDocument ? mDocument->albumMgr() : nullptr)
        for (DBAlbum *album : mgr->dbAlbums()) album->forgetOpenStateForStackWithKey(stack->key());
    auto it = mAllStacks.find(stack->key());
    if (it != mAllStacks.end() && it->second == stack) {
        mAllStacks.erase(it);
        stack->release();
        mStackDataStale = true;
    }
}

void ImageDB::addAlbumToDB(DBAlbum *album) {
    if (!album || album->key() == 0) return;
    if (!mMoveToSQL && mSqDB) album->addToSqDB(mSqDB.get());
    if (mAllAlbums.emplace(album->key(), album).second) return;
    if (!mMoveToSQL) return;
    NSLog("duplicate album key %d"_ns, int(album->key()));
    album->setKey(album->isPersistent() ? nextKeyAndIncrement() : nextTempKeyAndIncrement());
    mAllAlbums.emplace(album->key(), album);
}

void ImageDB::removeAlbumFromDB(DBAlbum *album) {
    if (!album) return;
    mRefilteredAlbums.erase(album);
    auto it = mAllAlbums.find(album->key());
    if (it != mAllAlbums.end() && it->second == album) mAllAlbums.erase(it);
    album->removeFromSqDB();
    requireWriteTransaction();
    if (auto backup = DBBackup()) backup->removeAlbumBackup(this, album->key());
    _queueArchivingWithDelay(nullptr);
}

// ---- Keys ---------------------------------------------------------------------------

uint32_t ImageDB::nextKeyAndIncrement() {
    requireWriteTransaction();
    uint32_t k = globalsValid(mSqGlobals) ? mSqGlobals->nextKey : 0;
    if (k >= kFirstReservedKey && k <= kLastReservedKey) k = kFirstKeyAfterReserved;
    if (globalsValid(mSqGlobals)) SqGlobalsSetNextKey(mSqGlobals, k + 1);
    return k;
}

uint32_t ImageDB::nextTempKeyAndIncrement() {
    requireTransaction();
    if (mNextTempKey == 0) mNextTempKey = kFirstTempKey;
    return mNextTempKey--;
}

uint32_t ImageDB::nextRollIDAndIncrement() {
    requireWriteTransaction();
    if (!globalsValid(mSqGlobals)) return 0;
    uint32_t id = mSqGlobals->nextRollID;
    SqGlobalsSetNextRollID(mSqGlobals, id + 1);
    return id;
}

void ImageDB::_setNextKey(uint32_t key) {
    if (globalsValid(mSqGlobals)) SqGlobalsSetNextKey(mSqGlobals, key);
}

uint32_t ImageDB::nextKey() const { return globalsValid(mSqGlobals) ? mSqGlobals->nextKey : 0; }

// Raises nextKey above every photo, event and stack key (a library may hold
// keys at or above its stored counter), skipping the reserved range.
void ImageDB::raiseNextKeyPastUsedKeys() {
    uint32_t highest = 0;
    for (auto &[key, photo] : mPhotoKeys) highest = std::max(highest, key);
    if (!mAllRolls.empty()) highest = std::max(highest, mAllRolls.rbegin()->first);
    if (!mAllStacks.empty()) highest = std::max(highest, mAllStacks.rbegin()->first);
    for (KRPhotoInfo *p : mRollPhotoInfos) highest = std::max(highest, p->key());
    if (highest >= kFirstTempKey) return;  // nothing sensible to raise to
    uint32_t next = nextKey();
    if (next <= highest) next = highest + 1;
    if (next >= kFirstReservedKey && next <= kLastReservedKey) next = kFirstKeyAfterReserved;
    _setNextKey(next);
}

// ---- Library values ----------------------------------------------------------------

Ref<NSString> ImageDB::uid() const { return globalsValid(mSqGlobals) ? mSqGlobals->uid : nullptr; }
uint32_t ImageDB::lastImportRollKey() const { return globalsValid(mSqGlobals) ? mSqGlobals->lastImportRollKey : 0; }
uint32_t ImageDB::lastEmptyEventKey() const { return globalsValid(mSqGlobals) ? mSqGlobals->lastEmptyEventKey : 0; }

void ImageDB::setLastImportRollKey(uint32_t key) {
    requireWriteTransaction();
    SqGlobalsSetLastImportRollKey(mSqGlobals, key);
    mLastImportRollKeyChanged = true;
}

void ImageDB::setLastEmptyEventKey(uint32_t key) {
    auto mgr = mDocument ? mDocument->albumMgr() : nullptr;
    if (key && mgr && mgr->hasEmptyEventAlbumNotUpdating()) return;
    requireWriteTransaction();
    SqGlobalsSetLastEmptyEventKey(mSqGlobals, key);
    mLastEmptyEventKeyChanged = true;
}

Ref<NSDate> ImageDB::modificationDate() const {
    return NSDate::dateWithTimeIntervalSinceReferenceDate(globalsValid(mSqGlobals) ? mSqGlobals->modificationDate : 0);
}

id ImageDB::getMetaDataForKey(const Ref<NSString> &key) const {
    auto d = globalsValid(mSqGlobals) ? kr_cast<NSDictionary>(mSqGlobals->metaData) : nullptr;
    return d && key ? d->objectForKey(key) : nullptr;
}

static Ref<NSMutableDictionary> mutableMetaData(SqGlobals *g) {
    auto d = g ? kr_cast<NSDictionary>(g->metaData) : nullptr;
    return d ? kr_cast<NSMutableDictionary>(kr_deepCopy(d, true, false)) : NSMutableDictionary::dictionary();
}

void ImageDB::setMetaData(const id &value, const Ref<NSString> &key) {
    if (!globalsValid(mSqGlobals) || !key || !value) return;
    auto d = mutableMetaData(mSqGlobals);
    d->setObject(value, key);
    SqGlobalsSetMetaData(mSqGlobals, d);
}

void ImageDB::removeMetaDataForKey(const Ref<NSString> &key) {
    if (!globalsValid(mSqGlobals) || !key) return;
    auto d = mutableMetaData(mSqGlobals);
    d->removeObjectForKey(key);
    SqGlobalsSetMetaData(mSqGlobals, d);
}

void ImageDB::clearCachedStackData() {
    SqGlobalsSetStackData(mSqGlobals, nullptr);
    mStackDataStale = !mAllStacks.empty();
}

// The library's stacks go into the globals record, where the next opening
// finds them; a library without stacks leaves the column empty.
void ImageDB::storeStackData() {
    if (!globalsValid(mSqGlobals)) return;
    Ref<NSData> data = mAllStacks.empty() ? nullptr : archiveStacks();
    const Ref<NSData> &stored = mSqGlobals->stackData;
    const bool same = data ? stored && stored->isEqualToData(data) : !stored;
    if (!same) SqGlobalsSetStackData(mSqGlobals, data);
    mStackDataStale = false;
}

bool ImageDB::lumiflowNotified() {
    beginTransaction();
    bool notified = libraryValue(&SqGlobals::lumiflowNotified);
    endTransaction();
    return notified;
}

void ImageDB::setLatestEventUpdateEnabled(bool enabled) {
    if (!globalsValid(mSqGlobals) || mSqGlobals->latestEventUpdateEnabled == enabled) return;
    requireWriteTransaction();
    SqGlobalsSetLatestEventUpdateEnabled(mSqGlobals, enabled);
    mIsModified = true;
}

void ImageDB::setLumiflowNotified(bool notified) {
    beginWriteTransaction();
    SqGlobalsSetLumiflowNotified(mSqGlobals, notified);
    markAsModified();
    endTransaction();
}

bool ImageDB::hasLumiflowAlbums() {
    DBAlbumManager *mgr = mDocument ? mDocument->albumMgr() : nullptr;
    if (!mgr) return false;
    beginTransaction();
    std::vector<AlbumInterface *> albums;
    mgr->allAlbums(albums);
    bool any = std::any_of(albums.begin(), albums.end(), [](AlbumInterface *a) {
        auto *album = dynamic_cast<DBAlbum *>(a);
        return album && album->isLumiflowed();
    });
    endTransaction();
    return any;
}

Ref<NSObject> ImageDB::galleryName() const {
    return NSUserDefaults::standardUserDefaults()->objectForKey("GalleryName"_ns);
}

void ImageDB::setPersistentDictionaryForShare(const Ref<NSDictionary> &dictionary, void *) {
    DBInfoPanel *panel = DBInstalledInfoPanel();
    if (panel) panel->pauseUpdating();
    beginWriteTransaction();
    SqGlobalsSetPhotoShareProperties(mSqGlobals, dictionary);
    markAsModified();
    endTransaction();
    if (panel) panel->resumeUpdating();
}

Ref<NSDictionary> ImageDB::persistentDictionaryForShare(void *) {
    return globalsValid(mSqGlobals) ? kr_cast<NSDictionary>(SqGlobalsPhotoShareProperties(mSqGlobals)) : nullptr;
}

TBPhotoShare *ImageDB::tbPhotoShare() {
    if (!mPhotoShare) {
        mPhotoShare = DBMakePhotoShare(this);
        if (mPhotoShare) mPhotoShare->initWithContentsDelegate(this);
    }
    return mPhotoShare.get();
}

// ---- Iterator -------------------------------------------------------------------------

void ImageDB::photoMapChanged() {
    std::lock_guard<std::mutex> guard(mPhotoOrderLock);
    ++mPhotoMapGeneration;
    mPhotoOrderValid = false;
    mPhotoOrder.clear();
}

void ImageDB::rollMapChanged() {
    std::lock_guard<std::mutex> guard(mRollOrderLock);
    ++mRollMapGeneration;
    mRollOrder.reset();
}

std::shared_ptr<const ImageDB::RollOrder> ImageDB::rollsInKeyOrder() const {
    std::lock_guard<std::mutex> guard(mRollOrderLock);
    if (!mRollOrder) mRollOrder = std::make_shared<const RollOrder>(mAllRolls.begin(), mAllRolls.end());
    return mRollOrder;
}

std::vector<KRPhotoInfo *> ImageDB::photosInMapOrder() const {
    std::lock_guard<std::mutex> guard(mPhotoOrderLock);
    if (!mPhotoOrderValid) {
        mPhotoOrder.clear();
        mPhotoOrder.reserve(mPhotoKeys.size());
        for (auto &[key, photo] : mPhotoKeys) mPhotoOrder.push_back(photo);
        mPhotoOrderValid = true;
    }
    return mPhotoOrder;
}

ImageDBPhotoIterator::ImageDBPhotoIterator(ImageDB *db) {
    if (!db) return;
    db->requireTransaction();
    mPhotos = db->photosInMapOrder();
}

KRPhotoInfo *ImageDBPhotoIterator::next() { return mIndex < mPhotos.size() ? mPhotos[mIndex++] : nullptr; }

KRPhotoInfo *ImageDBPhotoIterator::nextVisible() {
    while (mIndex < mPhotos.size()) {
        KRPhotoInfo *p = mPhotos[mIndex++];
        if (!p) return nullptr;
        if (p->isVisible()) return p;
    }
    return nullptr;
}
