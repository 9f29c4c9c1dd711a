// Text as ASCII for metadata items: transliterated to Latin and then to ASCII
// ("Café" -> "Cafe", "東京" -> "dong jing"); whatever still is not ASCII makes
// the whole text empty.
#pragma once
#include "platform/Foundation/NSString.h"

#include <string>

std::string KRAsciiText(const Ref<NSString> &text);
