// NSString / NSMutableString: immutable and mutable Unicode text with UTF-16
// semantics: length(), characterAtIndex() and every NSRange count UTF-16 code
// units ("e" + U+0301 has length 2, one emoji outside the BMP has length 2).
//
// Making strings:   "text"_ns, NSSTR("text"), NSString::stringWithUTF8String(s),
//                   NSString::stringWithFormat("%@ has %d items"_ns, obj, n).
// Comparing:        isEqualToString() is literal (code-unit) equality, as
//                   isEqual()/hash(). compare() honours the option flags and,
//                   with a locale, collates through ICU.
// Formats:          printf-style directives (flags, width, precision, n$
//                   positions, %d %i %u %x %X %o %c %s %f %e %g %p %%, the
//                   length modifiers h hh l ll q z t j L) plus %@ (an object's
//                   description, "(null)" for nil), %C (one UTF-16 unit) and %S
//                   (a NUL-terminated UTF-16 string). Arguments are type-checked
//                   C++ values: a directive given a mismatching argument
//                   converts it rather than misreading memory.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/KRUTF.h"
#include "platform/Foundation/NSRange.h"

#include <string>
#include <string_view>

class NSData;
class NSError;
class NSArray;
class NSCharacterSet;
class NSMutableString;

using NSStringEncoding = NSUInteger;
enum : NSStringEncoding {
    NSASCIIStringEncoding = 1,
    NSNEXTSTEPStringEncoding = 2,
    NSJapaneseEUCStringEncoding = 3,
    NSUTF8StringEncoding = 4,
    NSISOLatin1StringEncoding = 5,
    NSSymbolStringEncoding = 6,
    NSNonLossyASCIIStringEncoding = 7,
    NSShiftJISStringEncoding = 8,
    NSISOLatin2StringEncoding = 9,
    NSUnicodeStringEncoding = 10,  // UTF-16 with a byte-order mark (big-endian when writing)
    NSWindowsCP1251StringEncoding = 11,
    NSWindowsCP1252StringEncoding = 12,
    NSWindowsCP1253StringEncoding = 13,
    NSWindowsCP1254StringEncoding = 14,
    NSWindowsCP1250StringEncoding = 15,
    NSISO2022JPStringEncoding = 21,
    NSMacOSRomanStringEncoding = 30,
    NSUTF16StringEncoding = NSUnicodeStringEncoding,
    NSUTF16BigEndianStringEncoding = 0x90000100,
    NSUTF16LittleEndianStringEncoding = 0x94000100,
    NSUTF32StringEncoding = 0x8c000100,
    NSUTF32BigEndianStringEncoding = 0x98000100,
    NSUTF32LittleEndianStringEncoding = 0x9c000100,
};

using NSStringCompareOptions = NSUInteger;
enum : NSStringCompareOptions {
    NSCaseInsensitiveSearch = 1,
    NSLiteralSearch = 2,
    NSBackwardsSearch = 4,
    NSAnchoredSearch = 8,
    NSNumericSearch = 64,
    NSDiacriticInsensitiveSearch = 128,
    NSWidthInsensitiveSearch = 256,
    NSForcedOrderingSearch = 512,
};

// A compile-time string constant (notification names, exception names,
// defaults keys). Converts to Ref<NSString> / id where one is expected;
// constexpr, so it is safe to use during static initialisation.
class NSStringConstant {
public:
    constexpr NSStringConstant(const char *utf8) noexcept : mText(utf8) {}
    constexpr const char *UTF8String() const noexcept { return mText; }
    Ref<NSString> str() const;
    operator Ref<NSString>() const;
    operator id() const;

private:
    const char *mText;
};

namespace kr {
// One argument of a printf-style format, captured with its C++ type.
struct FormatArg {
    enum Kind { None, Int, UInt, Double, CString, UniString, Object, Pointer } kind = None;
    union {
        long long i;
        unsigned long long u;
        double d;
        const char *s;
        const char16_t *us;
        const void *p;
    };
    id obj;

