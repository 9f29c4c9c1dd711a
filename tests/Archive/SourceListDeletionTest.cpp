// Deleting albums from the list: an empty plain album goes at once, any
// other asks with the texts of the first album's kind; Cancel keeps
// everything, Delete removes with undo; an album that goes while the sheet
// is up is not deleted twice.
#include "SourceListTestSupport.h"

#include "Album/AlbumKinds.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"

using sltest::SourceListTest;

namespace {

class SourceListDeletionTest : public SourceListTest {
protected:
    Album *withPhotos(Album *album, size_t n) {
        db->beginTransaction();
        std::vector<Key> keys = db->allKeys()->keys();
        db->endTransaction();
        keys.resize(std::min(n, keys.size()));
        db->beginWriteTransaction();
        album->addWithArray(keys);
        db->endTransaction();
        return album;
    }
    void select(const std::vector<Album *> &albums) {
        view->rebuild();
        auto rows = NSMutableIndexSet::indexSet();
        for (Album *a : albums) rows->addIndex(NSUInteger(view->rowForItem(id(a))));
        view->selectRowIndexes(rows.get(), false);
    }
    std::vector<NSView *> sheetViews() {
        std::vector<NSView *> out;
        NSWindow *sheet = window->attachedSheet();
        std::function<void(NSView *)> walk = [&](NSView *v) {
            if (!v) return;
            out.push_back(v);
            Ref<NSArray> subs = v->subviews();
            for (NSUInteger i = 0; i < subs->count(); ++i) walk(kr_cast<NSView>(subs->objectAtIndex(i).get()));
        };
        if (sheet) walk(sheet->contentView());
        return out;
    }
    bool sheetSays(const std::string &wanted) {
        for (NSView *v : sheetViews())
            if (auto *field = kr_cast<NSTextField>(v); field && field->stringValue() && field->stringValue()->UTF8String() == wanted)
                return true;
        return false;
    }
    void press(const std::string &title) {
        for (NSView *v : sheetViews())
            if (auto *b = kr_cast<NSButton>(v); b && b->title() && b->title()->UTF8String() == title) {
                session.screen->clickView(b);
                break;
            }
        drain();
    }
};

}  // namespace

TEST_F(SourceListDeletionTest, AnAlbumWithPhotosAsksFirstAndDeletesWithUndoOnlyOnDelete) {
    Album *empty = newAlbum("Empty");
    select({empty});
    view->trashAction(nullptr);
    EXPECT_FALSE(window->attachedSheet()) << "an empty plain album goes at once";
    EXPECT_FALSE(mgr->hasAlbum(empty));

    Album *trips = withPhotos(newAlbum("Trips"), 2);
    select({trips});
    view->trashAction(nullptr);
    drain();
    ASSERT_TRUE(window->attachedSheet());
    EXPECT_TRUE(sheetSays("Are you sure you want to delete the album \"Trips\"?"));
    EXPECT_TRUE(sheetSays("The photos stay in the library."));
    press("Cancel");
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_TRUE(mgr->hasAlbum(trips));

    view->trashAction(nullptr);
    drain();
    press("Delete");
    EXPECT_FALSE(mgr->hasAlbum(trips));
    host.undo->undo();
    EXPECT_TRUE(mgr->hasAlbum(trips));
}

TEST_F(SourceListDeletionTest, TheFirstAlbumsKindPicksTheTexts) {
    Album *folder = newFolder("Trips");
    Album *album = withPhotos(newAlbum("Beach"), 1);
    controller->moveAlbum(newAlbum("Inside"), 0, folder);  // a folder holding albums is not empty
    struct Case {
        std::vector<Album *> albums;
        const char *title;
    } cases[] = {
        {{folder}, "Are you sure you want to delete the folder \"Trips\"?"},
        {{folder, album}, "Are you sure you want to delete the selected folders, starting with \"Trips\"?"},
        {{album}, "Are you sure you want to delete the album \"Beach\"?"},
    };
    for (const Case &c : cases) {
        AVAlbums list;
        for (Album *a : c.albums) list.push_back(Ref<Album>(a));
        view->promptAndDeleteAlbums(list);
        drain();
        EXPECT_TRUE(sheetSays(c.title)) << c.title;
        press("Cancel");
        ASSERT_FALSE(window->attachedSheet());
    }
    EXPECT_TRUE(mgr->hasAlbum(folder) && mgr->hasAlbum(album));
}

TEST_F(SourceListDeletionTest, AnAlbumThatGoesWhileTheSheetIsUpIsNotDeletedAgain) {
    Ref<Album> first(withPhotos(newAlbum("First"), 1));
    Ref<Album> second(withPhotos(newAlbum("Second"), 1));
    view->promptAndDeleteAlbums({first, second});
    drain();
    ASSERT_TRUE(window->attachedSheet());
    controller->removeAlbum(first.get(), false);  // gone meanwhile (another window, a sync)
    press("Delete");
    EXPECT_FALSE(mgr->hasAlbum(second.get()));
    EXPECT_FALSE(mgr->hasAlbum(first.get()));
    host.undo->undo();
    EXPECT_TRUE(mgr->hasAlbum(second.get())) << "the undo brings back what the sheet deleted";
    EXPECT_FALSE(mgr->hasAlbum(first.get()));
}
