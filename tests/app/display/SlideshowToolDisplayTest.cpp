// krtool slideshow on a real display (SDL2 under a virtual X server): the
// album's show opens full screen there and Escape, typed through the X
// server by xdotool, ends it (the album loops: nothing else would) with
// status 0.
#include "tests/app/AppTestSupport.h"
#include "tests/app/RoadLibraries.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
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
        setUpProgram();
    }
};

TEST_F(SlideshowToolDisplayTest, TheShowPlaysOnTheDisplayAndEscapeEndsIt)
{
    const std::string root = mHome + "/Shows";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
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
    std::string text;
    auto readUntil = [&](const char *what, Clock::time_point end) {
        while (text.find(what) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{fds[0], POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                return false;
            text.append(buffer, size_t(n));
        }
        return true;
    };
    const bool playing = readUntil("slideshow: playing", Clock::now() + std::chrono::seconds(60));
    const auto shown = Clock::now();
    EXPECT_TRUE(playing) << text;
    // The show's window, found by the process it belongs to, takes the key.
    const std::string escape = "timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                               " '.*' windowfocus --sync key Escape";
    EXPECT_EQ(std::system(escape.c_str()), 0);
    EXPECT_TRUE(readUntil("slideshow: ended", Clock::now() + std::chrono::seconds(20))) << text;
    const double seconds = std::chrono::duration<double>(Clock::now() - shown).count();
    int status = -1;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fds[0]);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("slideshow: playing \"Show\", 2 photos, 3 s a slide"), std::string::npos) << text;
    EXPECT_LT(seconds, 6.0) << "Escape ends the show before its two slides of three seconds";
}

}  // namespace
