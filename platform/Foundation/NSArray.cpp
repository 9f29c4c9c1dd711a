#include "platform/Foundation/NSArray.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSEnumerator.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

KR_DEFINE_CLASS(NSArray, NSObject)
KR_DEFINE_CLASS(NSMutableArray, NSArray)

namespace kr {
// An element inside a collection description: strings in property-list
// quoting, other objects by their nested description.
std::u16string describeItem(const id &item, const id &locale, unsigned level) {
    if (auto s = kr_cast<NSString>(item)) return s->quotedPropertyListString()->utf16();
    if (!item) return u"(null)";
    auto d = item->descriptionWithLocale(locale, level);
    return d ? d->utf16() : u"(null)";
}

std::u16string indentation(unsigned level) { return std::u16string(4 * static_cast<std::size_t>(level), u' '); }

// A list of elements, one a line, between `open` and `close` ("(" ")" for an
// array, "{(" ")}" for a set); just the two together when empty.
Ref<NSString> describeList(const std::vector<id> &items, std::u16string_view open, std::u16string_view close,
                           const id &locale, unsigned level) {
    std::u16string out(open);
    if (items.empty()) return NSString::stringWithUTF16(out.append(close));
    out += u"\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += indentation(level + 1);
        out += describeItem(items[i], locale, level + 1);
        out += i + 1 < items.size() ? u",\n" : u"\n";
    }
    out += indentation(level);
    out += close;
    return NSString::stringWithUTF16(std::move(out));
}
}  // namespace kr

namespace {
NSComparisonResult resultOf(const id &r) {
    auto n = kr_cast<NSNumber>(r);
    if (!n) return NSOrderedSame;
    long long v = n->longLongValue();
    return v < 0 ? NSOrderedAscending : v > 0 ? NSOrderedDescending : NSOrderedSame;
}

NSComparator selectorComparator(SEL sel) {
    // The implementation is looked up once per class of receiver, not per
    // comparison.
    NSClass *lastClass = nullptr;
    std::shared_ptr<const KRMethodImp> imp;
    return [sel, lastClass, imp](const id &a, const id &b) mutable {
        NSClass *cls = a->getClass();
        if (cls != lastClass) {
            imp = cls->methodPointerForSelector(sel);
            if (!imp) return resultOf(a->performSelector(sel, b));  // raises "unrecognized selector"
            lastClass = cls;
        }
        return resultOf((*imp)(a.get(), b, id()));
    };
}

void sortObjects(std::vector<id> &v, const NSComparator &cmp) {
    if (!cmp) kr::raiseInvalidArgument("sort: no comparator");
    std::stable_sort(v.begin(), v.end(), [&](const id &a, const id &b) { return cmp(a, b) == NSOrderedAscending; });
}

[[noreturn]] void indexError(const char *method, NSUInteger index, NSUInteger count) {
    if (count == 0)
        NSException::raise(NSRangeException, "-[NSArray %s]: index %lu beyond bounds for empty array"_ns, method, index);
    NSException::raise(NSRangeException, "-[NSArray %s]: index %lu beyond bounds [0 .. %lu]"_ns, method, index, count - 1);
}

void checkArrayRange(NSRange r, NSUInteger count, const char *method) {
    if (r.location > count || r.length > count - r.location)
        NSException::raise(NSRangeException, "-[NSArray %s]: range {%lu, %lu} extends beyond bounds [0 .. %lu]"_ns,
                           method, r.location, r.length, count);
}
}  // namespace

void NSArray::checkObject(const id &object, const char *method) {
    if (!object) NSException::raise(NSInvalidArgumentException, "-[NSArray %s]: attempt to insert nil object"_ns, method);
}

void NSArray::checkIndex(NSUInteger index, const char *method) const {
    if (index >= mObjects.size()) indexError(method, index, mObjects.size());
}

NSArray::NSArray(std::vector<id> objects) : mObjects(std::move(objects)) {
    for (const id &o : mObjects) checkObject(o, "initWithObjects:");
}

