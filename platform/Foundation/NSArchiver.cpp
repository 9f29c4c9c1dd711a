// Sequential archives: objects over the typed-stream byte layer.
#include "platform/Foundation/NSArchiver.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/TypedStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

KR_DEFINE_CLASS(NSArchiver, NSCoder)
KR_DEFINE_CLASS(NSUnarchiver, NSCoder)

using kr::ts::FormatError;
using kr::ts::Type;

namespace {

// The foundation value classes the codec writes and reads itself.
enum ValueKind {
    kNotValue = 0,
    kString,
    kMutableString,
    kNumber,
    kValue,
    kData,
    kMutableData,
    kDate,
    kArray,
    kMutableArray,
    kDictionary,
    kMutableDictionary,
    kSet,
    kMutableSet,
    kNull,
    kCalendarDate,  // read only: written as an NSDate
    kIndexSet,
    kMutableIndexSet,
};

struct ValueClass {
    ValueKind kind;
    const char *name;
    int version;
    ValueKind superKind;  // kNotValue: the superclass is NSObject
};

// Names and class versions as the old platform archived them.
constexpr ValueClass kValueClasses[] = {
    {kString, "NSString", 1, kNotValue},
    {kMutableString, "NSMutableString", 1, kString},
    {kNumber, "NSNumber", 0, kValue},
    {kValue, "NSValue", 0, kNotValue},
    {kData, "NSData", 0, kNotValue},
    {kMutableData, "NSMutableData", 0, kData},
    {kDate, "NSDate", 0, kNotValue},
    {kArray, "NSArray", 0, kNotValue},
    {kMutableArray, "NSMutableArray", 0, kArray},
    {kDictionary, "NSDictionary", 0, kNotValue},
    {kMutableDictionary, "NSMutableDictionary", 0, kDictionary},
    {kSet, "NSSet", 0, kNotValue},
    {kMutableSet, "NSMutableSet", 0, kSet},
    {kNull, "NSNull", 0, kNotValue},
    {kCalendarDate, "NSCalendarDate", 1, kDate},
    {kIndexSet, "NSIndexSet", 0, kNotValue},
    {kMutableIndexSet, "NSMutableIndexSet", 0, kIndexSet},
};

const ValueClass &valueClass(int kind) {
    for (const ValueClass &v : kValueClasses)
        if (v.kind == kind)
            return v;
    return kValueClasses[0];
}

int valueKindForName(std::string_view name) {
    for (const ValueClass &v : kValueClasses)
        if (name == v.name)
            return v.kind;
    return kNotValue;
}

int valueKindOf(const NSObject *o) {
    if (o->isKindOfClass(NSMutableString::classObject())) return kMutableString;
    if (o->isKindOfClass(NSString::classObject())) return kString;
    if (o->isKindOfClass(NSNumber::classObject())) return kNumber;
    if (o->isKindOfClass(NSValue::classObject())) return kValue;
    if (o->isKindOfClass(NSMutableData::classObject())) return kMutableData;
    if (o->isKindOfClass(NSData::classObject())) return kData;
    if (o->isKindOfClass(NSDate::classObject())) return kDate;
    if (o->isKindOfClass(NSMutableArray::classObject())) return kMutableArray;
    if (o->isKindOfClass(NSArray::classObject())) return kArray;
    if (o->isKindOfClass(NSMutableDictionary::classObject())) return kMutableDictionary;
    if (o->isKindOfClass(NSDictionary::classObject())) return kDictionary;
    if (o->isKindOfClass(NSMutableSet::classObject())) return kMutableSet;
    if (o->isKindOfClass(NSSet::classObject())) return kSet;
    if (o->isKindOfClass(NSNull::classObject())) return kNull;
    if (o->isKindOfClass(NSMutableIndexSet::classObject())) return kMutableIndexSet;
    if (o->isKindOfClass(NSIndexSet::classObject())) return kIndexSet;
    return kNotValue;
}

// NSValue contents the codec carries: geometry of floats, and ranges (which
// the archive holds as two 32-bit unsigned numbers).
constexpr const char *kRangeType = "{_NSRange=II}";
constexpr const char *kGeometryTypes[] = {
    "{_NSPoint=ff}",
    "{_NSSize=ff}",
    "{_NSRect={_NSPoint=ff}{_NSSize=ff}}",
    "{CGPoint=ff}",
    "{CGSize=ff}",
    "{CGRect={CGPoint=ff}{CGSize=ff}}",
};

// Index sets are archived as their ranges in the old platform's 32-bit
// form: every index lies below this bound.
constexpr uint64_t kIndexSetEnd = uint64_t(1) << 32;

bool isGeometryType(std::string_view t) {
    for (const char *g : kGeometryTypes)
        if (t == g)
            return true;
    return false;
}

// Number kinds and their archive type codes.
bool isNumberCode(std::string_view t) {
    return t.size() == 1 && std::string_view("cCsSiIlLqQfdB").find(t[0]) != std::string_view::npos;
}

size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

[[noreturn]] void raiseInconsistent(const std::string &reason) {
    NSException::raiseWithReason(NSInconsistentArchiveException,
                                 NSString::stringWithUTF8String("NSUnarchiver: " + reason));
}

[[noreturn]] void raiseInvalid(const std::string &reason) {
    NSException::raiseWithReason(NSInvalidArgumentException, NSString::stringWithUTF8String(reason));
}

// Parses a type string that a caller (not the archive) supplies.
std::vector<Type> callerTypes(const char *types) {
    if (!types)
        raiseInvalid("nil type string");
    try {
        return kr::ts::parseTypes(types);
    } catch (const FormatError &e) {
        raiseInvalid(std::string("bad type string \"") + types + "\": " + e.what());
    }
}

struct DepthGuard {
    DepthGuard(int &depth, int limit, bool reading) : mDepth(depth) {
        if (++mDepth > limit) {
            --mDepth;
            if (reading)
                throw FormatError("objects nested more than " + std::to_string(limit) + " deep");
            raiseInvalid("object graph nested more than " + std::to_string(limit) +
                         " deep cannot be archived");
        }
    }
    ~DepthGuard() { --mDepth; }
    int &mDepth;
};

struct ClassNameTable {
    std::mutex lock;
    std::unordered_map<std::string, std::string> map;
};

ClassNameTable &globalDecodeNames() {
    static ClassNameTable *table = new ClassNameTable;  // lives for the process
    return *table;
}

}  // namespace

