// The map flip panel over a test-made library and fake places: markers for
// photos and events (one per place closer than 0.001 degrees, hand-placed
// ones three zoom levels out), the placeholder while there is nothing to
// show, the page still loading or the flip running, map styles, zooms, the
// drop-down list of places under the location field, and the web state of
// each opening.
#include "ui/hud/flip/KRMapViewFlip.h"

#include "Canvas.h"
#include "FlipTestSupport.h"
#include "Utils/KRCurrentEvent.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "ui/controls/EtchedText.h"
#include "ui/hud/drawing/StretchableImageButton.h"
#include "ui/hud/windows/DisappearingWindow.h"
#include "ui/hud/windows/SVWindow.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>
#include <string>
#include <vector>

using namespace hudtest;

namespace {

using namespace fliptest;

class TestMapFlip : public KRMapViewFlip {
public:
    HUDLocationTextField *locationTextField() override { return field.get(); }
    NSView *parseField() override { return title.get(); }
    KRLibraryStore *currentDB() override { return db; }
    uint32_t currentKey() override { return 77; }
    int locationCompletionType() override { return 1; }
    void updateUI() override { ++updates; }
    Ref<HUDLocationTextField> field = makeRef<HUDLocationTextField>(NSMakeRect(20, 30, 150, 20));
    Ref<NSTextField> title = makeRef<NSTextField>(NSMakeRect(20, 60, 150, 20));
    KRLibraryStore *db = nullptr;
    int updates = 0;
};

class MapFlipPanelTest : public fliptest::PlacesFlipTest {
protected:
    void SetUp() override {
        PlacesFlipTest::SetUp();
        flip->db = mStore.get();
        flip->setLocationMapView(map.get());
        flip->setLocationMapOverlay(overlay.get());
        flip->setPlaceholderMap(placeholder.get());
    }
    void TearDown() override {
        flip = nullptr;
        PlacesFlipTest::TearDown();
    }
    void openFully() {
        flip->setupForStartingAtGlobalRect(NSMakeRect(150, 150, 100, 100), NSMakeRect(400, 200, 300, 250),
                                           NSMakeRect(100, 100, 800, 478));
        flip->show();
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->isAnimating(); }, 5));
    }

    Ref<NSView> placeholder = makeRef<NSView>(NSMakeRect(10, 10, 280, 120));
    Ref<TestMapFlip> flip = makeRef<TestMapFlip>();
};

TEST_F(MapFlipPanelTest, PhotosCloserThanAThousandthOfADegreeShareAMarker) {
    struct Case {
        const char *what;
        std::vector<std::array<double, 2>> positions;  // latitude, longitude
        size_t markers;
    } cases[] = {
        {"both within 0.001", {{45.7, 4.8}, {45.7009, 4.8009}}, 1},
        {"latitude 0.001 apart", {{45.7, 4.8}, {45.7011, 4.8}}, 2},
        {"one off the map", {{45.7, 4.8}, {95, 4.8}}, 1},
        {"three, two together", {{10, 10}, {-10, -10}, {10.0005, 9.9995}}, 2},
    };
    uint32_t key = 1;
    for (const Case &c : cases) {
        std::vector<KRPhotoInfo *> photos;
        for (auto [lat, lon] : c.positions) photos.push_back(photo(key++, lat, lon));
        mPhotos.push_back(std::make_unique<KRPhotoList>());
        for (KRPhotoInfo *p : photos) mPhotos.back()->insertPhoto(p, false, mPhotos.back()->count(), false, false);
        log.clear();
        placeholder->setHidden(false);
        EXPECT_TRUE(flip->markLocationsFromPhotoList(mPhotos.back().get())) << c.what;
        EXPECT_EQ(map->markers->count(), c.markers) << c.what;
        EXPECT_TRUE(logged("overlay mark " + std::to_string(c.markers) + " type 4 clear")) << c.what;
        EXPECT_TRUE(logged("map markers " + std::to_string(c.markers) + " zoom")) << c.what;
        EXPECT_FALSE(logged("map zoom 7")) << c.what << ": camera positions keep the fit";
        EXPECT_TRUE(placeholder->isHidden()) << c.what;
    }
    EXPECT_NEAR(flip->centerPoint().x, 4.8, 1e-5) << "the map's centre is kept";
}

