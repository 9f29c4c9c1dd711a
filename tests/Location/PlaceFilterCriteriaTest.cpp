// The filter bar's place criterion: the four columns built from a fixture
// library's places, what a pick in one column does to the columns on its
// right, the condition it gives (run over the library's photos), the
// place browser's layout and clicks injected on the virtual screen.
#include "Location/PlaceFilterCriteria.h"

#include "Album/Album.h"
#include "Album/FilterSet.h"
#include "Browser/views/FilterController.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSScrollView.h"

#include "LocationTestSupport.h"
#include "PlacesScreenFixture.h"

#include <map>

namespace {

class NamingStore : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    Ref<NSString> localizedNameForPlace(SqPlace *place, const Ref<NSString> &) override {
        auto it = names.find(uint32_t(place->primaryKey));
        return it == names.end() ? nullptr : NSSTR(it->second);
    }
    std::map<uint32_t, std::string> names;
};

enum : uint32_t { kFrance = 1, kItaly = 2, kRhone = 3, kLyon = 4, kLazio = 5, kRome = 6, kIsere = 7, kGrenoble = 8 };

std::string nameOf(LocationIdentifier *node) { return node && node->name() ? node->name()->UTF8String() : "<none>"; }

std::vector<std::string> namesOf(NSArray *column) {
    std::vector<std::string> out;
    for (NSUInteger i = 0; column && i < column->count(); ++i)
        out.push_back(nameOf(kr_cast<LocationIdentifier>(column->objectAtIndex(i)).get()));
    return out;
}

LocationIdentifier *entry(NSArray *column, NSUInteger i) {
    return kr_cast<LocationIdentifier>(column->objectAtIndex(i)).get();
}

Ref<NSArray> arrayOf(LocationIdentifier *node) {
    Ref<NSMutableArray> a = NSMutableArray::array();
    a->addObject(Ref<LocationIdentifier>(node));
    return a;
}

class PlaceFilterCriteriaTest : public places_test::EventLibrary<NamingStore> {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        EventLibrary::SetUp();
        store->names = {{kFrance, "France"}, {kItaly, "Italy"}, {kRhone, "Rhone"},   {kLyon, "Lyon"},
                        {kLazio, "Lazio"},   {kRome, "Rome"},   {kIsere, "Isere"}, {kGrenoble, "Grenoble"}};
        store->beginWriteTransaction();
        places_test::addPlaceRecords(store->sqDB(), 1, 8);
        store->endTransaction();
        // Photos 1-2 in Lyon, 3 in Grenoble, 4 in Rome, 5 in Lazio without a city.
        photo(1, kFrance, kRhone, kLyon);
        photo(2, kFrance, kRhone, kLyon);
        photo(3, kFrance, kIsere, kGrenoble);
        photo(4, kItaly, kLazio, kRome);
        photo(5, kItaly, kLazio, 0);
        model = makeRef<PlaceFilterCriteriaModel>();
        model->initWithController(nullptr);
    }
    void TearDown() override {
        model = nullptr;
        EventLibrary::TearDown();
    }
    void photo(uint32_t key, uint32_t country, uint32_t province, uint32_t city) {
        store->beginWriteTransaction();
        KRPhotoInfo *p = addPhoto(key, 45, 5);
        SqPhotoInfo *r = p->record();
        SqPhotoInfoSetCountry(r, country);
        SqPhotoInfoSetProvince(r, province);
        SqPhotoInfoSetCity(r, city);
        roll->insertPhoto(p, false, -1, false, false);
        store->endTransaction();
    }
    void focus() {
        KRPhotoList photos(roll, 0, -1);
        model->focusForPhotoList(&photos);
    }
    // The library as the smart-album pass reads it.
    struct Library : FilterLibrary {
        NamingStore *store = nullptr;
        SqDB *sqDB() override { return store->sqDB(); }
        void beginTransaction() override { store->beginTransaction(); }
        void endTransaction() override { store->endTransaction(); }
    };
    // The photos of the event that a condition takes, in key order, as the
    // smart album's own pass decides.
    std::vector<uint32_t> photosTakenBy(Filter *condition) {
        std::vector<uint32_t> taken;
        if (!condition) return taken;
        Library library;
        library.store = store.get();
        FilterSet set({Ref<Filter>(condition)}, true);
        store->beginTransaction();
        set.prepare(&library);
        for (uint32_t key = 1; key <= 6; ++key) {
            KRPhotoInfo *p = store->photoForKey(key);
            if (p && set.matches(FilterPhotoValuesOfPhoto(p, nullptr))) taken.push_back(key);
        }
        store->endTransaction();
        return taken;
    }
    Filter *onlyCondition() {
        conditions = model->filtersForCurrentState();
        EXPECT_EQ(conditions->count(), 1u);
        return kr_cast<Filter>(conditions->objectAtIndex(0)).get();
    }

    Ref<PlaceFilterCriteriaModel> model;
    Ref<NSArray> conditions;
};

