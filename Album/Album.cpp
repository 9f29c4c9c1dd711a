// Album: identity, record columns, tree and photo keys.
#include "Album/Album.h"
#include "Album/PublishServiceCollection.h"
#include "Album/AlbumMgr.h"
#include "Album/RotationAlbum.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqRecordOps.h"
#include "Utils/FilePath.h"
#include "model/KRPhotoInfo.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <unordered_set>

KR_DEFINE_CLASS(Album, DBAlbum)
KR_CODING_CLASS(Album, 9)

namespace {

// A child's changes and the end of its batches go on unchanged through its
// parent's sender, so a folder reports what happens below it.
void AlbumChildMessageHandler(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3, void *data) {
    if (code != kMsgAlbumChanged && code != kMsgDone) return;
    auto *parent = static_cast<Album *>(data);
    // A listener may let go of the parent meanwhile; one not held by references
    // (or already ending) is not kept.
    Ref<Album> keep = parent->retainCount() > 0 ? Ref<Album>(parent) : Ref<Album>();
    MessageSenderSend(parent->messageSender(), code, data1, data2, data3);
}

// Reads a record column; 0, nil or NO without a valid album record.
template <class T, class F>
T column(const SqAlbum *r, F &&get) {
    return r && r->tag == kSqAlbumTag ? get(r) : T{};
}

}  // namespace

Album::Album() : mSqAlbum(SqAlbumCreate()) {
    MessageSenderInit(&mMessageSender);
    MessageReceiverInit(&mMessageReceiver, AlbumDBMessageHandler, this);
    MessageReceiverInit(&mChildMessageReceiver, AlbumChildMessageHandler, this);
    SqAlbumSetAttributes(mSqAlbum, NSMutableDictionary::dictionary());
    mSqAlbum->albumGroup = 0;
    // A plain album shows its photos in their stored order; the kinds that
    // compute their photos start sorted by date.
    mSqAlbum->sortOrder = 0;
    setupDefaultNotifications();
}

Album::~Album() {
    DVThread::mainThread()->removeSubscriber(this);
    NSNotificationCenter::defaultCenter()->removeObserver(mEventHiddenObserver.get());
    MessageReceiverDispose(&mMessageReceiver);
    detachChildren();
    MessageReceiverDispose(&mChildMessageReceiver);
    // An album released while its library lives is gone from the library.
    if (mDB && !mReleasing) mDB->removeAlbumFromDB(this);
    if (mSqAlbum && !mSqAlbum->owner) SqAlbumFree(mSqAlbum);
    MessageSenderDispose(&mMessageSender);
}

Ref<Album> Album::initWithDB(ImageDB *db, Key key, bool persistent) {
    auto album = makeRef<Album>();
    album->attachNew(db, key, persistent);
    return album;
}

void Album::attachNew(ImageDB *db, Key key, bool persistent) {
    mPersistent = persistent;
    if (!db) return;
    db->beginWriteTransaction();
    setKey(key);
    setDB(db);
    db->endTransaction();
}

// ---- Identity ------------------------------------------------------------------------------------

void Album::setKey(uint32_t key) {
    if (mKey != 0 && mDB && mDB->moveToSQL()) {
        // Keys of an upgrade are remapped while the library moves to SQL.
        mKey = key;
        SqAlbumSetPrimaryKey(mSqAlbum, key);
        return;
    }
    if (mKey != 0 || key == 0) return;
    if (mDB) mDB->requireWriteTransaction();
    mKey = key;
    if (mSqAlbum && !mSqAlbum->owner) SqAlbumSetPrimaryKey(mSqAlbum, key);
    if (mDB) mDB->addAlbumToDB(this);
    notifyChangedFields(kAlbumChangedKey);
}

Ref<NSString> Album::uid() const { return column<Ref<NSString>>(mSqAlbum, [](auto r) { return r->uid; }); }
void Album::setUID(const Ref<NSString> &uid) { SqAlbumSetUid(mSqAlbum, uid); }

