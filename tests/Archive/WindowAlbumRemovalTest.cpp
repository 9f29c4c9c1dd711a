// The library window's album removal: the album leaves the library and the
// source list as one undoable step, which brings back the same album.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;

TEST_F(ArchiveWindowTest, RemovingAnAlbumIsOneStepThatUndoBringsBack)
{
    Ref<Album> beach(named("Beach"));
    ASSERT_TRUE(beach);
    ASSERT_GE(rowNamed("Beach"), 0);
    NSUndoManager *undo = c->documentUndoManager();
    ASSERT_NE(undo, nullptr);
    undo->removeAllActions();
    c->removeAlbum(beach.get());
    KRVirtualScreen::drain();
    EXPECT_FALSE(mgr->hasAlbum(beach.get()));
    EXPECT_EQ(rowNamed("Beach"), -1);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    c->rebuildAlbumView();
    KRVirtualScreen::drain();
    EXPECT_TRUE(mgr->hasAlbum(beach.get())) << "the same album is back";
    EXPECT_GE(rowNamed("Beach"), 0);
    c->removeAlbum(nullptr);  // nothing to remove: nothing happens
    EXPECT_TRUE(mgr->hasAlbum(beach.get()));
}

}  // namespace
