// The ordered photo membership of albums: where a placed photo lands, and
// when the album is renumbered.
#include "SqDBTestSupport.h"

#include <map>

namespace {

// An operation on the album: photo `photo` (index into the case's photos)
// is inserted or moved after `after` (an index, kFirst or kLast).
constexpr int kFirst = -1;
constexpr int kLast = -2;
struct Op {
    bool insert;
    int photo;
    int after;
    bool expectOk = true;
};

struct OrderCase {
    const char *name;
    std::vector<uint32_t> initial;  // photos already in the album, with these orders
    std::vector<Op> ops;            // photos beyond `initial` are new
    std::vector<uint32_t> expected; // order of every photo afterwards (0: not in the album)
};

const OrderCase kCases[] = {
    {"AppendsToEmptyAlbum", {}, {{true, 0, kLast}, {true, 1, kLast}, {true, 2, kLast}}, {32, 64, 96}},
    {"FirstInEmptyAlbum", {}, {{true, 0, kFirst}}, {32}},
    {"FirstHalvesTheLowest", {32}, {{true, 1, kFirst}}, {32, 16}},
    {"RepeatedFirstRenumbers",
     {32},
     {{true, 1, kFirst}, {true, 2, kFirst}, {true, 3, kFirst}, {true, 4, kFirst}, {true, 5, kFirst}, {true, 6, kFirst}},
     {96, 80, 72, 68, 66, 65, 32}},
    {"BetweenTakesTheMidpoint", {32, 64}, {{true, 2, 0}}, {32, 64, 48}},
    {"BetweenCloseNeighbours", {32, 35}, {{true, 2, 0}}, {32, 35, 33}},
    {"NoRoomBetweenRenumbersTheRest", {32, 33}, {{true, 2, 0}}, {32, 97, 48}},
    {"AfterTheLastIsAnAppend", {32, 64}, {{true, 2, 1}}, {32, 64, 96}},
    {"AppendAfterRenumberingReadsTheHighest", {32, 33}, {{true, 2, 0}, {true, 3, kLast}}, {32, 97, 48, 129}},
    {"LoadedAlbumFirstThenAppend",
     {32, 64, 96, 128, 160, 192, 224, 256, 288, 320},
     {{true, 10, kFirst}, {true, 11, kLast}},
     {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 16, 352}},
    {"MoveToFront", {32, 64, 96}, {{false, 2, kFirst}}, {32, 64, 16}},
    {"MoveBetween", {32, 64, 96}, {{false, 0, 1}}, {80, 64, 96}},
    {"AddingAMemberAgainFails", {32}, {{true, 0, kLast, false}}, {32}},
    {"MovingANonMemberFails", {32}, {{false, 1, kFirst, false}}, {32, 0}},
    {"AfterANonMemberFails", {32}, {{true, 1, 2, false}}, {32, 0, 0}},
};

class AlbumOrder : public ::testing::TestWithParam<OrderCase> {
protected:
    void SetUp() override {
        db = std::make_unique<SqDB>(folder.path);
        ASSERT_TRUE(db->create());
        ASSERT_EQ(db->beginExclusiveTransaction(), 0);
        album = SqAlbumCreate();
        ASSERT_TRUE(db->addAlbum(album));
    }
    void TearDown() override {
        if (db) db->endTransaction();
    }
    SqPhotoInfo *photo(size_t i) {
        while (photos.size() <= i) {
            SqPhotoInfo *p = SqPhotoInfoCreate();
            EXPECT_TRUE(db->addPhotoInfo(p, false));
            photos.push_back(p);
        }
        return photos[i];
    }
    TempFolder folder;
    std::unique_ptr<SqDB> db;
    SqAlbum *album = nullptr;
    std::vector<SqPhotoInfo *> photos;
};

TEST_P(AlbumOrder, PlacesPhotos) {
    const OrderCase &c = GetParam();
    // Existing membership, as an album loaded from the database has it.
    for (size_t i = 0; i < c.initial.size(); ++i) {
        std::string sql = "INSERT INTO AlbumsPhotosJoin (sqAlbum,sqPhotoInfo,photosOrder) VALUES (" +
                          std::to_string(album->primaryKey) + "," + std::to_string(photo(i)->primaryKey) + "," +
                          std::to_string(c.initial[i]) + ")";
        ASSERT_EQ(db->exec(sql.c_str()), 0);
    }
    for (size_t i = 0; i < c.expected.size(); ++i) photo(i);
    for (const Op &op : c.ops) {
        SqPhotoInfo *after = op.after == kFirst ? nullptr : op.after == kLast ? kSqAlbumPlaceLast : photo(op.after);
        bool ok = op.insert ? SqAlbumInsertPhotoAfter(album, photo(op.photo), after)
                            : SqAlbumMovePhotoAfter(album, photo(op.photo), after);
        EXPECT_EQ(ok, op.expectOk) << "photo " << op.photo;
    }
    std::vector<uint32_t> orders;
    for (size_t i = 0; i < c.expected.size(); ++i) orders.push_back(SqAlbumPhotoOrder(album, photo(i)));
    EXPECT_EQ(orders, c.expected);
    // Ordered keys follow the orders.
    KeyList keys;
    ASSERT_EQ(SqAlbumPhotoKeys(album, keys, true), 0);
    std::multimap<uint32_t, DatabaseKey> byOrder;
    for (size_t i = 0; i < orders.size(); ++i)
        if (orders[i]) byOrder.emplace(orders[i], photo(i)->primaryKey);
    KeyList expectedKeys;
    for (auto &[order, key] : byOrder) expectedKeys.push_back(key);
    EXPECT_EQ(keys, expectedKeys);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlbumOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OrderCase> &i) { return std::string(i.param.name); });

