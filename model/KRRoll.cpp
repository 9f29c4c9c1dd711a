#include "model/KRRoll.h"

#include "model/KRLibraryStore.h"
#include "model/KRModelPrivate.h"
#include "model/KRPhotoInfo.h"

#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

KR_DEFINE_CLASS(KREventObjCProxy, NSObject)
KR_DEFINE_CLASS(RollHolder, NSObject)

namespace {
constexpr IFFType kRollVersion = IFFTypeCode("rlVS");
constexpr IFFType kRollName = IFFTypeCode("rlNM");
constexpr IFFType kRollComment = IFFTypeCode("rlCM");
constexpr IFFType kRollDate = IFFTypeCode("rlDT");
constexpr IFFType kRollDirectories = IFFTypeCode("rlDR");
constexpr IFFType kRollID = IFFTypeCode("rlRI");
constexpr IFFType kRollCurrent = IFFTypeCode("rlCK");
constexpr IFFType kRollOrder = IFFTypeCode("rlOR");
constexpr IFFType kRollEmpty = IFFTypeCode("rlEM");
constexpr IFFType kLocStreet = IFFTypeCode("lcAD");
constexpr IFFType kLocCity = IFFTypeCode("lcCI");
constexpr IFFType kLocCounty = IFFTypeCode("lcCO");
constexpr IFFType kLocState = IFFTypeCode("loST");
constexpr IFFType kLocZip = IFFTypeCode("lcZP");
constexpr IFFType kLocCountry = IFFTypeCode("lcNT");
constexpr IFFType kLocLatitude = IFFTypeCode("lcLA");
constexpr IFFType kLocLongitude = IFFTypeCode("lcLO");
constexpr IFFType kLocRadius = IFFTypeCode("lcRD");
constexpr IFFType kLocKey = IFFTypeCode("lcID");

struct TextChunk {
    IFFType type;
    Ref<NSString> SqEvent::*field;
    int (*setter)(SqEvent *, const Ref<NSString> &);
};
const TextChunk kTextChunks[] = {
    {kRollName, &SqEvent::name, SqEventSetName},
    {kRollComment, &SqEvent::comment, SqEventSetComment},
    {kLocStreet, &SqEvent::locationStreet, SqEventSetLocationStreet},
    {kLocCity, &SqEvent::locationCity, SqEventSetLocationCity},
    {kLocCounty, &SqEvent::locationCounty, SqEventSetLocationCounty},
    {kLocState, &SqEvent::locationState, SqEventSetLocationState},
    {kLocZip, &SqEvent::locationPostalCode, SqEventSetLocationPostalCode},
    {kLocCountry, &SqEvent::locationCountry, SqEventSetLocationCountry},
};

// The "no location" values an event may carry: FLT_MAX and the old 4294967295.
bool isNoLocation(double v) { return v >= double(FLT_MAX) || v == 4294967295.0 || std::isnan(v); }
}  // namespace

// ---- Construction

void KRRoll::initNew(bool withUidAndLocation) {
    mRecord = SqEventCreate();
    SqEventSetRollDate(mRecord, PhotoDateFromAbsoluteTime(KRModelNow(), NSTimeZone::systemTimeZone()));
    auto proxy = makeRef<KREventObjCProxy>();
    proxy->initWithEvent(this);
    mProxy = proxy;
    if (withUidAndLocation) {
        generateUid();
        SqEventSetLocationLongitude(mRecord, double(FLT_MAX));
        SqEventSetLocationLatitude(mRecord, double(FLT_MAX));
    }
    invalidateDateRange();
}

KRRoll::KRRoll() { initNew(true); }

KRRoll::KRRoll(const Ref<NSXMLElement> &xml) {
    initNew(false);
    if (!xml) return;
    for (const auto &node : xml->childNodes()) {
        if (node->kind() != NSXMLElementKind || !node->name()) continue;
        auto text = node->stringValue();
        auto name = node->name();
        if (name->isEqualToString("useritemguid"_ns)) setUid(text);
        else if (name->isEqualToString("name"_ns)) SqEventSetName(mRecord, text);
        else if (name->isEqualToString("comment"_ns)) SqEventSetComment(mRecord, text);
        else if (name->isEqualToString("rollID"_ns)) SqEventSetRollID(mRecord, uint32_t(text->longLongValue()));
        else if (name->isEqualToString("date"_ns))
            if (auto d = NSCalendarDate::dateWithString(text, "%a, %d %b %Y %H:%M:%S %Z"_ns))
                SqEventSetRollDate(mRecord, PhotoDateFromDate(d));
    }
    invalidateDateRange();
}

KRRoll::KRRoll(KRLibraryStore *database, SqEvent *record) : KRRoll(database, record, {}) {
    SqDB *engine = database ? database->sqDB() : nullptr;
    if (!engine || mKey == 0) return;
    std::vector<SqPhotoInfo *> rows;
    engine->findPhotoInfosWhereEvent(mKey, rows);
    adoptMembers(rows);
}

