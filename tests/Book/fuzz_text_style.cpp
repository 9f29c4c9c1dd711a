// Style strings from outside (themes and stored projects): each input is
// decoded, written back and decoded again; the second string must equal the
// first written one.
#include "Book/Elements/KRTextElementStyle.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    auto text = NSString::stringWithUTF8String(input.c_str());
    if (!text) return 0;
    auto style = KRTextElementStyle::styleWithString(text, "Fuzz"_ns, nullptr);
    auto once = style->encodedString();
    auto again = KRTextElementStyle::styleWithString(once, "Fuzz"_ns, nullptr);
    if (style->font() && !again->encodedString()->isEqualToString(once)) abort();
    style->cachedSampleHeight();
    return 0;
}