Ref<NSArray> NSArray::array() { return makeRef<NSArray>(); }

Ref<NSArray> NSArray::arrayWithObject(const id &object) { return makeRef<NSArray>(std::vector<id>{object}); }

Ref<NSArray> NSArray::arrayWithObjectsCount(const id *objects, NSUInteger count) {
    if (!objects && count) kr::raiseInvalidArgument("arrayWithObjects:count: null objects");
    return makeRef<NSArray>(std::vector<id>(objects, objects + count));
}

Ref<NSArray> NSArray::arrayWithVector(std::vector<id> objects) { return makeRef<NSArray>(std::move(objects)); }

Ref<NSArray> NSArray::arrayWithArray(const Ref<NSArray> &other) {
    return makeRef<NSArray>(other ? other->mObjects : std::vector<id>());
}

Ref<NSArray> NSArray::arrayWithArray(const Ref<NSArray> &other, bool copyItems) {
    if (!copyItems || !other) return arrayWithArray(other);
    std::vector<id> v;
    v.reserve(other->mObjects.size());
    for (const id &o : other->mObjects) v.push_back(o->copy());
    return makeRef<NSArray>(std::move(v));
}

id NSArray::objectAtIndex(NSUInteger index) const {
    checkIndex(index, "objectAtIndex:");
    return mObjects[index];
}

id NSArray::firstObject() const { return mObjects.empty() ? id() : mObjects.front(); }

id NSArray::lastObject() const { return mObjects.empty() ? id() : mObjects.back(); }

bool NSArray::containsObject(const id &object) const { return indexOfObject(object) != NSNotFound; }

NSUInteger NSArray::indexOfObject(const id &object) const {
    return indexOfObject(object, NSMakeRange(0, mObjects.size()));
}

NSUInteger NSArray::indexOfObject(const id &object, NSRange range) const {
    checkArrayRange(range, mObjects.size(), "indexOfObject:inRange:");
    if (!object) return NSNotFound;
    for (NSUInteger i = range.location; i < NSMaxRange(range); ++i)
        if (mObjects[i] == object || mObjects[i]->isEqual(object)) return i;
    return NSNotFound;
}

NSUInteger NSArray::indexOfObjectIdenticalTo(const id &object) const {
    for (NSUInteger i = 0; i < mObjects.size(); ++i)
        if (mObjects[i] == object) return i;
    return NSNotFound;
}

id NSArray::firstObjectCommonWithArray(const Ref<NSArray> &other) const {
    if (!other) return nullptr;
    for (const id &o : mObjects)
        if (other->containsObject(o)) return o;
    return nullptr;
}

Ref<NSArray> NSArray::objectsAtIndexes(const Ref<NSIndexSet> &indexes) const {
    if (!indexes) kr::raiseInvalidArgument("-[NSArray objectsAtIndexes:]: nil index set");
    std::vector<id> v;
    for (NSUInteger i : *indexes) {
        checkIndex(i, "objectsAtIndexes:");
        v.push_back(mObjects[i]);
    }
    return makeRef<NSArray>(std::move(v));
}

Ref<NSArray> NSArray::subarrayWithRange(NSRange range) const {
    checkArrayRange(range, mObjects.size(), "subarrayWithRange:");
    auto b = mObjects.begin() + static_cast<std::ptrdiff_t>(range.location);
    return makeRef<NSArray>(std::vector<id>(b, b + static_cast<std::ptrdiff_t>(range.length)));
}

Ref<NSArray> NSArray::arrayByAddingObject(const id &object) const {
    checkObject(object, "arrayByAddingObject:");
    std::vector<id> v = mObjects;
    v.push_back(object);
    return makeRef<NSArray>(std::move(v));
}

Ref<NSArray> NSArray::arrayByAddingObjectsFromArray(const Ref<NSArray> &other) const {
    std::vector<id> v = mObjects;
    if (other) v.insert(v.end(), other->mObjects.begin(), other->mObjects.end());
    return makeRef<NSArray>(std::move(v));
}

