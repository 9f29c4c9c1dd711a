// The editor's texts: a key of the application's main string table (a
// missing key gives one space, which undo names and alerts leave unused).
#pragma once

#include "Utils/StringUtil.h"

inline Ref<NSString> KRBookLocalized(const char *key)
{
    return StringUtil::localizedString(NSString::stringWithUTF8String(key));
}
