#include "platform/Foundation/NSDictionary.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSEnumerator.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

KR_DEFINE_CLASS(NSDictionary, NSObject)
KR_DEFINE_CLASS(NSMutableDictionary, NSDictionary)

namespace kr {
std::u16string describeItem(const id &item, const id &locale, unsigned level);
std::u16string indentation(unsigned level);
}  // namespace kr

namespace {

std::uint64_t tagOf(std::uint64_t spreadHash) { return spreadHash << 32; }
constexpr std::uint64_t kPositionBits = 0xFFFFFFFFull;

}  // namespace

std::size_t NSDictionary::find(const id &key, std::size_t hash) const {
    const kr::ObjectEqual equal;
    if (mSlots.empty()) {
        if (!(mFilter & filterBit(hash))) return kAbsent;
        const std::size_t *hashes = mHashes.data(), count = mHashes.size();
        // Four hashes at a time up to the first block that holds the hash.
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4)
            if ((hashes[i] == hash) | (hashes[i + 1] == hash) | (hashes[i + 2] == hash) | (hashes[i + 3] == hash)) break;
        for (; i < count; ++i)
            if (hashes[i] == hash && equal(key, mEntries[i].first)) return i;
        return kAbsent;
    }
    // The entry after the one found last (keys looked up in the order they
    // were stored), then that one again (a key looked up twice in a row).
    const std::size_t next = mNextFound.load(std::memory_order_relaxed);
    if (next < mEntries.size() && mHashes[next] == hash && equal(key, mEntries[next].first)) {
        mNextFound.store(std::uint32_t(next + 1), std::memory_order_relaxed);
        return next;
    }
    if (next - 1 < mEntries.size() && mHashes[next - 1] == hash && equal(key, mEntries[next - 1].first)) return next - 1;
    const std::uint64_t h = spread(hash), tag = tagOf(h), mask = mSlots.size() - 1;
    for (std::size_t i = std::size_t(h >> mShift);; i = (i + 1) & mask) {
        const std::uint64_t slot = mSlots[i];
        if (!slot) return kAbsent;
        const std::size_t position = std::size_t(slot & kPositionBits) - 1;
        if ((slot & ~kPositionBits) == tag && mHashes[position] == hash && equal(key, mEntries[position].first)) {
            mNextFound.store(std::uint32_t(position + 1), std::memory_order_relaxed);
            return position;
        }
    }
}

// The slot that holds the entry at the position.
std::size_t NSDictionary::slotOf(std::size_t position) const {
    const std::size_t mask = mSlots.size() - 1;
    for (std::size_t i = std::size_t(spread(mHashes[position]) >> mShift);; i = (i + 1) & mask)
        if ((mSlots[i] & kPositionBits) == position + 1) return i;
}

void NSDictionary::placeSlot(std::size_t position) {
    const std::uint64_t h = spread(mHashes[position]);
    const std::size_t mask = mSlots.size() - 1;
    std::size_t i = std::size_t(h >> mShift);
    while (mSlots[i]) i = (i + 1) & mask;
    mSlots[i] = tagOf(h) | (position + 1);
}

void NSDictionary::makeSlots(std::size_t capacity) {
    unsigned bits = 7;
    while ((std::size_t(1) << bits) < capacity * 2) ++bits;
    mSlots.assign(std::size_t(1) << bits, 0);
    mShift = 64 - bits;
    for (std::size_t i = 0; i < mEntries.size(); ++i) placeSlot(i);
}

// Empties the slot; the slots after it that would be found through it move
// back (linear probing without tombstones).
void NSDictionary::clearSlot(std::size_t slot) {
    const std::size_t mask = mSlots.size() - 1;
    for (std::size_t next = (slot + 1) & mask; mSlots[next]; next = (next + 1) & mask) {
        const std::size_t home = std::size_t(spread(mHashes[std::size_t(mSlots[next] & kPositionBits) - 1]) >> mShift);
        const bool reachable = slot <= next ? (slot < home && home <= next) : (slot < home || home <= next);
        if (reachable) continue;
        mSlots[slot] = mSlots[next];
        slot = next;
    }
    mSlots[slot] = 0;
}

void NSDictionary::put(const id &key, const id &object, const char *method) {
    put(key, object, method, kr::ObjectHash()(key));
}

