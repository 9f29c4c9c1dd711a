// The places manager sheet on the virtual screen: typed coordinates and
// addresses, the geocoder's answers (the local gazetteer's, through the
// lookup's worker), the zoom it chooses, pins dragged, the map's double
// click, the home view, the Done button's size and how the sheet ends.
#include "Location/LocationManagerController.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"

#include "LocationTestSupport.h"
#include "MapPageFake.h"
#include "PlacesScreenFixture.h"

#include <cmath>

namespace {

using places_test::FakeMapPage;

Ref<NSMutableDictionary> place(double latitude, double longitude, const char *name = nullptr) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithDouble(latitude), "latitude"_ns);
    d->setObject(NSNumber::numberWithDouble(longitude), "longitude"_ns);
    if (name) d->setObject(NSString::stringWithUTF8String(name), "Person"_ns);
    return d;
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

class Ending : public LocationManagerSheetDelegate {
public:
    void locationSheetDidEnd(LocationManagerController *sheet, NSInteger code, void *context) override {
        codes.push_back(code);
        contexts.push_back(context);
        savedKey = sheet->selectedLocation() ? sheet->selectedLocation()->sqUserPlaceKey() : 0;
    }
    std::vector<NSInteger> codes;
    std::vector<void *> contexts;
    uint32_t savedKey = 0;
};

class PlacesManager : public places_test::PlacesScreen {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        root = home + "/library";
        std::filesystem::create_directories(root);
        {
            SqDB sq(root);
            ASSERT_TRUE(sq.create());
        }
        db = makeRef<ImageDB>();
        ASSERT_TRUE(db->setRoot(NSSTR(root)));
        page->answers["getMapType();"] = "Terrain";
        page->answers["getZoom();"] = "5";
        page->answers["getCenter();"] = "48.5,7.75";
        lookup->setLocalSearch(makeRef<GLocalSearch>(std::make_shared<places_test::RecordingPage>()));
        controller = makeRef<LocationManagerController>(db.get());
        controller->setMapPage(page);
        controller->setLocationLookup(lookup);
        window->setFrame(NSMakeRect(100, 100, 900, 600), false);
    }
    void TearDown() override {
        lookup->stopAsyncLookup();
        if (controller->panel()->isVisible()) controller->cancelButtonAction(nullptr);
        KRVirtualScreen::drain();
        // A lookup already under way still answers the controller its request
        // holds, after this test: that answer must not reach the library
        // released below.
        controller->setImageDB(nullptr);
        controller = nullptr;
        db->prepareForRelease();
        db = nullptr;
        PlacesScreen::TearDown();
    }
    // The first displayed result.
    Ref<LocationSearchResult> first() const {
        Ref<NSArray> shown = controller->displayedResults();
        return shown->count() ? kr_cast<LocationSearchResult>(shown->objectAtIndex(0)) : nullptr;
    }
    bool waitFor(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 20); }
    void searchAnswer(const Ref<NSArray> &results, const char *type, const id &reference = nullptr) {
        auto request = NSMutableDictionary::dictionary();
        request->setObject(NSString::stringWithUTF8String(type), "_type"_ns);
        request->setObject("Kehl"_ns, "_queryString"_ns);
        if (reference) request->setObject(reference, "_referenceObject"_ns);
        auto info = NSMutableDictionary::dictionary();
        info->setObject("geocode search"_ns, "search type"_ns);
        info->setObject(request, "_userInfo"_ns);
        if (results) info->setObject(results, "search results"_ns);
        NSNotificationCenter::defaultCenter()->postNotificationName(kLocationSearchComplete, controller.get(), info);
    }
    // A saved place at Kehl named "Garden", listed and selected in the manage mode.
    Ref<LocationSearchResult> openWithSavedGarden() {
        auto garden = place(48.5745, 7.8155, "Garden");
        garden->setObject(NSNumber::numberWithDouble(0.1), "radius"_ns);
        controller->createUserPlaceForLocationSearchResult(LocationSearchResult::searchResultWithPlaceDictionary(garden));
        controller->showSheetInWindow(window.get(), 0u, nullptr, nullptr);
        EXPECT_TRUE(waitFor([&] { return controller->displayedResults()->count() == 1; }));
        return controller->selectedLocation();
    }

    std::string root;
    Ref<ImageDB> db;
    std::shared_ptr<FakeMapPage> page = std::make_shared<FakeMapPage>();
    Ref<LocationLookup> lookup = makeRef<LocationLookup>(true);
    Ref<LocationManagerController> controller;
};