    FormatArg() : i(0) {}
    template <class T>
    FormatArg(const T &v) : i(0) { set(v); }

private:
    template <class T>
    void set(const T &v) {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, bool>) { kind = Int; i = v ? 1 : 0; }
        else if constexpr (std::is_same_v<D, char16_t> || std::is_same_v<D, char32_t>) { kind = UInt; u = v; }
        else if constexpr (std::is_enum_v<D>) { kind = Int; i = static_cast<long long>(v); }
        else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) { kind = Int; i = v; }
        else if constexpr (std::is_integral_v<D>) { kind = UInt; u = v; }
        else if constexpr (std::is_floating_point_v<D>) { kind = Double; d = static_cast<double>(v); }
        else if constexpr (std::is_same_v<D, const char *> || std::is_same_v<D, char *>) { kind = CString; s = v; }
        else if constexpr (std::is_same_v<D, const char16_t *> || std::is_same_v<D, char16_t *>) { kind = UniString; us = v; }
        else if constexpr (std::is_same_v<D, std::string>) { kind = CString; s = v.c_str(); }
        else if constexpr (std::is_same_v<D, std::u16string>) { kind = UniString; us = v.c_str(); }
        else if constexpr (std::is_same_v<D, NSStringConstant>) { kind = CString; s = v.UTF8String(); }
        else if constexpr (std::is_same_v<D, std::nullptr_t>) { kind = Pointer; p = nullptr; }
        else if constexpr (std::is_same_v<D, SEL>) { kind = CString; s = v.name(); }
        else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<NSObject, std::remove_cv_t<std::remove_pointer_t<D>>>) {
            kind = Object; obj = id(const_cast<NSObject *>(static_cast<const NSObject *>(v)));
        }
        else if constexpr (std::is_pointer_v<D>) { kind = Pointer; p = static_cast<const void *>(v); }
        else { kind = Object; obj = id(v); }  // Ref<T>
    }
};

Ref<NSString> formatString(const std::u16string &format, const FormatArg *args, std::size_t count);
}  // namespace kr

class NSString : public NSObject {
    KR_DECLARE_CLASS(NSString, NSObject)
public:
    NSString() = default;
    explicit NSString(std::u16string chars) : mChars(std::move(chars)) {}

    // --- Creating
    static Ref<NSString> string();
    static Ref<NSString> stringWithString(const Ref<NSString> &s);  // nil -> empty string
    // nil for a null pointer or text that is not valid UTF-8.
    static Ref<NSString> stringWithUTF8String(const char *utf8);
    static Ref<NSString> stringWithUTF8String(std::string_view utf8);
    static Ref<NSString> stringWithCharacters(const unichar *chars, NSUInteger length);
    static Ref<NSString> stringWithUTF16(std::u16string chars);
    static Ref<NSString> stringWithCString(const char *bytes, NSStringEncoding encoding);
    // nil when the bytes are not valid in that encoding.
    static Ref<NSString> stringWithBytes(const void *bytes, NSUInteger length, NSStringEncoding encoding);
    static Ref<NSString> stringWithData(const Ref<NSData> &data, NSStringEncoding encoding);
    static Ref<NSString> stringWithContentsOfFile(const Ref<NSString> &path, NSStringEncoding encoding);
    // Encoding guessed: a UTF-16 byte-order mark, else UTF-8, else Mac Roman.
    static Ref<NSString> stringWithContentsOfFile(const Ref<NSString> &path);
    // On failure answers nil and, when error is given, sets *error (POSIX
    // domain for a file that cannot be read, NSCocoaErrorDomain 261 for text
    // not valid in the encoding).
    static Ref<NSString> stringWithContentsOfFile(const Ref<NSString> &path, NSStringEncoding encoding,
                                                  Ref<NSError> *error);
    template <class... A>
    static Ref<NSString> stringWithFormat(const Ref<NSString> &format, const A &...args) {
        const kr::FormatArg list[] = {kr::FormatArg(args)..., kr::FormatArg()};
        return kr::formatString(format ? format->utf16() : std::u16string(), list, sizeof...(A));
    }
    template <class... A>
    static Ref<NSString> stringWithFormat(const char *format, const A &...args) {
        return stringWithFormat(stringWithUTF8String(format), args...);
    }
    template <class... A>
    static Ref<NSString> localizedStringWithFormat(const Ref<NSString> &format, const A &...args) {
        return stringWithFormat(format, args...);
    }
    static Ref<NSString> pathWithComponents(const Ref<NSArray> &components);

    // --- Characters (UTF-16 code units)
    NSUInteger length() const noexcept { return mChars.size(); }
    unichar characterAtIndex(NSUInteger index) const;  // NSRangeException past the end
    void getCharacters(unichar *buffer, NSRange range) const;
    const std::u16string &utf16() const noexcept { return mChars; }
    // UTF-8 text (lone surrogates become U+FFFD).
    std::string UTF8String() const;
    std::string fileSystemRepresentation() const { return UTF8String(); }
    // nil when the text cannot be represented and allowLossyConversion is
    // false; lossy conversion writes '?' for what cannot be represented.
    Ref<NSData> dataUsingEncoding(NSStringEncoding encoding, bool allowLossyConversion = false) const;
    bool canBeConvertedToEncoding(NSStringEncoding encoding) const;
    NSUInteger lengthOfBytesUsingEncoding(NSStringEncoding encoding) const;
    // Writes the text in the encoding; atomically: temp file + rename.
    bool writeToFile(const Ref<NSString> &path, bool atomically, NSStringEncoding encoding) const;

