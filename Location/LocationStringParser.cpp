#include "Location/LocationStringParser.h"

#include "Utils/PreferenceKeys.h"

#include <mutex>

KR_DEFINE_CLASS(LocationStringParser, NSObject)
KR_METHODS(LocationStringParser) {}

namespace {

constexpr const char *kStopWords[] = {"to", "in", "of", "for", "from", "at", "for", "by", "it"};

bool isSeparator(unichar c) {
    static const Ref<NSCharacterSet> punctuation = NSCharacterSet::punctuationCharacterSet();
    static const Ref<NSCharacterSet> space = NSCharacterSet::whitespaceCharacterSet();
    return punctuation->characterIsMember(c) || space->characterIsMember(c);
}

bool sameText(const Ref<NSString> &a, const Ref<NSString> &b) {
    return a && b && a->caseInsensitiveCompare(b) == NSOrderedSame;
}

}  // namespace

Ref<LocationStringParser> LocationStringParser::parser() {
    static std::once_flag once;
    static Ref<LocationData> shared;
    std::call_once(once, [] {
        auto data = makeRef<LocationData>();
        if (data->isOpen()) shared = data;
    });
    return shared ? makeRef<LocationStringParser>(shared) : nullptr;
}

Ref<NSMutableArray> LocationStringParser::_parseIntoWords(const Ref<NSString> &text) {
    auto words = NSMutableArray::array();
    NSUInteger length = text ? text->length() : 0;
    for (NSUInteger i = 0; i < length;) {
        while (i < length && isSeparator(text->characterAtIndex(i))) ++i;
        NSUInteger start = i;
        while (i < length && !isSeparator(text->characterAtIndex(i))) ++i;
        if (i > start) words->addObject(text->substringWithRange(NSMakeRange(start, i - start)));
    }
    return words;
}

bool LocationStringParser::_wordIsOKForQuery(const Ref<NSString> &word) {
    if (!word || word->length() < 2) return false;
    for (const char *stop : kStopWords)
        if (sameText(word, NSString::stringWithUTF8String(stop))) return false;
    return true;
}

Ref<NSMutableArray> LocationStringParser::_combineWordsIntoQueries(const Ref<NSArray> &words) {
    auto queries = NSMutableArray::array();
    NSUInteger count = words ? words->count() : 0;
    for (NSUInteger i = 0; i < count; ++i) {
        auto first = kr_cast<NSString>(words->objectAtIndex(i));
        if (!_wordIsOKForQuery(first)) continue;
        Ref<NSString> phrase = first;
        queries->addObject(phrase);
        for (NSUInteger j = i + 1; j < count; ++j) {
            phrase = NSString::stringWithFormat("%@ %@", phrase, words->objectAtIndex(j));
            queries->addObject(phrase);
        }
    }
    return queries;
}

Ref<NSMutableArray> LocationStringParser::_queryForPointsOfInterest(const Ref<NSArray> &queries) {
    auto places = NSMutableArray::array();
    if (!mData || !queries) return places;
    Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    for (const id &query : *queries)
        places->addObjectsFromArray(mData->pointsOfInterestFromQueryString(kr_cast<NSString>(query), true, true,
                                                                           NSMakePoint(-122.0f, 37.0f), language));
    return places;
}

// Candidates are the places named exactly as a phrase; the first of the greatest accuracy above 0 wins.
Ref<NSString> LocationStringParser::_findBestAnswer(const Ref<NSArray> &places, const Ref<NSArray> &queries) {
    Ref<NSString> best;
    int bestAccuracy = 0;
    if (!places || !queries) return best;
    for (const id &p : *places) {
        auto place = kr_cast<NSDictionary>(p);
        auto name = place ? kr_cast<NSString>(place->objectForKey("Person"_ns)) : nullptr;
        auto accuracy = place ? kr_cast<NSNumber>(place->objectForKey("Accuracy"_ns)) : nullptr;
        if (!name || !accuracy) continue;
        for (const id &q : *queries)
            if (sameText(name, kr_cast<NSString>(q)) && accuracy->intValue() > bestAccuracy)
                best = name, bestAccuracy = accuracy->intValue();
    }
    return best;
}

id LocationStringParser::parse(const Ref<NSString> &text, Ref<NSString> *placeName) {
    Ref<NSMutableArray> queries = _combineWordsIntoQueries(_parseIntoWords(text));
    Ref<NSString> best = _findBestAnswer(_queryForPointsOfInterest(queries), queries);
    if (placeName) *placeName = best;
    return nullptr;
}

Ref<NSArray> LocationStringParser::translateSpot(const Ref<NSString> &name) {
    if (!name) return nullptr;
    if (sameText(name, "LA"_ns)) return NSArray::arrayWithObjects("Los Angeles"_ns, "Louisiana"_ns, "Laos"_ns);
    if (sameText(name, "NY"_ns)) return NSArray::arrayWithObjects("New York City"_ns, "New York State"_ns);
    if (sameText(name, "Hawaii"_ns)) return NSArray::arrayWithObjects("Hawaii, Hawaii"_ns, "Hawaii"_ns);
    return NSArray::arrayWithObject(name);
}
