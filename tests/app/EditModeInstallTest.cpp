// Edit mode through the program's installation, on a virtual screen: the
// library window over an upgraded library of 12 photos shows the photo grid;
// the edit command on its chosen photo puts the program's edit controller in
// the main area in place of the grid, with one editor for that photo, the
// film strip holding the album's photos and the edit toolbar; a click on the
// toolbar's Done brings the grid back with the photo still chosen. A
// right-click on the photo answers edit mode's contextual menu, whose turn
// reaches the photo along the window's responder chain.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/ImageDB.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/MasterEditView.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/ThreadManager.h"
#include "app/ArchiveDocController.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/Foundation/NSDate.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/controls/KRToolbarItem.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>

using namespace app_test;

namespace {

class EditModeInstallTest : public LibraryWindowInstallTest {
protected:
    // In a child test's body: the window over the library of 12 photos, on its organize view.
    template <class Body>
    void inOrganizeView(Body body)
    {
        app_test::inOrganizeView(this, "Edit Library", 12, body);
    }
};

KRSelectionList *selectionOf(KRPhotoInfo *photo)
{
    KRPhotoList *list = KRPhotoListNew();
    KRPhotoListAddPhoto(list, photo);
    return KRSelectionListNewFromPhotoListDelete(list);
}

std::vector<KRPhotoInfo *> selectedPhotos(KRViewController *display)
{
    std::unique_ptr<KRSelectionList> selection(display->retrieveSelection());
    std::unique_ptr<KRPhotoList> photos(selection ? selection->newPhotoList(false, 0, false) : nullptr);
    return photos ? photos->photos() : std::vector<KRPhotoInfo *>{};
}

TEST_F(EditModeInstallTest, TheEditCommandOpensTheChosenPhotoInEditModeAndDoneBringsTheGridBack)
{
    inOrganizeView([&](ArchiveController *c) {
        PhotoDisplay *display = c->photoDisplay();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *library = mgr->archiveAlbum();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(library));
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(display));
        std::unique_ptr<KRPhotoList> shown(library->visiblePhotos());
        ASSERT_EQ(shown->count(), 12);
        KRPhotoInfo *third = shown->photoAtIndex(2);
        std::unique_ptr<KRSelectionList> chosen(selectionOf(third));
        display->installSelection(chosen.get());
        ASSERT_EQ(selectedPhotos(display), std::vector<KRPhotoInfo *>{third});

        c->editImageUsingPreference(nullptr);
        auto *edit = dynamic_cast<EditMgr *>(c->currentDisplay());
        ASSERT_NE(edit, nullptr) << "the program's edit controller takes the main area";
        EXPECT_EQ(c->editController(), static_cast<KRViewController *>(edit));
        EXPECT_TRUE(edit->mainViewInstalled());
        EXPECT_TRUE(edit->parentView()->isDescendantOf(c->splitView()));
        EXPECT_FALSE(display->parentView()->isDescendantOf(c->splitView())) << "the grid gives its place";
        EXPECT_NE(edit->currentAlbum(), nullptr);
        EXPECT_EQ(edit->thumbView()->count(), 12);
        ASSERT_EQ(edit->editCount(), 1);
        EXPECT_EQ(edit->containerAtIndex(0)->edit()->currentInfo(), third);
        ASSERT_NE(edit->thumbView(), nullptr);
        EXPECT_EQ(edit->thumbView()->count(), 12) << "the strip holds the album's photos";
        EXPECT_EQ(edit->currentPhoto(), third);

        KRToolbarItem *done = edit->toolItem(EditMgr::doneItem);
        ASSERT_NE(done, nullptr);
        ASSERT_TRUE(edit->toolbar()->hasItem(done));
        // The bar's labels and tips are the program's English texts, not their keys.
        auto isKey = [](const Ref<NSString> &text) {
            const std::string s = text ? text->UTF8String() : "";
            for (const char *end : {"Label", "Tooltip", "ToolTip"})
                if (s.size() > std::strlen(end) && s.compare(s.size() - std::strlen(end), std::string::npos, end) == 0)
                    return true;
            return false;
        };
        for (const auto &item : edit->toolbar()->items()) {
            EXPECT_FALSE(isKey(item->label())) << item->label()->UTF8String();
            NSView *view = item->view();
            Ref<NSString> tip = view ? view->toolTip() : nullptr;
            EXPECT_FALSE(isKey(tip)) << (tip ? tip->UTF8String() : "");
        }
        NSView *button = done->view();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isDescendantOf(c->splitView()));
        const NSRect r = button->convertRectToView(button->bounds(), nullptr);
        mScreen->click(button->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), 0);
        KRVirtualScreen::drain();

        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(display)) << "Done leaves edit mode";
        EXPECT_FALSE(edit->mainViewInstalled());
        EXPECT_EQ(edit->editCount(), 0) << "the editor committed and went";
        EXPECT_TRUE(display->parentView()->isDescendantOf(c->splitView()));
        EXPECT_EQ(selectedPhotos(display), std::vector<KRPhotoInfo *>{third});
    });
}


TEST_F(EditModeInstallTest, ARightClickOnThePhotoAnswersTheContextualMenuWhoseTurnReachesThePhoto)
{
    inOrganizeView([&](ArchiveController *c) {
        PhotoDisplay *display = c->photoDisplay();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(mgr->archiveAlbum()));
        std::unique_ptr<KRPhotoList> shown(mgr->archiveAlbum()->visiblePhotos());
        ASSERT_EQ(shown->count(), 12);
        std::unique_ptr<KRSelectionList> chosen(selectionOf(shown->photoAtIndex(0)));
        display->installSelection(chosen.get());
        c->editImageUsingPreference(nullptr);
        auto *edit = dynamic_cast<EditMgr *>(c->currentDisplay());
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(edit->editCount(), 1);
        auto *view = dynamic_cast<MasterEditView *>(edit->editView());
        ASSERT_NE(view, nullptr) << "the layout's edit view";
        ASSERT_NE(view->window(), nullptr);
        const NSPoint centre = view->convertPointToView(NSMakePoint(NSMidX(view->bounds()), NSMidY(view->bounds())), nullptr);
        auto right = NSEvent::mouseEventWithType(NSRightMouseDown, centre, 0, 0, view->window()->windowNumber(),
                                                 nullptr, 0, 1, 1);
        NSMenu *menu = view->menuForEvent(right.get());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu, edit->contextualMenu());
        ASSERT_EQ(menu->numberOfItems(), 10);
        NSMenuItem *clockwise = menu->itemAtIndex(0);
        EXPECT_EQ(std::string(clockwise->action().name()), "rotateImage:");
        menu->update();  // validated along the responder chain: the edit view asks the photo's editor
        EXPECT_TRUE(clockwise->isEnabled());
        EXPECT_TRUE(menu->itemAtIndex(3)->isEnabled()) << "flagging the library's photo";
        EXPECT_FALSE(menu->itemAtIndex(5)->isEnabled()) << "the photo is in no stack";
        Edit *photo = edit->currentEdit();
        ASSERT_NE(photo, nullptr);
        const float before = photo->editList()->rotation();
        ASSERT_TRUE(NSApp->sendAction(clockwise->action(), nullptr, id(clockwise)));
        EXPECT_EQ(photo->editList()->rotation(), before == 0 ? 270 : before - 90);
        edit->done(nullptr);
        KRVirtualScreen::drain();
    });
}

}  // namespace