KRRoll::KRRoll(KRLibraryStore *database, SqEvent *record, const std::vector<SqPhotoInfo *> &members) {
    auto proxy = makeRef<KREventObjCProxy>();
    proxy->initWithEvent(this);
    mProxy = proxy;
    mRecord = record ? record : SqEventCreate();
    mStackDatabase = database;
    setListDatabase(database);
    mKey = mRecord->primaryKey;
    mStoredKeyPhotoKey = mRecord->keyPhotoKey;
    invalidateDateRange();
    adoptMembers(members);
}

void KRRoll::adoptMembers(const std::vector<SqPhotoInfo *> &rows) {
    KRLibraryStore *database = mStackDatabase;
    if (!database || mKey == 0) return;
    for (SqPhotoInfo *row : rows) {
        KRPhotoInfo *p = database->photoForKey(row->primaryKey);
        // A member the store does not know is logged and left out.
        if (!p) KR_MODEL_LOG("KRRoll: no photo for key %i of event %i", int(row->primaryKey), int(mKey));
        else KRPhotoList::insertPhoto(p, false, -1, false, false);
    }
}

KRRoll::KRRoll(KRRoll *other) {
    initNew(true);
    if (!other) return;
    setKey(other->key());
    setName(other->displayName(true, true));
    setComment(other->comment(true));
    setRollID(other->rollID());
    setKeyPhoto(other->effectiveKeyPhoto());
    setDisplayOrder(other->displayOrder());
    setUid(other->uid());
    SqEventSetLocationLatitude(mRecord, other->hasValidRecord() ? other->mRecord->locationLatitude : double(FLT_MAX));
    SqEventSetLocationLongitude(mRecord, other->hasValidRecord() ? other->mRecord->locationLongitude : double(FLT_MAX));
    SqEventSetLocationRadius(mRecord, other->hasValidRecord() ? other->mRecord->locationRadius : 0);
}

KRRoll::~KRRoll() {
    // A record the database owns may go with the database when the roll lets
    // go of it (the roll may hold its last reference), so whose it is is read
    // first and an owned record is not touched afterwards.
    SqEvent *ownRecord = mRecord && !mRecord->owner ? mRecord : nullptr;
    KRRoll::setDatabase(nullptr);
    if (auto proxy = kr_cast<KREventObjCProxy>(id(mProxy))) proxy->mEvent = nullptr;
    mProxy = nullptr;
    mRecord = nullptr;
    if (ownRecord) SqEventFree(ownRecord);
}

// ---- Identity

Ref<NSString> KRRoll::description() const {
    auto self = const_cast<KRRoll *>(this);
    auto head = NSString::stringWithFormat("Roll: name:%@ comment:%@ date:%i roll id:%i\n"_ns,
                                           self->displayName(true, true), comment(true),
                                           int(self->earliestDate()), int(rollID()));
    return head->stringByAppendingString(KRStack::description());
}

Ref<NSString> KRRoll::uid() const { return hasValidRecord() ? mRecord->uid : nullptr; }

void KRRoll::setUid(const Ref<NSString> &uid) {
    if (mRecord) SqEventSetUid(mRecord, uid);
}

uint32_t KRRoll::changeMessageCode() const { return kMsgEventChanged; }

uint32_t KRRoll::storedKeyPhotoKey() const { return hasValidRecord() ? mRecord->keyPhotoKey : 0; }

void KRRoll::setKeyPhotoKey(uint32_t key) {
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    if (mRecord) SqEventSetKeyPhotoKey(mRecord, key);
    mStoredKeyPhotoKey = key;
}

bool KRRoll::ownsMemberFromOldData(KRPhotoInfo *photo) const { return photo->eventKey() == mKey; }

uint32_t KRRoll::effectiveKeyPhotoKey() const {
    uint32_t stored = storedKeyPhotoKey();
    if (stored && indexOfKey(stored) >= 0) return stored;
    return count() ? at(0)->key() : 0;
}

int32_t KRRoll::keyPhotoIndex() const { return indexOfKey(effectiveKeyPhotoKey()); }

KRPhotoInfo *KRRoll::effectiveKeyPhoto() const {
    int32_t i = keyPhotoIndex();
    return i >= 0 ? at(i) : (count() ? at(0) : nullptr);
}

// ---- Members

void KRRoll::invalidateDateRange() {
    mDateRangeValid = false;
    mEarliestDate = mLatestDate = hasValidRecord() ? mRecord->rollDate : 0.0;
}

void KRRoll::photoAdded(KRPhotoInfo *photo) {
    if (!photo) return;
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRStackChangePhotoAdded, 0);
    invalidateDateRange();
    photo->setEventKey(mKey, true);
    if (hasValidRecord() && mRecord->emptyRoll) setEmptyRoll(false);
}

