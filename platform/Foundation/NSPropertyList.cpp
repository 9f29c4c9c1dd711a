#include "platform/Foundation/NSPropertyList.h"

#include "platform/Foundation/KRBinaryPropertyList.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/KRPropertyListCodecPrivate.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"

#include <cstring>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

KR_DEFINE_CLASS(NSPropertyListSerialization, NSObject)

namespace kr::plist {

namespace {

constexpr int kMaxObjectDepth = 512;

// False with the reason when nothing can stand here: too deep, or nil.
bool mayStand(const id &object, int depth, std::string &error) {
    if (depth > kMaxObjectDepth) {
        error = "Property list invalid for format: nested too deeply (a container may hold itself)";
        return false;
    }
    if (!object) {
        error = "Property list invalid for format: nil value";
        return false;
    }
    return true;
}

bool refuseKey(std::string &error) {
    error = "Property list invalid for format: dictionary keys must be strings";
    return false;
}

bool refuseClass(const id &object, std::string &error) {
    error = "Property list invalid for format: property lists cannot contain objects of type '" +
            toStdString(object->className()) + "'";
    return false;
}

// What a property list object is. The classes the system makes are told
// apart by their exact type, which costs far less than a cast down the
// hierarchy (lists of many thousand objects are written this way); other
// subclasses go by cast.
enum class ObjectKind { String, Number, Data, Date, Array, Dictionary, Other };

ObjectKind kindOf(NSObject *object) {
    const std::type_info &type = typeid(*object);
    if (type == typeid(NSString) || type == typeid(NSMutableString)) return ObjectKind::String;
    if (type == typeid(NSNumber)) return ObjectKind::Number;
    if (type == typeid(NSDictionary) || type == typeid(NSMutableDictionary)) return ObjectKind::Dictionary;
    if (type == typeid(NSArray) || type == typeid(NSMutableArray)) return ObjectKind::Array;
    if (type == typeid(NSData) || type == typeid(NSMutableData)) return ObjectKind::Data;
    if (type == typeid(NSDate)) return ObjectKind::Date;
    if (dynamic_cast<NSString *>(object)) return ObjectKind::String;
    if (dynamic_cast<NSNumber *>(object)) return ObjectKind::Number;
    if (dynamic_cast<NSData *>(object)) return ObjectKind::Data;
    if (dynamic_cast<NSDate *>(object)) return ObjectKind::Date;
    if (dynamic_cast<NSArray *>(object)) return ObjectKind::Array;
    if (dynamic_cast<NSDictionary *>(object)) return ObjectKind::Dictionary;
    return ObjectKind::Other;
}

bool toNode(const id &object, Node &out, std::string &error, int depth) {
    if (!mayStand(object, depth, error)) return false;
    NSObject *o = object.get();
    switch (kindOf(o)) {
    case ObjectKind::String:
        out = Node::makeString(static_cast<NSString *>(o)->utf16());
        return true;
    case ObjectKind::Number: {
        auto *n = static_cast<NSNumber *>(o);
        if (n->isBoolean()) {
            out = Node::makeBool(n->boolValue());
        } else if (n->isFloatingPoint()) {
            out = Node::makeReal(n->doubleValue());
            out.singlePrecision = std::strcmp(n->objCType(), "f") == 0;
        } else if (n->isUnsignedInteger()) {
            out = Node::makeUInt(n->unsignedLongLongValue());
        } else {
            out = Node::makeInt(n->longLongValue());
        }
        return true;
    }
    case ObjectKind::Data: {
        auto *d = static_cast<NSData *>(o);
        out = Node::makeData(std::string(reinterpret_cast<const char *>(d->bytes()), d->length()));
        return true;
    }
    case ObjectKind::Date:
        out = Node::makeDate(static_cast<NSDate *>(o)->timeIntervalSinceReferenceDate());
        return true;
    case ObjectKind::Array: {
        auto *a = static_cast<NSArray *>(o);
        out = Node::makeArray();
        out.array.reserve(a->count());
        for (const id &e : *a) {
            Node child;
            if (!toNode(e, child, error, depth + 1)) return false;
            out.array.push_back(std::move(child));
        }
        return true;
    }
    case ObjectKind::Dictionary: {
        auto *d = static_cast<NSDictionary *>(o);
        out = Node::makeDictionary();
        out.dictionary.reserve(d->count());
        for (const auto &[key, value] : *d) {
            if (!key || kindOf(key.get()) != ObjectKind::String) return refuseKey(error);
            Node child;
            if (!toNode(value, child, error, depth + 1)) return false;
            Node::Entry &entry = out.dictionary.emplace_back();
            entry.first = static_cast<NSString *>(key.get())->utf16();
            entry.second = std::move(child);
        }
        return true;
    }
    case ObjectKind::Other:
        break;
    }
    return refuseClass(object, error);
}

// The binary form straight from the objects, with no value tree in between
// (the same bytes as writeBinary of the tree toNode makes): a first pass
// counts the objects and refuses what toNode refuses, the second writes them.
class ObjectBinaryWriter {
public:
    bool count(const id &object, int depth, size_t &n, std::string &error) {
        if (!mayStand(object, depth, error)) return false;
        ++n;
        switch (kindOf(object.get())) {
        case ObjectKind::String:
        case ObjectKind::Number:
        case ObjectKind::Data:
        case ObjectKind::Date:
            return true;
        case ObjectKind::Array:
            for (const id &e : *static_cast<NSArray *>(object.get()))
                if (!count(e, depth + 1, n, error)) return false;
            return true;
        case ObjectKind::Dictionary:
            break;
        case ObjectKind::Other:
            return refuseClass(object, error);
        }
        auto *d = static_cast<NSDictionary *>(object.get());
        uint64_t uid;
        if (uidOf(d, uid)) return true;
        for (const auto &[key, value] : *d) {
            if (!key || kindOf(key.get()) != ObjectKind::String) return refuseKey(error);
            ++n;
            if (!count(value, depth + 1, n, error)) return false;
        }
        return true;
    }

