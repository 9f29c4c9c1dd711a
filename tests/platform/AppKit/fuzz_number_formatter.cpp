// Fuzzes the number formatter with patterns and texts from outside (window
// layouts, what users type): the input is a pattern, a zero byte and a text.
// Reading the text never fails in any way but an error text; every number it
// writes reads back as a number.
#include "platform/AppKit/NSNumberFormatter.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t split = input.find('\0');
    std::string pattern = input.substr(0, split), text = split == std::string::npos ? "" : input.substr(split + 1);
    auto f = makeRef<NSNumberFormatter>();
    if (Ref<NSString> p = NSString::stringWithUTF8String(pattern)) f->setFormat(p);
    Ref<NSString> typed = NSString::stringWithUTF8String(text);
    id value;
    Ref<NSString> error;
    Ref<NSString> replacement;
    f->isPartialStringValid(typed, &replacement, &error);
    if (!f->getObjectValue(&value, typed, &error) && !error) std::abort();
    auto number = kr_cast<NSNumber>(value);
    if (!number || !std::isfinite(number->doubleValue())) return 0;
    Ref<NSString> written = f->stringForObjectValue(number);
    if (!written) std::abort();
    id again;
    if (!f->getObjectValue(&again, written, &error)) std::abort();
    return 0;
}
