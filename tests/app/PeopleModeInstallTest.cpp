// The people mode through the program's installation, on a virtual screen:
// choosing the library's people album puts the people mode in the library
// window's main area in place of the photo grid's display, its grid shows a
// tile for a person named in the library's face store, opening that person
// shows the photo grid without event headers while the source list keeps
// the People row chosen, choosing another album brings the photo grid back,
// and the window's selection commands and album switch reach the grid.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/PeopleViewHost.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "Edit/Views/EditMgr.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "People/grid/KRPeopleNamingView.h"
#include "People/grid/KRPeopleView.h"
#include "People/mode/KRPeopleViewController.h"
#include "People/overlay/KRDefinePeopleView.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/ThreadManager.h"
#include "app/ArchiveDocController.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSIndexSet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace app_test;

namespace {

// Ann on the library's first and third photo (two faces merged into one
// person), Bo on its second, and the people grid showing their two tiles.
struct AnnAndBo {
    std::vector<uint32_t> photos;
    int32_t bo = 0;
    ArchiveController *window = nullptr;
    KRPeopleView *grid = nullptr;
};

class PeopleModeInstallTest : public LibraryWindowInstallTest {
protected:
    void openLibraryWindow() { LibraryWindowInstallTest::openLibraryWindow("People Library", 6); }
    // The library window on its photo display, once the face store has
    // looked at the upgraded photos.
    void openWithFaceStore(ArchiveController *&window, NewFaceDetector *&store)
    {
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow());
        window = dynamic_cast<ArchiveController *>(mDocument->controller());
        ASSERT_NE(window, nullptr);
        window->switchToOrganizeView();
        auto *faces = dynamic_cast<ImageDBFaceDetector *>(mDocument->db()->faceDetector());
        ASSERT_TRUE(faces && faces->detector());
        store = faces->detector();
        EXPECT_TRUE(store->waitForDetectOnUpgradeWorker(30));
    }
    // A face the user drew on the photo, named.
    static void addNamedFace(NewFaceDetector *store, uint32_t photo, const char *name, int32_t *made = nullptr)
    {
        int32_t faceKey = 0, faceIndex = -1;
        store->createUserFaceWithPercentageRect(CGRectMake(0.2, 0.2, 0.3, 0.3), CGSizeMake(640, 480), photo, &faceKey,
                                                &faceIndex);
        ASSERT_GT(faceKey, 0);
        if (made)
            *made = faceKey;
        NewFaceDetector::FaceNameInfo info;
        info.name = NSString::stringWithUTF8String(name);
        store->updateFaceNameInfo(&info, faceKey);
    }
    // The window with its face store, one face on the library's first photo
    // named `name`.
    void openWithOnePersonNamed(ArchiveController *&window, NewFaceDetector *&store, const char *name)
    {
        ASSERT_NO_FATAL_FAILURE(openWithFaceStore(window, store));
        ImageDB *db = mDocument->db();
        db->beginTransaction();
        const uint32_t photo = db->allKeys()->keys().front();
        db->endTransaction();
        ASSERT_NO_FATAL_FAILURE(addNamedFace(store, photo, name));
    }
    // A case in a child process on the window with one person, Ann; the
    // library closed at the end.
    void withOnePerson(const std::function<void(ArchiveController *, AlbumMgr *)> &run)
    {
        expectInChildProcess([&] {
            ClosedAtTheEnd settled{this};
            ArchiveController *c = nullptr;
            NewFaceDetector *store = nullptr;
            ASSERT_NO_FATAL_FAILURE(openWithOnePersonNamed(c, store, "Ann"));
            run(c, dynamic_cast<AlbumMgr *>(mDocument->albumMgr()));
        });
    }
    // The People album made current, and the people mode the window shows.
    void showPeople(ArchiveController *window, KRPeopleViewController *&mode)
    {
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_TRUE(mgr && mgr->peopleAlbum());
        mDocument->setCurrentAlbum(mgr->peopleAlbum());
        mode = dynamic_cast<KRPeopleViewController *>(window->currentDisplay());
        ASSERT_NE(mode, nullptr) << "the people mode is the window's display";
    }
    // A double click on the grid's first tile opens that person.
    void doubleClickFirstTile(KRPeopleView *grid)
    {
        const NSRect tile = grid->convertRectToView(grid->photoRectFromCellRect(grid->cellRectForIndex(0)), nullptr);
        const NSPoint at = grid->window()->convertBaseToScreen(NSMakePoint(NSMidX(tile), NSMidY(tile)));
        for (NSInteger clicks = 1; clicks <= 2; ++clicks) {
            mScreen->mouseDown(at, 0, clicks);
            mScreen->mouseUp(at, 0, clicks);
        }
        KRVirtualScreen::drain();
    }
    // From the People album, a double click on the person's tile opens the
    // person's page, which becomes current under the People row.
    void openThePersonsPage(ArchiveController *window)
    {
        KRPeopleViewController *mode = nullptr;
        ASSERT_NO_FATAL_FAILURE(showPeople(window, mode));
        KRPeopleView *grid = mode->peopleMainView();
        ASSERT_NE(grid, nullptr);
        grid->relayout(true);
        ASSERT_EQ(grid->cellCount(), 1);
        doubleClickFirstTile(grid);
        DBAlbum *detail = mDocument->db()->albumForKey(kKRPeopleDetailAlbumKey);
        ASSERT_NE(detail, nullptr);
        ASSERT_EQ(mDocument->currentAlbum(), detail);
        ASSERT_EQ(window->currentDisplay(), static_cast<KRViewController *>(window->photoDisplay()));
        auto *list = dynamic_cast<AlbumView *>(window->albumView());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->numberOfSelectedRows(), 1);
        ASSERT_EQ(list->itemAtRow(list->selectedRow()).get(),
                  static_cast<NSObject *>(dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->peopleAlbum()));
    }
    void openWithAnnAndBo(AnnAndBo &made)
    {
        ArchiveController *&c = made.window;
        NewFaceDetector *store = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWithFaceStore(c, store));
        ImageDB *db = mDocument->db();
        db->beginTransaction();
        made.photos = db->allKeys()->keys();
        db->endTransaction();
        std::sort(made.photos.begin(), made.photos.end());
        ASSERT_GE(made.photos.size(), 3u);
        int32_t ann = 0, second = 0;
        ASSERT_NO_FATAL_FAILURE(addNamedFace(store, made.photos[0], "Ann", &ann));
        ASSERT_NO_FATAL_FAILURE(addNamedFace(store, made.photos[2], "Ann", &second));
        const std::vector<int32_t> merged{second};
        store->mergeFaceKeys(&merged, ann, false);  // one person on two photos
        ASSERT_NO_FATAL_FAILURE(addNamedFace(store, made.photos[1], "Bo", &made.bo));
        KRPeopleViewController *mode = nullptr;
        ASSERT_NO_FATAL_FAILURE(showPeople(c, mode));
        made.grid = mode->peopleMainView();
        ASSERT_NE(made.grid, nullptr);
        made.grid->relayout(true);
        ASSERT_EQ(made.grid->cellCount(), 2);
        ASSERT_NE(cellOf(made.grid, "Ann"), uint32_t(-1));
        ASSERT_NE(cellOf(made.grid, "Bo"), uint32_t(-1));
    }
    // The tile that shows the name.
    static uint32_t cellOf(KRPeopleView *grid, const char *name)
    {
        for (int32_t i = 0; i < grid->cellCount(); ++i) {
            bool untitled = true;
            Ref<NSString> shown = grid->metaStringForCell(grid->cellAtIndex(i), 1, false, false, false, &untitled);
            if (shown && std::string(shown->UTF8String()) == name)
                return uint32_t(i);
        }
        return uint32_t(-1);
    }
    // The person's page: its photos in key order ({0} when there is none)
    // and its title.
    std::vector<uint32_t> page(std::string *title)
    {
        ImageDB *db = mDocument->db();
        auto *detail = dynamic_cast<FilterAlbum *>(db->albumForKey(kKRPeopleDetailAlbumKey));
        std::vector<uint32_t> keys{0};
        if (!detail)
            return keys;
        db->beginWriteTransaction();
        detail->_forceFilterScheduling();
        db->endTransaction();
        db->beginTransaction();
        keys = detail->photoKeys();
        *title = detail->name() ? detail->name()->UTF8String() : "";
        db->endTransaction();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // The title the page is published under ("" when none).
    std::string titleOverride()
    {
        auto *detail = dynamic_cast<FilterAlbum *>(mDocument->db()->albumForKey(kKRPeopleDetailAlbumKey));
        if (!detail)
            return "";
        Ref<NSString> text =
            kr_cast<NSString>(detail->attribute(NSString::stringWithUTF8String("AlbumPublishTitleOverride")).get());
        return text ? text->UTF8String() : "";
    }
};