KRLibraryStore *Album::db() const { return mDB; }

void Album::setDB(ImageDB *db) {
    if (mDB || !db) return;
    if (mPersistent) db->requireWriteTransaction();
    else db->requireTransaction();
    mDB = db;
    listenToLibrary(db);
    db->addAlbumToDB(this);
    notifyChangedFields(kAlbumChangedName);
    // Albums read inside a folder get the library with their parent.
    for (const auto &child : mChildren) child->setDB(db);
}

void Album::setPersistent(bool persistent) {
    if (mDB) mDB->requireWriteTransaction();
    mPersistent = persistent;
    if (persistent) {
        if (mDB && mDB->sqDB()) addToSqDB(mDB->sqDB());
    } else if (mSqAlbum && mSqAlbum->owner) {
        removeFromSqDB();
    }
}

// ---- Record columns --------------------------------------------------------------------------------

Ref<NSString> Album::_nameNoRecursion() const {
    return column<Ref<NSString>>(mSqAlbum, [](auto r) { return r->name; });
}

Ref<NSString> Album::name() const {
    Ref<NSString> own = _nameNoRecursion();
    return own || !mRepresentedAlbum ? own : mRepresentedAlbum->_nameNoRecursion();
}

int32_t Album::sortOrder() const { return column<int32_t>(mSqAlbum, [](auto r) { return r->sortOrder; }); }
// Manual order (0) is refused for an album that computes its photos (detail
// albums and the people album excepted); order 5 is the date order with the
// photos kept together by event.
void Album::setSortOrder(int32_t order) {
    if (order == 0 && computesPhotos() && !isDetailAlbum(false) && mKey != kPeopleAlbumKey) return;
    if (order == 5) {
        order = 1;
        setSortHonorRolls(1);
    }
    if (SqAlbumSetSortOrder(mSqAlbum, order) == 1) notifyChangedFields(kAlbumChangedSort);
}
int32_t Album::sortDirection() const { return column<int32_t>(mSqAlbum, [](auto r) { return r->sortDirection; }); }
void Album::setSortDirection(int32_t direction) {
    if (SqAlbumSetSortDirection(mSqAlbum, direction) == 1) notifyChangedFields(kAlbumChangedSort);
}
int32_t Album::sortHonorRolls() const { return column<int32_t>(mSqAlbum, [](auto r) { return r->sortHonorRolls; }); }
void Album::setSortHonorRolls(int32_t honor) {
    if (SqAlbumSetSortHonorRolls(mSqAlbum, honor) == 1) notifyChangedFields(kAlbumChangedSort);
}
bool Album::isVisible() const {
    if (!column<bool>(mSqAlbum, [](auto r) { return r->visible; })) return false;
    // An album shown only for its children (a folder of device albums) hides with them.
    return mVisibleIfNoChildren ||
           std::any_of(mChildren.begin(), mChildren.end(), [](const Ref<Album> &c) { return c->isVisible(); });
}
void Album::setVisible(bool visible) {
    if (SqAlbumSetVisible(mSqAlbum, visible) != 0) AlbumMgr::albumListChanged();
}
float Album::lastScrollFloat() const { return column<float>(mSqAlbum, [](auto r) { return r->lastScrollFloat; }); }
void Album::setLastScrollFloat(float value) {
    if (SqAlbumSetLastScrollFloat(mSqAlbum, value) == 1) notifyChangedFields(kAlbumChangedScrollFloat);
}
int32_t Album::lastScrollLong() const { return column<int32_t>(mSqAlbum, [](auto r) { return r->lastScrollLong; }); }
void Album::setLastScrollLong(int32_t value) {
    if (SqAlbumSetLastScrollLong(mSqAlbum, value) == 1) notifyChangedFields(kAlbumChangedScrollLong);
}

uint64_t Album::group() const {
    uint32_t stored = column<uint32_t>(mSqAlbum, [](auto r) { return r->albumGroup; });
    return stored ? stored : defaultGroup();
}

