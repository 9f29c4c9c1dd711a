// krtool slideshow on a real display (SDL2 under a virtual X server): the
// album's show opens full screen there and keys typed through the X server
// by xdotool drive it: Escape ends it (the album loops: nothing else would)
// with status 0, space pauses, Right steps; half way through a dissolve the
// screen is half of each photo. The screen is read back through the X server
// (import).
#include "tests/app/AppTestSupport.h"
#include "tests/app/RoadLibraries.h"
#include "tests/fixtures/RealDisplay.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class SlideshowToolDisplayTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
        ASSERT_EQ(std::system("command -v import > /dev/null"), 0) << "import is missing (tools/install-deps)";
        setUpProgram();
    }
    void TearDown() override
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        if (mOut >= 0)
            ::close(mOut);
        AppTest::TearDown();
    }
    // The upgraded road library with the album "Show" (photos 5 and 4).
    std::string makeLibrary()
    {
        const std::string root = mHome + "/Shows";
        std::string error;
        EXPECT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, &error)) << error;
        upgradeWithNewDriver(root);
        return root;
    }
    // The album played on the display.
    void play() { launch(makeLibrary()); }
    void launch(const std::string &root)
    {
        ASSERT_FALSE(HasFailure());
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::setenv("TZ", "UTC", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::execl(KR_KRTOOL, KR_KRTOOL, "slideshow", root.c_str(), "Show", "--display", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        mOut = fds[0];
    }
    bool readUntil(const char *what, Clock::time_point end)
    {
        while (mText.find(what) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{mOut, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::read(mOut, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            mText.append(buffer, size_t(n));
        }
        return true;
    }
    // xdotool's actions on the show's window, found by the process it belongs to.
    int onTheShow(const std::string &actions)
    {
        return std::system(("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(mPid) +
                            " '.*' windowfocus --sync " + actions)
                               .c_str());
    }
    // The exit status of the tool, or -1 when it does not end within 20 s.
    int waitForTheEnd()
    {
        int status = -1;
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (::waitpid(mPid, &status, WNOHANG) == 0) {
            if (Clock::now() > end) {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
                mPid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        mPid = -1;
        return status;
    }
    // The screen's centre as the X server shows it (R, G, B).
    static std::array<int, 3> centre()
    {
        std::istringstream size(fixtures::shellOutput("xdotool getdisplaygeometry"));
        int w = 0, h = 0;
        size >> w >> h;
        const std::string rgb =
            fixtures::shellOutput("import -window root -crop 1x1+" + std::to_string(w / 2) + "+" + std::to_string(h / 2) + " -depth 8 rgb:-");
        if (rgb.size() != 3)
            return {-1, -1, -1};
        return {uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])};
    }
    static bool same(const std::array<int, 3> &a, const std::array<int, 3> &b)
    {
        for (int i = 0; i < 3; ++i)
            if (a[i] < 0 || std::abs(a[i] - b[i]) > 3)
                return false;
        return true;
    }
    static std::string text(const std::array<int, 3> &c)
    {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    }

    pid_t mPid = -1;
    int mOut = -1;
    std::string mText;
};

TEST_F(SlideshowToolDisplayTest, TheShowPlaysOnTheDisplayAndEscapeEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(play());
    const bool playing = readUntil("slideshow: playing", Clock::now() + std::chrono::seconds(60));
    const auto shown = Clock::now();
    EXPECT_TRUE(playing) << mText;
    EXPECT_EQ(onTheShow("key Escape"), 0);
    EXPECT_TRUE(readUntil("slideshow: ended", Clock::now() + std::chrono::seconds(20))) << mText;
    const double seconds = std::chrono::duration<double>(Clock::now() - shown).count();
    const int status = waitForTheEnd();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << mText;
    EXPECT_NE(mText.find("slideshow: playing \"Show\", 2 photos, 3 s a slide"), std::string::npos) << mText;
    EXPECT_LT(seconds, 6.0) << "Escape ends the show before its two slides of three seconds";
}

TEST_F(SlideshowToolDisplayTest, SpacePausesRightStepsAndEscapeEndsTheShowOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(play());
    ASSERT_TRUE(readUntil("slideshow: playing", Clock::now() + std::chrono::seconds(60))) << mText;
    ASSERT_EQ(onTheShow("key space"), 0);
    // The album's photos 5 and 4 are one colour each, red 5 × 37 and 4 × 37
    // with the same green and blue: the screen's centre tells them apart.
    const std::array<int, 3> first = centre();
    ASSERT_GE(first[0], 0) << "no picture of the screen";
    std::this_thread::sleep_for(std::chrono::seconds(4));  // past the slide's 3 seconds
    EXPECT_TRUE(same(centre(), first)) << "paused: the slide stays, saw " << text(centre()) << " after " << text(first);
    ASSERT_EQ(onTheShow("key Right"), 0);
    const auto stepped = Clock::now() + std::chrono::seconds(5);
    std::array<int, 3> next = centre();
    while (same(next, first) && Clock::now() < stepped)
        next = centre();
    EXPECT_GT(std::abs(next[0] - first[0]), 15) << "Right shows the other photo: " << text(first) << " then " << text(next);
    EXPECT_LE(std::abs(next[1] - first[1]) + std::abs(next[2] - first[2]), 40) << text(first) << " then " << text(next);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_TRUE(same(centre(), next)) << "stepping keeps the show paused, saw " << text(centre()) << " after " << text(next);
    EXPECT_EQ(onTheShow("key space key Escape"), 0);
    EXPECT_TRUE(readUntil("slideshow: ended", Clock::now() + std::chrono::seconds(20))) << mText;
    const int status = waitForTheEnd();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << mText;
}

// The user's own Dissolve plug-in in the home folder's plug-ins: a bundle
// naming the program's built-in class. The album's show has the style's own
// transition, which is the dissolve.
void installDissolve(const std::string &home)
{
    const std::filesystem::path folder = std::filesystem::path(home) / "Library/Kestro/PlugIns/Dissolve.TXPlugin";
    std::filesystem::create_directories(folder / "Resources/en.lproj");
    std::ofstream(folder / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                            "<key>NSPrincipalClass</key><string>DissolveTransition</string></dict></plist>\n";
    std::ofstream(folder / "Resources/en.lproj/TXPlugin.strings") << "\"PluginType\" = \"Transition\";\n";
    std::ofstream(folder / "Resources/en.lproj/Localizable.strings") << "\"PluginName\" = \"Dissolve\";\n";
}

TEST_F(SlideshowToolDisplayTest, HalfWayThroughTheDissolveTheScreenIsHalfOfEachPhoto)
{
    const std::string root = makeLibrary();
    installDissolve(mHome);
    ASSERT_NO_FATAL_FAILURE(launch(root));
    ASSERT_TRUE(readUntil("slideshow: playing", Clock::now() + std::chrono::seconds(60))) << mText;
    const auto started = Clock::now();
    ASSERT_EQ(onTheShow("sleep 0"), 0);
    const std::array<int, 3> first = centre();
    // A saved slideshow's slide lasts 3 s and its transition 1 s: half way
    // through at 3.5 s the show is paused and the screen read.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(3500));
    ASSERT_EQ(std::system("timeout 20 xdotool key space"), 0);
    const std::array<int, 3> half = centre();
    ASSERT_EQ(std::system("timeout 20 xdotool key space"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::array<int, 3> second = centre();
    EXPECT_GT(std::abs(second[0] - first[0]), 15) << "the other photo after the dissolve: " << text(first) << " then "
                                                  << text(second);
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(std::abs(2 * half[i] - (first[i] + second[i])), 16)
            << "channel " << i << ": " << text(first) << ", half way " << text(half) << ", then " << text(second);
    EXPECT_EQ(onTheShow("key Escape"), 0);
    EXPECT_TRUE(readUntil("slideshow: ended", Clock::now() + std::chrono::seconds(20))) << mText;
    const int status = waitForTheEnd();
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << mText;
}

}  // namespace
