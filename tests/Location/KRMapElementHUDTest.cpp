// The map element HUD on the virtual screen over a stand-in editor and map:
// showing it for the selected map (also inside a compound element), the zoom
// slider's place, clicks on the connector check box and on a place's
// visibility box, adding, removing, renaming and reordering places with their
// undo steps, the completion menu for a new place only, closing, window modes
// and the dark field editor; a completion result without a position takes it
// from the place records the library makes.
#include "Location/KRMapElementHUDController.h"
#include "Location/KRMapElementMarker.h"
#include "Location/PlaceGazetteer.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "ui/hud/widgets/HUDScrollbar.h"

#include "BookMapFakes.h"
#include "LocationTestSupport.h"
#include "PlacesScreenFixture.h"

#include <cstdio>

using namespace bookmap_test;

namespace {

class FakeEditor : public NSObject, public BookMapEditor {
    KR_DECLARE_CLASS(FakeEditor, NSObject)
public:
    BookMapPage *currentPage() override { return page.get(); }
    NSRect screenRectForElement(BookMapElement *) override { return mapOnScreen; }
    void registerUndoForPage(BookMapPage *onPage, const Ref<NSString> &name) override {
        undoNames.push_back(onPage == page.get() && name ? name->UTF8String() : "?");
    }
    NSUndoManager *undoManager() override { return undo.get(); }
    NSView *pageViewForPage(BookMapPage *) override { return pageView.get(); }
    KRLibraryStore *library() override { return store; }

    Ref<FakePage> page = makeRef<FakePage>();
    std::vector<std::string> undoNames;
    Ref<NSUndoManager> undo = makeRef<NSUndoManager>();
    Ref<NSView> pageView;
    KRLibraryStore *store = nullptr;
    NSRect mapOnScreen = NSMakeRect(300, 300, 200, 150);
    // What the editor's NSObject side was sent by name.
    void beginZoom(const id &) { sent.push_back("begin"); }
    void adjustZoom(const id &sender) {
        sent.push_back("adjust");
        zoom = kr_cast<HUDSlider>(sender) ? kr_cast<HUDSlider>(sender)->floatValue() : -1;
    }
    void endZoom(const id &) { sent.push_back("end"); }
    void willClose(const id &) { sent.push_back("HUDWillClose"); }
    std::vector<std::string> sent;
    float zoom = 0;
};

KR_DEFINE_CLASS(FakeEditor, NSObject)
KR_METHODS(FakeEditor) {
    cls.addMethod("beginAdjustElementZoom:", &FakeEditor::beginZoom);
    cls.addMethod("adjustElementZoom:", &FakeEditor::adjustZoom);
    cls.addMethod("endAdjustElementZoom:", &FakeEditor::endZoom);
    cls.addMethod("HUDWillClose:", &FakeEditor::willClose);
}

// The page's view in the book view, counting its drawing.
class PageView : public NSView {
public:
    PageView() : NSView(NSMakeRect(0, 0, 300, 200)) {}
    void drawRect(NSRect) override { ++draws; }
    int draws = 0;
};

class FakeCompound : public NSObject, public BookMapCompoundElement {
public:
    NSObject *primaryElement() override { return primary; }
    NSObject *primary = nullptr;
};

// The controller as the editor owns it: its layout built, the editor's page
// holding a map with two places.
struct HUDSetup {
    HUDSetup() {
        map->page = editor->page.get();
        map->mTitle = "Trip"_ns;
        map->addMarker(makeRef<KRMapElementMarker>("Paris"_ns, 48.85, 2.35, 0));
        map->addMarker(makeRef<KRMapElementMarker>("Lyon"_ns, 45.76, 4.84, 1));
        editor->page->selected->addObject(id(map));
        KRMapElementHUDLayout(hud.get());
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            kBookPageContentsChanged.str(), nullptr, [this](NSNotification *n) {
                posted.push_back(n->object().get() == static_cast<NSObject *>(editor->page.get()));
            });
    }
    ~HUDSetup() { NSNotificationCenter::defaultCenter()->removeObserver(observer.get()); }
    KRMapElementMarker *place(NSUInteger i) const {
        return kr_cast<KRMapElementMarker>(map->places->objectAtIndex(i)).get();
    }
    id column(const char *name, NSInteger row) {
        return hud->tableViewObjectValueForTableColumn(
            hud->mMarkerTable.get(), hud->mMarkerTable->tableColumnWithIdentifier(NSString::stringWithUTF8String(name)),
            row);
    }

