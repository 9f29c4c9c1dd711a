// Albums made in the source list, with undo and redo: a new album takes the
// library album's slideshow music; undoing a new album, an album made from
// photos and a duplicate takes each away with its row, and redoing brings
// the very same album (same key) back where it was, with its photos; the
// names of new albums and folders; a print product is no undo step. And
// the row animation's timer: one at a time, the list's tooltips held while
// it runs, and what waited for it carried out when it stops.
#include "SourceListTestSupport.h"

#include "Album/AlbumKinds.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>

using sltest::SourceListTest;

namespace {

std::string text(const id &value) {
    auto *s = kr_cast<NSString>(value.get());
    return s ? s->UTF8String() : "nil";
}

std::vector<Key> sortedKeys(const Album *album) {
    std::vector<Key> keys = album->photoKeys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<Key> sampleKeys(ImageDB *db) {
    std::vector<Key> keys = db->allKeys()->keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

// The library album's song is taken when its path is longer than one
// character, else its playlist; whether music plays is taken either way.
TEST_F(SourceListTest, ANewAlbumTakesTheLibraryAlbumsSlideshowMusic) {
    const struct {
        const char *song, *playlist;
        bool music;
        const char *songTaken, *playlistTaken;
    } cases[] = {
        {"/music/beach.mp3", "Summer", true, "/music/beach.mp3", "nil"},
        {"/", "Summer", true, "nil", "Summer"},
        {"", nullptr, true, "nil", "nil"},
        {"/music/beach.mp3", nullptr, false, "/music/beach.mp3", "nil"},
    };
    Album *library = mgr->archiveAlbum();
    ASSERT_TRUE(library);
    int n = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.song) + " / " + (k.playlist ? k.playlist : "no playlist"));
        db->beginWriteTransaction();
        library->setAttribute("XylaraSongPathsAttr"_ns, NSArray::arrayWithObject(NSSTR(k.song)));
        library->setAttribute("XylaraHasPlaylist"_ns, NSNumber::numberWithBool(k.playlist != nullptr));
        if (k.playlist) library->setAttribute("XylaraPlaylistNameAttr"_ns, NSSTR(k.playlist));
        library->setAttribute("XylaraPlaysMusicAttr"_ns, NSNumber::numberWithBool(k.music));
        db->endTransaction();
        NSUserDefaults::standardUserDefaults()->setBool(!k.music, "XylaraPlaysMusicAttr"_ns);
        Album *album = newAlbum(("Music " + std::to_string(++n)).c_str());
        ASSERT_TRUE(album);
        EXPECT_EQ(text(album->attribute("Song_Path"_ns)), k.songTaken);
        EXPECT_EQ(text(album->attribute("Playlist_Name"_ns)), k.playlistTaken);
        // The album's own default is the other way, so the setting is written.
        auto *music = kr_cast<NSNumber>(album->attribute("Background_Music"_ns).get());
        ASSERT_TRUE(music);
        EXPECT_EQ(music->boolValue(), k.music);
    }
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("XylaraPlaysMusicAttr"_ns);
}

TEST_F(SourceListTest, UndoingANewAlbumTakesItAwayAndRedoBringsTheSameAlbumBackChosen) {
    Album *made = newAlbum("Trip");
    ASSERT_TRUE(made);
    const Ref<Album> album(made);
    const Key key = album->key();
    view->rebuild();
    ASSERT_GE(view->rowForItem(id(album)), 0);
    EXPECT_EQ(text(host.undo->undoActionName()), "New Album");
    host.undo->undo();
    drain();
    EXPECT_FALSE(mgr->hasAlbum(album.get()));
    EXPECT_EQ(view->rowForItem(id(album)), -1) << "its row went with it";
    ASSERT_TRUE(host.undo->canRedo());
    host.undo->redo();
    drain();
    EXPECT_TRUE(mgr->hasAlbum(album.get()));
    EXPECT_EQ(album->key(), key);
    const NSInteger row = view->rowForItem(id(album));
    ASSERT_GE(row, 0);
    EXPECT_EQ(view->selectedRow(), row) << "chosen again";
    host.undo->undo();
    EXPECT_FALSE(mgr->hasAlbum(album.get())) << "and undone again";
}

