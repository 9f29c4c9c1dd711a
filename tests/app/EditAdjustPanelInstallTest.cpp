// The Adjust panel through the program's installation, on a virtual screen:
// in edit mode over an upgraded library, the toolbar's Adjust action shows the floating panel bound to the shown photo's editor, with the
// photo's settings loaded; the panel's close box hides it again and Done
// leaves edit mode.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/views/PhotoDisplay.h"
#include "Edit/Adjust/EditHUDController.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditContainer.h"
#include "Upgrade/ArchiveDocument.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/Graphics/CoreGraphics.h"
#include "ui/controls/KRToolbarItem.h"

#include <memory>

using namespace app_test;

namespace {

class EditAdjustPanelInstallTest : public LibraryWindowInstallTest {};

void clickView(KRVirtualScreen *screen, NSView *view)
{
    ASSERT_NE(view->window(), nullptr) << "the view is on the screen";
    const NSRect r = view->convertRectToView(view->bounds(), nullptr);
    screen->click(view->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), 0);
    KRVirtualScreen::drain();
}

TEST_F(EditAdjustPanelInstallTest, TheAdjustButtonShowsThePanelOfTheShownPhotosEditor)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Adjust Library", 3));
        ArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        c->switchToOrganizeView();
        PhotoDisplay *display = c->photoDisplay();
        Album *library = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(library));
        std::unique_ptr<KRPhotoList> shown(library->visiblePhotos());
        ASSERT_EQ(shown->count(), 3);
        KRPhotoList *one = KRPhotoListNew();
        KRPhotoListAddPhoto(one, shown->photoAtIndex(0));
        std::unique_ptr<KRSelectionList> chosen(KRSelectionListNewFromPhotoListDelete(one));
        display->installSelection(chosen.get());

        c->editImageUsingPreference(nullptr);
        auto *edit = dynamic_cast<EditMgr *>(c->currentDisplay());
        ASSERT_NE(edit, nullptr);
        auto *adjust = dynamic_cast<EditHUDController *>(edit->hudPanel());
        ASSERT_NE(adjust, nullptr) << "the program's edit controller has its Adjust panel";
        ASSERT_NE(edit->toolItem(EditMgr::adjustItem), nullptr);
        NSApp->sendAction(SEL("showToolPanel:"), edit, nullptr);  // the Adjust button's action
        KRVirtualScreen::drain();
        ASSERT_TRUE(adjust->isVisible()) << "the Adjust button shows the panel";
        ASSERT_EQ(edit->editCount(), 1);
        EXPECT_EQ(adjust->currentEdit(), edit->containerAtIndex(0)->edit());
        EXPECT_FLOAT_EQ(adjust->contrastSlider()->floatValue(), 0) << "an unedited photo";

        // A row's name and value are labels on the panel's dark ground: left
        // of their right-aligned text the ground shows, not a white box.
        CGImageRef screen = mScreen->copyScreenImage();
        ASSERT_NE(screen, nullptr);
        const auto grey = [&](NSView *view, CGFloat dx) {
            const NSRect r = view->convertRectToView(view->bounds(), nullptr);
            const NSPoint p = view->window()->convertBaseToScreen(NSMakePoint(NSMinX(r) + dx, NSMidY(r)));
            uint8_t argb[4] = {};
            KRImageGetPixelARGB(screen, size_t(p.x), CGImageGetHeight(screen) - 1 - size_t(p.y), argb);
            return (argb[1] + argb[2] + argb[3]) / 3;
        };
        for (NSTextField *label : {adjust->mContrastSliderName.get(), adjust->mContrastSliderValue.get()}) {
            SCOPED_TRACE(label->stringValue()->UTF8String());
            EXPECT_LT(grey(label, 3), 80) << "the panel's ground beside the text";
        }
        CGImageRelease(screen);

        adjust->closeHUD(nullptr);  // the close box's action
        EXPECT_FALSE(adjust->isVisible()) << "the close box hides the panel";

        KRToolbarItem *done = edit->toolItem(EditMgr::doneItem);
        ASSERT_NE(done, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickView(mScreen, done->view()));
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(display)) << "Done leaves edit mode";
    });
}

}  // namespace
