// Edge cases of the place, place name, user place and GPS track tables: the
// deletion checks, reference setters, sub-table rows written late, records
// from dictionaries, backup dictionaries and the track's side of its join.
#include "SqDBTestSupport.h"

#include <functional>

namespace {

class PlaceTables : public ::testing::Test {
public:
    void SetUp() override {
        db = std::make_unique<SqDB>(folder.path);
        ASSERT_TRUE(db->create());
        ASSERT_EQ(db->beginExclusiveTransaction(), 0);
    }
    void TearDown() override {
        if (db && db->isOpen()) db->endTransaction();
    }
    SqPlace *place() {
        SqPlace *p = SqPlaceCreate();
        EXPECT_TRUE(db->addPlace(p, false));
        return p;
    }
    SqPlaceName *nameOf(SqPlace *p) {
        SqPlaceName *n = SqPlaceNameCreate();
        EXPECT_TRUE(db->addPlaceName(n, false));
        EXPECT_EQ(SqPlaceNameSetPlace(n, p->primaryKey), 1);
        return n;
    }
    SqPhotoInfo *photo() {
        SqPhotoInfo *p = SqPhotoInfoCreate();
        EXPECT_TRUE(db->addPhotoInfo(p, false));
        return p;
    }
    SqEvent *event() {
        SqEvent *e = SqEventCreate();
        EXPECT_TRUE(db->addEvent(e, false));
        return e;
    }
    SqUserPlace *userPlace() {
        SqUserPlace *u = SqUserPlaceCreate();
        EXPECT_TRUE(db->addUserPlace(u, false));
        return u;
    }
    SqGpsTrack *track() {
        SqGpsTrack *t = SqGpsTrackCreate();
        EXPECT_TRUE(db->addGpsTrack(t));
        return t;
    }
    std::string count(const std::string &sql) {
        auto v = queryTexts(db->mOwnerConnection, sql);
        return v.empty() ? "" : v[0];
    }
    TempFolder folder;
    std::unique_ptr<SqDB> db;
};

// What refers to a place decides whether it may be removed.
TEST_F(PlaceTables, PlaceCanDeleteByReference) {
    struct Case {
        const char *what;
        std::function<void(PlaceTables &, SqPlace *)> refer;
        bool canDelete;
    } cases[] = {
        {"nothing refers to it", [](PlaceTables &, SqPlace *) {}, true},
        {"it has a name", [](PlaceTables &t, SqPlace *p) { t.nameOf(p); }, false},
        {"it is a user place's poi",
         [](PlaceTables &t, SqPlace *p) { EXPECT_EQ(SqUserPlaceSetPoi(t.userPlace(), p->primaryKey), 1); }, false},
        {"it is a user place's ocean",
         [](PlaceTables &t, SqPlace *p) { EXPECT_EQ(SqUserPlaceSetOcean(t.userPlace(), p->primaryKey), 1); }, false},
        {"it is a photo's city", [](PlaceTables &t, SqPlace *p) { EXPECT_EQ(SqPhotoInfoSetCity(t.photo(), p->primaryKey), 1); }, false},
        {"it is a photo's aoi", [](PlaceTables &t, SqPlace *p) { EXPECT_EQ(SqPhotoInfoSetAoi(t.photo(), p->primaryKey), 1); }, false},
        {"it is an event's country",
         [](PlaceTables &t, SqPlace *p) { EXPECT_EQ(SqEventSetCountry(t.event(), p->primaryKey), 1); }, false},
        {"it has a child place", [](PlaceTables &t, SqPlace *p) { EXPECT_EQ(SqPlaceSetParent(t.place(), p->primaryKey), 1); }, false},
        {"its child is another place's", [](PlaceTables &t, SqPlace *) { SqPlaceSetParent(t.place(), t.place()->primaryKey); }, true},
    };
    for (const auto &c : cases) {
        SqPlace *p = place();
        c.refer(*this, p);
        EXPECT_EQ(SqPlaceCanDelete(p), c.canDelete) << c.what;
        EXPECT_EQ(db->removePlace(p), c.canDelete) << c.what;
        if (c.canDelete) SqPlaceFree(p);
    }
    SqPlace *detached = SqPlaceCreate();
    EXPECT_FALSE(SqPlaceCanDelete(detached));
    SqPlaceName *notAPlace = SqPlaceNameCreate();
    EXPECT_FALSE(SqPlaceCanDelete(reinterpret_cast<SqPlace *>(notAPlace)));
    SqPlaceFree(detached);
    SqPlaceNameFree(notAPlace);
}

TEST_F(PlaceTables, PlaceWithNamesAndDefaultName) {
    SqPlace *p = place();
    SqPlaceName *n = nameOf(p);
    ASSERT_EQ(SqPlaceSetDefaultName(p, n->primaryKey), 1);
    EXPECT_FALSE(SqPlaceCanDelete(p));
    EXPECT_TRUE(SqPlaceNameCanDelete(n));  // being the default name holds nothing back
    std::vector<SqPlaceName *> names;
    SqPlacePlaceNamesWherePlace(p, names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], n);
    ASSERT_TRUE(db->removePlaceName(n));
    SqPlaceNameFree(n);
    EXPECT_TRUE(SqPlaceCanDelete(p));
}

