// The location assignment sheet on the virtual screen: the answers it keeps,
// the follow-up search near the map's centre, showing with a location, the
// address lines and what OK writes into the event.
#include "Location/LocationAssignmentController.h"

#include "model/KRRoll.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include "LocationTestSupport.h"
#include "MapPageFake.h"
#include "PlacesScreenFixture.h"

namespace {

Ref<NSMutableDictionary> result(double latitude, double longitude, int accuracy, const char *name) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithDouble(latitude), "latitude"_ns);
    d->setObject(NSNumber::numberWithDouble(longitude), "longitude"_ns);
    d->setObject(NSNumber::numberWithInt(accuracy), "Accuracy"_ns);
    d->setObject(NSString::stringWithUTF8String(name), "Person"_ns);
    return d;
}

class AssignmentSheet : public places_test::EventLibrary<> {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        session.start();
        page->answers["getZoom();"] = "5";
        page->answers["getCenter();"] = "48.5,7.75";
        lookup->setLocalSearch(makeRef<GLocalSearch>(std::make_shared<places_test::RecordingPage>()));
        sheet->setMapPage(page);
        sheet->setLocationLookup(lookup);
    }
    void TearDown() override {
        if (sheet->panel()->isVisible()) sheet->cancelLocationAssignment(nullptr);
        sheet = nullptr;
        session.stop();
        EventLibrary::TearDown();
    }
    void answer(const Ref<NSArray> &results, const char *type, const char *query) {
        auto request = NSMutableDictionary::dictionary();
        request->setObject(NSString::stringWithUTF8String(type), "_type"_ns);
        request->setObject(NSString::stringWithUTF8String(query), "_queryString"_ns);
        auto info = NSMutableDictionary::dictionary();
        info->setObject(request, "_userInfo"_ns);
        info->setObject(results, "search results"_ns);
        NSNotificationCenter::defaultCenter()->postNotificationName(kLocationSearchComplete, sheet.get(), info);
    }

    places_test::ScreenSession session;
    std::shared_ptr<places_test::FakeMapPage> page = std::make_shared<places_test::FakeMapPage>();
    Ref<LocationLookup> lookup = makeRef<LocationLookup>(false);
    Ref<LocationAssignmentController> sheet = makeRef<LocationAssignmentController>();
};

TEST_F(AssignmentSheet, AnswersOfAccuracyOneAreDroppedAndALocalSearchNearTheCentreFollows) {
    sheet->showSheetInWindow(session.window.get(), "Kehl"_ns, nullptr, roll, store.get());
    EXPECT_TRUE(sheet->isSearchInProgress());
    EXPECT_EQ(sheet->pendingSearchPointCount(), 1u);
    EXPECT_EQ(lookup->pageRequestCount(), 1u);  // the geocoding
    answer(NSArray::arrayWithObjects(id(result(48.6, 7.8, 1, "Dropped")), id(result(48.57, 7.81, 2, "Kehl"))), "geocode",
           "Kehl");
    ASSERT_EQ(sheet->searchResults()->count(), 1u);
    auto kept = kr_cast<NSDictionary>(sheet->searchResults()->objectAtIndex(0));
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(kept->objectForKey("radius"_ns))->floatValue(), 0.1f);
    EXPECT_EQ(sheet->selectedResult(), kept.get());
    EXPECT_EQ(sheet->mapOverlay()->allMarkers()->count(), 1u);
    // The pending point taken: a local search near the map's centre, then the search ends.
    EXPECT_EQ(sheet->pendingSearchPointCount(), 0u);
    EXPECT_EQ(lookup->pageRequestCount(), 2u);
    EXPECT_TRUE(sheet->isSearchInProgress());
    answer(NSArray::array(), "local search", "Kehl");
    EXPECT_FALSE(sheet->isSearchInProgress());
}

TEST_F(AssignmentSheet, AGeocodingOfAnOlderTextIsAskedAgainForTheCurrentOne) {
    sheet->showSheetInWindow(session.window.get(), "Keh"_ns, nullptr, roll, store.get());
    sheet->searchField()->setStringValue("Kehl"_ns);
    answer(NSArray::array(), "geocode", "Keh");
    EXPECT_EQ(sheet->pendingSearchPointCount(), 1u);  // still waiting to search near the centre
    EXPECT_EQ(lookup->pageRequestCount(), 2u);
}

