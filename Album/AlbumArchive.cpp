// Album: the dictionary and coder forms of the older library archives, and
// the smart album's stored conditions.
#include "Album/Album.h"

#include "DB/ImageDB.h"
#include "DB/LegacyBook.h"
#include "DB/OldArchiveRecords.h"
#include "SqDB/SqDB.h"
#include "Utils/FilePath.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSValue.h"

#include <cstring>

namespace {

Ref<NSNumber> number(const Ref<NSDictionary> &d, const char *key) {
    return kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
}

template <class T>
Ref<T> object(const Ref<NSDictionary> &d, const char *key) {
    return kr_cast<T>(d->objectForKey(NSString::stringWithUTF8String(key)));
}

uint32_t readWord(const uint8_t *p, bool bigEndian) {
    return bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                     : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

// The attribute dictionary of an "Attributes" entry (an attribute manager or a plain dictionary).
Ref<NSDictionary> attributesOf(const id &value) {
    if (auto mgr = kr_cast<AttributeMgr>(value)) return mgr->allAttributes();
    return kr_cast<NSDictionary>(value);
}

// A photo key list: a key list object, or an array whose entries are numbers
// or key objects alike (other entries are passed over).
Ref<KeyMgr> keyListOf(const id &value) {
    if (auto keys = kr_cast<KeyMgr>(value)) return keys;
    auto array = kr_cast<NSArray>(value);
    if (!array) return nullptr;
    auto keys = KeyMgr::keyMgr();
    for (const id &o : *array)
        if (kr_cast<NSNumber>(o) || kr_cast<KeyClass>(o)) keys->add(KeyValueOfObject(o));
    return keys;
}

}  // namespace

Ref<NSIndexSet> AlbumClosedKeysFromData(const Ref<NSData> &data, bool bigEndian, const Ref<NSIndexSet> &current) {
    auto keys = NSMutableIndexSet::indexSet();
    if (current) keys->addIndexes(current);
    if (data) {
        const auto *bytes = static_cast<const uint8_t *>(data->bytes());
        for (NSUInteger at = 0; at + 4 <= data->length(); at += 4) keys->addIndex(readWord(bytes + at, bigEndian));
    }
    return keys->count() ? Ref<NSIndexSet>(keys) : nullptr;
}

Ref<NSData> AlbumClosedKeysData(const Ref<NSIndexSet> &keys) {
    auto data = NSMutableData::data();
    if (!keys) return data;
    for (NSUInteger k : *keys) {
        uint8_t w[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
        data->appendBytes(w, 4);
    }
    return data;
}

// ---- The library being read ---------------------------------------------------------------------------

namespace {
thread_local ImageDB *tLibraryBeingRead = nullptr;
}  // namespace

AlbumLibraryBeingRead::AlbumLibraryBeingRead(ImageDB *db) : mPrevious(tLibraryBeingRead) { tLibraryBeingRead = db; }
AlbumLibraryBeingRead::~AlbumLibraryBeingRead() { tLibraryBeingRead = mPrevious; }
ImageDB *AlbumLibraryBeingRead::library() { return tLibraryBeingRead; }

// ---- Dictionary form ---------------------------------------------------------------------------------

void Album::initWithDictionary(const Ref<NSDictionary> &d) {
    if (!d) return;
    if (auto attrs = attributesOf(d->objectForKey("Attributes"_ns))) SqAlbumSetAttributes(mSqAlbum, attrs->mutableCopy());
    if (auto key = AlbumKeyInDictionary(d, "Key")) setKey(*key);
    if (auto group = number(d, "Group")) setGroup(group->unsignedLongLongValue());
    else if (isDetailAlbum(false) || mKey == kSearchResultsAlbumKey) setGroup(kSearchResultsGroup);
    auto uid = object<NSString>(d, "UID");
    setUID(uid ? uid : FilePath::generateUUID());
    _setName(object<NSString>(d, "Name"));
    setSortOrder(number(d, "Sort_Order") ? number(d, "Sort_Order")->intValue() : 0);
    mOriginalSortOrder = sortOrder();
    setSortDirection(number(d, "Sort_Direction") ? number(d, "Sort_Direction")->intValue() : 0);
    if (auto n = number(d, "Sort_Honor_Rolls")) setSortHonorRolls(n->intValue());
    _setOrder(number(d, "Order") ? number(d, "Order")->intValue() : 0);
    if (auto n = number(d, "Last_Scroll_Float")) setLastScrollFloat(n->floatValue());
    if (auto n = number(d, "Last_Scroll_Long")) setLastScrollLong(static_cast<int32_t>(n->longValue()));
    SqAlbumSetYearHeaders(mSqAlbum, object<NSDictionary>(d, "YearHeaders"));
    if (auto data = object<NSData>(d, "ClosedRolls"))
        SqAlbumSetClosedRolls(mSqAlbum, AlbumClosedKeysFromData(data, mArchiveBigEndian, closedRolls()));
    if (auto data = object<NSData>(d, "ClosedStacks"))
        SqAlbumSetClosedStacks(mSqAlbum, AlbumClosedKeysFromData(data, mArchiveBigEndian, closedStacks()));
    if (!computesPhotos()) _setKeys(keyListOf(d->objectForKey("Keys"_ns)));
    if (auto n = number(d, "Showing_Children")) setShowingChildren(n->boolValue());
    if (auto children = object<NSArray>(d, "Children"))
        for (const id &o : *children)
            if (auto child = kr_cast<Album>(o)) {
                child->mPersistent = true;
                addChild(child);
            }
    auto visible = number(d, "Visible2");
    setVisible(visible ? visible->boolValue() : !kr_cast<RollAlbum>(self()));
    setRepresentedAlbumKeyForLoading(AlbumKeyInDictionary(d, "Represented_Key").value_or(mKey));
    if (auto url = object<NSString>(d, "AlbumPublishedURL2")) SqAlbumSetLumiflowURL(mSqAlbum, url);
    if (!lumiflowURL())
        if (auto url = object<NSString>(d, "AlbumPublishedURL")) SqAlbumSetLumiflowURL(mSqAlbum, url);
    setOldBook(object<Book>(d, "Book"));
}

std::vector<Ref<Album>> Album::persistentChildrenForArchive() const {
    std::vector<Ref<Album>> out;
    for (const auto &c : mChildren)
        if (c->isPersistent() && (!c->isInGroup(kRollGroup) || c->photoKeys().size() > 0)) out.push_back(c);
    return out;
}

void Album::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (mDB && mDB->cancelWriteIfRequested()) return;
    if (name()) d->setObject(name(), "Name"_ns);
    if (auto attrs = attributes()) {
        auto mgr = makeRef<AttributeMgr>();
        mgr->setAttributes(attrs->mutableCopy());
        d->setObject(mgr, "Attributes"_ns);
    }
    if (uid()) d->setObject(uid(), "UID"_ns);
    if (lumiflowURL()) d->setObject(lumiflowURL(), "AlbumPublishedURL2"_ns);
    d->setObject(NSNumber::numberWithUnsignedLongLong(mSqAlbum ? static_cast<uint32_t>(group()) : 0), "Group"_ns);
    if (!computesPhotos()) d->setObject(mKeysX ? KeyMgr::keyMgrWithKeyMgr(mKeysX) : KeyMgr::keyMgr(), "Keys"_ns);
    if (auto y = kr_cast<NSDictionary>(mSqAlbum ? mSqAlbum->yearHeaders : nullptr)) d->setObject(y, "YearHeaders"_ns);
    if (auto c = closedRolls(); c && c->count()) d->setObject(AlbumClosedKeysData(c), "ClosedRolls"_ns);
    if (auto c = closedStacks(); c && c->count()) d->setObject(AlbumClosedKeysData(c), "ClosedStacks"_ns);
    d->setObject(NSNumber::numberWithInt(sortOrder()), "Sort_Order"_ns);
    d->setObject(NSNumber::numberWithInt(sortDirection()), "Sort_Direction"_ns);
    d->setObject(NSNumber::numberWithInt(sortHonorRolls()), "Sort_Honor_Rolls"_ns);
    d->setObject(NSNumber::numberWithInt(order()), "Order"_ns);
    d->setObject(NSNumber::numberWithFloat(lastScrollFloat()), "Last_Scroll_Float"_ns);
    d->setObject(NSNumber::numberWithLong(lastScrollLong()), "Last_Scroll_Long"_ns);
    auto children = NSMutableArray::array();
    for (const auto &c : persistentChildrenForArchive()) {
        children->addObject(c);
        c->clearModified();
    }
    d->setObject(children, "Children"_ns);
    if (showingChildren()) d->setObject(NSNumber::numberWithBool(true), "Showing_Children"_ns);
    d->setObject(NSNumber::numberWithBool(isVisible()), "Visible2"_ns);
    d->setObject(NSNumber::numberWithUnsignedLong(mKey), "Key"_ns);
    d->setObject(NSNumber::numberWithUnsignedLong(mRepresentedAlbum ? mRepresentedAlbum->key() : mKey),
                 "Represented_Key"_ns);
}

// ---- Coder form ------------------------------------------------------------------------------------------------

void Album::initWithCoder(NSCoder &coder) {
    if (auto *u = dynamic_cast<NSUnarchiver *>(&coder)) mArchiveBigEndian = u->isBigEndianArchive();
    NSInteger version = coder.versionForClassName("Album");
    if (version >= 8) {
        initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject()));
        return;
    }
    readCoderForm(coder, version);
}

