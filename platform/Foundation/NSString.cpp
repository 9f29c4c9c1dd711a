#include "platform/Foundation/NSString.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSException.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <memory>

KR_DEFINE_CLASS(NSString, NSObject)
KR_DEFINE_CLASS(NSMutableString, NSString)

KR_METHODS(NSString) {
    using Cmp = NSComparisonResult (NSString::*)(const Ref<NSString> &) const;
    cls.addMethod("compare:", static_cast<Cmp>(&NSString::compare));
    cls.addMethod("caseInsensitiveCompare:", &NSString::caseInsensitiveCompare);
    cls.addMethod("localizedCompare:", &NSString::localizedCompare);
    cls.addMethod("localizedCaseInsensitiveCompare:", &NSString::localizedCaseInsensitiveCompare);
    cls.addMethod("isEqualToString:", &NSString::isEqualToString);
    cls.addMethod("description", &NSString::description);
    cls.addMethod("lowercaseString", &NSString::lowercaseString);
    cls.addMethod("uppercaseString", &NSString::uppercaseString);
}

std::string kr::toStdString(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

namespace {
const UChar *uc(const std::u16string &s) { return reinterpret_cast<const UChar *>(s.data()); }
const UChar *uc(std::u16string_view s) { return reinterpret_cast<const UChar *>(s.data()); }
std::u16string fromUnicodeString(const icu::UnicodeString &u) {
    return std::u16string(reinterpret_cast<const char16_t *>(u.getBuffer()), static_cast<std::size_t>(u.length()));
}
icu::UnicodeString toUnicodeString(std::u16string_view s) {
    return icu::UnicodeString(uc(s), static_cast<int32_t>(s.size()));
}

[[noreturn]] void rangeError(const char *method, NSUInteger loc, NSUInteger len, NSUInteger total) {
    NSException::raise(NSRangeException, "-[NSString %s]: range {%lu, %lu} out of bounds; string length %lu"_ns, method,
                       loc, len, total);
}

void checkRange(NSRange r, NSUInteger total, const char *method) {
    if (r.location > total || r.length > total - r.location) rangeError(method, r.location, r.length, total);
}

const char *icuConverterName(NSStringEncoding e) {
    switch (e) {
    case NSASCIIStringEncoding: return "US-ASCII";
    case NSISOLatin1StringEncoding: return "ISO-8859-1";
    case NSISOLatin2StringEncoding: return "ISO-8859-2";
    case NSMacOSRomanStringEncoding: return "macintosh";
    case NSWindowsCP1250StringEncoding: return "windows-1250";
    case NSWindowsCP1251StringEncoding: return "windows-1251";
    case NSWindowsCP1252StringEncoding: return "windows-1252";
    case NSWindowsCP1253StringEncoding: return "windows-1253";
    case NSWindowsCP1254StringEncoding: return "windows-1254";
    case NSShiftJISStringEncoding: return "Shift_JIS";
    case NSJapaneseEUCStringEncoding: return "EUC-JP";
    case NSISO2022JPStringEncoding: return "ISO-2022-JP";
    default: return nullptr;
    }
}

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Decodes bytes; false when they are not valid in the encoding.
bool decodeBytes(const unsigned char *b, std::size_t n, NSStringEncoding enc, std::u16string &out) {
    out.clear();
    switch (enc) {
    case NSUTF8StringEncoding: {
        if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) { b += 3; n -= 3; }
        bool ok = false;
        out = kr::utf8ToUtf16(std::string_view(reinterpret_cast<const char *>(b), n), &ok);
        return ok;
    }
    case NSUnicodeStringEncoding:
    case NSUTF16BigEndianStringEncoding:
    case NSUTF16LittleEndianStringEncoding: {
        if (n % 2) return false;
        bool big = enc != NSUTF16LittleEndianStringEncoding;
        if (enc == NSUnicodeStringEncoding && n >= 2) {
            if (b[0] == 0xFF && b[1] == 0xFE) { big = false; b += 2; n -= 2; }
            else if (b[0] == 0xFE && b[1] == 0xFF) { big = true; b += 2; n -= 2; }
        }
        out.resize(n / 2);
        for (std::size_t i = 0; i < n / 2; ++i)
            out[i] = big ? static_cast<char16_t>((b[2 * i] << 8) | b[2 * i + 1])
                         : static_cast<char16_t>((b[2 * i + 1] << 8) | b[2 * i]);
        return true;
    }
    case NSUTF32StringEncoding:
    case NSUTF32BigEndianStringEncoding:
    case NSUTF32LittleEndianStringEncoding: {
        if (n % 4) return false;
        bool big = enc != NSUTF32LittleEndianStringEncoding;
        if (enc == NSUTF32StringEncoding && n >= 4) {
            if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) { big = false; b += 4; n -= 4; }
            else if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) { big = true; b += 4; n -= 4; }
        }
        for (std::size_t i = 0; i < n; i += 4) {
            char32_t cp = big ? (char32_t(b[i]) << 24 | char32_t(b[i + 1]) << 16 | char32_t(b[i + 2]) << 8 | b[i + 3])
                              : (char32_t(b[i + 3]) << 24 | char32_t(b[i + 2]) << 16 | char32_t(b[i + 1]) << 8 | b[i]);
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            kr::appendUtf16(out, cp);
        }
        return true;
    }
    case NSASCIIStringEncoding:
        for (std::size_t i = 0; i < n; ++i) {
            if (b[i] > 0x7F) return false;
            out.push_back(b[i]);
        }
        return true;
    case NSISOLatin1StringEncoding:
        for (std::size_t i = 0; i < n; ++i) out.push_back(b[i]);
        return true;
    default: break;
    }
    const char *name = icuConverterName(enc);
    if (!name) return false;
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(name, &err));
    if (U_FAILURE(err)) return false;
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    out.resize(n * 2 + 16);
    int32_t len = ucnv_toUChars(conv.get(), reinterpret_cast<UChar *>(out.data()), static_cast<int32_t>(out.size()),
                                reinterpret_cast<const char *>(b), static_cast<int32_t>(n), &err);
    if (U_FAILURE(err)) return false;
    out.resize(static_cast<std::size_t>(len));
    return true;
}

