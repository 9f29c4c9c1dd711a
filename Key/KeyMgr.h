// Record keys: the 32-bit keys that name every library object, carried
// through the object layer as
// - KeyMgr: an ordered list of keys (insertion order, duplicates allowed)
//   with its own recursive lock, archived in the older library files;
// - KeyClass: one key as an object (the form of single keys in archives);
// - KeyKeyMapHolder: an object that owns a map from key to key.
//
// Every KeyMgr operation holds the list's lock while it reads or changes the
// keys, so single operations are atomic across threads; sequences (a count
// followed by keyAtIndex, keys(), keysAsIndexSet) are not.
//
// Archived forms. KeyClass: {"Key" = number}. KeyMgr: {"KeyList" = data},
// the count as a big-endian 32-bit number followed by the keys, each
// big-endian 32-bit; older dictionaries hold "Keys" or "Key_Array" (arrays
// of numbers) instead, and archives of class version 0 hold that array
// itself. Counts read from archives never go beyond the bytes that are there.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

using Key = uint32_t;
using KeySet = std::set<Key>;  // ascending

inline constexpr NSUInteger kKeyNotFound = 0xFFFFFFFFu;

// The key an object stands for: a KeyClass's key or a number's
// unsignedLongValue (as a 32-bit key); 0 for anything else.
Key KeyValueOfObject(const id &object);

// The photos of a photo list, as far as key lists need them. The photo model
// implements it for its lists.
class KRPhotoListKeys {
public:
    virtual ~KRPhotoListKeys() = default;
    virtual NSUInteger photoCount() const = 0;
    virtual Key photoKeyAtIndex(NSUInteger index) const = 0;
};

class KeyClass : public NSObject {
    KR_DECLARE_CLASS(KeyClass, NSObject)
public:
    KeyClass() = default;  // init: key 1
    explicit KeyClass(Key key) : mKey(key) {}

    static Ref<KeyClass> keyWithKey(const id &key);
    static Ref<KeyClass> keyWithString(const Ref<NSString> &string);
    static Ref<KeyClass> keyWithUnsignedLong(Key key);
    void initWithKey(const id &key) { mKey = KeyValueOfObject(key); }
    void initWithString(const Ref<NSString> &string);
    void initWithUnsignedLong(Key key) { mKey = key; }

    Key unsignedLongValue() const { return mKey; }
    void setUnsignedLongValue(Key key) { mKey = key; }
    void setKey(const id &key) { mKey = KeyValueOfObject(key); }
    void increment() { ++mKey; }
    Ref<NSNumber> number() const;
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override { return mKey; }
    NSComparisonResult compare(const id &other) const;

    Ref<NSString> description() const override { return stringValue(); }
    Ref<NSString> stringValue() const;
    Ref<NSString> stringValueWithExtension(const Ref<NSString> &extension) const;

    id copyWithZone(void *zone) const override;
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;

private:
    Key mKey = 1;
};

class KeyMgr : public NSObject {
    KR_DECLARE_CLASS(KeyMgr, NSObject)
public:
    KeyMgr();

    // ---- Creating (the class forms make an instance of T, so a subclass gets its own kind)
    void initWithCapacity(NSUInteger capacity);
    void initWithKey(Key key);
    void initWithKeys(const Key *keys, NSUInteger count);
    void initWithKeyMgr(const Ref<KeyMgr> &other);
    void initWithKeySet(const KeySet &keys);
    template <class T = KeyMgr> static Ref<T> keyMgr() { return makeRef<T>(); }
    template <class T = KeyMgr> static Ref<T> keyMgrWithCapacity(NSUInteger n) { auto r = makeRef<T>(); r->initWithCapacity(n); return r; }
    template <class T = KeyMgr> static Ref<T> keyMgrWithKey(Key k) { auto r = makeRef<T>(); r->initWithKey(k); return r; }
    template <class T = KeyMgr> static Ref<T> keyMgrWithKeys(const Key *k, NSUInteger n) { auto r = makeRef<T>(); r->initWithKeys(k, n); return r; }
    template <class T = KeyMgr> static Ref<T> keyMgrWithKeyMgr(const Ref<KeyMgr> &o) { auto r = makeRef<T>(); r->initWithKeyMgr(o); return r; }
    template <class T = KeyMgr> static Ref<T> keyMgrWithKeySet(const KeySet &s) { auto r = makeRef<T>(); r->initWithKeySet(s); return r; }
    // A new list of the same class with the same keys.
    id copyWithZone(void *zone) const override;

    // ---- Reading
    NSUInteger count() const;
    // An index not below the count raises NSInternalInconsistencyException
    // "Index past bounds".
    Key keyAtIndex(NSUInteger index) const;
    NSUInteger findIndexForKey(Key key) const;  // kKeyNotFound when absent
    bool hasKey(Key key) const { return findIndexForKey(key) != kKeyNotFound; }
    // Any object of an array or set (read as a key) is in the list.
    bool hasAnyKeys(const id &collection) const;
    // Same count, and every key of this list is in the other (membership).
    bool isEqualKeys(const id &other) const;
    // The other list's keys that this list lacks, in the other's order.
    Ref<KeyMgr> uniqueKeys(const Ref<KeyMgr> &other) const;
    Ref<NSIndexSet> keysAsIndexSet() const;
    // The array itself, not locked: for callers that hold their own transaction.
    const std::vector<Key> &keys() const { return mKeys; }
    bool isModified() const { return mIsModified; }

    // ---- Changing
    void add(Key key);
    void addKey(Key key) { add(key); }
    bool addUnique(Key key);
    // The index must not exceed the count (NSRangeException otherwise).
    void insertKey(Key key, NSUInteger atIndex);
    void replaceKeyAtIndex(NSUInteger index, Key withKey);  // ignored past the end
    void remove(Key key);
    void removeAll();
    void addWithKeyMgr(const Ref<KeyMgr> &other);
    void addUniqueWithKeyMgr(const Ref<KeyMgr> &other);
    void removeWithKeyMgr(const Ref<KeyMgr> &other);
    void addWithKeySet(const KeySet &keys);
    void addUniqueWithKeySet(const KeySet &keys);
    void addWithPhotoList(const KRPhotoListKeys &photos);
    void addUniqueWithPhotoList(const KRPhotoListKeys &photos);
    void replaceContentsWithKeyMgr(const Ref<KeyMgr> &other);
    // Replaces every key by the keys of an array's number objects.
    void _setKeys(const Ref<NSArray> &array);

    // ---- Text
    Ref<NSString> description() const override;
    Ref<NSString> listString() const;

    // ---- Archiving
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;

    NSRecursiveLock &keyLock() const { return *mKeyLock; }

private:
    std::vector<Key> mKeys;
    bool mIsModified = false;
    Ref<NSRecursiveLock> mKeyLock;
};

class KeyKeyMapHolder : public NSObject {
    KR_DECLARE_CLASS(KeyKeyMapHolder, NSObject)
public:
    using Map = std::map<Key, Key>;
    KeyKeyMapHolder() : _map(std::make_unique<Map>()) {}
    explicit KeyKeyMapHolder(std::unique_ptr<Map> map) : _map(map ? std::move(map) : std::make_unique<Map>()) {}

    static Ref<KeyKeyMapHolder> create() { return makeRef<KeyKeyMapHolder>(); }
    // Takes over the map.
    static Ref<KeyKeyMapHolder> hold(std::unique_ptr<Map> map) { return makeRef<KeyKeyMapHolder>(std::move(map)); }
    Map &map() { return *_map; }

private:
    std::unique_ptr<Map> _map;
};