// ============================================================== NSArchiver

NSArchiver::NSArchiver() : NSArchiver(NSMutableData::data()) {}

NSArchiver::NSArchiver(const Ref<NSMutableData> &data) : mData(data ? data : NSMutableData::data()) {
    mWriter = std::make_unique<kr::ts::Writer>(mData->mutableVector());
}

NSArchiver::~NSArchiver() = default;

Ref<NSArchiver> NSArchiver::initForWritingWithMutableData(const Ref<NSMutableData> &data) {
    return Ref<NSArchiver>(new NSArchiver(data));
}

Ref<NSData> NSArchiver::archivedDataWithRootObject(const id &root) {
    Ref<NSArchiver> archiver(new NSArchiver());
    archiver->encodeRootObject(root);
    return NSData::dataWithVector(archiver->mData->vector());
}

bool NSArchiver::archiveRootObject(const id &root, const Ref<NSString> &path) {
    return archivedDataWithRootObject(root)->writeToFile(path, true);
}

void NSArchiver::encodeClassName(std::string_view trueName, std::string_view inArchiveName) {
    mClassNameMap[std::string(trueName)] = std::string(inArchiveName);
    mModelChains.clear();
    mValueChains.clear();
}

std::string NSArchiver::classNameEncodedForTrueClassName(std::string_view trueName) const {
    auto it = mClassNameMap.find(std::string(trueName));
    return it == mClassNameMap.end() ? std::string(trueName) : it->second;
}

void NSArchiver::writeGroupType(const Type &type) { mWriter->writeSharedString(type.text); }

// Runs one public encoding step; when it raises (an object whose
// encodeWithCoder fails half-way), everything it wrote is taken back so that
// a caller that catches the exception and goes on still gets a readable
// archive.
template <class F>
void NSArchiver::atomically(F &&write) {
    const kr::ts::Writer::Mark mark = mWriter->mark();
    const std::size_t kept = mKeptAlive.size();
    try {
        write();
    } catch (...) {
        mWriter->rewind(mark);
        for (auto it = mObjectNumbers.begin(); it != mObjectNumbers.end();)
            it = it->second >= mark.nextObject ? mObjectNumbers.erase(it) : std::next(it);
        for (auto it = mClassNumbers.begin(); it != mClassNumbers.end();)
            it = it->second >= mark.nextObject ? mClassNumbers.erase(it) : std::next(it);
        mKeptAlive.resize(kept);
        throw;
    }
}

void NSArchiver::encodeValueOfObjCType(const char *type, const void *address) {
    std::vector<Type> t = callerTypes(type);
    if (t.size() != 1)
        raiseInvalid(std::string("encodeValueOfObjCType: \"") + type + "\" holds more than one type");
    encodeValuesOfObjCTypesList(type, &address, 1);
}