TEST_F(PeopleModeInstallTest, ThePeopleAlbumShowsThePeopleModeInTheMainArea)
{
    withOnePerson([&](ArchiveController *c, AlbumMgr *mgr) {
        Album *people = mgr->peopleAlbum();
        KRPeopleViewController *mode = nullptr;
        ASSERT_NO_FATAL_FAILURE(showPeople(c, mode));
        EXPECT_TRUE(mode->mainViewInstalled());
        EXPECT_TRUE(mode->parentView()->isDescendantOf(c->splitView()));
        KRPeopleView *grid = mode->peopleMainView();
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(grid->isActive());
        grid->relayout(true);
        ASSERT_EQ(grid->cellCount(), 1);
        bool untitled = true;
        EXPECT_EQ(std::string(grid->metaStringForCell(grid->cellAtIndex(0), 1, false, false, false, &untitled)->UTF8String()),
                  "Ann");
        EXPECT_FALSE(untitled);

        // Opening the person shows the window's photo browser, without
        // event headers.
        ArchiveControllerHost *window = c;
        EXPECT_EQ(window->organizeView(), static_cast<KRViewController *>(c->photoDisplay()));
        // A double click on the person's tile opens the person.
        doubleClickFirstTile(grid);
        DBAlbum *detail = mDocument->db()->albumForKey(kKRPeopleDetailAlbumKey);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
        ASSERT_NE(c->photoDisplay()->photoViewer(), nullptr);
        EXPECT_FALSE(c->photoDisplay()->photoViewer()->rollsVisible());
        // The person's page is the current album; the source list keeps the
        // People row chosen, standing for that page.
        EXPECT_EQ(mDocument->currentAlbum(), detail);
        auto *list = dynamic_cast<AlbumView *>(c->albumView());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->numberOfSelectedRows(), 1);
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(people));
        const AVAlbums chosen = list->selectedAlbums();
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen.front().get(), static_cast<Album *>(dynamic_cast<Album *>(detail)));

        Album *library = mgr->archiveAlbum();
        mDocument->setCurrentAlbum(library);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
        EXPECT_FALSE(mode->mainViewInstalled());
    });
}

