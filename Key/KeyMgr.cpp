#include "Key/KeyMgr.h"

#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSSet.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// Holds a list's recursive lock for a scope.
class KeyLocker {
public:
    explicit KeyLocker(NSRecursiveLock &lock) : mLock(lock) { mLock.lock(); }
    ~KeyLocker() { mLock.unlock(); }
    KeyLocker(const KeyLocker &) = delete;
    KeyLocker &operator=(const KeyLocker &) = delete;

private:
    NSRecursiveLock &mLock;
};

std::vector<Key> snapshot(const Ref<KeyMgr> &other)
{
    if (!other)
        return {};
    KeyLocker lock(other->keyLock());
    return other->keys();
}

void putU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t getU32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

Key KeyValueOfObject(const id &object)
{
    if (auto k = kr_cast<KeyClass>(object))
        return k->unsignedLongValue();
    if (auto n = kr_cast<NSNumber>(object))
        return Key(n->unsignedLongValue());
    return 0;
}

// ---- KeyClass

KR_DEFINE_CLASS(KeyClass, NSObject)
KR_CODING_CLASS(KeyClass, 1)
KR_METHODS(KeyClass)
{
    cls.addMethod("compare:", &KeyClass::compare);
    cls.addMethod("stringValue", &KeyClass::stringValue);
}

Ref<KeyClass> KeyClass::keyWithKey(const id &key) { return makeRef<KeyClass>(KeyValueOfObject(key)); }

Ref<KeyClass> KeyClass::keyWithString(const Ref<NSString> &string)
{
    auto k = makeRef<KeyClass>();
    k->initWithString(string);
    return k;
}

Ref<KeyClass> KeyClass::keyWithUnsignedLong(Key key) { return makeRef<KeyClass>(key); }

void KeyClass::initWithString(const Ref<NSString> &string)
{
    double d = string ? string->doubleValue() : 0.0;
    if (!(d > 0.0))  // negative, zero or not a number
        mKey = 0;
    else if (d >= 4294967295.0)
        mKey = 0xFFFFFFFFu;
    else
        mKey = Key(d);
}

Ref<NSNumber> KeyClass::number() const { return NSNumber::numberWithUnsignedLong(mKey); }

bool KeyClass::isEqual(const id &other) const
{
    if (!other || (!kr_cast<KeyClass>(other) && !kr_cast<NSNumber>(other)))
        return false;
    return KeyValueOfObject(other) == mKey;
}

NSComparisonResult KeyClass::compare(const id &other) const
{
    Key o = KeyValueOfObject(other);
    if (mKey < o)
        return NSOrderedAscending;
    if (mKey > o)
        return NSOrderedDescending;
    return NSOrderedSame;
}

Ref<NSString> KeyClass::stringValue() const { return NSString::localizedStringWithFormat("%u"_ns, mKey); }

Ref<NSString> KeyClass::stringValueWithExtension(const Ref<NSString> &extension) const
{
    Ref<NSString> s = stringValue();
    if (!extension || extension->length() == 0)
        return s;
    return NSString::stringWithFormat("%@.%@", s, extension);
}

id KeyClass::copyWithZone(void *) const { return makeRef<KeyClass>(mKey); }

void KeyClass::encodeWithCoder(NSCoder &coder) const
{
    auto d = NSMutableDictionary::dictionary();
    encodeWithDictionary(d);
    coder.encodeObject(d);
}

void KeyClass::initWithCoder(NSCoder &coder) { initWithDictionary(coder.decodeObjectOfClass<NSDictionary>()); }

void KeyClass::initWithDictionary(const Ref<NSDictionary> &dictionary)
{
    mKey = dictionary ? KeyValueOfObject(dictionary->objectForKey("Key"_ns)) : 0;
}

void KeyClass::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const
{
    dictionary->setObject(number(), "Key"_ns);
}

// ---- KeyMgr

KR_DEFINE_CLASS(KeyMgr, NSObject)
KR_CODING_CLASS(KeyMgr, 1)

KeyMgr::KeyMgr() : mKeyLock(makeRef<NSRecursiveLock>()) {}

void KeyMgr::initWithCapacity(NSUInteger capacity)
{
    KeyLocker lock(*mKeyLock);
    mKeys.reserve(capacity);
}

void KeyMgr::initWithKey(Key key) { add(key); }

void KeyMgr::initWithKeys(const Key *keys, NSUInteger count)
{
    KeyLocker lock(*mKeyLock);
    if (keys)
        mKeys.assign(keys, keys + count);
}

