// Style strings from outside (themes and stored projects): each input is
// decoded, written back and decoded again; the second string must equal the
// first written one, unless the size is below what six decimal places keep
// (written as 0, the named font no longer exists at it: the system font takes
// its place). From the second writing on, the string stays as it is.
#include "Book/Elements/KRTextElementStyle.h"

#include <cmath>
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
    auto twice = again->encodedString();
    if (style->font() && std::fabs(style->size()) >= 5e-7 && !twice->isEqualToString(once)) abort();
    auto thrice = KRTextElementStyle::styleWithString(twice, "Fuzz"_ns, nullptr)->encodedString();
    if (!thrice->isEqualToString(twice)) abort();
    style->cachedSampleHeight();
    return 0;
}
