// Event and roll albums, the latest-event album and the trash.
#include "Album/AlbumKinds.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Key/KeyMgr.h"
#include "SqDB/IFFStream.h"
#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"
#include "model/KRFileInfo.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSImage.h"

namespace {

// A key of the dictionary form: a number or an archived key object alike (0 when absent).
std::optional<Key> keyIn(const Ref<NSDictionary> &d, const char *name) {
    id value = d ? d->objectForKey(NSString::stringWithUTF8String(name)) : nullptr;
    if (!kr_cast<NSNumber>(value) && !kr_cast<KeyClass>(value)) return std::nullopt;
    return KeyValueOfObject(value);
}

}  // namespace

std::optional<Key> AlbumKeyInDictionary(const Ref<NSDictionary> &d, const char *name) { return keyIn(d, name); }

// ---- Roll albums ----------------------------------------------------------------------------------------

KR_DEFINE_CLASS(RollAlbum, Album)
KR_CODING_CLASS(RollAlbum, 1)

RollAlbum::RollAlbum() {
    setIconImageName("sl-icon-small_roll"_ns);
    setLargeIconImageName("sl-icon_roll"_ns);
    SqAlbumSetAttributes(mSqAlbum, NSMutableDictionary::dictionaryWithObjectsAndKeys("Roll"_ns, "Type"_ns));
}

Ref<RollAlbum> RollAlbum::initWithDB(ImageDB *db, Key key, bool persistent, uint32_t rollID) {
    auto album = makeRef<RollAlbum>();
    album->attachNew(db, key, persistent);
    album->setRollID(rollID);
    return album;
}

Ref<NSString> RollAlbum::rollName() const {
    return StringUtil::localizedStringWithFormatKey("RollName"_ns, static_cast<int>(mRollID));
}

Ref<NSString> RollAlbum::name() const {
    Ref<NSString> stored = Album::name();
    return stored && stored->length() > 0 ? stored : rollName();
}

KRPhotoInfo *RollAlbum::rollPhoto() const { return mDB && mKey ? mDB->photoForKey(mKey) : nullptr; }

void RollAlbum::setRollID(uint32_t rollID) {
    if (rollID == mRollID) return;
    Ref<NSString> oldDefault = rollName();
    mRollID = rollID;
    KRPhotoInfo *photo = rollPhoto();
    if (!photo) return;
    Ref<NSString> caption = photo->caption();
    if (caption && !caption->isEqualToString(oldDefault)) {
        setName(caption);  // a caption the user gave
        return;
    }
    photo->setCaption(rollName(), true, true);
}

void RollAlbum::setName(const Ref<NSString> &name) {
    if (mDB) mDB->requireWriteTransaction();
    // The default name is kept empty so the album follows its roll number.
    Ref<NSString> stored = name && name->isEqualToString(rollName()) ? ""_ns : name;
    Ref<NSString> before = this->name();
    _setName(stored);
    Ref<NSString> after = this->name();
    bool changed = !(before && after && before->isEqualToString(after));
    if (changed)
        if (KRPhotoInfo *photo = rollPhoto()) photo->setOriginalFilename(after, true);
}

KRPhotoInfo *RollAlbum::photoInfo() {
    if (KRPhotoInfo *photo = rollPhoto()) return photo;
    if (!mDB || !mKey) return nullptr;
    std::vector<Key> keys = photoKeys();
    KRPhotoInfo *first = keys.empty() ? nullptr : mDB->photoForKey(keys.front());
    double date = first ? first->archiveDate() : NSDate::timeIntervalSinceReferenceDateNow();
    KRFileInfo file;  // an empty file of the roll format
    file.setFormat(IFFTypeCode("KRrl"), false);
    return mDB->addKey(mKey, name(), nullptr, &file, 0, date, date, true, false);
}

KRPhotoInfo *RollAlbum::keyPhotoInfo() {
    if (mDB && mKeyPhotoID)
        if (KRPhotoInfo *photo = mDB->photoForKey(mKeyPhotoID); photo && photo->isVisible() && hasPhoto(mKeyPhotoID))
            return photo;
    if (!mDB) return nullptr;
    for (Key k : photoKeys())
        if (KRPhotoInfo *photo = mDB->photoForKey(k); photo && photo->isVisible()) {
            setKeyPhotoID(k);
            return photo;
        }
    return nullptr;
}

bool RollAlbum::isCollapsed() const {
    auto value = kr_cast<NSString>(attribute("Collapsed"_ns));
    return value && value->isEqualToString("YES"_ns);
}

void RollAlbum::setCollapsed(bool collapsed) { setAttribute("Collapsed"_ns, collapsed ? "YES"_ns : "NO"_ns); }

