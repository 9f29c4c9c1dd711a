#include "SqDB/SqRecordSupport.h"

#include "SqDB/SqDB.h"
#include "SqDB/SqStatement.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {
Ref<NSString> key(const char *k) { return NSString::stringWithUTF8String(std::string_view(k)); }

// The keys of a record's backup dictionary are its columns' names, a few
// dozen in all: each thread keeps the strings it made (backups build a
// dictionary a record on several threads), so that a record's dictionary
// does not convert its names again. Only for dictionaries written as
// property lists: an archive writes an object it meets again as a
// reference, so shared keys would change its bytes.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
constexpr size_t kKeptKeys = 1024;

Ref<NSString> columnKey(const char *k) {
    thread_local std::unordered_map<std::string, Ref<NSString>, KeyHash, std::equal_to<>> kept;
    const std::string_view name(k);
    if (auto found = kept.find(name); found != kept.end()) return found->second;
    Ref<NSString> made = NSString::stringWithUTF8String(name);
    if (made && kept.size() < kKeptKeys) kept.emplace(std::string(name), made);
    return made;
}

// Conversions of a dictionary value: numbers and strings answer the value
// conversions; anything else gives 0.
template <class T, class N, class S>
T convert(NSDictionary *d, const char *k, N fromNumber, S fromString) {
    if (!d) return T{};
    id v = d->objectForKey(key(k));
    if (auto *n = kr_cast<NSNumber>(v.get())) return (T)fromNumber(n);
    if (auto *s = kr_cast<NSString>(v.get())) return (T)fromString(s);
    return T{};
}
}  // namespace

NSString *SqValueString(const SqValue &v) { return kr_cast<NSString>(v.objectValue()); }
NSData *SqValueData(const SqValue &v) { return kr_cast<NSData>(v.objectValue()); }

Ref<NSDictionary> SqMakeTableDescription(const char *className, const char *offline, const SqColumnInfo *columns,
                                         size_t count) {
    Ref<NSMutableArray> members = NSMutableArray::arrayWithCapacity(count);
    for (size_t i = 0; i < count; ++i) {
        const SqColumnInfo &c = columns[i];
        Ref<NSMutableDictionary> m = NSMutableDictionary::dictionaryWithCapacity(7);
        m->setObject(key(c.name), key("name"));
        m->setObject(key(c.type), key("type"));
        m->setObject(key(c.sqlType), key("sql type"));
        m->setObject(key(c.subsection), key("subsection"));
        m->setObject(key(c.indexed ? "1" : "0"), key("indexed"));
        m->setObject(key(c.unique ? "1" : "0"), key("unique"));
        m->setObject(key(c.defaultValue), key("default value"));
        members->addObject(SqDeepCopyImmutable(m.get()));
    }
    Ref<NSMutableDictionary> d = NSMutableDictionary::dictionaryWithCapacity(3);
    d->setObject(key(className), key("class name"));
    d->setObject(key(offline), key("offline"));
    d->setObject(SqDeepCopyImmutable(members.get()), key("members"));
    return kr_cast<NSDictionary>(SqDeepCopyImmutable(d.get()));
}

Ref<NSString> SqConstantString(const char *utf8) { return NSString::stringWithUTF8String(std::string_view(utf8)); }

bool SqStringsEqual(NSString *a, NSString *b) {
    if (!a || !b) return a == b;
    return a == b || a->isEqualToString(Ref<NSString>(b));
}

bool SqObjectsEqual(NSObject *a, NSObject *b) {
    if (!a || !b) return a == b;
    return a == b || a->isEqual(id(b));
}

Ref<NSString> SqCopyString(NSString *s) { return s ? kr_cast<NSString>(s->copy()) : nullptr; }
Ref<NSData> SqCopyData(NSData *d) { return d ? kr_cast<NSData>(d->copy()) : nullptr; }
id SqDeepCopyImmutable(NSObject *value) { return value ? kr_deepCopy(id(value), false, false) : nullptr; }
id SqDeepCopyMutable(NSObject *value) { return value ? kr_deepCopy(id(value), true, true) : nullptr; }
id SqDeepCopy(NSObject *value, bool mutableContainers) {
    return value ? kr_deepCopy(id(value), mutableContainers, false) : nullptr;
}

Ref<NSArray> SqDeepCopyArrayContents(NSObject *collection, bool mutableContainers) {
    std::vector<id> copies;
    if (auto *array = kr_cast<NSArray>(collection)) {
        for (NSUInteger i = 0; i < array->count(); ++i)
            copies.push_back(SqDeepCopy(array->objectAtIndex(i).get(), mutableContainers));
    } else if (auto *set = kr_cast<NSSet>(collection)) {
        Ref<NSArray> members = set->allObjects();
        for (NSUInteger i = 0; i < members->count(); ++i)
            copies.push_back(SqDeepCopy(members->objectAtIndex(i).get(), mutableContainers));
    } else {
        return nullptr;
    }
    return NSArray::arrayWithVector(std::move(copies));
}

