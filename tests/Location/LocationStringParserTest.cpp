#include "Location/LocationCommon.h"
#include "Location/LocationSearchResult.h"
#include "Location/LocationStringParser.h"

#include "LocationTestSupport.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSView.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> texts(const Ref<NSArray> &array) {
    std::vector<std::string> out;
    for (const id &s : *array) out.push_back(kr_cast<NSString>(s)->UTF8String());
    return out;
}

using Texts = std::vector<std::string>;

TEST(LocationStringParser, WordsAndPhrases) {
    auto words = LocationStringParser::_parseIntoWords("dinner at Fishermans, Wharf!"_ns);
    EXPECT_EQ(texts(words), (Texts{"dinner", "at", "Fishermans", "Wharf"}));
    EXPECT_EQ(texts(LocationStringParser::_combineWordsIntoQueries(words)),
              (Texts{"dinner", "dinner at", "dinner at Fishermans", "dinner at Fishermans Wharf", "Fishermans",
                     "Fishermans Wharf", "Wharf"}));
    EXPECT_EQ(LocationStringParser::_combineWordsIntoQueries(LocationStringParser::_parseIntoWords("a to b"_ns))->count(), 0u);
    EXPECT_FALSE(LocationStringParser::_wordIsOKForQuery("FOR"_ns));
}

TEST(LocationStringParser, BestAnswerFromThePlaceDatabase) {
    places_test::ScratchFolder folder;
    places_test::execSQL(folder / "poi.db",
                         "CREATE TABLE GeoLookup_en (searchString TEXT, description TEXT, aoi INTEGER, city INTEGER, "
                         "county INTEGER, state INTEGER, country INTEGER);"
                         "INSERT INTO GeoLookup_en VALUES ('Fishermans Wharf', 'San Francisco', 7, 8, 0, 9, 1061338),"
                         "('Wharf', 'Somewhere', 0, 0, 0, 0, 1), ('Dinner', NULL, 0, 0, 0, 0, 0);");
    setenv("HOME", (folder / "").c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", (folder / "defaults").c_str(), 1);
    NSUserDefaults::resetStandardUserDefaults();
    auto parser = makeRef<LocationStringParser>(makeRef<LocationData>(folder / "poi.db"));
    Ref<NSString> name;
    EXPECT_FALSE(parser->parse("dinner at fishermans wharf"_ns, &name));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->UTF8String(), "Fishermans Wharf");
    parser->parse("a to b"_ns, &name);
    EXPECT_FALSE(name);
    NSUserDefaults::resetStandardUserDefaults();
}