void KRRoll::photoRemoved(KRPhotoInfo *photo) {
    if (!photo) return;
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRStackChangePhotoRemoved, 0);
    if (hasValidRecord() && photo->key() == mRecord->keyPhotoKey) setKeyPhotoAtIndex(0);
    if (hasValidRecord() && photo->key() == mRecord->currentPhotoKey) setCurrentPhotoAtIndex(0);
    invalidateDateRange();
    photo->setEventKey(0, true);
}

void KRRoll::addPhoto(KRPhotoInfo *photo, bool notify) {
    if (!photo) return;
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    if (!mStackDatabase && photo->database()) {
        mStackDatabase = photo->database();
        setListDatabase(mStackDatabase);
    }
    KRPhotoList::insertPhoto(photo, false, -1, false, false);
    photo->setEventKey(mKey, notify);
}

void KRRoll::addPhotoIfAbsent(KRPhotoInfo *photo, bool notify) {
    if (!contains(photo)) addPhoto(photo, notify);
}

void KRRoll::addPhotosIfAbsent(const KRPhotoList *photos, bool notify) {
    for (int32_t i = 0; photos && i < photos->count(); ++i) addPhotoIfAbsent(photos->at(i), notify);
}

void KRRoll::setKeyPhotoAtIndex(int32_t index) {
    KRPhotoInfo *p = index >= 0 && index < count() ? at(index) : nullptr;
    setKeyPhotoKey(p ? p->key() : 0);
    setCurrentPhotoAtIndex(index);
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRStackChangeKeyPhoto, 0);
}

int32_t KRRoll::countVisiblePhotos(bool honourEventSwitch) {
    std::unique_ptr<KRPhotoList> visible(newVisiblePhotoList(honourEventSwitch));
    return visible->count();
}

KRPhotoList *KRRoll::newVisiblePhotoList(bool honourEventSwitch) {
    bool libraryView = currentAlbumIsLibraryView();
    bool showHidden = NSUserDefaults::standardUserDefaults()->boolForKey("ShowUserHidden"_ns) ||
                      (honourEventSwitch && mShowHiddenPhotos);
    auto *out = KRPhotoListNew();
    for (KRPhotoInfo *p : mPhotos) {
        if (!KRPhotoInfo::isValid(p)) break;
        if (countsAsVisible(p, libraryView, showHidden)) out->insertPhoto(p, false, -1, false, false);
    }
    return out;
}

// The members (up to the first invalid one) that the test picks.
KRPhotoList *KRRoll::newPhotoListWhere(bool (*test)(KRPhotoInfo *)) const {
    auto *out = KRPhotoListNew();
    for (KRPhotoInfo *p : mPhotos) {
        if (!KRPhotoInfo::isValid(p)) break;
        if (test(p)) out->insertPhoto(p, false, -1, false, false);
    }
    return out;
}

KRPhotoList *KRRoll::newHiddenPhotoList() const {
    return newPhotoListWhere([](KRPhotoInfo *p) { return p->isUserHidden(); });
}

int32_t KRRoll::hiddenCount() const {
    std::unique_ptr<KRPhotoList> hidden(newHiddenPhotoList());
    return hidden->count();
}

int32_t KRRoll::hiddenVisibleCount() const {
    std::unique_ptr<KRPhotoList> hidden(
        newPhotoListWhere([](KRPhotoInfo *p) { return p->isUserHidden() && p->isVisible(); }));
    return hidden->count();
}

// ---- Database and key

void KRRoll::setDatabase(KRLibraryStore *database) {
    if (mStackDatabase) mStackDatabase->removeRollFromDB(this);
    mStackDatabase = database;
    setListDatabase(database);
    if (database) database->addRollToDB(this);
    if (mKey && database && hasValidRecord() && mRecord->rollID == 0) setRollID(database->nextRollIDAndIncrement());
}

void KRRoll::setKey(uint32_t key) {
    mKey = key;
    if (key && mStackDatabase && hasValidRecord() && mRecord->rollID == 0)
        setRollID(mStackDatabase->nextRollIDAndIncrement());
}

void KRRoll::insertIntoDatabase(SqDB *engine) {
    if (!engine || !mRecord || mRecord->owner) return;
    SqEventSetPrimaryKey(mRecord, mKey);
    if (!mRecord->uid) generateUid();
    engine->addEvent(mRecord, false);
}

void KRRoll::deleteFromDatabase() {
    if (mRecord && mRecord->owner) mRecord->owner->removeEvent(mRecord);
}

// ---- Accessors

Ref<NSString> KRRoll::name(bool emptyIfNil, bool defaultIfNil) const {
    Ref<NSString> n = hasValidRecord() ? mRecord->name : nullptr;
    if (!n && defaultIfNil) n = defaultName();
    if (!n && emptyIfNil) n = ""_ns;
    return n;
}

Ref<NSString> KRRoll::comment(bool emptyIfNil) const {
    Ref<NSString> c = hasValidRecord() ? mRecord->comment : nullptr;
    return c ? c : (emptyIfNil ? ""_ns : nullptr);
}

