// NSSet / NSMutableSet / NSCountedSet: unordered collections of distinct
// objects (by hash()/isEqual()). Iteration order is insertion order while no
// object is removed. Not thread-safe.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <unordered_map>
#include <vector>

class NSArray;
class NSEnumerator;
class NSMutableSet;

class NSSet : public NSObject {
    KR_DECLARE_CLASS(NSSet, NSObject)
public:
    using const_iterator = std::vector<id>::const_iterator;

    NSSet() = default;

    static Ref<NSSet> set();
    static Ref<NSSet> setWithObject(const id &object);
    template <class... T>
    static Ref<NSSet> setWithObjects(const T &...objects) {
        return setWithVector(std::vector<id>{id(objects)...});
    }
    static Ref<NSSet> setWithVector(const std::vector<id> &objects);
    static Ref<NSSet> setWithArray(const Ref<NSArray> &array);
    static Ref<NSSet> setWithSet(const Ref<NSSet> &other);

    NSUInteger count() const noexcept { return mObjects.size(); }
    bool containsObject(const id &object) const;
    id member(const id &object) const;  // the stored equal object, or nil
    id anyObject() const;               // nil when empty
    Ref<NSArray> allObjects() const;
    bool isSubsetOfSet(const Ref<NSSet> &other) const;
    bool intersectsSet(const Ref<NSSet> &other) const;
    bool isEqualToSet(const Ref<NSSet> &other) const;
    Ref<NSSet> setByAddingObject(const id &object) const;
    Ref<NSSet> setByAddingObjectsFromArray(const Ref<NSArray> &array) const;
    Ref<NSSet> setByAddingObjectsFromSet(const Ref<NSSet> &other) const;
    Ref<NSEnumerator> objectEnumerator() const;
    void makeObjectsPerformSelector(SEL sel) const;

    const std::vector<id> &objects() const noexcept { return mObjects; }
    const_iterator begin() const noexcept { return mObjects.begin(); }
    const_iterator end() const noexcept { return mObjects.end(); }

    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;  // the count
    // "{(\n    a,\n    b\n)}"
    Ref<NSString> description() const override;
    Ref<NSString> descriptionWithLocale(const id &locale, unsigned level) const override;
    id copyWithZone(void *zone) const override;
    id mutableCopyWithZone(void *zone) const override;
    Ref<NSSet> copy() const;
    Ref<NSMutableSet> mutableCopy() const;

protected:
    // Adds when absent; answers true when added.
    bool insert(const id &object, const char *method);
    bool erase(const id &object);
    void clear() noexcept;
    std::vector<id> mObjects;
    std::unordered_map<id, std::size_t, kr::ObjectHash, kr::ObjectEqual> mIndex;
};

class NSMutableSet : public NSSet {
    KR_DECLARE_CLASS(NSMutableSet, NSSet)
public:
    NSMutableSet() = default;

    static Ref<NSMutableSet> set();
    static Ref<NSMutableSet> setWithCapacity(NSUInteger capacity);
    static Ref<NSMutableSet> setWithArray(const Ref<NSArray> &array);
    static Ref<NSMutableSet> setWithSet(const Ref<NSSet> &other);
    template <class... T>
    static Ref<NSMutableSet> setWithObjects(const T &...objects) {
        auto s = set();
        (s->addObject(id(objects)), ...);
        return s;
    }

    virtual void addObject(const id &object);  // nil raises NSInvalidArgumentException
    virtual void removeObject(const id &object);
    void addObjectsFromArray(const Ref<NSArray> &array);
    void unionSet(const Ref<NSSet> &other);
    void minusSet(const Ref<NSSet> &other);
    void intersectSet(const Ref<NSSet> &other);
    void setSet(const Ref<NSSet> &other);
    virtual void removeAllObjects();

    id copyWithZone(void *zone) const override;
};

// A set that counts how often each object was added; removeObject lowers
// the count and removes the object at zero.
class NSCountedSet : public NSMutableSet {
    KR_DECLARE_CLASS(NSCountedSet, NSMutableSet)
public:
    NSCountedSet() = default;

    static Ref<NSCountedSet> set();
    static Ref<NSCountedSet> setWithArray(const Ref<NSArray> &array);

    NSUInteger countForObject(const id &object) const;  // 0 when absent
    void addObject(const id &object) override;
    void removeObject(const id &object) override;
    void removeAllObjects() override;

    bool isEqual(const id &other) const override;  // same objects with the same counts
    Ref<NSString> description() const override;
    id copyWithZone(void *zone) const override;
    id mutableCopyWithZone(void *zone) const override;

private:
    std::unordered_map<id, NSUInteger, kr::ObjectHash, kr::ObjectEqual> mCounts;
};
