// Album: its name and the forms made from it (with the photo count, the
// file name, the localized type name), and the manager's name check.
#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumStrings.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqRecordOps.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {

AlbumMgr *managerOf(ImageDB *db) {
    DBDocument *document = db ? db->document() : nullptr;
    return document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
}

// The type names by group, after the library album, smart albums and the predefined ones.
struct GroupTypeName {
    uint64_t group;
    const char *key;
};
constexpr GroupTypeName kGroupTypeNames[] = {
    {kRollGroup, "ABRollAlbumType"},         {kRecentGroup, "ABRecentAlbumType"},
    {kEventGroup, "ABEventAlbumType"},       {kShelfGroup, "ABShelfAlbumType"},
    {kTrashGroup, "AMTrashAlbumType"},       {kFolderGroup, "AMFolderAlbumType"},
    {kBookGroup, "AMBookAlbumType"},         {kPrinterGroup, "AMPrintAlbumType"},
    {kSlideshowGroup, "AMSlideshowAlbumType"}, {kUserCreatedGroup, "AMRegularAlbumType"},
    {kPublishedGroup, "AMPublishedAlbumType"}, {kSubscriptionGroup, "AMSubscribedAlbumType"},
};

const char *predefinedTypeKey(const Album &album, AlbumMgr &mgr) {
    if (&album == mgr.lastImportAlbumIfExists()) return "AMSpecialRollAlbumType";
    if (&album == mgr.lastNMonthsAlbumIfExists()) return "AMSpecialMonthAlbumType";
    if (dynamic_cast<const RollAlbum *>(&album)) return "ABRollAlbumType";
    if (album.key() == kEmptyEventAlbumKey) return "AMSelectedEventAlbumType";
    return nullptr;
}

const char *typeKey(const Album &album, AlbumMgr &mgr) {
    if (&album == mgr.firstAlbumInGroup(kArchiveAlbumGroup)) return "AMArchiveAlbumName";
    if (album.isInGroup(kSmartGroup)) return "AMSmartAlbumType";
    if (album.isInGroup(kPredefinedGroup)) return predefinedTypeKey(album, mgr);
    for (const auto &entry : kGroupTypeNames)
        if (album.isInGroup(entry.group)) return entry.key;
    return nullptr;
}

}  // namespace

bool Album::hasName() const {
    Ref<NSString> own = _nameNoRecursion();
    return own && own->length() > 0;
}

void Album::_setNameRaw(const Ref<NSString> &name) { SqAlbumSetName(mSqAlbum, name); }

void Album::_setName(const Ref<NSString> &name) {
    if (mDB) mDB->requireWriteTransaction();
    _setNameRaw(name);
    _updateFileName();
    notifyChangedFields(kAlbumChangedName);
    mCachedNameWithCount = nullptr;
}

void Album::setName(const Ref<NSString> &name) {
    mCachedNameWithCount = nullptr;
    if (mDB) mDB->requireWriteTransaction();
    if (!name || name->length() == 0) return;
    AlbumMgr *mgr = managerOf(mDB);
    Ref<NSString> checked = mgr ? mgr->validateName(name, this) : name;
    bool hadName = hasName();
    if (SqAlbumSetName(mSqAlbum, checked) != 1) return;
    markAsModified();
    if (hadName) notifyChangedFields(kAlbumChangedName);
}

Ref<NSString> Album::nameWithCount() {
    AlbumMgr *mgr = managerOf(mDB);
    if (mgr && mgr->includeCountWithName() && mKey != kShelfAlbumKey) return cachedNameWithCount();
    return name();
}

Ref<NSString> Album::cachedNameWithCount() {
    // A smart album waiting for its pass shows the count it showed before.
    int32_t count = !photosAreComputed() ? mPreviousVisibleCount : previousVisibleCount();
    mPreviousVisibleCount = count;
    if (mCachedNameWithCount && mCachedNameWithCountCount == count) return mCachedNameWithCount;
    if (mDB) mDB->beginTransaction();
    Ref<NSString> plain = name() ? name() : NSString::string();
    mCachedNameWithCount =
        count >= 0 ? NSString::stringWithFormat("%@ (%@)", plain, thousandSeparatorFormattedNumber(uint64_t(count)))
                   : plain;
    mCachedNameWithCountCount = count;
    if (mDB) mDB->endTransaction();
    return mCachedNameWithCount;
}

void Album::setFileName(const Ref<NSString> &name) { mFileName = name ? FilePath::validFilename(name) : nullptr; }

void Album::_updateFileName() {
    std::vector<const Album *> above;
    for (const Album *a = mParentX; a; a = a->parent()) above.push_back(a);
    Ref<NSString> path = NSString::string();
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        if ((*it)->fileName() && (*it)->fileName()->length()) path = path->stringByAppendingPathComponent((*it)->fileName());
    Ref<NSString> own = FilePath::validFilename(name() ? name() : NSString::string());
    mFileName = path->length() ? path->stringByAppendingPathComponent(own) : own;
}

Ref<NSString> Album::albumType() const {
    AlbumMgr *mgr = managerOf(mDB);
    const char *key = mgr ? typeKey(*this, *mgr) : nullptr;
    if (!key) return NSString::string();
    if (mDB) mDB->beginTransaction();
    Ref<NSString> text = KRAlbumString(key);
    if (mDB) mDB->endTransaction();
    return text ? text : NSString::string();
}

// ---- The manager's side ------------------------------------------------------------------------------

Ref<NSString> AlbumMgr::validateName(const Ref<NSString> &name, Album *) const { return name; }

void AlbumMgr::setIncludeCountWithName(bool include) {
    mIncludeCountWithName = include;
    NSUserDefaults::standardUserDefaults()->setBool(include, "CountInAlbumNames"_ns);
    NSUserDefaults::standardUserDefaults()->synchronize();
}

bool AlbumMgr::countInAlbumNamesDefault() {
    return NSUserDefaults::standardUserDefaults()->boolForKey("CountInAlbumNames"_ns);
}
