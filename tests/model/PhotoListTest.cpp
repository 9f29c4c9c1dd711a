// Photo lists, their ordering and the event and stack chunks.
#include "tests/model/ModelTestSupport.h"

#include <algorithm>
#include <memory>

namespace {

std::vector<uint32_t> keys(const KRPhotoList *list) {
    std::vector<uint32_t> out;
    for (KRPhotoInfo *p : list->photos()) out.push_back(p->key());
    return out;
}

TEST_F(ModelTest, DuplicateEntryRemovedKeepsMembership) {
    KRPhotoInfo *p = addPhoto(1, 100.0);
    KRPhotoList *list = KRPhotoListNew();
    EXPECT_TRUE(list->usesMembershipIndex());
    list->insertPhoto(p, false, -1, false, false);
    list->insertPhoto(p, false, -1, false, false);
    EXPECT_EQ(p->retainCount(), 3);
    list->removeAtIndex(0);
    EXPECT_TRUE(list->contains(p));
    EXPECT_EQ(list->indexOf(p), 0);
    list->removeAtIndex(0);
    EXPECT_FALSE(list->contains(p));
    EXPECT_EQ(p->retainCount(), 1);
    list->removeAtIndex(5);  // out of range: nothing
    KRPhotoListDelete(list);
    EXPECT_EQ(KRPhotoListCount(nullptr), 0);
    EXPECT_EQ(KRPhotoListPhotoAtIndex(nullptr, 0), nullptr);
    EXPECT_EQ(KRPhotoListIndexOf(nullptr, p), -1);
}

// Photos added in one go stand as added one by one: in order, null entries
// left out, retained, a photo given twice contained until its last entry
// goes, and the date range read again.
TEST_F(ModelTest, PhotosAppendedInOneGoStandAsAddedOneByOne) {
    KRPhotoInfo *a = addPhoto(1, 10), *b = addPhoto(2, 20), *c = addPhoto(3, 30);
    std::unique_ptr<KRPhotoList> list(KRPhotoListNew());
    list->insertPhoto(c, false, -1, false, false);
    PhotoDate earliest = 0, latest = 0;
    list->dateRange(&earliest, &latest);
    EXPECT_EQ(latest, 30);
    list->appendPhotos({a, nullptr, b, a});
    EXPECT_EQ(keys(list.get()), (std::vector<uint32_t>{3, 1, 2, 1}));
    EXPECT_EQ(a->retainCount(), 3);
    EXPECT_EQ(b->retainCount(), 2);
    list->dateRange(&earliest, &latest);
    EXPECT_EQ(earliest, 10);
    list->removeAtIndex(1);
    EXPECT_TRUE(list->contains(a));
    EXPECT_EQ(list->indexOf(a), 2);
    list->removeAtIndex(2);
    EXPECT_FALSE(list->contains(a));
    list->appendPhotos({});
    EXPECT_EQ(list->count(), 2);
}

// Membership asked for first after changes, or between them, counts the
// same entries: the index made on the first question holds the list as it
// stands then and follows each change after it.
TEST_F(ModelTest, MembershipAskedLateCountsTheSameEntries) {
    KRPhotoInfo *a = addPhoto(1, 10), *b = addPhoto(2, 20), *c = addPhoto(3, 30);
    for (bool askFirst : {false, true}) {
        std::unique_ptr<KRPhotoList> list(KRPhotoListNew());
        if (askFirst) EXPECT_FALSE(list->contains(a));
        list->appendPhotos({a, b, a});
        list->insertPhoto(c, false, 0, false, false);
        list->insertPhoto(b, true, -1, false, false);  // already there: left out
        EXPECT_EQ(keys(list.get()), (std::vector<uint32_t>{3, 1, 2, 1})) << askFirst;
        list->removeAtIndex(1);
        EXPECT_TRUE(list->contains(a)) << askFirst;
        EXPECT_EQ(list->indexOf(a), 2) << askFirst;
        list->remove(a);
        EXPECT_FALSE(list->contains(a)) << askFirst;
        EXPECT_EQ(list->indexOf(a), -1) << askFirst;
        EXPECT_TRUE(list->contains(b) && list->contains(c)) << askFirst;
        list->removeAll();
        EXPECT_FALSE(list->contains(c)) << askFirst;
        list->insertPhoto(c, true, -1, false, false);
        EXPECT_TRUE(list->contains(c)) << askFirst;
    }
}

// Dates closer than the sort's date grid are equal: the ends are then the
// first and the last by key, whatever the list's order and the dates' own.
TEST_F(ModelTest, DateRangeTakesItsEndsInTheSortsDateOrder) {
    // 100 is 100 x 2^23 grid steps of 2^-23: both dates in one step.
    KRPhotoInfo *later = addPhoto(5, 100.000000001), *earlier = addPhoto(6, 100.0), *last = addPhoto(7, 100.0);
    std::unique_ptr<KRPhotoList> list(KRPhotoListNew());
    for (KRPhotoInfo *p : {last, earlier, later}) list->insertPhoto(p, false, -1, false, false);
    PhotoDate earliest = 0, latest = 0;
    list->dateRange(&earliest, &latest);
    EXPECT_EQ(earliest, 100.000000001);
    EXPECT_EQ(latest, 100.0);
    list->remove(last);
    list->invalidateDateRange();
    list->dateRange(&earliest, &latest);
    EXPECT_EQ(earliest, 100.000000001);
    EXPECT_EQ(latest, 100.0);
}

TEST_F(ModelTest, DateRangeLeavesHiddenEndsOut) {
    KRPhotoInfo *a = addPhoto(1, 10), *b = addPhoto(2, 20), *c = addPhoto(3, 30), *d = addPhoto(4, 40);
    mStore->beginWriteTransaction();
    a->setVisible(false, false);
    d->setVisible(false, false);
    std::unique_ptr<KRPhotoList> list(KRPhotoListNew());
    for (KRPhotoInfo *p : {d, b, a, c}) list->insertPhoto(p, false, -1, false, false);
    PhotoDate earliest = 0, latest = 0;
    list->dateRange(&earliest, &latest);
    EXPECT_EQ(earliest, 20);
    EXPECT_EQ(latest, 30);
    b->setVisible(false, false);
    c->setVisible(false, false);
    list->invalidateDateRange();
    list->dateRange(&earliest, &latest);
    EXPECT_EQ(earliest, 10);
    EXPECT_EQ(latest, 40);
    for (KRPhotoInfo *p : {a, b, c, d}) KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

TEST_F(ModelTest, DatesWithinFloatEpsilonSortByKey) {
    KRPhotoInfo *late = addPhoto(9, 100.0), *early = addPhoto(3, 100.0 + 1e-7), *other = addPhoto(5, 50);
    std::unique_ptr<KRPhotoList> list(KRPhotoListNew());
    mStore->beginTransaction();
    for (KRPhotoInfo *p : {late, early, other}) list->insertPhoto(p, false, -1, false, false);
    list->sortByKind(1, false, 0);
    EXPECT_EQ(keys(list.get()), (std::vector<uint32_t>{5, 3, 9}));
    list->sortByKind(1, true, 0);
    EXPECT_EQ(keys(list.get()), (std::vector<uint32_t>{9, 3, 5}));
    mStore->endTransaction();
}

TEST_F(ModelTest, ListsOfNoneOrOnePhotoStayAsTheyAreInEverySort) {
    KRPhotoInfo *only = addPhoto(7, 100.0);
    std::unique_ptr<KRPhotoList> empty(KRPhotoListNew()), one(KRPhotoListNew());
    mStore->beginTransaction();
    one->insertPhoto(only, false, -1, false, false);
    for (int32_t kind = 1; kind <= 7; ++kind)
        for (int32_t eventOrder : {0, 1, 7})
            for (bool descending : {false, true}) {
                empty->sortByKind(kind, descending, eventOrder);
                one->sortByKind(kind, descending, eventOrder);
                EXPECT_EQ(empty->count(), 0);
                EXPECT_EQ(keys(one.get()), (std::vector<uint32_t>{7})) << "kind " << kind;
            }
    mStore->endTransaction();
}

TEST_F(ModelTest, ComparatorIsAStrictWeakOrderingForEveryKind) {
    std::vector<KRPhotoInfo *> photos;
    mStore->beginWriteTransaction();
    for (uint32_t k = 1; k <= 12; ++k) {
        KRPhotoInfo *p = addPhoto(k, double(k % 3) + (k % 2) * 1e-8);
        p->setCaption(k % 2 ? "b"_ns : "A"_ns, false, true);
        p->setRating(uint16_t(k % 4), false, true);
        p->setEventKey(k % 5, false);  // events unknown to the store
        photos.push_back(p);
    }
    photos.push_back(nullptr);
    for (int32_t kind = 0; kind <= 8; ++kind)
        for (int32_t order : {0, 1, 3, 5, 9})
            for (bool desc : {false, true}) {
                KRPhotoComparator cmp{kind, desc, order, nullptr};
                for (KRPhotoInfo *a : photos) {
                    EXPECT_FALSE(cmp(a, a)) << kind;
                    for (KRPhotoInfo *b : photos) {
                        if (cmp(a, b)) { EXPECT_FALSE(cmp(b, a)) << kind << " " << order; }
                        for (KRPhotoInfo *c : photos) {
                            bool ab = cmp(a, b), bc = cmp(b, c), ac = cmp(a, c);
                            if (ab && bc) { EXPECT_TRUE(ac) << kind << " " << order; }
                            // incomparability is transitive
                            bool eab = !ab && !cmp(b, a), ebc = !bc && !cmp(c, b), eac = !ac && !cmp(c, a);
                            if (eab && ebc) { EXPECT_TRUE(eac) << kind << " " << order; }
                        }
                    }
                }
            }
    for (KRPhotoInfo *p : photos)
        if (p) KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

// Three events (earliest dates 30, 10, 20; names Beach, Zoo, Mountains),
// a photo without an event and one whose event the store does not know.
// Orders worked out by hand from the sort rules: grouped, the events go
// apart first in the event order (whatever the direction; missing events
// take the first place, or with no event order come first), then the kind,
// date and key in the direction.
TEST_F(ModelTest, SortsFollowTheEventOrderThenTheKind) {
    struct Row {
        uint32_t key;
        double date;
        uint32_t event;
        uint16_t rating;
        const char *caption;
    };
    const Row rows[] = {{1, 31, 100, 2, "b"}, {2, 30, 100, 5, "a"}, {3, 40, 200, 2, "c"}, {4, 10, 200, 1, "a"},
                        {5, 20, 300, 5, "d"}, {6, 25, 0, 3, "e"},   {7, 5, 999, 0, "f"}};
    std::vector<KRPhotoInfo *> photos;
    for (const Row &r : rows) photos.push_back(addPhoto(r.key, r.date, r.event));
    mStore->beginWriteTransaction();
    std::vector<KRRoll *> rolls;
    for (auto [key, name] : {std::pair<uint32_t, const char *>{100, "Beach"}, {200, "Zoo"}, {300, "Mountains"}}) {
        auto *roll = new KRRoll();
        roll->setKey(key);
        roll->setDatabase(mStore.get());
        roll->setName(NSSTR(name));
        mStore->addRollToDB(roll);
        rolls.push_back(roll);
    }
    for (size_t i = 0; i < photos.size(); ++i) {
        photos[i]->setCaption(NSSTR(rows[i].caption), false, true);
        photos[i]->setRating(rows[i].rating, false, true);
        if (KRRoll *roll = mStore->rollForKey(rows[i].event)) roll->KRPhotoList::insertPhoto(photos[i], false, -1, false, false);
    }
    struct Case {
        int32_t kind;
        bool descending;
        int32_t eventOrder;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {1, false, 1, {6, 4, 3, 7, 5, 2, 1}},  // events by date: 200, 300, 100; 0 and 999 take the first place
        {1, true, 1, {6, 3, 4, 7, 5, 1, 2}},   // the direction turns only the photos within an event
        {6, false, 5, {6, 1, 2, 7, 5, 4, 3}},  // events by date, latest first: 100, 300, 200; by rating
        {1, false, 3, {6, 2, 1, 7, 5, 4, 3}},  // events by name: Beach, Mountains, Zoo
        {5, false, 0, {6, 7, 4, 3, 5, 2, 1}},  // no event order: missing events first, then by date
        {4, false, 0, {4, 2, 1, 3, 5, 6, 7}},  // captions; equal captions by date
        {4, true, 0, {7, 6, 5, 3, 1, 2, 4}},
        {6, true, 0, {2, 5, 6, 3, 1, 4, 7}},   // equal ratings by date, latest first
    };
    for (const Case &c : cases) {
        std::unique_ptr<KRPhotoList> list(KRPhotoListNew());
        for (KRPhotoInfo *p : photos) list->insertPhoto(p, false, -1, false, false);
        list->sortByKind(c.kind, c.descending, c.eventOrder);
        EXPECT_EQ(keys(list.get()), c.expected) << c.kind << " " << c.descending << " " << c.eventOrder;
    }
    // In the order of another list: photos it lacks first, by date.
    std::unique_ptr<KRPhotoList> order(KRPhotoListNew()), list(KRPhotoListNew());
    for (uint32_t k : {5u, 3u, 1u, 5u}) order->insertPhoto(photos[k - 1], false, -1, false, false);
    for (KRPhotoInfo *p : photos) list->insertPhoto(p, false, -1, false, false);
    list->sortInOrderOf(order.get());
    EXPECT_EQ(keys(list.get()), (std::vector<uint32_t>{7, 4, 6, 2, 5, 3, 1}));
    for (KRRoll *roll : rolls) {
        mStore->removeRollFromDB(roll);
        roll->release();
    }
    for (KRPhotoInfo *p : photos) KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

// A list's events: each distinct one once, in first-seen order, whether its
// photos stand in one run or apart; a photo without event adds none.
TEST_F(ModelTest, AListsEventsStandOnceInFirstSeenOrder) {
    mStore->beginWriteTransaction();
    std::vector<KRRoll *> rolls;
    for (uint32_t key : {100u, 200u, 300u}) {
        auto *roll = new KRRoll();
        roll->setKey(key);
        roll->setDatabase(mStore.get());
        mStore->addRollToDB(roll);
        rolls.push_back(roll);
    }
    const struct {
        std::vector<uint32_t> events;  // of the list's photos, in order
        std::vector<uint32_t> expected;
    } cases[] = {
        {{100, 100, 200, 100, 0, 300, 200}, {100, 200, 300}},
        {{300, 300, 300}, {300}},
        {{0, 200, 0, 200, 100, 100}, {200, 100}},
        {{0}, {}},
    };
    uint32_t next = 1;
    std::vector<KRPhotoInfo *> made;
    for (const auto &c : cases) {
        std::unique_ptr<KRPhotoList> list(KRPhotoListNew());
        for (uint32_t event : c.events) {
            made.push_back(addPhoto(next, double(next), event));
            list->insertPhoto(made.back(), false, -1, false, false);
            ++next;
        }
        std::unique_ptr<std::vector<KRRoll *>> found(list->newRollVector());
        std::vector<uint32_t> keysFound;
        for (KRRoll *roll : *found) keysFound.push_back(roll->key());
        EXPECT_EQ(keysFound, c.expected);
    }
    for (KRRoll *roll : rolls) {
        mStore->removeRollFromDB(roll);
        roll->release();
    }
    for (KRPhotoInfo *p : made) KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

TEST_F(ModelTest, KeyPhotoScoresPickTheFirstOfEqualsAndListLaterFirst) {
    KRPhotoInfo *a = addPhoto(1, 1), *b = addPhoto(2, 2);
    std::unique_ptr<KRPhotoList> list(KRPhotoListNew());
    mStore->beginTransaction();
    list->insertPhoto(a, false, -1, false, false);
    list->insertPhoto(b, false, -1, false, false);
    EXPECT_EQ(list->pickKeyPhoto(0), a);
    std::unique_ptr<KRPhotoList> scored(list->newListByScore(5, 0));
    EXPECT_EQ(keys(scored.get()), (std::vector<uint32_t>{2, 1}));
    mStore->endTransaction();
}

TEST_F(ModelTest, KeySetsAreLittleEndianBlobs) {
    KRKeySet set{0x01020304u, 7u};
    auto data = KRKeySetToData(set);
    ASSERT_EQ(data->length(), 8u);
    const uint8_t *b = data->bytes();
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(b[4], 4);
    EXPECT_EQ(b[7], 1);
    KRKeySet back;
    KRKeySetAddData(back, NSData::dataWithBytes(b, 7));  // a trailing partial word is ignored
    EXPECT_EQ(back, KRKeySet{7u});
    EXPECT_FALSE(KRKeySetInsert(back, 7));
    EXPECT_TRUE(KRKeySetErase(back, 7));
}

TEST_F(ModelTest, HoldersOwnTheirCopies) {
    KRPhotoInfo *p = addPhoto(1, 1);
    KRPhotoList *list = KRPhotoListNew();
    list->insertPhoto(p, false, -1, false, false);
    auto holder = PLHolder::hold(list);
    KRPhotoListDelete(list);
    EXPECT_EQ(KRPhotoListCount(holder->photoList()), 1);
    KRPhotoList *held = holder->photoList();
    holder->setPhotoList(held);  // the same pointer: nothing changes
    EXPECT_EQ(holder->photoList(), held);
    holder = nullptr;
    EXPECT_EQ(p->retainCount(), 1);
}

// ---- Stacks and events

TEST_F(ModelTest, StackChunksRoundTripAndZeroKeysAreSkipped) {
    KRPhotoInfo *a = addPhoto(11, 1), *b = addPhoto(12, 2), *c = addPhoto(13, 3);
    mStore->beginWriteTransaction();
    auto *stack = new KRStack();
    stack->setKey(4);
    stack->setDatabase(mStore.get());
    for (KRPhotoInfo *p : {a, b, c}) stack->insertPhoto(p, false, -1, false, false);
    stack->setKeyPhotoAtIndex(2);
    stack->setStoredKeyPhotoKey(13);
    IFFStreamPtr out(IFFWriterCreate());
    stack->writeIFFData(out.get());
    stack->release();  // leaves the store; members keep stack key 0
    for (KRPhotoInfo *p : {a, b, c}) p->setStackKey(4, false);
    // One more member key 0 in front of the written keys.
    auto bytes = IFFStreamCopyBytes(out.get());
    IFFStreamPtr in(IFFReaderCreateWithBytes(bytes.data(), bytes.size()));
    auto *back = new KRStack();
    back->readIFFData(mStore.get(), in.get());
    EXPECT_EQ(back->key(), 4u);
    EXPECT_EQ(back->storedKeyPhotoKey(), 13u);
    EXPECT_EQ(keys(back), (std::vector<uint32_t>{13, 11, 12}));
    EXPECT_EQ(back->keyPhoto(), c);
    back->release();
    IFFStreamPtr zero(IFFWriterCreate());
    uint8_t payload[8] = {0, 0, 0, 0, 0, 0, 0, 11};
    IFFWriterAppendU32(zero.get(), kKRChunkStackKey, 4);
    IFFWriterAppendBytes(zero.get(), kKRChunkStackPhotoKeys, payload, 8);
    auto *third = new KRStack();
    third->readIFFData(mStore.get(), zero.get());
    EXPECT_EQ(keys(third), (std::vector<uint32_t>{11}));
    third->release();
    for (KRPhotoInfo *p : {a, b, c}) KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

TEST_F(ModelTest, EventChunksRoundTripWithoutLocationOfFloatMax) {
    KRPhotoInfo *a = addPhoto(21, 5, 8), *b = addPhoto(22, 6, 8);
    mStore->beginWriteTransaction();
    auto *roll = new KRRoll();
    roll->setKey(8);
    roll->setDatabase(mStore.get());
    roll->setName("Trip"_ns);
    roll->KRPhotoList::insertPhoto(a, false, -1, false, false);
    roll->KRPhotoList::insertPhoto(b, false, -1, false, false);
    roll->setKeyPhotoAtIndex(1);
    IFFStreamPtr out(IFFWriterCreate());
    roll->writeIFFData(out.get());
    EXPECT_EQ(IFFStreamFindChunk(out.get(), IFFTypeCode("lcLA")), nullptr);
    EXPECT_EQ(IFFStreamFindChunk(out.get(), IFFTypeCode("lcLO")), nullptr);
    auto uid = roll->uid();
    roll->release();
    for (KRPhotoInfo *p : {a, b}) p->setEventKey(8, false);
    auto *back = new KRRoll();
    back->readIFFData(mStore.get(), out.get());
    EXPECT_EQ(back->key(), 8u);
    EXPECT_EQ(back->storedKeyPhotoKey(), 22u);
    EXPECT_EQ(back->effectiveKeyPhoto(), b);
    EXPECT_EQ(keys(back), (std::vector<uint32_t>{21, 22}));
    EXPECT_TRUE(back->uid()->isEqualToString(uid));
    EXPECT_TRUE(back->name(false, false)->isEqualToString("Trip"_ns));
    back->release();
    for (KRPhotoInfo *p : {a, b}) KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

TEST_F(ModelTest, EventWithoutPhotosReportsItsOwnDate) {
    mStore->beginWriteTransaction();
    auto *roll = new KRRoll();
    roll->setRollDate(1234);
    PhotoDate e = 0, l = 0;
    roll->dateRange(&e, &l);
    EXPECT_EQ(e, 1234);
    EXPECT_EQ(l, 1234);
    roll->release();
    mStore->endTransaction();
}

}  // namespace

namespace {

TEST_F(ModelTest, EventFromTheAlbumExportElementAndBack) {
    Ref<NSError> error;
    auto xml = NSXMLElement::elementWithXMLString(
        "<roll><useritemguid>ABC-1</useritemguid><name>Trip &amp; more</name>"
        "<date>Tue, 14 Jul 2009 10:11:12 GMT</date><comment>Warm</comment><rollID>7</rollID></roll>"_ns,
        &error);
    ASSERT_TRUE(xml);
    auto *roll = new KRRoll(xml);
    EXPECT_TRUE(roll->uid()->isEqualToString("ABC-1"_ns));
    EXPECT_TRUE(roll->name(false, false)->isEqualToString("Trip & more"_ns));
    EXPECT_EQ(roll->rollID(), 7u);
    int32_t y, m, d;
    PhotoDateGetYearMonthDay(roll->rollDate(), &y, &m, &d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20090714);
    auto back = roll->xmlElement();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->childCount(), 5u);  // no key photo
    EXPECT_TRUE(back->childAtIndex(1)->stringValue()->isEqualToString("Trip & more"_ns));
    EXPECT_TRUE(back->childAtIndex(4)->stringValue()->isEqualToString("7"_ns));
    roll->setUid(nullptr);
    EXPECT_FALSE(roll->xmlElement());
    roll->release();
}

}  // namespace
