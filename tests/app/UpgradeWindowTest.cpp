// The upgrade window and the application delegate on a virtual screen:
// prepare and work states, progress values, clicks while the upgrade runs,
// terminate requests during and after it, and the launch lock.
#include "app/AppController.h"
#include "app/Kestro8UpgradeController.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include "platform/AppKit/KRTerminalFrontEnd.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

class UpgradeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kr-upgrade-window-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mHome = pattern;
        ::setenv("HOME", mHome.c_str(), 1);
        ::setenv("KR_DEFAULTS_ROOT", (mHome + "/prefs").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR) + "/resources"));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
        KRSetAnswerDefaults(0);
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
        NSApplication::setExitHandler([this](int status) { ++mExits; });
        mController = makeRef<RecordingController>();
        mWindow = Kestro8UpgradeController::sharedInstance();
        mWindow->setAppController(mController.get());
    }
    void TearDown() override
    {
        Kestro8UpgradeController::resetSharedInstance();
        NSApplication::resetSharedApplication();
        NSApplication::setExitHandler(nullptr);
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        KRSetAnswerDefaults(-1);
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        NSFileManager::defaultManager()->removeItemAtPath(NSSTR(mHome));
    }
    std::string description() const { return mWindow->mDescription->stringValue()->UTF8String(); }

    std::string mHome;
    int mExits = 0;
    Ref<RecordingController> mController;
    Kestro8UpgradeController *mWindow = nullptr;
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
class UpgradeDriverTest : public UpgradeWindowTest {
protected:
    void SetUp() override
    {
        UpgradeWindowTest::SetUp();
        mNull = ::open("/dev/null", O_RDWR);
        KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(mNull, mNull, mNull, false, true));
        mDriver = makeRef<AppController>();
        mWindow->setAppController(mDriver.get());
        mWindow->configurePrepareState(nullptr);
    }
    void TearDown() override
    {
        AppController::setConverter(nullptr);
        KRTerminalFrontEnd::install(nullptr);
        ::close(mNull);
        gUpgradeLibraryRoot = nullptr;
        UpgradeWindowTest::TearDown();
    }
    Ref<NSString> storedRoot()
    {
        return NSUserDefaults::standardUserDefaults()->persistentDomainForName("vnd.zenta.Kestro"_ns)
                   ? kr_cast<NSString>(NSUserDefaults::standardUserDefaults()
                                           ->persistentDomainForName("vnd.zenta.Kestro"_ns)
                                           ->objectForKey("RootDirectory"_ns))
                   : nullptr;
    }
    int mNull = -1;
    Ref<AppController> mDriver;
};

TEST_F(UpgradeDriverTest, OutcomesByLibrary)
{
    struct Case {
        const char *name;
        std::vector<std::string> files;  // relative to the root; "" = no root folder
        bool converts;
        int status;
        bool quits;
        bool rootWritten;
    } cases[] = {
        {"absent", {""}, true, 1, false, false},
        {"generation 0", {}, true, 1, false, false},
        {"professional library", {"Database/Library.lndb"}, true, 1, false, false},
        {"already upgraded", {"KestroMain.db"}, true, 2, false, false},
        {"unreadable generation 3", {"Catalog6.kestro"}, false, 1, true, false},
        {"generation 3", {"Catalog6.kestro"}, true, 0, true, true},
        {"generation 1", {"Catalog.kestro"}, true, 0, true, true},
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
        gUpgradeLibraryRoot = NSSTR(root);
        NSApplicationTerminateReply during = NSTerminateNow;
        AppController::setConverter([&](const Ref<NSString> &) {
            during = mDriver->applicationShouldTerminate(NSApp);
            return c.converts;
        });
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("RootDirectory"_ns);
        mWindow->configureWorkState();
        EXPECT_EQ(mDriver->upgradeLibrary(), c.quits);
        mWindow->endWorkState();
        EXPECT_EQ(mDriver->exitStatus(), c.status);
        EXPECT_EQ(mDriver->applicationShouldTerminate(NSApp), NSTerminateNow);
        Ref<NSString> written = NSUserDefaults::standardUserDefaults()->stringForKey("RootDirectory"_ns);
        EXPECT_EQ(written && written->isEqualToString(NSSTR(root)), c.rootWritten);
        if (!c.quits)
            EXPECT_EQ(mWindow->state(), Kestro8UpgradeController::kPrepare);
        if (c.files.size() == 1 && c.files[0] == "Catalog6.kestro")
            EXPECT_EQ(during, NSTerminateCancel);  // refused while the upgrade runs
        if (c.status == 2)
            EXPECT_FALSE(std::filesystem::exists(root + "/KestroLock.data"));  // nothing written
        if (c.status == 0)
            EXPECT_EQ(std::filesystem::file_size(root + "/KestroLock.data"), 1u);
    }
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
    EXPECT_EQ(AppController::freeSpaceAtPath(NSSTR(mHome + "/a")), AppController::freeSpaceAtPath(NSSTR(mHome)));
}

}  // namespace