// Appending many photos at once places them as appending them one by one
// does: after the album's highest order, 32 apart, members and repeats
// skipped.
using AlbumAppend = AlbumOrder;

TEST_F(AlbumAppend, ManyAtOnceLikeOneByOne) {
    ASSERT_TRUE(SqAlbumInsertPhotoAfter(album, photo(0), kSqAlbumPlaceLast));
    SqDBChangeSet changes;
    db->takeAllChanges(changes);
    ASSERT_TRUE(SqAlbumAppendPhotos(album, {photo(1), photo(0), photo(2), photo(1), nullptr, photo(3)}));
    EXPECT_EQ(album->changeMask & kSqAlbumPhotosBit, kSqAlbumPhotosBit);
    const uint32_t expected[] = {32, 64, 96, 128};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(SqAlbumPhotoOrder(album, photo(i)), expected[i]) << i;
    // Appending after a batch continues from its last order.
    ASSERT_TRUE(SqAlbumInsertPhotoAfter(album, photo(4), kSqAlbumPlaceLast));
    EXPECT_EQ(SqAlbumPhotoOrder(album, photo(4)), 160u);
    // Nothing new: nothing written, nothing marked.
    db->takeAllChanges(changes);
    EXPECT_TRUE(SqAlbumAppendPhotos(album, {photo(2)}));
    EXPECT_EQ(album->changeMask, 0u);
    KeyList keys;
    ASSERT_EQ(SqAlbumPhotoKeys(album, keys, false), 0);
    EXPECT_EQ(keys.size(), 5u);
}

// A long list goes in many rows a statement: every row lands, in order.
TEST_F(AlbumAppend, LongListsKeepTheirOrder) {
    std::vector<SqPhotoInfo *> list;
    for (size_t i = 0; i < 150; ++i) list.push_back(photo(i));
    ASSERT_TRUE(SqAlbumAppendPhotos(album, list));
    KeyList keys;
    ASSERT_EQ(SqAlbumPhotoKeys(album, keys, true), 0);
    ASSERT_EQ(keys.size(), 150u);
    for (size_t i = 0; i < 150; ++i) {
        EXPECT_EQ(keys[i], photos[i]->primaryKey);
        EXPECT_EQ(SqAlbumPhotoOrder(album, photos[i]), 32u * (i + 1)) << i;
    }
}

