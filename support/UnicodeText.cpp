#include "support/UnicodeText.h"

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstring>
#include <mutex>
#include <string>

#include "support/SupportFrame.h"
#include "support/Threads.h"

namespace {

// ---- converter pools (the application's text encoding) ----
constexpr const char* kAppEncoding = "macintosh";

struct ConverterItem {
    ResourceItemHeader header;
    UConverter* converter;
};

OSStatus ConverterItemProc(uint32_t action, ResourceItemHeader* item, void*) {
    auto* ci = reinterpret_cast<ConverterItem*>(item);
    if (action == kResourceItemInit) {
        UErrorCode err = U_ZERO_ERROR;
        ci->converter = ucnv_open(kAppEncoding, &err);
        if (U_FAILURE(err)) return supParamErr;
        // Fallback and loose mappings allowed.
        ucnv_setFallback(ci->converter, true);
    } else if (action == kResourceItemClean && ci->converter) {
        ucnv_close(ci->converter);
        ci->converter = nullptr;
    }
    return supNoErr;
}

std::mutex gConversionMutex;
bool gConversionReady = false;
ResourcePool gTextToUnicodePool;

void ConversionCleanup(SupportWord, SupportWord, SupportWord) { TextConversionTerminate(); }

// ---- fast-path table ----
struct FastPath {
    bool set[128] = {};
    FastPath() {
        set[uint8_t(' ')] = set[uint8_t('!')] = set[uint8_t('.')] = true;
        for (int c = '0'; c <= '9'; c++) set[c] = true;
        for (int c = 'a'; c <= 'z'; c++) set[c] = set[c - 32] = true;
    }
    bool Has(uint16_t u) const { return u < 128 && set[u]; }
};

// ---- collators, one per option set, shared read-only ----
std::mutex gCollatorMutex;
UCollator* gCollators[8];

const UCollator* Collator(bool caseInsensitive, bool diacriticsInsensitive, bool numeric) {
    int key = (caseInsensitive ? 1 : 0) | (diacriticsInsensitive ? 2 : 0) | (numeric ? 4 : 0);
    std::lock_guard<std::mutex> guard(gCollatorMutex);
    if (gCollators[key]) return gCollators[key];
    UErrorCode err = U_ZERO_ERROR;
    UCollator* c = ucol_open("", &err);
    if (U_FAILURE(err)) return nullptr;
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &err);  // punctuation counts
    if (diacriticsInsensitive) {
        ucol_setStrength(c, UCOL_PRIMARY);
        if (!caseInsensitive) ucol_setAttribute(c, UCOL_CASE_LEVEL, UCOL_ON, &err);
    } else {
        ucol_setStrength(c, caseInsensitive ? UCOL_SECONDARY : UCOL_TERTIARY);
    }
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, &err);
    if (U_FAILURE(err)) {
        ucol_close(c);
        return nullptr;
    }
    gCollators[key] = c;
    return c;
}

uint32_t CutUnits(const std::u16string& s, uint32_t maximum) {
    return UTF16CutLength(reinterpret_cast<const uint16_t*>(s.data()), s.size(), maximum);
}

uint32_t CutUTF8(const std::string& s, uint32_t maximum) {
    if (s.size() <= maximum) return uint32_t(s.size());
    uint32_t n = maximum;
    while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) n--;  // back to a character start
    return n;
}
}  // namespace

uint32_t UTF16CutLength(const uint16_t* units, std::size_t length, uint32_t maximum) {
    if (length <= maximum) return uint32_t(length);
    uint32_t n = maximum;
    if (n > 0 && U16_IS_LEAD(units[n - 1]) && U16_IS_TRAIL(units[n])) n--;  // never split a surrogate pair
    return n;
}

OSStatus TextConversionInitialize() {
    {
        std::lock_guard<std::mutex> guard(gConversionMutex);
        if (gConversionReady) return supNoErr;
        ResourcePoolInit(&gTextToUnicodePool, sizeof(ConverterItem), ConverterItemProc, nullptr);
        gConversionReady = true;
    }
    // Registered outside the lock; before the library is initialised there is
    // no cleanup table and the pools simply live for the process.
    RegisterExitCleanup(ConversionCleanup, 0, 0, 0, nullptr);
    return supNoErr;
}

