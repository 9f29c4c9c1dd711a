// The fault-step hook, driven in a forked child as the kill tests drive it.
#include "Utils/KRFaultSteps.h"
#include "tests/Backup/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using upgrade_test::ChildResult;

// Runs `steps` fault steps in a child with the given environment.
ChildResult runSteps(const char *killAt, const char *count, int steps)
{
    return upgrade_test::runChild({{"KR_KILL_AT", killAt ? killAt : ""}, {"KR_COUNT_STEPS", count ? count : ""}}, [steps] {
        for (int i = 0; i < steps; ++i)
            KRFaultStep("test step");
        return KRFaultStepCount() > 255 ? 255 : int(KRFaultStepCount());
    });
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
            ASSERT_TRUE(r.killed);
            EXPECT_EQ(r.err, std::string("KR_KILL_AT: step ") + c.killAt + " (test step)\n");
        } else {
            ASSERT_TRUE(r.exited);
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(KRFaultStepsTest, CountsStepsAndPrintsOneLineAtExit)
{
    ChildResult r = runSteps(nullptr, "1", 37);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 37);
    EXPECT_EQ(r.err, "KR_STEPS 37\n");

    ChildResult off = runSteps(nullptr, nullptr, 37);
    ASSERT_TRUE(off.exited);
    EXPECT_EQ(off.exitCode, 0);  // no counting when neither is set
    EXPECT_EQ(off.err, "");
}

}  // namespace
