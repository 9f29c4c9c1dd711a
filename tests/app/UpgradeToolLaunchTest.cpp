// The program as a user starts it: defaults are registered into a fresh
// configuration folder, the library location comes from the argument domain
// or the stored preferences, and the run leaves the library untouched.
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct RunResult {
    int status = -1;
    std::string output;
};

RunResult runTool(const std::string &defaultsRoot, const std::string &arguments)
{
    std::string command = "KR_DEFAULTS_ROOT='" + defaultsRoot + "' '" KR_UPGRADE_TOOL "' " + arguments + " 2>&1";
    RunResult result;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        result.output += buffer.data();
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class UpgradeToolLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kr-launch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
    }
    void TearDown() override { NSFileManager::defaultManager()->removeItemAtPath(NSString::stringWithUTF8String(mRoot.c_str()), nullptr); }
    std::string mRoot;
};

TEST_F(UpgradeToolLaunchTest, RegistersDefaultsAndReadsTheLibraryFromTheArguments)
{
    RunResult run = runTool(mRoot, "-RootDirectory /nonexistent/Library");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Library: /nonexistent/Library"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nothing was changed"), std::string::npos) << run.output;

    auto stored = NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String((mRoot + "/vnd.zenta.Kestro.plist").c_str()));
    ASSERT_TRUE(stored) << "the application's domain was not written";
    EXPECT_GT(stored->count(), 100u);
    // The argument domain is not persistent: it must not reach the file.
    EXPECT_FALSE(stored->objectForKey("RootDirectory"_ns) && kr_cast<NSString>(stored->objectForKey("RootDirectory"_ns))
                 && kr_cast<NSString>(stored->objectForKey("RootDirectory"_ns))->isEqualToString("/nonexistent/Library"_ns));
}

TEST_F(UpgradeToolLaunchTest, WithoutALibrarySaysSoAndSucceeds)
{
    RunResult run = runTool(mRoot, "");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Library: none chosen"), std::string::npos) << run.output;
}

} // namespace