Ref<NSString> NSArray::componentsJoinedByString(const Ref<NSString> &separator) const {
    std::u16string out;
    for (std::size_t i = 0; i < mObjects.size(); ++i) {
        if (i && separator) out += separator->utf16();
        auto d = mObjects[i]->description();
        if (d) out += d->utf16();
    }
    return NSString::stringWithUTF16(std::move(out));
}

bool NSArray::isEqualToArray(const Ref<NSArray> &other) const {
    if (!other) return false;
    if (other.get() == this) return true;
    if (other->mObjects.size() != mObjects.size()) return false;
    for (std::size_t i = 0; i < mObjects.size(); ++i)
        if (mObjects[i] != other->mObjects[i] && !mObjects[i]->isEqual(other->mObjects[i])) return false;
    return true;
}

Ref<NSArray> NSArray::pathsMatchingExtensions(const Ref<NSArray> &extensions) const {
    std::vector<id> v;
    if (!extensions) return makeRef<NSArray>();
    for (const id &o : mObjects)
        if (auto s = kr_cast<NSString>(o))
            if (extensions->containsObject(s->pathExtension())) v.push_back(o);
    return makeRef<NSArray>(std::move(v));
}

Ref<NSArray> NSArray::sortedArrayUsingSelector(SEL comparator) const {
    return sortedArrayUsingComparator(selectorComparator(comparator));
}

Ref<NSArray> NSArray::sortedArrayUsingComparator(const NSComparator &comparator) const {
    std::vector<id> v = mObjects;
    sortObjects(v, comparator);
    return makeRef<NSArray>(std::move(v));
}

Ref<NSArray> NSArray::sortedArrayUsingFunction(NSInteger (*comparator)(const id &, const id &, void *),
                                               void *context) const {
    if (!comparator) kr::raiseInvalidArgument("sortedArrayUsingFunction: null function");
    return sortedArrayUsingComparator([comparator, context](const id &a, const id &b) {
        NSInteger r = comparator(a, b, context);
        return r < 0 ? NSOrderedAscending : r > 0 ? NSOrderedDescending : NSOrderedSame;
    });
}

Ref<NSEnumerator> NSArray::objectEnumerator() const { return makeRef<NSEnumerator>(mObjects); }

Ref<NSEnumerator> NSArray::reverseObjectEnumerator() const {
    return makeRef<NSEnumerator>(std::vector<id>(mObjects.rbegin(), mObjects.rend()));
}

void NSArray::makeObjectsPerformSelector(SEL sel) const {
    std::vector<id> snapshot = mObjects;
    for (const id &o : snapshot) o->performSelector(sel);
}

void NSArray::makeObjectsPerformSelector(SEL sel, const id &argument) const {
    std::vector<id> snapshot = mObjects;
    for (const id &o : snapshot) o->performSelector(sel, argument);
}

bool NSArray::isEqual(const id &other) const {
    auto a = kr_cast<NSArray>(other);
    return a && isEqualToArray(a);
}

NSUInteger NSArray::hash() const { return mObjects.size(); }

Ref<NSString> NSArray::description() const { return descriptionWithLocale(id(), 0); }

Ref<NSString> NSArray::descriptionWithLocale(const id &locale, unsigned level) const {
    return kr::describeList(mObjects, u"(", u")", locale, level);
}

id NSArray::copyWithZone(void *) const { return self(); }

id NSArray::mutableCopyWithZone(void *) const { return makeRef<NSMutableArray>(mObjects); }

Ref<NSArray> NSArray::copy() const { return Ref<NSArray>(static_cast<NSArray *>(copyWithZone(nullptr).get())); }

Ref<NSMutableArray> NSArray::mutableCopy() const { return makeRef<NSMutableArray>(mObjects); }

// ---------------------------------------------------------------------------
// NSMutableArray