// While the person's page shows in the photo display, the source list
// rebuilds (an album renamed): the People row stays the one chosen, and the
// page stays current.
TEST_F(PeopleModeInstallTest, ASourceListRebuildUnderAPersonsPageKeepsThePeopleRow)
{
    withOnePerson([&](ArchiveController *c, AlbumMgr *mgr) {
        ImageDB *db = mDocument->db();
        Album *people = mgr->peopleAlbum();
        ASSERT_NO_FATAL_FAILURE(openThePersonsPage(c));
        DBAlbum *detail = db->albumForKey(kKRPeopleDetailAlbumKey);
        auto *list = dynamic_cast<AlbumView *>(c->albumView());

        db->beginWriteTransaction();
        mgr->shelfAlbum()->setName(NSString::stringWithUTF8String("Picked"));
        db->endTransaction();
        KRVirtualScreen::drain();
        list->rebuild();
        EXPECT_EQ(mDocument->currentAlbum(), detail);
        ASSERT_EQ(list->numberOfSelectedRows(), 1);
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(people));
    });
}

// Under a person's page the source list is asked to choose albums none of
// which has a row: what it had chosen (the person's page) once an album not
// chosen is removed, the person's page itself, an album it does not show.
// Each time the People row stays chosen, and the person's page stays
// current: opening it, the people view asked that the list's next choice
// change no album.
TEST_F(PeopleModeInstallTest, AlbumsWithoutARowLeaveThePeopleRowChosenUnderAPersonsPage)
{
    withOnePerson([&](ArchiveController *c, AlbumMgr *mgr) {
        ImageDB *db = mDocument->db();
        Album *people = mgr->peopleAlbum();
        auto *list = dynamic_cast<AlbumView *>(c->albumView());
        ASSERT_NE(list, nullptr);
        auto album = [&](const char *name, bool visible) {
            auto made = makeRef<Album>();
            db->beginWriteTransaction();
            made->setKey(db->nextKeyAndIncrement());
            made->setDB(db);
            made->setName(NSString::stringWithUTF8String(name));
            mgr->addAlbum(made, nullptr);
            made->setVisible(visible);
            db->endTransaction();
            return made;
        };
        Ref<Album> trip = album("Trip", true), hidden = album("Hidden", false);
        c->rebuildAlbumView();
        ASSERT_GE(list->rowForItem(id(trip)), 0);
        ASSERT_LT(list->rowForItem(id(hidden)), 0);
        struct Case {
            const char *what;
            std::function<void()> act;
        } cases[] = {
            {"an album not chosen removed", [&] { c->removeAlbum(trip.get(), false); }},
            {"the person's page chosen", [&] { c->selectAlbum(db->albumForKey(kKRPeopleDetailAlbumKey)); }},
            {"an album the list does not show chosen", [&] { c->selectAlbum(hidden.get()); }},
        };
        for (const Case &t : cases) {
            SCOPED_TRACE(t.what);
            ASSERT_NO_FATAL_FAILURE(openThePersonsPage(c));
            t.act();
            KRVirtualScreen::drain();
            ASSERT_EQ(list->numberOfSelectedRows(), 1);
            EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(people));
            EXPECT_EQ(mDocument->currentAlbum(), db->albumForKey(kKRPeopleDetailAlbumKey));
            c->returnToPeople();
        }
        EXPECT_LT(list->rowForItem(id(trip)), 0);
        db->beginWriteTransaction();  // the removed album leaves the library with its last holder
        trip = nullptr;
        db->endTransaction();
    });
}

