// LocationStringParser: finds the name of a known place inside a free text
// (for example "dinner at Fishermans Wharf") through the place database's
// name search, and widens a few ambiguous names.
#pragma once

#include "Location/LocationData.h"

class LocationStringParser : public NSObject {
    KR_DECLARE_CLASS(LocationStringParser, NSObject)
public:
    LocationStringParser() = default;
    // The parser over the shared place database (made on first use); nil when it cannot be opened.
    static Ref<LocationStringParser> parser();
    // Over a given database (tests).
    explicit LocationStringParser(const Ref<LocationData> &data) : mData(data) {}

    // Always answers nil as the query; the best place name found goes to *placeName (nil when none).
    id parse(const Ref<NSString> &text, Ref<NSString> *placeName);
    // The place texts to geocode for a name: "LA", "NY" and "Hawaii" widen; nil for nil.
    static Ref<NSArray> translateSpot(const Ref<NSString> &name);

    static Ref<NSMutableArray> _parseIntoWords(const Ref<NSString> &text);
    static Ref<NSMutableArray> _combineWordsIntoQueries(const Ref<NSArray> &words);
    Ref<NSMutableArray> _queryForPointsOfInterest(const Ref<NSArray> &queries);
    static Ref<NSString> _findBestAnswer(const Ref<NSArray> &places, const Ref<NSArray> &queries);
    static bool _wordIsOKForQuery(const Ref<NSString> &word);

private:
    Ref<LocationData> mData;
};
