// The albums' publication as the layers below web publishing reach it: each
// album kind made by its class name, as an album data archive names it, once
// web publishing registered its kinds; only the published album and the
// subscription answer one, and it is the album itself.
#include "Publish/Albums/PublishAlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"

#include "Album/AlbumMgr.h"
#include "Album/AlbumPublishing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AlbumPublicationTest, OnlyPublishedAlbumsAndSubscriptionsMadeByClassNameAnswerOne) {
    AlbumRegisterClasses();
    PublishRegisterAlbumClasses();
    const struct {
        const char *className;
        bool publishes;
    } kinds[] = {
        {"Album", false},          {"FolderAlbum", false},   {"FilterAlbum", false},
        {"TrashAlbum", false},     {"SlideshowAlbum", false}, {"BookAlbum", false},
        {"PrintAlbum", false},     {"EventAlbum", false},    {"PublishServiceCollection", false},
        {"SubscriptionContainer", false}, {"PublishedAlbum", true}, {"SubscribedAlbum", true},
    };
    for (const auto &kind : kinds) {
        NSClass *cls = NSClassFromString(kind.className);
        ASSERT_NE(cls, nullptr) << kind.className << " is found by its class name";
        Ref<Album> album = kr_cast<Album>(cls->createInstance());
        ASSERT_TRUE(album) << kind.className;
        AlbumPublication *publication = album->publication();
        EXPECT_EQ(publication != nullptr, kind.publishes) << kind.className;
        if (publication) {
            EXPECT_EQ(dynamic_cast<Album *>(publication), album.get()) << kind.className;
        }
    }
}

}  // namespace