void KeyMgr::initWithKeyMgr(const Ref<KeyMgr> &other)
{
    std::vector<Key> keys = snapshot(other);
    KeyLocker lock(*mKeyLock);
    mKeys = std::move(keys);
}

void KeyMgr::initWithKeySet(const KeySet &keys) { addWithKeySet(keys); }

id KeyMgr::copyWithZone(void *) const
{
    Ref<KeyMgr> copy = kr_cast<KeyMgr>(getClass()->createInstance());
    if (!copy)
        copy = makeRef<KeyMgr>();
    copy->initWithKeyMgr(Ref<KeyMgr>(const_cast<KeyMgr *>(this)));
    return copy;
}

NSUInteger KeyMgr::count() const
{
    KeyLocker lock(*mKeyLock);
    return mKeys.size();
}

Key KeyMgr::keyAtIndex(NSUInteger index) const
{
    KeyLocker lock(*mKeyLock);
    if (index >= mKeys.size())
        NSException::raise(NSInternalInconsistencyException, "Index past bounds"_ns);
    return mKeys[index];
}

NSUInteger KeyMgr::findIndexForKey(Key key) const
{
    KeyLocker lock(*mKeyLock);
    auto it = std::find(mKeys.begin(), mKeys.end(), key);
    return it == mKeys.end() ? kKeyNotFound : NSUInteger(it - mKeys.begin());
}

bool KeyMgr::hasAnyKeys(const id &collection) const
{
    if (auto array = kr_cast<NSArray>(collection)) {
        for (const id &o : *array)
            if (hasKey(KeyValueOfObject(o)))
                return true;
    } else if (auto set = kr_cast<NSSet>(collection)) {
        for (const id &o : *set)
            if (hasKey(KeyValueOfObject(o)))
                return true;
    }
    return false;
}

bool KeyMgr::isEqualKeys(const id &other) const
{
    auto o = kr_cast<KeyMgr>(other);
    if (!o)
        return false;
    std::vector<Key> theirs = snapshot(o);
    KeyLocker lock(*mKeyLock);
    if (theirs.size() != mKeys.size())
        return false;
    for (Key k : mKeys)
        if (std::find(theirs.begin(), theirs.end(), k) == theirs.end())
            return false;
    return true;
}

Ref<KeyMgr> KeyMgr::uniqueKeys(const Ref<KeyMgr> &other) const
{
    auto result = makeRef<KeyMgr>();
    for (Key k : snapshot(other))
        if (!hasKey(k))
            result->add(k);
    return result;
}

Ref<NSIndexSet> KeyMgr::keysAsIndexSet() const
{
    auto set = NSMutableIndexSet::indexSet();
    for (Key k : mKeys)
        set->addIndex(k);
    return set;
}

void KeyMgr::add(Key key)
{
    KeyLocker lock(*mKeyLock);
    mKeys.push_back(key);
}

bool KeyMgr::addUnique(Key key)
{
    KeyLocker lock(*mKeyLock);
    if (std::find(mKeys.begin(), mKeys.end(), key) != mKeys.end())
        return false;
    mKeys.push_back(key);
    return true;
}

void KeyMgr::insertKey(Key key, NSUInteger atIndex)
{
    KeyLocker lock(*mKeyLock);
    if (atIndex > mKeys.size())
        NSException::raise(NSRangeException, "KeyMgr: insert index %lu beyond count %lu"_ns, atIndex,
                           NSUInteger(mKeys.size()));
    mKeys.insert(mKeys.begin() + long(atIndex), key);
}

void KeyMgr::replaceKeyAtIndex(NSUInteger index, Key withKey)
{
    KeyLocker lock(*mKeyLock);
    if (index < mKeys.size())
        mKeys[index] = withKey;
}

void KeyMgr::remove(Key key)
{
    KeyLocker lock(*mKeyLock);
    auto it = std::find(mKeys.begin(), mKeys.end(), key);
    if (it != mKeys.end())
        mKeys.erase(it);
}

void KeyMgr::removeAll()
{
    KeyLocker lock(*mKeyLock);
    mKeys.clear();
}

void KeyMgr::addWithKeyMgr(const Ref<KeyMgr> &other)
{
    for (Key k : snapshot(other))
        add(k);
}

void KeyMgr::addUniqueWithKeyMgr(const Ref<KeyMgr> &other)
{
    for (Key k : snapshot(other))
        addUnique(k);
}

