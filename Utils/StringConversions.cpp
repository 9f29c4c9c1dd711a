#include "Utils/StringConversions.h"

#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSNumber.h"

#include <cctype>
#include <cerrno>
#include <limits>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

// ---- Markup escaping ------------------------------------------------------------------

namespace {
// HTML 4 names of U+00A1..U+00FF, in code order.
constexpr const char *kLatin1Entities[95] = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",
    "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34",
    "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave",
    "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve",
    "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",
    "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",
    "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

void appendAscii(std::u16string &out, const std::string &text) { out.append(text.begin(), text.end()); }
}  // namespace

Ref<NSString> _markupEscapedString(const Ref<NSString> &text, bool html) {
    if (!text || text->length() == 0) return text;
    std::u16string out;
    out.reserve(text->length() + 16);
    for (char16_t c : text->utf16()) {
        switch (c) {
        case u'"': appendAscii(out, "&quot;"); continue;
        case u'&': appendAscii(out, "&amp;"); continue;
        case u'>': appendAscii(out, "&gt;"); continue;
        case u'<': appendAscii(out, "&lt;"); continue;
        default: break;
        }
        if (html && c >= 0x80 && c <= 0xFF) {
            if (c == 0xA0) appendAscii(out, "&nbsp;");
            else if (c >= 0xA1) appendAscii(out, std::string("&") + kLatin1Entities[c - 0xA1] + ";");
            else appendAscii(out, "&#" + std::to_string(static_cast<int>(c)) + ";");
            continue;
        }
        out.push_back(c);
    }
    return NSString::stringWithUTF16(std::move(out));
}

Ref<NSString> propertyListXMLEncodedString(const Ref<NSString> &text) {
    if (!text) return NSString::string();
    // Characters XML 1.0 does not allow (C0 controls but tab, line feed and
    // carriage return; lone surrogates; U+FFFE and U+FFFF) would make the
    // document unreadable: they are written as U+FFFD.
    const std::u16string &units = text->utf16();
    std::u16string clean;
    clean.reserve(units.size());
    bool changed = false;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        bool pairStart = high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (pairStart) {
            clean.push_back(c);
            clean.push_back(units[++i]);
            continue;
        }
        bool forbidden = (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || high || low || c == 0xFFFE || c == 0xFFFF;
        clean.push_back(forbidden ? char16_t(0xFFFD) : c);
        changed = changed || forbidden;
    }
    return _markupEscapedString(changed ? NSString::stringWithUTF16(std::move(clean)) : text, false);
}

Ref<NSString> htmlEncodedString(const Ref<NSString> &text) { return _markupEscapedString(text, true); }

// ---- Number conversions -----------------------------------------------------------------

Ref<NSString> stringWithLong(int32_t value) { return NSString::stringWithFormat("%ld", static_cast<long>(value)); }

Ref<NSString> stringWithUnsignedLong(uint32_t value) {
    return NSString::stringWithFormat("%lu", static_cast<unsigned long>(value));
}

Ref<NSString> stringWithDouble(double value) { return NSString::stringWithFormat("%f", value); }

bool stringToUnsignedLongLongInt(const Ref<NSString> &text, uint64_t *value) {
    if (!text) return false;
    const std::string utf8 = text->UTF8String();
    if (utf8.empty()) return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(utf8.c_str(), &end, 0);
    if (errno == ERANGE || end != utf8.c_str() + utf8.size()) return false;
    if (value) *value = v;
    return true;
}

bool stringToUnsignedLongInt(const Ref<NSString> &text, uint32_t *value) {
    uint64_t v = 0;
    if (!stringToUnsignedLongLongInt(text, &v) || v > UINT32_MAX) return false;
    if (value) *value = static_cast<uint32_t>(v);
    return true;
}