TEST_F(MapFlipPanelTest, NothingToShowLeavesThePlaceholder) {
    KRPhotoList *none = list({photo(1, 200, 4.8), photo(2, NAN, NAN)});
    EXPECT_FALSE(flip->markLocationsFromPhotoList(none));
    EXPECT_FALSE(placeholder->isHidden());
    EXPECT_FALSE(flip->markLocationsFromPhotoList(list({})));
    EXPECT_FALSE(flip->markLocationsFromPhotoList(nullptr));
    EXPECT_FALSE(logged("map markers 0 zoom"));
    EXPECT_EQ(map->markers, nullptr);
}

TEST_F(MapFlipPanelTest, HandPlacedPhotosAreShownThreeLevelsFurtherOut) {
    EXPECT_TRUE(flip->markLocationsFromPhotoList(list({photo(1, 45.7, 4.8, true)})));
    EXPECT_TRUE(logged("map zoom 7"));
    log.clear();
    EXPECT_TRUE(flip->markLocationsFromPhotoList(list({photo(2, 45.7, 4.8, true), photo(3, 46, 5, false)})));
    EXPECT_FALSE(logged("map zoom 7")) << "the last photo with a position of its own decides";
}

TEST_F(MapFlipPanelTest, APlaceWhileThePageLoadsWaitsForThePage) {
    map->loaded = false;
    EXPECT_TRUE(flip->markLocationsFromPhotoList(list({photo(1, 45.7, 4.8)})));
    EXPECT_TRUE(flip->mapNeedsData());
    EXPECT_TRUE(logged("overlay loading"));
    EXPECT_FALSE(placeholder->isHidden()) << "until the page has loaded";
    EXPECT_EQ(map->markers, nullptr);
}

TEST_F(MapFlipPanelTest, NoPlacesAreAddedWhileTheFlipRuns) {
    flip->setupForStartingAtGlobalRect(NSMakeRect(150, 150, 100, 100), NSMakeRect(400, 200, 300, 250),
                                       NSMakeRect(100, 100, 800, 478));
    ASSERT_TRUE(flip->isAnimating());
    placeholder->setHidden(true);
    EXPECT_FALSE(flip->addPlacesToMap(NSArray::arrayWithObject(place(1, 1)), false));
    EXPECT_FALSE(placeholder->isHidden());
}

TEST_F(MapFlipPanelTest, AnEventsPlaceIsShownAtTheFitOrFurtherOutWhenHandPlaced) {
    struct Case {
        double latitude, longitude;
        bool manual, shown;
        const char *zoom;
    } cases[] = {{45.7, 4.8, false, true, nullptr}, {45.7, 4.8, true, true, "map zoom 7"}, {91, 4.8, false, false, nullptr}};
    for (const Case &c : cases) {
        auto *event = new KRRoll();
        event->setLocationLatitude(c.latitude);
        event->setLocationLongitude(c.longitude);
        event->record()->manualLocation = c.manual;
        log.clear();
        EXPECT_EQ(flip->markLocationFromEvent(event), c.shown) << c.latitude << c.manual;
        EXPECT_EQ(placeholder->isHidden(), c.shown);
        EXPECT_EQ(logged("map zoom 7"), c.zoom != nullptr) << c.latitude << c.manual;
        event->release();
    }
    log.clear();
    EXPECT_FALSE(flip->markLocationFromEvent(nullptr));
    EXPECT_FALSE(placeholder->isHidden());
}

TEST_F(MapFlipPanelTest, TheStyleInUseStaysOnAndSendsNothing) {
    auto terrain = makeRef<NSButton>(NSMakeRect(0, 0, 50, 20));
    auto hybrid = makeRef<NSButton>(NSMakeRect(0, 0, 50, 20));
    auto satellite = makeRef<NSButton>(NSMakeRect(0, 0, 50, 20));
    flip->setStyleButtons(terrain.get(), hybrid.get(), satellite.get());
    terrain->setState(NSOffState);  // as a toggle click on the style in use leaves it
    flip->useTerrain(nullptr);
    EXPECT_EQ(terrain->state(), NSOnState);
    EXPECT_TRUE(log.empty());
    hybrid->setState(NSOnState);  // the click on hybrid
    flip->useHybrid(nullptr);
    EXPECT_EQ(terrain->state(), NSOffState);
    EXPECT_EQ(satellite->state(), NSOffState);
    EXPECT_EQ(hybrid->state(), NSOnState);
    EXPECT_EQ(log, Log({"map hybrid"}));
}

