// Album: the source-list flags, the derived modification rights, year
// headers, the represented album, icons and the debugging descriptions.
#include "Album/Album.h"

#include "DB/ImageDB.h"
#include "DB/LegacyBook.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqRecordOps.h"
#include "model/KRPhotoInfo.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSImage.h"

namespace {

constexpr int32_t kNamedPeopleArg = 2;

Ref<NSString> yearKey(int32_t year, int32_t month, int32_t day) {
    return NSString::stringWithFormat("%04i%02i%02i", year, month, day);
}

// The names of the group bits the description prints, lowest first.
constexpr const char *kGroupNames[] = {
    "ArchiveAlbumGroup", "PredefinedGroup", "ImportGroup",        "MountedLibraryGroup", "MountedDiscGroup",
    "CameraGroup",       "PhotoCDGroup",    "DPAPGroup",          "SubscriptionGroup",   "LastImportGroup",
    "SearchResultsGroup", "FolderGroup",    "SmartGroup",         "UserCreatedGroup",    "BookGroup",
    "SlideshowGroup",    "TrashGroup",      "RotationGroup",      "RollGroup",           "PrinterGroup",
    "PublishedGroup",    "RecentGroup",     "Shelfgroup",         "EventGroup",
};

}  // namespace

// ---- Flags ----------------------------------------------------------------------------------------

#define KR_WRITE_FLAG(SETTER, FIELD)     \
    void Album::SETTER(bool on) {        \
        if (mDB) mDB->requireWriteTransaction(); \
        FIELD = on;                      \
    }
KR_WRITE_FLAG(setShowsChildren, mShowsChildren)
KR_WRITE_FLAG(setShowRolls, mShowRolls)
KR_WRITE_FLAG(setShowDates, mShowDates)
KR_WRITE_FLAG(setWasShowingChildrenWhenArchived, mWasShowingChildrenWhenArchived)
KR_WRITE_FLAG(setShared, mIsShared)
KR_WRITE_FLAG(setIsMaskable, mIsMaskable)
KR_WRITE_FLAG(setIsMasked, mIsMasked)
KR_WRITE_FLAG(setIgnoresRolls, mIgnoresRolls)
#undef KR_WRITE_FLAG

void Album::setShowInContext(bool on) {
    if (mDB) mDB->requireTransaction();
    mShowInContext = on;
}

void Album::setAltEjectPath(const Ref<NSString> &path) {
    if (path == mAltEjectPath || (path && mAltEjectPath && path->isEqualToString(mAltEjectPath))) return;
    mAltEjectPath = path;
}

bool Album::allowsModification() const {
    if ((mDB && mDB->isMounted()) || !mAllowsModification) return false;
    return mParentX ? mParentX->allowsModification() : true;
}

bool Album::isEjectable() const {
    if (mDB) mDB->beginTransaction();
    bool ejectable = isLumiflowed();
    if (mDB) mDB->endTransaction();
    return ejectable;
}

bool Album::isReadOnlyRootArchive() const {
    if (allowsModification()) return false;
    return !mParentX || mParentX->allowsModification();
}

uint64_t Album::albumSize(uint64_t blockSize) {
    if (blockSize == 0) return 0;
    std::vector<Key> visible = visiblePhotoKeys();
    uint64_t total = 0;
    if (mDB) mDB->beginTransaction();
    for (Key k : visible) {
        KRPhotoInfo *p = mDB ? mDB->photoForKey(k) : nullptr;
        total += (p ? p->diskUsage(blockSize) : 0) + blockSize;
    }
    if (mDB) mDB->endTransaction();
    return total;
}

// ---- Represented album and parent while reading ------------------------------------------------------

void Album::setRepresentedAlbumAndKey(const Ref<Album> &album) {
    if (mDB) mDB->requireWriteTransaction();
    mRepresentedAlbum = album;
    SqAlbumSetRepAlbumKeyForLoading(mSqAlbum, representedAlbum()->key());
}

void Album::_setParentDuringSqInit(Album *parent) {
    mParentX = parent;
    if (parent) parent->addChild(Ref<Album>(this));
}

// ---- Year headers ---------------------------------------------------------------------------------------

bool Album::isYearOpen(int32_t year, int32_t month, int32_t day) const {
    auto headers = kr_cast<NSDictionary>(mSqAlbum && mSqAlbum->tag == kSqAlbumTag ? mSqAlbum->yearHeaders : nullptr);
    auto state = headers ? kr_cast<NSNumber>(headers->objectForKey(yearKey(year, month, day))) : nullptr;
    return !state || state->boolValue();
}

void Album::setYear(int32_t year, int32_t month, int32_t day, bool open) {
    if (mDB) mDB->requireWriteTransaction();
    if (isYearOpen(year, month, day) == open || !mSqAlbum) return;
    auto headers = NSMutableDictionary::dictionaryWithDictionary(kr_cast<NSDictionary>(mSqAlbum->yearHeaders));
    if (open) headers->removeObjectForKey(yearKey(year, month, day));
    else headers->setObject(NSNumber::numberWithBool(false), yearKey(year, month, day));
    SqAlbumSetYearHeaders(mSqAlbum, headers->count() ? Ref<NSDictionary>(headers) : nullptr);
    notifyChangedFields(kAlbumChangedYearHeaders);
}