TEST(AlbumMembership, RemovalAndMarks) {
    TempFolder folder;
    SqDB db(folder.path);
    ASSERT_TRUE(db.create());
    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    SqAlbum *album = SqAlbumCreate();
    SqPhotoInfo *in = SqPhotoInfoCreate();
    SqPhotoInfo *out = SqPhotoInfoCreate();
    ASSERT_TRUE(db.addAlbum(album) && db.addPhotoInfo(in, false) && db.addPhotoInfo(out, false));
    ASSERT_TRUE(SqPhotoInfoAddAlbum(in, album));
    SqDBChangeSet changes;
    db.takeAllChanges(changes);
    EXPECT_FALSE(SqAlbumRemovePhoto(album, out));
    EXPECT_EQ(album->changeMask, 0u);
    EXPECT_FALSE(SqAlbumCanDelete(album));
    EXPECT_FALSE(db.removeAlbum(album));
    EXPECT_TRUE(SqPhotoInfoRemoveAlbum(in, album));
    EXPECT_EQ(album->changeMask, kSqAlbumPhotosBit);
    db.takeAllChanges(changes);
    EXPECT_FALSE(SqAlbumRemoveAllPhotos(album));
    EXPECT_EQ(album->changeMask, kSqAlbumPhotosBit);
    EXPECT_TRUE(db.removeAlbum(album));
    SqAlbumFree(album);
    db.endTransaction();
}

// A photo leaving every album at once: only the albums that held it are
// marked; the photo's other rows and the other photos' rows stay.
TEST(AlbumMembership, RemovingAPhotoFromAllAlbums) {
    TempFolder folder;
    SqDB db(folder.path);
    ASSERT_TRUE(db.create());
    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    SqAlbum *albums[3] = {SqAlbumCreate(), SqAlbumCreate(), SqAlbumCreate()};
    for (SqAlbum *album : albums) ASSERT_TRUE(db.addAlbum(album));
    SqPhotoInfo *leaving = SqPhotoInfoCreate();
    SqPhotoInfo *staying = SqPhotoInfoCreate();
    ASSERT_TRUE(db.addPhotoInfo(leaving, false) && db.addPhotoInfo(staying, false));
    ASSERT_TRUE(SqPhotoInfoAddAlbum(leaving, albums[0]) && SqPhotoInfoAddAlbum(leaving, albums[1]));
    ASSERT_TRUE(SqPhotoInfoAddAlbum(staying, albums[0]) && SqPhotoInfoAddAlbum(staying, albums[2]));
    SqDBChangeSet changes;
    db.takeAllChanges(changes);

    EXPECT_TRUE(SqPhotoInfoRemoveFromAllAlbums(leaving));
    EXPECT_EQ(albums[0]->changeMask, kSqAlbumPhotosBit);
    EXPECT_EQ(albums[1]->changeMask, kSqAlbumPhotosBit);
    EXPECT_EQ(albums[2]->changeMask, 0u);
    KeyList keys;
    SqAlbumPhotoKeys(albums[0], keys, true);
    EXPECT_EQ(keys, KeyList{staying->primaryKey});
    EXPECT_EQ(SqAlbumPhotoKeys(albums[1], keys, true), 0);
    SqAlbumPhotoKeys(albums[2], keys, true);
    EXPECT_EQ(keys, KeyList{staying->primaryKey});

    // In no album now: the delete still runs; only the other form asks for rows.
    EXPECT_TRUE(SqPhotoInfoRemoveFromAllAlbums(leaving));
    EXPECT_FALSE(SqPhotoInfoRemoveAllAlbums(leaving));
    EXPECT_TRUE(SqPhotoInfoRemoveAllAlbums(staying));
    SqPhotoInfo *detached = SqPhotoInfoCreate();
    EXPECT_FALSE(SqPhotoInfoRemoveFromAllAlbums(detached));
    EXPECT_FALSE(SqPhotoInfoRemoveAllAlbums(detached));
    SqPhotoInfoFree(detached);
    db.endTransaction();
}

}  // namespace
