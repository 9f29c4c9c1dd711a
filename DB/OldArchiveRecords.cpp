#include "DB/OldArchiveRecords.h"

#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSValue.h"

const char *const kDictionaryCodedClassNames[] = {"ImageRec", "ImageSource", "DBSource",     "DBCopySource",
                                                  "DPAPImageSource", "FileSource", "ICSource", "PhotoCDSource",
                                                  "AttributeMgr", "ImageUserData"};
const size_t kDictionaryCodedClassNameCount = sizeof kDictionaryCodedClassNames / sizeof kDictionaryCodedClassNames[0];

// The sequential coder form of the records: their dictionary as one object.
template <class T>
static void encodeDictionaryForm(const T &record, NSCoder &coder) {
    auto dictionary = NSMutableDictionary::dictionary();
    record.encodeWithDictionary(dictionary);
    coder.encodeObject(dictionary);
}

// ---- DictionaryCodedObject ---------------------------------------------------

KR_DEFINE_CLASS(DictionaryCodedObject, NSObject)
KR_CODING_CLASS(DictionaryCodedObject, 0)

void DictionaryCodedObject::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const {
    if (mDictionary) dictionary->addEntriesFromDictionary(mDictionary);
}

void DictionaryCodedObject::initWithCoder(NSCoder &coder) {
    initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject()));
}

void DictionaryCodedObject::encodeWithCoder(NSCoder &coder) const { encodeDictionaryForm(*this, coder); }

// ---- AttributeMgr ------------------------------------------------------------

KR_DEFINE_CLASS(AttributeMgr, NSObject)
KR_CODING_CLASS(AttributeMgr, 1)

namespace {
struct LockGuard {
    explicit LockGuard(NSRecursiveLock &l) : lock(l) { lock.lock(); }
    ~LockGuard() { lock.unlock(); }
    NSRecursiveLock &lock;
};
}  // namespace

AttributeMgr::AttributeMgr() : mAttrLock(makeRef<NSRecursiveLock>()) {}

id AttributeMgr::copyWithZone(void *) const {
    LockGuard g(*mAttrLock);
    auto copy = makeRef<AttributeMgr>();
    if (mAttributes) copy->mAttributes = mAttributes->mutableCopy();
    return copy;
}

void AttributeMgr::initWithDictionary(const Ref<NSDictionary> &dictionary) {
    if (!dictionary) return;
    setAttributes(kr_cast<NSDictionary>(dictionary->objectForKey("Attributes"_ns)));
    setModificationDate(kr_cast<NSDate>(dictionary->objectForKey("Modication_Date"_ns)));
}

void AttributeMgr::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const {
    LockGuard g(*mAttrLock);
    if (mAttributes) dictionary->setObject(mAttributes, "Attributes"_ns);
    if (mModificationDate) dictionary->setObject(mModificationDate, "Modication_Date"_ns);
}

void AttributeMgr::initWithCoder(NSCoder &coder) {
    if (coder.versionForClassName("AttributeMgr") >= 1) {
        initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject()));
    } else {
        setAttributes(kr_cast<NSDictionary>(coder.decodeObject()));
        setModificationDate(kr_cast<NSDate>(coder.decodeObject()));
    }
    mIsModified = false;
}

void AttributeMgr::encodeWithCoder(NSCoder &coder) const { encodeDictionaryForm(*this, coder); }

id AttributeMgr::attribute(const Ref<NSString> &key) const {
    LockGuard g(*mAttrLock);
    return mAttributes && key ? mAttributes->objectForKey(key) : nullptr;
}

bool AttributeMgr::hasAttribute(const Ref<NSString> &key) const { return attribute(key) != nullptr; }

Ref<NSDictionary> AttributeMgr::allAttributes() const {
    LockGuard g(*mAttrLock);
    return mAttributes ? mAttributes->copy() : nullptr;
}

NSUInteger AttributeMgr::count() const {
    LockGuard g(*mAttrLock);
    return mAttributes ? mAttributes->count() : 0;
}

void AttributeMgr::setAttribute(const Ref<NSString> &key, const id &object) {
    LockGuard g(*mAttrLock);
    if (!mAttributes) mAttributes = NSMutableDictionary::dictionaryWithCapacity(1);
    if (object && key) mAttributes->setObject(object, key);
    setIsModified(true);
}

void AttributeMgr::removeAttribute(const Ref<NSString> &key) {
    LockGuard g(*mAttrLock);
    if (mAttributes && key) mAttributes->removeObjectForKey(key);
    setIsModified(true);
}

void AttributeMgr::removeAllAttributes() {
    LockGuard g(*mAttrLock);
    if (mAttributes) mAttributes->removeAllObjects();
    setIsModified(true);
}

void AttributeMgr::setIsModified(bool modified) {
    LockGuard g(*mAttrLock);
    mIsModified = modified;
    if (modified) mModificationDate = NSDate::date();
}