void NSArchiver::encodeValuesOfObjCTypesList(const char *types, const void *const *addresses, std::size_t count) {
    std::vector<Type> t = callerTypes(types);
    if (t.size() != count)
        raiseInvalid(std::string("encodeValuesOfObjCTypes: \"") + types + "\" does not match the values given");
    std::string text;
    for (const Type &one : t) {
        if (one.code == '+')
            raiseInvalid("encodeValueOfObjCType: use encodeBytes for byte blocks");
        text += one.text;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (!addresses[i] && t[i].code != '!')
            raiseInvalid("encodeValueOfObjCType: null address");
    atomically([&] {
        mWriter->writeSharedString(text);
        for (std::size_t i = 0; i < count; ++i)
            writeValue(t[i], static_cast<const unsigned char *>(addresses[i]));
    });
}

void NSArchiver::encodeArrayOfObjCType(const char *itemType, std::size_t count, const void *array) {
    if (!itemType)
        raiseInvalid("nil type string");
    if (count > 0xffffffffu)
        raiseInvalid("encodeArrayOfObjCType: count too large");
    std::string t = "[" + std::to_string(count) + itemType + "]";
    if (count > 0 && !array)
        raiseInvalid("encodeArrayOfObjCType: null address");
    static const unsigned char empty = 0;
    encodeValueOfObjCType(t.c_str(), array ? array : &empty);
}

void NSArchiver::encodeBytes(const void *bytes, std::size_t length) {
    mWriter->writeSharedString("+");
    if (!bytes && length == 0)
        mWriter->writeNilString();
    else if (!bytes)
        raiseInvalid("encodeBytes: null bytes");
    else
        mWriter->writeUnsharedString(bytes, length);
}

void NSArchiver::encodeObject(const id &object) {
    atomically([&] {
        mWriter->writeSharedString("@");
        writeObject(object);
    });
}

void NSArchiver::encodeRootObject(const id &object) {
    NSArchiver survey;
    survey.mClassNameMap = mClassNameMap;
    survey.encodeObject(object);
    mUnconditional.clear();
    for (const id &o : survey.mKeptAlive) mUnconditional.emplace(o.get(), o);
    try {
        encodeObject(object);
    } catch (...) {
        mUnconditional.clear();
        throw;
    }
    mUnconditional.clear();
}

void NSArchiver::encodeConditionalObject(const id &object) {
    bool held = object && (mObjectNumbers.count(object.get()) || mUnconditional.count(object.get()));
    encodeObject(held ? object : id());
}

void NSArchiver::encodeDataObject(const Ref<NSData> &data) {
    if (!data)
        raiseInvalid("encodeDataObject: nil data");
    if (data->length() > 0x7fffffffu)
        raiseInvalid("encodeDataObject: data too large for an archive");
    int32_t n = static_cast<int32_t>(data->length());
    mWriter->writeSharedString("i");
    mWriter->writeSigned(n);
    mWriter->writeSharedString("[" + std::to_string(n) + "c]");
    mWriter->writeRaw(data->bytes(), data->length());
}

NSInteger NSArchiver::versionForClassName(std::string_view className) const {
    NSClass *cls = NSClassFromString(className);
    if (cls)
        return cls->version();
    int kind = valueKindForName(className);
    if (kind != kNotValue)
        return valueClass(kind).version;
    return static_cast<NSInteger>(NSNotFound);
}

unsigned NSArchiver::systemVersion() const { return kr::ts::kSystemVersion; }

void NSArchiver::writeValue(const Type &type, const unsigned char *a) {
    kr::ts::Writer &w = *mWriter;
    switch (type.code) {
    case 'c': case 'C': w.writeByte(*a); break;
    case 'B': w.writeByte(*reinterpret_cast<const bool *>(a) ? 1 : 0); break;
    case 's': { int16_t v; std::memcpy(&v, a, 2); w.writeSigned(v); break; }
    case 'S': { uint16_t v; std::memcpy(&v, a, 2); w.writeUnsigned(v); break; }
    case 'i': case 'l': { int32_t v; std::memcpy(&v, a, 4); w.writeSigned(v); break; }
    case 'I': case 'L': { uint32_t v; std::memcpy(&v, a, 4); w.writeUnsigned(v); break; }
    case 'q': { int64_t v; std::memcpy(&v, a, 8); w.writeSigned(v); break; }
    case 'Q': { uint64_t v; std::memcpy(&v, a, 8); w.writeUnsigned(v); break; }
    case 'f': { float v; std::memcpy(&v, a, 4); w.writeFloat(v); break; }
    case 'd': { double v; std::memcpy(&v, a, 8); w.writeDouble(v); break; }
    case '*': w.writeCString(*reinterpret_cast<const char *const *>(a)); break;
    case '%': {
        const char *s = *reinterpret_cast<const char *const *>(a);
        if (s) w.writeSharedString(s); else w.writeNilString();
        break;
    }
    case ':': {
        const SEL &sel = *reinterpret_cast<const SEL *>(a);
        if (sel.isNull()) w.writeNilString(); else w.writeSharedString(sel.name());
        break;
    }
    case '#': {
        const NSClass *cls = *reinterpret_cast<NSClass *const *>(a);
        if (!cls) w.writeTag(kr::ts::kTagNil);
        else writeClassChain(chainForClass(cls), 0);
        break;
    }
    case '@': writeObject(*reinterpret_cast<const id *>(a)); break;
    case '!': break;
    case '[': {
        const Type &elem = type.members.front();
        if (elem.code == 'c' || elem.code == 'C') {
            w.writeRaw(a, type.count);
        } else {
            for (uint32_t i = 0; i < type.count; ++i)
                writeValue(elem, a + static_cast<size_t>(i) * elem.size);
        }
        break;
    }
    case '{': {
        size_t off = 0;
        for (const Type &m : type.members) {
            off = alignUp(off, m.align);
            writeValue(m, a + off);
            off += m.size;
        }
        break;
    }
    default:
        raiseInvalid(std::string("cannot encode type ") + type.text);
    }
}

std::vector<NSArchiver::ClassLink> NSArchiver::chainForClass(const NSClass *cls) const {
    std::vector<ClassLink> chain;
    for (const NSClass *c = cls; c; c = c->superclass())
        chain.push_back({classNameEncodedForTrueClassName(c->name()), c->version()});
    return chain;
}

const std::vector<NSArchiver::ClassLink> &NSArchiver::chainForObject(const NSObject *object, int *valueKind) {
    int kind = valueKindOf(object);
    *valueKind = kind;
    if (kind == kNotValue) {
        const NSClass *cls = object->getClass();
        auto it = mModelChains.find(cls);
        if (it == mModelChains.end())
            it = mModelChains.emplace(cls, chainForClass(cls)).first;
        return it->second;
    }
    auto it = mValueChains.find(kind);
    if (it != mValueChains.end())
        return it->second;
    std::vector<ClassLink> chain;
    for (int k = kind; k != kNotValue; k = valueClass(k).superKind)
        chain.push_back({classNameEncodedForTrueClassName(valueClass(k).name), valueClass(k).version});
    chain.push_back({classNameEncodedForTrueClassName("NSObject"), 0});
    return mValueChains.emplace(kind, std::move(chain)).first->second;
}

void NSArchiver::writeClassChain(const std::vector<ClassLink> &chain, std::size_t from) {
    kr::ts::Writer &w = *mWriter;
    for (std::size_t i = from; i < chain.size(); ++i) {
        auto it = mClassNumbers.find(chain[i].name);
        if (it != mClassNumbers.end()) {
            w.writeReference(it->second);
            return;
        }
        uint32_t number = w.takeObjectNumber();
        mClassNumbers.emplace(chain[i].name, number);
        w.writeTag(kr::ts::kTagNew);
        w.writeSharedString(chain[i].name);
        w.writeSigned(chain[i].version);
    }
    w.writeTag(kr::ts::kTagNil);
}

void NSArchiver::writeObject(const id &object) {
    kr::ts::Writer &w = *mWriter;
    if (!object) {
        w.writeTag(kr::ts::kTagNil);
        return;
    }
    auto it = mObjectNumbers.find(object.get());
    if (it != mObjectNumbers.end()) {
        w.writeReference(it->second);
        return;
    }
    DepthGuard guard(mDepth, NSUnarchiver::kMaxObjectDepth, false);
    uint32_t number = w.takeObjectNumber();
    mObjectNumbers.emplace(object.get(), number);
    mKeptAlive.push_back(object);
    w.writeTag(kr::ts::kTagNew);
    int kind = kNotValue;
    const std::vector<ClassLink> &chain = chainForObject(object.get(), &kind);
    writeClassChain(chain, 0);
    if (kind != kNotValue)
        writeValueObjectContents(kind, object.get());
    else
        object->encodeWithCoder(*this);
    w.writeTag(kr::ts::kTagEndOfObject);
}

namespace {

// An index set: its range count, then each range as a location and a length.
void writeIndexSetContents(kr::ts::Writer &w, const std::vector<NSRange> &ranges) {
    for (const NSRange &r : ranges)
        if (NSMaxRange(r) > kIndexSetEnd)
            raiseInvalid("cannot archive an index set holding indexes of 2^32 and above");
    w.writeSharedString("I");
    w.writeUnsigned(ranges.size());
    for (const NSRange &r : ranges) {
        w.writeSharedString(kRangeType);
        w.writeUnsigned(r.location);
        w.writeUnsigned(r.length);
    }
}

}  // namespace

void NSArchiver::writeValueObjectContents(int kind, const NSObject *object) {
    kr::ts::Writer &w = *mWriter;
    auto writeCount = [&](const char *type, NSUInteger n) {
        if (n > 0x7fffffffu)
            raiseInvalid("collection too large for an archive");
        w.writeSharedString(type);
        w.writeSigned(static_cast<int64_t>(n));
    };
    switch (kind) {
    case kString:
    case kMutableString: {
        std::string utf8 = static_cast<const NSString *>(object)->UTF8String();
        w.writeSharedString("+");
        w.writeUnsharedString(utf8.data(), utf8.size());
        break;
    }
    case kNumber: {
        const auto *n = static_cast<const NSNumber *>(object);
        const char *code = "i";
        switch (n->kind()) {
        case NSNumber::Kind::Bool:
        case NSNumber::Kind::Char: code = "c"; break;
        case NSNumber::Kind::UChar: code = "C"; break;
        case NSNumber::Kind::Short: code = "s"; break;
        case NSNumber::Kind::UShort: code = "S"; break;
        case NSNumber::Kind::Int: code = "i"; break;
        case NSNumber::Kind::UInt: code = "I"; break;
        case NSNumber::Kind::Long: {
            long long v = n->longLongValue();
            code = (v >= INT32_MIN && v <= INT32_MAX) ? "l" : "q";
            break;
        }
        case NSNumber::Kind::ULong: code = n->unsignedLongLongValue() <= 0xffffffffu ? "L" : "Q"; break;
        case NSNumber::Kind::LongLong: code = "q"; break;
        case NSNumber::Kind::ULongLong: code = "Q"; break;
        case NSNumber::Kind::Float: code = "f"; break;
        case NSNumber::Kind::Double: code = "d"; break;
        }
        w.writeSharedString("*");
        w.writeCString(code);
        w.writeSharedString(code);
        switch (code[0]) {
        case 'c': w.writeByte(static_cast<uint8_t>(n->charValue())); break;
        case 'C': w.writeByte(n->unsignedCharValue()); break;
        case 's': case 'i': case 'l': case 'q': w.writeSigned(n->longLongValue()); break;
        case 'S': case 'I': case 'L': case 'Q': w.writeUnsigned(n->unsignedLongLongValue()); break;
        case 'f': w.writeFloat(n->floatValue()); break;
        default: w.writeDouble(n->doubleValue()); break;
        }
        break;
    }
    case kValue: {
        const auto *v = static_cast<const NSValue *>(object);
        std::string type = v->objCType() ? v->objCType() : "";
        // The archive holds ranges in the old platform's 32-bit form,
        // whatever width this program's NSRange has.
        if (type == kRangeType || type == "{_NSRange=QQ}" || type == "{_NSRange=LL}") {
            NSRange r = v->rangeValue();
            uint32_t loc = r.location >= 0x7fffffffu ? 0x7fffffffu : static_cast<uint32_t>(r.location);
            uint32_t len = r.length >= 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(r.length);
            w.writeSharedString("*");
            w.writeCString(kRangeType);
            w.writeSharedString(kRangeType);
            w.writeUnsigned(loc);
            w.writeUnsigned(len);
        } else if (isGeometryType(type)) {
            alignas(16) unsigned char buffer[64] = {};
            v->getValue(buffer);
            Type t = kr::ts::parseType(type);
            w.writeSharedString("*");
            w.writeCString(type.c_str());
            w.writeSharedString(t.text);
            writeValue(t, buffer);
        } else {
            raiseInvalid("cannot archive an NSValue of type " + type);
        }
        break;
    }
    case kData:
    case kMutableData: {
        const auto *d = static_cast<const NSData *>(object);
        Ref<NSData> data(const_cast<NSData *>(d));
        encodeDataObject(data);
        break;
    }
    case kDate:
        w.writeSharedString("d");
        w.writeDouble(static_cast<const NSDate *>(object)->timeIntervalSinceReferenceDate());
        break;
    case kArray:
    case kMutableArray: {
        const auto *a = static_cast<const NSArray *>(object);
        writeCount("i", a->count());
        for (const id &o : a->objects())
            encodeObject(o);
        break;
    }
    case kDictionary:
    case kMutableDictionary: {
        const auto *d = static_cast<const NSDictionary *>(object);
        writeCount("i", d->count());
        for (const auto &entry : d->entries()) {
            encodeObject(entry.first);
            encodeObject(entry.second);
        }
        break;
    }
    case kSet:
    case kMutableSet: {
        const auto *s = static_cast<const NSSet *>(object);
        if (s->count() > 0x7fffffffu)
            raiseInvalid("collection too large for an archive");
        w.writeSharedString("I");
        w.writeUnsigned(s->count());
        for (const id &o : s->objects())
            encodeObject(o);
        break;
    }
    case kIndexSet:
    case kMutableIndexSet:
        writeIndexSetContents(w, static_cast<const NSIndexSet *>(object)->ranges());
        break;
    case kNull:
    default:
        break;
    }
}

// ============================================================ NSUnarchiver

NSUnarchiver::NSUnarchiver(const Ref<NSData> &data) : mData(data) {
    if (!mData)
        raiseInvalid("NSUnarchiver: nil data");
    try {
        mReader = std::make_unique<kr::ts::Reader>(mData->bytes(), mData->length());
    } catch (const FormatError &e) {
        raiseInconsistent(e.what());
    }
}

NSUnarchiver::NSUnarchiver(const void *bytes, std::size_t length) {
    try {
        mReader = std::make_unique<kr::ts::Reader>(static_cast<const uint8_t *>(bytes), bytes ? length : 0);
    } catch (const FormatError &e) {
        raiseInconsistent(e.what());
    }
}

NSUnarchiver::~NSUnarchiver() = default;

Ref<NSUnarchiver> NSUnarchiver::initForReadingWithData(const Ref<NSData> &data) {
    if (!data)
        return nullptr;
    return Ref<NSUnarchiver>(new NSUnarchiver(data));
}

id NSUnarchiver::unarchiveObjectWithData(const Ref<NSData> &data) {
    if (!data || data->length() == 0)
        return nullptr;
    Ref<NSUnarchiver> u(new NSUnarchiver(data));
    return u->decodeObject();
}

id NSUnarchiver::unarchiveObjectWithBytes(const void *bytes, std::size_t length) {
    if (!bytes || length == 0)
        return nullptr;
    Ref<NSUnarchiver> u(new NSUnarchiver(bytes, length));
    return u->decodeObject();
}

id NSUnarchiver::unarchiveObjectWithFile(const Ref<NSString> &path) {
    Ref<NSData> data = NSData::dataWithContentsOfFile(path);
    if (!data)
        return nullptr;
    return unarchiveObjectWithData(data);
}

bool NSUnarchiver::isAtEnd() const { return mReader->atEnd(); }

bool NSUnarchiver::isBigEndianArchive() const { return mReader->bigEndian(); }

void NSUnarchiver::decodeClassName(std::string_view inArchiveName, std::string_view trueName) {
    ClassNameTable &t = globalDecodeNames();
    std::lock_guard<std::mutex> guard(t.lock);
    if (trueName.empty())
        t.map.erase(std::string(inArchiveName));
    else
        t.map[std::string(inArchiveName)] = std::string(trueName);
}

std::string NSUnarchiver::classNameDecodedForArchiveClassName(std::string_view inArchiveName) {
    ClassNameTable &t = globalDecodeNames();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.map.find(std::string(inArchiveName));
    return it == t.map.end() ? std::string(inArchiveName) : it->second;
}

void NSUnarchiver::decodeClassNameAsClassName(std::string_view inArchiveName, std::string_view trueName) {
    if (trueName.empty())
        mClassNameMap.erase(std::string(inArchiveName));
    else
        mClassNameMap[std::string(inArchiveName)] = std::string(trueName);
}

std::string NSUnarchiver::classNameDecodedForArchiveClassNameOfInstance(std::string_view inArchiveName) const {
    auto it = mClassNameMap.find(std::string(inArchiveName));
    if (it != mClassNameMap.end())
        return it->second;
    return classNameDecodedForArchiveClassName(inArchiveName);
}

NSInteger NSUnarchiver::versionForClassName(std::string_view className) const {
    auto it = mVersions.find(std::string(className));
    return it == mVersions.end() ? static_cast<NSInteger>(NSNotFound) : it->second;
}

unsigned NSUnarchiver::systemVersion() const { return static_cast<unsigned>(mReader->systemVersion()); }

// ---- public decoding: FormatError becomes NSInconsistentArchiveException

void NSUnarchiver::decodeValueOfObjCType(const char *type, void *address) {
    std::vector<Type> t = callerTypes(type);
    if (t.size() != 1)
        raiseInvalid(std::string("decodeValueOfObjCType: \"") + type + "\" holds more than one type");
    decodeValuesOfObjCTypesList(type, &address, 1);
}

void NSUnarchiver::decodeValuesOfObjCTypesList(const char *types, void *const *addresses, std::size_t count) {
    std::vector<Type> t = callerTypes(types);
    if (t.size() != count)
        raiseInvalid(std::string("decodeValuesOfObjCTypes: \"") + types + "\" does not match the values given");
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) {
        if (t[i].code == '+')
            raiseInvalid("decodeValueOfObjCType: use decodeBytesWithReturnedLength for byte blocks");
        if (!addresses[i] && t[i].code != '!')
            raiseInvalid("decodeValueOfObjCType: null address");
        expected += t[i].text;
    }
    try {
        const std::vector<Type> &found = readGroupTypes();
        std::string foundText;
        for (const Type &f : found)
            foundText += f.text;
        if (foundText != expected)
            throw FormatError("type mismatch: the archive holds \"" + foundText + "\" where \"" + expected +
                              "\" is read");
        for (std::size_t i = 0; i < count; ++i)
            readValue(t[i], static_cast<unsigned char *>(addresses[i]));
    } catch (const FormatError &e) {
        raiseInconsistent(e.what());
    }
}

