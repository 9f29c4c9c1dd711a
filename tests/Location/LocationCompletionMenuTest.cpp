// The place completion menu on the virtual screen: its rows from the saved
// places and the place database, its height, inline completion, the keys,
// and what a choice writes to the event or the photos.
#include "Location/LocationCompletionMenu.h"
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/LocationEventBrowser.h"
#include "Location/LocationCommon.h"
#include "Location/LocationData.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include "LocationTestSupport.h"
#include "PlacesScreenFixture.h"

#include <cstdio>

namespace {

// A points-of-interest database written by the sqlite3 program: seven places
// beginning with "Sa" and three with "Ke".
std::string writePlaces(const std::string &path) {
    const std::string sql =
        "CREATE TABLE GeoLookup_en (searchString TEXT, description TEXT, aoi INTEGER, city INTEGER, county INTEGER, "
        "state INTEGER, country INTEGER);"
        "INSERT INTO GeoLookup_en VALUES ('San Jose', 'California', 0, 1, 0, 10, 1061338), ('San Diego', 'California', 0, "
        "2, 0, 10, 1061338), ('Santa Fe', 'New Mexico', 0, 3, 0, 11, 1061338), ('Salem', 'Oregon', 0, 4, 0, 12, 1061338), "
        "('Sacramento', 'California', 0, 5, 0, 10, 1061338), ('Savannah', 'Georgia', 0, 6, 0, 13, 1061338), ('Salt Lake "
        "City', 'Utah', 0, 7, 0, 14, 1061338), ('Kehl', 'Germany', 0, 8, 0, 20, 276), ('Kempten', 'Germany', 0, 9, 0, 21, "
        "276), ('Kerpen', 'Germany', 0, 10, 0, 22, 276);";
    std::system(("/usr/bin/sqlite3 '" + path + "' \"" + sql + "\"").c_str());
    return path;
}

class Owner : public LocationCompletionMenuOwner {
public:
    bool handleCompletionMenuSelection(const Ref<NSDictionary> &place) override {
        chosen.push_back(place);
        return true;
    }
    KRPhotoList *photosForLocationCompletion() override {
        auto *list = new KRPhotoList();
        for (KRPhotoInfo *photo : photos) list->insertPhoto(photo, false, list->count(), false, false);
        return list;
    }
    std::vector<Ref<NSDictionary>> chosen;
    std::vector<KRPhotoInfo *> photos;
};

class CompletionMenu : public places_test::EventLibrary<> {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        session.start();
        field = makeRef<NSTextField>(NSMakeRect(10, 300, 225, 22));
        session.window->contentView()->addSubview(field);
        makeMenu(makeRef<LocationData>(writePlaces(root + "/PointOfInterest.db")));
    }
    void TearDown() override {
        menu = nullptr;
        session.stop();
        EventLibrary::TearDown();
    }
    void makeMenu(const Ref<LocationData> &data) {
        menu = makeRef<LocationCompletionMenu>(NSMakeRect(10, 100, 225, 0), field.get(), data);
        menu->setDB(store.get());
        menu->setKey(8, LocationCompletionMenu::kEventSource);
        menu->setOwner(&owner);
        session.window->contentView()->addSubview(menu);
    }
    bool settle() {
        return NSRunLoop::runUntil([&] { return !menu->isAnimating(); }, 10);
    }
    void addSavedPlace(const char *name) {
        store->beginWriteTransaction();
        SqUserPlace *place = SqUserPlaceCreate();
        SqUserPlaceSetName(place, NSString::stringWithUTF8String(name));
        SqUserPlaceSetLatitude(place, 48.57);
        SqUserPlaceSetLongitude(place, 7.81);
        ASSERT_TRUE(store->sqDB()->addUserPlace(place, false));
        savedKey = uint32_t(place->primaryKey);
        store->endTransaction();
    }
    std::string text() const { return field->stringValue()->UTF8String(); }

    places_test::ScreenSession session;
    Ref<NSTextField> field;
    Ref<LocationCompletionMenu> menu;
    Owner owner;
    uint32_t savedKey = 0;
};

