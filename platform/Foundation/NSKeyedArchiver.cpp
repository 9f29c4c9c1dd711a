#include "platform/Foundation/NSKeyedArchiver.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSString.h"

#include <cmath>
#include <limits>

KR_DEFINE_CLASS(NSKeyedArchiver, NSCoder)
KR_DEFINE_CLASS(NSKeyedUnarchiver, NSCoder)

using kr::plist::Kind;
using kr::plist::Node;

namespace {

std::u16string u16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (char c : s) out.push_back(char16_t(static_cast<unsigned char>(c)));
    return out;
}

Node uidNode(uint64_t uid) {
    Node n = Node::makeDictionary();
    n.dictionary.emplace_back(u"CF$UID", Node::makeUInt(uid));
    return n;
}

// The index a UID reference names; false when the node is no UID.
bool uidValue(const Node &n, uint64_t &out) {
    if (n.kind != Kind::Dictionary || n.dictionary.size() != 1) return false;
    const Node *v = n.find(u"CF$UID");
    if (!v || v->kind != Kind::Integer || v->integer < 0 || v->isUnsigned) return false;
    out = static_cast<uint64_t>(v->integer);
    return true;
}

[[noreturn]] void raiseBad(const std::string &why) {
    NSException::raiseWithReason(NSInconsistentArchiveException,
                                 NSString::stringWithUTF8String("keyed archive: " + why));
}

bool isPlainValue(const id &o) { return kr_cast<NSString>(o) || kr_cast<NSNumber>(o) || kr_cast<NSData>(o); }

struct DepthGuard {
    DepthGuard(int &depth, int limit) : mDepth(depth) {
        if (++mDepth > limit) {
            --mDepth;
            raiseBad("objects nested too deeply");
        }
    }
    ~DepthGuard() { --mDepth; }
    int &mDepth;
};

}  // namespace

// -- Writing ------------------------------------------------------------------------------------

NSKeyedArchiver::~NSKeyedArchiver() = default;

Ref<NSData> NSKeyedArchiver::archivedDataWithRootObject(const id &root) {
    auto archiver = makeRef<NSKeyedArchiver>();
    archiver->encodeRootObject(root);
    return archiver->encodedData();
}

void NSKeyedArchiver::put(std::string_view key, Node value) {
    Node &frame = mFrames.empty() ? mTop : mFrames.back().second;
    if (frame.kind != Kind::Dictionary) frame = Node::makeDictionary();
    frame.dictionary.emplace_back();
    frame.dictionary.back().first = u16(key);
    frame.dictionary.back().second = std::move(value);
}

void NSKeyedArchiver::encodeObjectForKey(const id &object, std::string_view key) { put(key, uidNode(uidOf(object))); }

void NSKeyedArchiver::encodeObject(const id &object) {
    const Node &frame = mFrames.empty() ? mTop : mFrames.back().second;
    encodeObjectForKey(object, "$" + std::to_string(frame.dictionary.size()));
}

void NSKeyedArchiver::encodeConditionalObjectForKey(const id &object, std::string_view key) {
    if (!object) return put(key, uidNode(0));
    if (mFrames.empty()) return put(key, uidNode(0));  // only objects' contents may hold conditional members
    mConditionals.push_back({mFrames.back().first, u16(key), object.get()});
    mKeptAlive.push_back(object);
    put(key, uidNode(0));  // set once the whole graph is known
}

void NSKeyedArchiver::encodeBoolForKey(bool value, std::string_view key) { put(key, Node::makeBool(value)); }
void NSKeyedArchiver::encodeIntForKey(int32_t value, std::string_view key) { put(key, Node::makeInt(value)); }
void NSKeyedArchiver::encodeInt64ForKey(int64_t value, std::string_view key) { put(key, Node::makeInt(value)); }
void NSKeyedArchiver::encodeFloatForKey(float value, std::string_view key) {
    Node n = Node::makeReal(value);
    n.singlePrecision = true;
    put(key, std::move(n));
}
void NSKeyedArchiver::encodeDoubleForKey(double value, std::string_view key) { put(key, Node::makeReal(value)); }

uint64_t NSKeyedArchiver::uidOfClass(const NSClass *cls) {
    auto found = mClassUIDs.find(cls->name());
    if (found != mClassUIDs.end()) return found->second;
    Node entry = Node::makeDictionary();
    Node chain = Node::makeArray();
    for (const NSClass *c = cls; c; c = c->superclass()) chain.array.push_back(Node::makeString(u16(c->name())));
    entry.dictionary.emplace_back(u"$classes", std::move(chain));
    entry.dictionary.emplace_back(u"$classname", Node::makeString(u16(cls->name())));
    uint64_t uid = mObjects.size();
    mObjects.push_back(std::move(entry));
    mClassUIDs.emplace(cls->name(), uid);
    return uid;
}

