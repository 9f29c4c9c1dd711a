#include "Utils/ICUWrapper.h"

#include "Utils/PreferenceKeys.h"

#include <cstring>
#include <string>
#include <vector>

// Exported by the common ICU library but declared only in its internal
// headers: a lookup that follows aliases and parent locales at every level.
extern "C" UResourceBundle *ures_getByKeyWithFallback(const UResourceBundle *resB, const char *inKey,
                                                      UResourceBundle *fillIn, UErrorCode *status);

KR_DEFINE_CLASS(ICUWrapper, NSObject)

Ref<ICUWrapper> ICUWrapper::sharedICUWrapper() {
    if (!PreferenceKeys::systemVersionIsTiger()) return nullptr;
    static const Ref<ICUWrapper> shared = makeRef<ICUWrapper>();
    return shared;
}

void ICUWrapper::ubrk_close(UBreakIterator *bi) { ::ubrk_close(bi); }

int32_t ICUWrapper::ubrk_following(UBreakIterator *bi, int32_t offset) { return ::ubrk_following(bi, offset); }

UBreakIterator *ICUWrapper::ubrk_open(UBreakIteratorType type, const char *locale, const UChar *text,
                                      int32_t textLength, UErrorCode *status) {
    return ::ubrk_open(type, locale, text, textLength, status);
}

void ICUWrapper::ubrk_setText(UBreakIterator *bi, const UChar *text, int32_t textLength, UErrorCode *status) {
    ::ubrk_setText(bi, text, textLength, status);
}

int32_t ICUWrapper::uloc_getKeywordValue(const char *localeID, const char *keywordName, char *buffer,
                                         int32_t bufferCapacity, UErrorCode *status) {
    return ::uloc_getKeywordValue(localeID, keywordName, buffer, bufferCapacity, status);
}

void ICUWrapper::ures_close(UResourceBundle *resourceBundle) { ::ures_close(resourceBundle); }

UResourceBundle *ICUWrapper::ures_getByKey(const UResourceBundle *resourceBundle, const char *key,
                                           UResourceBundle *fillIn, UErrorCode *status) {
    return ::ures_getByKey(resourceBundle, key, fillIn, status);
}

UResourceBundle *ICUWrapper::ures_getByKeyWithFallback(const UResourceBundle *resourceBundle, const char *key,
                                                       UResourceBundle *fillIn, UErrorCode *status) {
    return ::ures_getByKeyWithFallback(resourceBundle, key, fillIn, status);
}

int32_t ICUWrapper::ures_getSize(const UResourceBundle *resourceBundle) { return ::ures_getSize(resourceBundle); }

const UChar *ICUWrapper::ures_getStringByIndex(const UResourceBundle *resourceBundle, int32_t indexS, int32_t *len,
                                               UErrorCode *status) {
    return ::ures_getStringByIndex(resourceBundle, indexS, len, status);
}

UResourceBundle *ICUWrapper::ures_open(const char *packageName, const char *locale, UErrorCode *status) {
    return ::ures_open(packageName, locale, status);
}

namespace {
bool isFallbackOrMissing(UErrorCode status) {
    return status == U_USING_FALLBACK_WARNING || status == U_USING_DEFAULT_WARNING ||
           status == U_MISSING_RESOURCE_ERROR;
}
}  // namespace

Ref<NSArray> CopyCalendarNamesFromICU(const Ref<NSString> &localeIdentifier, const char *tableKey, const char *width,
                                      const char *fallbackWidth) {
    Ref<ICUWrapper> icu = ICUWrapper::sharedICUWrapper();
    if (!icu || !localeIdentifier || !tableKey || !width) return nullptr;
    const std::string locale = localeIdentifier->UTF8String();
    if (locale.size() >= 156) return nullptr;

    UErrorCode status = U_ZERO_ERROR;
    char calendarType[100] = {0};
    int32_t length = icu->uloc_getKeywordValue(locale.c_str(), "calendar", calendarType, sizeof calendarType - 1,
                                               &status);
    if (U_FAILURE(status) || length <= 0) std::strcpy(calendarType, "gregorian");
    status = U_ZERO_ERROR;

    std::vector<UResourceBundle *> opened;  // closed in reverse order
    auto keep = [&](UResourceBundle *b) {
        if (b) opened.push_back(b);
        return b;
    };
    UResourceBundle *root = keep(icu->ures_open(nullptr, locale.c_str(), &status));
    UResourceBundle *calendars = keep(icu->ures_getByKeyWithFallback(root, "calendar", nullptr, &status));
    UResourceBundle *calendar = keep(icu->ures_getByKeyWithFallback(calendars, calendarType, nullptr, &status));
    UResourceBundle *table = nullptr;
    if (U_SUCCESS(status)) {
        table = keep(icu->ures_getByKeyWithFallback(calendar, tableKey, nullptr, &status));
        if (status == U_MISSING_RESOURCE_ERROR) {
            status = U_ZERO_ERROR;
            UResourceBundle *gregorian = keep(icu->ures_getByKeyWithFallback(calendars, "gregorian", nullptr, &status));
            table = keep(icu->ures_getByKeyWithFallback(gregorian, tableKey, nullptr, &status));
        }
    }
    UResourceBundle *context = nullptr;
    if (U_SUCCESS(status)) {
        context = keep(icu->ures_getByKey(table, "stand-alone", nullptr, &status));
        if (isFallbackOrMissing(status)) {
            status = U_ZERO_ERROR;
            context = keep(icu->ures_getByKeyWithFallback(table, "format", nullptr, &status));
        }
    }
    UResourceBundle *names = nullptr;
    bool cutToFirstCharacter = false;
    if (U_SUCCESS(status)) {
        names = keep(icu->ures_getByKey(context, width, nullptr, &status));
        if (isFallbackOrMissing(status) && fallbackWidth) {
            status = U_ZERO_ERROR;
            names = keep(icu->ures_getByKeyWithFallback(context, fallbackWidth, nullptr, &status));
            if (U_SUCCESS(status) && std::strcmp(width, "narrow") == 0) cutToFirstCharacter = true;
        }
    }
    Ref<NSMutableArray> result;
    if (U_SUCCESS(status) && names) {
        UBreakIterator *breaks = nullptr;
        const int32_t count = icu->ures_getSize(names);
        for (int32_t i = 0; i < count && U_SUCCESS(status); ++i) {
            int32_t nameLength = 0;
            const UChar *name = icu->ures_getStringByIndex(names, i, &nameLength, &status);
            if (U_FAILURE(status) || !name) break;
            if (cutToFirstCharacter) {
                if (!breaks) breaks = icu->ubrk_open(UBRK_CHARACTER, "", name, nameLength, &status);
                else icu->ubrk_setText(breaks, name, nameLength, &status);
                if (U_FAILURE(status)) break;
                const int32_t cut = icu->ubrk_following(breaks, 0);
                if (cut != UBRK_DONE && cut < nameLength) nameLength = cut;
            }
            if (!result) result = NSMutableArray::array();
            result->addObject(NSString::stringWithCharacters(reinterpret_cast<const unichar *>(name),
                                                             static_cast<NSUInteger>(nameLength)));
        }
        if (breaks) icu->ubrk_close(breaks);
    }
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) icu->ures_close(*it);
    return result ? NSArray::arrayWithArray(result) : nullptr;
}

Ref<NSArray> CopyWideMonthNames(const Ref<NSString> &localeIdentifier) {
    return CopyCalendarNamesFromICU(localeIdentifier, "monthNames", "wide", "narrow");
}
