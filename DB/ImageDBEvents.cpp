// ImageDB: events and stacks, their byte form in the older format, and the
// cut list.
#include "DB/ImageDB.h"

#include "DB/DBDocument.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {

// A 32-bit count, then per entry a 32-bit length and the entry's chunk stream.
template <class Map>
Ref<NSData> archiveList(const Map &map) {
    auto data = NSMutableData::data();
    uint8_t word[4];
    IFFWriteU32(word, uint32_t(map.size()));
    data->appendBytes(word, 4);
    for (auto &[key, object] : map) {
        IFFStreamPtr s(IFFWriterCreate());
        object->writeIFFData(s.get());
        std::vector<uint8_t> bytes = IFFStreamCopyBytes(s.get());
        IFFWriteU32(word, uint32_t(bytes.size()));
        data->appendBytes(word, 4);
        data->appendBytes(bytes.data(), bytes.size());
    }
    return data;
}

}  // namespace

Ref<NSData> ImageDB::archiveRolls() { return archiveList(mAllRolls); }
Ref<NSData> ImageDB::archiveStacks() { return archiveList(mAllStacks); }

KRPhotoList *ImageDB::contentsOfRoll(uint32_t key) {
    requireTransaction();
    KRRoll *roll = rollForKey(key);
    return roll ? roll->newVisiblePhotoList(false) : KRPhotoListNew();
}

KRPhotoList *ImageDB::photosInUnnamedRolls() {
    KRPhotoList *list = KRPhotoListNew();
    for (auto &[key, roll] : mAllRolls)
        if (roll->hasDefaultName()) KRPhotoListAddList(list, roll);
    return list;
}

bool ImageDB::upgradeAutoSplitWanted() {
    DBMainWindowController *window = DBMainWindow();
    DBAlbumManager *mgr = mDocument ? mDocument->albumMgr() : nullptr;
    DBAlbum *library = mgr ? mgr->archiveAlbum() : nullptr;
    return !(window && window->showFilmRolls() && library && library->sortOrder() == 1 && library->sortHonorRolls());
}

void ImageDB::_doUpgradeAutoSplit() {
    beginTransaction();
    KRPhotoList *photos = photosInUnnamedRolls();
    endTransaction();
    DBEventView *view = DBMainWindow() ? DBMainWindow()->eventView() : nullptr;
    int mode = view && KRPhotoListCount(photos) > 0 ? view->upgradeSplitModePicker(photos) : 0;
    if (mode == 1) view->autoSplitPhotos(photos, false, false, false, false, -1);
    if (mode == 3) view->coalescePhotos(photos);
    KRPhotoListDelete(photos);
}

bool ImageDB::likelyRollUser() {
    size_t unnamed = 0;
    for (auto &[key, roll] : mAllRolls)
        if (roll->hasDefaultName()) ++unnamed;
    return unnamed > mAllRolls.size() / 2;
}

void ImageDB::ensureAlbumsHaveAllStackMembers(KRStack *stack) {
    if (auto mgr = mDocument ? mDocument->albumMgr() : nullptr)
        for (DBAlbum *album : mgr->dbAlbums()) album->ensureAlbumHasAllStackMembers(stack);
}

uint32_t ImageDB::makeEventWithPhotos(KRPhotoList *photos, KRRoll *destination, Ref<KeyMgr> *deletedRollKeys,
                                      bool renameMergeToUnnamed) {
    beginWriteTransaction();
    bool isNew = destination == nullptr;
    if (isNew) {
        destination = new KRRoll();
        destination->setKey(nextKeyAndIncrement());
        destination->setDatabase(this);
        destination->release();  // the store holds it
    }
    bool needsDate = isNew;
    auto deleted = KeyMgr::keyMgr();
    if (deletedRollKeys) *deletedRollKeys = deleted;
    Ref<NSString> name = destination->hasDefaultName() ? ""_ns : destination->displayName(true, false);
    bool nameTaken = false;
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (photo->eventKey() != destination->key()) {
            KRRoll *old = photo->eventKey() ? rollForKey(photo->eventKey()) : nullptr;
            if (old) KRPhotoListRemove(old, photo);
            destination->addPhoto(photo, true);
            if (needsDate) {
                destination->setRollDate(photo->photoDate());
                needsDate = false;
            }
            if (old && old->count() == 0) {
                auto oldName = old->displayName(true, false);
                if (!name->length() && oldName && oldName->length()) {
                    name = oldName;
                    nameTaken = true;
                }
                deleted->add(old->key());
                old->retain();
                old->setDatabase(nullptr);
                old->release();
            }
        }
        photo->setShowInLibrary(true, true);
        photo->setReadOnly(false);
    }
    if (renameMergeToUnnamed && nameTaken) destination->setName(name);
    if (isNew) {
        bool hidden = NSUserDefaults::standardUserDefaults()->boolForKey("ShowUserHidden"_ns);
        destination->setKeyPhoto(photos ? photos->pickKeyPhoto(hidden) : nullptr);
    }
    uint32_t key = destination->key();
    endTransaction();
    return key;
}

