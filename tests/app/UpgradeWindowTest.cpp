// The upgrade window and the application delegate on a virtual screen:
// prepare and work states, progress values, clicks while the upgrade runs,
// terminate requests during and after it, and the launch lock.
#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/CommandOutput.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>

namespace {

// The delegate with the upgrade itself replaced: it records what the
// window and the application asked.
class RecordingController : public AppController {
public:
    bool upgradeLibrary() override
    {
        ++upgrades;
        duringUpgrade = applicationShouldTerminate(NSApp);
        return answer;
    }
    int upgrades = 0;
    bool answer = false;
    NSApplicationTerminateReply duringUpgrade = NSTerminateNow;
};

class UpgradeWindowTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        setUpApp(false);
        mController = makeRef<RecordingController>();
        mWindow->setAppController(mController.get());
    }
    std::string description() const { return mWindow->mDescription->stringValue()->UTF8String(); }

    Ref<RecordingController> mController;
};

TEST_F(UpgradeWindowTest, PrepareStateNamesTheLibraryOrSaysThereIsNone)
{
    mWindow->configurePrepareState(nullptr);
    const std::string none = description();
    EXPECT_NE(none.find("none found"), std::string::npos) << none;
    mWindow->configurePrepareState(""_ns);
    EXPECT_EQ(description(), none);
    mWindow->configurePrepareState("/data/Photos/Kestro Library"_ns);
    EXPECT_NE(description().find("Library: /data/Photos/Kestro Library"), std::string::npos) << description();
    EXPECT_FALSE(mWindow->mRightButton->isHidden());
    EXPECT_TRUE(mWindow->mProgressIndicator->isHidden());
    EXPECT_EQ(mWindow->state(), Kestro8UpgradeController::kPrepare);
}

TEST_F(UpgradeWindowTest, ProgressValuesAndTexts)
{
    mWindow->configurePrepareState(nullptr);
    mWindow->configureWorkState();
    NSProgressIndicator *bar = mWindow->mProgressIndicator.get();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(bar->isIndeterminate());
    mWindow->setProgressStateWithText("Reading photos"_ns, 0.0f);
    EXPECT_FALSE(bar->isIndeterminate());
    EXPECT_EQ(bar->doubleValue(), 0.0);
    mWindow->setProgressStateWithText(nullptr, 0.5f);
    EXPECT_EQ(description(), "Reading photos");  // a nil text keeps the text
    EXPECT_EQ(bar->doubleValue(), 0.5);
    mWindow->setProgressStateWithText(nullptr, -1.0f);
    EXPECT_TRUE(bar->isIndeterminate());
    EXPECT_EQ(bar->doubleValue(), 0.5);  // the value is kept
    mWindow->setProgressStateWithText(nullptr, 1.0f);
    EXPECT_EQ(bar->doubleValue(), 1.0);
    mWindow->endWorkState();
}

TEST_F(UpgradeWindowTest, ClicksWorkOnlyInThePrepareStateAndTerminateWaitsForTheUpgrade)
{
    mWindow->configurePrepareState(nullptr);
    mWindow->configureWorkState();
    mWindow->leftButtonClicked(nullptr);
    mWindow->rightButtonClicked(nullptr);
    EXPECT_EQ(mController->upgrades, 0);
    EXPECT_EQ(mExits, 0);
    mWindow->endWorkState();

    mWindow->configurePrepareState(nullptr);
    mController->answer = true;
    mWindow->rightButtonClicked(nullptr);
    EXPECT_EQ(mController->upgrades, 1);
    EXPECT_EQ(mController->applicationShouldTerminate(NSApp), NSTerminateNow);
    EXPECT_EQ(mExits, 1);  // a finished upgrade quits
}

// The driver with the library document's conversion replaced; alerts answer
// their default button.
class UpgradeDriverTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        mDriver = makeRef<AppController>();
        mWindow->setAppController(mDriver.get());
        mWindow->configurePrepareState(nullptr);
    }
    Ref<AppController> mDriver;
};

