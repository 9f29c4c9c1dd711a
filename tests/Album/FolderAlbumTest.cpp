// Folders count, per photo, the leaf albums below them that hold it; their
// photos are the union of their children's.
#include "AlbumTestSupport.h"

#include "Album/Album.h"

#include <random>
#include <set>

namespace {

Ref<Album> leaf(Key key) {
    auto a = makeRef<Album>();
    a->setKey(key);
    return a;
}

std::set<Key> asSet(const std::vector<Key> &keys) { return {keys.begin(), keys.end()}; }

}  // namespace

TEST(FolderAlbumTest, CountMapOperations) {
    PhotosCountMap map;
    EXPECT_EQ(PhotosCountMapAddPhoto(map, 0, 3), 0);
    EXPECT_EQ(PhotosCountMapAddPhoto(map, 5, 0), 0);
    EXPECT_EQ(PhotosCountMapAddPhoto(map, 5, 2), 2);
    EXPECT_EQ(PhotosCountMapAddPhoto(map, 5, -2), 0);
    EXPECT_TRUE(map.empty());
    PhotosCountMapAddPhotoList(map, {7, 7, 8}, 1);
    EXPECT_EQ(PhotosCountMapCountForPhoto(map, 7), 2);
    EXPECT_EQ(PhotosCountMapCountForPhoto(map, 9), 0);
}

TEST(FolderAlbumTest, NestedCountsFollowRandomChanges) {
    AlbumTestPinEnvironment();
    auto outer = makeRef<FolderAlbum>(), inner = makeRef<FolderAlbum>();
    std::vector<Ref<Album>> leaves = {leaf(1), leaf(2), leaf(3), leaf(4)};
    outer->addChild(leaves[0]);
    outer->addChild(leaves[1]);
    outer->addChild(inner);
    inner->addChild(leaves[2]);
    inner->addChild(leaves[3]);
    std::mt19937 random(18);
    for (int step = 0; step < 500; ++step) {
        Album *a = leaves[random() % leaves.size()].get();
        Key photo = 100 + random() % 20;
        if (random() % 3 == 0) a->removePhotoKeys({photo});
        else a->addPhotoKeys({photo});
    }
    // Recomputed from the leaves: the outer folder counts each leaf's photo occurrences.
    PhotosCountMap expectOuter, expectInner;
    for (size_t i = 0; i < leaves.size(); ++i) {
        PhotosCountMapAddPhotoList(expectOuter, leaves[i]->photoKeys(), 1);
        if (i >= 2) PhotosCountMapAddPhotoList(expectInner, leaves[i]->photoKeys(), 1);
    }
    EXPECT_EQ(*outer->photosCountMap(), expectOuter);
    EXPECT_EQ(*inner->photosCountMap(), expectInner);
    std::set<Key> union_;
    for (const auto &l : leaves)
        for (Key k : l->photoKeys()) union_.insert(k);
    EXPECT_EQ(asSet(outer->photoKeys()), union_);
    EXPECT_EQ(outer->photoKeys().size(), union_.size());  // each photo once

    // Taking the inner folder away takes its counts with it.
    outer->removeChild(inner.get());
    PhotosCountMap rest;
    PhotosCountMapAddPhotoList(rest, leaves[0]->photoKeys(), 1);
    PhotosCountMapAddPhotoList(rest, leaves[1]->photoKeys(), 1);
    EXPECT_EQ(*outer->photosCountMap(), rest);
}
