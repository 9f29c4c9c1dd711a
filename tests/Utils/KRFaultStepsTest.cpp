// The fault-step hook, driven in a forked child as the kill tests drive it.
#include "Utils/KRFaultSteps.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

struct ChildResult {
    int status = 0;
    std::string err;
};

// Runs `steps` fault steps in a child with the given environment; the
// child's stderr is collected. Fails the test after a 10 s deadline.
ChildResult runSteps(const char *killAt, const char *count, int steps)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        killAt ? ::setenv("KR_KILL_AT", killAt, 1) : ::unsetenv("KR_KILL_AT");
        count ? ::setenv("KR_COUNT_STEPS", count, 1) : ::unsetenv("KR_COUNT_STEPS");
        KRFaultStepsReload();
        for (int i = 0; i < steps; ++i)
            KRFaultStep("test step");
        std::exit(KRFaultStepCount() > 255 ? 255 : int(KRFaultStepCount()));
    }
    ::close(fds[1]);
    ChildResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[512];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "child did not finish in time";
            break;
        }
        if (::poll(&p, 1, left) <= 0)
            continue;
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        r.err.append(buf, size_t(n));
    }
    ::close(fds[0]);
    ::waitpid(pid, &r.status, 0);
    return r;
}

TEST(KRFaultStepsTest, KillsAtTheNamedStepAndNotBefore)
{
    struct Case {
        const char *killAt;
        int steps;
        bool killed;
    } cases[] = {{"1", 5, true}, {"5", 5, true}, {"6", 5, false}, {"0", 5, false}, {"x3", 5, false}, {"-2", 5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.killAt);
        ChildResult r = runSteps(c.killAt, nullptr, c.steps);
        if (c.killed) {
            ASSERT_TRUE(WIFSIGNALED(r.status));
            EXPECT_EQ(WTERMSIG(r.status), SIGKILL);
            EXPECT_EQ(r.err, std::string("KR_KILL_AT: step ") + c.killAt + " (test step)\n");
        } else {
            ASSERT_TRUE(WIFEXITED(r.status));
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(KRFaultStepsTest, CountsStepsAndPrintsOneLineAtExit)
{
    ChildResult r = runSteps(nullptr, "1", 37);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 37);
    EXPECT_EQ(r.err, "KR_STEPS 37\n");

    ChildResult off = runSteps(nullptr, nullptr, 37);
    ASSERT_TRUE(WIFEXITED(off.status));
    EXPECT_EQ(WEXITSTATUS(off.status), 0);  // no counting when neither is set
    EXPECT_EQ(off.err, "");
}

}  // namespace