void TextConversionTerminate() {
    std::lock_guard<std::mutex> guard(gConversionMutex);
    if (!gConversionReady) return;
    ResourcePoolDispose(&gTextToUnicodePool);
    gConversionReady = false;
}

OSStatus TextToUnicode(const void* text, uint32_t length, uint16_t* out, uint32_t maximumUnits,
                       uint32_t* outUnits) {
    if (outUnits) *outUnits = 0;
    if (!text || !out) return supParamErr;
    OSStatus err = TextConversionInitialize();
    if (err) return err;
    ResourceItemHeader* item = nullptr;
    err = ResourcePoolAcquire(&gTextToUnicodePool, &item);
    if (err) return err;
    UConverter* cnv = reinterpret_cast<ConverterItem*>(item)->converter;
    ucnv_reset(cnv);
    std::u16string buffer(size_t(length) * 2 + 1, u'\0');
    UErrorCode uerr = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(buffer.data()), int32_t(buffer.size()),
                              static_cast<const char*>(text), int32_t(length), &uerr);
    ResourcePoolRelease(item, &gTextToUnicodePool);
    if (U_FAILURE(uerr)) return supParamErr;
    buffer.resize(size_t(n));
    uint32_t units = CutUnits(buffer, maximumUnits);
    std::memcpy(out, buffer.data(), units * 2);
    if (outUnits) *outUnits = units;
    return supNoErr;
}

OSStatus UTF8ToUnicode(const void* bytes, uint32_t length, uint16_t* out, uint32_t maximumUnits,
                       uint32_t* outUnits) {
    if (outUnits) *outUnits = 0;
    if ((!bytes && length) || !out) return supParamErr;
    std::u16string buffer(size_t(length) + 1, u'\0');
    int32_t n = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(buffer.data()), int32_t(buffer.size()), &n,
                         static_cast<const char*>(bytes), int32_t(length), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return supParamErr;
    buffer.resize(size_t(n));
    uint32_t units = CutUnits(buffer, maximumUnits);
    std::memcpy(out, buffer.data(), units * 2);
    if (outUnits) *outUnits = units;
    return supNoErr;
}

OSStatus UnicodeToUTF8(const uint16_t* units, uint32_t count, void* out, uint32_t maximumBytes,
                       uint32_t* outBytes) {
    if (outBytes) *outBytes = 0;
    if ((!units && count) || !out) return supParamErr;
    auto* o = static_cast<char*>(out);
    uint32_t written = 0;
    uint32_t i = 0;
    while (written < maximumBytes && i < count && units[i] <= 127) o[written++] = char(units[i++]);
    if (i < count && written < maximumBytes) {
        // A unit above 127: the whole text again through the full conversion.
        std::string buffer(size_t(count) * 3 + 1, '\0');
        int32_t n = 0;
        UErrorCode err = U_ZERO_ERROR;
        u_strToUTF8WithSub(buffer.data(), int32_t(buffer.size()), &n, reinterpret_cast<const UChar*>(units),
                           int32_t(count), 0xFFFD, nullptr, &err);
        if (U_FAILURE(err)) return supParamErr;
        buffer.resize(size_t(n));
        written = CutUTF8(buffer, maximumBytes);
        std::memcpy(o, buffer.data(), written);
    }
    if (outBytes) *outBytes = written;
    return supNoErr;
}