TEST_F(CompletionMenu, HeightsFollowTheRowsUpToSixThenAScroller) {
    struct Case {
        const char *text;
        NSUInteger rows;
        double height;
        bool scroller;
    } cases[] = {{"Sa", 7, 6 * 36 + 26.5 + 5, true}, {"Ke", 3, 3 * 36 + 31.5, false}, {"", 0, 26.5, false}};
    for (const Case &c : cases) {
        menu->updateForText(NSString::stringWithUTF8String(c.text), true);
        ASSERT_TRUE(settle());
        EXPECT_EQ(menu->items()->count(), c.rows) << c.text;
        EXPECT_DOUBLE_EQ(menu->frame().size.height, c.height) << c.text;
        EXPECT_EQ(menu->hasVerticalScroller(), c.scroller) << c.text;
    }
    EXPECT_EQ(std::string(LocationMenuActionCell::displayedTitle(menu->lookupButton()->title())->UTF8String()),
              "Find a new place…");
    menu->updateForText("Ke"_ns, true);
    EXPECT_EQ(std::string(LocationMenuActionCell::displayedTitle(menu->lookupButton()->title())->UTF8String()),
              "Find “Ke”…");
}

TEST_F(CompletionMenu, WithoutGeocodingPermittedOnlySavedPlacesAreOffered) {
    addSavedPlace("Kehl Garden");
    NSUserDefaults::standardUserDefaults()->setInteger(1, "GeocodeLookupPreference"_ns);
    menu->updateForText("Ke"_ns, false);
    EXPECT_EQ(menu->items()->count(), 1u);
    menu->updateForText("Ke"_ns, true);
    EXPECT_EQ(menu->items()->count(), 4u);  // the saved place first
    EXPECT_TRUE(kr_cast<NSDictionary>(menu->items()->objectAtIndex(0))->objectForKey("user place id"_ns));
    NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);
    menu->updateForText("Ke"_ns, false);
    EXPECT_EQ(menu->items()->count(), 4u);
}

TEST_F(CompletionMenu, TheFirstMatchCompletesTheTextUnlessSuppressedForOneUpdate) {
    field->setStringValue("Ke"_ns);
    menu->updateForText("Ke"_ns, true);
    EXPECT_EQ(text(), "Kehl");
    menu->setSuppressAutocomplete(true);
    field->setStringValue("Ker"_ns);
    menu->updateForText("Ker"_ns, true);
    EXPECT_EQ(text(), "Ker");
    menu->updateForText("Ker"_ns, true);
    EXPECT_EQ(text(), "Kerpen");
    menu->selectNextItem();  // one row: stays
    EXPECT_EQ(menu->tableView()->selectedRow(), 0);
    menu->updateForText("Ke"_ns, true);
    menu->selectNextItem();
    EXPECT_EQ(text(), "Kempten");
    menu->selectPreviousItem();
    menu->selectPreviousItem();  // at row 0: stays
    EXPECT_EQ(menu->tableView()->selectedRow(), 0);
}

TEST_F(CompletionMenu, EscapeRestoresTheTypedTextAndClosesReturnWithoutARowWritesNothing) {
    menu->setAutocompletes(false);
    field->setStringValue("Ke"_ns);
    menu->updateForText("Ke"_ns, true);
    auto key = [&](const char *characters) {
        return NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, 0, 0, nullptr, NSString::stringWithUTF8String(characters),
                                         NSString::stringWithUTF8String(characters), false, 0);
    };
    menu->keyDown(key("\r").get());
    EXPECT_EQ(roll->cityKey(), 0u);
    menu->selectFirstItem();
    EXPECT_EQ(text(), "Kehl");
    menu->keyDown(key("\x1b").get());
    EXPECT_EQ(text(), "Ke");
    EXPECT_EQ(menu->superview(), nullptr);
    EXPECT_EQ(roll->cityKey(), 0u);
}