TEST_F(PlacesManager, TypedCoordinatesAreOneResultNamedByTheGazetteer) {
    controller->panel();
    controller->showGoogleSearchTab();
    controller->startSearch("48.85, 2.35"_ns);
    ASSERT_EQ(controller->searchResults()->count(), 1u);
    EXPECT_EQ(text(first()->locationName()), "48.850000, 2.350000");
    EXPECT_EQ(lookup->pageRequestCount(), 0u);  // no address searched
    EXPECT_TRUE(controller->isSearchInProgress());
    ASSERT_TRUE(waitFor([&] { return !controller->isSearchInProgress(); }));
    // GeoNames' city there, its province and country.
    EXPECT_EQ(text(first()->locationName()), "Paris");
    EXPECT_EQ(text(first()->locationDescription()), "Île-de-France Region, France");
    EXPECT_EQ(controller->mapOverlay()->allMarkers()->count(), 1u);
}

TEST_F(PlacesManager, NumbersOutsideTheLimitsAreSearchedAsAnAddress) {
    controller->showSheetInWindow(window.get(), "95, 10"_ns, nullptr, nullptr);
    EXPECT_EQ(controller->searchResults()->count(), 0u);
    EXPECT_EQ(lookup->pageRequestCount(), 2u);  // an address geocode and a local search near the map's centre
}

TEST_F(PlacesManager, GeocodeAnswersWithoutAccuracyAreDroppedAndAccuracyFourZoomsTo13) {
    controller->panel();
    controller->showGoogleSearchTab();
    auto dropped = place(48.6, 7.8, "Nothing");
    dropped->setObject(NSNumber::numberWithInt(0), "Accuracy"_ns);
    auto kehl = place(48.5745, 7.8155, "Kehl");
    kehl->setObject(NSNumber::numberWithInt(4), "Accuracy"_ns);
    page->scripts.clear();
    searchAnswer(NSArray::arrayWithObjects(id(dropped), id(kehl)), "geocode");
    ASSERT_EQ(controller->searchResults()->count(), 1u);
    Ref<NSMutableDictionary> shown = first()->placeDictionary();
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(shown->objectForKey("radius"_ns))->doubleValue(), 0.1);
    EXPECT_EQ(text(kr_cast<NSString>(shown->objectForKey("SearchString"_ns))), "Kehl");
    // The row selected and its pin zoomed to (the selection zooms, and so does the answer).
    std::vector<std::string> zooms = page->sent("setImmediateZoom");
    ASSERT_FALSE(zooms.empty());
    for (const std::string &zoom : zooms) EXPECT_EQ(zoom, "setImmediateZoom(13);");
    EXPECT_EQ(controller->selectedLocation(), first().get());
}

TEST(PlacesManagerZoom, ByAccuracyElseByRadiusWithTheAerialSteps) {
    struct Case {
        uint32_t accuracy;
        double radius;  // < 0: none
        bool aerial;
        int zoom;
    } cases[] = {
        {0, 0.05, true, 17}, {0, 0.05, false, 14}, {0, 0.01, true, 18}, {0, -1, true, 18}, {0, -1, false, 14},
        {0, 5, false, 12},   {0, 10, true, 11},    {0, 25, false, 9},   {0, 50, false, 8}, {0, 100, false, 7},
        {0, 400, false, 5},  {0, 600, false, 4},   {0, 1000, false, 3}, {0, 1001, true, 2}, {1, 0.05, true, 5},
        {2, 0, false, 7},    {3, 0, false, 11},    {4, 0, false, 13},   {5, 0, false, 17}, {6, 0, false, 19},
        {7, 0, false, 20},   {10, 900, false, 20},
    };
    for (const Case &c : cases) {
        auto d = place(1, 2);
        if (c.radius >= 0) d->setObject(NSNumber::numberWithDouble(c.radius), "radius"_ns);
        auto result = LocationSearchResult::searchResultWithPlaceDictionary(d);
        result->setSearchAccuracy(c.accuracy);
        EXPECT_EQ(LocationManagerController::zoomLevelForResult(result.get(), c.aerial), c.zoom)
            << c.accuracy << " " << c.radius << " " << c.aerial;
    }
}