    static NSPoint onScreen(NSView *view, NSPoint local) {
        return view->window()->convertBaseToScreen(view->convertPointToView(local, nullptr));
    }
    static NSPoint centre(NSRect r) { return NSMakePoint(NSMidX(r), NSMidY(r)); }

    Ref<FakeEditor> editor = makeRef<FakeEditor>();
    Ref<FakeMap> map = makeRef<FakeMap>();
    Ref<KRMapElementHUDController> hud = makeRef<KRMapElementHUDController>();
    id observer;
    std::vector<bool> posted;  // each: its object was the map's page
};

class MapElementHUD : public places_test::PlacesScreen, protected HUDSetup {
protected:
    void SetUp() override {
        PlacesScreen::SetUp();
        editor->pageView = pageView;
        window->contentView()->addSubview(editor->pageView);
        hud->showPanel(editor.get(), window.get());
        KRVirtualScreen::drain();
    }
    void TearDown() override {
        hud->closePanel();
        PlacesScreen::TearDown();
    }
    Ref<PageView> pageView = makeRef<PageView>();
};

}  // namespace

TEST_F(MapElementHUD, ShowingPointsAtTheSelectedMapAndShowsItsTitleLinesAndPlaces) {
    ASSERT_TRUE(hud->panel());
    EXPECT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->map(), static_cast<BookMapElement *>(map.get()));
    EXPECT_EQ(hud->panel()->parentWindow(), window.get());
    EXPECT_EQ(hud->panel()->level(), NSFloatingWindowLevel);
    EXPECT_EQ(hud->panel()->contentView(), static_cast<NSView *>(hud->mainView()));
    EXPECT_EQ(hud->mTitleField->stringValue()->UTF8String(), std::string("Trip"));
    EXPECT_EQ(hud->mMarkerConnectorCheckbox->state(), NSOffState);
    EXPECT_EQ(hud->mMarkerTable->numberOfRows(), 2);
    EXPECT_EQ(kr_cast<NSString>(column("label", 1))->UTF8String(), std::string("Lyon"));
    EXPECT_EQ(kr_cast<NSNumber>(column("visibility", 0))->intValue(), 1);
    // The slider sends the zoom actions to the editor, over 1 to 2.
    EXPECT_EQ(hud->zoomSlider()->target(), static_cast<NSObject *>(editor.get()));
    EXPECT_EQ(std::string(hud->zoomSlider()->action().name()), "adjustElementZoom:");
    EXPECT_EQ(hud->zoomSlider()->minValue(), 1);
    EXPECT_EQ(hud->zoomSlider()->maxValue(), 2);
    EXPECT_TRUE(hud->zoomSlider()->useSegmentedTrack());
    // The table scrolls with the dark scroller, in the old one's place.
    ASSERT_TRUE(hud->mMarkerTable->scrollView());
    NSScroller *scroller = hud->mMarkerTable->scrollView()->verticalScroller();
    EXPECT_TRUE(kr_cast<HUDScrollbar>(scroller));
    EXPECT_EQ(hud->windowWillReturnUndoManager(hud->panel()), editor->undo.get());
}