// ---- Stacks -----------------------------------------------------------------------------

// The photo leaves its stack (unless that is `keep`); a stack left with one
// photo lets that one go too, and an emptied stack leaves the store.
void ImageDB::leaveStack(KRPhotoInfo *photo, KRStack *keep) {
    KRStack *stack = KRPhotoInfo::isValid(photo) ? photo->stack() : nullptr;
    if (!stack || stack == keep) return;
    KRPhotoListRemove(stack, photo);
    if (stack->count() == 1) KRPhotoListRemove(stack, KRPhotoListPhotoAtIndex(stack, 0));
    if (stack->count() == 0) removeStackFromDB(stack);
}

// Stacked photos share their stack's event.
void ImageDB::joinStack(KRPhotoInfo *photo, KRStack *stack, KRRoll *event) {
    leaveStack(photo, stack);
    if (!KRPhotoInfo::isValid(photo) || !photo->stack()) KRPhotoListAddPhoto(stack, photo);
    if (!event || photo->eventKey() == event->key()) return;
    if (KRRoll *old = photo->roll()) KRPhotoListRemove(old, photo);
    event->addPhoto(photo, true);
}

KRStack *ImageDB::createStackFromListOfPhotos(KRPhotoList *photos, bool forceNewStack) {
    requireWriteTransaction();
    KRStack *stack = nullptr;
    KRRoll *event = nullptr;
    for (int32_t i = 0; !forceNewStack && !stack && i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (KRPhotoInfo::isValid(photo) && photo->stack()) {
            stack = photo->stack();
            event = photo->roll();
        }
    }
    if (!stack) {
        stack = new KRStack();
        stack->setKey(nextKeyAndIncrement());
        stack->setDatabase(this);
        stack->release();  // the store holds it
    }
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (!event) event = photo->roll();
        joinStack(photo, stack, event);
    }
    return stack;
}

void ImageDB::movePhotos(KRPhotoList *photos, KRStack *stack, KRPhotoInfo *anchor) {
    requireWriteTransaction();
    if (!stack) return;
    KRRoll *event = stack->count() ? KRPhotoListPhotoAtIndex(stack, 0)->roll() : nullptr;
    if (anchor && KRPhotoListIndexOf(photos, anchor) >= 0) {
        KRPhotoInfo *next = nullptr;
        for (int32_t i = KRPhotoListIndexOf(stack, anchor) + 1; !next && i > 0 && i < stack->count(); ++i)
            if (KRPhotoListIndexOf(photos, KRPhotoListPhotoAtIndex(stack, i)) < 0) next = KRPhotoListPhotoAtIndex(stack, i);
        anchor = next;
    }
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) joinStack(KRPhotoListPhotoAtIndex(photos, i), stack, event);
    // Without an anchor a photo goes to the end: placed before itself, which
    // is no longer in the stack once its own entry is taken out.
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        stack->movePhotoBefore(photo, anchor ? anchor : photo);
    }
}

void ImageDB::removePhotosFromStack(KRPhotoList *photos) {
    requireWriteTransaction();
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) leaveStack(KRPhotoListPhotoAtIndex(photos, i), nullptr);
}

