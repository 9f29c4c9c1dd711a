// Reading one value of an edit-list sub-dictionary.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

namespace edit_values {
// Neutral without the sub-dictionary, 0 when only the entry is missing.
inline float valueOrNeutral(const Ref<NSDictionary> &d, const char *key, float neutral) {
    if (!d) return neutral;
    auto n = kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
    return n ? n->floatValue() : 0;
}
}  // namespace edit_values
