// Shared fixture of the program's tests: a private HOME and preferences
// folder, the repository's string tables, a fresh virtual screen and
// application, and (for the driver) a terminal front-end that answers every
// alert with its default; the upgrade window with a delegate.
#pragma once

#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/Kestro8UpgradeController.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace app_test {

inline std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The private HOME of the test running in this process (a child process that
// runs a test's body ends without the fixture's tear-down).
inline std::string &processTestHome()
{
    static std::string home;
    return home;
}

class AppTest : public ::testing::Test {
protected:
    // answerAlerts: alerts answer their default button at once.
    void setUpApp(bool answerAlerts)
    {
        char pattern[] = "/tmp/kr-app-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mHome = pattern;
        processTestHome() = mHome;
        ::setenv("HOME", mHome.c_str(), 1);
        ::setenv("KR_DEFAULTS_ROOT", (mHome + "/prefs").c_str(), 1);
        // No application of the machine is started from a test.
        ::setenv("KR_APPLICATIONS_PATH", (mHome + "/Applications").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
        KRSetAnswerDefaults(0);
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
        NSApplication::setExitHandler([this](int) { ++mExits; });
        if (answerAlerts) {
            mNull = ::open("/dev/null", O_RDWR);
            KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(mNull, mNull, mNull, false, true));
        }
        mWindow = Kestro8UpgradeController::sharedInstance();
    }
    void TearDown() override
    {
        AppController::setConverter(nullptr);
        gUpgradeLibraryRoot = nullptr;
        Kestro8UpgradeController::resetSharedInstance();
        KRTerminalFrontEnd::install(nullptr);
        if (mNull >= 0)
            ::close(mNull);
        NSApplication::resetSharedApplication();
        NSApplication::setExitHandler(nullptr);
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        KRSetAnswerDefaults(-1);
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        std::error_code ec;
        std::filesystem::remove_all(mHome, ec);
        processTestHome().clear();
    }
    // The program's services installed, the alerts answered, and a driver of
    // the test's own that the window calls.
    void setUpProgram()
    {
        setUpApp(true);
        KRInstallAppServices();
        mDriver = makeRef<AppController>();
        mWindow->setAppController(mDriver.get());
    }

    // Runs the driver from the window's work state, as Continue does.
    bool upgrade(AppController *driver, const std::string &root)
    {
        gUpgradeLibraryRoot = NSSTR(root);
        mWindow->configureWorkState();
        const bool quits = driver->upgradeLibrary();
        mWindow->endWorkState();
        return quits;
    }

    // Upgrades root with a driver of its own and expects it upgraded.
    void upgradeWithNewDriver(const std::string &root)
    {
        auto driver = makeRef<AppController>();
        mWindow->setAppController(driver.get());
        upgrade(driver.get(), root);
        mWindow->setAppController(nullptr);
        ASSERT_EQ(driver->exitStatus(), AppController::kExitUpgraded);
    }

    Ref<AppController> mDriver;
    std::string mHome;
    int mNull = -1;
    int mExits = 0;
    Kestro8UpgradeController *mWindow = nullptr;
};

// Runs body in a child process and expects it to end without a failure (a
// library opened again starts threads that live as long as the process).
// The child is a new run of the test program, not a fork of this one: a fork
// taken while another thread holds the allocator's lock never gets it.
// A child running a test's body ran the fixture's set-up afresh: its HOME is
// its own, and goes before the child ends (the preferences are written now,
// not into the removed folder at the exit).
inline void removeChildProcessHome()
{
    NSUserDefaults::resetStandardUserDefaults();
    std::error_code ec;
    if (!processTestHome().empty())
        std::filesystem::remove_all(processTestHome(), ec);
}

// The failures the child running a test's body gathers (see
// expectInChildProcess); null outside such a child.
inline ::testing::TestPartResultArray *&childProcessResults()
{
    static ::testing::TestPartResultArray *results = nullptr;
    return results;
}

// The exit status of the child running a test's body: 1 when its set-up or
// its body failed. The body's failures are written out, so that they show
// in the test's report. A child that ends itself before its body returns
// (without the exit handlers) ends with this status.
inline int childProcessStatus()
{
    int status = ::testing::Test::HasFailure() ? 1 : 0;  // the set-up's, before the body
    if (::testing::TestPartResultArray *results = childProcessResults())
        for (int i = 0; i < results->size(); ++i) {
            const ::testing::TestPartResult &r = results->GetTestPartResult(i);
            if (!r.failed())
                continue;
            status = 1;
            std::fprintf(stderr, "%s:%d: Failure\n%s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
                         r.message());
        }
    std::fflush(stderr);
    return status;
}

template <class Body>
void expectInChildProcess(Body body)
{
    if (std::getenv("KR_TEST_IN_PROCESS")) {  // to read the body's failures, which the child does not report
        body();
        return;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The child forwards no events to the report's printer: its
            // failures are gathered and written out here, so that they show
            // in this test's report.
            ::testing::TestPartResultArray results;
            childProcessResults() = &results;
            {
                using Gather = ::testing::ScopedFakeTestPartResultReporter;
                Gather others(Gather::INTERCEPT_ALL_THREADS, &results);
                Gather mine(Gather::INTERCEPT_ONLY_CURRENT_THREAD, &results);
                body();
            }
            const int status = childProcessStatus();
            childProcessResults() = nullptr;
            removeChildProcessHome();
            std::exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace app_test
