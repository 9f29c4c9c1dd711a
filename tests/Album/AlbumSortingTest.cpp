// Album sorting: the sort state, committing a sort as the manual order,
// moving photos in the manual order, and the order of albums.
#include "AlbumTestSupport.h"
#include "TableAlbum.h"

#include "SqDB/SqDB.h"

#include <algorithm>

namespace {

using Keys = std::vector<Key>;

class AlbumSortingTest : public ::testing::Test {
protected:
    void SetUp() override { AlbumTestPinEnvironment(); }

    // Photos 1..4 with sort values 30, 10, 20, 10: ascending 2,4,3,1;
    // descending 1,3,2,4 (ties keep the stored order).
    Ref<TableAlbum> fourPhotos() {
        auto album = makeRef<TableAlbum>();
        for (Key k : {1, 2, 3, 4}) album->row(k);
        album->sortValues = {{1, 30}, {2, 10}, {3, 20}, {4, 10}};
        album->setStoredKeys({1, 2, 3, 4});
        album->setSortOrder(0);  // new albums sort by date
        return album;
    }

    Ref<TableAlbum> withKeys(const Keys &keys) {
        auto album = makeRef<TableAlbum>();
        album->setStoredKeys(keys);
        return album;
    }
};

Ref<TableAlbum> ranked(uint64_t group, int32_t order, Key key = 0, const char *name = "") {
    auto album = makeRef<TableAlbum>();
    album->groupOfKind = group;
    album->setOrder(order);
    if (key) album->setKey(key);
    album->setName(ns(name));
    return album;
}

}  // namespace

TEST_F(AlbumSortingTest, SortingChangeMaskBySortOrder) {
    const std::pair<int32_t, uint64_t> cases[] = {{0, 0x20},  {1, 0x34},  {2, 0x2034}, {3, 0x234}, {4, 0xB4},
                                                  {5, 0x3C},  {6, 0x434}, {7, 0x34},   {8, 0x20},  {-1, 0x20}};
    auto album = makeRef<TableAlbum>();
    for (auto [order, mask] : cases) {
        SqAlbumSetSortOrder(album->sqAlbum(), order);  // as stored (setSortOrder turns 5 into 1)
        EXPECT_EQ(album->sortingChangeMask(), mask) << order;
    }
}

TEST_F(AlbumSortingTest, SortingTwiceWithTheSameSettingsDoesNothing) {
    auto album = fourPhotos();
    EXPECT_EQ(album->sortedPhotoKeys(), (Keys{1, 2, 3, 4}));  // the manual order sorts nothing
    EXPECT_EQ(album->sortCalls, 0);
    album->sortBy(1, 0, 0, false);
    EXPECT_TRUE(album->isSorted());
    EXPECT_EQ(album->sortedPhotoKeys(), (Keys{2, 4, 3, 1}));
    album->sortBy(1, 0, 0, false);
    EXPECT_EQ(album->sortCalls, 1);
    album->sortBy(1, 1, 0, false);
    EXPECT_EQ(album->sortCalls, 2);
    EXPECT_EQ(album->sortedPhotoKeys(), (Keys{1, 3, 2, 4}));
    EXPECT_EQ(album->sortDirection(), 1);
    // A pending re-sort sorts again on the next access; accepting the list does not.
    album->needsToResort(true);
    EXPECT_FALSE(album->isSorted());
    album->sortedPhotoKeys();
    EXPECT_EQ(album->sortCalls, 3);
    album->needsToResort(false);
    album->sortedPhotoKeys();
    EXPECT_EQ(album->sortCalls, 3);
    // Adding a photo drops the sort; the next access sorts it in.
    album->sortValues[5] = 15;
    album->addPhoto(5, false);
    EXPECT_FALSE(album->isSorted());
    EXPECT_EQ(album->sortedPhotoKeys(), (Keys{1, 3, 5, 2, 4}));
}

TEST_F(AlbumSortingTest, ManualOrderKeepsOrCommitsTheSort) {
    auto kept = fourPhotos();
    kept->sortBy(1, 0, 0, false);
    kept->sortBy(0, 0, 0, false);
    EXPECT_EQ(kept->sortedPhotoKeys(), (Keys{1, 2, 3, 4}));

    auto committed = fourPhotos();
    committed->sortBy(1, 1, 2, false);
    committed->sortBy(0, 0, 0, true);
    EXPECT_EQ(committed->photoKeys(), (Keys{1, 3, 2, 4}));
    EXPECT_EQ(committed->sortedPhotoKeys(), (Keys{1, 3, 2, 4}));
    EXPECT_EQ(committed->sortOrder(), 0);
    EXPECT_EQ(committed->sortDirection(), 0);
    EXPECT_EQ(committed->sortHonorRolls(), 0);
    EXPECT_FALSE(committed->isSorted());
}