TEST_F(MapElementHUD, TheZoomSliderFollowsTheMapsDistanceScale) {
    // v = 1 + (10^((40075 - d) / 39775) - 1) / 9, worked by hand.
    const struct {
        CGFloat across;
        float value;
    } cases[] = {{40075, 1.0f}, {300, 2.0f}, {20187.5f, 1.240253f}};
    for (const auto &c : cases) {
        map->kilometresAcross = c.across;
        hud->update();
        EXPECT_NEAR(hud->zoomSlider()->floatValue(), c.value, 1e-4) << c.across;
    }
}

TEST_F(MapElementHUD, AMapInsideACompoundElementIsEditedAndAnotherElementLeavesNoMap) {
    auto compound = makeRef<FakeCompound>();
    compound->primary = map.get();
    editor->page->selected->removeAllObjects();
    editor->page->selected->addObject(id(compound));
    hud->update();
    EXPECT_EQ(hud->map(), static_cast<BookMapElement *>(map.get()));
    compound->primary = nullptr;
    hud->update();
    EXPECT_EQ(hud->map(), nullptr);
    EXPECT_EQ(hud->mTitleField->stringValue()->length(), 0u);
}

TEST_F(MapElementHUD, ClickingTheConnectorBoxOnShowsTheLinesAsAnUndoableStep) {
    screen->click(onScreen(hud->mMarkerConnectorCheckbox.get(), centre(hud->mMarkerConnectorCheckbox->bounds())));
    const int draws = pageView->draws;
    KRVirtualScreen::drain();
    EXPECT_TRUE(map->connect);
    EXPECT_GT(pageView->draws, draws) << "the page's view shows the lines";
    EXPECT_EQ(editor->undoNames, std::vector<std::string>{"Show Lines"});
    EXPECT_EQ(posted, std::vector<bool>{true});
    screen->click(onScreen(hud->mMarkerConnectorCheckbox.get(), centre(hud->mMarkerConnectorCheckbox->bounds())));
    KRVirtualScreen::drain();
    EXPECT_FALSE(map->connect);
    EXPECT_EQ(editor->undoNames.back(), "Hide Lines");
}