KRRollNaming KRRollNaming::current() {
    return {StringUtil::localizedString("RollName"_ns), StringUtil::localizedString("OldRollName"_ns),
            NSTimeZone::defaultTimeZone()};
}

Ref<NSString> KRRoll::defaultName() const { return defaultName(KRRollNaming::current()); }

Ref<NSString> KRRoll::defaultName(const KRRollNaming &naming) const {
    const Ref<NSString> &format = naming.rollFormat;
    return NSString::stringWithFormat(format ? format : "Roll %d"_ns, int(rollID()));
}

bool KRRoll::isOldRollName(const Ref<NSString> &name) {
    return isOldRollName(name, StringUtil::localizedString("OldRollName"_ns));
}

bool KRRoll::isOldRollName(const Ref<NSString> &name, const Ref<NSString> &format) {
    if (!name || !format) return false;
    NSRange space = name->rangeOfString(" "_ns, NSBackwardsSearch);
    if (space.location == NSNotFound) return false;
    int n = name->substringFromIndex(space.location + 1)->intValue();
    return NSString::stringWithFormat(format, n)->isEqualToString(name);
}

bool KRRoll::hasDefaultName() const { return hasDefaultName(KRRollNaming::current()); }

bool KRRoll::hasDefaultName(const KRRollNaming &naming) const {
    auto n = name(true, false);
    if (n->length() == 0) n = defaultName(naming);
    return n->length() == 0 || isOldRollName(n, naming.oldRollFormat) || n->isEqualToString(defaultName(naming));
}

Ref<NSString> KRRoll::displayName(bool, bool) { return displayName(KRRollNaming::current()); }

Ref<NSString> KRRoll::displayName(const KRRollNaming &naming) {
    // Without a default name the stored name is shown (it is set: an unset
    // name counts as the default one).
    if (!cachedHasDefaultName(naming)) return name(true, false);
    return cachedDateName(naming);
}

namespace {

bool sameZone(const Ref<NSTimeZone> &a, const Ref<NSTimeZone> &b) {
    return a.get() == b.get() || (a && b && StringUtil::sameText(a->name(), b->name()));
}

}  // namespace

bool KRRoll::cachedHasDefaultName(const KRRollNaming &naming) {
    Ref<NSString> stored = hasValidRecord() ? mRecord->name : nullptr;
    const uint32_t id = rollID();
    std::lock_guard<std::mutex> guard(mNameLock);
    NameCache &c = mNames;
    if (!c.hasDefaultKnown || c.storedName.get() != stored.get() || c.rollID != id ||
        !StringUtil::sameText(c.rollFormat, naming.rollFormat) || !StringUtil::sameText(c.oldRollFormat, naming.oldRollFormat)) {
        c.hasDefault = hasDefaultName(naming);
        c.storedName = stored;
        c.rollID = id;
        c.rollFormat = naming.rollFormat;
        c.oldRollFormat = naming.oldRollFormat;
        c.hasDefaultKnown = true;
    }
    return c.hasDefault;
}

Ref<NSString> KRRoll::cachedDateName(const KRRollNaming &naming) {
    const PhotoDate date = earliestDate();
    std::lock_guard<std::mutex> guard(mNameLock);
    NameCache &c = mNames;
    // Compared bit for bit: a date that is not a number still matches itself.
    if (!c.dateNameKnown || std::memcmp(&c.date, &date, sizeof date) != 0 || !sameZone(c.zone, naming.zone)) {
        c.dateName = RollDateNamingLocalizedStringWithDate(KRCalendarDateOf(date, naming.zone));
        c.date = date;
        c.zone = naming.zone;
        c.dateNameKnown = true;
    }
    return c.dateName;
}

#define KR_ROLL_GETTER(type, name, expr) \
    type KRRoll::name() const { return hasValidRecord() ? type(expr) : type{}; }
KR_ROLL_GETTER(uint32_t, rollID, mRecord->rollID)
KR_ROLL_GETTER(int32_t, displayOrder, mRecord->displayOrder)
KR_ROLL_GETTER(bool, isEmptyRoll, mRecord->emptyRoll)
KR_ROLL_GETTER(PhotoDate, rollDate, mRecord->rollDate)
KR_ROLL_GETTER(float, locationLatitude, mRecord->locationLatitude)
KR_ROLL_GETTER(float, locationLongitude, mRecord->locationLongitude)
KR_ROLL_GETTER(float, locationRadius, mRecord->locationRadius)
KR_ROLL_GETTER(bool, manualLocation, mRecord->manualLocation)
KR_ROLL_GETTER(uint32_t, oceanKey, mRecord->ocean)
KR_ROLL_GETTER(uint32_t, countryKey, mRecord->country)
KR_ROLL_GETTER(uint32_t, provinceKey, mRecord->province)
KR_ROLL_GETTER(uint32_t, countyKey, mRecord->county)
KR_ROLL_GETTER(uint32_t, cityKey, mRecord->city)
KR_ROLL_GETTER(uint32_t, neighborhoodKey, mRecord->neighborhood)
KR_ROLL_GETTER(uint32_t, aoiKey, mRecord->aoi)
KR_ROLL_GETTER(uint32_t, poiKey, mRecord->poi)
KR_ROLL_GETTER(uint32_t, namedPlaceKey, mRecord->namedPlace)
#undef KR_ROLL_GETTER