void NSUnarchiver::decodeArrayOfObjCType(const char *itemType, std::size_t count, void *array) {
    if (!itemType)
        raiseInvalid("nil type string");
    if (count > 0xffffffffu)
        raiseInvalid("decodeArrayOfObjCType: count too large");
    std::string t = "[" + std::to_string(count) + itemType + "]";
    unsigned char empty = 0;
    decodeValueOfObjCType(t.c_str(), array ? array : &empty);
}

const void *NSUnarchiver::decodeBytesWithReturnedLength(NSUInteger *length) {
    try {
        const std::vector<Type> &t = readGroupTypes();
        if (t.size() == 1 && t[0].code == '+') {
            size_t n = 0;
            const uint8_t *p = mReader->readUnsharedString(&n);
            if (length)
                *length = p ? n : 0;
            return p;
        }
        // The generic coder form: a length, then an array of bytes.
        if (t.size() == 1 && (t[0].code == 'i' || t[0].code == 'I')) {
            int64_t n = mReader->readIntegerOfWidth(4, t[0].code == 'I');
            const std::vector<Type> &a = readGroupTypes();
            if (a.size() != 1 || a[0].code != '[' || !a[0].members.front().isByte() ||
                a[0].members.front().code == 'B' || static_cast<int64_t>(a[0].count) != n)
                throw FormatError("byte block length does not match its bytes");
            const uint8_t *p = mReader->readRaw(a[0].count);
            if (length)
                *length = a[0].count;
            return p;
        }
        throw FormatError("no byte block where one is read");
    } catch (const FormatError &e) {
        raiseInconsistent(e.what());
    }
}