    void encode(detail::BinaryOut &out, const id &object) {
        out.place();
        NSObject *o = object.get();
        switch (kindOf(o)) {
        case ObjectKind::String:
            out.putString(static_cast<NSString *>(o)->utf16());
            break;
        case ObjectKind::Number:
            putNumber(out, static_cast<NSNumber *>(o));
            break;
        case ObjectKind::Data: {
            auto *data = static_cast<NSData *>(o);
            out.putData(reinterpret_cast<const char *>(data->bytes()), data->length());
            break;
        }
        case ObjectKind::Date:
            out.putDate(static_cast<NSDate *>(o)->timeIntervalSinceReferenceDate());
            break;
        case ObjectKind::Array: {
            auto *a = static_cast<NSArray *>(o);
            const size_t slots = out.putContainer(detail::kBinaryArray, a->count(), a->count());
            size_t i = 0;
            for (const id &e : *a) {
                out.setRef(slots, i++, out.next());
                encode(out, e);
            }
            break;
        }
        case ObjectKind::Dictionary:
            putDictionary(out, static_cast<NSDictionary *>(o));
            break;
        case ObjectKind::Other:
            break;
        }
    }

private:
    // A keyed archive's object reference, as writeBinary takes it: only
    // "CF$UID", an integer of 0 to 2^32 - 1.
    static bool uidOf(NSDictionary *d, uint64_t &uid) {
        if (d->count() != 1) return false;
        auto key = kr_cast<NSString>(d->begin()->first.get());
        auto n = kr_cast<NSNumber>(d->begin()->second.get());
        if (!key || !n || key->utf16() != u"CF$UID" || n->isBoolean() || n->isFloatingPoint()) return false;
        if (n->isUnsignedInteger()) {
            uid = n->unsignedLongLongValue();
            return uid <= 0xFFFFFFFFull;
        }
        const long long v = n->longLongValue();
        uid = uint64_t(v);
        return v >= 0 && v <= 0xFFFFFFFFll;
    }