id KRRoll::attribute(const Ref<NSString> &key) const {
    auto attrs = hasValidRecord() ? kr_cast<NSDictionary>(id(mRecord->attributes)) : nullptr;
    return attrs && key ? attrs->objectForKey(key) : nullptr;
}

bool KRRoll::hasAttribute(const Ref<NSString> &key) const { return attribute(key) != nullptr; }

PhotoDate KRRoll::earliestDate() {
    PhotoDate earliest = 0;
    dateRange(&earliest, nullptr);
    return earliest;
}

uint32_t KRRoll::currentPhotoKey() const {
    uint32_t stored = hasValidRecord() ? mRecord->currentPhotoKey : 0;
    if (stored && indexOfKey(stored) >= 0) return stored;
    return count() ? at(0)->key() : 0;
}

KRPhotoInfo *KRRoll::currentPhoto() const { return photoAtIndex(indexOfKey(currentPhotoKey())); }

Ref<NSString> KRRoll::placeName(bool emptyIfNone, const Ref<NSString> &language) {
    Ref<NSString> n;
    if (hasValidRecord() && mStackDatabase) {
        SqUserPlace *named = SqEventNamedPlaceRecord(mRecord);
        if (named && named->name && named->name->length()) n = named->name;
        SqPlace *(*levels[])(SqEvent *) = {SqEventPoiRecord,    SqEventAoiRecord,      SqEventNeighborhoodRecord,
                                           SqEventCityRecord,   SqEventCountyRecord,   SqEventProvinceRecord,
                                           SqEventCountryRecord};
        for (auto level : levels)
            if (!n)
                if (SqPlace *place = level(mRecord)) n = mStackDatabase->localizedNameForPlace(place, language);
    }
    if (n && n->length() == 0) n = nullptr;
    return n ? n : (emptyIfNone ? ""_ns : nullptr);
}

Ref<NSString> KRRoll::levelName(SqPlace *(*level)(SqEvent *), bool emptyIfNone, const Ref<NSString> &language) {
    Ref<NSString> n;
    if (hasValidRecord() && mStackDatabase)
        if (SqPlace *place = level(mRecord)) n = mStackDatabase->localizedNameForPlace(place, language);
    if (n && n->length() == 0) n = nullptr;
    return n ? n : (emptyIfNone ? ""_ns : nullptr);
}

Ref<NSString> KRRoll::poiName(bool e, const Ref<NSString> &l) { return levelName(SqEventPoiRecord, e, l); }
Ref<NSString> KRRoll::aoiName(bool e, const Ref<NSString> &l) { return levelName(SqEventAoiRecord, e, l); }
Ref<NSString> KRRoll::neighborhoodName(bool e, const Ref<NSString> &l) {
    return levelName(SqEventNeighborhoodRecord, e, l);
}
Ref<NSString> KRRoll::cityName(bool e, const Ref<NSString> &l) { return levelName(SqEventCityRecord, e, l); }
Ref<NSString> KRRoll::countyName(bool e, const Ref<NSString> &l) { return levelName(SqEventCountyRecord, e, l); }
Ref<NSString> KRRoll::provinceName(bool e, const Ref<NSString> &l) { return levelName(SqEventProvinceRecord, e, l); }
Ref<NSString> KRRoll::countryName(bool e, const Ref<NSString> &l) { return levelName(SqEventCountryRecord, e, l); }

void KRRoll::setShowHiddenPhotos(bool flag) {
    mShowHiddenPhotos = flag;
    auto info = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithUnsignedLong(mKey),
                                                           id("ShowHiddenForEvent_EventKey"_ns),
                                                           NSNumber::numberWithBool(flag),
                                                           id("ShowHiddenForEvent_VisibleKey"_ns));
    NSNotificationCenter::defaultCenter()->postNotificationName("ShowHiddenForEventChangedNotification"_ns,
                                                                NSNumber::numberWithUnsignedLong(mKey), info);
}

// ---- Setters

void KRRoll::setRecordString(int (*setter)(SqEvent *, const Ref<NSString> &), const Ref<NSString> &value,
                             uint32_t bit) {
    if (mRecord) setter(mRecord, value);
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(bit, 0);
}

void KRRoll::setRecordKey(int (*setter)(SqEvent *, uint32_t), uint32_t key) {
    if (mRecord) setter(mRecord, key);
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRRollChangeLocation, 0);
}

