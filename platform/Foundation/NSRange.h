// NSRange: a location and a length (string ranges count UTF-16 units).
#pragma once

#include "platform/Foundation/NSObject.h"

struct NSRange {
    NSUInteger location = 0;
    NSUInteger length = 0;
    friend bool operator==(const NSRange &a, const NSRange &b) noexcept {
        return a.location == b.location && a.length == b.length;
    }
};
using NSRangePointer = NSRange *;

inline constexpr NSRange NSMakeRange(NSUInteger location, NSUInteger length) noexcept { return NSRange{location, length}; }
inline constexpr NSUInteger NSMaxRange(NSRange r) noexcept { return r.location + r.length; }
inline constexpr bool NSLocationInRange(NSUInteger loc, NSRange r) noexcept {
    return loc >= r.location && loc - r.location < r.length;
}
inline constexpr bool NSEqualRanges(NSRange a, NSRange b) noexcept { return a.location == b.location && a.length == b.length; }
NSRange NSUnionRange(NSRange a, NSRange b) noexcept;
NSRange NSIntersectionRange(NSRange a, NSRange b) noexcept;  // {0,0} when disjoint
// "{location, length}"
Ref<NSString> NSStringFromRange(NSRange r);
// Reads the first two integers of the text; missing ones are 0.
NSRange NSRangeFromString(const Ref<NSString> &s);