void Album::setGroup(uint64_t group) {
    int changed = SqAlbumSetAlbumGroup(mSqAlbum, static_cast<uint32_t>(group));
    if (changed != 0) AlbumMgr::albumListChanged();
    if (changed == 1) notifyChangedFields(kAlbumChangedSort);
}

int32_t Album::order() const { return column<int32_t>(mSqAlbum, [](auto r) { return r->siblingOrder; }); }
void Album::_setOrder(int32_t order) { SqAlbumSetSiblingOrder(mSqAlbum, order); }

Key Album::representedAlbumKeyForLoading() const {
    return column<Key>(mSqAlbum, [](auto r) { return r->repAlbumKeyForLoading; });
}
void Album::setRepresentedAlbumKeyForLoading(Key key) { SqAlbumSetRepAlbumKeyForLoading(mSqAlbum, key); }

bool Album::showingChildren() const { return column<bool>(mSqAlbum, [](auto r) { return r->showingChildren; }); }
void Album::setShowingChildren(bool showing) { SqAlbumSetShowingChildren(mSqAlbum, showing); }
Ref<NSString> Album::lumiflowURL() const { return column<Ref<NSString>>(mSqAlbum, [](auto r) { return r->lumiflowURL; }); }

Ref<NSDictionary> Album::attributes() const {
    return kr_cast<NSDictionary>(column<Ref<NSObject>>(mSqAlbum, [](auto r) { return r->attributes; }));
}

id Album::attribute(const Ref<NSString> &key) const {
    auto a = attributes();
    return a ? a->objectForKey(key) : nullptr;
}

void Album::setAttribute(const Ref<NSString> &key, const id &value) {
    if (!key || !value) return;
    id current = attribute(key);
    if (current && current->isEqualTo(value)) return;
    auto copy = NSMutableDictionary::dictionaryWithDictionary(attributes());
    copy->setObject(value, key);
    if (SqAlbumSetAttributes(mSqAlbum, copy) == 1) notifyChangedFields(kAlbumChangedAttribute);
}

void Album::removeAttribute(const Ref<NSString> &key) {
    if (!key || !attribute(key)) return;
    auto copy = NSMutableDictionary::dictionaryWithDictionary(attributes());
    copy->removeObjectForKey(key);
    if (SqAlbumSetAttributes(mSqAlbum, copy) == 1) notifyChangedFields(kAlbumChangedAttribute);
}

void Album::setIconImageName(const Ref<NSString> &name) { SqAlbumSetIconImageName(mSqAlbum, name); }
void Album::setLargeIconImageName(const Ref<NSString> &name) { SqAlbumSetLargeIconImageName(mSqAlbum, name); }

Ref<NSIndexSet> Album::closedRolls() const {
    return kr_cast<NSIndexSet>(column<Ref<NSObject>>(mSqAlbum, [](auto r) { return r->closedRolls; }));
}
Ref<NSIndexSet> Album::closedStacks() const {
    return kr_cast<NSIndexSet>(column<Ref<NSObject>>(mSqAlbum, [](auto r) { return r->closedStacks; }));
}

bool Album::isDetailAlbum(bool throughRepresented) const {
    if (mKey >= kEventDetailAlbumKey && mKey <= kEmptyEventAlbumKey) return true;
    if (!throughRepresented || !mRepresentedAlbum) return false;
    Key k = mRepresentedAlbum->key();
    return k >= kEventDetailAlbumKey && k <= kEmptyEventAlbumKey;
}

// ---- Tree ---------------------------------------------------------------------------------------------

void Album::_setParent(Album *parent) {
    mParentX = parent;
    SqAlbumSetParent(mSqAlbum, parent ? parent->key() : 0);
}