int SqBindString(sqlite3_stmt *stmt, int index, NSString *value) {
    if (!value) return sqlite3_bind_null(stmt, index);
    // Most texts (paths, captions, identifiers) are short ASCII: their bytes
    // are the characters, copied without a conversion.
    const std::u16string &chars = value->utf16();
    char ascii[256];
    if (chars.size() <= sizeof ascii && std::all_of(chars.begin(), chars.end(), [](char16_t c) { return c < 0x80; })) {
        std::transform(chars.begin(), chars.end(), ascii, [](char16_t c) { return char(c); });
        return sqlite3_bind_text(stmt, index, ascii, (int)chars.size(), SQLITE_TRANSIENT);
    }
    std::string text = value->UTF8String();
    return sqlite3_bind_text(stmt, index, text.data(), (int)text.size(), SQLITE_TRANSIENT);
}

int SqBindData(sqlite3_stmt *stmt, int index, NSData *value) {
    if (!value) return sqlite3_bind_null(stmt, index);
    return sqlite3_bind_blob(stmt, index, value->bytes(), (int)value->length(), SQLITE_TRANSIENT);
}

int SqBindDescriptionText(sqlite3_stmt *stmt, int index, NSObject *value) {
    if (!value) return sqlite3_bind_null(stmt, index);
    if (auto *s = kr_cast<NSString>(value)) return SqBindString(stmt, index, s);
    Ref<NSString> d = value->description();
    return SqBindString(stmt, index, d.get());
}

namespace {
// Most photos carry no edits: the archive of their empty edit dictionary is
// made once. Only an immutable empty dictionary qualifies (a mutable one
// archives under its own class name).
bool isEmptyDictionary(NSObject *value) {
    return value->getClass() == NSDictionary::classObject() && static_cast<NSDictionary *>(value)->count() == 0;
}
}  // namespace

int SqBindArchivedObject(sqlite3_stmt *stmt, int index, NSObject *value) {
    if (!value) return sqlite3_bind_null(stmt, index);
    static const Ref<NSData> emptyDictionary = SqArchiveObject(NSDictionary::dictionary().get());
    Ref<NSData> archive = isEmptyDictionary(value) ? emptyDictionary : SqArchiveObject(value);
    if (!archive) return SQLITE_MISMATCH;
    return sqlite3_bind_blob(stmt, index, archive->bytes(), (int)archive->length(), SQLITE_TRANSIENT);
}

Ref<NSString> SqColumnString(sqlite3_stmt *stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return nullptr;
    const unsigned char *text = sqlite3_column_text(stmt, column);
    int bytes = sqlite3_column_bytes(stmt, column);
    return NSString::stringWithUTF8String(std::string_view(reinterpret_cast<const char *>(text), (size_t)bytes));
}

Ref<NSData> SqColumnData(sqlite3_stmt *stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return nullptr;
    const void *blob = sqlite3_column_blob(stmt, column);
    int bytes = sqlite3_column_bytes(stmt, column);
    return NSData::dataWithBytes(blob, (NSUInteger)bytes);
}

id SqColumnUnarchivedObject(sqlite3_stmt *stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return nullptr;
    const void *blob = sqlite3_column_blob(stmt, column);
    int bytes = sqlite3_column_bytes(stmt, column);
    return SqUnarchiveObject(blob, (size_t)bytes);
}

Ref<NSMutableDictionary> SqNewMutableDictionary() { return NSMutableDictionary::dictionary(); }

void SqDictSetUInt32(NSMutableDictionary *d, const char *k, uint32_t v) { d->setObject(NSNumber::numberWithUnsignedInt(v), columnKey(k)); }
void SqDictSetUInt64(NSMutableDictionary *d, const char *k, uint64_t v) { d->setObject(NSNumber::numberWithUnsignedLongLong(v), columnKey(k)); }
void SqDictSetInt32(NSMutableDictionary *d, const char *k, int32_t v) { d->setObject(NSNumber::numberWithInt(v), columnKey(k)); }
void SqDictSetInt16(NSMutableDictionary *d, const char *k, int16_t v) { d->setObject(NSNumber::numberWithShort(v), columnKey(k)); }
void SqDictSetInt8(NSMutableDictionary *d, const char *k, int8_t v) { d->setObject(NSNumber::numberWithChar((char)v), columnKey(k)); }
void SqDictSetUInt16(NSMutableDictionary *d, const char *k, uint16_t v) { d->setObject(NSNumber::numberWithUnsignedShort(v), columnKey(k)); }
void SqDictSetUInt8(NSMutableDictionary *d, const char *k, uint8_t v) { d->setObject(NSNumber::numberWithUnsignedChar(v), columnKey(k)); }
void SqDictSetBool(NSMutableDictionary *d, const char *k, bool v) { d->setObject(NSNumber::numberWithBool(v), columnKey(k)); }
void SqDictSetFloat(NSMutableDictionary *d, const char *k, float v) { d->setObject(NSNumber::numberWithFloat(v), columnKey(k)); }
void SqDictSetDouble(NSMutableDictionary *d, const char *k, double v) { d->setObject(NSNumber::numberWithDouble(v), columnKey(k)); }