TEST_F(PlaceTables, ReferenceSettersAndLookups) {
    SqPlace *p = place(), *parent = place();
    SqUserPlace *u = userPlace();
    struct Case {
        const char *what;
        std::function<int()> call;
        int result;
        std::function<bool()> after;
    } cases[] = {
        {"parent: unknown key refused", [&] { return SqPlaceSetParent(p, 999999); }, 0, [&] { return p->parent == 0; }},
        {"parent: a loaded place", [&] { return SqPlaceSetParent(p, parent->primaryKey); }, 1,
         [&] { return p->parent == parent->primaryKey && SqPlaceParentRecord(p) == parent; }},
        {"parent: 0 without a lookup", [&] { return SqPlaceSetParent(p, 0); }, 1,
         [&] { return p->parent == 0 && count("SELECT parent FROM SqPlace WHERE primaryKey=" + std::to_string(p->primaryKey)) == "0"; }},
        {"user place city: unknown key refused", [&] { return SqUserPlaceSetCity(u, 424242); }, 0, [&] { return u->city == 0; }},
        {"user place city: a loaded place", [&] { return SqUserPlaceSetCity(u, parent->primaryKey); }, 1,
         [&] { return SqUserPlaceCityRecord(u) == parent; }},
        {"user place city: 0 clears value and cache", [&] { return SqUserPlaceSetCity(u, 0); }, 1,
         [&] { return u->city == 0 && u->cityCache == nullptr; }},
        {"user place ocean from a record that is no place",
         [&] { return SqUserPlaceSetOceanRecord(u, reinterpret_cast<SqPlace *>(u)); }, 0, [&] { return u->ocean == 0; }},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_TRUE(c.after()) << c.what;
    }

    SqPhotoInfo *ph = photo();
    ASSERT_EQ(SqPhotoInfoSetPoi(ph, p->primaryKey), 1);
    std::vector<SqPhotoInfo *> photos;
    SqPlacePhotoInfosWherePoi(p, photos);
    EXPECT_EQ(photos, std::vector<SqPhotoInfo *>{ph});
    SqPlacePhotoInfosWhereCity(p, photos);
    EXPECT_TRUE(photos.empty());
    // A detached place leaves the vector as it was.
    SqPlace *detached = SqPlaceCreate();
    photos = {ph};
    SqPlacePhotoInfosWhereCity(detached, photos);
    EXPECT_EQ(photos.size(), 1u);
    SqPlaceFree(detached);
}

