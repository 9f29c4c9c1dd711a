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
        if (parse(bytes, length, node, error, &found)) result = objectFromSpent(node, mutability);
    }
    if (result && format) *format = found;
    return result;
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
    kr::plist::Node node;
    std::string error, bytes;
    bool ok = format == NSPropertyListXMLFormat_v1_0
                  ? kr::plist::nodeFromObject(plist, node, error) && kr::plist::writeXML(node, bytes, error)
                  : kr::plist::binaryFromObject(plist, bytes, error);
    if (!ok) return fail(error);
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
    plist::Node node;
    std::string message;
    if (!path) {
        if (error) *error = "no path";
        return false;
    }
    if (!plist::nodeFromObject(plist, node, message)) {
        if (error) *error = message;
        return false;
    }
    std::string bytes;
    if (format == NSPropertyListBinaryFormat_v1_0) plist::writeBinary(node, bytes, message);
    else plist::writeXML(node, bytes, message);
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
