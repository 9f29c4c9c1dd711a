#include "platform/Foundation/NSSet.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSEnumerator.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <algorithm>

KR_DEFINE_CLASS(NSSet, NSObject)
KR_DEFINE_CLASS(NSMutableSet, NSSet)
KR_DEFINE_CLASS(NSCountedSet, NSMutableSet)

namespace kr {
std::u16string describeItem(const id &item, const id &locale, unsigned level);
std::u16string indentation(unsigned level);
Ref<NSString> describeList(const std::vector<id> &items, std::u16string_view open, std::u16string_view close,
                           const id &locale, unsigned level);
}  // namespace kr

bool NSSet::insert(const id &object, const char *method) {
    if (!object) NSException::raise(NSInvalidArgumentException, "-[NSSet %s]: attempt to insert nil"_ns, method);
    if (mIndex.count(object)) return false;
    mIndex.emplace(object, mObjects.size());
    mObjects.push_back(object);
    return true;
}

bool NSSet::erase(const id &object) {
    if (!object) return false;
    auto it = mIndex.find(object);
    if (it == mIndex.end()) return false;
    std::size_t pos = it->second;
    mIndex.erase(it);
    // The last object fills the hole: removal stays O(1).
    if (pos + 1 != mObjects.size()) {
        mObjects[pos] = std::move(mObjects.back());
        mIndex[mObjects[pos]] = pos;
    }
    mObjects.pop_back();
    return true;
}

void NSSet::clear() noexcept {
    mIndex.clear();
    mObjects.clear();
}

Ref<NSSet> NSSet::set() { return makeRef<NSSet>(); }

Ref<NSSet> NSSet::setWithObject(const id &object) {
    auto s = makeRef<NSSet>();
    s->insert(object, "setWithObject:");
    return s;
}

Ref<NSSet> NSSet::setWithVector(const std::vector<id> &objects) {
    auto s = makeRef<NSSet>();
    for (const id &o : objects) s->insert(o, "setWithObjects:");
    return s;
}

Ref<NSSet> NSSet::setWithArray(const Ref<NSArray> &array) {
    return setWithVector(array ? array->objects() : std::vector<id>());
}

Ref<NSSet> NSSet::setWithSet(const Ref<NSSet> &other) {
    auto s = makeRef<NSSet>();
    if (other) {
        s->mObjects = other->mObjects;
        s->mIndex = other->mIndex;
    }
    return s;
}

bool NSSet::containsObject(const id &object) const { return object && mIndex.count(object) != 0; }

id NSSet::member(const id &object) const {
    if (!object) return nullptr;
    auto it = mIndex.find(object);
    return it == mIndex.end() ? id() : mObjects[it->second];
}

id NSSet::anyObject() const { return mObjects.empty() ? id() : mObjects.front(); }

Ref<NSArray> NSSet::allObjects() const { return NSArray::arrayWithVector(mObjects); }

bool NSSet::isSubsetOfSet(const Ref<NSSet> &other) const {
    if (!other) return mObjects.empty();
    return std::all_of(mObjects.begin(), mObjects.end(), [&](const id &o) { return other->containsObject(o); });
}

bool NSSet::intersectsSet(const Ref<NSSet> &other) const {
    if (!other) return false;
    return std::any_of(mObjects.begin(), mObjects.end(), [&](const id &o) { return other->containsObject(o); });
}

bool NSSet::isEqualToSet(const Ref<NSSet> &other) const {
    return other && other->count() == count() && isSubsetOfSet(other);
}

Ref<NSSet> NSSet::setByAddingObject(const id &object) const {
    auto s = setWithSet(kr_cast<NSSet>(self()));
    s->insert(object, "setByAddingObject:");
    return s;
}

Ref<NSSet> NSSet::setByAddingObjectsFromArray(const Ref<NSArray> &array) const {
    auto s = setWithSet(kr_cast<NSSet>(self()));
    if (array)
        for (const id &o : *array) s->insert(o, "setByAddingObjectsFromArray:");
    return s;
}

Ref<NSSet> NSSet::setByAddingObjectsFromSet(const Ref<NSSet> &other) const {
    auto s = setWithSet(kr_cast<NSSet>(self()));
    if (other)
        for (const id &o : *other) s->insert(o, "setByAddingObjectsFromSet:");
    return s;
}

Ref<NSEnumerator> NSSet::objectEnumerator() const { return makeRef<NSEnumerator>(mObjects); }

void NSSet::makeObjectsPerformSelector(SEL sel) const {
    std::vector<id> snapshot = mObjects;
    for (const id &o : snapshot) o->performSelector(sel);
}

bool NSSet::isEqual(const id &other) const {
    auto s = kr_cast<NSSet>(other);
    return s && isEqualToSet(s);
}

NSUInteger NSSet::hash() const { return mObjects.size(); }

Ref<NSString> NSSet::description() const { return descriptionWithLocale(id(), 0); }

Ref<NSString> NSSet::descriptionWithLocale(const id &locale, unsigned level) const {
    return kr::describeList(mObjects, u"{(", u")}", locale, level);
}

