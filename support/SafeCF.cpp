#include "support/SafeCF.h"

#include "platform/Foundation/NSCharacterSet.h"
#include "support/SupportFrame.h"

#include <cstring>
#include <string>

#include <unicode/unorm2.h>

namespace {

bool InRange(CFIndex index, NSUInteger count) { return index >= 0 && NSUInteger(index) < count; }

NSRange Clip(CFRange range, NSUInteger count) {
    if (range.location < 0 || range.length < 0 || NSUInteger(range.location) > count) return NSMakeRange(0, 0);
    NSUInteger length = std::min<NSUInteger>(NSUInteger(range.length), count - NSUInteger(range.location));
    return NSMakeRange(NSUInteger(range.location), length);
}

// A URL's text split into what comes before its path, the path, and the
// query and fragment behind it.
struct URLTextParts {
    std::string head, path, tail;
};

URLTextParts SplitURLText(const std::string &text) {
    std::size_t tailAt = std::min(text.find('?'), text.find('#'));
    if (tailAt == std::string::npos) tailAt = text.size();
    std::size_t pathAt = 0;
    std::size_t authority = text.find("://");
    if (authority != std::string::npos && authority < tailAt)
        pathAt = std::min(text.find('/', authority + 3), tailAt);
    else if (std::size_t colon = text.find(':'); colon != std::string::npos && colon < tailAt)
        pathAt = colon + 1;
    return {text.substr(0, pathAt), text.substr(pathAt, tailAt - pathAt), text.substr(tailAt)};
}

CFURLRef URLWithParts(const URLTextParts &parts) {
    return NSURL::URLWithString(parts.head + parts.path + parts.tail);
}

const UNormalizer2 *NormalizerForForm(CFStringNormalizationForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *normalizer = nullptr;
    switch (form) {
    case kCFStringNormalizationFormD: normalizer = unorm2_getNFDInstance(&status); break;
    case kCFStringNormalizationFormKD: normalizer = unorm2_getNFKDInstance(&status); break;
    case kCFStringNormalizationFormC: normalizer = unorm2_getNFCInstance(&status); break;
    case kCFStringNormalizationFormKC: normalizer = unorm2_getNFKCInstance(&status); break;
    }
    return U_SUCCESS(status) ? normalizer : nullptr;
}

}  // namespace

// ---- arrays -------------------------------------------------------------------

CFMutableArrayRef SafeCFArrayCreateMutable(const void *, CFIndex capacity) {
    return NSMutableArray::arrayWithCapacity(capacity > 0 ? NSUInteger(capacity) : 0);
}

CFMutableArrayRef SafeCFArrayCreateMutableCopy(const void *, CFIndex, const CFArrayRef &array) {
    return array ? NSMutableArray::arrayWithArray(array) : nullptr;
}

CFIndex SafeCFArrayGetCount(const CFArrayRef &array) { return array ? CFIndex(array->count()) : 0; }

bool SafeCFArrayContainsValue(const CFArrayRef &array, CFRange range, const CFTypeRef &value) {
    // A refused search answers the index 0, so the arguments are tested here.
    return array && value && SafeCFArrayGetFirstIndexOfValue(array, range, value) >= 0;
}

CFTypeRef SafeCFArrayGetValueAtIndex(const CFArrayRef &array, CFIndex index) {
    return array && InRange(index, array->count()) ? array->objectAtIndex(NSUInteger(index)) : nullptr;
}

CFIndex SafeCFArrayGetFirstIndexOfValue(const CFArrayRef &array, CFRange range, const CFTypeRef &value) {
    if (!array || !value) return 0;
    NSUInteger at = array->indexOfObject(value, Clip(range, array->count()));
    return at == NSNotFound ? -1 : CFIndex(at);
}

void SafeCFArrayAppendValue(const CFMutableArrayRef &array, const CFTypeRef &value) {
    if (array && value) array->addObject(value);
}

void SafeCFArrayAppendArray(const CFMutableArrayRef &array, const CFArrayRef &other, CFRange range) {
    if (!array || !other) return;
    NSRange r = Clip(range, other->count());
    for (NSUInteger i = r.location; i < r.location + r.length; ++i) array->addObject(other->objectAtIndex(i));
}