void Album::setParent(Album *parent) {
    if (parent == mParentX || (parent && !parent->canAdopt(this))) return;
    Ref<Album> keep(this);
    if (mParentX) mParentX->removeChild(this);
    if (parent) parent->addChild(keep);
    else _setParent(nullptr);
    if (mDB && mKey && !mDB->albumForKey(mKey)) mDB->addAlbumToDB(this);
    _updateFileName();
    notifyChangedFields(kAlbumChangedParent);
}

bool Album::canAdopt(const Album *child) const {
    if (!child) return false;
    for (const Album *a = this; a; a = a->mParentX)
        if (a == child) return false;
    return true;
}

void Album::listenToChild(Album *child, bool listen) {
    if (listen) MessageSenderAddReceiver(child->messageSender(), &mChildMessageReceiver);
    else MessageSenderRemoveReceiver(child->messageSender(), &mChildMessageReceiver);
}

void Album::addChild(const Ref<Album> &child) {
    if (!canAdopt(child.get())) return;
    if (std::find(mChildren.begin(), mChildren.end(), child) == mChildren.end()) {
        // Moved here from another parent: it leaves that one first.
        if (child->mParentX && child->mParentX != this) child->mParentX->removeChild(child.get());
        mChildren.push_back(child);
        listenToChild(child.get(), true);
    }
    _setNeedsToRecomputeVisChildren();
    child->_setParent(this);
    if (mDB) child->setDB(mDB);
}

void Album::removeChild(Album *child) {
    auto it = std::find_if(mChildren.begin(), mChildren.end(), [&](const Ref<Album> &c) { return c.get() == child; });
    if (it == mChildren.end()) return;
    Ref<Album> keep = *it;
    mChildren.erase(it);
    listenToChild(child, false);
    _setNeedsToRecomputeVisChildren();
    if (keep->mParentX == this) keep->_setParent(nullptr);
}

void Album::releaseChildren() {
    if (mDB) mDB->requireWriteTransaction();
    detachChildren();
    _setNeedsToRecomputeVisChildren();
}

void Album::detachChildren() {
    std::vector<Ref<Album>> children = std::exchange(mChildren, {});
    if (!children.empty()) _setNeedsToRecomputeVisChildren();
    for (const auto &c : children) {
        listenToChild(c.get(), false);
        if (c->mParentX == this) c->mParentX = nullptr;
    }
}

void Album::willBeRemoved() {
    mIsPendingRemoval = true;
    notifyChangedFields(kAlbumChangedRemoval);
}

void Album::willUndoRemove() {
    mIsPendingRemoval = false;
    notifyChangedFields(kAlbumChangedRemoval);
}

void Album::prepareForRelease() {
    mReleasing = true;
    // The library's database frees its rows: an album that outlives it (held
    // by pending work) must not reach them any more.
    if (mSqAlbum && mSqAlbum->owner) {
        mSqAlbum = nullptr;
        AlbumMgr::albumListChanged();  // without its row the album no longer shows
    }
    MessageReceiverDispose(&mMessageReceiver);
    for (const auto &c : mChildren) c->prepareForRelease();
}

void Album::addSelfAndChildrenToAlbumList(std::vector<Album *> &albums) {
    albums.push_back(this);
    for (const auto &c : mChildren) c->addSelfAndChildrenToAlbumList(albums);
}

// ---- Photo keys ------------------------------------------------------------------------------------------

void Album::_setKeys(const Ref<KeyMgr> &keys) {
    PhotosCountMap changes;
    PhotosCountMapAddPhotoList(changes, photoKeys(), -1);
    mKeysX = keys ? KeyMgr::keyMgrWithKeyMgr(keys) : nullptr;
    clearSort();
    PhotosCountMapAddPhotoList(changes, photoKeys(), +1);
    if (mParentX && !changes.empty()) mParentX->childChangedPhotos(this, &changes);
}

void Album::addPhotoKeys(const std::vector<Key> &keys) {
    if (!mKeysX) mKeysX = KeyMgr::keyMgr();
    for (Key k : keys) mKeysX->add(k);
    PhotosCountMap changes;
    PhotosCountMapAddPhotoList(changes, keys, +1);
    _changedPhotos(changes);
    notifyChangedFields(0x1000);
}

