// NSDictionary / NSMutableDictionary: objects by key. Keys are copied when
// stored (copy(): a mutable string key becomes an immutable string) and
// looked up by hash()/isEqual(). Iteration order is insertion order while no
// key is removed (a removal moves the last entry into the hole); descriptions
// sort string keys. Small dictionaries find a key by walking their keys'
// hashes, behind a one-word filter of them that tells most absent keys at
// once; larger ones keep a hash index, and first try the entry after the
// one found last (keys looked up in the order they were stored), then the
// one found last (a key looked up again). Not thread-safe.
// Iterate with range-for over entries: `for (const auto &[key, value] : *dict)`.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class NSString;
class NSArray;
class NSEnumerator;
class NSMutableDictionary;

class NSDictionary : public NSObject {
    KR_DECLARE_CLASS(NSDictionary, NSObject)
public:
    using Entry = std::pair<id, id>;  // key, value
    using const_iterator = std::vector<Entry>::const_iterator;

    NSDictionary() = default;

    static Ref<NSDictionary> dictionary();
    static Ref<NSDictionary> dictionaryWithObject(const id &object, const id &key);
    // Values and keys alternate: dictionaryWithObjectsAndKeys(v1, k1, v2, k2).
    template <class... T>
    static Ref<NSDictionary> dictionaryWithObjectsAndKeys(const T &...objectsAndKeys) {
        static_assert(sizeof...(T) % 2 == 0, "values and keys come in pairs");
        return dictionaryWithAlternating(std::vector<id>{id(objectsAndKeys)...});
    }
    // Same count required, else NSInvalidArgumentException.
    static Ref<NSDictionary> dictionaryWithObjects(const Ref<NSArray> &objects, const Ref<NSArray> &keys);
    static Ref<NSDictionary> dictionaryWithDictionary(const Ref<NSDictionary> &other);  // nil -> empty
    // copyItems: each value is copied (copy()), one level deep.
    static Ref<NSDictionary> dictionaryWithDictionary(const Ref<NSDictionary> &other, bool copyItems);
    static Ref<NSDictionary> dictionaryWithAlternating(const std::vector<id> &objectsAndKeys);
    // Property-list file I/O, defined with the property-list codec
    // (helper "services").
    static Ref<NSDictionary> dictionaryWithContentsOfFile(const Ref<NSString> &path);
    bool writeToFile(const Ref<NSString> &path, bool atomically) const;

    NSUInteger count() const noexcept { return mEntries.size(); }
    id objectForKey(const id &key) const;  // nil when absent (and for a nil key)
    // The stored object itself, for a key whose hash() the caller has
    // worked out (a key object that keeps its own): nil when absent. The
    // reference holds while the dictionary is not changed.
    const id &storedObjectForKey(const id &key, NSUInteger keyHash) const {
        if (mSlots.empty() && !(mFilter & filterBit(keyHash))) return kNoObject;
        return storedObjectFound(key, keyHash);
    }
    id valueForKey(const Ref<NSString> &key) const;  // objectForKey
    Ref<NSArray> allKeys() const;
    Ref<NSArray> allValues() const;
    Ref<NSArray> allKeysForObject(const id &object) const;
    Ref<NSArray> keysSortedByValueUsingSelector(SEL comparator) const;
    Ref<NSArray> objectsForKeys(const Ref<NSArray> &keys, const id &notFoundMarker) const;
    Ref<NSEnumerator> keyEnumerator() const;
    Ref<NSEnumerator> objectEnumerator() const;
    bool isEqualToDictionary(const Ref<NSDictionary> &other) const;

    const std::vector<Entry> &entries() const noexcept { return mEntries; }
    const_iterator begin() const noexcept { return mEntries.begin(); }
    const_iterator end() const noexcept { return mEntries.end(); }

    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;  // the count
    // Old-style property list: "{\n    key = value;\n}", "{}" when empty.
    Ref<NSString> description() const override;
    Ref<NSString> descriptionWithLocale(const id &locale, unsigned level) const override;
    id copyWithZone(void *zone) const override;
    id mutableCopyWithZone(void *zone) const override;
    Ref<NSDictionary> copy() const;
    Ref<NSMutableDictionary> mutableCopy() const;

protected:
    void put(const id &key, const id &object, const char *method);
    void put(const id &key, id object, const char *method, std::size_t hash);
    bool erase(const id &key);
    void reserve(std::size_t n);
    std::vector<Entry> mEntries;

private:
    // Up to this many entries a lookup walks mHashes; past it, mSlots.
    static constexpr std::size_t kLinearLimit = 32;
    static constexpr std::size_t kAbsent = std::size_t(-1);
    inline static const id kNoObject;
    static constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ull;  // spreads poor hashes (addresses, small numbers)
    static std::uint64_t spread(std::size_t hash) noexcept { return std::uint64_t(hash) * kSpread; }
    static std::uint64_t filterBit(std::size_t hash) noexcept { return std::uint64_t(1) << (spread(hash) >> 58); }
    const id &storedObjectFound(const id &key, std::size_t hash) const;
    std::size_t find(const id &key, std::size_t hash) const;  // kAbsent when absent
    std::size_t slotOf(std::size_t position) const;
    void placeSlot(std::size_t position);
    void makeSlots(std::size_t capacity);
    void clearSlot(std::size_t slot);
    std::vector<std::size_t> mHashes;  // each entry's key hash
    // A bit for each stored key's hash (filterBit), set as keys are stored
    // and made again as they are removed while the dictionary walks mHashes.
    std::uint64_t mFilter = 0;
    // Open addressing over the entries once there are many (empty before):
    // each slot holds a tag of the hash (high half) and position + 1 (low
    // half, 0: empty); the capacity is a power of two, at most half full.
    std::vector<std::uint64_t> mSlots;
    unsigned mShift = 64;  // 64 - log2 of the capacity
    // With slots: the position after the entry the last lookup found; its
    // key and then the found one's are compared (hash, then isEqual) before
    // the slots are probed; a stale position only misses (readers may share
    // the dictionary).
    // Positions fit the slots' 32 bits.
    mutable std::atomic<std::uint32_t> mNextFound{0};
    friend class NSMutableDictionary;
};

class NSMutableDictionary : public NSDictionary {
    KR_DECLARE_CLASS(NSMutableDictionary, NSDictionary)
public:
    NSMutableDictionary() = default;

    static Ref<NSMutableDictionary> dictionary();
    static Ref<NSMutableDictionary> dictionaryWithCapacity(NSUInteger capacity);
    static Ref<NSMutableDictionary> dictionaryWithDictionary(const Ref<NSDictionary> &other);
    template <class... T>
    static Ref<NSMutableDictionary> dictionaryWithObjectsAndKeys(const T &...objectsAndKeys) {
        auto d = dictionary();
        d->addEntriesFromDictionary(NSDictionary::dictionaryWithObjectsAndKeys(objectsAndKeys...));
        return d;
    }

    // A nil object or key raises NSInvalidArgumentException.
    void setObject(const id &object, const id &key);
    // setObject:forKey: for a key whose hash() the caller has worked out (a
    // key object that keeps its own); the object is moved in.
    void setObject(id object, const id &key, NSUInteger keyHash);
    // Like setObject, but a nil value removes the key.
    void setValue(const id &value, const Ref<NSString> &key);
    void removeObjectForKey(const id &key);
    void removeObjectsForKeys(const Ref<NSArray> &keys);
    void removeAllObjects() noexcept;
    void addEntriesFromDictionary(const Ref<NSDictionary> &other);
    void setDictionary(const Ref<NSDictionary> &other);

    id copyWithZone(void *zone) const override;
};
