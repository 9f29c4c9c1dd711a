// Edit mode's crop through the program's installation, on a virtual screen:
// the library's 8 x 8 photo cropped to the 4 x 6 preset in crop mode and
// applied, then straightened by 5 degrees with the straighten panel's
// slider, then reset from the crop panel, keeps no constraint and takes the
// largest centred square the turned photo still covers, k = 1 / (cos 5° +
// sin 5°) of each side, which Apply keeps.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Browser/views/PhotoDisplay.h"
#include "Edit/Edit.h"
#include "Edit/EditList/EditList.h"
#include "Edit/Views/CropHUDController.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditContainer.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"

#include <cmath>
#include <memory>

using namespace app_test;

namespace {

class EditCropResetInstallTest : public LibraryWindowInstallTest {};

void expectCrop(Edit *e, double width, double height, int32_t tag)
{
    const NSRect r = e->editList()->cropRect();
    EXPECT_NEAR(r.origin.x, 0.5, 1e-4);
    EXPECT_NEAR(r.origin.y, 0.5, 1e-4);
    EXPECT_NEAR(r.size.width, width, 1e-4);
    EXPECT_NEAR(r.size.height, height, 1e-4);
    EXPECT_EQ(e->currentConstrainTag(), tag);
}

TEST_F(EditCropResetInstallTest, ResetAfterAConstrainedCropAndAStraightenKeepsTheStraightenedWholePhoto)
{
    inOrganizeView(this, "Crop Reset Library", 6, [&](ArchiveController *c) {
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums->archiveAlbum()));
        std::unique_ptr<KRPhotoList> shown(albums->archiveAlbum()->visiblePhotos());
        KRPhotoList *one = KRPhotoListNew();
        KRPhotoListAddPhoto(one, shown->photoAtIndex(0));
        std::unique_ptr<KRSelectionList> chosen(KRSelectionListNewFromPhotoListDelete(one));
        c->photoDisplay()->installSelection(chosen.get());
        c->editImageUsingPreference(nullptr);
        auto *mgr = dynamic_cast<EditMgr *>(c->currentDisplay());
        ASSERT_NE(mgr, nullptr);
        ASSERT_EQ(mgr->editCount(), 1);
        Edit *e = mgr->containerAtIndex(0)->edit();
        ASSERT_NE(e, nullptr);

        // 4 x 6 turned to the square photo's landscape 6 : 4 over the 90 %
        // crop crop mode opens with: 9 x 6 pixels, scaled by 8 / 9 to fit.
        mgr->crop();
        KRVirtualScreen::drain();
        auto *panel = dynamic_cast<CropHUDController *>(mgr->cropHUDController());
        ASSERT_NE(panel, nullptr);
        panel->performConstrain(nullptr, 40006);
        panel->applyCrop(nullptr);
        KRVirtualScreen::drain();
        ASSERT_NO_FATAL_FAILURE(expectCrop(e, 1.0, 2.0 / 3.0, 40006));

        mgr->straighten();
        KRVirtualScreen::drain();
        e->straightenMouseDown();
        e->onStraightenChanged(5);
        e->straightenMouseUp();
        mgr->straighten();
        KRVirtualScreen::drain();

        const double a = 5 * M_PI / 180, k = 1 / (std::cos(a) + std::sin(a));
        mgr->crop();
        KRVirtualScreen::drain();
        panel->resetCrop(nullptr);
        KRVirtualScreen::drain();
        expectCrop(e, k, k, 0);
        panel->applyCrop(nullptr);
        KRVirtualScreen::drain();
        expectCrop(e, k, k, 0);
    });
}

}  // namespace
