#include "Utils/StringExtensions.h"

#include "Utils/KRLogger.h"
#include "Utils/StringConversions.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSURL.h"
#include "support/UnicodeText.h"

#include <arpa/inet.h>
#include <cctype>
#include <string>

namespace {

Ref<NSString> S(std::string_view utf8) { return NSString::stringWithUTF8String(utf8); }
Ref<NSString> U(std::u16string chars) { return NSString::stringWithUTF16(std::move(chars)); }

const Ref<NSCharacterSet> &whitespace() {
    static const Ref<NSCharacterSet> set = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    return set;
}

Ref<NSString> trimmed(const Ref<NSString> &text) { return text->stringByTrimmingCharactersInSet(whitespace()); }

bool hasPrefixIgnoringCase(const Ref<NSString> &text, const char *prefix) {
    return text->length() >= std::char_traits<char>::length(prefix) &&
           text->compare(S(prefix), NSCaseInsensitiveSearch | NSAnchoredSearch,
                         NSMakeRange(0, std::char_traits<char>::length(prefix))) == NSOrderedSame;
}

// Index of the first `c` that comes before any "/", or npos.
std::size_t beforeSlash(const std::u16string &s, char16_t c) {
    std::size_t at = s.find(c), slash = s.find(u'/');
    return at < slash ? at : std::u16string::npos;
}

}  // namespace

// ---- KRHStringExtensions ---------------------------------------------------

Ref<NSString> _stringByReplacingChar(const Ref<NSString> &text, char a, char b) {
    if (!text) return nullptr;
    std::string bytes = text->UTF8String();
    for (char &c : bytes)
        if (c == a) c = b;
    return S(bytes);
}

Ref<NSString> stringByConvertingToDottedName(const Ref<NSString> &text) { return _stringByReplacingChar(text, '_', '.'); }
Ref<NSString> stringByConvertingToUnderscoredName(const Ref<NSString> &text) {
    return _stringByReplacingChar(text, '.', '_');
}

NSComparisonResult krhNumericalCompare(const Ref<NSString> &text, const Ref<NSString> &other) {
    return text ? text->compare(other, NSNumericSearch) : NSOrderedSame;
}

NSComparisonResult compareToString(const Ref<NSString> &text, const Ref<NSString> &other, bool ignoreCase) {
    if (!text) return NSOrderedSame;
    return ignoreCase ? text->caseInsensitiveCompare(other) : text->compare(other);
}

Ref<NSString> guessedStringForDefaultString(const Ref<NSString> &defaultString, const Ref<NSArray> &usedStrings) {
    if (!defaultString || !usedStrings || !usedStrings->count()) return defaultString;
    Ref<NSString> base = defaultString;
    auto words = defaultString->componentsSeparatedByString(S(" "));
    if (words->count() >= 2) {
        auto last = kr_cast<NSString>(words->lastObject());
        bool digits = last->length() > 0 &&
                      last->rangeOfCharacterFromSet(NSCharacterSet::decimalDigitCharacterSet()->invertedSet()).location ==
                          NSNotFound;
        if (digits && last->integerValue() > 0)
            base = defaultString->substringToIndex(defaultString->length() - last->length() - 1);
    }
    NSInteger n = 0;
    for (NSUInteger i = 0; i < usedStrings->count(); ++i) {
        auto used = kr_cast<NSString>(usedStrings->objectAtIndex(i));
        if (!used) continue;
        if (used->isEqualToString(base)) {
            n = std::max<NSInteger>(n, 1);
            continue;
        }
        auto parts = used->componentsSeparatedByString(base);
        if (parts->count() == 2 && !kr_cast<NSString>(parts->objectAtIndex(0))->length())
            n = std::max<NSInteger>(n, kr_cast<NSString>(parts->objectAtIndex(1))->integerValue());
    }
    return n == 0 ? defaultString : NSString::stringWithFormat("%@ %li", base, n + 1);
}

Ref<NSString> prettyPrint(const Ref<NSString> &text) { return prettyPrintKeepCR(text, true); }