TEST_F(MapFlipPanelTest, AClickOnTheMapZoomsInOrWithControlOutWithinOneToSeventeen) {
    struct Case {
        uint32_t modifiers;
        int zoom;
        const char *sent;
    } cases[] = {
        {0, 16, "map centre 45.7 4.8 zoom 17 forced"},
        {0, 17, nullptr},
        {0x40000, 2, "map centre 45.7 4.8 zoom 1 forced"},
        {0x40000, 1, nullptr},
    };
    for (const Case &c : cases) {
        gModifiers = c.modifiers;
        map->zoom = c.zoom;
        log.clear();
        flip->zoomMapAtPoint(nullptr);
        if (c.sent) {
            EXPECT_EQ(log, Log({"overlay watch zoom", "map centre", c.sent})) << c.zoom;
        } else {
            EXPECT_TRUE(log.empty()) << c.zoom;
        }
    }
}

TEST_F(MapFlipPanelTest, TheZoomButtonsReadTheCentreOnlyWhenNoneIsKnown) {
    flip->zoomInClicked(nullptr);
    EXPECT_EQ(log, Log({"map centre", "map centre 45.7 4.8 zoom 11 forced"}));
    map->centre = NSMakePoint(-70, -30);
    log.clear();
    flip->zoomOutClicked(nullptr);
    EXPECT_EQ(log, Log({"map centre 45.7 4.8 zoom 9 forced"})) << "the centre taken before";
}

TEST_F(MapFlipPanelTest, TheFirstKeystrokeOpensTheListUnderTheField) {
    openFully();
    auto container = makeRef<NSView>(NSMakeRect(10, 100, 200, 40));
    flip->window()->contentView()->addSubview(container);
    container->addSubview(flip->field);
    auto clear = makeRef<NSButton>(NSMakeRect(180, 5, 12, 12));
    container->addSubview(clear);
    flip->setLocationClearButton(clear.get());
    flip->awakeFromNib();
    EXPECT_EQ(clear->superview(), nullptr) << "taken out at load";
    EXPECT_EQ(flip->field->locationParseField(), flip->title.get());
    flip->field->setStringValue("Ly"_ns);
    log.clear();
    auto change = NSNotification::notificationWithName(NSControlTextDidChangeNotification, flip->field);
    flip->controlTextDidChange(change.get());
    ASSERT_TRUE(flip->busyWithCompletion());
    // Container (10, 100, 200, 40) in the panel at (400, 200): origin
    // (400 + 10 + 1, 200 + 100 - 40), the field's width, the container's height.
    EXPECT_TRUE(sameRect(flip->locationCompletionWindow()->frame(), NSMakeRect(411, 260, 150, 40)));
    auto *menu = static_cast<FakeMenu *>(flip->locationCompletion());
    EXPECT_TRUE(sameRect(menu->windowFrame, NSMakeRect(411, 260, 150, 40)));
    EXPECT_EQ(menu->owner, flip.get());
    EXPECT_EQ(log, Log({"list db", "list key 77 from 1", "list resizes", "list text Ly"}));
    EXPECT_EQ(flip->locationCompletionWindow()->parentWindow(), main.get());
    EXPECT_TRUE(flip->field->isOverridingDismiss());
    EXPECT_EQ(clear->superview(), container.get());
    EXPECT_TRUE(flip->window()->undoManager()->canUndo()) << "a snapshot before the edit";
    flip->controlTextDidChange(change.get());
    EXPECT_EQ(host.menus, 1) << "one list per edit";
    auto other = NSNotification::notificationWithName(NSControlTextDidChangeNotification, flip->title);
    log.clear();
    flip->controlTextDidChange(other.get());
    EXPECT_TRUE(log.empty()) << "other fields are not completed";

    // Commands in the field.
    log.clear();
    EXPECT_TRUE(flip->controlTextViewDoCommandBySelector(flip->field.get(), nullptr, SEL("moveDown:")));
    EXPECT_EQ(log, Log({"list next item"}));
    EXPECT_TRUE(flip->locationCompletionWindow()->isKeyWindow());
    log.clear();
    EXPECT_FALSE(flip->controlTextViewDoCommandBySelector(flip->field.get(), nullptr, SEL("deleteBackward:")));
    EXPECT_EQ(log, Log({"list suppress"}));
    EXPECT_FALSE(flip->controlTextViewDoCommandBySelector(flip->field.get(), nullptr, SEL("moveUp:")));
    EXPECT_FALSE(flip->controlTextViewDoCommandBySelector(flip->title.get(), nullptr, SEL("insertNewline:")));

    // Hiding keeps the list object for the next updates.
    Ref<NSWindow> listWindow(flip->locationCompletionWindow());
    flip->completionMenuShouldHide(nullptr);
    EXPECT_FALSE(flip->busyWithCompletion());
    EXPECT_EQ(clear->superview(), nullptr);
    EXPECT_FALSE(flip->field->isOverridingDismiss());
    EXPECT_EQ(listWindow->parentWindow(), nullptr);
    EXPECT_TRUE(flip->window()->isKeyWindow());
    log.clear();
    flip->updateCompletion();
    EXPECT_EQ(log, Log({"list db", "list key 77 from 1"}));
}

