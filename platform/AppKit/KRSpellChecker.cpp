#include "platform/AppKit/KRSpellChecker.h"

#include <enchant.h>
#include <glib.h>

#include <cstdlib>

namespace {
constexpr const char *kFallbackLanguage = "en_US";
// Answers kept before the cache starts again.
constexpr size_t kMaxKnownWords = 20000;

bool isApostrophe(char32_t c) { return c == U'\'' || c == U'\u2019'; }
bool isWordLetter(char32_t c) { return g_unichar_isalpha(c) || g_unichar_ismark(c); }

// The code point at i and its length in UTF-16 units.
char32_t codePointAt(const std::u16string &text, size_t i, size_t *units) {
    char16_t c = text[i];
    if ((c & 0xFC00) == 0xD800 && i + 1 < text.size() && (text[i + 1] & 0xFC00) == 0xDC00) {
        *units = 2;
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    }
    *units = 1;
    return c;
}

std::string utf8Of(const std::u16string &text, NSRange range) {
    glong written = 0;
    gchar *s = g_utf16_to_utf8(reinterpret_cast<const gunichar2 *>(text.data() + range.location),
                               static_cast<glong>(range.length), nullptr, &written, nullptr);
    std::string out = s ? std::string(s, static_cast<size_t>(written)) : std::string();
    g_free(s);
    return out;
}

// A word starting at `start`: letters, apostrophes between letters, digits
// (which exclude it from checking).
NSRange wordAt(const std::u16string &text, size_t start, bool *hasDigit) {
    size_t i = start, end = start, units = 1;
    *hasDigit = false;
    while (i < text.size()) {
        char32_t c = codePointAt(text, i, &units);
        if (isWordLetter(c) || g_unichar_isdigit(c)) {
            *hasDigit |= g_unichar_isdigit(c) != 0;
            end = i += units;
            continue;
        }
        size_t next = 1;
        if (!isApostrophe(c) || i + 1 >= text.size() || !isWordLetter(codePointAt(text, i + 1, &next))) break;
        i += units;
    }
    return NSMakeRange(start, end - start);
}
}  // namespace

std::string KRSpellChecker::languageForLocale(const std::string &locale) {
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return kFallbackLanguage;
    return name;
}

std::string KRSpellChecker::environmentLocale() {
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char *value = std::getenv(variable); value && *value) return value;
    return std::string();
}

KRSpellChecker &KRSpellChecker::shared() {
    static KRSpellChecker checker(languageForLocale(environmentLocale()));
    return checker;
}

KRSpellChecker::KRSpellChecker(const std::string &language) : mBroker(enchant_broker_init()) {
    if (!mBroker) return;
    const std::string base = language.substr(0, language.find('_'));
    for (const std::string &tag : {language, base, std::string(kFallbackLanguage)}) {
        if (tag.empty() || !enchant_broker_dict_exists(mBroker, tag.c_str())) continue;
        if ((mDict = enchant_broker_request_dict(mBroker, tag.c_str()))) {
            mLanguage = tag;
            return;
        }
    }
}

KRSpellChecker::~KRSpellChecker() {
    if (mDict) enchant_broker_free_dict(mBroker, mDict);
    if (mBroker) enchant_broker_free(mBroker);
}

bool KRSpellChecker::isCorrect(const std::string &word) {
    if (!mDict || word.empty()) return true;
    if (auto known = mKnown.find(word); known != mKnown.end()) return known->second;
    if (mKnown.size() >= kMaxKnownWords) mKnown.clear();
    const bool correct = enchant_dict_check(mDict, word.data(), static_cast<ssize_t>(word.size())) == 0;
    mKnown.emplace(word, correct);
    return correct;
}

std::vector<NSRange> KRSpellChecker::misspelledRanges(const std::u16string &text, NSUInteger skipWordEndingAt) {
    std::vector<NSRange> out;
    if (!mDict) return out;
    size_t units = 1;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = codePointAt(text, i, &units);
        if (!isWordLetter(c) && !g_unichar_isdigit(c)) {
            i += units;
            continue;
        }
        bool hasDigit = false;
        NSRange word = wordAt(text, i, &hasDigit);
        i = NSMaxRange(word);
        if (hasDigit || NSMaxRange(word) == skipWordEndingAt) continue;
        if (!isCorrect(utf8Of(text, word))) out.push_back(word);
    }
    return out;
}