void SafeCFArrayRemoveValueAtIndex(const CFMutableArrayRef &array, CFIndex index) {
    if (array && InRange(index, array->count())) array->removeObjectAtIndex(NSUInteger(index));
}

void SafeCFArrayApplyFunction(const CFArrayRef &array, CFRange range, void (*function)(const CFTypeRef &, void *),
                              void *context) {
    if (!array || !function) return;
    NSRange r = Clip(range, array->count());
    for (NSUInteger i = r.location; i < r.location + r.length; ++i) function(array->objectAtIndex(i), context);
}

// ---- objects --------------------------------------------------------------------
// Ownership is carried by Ref: the retained copy is the result, and a release
// is the caller dropping its Ref.

CFTypeRef SafeCFRetain(const CFTypeRef &object) { return object; }
void SafeCFRelease(const CFTypeRef &) {}
NSUInteger SafeCFHash(const CFTypeRef &object) { return object ? object->hash() : 0; }

CFTypeRef SafeCFNumberCreate(const void *, CFNumberType type, const void *value) {
    if (!type || !value) return nullptr;
    switch (type) {
    case kCFNumberSInt32Type: {
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        return NSNumber::numberWithInt(v);
    }
    case kCFNumberSInt64Type: {
        int64_t v;
        std::memcpy(&v, value, sizeof v);
        return NSNumber::numberWithLongLong(v);
    }
    case kCFNumberDoubleType: {
        double v;
        std::memcpy(&v, value, sizeof v);
        return NSNumber::numberWithDouble(v);
    }
    default: return nullptr;
    }
}

// ---- data -----------------------------------------------------------------------

CFDataRef SafeCFDataCreateWithBytesNoCopy(const void *, const void *bytes, CFIndex length) {
    if (length < 0 || (length && !bytes)) return nullptr;
    return NSData::dataWithBytes(bytes, NSUInteger(length));
}

CFMutableDataRef SafeCFDataCreateMutable(const void *, CFIndex capacity) {
    return NSMutableData::dataWithCapacity(capacity > 0 ? NSUInteger(capacity) : 0);
}

CFIndex SafeCFDataGetLength(const CFDataRef &data) { return data ? CFIndex(data->length()) : 0; }
const uint8_t *SafeCFDataGetBytePtr(const CFDataRef &data) { return data ? data->bytes() : nullptr; }
uint8_t *SafeCFDataGetMutableBytePtr(const CFMutableDataRef &data) { return data ? data->mutableBytes() : nullptr; }

void SafeCFDataGetBytes(const CFDataRef &data, CFRange range, uint8_t *buffer) {
    if (!data || !buffer) return;
    NSRange r = Clip(range, data->length());
    if (r.length) data->getBytes(buffer, r);
}

void SafeCFDataSetLength(const CFMutableDataRef &data, CFIndex length) {
    if (data && length >= 0) data->setLength(NSUInteger(length));
}

void SafeCFDataIncreaseLength(const CFMutableDataRef &data, CFIndex extra) {
    if (data && extra > 0) data->increaseLengthBy(NSUInteger(extra));
}

// ---- dictionaries and sets ----------------------------------------------------------

CFDictionaryRef SafeCFDictionaryCreate(const void *, const CFTypeRef *keys, const CFTypeRef *values, CFIndex count) {
    if (count < 0 || (count && (!keys || !values))) return nullptr;
    auto dictionary = NSMutableDictionary::dictionary();
    for (CFIndex i = 0; i < count; ++i) {
        if (!keys[i] || !values[i]) return nullptr;
        dictionary->setObject(values[i], keys[i]);
    }
    return dictionary->copy();
}

CFMutableDictionaryRef SafeCFDictionaryCreateMutable(const void *, CFIndex) { return NSMutableDictionary::dictionary(); }
CFIndex SafeCFDictionaryGetCount(const CFDictionaryRef &d) { return d ? CFIndex(d->count()) : 0; }
bool SafeCFDictionaryContainsKey(const CFDictionaryRef &d, const CFTypeRef &key) {
    return d && key && d->objectForKey(key);
}
CFTypeRef SafeCFDictionaryGetValue(const CFDictionaryRef &d, const CFTypeRef &key) {
    return d && key ? d->objectForKey(key) : nullptr;
}

