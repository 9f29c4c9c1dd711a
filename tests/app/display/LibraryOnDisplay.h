// The program's library window on a real display (SDL2 under a virtual X
// server), for tests that drive it through the X server: the display and the
// X tools the test names are there, the program's services are installed, and
// the library opened in a child closes there after its background work.
#pragma once

#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/RealDisplay.h"

#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/grid/PhotoViewer.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/ThreadManager.h"
#include "app/ArchiveDocController.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSDate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace display_test {

// Handles the kit's events with the real clock until `done` or the deadline.
inline bool runUntil(const std::function<bool()> &done, double seconds) { return fixtures::runEventsUntil(done, seconds); }

inline void settle(double seconds) { runUntil([] { return false; }, seconds); }

// A window point as X screen coordinates (y down from the top of the screen).
inline NSPoint xPointOf(NSWindow *window, NSPoint inWindow)
{
    const NSPoint p = window->convertBaseToScreen(inWindow);
    return NSMakePoint(p.x, NSMaxY(NSScreen::mainScreen()->frame()) - p.y);
}

// The grid's selected cells, in ascending order.
inline std::vector<uint32_t> selectedCells(PhotoViewer *grid)
{
    std::vector<uint32_t> cells;
    for (uint32_t i = 0; i < grid->cellCount(); ++i)
        if (grid->cellAtIndex(i)->state & kViewStateSelected)
            cells.push_back(i);
    return cells;
}

class LibraryOnDisplayTest : public app_test::AppTest {
protected:
    explicit LibraryOnDisplayTest(std::initializer_list<const char *> tools) : mTools(tools.begin(), tools.end()) {}
    void SetUp() override
    {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        for (const std::string &tool : mTools)
            ASSERT_EQ(std::system(("command -v " + tool + " > /dev/null").c_str()), 0)
                << tool << " is missing (tools/install-deps)";
        setUpProgram();
        mProgramHost = ArchiveDocumentInstalledWindowHost();
    }
    void TearDown() override
    {
        if (mDocument)
            mDocument->close();
        mDocument = nullptr;
        ArchiveDocumentSetWindowHost(mProgramHost);
        if (mWindow)
            app_test::AppTest::TearDown();
    }

public:
    // The library upgraded at root (its alerts answered on the virtual
    // screen) opened in the program's window on the real display, the photo
    // grid showing the library album; null when it does not open.
    ArchiveController *openOnDisplay(const std::string &root)
    {
        mWindow->setAppController(mDriver.get());
        fixtures::installRealDisplay();
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        ArchiveDocument::setDefaultRootPath(NSSTR(root));
        ArchiveDocumentSetWindowHost(&mLaunched);
        mDocument = makeRef<ArchiveDocument>();
        mDocument->makeWindowControllers();
        auto *c = mDocument->window() ? dynamic_cast<ArchiveController *>(mDocument->controller()) : nullptr;
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        EXPECT_NE(c, nullptr) << "the library's window";
        if (!c || !mgr)
            return nullptr;
        c->switchToOrganizeView();
        c->selectAlbum(static_cast<DBAlbum *>(mgr->archiveAlbum()));
        return c;
    }
    // However a child's body ends, at the end of this object's scope the
    // library closes (after `before`, when given) and the child ends with the
    // test's verdict, without the exit handlers (see the library window's
    // install test).
    struct ChildEnd {
        LibraryOnDisplayTest *test;
        std::function<void()> before;
        ~ChildEnd()
        {
            if (before)
                before();
            test->closeLibrary();
            std::fflush(stdout);
            const int status = app_test::childProcessStatus();
            app_test::removeChildProcessHome();
            std::_Exit(status);
        }
    };
    void closeLibrary()
    {
        waitForBackgroundWork();
        if (mDocument)
            mDocument->close();
        mDocument = nullptr;
    }
    void waitForBackgroundWork()
    {
        ImageDB *db = mDocument ? mDocument->db() : nullptr;
        if (auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr; faces && faces->detector()) {
            EXPECT_TRUE(faces->detector()->waitForDetectOnUpgradeWorker(60));
        }
        EXPECT_TRUE(ThreadManager::sharedManager()->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() + 60));
    }

protected:
    class LaunchedHost : public ProgramArchiveWindowHost {
    public:
        bool finishedLaunching() override { return true; }
    };
    std::vector<std::string> mTools;
    ArchiveDocumentWindowHost *mProgramHost = nullptr;
    LaunchedHost mLaunched;
    Ref<ArchiveDocument> mDocument;
};

}  // namespace display_test