// Encodes text; false when a character cannot be represented and lossy is off.
bool encodeText(const std::u16string &s, NSStringEncoding enc, bool lossy, std::vector<std::uint8_t> &out) {
    out.clear();
    switch (enc) {
    case NSUTF8StringEncoding: {
        std::string u = kr::utf16ToUtf8(s);
        out.assign(u.begin(), u.end());
        return true;
    }
    case NSUnicodeStringEncoding:
    case NSUTF16BigEndianStringEncoding:
    case NSUTF16LittleEndianStringEncoding: {
        bool big = enc != NSUTF16LittleEndianStringEncoding;
        if (enc == NSUnicodeStringEncoding) { out.push_back(0xFE); out.push_back(0xFF); }
        for (char16_t c : s) {
            if (big) { out.push_back(static_cast<std::uint8_t>(c >> 8)); out.push_back(static_cast<std::uint8_t>(c)); }
            else { out.push_back(static_cast<std::uint8_t>(c)); out.push_back(static_cast<std::uint8_t>(c >> 8)); }
        }
        return true;
    }
    case NSUTF32StringEncoding:
    case NSUTF32BigEndianStringEncoding:
    case NSUTF32LittleEndianStringEncoding: {
        bool big = enc != NSUTF32LittleEndianStringEncoding;
        auto put = [&](char32_t cp) {
            std::uint8_t b[4] = {std::uint8_t(cp >> 24), std::uint8_t(cp >> 16), std::uint8_t(cp >> 8), std::uint8_t(cp)};
            if (big) out.insert(out.end(), b, b + 4);
            else out.insert(out.end(), {b[3], b[2], b[1], b[0]});
        };
        if (enc == NSUTF32StringEncoding) put(0xFEFF);
        for (std::size_t i = 0; i < s.size();) {
            UChar32 cp;
            U16_NEXT(uc(s), i, s.size(), cp);
            if (U_IS_SURROGATE(cp)) {
                if (!lossy) return false;
                cp = '?';
            }
            put(static_cast<char32_t>(cp));
        }
        return true;
    }
    case NSASCIIStringEncoding:
    case NSISOLatin1StringEncoding: {
        unsigned limit = enc == NSASCIIStringEncoding ? 0x7F : 0xFF;
        for (std::size_t i = 0; i < s.size(); ++i) {
            char16_t c = s[i];
            if (c > limit) {
                if (!lossy) return false;
                if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) ++i;
                c = '?';
            }
            out.push_back(static_cast<std::uint8_t>(c));
        }
        return true;
    }
    default: break;
    }
    const char *name = icuConverterName(enc);
    if (!name) return false;
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(name, &err));
    if (U_FAILURE(err)) return false;
    if (lossy) {
        ucnv_setSubstChars(conv.get(), "?", 1, &err);
        ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    } else {
        ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
    if (U_FAILURE(err)) return false;
    std::vector<char> buf(s.size() * 4 + 16);
    int32_t len = ucnv_fromUChars(conv.get(), buf.data(), static_cast<int32_t>(buf.size()), uc(s),
                                  static_cast<int32_t>(s.size()), &err);
    if (U_FAILURE(err)) return false;
    out.assign(buf.begin(), buf.begin() + len);
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// Creating

Ref<NSString> NSString::string() { return makeRef<NSString>(); }

Ref<NSString> NSString::stringWithString(const Ref<NSString> &s) {
    return makeRef<NSString>(s ? s->mChars : std::u16string());
}

Ref<NSString> NSString::stringWithUTF8String(const char *utf8) {
    if (!utf8) return nullptr;
    return stringWithUTF8String(std::string_view(utf8));
}

Ref<NSString> NSString::stringWithUTF8String(std::string_view utf8) {
    bool ok = false;
    std::u16string chars = kr::utf8ToUtf16(utf8, &ok);
    if (!ok) return nullptr;
    return makeRef<NSString>(std::move(chars));
}

Ref<NSString> NSString::stringWithCharacters(const unichar *chars, NSUInteger length) {
    if (!chars && length) kr::raiseInvalidArgument("stringWithCharacters: null characters");
    return makeRef<NSString>(std::u16string(chars ? chars : u"", length));
}

Ref<NSString> NSString::stringWithUTF16(std::u16string chars) { return makeRef<NSString>(std::move(chars)); }

Ref<NSString> NSString::stringWithCString(const char *bytes, NSStringEncoding encoding) {
    if (!bytes) return nullptr;
    return stringWithBytes(bytes, std::char_traits<char>::length(bytes), encoding);
}

Ref<NSString> NSString::stringWithBytes(const void *bytes, NSUInteger length, NSStringEncoding encoding) {
    if (!bytes && length) return nullptr;
    std::u16string out;
    if (!decodeBytes(static_cast<const unsigned char *>(bytes), length, encoding, out)) return nullptr;
    return makeRef<NSString>(std::move(out));
}

Ref<NSString> NSString::stringWithData(const Ref<NSData> &data, NSStringEncoding encoding) {
    if (!data) return nullptr;
    return stringWithBytes(data->bytes(), data->length(), encoding);
}

Ref<NSString> NSString::stringWithContentsOfFile(const Ref<NSString> &path, NSStringEncoding encoding) {
    auto data = NSData::dataWithContentsOfFile(path);
    return data ? stringWithData(data, encoding) : nullptr;
}

Ref<NSString> NSString::stringWithContentsOfFile(const Ref<NSString> &path, NSStringEncoding encoding,
                                                 Ref<NSError> *error) {
    std::vector<std::uint8_t> bytes;
    if (!path || !kr::readFileBytes(path->stringByExpandingTildeInPath()->UTF8String(), bytes)) {
        if (error) *error = NSError::posixError(path ? errno : EINVAL, path);
        return nullptr;
    }
    auto s = stringWithBytes(bytes.data(), bytes.size(), encoding);
    if (!s && error) {
        auto info = NSDictionary::dictionaryWithObjectsAndKeys("The file is not valid in the text encoding."_ns,
                                                              NSLocalizedDescriptionKey, path, NSFilePathErrorKey);
        *error = NSError::errorWithDomain(NSCocoaErrorDomain, 261, info);
    }
    return s;
}

Ref<NSString> NSString::stringWithContentsOfFile(const Ref<NSString> &path) {
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data) return nullptr;
    const auto *b = data->bytes();
    if (data->length() >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
        if (auto s = stringWithData(data, NSUnicodeStringEncoding)) return s;
    if (auto s = stringWithData(data, NSUTF8StringEncoding)) return s;
    return stringWithData(data, NSMacOSRomanStringEncoding);
}

// ---------------------------------------------------------------------------
// Characters

unichar NSString::characterAtIndex(NSUInteger index) const {
    if (index >= mChars.size())
        NSException::raise(NSRangeException, "-[NSString characterAtIndex:]: index %lu beyond bounds %lu"_ns, index,
                           mChars.size());
    return mChars[index];
}

void NSString::getCharacters(unichar *buffer, NSRange range) const {
    checkRange(range, mChars.size(), "getCharacters:range:");
    std::copy_n(mChars.data() + range.location, range.length, buffer);
}

std::string NSString::UTF8String() const { return kr::utf16ToUtf8(mChars); }

Ref<NSData> NSString::dataUsingEncoding(NSStringEncoding encoding, bool allowLossyConversion) const {
    std::vector<std::uint8_t> out;
    if (!encodeText(mChars, encoding, allowLossyConversion, out)) return nullptr;
    return NSData::dataWithVector(std::move(out));
}

bool NSString::canBeConvertedToEncoding(NSStringEncoding encoding) const {
    std::vector<std::uint8_t> out;
    return encodeText(mChars, encoding, false, out);
}

NSUInteger NSString::lengthOfBytesUsingEncoding(NSStringEncoding encoding) const {
    std::vector<std::uint8_t> out;
    return encodeText(mChars, encoding, false, out) ? out.size() : 0;
}

bool NSString::writeToFile(const Ref<NSString> &path, bool atomically, NSStringEncoding encoding) const {
    auto data = dataUsingEncoding(encoding);
    return data && path && data->writeToFile(path, atomically);
}

Ref<NSString> NSString::substringFromIndex(NSUInteger from) const {
    if (from > mChars.size()) rangeError("substringFromIndex:", from, 0, mChars.size());
    return makeRef<NSString>(mChars.substr(from));
}

Ref<NSString> NSString::substringToIndex(NSUInteger to) const {
    if (to > mChars.size()) rangeError("substringToIndex:", 0, to, mChars.size());
    return makeRef<NSString>(mChars.substr(0, to));
}

Ref<NSString> NSString::substringWithRange(NSRange range) const {
    checkRange(range, mChars.size(), "substringWithRange:");
    return makeRef<NSString>(mChars.substr(range.location, range.length));
}

namespace {

// An ASCII character between ASCII neighbours is a sequence of its own: of
// ASCII, only CR before LF joins; whatever else joins a neighbour (marks,
// joiners, prepended signs, surrogates) lies outside it.
bool standsAlone(const std::u16string &chars, size_t i) {
    const char16_t c = chars[i];
    if (c >= 0x80) return false;
    if (i + 1 < chars.size() && (chars[i + 1] >= 0x80 || (c == u'\r' && chars[i + 1] == u'\n'))) return false;
    return i == 0 || (chars[i - 1] < 0x80 && !(chars[i - 1] == u'\r' && c == u'\n'));
}

}  // namespace

NSRange NSString::rangeOfComposedCharacterSequenceAtIndex(NSUInteger index) const {
    if (index >= mChars.size())
        NSException::raise(NSRangeException, "-[NSString rangeOfComposedCharacterSequenceAtIndex:]: index %lu beyond bounds %lu"_ns,
                           index, mChars.size());
    if (standsAlone(mChars, index)) return NSMakeRange(index, 1);
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
    if (U_FAILURE(err)) return NSMakeRange(index, 1);
    icu::UnicodeString text = toUnicodeString(mChars);
    it->setText(text);
    int32_t end = it->following(static_cast<int32_t>(index));
    int32_t start = it->previous();
    return NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(end - start));
}

