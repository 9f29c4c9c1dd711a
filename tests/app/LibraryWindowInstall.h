#pragma once
// The library window through the program's installation, on a virtual
// screen, over an upgraded library made by the road's writer: the fixture of
// the tests that show a window mode the program installs.
#include "AppTestSupport.h"
#include "RoadLibraries.h"

#include "Archive/window/ArchiveController.h"
#include "Browser/grid/PhotoViewer.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/ThreadManager.h"
#include "app/ArchiveDocController.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/Foundation/NSDate.h"
#include "ui/controls/KRMagnifierHost.h"

#include <cstdio>
#include <string>

namespace app_test {

// The program's window host, launched.
class LaunchedWindowHost : public ProgramArchiveWindowHost {
public:
    bool finishedLaunching() override { return true; }
};

// The grid's cells that show a photo.
inline uint32_t photoCells(PhotoViewer *grid)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < grid->cellCount(); ++i)
        n += (grid->cellAtIndex(i)->kind & kViewStructPhoto) && grid->cellAtIndex(i)->photo ? 1 : 0;
    return n;
}

// What a shell command a test runs as an outside reader writes to its
// standard output.
inline std::string readerOutput(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class LibraryWindowInstallTest : public AppTest {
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

public:
    // An upgraded library of `photos` photos in mHome/name, opened in its window.
    void openLibraryWindow(const std::string &name, int photos)
    {
        mRoot = mHome + "/" + name;
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, photos, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(mRoot));
    }
    // The upgraded library at root, opened in its window.
    void openUpgradedLibrary(const std::string &root)
    {
        mRoot = root;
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
    // A click on the album's row of the source list.
    void chooseAlbum(Album *album)
    {
        NSOutlineView *list = controller()->albumView();
        const NSInteger row = list->rowForItem(id(album));
        ASSERT_GE(row, 0);
        const NSRect r = list->convertRectToView(list->rectOfRow(row), nullptr);
        mScreen->click(list->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), 0);
        KRVirtualScreen::drain();
    }
    // The face store's and the background tasks' work on the library ended.
    void settle()
    {
        ImageDB *db = mDocument ? mDocument->db() : nullptr;
        if (auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr; faces && faces->detector()) {
            EXPECT_TRUE(faces->detector()->waitForDetectOnUpgradeWorker(30));
        }
        EXPECT_TRUE(ThreadManager::sharedManager()->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() + 30));
    }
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
    // The library saved as on quit, then closed.
    void saveAsOnQuitAndClose()
    {
        settle();
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        db->queueArchivingAsynch(false, false);
        db->saveBeforeTerminate();
        db->endTransaction();
        closeLibrary();
    }

protected:
    // The rows python's sqlite3 reads for the query from KestroMain.db, one a line.
    std::string rows(const std::string &query)
    {
        return readerOutput("LC_ALL=C.UTF-8 TZ=UTC python3 -c \"import sqlite3,sys\n"
                           "c = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                           "for r in c.execute(sys.argv[2]): print(*r)\" '" +
                           mRoot + "/KestroMain.db' \"" + query + "\" 2>&1");
    }

    ArchiveDocumentWindowHost *mProgramHost = nullptr;
    LaunchedWindowHost mLaunched;
    KRVirtualScreen *mScreen = nullptr;
    std::string mRoot;
    Ref<ArchiveDocument> mDocument;
};

// In a child test's body: the library's background work ends, the library
// closes and the child ends with the test's verdict once the body leaves,
// however it leaves. The child ends without the exit handlers: an image
// module loaded for the magnifier keeps an allocation the leak checker
// cannot name once the module is gone.
struct ClosedAtTheEnd {
    LibraryWindowInstallTest *test;
    ~ClosedAtTheEnd()
    {
        test->closeLibrary();
        const int status = app_test::childProcessStatus();
        removeChildProcessHome();
        std::_Exit(status);
    }
};

// In a child test's body: the upgraded library of `photos` photos in
// mHome/name opened in its window on the organize view, then the body given
// the window's controller; the library closes and the child ends once the
// body leaves, however it leaves.
template <class Body>
void inOrganizeView(LibraryWindowInstallTest *test, const std::string &name, int photos, Body body)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{test};
        ASSERT_NO_FATAL_FAILURE(test->openLibraryWindow(name, photos));
        ArchiveController *c = test->controller();
        ASSERT_NE(c, nullptr);
        c->switchToOrganizeView();
        body(c);
    });
}

}  // namespace app_test
