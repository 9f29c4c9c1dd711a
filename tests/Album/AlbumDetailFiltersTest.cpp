// The detail albums' conditions: the events an event detail album shows
// grow and shrink by key (checked against the database's own photo-event
// links), the shown album updates the event headers, and the events,
// persons and places the detail albums name.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "DB/OldArchiveRecords.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSValue.h"

#include <set>

namespace {

class DetailHost : public AlbumAppHost {
public:
    DetailHost() { AlbumSetAppHost(this); }
    ~DetailHost() override { AlbumSetAppHost(nullptr); }
    void smartNameAlbum(NSObject *album, const Ref<NSObject> &) override { named.push_back(album); }
    void setShowFilmRolls(bool show, bool) override { headers.push_back(show); }
    std::vector<NSObject *> named;
    std::vector<bool> headers;
};

std::set<Key> asSet(const std::vector<Key> &keys) { return {keys.begin(), keys.end()}; }

Ref<Filter> condition(int32_t type, int32_t operation, const std::vector<Key> &query, int32_t intArg1 = 0) {
    auto f = Filter::initWithType(type, operation);
    auto numbers = NSMutableArray::array();
    for (Key k : query) numbers->addObject(NSNumber::numberWithUnsignedLong(k));
    f->setUserInfo(NSDictionary::dictionaryWithObject(numbers, "QueryValue"_ns));
    f->setIntArg1(intArg1);
    return f;
}

class AlbumDetailFiltersTest : public AlbumsMadeInSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(24);
        for (const std::string &k : albumQuery(root.file("KestroMain.db"), "SELECT DISTINCT event FROM SqPhotoInfo "
                                                                           "WHERE event != 0 ORDER BY event"))
            events.push_back(Key(std::stoul(k)));
        ASSERT_GE(events.size(), 3u);
    }

    // The photos of the events, as the database links them.
    std::set<Key> photosOfEvents(const std::vector<Key> &keys) {
        std::string list;
        for (Key k : keys) list += (list.empty() ? "" : ",") + std::to_string(k);
        std::set<Key> out;
        for (const std::string &p : albumQuery(root.file("KestroMain.db"),
                                               "SELECT primaryKey FROM SqPhotoInfo WHERE event IN (" + list + ")"))
            out.insert(Key(std::stoul(p)));
        return out;
    }

    // A smart album under a reserved key, in the store, with the conditions.
    Ref<FilterAlbum> detail(Key key, const std::vector<Ref<Filter>> &conditions) {
        Ref<FilterAlbum> album = inLibrary<FilterAlbum>(key);
        db->beginWriteTransaction();
        album->setAlbumMgr(mgr);
        for (const auto &c : conditions) album->addFilter(c);
        db->endTransaction();
        return album;
    }

    std::set<Key> shown(FilterAlbum *album) {
        db->beginWriteTransaction();
        album->_forceFilterScheduling();
        db->endTransaction();
        db->beginTransaction();
        std::set<Key> keys = asSet(album->photoKeys());
        db->endTransaction();
        return keys;
    }

    std::vector<Key> events;
};

}  // namespace

