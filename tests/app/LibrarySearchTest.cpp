// The library window's search through the program's installation: a person
// search finds the library's named person through the program's face store,
// the place picker the field opens is the places views' shared picker and
// its area reaches the window's searcher, and a search of the events shows
// them grouped; a second search over the first shows its own photos.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Album/Filter.h"
#include "Archive/search/KRArchiveSearcher.h"
#include "Browser/views/PhotoDisplay.h"
#include "Browser/grid/PhotoViewer.h"
#include "model/KRPhotoInfo.h"
#include "Location/LocationPicker.h"
#include "People/completion/PeoplePicker.h"
#include "ui/search/PopupSearchField.h"
#include "ui/search/SearchHost.h"

#include <set>

using namespace app_test;

namespace {

class LibrarySearchTest : public LibraryWindowInstallTest {
protected:
    // Opens the six-photo search library; the window, its searcher and the
    // album manager are there when it returns without a failure.
    void openSearchLibrary(ArchiveController *&c, AlbumMgr *&mgr)
    {
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Search Library", 6));
        c = controller();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->krArchiveSearcher(), nullptr);
        mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
    }
};

// The photos the grid has cells for.
std::set<Key> shownKeys(PhotoViewer *grid)
{
    std::set<Key> keys;
    for (uint32_t i = 0; i < grid->cellCount(); ++i)
        if (const ViewStruct *cell = grid->cellAtIndex(i); cell->photo && (cell->kind & kViewStructPhoto))
            keys.insert(cell->photo->key());
    return keys;
}

// Words typed one search after another into the field: each search shows the
// photos whose comment holds its word, not those of the search before.
TEST_F(LibrarySearchTest, ASecondSearchShowsItsOwnPhotos)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ArchiveController *c = nullptr;
        AlbumMgr *mgr = nullptr;
        ASSERT_NO_FATAL_FAILURE(openSearchLibrary(c, mgr));
        KRArchiveSearcher *searcher = c->krArchiveSearcher();
        PhotoViewer *grid = c->photoDisplay() ? c->photoDisplay()->photoViewer() : nullptr;
        ASSERT_NE(grid, nullptr);
        ImageDB *db = mDocument->db();
        const std::vector<Key> keys = mgr->archiveAlbum()->photoKeys();
        ASSERT_GE(keys.size(), 3u);
        const struct {
            const char *comment;
            Key photo;
        } words[] = {{"Harbour", keys[0]}, {"Orchard", keys[2]}, {"Harbour", keys[0]}};
        db->beginWriteTransaction();
        for (int i : {0, 1})
            db->photoForKey(words[i].photo)->setComments(NSSTR(words[i].comment), true, false);
        db->endTransaction();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(mgr->archiveAlbum()));
        for (const auto &word : words) {
            searcher->searchForObject(NSSTR(word.comment), PopupSearchKindAll);
            KRVirtualScreen::drain();
            EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(searcher->filterAlbum()));
            EXPECT_EQ(shownKeys(grid), std::set<Key>{word.photo}) << word.comment;
        }
        c->clearSearch();
    });
}

TEST_F(LibrarySearchTest, PersonPlaceAndEventsSearchesThroughTheProgram)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ArchiveController *c = nullptr;
        AlbumMgr *mgr = nullptr;
        ASSERT_NO_FATAL_FAILURE(openSearchLibrary(c, mgr));
        KRArchiveSearcher *searcher = c->krArchiveSearcher();
        PopupSearchField *field = c->searchField();
        ASSERT_NE(field, nullptr);

        // The events chosen in the window; searching them groups by event.
        c->returnToEvents();
        ASSERT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(mgr->eventsAlbum()));
        c->setShowFilmRolls(false, false);
        searcher->searchForObject(NSSTR("nothing like this"), PopupSearchKindAll);
        EXPECT_TRUE(c->showFilmRolls());
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(searcher->filterAlbum()));
        c->clearSearch();
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(mgr->eventsAlbum()));

        // A person the library's face store knows by name.
        Album *library = mgr->archiveAlbum();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(library));
        ImageDB *db = mDocument->db();
        ImageDBFaceDetector *faces = FaceDetectorOfStore(db);
        ASSERT_TRUE(faces && faces->detector());
        const int32_t anna = faces->detector()->addNewFaceNameInfo({NSSTR("Anna Lind"), nullptr, nullptr});
        ASSERT_GT(anna, 0);
        searcher->searchForObject(NSSTR("Nobody, Anna Lind "), PopupSearchKindPerson);
        FilterAlbum *album = searcher->filterAlbum();
        ASSERT_NE(album, nullptr);
        ASSERT_EQ(album->filterCount(), 1u);
        Ref<Filter> people = album->filterAtIndex(0);
        EXPECT_EQ(people->type(), kFilterPeople);
        EXPECT_EQ(people->operation(), kFilterEqual);
        auto *keys = kr_cast<KeyMgr>(people->queryValue().get());
        ASSERT_NE(keys, nullptr);
        EXPECT_EQ(keys->keys(), std::vector<Key>{Key(anna)});
        EXPECT_EQ(album->representedAlbumObject(), library);
        c->clearSearch();

        // The place kind opens the shared place picker; its area becomes the
        // region search of the album shown.
        SearchHost &host = SearchHost::shared();
        field->_setSearchKind(PopupSearchKindLocation, nullptr, {NSNotFound, 0});
        Ref<LocationPicker> picker = LocationPicker::sharedPicker();
        EXPECT_TRUE(host.isLocationPicker(id(picker)));
        EXPECT_FALSE(host.isLocationPicker(id(makeRef<NSObject>())));
        field->_showLocationPicker();
        EXPECT_TRUE(picker->isVisible());
        picker->performSearchAreaChangeAction(nullptr);
        EXPECT_EQ(searcher->searchState(), KRSearchStateBuilding);
        album = searcher->filterAlbum();
        ASSERT_EQ(album->filterCount(), 2u);
        const NSRect area = picker->mapRect();
        const NSRect got = album->filterAtIndex(1)->rectArg();
        EXPECT_EQ(got.origin.x, area.origin.x);
        EXPECT_EQ(got.origin.y, area.origin.y);
        EXPECT_EQ(got.size.width, area.size.width);
        EXPECT_EQ(got.size.height, area.size.height);
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(album));
        picker->hide();
    });
}

}  // namespace
