// Removing, renaming and moving albums from the source list, with undo.
#include "SourceListTestSupport.h"

#include "Album/AlbumKinds.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"

using sltest::SourceListTest;

namespace {

std::vector<std::string> namesByOrder(Album *folder) {
    std::vector<Ref<Album>> children = folder->children();
    std::stable_sort(children.begin(), children.end(),
                     [](const Ref<Album> &a, const Ref<Album> &b) { return a->compareOrder(*b) == NSOrderedAscending; });
    std::vector<std::string> names;
    for (const Ref<Album> &c : children) names.push_back(c->name()->UTF8String());
    return names;
}

std::vector<std::string> topLevelNames(AlbumMgr *mgr, uint64_t group) {
    std::vector<std::string> names;
    for (const Ref<Album> &a : mgr->albumList())
        if (a->isInGroup(group) && !a->parent()) names.push_back(a->name()->UTF8String());
    return names;
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "nil"; }

}  // namespace

// Two albums moved into a folder before its second child: the first child
// keeps 1, the moved albums follow, then the rest in their old order.
TEST_F(SourceListTest, MovingIntoAFolderBeforeItsSecondChildNumbersFirstMovedRest) {
    Album *folder = newFolder("F");
    Album *x = newAlbum("X");
    Album *y = newAlbum("Y");
    Album *z = newAlbum("Z");
    Album *p = newAlbum("P");
    Album *q = newAlbum("Q");
    ASSERT_TRUE(folder && x && y && z && p && q);
    for (Album *a : {x, y, z}) controller->moveAlbum(a, -1, folder);
    ASSERT_EQ(namesByOrder(folder), (std::vector<std::string>{"X", "Y", "Z"}));
    controller->moveAlbums({Ref<Album>(p), Ref<Album>(q)}, 0, y, folder);
    EXPECT_EQ(namesByOrder(folder), (std::vector<std::string>{"X", "P", "Q", "Y", "Z"}));
    std::vector<int32_t> orders;
    for (const char *name : {"X", "P", "Q", "Y", "Z"})
        for (const Ref<Album> &c : folder->children())
            if (text(c->name()) == name) orders.push_back(c->order());
    EXPECT_EQ(orders, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(p->parent(), folder);
}

// The sample library's plain albums are "Favourites" and "Holiday".
TEST_F(SourceListTest, AMoveToIndexMinusOneGoesAfterTheLastPlainAlbum) {
    ASSERT_EQ(topLevelNames(mgr, kUserCreatedGroup), (std::vector<std::string>{"Favourites", "Holiday"}));
    Album *favourites = controller->albumWithName("Favourites"_ns);
    ASSERT_TRUE(favourites);
    controller->moveAlbum(favourites, -1, nullptr);
    EXPECT_EQ(topLevelNames(mgr, kUserCreatedGroup), (std::vector<std::string>{"Holiday", "Favourites"}));
}

TEST_F(SourceListTest, RemovalUndoNamesFollowTheFirstAlbumsKind) {
    Album *folder = newFolder("F");
    Album *album = newAlbum("A");
    ASSERT_TRUE(folder && album);
    controller->removeAlbums({Ref<Album>(folder), Ref<Album>(album)}, true);
    EXPECT_EQ(text(host.undo->undoActionName()), "Remove Folders");
    host.undo->undo();
    view->rebuild();
    EXPECT_GE(view->rowForItem(id(folder)), 0) << "undone: both are back";
    EXPECT_GE(view->rowForItem(id(album)), 0);
    AVAlbums selected = view->selectedAlbums();
    EXPECT_EQ(selected.size(), 2u) << "and both selected";
    controller->removeAlbum(album, true);
    EXPECT_EQ(text(host.undo->undoActionName()), "Remove Album");
}

TEST_F(SourceListTest, UndoingARemovalInsideAGoneFolderBringsTheFolderBackFirst) {
    Album *folder = newFolder("F");
    Album *inside = newAlbum("Inside");
    ASSERT_TRUE(folder && inside);
    controller->moveAlbum(inside, -1, folder);
    view->rebuild();
    view->expandItem(id(folder));
    controller->removeAlbum(inside, true);
    controller->removeAlbum(folder, false);
    ASSERT_FALSE(mgr->hasAlbum(folder));
    host.undo->undo();
    EXPECT_TRUE(mgr->hasAlbum(folder));
    EXPECT_EQ(inside->parent(), folder);
    EXPECT_EQ(namesByOrder(folder), std::vector<std::string>{"Inside"});
}

TEST_F(SourceListTest, FixedAlbumsAreNeverRenamed) {
    struct Case {
        const char *what;
        Album *album;
    } cases[] = {{"library", mgr->archiveAlbum()},
                 {"trash", mgr->trashAlbum()},
                 {"flagged", mgr->shelfAlbum()},
                 {"events", mgr->eventsAlbum()},
                 {"people", mgr->peopleAlbum()},
                 {"places", mgr->placesAlbum()}};
    for (const Case &c : cases) {
        if (!c.album) continue;
        EXPECT_FALSE(controller->outlineViewShouldEditTableColumn(view.get(), nullptr, id(c.album))) << c.what;
    }
    EXPECT_FALSE(controller->outlineViewShouldEditTableColumn(view.get(), nullptr, id(controller->sections()->childAtIndex(0))));
    Album *plain = newAlbum("Plain");
    EXPECT_TRUE(controller->outlineViewShouldEditTableColumn(view.get(), nullptr, id(plain)));
}

TEST_F(SourceListTest, ANameSetWithoutTheEditorsEndIsIgnored) {
    Album *album = newAlbum("Before");
    controller->outlineViewSetObjectValue(view.get(), id("After"_ns), nullptr, id(album));
    EXPECT_EQ(text(album->name()), "Before");
}

// A typed rename ends with Return and undoes to the old name.
TEST_F(SourceListTest, ReturnEndsATypedRenameWithUndo) {
    Album *album = newAlbum("Before");
    view->rebuild();
    drain();
    NSInteger row = view->rowForItem(id(album));
    ASSERT_GE(row, 0);
    view->editColumn(0, row, nullptr, true);
    ASSERT_EQ(view->editedRow(), row);
    session.screen->key("a", 0, NSCommandKeyMask);  // select all
    session.screen->type("Trip");
    session.screen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(view->editedRow(), -1) << "Return ended the editing";
    EXPECT_EQ(text(album->name()), "Trip");
    host.undo->undo();
    EXPECT_EQ(text(album->name()), "Before");
}

// Dragging a row above another reorders the albums; undo puts the old order back.
TEST_F(SourceListTest, DraggingARowReordersWithUndo) {
    newAlbum("A");
    newAlbum("B");
    Album *c = newAlbum("C");
    view->rebuild();
    window->display();
    drain();
    const std::vector<std::string> before{"Favourites", "Holiday", "A", "B", "C"};
    const std::vector<std::string> after{"Favourites", "Holiday", "C", "A", "B"};
    ASSERT_EQ(topLevelNames(mgr, kUserCreatedGroup), before);
    Album *a = nullptr;
    for (const Ref<Album> &x : mgr->albumList())
        if (text(x->name()) == "A") a = x.get();
    NSInteger from = view->rowForItem(id(c)), onto = view->rowForItem(id(a));
    ASSERT_GE(from, 0);
    ASSERT_GE(onto, 0);
    NSPoint start = screenPointOfRow(from);
    NSRect target = view->rectOfRow(onto);
    NSPoint end = window->convertBaseToScreen(view->convertPointToView(NSMakePoint(60, NSMinY(target) + 2), nullptr));
    session.screen->click(start);
    drain();
    session.screen->mouseDown(start);
    session.screen->mouseMove(NSMakePoint(start.x, start.y - 6), true);
    session.screen->mouseMove(end, true);
    session.screen->mouseUp(end);
    drain();
    EXPECT_EQ(topLevelNames(mgr, kUserCreatedGroup), after);
    EXPECT_EQ(text(host.undo->undoActionName()), "Reorder Album");
    host.undo->undo();
    EXPECT_EQ(topLevelNames(mgr, kUserCreatedGroup), before);
    host.undo->redo();
    EXPECT_EQ(topLevelNames(mgr, kUserCreatedGroup), after);
}

// Several albums dropped elsewhere in their group: the undo is named for them all.
TEST_F(SourceListTest, ReorderingSeveralAlbumsNamesTheUndoForThem) {
    Album *a = newAlbum("A");
    Album *b = newAlbum("B");
    Album *c = newAlbum("C");
    view->rebuild();
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    auto items = NSArray::arrayWithObjects(id(b), id(c));
    ASSERT_TRUE(controller->outlineViewWriteItems(view.get(), items.get(), board.get()));
    AVSection *section = controller->sections()->sectionForGroup(kUserCreatedGroup, nullptr);
    NSInteger indexOfA = -1;
    for (NSInteger i = 0; i < section->childCount(); ++i)
        if (section->childAtIndex(i) == a) indexOfA = i;
    ASSERT_GE(indexOfA, 0);
    ASSERT_TRUE(controller->_acceptAlbumDrop(board.get(), id(section), indexOfA));
    EXPECT_EQ(topLevelNames(mgr, kUserCreatedGroup), (std::vector<std::string>{"Favourites", "Holiday", "B", "C", "A"}));
    EXPECT_EQ(text(host.undo->undoActionName()), "Reorder Albums");
}