    static void putNumber(detail::BinaryOut &out, NSNumber *n) {
        if (n->isBoolean()) {
            out.putBool(n->boolValue());
        } else if (n->isFloatingPoint()) {
            out.putReal(n->doubleValue(), std::strcmp(n->objCType(), "f") == 0);
        } else if (n->isUnsignedInteger()) {
            const uint64_t v = n->unsignedLongLongValue();
            out.putInteger(static_cast<int64_t>(v), v > static_cast<uint64_t>(INT64_MAX));
        } else {
            out.putInteger(n->longLongValue(), false);
        }
    }

    void putDictionary(detail::BinaryOut &out, NSDictionary *d) {
        uint64_t uid;
        if (uidOf(d, uid)) {
            out.putUID(uid);
            return;
        }
        const size_t count = d->count();
        const size_t slots = out.putContainer(detail::kBinaryDictionary, count, 2 * count);
        size_t i = 0;
        for (const auto &[key, value] : *d) {
            out.setRef(slots, i, out.place());
            out.putString(static_cast<NSString *>(key.get())->utf16());
            out.setRef(slots, count + i++, out.next());
            encode(out, value);
        }
    }
};

// The XML form straight from the objects into one buffer, with no value
// tree in between (the same bytes as writeXML of the tree toNode makes,
// refusing what toNode refuses).
bool writeXMLObject(const id &object, detail::XMLOut &out, int depth, std::string &error) {
    if (!mayStand(object, depth, error)) return false;
    NSObject *o = object.get();
    switch (kindOf(o)) {
    case ObjectKind::String:
        out.putString(depth, static_cast<NSString *>(o)->utf16());
        return true;
    case ObjectKind::Number: {
        auto *n = static_cast<NSNumber *>(o);
        if (n->isBoolean()) out.putBool(depth, n->boolValue());
        else if (n->isFloatingPoint()) out.putReal(depth, n->doubleValue());
        else if (n->isUnsignedInteger()) out.putInteger(depth, static_cast<int64_t>(n->unsignedLongLongValue()), true);
        else out.putInteger(depth, n->longLongValue(), false);
        return true;
    }
    case ObjectKind::Data: {
        auto *d = static_cast<NSData *>(o);
        out.putData(depth, reinterpret_cast<const char *>(d->bytes()), d->length());
        return true;
    }
    case ObjectKind::Date:
        out.putDate(depth, static_cast<NSDate *>(o)->timeIntervalSinceReferenceDate());
        return true;
    case ObjectKind::Array: {
        auto *a = static_cast<NSArray *>(o);
        if (a->count() == 0) {
            out.putEmpty(depth, false);
            return true;
        }
        out.open(depth, false);
        for (const id &e : *a)
            if (!writeXMLObject(e, out, depth + 1, error)) return false;
        out.close(depth, false);
        return true;
    }
    case ObjectKind::Dictionary: {
        auto *d = static_cast<NSDictionary *>(o);
        if (d->count() == 0) {
            out.putEmpty(depth, true);
            return true;
        }
        out.open(depth, true);
        for (const auto &[key, value] : *d) {
            if (!key || kindOf(key.get()) != ObjectKind::String) return refuseKey(error);
            out.putKey(depth, static_cast<NSString *>(key.get())->utf16());
            if (!writeXMLObject(value, out, depth + 1, error)) return false;
        }
        out.close(depth, true);
        return true;
    }
    case ObjectKind::Other:
        break;
    }
    return refuseClass(object, error);
}

id makeArray(std::vector<id> items, bool mutableContainers) {
    if (mutableContainers) return id(NSMutableArray::arrayWithVector(std::move(items)));
    return NSArray::arrayWithVector(std::move(items));
}

id finishDictionary(const Ref<NSMutableDictionary> &d, bool mutableContainers) {
    if (mutableContainers) return id(d);
    return NSDictionary::dictionaryWithDictionary(d);
}

// Objects from a binary list's object table. Immutable, each object is built
// once and named from every place that refers to it; with mutable containers
// each container is built anew at every reference (changing one place must
// not change another) while the leaves are shared.
class TableBuilder {
public:
    TableBuilder(const ObjectTable &table, NSPropertyListMutabilityOptions mutability)
        : mTable(table), mMutability(mutability), mBuilt(table.objects.size()) {}