TEST_F(MapFlipPanelTest, ReturnTakesTheSelectionAndTabMovesOn) {
    openFully();
    auto container = makeRef<NSView>(NSMakeRect(10, 100, 200, 40));
    flip->window()->contentView()->addSubview(container);
    container->addSubview(flip->field);
    auto next = makeRef<NSTextField>(NSMakeRect(10, 10, 100, 20));
    container->addSubview(next);
    flip->field->setDelegate(flip.get());
    flip->window()->makeFirstResponder(flip->field.get());
    flip->controlTextDidChange(NSNotification::notificationWithName(NSControlTextDidChangeNotification, flip->field).get());
    EXPECT_TRUE(flip->controlTextViewDoCommandBySelector(flip->field.get(), nullptr, SEL("insertTab:")));
    EXPECT_EQ(flip->window()->firstResponder(), next.get());
    flip->window()->makeFirstResponder(flip->field.get());
    log.clear();
    EXPECT_TRUE(flip->controlTextViewDoCommandBySelector(flip->field.get(), nullptr, SEL("insertNewline:")));
    EXPECT_EQ(log.front(), "list take selection");
    EXPECT_EQ(flip->window()->firstResponder(), flip->window()) << "editing ended";
    EXPECT_FALSE(flip->busyWithCompletion()) << "the end of the editing hides the list";
}

TEST_F(MapFlipPanelTest, EachOpeningStartsTheNetworkWatchAndOnlyTheFirstLoadsThePage) {
    openFully();
    EXPECT_EQ(flip->updates, 1);
    EXPECT_EQ(host.locationData, 1);
    EXPECT_EQ(log, Log({"overlay load page", "overlay no dragging", "overlay no selection", "overlay network",
                        "overlay listen"}));
    // Skimming marks the place for a moment, latitude and longitude only.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "SkimmingPhotoWithLocation"_ns, nullptr, place(12.5, 3));
    EXPECT_EQ(log.back(), "overlay moment 2 12.500000");
    log.clear();
    flip->close(nullptr);
    EXPECT_EQ(log, Log({"overlay stop listening"}));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->window()->isVisible(); }, 5));
    log.clear();
    openFully();
    EXPECT_EQ(host.locationData, 1);
    EXPECT_EQ(log, Log({"overlay listen"}));
    NSNotificationCenter::defaultCenter()->postNotificationName("SkimmingPhotoWithLocation"_ns, nullptr, place(1, 2));
    EXPECT_EQ(std::count(log.begin(), log.end(), "overlay moment 2 1.000000"), 1) << "observed once";
}