TEST_F(MapElementHUD, ClickingAPlacesVisibilityBoxHidesItAndClickingAgainShowsIt) {
    KRMapElementHUDTableView *table = hud->mMarkerTable.get();
    const NSRect box = table->frameOfCellAtColumn(table->columnWithIdentifier("visibility"_ns), 1);
    const int clears = map->cacheClears;
    screen->click(onScreen(table, centre(box)));
    KRVirtualScreen::drain();
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_TRUE(place(1)->hidden());
    EXPECT_FALSE(place(0)->hidden());
    EXPECT_EQ(kr_cast<NSNumber>(column("visibility", 1))->intValue(), 0);
    EXPECT_GT(map->cacheClears, clears);
    EXPECT_EQ(map->visibleCacheClears, 1);
    screen->click(onScreen(table, centre(box)));
    KRVirtualScreen::drain();
    EXPECT_FALSE(place(1)->hidden());
    EXPECT_EQ(editor->undoNames, (std::vector<std::string>{"Hide Place", "Show Place"}));
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(MapElementHUD, AddingAPlaceEditsTheNewLastRowWithTheCompletionMenuUnderIt) {
    hud->addNewMarker(nullptr);
    KRVirtualScreen::drain();
    KRMapElementHUDTableView *table = hud->mMarkerTable.get();
    ASSERT_EQ(map->places->count(), 3u);
    EXPECT_TRUE(place(2)->isPlaceholder());
    EXPECT_EQ(place(2)->name()->UTF8String(), std::string("New Place"));
    EXPECT_EQ(table->selectedRow(), 2);
    EXPECT_EQ(table->editedRow(), 2);
    ASSERT_TRUE(table->cellEditor());
    EXPECT_EQ(table->cellEditor()->selectedRange().length, place(2)->name()->length());
    ASSERT_TRUE(table->completionWindow()) << "a placeholder is typed with the completion menu";
    EXPECT_EQ(table->completionWindow()->parentWindow(), hud->panel());
    EXPECT_TRUE(table->autocompleteEnabled());
    EXPECT_EQ(editor->undoNames, std::vector<std::string>{"Add Place"});
    EXPECT_EQ(posted, std::vector<bool>{true});
    // Ending the editing takes the menu away.
    table->cellEditorAction(id(table->cellEditor()));
    KRVirtualScreen::drain();
    EXPECT_FALSE(table->completionWindow());
    EXPECT_FALSE(table->autocompleteEnabled());
}

TEST_F(MapElementHUD, RenamingAnExistingPlaceShowsNoCompletionMenu) {
    KRMapElementHUDTableView *table = hud->mMarkerTable.get();
    table->selectRow(0, false);
    table->editColumn(table->columnWithIdentifier("label"_ns), 0, nullptr, true);
    KRVirtualScreen::drain();
    ASSERT_TRUE(table->cellEditor());
    EXPECT_FALSE(table->completionWindow());
    table->cellEditor()->setStringValue("Paris, France"_ns);
    table->cellEditorAction(id(table->cellEditor()));
    KRVirtualScreen::drain();
    EXPECT_EQ(place(0)->name()->UTF8String(), std::string("Paris, France"));
    EXPECT_EQ(editor->undoNames, std::vector<std::string>{"Rename Place"});
    EXPECT_GT(map->cacheClears, 0);
    EXPECT_TRUE(posted.empty()) << "renaming posts no page change";
    // Only the label column is edited, and another column changes nothing.
    EXPECT_FALSE(hud->tableViewShouldEditTableColumn(table, table->tableColumnWithIdentifier("visibility"_ns), 0));
    hud->tableViewSetObjectValue(table, "X"_ns, table->tableColumnWithIdentifier("visibility"_ns), 0);
    EXPECT_EQ(place(0)->name()->UTF8String(), std::string("Paris, France"));
    EXPECT_EQ(editor->undoNames.size(), 2u);
}

TEST_F(MapElementHUD, RemovingTheSelectedPlace) {
    // Even while its name is being edited: the edit is dropped.
    KRMapElementHUDTableView *table = hud->mMarkerTable.get();
    table->selectRow(0, false);
    table->editColumn(table->columnWithIdentifier("label"_ns), 0, nullptr, true);
    ASSERT_TRUE(table->cellEditor());
    table->cellEditor()->setStringValue("Typed"_ns);
    hud->deleteSelectedMarker(nullptr);
    KRVirtualScreen::drain();
    EXPECT_FALSE(table->cellEditor());
    ASSERT_EQ(map->places->count(), 1u);
    EXPECT_EQ(place(0)->name()->UTF8String(), std::string("Lyon"));
    EXPECT_EQ(hud->mMarkerTable->numberOfRows(), 1);
    // Without a valid row nothing goes, and the page change is still posted.
    hud->mMarkerTable->deselectAll(nullptr);
    hud->deleteSelectedMarker(nullptr);
    EXPECT_EQ(map->places->count(), 1u);
    EXPECT_EQ(editor->undoNames, (std::vector<std::string>{"Remove Place", "Remove Place"}));
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(MapElementHUD, DraggingPlacesIntoAnotherOrder) {
    KRMapElementHUDTableView *table = hud->mMarkerTable.get();
    auto pasteboard = NSPasteboard::pasteboardWithUniqueName();
    auto rows = NSArray::arrayWithObject(id(NSNumber::numberWithInt(1)));
    ASSERT_TRUE(hud->tableViewWriteRows(table, rows.get(), pasteboard.get()));
    auto written = kr_cast<NSArray>(pasteboard->propertyListForType("MapMarkerPasteboardType"_ns));
    ASSERT_TRUE(written);
    EXPECT_EQ(kr_cast<NSNumber>(written->objectAtIndex(0))->intValue(), 1);
    const struct {
        NSInteger row;
        NSTableViewDropOperation operation;
        NSDragOperation answer;
    } drops[] = {{0, NSTableViewDropAbove, NSDragOperation(15)},
                 {2, NSTableViewDropAbove, NSDragOperation(15)},
                 {1, NSTableViewDropAbove, NSDragOperationNone},
                 {0, NSTableViewDropOn, NSDragOperationNone}};
    for (const auto &d : drops)
        EXPECT_EQ(hud->tableViewValidateDrop(table, nullptr, d.row, d.operation), d.answer) << d.row;
    EXPECT_TRUE(hud->tableViewAcceptDrop(table, nullptr, 0, NSTableViewDropAbove));
    EXPECT_EQ(map->moves, (std::vector<std::pair<NSInteger, NSInteger>>{{1, 0}}));
    EXPECT_EQ(editor->undoNames, std::vector<std::string>{"Move Place"});
    EXPECT_TRUE(posted.empty());
    // A map with one place starts no drag.
    map->places->removeObjectAtIndex(0);
    EXPECT_FALSE(hud->tableViewWriteRows(table, rows.get(), NSPasteboard::pasteboardWithUniqueName().get()));
}

TEST_F(MapElementHUD, ClosingCommitsTheTitleAndKeepsThePanelsFrame) {
    hud->mTitleField->setStringValue("Summer"_ns);
    const NSRect frame = hud->panel()->frame();
    hud->closeHUD(nullptr);
    EXPECT_EQ(map->mTitle->UTF8String(), std::string("Summer"));
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(hud->map(), nullptr);
    EXPECT_EQ(hud->panel()->parentWindow(), nullptr);
    auto stored = kr_cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey("HUD"_ns));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isEqualToString(NSStringFromRect(frame)));
    // Shown again, it edits the map anew.
    hud->showPanel(editor.get(), window.get());
    EXPECT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->mTitleField->stringValue()->UTF8String(), std::string("Summer"));
}