    id build(uint64_t index, int depth, std::string &error) {
        if (mBuilt[index]) return mBuilt[index];
        if (depth > kMaxObjectDepth) {
            error = "property list nested too deeply";
            return nullptr;
        }
        const ObjectTable::Object &object = mTable.objects[index];
        id made = object.container ? buildContainer(object, depth, error) : objectFromNode(object.value, mMutability);
        if (shared(object)) mBuilt[index] = made;
        return made;
    }

private:
    const ObjectTable &mTable;
    NSPropertyListMutabilityOptions mMutability;
    std::vector<id> mBuilt;

    bool mutableContainers() const { return mMutability != NSPropertyListImmutable; }

    // A keyed-archive reference reads as a dictionary: a container too.
    bool shared(const ObjectTable::Object &object) const {
        return !mutableContainers() || (!object.container && object.value.kind != Kind::Dictionary);
    }

    id buildContainer(const ObjectTable::Object &object, int depth, std::string &error) {
        std::vector<id> members;
        members.reserve(static_cast<size_t>(object.refCount));
        for (uint64_t i = 0; i < object.refCount; ++i) {
            id member = build(mTable.refs[object.firstRef + i], depth + 1, error);
            if (!member) return nullptr;
            members.push_back(std::move(member));
        }
        if (object.value.kind == Kind::Array) return makeArray(std::move(members), mutableContainers());
        const size_t count = members.size() / 2;
        auto d = NSMutableDictionary::dictionaryWithCapacity(count);
        for (size_t i = 0; i < count; ++i) d->setObject(members[count + i], members[i]);
        return finishDictionary(d, mutableContainers());
    }
};

}  // namespace

namespace {
// The objects of a tree that is spent in making them.
id objectFromSpent(Node &tree, NSPropertyListMutabilityOptions mutability);

// Immutable strings read from XML (dictionary keys, short values), one per
// distinct text, found by the text as read (see KeyStrings).
class TextKeyStrings {
public:
    const id &of(std::string_view utf8) {
        auto found = mStrings.find(utf8);
        if (found != mStrings.end()) return found->second;
        return mStrings.emplace(std::string(utf8), id(NSString::stringWithUTF16(utf8ToUTF16(utf8)))).first->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, id, Hash, std::equal_to<>> mStrings;
};

// Objects straight from what the XML reader finds, with no value tree in
// between (the same objects as objectFrom of the tree). Each open container
// gathers its members in the list kept for its depth (a dictionary's as
// value, key, value, key ...), which the next container at that depth
// reuses.
class ObjectSink : public detail::ValueSink {
public:
    explicit ObjectSink(NSPropertyListMutabilityOptions mutability)
        : mMutableContainers(mutability != NSPropertyListImmutable),
          mMutableLeaves(mutability == NSPropertyListMutableContainersAndLeaves) {}

    id result() { return std::move(mRoot); }