void KRRoll::setName(const Ref<NSString> &name) { setRecordString(SqEventSetName, name, kKRRollChangeName); }
void KRRoll::setComment(const Ref<NSString> &c) { setRecordString(SqEventSetComment, c, kKRRollChangeComment); }
void KRRoll::setOceanKey(uint32_t k) { setRecordKey(SqEventSetOcean, k); }
void KRRoll::setCountryKey(uint32_t k) { setRecordKey(SqEventSetCountry, k); }
void KRRoll::setProvinceKey(uint32_t k) { setRecordKey(SqEventSetProvince, k); }
void KRRoll::setCountyKey(uint32_t k) { setRecordKey(SqEventSetCounty, k); }
void KRRoll::setCityKey(uint32_t k) { setRecordKey(SqEventSetCity, k); }
void KRRoll::setNeighborhoodKey(uint32_t k) { setRecordKey(SqEventSetNeighborhood, k); }
void KRRoll::setAoiKey(uint32_t k) { setRecordKey(SqEventSetAoi, k); }
void KRRoll::setPoiKey(uint32_t k) { setRecordKey(SqEventSetPoi, k); }

void KRRoll::addGpsTrack(SqGpsTrack *track) {
    if (mRecord && track) SqEventAddGpsTrack(mRecord, track);
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRRollChangeLocation, 0);
}

void KRRoll::setLocationLatitude(double v) {
    if (mRecord) SqEventSetLocationLatitude(mRecord, v);
    noteChange(kKRRollChangeLocation, 0);
}

void KRRoll::setLocationLongitude(double v) {
    if (mRecord) SqEventSetLocationLongitude(mRecord, v);
    noteChange(kKRRollChangeLocation, 0);
}

void KRRoll::setLocationRadius(double v) {
    if (mRecord) SqEventSetLocationRadius(mRecord, v);
    noteChange(kKRRollChangeLocation, 0);
}

void KRRoll::setDisplayOrder(int32_t order) {
    if (mRecord) SqEventSetDisplayOrder(mRecord, order);
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRRollChangeDisplayOrder, 0);
}

void KRRoll::setEmptyRoll(bool empty) {
    if (mRecord) SqEventSetEmptyRoll(mRecord, empty);
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRRollChangeEmptyRoll, 0);
}

void KRRoll::setRollDate(PhotoDate date) {
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    if (mRecord && KRStored(SqEventSetRollDate(mRecord, date))) {
        invalidateDateRange();  // an event without photos spans its own date
        noteChange(kKRRollChangeDate, 0);
    }
}

void KRRoll::setRollID(uint32_t rollID) {
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    if (!hasValidRecord() || mRecord->rollID == rollID) return;
    auto shown = hasValidRecord() ? mRecord->name : nullptr;
    bool wasDefault = !shown || shown->isEqualToString(defaultName());
    SqEventSetRollID(mRecord, rollID);
    if (wasDefault || shown->isEqualToString(defaultName())) setName(defaultName());
    noteChange(kKRRollChangeRollID, 0);
}

void KRRoll::setCurrentPhotoAtIndex(int32_t index) {
    KRPhotoInfo *p = photoAtIndex(index);
    if (mRecord) SqEventSetCurrentPhotoKey(mRecord, p ? p->key() : 0);
    if (mStackDatabase) mStackDatabase->requireWriteTransaction();
    noteChange(kKRRollChangeCurrentPhoto, 0);
}

void KRRoll::setCurrentPhoto(KRPhotoInfo *photo) {
    if (photo) setCurrentPhotoAtIndex(indexOf(photo));
}

void KRRoll::setRollDirectories(const Ref<NSArray> &directories) {
    if (mRecord) SqEventSetRollDirectories(mRecord, directories);
}

void KRRoll::setAttribute(const Ref<NSString> &key, const id &value) {
    if (!key || !value || !mRecord) return;
    id current = attribute(key);
    if (current && current->isEqual(value)) return;
    auto attrs = kr_cast<NSDictionary>(id(mRecord->attributes));
    auto copy = attrs ? attrs->mutableCopy() : NSMutableDictionary::dictionary();
    copy->setObject(value, key);
    SqEventSetAttributes(mRecord, copy);
    noteChange(kKRRollChangeAttributes, 0);
}

void KRRoll::removeAttribute(const Ref<NSString> &key) {
    if (!key || !mRecord || !hasAttribute(key)) return;
    auto copy = kr_cast<NSDictionary>(id(mRecord->attributes))->mutableCopy();
    copy->removeObjectForKey(key);
    SqEventSetAttributes(mRecord, copy);
    noteChange(kKRRollChangeAttributes, 0);
}

// ---- Folders

Ref<NSString> KRRoll::folderNameForKind(int32_t kind) {
    return kind >= 0 && kind <= 5 ? KRPhotoInfo::folderName(kind) : nullptr;
}

