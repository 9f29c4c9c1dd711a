// Null-safe wrappers over the Core Foundation style calls of the platform
// layer. Each forwards to the platform call, except that a missing object,
// a missing pointer the call would read, or the invalid encoding (-1) makes
// it do nothing and answer the neutral value: null, 0, false, or the noted
// exception. The CF type names are the platform's Foundation classes.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSValue.h"
#include "support/UnicodeText.h"

using CFIndex = long;
using CFTypeRef = id;
using CFArrayRef = Ref<NSArray>;
using CFMutableArrayRef = Ref<NSMutableArray>;
using CFDataRef = Ref<NSData>;
using CFMutableDataRef = Ref<NSMutableData>;
using CFDictionaryRef = Ref<NSDictionary>;
using CFMutableDictionaryRef = Ref<NSMutableDictionary>;
using CFSetRef = Ref<NSSet>;
using CFMutableSetRef = Ref<NSMutableSet>;
using CFMutableStringRef = Ref<NSMutableString>;
using CFStringEncoding = uint32_t;
using CFNumberType = long;

constexpr CFStringEncoding kCFStringEncodingInvalidId = 0xFFFFFFFFu;
constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr CFNumberType kCFNumberSInt32Type = 3;
constexpr CFNumberType kCFNumberSInt64Type = 4;
constexpr CFNumberType kCFNumberDoubleType = 13;

// Unicode normalization forms of SafeCFStringNormalize.
enum CFStringNormalizationForm : int {
    kCFStringNormalizationFormD = 0,
    kCFStringNormalizationFormKD = 1,
    kCFStringNormalizationFormC = 2,
    kCFStringNormalizationFormKC = 3,
};

struct CFRange {
    CFIndex location;
    CFIndex length;
};

// ---- arrays
CFMutableArrayRef SafeCFArrayCreateMutable(const void *allocator, CFIndex capacity);
CFMutableArrayRef SafeCFArrayCreateMutableCopy(const void *allocator, CFIndex capacity, const CFArrayRef &array);
CFIndex SafeCFArrayGetCount(const CFArrayRef &array);
bool SafeCFArrayContainsValue(const CFArrayRef &array, CFRange range, const CFTypeRef &value);
CFTypeRef SafeCFArrayGetValueAtIndex(const CFArrayRef &array, CFIndex index);  // null outside the array
// -1 when the value is absent; 0 when the array or the value is missing.
CFIndex SafeCFArrayGetFirstIndexOfValue(const CFArrayRef &array, CFRange range, const CFTypeRef &value);
void SafeCFArrayAppendValue(const CFMutableArrayRef &array, const CFTypeRef &value);
void SafeCFArrayAppendArray(const CFMutableArrayRef &array, const CFArrayRef &other, CFRange range);
void SafeCFArrayRemoveValueAtIndex(const CFMutableArrayRef &array, CFIndex index);
void SafeCFArrayApplyFunction(const CFArrayRef &array, CFRange range, void (*function)(const CFTypeRef &, void *),
                              void *context);

// ---- objects
CFTypeRef SafeCFRetain(const CFTypeRef &object);
void SafeCFRelease(const CFTypeRef &object);
NSUInteger SafeCFHash(const CFTypeRef &object);
CFTypeRef SafeCFNumberCreate(const void *allocator, CFNumberType type, const void *value);

// ---- data
CFDataRef SafeCFDataCreateWithBytesNoCopy(const void *allocator, const void *bytes, CFIndex length);
CFMutableDataRef SafeCFDataCreateMutable(const void *allocator, CFIndex capacity);
CFIndex SafeCFDataGetLength(const CFDataRef &data);
const uint8_t *SafeCFDataGetBytePtr(const CFDataRef &data);
uint8_t *SafeCFDataGetMutableBytePtr(const CFMutableDataRef &data);
void SafeCFDataGetBytes(const CFDataRef &data, CFRange range, uint8_t *buffer);
void SafeCFDataSetLength(const CFMutableDataRef &data, CFIndex length);
void SafeCFDataIncreaseLength(const CFMutableDataRef &data, CFIndex extra);

// ---- dictionaries and sets
// count pairs of keys[i] and values[i]; null when count is not 0 and either
// list is missing, or when a key or value is missing.
CFDictionaryRef SafeCFDictionaryCreate(const void *allocator, const CFTypeRef *keys, const CFTypeRef *values,
                                       CFIndex count);