TEST_F(PlaceFilterCriteriaTest, FocusingBuildsEveryColumnWithItsAllEntryFirst) {
    focus();
    EXPECT_EQ(namesOf(model->columnDataAtIndex(0)), (std::vector<std::string>{"All countries (2)", "France", "Italy"}));
    EXPECT_EQ(namesOf(model->columnDataAtIndex(1)),
              (std::vector<std::string>{"All states (3)", "Isere", "Lazio", "Rhone"}));
    // Lazio's photo without a city becomes the column's other entry, counted in the "all" name.
    EXPECT_EQ(namesOf(model->columnDataAtIndex(2)),
              (std::vector<std::string>{"All cities (4)", "Grenoble", "Lyon", "Rome", "Other places"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(model->selectedLocationsAtIndex(i), nullptr) << i;
    EXPECT_EQ(model->key()->UTF8String(), "PlaceFilterCriteriaKey");
    EXPECT_EQ(model->name()->UTF8String(), "Place");
}

TEST_F(PlaceFilterCriteriaTest, PickingACountryNarrowsTheColumnsToItsRight) {
    focus();
    model->setSelectedLocations(arrayOf(entry(model->columnDataAtIndex(0), 1)), 0);  // France
    EXPECT_EQ(namesOf(model->columnDataAtIndex(1)), (std::vector<std::string>{"All states (2)", "Isere", "Rhone"}));
    EXPECT_EQ(namesOf(model->columnDataAtIndex(2)), (std::vector<std::string>{"All cities (2)", "Grenoble", "Lyon"}));
    EXPECT_EQ(photosTakenBy(onlyCondition()), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(PlaceFilterCriteriaTest, ACityPickClearsThePlacePickAndGivesTheCitysCondition) {
    focus();
    NSArray *cities = model->columnDataAtIndex(2);
    ASSERT_EQ(nameOf(entry(cities, 3)), "Rome");
    model->setSelectedLocations(arrayOf(entry(cities, 3)), 2);
    EXPECT_EQ(photosTakenBy(onlyCondition()), (std::vector<uint32_t>{4}));
    // Choosing Lyon instead rebuilds column 3 and leaves it without a pick.
    model->setSelectedLocations(arrayOf(entry(model->columnDataAtIndex(3), 0)), 3);
    model->setSelectedLocations(arrayOf(entry(model->columnDataAtIndex(2), 2)), 2);
    EXPECT_EQ(model->selectedLocationsAtIndex(3), nullptr);
    EXPECT_EQ(photosTakenBy(onlyCondition()), (std::vector<uint32_t>{1, 2}));
    // The other entry of the cities takes Lazio's photo without a city.
    model->setSelectedLocations(arrayOf(entry(model->columnDataAtIndex(2), 4)), 2);
    EXPECT_EQ(photosTakenBy(onlyCondition()), (std::vector<uint32_t>{5}));
}

TEST_F(PlaceFilterCriteriaTest, OnlyAllRowsGiveTheGeneralPlacesCondition) {
    focus();
    model->setSelectedLocations(arrayOf(entry(model->columnDataAtIndex(1), 0)), 1);  // "All states"
    Filter *condition = onlyCondition();
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->type(), Filter::placesFilter(true)->type());
    EXPECT_EQ(photosTakenBy(condition), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(PlaceFilterCriteriaTest, AnEmptyPickLeavesOnlyTheAllEntryCountingNothing) {
    focus();
    model->setSelectedLocations(NSArray::array(), 1);
    EXPECT_EQ(namesOf(model->columnDataAtIndex(2)), std::vector<std::string>{"All cities (0)"});
    EXPECT_EQ(namesOf(model->columnDataAtIndex(3)), std::vector<std::string>{"All places (0)"});
}

TEST_F(PlaceFilterCriteriaTest, TheSamePickAgainAndOutOfRangeIndexesChangeNothing) {
    focus();
    Ref<NSArray> france = arrayOf(entry(model->columnDataAtIndex(0), 1));
    model->setSelectedLocations(france, 0);
    NSArray *built = model->columnDataAtIndex(1);
    model->setSelectedLocations(france, 0);
    EXPECT_EQ(model->columnDataAtIndex(1), built);
    model->setSelectedLocations(nullptr, 2);
    NSArray *places = model->columnDataAtIndex(3);
    model->setSelectedLocations(nullptr, 3);  // nil over nil
    EXPECT_EQ(model->columnDataAtIndex(3), places);
    for (int bad : {4, 5, -1}) model->setSelectedLocations(NSArray::array(), bad);
    EXPECT_EQ(model->columnDataAtIndex(1), built);
}

TEST_F(PlaceFilterCriteriaTest, AStateUnderTwoCountriesAppearsOnce) {
    photo(6, kItaly, kRhone, kLyon);  // the same state record under another country
    focus();
    std::vector<std::string> states = namesOf(model->columnDataAtIndex(1));
    EXPECT_EQ(std::count(states.begin(), states.end(), "Rhone"), 1);
}

TEST_F(PlaceFilterCriteriaTest, TheControllerFindsThePlaceCriterionByClassName) {
    auto bar = FilterController::initWithCurrentAlbum(nullptr, nullptr);
    std::vector<std::string> keys;
    for (const auto &k : bar->filterCriteriaKeys()) keys.push_back(k->UTF8String());
    EXPECT_EQ(keys, (std::vector<std::string>{"PersonFilterCriteriaKey", "PlaceFilterCriteriaKey",
                                              "DateFilterCriteriaKey", "KeywordFilterCriteriaKey",
                                              "RatiingFilterCriteriaKey", "TextFilterCriteriaKey"}));
    EXPECT_EQ(bar->activeCriteriaViewKey()->UTF8String(), "PersonFilterCriteriaKey");
    std::vector<NSClass *> place{NSClassFromString("PlaceFilterCriteriaModel")};
    auto places = FilterController::initWithCurrentAlbum(nullptr, nullptr, &place);
    ASSERT_EQ(places->filterCriteriaKeys().size(), 1u);
    EXPECT_EQ(places->activeCriteriaViewKey()->UTF8String(), "PlaceFilterCriteriaKey");
    EXPECT_NE(kr_cast<PlaceFilterCriteriaView>(places->activeView()), nullptr);
}

// ---- The place browser on the virtual screen

class PlaceBrowserTest : public PlaceFilterCriteriaTest, protected places_test::ScreenSession {
protected:
    void SetUp() override {
        PlaceFilterCriteriaTest::SetUp();
        start();
        std::vector<NSClass *> place{PlaceFilterCriteriaModel::classObject()};
        bar = FilterController::initWithCurrentAlbum(nullptr, nullptr, &place);
        view = kr_cast<PlaceFilterCriteriaView>(bar->activeView());
        ASSERT_NE(view, nullptr);
        placeModel = kr_cast<PlaceFilterCriteriaModel>(bar->activeModel());
    }
    void TearDown() override {
        if (view) view->removeFromSuperview();
        view = nullptr;
        bar = nullptr;
        stop();
        PlaceFilterCriteriaTest::TearDown();
    }
    NSScrollView *scrollOf(int i) { return view->tableAtIndex(i)->enclosingScrollView(); }

    Ref<FilterController> bar;
    PlaceFilterCriteriaView *view = nullptr;
    PlaceFilterCriteriaModel *placeModel = nullptr;
};

TEST_F(PlaceBrowserTest, ColumnsShareTheWidthTheLastTakingTheRest) {
    struct Case {
        CGFloat width, height;
        CGFloat x[4], w[4];
    };
    // Widths by hand: q = floor(W) / 4, the remainder to the last column; heights follow the view.
    const Case cases[] = {
        {803, 200, {0, 200, 400, 600}, {200, 200, 200, 203}},
        {800, 150, {0, 200, 400, 600}, {200, 200, 200, 200}},
        {1001.7, 260, {0, 250, 500, 750}, {250, 250, 250, 251}},
    };
    for (const Case &c : cases) {
        view->setFrameSize(NSMakeSize(c.width, c.height));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(scrollOf(i)->frame().origin.x, c.x[i]) << c.width << " column " << i;
            EXPECT_EQ(scrollOf(i)->frame().size.width, c.w[i]) << c.width << " column " << i;
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(scrollOf(i)->frame().size.height, c.height) << c.width;
    }
}

TEST_F(PlaceBrowserTest, ClicksOnRowsPickPlacesAndTheAllRowUndoesThePick) {
    window->contentView()->addSubview(Ref<NSView>(view));
    view->setFrame(NSMakeRect(0, 0, 600, 200));
    KRPhotoList photos(roll, 0, -1);
    placeModel->focusForPhotoList(&photos);
    view->modelChanged();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(scrollOf(i)->isHidden()) << i;
    KRVirtualScreen::drain();
    PlaceFilterCriteriaTable *countries = view->tableAtIndex(0);
    auto clickRow = [&](NSTableView *table, NSInteger row) {
        NSRect r = table->rectOfRow(row);
        NSPoint base = table->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr);
        screen->click(window->convertBaseToScreen(base));
        KRVirtualScreen::drain();
    };
    clickRow(countries, 2);  // Italy
    ASSERT_NE(placeModel->selectedLocationsAtIndex(0), nullptr);
    EXPECT_EQ(namesOf(placeModel->selectedLocationsAtIndex(0)), std::vector<std::string>{"Italy"});
    EXPECT_EQ(namesOf(placeModel->columnDataAtIndex(1)), (std::vector<std::string>{"All states (1)", "Lazio"}));
    EXPECT_EQ(view->tableAtIndex(1)->selectedRow(), 0);
    clickRow(view->tableAtIndex(1), 1);  // Lazio
    EXPECT_EQ(namesOf(placeModel->columnDataAtIndex(2)),
              (std::vector<std::string>{"All cities (2)", "Rome", "Other places"}));
    clickRow(countries, 0);  // all countries
    EXPECT_EQ(placeModel->selectedLocationsAtIndex(0), nullptr);
    EXPECT_EQ(placeModel->selectedLocationsAtIndex(1), nullptr);
    EXPECT_EQ(namesOf(placeModel->columnDataAtIndex(1)),
              (std::vector<std::string>{"All states (3)", "Isere", "Lazio", "Rhone"}));
}

}  // namespace
