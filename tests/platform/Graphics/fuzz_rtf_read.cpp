// Reading outside RTF must never crash or run away; what reads is written
// and read again.
#include "platform/Graphics/NSAttributedString.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto read = NSAttributedString::attributedStringWithRTF(NSData::dataWithBytes(data, size));
    if (!read) return 0;
    auto again = NSAttributedString::attributedStringWithRTF(read->RTFFromRange(NSMakeRange(0, read->length())));
    if (!again || again->length() != read->length()) __builtin_trap();
    return 0;
}