bool AttributeMgr::isModified() const {
    LockGuard g(*mAttrLock);
    return mIsModified;
}

Ref<NSDate> AttributeMgr::modificationDate() const {
    LockGuard g(*mAttrLock);
    return mModificationDate;
}

void AttributeMgr::setAttributes(const Ref<NSDictionary> &attributes) {
    LockGuard g(*mAttrLock);
    mAttributes = attributes ? attributes->mutableCopy() : nullptr;
}

void AttributeMgr::setModificationDate(const Ref<NSDate> &date) {
    LockGuard g(*mAttrLock);
    mModificationDate = date;
}

Ref<NSString> AttributeMgr::description() const {
    LockGuard g(*mAttrLock);
    return NSString::stringWithFormat("Attrs: %@\nModified: %d\nMod Date: %@", mAttributes, int(mIsModified),
                                      mModificationDate);
}

// ---- DBKeyMgr ----------------------------------------------------------------

KR_DEFINE_CLASS(DBKeyMgr, KeyMgr)
KR_CODING_CLASS(DBKeyMgr, 0)

id DBKeyMgr::copyWithZone(void *) const {
    auto copy = makeRef<DBKeyMgr>();
    copy->initWithKeyMgr(Ref<KeyMgr>(const_cast<DBKeyMgr *>(this)));
    copy->mDB = mDB;
    return copy;
}

void DBKeyMgr::initWithDictionary(const Ref<NSDictionary> &dictionary) {
    if (!dictionary) return;
    if (Key key = KeyValueOfObject(dictionary->objectForKey("DBKey"_ns))) mDB = DBApplication::dbWithKey(key);
    KeyMgr::initWithDictionary(dictionary);
}

void DBKeyMgr::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const {
    if (mDB) dictionary->setObject(NSNumber::numberWithUnsignedLong(mDB->key()), "DBKey"_ns);
    KeyMgr::encodeWithDictionary(dictionary);
}

void DBKeyMgr::initWithCoder(NSCoder &coder) { initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject())); }

void DBKeyMgr::encodeWithCoder(NSCoder &coder) const { encodeDictionaryForm(*this, coder); }

// ---- DBArchivedKeyword ---------------------------------------------------------

KR_DEFINE_CLASS(DBArchivedKeyword, DictionaryCodedObject)
KR_CODING_CLASS(DBArchivedKeyword, 3)

void DBArchivedKeyword::initWithCoder(NSCoder &coder) {
    if (coder.versionForClassName("Keyword") >= 2) {
        DictionaryCodedObject::initWithCoder(coder);
        return;
    }
    auto d = NSMutableDictionary::dictionary();
    if (Key key = KeyValueOfObject(coder.decodeObject())) d->setObject(NSNumber::numberWithUnsignedLong(key), "Key"_ns);
    if (auto title = kr_cast<NSString>(coder.decodeObject())) d->setObject(title, "String"_ns);
    initWithDictionary(d);
}

void DBRegisterOldClassNames(NSUnarchiver &u) {
    NSUnarchiver::decodeClassName("ImageRefKey", "KeyClass");
    NSUnarchiver::decodeClassName("ImageRecRef", "DictionaryCodedObject");
    for (size_t i = 0; i < kDictionaryCodedClassNameCount; ++i)
        u.decodeClassNameAsClassName(kDictionaryCodedClassNames[i], "DictionaryCodedObject");
    u.decodeClassNameAsClassName("Key", "KeyClass");
    u.decodeClassNameAsClassName("KeywordMgr", "DictionaryCodedObject");
    u.decodeClassNameAsClassName("Keyword", "DBArchivedKeyword");
    u.decodeClassNameAsClassName("DirectoryRec", "DirectoryRec");
}

// ---- SQL functions of the library databases ----------------------------------------

namespace {

// A text argument looked up in the string table named by the function's user
// data; a missing or empty translation gives the argument back; anything
// else gives NULL.
void localizedName(sqlite3_context *context, int argc, sqlite3_value **argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const char *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    auto key = NSString::stringWithUTF8String(text ? text : "");
    auto table = NSString::stringWithUTF8String(static_cast<const char *>(sqlite3_user_data(context)));
    auto translated = key ? StringUtil::stringFromTable(table, key, ""_ns) : nullptr;
    std::string out = translated && translated->length() ? translated->UTF8String() : std::string(text ? text : "");
    sqlite3_result_text(context, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

int DBAddCustomSQLFunctions(sqlite3 *db) {
    if (!db) return -1;
    static const char kStates[] = "States", kCountries[] = "Countries";
    int rc = sqlite3_create_function(db, "localizedState", 1, SQLITE_UTF8, const_cast<char *>(kStates), localizedName,
                                     nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "localizedCountry", 1, SQLITE_UTF8, const_cast<char *>(kCountries),
                                     localizedName, nullptr, nullptr);
    return rc;
}