CFMutableDictionaryRef SafeCFDictionaryCreateMutable(const void *allocator, CFIndex capacity);
CFIndex SafeCFDictionaryGetCount(const CFDictionaryRef &dictionary);
bool SafeCFDictionaryContainsKey(const CFDictionaryRef &dictionary, const CFTypeRef &key);
CFTypeRef SafeCFDictionaryGetValue(const CFDictionaryRef &dictionary, const CFTypeRef &key);
void SafeCFDictionaryAddValue(const CFMutableDictionaryRef &dictionary, const CFTypeRef &key, const CFTypeRef &value);
void SafeCFDictionarySetValue(const CFMutableDictionaryRef &dictionary, const CFTypeRef &key, const CFTypeRef &value);
void SafeCFDictionaryRemoveValue(const CFMutableDictionaryRef &dictionary, const CFTypeRef &key);
bool SafeCFSetContainsValue(const CFSetRef &set, const CFTypeRef &value);
void SafeCFSetAddValue(const CFMutableSetRef &set, const CFTypeRef &value);

// ---- strings
NSStringEncoding NSEncodingForCFEncoding(CFStringEncoding encoding);  // 0 for unknown ones
CFStringRef SafeCFStringCreateWithCString(const void *allocator, const char *text, CFStringEncoding encoding);
CFStringRef SafeCFStringCreateWithBytes(const void *allocator, const uint8_t *bytes, CFIndex length,
                                        CFStringEncoding encoding, bool external);
CFStringRef SafeCFStringCreateWithCharacters(const void *allocator, const unichar *chars, CFIndex length);
CFStringRef SafeCFStringCreateWithSubstring(const void *allocator, const CFStringRef &text, CFRange range);
CFStringRef SafeCFStringCreateCopy(const void *allocator, const CFStringRef &text);
// The format's directives filled from the argument list; null for a missing
// format. The format options are not used.
CFStringRef SafeCFStringCreateWithFormatAndArguments(const void *allocator, const CFDictionaryRef &formatOptions,
                                                     const CFStringRef &format, const kr::FormatArg *arguments,
                                                     std::size_t count);
template <class... A>
CFStringRef SafeCFStringCreateWithFormat(const void *allocator, const CFDictionaryRef &formatOptions,
                                         const CFStringRef &format, const A &...args) {
    const kr::FormatArg list[] = {kr::FormatArg(args)..., kr::FormatArg()};
    return SafeCFStringCreateWithFormatAndArguments(allocator, formatOptions, format, list, sizeof...(A));
}
CFMutableStringRef SafeCFStringCreateMutable(const void *allocator, CFIndex maxLength);
CFMutableStringRef SafeCFStringCreateMutableCopy(const void *allocator, CFIndex capacity, const CFStringRef &text);
CFIndex SafeCFStringGetLength(const CFStringRef &text);
unichar SafeCFStringGetCharacterAtIndex(const CFStringRef &text, CFIndex index);
// Copies the characters of the range (clipped to the text) into buffer.
void SafeCFStringGetCharacters(const CFStringRef &text, CFRange range, unichar *buffer);
bool SafeCFStringGetCString(const CFStringRef &text, char *buffer, CFIndex size, CFStringEncoding encoding);
NSComparisonResult SafeCFStringCompare(const CFStringRef &a, const CFStringRef &b, NSStringCompareOptions options);
CFRange SafeCFStringFind(const CFStringRef &text, const CFStringRef &find, NSStringCompareOptions options);
// The ranges (NSValue of NSRange) of every occurrence of find within the
// range, searched from the front; null when there is none or an argument is
// missing.
CFArrayRef SafeCFStringCreateArrayWithFindResults(const void *allocator, const CFStringRef &text,
                                                  const CFStringRef &find, CFRange range,
                                                  NSStringCompareOptions options);
bool SafeCFStringHasPrefix(const CFStringRef &text, const CFStringRef &prefix);
bool SafeCFStringHasSuffix(const CFStringRef &text, const CFStringRef &suffix);
CFArrayRef SafeCFStringCreateArrayBySeparatingStrings(const void *allocator, const CFStringRef &text,
                                                      const CFStringRef &separator);
int32_t SafeCFStringGetIntValue(const CFStringRef &text);
void SafeCFStringAppend(const CFMutableStringRef &text, const CFStringRef &appended);
void SafeCFStringAppendCharacters(const CFMutableStringRef &text, const unichar *chars, CFIndex count);
void SafeCFStringAppendFormatAndArguments(const CFMutableStringRef &text, const CFDictionaryRef &formatOptions,
                                          const CFStringRef &format, const kr::FormatArg *arguments,
                                          std::size_t count);