    void boolean(bool v) override { put(NSNumber::numberWithBool(v)); }
    void integer(int64_t v, bool isUnsigned) override {
        put(number(isUnsigned ? 'u' : 'i', static_cast<uint64_t>(v), [&] {
            if (isUnsigned) return NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(v));
            return NSNumber::numberWithLongLong(v);
        }));
    }
    void real(double v) override {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put(number('r', bits, [&] { return NSNumber::numberWithDouble(v); }));
    }
    void date(double v) override { put(NSDate::dateWithTimeIntervalSinceReferenceDate(v)); }
    void string(std::string_view utf8) override {
        if (mMutableLeaves) put(id(makeRef<NSMutableString>(utf8ToUTF16(utf8))));
        else if (utf8.size() <= kSharedTextLength) put(mTexts.of(utf8));
        else put(NSString::stringWithUTF16(utf8ToUTF16(utf8)));
    }
    void data(std::string bytes) override {
        if (mMutableLeaves) put(id(NSMutableData::dataWithBytes(bytes.data(), bytes.size())));
        else put(NSData::dataWithBytes(bytes.data(), bytes.size()));
    }
    void beginArray() override { open(false); }
    void beginDictionary() override { open(true); }
    void key(std::string_view utf8) override { mOpen[mDepth - 1].key = mKeys.of(utf8); }
    void end() override {
        Open &done = mOpen[--mDepth];
        id made = done.dictionary ? dictionaryOf(done.members) : makeArray(done.members, mMutableContainers);
        done.members.clear();
        put(std::move(made));
    }

private:
    struct Open {
        bool dictionary = false;
        std::vector<id> members;
        id key;  // a dictionary's key for its next value
    };
    // Leaves that are not to be mutable are shared as the binary reader
    // shares them: one object per number and per short text (a project names
    // the same few values thousands of times).
    static constexpr size_t kSharedTextLength = 32;
    struct NumberHash {
        size_t operator()(const std::pair<char, uint64_t> &n) const noexcept {
            return std::hash<uint64_t>()(n.second * 0x9E3779B97F4A7C15ull + uint64_t(n.first));
        }
    };
    bool mMutableContainers, mMutableLeaves;
    std::vector<Open> mOpen;  // [0, mDepth) are open
    size_t mDepth = 0;
    id mRoot;
    TextKeyStrings mKeys, mTexts;
    std::unordered_map<std::pair<char, uint64_t>, id, NumberHash> mNumbers;

    template <class Make>
    id number(char kind, uint64_t bits, Make make) {
        if (mMutableLeaves) return make();
        auto [at, added] = mNumbers.try_emplace({kind, bits});
        if (added) at->second = make();
        return at->second;
    }

    void open(bool dictionary) {
        if (mOpen.size() == mDepth) mOpen.emplace_back();
        mOpen[mDepth++].dictionary = dictionary;
    }

    void put(id value) {
        if (mDepth == 0) {
            mRoot = std::move(value);
            return;
        }
        Open &parent = mOpen[mDepth - 1];
        parent.members.push_back(std::move(value));
        if (parent.dictionary) parent.members.push_back(std::move(parent.key));
    }

    id dictionaryOf(const std::vector<id> &valuesAndKeys) const {
        if (!mMutableContainers) return NSDictionary::dictionaryWithAlternating(valuesAndKeys);
        auto d = NSMutableDictionary::dictionaryWithCapacity(valuesAndKeys.size() / 2);
        for (size_t i = 0; i + 1 < valuesAndKeys.size(); i += 2) d->setObject(valuesAndKeys[i], valuesAndKeys[i + 1]);
        return id(d);
    }
};

}  // namespace

id objectFromBytes(const void *bytes, size_t length, NSPropertyListMutabilityOptions mutability, Format *format,
                   std::string &error) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    Format found = Format::Binary;
    id result;
    if (p && mutability != NSPropertyListMutableContainersAndLeaves && detail::looksLikeBinary(p, length)) {
        ObjectTable table;
        Sharing sharing = mutability == NSPropertyListImmutable ? Sharing::Everything : Sharing::LeavesOnly;
        if (parseBinaryTable(bytes, length, sharing, table, error)) result = TableBuilder(table, mutability).build(table.top, 0, error);
    } else {
        Node node;
        ObjectSink xml(mutability);
        if (detail::parseInto(bytes, length, node, &xml, error, &found))
            result = found == Format::XML ? xml.result() : objectFromSpent(node, mutability);
    }
    if (result && format) *format = found;
    return result;
}

bool xmlFromObject(const id &object, std::vector<uint8_t> &out, std::string &error) {
    detail::XMLOut xml;
    if (!writeXMLObject(object, xml, 0, error)) return false;
    out = xml.finish();
    return true;
}

bool nodeFromObject(const id &object, Node &out, std::string &error) { return toNode(object, out, error, 0); }