// ---- Icons, faces and descriptions --------------------------------------------------------------------

Ref<NSString> Album::iconNameUsingLargeAppearance(bool large) const {
    if (!mSqAlbum || mSqAlbum->tag != kSqAlbumTag) return nullptr;
    Ref<NSString> small = mSqAlbum->iconImageName;
    if (!large) return small;
    Ref<NSString> name = mSqAlbum->largeIconImageName ? mSqAlbum->largeIconImageName : small;
    bool derivedKind = className()->UTF8String() != std::string("Album");
    if (name && derivedKind && name->isEqualToString("sl-icon_album"_ns)) return small;
    return name;
}

Ref<NSImage> Album::iconUsingLargeAppearance(bool large) const {
    Ref<NSString> name = iconNameUsingLargeAppearance(large);
    return name ? NSImage::imageNamed(name) : nullptr;
}

namespace {

Ref<NSImage> image(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

}  // namespace

Ref<NSImage> Album::ejectIcon(bool selected) const {
    if (isLumiflowed()) return image(selected ? "sl-status_published-selected" : "sl-status_published");
    return image(selected ? "sl-status_eject-selected" : "sl-status_eject");
}

Ref<NSImage> Album::ejectClickedIcon(bool selected) const {
    return isLumiflowed() ? ejectIcon(selected) : image("sl-status_eject-pressed");
}

Ref<NSImage> Album::ejectHighlightedIcon(bool selected) const {
    return isLumiflowed() ? ejectIcon(selected) : image("sl-status_eject-rollover");
}

Ref<NSImage> Album::altEjectIcon(bool) const { return nullptr; }
Ref<NSImage> Album::altEjectClickedIcon(bool) const { return nullptr; }
Ref<NSImage> Album::altEjectHighlightedIcon(bool) const { return nullptr; }

// ---- Old books, marks and the scripting id ----------------------------------------------------------------

void Album::setOldBook(const Ref<Book> &book) {
    if (mDB) mDB->requireWriteTransaction();
    if (book == mOldBook) return;
    mOldBook = book;
    if (mOldBook) mOldBook->setParentAlbum(this);
}

Ref<NSString> Album::oldBookDesignName() const {
    if (!mOldBook) return nullptr;
    if (mDB) mDB->beginTransaction();
    Ref<NSString> name = mOldBook->bookDesignName();
    if (mDB) mDB->endTransaction();
    return name;
}

void Album::mark() {
    if (mDB) mDB->requireWriteTransaction();
    ++mMarkValue;
}

void Album::unMark() {
    if (mDB) mDB->requireWriteTransaction();
    if (mMarkValue > 0) --mMarkValue;
}

uint64_t Album::uniqueID() const { return (uint64_t(mDB ? mDB->key() : 0) << 32) | mKey; }

NSInteger Album::messageCategory() {
    static const NSInteger category = DVMessage::registerMessageCategoryForName("AlbumMessageCategory"_ns);
    return category;
}

Ref<KeyMgr> Album::extractFaceKeysFromAlbum() const {
    auto keys = KeyMgr::keyMgr();
    auto *smart = dynamic_cast<const FilterAlbum *>(this);
    Ref<Filter> people = smart ? smart->filterOfType(kFilterPeople, 0) : nullptr;
    if (!people || people->intArg1() != kNamedPeopleArg) return keys;
    for (Key k : people->queryKeys()) keys->add(k);
    return keys;
}

Ref<NSString> Album::description() const {
    Ref<NSString> text = NSString::stringWithFormat("%@: name = %@, key = %lu, order = %i, self = <0x%X>", className(),
                                                    name(), (unsigned long)mKey, order(), unsigned(uintptr_t(this)));
    text = computesPhotos() ? text->stringByAppendingString(NSString::stringWithFormat(", count = %d", count()))
                            : text->stringByAppendingString(", count = NCC"_ns);
    uint32_t low = uint32_t(group());
    text = text->stringByAppendingString(NSString::stringWithFormat(", group=0x%08lx:", (unsigned long)low));
    for (size_t bit = 0; bit < std::size(kGroupNames); ++bit)
        if (low & (1u << bit)) text = text->stringByAppendingString(NSString::stringWithFormat(" %s", kGroupNames[bit]));
    return text;
}

Ref<NSString> Album::listDescription() {
    if (!photosAreComputed()) return "listDescription - photos not currently computed"_ns;
    std::vector<Key> sorted = sortedPhotoKeys();
    Ref<NSString> text = NSString::stringWithFormat("-- count = %d --\n", int32_t(sorted.size()));
    if (mDB) mDB->beginTransaction();
    for (size_t i = 0; i < sorted.size(); ++i) {
        KRPhotoInfo *p = mDB ? mDB->photoForKey(sorted[i]) : nullptr;
        text = text->stringByAppendingString(NSString::stringWithFormat(
            "%05d '%@' roll:%d stack:%d\n", int32_t(i), p ? p->caption(true) : ""_ns, p ? int32_t(p->eventKey()) : 0,
            p ? int32_t(p->stackKey()) : 0));
    }
    if (mDB) mDB->endTransaction();
    return text;
}