Ref<NSMutableArray> NSMutableArray::array() { return makeRef<NSMutableArray>(); }

Ref<NSMutableArray> NSMutableArray::arrayWithCapacity(NSUInteger capacity) {
    auto a = makeRef<NSMutableArray>();
    a->mObjects.reserve(std::min<NSUInteger>(capacity, 1u << 20));
    return a;
}

Ref<NSMutableArray> NSMutableArray::arrayWithArray(const Ref<NSArray> &other) {
    return makeRef<NSMutableArray>(other ? other->objects() : std::vector<id>());
}

Ref<NSMutableArray> NSMutableArray::arrayWithVector(std::vector<id> objects) {
    return makeRef<NSMutableArray>(std::move(objects));
}

void NSMutableArray::addObject(const id &object) {
    checkObject(object, "addObject:");
    mObjects.push_back(object);
}

void NSMutableArray::addObjectsFromArray(const Ref<NSArray> &other) {
    if (!other) return;
    std::vector<id> copy = other->objects();  // other may be this array
    mObjects.insert(mObjects.end(), copy.begin(), copy.end());
}

void NSMutableArray::insertObject(const id &object, NSUInteger index) {
    checkObject(object, "insertObject:atIndex:");
    if (index > mObjects.size()) indexError("insertObject:atIndex:", index, mObjects.size() + 1);
    mObjects.insert(mObjects.begin() + static_cast<std::ptrdiff_t>(index), object);
}

void NSMutableArray::insertObjects(const Ref<NSArray> &objects, const Ref<NSIndexSet> &indexes) {
    if (!objects || !indexes || objects->count() != indexes->count())
        kr::raiseInvalidArgument("-[NSMutableArray insertObjects:atIndexes:]: counts differ");
    std::size_t k = 0;
    std::vector<id> items = objects->objects();
    for (NSUInteger i : *indexes) insertObject(items[k++], i);
}

void NSMutableArray::removeObjectAtIndex(NSUInteger index) {
    checkIndex(index, "removeObjectAtIndex:");
    mObjects.erase(mObjects.begin() + static_cast<std::ptrdiff_t>(index));
}

void NSMutableArray::removeLastObject() {
    if (mObjects.empty()) indexError("removeLastObject", 0, 0);
    mObjects.pop_back();
}

void NSMutableArray::removeObject(const id &object) { removeObject(object, NSMakeRange(0, mObjects.size())); }

void NSMutableArray::removeObject(const id &object, NSRange range) {
    checkArrayRange(range, mObjects.size(), "removeObject:inRange:");
    if (!object) return;
    id keep = object;  // the argument may be an element of this array
    auto b = mObjects.begin() + static_cast<std::ptrdiff_t>(range.location);
    auto e = b + static_cast<std::ptrdiff_t>(range.length);
    auto newEnd = std::remove_if(b, e, [&](const id &o) { return o == keep || o->isEqual(keep); });
    mObjects.erase(newEnd, e);
}

void NSMutableArray::removeObjectIdenticalTo(const id &object) {
    id keep = object;
    mObjects.erase(std::remove(mObjects.begin(), mObjects.end(), keep), mObjects.end());
}

void NSMutableArray::removeObjectsInArray(const Ref<NSArray> &objects) {
    if (!objects) return;
    std::vector<id> others = objects->objects();
    auto set = NSSet::setWithVector(others);
    mObjects.erase(std::remove_if(mObjects.begin(), mObjects.end(), [&](const id &o) { return set->containsObject(o); }),
                   mObjects.end());
}

void NSMutableArray::removeObjectsInRange(NSRange range) {
    checkArrayRange(range, mObjects.size(), "removeObjectsInRange:");
    auto b = mObjects.begin() + static_cast<std::ptrdiff_t>(range.location);
    mObjects.erase(b, b + static_cast<std::ptrdiff_t>(range.length));
}

