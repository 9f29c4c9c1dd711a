// Saved places of the places manager: records made from search results and
// back, changes written through, a reverse-lookup answer carried to the
// photos and events assigned to the place, and removal.
#include "Location/LocationManagerController.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"

#include "LocationTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The geocoder's answer for Kehl, from the service's JSON layout.
constexpr const char *kKehlAnswer =
    R"({"con":[{"id":276,"catid":3,"typeid":1,"label":"Germany","code":"en","ver":1,"centroid":{"coordinates":[10.4,51.1]},"lang":[]},)"
    R"({"id":101,"catid":3,"typeid":2,"label":"Baden-Wurttemberg","code":"en","ver":1,"centroid":{"coordinates":[9.0,48.6]},"lang":[]},)"
    R"({"id":900,"catid":3,"typeid":44,"label":"Rhine","code":"en","ver":1,"centroid":{"coordinates":[7.8,48.6]},"lang":[]},)"
    R"({"id":2891951,"catid":3,"typeid":16,"label":"Kehl","code":"en","ver":1,"centroid":{"coordinates":[7.8155,48.5745]},"lang":[]}]})";

class SavedPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        root = fixtures::makeTempFolder("krsaved");
        setenv("HOME", root.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (root + "/defaults").c_str(), 1);
    }
    void TearDown() override {
        if (db) db->prepareForRelease();
        db = nullptr;
        fixtures::removeTree(root);
    }
    // A library whose saved place 7 is used by photos 1 and 2 and, when asked, by an event.
    void open(bool eventUsesThePlace) {
        {
            SqDB sq(root);
            ASSERT_TRUE(sq.create());
            ASSERT_EQ(sq.beginExclusiveTransaction(), 0);
            SqUserPlace *place = SqUserPlaceCreate();
            SqUserPlaceSetPrimaryKey(place, 7);
            SqUserPlaceSetName(place, "Garden"_ns);
            ASSERT_TRUE(sq.addUserPlace(place, false));
            SqEvent *event = SqEventCreate();
            sq.addEvent(event, false);
            SqEventSetUid(event, "event-uid"_ns);
            if (eventUsesThePlace) SqEventSetNamedPlace(event, 7);
            for (const char *uid : {"photo-a", "photo-b", "photo-c"}) {
                SqPhotoInfo *photo = SqPhotoInfoCreate();
                sq.addPhotoInfo(photo, false);
                SqPhotoInfoSetUid(photo, NSSTR(uid));
                SqPhotoInfoSetEvent(photo, uint32_t(event->primaryKey));
                if (std::string(uid) != "photo-c") SqPhotoInfoSetNamedPlace(photo, 7);
            }
            ASSERT_EQ(sq.endTransaction(), 0);
        }
        db = makeRef<ImageDB>();
        ASSERT_TRUE(db->setRoot(NSSTR(root)));
        controller = makeRef<LocationManagerController>(db.get());
    }
    Ref<LocationSearchResult> saved(uint32_t key) {
        db->beginTransaction();
        auto result = LocationSearchResult::searchResultWithPlaceDictionary(
            LocationManagerController::placeDictionaryForSqUserPlace(db->sqDB()->userPlaceForKey(key)));
        db->endTransaction();
        result->setSqUserPlaceKey(key);
        return result;
    }
    int32_t locatorOf(uint32_t placeKey) {
        SqPlace *place = placeKey ? db->sqDB()->placeForKey(placeKey) : nullptr;
        return place ? place->recordLocator : 0;
    }

    std::string root;
    Ref<ImageDB> db;
    Ref<LocationManagerController> controller;
};

TEST_F(SavedPlaces, AResultWithoutHierarchyIsSavedWithoutPlacesAndItsAnswerReachesItsPhotosAndEvents) {
    open(true);
    auto place = NSMutableDictionary::dictionary();
    place->setObject("Bridge"_ns, "Person"_ns);
    place->setObject(NSNumber::numberWithFloat(48.5745f), "latitude"_ns);
    place->setObject(NSNumber::numberWithFloat(7.8155f), "longitude"_ns);
    place->setObject(NSNumber::numberWithFloat(0.5f), "radius"_ns);
    auto result = LocationSearchResult::searchResultWithPlaceDictionary(place);
    SqUserPlace *record = controller->createUserPlaceForLocationSearchResult(result);
    ASSERT_TRUE(record);
    ASSERT_NE(result->sqUserPlaceKey(), 0u);
    EXPECT_EQ(record->country + record->city + record->province, 0u);
    EXPECT_EQ(std::string(record->description ? record->description->UTF8String() : "<nil>"), "<nil>");

    // The answer for the saved "Garden" (used by photos 1, 2 and the event).
    auto garden = saved(7);
    controller->setLatitude(48.5745f, 7.8155f, 1.0f, garden);
    controller->setGeoHierarchy(JSONParser::geoHierarchyWithJSONString(NSSTR(kKehlAnswer)), garden);
    db->beginTransaction();
    SqUserPlace *g = db->sqDB()->userPlaceForKey(7);
    EXPECT_EQ(locatorOf(g->country), 276);
    EXPECT_EQ(locatorOf(g->city), 2891951);
    EXPECT_EQ(g->ocean, 0u);  // a sea of the answer sets no column
    for (const char *uid : {"photo-a", "photo-b"}) {
        KRPhotoInfo *photo = db->photoForUID(NSSTR(uid));
        ASSERT_TRUE(photo) << uid;
        EXPECT_EQ(photo->record()->city, g->city) << uid;
        EXPECT_FLOAT_EQ(float(photo->gpsLatitude()), 48.5745f) << uid;
    }
    EXPECT_EQ(db->photoForUID("photo-c"_ns)->record()->city, 0u);  // not assigned to the place
    KRRoll *event = db->rollForUID("event-uid"_ns);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->cityKey(), g->city);
    EXPECT_FLOAT_EQ(event->locationRadius(), 1.0f);
    db->endTransaction();
}