void SqBackupDictionarySetValue(NSMutableDictionary *d, const char *k, NSObject *value, bool keepNull, bool archive) {
    if (!value) {
        if (keepNull) d->setObject(NSNull::null(), columnKey(k));
        return;
    }
    if (archive) {
        Ref<NSData> data = SqArchiveObject(value);
        if (data) d->setObject(data, columnKey(k));
        else if (keepNull) d->setObject(NSNull::null(), columnKey(k));
        return;
    }
    d->setObject(id(value), columnKey(k));
}

uint32_t SqDictUInt32(NSDictionary *d, const char *k) {
    return convert<uint32_t>(d, k, [](NSNumber *n) { return n->unsignedIntValue(); },
                             [](NSString *s) { return (unsigned)s->longLongValue(); });
}
uint64_t SqDictUInt64(NSDictionary *d, const char *k) {
    return convert<uint64_t>(d, k, [](NSNumber *n) { return n->unsignedLongLongValue(); },
                             [](NSString *s) { return (unsigned long long)s->longLongValue(); });
}
int32_t SqDictInt32(NSDictionary *d, const char *k) {
    return convert<int32_t>(d, k, [](NSNumber *n) { return n->intValue(); }, [](NSString *s) { return s->intValue(); });
}
int16_t SqDictInt16(NSDictionary *d, const char *k) {
    return convert<int16_t>(d, k, [](NSNumber *n) { return n->shortValue(); }, [](NSString *s) { return s->intValue(); });
}
int8_t SqDictInt8(NSDictionary *d, const char *k) {
    return convert<int8_t>(d, k, [](NSNumber *n) { return n->charValue(); }, [](NSString *s) { return s->intValue(); });
}
uint16_t SqDictUInt16(NSDictionary *d, const char *k) {
    return convert<uint16_t>(d, k, [](NSNumber *n) { return n->unsignedShortValue(); },
                             [](NSString *s) { return s->intValue(); });
}
uint8_t SqDictUInt8(NSDictionary *d, const char *k) {
    return convert<uint8_t>(d, k, [](NSNumber *n) { return n->unsignedCharValue(); },
                            [](NSString *s) { return s->intValue(); });
}
bool SqDictBool(NSDictionary *d, const char *k) {
    return convert<bool>(d, k, [](NSNumber *n) { return n->boolValue(); }, [](NSString *s) { return s->boolValue(); });
}
float SqDictFloat(NSDictionary *d, const char *k) {
    return convert<float>(d, k, [](NSNumber *n) { return n->floatValue(); }, [](NSString *s) { return s->floatValue(); });
}
double SqDictDouble(NSDictionary *d, const char *k) {
    return convert<double>(d, k, [](NSNumber *n) { return n->doubleValue(); },
                           [](NSString *s) { return s->doubleValue(); });
}

Ref<NSString> SqDictCopyString(NSDictionary *d, const char *k) {
    if (!d) return nullptr;
    return kr_cast<NSString>(SqDeepCopyMutable(kr_cast<NSString>(d->objectForKey(key(k)).get())));
}

Ref<NSData> SqDictCopyData(NSDictionary *d, const char *k) {
    if (!d) return nullptr;
    return kr_cast<NSData>(SqDeepCopyMutable(kr_cast<NSData>(d->objectForKey(key(k)).get())));
}

id SqDictCopyObject(NSDictionary *d, const char *k, bool unarchive) {
    if (!d) return nullptr;
    id v = d->objectForKey(key(k));
    if (!v || kr_cast<NSNull>(v.get())) return nullptr;
    if (unarchive) {
        auto *data = kr_cast<NSData>(v.get());
        if (!data) return nullptr;
        v = SqUnarchiveObject(data->bytes(), data->length());
    }
    return SqDeepCopyMutable(v.get());
}

void SqLogDemandLoad(const char *format, DatabaseKey k, const char *file, int line) {
    char message[160];
    std::snprintf(message, sizeof message, format, (unsigned)k);
    std::fprintf(stderr, "Database\tdemand loading\t%s:%d\t%s\n", file, line, message);
}

// ---- many rows a statement -------------------------------------------------

std::string SqBatchInsertText(const char *head, int columns, size_t rows) {
    std::string row = "(";
    for (int i = 0; i < columns; ++i) row += i ? ",?" : "?";
    row += ")";
    std::string text = head;
    for (size_t i = 0; i < rows; ++i) {
        if (i) text += ',';
        text += row;
    }
    return text;
}

int SqInsertBatch(SqDB *owner, const std::string &text, void *const *records, int columns, SqRowBinder bind) {
    sqlite3 *db = owner ? owner->connectionForCurrentThread() : nullptr;
    if (!db) return -1;
    sqlite3_stmt *stmt = nullptr;
    int rc = owner->prepare(db, text.c_str(), &stmt);
    for (size_t i = 0; rc == 0 && i < kSqDeferredBatch; ++i) rc = bind(stmt, 1 + int(i) * columns, records[i]);
    if (rc == 0) rc = SqStepToDone(stmt);
    owner->releaseRebound(db, stmt);
    return rc;
}
