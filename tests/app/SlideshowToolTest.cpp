// krtool slideshow: the album of an upgraded library plays on the virtual
// screen to the show's end; wrong arguments, a missing library and a missing
// album end with their message and status.
#include "AppTestSupport.h"
#include "RoadLibraries.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace app_test;

namespace {

using Clock = std::chrono::steady_clock;

struct ToolRun {
    int status = -1;  // -1: still running at the deadline (then killed)
    std::string output;
};

// krtool with its output on a pipe, on the virtual screen and without sound,
// waited for at most `deadline`.
ToolRun krtool(const std::vector<std::string> &arguments, std::chrono::seconds deadline)
{
    ToolRun run;
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("KR_DISPLAY", "virtual", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::vector<char *> argv{const_cast<char *>(KR_KRTOOL)};
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KR_KRTOOL, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    const auto end = Clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.output.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

class SlideshowToolTest : public AppTest {
protected:
    void SetUp() override { setUpProgram(); }
};

TEST_F(SlideshowToolTest, WrongArgumentsAndAMissingLibraryOrAlbumEndWithTheirMessage)
{
    const std::string root = mHome + "/Shows";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    } cases[] = {
        {{"slideshow"}, 2, "usage: krtool slideshow LIBRARY ALBUM [--display]"},
        {{"slideshow", root}, 2, "usage: krtool slideshow LIBRARY ALBUM [--display]"},
        {{"slideshow", root, "Show", "--loud"}, 2, "usage: krtool slideshow LIBRARY ALBUM [--display]"},
        {{"slideshow", mHome + "/Nowhere", "Show"}, 1, "/Nowhere is not a library"},
        {{"slideshow", mHome + "/Empty", "Show"}, 1, "/Empty is not a library"},
        {{"slideshow", root, "Nowhere"}, 1, "has no album named \"Nowhere\""},
        {{"slideshow", root, "Feed"}, 1, "the album \"Feed\" has no photos to play"},
    };
    std::filesystem::create_directories(mHome + "/Empty");
    for (const auto &c : cases) {
        const ToolRun run = krtool(c.arguments, std::chrono::seconds(120));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("slideshow: playing"), std::string::npos) << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(mHome + "/Nowhere")) << "no library is made where there was none";
    EXPECT_TRUE(std::filesystem::is_empty(mHome + "/Empty"));
}

TEST_F(SlideshowToolTest, AnAlbumPlaysOnTheVirtualScreenToItsEnd)
{
    const std::string root = mHome + "/Shows";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    const auto started = Clock::now();
    const ToolRun run = krtool({"slideshow", root, "Show"}, std::chrono::seconds(120));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("slideshow: playing \"Show\", 2 photos, 3 s a slide"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("slideshow: ended\n"), std::string::npos) << run.output;
    EXPECT_GE(seconds, 6.0) << "two slides of three seconds each";
}

}  // namespace