void Album::readCoderForm(NSCoder &coder, NSInteger v) {
    if (v <= 6) {
        auto keys = makeRef<KeyMgr>();
        keys->initWithCoder(coder);
        _setKeys(keys);
    }
    setName(kr_cast<NSString>(coder.decodeObject()));
    if (auto attrs = attributesOf(coder.decodeObject())) SqAlbumSetAttributes(mSqAlbum, attrs->mutableCopy());
    if (v == 7) _setKeys(kr_cast<KeyMgr>(coder.decodeObject()));
    if (v >= 1) {
        int32_t order = 0, direction = 0;
        coder.decodeValueOfObjCType("i", &order);
        coder.decodeValueOfObjCType("i", &direction);
        setSortOrder(order);
        setSortDirection(direction);
    }
    if (v >= 2 && v <= 5) {
        coder.decodeObject();
        int32_t n = 0;
        coder.decodeValueOfObjCType("i", &n);
        for (int32_t i = 0; i < n; ++i) coder.decodeObject();
    }
    if (v < 3) return;
    if (auto children = kr_cast<NSArray>(coder.decodeObject()))
        for (const id &o : *children)
            if (auto child = kr_cast<Album>(o)) addChild(child);
    if (v < 4) return;
    char visible = 1;
    coder.decodeValueOfObjCType("c", &visible);
    setVisible(visible != 0);
    if (auto key = kr_cast<NSNumber>(coder.decodeObject())) setKey(static_cast<Key>(key->unsignedLongValue()));
    if (v == 5) coder.decodeObject();
    if (v < 6) return;
    setOldBook(kr_cast<Book>(coder.decodeObject()));
    coder.decodeObject();
}