Ref<NSString> prettyPrintKeepCR(const Ref<NSString> &text, bool keepCR) {
    if (!text) return nullptr;
    std::u16string out;
    const std::u16string &s = text->utf16();
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'\n') out += keepCR ? u"\\n\n" : u"\\n";
        else if (c == u'\r') {
            // A carriage return and line feed pair shows once: "\r\n" and one break.
            bool pair = keepCR && i + 1 < s.size() && s[i + 1] == u'\n';
            out += pair ? u"\\r\\n\n" : (keepCR ? u"\\r\n" : u"\\r");
            if (pair) ++i;
        } else if (c == 27) out += u"\\e";
        else if (c == 7) out += u"\\a";
        else if (c == 8) out += u"\\b";
        else if (c == 12) out += u"\\f";
        else if (c == 9) out += u"\\t";
        else if (c < 32) out += NSString::stringWithFormat("\\%ld", long(c))->utf16();
        else out += c;
    }
    return U(std::move(out));
}

Ref<NSString> stringByReplacingMarkupEntities(const Ref<NSString> &text) {
    if (!text) return nullptr;
    static const std::pair<std::u16string_view, char16_t> named[] = {
        {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
    const std::u16string &s = text->utf16();
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::size_t semi = s[i] == u'&' ? s.find(u';', i) : std::u16string::npos;
        if (semi == std::u16string::npos || semi - i > 12) {
            out += s[i];
            continue;
        }
        std::u16string_view name(s.data() + i + 1, semi - i - 1);
        char32_t cp = 0;
        bool ok = false;
        for (auto &[n, c] : named)
            if (name == n) cp = c, ok = true;
        if (!ok && name.size() > 1 && name[0] == u'#') {
            bool hex = name[1] == u'x' || name[1] == u'X';
            std::string digits = kr::utf16ToUtf8(name.substr(hex ? 2 : 1));
            char *end = nullptr;
            unsigned long v = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            ok = end && !*end && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF) && isxdigit(digits[0]);
            cp = char32_t(v);
        }
        if (!ok) {
            out += s[i];
            continue;
        }
        kr::appendUtf16(out, cp);
        i = semi;
    }
    return U(std::move(out));
}

Ref<NSString> stringByAddingMarkupEntities(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::u16string out;
    for (char16_t c : text->utf16()) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out += c;
        }
    }
    return U(std::move(out));
}

Ref<NSString> stringByAddingAmpersandMarkupEntity(const Ref<NSString> &text) {
    return stringByReplacing(text, S("&"), S("&amp;"));
}

Ref<NSString> krh_stringByRemovingHTMLTags(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::u16string s = text->utf16();
    std::size_t at = s.find(u'<');
    if (at == std::u16string::npos) return text;
    while (at != std::u16string::npos) {
        if (s.compare(at, 4, u"</p>") == 0 && at + 4 < s.size()) {
            s.replace(at, 4, u"\n");
        } else {
            std::size_t close = s.find(u'>', at);
            if (close == std::u16string::npos) break;
            s.erase(at, close - at + 1);
        }
        at = s.find(u'<', at);
    }
    return U(std::move(s));
}

NSUInteger krh_countOfCharactersFromSet(const Ref<NSString> &text, const Ref<NSCharacterSet> &set) {
    if (!text || !set) return 0;
    NSUInteger n = 0;
    for (char16_t c : text->utf16()) n += set->characterIsMember(c) ? 1 : 0;
    return n;
}

NSComparisonResult caseInsensitiveDiacriticalCompare(const Ref<NSString> &text, const Ref<NSString> &other) {
    if (!text || !other) return NSOrderedSame;
    const std::u16string &a = text->utf16(), &b = other->utf16();
    int32_t r = UnicodeCompareText(reinterpret_cast<const uint16_t *>(a.data()), uint32_t(a.size()),
                                   reinterpret_cast<const uint16_t *>(b.data()), uint32_t(b.size()), true, true, true);
    return NSComparisonResult(r);
}

bool isCaseInsensitiveDiacriticalEqualToString(const Ref<NSString> &text, const Ref<NSString> &other) {
    return text && other && caseInsensitiveDiacriticalCompare(text, other) == NSOrderedSame;
}

NSComparisonResult SonviaCompare(const Ref<NSString> &text, const Ref<NSString> &other) {
    if (!text || !other) return NSOrderedSame;
    auto a = trimmed(text), b = trimmed(other);
    if (a->length() && b->length()) return caseInsensitiveDiacriticalCompare(a, b);
    if (a->length()) return NSOrderedAscending;
    if (b->length()) return NSOrderedDescending;
    if (!text->length() || !other->length())
        return text->length() == other->length() ? NSOrderedSame
                                                 : (text->length() ? NSOrderedAscending : NSOrderedDescending);
    return caseInsensitiveDiacriticalCompare(text, other);
}