int32_t UnicodeCompareText(const uint16_t* a, uint32_t aLength, const uint16_t* b, uint32_t bLength,
                           bool caseInsensitive, bool diacriticsInsensitive, bool numeric) {
    if ((!a && aLength) || (!b && bLength)) return 0;
    const UCollator* c = Collator(caseInsensitive, diacriticsInsensitive, numeric);
    if (!c) return 0;
    UCollationResult r = ucol_strcoll(c, reinterpret_cast<const UChar*>(a), int32_t(aLength),
                                      reinterpret_cast<const UChar*>(b), int32_t(bLength));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int32_t CompareUnicodeText(const uint16_t* a, uint32_t aLength, const uint16_t* b, uint32_t bLength,
                           uint32_t flags) {
    static const FastPath fast;
    if ((!a && aLength) || (!b && bLength)) return 0;
    if (flags & kCompareSkipLeadingControls) {
        while (aLength && *a < 33) a++, aLength--;
        while (bLength && *b < 33) b++, bLength--;
    }
    if (!(flags & kCompareNoFastPath)) {
        bool numeric = flags & kCompareNumeric;
        auto usable = [&](uint16_t u) { return fast.Has(u) && !(numeric && u >= '0' && u <= '9'); };
        for (uint32_t i = 0;; i++) {
            if (i == aLength || i == bLength) {
                if (aLength == bLength) return 0;
                return i == aLength ? -1 : 1;
            }
            uint16_t x = a[i], y = b[i];
            if (!usable(x) || !usable(y)) break;
            if (flags & kCompareCaseInsensitive) {
                if (x >= 'a' && x <= 'z') x -= 32;
                if (y >= 'a' && y <= 'z') y -= 32;
            }
            if (x != y) return x < y ? -1 : 1;
        }
    }
    return UnicodeCompareText(a, aLength, b, bLength, flags & kCompareCaseInsensitive,
                              flags & kCompareDiacriticsInsensitive, flags & kCompareNumeric);
}

bool EqualHFSUniStr255(const HFSUniStr255* a, const HFSUniStr255* b, uint32_t flags) {
    if (!a || !b) return a == b;
    return CompareUnicodeText(a->unicode, a->length > 255 ? 255 : a->length, b->unicode,
                              b->length > 255 ? 255 : b->length, flags) == 0;
}

// ---- names ----

void CopyHFSUniStr255Max(const HFSUniStr255* source, HFSUniStr255* destination, uint32_t maximum) {
    if (!source || !destination) return;
    const uint32_t length = source->length > 255 ? 255 : source->length;
    const uint32_t n = UTF16CutLength(source->unicode, length, maximum > 255 ? 255 : maximum);
    std::memmove(destination->unicode, source->unicode, n * 2);
    destination->length = uint16_t(n);
}

void CopyHFSUniStr255(const HFSUniStr255* source, HFSUniStr255* destination) {
    CopyHFSUniStr255Max(source, destination, 255);
}

void AppendHFSUniStr255(const HFSUniStr255* source, HFSUniStr255* destination) {
    if (!source || !destination) return;
    uint32_t have = destination->length > 255 ? 255 : destination->length;
    uint32_t add = UTF16CutLength(source->unicode, source->length > 255 ? 255 : source->length, 255 - have);
    std::memmove(destination->unicode + have, source->unicode, add * 2);
    destination->length = uint16_t(have + add);
}

OSStatus CStringToHFSUniStr255(const char* cString, HFSUniStr255* out) {
    if (out) out->length = 0;
    if (!cString || !out) return supParamErr;
    uint32_t length = uint32_t(strnlen(cString, 255));
    uint32_t units = 0;
    OSStatus err = TextToUnicode(cString, length, out->unicode, 255, &units);
    out->length = uint16_t(units);
    return err;
}

OSStatus PStringToHFSUniStr255(ConstStringPtr pstring, HFSUniStr255* out) {
    if (out) out->length = 0;
    if (!pstring || !out) return supParamErr;
    uint32_t units = 0;
    OSStatus err = TextToUnicode(pstring + 1, pstring[0], out->unicode, 255, &units);
    out->length = uint16_t(units);
    return err;
}

OSStatus AppendCStringToHFSUniStr255(const char* cString, HFSUniStr255* name) {
    HFSUniStr255 converted;
    OSStatus err = CStringToHFSUniStr255(cString, &converted);
    if (err) return err;
    AppendHFSUniStr255(&converted, name);
    return supNoErr;
}

OSStatus UTF8ToHFSUniStr255(const void* bytes, uint32_t length, HFSUniStr255* out) {
    if (!out) return supParamErr;
    out->length = 0;
    if (length == 0) return supNoErr;
    if (!bytes) return supParamErr;
    uint32_t units = 0;
    OSStatus err = UTF8ToUnicode(bytes, length, out->unicode, 255, &units);
    out->length = uint16_t(units);
    return err;
}

uint32_t HFSUniStr255ToUTF8(const HFSUniStr255* name, char* out, uint32_t size) {
    if (!out || size == 0) return 0;
    uint32_t n = 0;
    if (name) UnicodeToUTF8(name->unicode, name->length > 255 ? 255 : name->length, out, size, &n);
    out[n] = 0;
    return n;
}