void Album::encodeWithCoder(NSCoder &coder) const {
    if (mDB) mDB->requireTransaction();
    if (mDB && mDB->cancelWriteIfRequested()) return;
    auto d = NSMutableDictionary::dictionary();
    encodeWithDictionary(d);
    coder.encodeObject(d);
}

// ---- Smart albums ------------------------------------------------------------------------------------------------

KR_DEFINE_CLASS(FilterAlbum, Album)
KR_CODING_CLASS(FilterAlbum, 9)

FilterAlbum::FilterAlbum() : mSqFilterAlbum(SqFilterAlbumCreate()), mFilters(NSMutableArray::array()) {
    mPersistent = false;
    setDropOperations(0, 0, mAcceptsAlbumDrop);
    mSqAlbum->sortOrder = 1;
    setIconImageName("sl-icon-small_smartAlbum"_ns);
    setLargeIconImageName("sl-icon_smartAlbum"_ns);
    setUpRefiltering();
}

FilterAlbum::~FilterAlbum() {
    if (mRefilterTimer) mRefilterTimer->invalidate();
    DVThread::mainThread()->removeSubscriber(this);
    stopObserving();
    MessageReceiverDispose(&mAlbumMessageReceiver);
    MessageReceiverDispose(&mAlbumMgrMessageReceiver);
    if (mSqFilterAlbum && !mSqFilterAlbum->owner) SqFilterAlbumFree(mSqFilterAlbum);
}

Ref<Filter> FilterAlbum::filterAtIndex(NSUInteger index) const {
    return mFilters && index < mFilters->count() ? kr_cast<Filter>(mFilters->objectAtIndex(index)) : nullptr;
}

void FilterAlbum::_writeFilterArrayToSqDB() { SqFilterAlbumSetFilterArrayData(mSqFilterAlbum, FilterArrayData(mFilters)); }

void FilterAlbum::addFilter(const Ref<Filter> &filter) {
    if (_appendFilter(filter)) _writeFilterArrayToSqDB();
}

void FilterAlbum::addFilters(const std::vector<Ref<Filter>> &filters) {
    bool added = false;
    for (const Ref<Filter> &f : filters) added = _appendFilter(f) || added;
    if (added) _writeFilterArrayToSqDB();
}

bool FilterAlbum::_appendFilter(const Ref<Filter> &filter) {
    if (!filter) return false;
    notifyChangedFields(kAlbumChangedFilters);
    _clearFilterSubsets();
    if (!mFilters) mFilters = NSMutableArray::array();
    mFilters->addObject(filter);
    if (filter->type() == kFilterRoll) {
        setShowRolls(true);
        if (sortHonorRolls() == 0) setSortHonorRolls(1);
    }
    if (sortHonorRolls() == 0 && !showsEventsByItsKind()) setShowRolls(false);
    return true;
}

void FilterAlbum::releaseFilters(bool recreate) {
    notifyChangedFields(kAlbumChangedFilters);
    _clearFilterSubsets();
    if (!mFilters) {
        if (recreate) mFilters = NSMutableArray::array();  // the readers append at once
        return;
    }
    mFilters = recreate ? NSMutableArray::array() : nullptr;
    if (!showRolls()) return;
    if (!showsEventsByItsKind()) setShowRolls(false);
    // Sorting by event goes with the conditions on events.
    if (mSqAlbum && mSqAlbum->sortOrder == 5 && mSqAlbum->sortHonorRolls) {
        mSqAlbum->sortOrder = 1;
        mSqAlbum->sortHonorRolls = 0;
    }
}