void deleteCharactersFromSet(const Ref<NSMutableString> &text, const Ref<NSCharacterSet> &set) {
    replaceOccurrencesOfCharactersInSet(text, set, nullptr);
}

// ---- SXAdditions -----------------------------------------------------------

Ref<NSString> stringByDeletingStartingSlash(const Ref<NSString> &text) {
    return text && text->hasPrefix(S("/")) ? text->substringFromIndex(1) : text;
}

Ref<NSString> stringByDeletingTrailingSlash(const Ref<NSString> &text) {
    return text && text->hasSuffix(S("/")) ? text->substringToIndex(text->length() - 1) : text;
}

NSUInteger pTrailingIntegerSuffixLength(const Ref<NSString> &text) {
    if (!text) return 0;
    const std::u16string &s = text->utf16();
    std::size_t i = s.size();
    while (i > 0 && s[i - 1] >= u'0' && s[i - 1] <= u'9') --i;
    // Digits, then one blank before them, and something before the blank.
    if (i == s.size() || i < 2 || s[i - 1] != u' ') return 0;
    return s.size() - i + 1;
}

Ref<NSString> stringByDeletingTrailingInteger(const Ref<NSString> &text) {
    NSUInteger n = pTrailingIntegerSuffixLength(text);
    return n ? text->substringToIndex(text->length() - n) : text;
}

NSComparisonResult compareVersionString(const Ref<NSString> &text, const Ref<NSString> &other) {
    return text ? text->compare(other, NSCaseInsensitiveSearch | NSNumericSearch) : NSOrderedSame;
}

Ref<NSString> spaceSeparatedPrefix(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::size_t at = text->utf16().find(u' ');
    return at == std::u16string::npos ? text->copy() : text->substringToIndex(at);
}

Ref<NSString> spaceSeparatedSuffix(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::size_t at = text->utf16().find(u' ');
    return at == std::u16string::npos ? NSString::string() : text->substringFromIndex(at);
}

bool isEndedWithNewline(const Ref<NSString> &text) {
    if (!text || !text->length()) return false;
    const std::u16string &s = text->utf16();
    if (s.back() == u'\n') return true;
    return s.size() >= 2 && s.back() == 0 && s[s.size() - 2] == u'\n';
}

bool isSyndicationScheme(const Ref<NSString> &text) {
    if (!text) return false;
    for (const char *scheme : {"feed", "feeds", "feedsearch"})
        if (text->caseInsensitiveCompare(S(scheme)) == NSOrderedSame) return true;
    return false;
}

bool isSyndicationURLString(const Ref<NSString> &text) {
    if (!text || !hasPrefixIgnoringCase(text, "feed")) return false;
    std::size_t colon = text->utf16().find(u':');
    return colon != std::u16string::npos && isSyndicationScheme(text->substringToIndex(colon));
}

Ref<NSString> dispositionTypeFromContentDispositionHeader(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::size_t semi = text->utf16().find(u';');
    return trimmed(semi == std::u16string::npos ? text : text->substringToIndex(semi));
}

