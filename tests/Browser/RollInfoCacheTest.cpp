// The event membership snapshot: what it records, putting photos back into
// their events, re-creating deleted and empty events under their keys, and
// removing an event that a restore empties.
#include "Browser/KRRollInfoCache.h"

#include "tests/fixtures/VirtualScreenSession.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"

#include <gtest/gtest.h>

namespace {

// A store that owns its events as the library does: adding retains,
// removing releases.
class OwningStore : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    // Events refer to their store: the test lets them go before the store.
    void dropEvents() {
        std::vector<KRRoll *> events;
        events.swap(owned);
        for (KRRoll *e : events) {
            FakeLibraryStore::removeRollFromDB(e);
            e->release();
        }
    }
    void addRollToDB(KRRoll *roll) override {
        if (!roll || rollForKey(roll->key())) return;
        FakeLibraryStore::addRollToDB(roll);
        roll->retain();
        owned.push_back(roll);
    }
    void removeRollFromDB(KRRoll *roll) override {
        auto it = std::find(owned.begin(), owned.end(), roll);
        if (it == owned.end()) return;
        FakeLibraryStore::removeRollFromDB(roll);
        owned.erase(it);
        ++removed;
        roll->release();
    }
    std::vector<KRRoll *> owned;
    int removed = 0;
};

class RollInfoCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.pinDesktop("roll-cache"));
        store = makeRef<OwningStore>(session.home);
    }
    void TearDown() override {
        KRPhotoListDelete(list);
        list = nullptr;
        if (store) store->dropEvents();
        store = nullptr;
        kr::fs::removeItem(session.home);
    }
    KRPhotoInfo *photo(uint32_t key, double date) {
        auto *p = new KRPhotoInfo(store.get(), nullptr);
        store->beginWriteTransaction();
        p->setKey(key, false);
        SqPhotoInfoSetPrimaryKey(p->record(), key);
        SqPhotoInfoSetPhotoDate(p->record(), date);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
        store->adoptPhoto(p);
        return p;
    }
    KRRoll *event(uint32_t key, const char *name, std::initializer_list<KRPhotoInfo *> photos) {
        store->beginWriteTransaction();
        auto *roll = new KRRoll();
        roll->setKey(key);
        roll->setDatabase(store.get());
        store->addRollToDB(roll);
        roll->release();
        roll->setName(NSString::stringWithUTF8String(name));
        roll->setComment("a comment"_ns);
        roll->setDisplayOrder(int32_t(key) * 10);
        for (KRPhotoInfo *p : photos) roll->addPhoto(p, false);
        store->endTransaction();
        return roll;
    }
    void move(KRPhotoInfo *p, KRRoll *from, KRRoll *to) {
        store->beginWriteTransaction();
        from->remove(p);
        to->addPhoto(p, false);
        store->endTransaction();
    }
    KRPhotoList *listOf(std::initializer_list<KRPhotoInfo *> photos) {
        KRPhotoListDelete(list);
        list = KRPhotoListNew();
        for (KRPhotoInfo *p : photos) KRPhotoListAddPhoto(list, p);
        return list;
    }
    uint32_t eventOf(KRPhotoInfo *p) {
        store->beginTransaction();
        uint32_t k = p->eventKey();
        store->endTransaction();
        return k;
    }

    fixtures::VirtualScreenSession session;
    Ref<OwningStore> store;
    KRPhotoList *list = nullptr;
};

