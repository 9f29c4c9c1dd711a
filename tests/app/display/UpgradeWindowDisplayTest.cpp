// Under a virtual X server the upgrade window shows on the real display: the
// pixels read back through SDL in the prepare and work states match the
// reviewed pictures of the virtual screen, and the program told to answer
// defaults upgrades a library there and ends.
#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/RealDisplay.h"
#include "tests/app/GoldenImages.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>

namespace {

// Handles events with the real clock for a while, so the window maps and draws.
void settle(double seconds) { fixtures::runEventsFor(seconds); }

// The program's test environment (private HOME, string tables), with the
// real display in place of the virtual screen.
class UpgradeWindowDisplayTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        setUpApp(false);
        Kestro8UpgradeController::resetSharedInstance();
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
        mWindow = Kestro8UpgradeController::sharedInstance();
        mWindow->configurePrepareState("/home/anna/Pictures/Kestro Library"_ns);
    }
    void TearDown() override
    {
        if (mWindow)
            app_test::AppTest::TearDown();
    }
    ::testing::AssertionResult shownMatches(const std::string &name)
    {
        settle(0.3);
        CGImageRef shown = KRWindowServer::shared()->copyWindowImage(mWindow->window());
        auto result = app_test::matchesGolden(shown, name);
        if (shown)
            CGImageRelease(shown);
        return result;
    }
};

TEST_F(UpgradeWindowDisplayTest, PrepareAndWorkStatesShowAsOnTheVirtualScreen)
{
    EXPECT_TRUE(mWindow->window()->isVisible());
    EXPECT_TRUE(shownMatches("upgrade-prepare"));
    mWindow->configureWorkState();
    mWindow->setProgressStateWithText("Reading photos (12 of 24)"_ns, 0.5f);
    EXPECT_TRUE(shownMatches("upgrade-work"));
    mWindow->endWorkState();
}

}  // namespace

namespace {

// The program itself on the display, told to answer defaults as a script
// does: its window shows, Continue is pressed once, the upgrade runs and the
// program ends with its status.
TEST(UpgradeToolOnDisplayTest, AnsweringDefaultsUpgradesAndEnds)
{
    const char *display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
    char pattern[] = "/tmp/kr-app-tool-display-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string home = pattern, library = home + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(library, 3, 6, &error)) << error;
    const std::string command = "cd '" + home + "' && HOME='" + home + "' KR_DEFAULTS_ROOT='" + home +
                                "/prefs' timeout 60 '" KR_UPGRADE_TOOL "' -KRAnswerDefaults YES -RootDirectory '" +
                                library + "' </dev/null 2>&1";
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output.find("cannot be opened"), std::string::npos) << output;  // it ran on the display
    EXPECT_NE(output.find("-> Continue (default)"), std::string::npos) << output;
    EXPECT_NE(output.find("Upgraded library: " + library), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(library + "/KestroMain.db"));
    std::filesystem::remove_all(home);
}

}  // namespace
