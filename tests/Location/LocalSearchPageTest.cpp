// Forward geocoding and local search through the local-search page: the
// page calls as JavaScript texts, the gazetteer's page answering them as
// Placemark XML, the page route's queue on the run loop's clock, and a
// photo or event placed by its address.
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/GazetteerSearchPage.h"
#include "Location/GoogleAddressXMLParser.h"
#include "Location/LocationCommon.h"
#include "Location/LocationLookup.h"
#include "Location/PlaceGazetteer.h"
#include "Utils/PlaceGeometry.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"

#include "LocationTestSupport.h"

#include <thread>
#include <vector>

namespace {

using places_test::RecordingPage;

// The answer's addresses (the parser gives nil for an answer without a place).
Ref<NSArray> answersOf(const std::string &xml) {
    Ref<NSArray> found = makeRef<GoogleAddressXMLParser>()->parseXMLFromString(NSString::stringWithUTF8String(xml));
    return found ? found : NSArray::array();
}

std::string field(const Ref<NSArray> &answers, NSUInteger i, const char *key) {
    id v = kr_cast<NSDictionary>(answers->objectAtIndex(i))->objectForKey(NSString::stringWithUTF8String(key));
    if (auto s = kr_cast<NSString>(v)) return s->UTF8String();
    if (auto n = kr_cast<NSNumber>(v)) return n->stringValue()->UTF8String();
    return "<none>";
}

TEST(LocalSearchPage, TextArgumentsReachThePageAsOneIntactString) {
    auto recording = std::make_shared<RecordingPage>();
    auto search = makeRef<GLocalSearch>(recording);
    search->doGeocode(NSString::stringWithUTF8String("Joe's \"Bar\"\nback\\room\u2028x"));
    search->doLocalSearch("cafe"_ns, "48.5, 7.8"_ns);
    ASSERT_EQ(recording->calls.size(), 2u);
    EXPECT_EQ(recording->calls[0].script, "geocodeAddress(\"Joe\\'s \\\"Bar\\\" back\\\\room x\");");
    EXPECT_EQ(recording->calls[1].script, "doLocalSearchNearString(\"cafe\", \"48.5, 7.8\");");
}

TEST(LocalSearchPage, TheGazetteersPageAnswersPlacesByNameInAnyLanguage) {
    GazetteerSearchPage page(PlaceGazetteer::shared());
    auto geocode = [&](const char *text) {
        page.stringByEvaluatingJavaScriptFromString(
            NSString::stringWithFormat("geocodeAddress(\"%s\");"_ns, text));
        EXPECT_EQ(std::string(page.stringByEvaluatingJavaScriptFromString("isGeocodeComplete();"_ns)->UTF8String()), "true");
        return answersOf(page.stringByEvaluatingJavaScriptFromString("getGeocodeResult();"_ns)->UTF8String());
    };
    Ref<NSArray> kehl = geocode("kehl, Germany");
    ASSERT_EQ(kehl->count(), 1u);
    EXPECT_EQ(field(kehl, 0, "LocalityName"), "Kehl");
    EXPECT_EQ(field(kehl, 0, "Accuracy"), "4");
    EXPECT_NEAR(std::stod(field(kehl, 0, "latitude")), 48.57, 0.05);
    EXPECT_EQ(field(kehl, 0, "Person"), "Kehl");
    Ref<NSArray> munich = geocode("München");  // its German name
    ASSERT_GE(munich->count(), 1u);
    EXPECT_EQ(field(munich, 0, "CountryNameCode"), "Germany");
    EXPECT_EQ(geocode("Kehl, France")->count(), 0u);  // no Kehl in France
    Ref<NSArray> land = geocode("Baden-Wurttemberg");
    if (land->count() == 0) land = geocode("Baden-Württemberg");
    ASSERT_GE(land->count(), 1u);
    EXPECT_EQ(field(land, 0, "Accuracy"), "2");
    EXPECT_FALSE(page.stringByEvaluatingJavaScriptFromString("unknownCall();"_ns));
}

TEST(LocalSearchPage, TwoGeocodesAreSentOneAfterTheOtherOnTheTicks) {
    KRScopedFakeClock clock(1000);
    auto recording = std::make_shared<RecordingPage>();
    auto lookup = makeRef<LocationLookup>(false);
    lookup->setLocalSearch(makeRef<GLocalSearch>(recording));
    auto caller = makeRef<NSObject>();
    std::vector<std::string> answers;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        kLocationSearchComplete, caller.get(), [&](NSNotification *note) {
            auto results = kr_cast<NSArray>(note->userInfo()->objectForKey("search results"_ns));
            answers.push_back(results && results->count() ? field(results, 0, "LocalityName") : "");
            EXPECT_EQ(std::string(kr_cast<NSString>(note->userInfo()->objectForKey("search type"_ns))->UTF8String()),
                      "local search");
        });
    lookup->performGeocodeAddress("Kehl"_ns, caller, nullptr);
    lookup->performGeocodeAddress("Sydney"_ns, caller, nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return answers.size() == 2; }, 30));
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    EXPECT_EQ(answers, (std::vector<std::string>{"Kehl", "Sydney"}));
    // Sent at 1000.5; polled and answered at 1001; the second sent at 1001.5.
    std::vector<std::pair<std::string, NSTimeInterval>> sent;
    for (const auto &c : recording->calls)
        if (c.script.rfind("geocodeAddress", 0) == 0) sent.push_back({c.script, c.at - 1000});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_DOUBLE_EQ(sent[0].second, 0.5);
    EXPECT_DOUBLE_EQ(sent[1].second, 1.5);
    EXPECT_EQ(lookup->pageRequestCount(), 0u);
}

