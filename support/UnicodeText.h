// Unicode names (255-unit UTF-16 records) and text conversion: the
// application's text encoding (Mac OS Roman), UTF-8 and UTF-16, and name
// comparison with a fast path for plain ASCII over the default collation.
#pragma once

#include "support/TextUtils.h"

struct HFSUniStr255 {
    uint16_t length;  // 0 .. 255
    uint16_t unicode[255];
};

// Comparison flags of CompareUnicodeText.
enum : uint32_t {
    kCompareCaseInsensitive = 1,
    kCompareSkipLeadingControls = 2,  // skip leading units below 33
    kCompareNoFastPath = 4,
    kCompareDiacriticsInsensitive = 8,
    kCompareNumeric = 16,
};

// How many of length units to keep so that at most maximum remain and a
// surrogate pair is never split.
uint32_t UTF16CutLength(const uint16_t* units, std::size_t length, uint32_t maximum);

// Copies and appends cut at 255 units (and at the maximum), never inside a
// surrogate pair.
void CopyHFSUniStr255(const HFSUniStr255* source, HFSUniStr255* destination);
void CopyHFSUniStr255Max(const HFSUniStr255* source, HFSUniStr255* destination, uint32_t maximum);
void AppendHFSUniStr255(const HFSUniStr255* source, HFSUniStr255* destination);
OSStatus CStringToHFSUniStr255(const char* cString, HFSUniStr255* out);
OSStatus PStringToHFSUniStr255(ConstStringPtr pstring, HFSUniStr255* out);
OSStatus AppendCStringToHFSUniStr255(const char* cString, HFSUniStr255* name);
OSStatus UTF8ToHFSUniStr255(const void* bytes, uint32_t length, HFSUniStr255* out);
// out holds size + 1 bytes; answers the UTF-8 bytes written (never a partial character).
uint32_t HFSUniStr255ToUTF8(const HFSUniStr255* name, char* out, uint32_t size);

int32_t CompareUnicodeText(const uint16_t* a, uint32_t aLength, const uint16_t* b, uint32_t bLength,
                           uint32_t flags);
bool EqualHFSUniStr255(const HFSUniStr255* a, const HFSUniStr255* b, uint32_t flags);

OSStatus TextConversionInitialize();
void TextConversionTerminate();
OSStatus TextToUnicode(const void* text, uint32_t length, uint16_t* out, uint32_t maximumUnits,
                       uint32_t* outUnits);
OSStatus UTF8ToUnicode(const void* bytes, uint32_t length, uint16_t* out, uint32_t maximumUnits,
                       uint32_t* outUnits);
OSStatus UnicodeToUTF8(const uint16_t* units, uint32_t count, void* out, uint32_t maximumBytes,
                       uint32_t* outBytes);
// -1, 0 or 1 by the default collation; 0 when the comparison fails.
int32_t UnicodeCompareText(const uint16_t* a, uint32_t aLength, const uint16_t* b, uint32_t bLength,
                           bool caseInsensitive, bool diacriticsInsensitive, bool numeric);