// The last-import and last-months albums show their events whatever their conditions.
bool FilterAlbum::showsEventsByItsKind() const {
    auto lastImportOrMonths = [](Key k) { return k == kLastImportAlbumKey || k == kLastMonthsAlbumKey; };
    return lastImportOrMonths(mKey) || (mRepresentedAlbum && lastImportOrMonths(mRepresentedAlbum->key()));
}

bool FilterAlbum::keepRollsTogether() const { return mSqFilterAlbum && mSqFilterAlbum->keepRollsTogether; }
void FilterAlbum::setKeepRollsTogether(bool keep) { SqFilterAlbumSetKeepRollsTogether(mSqFilterAlbum, keep); }
bool FilterAlbum::matchAllFilters() const { return mSqFilterAlbum && mSqFilterAlbum->matchAllFilters; }
void FilterAlbum::setMatchAllFilters(bool all) { SqFilterAlbumSetMatchAllFilters(mSqFilterAlbum, all); }
Ref<NSString> FilterAlbum::coreName() const { return mSqFilterAlbum ? mSqFilterAlbum->coreName : nullptr; }

void FilterAlbum::setCoreName(const Ref<NSString> &name) {
    SqFilterAlbumSetCoreName(mSqFilterAlbum, name);
    Album::setName(name);
}

void FilterAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    Album::initWithDictionary(d);
    if (!d) return;
    mPersistent = true;
    releaseFilters(true);
    if (auto list = object<NSArray>(d, "FilterList"))
        for (const id &o : *list)
            if (auto f = kr_cast<Filter>(o)) mFilters->addObject(f);
    _writeFilterArrayToSqDB();
    auto flag = [&](const char *key, bool absent) {
        auto n = number(d, key);
        return n ? n->boolValue() : absent;
    };
    setMatchAllFilters(flag("MatchAll", true));
    SqFilterAlbumSetActiveFilterBar(mSqFilterAlbum, flag("ActiveFilterBar", false));
    SqFilterAlbumSetKeepRollsTogether(mSqFilterAlbum, flag("KeepRollsTogether", false));
    auto core = object<NSString>(d, "CoreName");
    SqFilterAlbumSetCoreName(mSqFilterAlbum, core ? core : name());
    if (mKey >= kEventDetailAlbumKey && mKey <= kEventDetailAlbumKey + 2) {
        _setOrder(3);
        setGroup(kPredefinedGroup);
    }
}

void FilterAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    Album::encodeWithDictionary(d);
    d->setObject(mFilters ? Ref<NSArray>(mFilters) : NSArray::array(), "FilterList"_ns);
    d->setObject(NSNumber::numberWithBool(matchAllFilters()), "MatchAll"_ns);
    d->setObject(NSNumber::numberWithBool(mSqFilterAlbum && mSqFilterAlbum->activeFilterBar), "ActiveFilterBar"_ns);
    d->setObject(NSNumber::numberWithBool(mSqFilterAlbum && mSqFilterAlbum->keepRollsTogether), "KeepRollsTogether"_ns);
    if (coreName()) d->setObject(coreName(), "CoreName"_ns);
}

bool FilterAlbum::addToSqDB(SqDB *db) {
    if (!mPersistent || (mSqFilterAlbum && mSqFilterAlbum->owner)) return Album::addToSqDB(db);
    if (!db || !mSqFilterAlbum) return false;
    SqFilterAlbumSetPrimaryKey(mSqFilterAlbum, mKey);
    if (!db->addFilterAlbum(mSqFilterAlbum)) return false;
    return Album::addToSqDB(db);
}

void FilterAlbum::loadFromSqDB(SqAlbum *record) {
    if (!record || !record->owner) return;
    Album::loadFromSqDB(record);
    SqFilterAlbum *filterRecord = record->owner->filterAlbumForKey(mKey);
    if (!filterRecord) return;
    if (mSqFilterAlbum && !mSqFilterAlbum->owner) SqFilterAlbumFree(mSqFilterAlbum);
    mSqFilterAlbum = filterRecord;
    releaseFilters(true);
    if (auto list = FilterArrayFromData(kr_cast<NSData>(filterRecord->filterArrayData)))
        for (const id &o : *list) mFilters->addObject(o);
}

void FilterAlbum::removeFromSqDB() {
    if (mSqFilterAlbum && mSqFilterAlbum->owner) mSqFilterAlbum->owner->removeFilterAlbum(mSqFilterAlbum);
    Album::removeFromSqDB();
}