void NSMutableArray::removeObjectsAtIndexes(const Ref<NSIndexSet> &indexes) {
    if (!indexes) kr::raiseInvalidArgument("-[NSMutableArray removeObjectsAtIndexes:]: nil index set");
    if (indexes->count() && indexes->lastIndex() >= mObjects.size())
        indexError("removeObjectsAtIndexes:", indexes->lastIndex(), mObjects.size());
    const auto &ranges = indexes->ranges();
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        auto b = mObjects.begin() + static_cast<std::ptrdiff_t>(it->location);
        mObjects.erase(b, b + static_cast<std::ptrdiff_t>(it->length));
    }
}

void NSMutableArray::replaceObjectAtIndex(NSUInteger index, const id &object) {
    checkObject(object, "replaceObjectAtIndex:withObject:");
    checkIndex(index, "replaceObjectAtIndex:withObject:");
    mObjects[index] = object;
}

void NSMutableArray::replaceObjectsInRange(NSRange range, const Ref<NSArray> &objects) {
    checkArrayRange(range, mObjects.size(), "replaceObjectsInRange:withObjectsFromArray:");
    std::vector<id> items = objects ? objects->objects() : std::vector<id>();
    auto b = mObjects.begin() + static_cast<std::ptrdiff_t>(range.location);
    b = mObjects.erase(b, b + static_cast<std::ptrdiff_t>(range.length));
    mObjects.insert(b, items.begin(), items.end());
}

void NSMutableArray::exchangeObjectAtIndex(NSUInteger index1, NSUInteger index2) {
    checkIndex(index1, "exchangeObjectAtIndex:withObjectAtIndex:");
    checkIndex(index2, "exchangeObjectAtIndex:withObjectAtIndex:");
    std::swap(mObjects[index1], mObjects[index2]);
}

void NSMutableArray::setArray(const Ref<NSArray> &other) {
    std::vector<id> items = other ? other->objects() : std::vector<id>();
    mObjects = std::move(items);
}

void NSMutableArray::sortUsingSelector(SEL comparator) { sortUsingComparator(selectorComparator(comparator)); }

void NSMutableArray::sortUsingComparator(const NSComparator &comparator) {
    std::vector<id> v = mObjects;  // the comparator may look at this array
    sortObjects(v, comparator);
    mObjects = std::move(v);
}

void NSMutableArray::sortUsingFunction(NSInteger (*comparator)(const id &, const id &, void *), void *context) {
    auto sorted = sortedArrayUsingFunction(comparator, context);
    mObjects = sorted->objects();
}

id NSMutableArray::copyWithZone(void *) const { return makeRef<NSArray>(mObjects); }

// ---------------------------------------------------------------------------
// Deep copy

id kr_deepCopy(const id &object, bool mutableContainers, bool mutableLeaves) {
    if (!object) return nullptr;
    if (auto a = kr_cast<NSArray>(object)) {
        std::vector<id> v;
        v.reserve(a->count());
        for (const id &o : *a) v.push_back(kr_deepCopy(o, mutableContainers, mutableLeaves));
        if (mutableContainers) return NSMutableArray::arrayWithVector(std::move(v));
        return NSArray::arrayWithVector(std::move(v));
    }
    if (auto d = kr_cast<NSDictionary>(object)) {
        auto m = NSMutableDictionary::dictionaryWithCapacity(d->count());
        for (const auto &[k, v] : *d) m->setObject(kr_deepCopy(v, mutableContainers, mutableLeaves), k);
        if (mutableContainers) return m;
        return m->copy();
    }
    if (auto s = kr_cast<NSSet>(object)) {
        auto m = NSMutableSet::set();
        for (const id &o : *s) m->addObject(kr_deepCopy(o, mutableContainers, mutableLeaves));
        if (mutableContainers) return m;
        return m->copy();
    }
    if (mutableLeaves && (kr_cast<NSString>(object) || kr_cast<NSData>(object))) return object->mutableCopy();
    return object->copy();
}
