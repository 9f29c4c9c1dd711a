// Helpers on strings used throughout the system: markup escaping for XML and
// HTML output, number conversions in the locale-independent notation,
// trimming and replacing, and display forms of sizes and paths. The receiver
// is never changed, except by the helpers that take a mutable string.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"
#include <cstdint>

// ---- Markup escaping (NSString(MarkupEscaping))
// <, >, " and & as entities; in HTML mode also U+0080..U+00FF (named entities
// for U+00A0..U+00FF, numeric references below).
Ref<NSString> _markupEscapedString(const Ref<NSString> &text, bool html);
// Property-list XML also writes characters XML 1.0 forbids as U+FFFD, and nil as "".
Ref<NSString> propertyListXMLEncodedString(const Ref<NSString> &text);
Ref<NSString> htmlEncodedString(const Ref<NSString> &text);

// ---- Number conversions (NSString(NumberConversions))
Ref<NSString> stringWithLong(int32_t value);            // "%ld"
Ref<NSString> stringWithUnsignedLong(uint32_t value);   // "%lu"
Ref<NSString> stringWithDouble(double value);           // "%f"
// C-library base detection (decimal, "0x" hexadecimal, leading "0" octal);
// true only when the whole text was consumed (and, for 32 bits, the value fits).
bool stringToUnsignedLongLongInt(const Ref<NSString> &text, uint64_t *value);
bool stringToUnsignedLongInt(const Ref<NSString> &text, uint32_t *value);
// Decimal readers (leading white space skipped, "." as decimal point, 0 when
// the text holds no number).
unsigned long long unsignedLongLongValue(const Ref<NSString> &text);
long long longLongValue(const Ref<NSString> &text);
uint32_t unsignedLongValue(const Ref<NSString> &text);
int32_t longValue(const Ref<NSString> &text);
unsigned short unsignedShortValue(const Ref<NSString> &text);
short shortValue(const Ref<NSString> &text);
double doubleValue(const Ref<NSString> &text);

// ---- Trimming and replacing
Ref<NSString> taoStringByTrimmingWhitespaceIncludingNewlines(const Ref<NSString> &text, bool newlines, bool atStart,
                                                              bool atEnd);
Ref<NSString> taoStringByTrimmingWhitespace(const Ref<NSString> &text);
// Every occurrence replaced, the search continuing behind each replacement;
// the text itself when nothing occurs.
Ref<NSString> stringByReplacing(const Ref<NSString> &text, const Ref<NSString> &target,
                                const Ref<NSString> &replacement);
void replaceSubstring(const Ref<NSMutableString> &text, const Ref<NSString> &target,
                      const Ref<NSString> &replacement);

// ---- Display helpers
Ref<NSString> sizeStringFromBytes(uint64_t bytes);  // "1.5 KB", "1 MB"
Ref<NSArray> numbersWithStrings(const Ref<NSArray> &strings);
Ref<NSString> substringToString(const Ref<NSString> &text, const Ref<NSString> &separator);
// UTF-8 bytes that were read as Mac OS Roman, read again as UTF-8; nil when
// they are not valid UTF-8.
Ref<NSString> unescapedUnicodeString(const Ref<NSString> &text);
inline void debugUnicode(const Ref<NSString> &, const Ref<NSString> &) {}
Ref<NSString> abbreviatedPathWithComponentCount(const Ref<NSString> &path, NSUInteger count);
Ref<NSString> removeIllegalIPTCCharacters(const Ref<NSString> &text);
// A URL text ("scheme://...") as it stands (a file URL as its standardized
// path); any other text as a standardized file path.
Ref<NSString> rationalizePathOrURL(const Ref<NSString> &text);