// The window's Select All and Select None reach the people mode's grid, which
// takes the focus; leaving the People album, the grid remembers its scroll
// position there.
TEST_F(PeopleModeInstallTest, TheWindowsSelectionCommandsAndAlbumSwitchReachThePeopleGrid)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ArchiveController *c = nullptr;
        NewFaceDetector *store = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWithFaceStore(c, store));
        ImageDB *db = mDocument->db();
        db->beginTransaction();
        const std::vector<uint32_t> photos = db->allKeys()->keys();
        db->endTransaction();
        ASSERT_GE(photos.size(), 2u);
        ASSERT_NO_FATAL_FAILURE(addNamedFace(store, photos[0], "Ann"));
        ASSERT_NO_FATAL_FAILURE(addNamedFace(store, photos[1], "Bo"));
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *people = mgr->peopleAlbum();
        KRPeopleViewController *mode = nullptr;
        ASSERT_NO_FATAL_FAILURE(showPeople(c, mode));
        KRPeopleView *grid = mode->peopleMainView();
        ASSERT_NE(grid, nullptr);
        grid->relayout(true);
        ASSERT_EQ(grid->cellCount(), 2);

        c->documentWindow()->makeFirstResponder(c->albumView());
        c->selectAll(nullptr);
        EXPECT_EQ(grid->selectedPeopleCount(), 2);
        EXPECT_EQ(c->documentWindow()->firstResponder(), static_cast<NSResponder *>(grid));
        c->selectNone(nullptr);
        EXPECT_EQ(grid->selectedPeopleCount(), 0);

        const float shownAt = float(grid->visibleRect().origin.y);
        ASSERT_NE(people->lastScrollFloat(), shownAt);
        mDocument->setCurrentAlbum(mgr->archiveAlbum());
        EXPECT_EQ(people->lastScrollFloat(), shownAt);
    });
}