TEST_F(MapElementHUD, DraggingTheZoomSliderSendsTheEditorItsZoomActions) {
    HUDSlider *slider = hud->zoomSlider();
    const NSRect b = slider->bounds();
    screen->mouseDown(onScreen(slider, NSMakePoint(NSMidX(b), NSMidY(b))));
    screen->mouseMove(onScreen(slider, NSMakePoint(NSMaxX(b) - 1, NSMidY(b))), true);
    screen->mouseUp(onScreen(slider, NSMakePoint(NSMaxX(b) - 1, NSMidY(b))));
    KRVirtualScreen::drain();
    ASSERT_GE(editor->sent.size(), 3u);
    EXPECT_EQ(editor->sent.front(), "begin");
    EXPECT_EQ(editor->sent.back(), "end");
    EXPECT_EQ(editor->sent[1], "adjust");
    EXPECT_GT(editor->zoom, 1.5f);
    EXPECT_LE(editor->zoom, 2.0f);
}

TEST_F(MapElementHUD, ThePanelFollowsTheMapWhenTheBookViewScrolls) {
    const NSRect before = hud->panel()->frame();
    editor->mapOnScreen = NSOffsetRect(editor->mapOnScreen, 0, -120);
    hud->bookViewScrolled(nullptr);
    EXPECT_EQ(hud->panel()->frame().origin.y, before.origin.y - 120);
    EXPECT_EQ(hud->panel()->frame().size, before.size);
}

TEST_F(MapElementHUD, ClosingTellsTheEditorFirst) {
    hud->closeHUD(nullptr);
    EXPECT_EQ(editor->sent, std::vector<std::string>{"HUDWillClose"});
}