TEST_F(AlbumSortingTest, MovingOnePhoto) {
    struct Case {
        int32_t from, to;
        Keys expected;
    } cases[] = {
        {0, 2, {2, 3, 1, 4}}, {1, 10, {1, 3, 4, 2}}, {3, 0, {4, 1, 2, 3}},
        {3, -3, {4, 1, 2, 3}}, {4, 0, {1, 2, 3, 4}}, {-1, 0, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        auto album = withKeys({1, 2, 3, 4});
        album->clearChangedFields();
        album->movePhotoFromIndex(c.from, c.to);
        EXPECT_EQ(album->photoKeys(), c.expected) << c.from << " -> " << c.to;
        bool moved = c.expected != Keys{1, 2, 3, 4};
        EXPECT_EQ(album->changedFields(), moved ? uint64_t(kAlbumChangedPhotoList) : 0u) << c.from;
    }
}

TEST_F(AlbumSortingTest, MovingSeveralPhotosBeforeATarget) {
    struct Case {
        const char *what;
        Keys moved;
        Key target;
        Keys expected;
    } cases[] = {
        {"before a held photo", {4, 2}, 1, {4, 2, 1, 3, 5}},
        {"to the end", {1}, 0, {2, 3, 4, 5, 1}},
        {"target not held", {1}, 9, {2, 3, 4, 5, 1}},
        {"moved target, only moved after it", {5, 4}, 4, {1, 2, 3, 5, 4}},
        {"moved target, last", {3, 5}, 5, {1, 2, 4, 3, 5}},
        {"moved target, next unmoved photo", {3, 1}, 1, {3, 1, 2, 4, 5}},
        {"moved target not held", {9, 2}, 9, {9, 2, 1, 3, 4, 5}},
        {"new photo added", {9}, 3, {1, 2, 9, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        auto album = withKeys({1, 2, 3, 4, 5});
        album->movePhotos(c.moved, c.target);
        EXPECT_EQ(album->photoKeys(), c.expected) << c.what;
    }
}

TEST_F(AlbumSortingTest, ComputedAlbumsMoveOnlyAsManualDetailAlbums) {
    auto album = withKeys({1, 2, 3});
    album->computes = true;
    album->movePhotoFromIndex(0, 2);
    album->movePhotos({3}, 1);
    EXPECT_EQ(album->photoKeys(), (Keys{1, 2, 3}));
    album->setKey(kEventDetailAlbumKey);
    album->setSortOrder(1);
    album->movePhotoFromIndex(0, 2);
    EXPECT_EQ(album->photoKeys(), (Keys{1, 2, 3}));
    album->setSortOrder(0);
    album->movePhotoFromIndex(0, 2);
    EXPECT_EQ(album->photoKeys(), (Keys{2, 3, 1}));
}

TEST_F(AlbumSortingTest, ShuffleKeepsThePhotosAndAnnouncesIt) {
    auto album = withKeys({1, 2, 3, 4, 5, 6, 7, 8});
    album->clearChangedFields();
    srandom(7);
    album->shuffleOrder();
    Keys shuffled = album->photoKeys();
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (Keys{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(album->changedFields(), uint64_t(kAlbumChangedShuffled));
}

TEST_F(AlbumSortingTest, AlbumsOrderByGroupRankThenOrderOrName) {
    struct Case {
        const char *what;
        Ref<TableAlbum> a, b;
        NSComparisonResult byOrder, byName;
    } cases[] = {
        {"same group, same order", ranked(kUserCreatedGroup, 3, 0, "x"), ranked(kUserCreatedGroup, 3, 0, "y"),
         NSOrderedSame, NSOrderedAscending},
        {"same group, orders 2 and 5", ranked(kUserCreatedGroup, 2), ranked(kUserCreatedGroup, 5), NSOrderedAscending,
         NSOrderedSame},
        {"names ignore case", ranked(kSmartGroup, 9, 0, "anchor"), ranked(kSmartGroup, 1, 0, "Bridge"),
         NSOrderedDescending, NSOrderedAscending},
        {"names ignore accents", ranked(kSmartGroup, 0, 0, "caf\xC3\xA9"), ranked(kSmartGroup, 0, 0, "cafe"),
         NSOrderedSame, NSOrderedSame},
        {"library before user albums", ranked(kArchiveAlbumGroup, 9), ranked(kUserCreatedGroup, 0),
         NSOrderedAscending, NSOrderedAscending},
        {"trash before recent", ranked(kTrashGroup, 0), ranked(kRecentGroup, 0), NSOrderedAscending,
         NSOrderedAscending},
        {"events album by name only", ranked(kSmartGroup, 0, kEventsAlbumKey), ranked(kArchiveAlbumGroup, 0),
         NSOrderedDescending, NSOrderedAscending},
        {"two group bits last", ranked(kUserCreatedGroup | kArchiveAlbumGroup, 0), ranked(kRecentGroup, 0),
         NSOrderedDescending, NSOrderedDescending},
        {"no group bit last", ranked(0, 0), ranked(kRecentGroup, 9), NSOrderedDescending, NSOrderedDescending},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a->compareOrder(*c.b), c.byOrder) << c.what;
        EXPECT_EQ(c.a->compareOrderName(*c.b), c.byName) << c.what;
    }
}