// ---------------------------------------------------------------------------
// Comparing and searching

namespace {
const icu::Normalizer2 *nfd() {
    UErrorCode err = U_ZERO_ERROR;
    return icu::Normalizer2::getNFDInstance(err);
}

char16_t identityUnit(char16_t c) { return c; }
char16_t asciiLower(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

bool isNonspacingMark(UChar32 c) { return u_charType(c) == U_NON_SPACING_MARK; }

UChar32 narrowWidth(UChar32 c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFF01 + 0x21;
    if (c == 0x3000) return 0x20;
    return c;
}

bool isAscii(std::u16string_view s);

// Where a search finds its needle among the places 0 to `last`: the first
// place where `matchesAt` holds, from the start or (backwards) from the end;
// anchored, only the place it would look at first. npos: nowhere.
template <class Match>
std::size_t firstMatch(std::size_t last, bool backwards, bool anchored, Match matchesAt) {
    constexpr std::size_t none = std::u16string_view::npos;
    if (anchored) {
        const std::size_t k = backwards ? last : 0;
        return matchesAt(k) ? k : none;
    }
    if (backwards) {
        for (std::size_t k = last + 1; k-- > 0;)
            if (matchesAt(k)) return k;
    } else {
        for (std::size_t k = 0; k <= last; ++k)
            if (matchesAt(k)) return k;
    }
    return none;
}

// A search in ASCII texts: no character decomposes, carries marks or has
// another width, and folding the case keeps one unit for one, so the texts
// are compared as they are, letters in lower case when the case is ignored.
NSRange asciiRange(std::u16string_view hay, std::u16string_view needle, bool caseless, bool backwards,
                   bool anchored, NSUInteger offset) {
    const NSRange notFound = NSMakeRange(NSNotFound, 0);
    if (needle.size() > hay.size()) return notFound;
    auto matchesAt = [&](std::size_t k) {
        for (std::size_t j = 0; j < needle.size(); ++j)
            if (caseless ? asciiLower(hay[k + j]) != asciiLower(needle[j]) : hay[k + j] != needle[j]) return false;
        return true;
    };
    const std::size_t k = firstMatch(hay.size() - needle.size(), backwards, anchored, matchesAt);
    return k == std::u16string_view::npos ? notFound : NSMakeRange(offset + k, needle.size());
}

// The text as compared under the options, with, for each produced unit, the
// range of the source code point it came from (when map is given).
std::u16string foldForOptions(std::u16string_view s, NSStringCompareOptions opts, std::vector<NSRange> *map) {
    const bool literal = opts & NSLiteralSearch;
    const bool caseless = opts & NSCaseInsensitiveSearch;
    const bool nodiacritics = opts & NSDiacriticInsensitiveSearch;
    const bool width = opts & NSWidthInsensitiveSearch;
    const icu::Normalizer2 *norm = nfd();
    std::u16string out;
    out.reserve(s.size());
    icu::UnicodeString decomposition;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t start = i;
        if (s[i] < 0x80) {  // ASCII: no decomposition, no marks, simple case folding
            char16_t c = s[i++];
            out.push_back(caseless ? asciiLower(c) : c);
            if (map) map->push_back(NSMakeRange(start, 1));
            continue;
        }
        UChar32 cp;
        U16_NEXT(uc(s), i, s.size(), cp);
        UChar32 expanded[16] = {cp};
        const UChar32 *cps = expanded;
        int32_t count = 1;
        // Nothing below U+00C0 has a canonical decomposition.
        if (cp >= 0xC0 && (!literal || nodiacritics) && norm && norm->getDecomposition(cp, decomposition)) {
            count = 0;
            for (int32_t k = 0; k < decomposition.length() && count < 16;) {
                UChar32 d = decomposition.char32At(k);
                expanded[count++] = d;
                k += U16_LENGTH(d);
            }
        }
        for (int32_t k = 0; k < count; ++k) {
            UChar32 c = cps[k];
            if (nodiacritics && isNonspacingMark(c)) continue;
            if (width) c = narrowWidth(c);
            UChar buf[8];
            int32_t n = 0;
            [[maybe_unused]] UBool err = false;
            U16_APPEND(buf, n, 2, c, err);
            if (caseless) {
                // Full case folding: one character may fold to several ("ß" -> "ss").
                UChar folded[8];
                UErrorCode ferr = U_ZERO_ERROR;
                int32_t fn = u_strFoldCase(folded, 8, buf, n, U_FOLD_CASE_DEFAULT, &ferr);
                if (U_SUCCESS(ferr) && fn <= 8) {
                    std::copy(folded, folded + fn, buf);
                    n = fn;
                }
            }
            for (int32_t u = 0; u < n; ++u) {
                out.push_back(static_cast<char16_t>(buf[u]));
                if (map) map->push_back(NSMakeRange(start, i - start));
            }
        }
    }
    return out;
}

bool isAsciiDigit(char16_t c) { return c >= '0' && c <= '9'; }


bool isAscii(std::u16string_view s) {
    for (char16_t c : s)
        if (c >= 0x80) return false;
    return true;
}

// Three-way comparison of code units after a per-unit mapping; with numeric,
// runs of ASCII digits compare by value.
template <char16_t (*Map)(char16_t)>
int compareMapped(std::u16string_view a, std::u16string_view b, bool numeric) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (numeric && isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && isAsciiDigit(a[ie])) ++ie;
            while (je < b.size() && isAsciiDigit(b[je])) ++je;
            std::size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            std::size_t la = ie - is, lb = je - js;
            if (la != lb) return la < lb ? -1 : 1;
            for (std::size_t k = 0; k < la; ++k)
                if (a[is + k] != b[js + k]) return a[is + k] < b[js + k] ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        char16_t x = Map(a[i]), y = Map(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int compareUnits(std::u16string_view a, std::u16string_view b, bool numeric) {
    return compareMapped<identityUnit>(a, b, numeric);
}

NSComparisonResult toResult(int c) { return c < 0 ? NSOrderedAscending : c > 0 ? NSOrderedDescending : NSOrderedSame; }

// An NSString names a locale ("de_DE"); an empty string or any other object
// stands for the current locale.
icu::Locale localeFor(const id &locale) {
    if (auto s = kr_cast<NSString>(locale))
        if (s->length() > 0) return icu::Locale(s->UTF8String().c_str());
    return icu::Locale::getDefault();
}

// Collators are expensive to make: one per thread, locale and option set.
icu::Collator *collatorFor(const icu::Locale &locale, NSStringCompareOptions opts) {
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> cache;
    std::string key = std::string(locale.getName()) + "|" + std::to_string(opts & (NSCaseInsensitiveSearch |
                                                                                   NSDiacriticInsensitiveSearch |
                                                                                   NSNumericSearch));
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(locale, err));
    if (U_FAILURE(err) || !coll) return nullptr;
    const bool caseless = opts & NSCaseInsensitiveSearch;
    const bool nodiacritics = opts & NSDiacriticInsensitiveSearch;
    if (nodiacritics) {
        coll->setStrength(icu::Collator::PRIMARY);
        if (!caseless) coll->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, err);
    } else if (caseless) {
        coll->setStrength(icu::Collator::SECONDARY);
    } else {
        coll->setStrength(icu::Collator::TERTIARY);
    }
    if (opts & NSNumericSearch) coll->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, err);
    icu::Collator *raw = coll.get();
    cache.emplace(key, std::move(coll));
    return raw;
}
}  // namespace

