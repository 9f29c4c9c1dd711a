#include "platform/Foundation/NSPropertyList.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/KRPropertyListCodec.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"

#include <cstring>

KR_DEFINE_CLASS(NSPropertyListSerialization, NSObject)

namespace kr::plist {

namespace {

constexpr int kMaxObjectDepth = 512;

bool toNode(const id &object, Node &out, std::string &error, int depth) {
    if (depth > kMaxObjectDepth) {
        error = "Property list invalid for format: nested too deeply (a container may hold itself)";
        return false;
    }
    if (!object) {
        error = "Property list invalid for format: nil value";
        return false;
    }
    if (auto s = kr_cast<NSString>(object)) {
        out = Node::makeString(s->utf16());
        return true;
    }
    if (auto n = kr_cast<NSNumber>(object)) {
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
    if (auto d = kr_cast<NSData>(object)) {
        out = Node::makeData(std::string(reinterpret_cast<const char *>(d->bytes()), d->length()));
        return true;
    }
    if (auto d = kr_cast<NSDate>(object)) {
        out = Node::makeDate(d->timeIntervalSinceReferenceDate());
        return true;
    }
    if (auto a = kr_cast<NSArray>(object)) {
        out = Node::makeArray();
        out.array.reserve(a->count());
        for (const id &e : *a) {
            Node child;
            if (!toNode(e, child, error, depth + 1)) return false;
            out.array.push_back(std::move(child));
        }
        return true;
    }
    if (auto d = kr_cast<NSDictionary>(object)) {
        out = Node::makeDictionary();
        out.dictionary.reserve(d->count());
        for (const auto &[key, value] : *d) {
            auto k = kr_cast<NSString>(key);
            if (!k) {
                error = "Property list invalid for format: dictionary keys must be strings";
                return false;
            }
            Node child;
            if (!toNode(value, child, error, depth + 1)) return false;
            Node::Entry &entry = out.dictionary.emplace_back();
            entry.first = k->utf16();
            entry.second = std::move(child);
        }
        return true;
    }
    error = "Property list invalid for format: property lists cannot contain objects of type '" +
            toStdString(object->className()) + "'";
    return false;
}

}  // namespace

bool nodeFromObject(const id &object, Node &out, std::string &error) { return toNode(object, out, error, 0); }

id objectFromNode(const Node &n, NSPropertyListMutabilityOptions mutability) {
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
        return NSString::stringWithUTF16(n.string);
    case Kind::Data:
        if (mutableLeaves) return id(NSMutableData::dataWithBytes(n.data.data(), n.data.size()));
        return NSData::dataWithBytes(n.data.data(), n.data.size());
    case Kind::Array: {
        std::vector<id> items;
        items.reserve(n.array.size());
        for (const Node &e : n.array) items.push_back(objectFromNode(e, mutability));
        if (mutableContainers) return id(NSMutableArray::arrayWithVector(std::move(items)));
        return NSArray::arrayWithVector(std::move(items));
    }
    case Kind::Dictionary: {
        auto d = NSMutableDictionary::dictionaryWithCapacity(n.dictionary.size());
        for (const auto &[key, value] : n.dictionary) d->setObject(objectFromNode(value, mutability), NSString::stringWithUTF16(key));
        if (mutableContainers) return id(d);
        return NSDictionary::dictionaryWithDictionary(d);
    }
    }
    return nullptr;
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
    std::string error;
    if (!kr::plist::nodeFromObject(plist, node, error)) return fail(error);
    std::string bytes;
    bool ok = format == NSPropertyListXMLFormat_v1_0 ? kr::plist::writeXML(node, bytes, error)
                                                    : kr::plist::writeBinary(node, bytes, error);
    if (!ok) return fail(error);
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

id NSPropertyListSerialization::propertyListFromData(const Ref<NSData> &data,
                                                     NSPropertyListMutabilityOptions mutabilityOption,
                                                     NSPropertyListFormat *format, Ref<NSString> *errorDescription) {
    kr::plist::Node node;
    std::string error;
    kr::plist::Format found = kr::plist::Format::XML;
    if (!data || !kr::plist::parse(data->bytes(), data->length(), node, error, &found)) {
        if (errorDescription)
            *errorDescription = NSString::stringWithUTF8String(std::string_view(data ? error : "no data"));
        return nullptr;
    }
    if (format) *format = static_cast<NSPropertyListFormat>(found);
    return kr::plist::objectFromNode(node, mutabilityOption);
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
    plist::Node node;
    std::string message;
    if (!plist::parse(bytes.data(), bytes.size(), node, message)) {
        if (error) *error = path->UTF8String() + ": " + message;
        return nullptr;
    }
    return plist::objectFromNode(node, mutability);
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