TEST_F(MapElementHUD, TheSelectedRowIsHighlightedInMiddleGrey) {
    KRMapElementHUDTableView *table = hud->mMarkerTable.get();
    table->selectRow(1, false);
    const NSInteger label = table->columnWithIdentifier("label"_ns);
    const NSRect row = table->frameOfCellAtColumn(label, 1);
    const auto selected = ScreenSession::pixelAt(table, NSMakePoint(NSMidX(row) + 40, NSMidY(row)));
    EXPECT_EQ(selected[1], 128);
    EXPECT_EQ(selected[2], 128);
    EXPECT_EQ(selected[3], 128);
    const NSRect other = table->frameOfCellAtColumn(label, 0);
    EXPECT_NE(ScreenSession::pixelAt(table, NSMakePoint(NSMidX(other) + 40, NSMidY(other)))[1], 128);
}

TEST_F(MapElementHUD, ResettingThePanelFitsThePointerViewToIt) {
    hud->mainView()->setFrame(NSMakeRect(10, 10, 50, 50));
    hud->resetPanel();
    EXPECT_EQ(hud->mainView()->frame(), NSMakeRect(0, 0, hud->panel()->frame().size.width, hud->panel()->frame().size.height));
    EXPECT_EQ(hud->panel()->contentView(), static_cast<NSView *>(hud->mainView()));
}

TEST_F(MapElementHUD, WindowModesSetThePanelsLevel) {
    hud->setFullScreenMode();
    EXPECT_EQ(hud->windowLevel(), NSMainMenuWindowLevel - 1);
    EXPECT_EQ(hud->panel()->level(), NSMainMenuWindowLevel - 1);
    hud->setNormalMode();
    EXPECT_EQ(hud->panel()->level(), NSFloatingWindowLevel);
}

TEST(MapElementHUDFields, TheFieldEditorIsWhiteOnDarkGrey) {
    auto field = makeRef<KRMapElementHUDTextField>(NSMakeRect(0, 0, 100, 20));
    EXPECT_EQ(KRMapElementHUDTextField::cellClass(), KRMapElementHUDTextFieldCell::classObject());
    auto decoded = makeRef<NSTextFieldCell>("Title"_ns);
    field->adoptCell(decoded.get());
    ASSERT_TRUE(kr_cast<KRMapElementHUDTextFieldCell>(field->cell()));
    EXPECT_EQ(field->stringValue()->UTF8String(), std::string("Title"));
    KRFieldEditorAttributes editor;
    field->textFieldCell()->setUpFieldEditorAttributes(editor);
    EXPECT_TRUE(editor.drawsBackground);
    CGFloat white = 0, alpha = 0;
    editor.backgroundColor->getWhite(&white, &alpha);
    EXPECT_NEAR(white, 0.2118, 1e-4);
    EXPECT_EQ(alpha, 1);
    editor.insertionPointColor->getWhite(&white, &alpha);
    EXPECT_EQ(white, 1);
}