bool binaryFromObject(const id &object, std::string &out, std::string &error) {
    ObjectBinaryWriter writer;
    size_t count = 0;
    if (!writer.count(object, 0, count, error)) return false;
    detail::BinaryOut bytes(count);
    writer.encode(bytes, object);
    out = bytes.finish();
    return true;
}

namespace {

// The dictionary keys of one list, one string per distinct key text: a list
// of many like dictionaries (a project's elements) names the same few keys
// thousands of times, and each dictionary then holds the shared string
// rather than a copy of its own. Keys are immutable strings, so sharing them
// changes nothing a dictionary answers.
class KeyStrings {
public:
    const id &of(const std::u16string &key) {
        auto found = mStrings.find(key);
        if (found != mStrings.end()) return found->second;
        Ref<NSString> made = NSString::stringWithUTF16(key);
        return mStrings.emplace(made->utf16(), id(made)).first->second;
    }

private:
    // Viewed through the strings' own characters, which never change.
    std::unordered_map<std::u16string_view, id> mStrings;
};

// The objects of a tree. A tree that is not const is the caller's to spend:
// each member is let go as soon as it has been made into an object, while it
// is still at hand, and strings move into their objects.
template <class TreeNode>
id objectFrom(TreeNode &n, NSPropertyListMutabilityOptions mutability, KeyStrings &keys) {
    constexpr bool spend = !std::is_const_v<TreeNode>;
    bool mutableContainers = mutability != NSPropertyListImmutable;
    bool mutableLeaves = mutability == NSPropertyListMutableContainersAndLeaves;
    switch (n.kind) {
    case Kind::Boolean: return NSNumber::numberWithBool(n.boolean);
    case Kind::Integer:
        if (n.isUnsigned) return NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(n.integer));
        return NSNumber::numberWithLongLong(n.integer);
    case Kind::Real:
        if (n.singlePrecision) return NSNumber::numberWithFloat(static_cast<float>(n.real));
        return NSNumber::numberWithDouble(n.real);
    case Kind::Date: return NSDate::dateWithTimeIntervalSinceReferenceDate(n.real);
    case Kind::String:
        if (mutableLeaves) return id(makeRef<NSMutableString>(n.string));
        if constexpr (spend) return NSString::stringWithUTF16(std::move(n.string));
        return NSString::stringWithUTF16(n.string);
    case Kind::Data:
        if (mutableLeaves) return id(NSMutableData::dataWithBytes(n.data.data(), n.data.size()));
        return NSData::dataWithBytes(n.data.data(), n.data.size());
    case Kind::Array: {
        std::vector<id> items;
        items.reserve(n.array.size());
        for (TreeNode &e : n.array) {
            items.push_back(objectFrom(e, mutability, keys));
            if constexpr (spend) e = Node();
        }
        return makeArray(std::move(items), mutableContainers);
    }
    case Kind::Dictionary: {
        auto d = NSMutableDictionary::dictionaryWithCapacity(n.dictionary.size());
        for (auto &[key, value] : n.dictionary) {
            d->setObject(objectFrom(value, mutability, keys), keys.of(key));
            if constexpr (spend) value = Node();
        }
        return finishDictionary(d, mutableContainers);
    }
    }
    return nullptr;
}

id objectFromSpent(Node &tree, NSPropertyListMutabilityOptions mutability) {
    KeyStrings keys;
    return objectFrom(tree, mutability, keys);
}

}  // namespace

id objectFromNode(const Node &n, NSPropertyListMutabilityOptions mutability) {
    KeyStrings keys;
    return objectFrom(n, mutability, keys);
}

}  // namespace kr::plist

bool NSPropertyListSerialization::propertyList(const id &plist, NSPropertyListFormat format) {
    if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0) return false;
    kr::plist::Node node;
    std::string error;
    return kr::plist::nodeFromObject(plist, node, error);
}

