// The layout "PhotoEdit" makes the crop, straighten and retouch/red-eye
// panels and connects them to the edit mode controller, which also makes the
// navigator on first use and shows it for an editor.
#include "Edit/Views/BlemishHUDController.h"
#include "Edit/Views/CropHUDController.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/NavigationController.h"
#include "Edit/Views/PhotoEditLayout.h"
#include "Edit/Views/StraightenHUDController.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

TEST(EditToolPanelInstallTest, ThePhotoEditLayoutConnectsTheToolPanels) {
    fixtures::VirtualScreenSession session;
    ASSERT_TRUE(session.begin("tool-panels", NSMakeSize(1440, 900)));
    {
        Ref<EditMgr> mgr = makeRef<EditMgr>();
        KRBuildPhotoEditLayout(mgr.get());
        EXPECT_NE(dynamic_cast<CropHUDController *>(mgr->cropPanel()), nullptr);
        EXPECT_NE(dynamic_cast<BlemishHUDController *>(mgr->blemishPanel()), nullptr);
        EXPECT_NE(dynamic_cast<StraightenHUDController *>(mgr->straightenPanel()), nullptr);
        // The editor's handles on them.
        EXPECT_NE(mgr->cropHUDController(), nullptr);
        EXPECT_NE(mgr->blemishHUDController(), nullptr);
        ASSERT_NE(mgr->straightenHUDController(), nullptr);
        EXPECT_NE(mgr->straightenHUDController()->straightenSlider(), nullptr);

        Ref<Edit> edit = EditMgr::makeEdit();
        edit->setEditMgr(mgr.get());
        mgr->showNavigationPanel(edit.get());
        EditNavigationHost *navigator = mgr->navigationController();
        ASSERT_NE(navigator, nullptr);
        EXPECT_TRUE(navigator->panelIsVisible());
        EXPECT_EQ(dynamic_cast<NavigationController *>(navigator)->edit(), edit.get());
        navigator->closePanel();
        EXPECT_FALSE(navigator->panelIsVisible());

        mgr->showStraightenPanel(nullptr);
        EXPECT_TRUE(mgr->straightenPanel()->isVisible());
        mgr->showBlemishPanel(nullptr, 1);
        EXPECT_TRUE(mgr->blemishPanel()->isVisible());
        EXPECT_EQ(dynamic_cast<BlemishHUDController *>(mgr->blemishPanel())->hudMode(), 1);
    }
    // The controller's end closes the panels it kept.
    Ref<NSArray> windows = NSApp->windows();
    for (NSUInteger i = 0; i < windows->count(); ++i) {
        auto *w = kr_cast<HUDWindow>(windows->objectAtIndex(i).get());
        EXPECT_FALSE(w && w->isVisible());
    }
    session.finish(nullptr);
}
