#include "platform/Foundation/NSIndexPath.h"

#include "platform/Foundation/NSString.h"

#include <algorithm>

KR_DEFINE_CLASS(NSIndexPath, NSObject)

KR_METHODS(NSIndexPath) { cls.addMethod("compare:", &NSIndexPath::compare); }

Ref<NSIndexPath> NSIndexPath::indexPathWithIndex(NSUInteger index) {
    return makeRef<NSIndexPath>(std::vector<NSUInteger>{index});
}

Ref<NSIndexPath> NSIndexPath::indexPathWithIndexes(const NSUInteger *indexes, NSUInteger length) {
    if (!indexes && length) kr::raiseInvalidArgument("indexPathWithIndexes:length: null indexes");
    return makeRef<NSIndexPath>(std::vector<NSUInteger>(indexes, indexes + length));
}

Ref<NSIndexPath> NSIndexPath::indexPathWithVector(std::vector<NSUInteger> indexes) {
    return makeRef<NSIndexPath>(std::move(indexes));
}

Ref<NSIndexPath> NSIndexPath::indexPathForPhoto(NSUInteger photoKey, NSUInteger faceIndex) {
    return makeRef<NSIndexPath>(std::vector<NSUInteger>{photoKey, faceIndex});
}

Ref<NSIndexPath> NSIndexPath::indexPathForPhoto(NSUInteger photoKey, NSUInteger faceIndex, NSUInteger faceKey) {
    return makeRef<NSIndexPath>(std::vector<NSUInteger>{photoKey, faceIndex, faceKey});
}

NSUInteger NSIndexPath::indexAtPosition(NSUInteger position) const noexcept {
    return position < mIndexes.size() ? mIndexes[position] : NSNotFound;
}

void NSIndexPath::getIndexes(NSUInteger *buffer) const {
    if (buffer) std::copy(mIndexes.begin(), mIndexes.end(), buffer);
}

Ref<NSIndexPath> NSIndexPath::indexPathByAddingIndex(NSUInteger index) const {
    std::vector<NSUInteger> v = mIndexes;
    v.push_back(index);
    return makeRef<NSIndexPath>(std::move(v));
}

Ref<NSIndexPath> NSIndexPath::indexPathByRemovingLastIndex() const {
    std::vector<NSUInteger> v = mIndexes;
    if (!v.empty()) v.pop_back();
    return makeRef<NSIndexPath>(std::move(v));
}

NSComparisonResult NSIndexPath::compare(const Ref<NSIndexPath> &other) const {
    if (!other) kr::raiseInvalidArgument("-[NSIndexPath compare:]: nil argument");
    const auto &a = mIndexes, &b = other->mIndexes;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? NSOrderedAscending : NSOrderedDescending;
    if (a.size() == b.size()) return NSOrderedSame;
    return a.size() < b.size() ? NSOrderedAscending : NSOrderedDescending;
}

bool NSIndexPath::isEqual(const id &other) const {
    auto p = kr_cast<NSIndexPath>(other);
    return p && p->mIndexes == mIndexes;
}

NSUInteger NSIndexPath::hash() const {
    NSUInteger h = mIndexes.size();
    for (NSUInteger i : mIndexes) h = h * 1000003u ^ i;
    return h;
}

Ref<NSString> NSIndexPath::description() const {
    std::string s = "<NSIndexPath> {length = " + std::to_string(mIndexes.size()) + ", path = ";
    for (std::size_t i = 0; i < mIndexes.size(); ++i) {
        if (i) s += " - ";
        s += std::to_string(mIndexes[i]);
    }
    return NSString::stringWithUTF8String(s + "}");
}

id NSIndexPath::copyWithZone(void *) const { return self(); }