// Moving onto the lookup strip leaves the rows: none stays selected and the
// field shows what was typed again.
TEST_F(CompletionMenu, ThePointerOnTheLookupStripGivesTheFieldItsTypedTextBack) {
    field->setStringValue("Ke"_ns);
    menu->updateForText("Ke"_ns, true);
    ASSERT_EQ(text(), "Kehl");
    const NSPoint strip = menu->convertPointToView(NSMakePoint(20, 10), nullptr);
    auto moved = NSEvent::mouseEventWithType(NSMouseMoved, strip, 0, 0, session.window->windowNumber(), nullptr, 0, 0, 0);
    menu->mouseMoved(moved.get());
    EXPECT_EQ(text(), "Ke");
    EXPECT_EQ(menu->tableView()->selectedRow(), -1);
}

// The pointer selects the row under it where the list is scrolled to: seven
// rows of 36 + 1 points in 247.5 - 28.5 = 219 points, scrolled to the last,
// show rows 1 to 6, so 10 points below the list's top is row 1.
TEST_F(CompletionMenu, ThePointerSelectsTheRowUnderItInAScrolledList) {
    menu->setAutocompletes(false);
    menu->updateForText("Sa"_ns, true);
    ASSERT_TRUE(settle());
    ASSERT_EQ(menu->items()->count(), 7u);
    auto hover = [&](CGFloat belowTop) {
        const NSPoint at = menu->convertPointToView(NSMakePoint(20, menu->frame().size.height - belowTop), nullptr);
        auto moved = NSEvent::mouseEventWithType(NSMouseMoved, at, 0, 0, session.window->windowNumber(), nullptr, 0, 0, 0);
        menu->mouseMoved(moved.get());
        return menu->tableView()->selectedRow();
    };
    EXPECT_EQ(hover(10), 0);
    EXPECT_EQ(hover(10 + 37), 1);
    menu->tableView()->scrollRowToVisible(6);
    EXPECT_EQ(hover(10), 1);
    EXPECT_EQ(hover(219 - 10), 6);
}

TEST_F(CompletionMenu, ASavedPlaceIsAssignedByItsKeyAPointOfInterestAsPlaceRecords) {
    addSavedPlace("Kehl Garden");
    menu->updateForText("Kehl G"_ns, true);
    menu->setLocationFromSelection();
    EXPECT_EQ(roll->record()->namedPlace, savedKey);
    // The built database's Kehl, for the event and then for two photos.
    menu->removeFromSuperview();
    makeMenu(makeRef<LocationData>());
    int changes = 0, bulk = 0;
    auto center = NSNotificationCenter::defaultCenter();
    id a = center->addObserverForName(kLocationInfoChanged, nullptr, [&](NSNotification *) { ++changes; });
    id b = center->addObserverForName(kLocationInfoBulkChange, nullptr, [&](NSNotification *) { ++bulk; });
    menu->updateForText("Kehl"_ns, true);
    // The saved place first, then the database's Kehl.
    ASSERT_GE(menu->items()->count(), 2u);
    auto kehl = kr_cast<NSDictionary>(menu->items()->objectAtIndex(1));
    auto city = kr_cast<NSNumber>(kehl->objectForKey("city id"_ns));
    ASSERT_TRUE(city);
    ASSERT_EQ(city->intValue(), 2891951);
    menu->selectNextItem();
    menu->setLocationFromSelection();
    EXPECT_EQ(store->sqDB()->placeForKey(roll->cityKey())->recordLocator, 2891951);
    store->beginWriteTransaction();
    owner.photos = {addPhoto(41, 0, 0), addPhoto(42, 0, 0)};
    store->endTransaction();
    menu->setKey(0, LocationCompletionMenu::kPhotosSource);
    menu->setLocationFromSelection();
    for (KRPhotoInfo *photo : owner.photos) {
        EXPECT_EQ(store->sqDB()->placeForKey(photo->cityKeyOrEvent(false))->recordLocator, 2891951);
        EXPECT_TRUE(photo->manualLocation());
    }
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(bulk, 2);
    // Without a library the owner takes the choice.
    menu->setDB(nullptr);
    menu->setLocationFromSelection();
    ASSERT_EQ(owner.chosen.size(), 1u);
    center->removeObserver(a.get());
    center->removeObserver(b.get());
}