void Album::removePhotoKeys(const std::vector<Key> &keys) {
    if (!mKeysX) return;
    std::vector<Key> removed;
    for (Key k : keys)
        if (mKeysX->hasKey(k)) {
            mKeysX->remove(k);
            removed.push_back(k);
        }
    PhotosCountMap changes;
    PhotosCountMapAddPhotoList(changes, removed, -1);
    _changedPhotos(changes);
    notifyChangedFields(0x2000);
}

void Album::_changedPhotos(const PhotosCountMap &changes) {
    if (changes.empty()) return;
    for (const auto &[photo, delta] : changes)
        if (delta < 0) _removeChangedPhoto(photo);
        else if (delta > 0) _addChangedPhoto(photo);
    if (mParentX) mParentX->childChangedPhotos(this, &changes);
}

void Album::childChangedPhotos(Album *, const PhotosCountMap *changes) {
    if (mParentX) mParentX->childChangedPhotos(this, changes);
}

void Album::remapKeys(const AlbumKeyRemap *remap) {
    if (!remap || !mKeysX) return;
    for (const auto &[from, to] : *remap) {
        NSUInteger i = mKeysX->findIndexForKey(from);
        if (i != kKeyNotFound) mKeysX->replaceKeyAtIndex(i, to);
    }
}

void Album::rebuildKeys() {
    if (!mKeysX || mKeysX->count() == 0) return;
    auto unique = KeyMgr::keyMgr();
    for (Key k : FilterKeysOf(mKeysX)) unique->addUnique(k);
    mKeysX = unique;
}

// ---- Database form ------------------------------------------------------------------------------------------

bool Album::addToSqDB(SqDB *db) {
    // Transient and already stored albums have nothing to add.
    if (!mPersistent || (mSqAlbum && mSqAlbum->owner)) return true;
    if (!db || !mSqAlbum) return false;
    SqAlbumSetPrimaryKey(mSqAlbum, mKey);
    if (mSqAlbum->albumGroup == 0) mSqAlbum->albumGroup = static_cast<uint32_t>(group());
    SqAlbumSetClassName(mSqAlbum, className());
    mWasShowingChildrenWhenArchived = mSqAlbum->showingChildren;
    if (!computesPhotos() && mDB) keepLinkablePhotos();
    if (!db->addAlbum(mSqAlbum)) return false;
    if (!computesPhotos() && mDB) appendJoinRows();
    // The children follow their parent into the database.
    bool ok = true;
    for (const auto &child : mChildren) {
        if (!child->isPersistent()) continue;
        child->_setParent(this);
        ok = child->addToSqDB(db) && ok;
    }
    return ok;
}

void Album::keepLinkablePhotos() {
    std::vector<Key> linked;
    std::unordered_set<Key> seen;
    for (Key k : photoKeys())
        if (mDB->photoForKey(k) && seen.insert(k).second) linked.push_back(k);
    if (linked != photoKeys()) _setKeys(KeyMgr::keyMgrWithKeys(linked.data(), linked.size()));
}

void Album::loadFromSqDB(SqAlbum *record) {
    if (!record) return;
    if (mSqAlbum && !mSqAlbum->owner) SqAlbumFree(mSqAlbum);
    mSqAlbum = record;
    AlbumMgr::albumListChanged();  // visibility and group are the record's
    mKey = record->tag == kSqAlbumTag ? record->primaryKey : 0;
    mPersistent = true;
    mParentX = nullptr;
    mWasShowingChildrenWhenArchived = record->showingChildren;
    if (computesPhotos()) return;
    KeyList keys;
    SqAlbumPhotoKeys(record, keys, true);
    std::vector<Key> plain(keys.begin(), keys.end());
    mKeysX = KeyMgr::keyMgrWithKeys(plain.data(), plain.size());
}

