// The people mode through the program's installation, on a virtual screen:
// choosing the library's people album puts the people mode in the library
// window's main area in place of the photo grid's display, its grid shows a
// tile for a person named in the library's face store, and choosing another
// album brings the photo grid back.
#include "AppTestSupport.h"
#include "RoadLibraries.h"

#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "People/grid/KRPeopleView.h"
#include "People/mode/KRPeopleViewController.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/ThreadManager.h"
#include "app/ArchiveDocController.h"
#include "platform/Foundation/NSDate.h"

#include <cstdio>
#include <cstdlib>

using namespace app_test;

namespace {

class LaunchedHost : public ProgramArchiveWindowHost {
public:
    bool finishedLaunching() override { return true; }
};

class PeopleModeInstallTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mProgramHost = ArchiveDocumentInstalledWindowHost();
    }
    void TearDown() override
    {
        if (mDocument)
            mDocument->close();
        mDocument = nullptr;
        ArchiveDocumentSetWindowHost(mProgramHost);
        AppTest::TearDown();
    }

public:
    void openLibraryWindow()
    {
        mRoot = mHome + "/People Library";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 6, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        mWindow->setAppController(mDriver.get());
        ArchiveDocument::setDefaultRootPath(NSSTR(mRoot));
        ArchiveDocumentSetWindowHost(&mLaunched);
        mDocument = makeRef<ArchiveDocument>();
        mDocument->makeWindowControllers();
        ASSERT_NE(mDocument->window(), nullptr);
        ASSERT_NE(mDocument->db(), nullptr);
    }
    void closeLibrary()
    {
        ImageDB *db = mDocument ? mDocument->db() : nullptr;
        if (auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr; faces && faces->detector()) {
            EXPECT_TRUE(faces->detector()->waitForDetectOnUpgradeWorker(30));
        }
        EXPECT_TRUE(ThreadManager::sharedManager()->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() + 30));
        if (mDocument)
            mDocument->close();
        mDocument = nullptr;
        std::fflush(stdout);
    }

protected:
    ArchiveDocumentWindowHost *mProgramHost = nullptr;
    LaunchedHost mLaunched;
    std::string mRoot;
    Ref<ArchiveDocument> mDocument;
};

TEST_F(PeopleModeInstallTest, ThePeopleAlbumShowsThePeopleModeInTheMainArea)
{
    expectInChildProcess([&] {
        struct Settled {
            PeopleModeInstallTest *test;
            ~Settled()
            {
                test->closeLibrary();
                std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
            }
        } settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow());
        auto *c = dynamic_cast<ArchiveController *>(mDocument->controller());
        ASSERT_NE(c, nullptr);
        c->showPhotoDisplay();
        ImageDB *db = mDocument->db();
        auto *faces = dynamic_cast<ImageDBFaceDetector *>(db->faceDetector());
        ASSERT_TRUE(faces && faces->detector());
        NewFaceDetector *store = faces->detector();
        EXPECT_TRUE(store->waitForDetectOnUpgradeWorker(30));
        int32_t faceKey = 0, faceIndex = -1;
        db->beginTransaction();
        const uint32_t photo = db->allKeys()->keys().front();
        db->endTransaction();
        store->createUserFaceWithPercentageRect(CGRectMake(0.2, 0.2, 0.3, 0.3), CGSizeMake(640, 480), photo, &faceKey,
                                                &faceIndex);
        ASSERT_GT(faceKey, 0);
        NewFaceDetector::FaceNameInfo info;
        info.name = NSSTR("Ann");
        store->updateFaceNameInfo(&info, faceKey);

        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *people = mgr->peopleAlbum();
        ASSERT_NE(people, nullptr);
        mDocument->setCurrentAlbum(people);
        c->importArea()->show(people);
        auto *mode = dynamic_cast<KRPeopleViewController *>(c->currentDisplay());
        ASSERT_NE(mode, nullptr) << "the people mode is the window's display";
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

        Album *library = mgr->archiveAlbum();
        mDocument->setCurrentAlbum(library);
        c->importArea()->show(library);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
        EXPECT_FALSE(mode->mainViewInstalled());
    });
}

}  // namespace