// The photos travel in the steps: a redo puts them back even when the album
// lost them while it was gone.
TEST_F(SourceListTest, RedoingAnAlbumFromPhotosBringsItBackWithThosePhotos) {
    const std::vector<Key> all = sampleKeys(db);
    ASSERT_GE(all.size(), 3u);
    const std::vector<Key> chosen{all[0], all[2]};
    Album *made = controller->createNewAlbumInDB(db, "Chosen"_ns, chosen, -1);
    ASSERT_TRUE(made);
    const Ref<Album> album(made);
    EXPECT_EQ(sortedKeys(album.get()), chosen);
    EXPECT_EQ(text(host.undo->undoActionName()), "New Album From Selection");
    host.undo->undo();
    drain();
    ASSERT_FALSE(mgr->hasAlbum(album.get()));
    db->beginWriteTransaction();
    album->removeAll();
    db->endTransaction();
    host.undo->redo();
    drain();
    ASSERT_TRUE(mgr->hasAlbum(album.get()));
    EXPECT_EQ(sortedKeys(album.get()), chosen) << "the held photos are in it again";
    EXPECT_EQ(view->selectedRow(), view->rowForItem(id(album)));
}

// A top-level copy comes right after its album; a copy inside a folder comes
// directly below its album in that folder. Undo takes the copy away, redo
// brings it back.
TEST_F(SourceListTest, ADuplicateSitsBelowItsAlbumAndUndoesAndRedoes) {
    const struct {
        bool inFolder;
    } cases[] = {{false}, {true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.inFolder ? "inside a folder" : "top level");
        Album *folder = k.inFolder ? newFolder("Trips") : nullptr;
        Album *first = newAlbum(k.inFolder ? "Alps" : "Spring");
        Album *second = newAlbum(k.inFolder ? "Coast" : "Summer");
        ASSERT_TRUE(first && second);
        if (folder) {
            controller->moveAlbum(first, -1, folder);
            controller->moveAlbum(second, -1, folder);
            view->rebuild();
            view->expandItem(id(folder));
        }
        view->rebuild();
        const NSInteger sourceRow = view->rowForItem(id(first));
        ASSERT_GE(sourceRow, 0);
        Album *made = controller->createDuplicateOfAlbum(first, "Copy"_ns, true);
        ASSERT_TRUE(made);
        const Ref<Album> copy(made);
        EXPECT_EQ(copy->parent(), folder);
        EXPECT_EQ(view->rowForItem(id(copy)), sourceRow + 1) << "directly below its album";
        EXPECT_EQ(view->rowForItem(id(second)), sourceRow + 2);
        EXPECT_EQ(view->selectedRow(), sourceRow + 1);
        EXPECT_EQ(text(host.undo->undoActionName()), "Duplicate Album");
        const Key key = copy->key();
        host.undo->undo();
        drain();
        EXPECT_FALSE(mgr->hasAlbum(copy.get()));
        EXPECT_EQ(view->rowForItem(id(copy)), -1);
        host.undo->redo();
        drain();
        EXPECT_TRUE(mgr->hasAlbum(copy.get()));
        EXPECT_EQ(copy->key(), key);
        EXPECT_GE(view->rowForItem(id(copy)), 0);
        host.undo->removeAllActions();
    }
}

