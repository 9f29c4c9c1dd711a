// A body run in a child process reports its failures in the parent's report:
// the child forwards no events to the printer, so a failure there would
// otherwise show only as "died but not with expected exit code".
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest-spi.h>

namespace {

void failInAChild()
{
    app_test::expectInChildProcess([] {
        EXPECT_EQ(6 * 7, 41) << "the child's own words";
    });
}

void passInAChild()
{
    app_test::expectInChildProcess([] { EXPECT_EQ(6 * 7, 42); });
}

TEST(ChildProcessReportTest, AFailureInTheChildShowsItsMessageAndFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(failInAChild(), "the child's own words");
}

TEST(ChildProcessReportTest, AChildWithoutFailuresPasses)
{
    passInAChild();
}

}  // namespace
