// The change token: every way a write reaches the database moves it, reads
// and unchanged values leave it.
#include "SqDBTestSupport.h"

#include <functional>

namespace {

class ChangeToken : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<SqDB>(folder.path);
        db->mDelegate = &delegate;
        ASSERT_TRUE(db->create());
        ASSERT_EQ(db->beginExclusiveTransaction(), 0);
        photo = SqPhotoInfoCreate();
        ASSERT_TRUE(db->addPhotoInfo(photo, false));
        SqPlace *city = SqPlaceCreate();
        SqPlaceSetPrimaryKey(city, 7);
        ASSERT_TRUE(db->addPlace(city, false));
        ASSERT_EQ(db->endTransaction(), 0);
    }
    void TearDown() override {
        if (db && db->mOwnerConnection && !sqlite3_get_autocommit(db->mOwnerConnection)) db->endTransaction();
    }
    // Whether the step, run in a transaction, moved the token.
    bool moves(const std::function<void()> &step) {
        EXPECT_EQ(db->beginTransaction(), 0);
        const SqChangeToken before = db->changeToken();
        step();
        const SqChangeToken after = db->changeToken();
        EXPECT_EQ(db->endTransaction(), 0);
        return !(before == after);
    }
    TempFolder folder;
    CountingDelegate delegate;
    std::unique_ptr<SqDB> db;
    SqPhotoInfo *photo = nullptr;
};

TEST_F(ChangeToken, WritesMoveItAndReadsDoNot) {
    struct Case {
        const char *what;
        std::function<void()> step;
        bool moves;
    };
    const Case cases[] = {
        {"a caption set", [&] { SqPhotoInfoSetCaption(photo, NSString::stringWithUTF8String("Beach")); }, true},
        {"the same caption again", [&] { SqPhotoInfoSetCaption(photo, NSString::stringWithUTF8String("Beach")); },
         false},
        {"a place key set on the record", [&] { SqPhotoInfoSetCity(photo, 7); }, true},
        {"a place key the database does not hold", [&] { SqPhotoInfoSetCountry(photo, 99); }, false},
        {"a statement through exec",
         [&] { db->exec("UPDATE SqPhotoInfo SET comments = 'x' WHERE primaryKey > 0"); }, true},
        {"a select", [&] {
             KeyList keys;
             db->selectKeys("SELECT primaryKey FROM SqPhotoInfo", keys);
         }, false},
        {"a keyword set kept beside the rows", [&] { db->noteWrite(); }, true},
        {"nothing", [] {}, false},
    };
    for (const Case &c : cases) EXPECT_EQ(moves(c.step), c.moves) << c.what;
}

TEST_F(ChangeToken, ClosingMovesIt) {
    const SqChangeToken open = db->changeToken();
    ASSERT_TRUE(db->close());
    EXPECT_FALSE(db->changeToken() == open);
}

}  // namespace