namespace {

// The sqlite3 command-line program's answer on the built place database.
double builtNumber(const std::string &query) {
    std::string out;
    const std::string path = PlaceGazetteer::defaultDataFolder() + "/PointOfInterest.db";
    if (FILE *p = popen(("/usr/bin/sqlite3 '" + path + "' \"" + query + "\"").c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out.empty() ? 1e9 : std::stod(out);
}

class MapElementHUDPlaces : public places_test::EventLibrary<>, protected HUDSetup {};

// The panel on the virtual screen for an editor whose project has a library.
class MapElementHUDTyping : public places_test::EventLibrary<>,
                            protected places_test::ScreenSession,
                            protected HUDSetup {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        start();
        editor->store = store.get();
        hud->showPanel(editor.get(), window.get());
        KRVirtualScreen::drain();
    }
    void TearDown() override {
        hud->closePanel();
        stop();
        EventLibrary::TearDown();
    }
};

}  // namespace

TEST_F(MapElementHUDPlaces, AResultWithoutAPositionTakesTheLastPlaceRecordsPosition) {
    editor->store = store.get();
    hud->setBookController(editor.get());
    hud->update();
    hud->addNewMarker(nullptr);
    auto place = NSMutableDictionary::dictionary();
    place->setObject("Kehl"_ns, "Person"_ns);
    place->setObject(NSNumber::numberWithDouble(0), "latitude"_ns);
    place->setObject(NSNumber::numberWithDouble(0), "longitude"_ns);
    place->setObject(NSNumber::numberWithInt(2891951), "city id"_ns);
    place->setObject(NSNumber::numberWithInt(276), "country id"_ns);
    EXPECT_TRUE(hud->handleCompletionMenuSelection(place));
    KRMapElementMarker *chosen = this->place(2);
    EXPECT_EQ(chosen->name()->UTF8String(), std::string("Kehl"));
    EXPECT_FALSE(chosen->isPlaceholder());
    // The city comes after the country: its position wins.
    EXPECT_NEAR(chosen->latitude(), builtNumber("SELECT latitude FROM GeoPlaces WHERE recordLocator = 2891951 AND type = 16"), 1e-6);
    EXPECT_NEAR(chosen->longitude(), builtNumber("SELECT longitude FROM GeoPlaces WHERE recordLocator = 2891951 AND type = 16"), 1e-6);
    EXPECT_EQ(map->centerings, 1);
    EXPECT_EQ(map->transposings, 1);
    EXPECT_TRUE(map->loadNewRegions);
    EXPECT_EQ(hud->mMarkerTable->selectedRow(), -1);
    // A result with its own position keeps it; none changes nothing but is announced.
    hud->mMarkerTable->selectRow(0, false);
    place->setObject(NSNumber::numberWithDouble(43.3), "latitude"_ns);
    place->setObject(NSNumber::numberWithDouble(5.4), "longitude"_ns);
    hud->handleCompletionMenuSelection(place);
    EXPECT_EQ(this->place(0)->latitude(), 43.3);
    const size_t before = posted.size();
    hud->handleCompletionMenuSelection(nullptr);
    EXPECT_EQ(posted.size(), before + 1);
}

TEST_F(MapElementHUDTyping, ANewPlacesNameOffersPlacesAndChoosingOnePlacesItAtItsCity) {
    hud->addNewMarker(nullptr);
    KRVirtualScreen::drain();
    KRMapElementHUDTableView *table = hud->mMarkerTable.get();
    ASSERT_TRUE(table->completionMenu());
    hud->panel()->makeKeyWindow();  // as the user's click into the panel does
    screen->type("Kehl");
    KRVirtualScreen::drain();
    LocationCompletionMenu *menu = table->completionMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->rootString());
    EXPECT_EQ(menu->rootString()->UTF8String(), std::string("Kehl"));
    ASSERT_GT(menu->items()->count(), 0u);
    auto first = kr_cast<NSDictionary>(menu->items()->objectAtIndex(0));
    auto city = kr_cast<NSNumber>(first->objectForKey("city id"_ns));
    ASSERT_TRUE(city) << "the gazetteer's answer names its city, not a position";
    const std::string where = "FROM GeoPlaces WHERE type = 16 AND recordLocator = " + std::to_string(city->intValue());
    // The menu's own choice of its first row (as its click or Return makes it).
    menu->tableView()->selectRow(0, false);
    menu->setLocationFromSelection();
    KRVirtualScreen::drain();
    EXPECT_FALSE(place(2)->isPlaceholder());
    EXPECT_EQ(place(2)->name()->UTF8String(), std::string("Kehl"));
    EXPECT_NEAR(place(2)->latitude(), builtNumber("SELECT latitude " + where), 1e-6);
    EXPECT_NEAR(place(2)->longitude(), builtNumber("SELECT longitude " + where), 1e-6);
    EXPECT_EQ(editor->undoNames, (std::vector<std::string>{"Add Place", "Rename Place"}));
    EXPECT_EQ(map->centerings, 1);
}