void SafeCFDictionaryAddValue(const CFMutableDictionaryRef &d, const CFTypeRef &key, const CFTypeRef &value) {
    if (d && key && value && !d->objectForKey(key)) d->setObject(value, key);
}

void SafeCFDictionarySetValue(const CFMutableDictionaryRef &d, const CFTypeRef &key, const CFTypeRef &value) {
    if (d && key && value) d->setObject(value, key);
}

void SafeCFDictionaryRemoveValue(const CFMutableDictionaryRef &d, const CFTypeRef &key) {
    if (d && key) d->removeObjectForKey(key);
}

bool SafeCFSetContainsValue(const CFSetRef &set, const CFTypeRef &value) { return set && value && set->containsObject(value); }
void SafeCFSetAddValue(const CFMutableSetRef &set, const CFTypeRef &value) {
    if (set && value) set->addObject(value);
}

// ---- strings --------------------------------------------------------------------------

NSStringEncoding NSEncodingForCFEncoding(CFStringEncoding encoding) {
    switch (encoding) {
    case kCFStringEncodingMacRoman: return NSMacOSRomanStringEncoding;
    case kCFStringEncodingASCII: return NSASCIIStringEncoding;
    case kCFStringEncodingUTF8: return NSUTF8StringEncoding;
    default: return 0;
    }
}

CFStringRef SafeCFStringCreateWithCString(const void *, const char *text, CFStringEncoding encoding) {
    NSStringEncoding e = NSEncodingForCFEncoding(encoding);
    if (!text || !e) return nullptr;
    return NSString::stringWithBytes(text, std::strlen(text), e);
}

CFStringRef SafeCFStringCreateWithBytes(const void *, const uint8_t *bytes, CFIndex length, CFStringEncoding encoding,
                                        bool) {
    NSStringEncoding e = NSEncodingForCFEncoding(encoding);
    if (!e || length < 0 || (length && !bytes)) return nullptr;
    return NSString::stringWithBytes(bytes, NSUInteger(length), e);
}

CFStringRef SafeCFStringCreateWithCharacters(const void *, const unichar *chars, CFIndex length) {
    if (length < 0 || (length && !chars)) return nullptr;
    return NSString::stringWithCharacters(chars, NSUInteger(length));
}

CFStringRef SafeCFStringCreateWithSubstring(const void *, const CFStringRef &text, CFRange range) {
    return text ? text->substringWithRange(Clip(range, text->length())) : nullptr;
}

CFStringRef SafeCFStringCreateCopy(const void *, const CFStringRef &text) { return text ? text->copy() : nullptr; }

CFStringRef SafeCFStringCreateWithFormatAndArguments(const void *, const CFDictionaryRef &, const CFStringRef &format,
                                                     const kr::FormatArg *arguments, std::size_t count) {
    return format ? kr::formatString(format->utf16(), arguments, count) : nullptr;
}

CFMutableStringRef SafeCFStringCreateMutable(const void *, CFIndex) { return NSMutableString::string(); }

CFMutableStringRef SafeCFStringCreateMutableCopy(const void *, CFIndex, const CFStringRef &text) {
    return text ? text->mutableCopy() : nullptr;
}

CFIndex SafeCFStringGetLength(const CFStringRef &text) { return text ? CFIndex(text->length()) : 0; }

unichar SafeCFStringGetCharacterAtIndex(const CFStringRef &text, CFIndex index) {
    return text && InRange(index, text->length()) ? text->characterAtIndex(NSUInteger(index)) : 0;
}

void SafeCFStringGetCharacters(const CFStringRef &text, CFRange range, unichar *buffer) {
    if (!text || !buffer) return;
    NSRange r = Clip(range, text->length());
    if (r.length) text->getCharacters(buffer, r);
}