namespace {
// The text from its number on: leading white space and a plus sign skipped.
std::string numberText(const Ref<NSString> &text) {
    const std::string utf8 = text ? text->UTF8String() : std::string();
    size_t i = 0;
    while (i < utf8.size() && (utf8[i] == ' ' || utf8[i] == '\t' || utf8[i] == '\n' || utf8[i] == '\r')) ++i;
    if (i < utf8.size() && utf8[i] == '+') ++i;
    return utf8.substr(i);
}

// The decimal number at the start of the text, in the locale-independent notation.
double decimalValue(const Ref<NSString> &text) {
    const std::string number = numberText(text);
    double v = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), v, std::chars_format::general);
    return result.ec == std::errc() ? v : 0;
}

template <class T>
T integerValue(const Ref<NSString> &text) {
    const std::string number = numberText(text);
    T v = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), v, 10);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range: the nearest value of the type (a fraction or exponent
        // never matters for these).
        const double d = decimalValue(text);
        return d < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    return result.ec == std::errc() ? v : 0;
}
}  // namespace

unsigned long long unsignedLongLongValue(const Ref<NSString> &text) { return integerValue<unsigned long long>(text); }
long long longLongValue(const Ref<NSString> &text) { return integerValue<long long>(text); }
uint32_t unsignedLongValue(const Ref<NSString> &text) { return integerValue<uint32_t>(text); }
int32_t longValue(const Ref<NSString> &text) { return integerValue<int32_t>(text); }
unsigned short unsignedShortValue(const Ref<NSString> &text) { return integerValue<unsigned short>(text); }
short shortValue(const Ref<NSString> &text) { return integerValue<short>(text); }
double doubleValue(const Ref<NSString> &text) { return decimalValue(text); }

// ---- Trimming and replacing ------------------------------------------------------------------

Ref<NSString> taoStringByTrimmingWhitespaceIncludingNewlines(const Ref<NSString> &text, bool newlines, bool atStart,
                                                              bool atEnd) {
    if (!text) return nullptr;
    const Ref<NSCharacterSet> set = newlines ? NSCharacterSet::whitespaceAndNewlineCharacterSet()
                                             : NSCharacterSet::whitespaceCharacterSet();
    const std::u16string &chars = text->utf16();
    size_t start = 0, end = chars.size();
    if (atStart) {
        while (start < end && set->characterIsMember(chars[start])) ++start;
        if (start == end) return ""_ns;
    }
    if (atEnd) {
        while (end > start && set->characterIsMember(chars[end - 1])) --end;
    }
    if (start == 0 && end == chars.size()) return text;
    if (start >= end) return ""_ns;
    return text->substringWithRange(NSMakeRange(start, end - start));
}

Ref<NSString> taoStringByTrimmingWhitespace(const Ref<NSString> &text) {
    return taoStringByTrimmingWhitespaceIncludingNewlines(text, true, true, true);
}

namespace {
// The text with every occurrence replaced; false when there was none.
bool replaced(const std::u16string &text, const std::u16string &target, const std::u16string &replacement,
              std::u16string &out) {
    if (target.empty()) return false;
    size_t from = 0, found = text.find(target);
    if (found == std::u16string::npos) return false;
    out.clear();
    for (; found != std::u16string::npos; found = text.find(target, from)) {
        out.append(text, from, found - from);
        out += replacement;
        from = found + target.size();
    }
    out.append(text, from, std::u16string::npos);
    return true;
}
}  // namespace

Ref<NSString> stringByReplacing(const Ref<NSString> &text, const Ref<NSString> &target,
                                const Ref<NSString> &replacement) {
    if (!text || !target) return text;
    std::u16string out;
    if (!replaced(text->utf16(), target->utf16(), replacement ? replacement->utf16() : std::u16string(), out))
        return text;
    return NSString::stringWithUTF16(std::move(out));
}

void replaceSubstring(const Ref<NSMutableString> &text, const Ref<NSString> &target,
                      const Ref<NSString> &replacement) {
    if (!text || !target) return;
    std::u16string out;
    if (replaced(text->utf16(), target->utf16(), replacement ? replacement->utf16() : std::u16string(), out))
        text->setString(NSString::stringWithUTF16(std::move(out)));
}

// ---- Display helpers ----------------------------------------------------------------------------