// The family's preferences file as it is on the disk (empty when absent).
std::string familyPreferencesText()
{
    for (const auto &entry : std::filesystem::recursive_directory_iterator(std::getenv("HOME")))
        if (entry.path().filename() == "vnd.zenta.Tamix.plist") {
            std::ifstream in(entry.path());
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
    return {};
}

TEST_F(UpgradeDriverTest, OutcomesByLibrary)
{
    struct Case {
        const char *name;
        std::vector<std::string> files;  // relative to the root; "" = no root folder
        bool converts;
        int status;
        bool quits;
        bool rootWritten;
        bool leavesUncommitted = false;  // the conversion ends with its new library not moved in
    } cases[] = {
        {"absent", {""}, true, 1, false, false},
        {"generation 0", {}, true, 1, false, false},
        {"professional library", {"Database/Library.lndb"}, true, 1, false, false},
        {"already upgraded", {"KestroMain.db"}, true, 2, false, false},
        {"unreadable generation 3", {"Catalog6.kestro"}, false, 1, true, false},
        {"generation 3", {"Catalog6.kestro"}, true, 0, true, true},
        {"generation 1", {"Catalog.kestro"}, true, 0, true, true},
        {"generation 3 converted, not committed", {"Catalog6.kestro"}, true, 1, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = mHome + "/" + c.name;
        if (c.files.empty() || !c.files[0].empty())
            std::filesystem::create_directories(root);
        for (const std::string &f : c.files)
            if (!f.empty()) {
                std::filesystem::create_directories(std::filesystem::path(root + "/" + f).parent_path());
                std::ofstream(root + "/" + f) << "marker";
            }
        NSApplicationTerminateReply during = NSTerminateNow;
        AppController::setConverter([&](const Ref<NSString> &) {
            during = mDriver->applicationShouldTerminate(NSApp);
            if (c.leavesUncommitted)
                std::filesystem::create_directories(root + "/upgrade temp");
            return c.converts;
        });
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("RootDirectory"_ns);
        CFPreferencesSetAppValue("KestroRecentDatabases"_ns, nullptr, "vnd.zenta.Tamix"_ns);
        CFPreferencesAppSynchronize("vnd.zenta.Tamix"_ns);
        EXPECT_EQ(upgrade(mDriver.get(), root), c.quits);
        EXPECT_EQ(mDriver->exitStatus(), c.status);
        EXPECT_EQ(mDriver->applicationShouldTerminate(NSApp), NSTerminateNow);
        Ref<NSString> written = NSUserDefaults::standardUserDefaults()->stringForKey("RootDirectory"_ns);
        EXPECT_EQ(written && written->isEqualToString(NSSTR(root)), c.rootWritten);
        // Other programs find the upgraded library's export file in the
        // family's preferences, on the disk.
        EXPECT_EQ(familyPreferencesText().find("<string>file://" + root + "/AlbumData.xml</string>") != std::string::npos,
                  c.rootWritten);
        if (!c.quits) {
            EXPECT_EQ(mWindow->state(), Kestro8UpgradeController::kPrepare);
        }
        if (c.files.size() == 1 && c.files[0] == "Catalog6.kestro") {
            EXPECT_EQ(during, NSTerminateCancel);  // refused while the upgrade runs
        }
        if (c.status == 2) {
            EXPECT_FALSE(std::filesystem::exists(root + "/KestroLock.data"));  // nothing written
        }
        if (c.status == 0) {
            EXPECT_EQ(std::filesystem::file_size(root + "/KestroLock.data"), 1u);
        }
    }
}

// As the user drives it: Continue clicked on the screen; while the upgrade
// runs, a quit request and clicks where Quit and Continue were change
// nothing; the finished upgrade quits the tool.
TEST_F(UpgradeDriverTest, QuitIsRefusedWhileTheUpgradeRunsAndHonouredAfterIt)
{
    const std::string root = mHome + "/Kestro Library";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/Catalog6.kestro") << "marker";
    gUpgradeLibraryRoot = NSSTR(root);
    mWindow->setLibraryPath(gUpgradeLibraryRoot);
    NSApp->setDelegate(mDriver.get());
    KRVirtualScreen *screen = KRVirtualScreen::current();
    int conversions = 0, exitsDuring = -1;
    AppController::setConverter([&](const Ref<NSString> &) {
        ++conversions;
        NSApp->terminate(nullptr);
        screen->clickView(mWindow->mLeftButton.get());
        screen->clickView(mWindow->mRightButton.get());
        mWindow->keepResponsive();
        exitsDuring = mExits;
        return true;
    });
    screen->clickView(mWindow->mRightButton.get());
    EXPECT_EQ(conversions, 1);  // the second click on Continue started nothing
    EXPECT_EQ(exitsDuring, 0);
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_EQ(mExits, 1);
}

TEST_F(UpgradeWindowTest, LaunchLockMarksARunningLaunchAndTurnsAwayASecondCopy)
{
    const std::string root = mHome + "/Library";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    auto readMark = [&] {
        std::ifstream in(root + "/KestroLock.data", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_FALSE(mController->_checkAlreadyRunning(NSSTR(root)));
    EXPECT_TRUE(mController->lastLaunchWasSuccessful());
    EXPECT_EQ(readMark(), "!");
    pid_t pid = ::fork();
    if (pid == 0) {
        auto other = makeRef<RecordingController>();
        ::_exit(other->_checkAlreadyRunning(NSSTR(root)) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second copy was not turned away";
    mController->setLaunchSucceeded();
    EXPECT_EQ(readMark(), " ");

    // A launch that never reached its end leaves "!": the next one knows.
    std::ofstream(root + "/KestroLock.data", std::ios::binary | std::ios::trunc) << "!";
    auto next = makeRef<RecordingController>();
    mController = nullptr;  // its lock goes with it
    EXPECT_FALSE(next->_checkAlreadyRunning(NSSTR(root)));
    EXPECT_FALSE(next->lastLaunchWasSuccessful());
}

TEST_F(UpgradeWindowTest, FreeSpaceComesFromTheDeepestExistingFolder)
{
    EXPECT_EQ(AppController::_deepestExtantPath(NSSTR(mHome + "/a/b/c"))->UTF8String(), mHome);
    EXPECT_GT(AppController::freeSpaceAtPath(NSSTR(mHome + "/a/b/c")), 0u);
    // Both read the same file system; other processes may write between the reads.
    uint64_t missing = AppController::freeSpaceAtPath(NSSTR(mHome + "/a"));
    uint64_t home = AppController::freeSpaceAtPath(NSSTR(mHome));
    EXPECT_LT(missing > home ? missing - home : home - missing, uint64_t(1) << 30);

    // Against Python's statvfs of the home folder, less the reserve of
    // 51,200,000 bytes: read before and after the program's answer until the
    // two readings agree within 4 MB (other processes write meanwhile), and
    // the answer lies within 4 MB of them.
    const auto outside = [&] {
        return std::stoull(krtest::commandOutput("python3 -c 'import os,sys; s = os.statvfs(sys.argv[1]); "
                                                 "print(s.f_bavail * s.f_frsize)' '" + mHome + "'"));
    };
    const uint64_t slack = uint64_t(4) << 20;
    bool agreed = false;
    for (int attempt = 0; attempt < 20 && !agreed; ++attempt) {
        const uint64_t before = outside();
        const uint64_t answer = AppController::freeSpaceAtPath(NSSTR(mHome + "/a/b/c"));
        const uint64_t after = outside();
        if ((before > after ? before - after : after - before) > slack)
            continue;
        agreed = true;
        ASSERT_GT(before, uint64_t(51200000) + slack) << "room for the reserve";
        const uint64_t expected = before - 51200000;
        EXPECT_LE(answer > expected ? answer - expected : expected - answer, slack)
            << answer << " against " << expected;
    }
    EXPECT_TRUE(agreed) << "the free space did not settle for two readings";
}

}  // namespace