TEST_F(PlaceTables, LateSubTableRowsAndDictionaries) {
    // A place whose SqPlaceOffline row is missing: setting mapCache inserts
    // the whole row with the current boundary.
    SqPlace *p = place();
    ASSERT_TRUE(SqPlaceSetBoundary(p, id(NSArray::arrayWithObjects(NSNumber::numberWithDouble(1.5)))));
    std::string key = std::to_string(p->primaryKey);
    ASSERT_EQ(SqRunStatement(db->mOwnerConnection, ("DELETE FROM SqPlaceOffline WHERE primaryKey=" + key).c_str()), 0);
    ASSERT_EQ(SqPlaceSetMapCache(p, NSData::dataWithBytes("map", 3)), 1);
    EXPECT_EQ(count("SELECT length(boundary)>0 AND hex(mapCache)='6D6170' FROM SqPlaceOffline WHERE primaryKey=" + key), "1");

    SqGpsTrack *t = track();
    std::string tk = std::to_string(t->primaryKey);
    ASSERT_EQ(SqRunStatement(db->mOwnerConnection, ("DELETE FROM SqGpsTrackPoints WHERE primaryKey=" + tk).c_str()), 0);
    ASSERT_EQ(SqGpsTrackSetPoints(t, id(NSDictionary::dictionaryWithObjectsAndKeys(str("x"), str("lat")))), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SqGpsTrackPoints WHERE points IS NOT NULL AND primaryKey=" + tk), "1");

    struct DictCase {
        const char *what;
        std::function<bool()> check;
    } fromDictionaries[] = {
        {"place without canCache", [] {
             SqPlace *r = SqPlaceCreateFromDictionary(NSDictionary::dictionary().get());
             bool ok = !r->canCache && r->changeMask == 0;
             SqPlaceFree(r);
             return ok;
         }},
        {"user place without radius", [] {
             SqUserPlace *r = SqUserPlaceCreateFromDictionary(NSDictionary::dictionary().get());
             bool ok = r->radius == 0.0 && r->changeMask == 0;
             SqUserPlaceFree(r);
             return ok;
         }},
    };
    for (const auto &c : fromDictionaries) EXPECT_TRUE(c.check()) << c.what;

    SqPlace *bare = place();
    SqUserPlace *unnamed = userPlace();
    SqGpsTrack *named = track();
    ASSERT_EQ(SqGpsTrackSetName(named, str("/tracks/a.gpx")), 1);
    struct BackupCase {
        const char *what;
        Ref<NSMutableDictionary> dictionary;
        NSUInteger keys;
    } backups[] = {
        {"place with nil boundary and map cache", SqPlaceBackupDictionary(bare, true), 10},
        {"user place with nil name and description", SqUserPlaceBackupDictionary(unnamed, true), 12},
        {"named track with nil points", SqGpsTrackBackupDictionary(named, true), 2},
    };
    for (const auto &c : backups) {
        ASSERT_TRUE(c.dictionary) << c.what;
        EXPECT_EQ(c.dictionary->count(), c.keys) << c.what << ": " << c.dictionary->description()->UTF8String();
    }
    EXPECT_TRUE(backups[2].dictionary->objectForKey(str("name")));
}

TEST_F(PlaceTables, UserPlaceCanDeleteByReference) {
    struct Case {
        const char *what;
        std::function<void(PlaceTables &, SqUserPlace *)> refer;
        bool canDelete;
    } cases[] = {
        {"nothing names it", [](PlaceTables &, SqUserPlace *) {}, true},
        {"one event names it", [](PlaceTables &t, SqUserPlace *u) { EXPECT_EQ(SqEventSetNamedPlace(t.event(), u->primaryKey), 1); }, false},
        {"one photo names it", [](PlaceTables &t, SqUserPlace *u) { EXPECT_EQ(SqPhotoInfoSetNamedPlace(t.photo(), u->primaryKey), 1); }, false},
    };
    for (const auto &c : cases) {
        SqUserPlace *u = userPlace();
        c.refer(*this, u);
        EXPECT_EQ(SqUserPlaceCanDelete(u), c.canDelete) << c.what;
        std::vector<SqEvent *> events;
        SqUserPlaceEventsWhereNamedPlace(u, events);
        std::vector<SqPhotoInfo *> photos;
        SqUserPlacePhotoInfosWhereNamedPlace(u, photos);
        EXPECT_EQ(events.empty() && photos.empty(), c.canDelete) << c.what;
    }
}

// The track's side of GpsTracksEventsJoin.
TEST_F(PlaceTables, TrackEventLinks) {
    SqGpsTrack *t = track();
    SqEvent *e = event();
    std::string links = "SELECT COUNT(*) FROM GpsTracksEventsJoin";
    auto clearMasks = [&] {
        SqDBChangeSet changes;
        db->takeAllChanges(changes);
    };
    clearMasks();
    struct Case {
        const char *what;
        std::function<bool()> call;
        bool result;
        const char *rows;
        bool eventMarked;
    } cases[] = {
        {"remove all without links", [&] { return SqGpsTrackRemoveAllEvents(t); }, false, "0", false},
        {"remove a link that does not exist", [&] { return SqGpsTrackRemoveEvent(t, e); }, false, "0", false},
        {"add", [&] { return SqGpsTrackAddEvent(t, e); }, true, "1", true},
        {"add the same event again", [&] { return SqGpsTrackAddEvent(t, e); }, false, "1", false},
        {"can delete while linked", [&] { return SqGpsTrackCanDelete(t); }, false, "1", false},
        {"remove the link", [&] { return SqGpsTrackRemoveEvent(t, e); }, true, "0", true},
        {"can delete without links", [&] { return SqGpsTrackCanDelete(t); }, true, "0", false},
        {"add again", [&] { return SqGpsTrackAddEvent(t, e); }, true, "1", true},
        {"remove all", [&] { return SqGpsTrackRemoveAllEvents(t); }, true, "0", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(count(links), c.rows) << c.what;
        EXPECT_EQ((e->changeMask & kSqEventGpsTracksBit) != 0, c.eventMarked) << c.what;
        clearMasks();
    }
    ASSERT_TRUE(SqGpsTrackAddEvent(t, e));
    KeyList keys;
    SqGpsTrackEventKeys(t, keys);
    EXPECT_EQ(keys, KeyList{e->primaryKey});
    std::vector<SqEvent *> events;
    SqGpsTrackEvents(t, events);
    EXPECT_EQ(events, std::vector<SqEvent *>{e});
    EXPECT_TRUE(SqGpsTrackHasEvent(t, e));

    // An event of another library is refused and nothing is written.
    TempFolder otherFolder;
    SqDB other(otherFolder.path);
    ASSERT_TRUE(other.create());
    ASSERT_EQ(other.beginExclusiveTransaction(), 0);
    SqEvent *foreign = SqEventCreate();
    ASSERT_TRUE(other.addEvent(foreign, false));
    EXPECT_FALSE(SqGpsTrackAddEvent(t, foreign));
    EXPECT_EQ(count(links), "1");
    EXPECT_EQ(queryTexts(other.mOwnerConnection, links)[0], "0");
    other.endTransaction();
}

}  // namespace
