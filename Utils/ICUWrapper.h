// Access to the ICU functions the program needs for word breaks, locale
// keywords and resource bundles, through one shared object, and the reading
// of a locale's calendar names from ICU's calendar resources.
//
// ICU is linked directly here, so every forwarding method reaches its
// function; the methods keep the shape callers expect (a null or zero
// answer where a function could be missing).
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <unicode/ubrk.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>

class ICUWrapper : public NSObject {
    KR_DECLARE_CLASS(ICUWrapper, NSObject)
public:
    ICUWrapper() = default;
    static Ref<ICUWrapper> sharedICUWrapper();

    void ubrk_close(UBreakIterator *bi);
    int32_t ubrk_following(UBreakIterator *bi, int32_t offset);
    UBreakIterator *ubrk_open(UBreakIteratorType type, const char *locale, const UChar *text, int32_t textLength,
                              UErrorCode *status);
    void ubrk_setText(UBreakIterator *bi, const UChar *text, int32_t textLength, UErrorCode *status);
    int32_t uloc_getKeywordValue(const char *localeID, const char *keywordName, char *buffer, int32_t bufferCapacity,
                                 UErrorCode *status);
    void ures_close(UResourceBundle *resourceBundle);
    UResourceBundle *ures_getByKey(const UResourceBundle *resourceBundle, const char *key, UResourceBundle *fillIn,
                                   UErrorCode *status);
    UResourceBundle *ures_getByKeyWithFallback(const UResourceBundle *resourceBundle, const char *key,
                                               UResourceBundle *fillIn, UErrorCode *status);
    int32_t ures_getSize(const UResourceBundle *resourceBundle);
    const UChar *ures_getStringByIndex(const UResourceBundle *resourceBundle, int32_t indexS, int32_t *len,
                                       UErrorCode *status);
    UResourceBundle *ures_open(const char *packageName, const char *locale, UErrorCode *status);
};

// The names of a calendar table ("monthNames", "dayNames") of a locale
// ("de_DE", "ja_JP@calendar=japanese") at a width ("wide", "abbreviated",
// "narrow"), with a fallback width; the stand-alone forms when the locale has
// them, else the format forms; the locale's calendar, else the Gregorian one.
// Names of the width "narrow" are cut to their first character. nil when no
// name was found.
Ref<NSArray> CopyCalendarNamesFromICU(const Ref<NSString> &localeIdentifier, const char *tableKey, const char *width,
                                      const char *fallbackWidth);
Ref<NSArray> CopyWideMonthNames(const Ref<NSString> &localeIdentifier);