bool SafeCFStringGetCString(const CFStringRef &text, char *buffer, CFIndex size, CFStringEncoding encoding) {
    NSStringEncoding e = NSEncodingForCFEncoding(encoding);
    if (!text || !buffer || size <= 0 || !e) return false;
    auto data = text->dataUsingEncoding(e);
    if (!data || data->length() + 1 > NSUInteger(size)) return false;
    std::memcpy(buffer, data->bytes(), data->length());
    buffer[data->length()] = 0;
    return true;
}

NSComparisonResult SafeCFStringCompare(const CFStringRef &a, const CFStringRef &b, NSStringCompareOptions options) {
    return a && b ? a->compare(b, options) : NSOrderedSame;
}

CFRange SafeCFStringFind(const CFStringRef &text, const CFStringRef &find, NSStringCompareOptions options) {
    if (!text || !find) return {0, 0};
    NSRange r = text->rangeOfString(find, options);
    return r.location == NSNotFound ? CFRange{-1, 0} : CFRange{CFIndex(r.location), CFIndex(r.length)};
}

CFArrayRef SafeCFStringCreateArrayWithFindResults(const void *, const CFStringRef &text, const CFStringRef &find,
                                                  CFRange range, NSStringCompareOptions options) {
    if (!text || !find || !find->length()) return nullptr;
    NSRange within = Clip(range, text->length());
    auto results = NSMutableArray::array();
    const NSUInteger end = within.location + within.length;
    for (NSUInteger at = within.location; at < end;) {
        NSRange found = text->rangeOfString(find, options & ~NSUInteger(NSBackwardsSearch), NSMakeRange(at, end - at));
        if (found.location == NSNotFound) break;
        results->addObject(NSValue::valueWithRange(found));
        at = found.location + std::max<NSUInteger>(found.length, 1);
    }
    return results->count() ? Ref<NSArray>(results) : nullptr;
}

bool SafeCFStringHasPrefix(const CFStringRef &text, const CFStringRef &prefix) {
    return text && prefix && text->hasPrefix(prefix);
}

bool SafeCFStringHasSuffix(const CFStringRef &text, const CFStringRef &suffix) {
    return text && suffix && text->hasSuffix(suffix);
}

CFArrayRef SafeCFStringCreateArrayBySeparatingStrings(const void *, const CFStringRef &text,
                                                      const CFStringRef &separator) {
    return text && separator ? text->componentsSeparatedByString(separator) : nullptr;
}

int32_t SafeCFStringGetIntValue(const CFStringRef &text) { return text ? text->intValue() : 0; }

void SafeCFStringAppend(const CFMutableStringRef &text, const CFStringRef &appended) {
    if (text && appended) text->appendString(appended);
}

void SafeCFStringAppendCharacters(const CFMutableStringRef &text, const unichar *chars, CFIndex count) {
    if (text && chars && count > 0) text->appendCharacters(chars, NSUInteger(count));
}

void SafeCFStringAppendFormatAndArguments(const CFMutableStringRef &text, const CFDictionaryRef &options,
                                          const CFStringRef &format, const kr::FormatArg *arguments,
                                          std::size_t count) {
    if (text && format)
        text->appendString(SafeCFStringCreateWithFormatAndArguments(nullptr, options, format, arguments, count));
}