TEST_F(MapFlipPanelTest, ShowingThePlacesKeepsTheCornersAndCloses) {
    openFully();
    flip->showPlacesClicked();
    EXPECT_TRUE(sameRect(flip->mapCorners(), NSMakeRect(-10, 40, 20, 10)));
    EXPECT_LT(flip->step(), 0);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !flip->window()->isVisible(); }, 5));
    openFully();
    EXPECT_TRUE(sameRect(flip->mapCorners(), NSZeroRect)) << "cleared at each opening";
}

TEST_F(MapFlipPanelTest, APlaceChangeRefreshesAVisiblePanel) {
    flip->awakeFromNib();
    NSNotificationCenter::defaultCenter()->postNotificationName("LocationInfoChanged"_ns, nullptr);
    EXPECT_EQ(flip->updates, 0) << "never opened";
    openFully();
    const int updates = flip->updates;
    NSNotificationCenter::defaultCenter()->postNotificationName("LocationInfoChanged"_ns, makeRef<NSObject>());
    EXPECT_EQ(flip->updates, updates + 1);
}

TEST_F(MapFlipPanelTest, LoadingSetsUpTheMapButtons) {
    makeSolidArt("style-N", 20, 10, argb(255, 1, 2, 3));
    Ref<NSImage> art = NSImage::imageNamed("style-N"_ns);
    std::vector<Ref<StretchableImageButton>> buttons;
    for (int i = 0; i < 3; ++i) {
        buttons.push_back(makeRef<StretchableImageButton>(NSMakeRect(0, 0, 60, 20)));
        buttons.back()->setImage(art);
    }
    auto plus = makeRef<NSButton>(NSMakeRect(0, 0, 10, 10));
    auto minus = makeRef<NSButton>(NSMakeRect(0, 0, 10, 10));
    auto label = makeRef<EtchedText>(NSMakeRect(0, 0, 60, 20));
    label->setEtched(true);
    flip->setStyleButtons(buttons[0].get(), buttons[1].get(), buttons[2].get());
    flip->setZoomButtons(plus.get(), minus.get());
    flip->setPlacesLabel(label.get());
    flip->awakeFromNib();
    EXPECT_EQ(buttons[0]->state(), NSOnState);
    EXPECT_TRUE(art->isFlipped());
    for (auto &b : buttons) {
        EXPECT_TRUE(b->stretchableCell()->isSupportingToggleButton());
        EXPECT_FALSE(b->stretchableCell()->smoothFonts());
        EXPECT_EQ(b->cell()->alignment(), NSCenterTextAlignment);
    }
    EXPECT_FALSE(label->isEtched());
    EXPECT_EQ(plus->target(), flip.get());
    EXPECT_EQ(plus->action(), SEL("zoomInClicked:"));
    EXPECT_EQ(minus->action(), SEL("zoomOutClicked:"));
    log.clear();
    minus->performClick(nullptr);
    EXPECT_EQ(log.back(), "map centre 45.7 4.8 zoom 9 forced");
}

TEST_F(MapFlipPanelTest, TheToolbarStretchesItsBarArt) {
    // 5 × 1: cap 2, a one-pixel stretch at column 2, far cap 2.
    std::vector<uint32_t> columns;
    for (int i = 0; i < 5; ++i) columns.push_back(argb(255, 10 * (i + 1), 0, 0));
    makeArt("flip-map-bar-N", 5, 1, columns);
    auto bar = makeRef<FlipMapToolbarView>(NSMakeRect(0, 0, 12, 1));
    Canvas canvas(12, 1);
    bar->drawRect(bar->bounds());
    const int want[] = {10, 20, 30, 30, 30, 30, 30, 30, 30, 30, 40, 50};
    for (int x = 0; x < 12; ++x) EXPECT_EQ(canvas.red(x, 0), want[x]) << x;
}

TEST_F(MapFlipPanelTest, WithoutPlacesInstalledNothingIsMarked) {
    HUDHost::install(nullptr);
    EXPECT_FALSE(flip->markLocationsFromPhotoList(list({photo(1, 45.7, 4.8)})));
    EXPECT_FALSE(placeholder->isHidden());
}

}  // namespace