Ref<NSData> NSPropertyListSerialization::dataFromPropertyList(const id &plist, NSPropertyListFormat format,
                                                              Ref<NSString> *errorDescription) {
    auto fail = [&](const std::string &message) -> Ref<NSData> {
        if (errorDescription) *errorDescription = NSString::stringWithUTF8String(std::string_view(message));
        return nullptr;
    };
    if (format != NSPropertyListXMLFormat_v1_0 && format != NSPropertyListBinaryFormat_v1_0)
        return fail("Property list format not supported for writing");
    std::string error;
    if (format == NSPropertyListXMLFormat_v1_0) {
        std::vector<uint8_t> xml;
        if (!kr::plist::xmlFromObject(plist, xml, error)) return fail(error);
        return NSData::dataWithVector(std::move(xml));
    }
    std::string bytes;
    if (!kr::plist::binaryFromObject(plist, bytes, error)) return fail(error);
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

id NSPropertyListSerialization::propertyListFromData(const Ref<NSData> &data,
                                                     NSPropertyListMutabilityOptions mutabilityOption,
                                                     NSPropertyListFormat *format, Ref<NSString> *errorDescription) {
    std::string error = "no data";
    kr::plist::Format found = kr::plist::Format::XML;
    id result = data ? kr::plist::objectFromBytes(data->bytes(), data->length(), mutabilityOption, &found, error) : nullptr;
    if (!result) {
        if (errorDescription) *errorDescription = NSString::stringWithUTF8String(std::string_view(error));
        return nullptr;
    }
    if (format) *format = static_cast<NSPropertyListFormat>(found);
    return result;
}

namespace kr {

id propertyListWithContentsOfFile(const Ref<NSString> &path, NSPropertyListMutabilityOptions mutability,
                                  std::string *error) {
    std::string bytes;
    fs::Status status;
    if (!path || !fs::readFile(path->UTF8String(), bytes, &status)) {
        if (error) *error = path ? status.message : "no path";
        return nullptr;
    }
    std::string message;
    id result = plist::objectFromBytes(bytes.data(), bytes.size(), mutability, nullptr, message);
    if (!result && error) *error = path->UTF8String() + ": " + message;
    return result;
}

bool writePropertyListToFile(const id &plist, const Ref<NSString> &path, NSPropertyListFormat format,
                             bool atomically, std::string *error) {
    std::string message;
    if (!path) {
        if (error) *error = "no path";
        return false;
    }
    std::string bytes;
    std::vector<uint8_t> xml;
    const bool made = format == NSPropertyListBinaryFormat_v1_0 ? plist::binaryFromObject(plist, bytes, message)
                                                                : plist::xmlFromObject(plist, xml, message);
    if (!made) {
        if (error) *error = message;
        return false;
    }
    if (format != NSPropertyListBinaryFormat_v1_0) bytes.assign(xml.begin(), xml.end());
    fs::Status status;
    bool ok = atomically ? fs::writeFileAtomically(path->UTF8String(), bytes.data(), bytes.size(), &status)
                         : fs::writeFile(path->UTF8String(), bytes.data(), bytes.size(), &status);
    if (!ok && error) *error = status.message;
    return ok;
}

}  // namespace kr

// ---- Collection file I/O (declared with the collections) ---------------------

Ref<NSArray> NSArray::arrayWithContentsOfFile(const Ref<NSString> &path) {
    return kr_cast<NSArray>(kr::propertyListWithContentsOfFile(path, NSPropertyListImmutable));
}

bool NSArray::writeToFile(const Ref<NSString> &path, bool atomically) const {
    return kr::writePropertyListToFile(self(), path, NSPropertyListXMLFormat_v1_0, atomically);
}

Ref<NSDictionary> NSDictionary::dictionaryWithContentsOfFile(const Ref<NSString> &path) {
    return kr_cast<NSDictionary>(kr::propertyListWithContentsOfFile(path, NSPropertyListImmutable));
}

bool NSDictionary::writeToFile(const Ref<NSString> &path, bool atomically) const {
    return kr::writePropertyListToFile(self(), path, NSPropertyListXMLFormat_v1_0, atomically);
}