NSComparisonResult NSString::compare(const Ref<NSString> &other) const {
    return compare(other, 0, NSMakeRange(0, mChars.size()), id());
}

NSComparisonResult NSString::compare(const Ref<NSString> &other, NSStringCompareOptions mask) const {
    return compare(other, mask, NSMakeRange(0, mChars.size()), id());
}

NSComparisonResult NSString::compare(const Ref<NSString> &other, NSStringCompareOptions mask, NSRange range) const {
    return compare(other, mask, range, id());
}

NSComparisonResult NSString::compare(const Ref<NSString> &other, NSStringCompareOptions mask, NSRange range,
                                     const id &locale) const {
    checkRange(range, mChars.size(), "compare:options:range:locale:");
    if (!other) return NSOrderedDescending;
    std::u16string_view a(mChars.data() + range.location, range.length);
    std::u16string_view b(other->mChars);
    if (locale) {
        if (icu::Collator *coll = collatorFor(localeFor(locale), mask)) {
            UErrorCode err = U_ZERO_ERROR;
            UCollationResult r = coll->compare(uc(a), static_cast<int32_t>(a.size()), uc(b),
                                               static_cast<int32_t>(b.size()), err);
            if (U_SUCCESS(err)) {
                if (r == UCOL_EQUAL && (mask & NSForcedOrderingSearch)) return toResult(a.compare(b));
                return r == UCOL_LESS ? NSOrderedAscending : r == UCOL_GREATER ? NSOrderedDescending : NSOrderedSame;
            }
        }
    }
    const bool numeric = mask & NSNumericSearch;
    int c;
    const bool folding = mask & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch | NSWidthInsensitiveSearch);
    if ((mask & NSLiteralSearch) && !folding) {
        c = compareUnits(a, b, numeric);
    } else if (isAscii(a) && isAscii(b)) {
        // ASCII needs no normalisation, and only ASCII case folding.
        c = (mask & NSCaseInsensitiveSearch) ? compareMapped<asciiLower>(a, b, numeric) : compareUnits(a, b, numeric);
    } else {
        c = compareUnits(foldForOptions(a, mask, nullptr), foldForOptions(b, mask, nullptr), numeric);
    }
    if (c == 0 && (mask & NSForcedOrderingSearch)) c = compareUnits(a, b, numeric);
    return toResult(c);
}