void NSDictionary::put(const id &key, id object, const char *method, std::size_t hash) {
    if (!object)
        NSException::raise(NSInvalidArgumentException, "-[NSMutableDictionary %s]: attempt to insert nil value"_ns, method);
    if (!key) NSException::raise(NSInvalidArgumentException, "-[NSMutableDictionary %s]: attempt to insert nil key"_ns, method);
    const std::size_t found = find(key, hash);
    if (found != kAbsent) {
        mEntries[found].second = std::move(object);
        return;
    }
    if (mEntries.size() >= kPositionBits - 1) kr::raiseInvalidArgument("-[NSMutableDictionary setObject:forKey:]: too many entries");
    id stored = key->copy();  // a later change to a mutable key cannot move it
    mHashes.push_back(stored.get() == key.get() ? hash : kr::ObjectHash()(stored));
    mFilter |= filterBit(mHashes.back());
    mEntries.emplace_back(std::move(stored), std::move(object));
    if (!mSlots.empty() && mEntries.size() * 2 <= mSlots.size()) placeSlot(mEntries.size() - 1);
    else if (mEntries.size() > kLinearLimit) makeSlots(mEntries.size());
}

bool NSDictionary::erase(const id &key) {
    if (!key) return false;
    const std::size_t pos = find(key, kr::ObjectHash()(key));
    if (pos == kAbsent) return false;
    const std::size_t last = mEntries.size() - 1;
    if (!mSlots.empty()) {
        clearSlot(slotOf(pos));
        if (pos != last) {
            const std::size_t moved = slotOf(last);
            mSlots[moved] = (mSlots[moved] & ~kPositionBits) | (pos + 1);
        }
    }
    // The last entry fills the hole: removal stays O(1).
    if (pos != last) {
        mEntries[pos] = std::move(mEntries.back());
        mHashes[pos] = mHashes.back();
    }
    mEntries.pop_back();
    mHashes.pop_back();
    if (mSlots.empty()) {
        mFilter = 0;
        for (const std::size_t h : mHashes) mFilter |= filterBit(h);
    }
    return true;
}

void NSDictionary::reserve(std::size_t n) {
    mEntries.reserve(n);
    mHashes.reserve(n);
    if (n > kLinearLimit) makeSlots(n);
}

Ref<NSDictionary> NSDictionary::dictionary() { return makeRef<NSDictionary>(); }

Ref<NSDictionary> NSDictionary::dictionaryWithObject(const id &object, const id &key) {
    auto d = makeRef<NSDictionary>();
    d->put(key, object, "dictionaryWithObject:forKey:");
    return d;
}

Ref<NSDictionary> NSDictionary::dictionaryWithObjects(const Ref<NSArray> &objects, const Ref<NSArray> &keys) {
    NSUInteger n = objects ? objects->count() : 0;
    if (n != (keys ? keys->count() : 0))
        kr::raiseInvalidArgument("dictionaryWithObjects:forKeys: count of objects differs from count of keys");
    auto d = makeRef<NSDictionary>();
    for (NSUInteger i = 0; i < n; ++i) d->put(keys->objects()[i], objects->objects()[i], "dictionaryWithObjects:forKeys:");
    return d;
}

Ref<NSDictionary> NSDictionary::dictionaryWithDictionary(const Ref<NSDictionary> &other) {
    auto d = makeRef<NSDictionary>();
    if (other) {
        d->mEntries = other->mEntries;
        d->mHashes = other->mHashes;
        d->mFilter = other->mFilter;
        d->mSlots = other->mSlots;
        d->mShift = other->mShift;
    }
    return d;
}

Ref<NSDictionary> NSDictionary::dictionaryWithDictionary(const Ref<NSDictionary> &other, bool copyItems) {
    if (!copyItems || !other) return dictionaryWithDictionary(other);
    auto d = makeRef<NSDictionary>();
    for (const auto &[k, v] : other->mEntries) d->put(k, v->copy(), "initWithDictionary:copyItems:");
    return d;
}

Ref<NSDictionary> NSDictionary::dictionaryWithAlternating(const std::vector<id> &objectsAndKeys) {
    if (objectsAndKeys.size() % 2) kr::raiseInvalidArgument("dictionaryWithObjectsAndKeys: values and keys come in pairs");
    auto d = makeRef<NSDictionary>();
    for (std::size_t i = 0; i + 1 < objectsAndKeys.size(); i += 2)
        d->put(objectsAndKeys[i + 1], objectsAndKeys[i], "dictionaryWithObjectsAndKeys:");
    return d;
}

