#include "model/KRStack.h"

#include "model/AlbumInterface.h"
#include "model/KRLibraryStore.h"
#include "model/KRModelPrivate.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <memory>

KR_DEFINE_CLASS(StackHolder, NSObject)

KRStack::KRStack() { setUsesMembershipIndex(true); }

KRStack::~KRStack() { KRStack::setDatabase(nullptr); }

Ref<NSString> KRStack::description() const {
    auto db = mStackDatabase ? mStackDatabase->description() : "(null)"_ns;
    auto head = NSString::stringWithFormat("Stack: db=%@ key=%i keyPhotoKey:%i\n"_ns, db, int(mKey), int(keyPhotoKey()));
    return head->stringByAppendingString(listDescription());
}

uint32_t KRStack::changeMessageCode() const { return kMsgStackChanged; }

// ---- Changes

void KRStack::noteChange(uint32_t lowBits, uint32_t highBits) {
    uint64_t bits = uint64_t(lowBits) | (uint64_t(highBits) << 32);
    if (mStackDatabase && !mStackDatabase->isInWriteTransaction()) {
        uint64_t mask = bits;
        if (MessageSender *sender = mStackDatabase->messageSender())
            MessageSenderSend(sender, changeMessageCode(), SupportWord(static_cast<KRSelectable *>(this)),
                              SupportWord(&mask), 0);
        return;
    }
    mPendingChanges |= bits;
}

bool KRStack::doneWithChanges(bool send) {
    KRLibraryStore *db = mStackDatabase;
    if (db && db->warnTransactions() && db->isInWriteTransaction() && !db->finishingWriteTransaction())
        NSLog("Warning: Somebody called KRStack::doneWithChanges from within a transaction."_ns);
    if (mPendingChanges == 0) return false;
    uint64_t mask = mPendingChanges;
    mPendingChanges = 0;
    if (send && db)
        if (MessageSender *sender = db->messageSender())
            MessageSenderSend(sender, changeMessageCode(), SupportWord(static_cast<KRSelectable *>(this)),
                              SupportWord(&mask), 0);
    return true;
}

// ---- Members

void KRStack::photoAdded(KRPhotoInfo *photo) {
    if (!photo) return;
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRStackChangePhotoAdded, 0);
    if (mStackDatabase) mStackDatabase->ensureAlbumsHaveAllStackMembers(this);
    photo->setStackKey(mKey, true);
}

void KRStack::photoRemoved(KRPhotoInfo *photo) {
    if (!photo) return;
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRStackChangePhotoRemoved, 0);
    if (photo->key() == mStoredKeyPhotoKey) setKeyPhotoAtIndex(0);
    photo->setStackKey(0, true);
}

bool KRStack::ownsMemberFromOldData(KRPhotoInfo *photo) const { return photo->stackKey() == mKey; }

void KRStack::movePhotoBefore(KRPhotoInfo *photo, KRPhotoInfo *before) {
    if (!photo || !before) return;
    int32_t from = indexOf(photo);
    if (from < 0) return;
    mPhotos.erase(mPhotos.begin() + from);
    auto to = std::find(mPhotos.begin(), mPhotos.end(), before);
    mPhotos.insert(to, photo);
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRStackChangeOrder, 0);
}

void KRStack::movePhotosBefore(const KRPhotoList *list, KRPhotoInfo *before) {
    if (!list) return;
    std::vector<KRPhotoInfo *> photos = list->photos();
    for (KRPhotoInfo *p : photos) movePhotoBefore(p, before);
}

void KRStack::setKeyPhotoAtIndex(int32_t index) {
    if (index > 0 && index < count()) movePhotoBefore(at(index), at(0));
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRStackChangeKeyPhoto, 0);
}

void KRStack::setKeyPhotoWithKey(uint32_t key) {
    KRPhotoInfo *p = mStackDatabase ? mStackDatabase->photoForKey(key) : nullptr;
    setKeyPhotoAtIndex(indexOf(p));
}

void KRStack::setKeyPhoto(KRPhotoInfo *photo) {
    if (photo) setKeyPhotoAtIndex(indexOf(photo));
}

uint32_t KRStack::keyPhotoKey() const { return count() ? at(0)->key() : 0; }

KRPhotoInfo *KRStack::keyPhoto() const { return count() ? at(0) : nullptr; }

void KRStack::setDatabase(KRLibraryStore *database) {
    if (database == mStackDatabase) return;
    if (mStackDatabase) mStackDatabase->removeStackFromDB(this);
    mStackDatabase = database;
    setListDatabase(database);
    if (database) {
        database->addStackToDB(this);
        database->requireWriteTransaction();
    }
    noteChange(kKRStackChangeDatabase, 0);
}

void KRStack::setKey(uint32_t key) {
    mKey = key;
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRStackChangeKey, 0);
}

