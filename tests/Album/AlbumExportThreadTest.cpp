// The background export gives way to the interface thread: a change made on
// the main thread while the export file is being written aborts the write,
// which is queued again and then holds the change.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumMgr.h"
#include "Album/KeywordMgr.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/ThreadManager.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSTimer.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string contents(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A task that holds the export thread until released (or for 10 s).
class HoldingTask : public NSObject, public KRTask {
public:
    explicit HoldingTask(std::atomic<bool> &release) : mRelease(release) {}
    void performTask() override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!mRelease.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> &mRelease;
};

// The sample library's fixture; also pins the environment before the
// library is opened (defaults set by a test count).
class AlbumExportThreadTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { AlbumTestPinEnvironment(); }
    void open(int photos) {
        ASSERT_NO_FATAL_FAILURE(openLibrary(photos));
        ThreadManager::sharedManager()->start();
    }
};

}  // namespace

// A batch of changes starts once the queued export write has left the queue:
// the export thread is held by an earlier task until a timer of the main run
// loop lets it go, and the waiting batch serves that run loop.
TEST_F(AlbumExportThreadTest, ABatchWaitsForTheQueuedExportWrite) {
    ASSERT_NO_FATAL_FAILURE(open(4));
    auto threads = ThreadManager::sharedManager();
    EXPECT_FALSE(mgr->hasQueuedAlbumExportWrite());
    std::atomic<bool> release{false};
    threads->registerNewTask(makeRef<HoldingTask>(release), kThreadManagerXMLFileWritingTaskID);
    mgr->setShouldWriteXMLFile(true);
    mgr->timerWriteXML();
    EXPECT_TRUE(mgr->hasQueuedAlbumExportWrite());
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.05, false, [&](NSTimer *) { release.store(true); });
    doc->db()->beginUpdate(false);
    EXPECT_TRUE(release.load());
    EXPECT_FALSE(mgr->hasQueuedAlbumExportWrite());
    doc->db()->endUpdate();
    release.store(true);
    EXPECT_TRUE(threads->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() + 10));
}

TEST_F(AlbumExportThreadTest, MainThreadChangeAbortsAndRequeuesTheBackgroundWrite) {
    NSUserDefaults::standardUserDefaults()->setObject(NSNumber::numberWithFloat(0.05f), "AlbumMgr.xmlWaitInterval"_ns);
    ASSERT_NO_FATAL_FAILURE(open(12));

    // The first step of the write waits (with a deadline) until the main thread asks for the library.
    std::atomic<int> steps{0};
    mgr->setExportStepHook([&] {
        if (steps.fetch_add(1) != 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!db->guiThreadWaiting() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    mgr->setShouldWriteXMLFile(true);
    mgr->queueXMLFileAsynch(true, false);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return steps.load() > 0; }, 10));

    db->beginWriteTransaction();  // waits for the writer to give way
    KeywordMgr *keywords = mgr->keywordMgr();
    ASSERT_TRUE(keywords);
    keywords->findOrAddKeywordByString("Changed while writing"_ns);
    db->endTransaction();

    const std::string file = root.file("AlbumData2.xml");
    ASSERT_TRUE(NSRunLoop::runUntil(
        [&] { return !mgr->shouldWriteXMLFile() && !mgr->isWritingXMLFile(); }, 20));
    EXPECT_NE(contents(file).find("Changed while writing"), std::string::npos);
    EXPECT_GT(steps.load(), 1);
    ThreadManager::sharedManager()->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() + 10);
    mgr->setExportStepHook(nullptr);
}

// A new export file that cannot replace the old one (a folder holds its
// name): the write fails and the manager keeps the move's error number.
TEST_F(AlbumExportThreadTest, AFailedMoveKeepsItsErrorNumber) {
    ASSERT_NO_FATAL_FAILURE(open(4));
    EXPECT_EQ(mgr->xmlErrorCode(), 0);
    std::filesystem::create_directories(root.file("AlbumData2.xml") + "/kept");
    EXPECT_FALSE(AlbumMgr::writeExportFilesNow(doc.get()));
    EXPECT_EQ(mgr->xmlErrorCode(), EISDIR);
    EXPECT_TRUE(std::filesystem::exists(root.file("AlbumData2.xml") + "/kept"));
}