std::u16string NSString::comparisonKey(NSStringCompareOptions mask) const {
    std::u16string key;
    appendComparisonKey(mask, key);
    return key;
}

// ASCII folds to itself, lowered when caseless: the units the ASCII
// comparison above maps to, without the normaliser.
void NSString::appendComparisonKey(NSStringCompareOptions mask, std::u16string &out) const {
    const bool folding = mask & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch | NSWidthInsensitiveSearch);
    if ((mask & NSLiteralSearch) && !folding) {
        out += mChars;
    } else if (isAscii(mChars)) {
        const bool caseless = mask & NSCaseInsensitiveSearch;
        for (char16_t c : mChars) out.push_back(caseless ? asciiLower(c) : c);
    } else {
        out += foldForOptions(mChars, mask, nullptr);
    }
}

NSComparisonResult NSString::caseInsensitiveCompare(const Ref<NSString> &other) const {
    return compare(other, NSCaseInsensitiveSearch);
}

NSComparisonResult NSString::localizedCompare(const Ref<NSString> &other) const {
    return compare(other, 0, NSMakeRange(0, mChars.size()), NSString::string());
}

NSComparisonResult NSString::localizedCaseInsensitiveCompare(const Ref<NSString> &other) const {
    return compare(other, NSCaseInsensitiveSearch, NSMakeRange(0, mChars.size()), NSString::string());
}

bool NSString::isEqualToString(const Ref<NSString> &other) const {
    return other && (other.get() == this || other->mChars == mChars);
}

bool NSString::hasPrefix(const Ref<NSString> &prefix) const {
    if (!prefix || prefix->mChars.empty()) return false;
    return mChars.compare(0, prefix->mChars.size(), prefix->mChars) == 0 && mChars.size() >= prefix->mChars.size();
}

bool NSString::hasSuffix(const Ref<NSString> &suffix) const {
    if (!suffix || suffix->mChars.empty() || suffix->mChars.size() > mChars.size()) return false;
    return mChars.compare(mChars.size() - suffix->mChars.size(), suffix->mChars.size(), suffix->mChars) == 0;
}

NSRange NSString::rangeOfString(const Ref<NSString> &s) const {
    return rangeOfString(s, 0, NSMakeRange(0, mChars.size()));
}

NSRange NSString::rangeOfString(const Ref<NSString> &s, NSStringCompareOptions mask) const {
    return rangeOfString(s, mask, NSMakeRange(0, mChars.size()));
}

NSRange NSString::rangeOfString(const Ref<NSString> &s, NSStringCompareOptions mask, NSRange range) const {
    checkRange(range, mChars.size(), "rangeOfString:options:range:");
    const NSRange notFound = NSMakeRange(NSNotFound, 0);
    if (!s || s->mChars.empty() || range.length == 0) return notFound;
    const bool backwards = mask & NSBackwardsSearch;
    const bool anchored = mask & NSAnchoredSearch;
    std::u16string_view hay(mChars.data() + range.location, range.length);
    const bool plain = !(mask & (NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch | NSWidthInsensitiveSearch));
    // Texts without combining marks or precomposed characters need no
    // normalisation: the literal search gives the same answer.
    auto simple = [](std::u16string_view t) {
        for (char16_t c : t)
            if (c >= 0x300) return false;
        return true;
    };
    if ((mask & NSLiteralSearch || (simple(hay) && simple(s->mChars))) && plain) {
        std::u16string_view needle(s->mChars);
        if (needle.size() > hay.size()) return notFound;
        std::size_t pos;
        if (anchored) {
            pos = backwards ? hay.size() - needle.size() : 0;
            if (hay.compare(pos, needle.size(), needle) != 0) return notFound;
        } else {
            pos = backwards ? hay.rfind(needle) : hay.find(needle);
            if (pos == std::u16string_view::npos) return notFound;
        }
        return NSMakeRange(range.location + pos, needle.size());
    }
    if (isAscii(hay) && isAscii(s->mChars))
        return asciiRange(hay, s->mChars, mask & NSCaseInsensitiveSearch, backwards, anchored, range.location);
    std::vector<NSRange> map;
    std::u16string h = foldForOptions(hay, mask, &map);
    std::u16string n = foldForOptions(s->mChars, mask, nullptr);
    if (n.empty() || n.size() > h.size()) return notFound;
    const bool keepMarks = !(mask & NSDiacriticInsensitiveSearch);
    auto matchesAt = [&](std::size_t k) {
        if (h.compare(k, n.size(), n) != 0) return false;
        // A match starts and ends on boundaries of the source characters, and
        // does not cut a base character from its combining marks.
        if (k > 0 && map[k].location == map[k - 1].location) return false;
        std::size_t e = k + n.size();
        if (e < h.size()) {
            if (map[e].location == map[e - 1].location) return false;
            if (keepMarks) {
                UChar32 next;
                U16_GET(uc(h), 0, e, h.size(), next);
                if (u_getCombiningClass(next) != 0 || isNonspacingMark(next)) return false;
            }
        }
        return true;
    };
    auto result = [&](std::size_t k) {
        NSUInteger start = map[k].location;
        // The match runs up to the next character that produced something,
        // so that ignored marks after its last character belong to it.
        std::size_t e = k + n.size();
        NSUInteger end = e < h.size() ? map[e].location : hay.size();
        return NSMakeRange(range.location + start, end - start);
    };
    // Backwards anchored: the match must end at the end of the range.
    const std::size_t k = firstMatch(h.size() - n.size(), backwards, anchored, matchesAt);
    return k == std::u16string_view::npos ? notFound : result(k);
}

