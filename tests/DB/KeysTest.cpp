// Library keys: the reserved range of the special albums, temporary keys and
// the counter after a photo is added.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"

TEST(KeysTest, NextKeySkipsTheReservedRange) {
    struct Case {
        uint32_t stored, handedOut, after;
    } cases[] = {{998999, 1000000, 1000001}, {999999, 1000000, 1000001}, {500, 500, 501}, {998998, 998998, 998999},
                 {1000000, 1000000, 1000001}};
    for (const Case &c : cases) {
        TestStore db;
        db->_setNextKey(c.stored);
        EXPECT_EQ(db->nextKeyAndIncrement(), c.handedOut) << c.stored;
        EXPECT_EQ(db->nextKey(), c.after) << c.stored;
    }
    TestStore db;
    db->_setNextKey(998998);
    db->nextKeyAndIncrement();
    EXPECT_EQ(db->nextKeyAndIncrement(), 1000000u);  // reached by counting, too
}

TEST(KeysTest, TemporaryKeysCountDown) {
    TestStore db;
    EXPECT_EQ(db->nextTempKeyAndIncrement(), 2147483646u);
    EXPECT_EQ(db->nextTempKeyAndIncrement(), 2147483645u);
}

TEST(KeysTest, AddingAPhotoAtOrAboveTheCounterDrawsPastIt) {
    TestStore db;
    db->_setNextKey(10);
    db->beginWriteTransaction();
    KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(0, db.get(), 0);
    photo->setKey(40, false);
    db->_addPhotoInfo(photo);
    photo->release();
    EXPECT_EQ(db->nextKey(), 42u);
    KRPhotoInfo *low = KRPhotoInfo::KRPhotoInfo_new(0, db.get(), 0);
    low->setKey(5, false);
    db->_addPhotoInfo(low);
    low->release();
    EXPECT_EQ(db->nextKey(), 42u);
    db->endTransaction();
}