// Coming back to the People album, a naming view opened from another view
// (it has a return point) gives way to the people grid; one opened in the
// people mode itself stays.
TEST_F(PeopleModeInstallTest, ComingBackToPeopleLeavesANamingViewOpenedElsewhere)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ArchiveController *c = nullptr;
        NewFaceDetector *store = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWithFaceStore(c, store));
        ASSERT_FALSE(store->haveDetectOnUpgrade());
        KRPeopleViewController *mode = nullptr;
        ASSERT_NO_FATAL_FAILURE(showPeople(c, mode));
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *people = mgr->peopleAlbum(), *library = mgr->archiveAlbum();
        ASSERT_NE(library, nullptr);
        const struct {
            id returnPoint;
            int mainAfter;
        } cases[] = {{NSNumber::numberWithInt(1), 0}, {nullptr, 1}};
        for (const auto &k : cases) {
            ASSERT_NE(mode->peopleNamingHost(), nullptr);
            mode->peopleNamingHost()->populateWithEvents(NSIndexSet::indexSet(), mDocument->db(), k.returnPoint);
            mode->setCurrentMain(1);
            mDocument->setCurrentAlbum(library);
            EXPECT_EQ(mode->currentMain(), 1) << "leaving People keeps the naming view";
            mDocument->setCurrentAlbum(people);
            EXPECT_EQ(mode->currentMain(), k.mainAfter) << (k.returnPoint ? "with" : "without") << " a return point";
            mode->setCurrentMain(0);
        }
    });
}

// The define-people overlay the program makes finds the Faces entry of the
// library window's source list, which the window hands the magnifier as its
// source view: on the screen the rectangle lies over the People row.
TEST_F(PeopleModeInstallTest, TheOverlayFindsTheSourceListsFacesEntry)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow());
        auto *c = dynamic_cast<ArchiveController *>(mDocument->controller());
        ASSERT_NE(c, nullptr);
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        auto *list = dynamic_cast<AlbumView *>(c->albumView());
        ASSERT_TRUE(mgr && list && list->window());
        const NSInteger row = list->rowForItem(id(mgr->peopleAlbum()));
        ASSERT_GE(row, 0);
        ASSERT_NE(PeopleViewHost::shared(), nullptr);
        Ref<NSView> view = PeopleViewHost::shared()->makeDefinePeopleView(NSMakeRect(0, 0, 400, 300));
        auto *overlay = dynamic_cast<KRDefinePeopleView *>(view.get());
        ASSERT_NE(overlay, nullptr);
        overlay->setSourceView(c->albumView());
        overlay->showForParentView(c->documentWindow()->contentView());
        ASSERT_TRUE(overlay->window());
        const NSRect r = overlay->localLocationOfFacesAlbumSourceListItem();
        const NSPoint centre = overlay->window()->convertBaseToScreen(
            overlay->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr));
        const NSPoint inList = list->convertPoint(list->window()->convertScreenToBase(centre), nullptr);
        EXPECT_EQ(list->rowAtPoint(inList), row);
        EXPECT_EQ(r.size.height, list->rectOfRow(row).size.height);
        overlay->hide();
    });
}

}  // namespace

