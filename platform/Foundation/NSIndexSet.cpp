#include "platform/Foundation/NSIndexSet.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <algorithm>

KR_DEFINE_CLASS(NSIndexSet, NSObject)
KR_DEFINE_CLASS(NSMutableIndexSet, NSIndexSet)

namespace {
// NSNotFound and beyond are not valid indexes.
void checkIndexRange(NSRange r, const char *method) {
    if (r.location >= NSNotFound || r.length > NSNotFound - r.location)
        NSException::raise(NSRangeException, "-[NSIndexSet %s]: range {%lu, %lu} beyond NSNotFound"_ns, method,
                           r.location, r.length);
}

// First range whose end lies after index (the one holding it, or the next).
std::vector<NSRange>::const_iterator rangeAtOrAfter(const std::vector<NSRange> &v, NSUInteger index) {
    return std::upper_bound(v.begin(), v.end(), index, [](NSUInteger i, const NSRange &r) { return i < NSMaxRange(r); });
}
}  // namespace

void NSIndexSet::addRange(NSRange range) {
    if (range.length == 0) return;
    checkIndexRange(range, "addIndexesInRange:");
    NSUInteger lo = range.location, hi = NSMaxRange(range);
    // Ranges touching or overlapping [lo, hi) merge with it.
    auto first = std::lower_bound(mRanges.begin(), mRanges.end(), lo,
                                  [](const NSRange &r, NSUInteger v) { return NSMaxRange(r) < v; });
    auto last = first;
    while (last != mRanges.end() && last->location <= hi) {
        lo = std::min(lo, last->location);
        hi = std::max(hi, NSMaxRange(*last));
        ++last;
    }
    first = mRanges.erase(first, last);
    mRanges.insert(first, NSMakeRange(lo, hi - lo));
}

void NSIndexSet::removeRange(NSRange range) {
    if (range.length == 0) return;
    NSUInteger lo = range.location;
    NSUInteger hi = range.length > NSUIntegerMax - lo ? NSUIntegerMax : NSMaxRange(range);
    std::vector<NSRange> out;
    out.reserve(mRanges.size() + 1);
    for (const NSRange &r : mRanges) {
        NSUInteger a = r.location, b = NSMaxRange(r);
        if (b <= lo || a >= hi) {
            out.push_back(r);
            continue;
        }
        if (a < lo) out.push_back(NSMakeRange(a, lo - a));
        if (b > hi) out.push_back(NSMakeRange(hi, b - hi));
    }
    mRanges = std::move(out);
}

Ref<NSIndexSet> NSIndexSet::indexSet() { return makeRef<NSIndexSet>(); }

Ref<NSIndexSet> NSIndexSet::indexSetWithIndex(NSUInteger index) { return indexSetWithIndexesInRange(NSMakeRange(index, 1)); }

Ref<NSIndexSet> NSIndexSet::indexSetWithIndexesInRange(NSRange range) {
    auto s = makeRef<NSIndexSet>();
    s->addRange(range);
    return s;
}

Ref<NSIndexSet> NSIndexSet::indexSetWithIndexSet(const Ref<NSIndexSet> &other) {
    auto s = makeRef<NSIndexSet>();
    if (other) s->mRanges = other->mRanges;
    return s;
}

NSUInteger NSIndexSet::count() const noexcept {
    NSUInteger n = 0;
    for (const NSRange &r : mRanges) n += r.length;
    return n;
}

NSUInteger NSIndexSet::firstIndex() const noexcept { return mRanges.empty() ? NSNotFound : mRanges.front().location; }

NSUInteger NSIndexSet::lastIndex() const noexcept { return mRanges.empty() ? NSNotFound : NSMaxRange(mRanges.back()) - 1; }

NSUInteger NSIndexSet::indexGreaterThanOrEqualToIndex(NSUInteger index) const noexcept {
    auto it = rangeAtOrAfter(mRanges, index);
    if (it == mRanges.end()) return NSNotFound;
    return std::max(index, it->location);
}

NSUInteger NSIndexSet::indexGreaterThanIndex(NSUInteger index) const noexcept {
    if (index >= NSNotFound - 1) return NSNotFound;
    return indexGreaterThanOrEqualToIndex(index + 1);
}

NSUInteger NSIndexSet::indexLessThanOrEqualToIndex(NSUInteger index) const noexcept {
    // Last range starting at or before index.
    auto it = std::upper_bound(mRanges.begin(), mRanges.end(), index,
                               [](NSUInteger i, const NSRange &r) { return i < r.location; });
    if (it == mRanges.begin()) return NSNotFound;
    --it;
    return std::min(index, NSMaxRange(*it) - 1);
}

NSUInteger NSIndexSet::indexLessThanIndex(NSUInteger index) const noexcept {
    if (index == 0) return NSNotFound;
    return indexLessThanOrEqualToIndex(index - 1);
}

bool NSIndexSet::containsIndex(NSUInteger index) const noexcept {
    auto it = rangeAtOrAfter(mRanges, index);
    return it != mRanges.end() && it->location <= index;
}

bool NSIndexSet::containsIndexesInRange(NSRange range) const noexcept {
    if (range.length == 0) return false;
    auto it = rangeAtOrAfter(mRanges, range.location);
    return it != mRanges.end() && it->location <= range.location && NSMaxRange(*it) >= NSMaxRange(range);
}

bool NSIndexSet::containsIndexes(const Ref<NSIndexSet> &other) const {
    if (!other) return false;
    for (const NSRange &r : other->mRanges)
        if (!containsIndexesInRange(r)) return false;
    return true;
}

bool NSIndexSet::intersectsIndexesInRange(NSRange range) const noexcept { return countOfIndexesInRange(range) > 0; }

