// The photo grid's display through the program's installation, on a virtual
// screen: the library window over an upgraded library of 12 photos puts the
// display in its main area in place of the photo table, the album chosen in
// the source list fills the grid (one cell for each of its photos, counted
// from the store), the status line counts them, and the installed
// magnifier opens over the grid with the display as its delegate.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "Browser/views/KRMagnifierController.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSRunLoop.h"
#include "Browser/events/KREventViewController.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/ThreadManager.h"
#include "Archive/window/ArchiveController.h"
#include "app/ArchiveDocController.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "app/AppController.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/Foundation/NSDate.h"
#include "ui/controls/KRMagnifierHost.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace app_test;

namespace {

class PhotoDisplayInstallTest : public LibraryWindowInstallTest {
protected:
    // In a child test's body: the window over the library of 12 photos, on its organize view.
    template <class Body>
    void inOrganizeView(Body body)
    {
        app_test::inOrganizeView(this, "Grid Library", 12, body);
    }
};

TEST_F(PhotoDisplayInstallTest, TheWindowShowsTheGridOfTheChosenAlbumAndTheMagnifierOverIt)
{
    inOrganizeView([&](ArchiveController *c) {
        PhotoDisplay *display = c->photoDisplay();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        // The library's events chosen in the window: the program's events mode shows them.
        c->returnToEvents();
        ASSERT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(mgr->eventsAlbum()));
        ASSERT_NE(c->eventViewController(), nullptr);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->eventViewController()));
        EXPECT_TRUE(c->inEventView());

        // The library album: one photo cell for each of the store's photos.
        Album *library = mgr->archiveAlbum();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(library));
        ASSERT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(library));
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(display));
        EXPECT_TRUE(display->mainViewInstalled());
        EXPECT_TRUE(display->parentView()->isDescendantOf(c->splitView()));
        EXPECT_FALSE(c->photoView()->isDescendantOf(c->splitView())) << "the grid takes the photo table's place";
        PhotoViewer *grid = display->photoViewer();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->archiveController(), static_cast<ArchiveControllerHost *>(c));
        EXPECT_EQ(grid->currentAlbum(), library);
        ImageDB *db = mDocument->db();
        db->beginTransaction();
        std::unique_ptr<KRPhotoList> all(db->newPhotoListInKeyOrder());
        db->endTransaction();
        ASSERT_EQ(all->count(), 12);
        EXPECT_EQ(photoCells(grid), 12u);
        // The library's photos are grouped by event, which the window now answers.
        EXPECT_NE(library->sortHonorRolls(), 0);
        EXPECT_TRUE(c->showFilmRolls());
        EXPECT_EQ(std::string(display->updateStatus()->UTF8String()), "12 photos in 2 events");
        EXPECT_TRUE(display->toolbar()->isDescendantOf(c->splitView()));
        EXPECT_TRUE(display->toolbar()->hasItem(display->mEditItem.get()));

        // The installed magnifier over the grid's first photo.
        KRMagnifierHost *magnifier = KRMagnifierHost::magnifier();
        ASSERT_NE(magnifier, nullptr);
        std::unique_ptr<KRPhotoList> shown(library->visiblePhotos());
        ASSERT_GT(shown->count(), 0);
        KRPhotoInfo *first = shown->photoAtIndex(0);
        const NSRect start = grid->rectForPhotoInfo(first);
        EXPECT_GT(start.size.width, 0) << "the photo's cell is on the screen";
        display->showMagnifierForPhotoAtIndex(0, shown.get(), start);
        EXPECT_TRUE(magnifier->isActive());
        EXPECT_EQ(display->magnifyController(), magnifier);
        EXPECT_EQ(magnifier->delegate(), static_cast<KRMagnifierControllerDelegate *>(display));
        EXPECT_EQ(magnifier->currentPhoto(), first);
        display->updateStatus();
        EXPECT_FALSE(display->toolbar()->hasItem(display->mPeopleItem.get())) << "no people button over the magnifier";
        display->dismissMagnifier();
        EXPECT_FALSE(magnifier->isActive());
    });
}

// Edit chosen over the magnifier of the grid's first photo, through the
// program's installation: the edit mode takes the magnifier over.
class EditFromTheMagnifierTest : public PhotoDisplayInstallTest {
protected:
    KRMagnifierController *editFromTheMagnifier(ArchiveController *c)
    {
        PhotoDisplay *display = c->photoDisplay();
        Album *library = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum();
        [&] { ASSERT_NO_FATAL_FAILURE(chooseAlbum(library)); }();
        std::unique_ptr<KRPhotoList> shown(library->visiblePhotos());
        KRPhotoList *one = KRPhotoListNew();
        KRPhotoListAddPhoto(one, shown->photoAtIndex(0));
        std::unique_ptr<KRSelectionList> chosen(KRSelectionListNewFromPhotoListDelete(one));
        display->installSelection(chosen.get());
        const NSRect start = display->photoViewer()->rectForPhotoInfo(shown->photoAtIndex(0));
        display->showMagnifierForPhotoAtIndex(0, shown.get(), start);
        auto *magnifier = dynamic_cast<KRMagnifierController *>(KRMagnifierHost::magnifier());
        if (!magnifier || !magnifier->isActive()) return nullptr;
        c->editImageUsingPreference(nullptr);
        NSRunLoop::runUntil([&] { return !magnifier->editWindow(); }, 5);
        return dynamic_cast<EditMgr *>(c->currentDisplay()) ? magnifier : nullptr;
    }
};

