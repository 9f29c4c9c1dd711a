// Unique album names of the album manager.
#include "AlbumTestSupport.h"

#include "Album/AlbumMgr.h"

namespace {

Ref<Album> named(const char *name, uint64_t group = kUserCreatedGroup) {
    auto a = makeRef<Album>();
    a->setName(ns(name));
    a->setGroup(group);
    return a;
}

}  // namespace

TEST(AlbumNamesTest, UniqueNamesCountUpFromTwo) {
    AlbumTestPinEnvironment();
    AlbumMgr mgr(nullptr, nullptr);
    EXPECT_TRUE(mgr.uniqueNameFromString("Trip"_ns)->isEqualToString("Trip 2"_ns));
    EXPECT_TRUE(mgr.uniqueNameFromStringIfNeeded("Trip"_ns)->isEqualToString("Trip"_ns));
    mgr.addAlbum(named("Trip"), nullptr);
    mgr.addAlbum(named("TRIP 2"), nullptr);
    EXPECT_TRUE(mgr.uniqueNameFromStringIfNeeded("Trip"_ns)->isEqualToString("Trip 3"_ns));
    EXPECT_TRUE(mgr.albumExistsWithName("trip"_ns));
    // A name carried only inside a device album counts as free.
    auto disc = named("Disc", kMountedDiscGroup);
    disc->addChild(named("Beach"));
    mgr.addAlbum(disc, nullptr);
    EXPECT_TRUE(mgr.uniqueNameFromStringIfNeeded("Beach"_ns)->isEqualToString("Beach"_ns));
}