Ref<KeyMgr> KRStack::newMemberKeyMgr() {
    KRReadTransaction t(mStackDatabase);
    auto keys = KeyMgr::keyMgr();
    keys->initWithCapacity(NSUInteger(count()) + 1);
    for (KRPhotoInfo *p : mPhotos) {
        if (!KRPhotoInfo::isValid(p)) break;
        keys->add(p->key());
    }
    return keys;
}

// ---- Visible members

bool KRStack::currentAlbumIsLibraryView() const {
    KRAlbumManagerInterface *albums = mStackDatabase ? mStackDatabase->albumManager() : nullptr;
    AlbumInterface *current = albums ? albums->currentAlbum() : nullptr;
    AlbumInterface *represented = current ? current->representedAlbum() : nullptr;
    return represented && represented->isInGroup(0x07610603);
}

bool KRStack::countsAsVisible(KRPhotoInfo *photo, bool libraryView, bool showHidden) const {
    if (!photo->isVisible()) return false;
    if (libraryView && !photo->showInLibrary()) return false;
    return showHidden || !photo->isUserHidden();
}

int32_t KRStack::countVisiblePhotos(bool) {
    std::unique_ptr<KRPhotoList> visible(newVisiblePhotoList(false));
    return visible->count();
}

KRPhotoList *KRStack::newVisiblePhotoList(bool) {
    bool libraryView = currentAlbumIsLibraryView();
    bool showHidden = NSUserDefaults::standardUserDefaults()->boolForKey("ShowUserHidden"_ns);
    auto *out = KRPhotoListNew();
    for (KRPhotoInfo *p : mPhotos) {
        if (!KRPhotoInfo::isValid(p)) break;
        if (countsAsVisible(p, libraryView, showHidden)) out->insertPhoto(p, false, -1, false, false);
    }
    return out;
}

// ---- Old library data

void KRStack::readMembers(const uint8_t *payload, uint32_t length) {
    uint32_t n = length / 4;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t key = IFFReadU32(payload + 4 * i);
        if (key == 0) {
            KR_MODEL_LOG("ERROR: KRStack/KRRoll readIFFData, zero key for photo %i of %i", int(i), int(n));
            continue;
        }
        KRPhotoInfo *photo = mStackDatabase ? mStackDatabase->photoForKey(key) : nullptr;
        if (!photo) {
            KR_MODEL_LOG("ERROR: KRStack/KRRoll readIFFData, failed to retrieve image from %@ for key %i for photo %i of %i",
                         mStackDatabase ? mStackDatabase->description() : nullptr, int(key), int(i), int(n));
            continue;
        }
        if (ownsMemberFromOldData(photo))
            insertPhoto(photo, mStackDatabase->libraryRebuild(), -1, false, false);
    }
}

void KRStack::readIFFData(KRLibraryStore *database, IFFStream *stream) {
    KRSelectable::readIFFData(database, stream);
    mKey = 0;
    setStoredKeyPhotoKey(0);
    if (!stream) return;
    IFFIteratorPtr it(IFFIteratorCreate(stream));
    while (IFFIteratorNext(it.get())) {
        IFFType type = IFFIteratorChunkType(it.get());
        uint32_t length = IFFIteratorChunkLength(it.get());
        const uint8_t *data = IFFIteratorChunkData(it.get());
        if (type == kKRChunkStackPhotoKeys) readMembers(data, length);
        if (length < 4) continue;
        if (type == kKRChunkStackKey) {
            mKey = IFFReadU32(data);
            setDatabase(database);
        } else if (type == kKRChunkStackKeyPhoto) {
            setStoredKeyPhotoKey(IFFReadU32(data));
        }
    }
}

void KRStack::writeIFFData(IFFStream *stream) {
    if (!stream) return;
    KRSelectable::writeIFFData(stream);
    IFFWriterAppendU32(stream, kKRChunkStackVersion, 1);
    IFFWriterAppendU32(stream, kKRChunkStackKey, mKey);
    IFFWriterAppendU32(stream, kKRChunkStackKeyPhoto, storedKeyPhotoKey());
    uint8_t *keys = IFFWriterAppendChunk(stream, kKRChunkStackPhotoKeys, uint32_t(count()) * 4);
    for (int32_t i = 0; i < count(); ++i) IFFWriteU32(keys + 4 * i, at(i)->key());
}

// ---- Holder

Ref<StackHolder> StackHolder::hold(KRStack *stack, bool deleteOnDealloc) {
    auto h = makeRef<StackHolder>();
    h->mStack = stack;
    h->mDeleteOnDealloc = deleteOnDealloc;
    return h;
}

StackHolder::~StackHolder() {
    if (mDeleteOnDealloc && mStack) mStack->release();
    mStack = nullptr;
}