    Ref<NSString> substringFromIndex(NSUInteger from) const;  // NSRangeException when from > length
    Ref<NSString> substringToIndex(NSUInteger to) const;
    Ref<NSString> substringWithRange(NSRange range) const;
    // The range of the user-perceived character (grapheme) holding index.
    NSRange rangeOfComposedCharacterSequenceAtIndex(NSUInteger index) const;

    // --- Comparing. A nil other sorts first. locale: nil for the
    // non-localized order, an NSString locale identifier ("de_DE") or any
    // other object for the current locale (collation through ICU).
    NSComparisonResult compare(const Ref<NSString> &other) const;
    NSComparisonResult compare(const Ref<NSString> &other, NSStringCompareOptions mask) const;
    NSComparisonResult compare(const Ref<NSString> &other, NSStringCompareOptions mask, NSRange range) const;
    NSComparisonResult compare(const Ref<NSString> &other, NSStringCompareOptions mask, NSRange range,
                               const id &locale) const;
    // The text as compare(other, mask) reads it, for a mask without
    // NSNumericSearch and NSForcedOrderingSearch and no locale: two strings
    // compare as their keys compare unit by unit. A long sort folds each
    // string once instead of at every comparison.
    std::u16string comparisonKey(NSStringCompareOptions mask) const;
    void appendComparisonKey(NSStringCompareOptions mask, std::u16string &out) const;  // the key, at out's end
    NSComparisonResult caseInsensitiveCompare(const Ref<NSString> &other) const;
    NSComparisonResult localizedCompare(const Ref<NSString> &other) const;
    NSComparisonResult localizedCaseInsensitiveCompare(const Ref<NSString> &other) const;
    bool isEqualToString(const Ref<NSString> &other) const;
    bool hasPrefix(const Ref<NSString> &prefix) const;
    bool hasSuffix(const Ref<NSString> &suffix) const;
    // {NSNotFound, 0} when absent (and for an empty or nil search string).
    NSRange rangeOfString(const Ref<NSString> &s) const;
    NSRange rangeOfString(const Ref<NSString> &s, NSStringCompareOptions mask) const;
    NSRange rangeOfString(const Ref<NSString> &s, NSStringCompareOptions mask, NSRange range) const;
    NSRange rangeOfCharacterFromSet(const Ref<NSCharacterSet> &set) const;
    NSRange rangeOfCharacterFromSet(const Ref<NSCharacterSet> &set, NSStringCompareOptions mask) const;
    NSRange rangeOfCharacterFromSet(const Ref<NSCharacterSet> &set, NSStringCompareOptions mask, NSRange range) const;
    Ref<NSString> commonPrefixWithString(const Ref<NSString> &other, NSStringCompareOptions mask) const;

    // --- Deriving
    Ref<NSString> stringByAppendingString(const Ref<NSString> &s) const;
    template <class... A>
    Ref<NSString> stringByAppendingFormat(const Ref<NSString> &format, const A &...args) const {
        return stringByAppendingString(stringWithFormat(format, args...));
    }
    Ref<NSString> stringByPaddingToLength(NSUInteger newLength, const Ref<NSString> &padString,
                                          NSUInteger padIndex) const;
    Ref<NSString> stringByReplacingOccurrencesOfString(const Ref<NSString> &target,
                                                       const Ref<NSString> &replacement) const;
    Ref<NSString> stringByReplacingOccurrencesOfString(const Ref<NSString> &target, const Ref<NSString> &replacement,
                                                       NSStringCompareOptions options, NSRange range) const;
    Ref<NSString> stringByReplacingCharactersInRange(NSRange range, const Ref<NSString> &replacement) const;
    Ref<NSArray> componentsSeparatedByString(const Ref<NSString> &separator) const;
    Ref<NSArray> componentsSeparatedByCharactersInSet(const Ref<NSCharacterSet> &set) const;
    Ref<NSString> stringByTrimmingCharactersInSet(const Ref<NSCharacterSet> &set) const;
    // Unicode case mapping (ICU, root locale).
    Ref<NSString> lowercaseString() const;
    Ref<NSString> uppercaseString() const;
    // First letter of each word in title case, the rest lower case.
    Ref<NSString> capitalizedString() const;
    // Canonical (NFD) and precomposed (NFC) forms.
    Ref<NSString> decomposedStringWithCanonicalMapping() const;
    Ref<NSString> precomposedStringWithCanonicalMapping() const;