void KRRoll::setFolderPathForKind(int32_t kind, const Ref<NSString> &path) {
    if (!path || !mRecord || kind < 0) return;
    auto current = kr_cast<NSArray>(id(mRecord->rollDirectories));
    auto dirs = current ? NSMutableArray::arrayWithArray(current) : NSMutableArray::array();
    while (dirs->count() < NSUInteger(kind)) dirs->addObject(""_ns);
    if (dirs->count() == NSUInteger(kind)) dirs->addObject(path);
    else dirs->replaceObjectAtIndex(NSUInteger(kind), path);
    SqEventSetRollDirectories(mRecord, dirs);
}

Ref<NSString> KRRoll::folderPathForImageKind(int32_t imageKind, bool hasOriginal) {
    switch (imageKind) {
    case 5: return folderPath(1, nullptr);  // thumbnails live in the data folder
    case 1:
    case 8: return folderPath(0, nullptr);
    case 6: return folderPath(hasOriginal ? 2 : 0, nullptr);
    default: return nullptr;
    }
}

Ref<NSString> KRRoll::folderPath(int32_t kind, KRLibraryStore *otherDatabase) {
    if (!mStackDatabase || kind < 0) return nullptr;
    bool importing = mImportDatabase || otherDatabase;
    if (importing && kind < 3) kind += 3;
    auto dirs = hasValidRecord() ? kr_cast<NSArray>(id(mRecord->rollDirectories)) : nullptr;
    if (dirs && NSUInteger(kind) < dirs->count()) {
        auto stored = kr_cast<NSString>(dirs->objectAtIndex(NSUInteger(kind)));
        // A stored folder from an old library is used only when it stays inside the root.
        if (stored && stored->length() > 0 && KRSafeRelativePath(stored)) return stored;
    }
    int32_t year = 0, month = 0, day = 0;
    PhotoDateGetYearMonthDay(KRPhotoDateOrNow(earliestDate()), &year, &month, &day);
    auto leaf = KRSafeFileName(FilePath::validFilename(displayName(true, true)));
    if (!leaf) leaf = NSString::stringWithFormat("%d"_ns, month);
    auto folder = folderNameForKind(kind);
    if (!folder) return nullptr;
    if (importing)
        if (auto import = StringUtil::stringFromTable("ImageDB"_ns, "IDBImportDirectory"_ns))
            folder = import->stringByAppendingPathComponent(folder);
    auto root = (otherDatabase ? otherDatabase : mStackDatabase)->root();
    if (!root) return nullptr;
    auto full = root->stringByAppendingPathComponent(folder)
                    ->stringByAppendingPathComponent(NSString::stringWithFormat("%d"_ns, year))
                    ->stringByAppendingPathComponent(leaf);
    auto rel = FilePath::uniqueSubPath(root, FilePath::makeUniquePath(full));
    setFolderPathForKind(kind, rel);
    return rel;
}

// ---- XML

Ref<NSXMLElement> KRRoll::xmlElement() {
    auto u = uid();
    if (!u) return nullptr;
    auto e = NSXMLNode::elementWithName("roll"_ns);
    e->addChild(NSXMLNode::elementWithName("useritemguid"_ns, u));
    if (auto n = displayName(false, true)) e->addChild(NSXMLNode::elementWithName("name"_ns, n));
    if (auto d = KRCalendarDateOf(earliestDate(), PhotoDateCachedTimeZone()))
        e->addChild(NSXMLNode::elementWithName(
            "date"_ns, d->descriptionWithCalendarFormat("%a, %d %b %Y %H:%M:%S GMT"_ns)));
    if (auto c = comment(false)) e->addChild(NSXMLNode::elementWithName("comment"_ns, c));
    if (KRPhotoInfo *key = effectiveKeyPhoto())
        if (auto ku = key->uid()) e->addChild(NSXMLNode::elementWithName("keyPhoto"_ns, ku));
    e->addChild(NSXMLNode::elementWithName("rollID"_ns, NSString::stringWithFormat("%u"_ns, unsigned(rollID()))));
    return e;
}

// ---- Old library data

void KRRoll::readEventChunks(IFFStream *stream) {
    IFFIteratorPtr it(IFFIteratorCreate(stream));
    while (IFFIteratorNext(it.get())) {
        IFFType type = IFFIteratorChunkType(it.get());
        uint32_t n = IFFIteratorChunkLength(it.get());
        const uint8_t *p = IFFIteratorChunkData(it.get());
        for (const auto &t : kTextChunks)
            if (t.type == type) t.setter(mRecord, IFFIteratorCopyString(it.get()));
        if (type == kRollDirectories) {
            // Only an array of strings is taken; anything else counts as absent.
            IFFArchiveStatus status;
            auto dirs = kr_cast<NSArray>(IFFIteratorUnarchiveObject(it.get(), status));
            if (status == IFFArchiveStatus::damaged) KR_MODEL_LOG("KRRoll: damaged folder list of event %i", int(mKey));
            bool strings = dirs && std::all_of(dirs->begin(), dirs->end(), [](const id &o) { return kr_cast<NSString>(o) != nullptr; });
            if (strings) SqEventSetRollDirectories(mRecord, dirs);
        }
        if (n >= 8 && type == kRollDate) SqEventSetRollDate(mRecord, IFFReadDouble(p));
        if (n >= 4 && type == kRollID) SqEventSetRollID(mRecord, IFFReadU32(p));
        if (n >= 4 && type == kRollCurrent) SqEventSetCurrentPhotoKey(mRecord, IFFReadU32(p));
        if (n >= 2 && type == kRollOrder) SqEventSetDisplayOrder(mRecord, int16_t(IFFReadU16(p)));
        if (n >= 2 && type == kRollEmpty) SqEventSetEmptyRoll(mRecord, IFFReadU16(p) != 0);
        if (n >= 4 && type == kLocLatitude) SqEventSetLocationLatitude(mRecord, IFFReadFloat(p));
        if (n >= 4 && type == kLocLongitude) SqEventSetLocationLongitude(mRecord, IFFReadFloat(p));
        if (n >= 4 && type == kLocRadius) SqEventSetLocationRadius(mRecord, IFFReadFloat(p));
        if (n >= 2 && type == kLocKey) SqEventSetLocationKey(mRecord, int16_t(IFFReadU16(p)));
    }
}

