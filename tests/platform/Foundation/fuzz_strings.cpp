// Fuzz target: text from outside (file names, EXIF dates, table entries,
// format strings from localized tables) through the string layer. Any input
// must give a value or nil, never a crash.
#include "platform/Foundation/Foundation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::uint8_t *bytes = data + 1;
    const std::size_t length = size - 1;
    static const NSStringEncoding encodings[] = {NSUTF8StringEncoding, NSUTF16BigEndianStringEncoding,
                                                 NSUnicodeStringEncoding, NSMacOSRomanStringEncoding,
                                                 NSASCIIStringEncoding, NSWindowsCP1252StringEncoding,
                                                 NSUTF32StringEncoding, NSShiftJISStringEncoding};
    try {
        auto s = NSString::stringWithBytes(bytes, length, encodings[selector % 8]);
        if (!s) return 0;
        s->dataUsingEncoding(encodings[(selector / 8) % 8], true);
        s->UTF8String();
        auto other = "e\xCC\x81 A10 a9"_ns;
        for (NSStringCompareOptions opts : {0ul, 1ul, 2ul, 64ul, 129ul, 256ul})
            s->compare(other, opts), other->compare(s, opts), s->rangeOfString(other, opts),
                other->rangeOfString(s, opts | NSBackwardsSearch);
        s->compare(other, NSCaseInsensitiveSearch, NSMakeRange(0, s->length()), "de_DE"_ns);
        s->lowercaseString();
        s->capitalizedString();
        s->stringByStandardizingPath();
        s->pathComponents();
        s->stringByDeletingPathExtension();
        s->stringByAppendingPathExtension("x"_ns);
        s->intValue();
        s->doubleValue();
        s->quotedPropertyListString();
        if (s->length()) s->rangeOfComposedCharacterSequenceAtIndex(s->length() / 2);
        NSString::stringWithFormat(s, 1, "two"_ns, 3.0, u"four", 'c');
        NSCalendarDate::dateWithString(s, "%a, %d %b %Y %H:%M:%S %Z"_ns);
        NSCalendarDate::dateWithString(s, "%Y:%m:%d %H:%M:%S"_ns);
        NSCalendarDate::dateWithString("2007:06:05 12:00:00"_ns, s);
        auto parts = s->componentsSeparatedByString(","_ns);
        NSSet::setWithArray(parts)->count();
        NSDictionary::dictionaryWithObjects(parts, parts)->description();
    } catch (const NSExceptionError &) {
        // A clean refusal is fine.
    }
    return 0;
}