// A photo whose place text names Kehl gets Kehl's position from its address.
class NamingStore : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    Ref<NSString> localizedNameForPlace(SqPlace *place, const Ref<NSString> &) override {
        return place->primaryKey == 1 ? "Kehl"_ns : place->primaryKey == 2 ? "Germany"_ns : nullptr;
    }
};

class ForwardGeocode : public places_test::EventLibrary<NamingStore> {};

TEST_F(ForwardGeocode, APhotosAddressGivesItsPosition) {
    NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);
    store->beginWriteTransaction();
    places_test::addPlaceRecords(store->sqDB(), 1, 2);
    KRPhotoInfo *photo = addPhoto(1, kNoPositionMarker, kNoPositionMarker);
    SqPhotoInfoSetCity(photo->record(), 1);
    SqPhotoInfoSetCountry(photo->record(), 2);
    store->endTransaction();
    auto manager = makeRef<AsyncLocationLookupMgr>(makeRef<LocationLookup>(false));
    manager->geocodePhoto(photo);
    ASSERT_TRUE(manager->hasTask("P-1"));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return manager->openTaskCount() == 0; }, 30));
    store->beginTransaction();
    EXPECT_NEAR(photo->gpsLatitude(), 48.57, 0.05);
    EXPECT_NEAR(photo->gpsLongitude(), 7.81, 0.05);
    EXPECT_EQ(photo->record()->city, 1u);  // its places stay
    store->endTransaction();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("GeocodeLookupPreference"_ns);
}

}  // namespace

namespace {

// Forward lookups asked from several threads at once are served one at a
// time on the main thread, each answered once to its own caller.
TEST(ForwardRouteThreadTest, RequestsFromManyThreadsAreEachAnsweredOnceOnTheMainThread) {
    KRScopedFakeClock clock(1000);
    auto lookup = makeRef<LocationLookup>(false);
    lookup->setLocalSearch(makeRef<GLocalSearch>(std::make_shared<places_test::RecordingPage>()));
    constexpr int kThreads = 4, kEach = 10;
    std::vector<Ref<NSObject>> callers;
    for (int t = 0; t < kThreads; ++t) callers.push_back(makeRef<NSObject>());
    std::vector<int> answers(kThreads, 0);
    std::vector<id> observers;
    for (int t = 0; t < kThreads; ++t)
        observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            kLocationSearchComplete, callers[size_t(t)].get(), [&, t](NSNotification *note) {
                EXPECT_TRUE(NSThread::isMainThread());
                auto results = kr_cast<NSArray>(note->userInfo()->objectForKey("search results"_ns));
                EXPECT_EQ(results ? field(results, 0, "LocalityName") : "", t % 2 ? "Sydney" : "Kehl");
                ++answers[size_t(t)];
            }));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                lookup->performGeocodeAddress(t % 2 ? "Sydney"_ns : "Kehl"_ns, callers[size_t(t)], nullptr);
        });
    for (auto &thread : threads) thread.join();
    const bool all = NSRunLoop::runUntil([&] {
        int n = 0;
        for (int a : answers) n += a;
        return n == kThreads * kEach;
    }, 300);
    for (const id &observer : observers) NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    ASSERT_TRUE(all);
    EXPECT_EQ(answers, std::vector<int>(kThreads, kEach));
    EXPECT_EQ(lookup->pageRequestCount(), 0u);
}

}  // namespace