TEST_F(AssignmentSheet, ALocationWithoutANameStaysSelectedWithItsZoomAndRadius) {
    struct Case {
        int zoom;        // 0: none given
        double radius;   // 0: none given
        const char *script;
        float expectedRadius;
    } cases[] = {{0, 0, "setZoom(10);", 0.1f}, {14, 2.5, "setZoom(14);", 2.5f}};
    for (const Case &c : cases) {
        auto place = result(48.57, 7.81, 4, "Garden");
        if (c.zoom) place->setObject(NSNumber::numberWithInt(c.zoom), "zoom"_ns);
        if (c.radius > 0) place->setObject(NSNumber::numberWithDouble(c.radius), "radius"_ns);
        page->scripts.clear();
        sheet->showSheetInWindow(session.window.get(), place, roll, store.get());
        ASSERT_TRUE(sheet->selectedResult());
        EXPECT_EQ(sheet->searchResults()->count(), 1u);
        EXPECT_EQ(page->sent("setZoom"), std::vector<std::string>{c.script});
        EXPECT_FLOAT_EQ(sheet->regionRadius(), c.expectedRadius);
        EXPECT_FALSE(sheet->isSearchInProgress());
        sheet->cancelLocationAssignment(nullptr);
    }
    // With a name to search for, the search replaces the given location.
    auto named = result(1, 2, 4, "Old");
    named->setObject("Kehl"_ns, "location"_ns);
    sheet->showSheetInWindow(session.window.get(), named, roll, store.get());
    EXPECT_EQ(sheet->searchResults()->count(), 0u);
    answer(NSArray::arrayWithObjects(id(result(48.57, 7.81, 4, "Kehl"))), "geocode", "Kehl");
    EXPECT_EQ(std::string(kr_cast<NSString>(sheet->selectedResult()->objectForKey("Person"_ns))->UTF8String()), "Kehl");
}

TEST(AssignmentAddress, StreetCityAndStateAsFarAsTheResultHasThem) {
    struct Case {
        const char *street, *city, *state, *text;
    } cases[] = {{"Hauptstr. 1", "Kehl", "BW", "Hauptstr. 1\nKehl, BW"}, {"Hauptstr. 1", "Kehl", "", "Hauptstr. 1\nKehl"},
                 {"", "Kehl", "BW", "Kehl, BW"},  {"", "Kehl", "", "Kehl"},
                 {"Hauptstr. 1", "", "BW", "BW"}, {"Hauptstr. 1", "", "", ""}};
    for (const Case &c : cases) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject(NSString::stringWithUTF8String(c.street), "ThoroughfareName"_ns);
        d->setObject(NSString::stringWithUTF8String(c.city), "LocalityName"_ns);
        d->setObject(NSString::stringWithUTF8String(c.state), "AdministrativeAreaName"_ns);
        EXPECT_EQ(std::string(LocationAssignmentController::addressText(d)->UTF8String()), c.text);
    }
}

TEST_F(AssignmentSheet, OKWritesTheDraggedPositionTheNameAndTheZoomCancelWritesNothing) {
    for (NSInteger code : {0, 1}) {
        sheet->showSheetInWindow(session.window.get(), result(48.57, 7.81, 4, "Garden"), roll, store.get());
        sheet->markerWasMoved(result(48.25, 7.5, 0, "moved"));
        sheet->nameField()->setStringValue(""_ns);
        session.screen->clickView(code ? sheet->doneButton() : sheet->cancelButton());
        EXPECT_FALSE(sheet->panel()->isVisible());
        EXPECT_EQ(sheet->searchResults()->count(), 0u);
        if (code) {
            EXPECT_FLOAT_EQ(roll->locationLatitude(), 48.25f);
            EXPECT_FLOAT_EQ(roll->locationLongitude(), 7.5f);
        } else {
            EXPECT_NE(roll->locationLatitude(), 48.25f);
        }
    }
}

// The search follows typing once the keys pause for 0.75 seconds.
TEST_F(AssignmentSheet, TypingSearchesOnceTheTypingPausesReturnOrClosingLeavesNoSearchPending) {
    KRScopedFakeClock clock;
    NSRunLoop *loop = NSRunLoop::currentRunLoop().get();
    sheet->showSheetInWindow(session.window.get(), ""_ns, nullptr, roll, store.get());
    ASSERT_EQ(lookup->pageRequestCount(), 0u);
    session.screen->clickView(sheet->searchField());
    session.screen->type("Ke");
    KRVirtualScreen::drain();
    EXPECT_TRUE(sheet->isSearchPending());
    loop->runUntilDate(clock.now() + 0.7);
    EXPECT_EQ(lookup->pageRequestCount(), 0u) << "0.7 seconds after a key";
    session.screen->type("hl");
    KRVirtualScreen::drain();
    loop->runUntilDate(clock.now() + 0.7);
    EXPECT_EQ(lookup->pageRequestCount(), 0u) << "the pause began again with the last key";
    loop->runUntilDate(clock.now() + 0.1);
    EXPECT_EQ(lookup->pageRequestCount(), 1u) << "0.8 seconds after the last key: the geocoding";
    EXPECT_TRUE(sheet->isSearchInProgress());
    EXPECT_FALSE(sheet->isSearchPending());
    EXPECT_STREQ(sheet->searchField()->stringValue()->UTF8String().c_str(), "Kehl");

    // Return during a pause searches at once and not again when it would have ended.
    session.screen->type("s");
    KRVirtualScreen::drain();
    sheet->performSearchAction(nullptr);
    EXPECT_EQ(lookup->pageRequestCount(), 2u);
    loop->runUntilDate(clock.now() + 2);
    EXPECT_EQ(lookup->pageRequestCount(), 2u);

    // A pause still running when the sheet closes starts nothing.
    session.screen->type("x");
    KRVirtualScreen::drain();
    ASSERT_TRUE(sheet->isSearchPending());
    sheet->cancelLocationAssignment(nullptr);
    EXPECT_FALSE(sheet->isSearchPending());
    loop->runUntilDate(clock.now() + 2);
    EXPECT_EQ(lookup->pageRequestCount(), 2u);
}

}  // namespace