TEST_F(AlbumDetailFiltersTest, EventsJoinAndLeaveTheEventDetailAlbums) {
    DetailHost host;
    auto eventDetail = detail(kEventDetailAlbumKey, {Filter::rollFilterWithRollsInKeyMgr(KeyMgr::keyMgrWithKey(events[0]))});
    auto emptyEvent = detail(kEmptyEventAlbumKey, {Filter::rollFilterWithRollsInKeyMgr(KeyMgr::keyMgrWithKey(events[0]))});
    EXPECT_EQ(shown(eventDetail.get()), photosOfEvents({events[0]}));
    doc->setCurrentAlbum(eventDetail.get());

    mgr->addKeyToDetailFilter(events[1], nullptr);
    EXPECT_EQ(asSet(mgr->eventKeysInDetailAlbum(eventDetail.get())->keys()), asSet({events[0], events[1]}));
    EXPECT_EQ(asSet(mgr->eventKeysInDetailAlbum(emptyEvent.get())->keys()), asSet({events[0], events[1]}));
    EXPECT_EQ(shown(eventDetail.get()), photosOfEvents({events[0], events[1]}));
    EXPECT_EQ(host.named, (std::vector<NSObject *>{eventDetail.get()})) << "only the event detail album is renamed";
    EXPECT_EQ(host.headers, (std::vector<bool>{true})) << "the shown album: two events, with headers";

    // Base keys the albums do not show: nothing changes.
    mgr->addKeyToDetailFilter(events[2], KeyMgr::keyMgrWithKey(events[2]));
    EXPECT_EQ(asSet(mgr->eventKeysInDetailAlbum(eventDetail.get())->keys()), asSet({events[0], events[1]}));
    // Base keys they do show: the change is made.
    mgr->addKeyToDetailFilter(events[2], KeyMgr::keyMgrWithKey(events[1]));
    EXPECT_EQ(asSet(mgr->eventKeysInDetailAlbum(eventDetail.get())->keys()), asSet({events[0], events[1], events[2]}));

    mgr->removeKeyFromDetailFilter(events[0], nullptr);
    mgr->removeKeyFromDetailFilter(events[2], nullptr);
    EXPECT_EQ(mgr->eventKeysInDetailAlbum(eventDetail.get())->keys(), std::vector<Key>{events[1]});
    EXPECT_EQ(shown(eventDetail.get()), photosOfEvents({events[1]}));
    EXPECT_EQ(host.headers.back(), false) << "one event: no headers";
    EXPECT_EQ(mgr->eventKeysInDetailAlbum(eventDetail.get())->db(), db);
    doc->setCurrentAlbum(nullptr);
}

TEST_F(AlbumDetailFiltersTest, OnlyDetailAlbumsWithAnEventConditionTakeKeys) {
    DetailHost host;
    auto ordinary = detail(900001, {Filter::rollFilterWithRollsInKeyMgr(KeyMgr::keyMgrWithKey(events[0]))});
    auto noEvents = detail(kEventDetailAlbumKey, {condition(kFilterPeople, kFilterEqual, {1})});
    mgr->_addKeyToDetailFilter(events[1], nullptr, ordinary.get(), true, true);
    mgr->_addKeyToDetailFilter(events[1], nullptr, noEvents.get(), true, true);
    EXPECT_EQ(mgr->eventKeysInDetailAlbum(ordinary.get())->keys(), std::vector<Key>{events[0]});
    EXPECT_TRUE(host.named.empty());
    EXPECT_TRUE(host.headers.empty());
}

TEST_F(AlbumDetailFiltersTest, EventsPersonsAndPlacesTheDetailAlbumsName) {
    // The last-import album and a plain detail album: the events of their photos.
    Ref<Album> lastImport = inLibrary<Album>(kLastImportAlbumKey);
    std::vector<Key> held;
    for (Key p : photosOfEvents({events[0], events[2]})) held.push_back(p);
    db->beginWriteTransaction();
    lastImport->addPhotoKeys(held);
    db->endTransaction();
    EXPECT_EQ(asSet(mgr->eventKeysInDetailAlbum(lastImport.get())->keys()), asSet({events[0], events[2]}));

    auto people = detail(kPeopleDetailAlbumKey, {condition(kFilterPeople, kFilterEqual, {3, 4}),
                                                 condition(kFilterPeople, 0, {9}),
                                                 condition(kFilterPeople, kFilterEqual, {4, 5})});
    EXPECT_EQ(asSet(mgr->personKeysInDetailAlbum(people.get())->keys()), asSet({3, 4, 5}));
    EXPECT_EQ(mgr->personKeysInDetailAlbum(people.get())->count(), 3u) << "each person once";
    auto notPeople = detail(900002, {condition(kFilterPeople, kFilterEqual, {3})});
    EXPECT_EQ(mgr->personKeysInDetailAlbum(notPeople.get())->count(), 0u);

    auto places = detail(kPlacesDetailAlbumKey, {condition(kFilterPlaces, 0, {}, 1), condition(kFilterPlaces, 0, {}, 0),
                                                 condition(kFilterPlaces, 0, {}, 7), condition(kFilterPeople, 0, {}, 1)});
    EXPECT_EQ(mgr->placeCountInDetailAlbum(places.get()), 2);
    EXPECT_EQ(mgr->placeCountInDetailAlbum(people.get()), 0);
}
