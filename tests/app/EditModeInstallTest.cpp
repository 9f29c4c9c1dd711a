// Edit mode through the program's installation, on a virtual screen: the
// library window over an upgraded library of 12 photos shows the photo grid;
// the edit command on its chosen photo puts the program's edit controller in
// the main area in place of the grid, with one editor for that photo, the
// film strip holding the album's photos and the edit toolbar; a click on the
// toolbar's Done brings the grid back with the photo still chosen.
#include "AppTestSupport.h"
#include "RoadLibraries.h"

#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/ImageDB.h"
#include "Edit/Views/EditMgr.h"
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
#include <cstdlib>
#include <memory>

using namespace app_test;

namespace {

class LaunchedHost : public ProgramArchiveWindowHost {
public:
    bool finishedLaunching() override { return true; }
};

class EditModeInstallTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mProgramHost = ArchiveDocumentInstalledWindowHost();
        mScreen = KRVirtualScreen::current();
    }
    void TearDown() override
    {
        if (mDocument)
            mDocument->close();
        mDocument = nullptr;
        ArchiveDocumentSetWindowHost(mProgramHost);
        AppTest::TearDown();
    }
    void openLibraryWindow()
    {
        mRoot = mHome + "/Edit Library";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        mWindow->setAppController(mDriver.get());
        ArchiveDocument::setDefaultRootPath(NSSTR(mRoot));
        ArchiveDocumentSetWindowHost(&mLaunched);
        mDocument = makeRef<ArchiveDocument>();
        mDocument->makeWindowControllers();
        ASSERT_NE(mDocument->window(), nullptr);
        ASSERT_NE(mDocument->db(), nullptr);
    }
    ArchiveController *controller() const
    {
        return dynamic_cast<ArchiveController *>(mDocument->controller());
    }
    void chooseAlbum(Album *album)
    {
        NSOutlineView *list = controller()->albumView();
        const NSInteger row = list->rowForItem(id(album));
        ASSERT_GE(row, 0);
        const NSRect r = list->convertRectToView(list->rectOfRow(row), nullptr);
        mScreen->click(list->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), 0);
        KRVirtualScreen::drain();
    }
public:
    void closeLibrary()
    {
        if (KRMagnifierHost *magnifier = KRMagnifierHost::magnifier(); magnifier && magnifier->isActive())
            magnifier->dismiss();
        settle();
        if (mDocument)
            mDocument->close();
        mDocument = nullptr;
        std::fflush(stdout);
    }
    void settle()
    {
        ImageDB *db = mDocument ? mDocument->db() : nullptr;
        if (auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr; faces && faces->detector()) {
            EXPECT_TRUE(faces->detector()->waitForDetectOnUpgradeWorker(30));
        }
        EXPECT_TRUE(ThreadManager::sharedManager()->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() + 30));
    }

protected:
    ArchiveDocumentWindowHost *mProgramHost = nullptr;
    LaunchedHost mLaunched;
    KRVirtualScreen *mScreen = nullptr;
    std::string mRoot;
    Ref<ArchiveDocument> mDocument;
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
    expectInChildProcess([&] {
        struct Settled {
            EditModeInstallTest *test;
            ~Settled()
            {
                test->closeLibrary();
                std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
            }
        } settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow());
        ArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        c->showPhotoDisplay();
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

}  // namespace
