// Album changes: announcing them ('alch' at once outside a write
// transaction, gathered and sent with 'done' at its end), removing photos,
// and the album's reactions to the library's messages.
#include "Album/Album.h"

#include "DB/ImageDB.h"
#include "SqDB/SqRecordOps.h"
#include "model/KRPhotoInfo.h"
#include "model/KRStack.h"

#include <algorithm>

namespace {

constexpr uint64_t kPhotosChangedBits = kAlbumChangedPhotoAdded | kAlbumChangedPhotoRemoved | kAlbumChangedPhotoList;
// Event changes that can move its photos when an album groups by event.
constexpr uint64_t kRollSortingBits = 0x2070;

}  // namespace

void Album::contentsChanged(bool photosChanged) {
    mContentsChanged = true;
    if (photosChanged) clearSort();
}

void Album::markAsModified() {
    for (Album *a = this; a; a = a->mParentX) a->mIsModified = true;
}

void Album::notifyChangedFields(uint64_t bits, Key photo) {
    contentsChanged((bits & kPhotosChangedBits) != 0);
    markAsModified();
    if (photo) mChangedPhotos.push_back(photo);
    if (mDB && mDB->isInWriteTransaction()) {
        mChangedFields |= bits;
        return;
    }
    uint64_t fields = bits;
    MessageSenderSend(&mMessageSender, kMsgAlbumChanged, SupportWord(this), SupportWord(&fields),
                      SupportWord(&mChangedPhotos));
    mChangedPhotos.clear();
}

bool Album::doneWithChanges(bool send) {
    if (mDB && mDB->warnTransactions() && mDB->isInWriteTransaction() && !mDB->finishingWriteTransaction())
        NSLog("Warning: Somebody called [Album doneWithChanges] from within a transaction."_ns);
    if (mChangedFields == 0 && !mContentsChanged) {
        bool modified = mIsModified;
        mIsModified = false;
        return modified;
    }
    uint64_t fields = mChangedFields;
    mChangedFields = 0;
    mContentsChanged = false;
    if (send) {
        MessageSenderSend(&mMessageSender, kMsgAlbumChanged, SupportWord(this), SupportWord(&fields),
                          SupportWord(&mChangedPhotos));
        MessageSenderSend(&mMessageSender, kMsgDone, SupportWord(this), 0, 0);
        noteChangedFields(fields);
    }
    mChangedPhotos.clear();
    mIsModified = false;
    return true;
}

// ---- Removing photos -----------------------------------------------------------------------------------------

bool Album::removePhoto(Key key) {
    if (mKey == kRotationAlbumKey) _requireTransaction();
    else _requireWriteTransaction();
    if (!hasPhoto(key)) return false;
    clearSort();
    if (writesJoinRows())
        if (KRPhotoInfo *photo = mDB->photoForKey(key); photo && photo->record())
            SqAlbumRemovePhoto(mSqAlbum, photo->record());
    mKeysX->remove(key);
    PhotosCountMap changes;
    PhotosCountMapAddPhoto(changes, key, -1);
    _changedPhotos(changes);
    notifyChangedFields(kAlbumChangedPhotoRemoved, key);
    return true;
}

void Album::removeAll() {
    _requireWriteTransaction();
    clearSort();
    if (mKeysX) mKeysX->removeAll();
    if (writesJoinRows()) SqAlbumRemoveAllPhotos(mSqAlbum);
}

// ---- Messages of the library -------------------------------------------------------------------------------

void Album::photoChanged(Key photo, uint64_t mask) {
    if (!(mask & sortingChangeMask()) || !photosAreComputed()) return;
    // Already marked changed with no sorted or visible list to drop.
    if (mContentsChanged && mIsSorted != 1 && mVisibleCache.empty()) return;
    if (hasPhoto(photo)) contentsChanged(true);
}

void Album::rollChanged(uint64_t mask) {
    if ((mask & 0xFFFFFFFFu & kRollSortingBits) && sortHonorRolls() != 0) contentsChanged(true);
}

void Album::stackChanged(const std::vector<Key> &stackPhotos) {
    if (hasAnyPhotos(stackPhotos)) needsToResort(true);
}

void Album::listenToLibrary(ImageDB *db) {
    if (MessageSender *sender = db ? db->messageSender() : nullptr) MessageSenderAddReceiver(sender, &mMessageReceiver);
}

void Album::AlbumDBMessageHandler(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3, void *data) {
    if (auto *album = static_cast<Album *>(data)) album->_handleDBMessage(code, data1, data2, data3);
}