id NSDictionary::objectForKey(const id &key) const {
    if (!key) return nullptr;
    const std::size_t found = find(key, kr::ObjectHash()(key));
    return found == kAbsent ? id() : mEntries[found].second;
}

const id &NSDictionary::storedObjectFound(const id &key, std::size_t hash) const {
    if (!key) return kNoObject;
    const std::size_t found = find(key, hash);
    return found == kAbsent ? kNoObject : mEntries[found].second;
}

id NSDictionary::valueForKey(const Ref<NSString> &key) const { return objectForKey(key); }

Ref<NSArray> NSDictionary::allKeys() const {
    std::vector<id> v;
    v.reserve(mEntries.size());
    for (const auto &e : mEntries) v.push_back(e.first);
    return NSArray::arrayWithVector(std::move(v));
}

Ref<NSArray> NSDictionary::allValues() const {
    std::vector<id> v;
    v.reserve(mEntries.size());
    for (const auto &e : mEntries) v.push_back(e.second);
    return NSArray::arrayWithVector(std::move(v));
}

Ref<NSArray> NSDictionary::allKeysForObject(const id &object) const {
    std::vector<id> v;
    if (object)
        for (const auto &e : mEntries)
            if (e.second == object || e.second->isEqual(object)) v.push_back(e.first);
    return NSArray::arrayWithVector(std::move(v));
}

Ref<NSArray> NSDictionary::keysSortedByValueUsingSelector(SEL comparator) const {
    std::vector<const Entry *> order;
    for (const auto &e : mEntries) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [&](const Entry *a, const Entry *b) {
        auto r = kr_cast<NSNumber>(a->second->performSelector(comparator, b->second));
        return r && r->longLongValue() < 0;
    });
    std::vector<id> v;
    for (const Entry *e : order) v.push_back(e->first);
    return NSArray::arrayWithVector(std::move(v));
}

Ref<NSArray> NSDictionary::objectsForKeys(const Ref<NSArray> &keys, const id &notFoundMarker) const {
    std::vector<id> v;
    if (keys)
        for (const id &k : *keys) {
            id o = objectForKey(k);
            if (!o) o = notFoundMarker;
            if (!o) kr::raiseInvalidArgument("objectsForKeys:notFoundMarker: nil marker for a missing key");
            v.push_back(o);
        }
    return NSArray::arrayWithVector(std::move(v));
}

Ref<NSEnumerator> NSDictionary::keyEnumerator() const { return makeRef<NSEnumerator>(allKeys()->objects()); }

Ref<NSEnumerator> NSDictionary::objectEnumerator() const { return makeRef<NSEnumerator>(allValues()->objects()); }

bool NSDictionary::isEqualToDictionary(const Ref<NSDictionary> &other) const {
    if (!other) return false;
    if (other.get() == this) return true;
    if (other->count() != count()) return false;
    for (const auto &[k, v] : mEntries) {
        id o = other->objectForKey(k);
        if (!o || (o != v && !v->isEqual(o))) return false;
    }
    return true;
}

bool NSDictionary::isEqual(const id &other) const {
    auto d = kr_cast<NSDictionary>(other);
    return d && isEqualToDictionary(d);
}

NSUInteger NSDictionary::hash() const { return mEntries.size(); }

Ref<NSString> NSDictionary::description() const { return descriptionWithLocale(id(), 0); }

