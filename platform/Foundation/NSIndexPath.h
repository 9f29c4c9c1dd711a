// NSIndexPath: an immutable list of indexes (a path into nested arrays, or
// any small tuple of unsigned values). Paths compare element by element; a
// shorter path that is a prefix of a longer one sorts first.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <vector>

class NSIndexPath : public NSObject {
    KR_DECLARE_CLASS(NSIndexPath, NSObject)
public:
    NSIndexPath() = default;
    explicit NSIndexPath(std::vector<NSUInteger> indexes) : mIndexes(std::move(indexes)) {}

    static Ref<NSIndexPath> indexPathWithIndex(NSUInteger index);
    static Ref<NSIndexPath> indexPathWithIndexes(const NSUInteger *indexes, NSUInteger length);
    static Ref<NSIndexPath> indexPathWithVector(std::vector<NSUInteger> indexes);

    NSUInteger length() const noexcept { return mIndexes.size(); }
    NSUInteger indexAtPosition(NSUInteger position) const noexcept;  // NSNotFound past the end
    void getIndexes(NSUInteger *buffer) const;
    const std::vector<NSUInteger> &indexes() const noexcept { return mIndexes; }
    Ref<NSIndexPath> indexPathByAddingIndex(NSUInteger index) const;
    Ref<NSIndexPath> indexPathByRemovingLastIndex() const;

    // Paths that name a detected face: (photo key, face index) or
    // (photo key, face index, the person's face key). The accessors answer 0
    // for a position the path does not have: a face path without its person
    // names no person, and a shorter path names no face.
    static Ref<NSIndexPath> indexPathForPhoto(NSUInteger photoKey, NSUInteger faceIndex);
    static Ref<NSIndexPath> indexPathForPhoto(NSUInteger photoKey, NSUInteger faceIndex, NSUInteger faceKey);
    NSUInteger photoKey() const noexcept { return mIndexes.size() >= 2 ? mIndexes[0] : 0; }
    NSUInteger faceIndex() const noexcept { return mIndexes.size() >= 2 ? mIndexes[1] : 0; }
    NSUInteger faceKey() const noexcept { return mIndexes.size() >= 3 ? mIndexes[2] : 0; }

    NSComparisonResult compare(const Ref<NSIndexPath> &other) const;  // nil raises
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    // "<NSIndexPath> {length = 2, path = 4 - 7}"
    Ref<NSString> description() const override;
    id copyWithZone(void *zone) const override;

private:
    std::vector<NSUInteger> mIndexes;
};
