// NSArray / NSMutableArray: ordered collections of objects (never nil: use
// NSNull to mark a hole). Not thread-safe; share immutable arrays instead.
// Iterate with range-for: `for (const id &o : *array)`.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRange.h"

#include <functional>
#include <vector>

class NSString;
class NSIndexSet;
class NSEnumerator;
class NSMutableArray;

using NSComparator = std::function<NSComparisonResult(const id &a, const id &b)>;

class NSArray : public NSObject {
    KR_DECLARE_CLASS(NSArray, NSObject)
public:
    using const_iterator = std::vector<id>::const_iterator;

    NSArray() = default;
    explicit NSArray(std::vector<id> objects);  // a nil element raises NSInvalidArgumentException

    static Ref<NSArray> array();
    static Ref<NSArray> arrayWithObject(const id &object);
    template <class... T>
    static Ref<NSArray> arrayWithObjects(const T &...objects) {
        return arrayWithVector(std::vector<id>{id(objects)...});
    }
    static Ref<NSArray> arrayWithObjectsCount(const id *objects, NSUInteger count);
    static Ref<NSArray> arrayWithVector(std::vector<id> objects);
    static Ref<NSArray> arrayWithArray(const Ref<NSArray> &other);  // nil -> empty
    // copyItems: each element is copied (copy()), one level deep.
    static Ref<NSArray> arrayWithArray(const Ref<NSArray> &other, bool copyItems);
    // Property-list file I/O, defined with the property-list codec
    // (helper "services").
    static Ref<NSArray> arrayWithContentsOfFile(const Ref<NSString> &path);
    bool writeToFile(const Ref<NSString> &path, bool atomically) const;

    NSUInteger count() const noexcept { return mObjects.size(); }
    id objectAtIndex(NSUInteger index) const;  // NSRangeException past the end
    id firstObject() const;                    // nil when empty
    id lastObject() const;                     // nil when empty
    bool containsObject(const id &object) const;
    NSUInteger indexOfObject(const id &object) const;  // by isEqual; NSNotFound
    NSUInteger indexOfObject(const id &object, NSRange range) const;
    NSUInteger indexOfObjectIdenticalTo(const id &object) const;
    id firstObjectCommonWithArray(const Ref<NSArray> &other) const;
    Ref<NSArray> objectsAtIndexes(const Ref<NSIndexSet> &indexes) const;
    Ref<NSArray> subarrayWithRange(NSRange range) const;
    Ref<NSArray> arrayByAddingObject(const id &object) const;
    Ref<NSArray> arrayByAddingObjectsFromArray(const Ref<NSArray> &other) const;
    // Descriptions of the elements joined by the separator.
    Ref<NSString> componentsJoinedByString(const Ref<NSString> &separator) const;
    bool isEqualToArray(const Ref<NSArray> &other) const;
    // Elements that are strings whose path extension is in the list.
    Ref<NSArray> pathsMatchingExtensions(const Ref<NSArray> &extensions) const;

    // Stable sorts. The selector names a registered method of the elements
    // taking the other element and answering an NSComparisonResult.
    Ref<NSArray> sortedArrayUsingSelector(SEL comparator) const;
    Ref<NSArray> sortedArrayUsingComparator(const NSComparator &comparator) const;
    Ref<NSArray> sortedArrayUsingFunction(NSInteger (*comparator)(const id &, const id &, void *), void *context) const;

    Ref<NSEnumerator> objectEnumerator() const;
    Ref<NSEnumerator> reverseObjectEnumerator() const;
    void makeObjectsPerformSelector(SEL sel) const;
    void makeObjectsPerformSelector(SEL sel, const id &argument) const;

    const std::vector<id> &objects() const noexcept { return mObjects; }
    const_iterator begin() const noexcept { return mObjects.begin(); }
    const_iterator end() const noexcept { return mObjects.end(); }

    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;  // the count, as on the platform
    // Old-style property list: "(\n    a,\n    b\n)", "()" when empty.
    Ref<NSString> description() const override;
    Ref<NSString> descriptionWithLocale(const id &locale, unsigned level) const override;
    id copyWithZone(void *zone) const override;
    id mutableCopyWithZone(void *zone) const override;
    Ref<NSArray> copy() const;
    Ref<NSMutableArray> mutableCopy() const;

protected:
    static void checkObject(const id &object, const char *method);
    void checkIndex(NSUInteger index, const char *method) const;
    std::vector<id> mObjects;
};

class NSMutableArray : public NSArray {
    KR_DECLARE_CLASS(NSMutableArray, NSArray)
public:
    NSMutableArray() = default;
    explicit NSMutableArray(std::vector<id> objects) : NSArray(std::move(objects)) {}

    static Ref<NSMutableArray> array();
    static Ref<NSMutableArray> arrayWithCapacity(NSUInteger capacity);
    static Ref<NSMutableArray> arrayWithArray(const Ref<NSArray> &other);
    static Ref<NSMutableArray> arrayWithVector(std::vector<id> objects);
    template <class... T>
    static Ref<NSMutableArray> arrayWithObjects(const T &...objects) {
        return arrayWithVector(std::vector<id>{id(objects)...});
    }

    void addObject(const id &object);  // nil raises NSInvalidArgumentException
    void addObjectsFromArray(const Ref<NSArray> &other);
    void insertObject(const id &object, NSUInteger index);  // index <= count
    void insertObjects(const Ref<NSArray> &objects, const Ref<NSIndexSet> &indexes);
    void removeObjectAtIndex(NSUInteger index);
    void removeLastObject();  // NSRangeException when empty
    void removeObject(const id &object);  // every equal element
    void removeObject(const id &object, NSRange range);
    void removeObjectIdenticalTo(const id &object);
    void removeObjectsInArray(const Ref<NSArray> &objects);
    void removeObjectsInRange(NSRange range);
    void removeObjectsAtIndexes(const Ref<NSIndexSet> &indexes);
    void removeAllObjects() noexcept { mObjects.clear(); }
    void replaceObjectAtIndex(NSUInteger index, const id &object);
    void replaceObjectsInRange(NSRange range, const Ref<NSArray> &objects);
    void exchangeObjectAtIndex(NSUInteger index1, NSUInteger index2);
    void setArray(const Ref<NSArray> &other);
    void sortUsingSelector(SEL comparator);
    void sortUsingComparator(const NSComparator &comparator);
    void sortUsingFunction(NSInteger (*comparator)(const id &, const id &, void *), void *context);

    id copyWithZone(void *zone) const override;
};

// Deep copy of a property-list-like tree (arrays, dictionaries, sets and
// leaves). mutableContainers: arrays, dictionaries and sets become mutable;
// mutableLeaves: strings and data become mutable too. Other leaves are
// copied with copy().
id kr_deepCopy(const id &object, bool mutableContainers, bool mutableLeaves);