namespace {

bool looksLikeIPAddress(const std::string &host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// A country-code top-level domain: a last label of two letters.
bool hasCountryCodeTLD(const std::string &host) {
    std::size_t dot = host.rfind('.');
    std::string tld = dot == std::string::npos ? host : host.substr(dot + 1);
    return tld.size() == 2 && isalpha(static_cast<unsigned char>(tld[0])) &&
           isalpha(static_cast<unsigned char>(tld[1]));
}

// The part behind the n-th dot from the end; the host when it has fewer.
std::string behindDotFromEnd(const std::string &host, int n) {
    std::size_t at = host.size();
    for (int i = 0; i < n; ++i) {
        if (at == 0) return host;
        at = host.rfind('.', at - 1);
        if (at == std::string::npos) return host;
    }
    return host.substr(at + 1);
}

bool endsInDigit(const Ref<NSString> &s) {
    return s->length() && s->utf16().back() >= u'0' && s->utf16().back() <= u'9';
}

int compareLabelsIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = tolower(static_cast<unsigned char>(a[i])), cb = tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

Ref<NSString> domainFromHost(const Ref<NSString> &host) {
    if (!host || !host->length()) return nullptr;
    std::string h = host->UTF8String();
    if (looksLikeIPAddress(h)) return host;
    return S(behindDotFromEnd(h, hasCountryCodeTLD(h) ? 3 : 2));
}

NSComparisonResult compareDomain(const Ref<NSString> &host, const Ref<NSString> &other) {
    if (!host || !other) return NSOrderedSame;
    bool hostDigit = endsInDigit(host), otherDigit = endsInDigit(other);
    if (hostDigit != otherDigit) return hostDigit ? NSOrderedAscending : NSOrderedDescending;
    if (hostDigit) return compareVersionString(host, other);
    std::string a = host->UTF8String(), b = other->UTF8String();
    std::size_t ea = a.size(), eb = b.size();
    while (true) {
        std::size_t da = ea ? a.rfind('.', ea - 1) : std::string::npos;
        std::size_t db = eb ? b.rfind('.', eb - 1) : std::string::npos;
        std::size_t sa = da == std::string::npos ? 0 : da + 1, sb = db == std::string::npos ? 0 : db + 1;
        int r = compareLabelsIgnoringCase(std::string_view(a).substr(sa, ea - sa), std::string_view(b).substr(sb, eb - sb));
        if (r) return NSComparisonResult(r);
        bool aDone = da == std::string::npos, bDone = db == std::string::npos;
        if (aDone && bDone) return host->compare(other);
        if (aDone || bDone) return aDone ? NSOrderedAscending : NSOrderedDescending;
        ea = da, eb = db;
    }
}

Ref<NSString> stringBySubstitutingHTMLEntitiesForAmpersandAndAngleBrackets(const Ref<NSString> &text) {
    auto out = stringByReplacing(stringByReplacing(stringByReplacing(text, S("&"), S("&amp;")), S("<"), S("&lt;")),
                                 S(">"), S("&gt;"));
    return out && text && out->isEqualToString(text) ? text : out;
}

Ref<NSString> stringByStrippingLineEndings(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::u16string s;
    for (char16_t c : text->utf16())
        if (c != u'\r' && c != u'\n') s += c;
    return s.size() == text->length() ? text : U(std::move(s));
}

Ref<NSURL> URLWithUserTypedString(const Ref<NSString> &text) {
    auto escaped = CFURLCreateStringByAddingPercentEscapes(nullptr, text, S("%#"), nullptr, NSUTF8StringEncoding);
    return NSURL::URLWithString(escaped);
}

namespace {

Ref<NSString> withCom(const Ref<NSString> &text) {
    std::u16string s = u"http://www." + text->utf16();
    std::size_t at = s.find(u':', 11);
    if (at == std::u16string::npos) at = s.find(u'/', 11);
    if (at == std::u16string::npos) at = s.size();
    s.insert(at, u".com");
    return U(std::move(s));
}

std::vector<Ref<NSString>> candidateTexts(const Ref<NSString> &typed) {
    auto text = stringByStrippingLineEndings(trimmed(typed));
    const std::u16string &s = text->utf16();
    auto http = [&](const char *prefix) { return S(prefix)->stringByAppendingString(text); };
    if (s.empty()) return {};
    if (s[0] == u'/' || s[0] == u'~')
        return {NSURL::fileURLWithPath(text->stringByExpandingTildeInPath())->absoluteString()};
    std::size_t colon = beforeSlash(s, u':');
    if (colon != std::u16string::npos) {
        bool known = false;
        for (const char *p : {"http:", "https:", "file:", "ftp:", "javascript:", "about:"})
            known = known || hasPrefixIgnoringCase(text, p);
        if (known || colon + 1 == s.size() || !(s[colon + 1] >= u'0' && s[colon + 1] <= u'9')) return {text};
    }
    if (hasPrefixIgnoringCase(text, "www.")) return {http("http://")};
    if (hasPrefixIgnoringCase(text, "ftp.")) return {http("ftp://")};
    if (beforeSlash(s, u'@') != std::u16string::npos) return {http("http://")};
    if (beforeSlash(s, u'.') != std::u16string::npos) return {http("http://"), http("http://www.")};
    if (text->caseInsensitiveCompare(S("localhost")) == NSOrderedSame || hasPrefixIgnoringCase(text, "localhost/"))
        return {http("http://")};
    return {http("http://"), withCom(text)};
}

}  // namespace

Ref<NSArray> possibleURLsForUserTypedString(const Ref<NSString> &text) {
    auto out = NSMutableArray::array();
    if (!text) return out;
    for (auto &candidate : candidateTexts(text))
        if (auto url = URLWithUserTypedString(candidate)) out->addObject(url);
    return out;
}

Ref<NSURL> bestURLForUserTypedString(const Ref<NSString> &text) {
    auto all = possibleURLsForUserTypedString(text);
    return all->count() ? kr_cast<NSURL>(all->objectAtIndex(0)) : nullptr;
}

Ref<NSString> bestURLStringForUserTypedString(const Ref<NSString> &text) {
    auto url = bestURLForUserTypedString(text);
    return url ? url->absoluteString() : NSString::string();
}

NSUInteger replaceOccurrencesOfCharactersInSet(const Ref<NSMutableString> &text, const Ref<NSCharacterSet> &set,
                                               const Ref<NSString> &replacement) {
    if (!text || !set) return 0;
    std::u16string out;
    NSUInteger n = 0;
    for (char16_t c : text->utf16()) {
        if (!set->characterIsMember(c)) {
            out += c;
            continue;
        }
        ++n;
        if (replacement) out += replacement->utf16();
    }
    if (n) text->setString(U(std::move(out)));
    return n;
}

// ---- Calendar set ----------------------------------------------------------

Ref<NSString> ellipsisString() { return U(u"\u2026"); }

namespace {
bool extensionIs(const Ref<NSString> &path, std::initializer_list<const char *> extensions) {
    if (!path) return false;
    auto ext = path->pathExtension()->lowercaseString();
    for (const char *e : extensions)
        if (ext->isEqualToString(S(e))) return true;
    return false;
}
}  // namespace

// Linux files carry no type codes: the extensions alone decide.
bool isPathToZentaScript(const Ref<NSString> &path) { return extensionIs(path, {"scpt"}); }
bool isPathToVCalData(const Ref<NSString> &path) { return extensionIs(path, {"vcs"}); }
bool isPathToDatoraData(const Ref<NSString> &path) { return extensionIs(path, {"ics"}); }
bool isPathToBackupFile(const Ref<NSString> &path) { return extensionIs(path, {"icbu"}); }
bool isPathToDatoraBookmark(const Ref<NSString> &path) { return extensionIs(path, {"icalevent", "icaltodo"}); }

Ref<NSString> stringWithContentsOfFileUsingEncoding(const Ref<NSString> &path, NSStringEncoding encoding) {
    auto data = path ? NSData::dataWithContentsOfFile(path) : nullptr;
    if (!data) {
        KRLoggerLog(S("Utils"), S("StringExtensions"), 3, __FILE__, __LINE__,
                    S("unable to read data at path : %@"), path);
        return nullptr;
    }
    return NSString::stringWithData(data, encoding);
}

Ref<NSString> trimWhiteSpace(const Ref<NSString> &text) { return text ? trimmed(text) : nullptr; }

Ref<NSString> trimFinalComma(const Ref<NSString> &text) {
    return text && text->hasSuffix(S(",")) ? text->substringToIndex(text->length() - 1) : text;
}

Ref<NSString> trimFirstComma(const Ref<NSString> &text) {
    return text && text->hasPrefix(S(",")) ? text->substringFromIndex(1) : text;
}

Ref<NSString> trimCommas(const Ref<NSString> &text) { return trimFirstComma(trimFinalComma(text)); }

Ref<NSString> quote(const Ref<NSString> &text) { return stringByReplacing(text, S("\""), S("\\\"")); }
Ref<NSString> unquote(const Ref<NSString> &text) { return stringByReplacing(text, S("\\\""), S("\"")); }
Ref<NSString> safeFilename(const Ref<NSString> &text) { return stringByReplacing(text, S("/"), S(":")); }

Ref<NSString> stringWithFileSystemRepresentation(const char *path) {
    return path ? NSString::stringWithUTF8String(path) : nullptr;
}

// Every occurrence is replaced, also one right behind another.
Ref<NSString> searchAndReplaceString(const Ref<NSString> &text, const Ref<NSString> &target,
                                     const Ref<NSString> &replacement) {
    auto out = stringByReplacing(text, target, replacement);
    return out ? out->copy() : nullptr;
}

void searchAndReplaceInString(const Ref<NSMutableString> &text, const Ref<NSString> &target,
                              const Ref<NSString> &replacement) {
    replaceSubstring(text, target, replacement);
}

void searchAndReplaceSet(const Ref<NSMutableString> &text, const Ref<NSCharacterSet> &set,
                         const Ref<NSString> &replacement) {
    replaceOccurrencesOfCharactersInSet(text, set, replacement ? replacement : NSString::string());
}

void replaceOccurrencesOfString(const Ref<NSMutableString> &text, const Ref<NSString> &target,
                                const Ref<NSString> &replacement) {
    replaceSubstring(text, target, replacement);
}