void Album::removeFromSqDB() {
    if (!mSqAlbum || !mSqAlbum->owner) return;
    SqAlbumRemoveAllPhotos(mSqAlbum);
    mSqAlbum->owner->removeAlbum(mSqAlbum);
}

// ---- Kinds ----------------------------------------------------------------------------------------------------

#define KR_ALBUM_KIND_DEFINE(NAME, BASE) \
    KR_DEFINE_CLASS(NAME, BASE)          \
    KR_CODING_CLASS(NAME, 9)

KR_ALBUM_KIND_DEFINE(ArchiveAlbum, Album)

ArchiveAlbum::ArchiveAlbum() { mSqAlbum->sortOrder = 1; }

std::vector<Key> ArchiveAlbum::photoKeys() const {
    std::vector<Key> keys;
    if (!mDB) return Album::photoKeys();
    // The library's search lists hold the visible photos while they stand.
    mDB->requireTransaction();
    if (auto *mgr = dynamic_cast<AlbumMgr *>(mDB->albumManager()))
        if (std::shared_ptr<const FilterSearchLists> lists = mgr->searchLists(false)) return lists->visibleKeys();
    ImageDBPhotoIterator photos(mDB);
    while (KRPhotoInfo *p = photos.nextVisible()) keys.push_back(p->key());
    return keys;
}
void ArchiveAlbum::recreateFromDB(ImageDB *) {
    clearSort();
    removeAll();
    auto keys = KeyMgr::keyMgr();
    if (mDB) {
        ImageDBPhotoIterator photos(mDB);
        while (KRPhotoInfo *p = photos.next())
            if (p->eventKey() != 0) keys->add(p->key());
    }
    _setKeys(keys);
    const KRPhotoSort sort = kKRNewLibraryAlbumSort;
    sortBy(sort.kind, sort.descending ? 1 : 0, sort.eventOrder, false);
}
KR_ALBUM_KIND_DEFINE(DiscAlbum, Album)

Ref<DiscAlbum> DiscAlbum::initWithDevice(const id &device) {
    auto album = makeRef<DiscAlbum>();
    album->mDevice = device;
    album->setIsRemovable(false);
    album->setEjectAction(1);
    album->setDropOperations(1, 0, 16);
    album->setIconImageName("sl-icon-small_cd"_ns);
    album->setLargeIconImageName("sl-icon_cd"_ns);
    return album;
}
KR_ALBUM_KIND_DEFINE(DynamicAlbum, Album)

DynamicAlbum::DynamicAlbum() {
    setAcceptsInternalDrop(0);
    setIconImageName("dynamic"_ns);
    setLargeIconImageName(nullptr);
    setAttribute("Type"_ns, "Dynamic"_ns);
    mEndUpdateObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        "IDBEndUpdate"_ns, nullptr, [this](NSNotification *n) { imageDBChanged(n); });
}

DynamicAlbum::~DynamicAlbum() { NSNotificationCenter::defaultCenter()->removeObserver(mEndUpdateObserver.get()); }

void DynamicAlbum::imageDBChanged(NSNotification *) {
    AlbumReadTransaction transaction(mDB);
    rebuild();
}
KR_ALBUM_KIND_DEFINE(KeywordAlbum, DynamicAlbum)

void AlbumRegisterClasses() {
    for (NSClass *c : {Album::classObject(), FilterAlbum::classObject(), ArchiveAlbum::classObject(),
                       TrashAlbum::classObject(), RotationAlbum::classObject(), RollAlbum::classObject(),
                       SlideshowAlbum::classObject(), PrintAlbum::classObject(), BookAlbum::classObject(),
                       PublishServiceCollection::classObject(),
                       DiscAlbum::classObject(), DynamicAlbum::classObject(), KeywordAlbum::classObject(),
                       FolderAlbum::classObject(), EventAlbum::classObject(), LatestEventAlbum::classObject(),
                       RecentAlbum::classObject(), Filter::classObject()})
        (void)c;
}