TEST_F(CompletionMenu, AnEmptyLocationClearsTheEventThroughTheSavedPlacePath) {
    addSavedPlace("Kehl Garden");
    menu->updateForText("Kehl G"_ns, true);
    menu->setLocationFromSelection();
    ASSERT_EQ(roll->record()->namedPlace, savedKey);
    int bulk = 0;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(kLocationInfoBulkChange, nullptr,
                                                                            [&](NSNotification *) { ++bulk; });
    menu->setEmptyLocation();
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    EXPECT_EQ(roll->record()->namedPlace, 0u);
    EXPECT_EQ(bulk, 1);
}

TEST_F(CompletionMenu, AHeightAskedForDuringAnAnimationIsCarriedOutOnceAfterIt) {
    menu->updateForText("Sa"_ns, true);
    ASSERT_TRUE(menu->isAnimating());
    menu->updateForText("Ke"_ns, true);  // remembered, not run in parallel
    menu->updateForText("Ke"_ns, true);
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(menu->frame().size.height, 3 * 36 + 31.5);
}

}  // namespace

namespace {

// The events grid as the menu sees it: counts the inline-editor updates.
class FakeEventBrowser : public LocationEventBrowser {
public:
    void updateInlineCaptionEditor(int editor, int field) override { calls.push_back({editor, field}); }
    NSView *eventView() override { return view; }
    std::vector<std::pair<int, int>> calls;
    NSView *view = nullptr;
};

}  // namespace

// An event caption typed into a text view completes from the same rows as a
// field does, but the match fills it wholly selected, and Escape closes the
// menu leaving the caption as it is (only a field gets its typed text back);
// closing tells the grid's inline editor once (-1, 2).
TEST_F(CompletionMenu, TheTextViewFormCompletesLikeTheFieldFormAndClosingTellsTheGridOnce) {
    auto editor = makeRef<NSTextView>(NSMakeRect(10, 300, 225, 22));
    session.window->contentView()->addSubview(editor);
    menu->removeFromSuperview();
    menu = makeRef<LocationCompletionMenu>(NSMakeRect(10, 100, 225, 0), editor.get(),
                                           makeRef<LocationData>(writePlaces(root + "/PointOfInterest.db")));
    menu->setDB(store.get());
    menu->setKey(8, LocationCompletionMenu::kEventSource);
    menu->setOwner(&owner);
    session.window->contentView()->addSubview(menu);
    FakeEventBrowser grid;
    grid.view = session.window->contentView();
    LocationSetEventBrowser(&grid);

    NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);  // lookups allowed
    editor->setString("Ke"_ns);
    menu->updateForRoll(roll, "Ke"_ns);
    EXPECT_EQ(std::string(editor->string()->UTF8String()), "Kehl");
    EXPECT_TRUE(NSEqualRanges(editor->selectedRange(), NSMakeRange(0, 4)));
    menu->selectNextItem();
    EXPECT_EQ(std::string(editor->string()->UTF8String()), "Kempten");
    EXPECT_TRUE(NSEqualRanges(editor->selectedRange(), NSMakeRange(0, 7)));
    auto escape = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, 0, 0, nullptr, "\x1b"_ns, "\x1b"_ns, false, 0);
    menu->keyDown(escape.get());
    EXPECT_EQ(std::string(editor->string()->UTF8String()), "Kempten");
    EXPECT_EQ(menu->superview(), nullptr);
    EXPECT_EQ(grid.calls, (std::vector<std::pair<int, int>>{{-1, 2}}));
    EXPECT_EQ(roll->cityKey(), 0u);
    LocationSetEventBrowser(nullptr);

    // The field form keeps working with a text view set afterwards.
    menu->setEditorView(editor.get());
    editor->setString("Ker"_ns);
    menu->updateForText("Ker"_ns, true);
    EXPECT_EQ(std::string(editor->string()->UTF8String()), "Kerpen");
    EXPECT_EQ(grid.calls.size(), 1u);  // uninstalled: no more calls
}
