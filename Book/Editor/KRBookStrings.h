// The editor's texts: a key of the application's main string table (a
// missing key gives one space, which undo names and alerts leave unused),
// and the comparison of two texts that may be nil.
#pragma once

#include "Utils/StringUtil.h"

inline Ref<NSString> KRBookLocalized(const char *key)
{
    return StringUtil::localizedString(NSString::stringWithUTF8String(key));
}

// Two texts alike: both nil, or equal code unit for code unit.
inline bool KRBookSameText(const Ref<NSString> &a, const Ref<NSString> &b)
{
    return a == b || (a && b && a->isEqualToString(b));
}