void ImageDB::unstackPhotos(KRStack *stack) {
    requireWriteTransaction();
    if (!stack) return;
    stack->retain();
    for (int32_t i = 0; i < stack->count(); ++i) KRPhotoListPhotoAtIndex(stack, i)->setStackKey(0, true);
    removeStackFromDB(stack);
    stack->release();
}

// ---- Cut list ---------------------------------------------------------------------------

int32_t ImageDB::cutListCount() const { return KRPhotoListCount(mCutList); }

// The trash album holds the photos of the cut list; each change of the list
// is one write transaction.
DBAlbum *ImageDB::trashAlbum() const {
    DBAlbumManager *mgr = mDocument ? mDocument->albumMgr() : nullptr;
    return mgr ? mgr->trashAlbum() : nullptr;
}

void ImageDB::cutPhotos(const std::vector<KRPhotoInfo *> &photos, bool cut) {
    beginWriteTransaction();
    DBAlbum *trash = trashAlbum();
    for (KRPhotoInfo *photo : photos) {
        if (!photo) continue;
        photo->setCut(cut, true, true);
        if (cut && trash && !trash->containsPhoto(photo)) trash->add(photo);
        if (!cut && trash) trash->remove(photo);
        cut ? KRPhotoListAddPhotoUnique(mCutList, photo) : KRPhotoListRemove(mCutList, photo);
    }
    endTransaction();
}

static std::vector<KRPhotoInfo *> photosOf(const KRPhotoList *list) {
    return list ? list->photos() : std::vector<KRPhotoInfo *>();
}

void ImageDB::addPhotoToCutList(KRPhotoInfo *photo) { cutPhotos({photo}, true); }
void ImageDB::addPhotoListToCutList(KRPhotoList *photos) { cutPhotos(photosOf(photos), true); }
void ImageDB::removePhotoFromCutList(KRPhotoInfo *photo) { cutPhotos({photo}, false); }
void ImageDB::removePhotoListFromCutList(KRPhotoList *photos) { cutPhotos(photosOf(photos), false); }
void ImageDB::clearCutList() { cutPhotos(photosOf(mCutList), false); }

// ---- Shared photos ------------------------------------------------------------------------

bool ImageDB::determineSharedImages(bool force) {
    if (mSharedImagesState == 1 && !force) return false;
    beginWriteTransaction();
    bool changed = false;
    auto defaults = NSUserDefaults::standardUserDefaults();
    const bool specific = defaults->boolForKey("DPAPService.isContainerSpecific"_ns);
    auto chosen = kr_cast<NSArray>(defaults->objectForKey("DPAPService.sharedContainerDMAPIds"_ns));
    auto isChosen = [&](uint32_t key) {
        return chosen && chosen->containsObject(NSNumber::numberWithUnsignedLong(uint64_t(key) + 1));
    };
    auto share = [&](DBAlbum *album, bool shared) {
        if (album->isShared() == shared) return;
        album->setShared(shared);
        changed = true;
    };
    DBAlbumManager *mgr = mDocument ? mDocument->albumMgr() : nullptr;
    std::vector<DBAlbum *> albums = mgr ? mgr->sharableAlbums() : std::vector<DBAlbum *>();
    for (DBAlbum *album : albums) share(album, !specific || isChosen(album->key()));
    DBAlbum *library = mgr ? mgr->archiveAlbum() : nullptr;
    if (library) {
        share(library, true);
        std::map<KRPhotoInfo *, bool> inSharedAlbum;
        if (specific)
            for (DBAlbum *album : mgr->dbAlbums()) {
                if (album->isInGroup(0x1) || !album->isShared()) continue;
                KRPhotoList *photos = album->visiblePhotos();
                for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) inSharedAlbum[KRPhotoListPhotoAtIndex(photos, i)] = true;
                KRPhotoListDelete(photos);
            }
        for (auto &[key, photo] : mPhotoKeys) {
            if (photo->isMovie()) continue;
            bool shared = specific ? inSharedAlbum.count(photo) > 0 : (photo->isVisible() && photo->eventKey() != 0);
            if (photo->isShared() == shared) continue;
            photo->setShared(shared);
            changed = true;
        }
        mSharedImagesState = 1;
    }
    endTransaction();
    return changed;
}