id NSUnarchiver::decodeObject() {
    try {
        const std::vector<Type> &t = readGroupTypes();
        if (t.size() != 1 || t[0].code != '@')
            throw FormatError("type mismatch: the archive holds \"" + (t.empty() ? std::string() : t[0].text) +
                              "\" where an object is read");
        return readObject();
    } catch (const FormatError &e) {
        raiseInconsistent(e.what());
    }
}

Ref<NSData> NSUnarchiver::decodeDataObject() {
    try {
        readGroupType("i");
        int64_t n = mReader->readIntegerOfWidth(4, false);
        checkedCount(n, "data length");
        const std::vector<Type> &a = readGroupTypes();
        if (a.size() != 1 || a[0].code != '[' || a[0].members.front().code != 'c' ||
            static_cast<int64_t>(a[0].count) != n)
            throw FormatError("data length does not match its bytes");
        const uint8_t *p = mReader->readRaw(a[0].count);
        return NSData::dataWithBytes(p, a[0].count);
    } catch (const FormatError &e) {
        raiseInconsistent(e.what());
    }
}

// ---- internals (throw FormatError)

std::size_t NSUnarchiver::checkedCount(int64_t count, const char *what) const {
    if (count < 0)
        throw FormatError(std::string("negative ") + what);
    if (static_cast<uint64_t>(count) > mReader->remaining())
        throw FormatError(std::string(what) + " " + std::to_string(count) + " is larger than the rest of the archive");
    return static_cast<std::size_t>(count);
}