NSRange NSString::rangeOfCharacterFromSet(const Ref<NSCharacterSet> &set) const {
    return rangeOfCharacterFromSet(set, 0, NSMakeRange(0, mChars.size()));
}

NSRange NSString::rangeOfCharacterFromSet(const Ref<NSCharacterSet> &set, NSStringCompareOptions mask) const {
    return rangeOfCharacterFromSet(set, mask, NSMakeRange(0, mChars.size()));
}

NSRange NSString::rangeOfCharacterFromSet(const Ref<NSCharacterSet> &set, NSStringCompareOptions mask,
                                          NSRange range) const {
    checkRange(range, mChars.size(), "rangeOfCharacterFromSet:options:range:");
    if (!set) kr::raiseInvalidArgument("rangeOfCharacterFromSet: nil set");
    const std::size_t begin = range.location, end = NSMaxRange(range);
    if (mask & NSBackwardsSearch) {
        for (std::size_t i = end; i > begin;) {
            std::size_t stop = i;
            UChar32 cp;
            U16_PREV(uc(mChars), begin, i, cp);
            if (set->longCharacterIsMember(static_cast<char32_t>(cp))) return NSMakeRange(i, stop - i);
            if (mask & NSAnchoredSearch) break;
        }
    } else {
        for (std::size_t i = begin; i < end;) {
            std::size_t start = i;
            UChar32 cp;
            U16_NEXT(uc(mChars), i, end, cp);
            if (set->longCharacterIsMember(static_cast<char32_t>(cp))) return NSMakeRange(start, i - start);
            if (mask & NSAnchoredSearch) break;
        }
    }
    return NSMakeRange(NSNotFound, 0);
}

Ref<NSString> NSString::commonPrefixWithString(const Ref<NSString> &other, NSStringCompareOptions mask) const {
    if (!other) return NSString::string();
    std::size_t n = std::min(mChars.size(), other->mChars.size());
    std::size_t i = 0;
    for (; i < n; ++i) {
        char16_t a = mChars[i], b = other->mChars[i];
        if (mask & NSCaseInsensitiveSearch) {
            a = static_cast<char16_t>(u_foldCase(a, U_FOLD_CASE_DEFAULT));
            b = static_cast<char16_t>(u_foldCase(b, U_FOLD_CASE_DEFAULT));
        }
        if (a != b) break;
    }
    // Never split a surrogate pair.
    if (i > 0 && i < mChars.size() && U16_IS_LEAD(mChars[i - 1])) --i;
    return makeRef<NSString>(mChars.substr(0, i));
}

// ---------------------------------------------------------------------------
// Deriving

Ref<NSString> NSString::stringByAppendingString(const Ref<NSString> &s) const {
    if (!s) kr::raiseInvalidArgument("stringByAppendingString: nil argument");
    return makeRef<NSString>(mChars + s->mChars);
}

Ref<NSString> NSString::stringByPaddingToLength(NSUInteger newLength, const Ref<NSString> &padString,
                                                NSUInteger padIndex) const {
    if (newLength <= mChars.size()) return makeRef<NSString>(mChars.substr(0, newLength));
    if (!padString || padString->mChars.empty() || padIndex >= padString->mChars.size())
        NSException::raise(NSRangeException, "stringByPaddingToLength: bad pad string or index %lu"_ns, padIndex);
    std::u16string out = mChars;
    const std::u16string &pad = padString->mChars;
    std::size_t k = padIndex;
    while (out.size() < newLength) {
        out.push_back(pad[k]);
        k = (k + 1) % pad.size();
    }
    return makeRef<NSString>(std::move(out));
}

Ref<NSString> NSString::stringByReplacingOccurrencesOfString(const Ref<NSString> &target,
                                                             const Ref<NSString> &replacement) const {
    return stringByReplacingOccurrencesOfString(target, replacement, 0, NSMakeRange(0, mChars.size()));
}

Ref<NSString> NSString::stringByReplacingOccurrencesOfString(const Ref<NSString> &target,
                                                             const Ref<NSString> &replacement,
                                                             NSStringCompareOptions options, NSRange range) const {
    auto m = makeRef<NSMutableString>(mChars);
    m->replaceOccurrencesOfString(target, replacement, options, range);
    return makeRef<NSString>(m->utf16());
}

Ref<NSString> NSString::stringByReplacingCharactersInRange(NSRange range, const Ref<NSString> &replacement) const {
    checkRange(range, mChars.size(), "stringByReplacingCharactersInRange:withString:");
    std::u16string out = mChars;
    out.replace(range.location, range.length, replacement ? replacement->mChars : std::u16string());
    return makeRef<NSString>(std::move(out));
}

Ref<NSArray> NSString::componentsSeparatedByString(const Ref<NSString> &separator) const {
    std::vector<id> parts;
    if (!separator || separator->mChars.empty()) {
        parts.push_back(copy());
        return NSArray::arrayWithVector(std::move(parts));
    }
    const std::u16string &sep = separator->mChars;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = mChars.find(sep, start);
        if (pos == std::u16string::npos) break;
        parts.push_back(makeRef<NSString>(mChars.substr(start, pos - start)));
        start = pos + sep.size();
    }
    parts.push_back(makeRef<NSString>(mChars.substr(start)));
    return NSArray::arrayWithVector(std::move(parts));
}

Ref<NSArray> NSString::componentsSeparatedByCharactersInSet(const Ref<NSCharacterSet> &set) const {
    if (!set) kr::raiseInvalidArgument("componentsSeparatedByCharactersInSet: nil set");
    std::vector<id> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < mChars.size();) {
        std::size_t at = i;
        UChar32 cp;
        U16_NEXT(uc(mChars), i, mChars.size(), cp);
        if (set->longCharacterIsMember(static_cast<char32_t>(cp))) {
            parts.push_back(makeRef<NSString>(mChars.substr(start, at - start)));
            start = i;
        }
    }
    parts.push_back(makeRef<NSString>(mChars.substr(start)));
    return NSArray::arrayWithVector(std::move(parts));
}

