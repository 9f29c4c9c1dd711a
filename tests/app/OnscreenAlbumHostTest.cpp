// The album facts the program gives the on-screen image manager.
#include "Album/AlbumKinds.h"
#include "Import/ImportAlbum.h"
#include "app/OnscreenAlbumHost.h"

#include <gtest/gtest.h>

namespace {

TEST(OnscreenAlbumHostTest, SendersAndImportAlbumsAreTheAlbumsOwn)
{
    OnscreenAlbumHost host;
    auto plain = makeRef<Album>();
    auto import = makeRef<ImportAlbum>();
    auto camera = makeRef<CameraAlbum>();
    EXPECT_EQ(host.messageSenderOf(plain.get()), plain->messageSender());
    EXPECT_EQ(host.messageSenderOf(nullptr), nullptr);
    EXPECT_FALSE(host.isImportAlbum(plain.get()));
    EXPECT_TRUE(host.isImportAlbum(import.get()));
    EXPECT_TRUE(host.isImportAlbum(camera.get()));  // a kind of import album
    EXPECT_EQ(host.trashAlbumOf(plain.get()), nullptr);  // no library: no trash
    EXPECT_EQ(host.trashAlbumOf(nullptr), nullptr);
}

}  // namespace
