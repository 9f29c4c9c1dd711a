// The spelling dictionary of the user's language, through enchant.
//
// The language comes from the locale (LC_ALL, LC_MESSAGES, LANG, in that
// order: "de_DE.UTF-8" asks for "de_DE"); the C and POSIX locales, an unset
// one and a language without a dictionary fall back to "en_US". Without any
// dictionary nothing is marked. Words are runs of letters (apostrophes
// between letters belong to them); words with digits are not checked.
// Main thread only.
#pragma once

#include "platform/Foundation/NSRange.h"

#include <string>
#include <unordered_map>
#include <vector>

struct str_enchant_broker;
struct str_enchant_dict;

class KRSpellChecker {
public:
    // The checker of the process, opened on first use.
    static KRSpellChecker &shared();
    // The dictionary name a locale asks for ("en_US" for C, POSIX or none).
    static std::string languageForLocale(const std::string &locale);
    // The locale of the process's environment.
    static std::string environmentLocale();

    explicit KRSpellChecker(const std::string &language);
    ~KRSpellChecker();
    KRSpellChecker(const KRSpellChecker &) = delete;
    KRSpellChecker &operator=(const KRSpellChecker &) = delete;

    bool hasDictionary() const { return mDict != nullptr; }
    // The dictionary opened ("" when none).
    const std::string &language() const { return mLanguage; }
    bool isCorrect(const std::string &utf8Word);
    // The misspelled words of a text (UTF-16 ranges), the word ending at
    // `skipWordEndingAt` left out (NSNotFound: none).
    std::vector<NSRange> misspelledRanges(const std::u16string &text, NSUInteger skipWordEndingAt);

private:
    str_enchant_broker *mBroker = nullptr;
    str_enchant_dict *mDict = nullptr;
    std::string mLanguage;
    std::unordered_map<std::string, bool> mKnown;  // answers so far
};