Ref<NSString> NSString::stringByTrimmingCharactersInSet(const Ref<NSCharacterSet> &set) const {
    if (!set) kr::raiseInvalidArgument("stringByTrimmingCharactersInSet: nil set");
    std::size_t begin = 0, end = mChars.size();
    while (begin < end) {
        std::size_t i = begin;
        UChar32 cp;
        U16_NEXT(uc(mChars), i, end, cp);
        if (!set->longCharacterIsMember(static_cast<char32_t>(cp))) break;
        begin = i;
    }
    while (end > begin) {
        std::size_t i = end;
        UChar32 cp;
        U16_PREV(uc(mChars), begin, i, cp);
        if (!set->longCharacterIsMember(static_cast<char32_t>(cp))) break;
        end = i;
    }
    return makeRef<NSString>(mChars.substr(begin, end - begin));
}

Ref<NSString> NSString::lowercaseString() const {
    icu::UnicodeString u = toUnicodeString(mChars);
    u.toLower(icu::Locale::getRoot());
    return makeRef<NSString>(fromUnicodeString(u));
}

Ref<NSString> NSString::uppercaseString() const {
    icu::UnicodeString u = toUnicodeString(mChars);
    u.toUpper(icu::Locale::getRoot());
    return makeRef<NSString>(fromUnicodeString(u));
}

Ref<NSString> NSString::capitalizedString() const {
    std::u16string out;
    out.reserve(mChars.size());
    bool wordStart = true;
    for (std::size_t i = 0; i < mChars.size();) {
        UChar32 cp;
        U16_NEXT(uc(mChars), i, mChars.size(), cp);
        UChar32 mapped = cp;
        if (u_isUWhiteSpace(cp)) {
            wordStart = true;
        } else {
            mapped = wordStart ? u_totitle(cp) : u_tolower(cp);
            wordStart = false;
        }
        UChar buf[2];
        int32_t n = 0;
        [[maybe_unused]] UBool err = false;
        U16_APPEND(buf, n, 2, mapped, err);
        out.append(reinterpret_cast<const char16_t *>(buf), static_cast<std::size_t>(n));
    }
    return makeRef<NSString>(std::move(out));
}

Ref<NSString> NSString::decomposedStringWithCanonicalMapping() const {
    UErrorCode err = U_ZERO_ERROR;
    icu::UnicodeString u = nfd()->normalize(toUnicodeString(mChars), err);
    return U_SUCCESS(err) ? makeRef<NSString>(fromUnicodeString(u)) : copy();
}

Ref<NSString> NSString::precomposedStringWithCanonicalMapping() const {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(err);
    if (U_FAILURE(err)) return copy();
    icu::UnicodeString u = nfc->normalize(toUnicodeString(mChars), err);
    return U_SUCCESS(err) ? makeRef<NSString>(fromUnicodeString(u)) : copy();
}

// ---------------------------------------------------------------------------
// Numeric values