namespace {


// Opening persons from the people grid fills the person's page with the
// photos the library's face store holds for them, through the face source
// the program installs: Ann's two photos, both persons' three under
// "People", Bo's one under a name given by the caller.
TEST_F(PeopleModeInstallTest, OpeningPersonsFillsTheirPageWithTheirPhotosFromTheLibrarysFaceStore)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        AnnAndBo made;
        ASSERT_NO_FATAL_FAILURE(openWithAnnAndBo(made));
        KRPeopleView *grid = made.grid;
        const std::vector<uint32_t> &photos = made.photos;
        std::string title;
        grid->updateDetailViewWithCellKeys({cellOf(grid, "Ann")});
        EXPECT_EQ(page(&title), (std::vector<uint32_t>{photos[0], photos[2]}));
        EXPECT_EQ(title, "Person");
        grid->updateDetailViewWithCellKeys({cellOf(grid, "Ann"), cellOf(grid, "Bo")});
        EXPECT_EQ(page(&title), (std::vector<uint32_t>{photos[0], photos[1], photos[2]}));
        EXPECT_EQ(title, "People");
        grid->updateDetailViewWithFaceKey(made.bo, NSString::stringWithUTF8String("Robert"));
        EXPECT_EQ(page(&title), (std::vector<uint32_t>{photos[1]}));
        EXPECT_EQ(titleOverride(), "Robert");
    });
}

// Going to the page from the grid (Return, a double click) takes the hovered
// person alone, then with Command the hovered one besides the chosen: one
// hidden page, reused, holds their photos from the library's face store
// under their names.
TEST_F(PeopleModeInstallTest, GoingToThePageTakesTheHoveredPersonByTheClickRule)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        AnnAndBo made;
        ASSERT_NO_FATAL_FAILURE(openWithAnnAndBo(made));
        KRPeopleView *grid = made.grid;
        const std::vector<uint32_t> &photos = made.photos;
        auto press = [&](unsigned long flags) {
            return NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(1, 1), flags, 0,
                                               grid->window()->windowNumber(), nullptr, 0, 2, 1);
        };
        // A click on the People row of the source list, which keeps the
        // keyboard; the pointer comes onto the person's tile.
        auto *list = dynamic_cast<AlbumView *>(made.window->albumView());
        ASSERT_NE(list, nullptr);
        auto clickPeopleRow = [&] {
            const NSInteger row = list->rowForItem(id(dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->peopleAlbum()));
            ASSERT_GE(row, 0);
            const NSRect r = list->convertRectToView(list->rectOfRow(row), nullptr);
            mScreen->click(list->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))));
            KRVirtualScreen::drain();
            ASSERT_EQ(made.window->currentDisplay(), made.window->peopleViewController());
        };
        auto hover = [&](uint32_t cell) {
            const NSRect tile = grid->convertRectToView(grid->photoRectFromCellRect(grid->cellRectForIndex(cell)), nullptr);
            const NSPoint at = grid->window()->convertBaseToScreen(NSMakePoint(NSMidX(tile), NSMidY(tile)));
            mScreen->mouseMove(NSMakePoint(at.x - 20, at.y));
            mScreen->mouseMove(at);
            KRVirtualScreen::drain();
            ASSERT_EQ(grid->lastHoverIndex(), int32_t(cell));
        };
        std::string title;
        ASSERT_NO_FATAL_FAILURE(clickPeopleRow());
        ASSERT_NO_FATAL_FAILURE(hover(cellOf(grid, "Bo")));
        grid->hoverCellToDetail(press(0).get());
        EXPECT_EQ(grid->selectedIndices(), (std::vector<int32_t>{int32_t(cellOf(grid, "Bo"))}));
        EXPECT_EQ(page(&title), (std::vector<uint32_t>{photos[1]}));
        EXPECT_EQ(title, "Person");
        EXPECT_EQ(titleOverride(), "Bo");
        auto *detail = dynamic_cast<FilterAlbum *>(mDocument->db()->albumForKey(kKRPeopleDetailAlbumKey));
        ASSERT_NE(detail, nullptr);
        EXPECT_FALSE(detail->isVisible()) << "the page has no row of its own";
        // Back to the people grid.
        made.window->returnToPeople();
        KRVirtualScreen::drain();
        ASSERT_EQ(made.window->currentDisplay(), made.window->peopleViewController());
        ASSERT_NO_FATAL_FAILURE(hover(cellOf(grid, "Ann")));
        grid->hoverCellToDetail(press(NSCommandKeyMask).get());
        EXPECT_EQ(grid->selectedIndices().size(), 2u);
        EXPECT_EQ(page(&title), (std::vector<uint32_t>{photos[0], photos[1], photos[2]}));
        EXPECT_EQ(title, "People");
        EXPECT_EQ(mDocument->db()->albumForKey(kKRPeopleDetailAlbumKey), static_cast<DBAlbum *>(detail))
            << "one page, reused";
    });
}