// An empty name gives a new album the untitled name made unique; a given
// name is kept for an album but made unique for a folder. A print product
// leaves nothing to undo.
TEST_F(SourceListTest, NewAlbumsAndFoldersAreNamedByTheRulesAndAPrintProductIsNoUndoStep) {
    Album *first = newAlbum("");
    Album *second = newAlbum("");
    Album *album = newAlbum("Holiday");  // the sample library has one
    Album *folder = newFolder("Holiday");
    ASSERT_TRUE(first && second && album && folder);
    EXPECT_EQ(text(id(first->name())), "untitled album");
    EXPECT_EQ(text(id(second->name())), "untitled album 2");
    EXPECT_EQ(text(id(album->name())), "Holiday");
    EXPECT_EQ(text(id(folder->name())), "Holiday 2");
    host.undo->removeAllActions();
    db->beginWriteTransaction();
    Album *book = controller->createNewBookInDB(db, "Story"_ns, sampleKeys(db), -1);
    db->endTransaction();
    ASSERT_TRUE(book);
    EXPECT_TRUE(dynamic_cast<BookAlbum *>(book));
    EXPECT_FALSE(host.undo->canUndo()) << "no undo step for a print product";
}

// ---- The row animation

TEST_F(SourceListTest, TheRowAnimationRunsOneTimerAndHoldsTheTooltipsMeanwhile) {
    EXPECT_FALSE(controller->isAnimating());
    controller->stopAnimator();  // stopped: nothing happens
    EXPECT_FALSE(controller->isAnimating());
    controller->startAnimator();
    ASSERT_TRUE(controller->isAnimating());
    EXPECT_TRUE(view->pauseTooltipRebuild()) << "the tooltips wait for the animation";
    controller->startAnimator();
    controller->stopAnimator();
    EXPECT_FALSE(controller->isAnimating()) << "one stop ends it: the second start made no second timer";
    EXPECT_FALSE(view->pauseTooltipRebuild());
}

// With no row growing or shrinking the first tick stops the animation and
// collapses the folders that waited for it.
TEST_F(SourceListTest, TheFirstIdleTickStopsTheAnimationAndCollapsesWhatWaited) {
    Album *folder = newFolder("Waiting");
    Album *inside = newAlbum("Inside");
    ASSERT_TRUE(folder && inside);
    controller->moveAlbum(inside, -1, folder);
    view->rebuild();
    view->expandItem(id(folder));
    ASSERT_TRUE(view->isItemExpanded(id(folder)));
    controller->startAnimator();
    controller->itemsBeingCollapsed().push_back(id(folder));
    const double deadline = NSDate::timeIntervalSinceReferenceDateNow() + 5;
    while (controller->isAnimating() && NSDate::timeIntervalSinceReferenceDateNow() < deadline)
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::timeIntervalSinceReferenceDateNow() + 0.02);
    EXPECT_FALSE(controller->isAnimating()) << "the first tick found nothing to step";
    EXPECT_FALSE(view->isItemExpanded(id(folder))) << "the waiting folder collapsed";
    EXPECT_TRUE(controller->itemsBeingCollapsed().empty());
}

// A row set growing grows one step a tick to the default height, and the
// list hears of each change of its height.
TEST_F(SourceListTest, AGrowingRowTakesOneStepATickToTheDefaultHeight) {
    Album *album = newAlbum("Growing");
    ASSERT_TRUE(album);
    view->rebuild();
    const float full = controller->sections()->defaultRowHeight();
    album->setRowHeight(0.00001f);
    album->setAnimateState(1);
    EXPECT_TRUE(controller->animateOneRow(id(controller->sections())));
    EXPECT_FLOAT_EQ(album->rowHeight(), full) << "below a step: one step (a step is the default height)";
    EXPECT_EQ(album->animateState(), 1);
    EXPECT_TRUE(controller->animateOneRow(id(controller->sections())));
    EXPECT_FLOAT_EQ(album->rowHeight(), full);
    EXPECT_EQ(album->animateState(), 0) << "reached the default height: idle";
    album->setAnimateState(2);
    EXPECT_TRUE(controller->animateOneRow(id(controller->sections())));
    EXPECT_FLOAT_EQ(album->rowHeight(), 0.00001f) << "a shrinking row below one point";
    EXPECT_EQ(album->animateState(), 0);
    EXPECT_FALSE(controller->animateOneRow(id(controller->sections()))) << "nothing left to step";
}