void SafeCFStringNormalize(const CFMutableStringRef &text, CFStringNormalizationForm form) {
    const UNormalizer2 *normalizer = NormalizerForForm(form);
    if (!text || !normalizer) return;
    const std::u16string source = text->utf16();
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = unorm2_normalize(normalizer, source.data(), int32_t(source.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return;
    std::u16string result(std::size_t(needed), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(normalizer, source.data(), int32_t(source.size()), result.data(), needed, &status);
    if (U_SUCCESS(status)) text->setString(NSString::stringWithCharacters(result.data(), result.size()));
}

void SafeCFStringReplace(const CFMutableStringRef &text, CFRange range, const CFStringRef &replacement) {
    if (text && replacement) text->replaceCharactersInRange(Clip(range, text->length()), replacement);
}

void SafeCFStringTrimWhitespace(const CFMutableStringRef &text) {
    if (text) text->setString(text->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet()));
}

void SafeCFStringLowercase(const CFMutableStringRef &text) {
    if (text) text->setString(text->lowercaseString());
}

// ---- URLs ---------------------------------------------------------------------------------

CFURLRef SafeCFURLCreateWithString(const void *allocator, const CFStringRef &text, const CFURLRef &base) {
    return text ? CFURLCreateWithString(allocator, text, base) : nullptr;
}

CFURLRef SafeCFURLCreateWithBytes(const void *allocator, const uint8_t *bytes, CFIndex length,
                                  CFStringEncoding encoding, const CFURLRef &base) {
    if (!bytes) return nullptr;
    return SafeCFURLCreateWithString(allocator, SafeCFStringCreateWithBytes(allocator, bytes, length, encoding, false),
                                     base);
}

CFStringRef SafeCFURLGetString(const CFURLRef &url) { return url ? url->absoluteString() : nullptr; }
CFStringRef SafeCFURLCopyScheme(const CFURLRef &url) { return url ? url->scheme() : nullptr; }
CFStringRef SafeCFURLCopyPath(const CFURLRef &url) { return CFURLCopyPath(url); }
CFStringRef SafeCFURLCopyHostName(const CFURLRef &url) { return url ? url->host() : nullptr; }
CFStringRef SafeCFURLCopyUserName(const CFURLRef &url) { return url ? url->user() : nullptr; }
CFStringRef SafeCFURLCopyPassword(const CFURLRef &url) { return url ? url->password() : nullptr; }

int32_t SafeCFURLGetPortNumber(const CFURLRef &url) {
    auto port = url ? url->port() : nullptr;
    return port ? port->intValue() : -1;
}

CFURLRef SafeCFURLCopyAbsoluteURL(const CFURLRef &url) { return url ? kr_cast<NSURL>(url->copy()) : nullptr; }

CFURLRef SafeCFURLCreateCopyAppendingPathComponent(const void *allocator, const CFURLRef &url,
                                                   const CFStringRef &component, bool isDirectory) {
    if (!url || !component) return nullptr;
    auto escaped = CFURLCreateStringByAddingPercentEscapes(allocator, component, nullptr, "/;?"_ns,
                                                           NSUTF8StringEncoding);
    if (!escaped) return nullptr;
    URLTextParts parts = SplitURLText(url->absoluteString()->UTF8String());
    if (parts.path.empty() || parts.path.back() != '/') parts.path += '/';
    parts.path += escaped->UTF8String();
    if (isDirectory) parts.path += '/';
    return URLWithParts(parts);
}

CFURLRef SafeCFURLCreateCopyDeletingLastPathComponent(const void *, const CFURLRef &url) {
    if (!url) return nullptr;
    URLTextParts parts = SplitURLText(url->absoluteString()->UTF8String());
    std::string &path = parts.path;
    if (path.size() > 1) {
        std::size_t slash = path.rfind('/', path.size() - 2);
        path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    return URLWithParts(parts);
}

CFStringRef SafeCFURLCreateStringByReplacingPercentEscapes(const void *allocator, const CFStringRef &text,
                                                           const CFStringRef &leaveEscaped) {
    return text ? CFURLCreateStringByReplacingPercentEscapes(allocator, text, leaveEscaped) : nullptr;
}

CFStringRef SafeCFURLCreateStringByAddingPercentEscapes(const void *allocator, const CFStringRef &text,
                                                        const CFStringRef &keep, const CFStringRef &alsoEscape,
                                                        CFStringEncoding encoding) {
    NSStringEncoding e = NSEncodingForCFEncoding(encoding);
    if (!text || !e) return nullptr;
    return CFURLCreateStringByAddingPercentEscapes(allocator, text, keep, alsoEscape, e);
}

// ---- helpers ---------------------------------------------------------------------------------

bool CFStringEquals(const CFStringRef &a, const CFStringRef &b) {
    if (a.get() == b.get()) return true;
    return a && b && a->compare(b, NSLiteralSearch) == NSOrderedSame;
}

bool CFStringEqualsIgnoringCase(const CFStringRef &a, const CFStringRef &b) {
    if (a.get() == b.get()) return true;
    return a && b && a->compare(b, NSCaseInsensitiveSearch) == NSOrderedSame;
}

char *CopyCStringFromCFString(const void *, const CFStringRef &text, CFStringEncoding encoding) {
    if (!text) return nullptr;
    NSStringEncoding e = NSEncodingForCFEncoding(encoding);
    std::string bytes;
    for (NSUInteger i = 0; e && i < text->length(); ++i) {
        NSRange r = text->rangeOfComposedCharacterSequenceAtIndex(i);
        auto data = text->substringWithRange(r)->dataUsingEncoding(e);
        if (!data) break;
        bytes.append(reinterpret_cast<const char *>(data->bytes()), data->length());
        i = r.location + r.length - 1;
    }
    auto *out = static_cast<char *>(MemAlloc(bytes.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    return out;
}

// ---- Unicode names and strings --------------------------------------------------

OSStatus CFStringGetCharactersMax(const CFStringRef &text, unichar *buffer, CFIndex maximum, CFIndex *outCount) {
    if (outCount) *outCount = 0;
    if (!text || !buffer) return supParamErr;
    if (maximum <= 0) return supNoErr;
    const std::u16string &units = text->utf16();
    uint32_t limit = uint32_t(std::min<CFIndex>(maximum, UINT32_MAX));
    uint32_t n = UTF16CutLength(reinterpret_cast<const uint16_t *>(units.data()), units.size(), limit);
    std::memcpy(buffer, units.data(), n * sizeof(unichar));
    if (outCount) *outCount = n;
    return supNoErr;
}

OSStatus CFStringToHFSUniStr255(const CFStringRef &text, HFSUniStr255 *out) {
    if (!out) return supParamErr;
    out->length = 0;
    CFIndex count = 0;
    OSStatus err = CFStringGetCharactersMax(text, reinterpret_cast<unichar *>(out->unicode), 255, &count);
    out->length = uint16_t(count);
    return err;
}

CFStringRef CFStringCreateWithHFSUniStr255(const HFSUniStr255 *name) {
    if (!name) return nullptr;
    return NSString::stringWithCharacters(reinterpret_cast<const unichar *>(name->unicode),
                                          std::min<NSUInteger>(name->length, 255));
}

CFMutableStringRef CFMutableStringCreateWithHFSUniStr255(const HFSUniStr255 *name) {
    return name ? NSMutableString::stringWithString(CFStringCreateWithHFSUniStr255(name)) : nullptr;
}

bool CFDictionaryGetHFSUniStr255(const CFDictionaryRef &dictionary, const CFTypeRef &key, HFSUniStr255 *outName) {
    if (!outName) return false;
    outName->length = 0;
    auto text = kr_cast<NSString>(SafeCFDictionaryGetValue(dictionary, key));
    return text && CFStringToHFSUniStr255(text, outName) == supNoErr;
}

bool CFDictionaryGetIntegerValue(const CFDictionaryRef &dictionary, const CFTypeRef &key, int32_t *outValue) {
    if (outValue) *outValue = 0;
    id value = SafeCFDictionaryGetValue(dictionary, key);
    if (!value || !outValue) return false;
    if (auto number = kr_cast<NSNumber>(value)) *outValue = number->isBoolean() ? (number->boolValue() ? 1 : 0)
                                                                                : int32_t(number->intValue());
    else if (auto text = kr_cast<NSString>(value)) *outValue = text->intValue();
    return true;
}

int32_t CFDictionaryGetInteger(const CFDictionaryRef &dictionary, const CFTypeRef &key) {
    int32_t value = 0;
    CFDictionaryGetIntegerValue(dictionary, key, &value);
    return value;
}

bool CFDictionaryGetBoolean(const CFDictionaryRef &dictionary, const CFTypeRef &key) {
    id value = SafeCFDictionaryGetValue(dictionary, key);
    if (auto number = kr_cast<NSNumber>(value)) return number->isBoolean() ? number->boolValue() : number->doubleValue() != 0;
    if (auto text = kr_cast<NSString>(value))
        return text->caseInsensitiveCompare(NSString::stringWithUTF8String("true")) == NSOrderedSame ||
               text->intValue() != 0;
    return false;
}
