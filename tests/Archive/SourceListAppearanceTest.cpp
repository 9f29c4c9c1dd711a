// The list's appearance default, albums dropped on the trash, and an album
// that goes while its name is being edited.
#include "SourceListTestSupport.h"

#include "platform/AppKit/NSPasteboard.h"

using sltest::SourceListTest;

TEST_F(SourceListTest, TheLargeAppearanceGrowsRowsAndHeaders) {
    struct Case {
        bool large;
        CGFloat row, first, later;
    } cases[] = {{true, 24, 20, 30}, {false, 20, 15, 25}};
    for (const Case &c : cases) {
        NSUserDefaults::standardUserDefaults()->setBool(c.large, "AlbumViewLargeAppearance"_ns);
        controller->_loadPreferences(nullptr);
        EXPECT_EQ(view->rowHeight(), c.row) << c.large;
        EXPECT_EQ(view->largeAppearance(), c.large);
        const auto &sections = controller->sections()->sections();
        EXPECT_EQ(sections[0]->rowHeight(), c.first) << c.large;
        EXPECT_EQ(sections[1]->rowHeight(), c.later) << c.large;
        Album *holiday = controller->albumWithName("Holiday"_ns);
        ASSERT_TRUE(holiday);
        EXPECT_EQ(holiday->rowHeight(), c.row) << "albums take the base height";
    }
}

TEST_F(SourceListTest, AlbumsDroppedOnTheTrashAreRemovedWithUndo) {
    Album *album = newAlbum("Old");
    ASSERT_TRUE(album && mgr->trashAlbum());
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(controller->outlineViewWriteItems(view.get(), NSArray::arrayWithObjects(id(album)).get(), board.get()));
    EXPECT_NE(controller->_validateAlbumDrag(board.get(), id(mgr->trashAlbum()), -1), NSDragOperationNone);
    ASSERT_TRUE(controller->_acceptAlbumDrop(board.get(), id(mgr->trashAlbum()), -1));
    EXPECT_FALSE(mgr->hasAlbum(album));
    EXPECT_EQ(host.undo->undoActionName()->UTF8String(), std::string("Remove Album"));
    host.undo->undo();
    EXPECT_TRUE(mgr->hasAlbum(album));
}

// The removal ends the editing first; the typed name lands nowhere.
TEST_F(SourceListTest, AnAlbumRemovedWhileItsNameIsEditedEndsTheEditing) {
    Ref<Album> album(newAlbum("Editing"));
    view->rebuild();
    drain();
    NSInteger row = view->rowForItem(id(album));
    ASSERT_GE(row, 0);
    view->editColumn(0, row, nullptr, true);
    ASSERT_EQ(view->editedRow(), row);
    session.screen->type("xy");
    controller->removeAlbum(album.get(), false);
    drain();
    session.screen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(view->editedRow(), -1);
    EXPECT_FALSE(mgr->hasAlbum(album.get()));
    EXPECT_LT(view->rowForItem(id(album)), 0);
}