const std::vector<Type> &NSUnarchiver::readGroupTypes() {
    int8_t head = mReader->peekHead();
    if (head == kr::ts::kTagEndOfObject)
        throw FormatError("object contents end before the value that is read");
    const std::string *s = mReader->readSharedString();
    if (!s)
        throw FormatError("nil type string");
    // Type strings are shared strings: each is parsed once.
    auto it = mParsedTypes.find(s);
    if (it != mParsedTypes.end())
        return it->second;
    return mParsedTypes.emplace(s, kr::ts::parseTypes(*s)).first->second;
}

void NSUnarchiver::readGroupType(std::string_view expected) {
    const std::vector<Type> &t = readGroupTypes();
    if (t.size() != 1 || t[0].text != expected)
        throw FormatError("type mismatch: the archive holds \"" + (t.empty() ? std::string() : t[0].text) +
                          "\" where \"" + std::string(expected) + "\" is read");
}

const char *NSUnarchiver::readCString() {
    int8_t head = mReader->readHead();
    if (head == kr::ts::kTagNil)
        return nullptr;
    if (head == kr::ts::kTagNew) {
        const std::string *s = mReader->readSharedString();
        if (!s)
            throw FormatError("nil inside a C string");
        if (s->find('\0') != std::string::npos)
            throw FormatError("C string holds a zero byte");
        mStrings.push_back(*s);
        Entry e;
        e.kind = Entry::CString;
        e.cstring = mStrings.back().c_str();
        e.complete = true;
        mTable.push_back(e);
        return e.cstring;
    }
    uint32_t index = mReader->readReferenceAfterHead(head);
    if (index >= mTable.size() || mTable[index].kind != Entry::CString)
        throw FormatError("bad C string reference");
    return mTable[index].cstring;
}

NSUnarchiver::ClassInfo *NSUnarchiver::readClass() {
    std::vector<ClassInfo *> fresh;
    int8_t head = mReader->readHead();
    while (head == kr::ts::kTagNew) {
        const std::string *name = mReader->readSharedString();
        if (!name || name->empty())
            throw FormatError("class without a name");
        std::string archived = *name;
        int64_t version = mReader->readIntegerOfWidth(4, false);
        mClasses.emplace_back();
        ClassInfo *ci = &mClasses.back();
        ci->archivedName = archived;
        ci->name = classNameDecodedForArchiveClassNameOfInstance(archived);
        ci->version = static_cast<int32_t>(version);
        mVersions[ci->archivedName] = ci->version;
        mVersions[ci->name] = ci->version;
        Entry e;
        e.kind = Entry::Class;
        e.cls = ci;
        e.complete = true;
        mTable.push_back(e);
        fresh.push_back(ci);
        head = mReader->readHead();
    }
    ClassInfo *tail = nullptr;
    if (head != kr::ts::kTagNil) {
        uint32_t index = mReader->readReferenceAfterHead(head);
        if (index >= mTable.size() || mTable[index].kind != Entry::Class)
            throw FormatError("bad class reference");
        tail = mTable[index].cls;
        // A chain ending in one of its own classes would loop for ever.
        if (std::find(fresh.begin(), fresh.end(), tail) != fresh.end())
            throw FormatError("class chain that loops");
    }
    for (size_t i = 0; i < fresh.size(); ++i)
        fresh[i]->superclass = i + 1 < fresh.size() ? fresh[i + 1] : tail;
    return fresh.empty() ? tail : fresh.front();
}

id NSUnarchiver::readObject() {
    int8_t head = mReader->readHead();
    if (head == kr::ts::kTagNil)
        return nullptr;
    if (head != kr::ts::kTagNew) {
        uint32_t index = mReader->readReferenceAfterHead(head);
        if (index >= mTable.size() || mTable[index].kind != Entry::Object)
            throw FormatError("bad object reference");
        if (!mTable[index].complete)
            throw FormatError("reference to an object that is still being read");
        return mTable[index].object;
    }
    DepthGuard guard(mDepth, kMaxObjectDepth, true);
    std::size_t number = mTable.size();
    mTable.push_back(Entry{});
    ClassInfo *cls = readClass();
    if (!cls)
        throw FormatError("object without a class");
    id object = decodeInstance(cls, number);
    // A class may read less than an older or renamed class wrote: the rest
    // of the object's contents is passed over.
    while (mReader->peekHead() != kr::ts::kTagEndOfObject)
        skipGroup();
    mReader->readHead();
    mTable[number].object = object;
    mTable[number].complete = true;
    return object;
}

id NSUnarchiver::decodeInstance(ClassInfo *cls, std::size_t number) {
    int kind = valueKindForName(cls->name);
    if (kind != kNotValue)
        return decodeValueObject(kind, cls);
    NSClass *c = NSClassFromString(cls->name);
    if ((!c || !kr::isCodingClass(c)) && mSubstitutionReport) {
        for (ClassInfo *super = cls->superclass; super; super = super->superclass) {
            NSClass *candidate = NSClassFromString(super->name);
            if (candidate && kr::isCodingClass(candidate) && valueKindForName(super->name) == kNotValue) {
                mSubstitutionReport(cls->archivedName, super->name);
                c = candidate;
                break;
            }
        }
    }
    if (!c || !kr::isCodingClass(c)) {
        std::string reason = "class " + cls->name;
        if (cls->name != cls->archivedName)
            reason += " (archived as " + cls->archivedName + ")";
        throw FormatError(reason + " is not registered for decoding");
    }
    id object = c->createInstance();
    if (!object)
        throw FormatError("class " + cls->name + " cannot be created");
    mTable[number].object = object;
    mTable[number].complete = true;  // the object's own contents may refer to it
    object->initWithCoder(*this);
    return object;
}