// The delegate's people command opens the naming view over the whole
// library in the library window's people mode.
TEST_F(PeopleModeInstallTest, TheDelegatesPeopleCommandOpensTheNamingViewOverTheWholeLibrary)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ArchiveController *c = nullptr;
        NewFaceDetector *store = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWithFaceStore(c, store));
        KRPeopleViewController *mode = dynamic_cast<KRPeopleViewController *>(c->peopleViewController());
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(mode->namingMainView(), nullptr);
        mode->namingMainView()->populateWithEvents(NSIndexSet::indexSetWithIndex(7), nullptr);
        ASSERT_NE(c->currentDisplay(), static_cast<KRViewController *>(mode));
        EXPECT_TRUE(NSApp->sendAction(SEL("showThreePanelFaceView:"), mDriver.get(), nullptr));
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(mode)) << "the people mode is shown";
        EXPECT_EQ(mode->currentMain(), 1) << "on its naming view";
        EXPECT_EQ(mode->namingMainView()->eventKeys(), nullptr) << "over no events: the whole library";
        EXPECT_EQ(mode->peopleNamingHost()->returnPoint(), nullptr) << "with no way back";
    });
}

}  // namespace

namespace {

class ModeAfterEditingTest : public PeopleModeInstallTest {
protected:
    // A click on the window's full-screen button.
    void clickFullScreenButton(ArchiveController *c)
    {
        NSButton *button = c->fullScreenButton();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        const NSRect r = button->convertRectToView(button->bounds(), nullptr);
        mScreen->click(button->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), 0);
        KRVirtualScreen::drain();
    }
    // The People and then the Events album chosen in the source list, each
    // showing its own mode, then the body given the album and that mode.
    template <class Body>
    void inPeopleAndEvents(ArchiveController *c, AlbumMgr *mgr, Body body)
    {
        const struct {
            const char *name;
            Album *album;
            KRViewController *mode;
        } cases[] = {
            {"People", mgr->peopleAlbum(), c->peopleViewController()},
            {"Events", mgr->eventsAlbum(), c->eventViewController()},
        };
        for (const auto &k : cases) {
            SCOPED_TRACE(k.name);
            ASSERT_TRUE(k.album && k.mode);
            ASSERT_NO_FATAL_FAILURE(chooseAlbum(k.album));
            ASSERT_EQ(c->currentDisplay(), k.mode);
            ASSERT_NO_FATAL_FAILURE(body(k.album, k.mode));
        }
    }
    // The source list's one chosen row is the album.
    static void expectChosenRow(ArchiveController *c, Album *album)
    {
        auto *list = dynamic_cast<AlbumView *>(c->albumView());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->numberOfSelectedRows(), 1);
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(album));
    }
};