TEST_F(SavedPlaces, ChangesOfAnUnsavedResultStayInItsDictionaryAndOddPositionsAreRefused) {
    open(false);
    auto result = LocationSearchResult::searchResultWithPlaceDictionary(NSMutableDictionary::dictionary());
    controller->setName(nullptr, result);
    controller->setDescription("By the river"_ns, result);
    EXPECT_EQ(std::string(result->locationName()->UTF8String()), "");
    EXPECT_EQ(std::string(result->locationDescription()->UTF8String()), "By the river");
    auto garden = saved(7);
    controller->setLatitude(91, 0, 1, garden);  // refused
    controller->setName("Orchard"_ns, garden);
    db->beginTransaction();
    SqUserPlace *g = db->sqDB()->userPlaceForKey(7);
    EXPECT_EQ(std::string(g->name->UTF8String()), "Orchard");
    EXPECT_DOUBLE_EQ(g->latitude, 0);
    db->endTransaction();
}

TEST_F(SavedPlaces, RemovingAPlaceInUseClearsItsPhotosFirst) {
    open(false);
    auto garden = saved(7);
    EXPECT_TRUE(controller->removeUserPlaceForLocationSearchResult(garden));  // the alert's default confirms
    EXPECT_EQ(garden->sqUserPlaceKey(), 0u);
    db->beginTransaction();
    EXPECT_FALSE(db->sqDB()->userPlaceForKey(7));
    for (const char *uid : {"photo-a", "photo-b"}) EXPECT_EQ(db->photoForUID(NSSTR(uid))->record()->namedPlace, 0u);
    db->endTransaction();
    EXPECT_FALSE(controller->removeUserPlaceForLocationSearchResult(garden));  // no longer saved
}

// The removal's question on a terminal front-end that types `answer`; the texts it showed.
std::string removeAnswering(LocationManagerController &controller, const Ref<LocationSearchResult> &result,
                            const char *answer, bool &removed) {
    int in[2], out[2];
    if (pipe(in) != 0) return "no pipe";
    if (pipe(out) != 0) return "no pipe";
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    const ssize_t typed = write(in[1], answer, std::strlen(answer));
    KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(in[0], out[1], out[1], true, false));
    removed = typed > 0 && controller.removeUserPlaceForLocationSearchResult(result);
    KRTerminalFrontEnd::install(nullptr);
    char buf[4096];
    const ssize_t n = read(out[0], buf, sizeof buf);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

// The question names photos alone or events too (texts of the English string
// table); cancelling keeps the place and every assignment.
TEST_F(SavedPlaces, RemovingAPlaceInUseAsksFirstAndCancellingKeepsIt) {
    struct Case {
        bool eventUsesThePlace;
        const char *message;
    };
    const Case cases[] = {
        {false, "Some photos are assigned to this place. Removing it takes the place away from them."},
        {true, "Events and photos are assigned to this place. Removing it takes the place away from them."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.eventUsesThePlace);
        if (db) db->prepareForRelease();
        db = nullptr;
        controller = nullptr;
        fixtures::removeTree(root);
        root = fixtures::makeTempFolder("krsaved");
        open(c.eventUsesThePlace);
        auto garden = saved(7);
        bool removed = true;
        const std::string shown = removeAnswering(*controller, garden, "2\n", removed);
        EXPECT_EQ(shown.substr(0, shown.find("Choose")),
                  std::string("Alert: Remove this place?\n") + c.message + "\n[1] Remove Place*  [2] Cancel\n");
        EXPECT_FALSE(removed);
        EXPECT_EQ(garden->sqUserPlaceKey(), 7u);
        db->beginTransaction();
        EXPECT_TRUE(db->sqDB()->userPlaceForKey(7));
        for (const char *uid : {"photo-a", "photo-b"}) EXPECT_EQ(db->photoForUID(NSSTR(uid))->record()->namedPlace, 7u);
        EXPECT_EQ(db->rollForUID("event-uid"_ns)->record()->namedPlace, c.eventUsesThePlace ? 7u : 0u);
        db->endTransaction();
    }
}

// A place nothing uses goes without a question.
TEST_F(SavedPlaces, RemovingAnUnusedPlaceAsksNothing) {
    open(false);
    auto d = NSMutableDictionary::dictionary();
    d->setObject("Pond"_ns, "Person"_ns);
    auto pond = LocationSearchResult::searchResultWithPlaceDictionary(d);
    controller->createUserPlaceForLocationSearchResult(pond);
    ASSERT_NE(pond->sqUserPlaceKey(), 0u);
    bool removed = false;
    EXPECT_EQ(removeAnswering(*controller, pond, "2\n", removed), "");
    EXPECT_TRUE(removed);
    EXPECT_EQ(pond->sqUserPlaceKey(), 0u);
}

TEST_F(SavedPlaces, TheListIsSortedByNameAndTheAskedPlaceSelected) {
    open(false);
    for (const char *name : {"beta", "Alpha", "gamma"}) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject(NSSTR(name), "Person"_ns);
        controller->createUserPlaceForLocationSearchResult(LocationSearchResult::searchResultWithPlaceDictionary(d));
    }
    const NSUInteger row = controller->loadSavedUserLocations(7);  // "Garden"
    std::vector<std::string> names;
    for (const id &r : *controller->savedLocations()) names.push_back(kr_cast<LocationSearchResult>(r)->locationName()->UTF8String());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma", "Garden"}));
    EXPECT_EQ(row, 3u);
}

}  // namespace
