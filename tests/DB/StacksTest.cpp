// Stacks in the store: stacking moves photos into one stack and one event,
// old stacks left with a single photo dissolve, moving into a stack honours
// the anchor, unstacking clears every member.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"

namespace {

// A store (no database) with events 100 and 200 holding photos 1-4 and 5-8,
// inside a write transaction for the whole test.
class StacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        db->_setNextKey(1000);
        db->beginWriteTransaction();
        for (uint32_t eventKey : {100u, 200u}) {
            auto *event = new KRRoll();
            event->setKey(eventKey);
            event->setDatabase(db.get());
            event->release();
        }
        for (uint32_t key = 1; key <= 8; ++key) {
            KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(0, db.get(), 0);
            photo->setKey(key, false);
            db->_addPhotoInfo(photo);
            db->rollForKey(key <= 4 ? 100 : 200)->addPhoto(photo, true);
            photo->release();
        }
    }
    void TearDown() override { db->endTransaction(); }

    KRPhotoInfo *p(uint32_t key) { return db->photoForKey(key); }
    KRPhotoList *list(std::initializer_list<uint32_t> keys) {
        KRPhotoList *l = KRPhotoListNew();
        for (uint32_t k : keys) KRPhotoListAddPhoto(l, p(k));
        mLists.push_back(l);
        return l;
    }
    std::vector<uint32_t> members(KRStack *stack) {
        std::vector<uint32_t> keys;
        for (int32_t i = 0; stack && i < stack->count(); ++i) keys.push_back(KRPhotoListPhotoAtIndex(stack, i)->key());
        return keys;
    }
    ~StacksTest() override {
        for (KRPhotoList *l : mLists) KRPhotoListDelete(l);
    }

    TestStore db;
    std::vector<KRPhotoList *> mLists;
};

using Keys = std::vector<uint32_t>;

}  // namespace

TEST_F(StacksTest, StackingGathersPhotosIntoOneEvent) {
    KRStack *stack = db->createStackFromListOfPhotos(list({6, 2, 7}), false);  // none stacked: the first photo's event
    ASSERT_TRUE(stack);
    EXPECT_EQ(members(stack), (Keys{6, 2, 7}));
    for (uint32_t k : {6u, 2u, 7u}) {
        EXPECT_EQ(p(k)->stackKey(), stack->key()) << k;
        EXPECT_EQ(p(k)->eventKey(), 200u) << k;
    }
    // Joining an existing stack: the event of its first stacked photo.
    KRStack *same = db->createStackFromListOfPhotos(list({1, 7, 3}), false);
    EXPECT_EQ(same, stack);
    EXPECT_EQ(members(stack), (Keys{6, 2, 7, 1, 3}));
    EXPECT_EQ(p(1)->eventKey(), 200u);
    EXPECT_EQ(db->stackCount(), 1u);
}

TEST_F(StacksTest, ForcedNewStackDissolvesStacksLeftWithOnePhoto) {
    KRStack *a = db->createStackFromListOfPhotos(list({1, 2}), true);
    KRStack *b = db->createStackFromListOfPhotos(list({5, 6}), true);
    ASSERT_NE(a, b);
    const uint32_t aKey = a->key(), bKey = b->key();
    KRStack *c = db->createStackFromListOfPhotos(list({1, 5}), true);
    EXPECT_EQ(members(c), (Keys{1, 5}));
    EXPECT_EQ(p(2)->stackKey(), 0u);
    EXPECT_EQ(p(6)->stackKey(), 0u);
    EXPECT_FALSE(db->stackForKey(aKey));
    EXPECT_FALSE(db->stackForKey(bKey));
    EXPECT_EQ(db->stackCount(), 1u);
}

TEST_F(StacksTest, MovingIntoAStackHonoursTheAnchor) {
    KRStack *stack = db->createStackFromListOfPhotos(list({1, 2, 3, 4}), false);
    // The anchor 2 is itself moved: the next unmoved photo (4) takes its place.
    db->movePhotos(list({5, 2, 3}), stack, p(2));
    EXPECT_EQ(members(stack), (Keys{1, 5, 2, 3, 4}));
    EXPECT_EQ(p(5)->eventKey(), 100u);
    db->movePhotos(list({1}), stack, nullptr);  // no anchor: to the end
    EXPECT_EQ(members(stack), (Keys{5, 2, 3, 4, 1}));
    db->movePhotos(list({4, 1}), stack, p(1));  // the anchor moved and nothing after it: to the end
    EXPECT_EQ(members(stack), (Keys{5, 2, 3, 4, 1}));
}

TEST_F(StacksTest, RemovingAndUnstacking) {
    KRStack *stack = db->createStackFromListOfPhotos(list({1, 2, 3}), false);
    const uint32_t key = stack->key();
    db->removePhotosFromStack(list({2}));
    EXPECT_EQ(members(stack), (Keys{1, 3}));
    EXPECT_EQ(p(2)->stackKey(), 0u);
    db->removePhotosFromStack(list({3}));  // one left: the stack dissolves
    EXPECT_EQ(p(1)->stackKey(), 0u);
    EXPECT_FALSE(db->stackForKey(key));

    KRStack *other = db->createStackFromListOfPhotos(list({5, 6, 7}), false);
    const uint32_t otherKey = other->key();
    db->unstackPhotos(other);
    for (uint32_t k : {5u, 6u, 7u}) EXPECT_EQ(p(k)->stackKey(), 0u) << k;
    EXPECT_FALSE(db->stackForKey(otherKey));
    EXPECT_EQ(db->stackCount(), 0u);
}