// Chosen in the source list, the People and the Events albums show their
// own modes; editing full screen from there and leaving the edit mode with
// its exit button comes back to that mode, not to the photo browser, while
// the source list keeps the row.
TEST_F(ModeAfterEditingTest, LeavingFullScreenEditingComesBackToTheChosenAlbumsMode)
{
    withOnePerson([&](ArchiveController *c, AlbumMgr *mgr) {
        inPeopleAndEvents(c, mgr, [&](Album *album, KRViewController *mode) {
            ASSERT_NO_FATAL_FAILURE(clickFullScreenButton(c));
            auto *edit = dynamic_cast<EditMgr *>(c->currentDisplay());
            ASSERT_NE(edit, nullptr) << "the full-screen button edits the album's first photo";
            ASSERT_TRUE(c->inFullScreen());
            edit->done(nullptr);
            KRVirtualScreen::drain();
            EXPECT_FALSE(c->isInEditMode());
            EXPECT_EQ(c->currentDisplay(), mode);
            EXPECT_EQ(mDocument->currentAlbum(), album);
            expectChosenRow(c, album);
        });
    });
}

// The export command, given in the edit mode, leaves it for the mode of the
// album chosen in the source list before the export panel opens.
TEST_F(ModeAfterEditingTest, ExportingFromTheEditModeComesBackToTheChosenAlbumsMode)
{
    withOnePerson([&](ArchiveController *c, AlbumMgr *mgr) {
        Album *people = mgr->peopleAlbum();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(people));
        c->switchToEditView();
        ASSERT_TRUE(c->isInEditMode());
        c->performCommand(SEL("showExporter:"), nullptr);
        KRVirtualScreen::drain();
        EXPECT_FALSE(c->isInEditMode());
        EXPECT_EQ(c->currentDisplay(), c->peopleViewController());
        expectChosenRow(c, people);
    });
}

// An undo step taken in the People or the Events mode, undone while that
// album is being edited, brings the album's own mode back, not the photo
// browser.
TEST_F(ModeAfterEditingTest, UndoingAModesStepFromTheEditModeBringsThatModeBack)
{
    withOnePerson([&](ArchiveController *c, AlbumMgr *mgr) {
        inPeopleAndEvents(c, mgr, [&](Album *album, KRViewController *mode) {
            Ref<NSDictionary> step = c->stateDictionary();
            c->switchToEditView();
            ASSERT_TRUE(c->isInEditMode());
            c->resetState(step);
            KRVirtualScreen::drain();
            EXPECT_EQ(c->currentDisplay(), mode);
            expectChosenRow(c, album);
        });
    });
}

// With no person named there is nothing to edit in the People album: the
// full-screen button leaves the people mode shown under the People row.
TEST_F(ModeAfterEditingTest, TheFullScreenButtonOverAnEmptyPeopleAlbumKeepsThePeopleMode)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ArchiveController *c = nullptr;
        NewFaceDetector *store = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWithFaceStore(c, store));
        Album *people = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->peopleAlbum();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(people));
        ASSERT_EQ(people->visibleCount(), 0u);
        ASSERT_EQ(c->currentDisplay(), c->peopleViewController());
        ASSERT_NO_FATAL_FAILURE(clickFullScreenButton(c));
        EXPECT_FALSE(c->isInEditMode());
        EXPECT_EQ(c->currentDisplay(), c->peopleViewController());
        expectChosenRow(c, people);
    });
}

}  // namespace

namespace {

// The people grid's status line counts its people and their photos in
// plain words, the library window's status field showing it whole.
TEST_F(PeopleModeInstallTest, TheStatusLineCountsThePeopleAndTheirPhotos)
{
    withOnePerson([&](ArchiveController *c, AlbumMgr *) {
        KRPeopleViewController *mode = nullptr;
        ASSERT_NO_FATAL_FAILURE(showPeople(c, mode));
        KRVirtualScreen::drain();
        c->updateStatus();
        ASSERT_NE(c->statusField(), nullptr);
        EXPECT_EQ(std::string(c->statusField()->stringValue()->UTF8String()), "1 person with 1 photo");
    });
}

}  // namespace