NSComparisonResult RollAlbum::rollIDCompare(const RollAlbum &other) const {
    if (mRollID == other.mRollID) return NSOrderedSame;
    return mRollID < other.mRollID ? NSOrderedAscending : NSOrderedDescending;
}

void RollAlbum::initWithCoder(NSCoder &coder) {
    NSInteger version = coder.versionForClassName("RollAlbum");
    Album::initWithCoder(coder);
    // Roll albums before class version 1 carry the roll number as one more object.
    if (version <= 0) mRollID = KeyValueOfObject(coder.decodeObject());
}

void RollAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    Album::initWithDictionary(d);
    mRollID = keyIn(d, "Roll").value_or(0);
    if (auto key = keyIn(d, "Key Photo")) mKeyPhotoID = *key;
}

void RollAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    Album::encodeWithDictionary(d);
    d->setObject(NSNumber::numberWithUnsignedLong(mRollID), "Roll"_ns);
    d->setObject(NSNumber::numberWithUnsignedLong(mKeyPhotoID), "Key Photo"_ns);
}

// ---- Event and recent-event albums -------------------------------------------------------------------------

KR_DEFINE_CLASS(EventAlbum, FilterAlbum)
KR_CODING_CLASS(EventAlbum, 9)
KR_DEFINE_CLASS(RecentAlbum, EventAlbum)
KR_CODING_CLASS(RecentAlbum, 9)

namespace {

void makeEventAlbum(EventAlbum &album) {
    album.setGroup(kEventGroup);
    album.setIconImageName("sl-icon-small_events"_ns);
    album.setLargeIconImageName("sl-icon_events"_ns);
    album.setAttribute("Type"_ns, "Event"_ns);
    album.setIsRemovable(true);
}

}  // namespace

EventAlbum::EventAlbum() {
    makeEventAlbum(*this);
    mPersistent = true;
}

// A recent-events album takes neither the event album's group nor its look:
// the manager gives it both.
RecentAlbum::RecentAlbum() {
    setGroup(kRecentGroup);
    setIconImageName("sl-icon-small_smartAlbum"_ns);
    setLargeIconImageName("sl-icon_smartAlbum"_ns);
    removeAttribute("Type"_ns);
    mPersistent = false;
}

KRRoll *EventAlbum::event() const { return mDB && rollID() ? mDB->rollForKey(rollID()) : nullptr; }

Ref<NSString> EventAlbum::name() const {
    if (KRRoll *roll = event()) return roll->displayName(false, true);
    return FilterAlbum::name();
}

void EventAlbum::setName(const Ref<NSString> &name) {
    if (!name || name->length() == 0) return;
    if (mDB) mDB->requireWriteTransaction();
    FilterAlbum::setName(name);
    if (KRRoll *roll = event()) roll->setName(name);
}

Ref<NSString> EventAlbum::comments() const {
    if (KRRoll *roll = event()) return roll->comment(true);
    return Album::comments();
}

void EventAlbum::setComments(const Ref<NSString> &comments) {
    if (!comments || comments->length() == 0) return;
    Album::setComments(comments);
    if (KRRoll *roll = event()) roll->setComment(comments);
}

void EventAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    FilterAlbum::initWithDictionary(d);
    makeEventAlbum(*this);
    mPersistent = true;
    if (auto key = keyIn(d, "EARollKey")) setRollID(*key);
}

void EventAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    FilterAlbum::encodeWithDictionary(d);
    if (mDB && mDB->cancelWriteIfRequested()) return;
    d->setObject(NSNumber::numberWithUnsignedLong(rollID()), "EARollKey"_ns);
}

// ---- Latest-event album ------------------------------------------------------------------------------------

KR_DEFINE_CLASS(LatestEventAlbum, FilterAlbum)
KR_CODING_CLASS(LatestEventAlbum, 9)

LatestEventAlbum::LatestEventAlbum() {
    setUpdateEnabled(true);
    setEjectAction(6);
}

bool LatestEventAlbum::updateEnabled() const { return mSqAlbum && SqAlbumLatestEventUpdateEnabled(mSqAlbum); }

void LatestEventAlbum::setUpdateEnabled(bool enabled) {
    if (mDB) mDB->requireWriteTransaction();
    if (SqAlbumSetLatestEventUpdateEnabled(mSqAlbum, enabled) != 1) return;  // unchanged or no record
    notifyChangedFields(0x80000000ull);
    if (mDB) mDB->setLatestEventUpdateEnabled(enabled);
}

void LatestEventAlbum::eject() {
    if (mDB) mDB->beginWriteTransaction();
    setUpdateEnabled(!updateEnabled());
    markAsModified();
    if (mDB) mDB->endTransaction();
}

