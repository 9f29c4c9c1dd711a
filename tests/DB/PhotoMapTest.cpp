// The library's photo map looked up by key: photos added, removed and all
// let go, with keys packed closely, far apart, or far at first and reached
// later by the others; every key answers what a plain ordered map of the
// same steps holds. The list of the events in key order follows the event
// map the same way.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "support/MessageChannel.h"

#include <map>

namespace {

struct Step {
    enum { Add, AddRange, Remove, RemoveAll } kind;
    uint32_t first, last = 0;  // the key, or the keys of a range
};

struct Case {
    const char *name;
    std::vector<Step> steps;
    std::vector<uint32_t> probes;  // looked up besides every key the steps name
};

TEST(PhotoMapTest, EveryKeyFindsThePhotoTheMapHolds) {
    const uint32_t kTop = 0xffffffffu;
    const Case cases[] = {
        {"keys packed from 1", {{Step::AddRange, 1, 3000}}, {0, 3001, 4500, 6001, kTop}},
        {"a far key before the others reach it",
         {{Step::Add, 5000}, {Step::AddRange, 1, 4000}},
         {4001, 4999, 5001, 9000}},
        {"far keys that stay far", {{Step::Add, kTop}, {Step::Add, 3000000000u}, {Step::AddRange, 0, 50}}, {51, kTop - 1}},
        {"removed near and far, then added again",
         {{Step::AddRange, 1, 2000},
          {Step::Add, 2000000},
          {Step::Remove, 7},
          {Step::Remove, 2000000},
          {Step::Remove, 12345},
          {Step::Add, 7}},
         {8, 1999}},
        {"all let go, then one added",
         {{Step::AddRange, 1, 1500}, {Step::Add, 900000}, {Step::RemoveAll, 0}, {Step::Add, 3}},
         {1, 2, 4, 900000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestStore db;
        std::map<uint32_t, KRPhotoInfo *> held;
        std::vector<uint32_t> named = c.probes;
        auto add = [&](uint32_t key) {
            KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(0, db.get(), 0);
            photo->setKey(key, false);
            db->_addPhotoToMap(photo);
            photo->release();
            held[key] = photo;
            named.push_back(key);
        };
        for (const Step &s : c.steps) {
            switch (s.kind) {
            case Step::Add: add(s.first); break;
            case Step::AddRange:
                for (uint32_t key = s.first; key <= s.last; ++key) add(key);
                break;
            case Step::Remove:
                db->_removePhotoFromMap(s.first);
                held.erase(s.first);
                named.push_back(s.first);
                break;
            case Step::RemoveAll:
                db->_removeAllPhotosFromMap();
                held.clear();
                break;
            }
        }
        for (uint32_t key : named) {
            auto it = held.find(key);
            EXPECT_EQ(db->photoForKey(key), it == held.end() ? nullptr : it->second) << key;
        }
        db->beginTransaction();
        EXPECT_EQ(db->count(), held.size());
        db->endTransaction();
    }
}

// A key offered twice keeps the photo that had it first.
TEST(PhotoMapTest, ATakenKeyKeepsItsPhoto) {
    TestStore db;
    KRPhotoInfo *first = KRPhotoInfo::KRPhotoInfo_new(0, db.get(), 0);
    first->setKey(12, false);
    db->_addPhotoToMap(first);
    KRPhotoInfo *second = KRPhotoInfo::KRPhotoInfo_new(0, db.get(), 0);
    second->setKey(12, false);
    db->_addPhotoToMap(second);
    EXPECT_EQ(db->photoForKey(12), first);
    first->release();
    second->release();
}

// After every step the event list holds the events a plain ordered map of
// the same steps holds, in key order; a list taken before a step stays as it
// was taken.
TEST(PhotoMapTest, TheEventListFollowsTheEventMap) {
    struct EventStep {
        bool add;
        uint32_t key;
    };
    const EventStep steps[] = {{true, 30}, {true, 10}, {true, 20}, {true, 20}, {false, 10}, {true, 5}, {false, 30}};
    TestStore db;
    std::map<uint32_t, KRRoll *> held;
    std::vector<KRRoll *> made;  // kept alive while an earlier list names them
    db->beginWriteTransaction();
    auto keysOf = [](const ImageDB::RollOrder &events) {
        std::vector<uint32_t> keys;
        for (const auto &[key, e] : events) {
            EXPECT_EQ(e->key(), key);
            keys.push_back(key);
        }
        return keys;
    };
    auto heldKeys = [&] {
        std::vector<uint32_t> keys;
        for (const auto &[key, event] : held) keys.push_back(key);
        return keys;
    };
    for (const EventStep &s : steps) {
        SCOPED_TRACE(testing::Message() << (s.add ? "add " : "remove ") << s.key);
        const std::shared_ptr<const ImageDB::RollOrder> before = db->rollsInKeyOrder();
        const std::vector<uint32_t> keysBefore = keysOf(*before);
        if (s.add && !held.count(s.key)) {
            auto *event = new KRRoll();
            event->setKey(s.key);
            event->setDatabase(db.get());
            made.push_back(event);
            held[s.key] = event;
        } else if (s.add) {
            db->addRollToDB(held[s.key]);  // offered again: nothing changes
        } else {
            db->removeRollFromDB(held[s.key]);
            held.erase(s.key);
        }
        EXPECT_EQ(keysOf(*db->rollsInKeyOrder()), heldKeys());
        for (const auto &[key, event] : held) EXPECT_EQ(db->rollForKey(key), event);
        EXPECT_EQ(keysOf(*before), keysBefore);
    }
    db->endTransaction();
    for (KRRoll *event : made) event->release();
}

// The end of a write transaction announces each changed event in key order.
// An announcement that brings in or takes out another event leaves the rest
// of the walk as a walk over the map goes: an event added after the
// announcing one is announced, one added before it or taken out is not.
TEST(PhotoMapTest, AnnouncementsThatChangeTheEventsGoOnAsAWalkOverTheMap) {
    struct Case {
        const char *name;
        uint32_t added, removed;  // at the announcement of event 20 (0: none)
        std::vector<uint32_t> announced;
    };
    const Case cases[] = {
        {"no event comes or goes", 0, 0, {10, 20, 30}},
        {"an event added after the announcing one", 25, 0, {10, 20, 25, 30}},
        {"an event added before the announcing one", 15, 0, {10, 20, 30}},
        {"an event ahead taken out", 0, 30, {10, 20}},
        {"one added and one taken out", 35, 30, {10, 20, 35}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestStore db;
        std::map<const void *, uint32_t> keyOf;
        std::map<uint32_t, KRRoll *> events;
        auto make = [&](uint32_t key) {
            auto *event = new KRRoll();
            event->setKey(key);
            event->noteChange(1, 0);  // outside a library: kept for the next announcement
            keyOf[static_cast<KRSelectable *>(event)] = key;
            events[key] = event;
            return event;
        };
        struct Listener {
            ImageDB *db;
            const Case *c;
            std::map<const void *, uint32_t> *keyOf;
            std::map<uint32_t, KRRoll *> *events;
            std::vector<uint32_t> announced;
        } listener{db.get(), &c, &keyOf, &events, {}};
        MessageReceiver receiver;
        MessageReceiverInit(
            &receiver,
            [](uint32_t message, SupportWord data1, SupportWord, SupportWord, void *self) {
                auto *l = static_cast<Listener *>(self);
                if (message != kMsgEventChanged) return;
                const uint32_t key = l->keyOf->at(reinterpret_cast<const void *>(data1));
                l->announced.push_back(key);
                if (key != 20) return;
                if (l->c->added) l->events->at(l->c->added)->setDatabase(l->db);
                if (l->c->removed) l->db->removeRollFromDB(l->events->at(l->c->removed));
            },
            &listener);
        MessageSenderAddReceiver(db->messageSender(), &receiver);
        db->beginWriteTransaction();
        for (uint32_t key : {10u, 20u, 30u}) make(key)->setDatabase(db.get());
        if (c.added) make(c.added);
        db->endTransaction();
        MessageReceiverDispose(&receiver);
        EXPECT_EQ(listener.announced, c.announced);
        for (const auto &[key, event] : events) event->release();
    }
}

}  // namespace