// Over the application's own place data, which lists Kehl (English table).
TEST(LocationStringParser, TheQueryOfAFreeTextIsThePlaceItNames) {
    places_test::ScratchFolder folder;
    setenv("HOME", (folder / "").c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", (folder / "defaults").c_str(), 1);
    NSUserDefaults::resetStandardUserDefaults();
    Ref<NSString> kehl = LocationCommon::queryStringByParsingString("dinner at kehl"_ns);
    ASSERT_TRUE(kehl);
    EXPECT_EQ(kehl->UTF8String(), "Kehl");
    EXPECT_FALSE(LocationCommon::queryStringByParsingString("a to b"_ns));
    EXPECT_FALSE(LocationCommon::queryStringByParsingString(nullptr));
    NSUserDefaults::resetStandardUserDefaults();
}

// A mouse-down moves to the point given in a view (here 30, 40 into its
// parent, unflipped); everything else of the event stays.
TEST(ContextPopupEvents, MouseDownsMoveToThePointAndOthersStay) {
    auto top = makeRef<NSView>(NSMakeRect(0, 0, 400, 300));
    auto inner = makeRef<NSView>(NSMakeRect(30, 40, 100, 100));
    top->addSubview(inner);
    for (NSEventType type : {NSLeftMouseDown, NSRightMouseDown, NSLeftMouseUp, NSKeyDown}) {
        SCOPED_TRACE(int(type));
        Ref<NSEvent> first = NSEvent::mouseEventWithType(type, NSMakePoint(1, 2), NSShiftKeyMask, 12.5, 0, nullptr, 77, 2,
                                                         0.75f);
        Ref<NSEvent> moved = mouseDownForContextPopupAtLocation(first.get(), NSMakePoint(5, 6), inner.get());
        ASSERT_TRUE(moved);
        const bool isDown = type == NSLeftMouseDown || type == NSRightMouseDown;
        EXPECT_EQ(moved.get() == first.get(), !isDown);
        EXPECT_EQ(moved->type(), type);
        EXPECT_EQ(moved->locationInWindow().x, isDown ? 35 : 1);
        EXPECT_EQ(moved->locationInWindow().y, isDown ? 46 : 2);
        EXPECT_EQ(moved->modifierFlags(), NSShiftKeyMask);
        EXPECT_EQ(moved->timestamp(), 12.5);
        EXPECT_EQ(moved->eventNumber(), 77);
        EXPECT_EQ(moved->clickCount(), 2);
        EXPECT_EQ(moved->pressure(), 0.75f);
    }
}

TEST(LocationStringParser, EqualAccuracyKeepsTheFirst) {
    auto place = [](const char *name, int accuracy) {
        return NSDictionary::dictionaryWithObjectsAndKeys(NSString::stringWithUTF8String(name), "Person"_ns,
                                                          NSNumber::numberWithInt(accuracy), "Accuracy"_ns);
    };
    auto places = NSArray::arrayWithObjects(place("Alpha", 2), place("Beta", 2), place("Gamma", 0));
    auto queries = NSArray::arrayWithObjects("beta"_ns, "alpha"_ns, "gamma"_ns);
    EXPECT_EQ(LocationStringParser::_findBestAnswer(places, queries)->UTF8String(), "Alpha");
    EXPECT_FALSE(LocationStringParser::_findBestAnswer(NSArray::arrayWithObject(place("Gamma", 0)), queries));
}

TEST(LocationStringParser, Widening) {
    EXPECT_EQ(texts(LocationStringParser::translateSpot("ny"_ns)), (Texts{"New York City", "New York State"}));
    EXPECT_EQ(texts(LocationStringParser::translateSpot("LA"_ns)), (Texts{"Los Angeles", "Louisiana", "Laos"}));
    EXPECT_EQ(texts(LocationStringParser::translateSpot("hawaii"_ns)), (Texts{"Hawaii, Hawaii", "Hawaii"}));
    EXPECT_EQ(texts(LocationStringParser::translateSpot("Kehl"_ns)), (Texts{"Kehl"}));
    EXPECT_FALSE(LocationStringParser::translateSpot(nullptr));
}

TEST(LocationSearchResult, NamesMatchesAndCopies) {
    auto empty = LocationSearchResult::searchResultWithPlaceDictionary(nullptr);
    EXPECT_FALSE(empty->locationName());
    EXPECT_FALSE(empty->matchesString("a"_ns));
    auto place = NSMutableDictionary::dictionary();
    place->setObject("Fishermans Wharf"_ns, "Person"_ns);
    place->setObject("San Francisco"_ns, "DisplayString"_ns);
    place->setObject("Pier 39"_ns, "SearchString"_ns);
    auto result = LocationSearchResult::searchResultWithPlaceDictionary(place);
    result->setSqUserPlaceKey(12);
    result->setSearchAccuracy(4);
    EXPECT_TRUE(result->matchesString("wharf"_ns));
    EXPECT_FALSE(result->matchesString("Wharf"_ns));
    EXPECT_TRUE(result->matchesString("francisco"_ns));
    EXPECT_TRUE(result->matchesString("pier"_ns));
    auto copy = kr_cast<LocationSearchResult>(result->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->locationName()->UTF8String(), "Fishermans Wharf");
    EXPECT_EQ(copy->placeDictionary(), result->placeDictionary());
    EXPECT_EQ(copy->sqUserPlaceKey(), 12u);
    EXPECT_EQ(copy->searchAccuracy(), 0u);
    auto other = LocationSearchResult::searchResultWithPlaceDictionary(
        NSMutableDictionary::dictionaryWithObjectsAndKeys("alcatraz"_ns, "Person"_ns));
    EXPECT_EQ(other->locationNameCaseInsensitiveCompare(result), NSOrderedAscending);
}

}  // namespace
