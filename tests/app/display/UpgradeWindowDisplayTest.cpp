// Under a virtual X server the upgrade window shows on the real display: the
// pixels read back through SDL in the prepare and work states match the
// reviewed pictures of the virtual screen.
#include "app/Kestro8UpgradeController.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/app/GoldenImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

// Handles events with the real clock for a while, so the window maps and draws.
void settle(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Ref<NSEvent> e = NSApp->nextEventMatchingMask(NSAnyEventMask, KRClock::current().now() + 0.02,
                                                      NSDefaultRunLoopMode, true);
        if (e)
            NSApp->sendEvent(e.get());
    }
}

class UpgradeWindowDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no display (run under xvfb-run)";
        char pattern[] = "/tmp/kr-app-display-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mHome = pattern;
        ::setenv("HOME", mHome.c_str(), 1);
        ::setenv("KR_DEFAULTS_ROOT", (mHome + "/prefs").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR) + "/resources"));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
        NSApplication::resetSharedApplication();
        auto sdl = KRMakeSDLDisplay();
        ASSERT_TRUE(sdl) << "SDL cannot open the display";
        KRWindowServer::setShared(std::move(sdl));
        NSApplication::sharedApplication();
        mWindow = Kestro8UpgradeController::sharedInstance();
        mWindow->configurePrepareState("/home/anna/Pictures/Kestro Library"_ns);
    }
    void TearDown() override
    {
        if (mHome.empty())
            return;
        Kestro8UpgradeController::resetSharedInstance();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        std::error_code ec;
        std::filesystem::remove_all(mHome, ec);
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
    std::string mHome;
    Kestro8UpgradeController *mWindow = nullptr;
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