TEST_F(PlacesManager, APinDraggedFarEnoughTakesTheNameOfItsNewPlace) {
    Ref<LocationSearchResult> garden = openWithSavedGarden();
    ASSERT_TRUE(garden);
    EXPECT_EQ(text(garden->locationName()), "Garden");
    auto drag = [&](double latitude) {
        garden->setGeoHierarchy(nullptr);
        auto moved = place(latitude, 7.8155);
        moved->setObject(NSNumber::numberWithFloat(0.1f), "radius"_ns);
        controller->markerWasMoved(moved);
        return waitFor([&] { return garden->geoHierarchy() != nullptr; });
    };
    ASSERT_TRUE(drag(48.5745 + 0.0005));
    EXPECT_EQ(text(garden->locationName()), "Garden");
    EXPECT_EQ(text(garden->locationDescription()), "Baden-Württemberg, Germany");
    ASSERT_TRUE(drag(48.5745 + 0.0025));
    EXPECT_EQ(text(garden->locationName()), "Kehl");
    // Outside the limits: nothing stored, nothing asked.
    controller->markerWasMoved(place(NAN, 7.8));
    controller->markerWasMoved(place(91, 7.8));
    EXPECT_NEAR(kr_cast<NSNumber>(garden->placeDictionary()->objectForKey("latitude"_ns))->doubleValue(), 48.577, 1e-3);
}

TEST_F(PlacesManager, DoubleClickZoomsInUpTo17AndOutWithControlDownTo1) {
    controller->panel();
    const double height = controller->mapView()->bounds().size.height;
    page->answers["getCoordinatesForPixelLocation(100.00000000, " + std::to_string(int(height) - 50) + ".00000000);"] =
        "48.5,7.75";
    struct Case {
        const char *zoom;
        bool control;
        const char *script;  // empty: nothing
    } cases[] = {{"16", false, "setCenterAndZoom(48.50000000, 7.75000000, 17, 1);"}, {"17", false, ""},
                 {"2", true, "setCenterAndZoom(48.50000000, 7.75000000, 1, 1);"},   {"1", true, ""}};
    for (const Case &c : cases) {
        // The watch of the previous zoom ends once the map's zoom animation is over.
        ASSERT_TRUE(waitFor([&] { return !controller->mapOverlay()->isWatchingForZoomEnd(); }));
        page->answers["getZoom();"] = c.zoom;
        page->scripts.clear();
        NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(0, 0), c.control ? (unsigned long)NSControlKeyMask : 0UL, 0, 0, nullptr, 0,
                                    2, 1);
        controller->zoomMapAtPoint("{100, 50}"_ns);
        EXPECT_EQ(page->sent("setCenterAndZoom"), *c.script ? std::vector<std::string>{c.script} : std::vector<std::string>{})
            << c.zoom;
        EXPECT_EQ(controller->mapOverlay()->isWatchingForZoomEnd(), *c.script != 0) << c.zoom;
    }
    NSEvent::mouseEventWithType(NSLeftMouseUp, NSMakePoint(0, 0), 0, 0, 0, nullptr, 0, 1, 1);
}

TEST_F(PlacesManager, WithoutSavedPlacesTheMapShowsTheDefaultCityAtZoom10) {
    struct Case {
        std::vector<double> city;  // empty: none chosen
        const char *pan;
    } cases[] = {{{}, "panTo(37.34999847, -121.94999695);"},
                 {{0, 0}, "panTo(37.34999847, -121.94999695);"},
                 {{-33.8568, 151.2153}, "panTo(-33.85680008, 151.21530151);"}};
    controller->panel();
    for (const Case &c : cases) {
        auto city = NSMutableArray::array();
        for (double v : c.city) city->addObject(NSNumber::numberWithDouble(v));
        NSUserDefaults::standardUserDefaults()->setObject(city, "vnd.zenta.TimeZonePref.Last_Selected_City"_ns);
        page->scripts.clear();
        controller->showSavedLocationsTab();
        EXPECT_EQ(page->sent("panTo"), std::vector<std::string>{c.pan});
        EXPECT_EQ(page->sent("setZoom"), std::vector<std::string>{"setZoom(10);"});
    }
}