TEST_F(RollInfoCacheTest, APhotoListedTwiceAndTwoPhotosOfAnEventAreRecordedOnce) {
    KRPhotoInfo *a = photo(1, 100), *b = photo(2, 90), *c = photo(3, 50);
    event(10, "Beach", {a, b});
    event(20, "Hills", {c});
    auto cache = KRRollInfoCache::cacheForPhotoList(listOf({a, a, b, c}));
    EXPECT_EQ(cache->keyMap().size(), 3u);
    ASSERT_EQ(cache->infoMap().size(), 2u);
    const RollInfoCacheRecord &beach = cache->infoMap().at(10);
    EXPECT_STREQ(beach.name->UTF8String().c_str(), "Beach");
    EXPECT_STREQ(beach.comment->UTF8String().c_str(), "a comment");
    EXPECT_EQ(beach.displayOrder, 100);
    EXPECT_EQ(cache->keyMap().at(2).eventKey, 10u);
    EXPECT_EQ(cache->keyMap().at(3).eventKey, 20u);
    EXPECT_EQ(store->violations(), 0) << store->lastViolation();
}

TEST_F(RollInfoCacheTest, RestoringPutsPhotosBackAndRemovesTheEventItEmpties) {
    KRPhotoInfo *a = photo(1, 100), *b = photo(2, 90), *c = photo(3, 50);
    KRRoll *beach = event(10, "Beach", {a, b});
    KRRoll *hills = event(20, "Hills", {c});
    auto before = KRRollInfoCache::cacheForPhotoList(listOf({a, b, c}));
    move(c, hills, beach);  // hills is now empty but still there
    before->restoreForPhotoList(listOf({a, b, c}), true);
    EXPECT_EQ(eventOf(c), 20u);
    EXPECT_EQ(eventOf(a), 10u);
    // a snapshot taken after moving a and b into hills: restoring it empties beach
    move(a, beach, hills);
    move(b, beach, hills);
    auto after = KRRollInfoCache::cacheForPhotoList(listOf({a, b, c}));
    before->restoreForPhotoList(listOf({a, b, c}), true);
    after->restoreForPhotoList(listOf({a, b, c}), true);
    EXPECT_EQ(eventOf(a), 20u);
    EXPECT_EQ(store->rollForKey(10), nullptr);
    EXPECT_EQ(store->removed, 1);
    // and the first snapshot brings beach back under its key, twice in a row the same
    before->restoreForPhotoList(listOf({a, b, c}), true);
    before->restoreForPhotoList(listOf({a, b, c}), true);
    KRRoll *back = store->rollForKey(10);
    ASSERT_TRUE(back);
    store->beginTransaction();
    EXPECT_STREQ(back->name(true, false)->UTF8String().c_str(), "Beach");
    EXPECT_STREQ(back->comment(true)->UTF8String().c_str(), "a comment");
    EXPECT_EQ(back->displayOrder(), 100);
    EXPECT_EQ(back->count(), 2);
    store->endTransaction();
    EXPECT_EQ(eventOf(a), 10u);
    EXPECT_EQ(eventOf(c), 20u);
    EXPECT_EQ(store->violations(), 0) << store->lastViolation();
}

TEST_F(RollInfoCacheTest, EmptyEventsOfTheSnapshotAreMadeAgain) {
    KRPhotoInfo *a = photo(1, 100);
    event(10, "Beach", {a});
    KRRoll *empty = event(30, "Nothing yet", {});
    KRSelectionList events;
    events.insertSelectable(empty, false, 0);
    auto cache = KRRollInfoCache::cacheForPhotoList(listOf({a}), &events);
    EXPECT_EQ(cache->infoMap().size(), 2u);
    store->beginWriteTransaction();
    store->removeRollFromDB(empty);
    store->endTransaction();
    ASSERT_EQ(store->rollForKey(30), nullptr);
    cache->restoreForPhotoList(listOf({a}), true);
    KRRoll *back = store->rollForKey(30);
    ASSERT_TRUE(back);
    store->beginTransaction();
    EXPECT_STREQ(back->name(true, false)->UTF8String().c_str(), "Nothing yet");
    EXPECT_EQ(back->displayOrder(), 300);
    store->endTransaction();
    // An empty list restores nothing on the photo side.
    KRRollInfoCache::cacheForPhotoList(nullptr)->restoreForPhotoList(nullptr, true);
}

}  // namespace