Ref<NSString> sizeStringFromBytes(uint64_t bytes) {
    const double kb = static_cast<double>(bytes) / 1024.0, mb = kb / 1024.0, gb = mb / 1024.0, tb = gb / 1024.0;
    struct Unit {
        double value;
        const char *name;
    } units[] = {{tb, "TB"}, {gb, "GB"}, {mb, "MB"}};
    Unit chosen{kb, "KB"};
    for (const auto &u : units)
        if (u.value >= 1.0) {
            chosen = u;
            break;
        }
    if (chosen.value == std::floor(chosen.value))
        return NSString::stringWithFormat("%lld %s", static_cast<long long>(chosen.value), chosen.name);
    return NSString::stringWithFormat("%.1f %s", chosen.value, chosen.name);
}

Ref<NSArray> numbersWithStrings(const Ref<NSArray> &strings) {
    auto numbers = NSMutableArray::array();
    if (strings)
        for (const id &s : *strings)
            numbers->addObject(NSNumber::numberWithUnsignedLong(unsignedLongValue(kr_cast<NSString>(s))));
    return numbers;
}

Ref<NSString> substringToString(const Ref<NSString> &text, const Ref<NSString> &separator) {
    if (!text || !separator) return text;
    NSRange found = text->rangeOfString(separator, NSLiteralSearch);
    return found.location == NSNotFound ? text : text->substringToIndex(found.location);
}

Ref<NSString> unescapedUnicodeString(const Ref<NSString> &text) {
    if (!text) return nullptr;
    auto bytes = text->dataUsingEncoding(NSMacOSRomanStringEncoding, true);
    return bytes ? NSString::stringWithData(bytes, NSUTF8StringEncoding) : nullptr;
}

Ref<NSString> abbreviatedPathWithComponentCount(const Ref<NSString> &path, NSUInteger count) {
    if (!path) return nullptr;
    const Ref<NSArray> components = path->pathComponents();
    if (components->count() <= count) return path;
    std::vector<id> kept{"..."_ns};
    for (NSUInteger i = components->count() - count; i < components->count(); ++i)
        kept.push_back(components->objectAtIndex(i));
    return NSString::pathWithComponents(NSArray::arrayWithVector(kept));
}

Ref<NSString> removeIllegalIPTCCharacters(const Ref<NSString> &text) {
    if (!text) return nullptr;
    auto illegal = [](char16_t c) {
        return ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F));
    };
    const std::u16string &chars = text->utf16();
    size_t start = 0, end = chars.size();
    while (start < end && illegal(chars[start])) ++start;
    while (end > start && illegal(chars[end - 1])) --end;
    if (start == 0 && end == chars.size()) return text;
    return text->substringWithRange(NSMakeRange(start, end - start));
}

Ref<NSString> rationalizePathOrURL(const Ref<NSString> &text) {
    if (!text) return nullptr;
    const NSRange colon = text->rangeOfString(":"_ns, NSLiteralSearch);
    const NSRange slash = text->rangeOfString("/"_ns, NSLiteralSearch);
    const NSRange scheme = text->rangeOfString("://"_ns, NSLiteralSearch);
    const bool isURL = colon.location != NSNotFound && slash.location != NSNotFound &&
                       scheme.location != NSNotFound && colon.location < slash.location &&
                       colon.location == scheme.location;
    if (!isURL) return text->stringByStandardizingPath()->stringByStandardizingPath();
    const Ref<NSString> schemeName = text->substringToIndex(colon.location)->lowercaseString();
    if (schemeName->isEqualToString("file"_ns)) {
        Ref<NSString> rest = text->substringFromIndex(scheme.location + 3);
        // "file://host/path": the path begins at the first slash.
        NSRange pathStart = rest->rangeOfString("/"_ns, NSLiteralSearch);
        Ref<NSString> path = pathStart.location == NSNotFound ? "/"_ns : rest->substringFromIndex(pathStart.location);
        // Percent escapes of the path.
        std::string in = path->UTF8String(), out;
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
                out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += in[i];
            }
        }
        Ref<NSString> decoded = NSString::stringWithUTF8String(out);
        return (decoded ? decoded : path)->stringByStandardizingPath();
    }
    return text;
}
