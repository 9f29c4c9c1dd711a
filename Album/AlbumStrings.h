#pragma once
// The album model's texts, from the "Album" string table.
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSString.h"

inline Ref<NSString> KRAlbumString(const char *key) {
    return StringUtil::stringFromTable("Album"_ns, NSString::stringWithUTF8String(key));
}
