#include "images/KRAsciiText.h"

#include <memory>
#include <mutex>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace {

std::unique_ptr<icu::Transliterator> makeTransliterator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
}

bool isAscii(const std::string &s) {
    for (unsigned char c : s)
        if (c > 0x7F) return false;
    return true;
}

}  // namespace

std::string KRAsciiText(const Ref<NSString> &text) {
    if (!text) return {};
    std::string utf8 = text->UTF8String();
    if (isAscii(utf8)) return utf8;
    // Transliterators are not thread-safe; one shared instance under a lock.
    static std::mutex lock;
    static std::unique_ptr<icu::Transliterator> transliterator = makeTransliterator();
    std::lock_guard<std::mutex> guard(lock);
    if (!transliterator) return {};
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
    transliterator->transliterate(u);
    std::string out;
    u.toUTF8String(out);
    return isAscii(out) ? out : std::string();
}
