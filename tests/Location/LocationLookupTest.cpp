// The web-service route: requests through the worker and the local
// gazetteer, answers posted as "location search complete" to the caller.
#include "Location/LocationLookup.h"

#include "LocationTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr double kPatience = 30;

class LookupRoute : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", (folder / "").c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (folder / "defaults").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        caller = makeRef<NSObject>();
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            kLocationSearchComplete, caller.get(), [this](NSNotification *n) { notes.push_back(n->userInfo()); });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
        NSUserDefaults::resetStandardUserDefaults();
    }
    bool waitForNotes(size_t n) { return NSRunLoop::runUntil([&] { return notes.size() >= n; }, kPatience); }

    places_test::ScratchFolder folder;
    Ref<NSObject> caller;
    id observer;
    std::vector<Ref<NSDictionary>> notes;
};

TEST_F(LookupRoute, ReverseAnswerReachesTheCaller) {
    auto lookup = makeRef<LocationLookup>(true);
    lookup->performReverseGeocodeFromLatitude(48.5745f, 7.8155f, 0, caller, "P-7"_ns, 0, true);
    ASSERT_TRUE(waitForNotes(1));
    auto info = notes[0];
    EXPECT_EQ(kr_cast<NSString>(info->objectForKey("search type"_ns))->UTF8String(), "geocode search");
    auto results = kr_cast<NSArray>(info->objectForKey("search results"_ns));
    ASSERT_TRUE(results);
    ASSERT_EQ(results->count(), 1u);
    EXPECT_EQ(kr_cast<GeoHierarchy>(results->objectAtIndex(0))->bottomLevelGeoType()->uniqueId(), 2891951);
    auto request = kr_cast<NSDictionary>(info->objectForKey("_userInfo"_ns));
    EXPECT_EQ(kr_cast<NSString>(request->objectForKey("_referenceObject"_ns))->UTF8String(), "P-7");
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(request->objectForKey("_lat"_ns))->floatValue(), 48.5745f);
    EXPECT_FALSE(kr_cast<NSNumber>(request->objectForKey("overridePrivacy"_ns))->boolValue());
    EXPECT_FALSE(request->objectForKey("_results"_ns));
    EXPECT_FALSE(request->objectForKey("caller"_ns));
    lookup->stopAsyncLookup();
}

TEST_F(LookupRoute, PlaceRecordAndTheTestKey) {
    auto lookup = makeRef<LocationLookup>(true);
    NSUserDefaults::standardUserDefaults()->setBool(true, "UseInvalidGeocodeKey"_ns);
    lookup->performReverseGeocodeFromLatitude(48.5745f, 7.8155f, 0, caller, nullptr, 0, true);  // refused by the service
    lookup->performCloudLookupWithID(2891951, 16, caller, "CRS-2891951"_ns);            // always the service key
    ASSERT_TRUE(waitForNotes(2));
    EXPECT_FALSE(notes[0]->objectForKey("search results"_ns));
    auto results = kr_cast<NSArray>(notes[1]->objectForKey("search results"_ns));
    ASSERT_TRUE(results);
    EXPECT_EQ(kr_cast<GeoHierarchy>(results->objectAtIndex(0))->geoTypes()->count(), 3u);
    lookup->stopAsyncLookup();
}

TEST_F(LookupRoute, WithoutAWorkerRequestsAreDropped) {
    auto lookup = makeRef<LocationLookup>(false);
    lookup->performReverseGeocodeFromLatitude(1, 2, 0, caller, nullptr, 0, true);
    NSRunLoop::runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(notes.empty());
}

TEST_F(LookupRoute, ManyAddressAnswersAreNumbered) {
    auto lookup = makeRef<LocationLookup>(false);
    auto request = NSMutableDictionary::dictionary();
    auto results = NSMutableArray::array();
    for (int i = 0; i < 11; ++i) results->addObject(NSMutableDictionary::dictionary());
    request->setObject(results, "_results"_ns);
    request->setObject(caller, "caller"_ns);
    request->setObject("caf%C3%A9%20noir"_ns, "_queryString"_ns);
    lookup->lookupComplete(request);
    ASSERT_EQ(notes.size(), 1u);
    auto posted = kr_cast<NSArray>(notes[0]->objectForKey("search results"_ns));
    for (int i = 0; i < 11; ++i) {
        auto address = kr_cast<NSDictionary>(posted->objectAtIndex(NSUInteger(i)));
        EXPECT_EQ(kr_cast<NSString>(address->objectForKey("Index"_ns))->UTF8String(), std::to_string(i));
        EXPECT_EQ(kr_cast<NSString>(address->objectForKey("_queryString"_ns))->UTF8String(), "café noir");
    }
}

Ref<NSDictionary> address(const char *locality, const char *area, const char *country, int accuracy) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSString::stringWithUTF8String(locality), "LocalityName"_ns);
    d->setObject(NSString::stringWithUTF8String(area), "AdministrativeAreaName"_ns);
    d->setObject(NSString::stringWithUTF8String(country), "CountryNameCode"_ns);
    d->setObject(NSNumber::numberWithInt(accuracy), "Accuracy"_ns);
    return d;
}

TEST(LocationLookupOrderings, AccuracyAndScore) {
    auto a = address("Kehl", "BW", "DE", 4), b = address("Paris", "IdF", "FR", 6), c = address("", "BW", "DE", 4);
    auto sorted = LocationLookup::sortByDecreasingAccuracy(NSArray::arrayWithObjects(a, b, c));
    EXPECT_EQ(sorted->objectAtIndex(0), id(b));
    EXPECT_EQ(sorted->objectAtIndex(1), id(a));  // equal accuracy keeps its order
    EXPECT_EQ(LocationLookup::CompareByAccuracy(a, c), NSOrderedSame);
    LocationLookup::Counts counts{{{"Kehl", 2}}, {{"BW", 3}}, {{"DE", 5}, {"FR", 1}}};
    EXPECT_EQ(LocationLookup::ScoreGeocodeResult(a, counts), 2u * 100000 + 3 * 100 + 5);
    EXPECT_EQ(LocationLookup::ScoreGeocodeResult(c, counts), 3u * 100 + 5);  // an empty locality counts nothing
    EXPECT_EQ(LocationLookup::CompareGeocodeResultsByScore(a, b, counts), NSOrderedAscending);
    EXPECT_EQ(LocationLookup::CompareGeocodeResultsByScore(address("X", "", "DE", 0), address("Y", "", "DE", 0), counts),
              NSOrderedAscending);  // equal scores: by locality text
}

TEST(LocationLookupOrderings, QueryEscapes) {
    EXPECT_EQ(LocationLookup::_encodeQueryStringData("a b?c=d&e+f é"_ns)->UTF8String(), "a%20b%3Fc%3Dd%26e%2Bf%20%C3%A9");
    EXPECT_EQ(LocationLookup::_decodeQueryStringData("a%20b%3Fc%3Dd%26e%2Bf%20%C3%A9"_ns)->UTF8String(), "a b?c=d&e+f é");
    EXPECT_EQ(LocationLookup::_decodeQueryStringData("100%"_ns)->UTF8String(), "100%");
    EXPECT_EQ(LocationLookup::_decodeQueryStringData("%zz%4"_ns)->UTF8String(), "%zz%4");
}

}  // namespace