    // --- Numeric values: leading white space skipped, parsing stops at the
    // first character that does not fit; 0 when there is no number; integer
    // values clamp on overflow. boolValue: true for a leading Y, y, T, t or
    // a non-zero digit (after white space, sign and zeros).
    int intValue() const;
    NSInteger integerValue() const;
    long long longLongValue() const;
    float floatValue() const;
    double doubleValue() const;
    bool boolValue() const;

    // --- Paths ('/' separated)
    Ref<NSString> lastPathComponent() const;
    Ref<NSString> pathExtension() const;
    Ref<NSString> stringByAppendingPathComponent(const Ref<NSString> &component) const;
    Ref<NSString> stringByAppendingPathExtension(const Ref<NSString> &extension) const;  // nil for an invalid extension
    Ref<NSString> stringByDeletingLastPathComponent() const;
    Ref<NSString> stringByDeletingPathExtension() const;
    Ref<NSArray> pathComponents() const;
    Ref<NSString> stringByExpandingTildeInPath() const;
    Ref<NSString> stringByAbbreviatingWithTildeInPath() const;
    // Expands the tilde, removes "." and empty components, resolves ".."
    // lexically in absolute paths and drops a trailing slash.
    Ref<NSString> stringByStandardizingPath() const;
    // Like stringByStandardizingPath, resolving symbolic links that exist.
    Ref<NSString> stringByResolvingSymlinksInPath() const;
    bool isAbsolutePath() const;

    // --- Object protocol
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    id copyWithZone(void *zone) const override;
    id mutableCopyWithZone(void *zone) const override;
    Ref<NSString> copy() const;
    Ref<NSMutableString> mutableCopy() const;
    // The text as an old-style property-list string: bare when it is made
    // only of letters, digits and _$+/:.- and not empty, else in double
    // quotes with \" \\ \n \t \r and \Uxxxx escapes.
    Ref<NSString> quotedPropertyListString() const;

protected:
    std::u16string mChars;
};

class NSMutableString : public NSString {
    KR_DECLARE_CLASS(NSMutableString, NSString)
public:
    NSMutableString() = default;
    explicit NSMutableString(std::u16string chars) : NSString(std::move(chars)) {}

    static Ref<NSMutableString> string();
    static Ref<NSMutableString> stringWithCapacity(NSUInteger capacity);
    static Ref<NSMutableString> stringWithString(const Ref<NSString> &s);
    static Ref<NSMutableString> stringWithUTF8String(std::string_view utf8);
    template <class... A>
    static Ref<NSMutableString> stringWithFormat(const Ref<NSString> &format, const A &...args) {
        return stringWithString(NSString::stringWithFormat(format, args...));
    }
    template <class... A>
    static Ref<NSMutableString> stringWithFormat(const char *format, const A &...args) {
        return stringWithString(NSString::stringWithFormat(format, args...));
    }

    void appendString(const Ref<NSString> &s);  // nil raises NSInvalidArgumentException
    void appendCharacters(const unichar *chars, NSUInteger length);
    void appendUTF8(std::string_view utf8);
    template <class... A>
    void appendFormat(const Ref<NSString> &format, const A &...args) {
        appendString(NSString::stringWithFormat(format, args...));
    }
    template <class... A>
    void appendFormat(const char *format, const A &...args) {
        appendString(NSString::stringWithFormat(format, args...));
    }
    void insertString(const Ref<NSString> &s, NSUInteger index);
    void deleteCharactersInRange(NSRange range);
    void replaceCharactersInRange(NSRange range, const Ref<NSString> &s);
    void setString(const Ref<NSString> &s);
    // Answers the number of replacements.
    NSUInteger replaceOccurrencesOfString(const Ref<NSString> &target, const Ref<NSString> &replacement,
                                          NSStringCompareOptions options, NSRange searchRange);

    id copyWithZone(void *zone) const override;
};

// "text"_ns and u"text"_ns make an NSString.
Ref<NSString> operator""_ns(const char *utf8, std::size_t length);
Ref<NSString> operator""_ns(const char16_t *utf16, std::size_t length);
#define NSSTR(text) (NSString::stringWithUTF8String(std::string_view(text)))

bool operator==(const NSStringConstant &a, const Ref<NSString> &b);

// Helpers for C++ callers (the UTF conversions are in KRUTF.h).
namespace kr {
// The text of a string, "" for nil.
std::string toStdString(const Ref<NSString> &s);
}  // namespace kr