uint64_t NSKeyedArchiver::uidOf(const id &object) {
    if (!object) return 0;
    auto found = mUIDs.find(object.get());
    if (found != mUIDs.end()) return found->second;
    DepthGuard guard(mDepth, NSKeyedUnarchiver::kMaxObjectDepth);
    if (mObjects.empty()) mObjects.push_back(Node::makeString(u"$null"));
    uint64_t uid = mObjects.size();
    mObjects.emplace_back();
    mUIDs.emplace(object.get(), uid);
    mKeptAlive.push_back(object);
    Node contents;
    encodeContents(object, contents);
    mObjects[uid] = std::move(contents);
    return uid;
}

void NSKeyedArchiver::encodeContents(const id &object, Node &out) {
    std::string error;
    if (isPlainValue(object)) {
        if (!kr::plist::nodeFromObject(object, out, error)) raiseBad(error);
        return;
    }
    mFrames.emplace_back(mUIDs[object.get()], Node::makeDictionary());
    if (auto dict = kr_cast<NSDictionary>(object)) {
        Node keys = Node::makeArray(), values = Node::makeArray();
        Ref<NSArray> all = dict->allKeys();
        for (NSUInteger i = 0; i < all->count(); ++i) {
            keys.array.push_back(uidNode(uidOf(all->objectAtIndex(i))));
            values.array.push_back(uidNode(uidOf(dict->objectForKey(all->objectAtIndex(i)))));
        }
        put("NS.keys", std::move(keys));
        put("NS.objects", std::move(values));
    } else if (auto array = kr_cast<NSArray>(object)) {
        Node items = Node::makeArray();
        for (NSUInteger i = 0; i < array->count(); ++i) items.array.push_back(uidNode(uidOf(array->objectAtIndex(i))));
        put("NS.objects", std::move(items));
    } else {
        object->encodeWithCoder(*this);
    }
    put("$class", uidNode(uidOfClass(object->getClass())));
    out = std::move(mFrames.back().second);
    mFrames.pop_back();
}

void NSKeyedArchiver::encodeRootObject(const id &object) {
    mTop = Node::makeDictionary();
    put("root", uidNode(uidOf(object)));
    if (mObjects.empty()) mObjects.push_back(Node::makeString(u"$null"));
    for (const Pending &p : mConditionals) {
        auto found = mUIDs.find(p.object);
        if (found == mUIDs.end()) continue;
        for (auto &entry : mObjects[p.objectIndex].dictionary)
            if (entry.first == p.key) entry.second = uidNode(found->second);
    }
    Node archive = Node::makeDictionary();
    archive.dictionary.emplace_back(u"$archiver", Node::makeString(u"NSKeyedArchiver"));
    Node objects = Node::makeArray();
    objects.array = std::move(mObjects);
    archive.dictionary.emplace_back(u"$objects", std::move(objects));
    archive.dictionary.emplace_back(u"$top", std::move(mTop));
    archive.dictionary.emplace_back(u"$version", Node::makeInt(100000));
    std::string error;
    mEncoded.clear();
    if (!kr::plist::writeBinary(archive, mEncoded, error)) raiseBad(error);
    mObjects.clear();
    mUIDs.clear();
    mConditionals.clear();
}

Ref<NSData> NSKeyedArchiver::encodedData() const { return NSData::dataWithBytes(mEncoded.data(), mEncoded.size()); }

// -- Reading ------------------------------------------------------------------------------------

NSKeyedUnarchiver::NSKeyedUnarchiver(const Ref<NSData> &data) {
    std::string error;
    if (!data || !kr::plist::parse(data->bytes(), data->length(), mRoot, error)) raiseBad("not a property list: " + error);
    const Node *objects = mRoot.kind == Kind::Dictionary ? mRoot.find(u"$objects") : nullptr;
    const Node *top = mRoot.kind == Kind::Dictionary ? mRoot.find(u"$top") : nullptr;
    if (!objects || objects->kind != Kind::Array || !top || top->kind != Kind::Dictionary) raiseBad("no object table");
    mObjects = &objects->array;
    mDecoded.resize(mObjects->size());
    mState.assign(mObjects->size(), 0);
    mFrames.push_back({top});
}

NSKeyedUnarchiver::~NSKeyedUnarchiver() = default;

id NSKeyedUnarchiver::unarchiveObjectWithData(const Ref<NSData> &data) {
    if (!data) return nullptr;
    auto reader = makeRef<NSKeyedUnarchiver>(data);
    return reader->decodeObjectForKey("root");
}

const Node *NSKeyedUnarchiver::valueForKey(std::string_view key) const {
    const Node *frame = mFrames.back().node;
    return frame->kind == Kind::Dictionary ? frame->find(u16(key)) : nullptr;
}

bool NSKeyedUnarchiver::containsValueForKey(std::string_view key) const { return valueForKey(key) != nullptr; }

id NSKeyedUnarchiver::decodeObjectForKey(std::string_view key) {
    const Node *value = valueForKey(key);
    return value ? objectForUID(*value) : nullptr;
}

id NSKeyedUnarchiver::decodeObject() { return decodeObjectForKey("$" + std::to_string(mFrames.back().nextAnonymous++)); }