void Album::_handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord) {
    auto *object = reinterpret_cast<KRSelectable *>(data1);
    auto *mask = reinterpret_cast<const uint64_t *>(data2);
    switch (code) {
    case kMsgPhotosChanged:
        if (object && mask) photoChanged(object->key(), *mask);
        break;
    case kMsgEventChanged:
        if (mask) rollChanged(*mask);
        break;
    case kMsgPhotosRemoved:
        if (object) removePhoto(object->key());
        break;
    case kMsgReservedDbrp:
        _reloadPhotos();
        break;
    case kMsgStackChanged:
        if (auto *stack = dynamic_cast<KRStack *>(object)) {
            std::vector<Key> keys;
            for (KRPhotoInfo *p : stack->photos()) keys.push_back(p->key());
            stackChanged(keys);
        }
        break;
    default:
        break;
    }
}

void Album::_reloadPhotos() {
    if (!mDB) return;
    if (!computesPhotos() && mKeysX) {
        std::vector<Key> kept, gone;
        for (Key k : FilterKeysOf(mKeysX)) {
            if (mDB->photoForKey(k)) {
                kept.push_back(k);
                continue;
            }
            NSLog("no photo for key %u", unsigned(k));
            gone.push_back(k);
        }
        if (!gone.empty()) {
            mKeysX = KeyMgr::keyMgrWithKeys(kept.data(), kept.size());
            clearSort();
            PhotosCountMap changes;
            PhotosCountMapAddPhotoList(changes, gone, -1);
            if (mParentX) mParentX->childChangedPhotos(this, &changes);
        }
    }
    for (const auto &child : mChildren) {
        if (child->mDB == mDB) child->_reloadPhotos();
        else child->setDB(mDB);
    }
}

// ---- The photo-object forms ---------------------------------------------------------------------------------

KRPhotoList *Album::visiblePhotos() {
    return mDB ? mDB->photosForKeys(visiblePhotoKeys()) : KRPhotoListNew();
}

KRPhotoList *Album::unsortedVisiblePhotos(int32_t mode) {
    return mDB ? mDB->photosForKeys(unsortedVisiblePhotoKeys(mode)) : KRPhotoListNew();
}

KRPhotoList *Album::unsortedArray() const {
    return mDB ? mDB->photosForKeys(photoKeys()) : KRPhotoListNew();
}

bool Album::containsPhoto(KRPhotoInfo *photo) const { return photo && hasPhoto(photo->key()); }

void Album::add(KRPhotoInfo *photo) {
    if (photo) addPhoto(photo->key(), false);
}

void Album::remove(KRPhotoInfo *photo) {
    if (photo) removePhoto(photo->key());
}

// ---- Completing stacks ----------------------------------------------------------------------------------------

void Album::ensureAlbumHasAllStackMembers(KRStack *stack) {
    if (!stack) return;
    std::vector<Key> members;
    for (KRPhotoInfo *p : stack->photos()) members.push_back(p->key());
    ensureAlbumHasAllStackMembers(members, nullptr);
}

void Album::ensureAlbumHasAllStackMembers(const std::vector<Key> &members, NSUndoManager *undo) {
    if (computesPhotos()) return;
    std::vector<Key> missing = uniquePhotos(members);
    if (missing.empty() || missing.size() == members.size()) return;  // none missing, or none held
    for (Key k : missing) addPhoto(k, false);
    if (!undo) return;
    Ref<Album> album(this);
    undo->registerUndo(this, [album, missing, undo] { album->_undoEnsureAlbumHasAllStackMembers(missing, undo); });
}

void Album::_undoEnsureAlbumHasAllStackMembers(const std::vector<Key> &photos, NSUndoManager *undo) {
    Ref<Album> album(this);
    undo->registerUndo(this, [album, photos, undo] { album->_redoEnsureAlbumHasAllStackMembers(photos, undo); });
    if (mDB) mDB->beginWriteTransaction();
    removeWithArray(photos);
    if (mDB) mDB->endTransaction();
}

void Album::_redoEnsureAlbumHasAllStackMembers(const std::vector<Key> &photos, NSUndoManager *undo) {
    Ref<Album> album(this);
    undo->registerUndo(this, [album, photos, undo] { album->_undoEnsureAlbumHasAllStackMembers(photos, undo); });
    if (mDB) mDB->beginWriteTransaction();
    addWithArray(photos);
    if (mDB) mDB->endTransaction();
}