// The ranges must ascend without overlapping and end by 2^32: the set is
// built as it is read, one append per range.
Ref<NSMutableIndexSet> NSUnarchiver::readIndexSetContents(std::size_t rangeCount) {
    Ref<NSMutableIndexSet> set = NSMutableIndexSet::indexSet();
    uint64_t end = 0;
    for (std::size_t i = 0; i < rangeCount; ++i) {
        readGroupType(kRangeType);
        uint64_t location = static_cast<uint32_t>(mReader->readIntegerOfWidth(4, true));
        uint64_t length = static_cast<uint32_t>(mReader->readIntegerOfWidth(4, true));
        if (length == 0 || location < end || location + length > kIndexSetEnd)
            throw FormatError("index set range {" + std::to_string(location) + ", " + std::to_string(length) +
                              "} is empty, out of order or beyond 2^32");
        set->addIndexesInRange(NSMakeRange(location, length));
        end = location + length;
    }
    return set;
}

id NSUnarchiver::decodeValueObject(int kind, ClassInfo *cls) {
    auto readCount = [&](const char *type) -> std::size_t {
        readGroupType(type);
        return checkedCount(mReader->readIntegerOfWidth(4, type[0] == 'I'), "element count");
    };
    auto readElement = [&]() -> id {
        readGroupType("@");
        id o = readObject();
        if (!o)
            throw FormatError("nil element in a collection");
        return o;
    };
    switch (kind) {
    case kString:
    case kMutableString: {
        readGroupType("+");
        size_t n = 0;
        const uint8_t *p = mReader->readUnsharedString(&n);
        std::string_view utf8(p ? reinterpret_cast<const char *>(p) : "", p ? n : 0);
        if (kind == kMutableString)
            return NSMutableString::stringWithUTF8String(utf8);
        return NSString::stringWithUTF8String(utf8);
    }
    case kNumber: {
        readGroupType("*");
        const char *code = readCString();
        if (!code || !isNumberCode(code))
            throw FormatError(std::string("NSNumber of unsupported type ") + (code ? code : "(nil)"));
        readGroupType(code);
        switch (code[0]) {
        case 'c': return NSNumber::numberWithChar(static_cast<char>(mReader->readByte()));
        case 'B': return NSNumber::numberWithBool(mReader->readByte() != 0);
        case 'C': return NSNumber::numberWithUnsignedChar(mReader->readByte());
        case 's': return NSNumber::numberWithShort(static_cast<short>(mReader->readIntegerOfWidth(2, false)));
        case 'S': return NSNumber::numberWithUnsignedShort(static_cast<unsigned short>(mReader->readIntegerOfWidth(2, true)));
        case 'i': return NSNumber::numberWithInt(static_cast<int>(mReader->readIntegerOfWidth(4, false)));
        case 'I': return NSNumber::numberWithUnsignedInt(static_cast<unsigned>(mReader->readIntegerOfWidth(4, true)));
        case 'l': return NSNumber::numberWithLong(static_cast<int32_t>(mReader->readIntegerOfWidth(4, false)));
        case 'L': return NSNumber::numberWithUnsignedLong(static_cast<uint32_t>(mReader->readIntegerOfWidth(4, true)));
        case 'q': return NSNumber::numberWithLongLong(mReader->readIntegerOfWidth(8, false));
        case 'Q': return NSNumber::numberWithUnsignedLongLong(static_cast<uint64_t>(mReader->readIntegerOfWidth(8, true)));
        case 'f': return NSNumber::numberWithFloat(mReader->readFloat());
        default: return NSNumber::numberWithDouble(mReader->readDouble());
        }
    }
    case kValue: {
        readGroupType("*");
        const char *code = readCString();
        std::string type = code ? code : "";
        if (type == kRangeType) {
            readGroupType(kRangeType);
            uint32_t loc = static_cast<uint32_t>(mReader->readIntegerOfWidth(4, true));
            uint32_t len = static_cast<uint32_t>(mReader->readIntegerOfWidth(4, true));
            NSUInteger location = loc == 0x7fffffffu ? NSNotFound : loc;
            return NSValue::valueWithRange(NSMakeRange(location, len));
        }
        if (!isGeometryType(type))
            throw FormatError("NSValue of unsupported type " + type);
        Type t = kr::ts::parseType(type);
        readGroupType(t.text);
        alignas(16) unsigned char buffer[64] = {};
        readValue(t, buffer);
        return NSValue::valueWithBytes(buffer, type.c_str());
    }
    case kData:
    case kMutableData: {
        Ref<NSData> d;
        readGroupType("i");
        int64_t n = mReader->readIntegerOfWidth(4, false);
        checkedCount(n, "data length");
        const std::vector<Type> &a = readGroupTypes();
        if (a.size() != 1 || a[0].code != '[' || a[0].members.front().code != 'c' ||
            static_cast<int64_t>(a[0].count) != n)
            throw FormatError("data length does not match its bytes");
        const uint8_t *p = mReader->readRaw(a[0].count);
        if (kind == kMutableData)
            return NSMutableData::dataWithBytes(p, a[0].count);
        return NSData::dataWithBytes(p, a[0].count);
    }
    case kDate:
        readGroupType("d");
        return NSDate::dateWithTimeIntervalSinceReferenceDate(mReader->readDouble());
    case kCalendarDate: {
        // The date part; the zone and calendar format that follow are passed
        // over (the date reads back in the default zone and format).
        readGroupType("d");
        double t = mReader->readDouble();
        return NSCalendarDate::dateWithDate(NSDate::dateWithTimeIntervalSinceReferenceDate(t), nullptr, nullptr);
    }
    case kArray:
    case kMutableArray: {
        std::size_t n = readCount("i");
        std::vector<id> items;
        items.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            items.push_back(readElement());
        if (kind == kMutableArray)
            return NSMutableArray::arrayWithVector(std::move(items));
        return NSArray::arrayWithVector(std::move(items));
    }
    case kDictionary:
    case kMutableDictionary: {
        std::size_t n = readCount("i");
        Ref<NSMutableDictionary> d = NSMutableDictionary::dictionaryWithCapacity(std::min<std::size_t>(n, 1024));
        for (std::size_t i = 0; i < n; ++i) {
            id key = readElement();
            id value = readElement();
            d->setObject(value, key);
        }
        if (kind == kMutableDictionary)
            return d;
        return NSDictionary::dictionaryWithDictionary(d);
    }
    case kSet:
    case kMutableSet: {
        std::size_t n = readCount("I");
        std::vector<id> items;
        items.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            items.push_back(readElement());
        Ref<NSSet> s = NSSet::setWithVector(items);
        if (kind == kMutableSet)
            return NSMutableSet::setWithSet(s);
        return s;
    }
    case kIndexSet:
    case kMutableIndexSet: {
        Ref<NSMutableIndexSet> set = readIndexSetContents(readCount("I"));
        if (kind == kMutableIndexSet)
            return set;
        return NSIndexSet::indexSetWithIndexSet(set);
    }
    case kNull:
    default:
        (void)cls;
        return NSNull::null();
    }
}