id NSSet::copyWithZone(void *) const { return self(); }

id NSSet::mutableCopyWithZone(void *) const {
    auto m = makeRef<NSMutableSet>();
    m->mObjects = mObjects;
    m->mIndex = mIndex;
    return m;
}

Ref<NSSet> NSSet::copy() const { return Ref<NSSet>(static_cast<NSSet *>(copyWithZone(nullptr).get())); }

Ref<NSMutableSet> NSSet::mutableCopy() const {
    return Ref<NSMutableSet>(static_cast<NSMutableSet *>(mutableCopyWithZone(nullptr).get()));
}

// ---------------------------------------------------------------------------
// NSMutableSet

Ref<NSMutableSet> NSMutableSet::set() { return makeRef<NSMutableSet>(); }

Ref<NSMutableSet> NSMutableSet::setWithCapacity(NSUInteger capacity) {
    auto s = makeRef<NSMutableSet>();
    s->mIndex.reserve(std::min<NSUInteger>(capacity, 1u << 20));
    return s;
}

Ref<NSMutableSet> NSMutableSet::setWithArray(const Ref<NSArray> &array) {
    auto s = makeRef<NSMutableSet>();
    s->addObjectsFromArray(array);
    return s;
}

Ref<NSMutableSet> NSMutableSet::setWithSet(const Ref<NSSet> &other) {
    auto s = makeRef<NSMutableSet>();
    s->unionSet(other);
    return s;
}

void NSMutableSet::addObject(const id &object) { insert(object, "addObject:"); }

void NSMutableSet::removeObject(const id &object) {
    id keep = object;
    erase(keep);
}

void NSMutableSet::addObjectsFromArray(const Ref<NSArray> &array) {
    if (!array) return;
    std::vector<id> items = array->objects();
    for (const id &o : items) addObject(o);
}

void NSMutableSet::unionSet(const Ref<NSSet> &other) {
    if (!other) return;
    std::vector<id> items = other->objects();
    for (const id &o : items) addObject(o);
}

void NSMutableSet::minusSet(const Ref<NSSet> &other) {
    if (!other) return;
    std::vector<id> items = other->objects();
    for (const id &o : items) removeObject(o);
}

void NSMutableSet::intersectSet(const Ref<NSSet> &other) {
    std::vector<id> mine = mObjects;
    for (const id &o : mine)
        if (!other || !other->containsObject(o)) removeObject(o);
}

void NSMutableSet::setSet(const Ref<NSSet> &other) {
    std::vector<id> items = other ? other->objects() : std::vector<id>();
    removeAllObjects();
    for (const id &o : items) addObject(o);
}

void NSMutableSet::removeAllObjects() { clear(); }

id NSMutableSet::copyWithZone(void *) const { return NSSet::setWithSet(kr_cast<NSSet>(self())); }

// ---------------------------------------------------------------------------
// NSCountedSet

Ref<NSCountedSet> NSCountedSet::set() { return makeRef<NSCountedSet>(); }

Ref<NSCountedSet> NSCountedSet::setWithArray(const Ref<NSArray> &array) {
    auto s = makeRef<NSCountedSet>();
    s->addObjectsFromArray(array);
    return s;
}

NSUInteger NSCountedSet::countForObject(const id &object) const {
    if (!object) return 0;
    auto it = mCounts.find(object);
    return it == mCounts.end() ? 0 : it->second;
}

void NSCountedSet::addObject(const id &object) {
    if (insert(object, "addObject:")) mCounts[object] = 1;
    else ++mCounts[object];
}

void NSCountedSet::removeObject(const id &object) {
    if (!object) return;
    id keep = object;
    auto it = mCounts.find(keep);
    if (it == mCounts.end()) return;
    if (--it->second == 0) {
        mCounts.erase(it);
        erase(keep);
    }
}

void NSCountedSet::removeAllObjects() {
    mCounts.clear();
    clear();
}

bool NSCountedSet::isEqual(const id &other) const {
    auto c = kr_cast<NSCountedSet>(other);
    if (!c) return NSSet::isEqual(other);
    if (c->count() != count()) return false;
    for (const auto &[o, n] : mCounts)
        if (c->countForObject(o) != n) return false;
    return true;
}

Ref<NSString> NSCountedSet::description() const {
    std::u16string out = u"<NSCountedSet> (";
    for (std::size_t i = 0; i < mObjects.size(); ++i) {
        if (i) out += u", ";
        out += kr::describeItem(mObjects[i], id(), 1);
        out += kr::utf8ToUtf16(" [" + std::to_string(countForObject(mObjects[i])) + "]");
    }
    out += u")";
    return NSString::stringWithUTF16(std::move(out));
}

id NSCountedSet::copyWithZone(void *) const {
    auto c = makeRef<NSCountedSet>();
    c->mObjects = mObjects;
    c->mIndex = mIndex;
    c->mCounts = mCounts;
    return c;
}

id NSCountedSet::mutableCopyWithZone(void *zone) const { return copyWithZone(zone); }