TEST_F(PlacesManager, TheDoneButtonFitsItsTitleAndCancelSitsAtItsLeft) {
    EXPECT_EQ(LocationManagerController::doneButtonWidthForTitleWidth(30), 85);
    EXPECT_EQ(LocationManagerController::doneButtonWidthForTitleWidth(50), 95);
    EXPECT_EQ(LocationManagerController::doneButtonWidthForTitleWidth(39.9), 94);
    EXPECT_EQ(LocationManagerController::doneButtonWidthForTitleWidth(40), 85);
    controller->setOKButtonLabel("Assign to the Event"_ns);
    NSButton *done = controller->doneButton();
    EXPECT_EQ(NSMaxX(done->frame()), done->superview()->bounds().size.width - 14);
    EXPECT_EQ(NSMaxX(controller->cancelButton()->frame()), done->frame().origin.x);
    EXPECT_EQ(text(done->title()), "Assign to the Event");
}

TEST_F(PlacesManager, DoneSavesTheSelectedSearchResultBeforeTheDelegateHearsCancelSavesNothing) {
    for (NSInteger code : {0, 1}) {
        Ending ending;
        int context = 0;
        controller->setDefaultLocation(place(48.5745, 7.8155, "Kehl"));
        controller->showSheetInWindow(window.get(), ""_ns, &ending, &context);
        ASSERT_TRUE(controller->selectedLocation());
        EXPECT_FALSE(controller->cancelButton()->isHidden());
        screen->clickView(code ? controller->doneButton() : controller->cancelButton());
        ASSERT_EQ(ending.codes, std::vector<NSInteger>{code});
        EXPECT_EQ(ending.contexts[0], &context);
        db->beginTransaction();
        std::vector<SqUserPlace *> saved;
        db->sqDB()->allUserPlaces(saved);
        db->endTransaction();
        EXPECT_EQ(saved.size(), size_t(code));
        EXPECT_EQ(ending.savedKey != 0, code == 1);
        // Everything is reset for the next opening.
        EXPECT_FALSE(controller->panel()->isVisible());
        EXPECT_FALSE(controller->selectedLocation());
        EXPECT_EQ(controller->searchResults()->count(), 0u);
    }
}

TEST_F(PlacesManager, MapTypeTogglesActAsAGroupThatCannotBeSwitchedOff) {
    controller->panel();
    EXPECT_EQ(controller->terrainButton()->state(), NSOnState);
    page->scripts.clear();
    controller->useTerrain(nullptr);  // already the only one on: stays on, no change
    EXPECT_EQ(controller->terrainButton()->state(), NSOnState);
    page->answers["getMapType();"] = "Satellite";
    controller->useSatellite(nullptr);
    EXPECT_EQ(controller->terrainButton()->state(), NSOffState);
    EXPECT_EQ(controller->satelliteButton()->state(), NSOnState);
    EXPECT_EQ(page->sent("use"), std::vector<std::string>{"useSatelliteMap();"});
    EXPECT_EQ(controller->zoomSlider()->maxValue(), 20);  // the mode change reached the slider
    page->answers["getMapType();"] = "Terrain";
    controller->useTerrain(nullptr);
    EXPECT_EQ(controller->zoomSlider()->maxValue(), 15);
}

TEST_F(PlacesManager, TheLeftColumnShowsWhatEachModeNeeds) {
    NSView *column = controller->panel()->contentView();
    const double height = column->bounds().size.height;
    struct Case {
        bool listMode, searchField;
        double searchY, tableHeight;
    } cases[] = {{true, true, height - 131, height - 183},
                 {false, true, height - 110, height - 162},
                 {true, false, -1, height - 154},
                 {false, false, height - 110, height - 162}};
    for (const Case &c : cases) {
        controller->showListModeControl(c.listMode, c.searchField);
        EXPECT_EQ(controller->listModeControlParentView()->superview() != nullptr, c.listMode);
        if (c.listMode) {
            EXPECT_EQ(controller->listModeControlParentView()->frame().origin.y, height - 102);
        }
        NSView *search = controller->searchFieldParentView();
        EXPECT_EQ(search->superview() != nullptr, c.searchY >= 0);
        if (c.searchY >= 0) {
            EXPECT_EQ(search->frame().origin.y, c.searchY);
        }
        EXPECT_EQ(controller->resultsTable()->superview()->superview()->frame().size.height, c.tableHeight);
    }
}

}  // namespace