Ref<NSString> NSDictionary::descriptionWithLocale(const id &locale, unsigned level) const {
    if (mEntries.empty()) return "{}"_ns;
    std::vector<const Entry *> order;
    for (const auto &e : mEntries) order.push_back(&e);
    // Keys that can be compared with each other (all strings, or all
    // numbers) are listed in order.
    const bool allStrings =
        std::all_of(order.begin(), order.end(), [](const Entry *e) { return kr_cast<NSString>(e->first) != nullptr; });
    const bool allNumbers =
        std::all_of(order.begin(), order.end(), [](const Entry *e) { return kr_cast<NSNumber>(e->first) != nullptr; });
    if (allStrings)
        std::stable_sort(order.begin(), order.end(), [](const Entry *a, const Entry *b) {
            return static_cast<NSString *>(a->first.get())->compare(Ref<NSString>(static_cast<NSString *>(b->first.get()))) ==
                   NSOrderedAscending;
        });
    else if (allNumbers)
        std::stable_sort(order.begin(), order.end(), [](const Entry *a, const Entry *b) {
            return static_cast<NSNumber *>(a->first.get())->compare(Ref<NSNumber>(static_cast<NSNumber *>(b->first.get()))) ==
                   NSOrderedAscending;
        });
    std::u16string out = u"{\n";
    for (const Entry *e : order) {
        out += kr::indentation(level + 1);
        out += kr::describeItem(e->first, locale, level + 1);
        out += u" = ";
        out += kr::describeItem(e->second, locale, level + 1);
        out += u";\n";
    }
    out += kr::indentation(level);
    out += u"}";
    return NSString::stringWithUTF16(std::move(out));
}

id NSDictionary::copyWithZone(void *) const { return self(); }

id NSDictionary::mutableCopyWithZone(void *) const {
    auto m = makeRef<NSMutableDictionary>();
    m->mEntries = mEntries;
    m->mHashes = mHashes;
    m->mFilter = mFilter;
    m->mSlots = mSlots;
    m->mShift = mShift;
    return m;
}

Ref<NSDictionary> NSDictionary::copy() const {
    return Ref<NSDictionary>(static_cast<NSDictionary *>(copyWithZone(nullptr).get()));
}

Ref<NSMutableDictionary> NSDictionary::mutableCopy() const {
    return Ref<NSMutableDictionary>(static_cast<NSMutableDictionary *>(mutableCopyWithZone(nullptr).get()));
}

// ---------------------------------------------------------------------------
// NSMutableDictionary

Ref<NSMutableDictionary> NSMutableDictionary::dictionary() { return makeRef<NSMutableDictionary>(); }

Ref<NSMutableDictionary> NSMutableDictionary::dictionaryWithCapacity(NSUInteger capacity) {
    auto d = makeRef<NSMutableDictionary>();
    NSUInteger n = std::min<NSUInteger>(capacity, 1u << 20);
    d->reserve(n);
    return d;
}

Ref<NSMutableDictionary> NSMutableDictionary::dictionaryWithDictionary(const Ref<NSDictionary> &other) {
    auto d = makeRef<NSMutableDictionary>();
    d->addEntriesFromDictionary(other);
    return d;
}

void NSMutableDictionary::setObject(const id &object, const id &key) { put(key, object, "setObject:forKey:"); }

void NSMutableDictionary::setObject(id object, const id &key, NSUInteger keyHash) {
    put(key, std::move(object), "setObject:forKey:", keyHash);
}

void NSMutableDictionary::setValue(const id &value, const Ref<NSString> &key) {
    if (!value) erase(key);
    else put(key, value, "setValue:forKey:");
}

void NSMutableDictionary::removeObjectForKey(const id &key) {
    if (!key) kr::raiseInvalidArgument("-[NSMutableDictionary removeObjectForKey:]: nil key");
    id keep = key;  // the key may be owned by this dictionary only
    erase(keep);
}

void NSMutableDictionary::removeObjectsForKeys(const Ref<NSArray> &keys) {
    if (!keys) return;
    std::vector<id> list = keys->objects();
    for (const id &k : list) erase(k);
}

void NSMutableDictionary::removeAllObjects() noexcept {
    std::vector<std::uint64_t>().swap(mSlots);
    mShift = 64;
    mFilter = 0;
    mHashes.clear();
    mEntries.clear();
}

void NSMutableDictionary::addEntriesFromDictionary(const Ref<NSDictionary> &other) {
    if (!other) return;
    std::vector<Entry> entries = other->entries();  // other may be this dictionary
    for (const auto &[k, v] : entries) put(k, v, "addEntriesFromDictionary:");
}

void NSMutableDictionary::setDictionary(const Ref<NSDictionary> &other) {
    std::vector<Entry> entries = other ? other->entries() : std::vector<Entry>();
    removeAllObjects();
    for (const auto &[k, v] : entries) put(k, v, "setDictionary:");
}

id NSMutableDictionary::copyWithZone(void *) const { return NSDictionary::dictionaryWithDictionary(kr_cast<NSDictionary>(self())); }