Ref<NSString> LatestEventAlbum::ejectIconName() const {
    if (ejectAction() != 6) return nullptr;
    return updateEnabled() ? "event-latestFollowEnabled"_ns : "event-latestFollowDisabled"_ns;
}

Ref<NSImage> LatestEventAlbum::ejectIcon(bool) const {
    Ref<NSString> name = ejectIconName();
    return name ? NSImage::imageNamed(name) : nullptr;
}

Ref<NSImage> LatestEventAlbum::ejectClickedIcon(bool highlighted) const { return ejectIcon(highlighted); }
Ref<NSImage> LatestEventAlbum::ejectHighlightedIcon(bool highlighted) const { return ejectIcon(highlighted); }

void LatestEventAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    FilterAlbum::initWithDictionary(d);
    setUpdateEnabled(true);
    setEjectAction(6);
    if (auto on = d ? kr_cast<NSNumber>(d->objectForKey("LEAUpdateEnabledKey"_ns)) : nullptr) setUpdateEnabled(on->boolValue());
}

void LatestEventAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    FilterAlbum::encodeWithDictionary(d);
    if (mDB && mDB->cancelWriteIfRequested()) return;
    d->setObject(NSNumber::numberWithBool(updateEnabled()), "LEAUpdateEnabledKey"_ns);
}

// ---- Trash ----------------------------------------------------------------------------------------------------

KR_DEFINE_CLASS(TrashAlbum, Album)
KR_CODING_CLASS(TrashAlbum, 9)

namespace {

struct TrashLook {
    const char *small, *large, *nameKey;
};
// By state 1 to 4.
const TrashLook kTrashLooks[] = {
    {"sl-icon-small_trash-empty", "sl-icon_trash-empty", "TrashAlbum"},
    {"sl-icon-small_trash-full", "sl-icon_trash-full", "TrashAlbum"},
    {"sl-icon-small_trash-eject", "sl-icon_trash-eject", "EjectVolume"},
    {"sl-icon-small_trash-eject", "sl-icon_trash-eject", "UnmountLibrary"},
};

}  // namespace

TrashAlbum::TrashAlbum() {
    _setName(StringUtil::localizedString("TrashAlbum"_ns));
    setIconImageName(NSString::stringWithUTF8String(kTrashLooks[0].small));
    setLargeIconImageName(NSString::stringWithUTF8String(kTrashLooks[0].large));
    setIsRemovable(false);
    setAllowsReorder(false);
    setAllowsModification(false);
}

void TrashAlbum::setTrashState(int32_t state) {
    if (state == kComputed) state = count() > 0 ? kFull : kEmpty;
    if (state == mTrashState) return;
    mTrashState = state;
    if (state < kEmpty || state > kUnmountLibrary) return;
    const TrashLook &look = kTrashLooks[state - 1];
    setIconImageName(NSString::stringWithUTF8String(look.small));
    setLargeIconImageName(NSString::stringWithUTF8String(look.large));
    _setName(StringUtil::localizedString(NSString::stringWithUTF8String(look.nameKey)));
    notifyChangedFields(kAlbumChangedName);
}

Key TrashAlbum::visiblePhotoAtIndex(int32_t index, int32_t mode) {
    if (mDB) mDB->beginTransaction();
    Key key = Album::visiblePhotoAtIndex(index, mode);
    if (mDB) mDB->endTransaction();
    return key;
}

void TrashAlbum::tellRecentAlbums() {
    DBDocument *doc = mDB ? mDB->document() : nullptr;
    if (auto *mgr = doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr) mgr->setNeedsRecentUpdate(true);
}

bool TrashAlbum::addPhoto(Key key, bool unique) {
    // Hidden everywhere else before it arrives here.
    if (KRPhotoInfo *photo = mDB ? mDB->photoForKey(key) : nullptr) photo->setVisible(false, true);
    bool added = Album::addPhoto(key, unique);
    setTrashState(kComputed);
    tellRecentAlbums();
    return added;
}

bool TrashAlbum::removePhoto(Key key) {
    if (!Album::removePhoto(key)) return false;  // not in the trash: its visibility is not the trash's
    if (!mIsEmptying)
        if (KRPhotoInfo *photo = mDB ? mDB->photoForKey(key) : nullptr) photo->setVisible(true, true);
    setTrashState(kComputed);
    tellRecentAlbums();
    return true;
}

bool TrashAlbum::doneWithChanges(bool send) {
    setTrashState(kComputed);
    return Album::doneWithChanges(send);
}

Album *TrashAlbum::acceptAlbumDrop(const std::vector<Ref<Album>> &dropped) {
    if (dropped.empty()) return nullptr;
    auto albums = NSMutableArray::array();
    for (const auto &a : dropped) albums->addObject(a);
    AlbumApp().promptAndDeleteAlbums(albums);
    return this;
}