template <class... A>
void SafeCFStringAppendFormat(const CFMutableStringRef &text, const CFDictionaryRef &formatOptions,
                              const CFStringRef &format, const A &...args) {
    const kr::FormatArg list[] = {kr::FormatArg(args)..., kr::FormatArg()};
    SafeCFStringAppendFormatAndArguments(text, formatOptions, format, list, sizeof...(A));
}
// Rewrites the text in the normalization form; an unknown form changes nothing.
void SafeCFStringNormalize(const CFMutableStringRef &text, CFStringNormalizationForm form);
void SafeCFStringReplace(const CFMutableStringRef &text, CFRange range, const CFStringRef &replacement);
void SafeCFStringTrimWhitespace(const CFMutableStringRef &text);
void SafeCFStringLowercase(const CFMutableStringRef &text);

// ---- URLs
CFURLRef SafeCFURLCreateWithString(const void *allocator, const CFStringRef &text, const CFURLRef &base);
CFURLRef SafeCFURLCreateWithBytes(const void *allocator, const uint8_t *bytes, CFIndex length,
                                  CFStringEncoding encoding, const CFURLRef &base);
CFStringRef SafeCFURLGetString(const CFURLRef &url);
CFStringRef SafeCFURLCopyScheme(const CFURLRef &url);
CFStringRef SafeCFURLCopyPath(const CFURLRef &url);
CFStringRef SafeCFURLCopyHostName(const CFURLRef &url);
CFStringRef SafeCFURLCopyUserName(const CFURLRef &url);
CFStringRef SafeCFURLCopyPassword(const CFURLRef &url);
int32_t SafeCFURLGetPortNumber(const CFURLRef &url);  // -1 when none
// URLs here are made whole (a base is not kept), so the absolute URL is an
// equal copy.
CFURLRef SafeCFURLCopyAbsoluteURL(const CFURLRef &url);
// The path gains "/" (when it lacks one) and the component, percent-escaped,
// plus a final "/" for a folder; query and fragment stay.
CFURLRef SafeCFURLCreateCopyAppendingPathComponent(const void *allocator, const CFURLRef &url,
                                                   const CFStringRef &component, bool isDirectory);
// The path up to and including the "/" before its last component (a final
// "/" does not count); a path of "/" or none stays as it is.
CFURLRef SafeCFURLCreateCopyDeletingLastPathComponent(const void *allocator, const CFURLRef &url);
CFStringRef SafeCFURLCreateStringByReplacingPercentEscapes(const void *allocator, const CFStringRef &text,
                                                           const CFStringRef &leaveEscaped);
CFStringRef SafeCFURLCreateStringByAddingPercentEscapes(const void *allocator, const CFStringRef &text,
                                                        const CFStringRef &keep, const CFStringRef &alsoEscape,
                                                        CFStringEncoding encoding);

// ---- helpers
bool CFStringEquals(const CFStringRef &a, const CFStringRef &b);
bool CFStringEqualsIgnoringCase(const CFStringRef &a, const CFStringRef &b);
// A new zero-terminated buffer (MemFree it); conversion stops at the first
// character the encoding cannot hold; the invalid encoding gives "".
char *CopyCStringFromCFString(const void *allocator, const CFStringRef &text, CFStringEncoding encoding);
// ---- Unicode names and strings
// Copies the first min(length, maximum) UTF-16 units into buffer, one unit
// fewer where the cut would split a surrogate pair; a maximum of 0 or less
// copies nothing. -50 for a missing string or buffer.
OSStatus CFStringGetCharactersMax(const CFStringRef &text, unichar *buffer, CFIndex maximum, CFIndex *outCount);
// At most 255 units of the string; out is emptied first; -50 for nulls.
OSStatus CFStringToHFSUniStr255(const CFStringRef &text, HFSUniStr255 *out);
// New strings with the name's units; null for a null name.
CFStringRef CFStringCreateWithHFSUniStr255(const HFSUniStr255 *name);
CFMutableStringRef CFMutableStringCreateWithHFSUniStr255(const HFSUniStr255 *name);

bool CFDictionaryGetHFSUniStr255(const CFDictionaryRef &dictionary, const CFTypeRef &key, HFSUniStr255 *outName);
bool CFDictionaryGetIntegerValue(const CFDictionaryRef &dictionary, const CFTypeRef &key, int32_t *outValue);
int32_t CFDictionaryGetInteger(const CFDictionaryRef &dictionary, const CFTypeRef &key);
bool CFDictionaryGetBoolean(const CFDictionaryRef &dictionary, const CFTypeRef &key);