void NSUnarchiver::readValue(const Type &type, unsigned char *a) {
    kr::ts::Reader &r = *mReader;
    switch (type.code) {
    case 'c': case 'C': *a = r.readByte(); break;
    case 'B': *reinterpret_cast<bool *>(a) = r.readByte() != 0; break;
    case 's': case 'S': {
        auto v = static_cast<uint16_t>(r.readIntegerOfWidth(2, type.code == 'S'));
        std::memcpy(a, &v, 2);
        break;
    }
    case 'i': case 'I': case 'l': case 'L': {
        bool u = type.code == 'I' || type.code == 'L';
        auto v = static_cast<uint32_t>(r.readIntegerOfWidth(4, u));
        std::memcpy(a, &v, 4);
        break;
    }
    case 'q': case 'Q': {
        auto v = static_cast<uint64_t>(r.readIntegerOfWidth(8, type.code == 'Q'));
        std::memcpy(a, &v, 8);
        break;
    }
    case 'f': { float v = r.readFloat(); std::memcpy(a, &v, 4); break; }
    case 'd': { double v = r.readDouble(); std::memcpy(a, &v, 8); break; }
    case '*': *reinterpret_cast<const char **>(a) = readCString(); break;
    case '%': {
        const std::string *s = r.readSharedString();
        if (s) {
            mStrings.push_back(*s);
            *reinterpret_cast<const char **>(a) = mStrings.back().c_str();
        } else {
            *reinterpret_cast<const char **>(a) = nullptr;
        }
        break;
    }
    case ':': {
        const std::string *s = r.readSharedString();
        *reinterpret_cast<SEL *>(a) = s ? SEL(*s) : SEL();
        break;
    }
    case '#': {
        ClassInfo *ci = readClass();
        *reinterpret_cast<NSClass **>(a) = ci ? NSClassFromString(ci->name) : nullptr;
        break;
    }
    case '@': *reinterpret_cast<id *>(a) = readObject(); break;
    case '!': break;
    case '[': {
        const Type &elem = type.members.front();
        if (elem.code == 'c' || elem.code == 'C') {
            const uint8_t *p = r.readRaw(type.count);
            if (type.count)
                std::memcpy(a, p, type.count);
        } else {
            for (uint32_t i = 0; i < type.count; ++i)
                readValue(elem, a + static_cast<size_t>(i) * elem.size);
        }
        break;
    }
    case '{': {
        size_t off = 0;
        for (const Type &m : type.members) {
            off = alignUp(off, m.align);
            readValue(m, a + off);
            off += m.size;
        }
        break;
    }
    default:
        throw FormatError("cannot decode type " + type.text);
    }
}

void NSUnarchiver::skipGroup() {
    const std::vector<Type> &types = readGroupTypes();
    for (const Type &t : types)
        skipValue(t);
}

void NSUnarchiver::skipValue(const Type &type) {
    kr::ts::Reader &r = *mReader;
    switch (type.code) {
    case 'c': case 'C': case 'B': r.readByte(); break;
    case 's': case 'S': case 'i': case 'I': case 'l': case 'L': case 'q': case 'Q':
        r.readInteger(false);
        break;
    case 'f': r.readFloat(); break;
    case 'd': r.readDouble(); break;
    case '*': readCString(); break;
    case '%': case ':': r.readSharedString(); break;
    case '+': { size_t n; r.readUnsharedString(&n); break; }
    case '#': readClass(); break;
    case '@': {
        int8_t head = r.readHead();
        if (head == kr::ts::kTagNil)
            break;
        if (head != kr::ts::kTagNew) {
            uint32_t index = r.readReferenceAfterHead(head);
            if (index >= mTable.size() || mTable[index].kind != Entry::Object)
                throw FormatError("bad object reference");
            break;
        }
        DepthGuard guard(mDepth, kMaxObjectDepth, true);
        std::size_t number = mTable.size();
        mTable.push_back(Entry{});
        if (!readClass())
            throw FormatError("object without a class");
        skipObjectContents();
        mTable[number].complete = true;  // passed over: reads as nil
        break;
    }
    case '!': break;
    case '[': {
        const Type &elem = type.members.front();
        if (elem.code == 'c' || elem.code == 'C')
            r.readRaw(type.count);
        else
            for (uint32_t i = 0; i < type.count; ++i)
                skipValue(elem);
        break;
    }
    case '{':
        for (const Type &m : type.members)
            skipValue(m);
        break;
    default:
        throw FormatError("cannot read type " + type.text);
    }
}

void NSUnarchiver::skipObjectContents() {
    while (mReader->peekHead() != kr::ts::kTagEndOfObject)
        skipGroup();
    mReader->readHead();
}