void KeyMgr::removeWithKeyMgr(const Ref<KeyMgr> &other)
{
    for (Key k : snapshot(other))
        remove(k);
}

void KeyMgr::addWithKeySet(const KeySet &keys)
{
    for (Key k : keys)
        add(k);
}

void KeyMgr::addUniqueWithKeySet(const KeySet &keys)
{
    for (Key k : keys)
        addUnique(k);
}

void KeyMgr::addWithPhotoList(const KRPhotoListKeys &photos)
{
    NSUInteger n = photos.photoCount();
    for (NSUInteger i = 0; i < n; ++i)
        add(photos.photoKeyAtIndex(i));
}

void KeyMgr::addUniqueWithPhotoList(const KRPhotoListKeys &photos)
{
    NSUInteger n = photos.photoCount();
    for (NSUInteger i = 0; i < n; ++i)
        addUnique(photos.photoKeyAtIndex(i));
}

void KeyMgr::replaceContentsWithKeyMgr(const Ref<KeyMgr> &other)
{
    if (other.get() == this)
        return;
    removeAll();
    addWithKeyMgr(other);
}

void KeyMgr::_setKeys(const Ref<NSArray> &array)
{
    std::vector<Key> keys;
    if (array) {
        keys.reserve(array->count());
        for (const id &o : *array)
            if (kr_cast<NSNumber>(o) || kr_cast<KeyClass>(o))
                keys.push_back(KeyValueOfObject(o));
    }
    KeyLocker lock(*mKeyLock);
    mKeys = std::move(keys);
}

Ref<NSString> KeyMgr::description() const
{
    KeyLocker lock(*mKeyLock);
    char line[64];
    std::snprintf(line, sizeof line, "%zu Keys <0x%" PRIXPTR ">\n", mKeys.size(), reinterpret_cast<uintptr_t>(this));
    std::string text = line;
    for (Key k : mKeys) {
        std::snprintf(line, sizeof line, "  %u\n", k);
        text += line;
    }
    return NSString::stringWithUTF8String(text);
}

Ref<NSString> KeyMgr::listString() const
{
    KeyLocker lock(*mKeyLock);
    std::string text;
    for (size_t i = 0; i < mKeys.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(mKeys[i]);
    }
    return NSString::stringWithUTF8String(text);
}

void KeyMgr::encodeWithCoder(NSCoder &coder) const
{
    auto d = NSMutableDictionary::dictionary();
    encodeWithDictionary(d);
    coder.encodeObject(d);
}

void KeyMgr::initWithCoder(NSCoder &coder)
{
    if (coder.versionForClassName("KeyMgr") < 1)
        _setKeys(coder.decodeObjectOfClass<NSArray>());
    else
        initWithDictionary(coder.decodeObjectOfClass<NSDictionary>());
    mIsModified = false;
}

void KeyMgr::initWithDictionary(const Ref<NSDictionary> &dictionary)
{
    if (!dictionary) {
        removeAll();
        return;
    }
    if (auto data = kr_cast<NSData>(dictionary->objectForKey("KeyList"_ns))) {
        // The stored count is believed only as far as the data holds keys.
        std::vector<Key> keys;
        if (data->length() >= 4) {
            const uint8_t *p = data->bytes();
            size_t stored = getU32(p);
            size_t present = (data->length() - 4) / 4;
            size_t n = std::min(stored, present);
            keys.resize(n);
            for (size_t i = 0; i < n; ++i)
                keys[i] = getU32(p + 4 + 4 * i);
        }
        KeyLocker lock(*mKeyLock);
        mKeys = std::move(keys);
        return;
    }
    auto array = kr_cast<NSArray>(dictionary->objectForKey("Keys"_ns));
    if (!array)
        array = kr_cast<NSArray>(dictionary->objectForKey("Key_Array"_ns));
    _setKeys(array);
}

void KeyMgr::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const
{
    KeyLocker lock(*mKeyLock);
    std::vector<uint8_t> bytes(4 + 4 * mKeys.size());
    putU32(bytes.data(), uint32_t(mKeys.size()));
    for (size_t i = 0; i < mKeys.size(); ++i)
        putU32(bytes.data() + 4 + 4 * i, mKeys[i]);
    dictionary->setObject(NSData::dataWithVector(std::move(bytes)), "KeyList"_ns);
}

// ---- KeyKeyMapHolder

KR_DEFINE_CLASS(KeyKeyMapHolder, NSObject)