// Back in the grid, its toolbar shows one People button, its own: the
// magnifier's went with the magnifier.
TEST_F(EditFromTheMagnifierTest, BackInTheGridTheToolbarShowsOnePeopleButton)
{
    inOrganizeView([&](ArchiveController *c) {
        PhotoDisplay *display = c->photoDisplay();
        ASSERT_NE(editFromTheMagnifier(c), nullptr) << "edit mode over the magnifier";
        c->switchToOrganizeView();
        KRVirtualScreen::drain();
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(display));
        int people = 0;
        for (const Ref<KRToolbarItem> &item : display->toolbar()->items())
            if (item->label() && item->label()->isEqualToString("People"_ns)) ++people;
        EXPECT_EQ(people, 1) << "one People button";
    });
}

// The magnifier's picture, moved into a window of its own above the main
// window for the hand-over, goes once the edit view has the photo, so that
// nothing covers the edit view: the photo's layer, new and not yet drawn,
// moves into its cell, and that animation's start takes the magnifier down.
TEST_F(EditFromTheMagnifierTest, TheMagnifiersWindowGoesOnceTheEditViewHasThePhoto)
{
    inOrganizeView([&](ArchiveController *c) {
        KRMagnifierController *magnifier = editFromTheMagnifier(c);
        ASSERT_NE(magnifier, nullptr) << "edit mode over the magnifier";
        EXPECT_EQ(magnifier->editWindow(), nullptr) << "the magnifier's window is gone";
        EXPECT_FALSE(magnifier->isActive());
    });
}

// The edited photo takes over where the magnified picture lay: a single
// photo's layer starts from the edit view's whole root, which is its cell,
// instead of growing out of the grid's thumbnail under the magnifier (the
// slow animation speed would keep such a move running while it is read).
TEST_F(EditFromTheMagnifierTest, TheSinglePhotoIsPresentedInItsCellAtOnce)
{
    NSUserDefaults::standardUserDefaults()->setInteger(1, "EditToggleAnimationSpeedPref"_ns);
    inOrganizeView([&](ArchiveController *c) {
        ASSERT_NE(editFromTheMagnifier(c), nullptr) << "edit mode over the magnifier";
        auto *view = dynamic_cast<MasterEditView *>(dynamic_cast<EditMgr *>(c->currentDisplay())->mainView());
        ASSERT_NE(view, nullptr);
        KREditPhotoLayer *photo = view->currentPhotoLayer();
        ASSERT_NE(photo, nullptr);
        const CGRect root = view->rootLayer()->bounds();
        EXPECT_TRUE(CGRectEqualToRect(photo->frame(), root)) << "one photo's cell is the whole view";
        EXPECT_EQ(photo->animationForKey("bounds"_ns), nullptr) << "the photo does not grow";
        const CGRect shown = photo->presentationLayer()->frame();
        EXPECT_EQ(shown.size.width, root.size.width);
        EXPECT_EQ(shown.size.height, root.size.height);
    });
}

// The program's Clear Event Locations command over the events the window's
// mode has selected: each loses its manually set place (read back from its
// record) and one bulk change is told.
TEST_F(PhotoDisplayInstallTest, ClearingEventLocationsEmptiesTheSelectedEventsPlaces)
{
    inOrganizeView([&](ArchiveController *c) {
        c->switchToEventView();  // the window opens on the events
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->eventViewController()));
        c->selectAll(nullptr);  // the window's Select All reaches the events grid
        std::unique_ptr<KRSelectionList> selection(c->currentDisplay()->retrieveSelection());
        std::unique_ptr<std::vector<KRRoll *>> events(selection->newRollVector());
        ASSERT_FALSE(events->empty());
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        for (KRRoll *event : *events)
            SqEventSetManualLocation(event->record(), true);
        db->endTransaction();
        int told = 0;
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            "LocationInfoBulkChange"_ns, nullptr, [&](NSNotification *) { ++told; });
        mDriver->_clearEventLocations(nullptr);
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        EXPECT_EQ(told, 1);
        db->beginTransaction();
        for (KRRoll *event : *events)
            EXPECT_FALSE(event->record()->manualLocation) << "event " << event->key();
        db->endTransaction();
    });
}

}  // namespace