void KRRoll::readIFFData(KRLibraryStore *database, IFFStream *stream) {
    if (!mRecord) mRecord = SqEventCreate();
    KRStack::readIFFData(database, stream);
    SqEventSetRollDate(mRecord, PhotoDateNow());
    mImportDatabase = nullptr;
    mSpare[0] = mSpare[1] = 0xFFFFFFFF;
    mShowHiddenPhotos = false;
    if (stream) readEventChunks(stream);
    invalidateDateRange();
}

void KRRoll::writeIFFData(IFFStream *stream) {
    if (!stream) return;
    KRStack::writeIFFData(stream);
    IFFWriterAppendU32(stream, kRollVersion, 1);
    bool valid = hasValidRecord();
    for (const auto &t : kTextChunks) {
        if (t.type != kRollName && t.type != kRollComment) continue;
        if (valid && mRecord->*(t.field)) IFFWriterAppendString(stream, t.type, mRecord->*(t.field));
    }
    IFFWriterAppendDouble(stream, kRollDate, valid ? mRecord->rollDate : 0.0);
    if (valid && mRecord->rollDirectories) IFFWriterAppendArchivedObject(stream, kRollDirectories, mRecord->rollDirectories->copy());
    IFFWriterAppendU32(stream, kRollID, rollID());
    IFFWriterAppendU32(stream, kRollCurrent, valid ? mRecord->currentPhotoKey : 0);
    IFFWriterAppendU16(stream, kRollOrder, uint16_t(int16_t(displayOrder())));
    IFFWriterAppendU16(stream, kRollEmpty, isEmptyRoll() ? 1 : 0);
    for (const auto &t : kTextChunks) {
        if (t.type == kRollName || t.type == kRollComment) continue;
        if (valid && mRecord->*(t.field)) IFFWriterAppendString(stream, t.type, mRecord->*(t.field));
    }
    if (!valid) return;
    // No location (FLT_MAX or the old 4294967295) writes no coordinate.
    if (!isNoLocation(mRecord->locationLatitude)) IFFWriterAppendFloat(stream, kLocLatitude, float(mRecord->locationLatitude));
    if (!isNoLocation(mRecord->locationLongitude)) IFFWriterAppendFloat(stream, kLocLongitude, float(mRecord->locationLongitude));
    if (mRecord->locationRadius != 0) IFFWriterAppendFloat(stream, kLocRadius, float(mRecord->locationRadius));
    if (mRecord->locationKey != 0) IFFWriterAppendU16(stream, kLocKey, uint16_t(int16_t(mRecord->locationKey)));
}

// ---- Objects around events

KRLibraryStore *KREventObjCProxy::db() const { return mEvent ? mEvent->database() : nullptr; }

id KREventObjCProxy::attributeForKey(const Ref<NSString> &key) const { return mEvent ? mEvent->attribute(key) : nullptr; }

void KREventObjCProxy::setAttribute(const id &value, const Ref<NSString> &key) {
    if (mEvent) mEvent->setAttribute(key, value);
}

Ref<RollHolder> RollHolder::hold(KRRoll *roll, bool deleteOnDealloc) {
    auto h = makeRef<RollHolder>();
    h->mRoll = roll;
    h->mDeleteOnDealloc = deleteOnDealloc;
    return h;
}

RollHolder::~RollHolder() {
    if (mDeleteOnDealloc && mRoll) mRoll->release();
}

Ref<NSString> RollDateNamingLocalizedStringWithDate(const Ref<NSDate> &date) {
    static std::recursive_mutex lock;
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto cal = kr_cast<NSCalendarDate>(id(date));
    if (!cal && date) cal = NSCalendarDate::dateWithDate(date, nullptr, nullptr);
    return cal ? cal->descriptionWithCalendarFormat("%b %e, %Y"_ns) : nullptr;
}
