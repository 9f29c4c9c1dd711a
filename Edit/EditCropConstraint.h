// The crop constraint as the edit list stores it under "crop": a tag, a
// ratio value (numerator x 10000 + denominator) and an orientation.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <cstdint>
#include <cstdlib>

namespace edit_crop {
struct Constraint {
    int32_t tag = 0, ratio = 1, orientation = 0;
};

inline int32_t intIn(const Ref<NSDictionary> &d, const char *key, int32_t fallback) {
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return n ? n->intValue() : fallback;
}

// The stored constraint; the neutral one without a "crop" dictionary.
inline Constraint storedConstraint(const Ref<NSDictionary> &crop) {
    if (!crop) return {};
    return {intIn(crop, "cropConstrainTag", 0), intIn(crop, "cropConstrainRatio", 1),
            intIn(crop, "cropConstrainOrientation", 0)};
}

// The ratio value of a constraint: the ratio, or the tag when |ratio| is 1.
inline int32_t constraintValue(int32_t tag, int32_t ratio) { return ratio != 1 && ratio != -1 ? ratio : tag; }
// Presets with a negative tag keep their ratio whatever the photo's orientation; -98 is a typed ratio.
inline bool forcesRatio(int32_t tag) { return tag < 0 && tag != -98; }
}  // namespace edit_crop
