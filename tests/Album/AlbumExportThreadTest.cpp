// The background export gives way to the interface thread: a change made on
// the main thread while the export file is being written aborts the write,
// which is queued again and then holds the change.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumXML.h"
#include "Album/KeywordMgr.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/ThreadManager.h"
#include "platform/Foundation/KRClock.h"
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

// A main window whose slideshow may be playing; it counts the objects put
// into the terminate queue.
class SlideshowHost : public AlbumAppHost {
public:
    SlideshowHost() { AlbumSetAppHost(this); }
    ~SlideshowHost() override { AlbumSetAppHost(nullptr); }
    bool slideshowIsPlaying() override { return playing; }
    bool backgroundRenderMgrIsActive() override { return rendering; }
    void addToTerminateQueue(const id &, SEL) override { ++queued; }
    bool playing = false, rendering = false;
    int queued = 0;
};

// The sample library's fixture; also pins the environment before the
// library is opened (defaults set by a test count).
class AlbumExportThreadTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { AlbumTestPinEnvironment(); }
    void open(int photos) {
        ASSERT_NO_FATAL_FAILURE(openLibrary(photos, true));
        ThreadManager::sharedManager()->start();
    }
    // The export writer's first step waits (with a deadline) until the main
    // thread asks for the library; every step is counted.
    void holdTheFirstStepUntilTheMainThreadWaits(std::atomic<int> &steps) {
        mgr->setExportStepHook([&steps, this] {
            if (steps.fetch_add(1) != 0) return;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!db->guiThreadWaiting() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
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

    std::atomic<int> steps{0};
    holdTheFirstStepUntilTheMainThreadWaits(steps);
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

// A manager that stops its export writes (as it does when it goes) while the
// export thread is writing waits until the writer has given way, and is not
// written through afterwards: the write under way ends before it returns.
TEST_F(AlbumExportThreadTest, StoppingTheWritesWaitsForTheWriteUnderWay) {
    ASSERT_NO_FATAL_FAILURE(open(12));
    std::atomic<int> steps{0};
    holdTheFirstStepUntilTheMainThreadWaits(steps);
    mgr->setShouldWriteXMLFile(true);
    mgr->queueXMLFileAsynch(true, false);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return steps.load() > 0; }, 10));
    ASSERT_TRUE(mgr->isWritingXMLFile());
    mgr->stopExportWrites();
    EXPECT_FALSE(mgr->isWritingXMLFile()) << "the write was still under way";
    const int stepsWhenStopped = steps.load();
    EXPECT_TRUE(ThreadManager::sharedManager()->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() + 10));
    NSRunLoop::runUntil([] { return false; }, 0.2);  // a retry the writer asked for finds no manager
    EXPECT_EQ(steps.load(), stepsWhenStopped);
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

// The library's folder removed while the library is open: the export files
// are not written, and the folder is not made again to hold them.
TEST_F(AlbumExportThreadTest, ARemovedLibraryFolderIsNotMadeAgainForTheFiles) {
    ASSERT_NO_FATAL_FAILURE(open(4));
    std::filesystem::remove_all(root.path);
    ASSERT_FALSE(std::filesystem::exists(root.path));
    EXPECT_FALSE(AlbumMgr::writeExportFilesNow(doc.get()));
    EXPECT_FALSE(std::filesystem::exists(root.path));
}

// The writer's retry waits the wait interval on the run loop's clock; while a
// slideshow plays, the timer goes off and waits the interval once more; then
// the write is handed to the task runner (and the terminate queue).
TEST_F(AlbumExportThreadTest, TheRetryWaitsTheIntervalAndASlideshowPutsItOffOnce) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(4, true));
    SlideshowHost host;
    KRScopedFakeClock clock;
    auto loop = NSRunLoop::currentRunLoop();
    const double interval = AlbumMgr::xmlWaitInterval(), t0 = clock.now();
    ASSERT_GT(interval, 0.01);
    mgr->setShouldWriteXMLFile(true);
    mgr->_queueXMLWithDelay();
    ASSERT_TRUE(mgr->xmlTimer());
    EXPECT_DOUBLE_EQ(mgr->xmlTimer()->fireTime(), t0 + interval);

    host.playing = true;
    loop->runUntilDate(t0 + interval - 0.005);
    NSTimer *first = mgr->xmlTimer();
    EXPECT_TRUE(first && first->isValid()) << "not yet due";
    loop->runUntilDate(t0 + interval + 0.005);
    ASSERT_TRUE(mgr->xmlTimer());
    EXPECT_NE(mgr->xmlTimer(), first);
    EXPECT_DOUBLE_EQ(mgr->xmlTimer()->fireTime(), t0 + 2 * interval) << "put off by one interval";
    EXPECT_EQ(host.queued, 0);

    host.playing = false;
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return host.queued > 0; }, 3 * interval));
    EXPECT_GE(clock.now(), t0 + 2 * interval - 1e-6);
    EXPECT_EQ(mgr->xmlTimer(), nullptr);
    EXPECT_EQ(host.queued, 1);

    // Without delay the timer is due almost at once; nothing is queued for a clean library.
    mgr->queueXMLFileAsynch(true, false);
    ASSERT_TRUE(mgr->xmlTimer());
    EXPECT_NEAR(mgr->xmlTimer()->fireTime() - clock.now(), 0.001, 1e-6);
    mgr->stopExportWrites();
    mgr->_queueXMLWithDelay();
    EXPECT_EQ(mgr->xmlTimer(), nullptr);
}