namespace {
std::size_t skipSpace(const std::u16string &s) {
    std::size_t i = 0;
    while (i < s.size() && (u_isUWhiteSpace(s[i]) || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    return i;
}

long long parseInteger(const std::u16string &s, long long lo, long long hi) {
    std::size_t i = skipSpace(s);
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    unsigned long long v = 0;
    bool overflow = false;
    for (; i < s.size() && isAsciiDigit(s[i]); ++i) {
        unsigned d = s[i] - '0';
        if (v > (ULLONG_MAX - d) / 10) overflow = true;
        else v = v * 10 + d;
    }
    if (neg) {
        if (overflow || v > static_cast<unsigned long long>(-(lo + 1)) + 1) return lo;
        return v == 0 ? 0 : -static_cast<long long>(v - 1) - 1;
    }
    if (overflow || v > static_cast<unsigned long long>(hi)) return hi;
    return static_cast<long long>(v);
}
}  // namespace

int NSString::intValue() const { return static_cast<int>(parseInteger(mChars, INT_MIN, INT_MAX)); }
NSInteger NSString::integerValue() const { return static_cast<NSInteger>(parseInteger(mChars, LONG_MIN, LONG_MAX)); }
long long NSString::longLongValue() const { return parseInteger(mChars, LLONG_MIN, LLONG_MAX); }

double NSString::doubleValue() const {
    std::size_t i = skipSpace(mChars);
    std::string text;
    if (i < mChars.size() && (mChars[i] == '+' || mChars[i] == '-')) text.push_back(static_cast<char>(mChars[i++]));
    std::size_t digits = 0;
    for (; i < mChars.size() && isAsciiDigit(mChars[i]); ++i, ++digits) text.push_back(static_cast<char>(mChars[i]));
    if (i < mChars.size() && mChars[i] == '.') {
        text.push_back('.');
        for (++i; i < mChars.size() && isAsciiDigit(mChars[i]); ++i, ++digits) text.push_back(static_cast<char>(mChars[i]));
    }
    if (digits == 0) return 0.0;
    if (i < mChars.size() && (mChars[i] == 'e' || mChars[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exp = "e";
        if (j < mChars.size() && (mChars[j] == '+' || mChars[j] == '-')) exp.push_back(static_cast<char>(mChars[j++]));
        if (j < mChars.size() && isAsciiDigit(mChars[j])) {
            for (; j < mChars.size() && isAsciiDigit(mChars[j]); ++j) exp.push_back(static_cast<char>(mChars[j]));
            text += exp;
        }
    }
    const char *b = text.c_str();
    if (*b == '+') ++b;
    double v = 0;
    auto r = std::from_chars(b, text.c_str() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        bool neg = *b == '-';
        // Too large: infinity; too small: zero.
        std::size_t e = text.find('e');
        bool bigExp = e != std::string::npos && text.compare(e + 1, 1, "-") != 0;
        return bigExp || e == std::string::npos ? (neg ? -HUGE_VAL : HUGE_VAL) : (neg ? -0.0 : 0.0);
    }
    return v;
}

float NSString::floatValue() const { return static_cast<float>(doubleValue()); }

bool NSString::boolValue() const {
    std::size_t i = skipSpace(mChars);
    if (i < mChars.size() && (mChars[i] == '+' || mChars[i] == '-')) ++i;
    while (i < mChars.size() && mChars[i] == '0') ++i;
    if (i >= mChars.size()) return false;
    char16_t c = mChars[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// ---------------------------------------------------------------------------
// Object protocol

bool NSString::isEqual(const id &other) const {
    const NSString *s = kr_exact_or_cast<NSString>(other.get());
    return s && (s == this || s->mChars == mChars);
}

NSUInteger NSString::hash() const { return std::hash<std::u16string>()(mChars); }

Ref<NSString> NSString::description() const { return copy(); }

id NSString::copyWithZone(void *) const { return self(); }

id NSString::mutableCopyWithZone(void *) const { return makeRef<NSMutableString>(mChars); }

Ref<NSString> NSString::copy() const { return Ref<NSString>(static_cast<NSString *>(copyWithZone(nullptr).get())); }

Ref<NSMutableString> NSString::mutableCopy() const { return makeRef<NSMutableString>(mChars); }

Ref<NSString> NSString::quotedPropertyListString() const {
    auto bare = [](char16_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    };
    if (!mChars.empty() && std::all_of(mChars.begin(), mChars.end(), bare)) return copy();
    std::u16string out = u"\"";
    for (char16_t c : mChars) {
        switch (c) {
        case '"': out += u"\\\""; break;
        case '\\': out += u"\\\\"; break;
        case '\n': out += u"\\n"; break;
        case '\t': out += u"\\t"; break;
        case '\r': out += u"\\r"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\U%04x", static_cast<unsigned>(c));
                for (const char *p = buf; *p; ++p) out.push_back(static_cast<char16_t>(*p));
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return makeRef<NSString>(std::move(out));
}

// ---------------------------------------------------------------------------
// NSMutableString

Ref<NSMutableString> NSMutableString::string() { return makeRef<NSMutableString>(); }

Ref<NSMutableString> NSMutableString::stringWithCapacity(NSUInteger capacity) {
    auto s = makeRef<NSMutableString>();
    s->mChars.reserve(std::min<NSUInteger>(capacity, 1u << 20));
    return s;
}

Ref<NSMutableString> NSMutableString::stringWithString(const Ref<NSString> &s) {
    return makeRef<NSMutableString>(s ? s->utf16() : std::u16string());
}

Ref<NSMutableString> NSMutableString::stringWithUTF8String(std::string_view utf8) {
    bool ok = false;
    std::u16string chars = kr::utf8ToUtf16(utf8, &ok);
    if (!ok) return nullptr;
    return makeRef<NSMutableString>(std::move(chars));
}

void NSMutableString::appendString(const Ref<NSString> &s) {
    if (!s) kr::raiseInvalidArgument("-[NSMutableString appendString:]: nil argument");
    mChars += s->utf16();
}

void NSMutableString::appendCharacters(const unichar *chars, NSUInteger length) {
    if (!chars && length) kr::raiseInvalidArgument("-[NSMutableString appendCharacters:length:]: null characters");
    if (length) mChars.append(chars, length);
}

void NSMutableString::appendUTF8(std::string_view utf8) { mChars += kr::utf8ToUtf16(utf8); }

void NSMutableString::insertString(const Ref<NSString> &s, NSUInteger index) {
    if (!s) kr::raiseInvalidArgument("-[NSMutableString insertString:atIndex:]: nil argument");
    if (index > mChars.size()) rangeError("insertString:atIndex:", index, 0, mChars.size());
    mChars.insert(index, s->utf16());
}

void NSMutableString::deleteCharactersInRange(NSRange range) {
    checkRange(range, mChars.size(), "deleteCharactersInRange:");
    mChars.erase(range.location, range.length);
}

void NSMutableString::replaceCharactersInRange(NSRange range, const Ref<NSString> &s) {
    checkRange(range, mChars.size(), "replaceCharactersInRange:withString:");
    if (!s) kr::raiseInvalidArgument("-[NSMutableString replaceCharactersInRange:withString:]: nil argument");
    mChars.replace(range.location, range.length, s->utf16());
}

void NSMutableString::setString(const Ref<NSString> &s) {
    if (!s) kr::raiseInvalidArgument("-[NSMutableString setString:]: nil argument");
    mChars = s->utf16();
}

NSUInteger NSMutableString::replaceOccurrencesOfString(const Ref<NSString> &target, const Ref<NSString> &replacement,
                                                       NSStringCompareOptions options, NSRange searchRange) {
    if (!target || !replacement) kr::raiseInvalidArgument("replaceOccurrencesOfString: nil argument");
    checkRange(searchRange, mChars.size(), "replaceOccurrencesOfString:withString:options:range:");
    // Find every match first (in the unchanged text), then replace from the
    // end so that earlier ranges stay valid.
    std::vector<NSRange> found;
    NSStringCompareOptions forward = options & ~static_cast<NSStringCompareOptions>(NSBackwardsSearch);
    NSRange rest = searchRange;
    while (rest.length > 0) {
        NSRange r = rangeOfString(target, forward, rest);
        if (r.location == NSNotFound) break;
        found.push_back(r);
        NSUInteger next = NSMaxRange(r);
        if (r.length == 0) ++next;
        rest = NSMakeRange(next, NSMaxRange(searchRange) - next);
        if (options & NSAnchoredSearch) break;
    }
    const std::u16string &rep = replacement->utf16();
    for (auto it = found.rbegin(); it != found.rend(); ++it) mChars.replace(it->location, it->length, rep);
    return found.size();
}

id NSMutableString::copyWithZone(void *) const { return makeRef<NSString>(mChars); }

// ---------------------------------------------------------------------------
// Constants and literals

Ref<NSString> NSStringConstant::str() const { return NSString::stringWithUTF8String(std::string_view(mText)); }
NSStringConstant::operator Ref<NSString>() const { return str(); }
NSStringConstant::operator id() const { return str(); }

bool operator==(const NSStringConstant &a, const Ref<NSString> &b) { return b && b->isEqualToString(a.str()); }

Ref<NSString> operator""_ns(const char *utf8, std::size_t length) {
    return NSString::stringWithUTF8String(std::string_view(utf8, length));
}

Ref<NSString> operator""_ns(const char16_t *utf16, std::size_t length) {
    return NSString::stringWithUTF16(std::u16string(utf16, length));
}