NSUInteger NSIndexSet::countOfIndexesInRange(NSRange range) const noexcept {
    NSUInteger n = 0;
    for (const NSRange &r : mRanges) n += NSIntersectionRange(r, range).length;
    return n;
}

NSUInteger NSIndexSet::getIndexes(NSUInteger *buffer, NSUInteger capacity, NSRange *range) const {
    NSUInteger lo = range ? range->location : 0;
    NSUInteger hi = range ? NSMaxRange(*range) : NSUIntegerMax;
    NSUInteger n = 0;
    NSUInteger i = indexGreaterThanOrEqualToIndex(lo);
    while (n < capacity && i != NSNotFound && i < hi) {
        buffer[n++] = i;
        i = indexGreaterThanIndex(i);
    }
    if (range && n > 0) {
        NSUInteger next = buffer[n - 1] + 1;
        *range = NSMakeRange(next, hi > next ? hi - next : 0);
    }
    return n;
}

bool NSIndexSet::isEqualToIndexSet(const Ref<NSIndexSet> &other) const { return other && other->mRanges == mRanges; }

bool NSIndexSet::isEqual(const id &other) const {
    auto s = kr_cast<NSIndexSet>(other);
    return s && s->mRanges == mRanges;
}

NSUInteger NSIndexSet::hash() const { return count() ^ (mRanges.empty() ? 0 : mRanges.front().location); }

Ref<NSString> NSIndexSet::description() const {
    std::string s = "<NSIndexSet>[number of indexes: " + std::to_string(count()) + " (in " +
                    std::to_string(mRanges.size()) + " ranges), indexes: (";
    for (std::size_t i = 0; i < mRanges.size(); ++i) {
        if (i) s += ' ';
        const NSRange &r = mRanges[i];
        s += std::to_string(r.location);
        if (r.length > 1) s += "-" + std::to_string(NSMaxRange(r) - 1);
    }
    return NSString::stringWithUTF8String(s + ")]");
}

id NSIndexSet::copyWithZone(void *) const { return self(); }

id NSIndexSet::mutableCopyWithZone(void *) const {
    auto m = makeRef<NSMutableIndexSet>();
    m->mRanges = mRanges;
    return m;
}

Ref<NSIndexSet> NSIndexSet::copy() const { return Ref<NSIndexSet>(static_cast<NSIndexSet *>(copyWithZone(nullptr).get())); }

Ref<NSMutableIndexSet> NSIndexSet::mutableCopy() const {
    return Ref<NSMutableIndexSet>(static_cast<NSMutableIndexSet *>(mutableCopyWithZone(nullptr).get()));
}

// ---------------------------------------------------------------------------
// NSMutableIndexSet

Ref<NSMutableIndexSet> NSMutableIndexSet::indexSet() { return makeRef<NSMutableIndexSet>(); }

Ref<NSMutableIndexSet> NSMutableIndexSet::indexSetWithIndex(NSUInteger index) {
    return indexSetWithIndexesInRange(NSMakeRange(index, 1));
}

Ref<NSMutableIndexSet> NSMutableIndexSet::indexSetWithIndexesInRange(NSRange range) {
    auto s = makeRef<NSMutableIndexSet>();
    s->addRange(range);
    return s;
}

void NSMutableIndexSet::addIndex(NSUInteger index) { addRange(NSMakeRange(index, 1)); }

void NSMutableIndexSet::addIndexes(const Ref<NSIndexSet> &other) {
    if (!other) return;
    std::vector<NSRange> ranges = other->ranges();
    for (const NSRange &r : ranges) addRange(r);
}

void NSMutableIndexSet::addIndexesInRange(NSRange range) { addRange(range); }

void NSMutableIndexSet::removeIndex(NSUInteger index) { removeRange(NSMakeRange(index, 1)); }

void NSMutableIndexSet::removeIndexes(const Ref<NSIndexSet> &other) {
    if (!other) return;
    std::vector<NSRange> ranges = other->ranges();
    for (const NSRange &r : ranges) removeRange(r);
}

void NSMutableIndexSet::removeIndexesInRange(NSRange range) { removeRange(range); }

void NSMutableIndexSet::shiftIndexesStartingAtIndex(NSUInteger index, NSInteger delta) {
    if (delta == 0) return;
    std::vector<NSRange> below, above;
    for (const NSRange &r : mRanges) {
        NSUInteger a = r.location, b = NSMaxRange(r);
        if (b <= index) below.push_back(r);
        else if (a >= index) above.push_back(r);
        else {
            below.push_back(NSMakeRange(a, index - a));
            above.push_back(NSMakeRange(index, b - index));
        }
    }
    mRanges = std::move(below);
    if (delta < 0) {
        NSUInteger d = static_cast<NSUInteger>(-(delta + 1)) + 1;
        // The indexes the moved ones land on are removed first.
        removeRange(NSMakeRange(index >= d ? index - d : 0, index >= d ? d : index));
        for (NSRange r : above) {
            if (r.location >= d) r.location -= d;
            else {
                NSUInteger cut = d - r.location;
                if (cut >= r.length) continue;
                r = NSMakeRange(0, r.length - cut);
            }
            addRange(r);
        }
    } else {
        NSUInteger d = static_cast<NSUInteger>(delta);
        for (NSRange r : above) {
            if (r.location >= NSNotFound - d) continue;  // shifted beyond the valid indexes
            r.location += d;
            if (r.length > NSNotFound - r.location) r.length = NSNotFound - r.location;
            addRange(r);
        }
    }
}

id NSMutableIndexSet::copyWithZone(void *) const { return NSIndexSet::indexSetWithIndexSet(kr_cast<NSIndexSet>(self())); }