// One album's hierarchical entry: a folder with its visible children (those
// that are persistent), nothing for an album that is not persistent.
TEST_F(AlbumExportThreadTest, AHierarchicalEntryHoldsTheFoldersVisiblePersistentChildren) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(4, true));
    auto folder = makeRef<FolderAlbum>();
    auto shown = makeRef<Album>(), hidden = makeRef<Album>(), transient = makeRef<Album>(), alone = makeRef<Album>();
    db->beginWriteTransaction();
    for (const Ref<Album> &a : std::initializer_list<Ref<Album>>{folder, shown, hidden, transient, alone}) {
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
    }
    for (const Ref<Album> &a : std::initializer_list<Ref<Album>>{folder, shown, hidden}) a->setPersistent(true);
    transient->setPersistent(false);
    alone->setPersistent(false);
    folder->setName("Trips"_ns);
    shown->setName("Alps"_ns);
    hidden->setName("Hidden"_ns);
    transient->setName("Transient"_ns);
    hidden->setVisible(false);
    mgr->addAlbum(folder, nullptr);
    mgr->addAlbum(alone, nullptr);
    for (const Ref<Album> &a : std::initializer_list<Ref<Album>>{shown, hidden, transient}) folder->addChild(a);
    shown->addPhoto(photos[0], true);
    db->endTransaction();

    AlbumXMLFile file(root.file("entries.xml"));
    ASSERT_TRUE(file.open());
    db->beginTransaction();
    mgr->_hierAddAlbum(folder.get(), file, true);
    mgr->_hierAddAlbum(alone.get(), file, true);
    db->endTransaction();
    ASSERT_TRUE(file.commit()) << file.error();
    const std::string text = contents(root.file("entries.xml"));
    auto id = [](const Ref<Album> &a) { return "<key>AlbumId</key>\n\t\t\t<integer>" + std::to_string(a->key()) + "</integer>"; };
    const size_t atFolder = text.find(id(folder) + "\n\t\t\t<key>AlbumName</key>\n\t\t\t<string>Trips</string>\n");
    const size_t atShown = text.find(id(shown) + "\n\t\t\t<key>AlbumName</key>\n\t\t\t<string>Alps</string>\n"
                                     "\t\t\t<key>Parent</key>\n\t\t\t<integer>" + std::to_string(folder->key()) + "</integer>");
    ASSERT_NE(atFolder, std::string::npos) << text;
    ASSERT_NE(atShown, std::string::npos) << text;
    EXPECT_LT(atFolder, atShown);
    EXPECT_NE(text.find(std::to_string(photos[0]), atShown), std::string::npos) << "the child's photo";
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    EXPECT_EQ(text.find("Transient"), std::string::npos);
    EXPECT_EQ(text.find(id(alone)), std::string::npos);
    size_t entries = 0;
    for (size_t at = text.find("<key>AlbumId</key>"); at != std::string::npos; at = text.find("<key>AlbumId</key>", at + 1))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

// While edited images are rendered in the background the writer writes
// nothing, keeps both files out of date and asks again on the main thread,
// after the wait interval; once rendering has ended the files are written.
TEST_F(AlbumExportThreadTest, BackgroundRenderingPutsTheWriteOffByTheWaitInterval) {
    ASSERT_NO_FATAL_FAILURE(openLibrary(4, true));
    SlideshowHost host;
    KRScopedFakeClock clock;
    host.rendering = true;
    mgr->setShouldWriteXMLFile(true);
    mgr->queueXMLFileAsynch(false, false);
    EXPECT_FALSE(std::filesystem::exists(root.file("AlbumData2.xml")));
    EXPECT_FALSE(std::filesystem::exists(root.file("AlbumData.xml")));
    EXPECT_TRUE(mgr->shouldWriteXMLFile());
    EXPECT_EQ(mgr->xmlTimer(), nullptr) << "asked for on the main thread, later";
    const double t0 = clock.now();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return mgr->xmlTimer() != nullptr; }, 5));
    EXPECT_NEAR(mgr->xmlTimer()->fireTime() - t0, AlbumMgr::xmlWaitInterval(), 1e-6);
    host.rendering = false;
    mgr->stopExportWrites();
    mgr->setShouldWriteXMLFile(true);
    mgr->queueXMLFileAsynch(false, false);
    EXPECT_TRUE(std::filesystem::exists(root.file("AlbumData2.xml")));
    EXPECT_TRUE(std::filesystem::exists(root.file("AlbumData.xml")));
    EXPECT_FALSE(mgr->shouldWriteXMLFile());
}
