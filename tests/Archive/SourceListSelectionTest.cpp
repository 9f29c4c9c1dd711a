// Choosing in the source list: a row click makes its album the library's
// current album; several rows make one temporary album of their photos
// (section rows and the library album add none); each kind of row has its
// context menu, and the menu's row is selected first.
#include "SourceListTestSupport.h"

#include "platform/AppKit/NSMenu.h"

using sltest::SourceListTest;

namespace {

std::set<Key> keysOf(ImageDB *db, Album *album) {
    db->beginTransaction();
    std::vector<Key> keys = album->photoKeys();
    db->endTransaction();
    return {keys.begin(), keys.end()};
}

}  // namespace

TEST_F(SourceListTest, ARowClickMakesItsAlbumCurrent) {
    Album *holiday = controller->albumWithName("Holiday"_ns);
    Album *favourites = controller->albumWithName("Favourites"_ns);
    ASSERT_TRUE(holiday && favourites);
    window->display();
    for (Album *album : {holiday, favourites}) {
        session.screen->click(screenPointOfRow(view->rowForItem(id(album))));
        drain();
        EXPECT_EQ(doc->currentAlbum(), album) << album->name()->UTF8String();
        EXPECT_EQ(controller->selectedAlbum(), album);
    }
}

TEST_F(SourceListTest, SeveralRowsMakeOneTemporaryAlbumOfTheirPhotos) {
    db->beginTransaction();
    std::vector<Key> all = db->allKeys()->keys();
    db->endTransaction();
    ASSERT_GE(all.size(), 3u);
    Album *one = controller->createNewAlbumInDB(db, "One"_ns, std::vector<Key>{all[0], all[1]}, -1);
    Album *two = controller->createNewAlbumInDB(db, "Two"_ns, std::vector<Key>{all[1], all[2]}, -1);
    ASSERT_TRUE(one && two);
    auto rows = NSMutableIndexSet::indexSet();
    rows->addIndex(NSUInteger(view->rowForItem(id(one))));
    rows->addIndex(NSUInteger(view->rowForItem(id(two))));
    rows->addIndex(NSUInteger(view->rowForItem(id(controller->sections()->childAtIndex(0)))));  // a header
    rows->addIndex(NSUInteger(view->rowForItem(id(mgr->archiveAlbum()))));                      // the library
    view->selectRowIndexes(rows.get(), false);
    controller->outlineViewSelectionDidChange(nullptr);
    Album *combined = controller->multipleSelectionAlbum();
    ASSERT_TRUE(combined);
    EXPECT_TRUE(combined->multiSelectAlbum());
    EXPECT_EQ(doc->currentAlbum(), combined);
    EXPECT_EQ(keysOf(db, combined), (std::set<Key>{all[0], all[1], all[2]})) << "each photo once; the library adds none";
    EXPECT_EQ(controller->_selectedAlbums().size(), 2u);
}

TEST_F(SourceListTest, EachKindOfRowHasItsContextMenu) {
    auto noSelection = makeRef<NSMenu>("none"_ns), album = makeRef<NSMenu>("album"_ns),
         published = makeRef<NSMenu>("published"_ns), disc = makeRef<NSMenu>("disc"_ns),
         library = makeRef<NSMenu>("library"_ns), trash = makeRef<NSMenu>("trash"_ns);
    view->setContextMenus(noSelection.get(), album.get(), published.get(), disc.get(), library.get(), trash.get());
    Album *holiday = controller->albumWithName("Holiday"_ns);
    ASSERT_TRUE(holiday && mgr->trashAlbum());
    struct Case {
        const char *what;
        NSInteger row;
        NSMenu *menu;
    } cases[] = {
        {"no row", -1, noSelection.get()},
        {"an album", view->rowForItem(id(holiday)), album.get()},
        {"the trash", view->rowForItem(id(mgr->trashAlbum())), trash.get()},
        {"a header", 0, nullptr},
    };
    for (const Case &c : cases) EXPECT_EQ(view->menuForRow(c.row), c.menu) << c.what;
    EXPECT_EQ(controller->selectedAlbum(), mgr->trashAlbum()) << "the menu's row was selected";
}