double NSKeyedUnarchiver::numberForKey(std::string_view key) {
    const Node *v = valueForKey(key);
    if (!v) return 0;
    switch (v->kind) {
    case Kind::Integer: return v->isUnsigned ? double(uint64_t(v->integer)) : double(v->integer);
    case Kind::Real: return v->real;
    case Kind::Boolean: return v->boolean ? 1 : 0;
    default: raiseBad("value of \"" + std::string(key) + "\" is no number");
    }
}

bool NSKeyedUnarchiver::decodeBoolForKey(std::string_view key) { return numberForKey(key) != 0; }

int64_t NSKeyedUnarchiver::decodeInt64ForKey(std::string_view key) {
    double v = numberForKey(key);
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) raiseBad("integer out of range");
    const Node *n = valueForKey(key);
    return n && n->kind == Kind::Integer ? n->integer : static_cast<int64_t>(v);
}

int32_t NSKeyedUnarchiver::decodeIntForKey(std::string_view key) {
    int64_t v = decodeInt64ForKey(key);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) raiseBad("integer out of range");
    return static_cast<int32_t>(v);
}

float NSKeyedUnarchiver::decodeFloatForKey(std::string_view key) { return static_cast<float>(numberForKey(key)); }
double NSKeyedUnarchiver::decodeDoubleForKey(std::string_view key) { return numberForKey(key); }

id NSKeyedUnarchiver::objectForUID(const Node &reference) {
    uint64_t index = 0;
    if (!uidValue(reference, index)) raiseBad("object reference expected");
    return objectAtIndex(index);
}

id NSKeyedUnarchiver::objectAtIndex(uint64_t index) {
    if (index >= mObjects->size()) raiseBad("object index out of range");
    if (mState[index] != 0) return mDecoded[index];  // done, or an object holding itself
    const Node &node = (*mObjects)[index];
    if (node.kind == Kind::String && node.string == u"$null") return nullptr;
    DepthGuard guard(mDepth, kMaxObjectDepth);
    mState[index] = 1;
    if (node.kind == Kind::Array) raiseBad("bare array in the object table");
    id object = node.kind == Kind::Dictionary ? decodeClassInstance(index, node)
                                              : kr::plist::objectFromNode(node, NSPropertyListImmutable);
    mDecoded[index] = object;
    mState[index] = 2;
    return object;
}

id NSKeyedUnarchiver::decodeClassInstance(uint64_t index, const Node &node) {
    const Node *classRef = node.find(u"$class");
    uint64_t classIndex = 0;
    if (!classRef || !uidValue(*classRef, classIndex) || classIndex >= mObjects->size()) raiseBad("object without class");
    const Node &entry = (*mObjects)[classIndex];
    const Node *name = entry.kind == Kind::Dictionary ? entry.find(u"$classname") : nullptr;
    if (!name || name->kind != Kind::String) raiseBad("class entry without name");
    std::string className(name->string.begin(), name->string.end());
    if (id collection = decodeCollection(className, node)) return collection;
    NSClass *cls = NSClassFromString(className);
    if (!cls || !kr::isCodingClass(cls)) raiseBad("class " + className + " cannot be decoded");
    id object = cls->createInstance();
    if (!object) raiseBad("class " + className + " cannot be created");
    mDecoded[index] = object;  // an object that refers to itself finds itself
    mFrames.push_back({&node});
    try {
        object->initWithCoder(*this);
    } catch (...) {
        mFrames.pop_back();
        throw;
    }
    mFrames.pop_back();
    return object;
}

id NSKeyedUnarchiver::decodeCollection(const std::string &className, const Node &node) {
    bool isArray = className == "NSArray" || className == "NSMutableArray";
    bool isDictionary = className == "NSDictionary" || className == "NSMutableDictionary";
    if (!isArray && !isDictionary) return nullptr;
    const Node *objects = node.find(u"NS.objects");
    const Node *keys = isDictionary ? node.find(u"NS.keys") : nullptr;
    if (!objects || objects->kind != Kind::Array) raiseBad("collection without NS.objects");
    if (isDictionary && (!keys || keys->kind != Kind::Array || keys->array.size() != objects->array.size()))
        raiseBad("dictionary keys and objects differ");
    auto values = NSMutableArray::array();
    for (const Node &ref : objects->array) {
        id v = objectForUID(ref);
        if (!v) raiseBad("nil in a collection");
        values->addObject(v);
    }
    if (isArray) return className == "NSArray" ? id(NSArray::arrayWithArray(values)) : id(values);
    auto dict = NSMutableDictionary::dictionary();
    for (size_t i = 0; i < keys->array.size(); ++i) {
        id k = objectForUID(keys->array[i]);
        if (!k) raiseBad("nil dictionary key");
        dict->setObject(values->objectAtIndex(i), k);
    }
    return className == "NSDictionary" ? id(NSDictionary::dictionaryWithDictionary(dict)) : id(dict);
}
