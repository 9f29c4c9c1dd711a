// The workspace: finding and starting applications, the claims of running
// copies, opening URLs through the opener program.
#include "KitTestSupport.h"

#include "platform/Foundation/KRFileSystem.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace krtest;

class WorkspaceTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        mApps = mHome + "/Apps";
        kr::fs::createDirectory(mApps + "/Viewer.app/Contents/Linux", true);
        mMarker = mHome + "/started";
        std::string script = "#!/bin/sh\necho \"$@\" > '" + mMarker + "'\n";
        writeExecutable(mApps + "/Viewer.app/Contents/Linux/Viewer", script);
        kr::fs::createDirectory(mApps + "/Broken.app", true);
        setenv("KR_APPLICATIONS_PATH", (mHome + "/nowhere:" + mApps).c_str(), 1);
        NSWorkspace::setRuntimeDirectory(mHome);
    }
    void TearDown() override {
        unsetenv("KR_APPLICATIONS_PATH");
        NSWorkspace::setRuntimeDirectory("");
        NSWorkspace::setOpenCommand("xdg-open");
        KitTest::TearDown();
    }
    static void writeExecutable(const std::string &path, const std::string &text) {
        kr::fs::writeFile(path, text.data(), text.size());
        chmod(path.c_str(), 0755);
    }
    bool waitForMarker() {
        for (int i = 0; i < 500; ++i) {
            if (kr::fs::exists(mMarker)) return true;
            usleep(10000);
        }
        return false;
    }
    std::string mApps, mMarker;
};

TEST_F(WorkspaceTest, LaunchFindsTheApplicationInTheKnownFolders) {
    NSWorkspace *ws = NSWorkspace::sharedWorkspace();
    struct Case {
        const char *name;
        bool found;
    } cases[] = {{"Viewer", true}, {"Viewer.app", true}, {"Missing", false}, {"", false}};
    for (const Case &c : cases)
        EXPECT_EQ(ws->fullPathForApplication(NSString::stringWithUTF8String(c.name)) != nullptr, c.found) << c.name;
    EXPECT_FALSE(ws->launchApplication("Missing"_ns));
    EXPECT_FALSE(ws->launchApplication("Broken"_ns)) << "a bundle without a program";
    EXPECT_TRUE(ws->launchApplication("Viewer"_ns));
    EXPECT_TRUE(waitForMarker());
}

TEST_F(WorkspaceTest, OpenURLHandsTheURLToTheOpenerAsOneArgument) {
    writeExecutable(mHome + "/opener", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + mMarker + "'\n");
    NSWorkspace::setOpenCommand(mHome + "/opener");
    NSWorkspace *ws = NSWorkspace::sharedWorkspace();
    EXPECT_FALSE(ws->openURL(""_ns));
    EXPECT_FALSE(ws->openURL("--help"_ns)) << "never an option of the opener";
    EXPECT_TRUE(ws->openURL("https://example.org/a b;rm -rf x"_ns));
    ASSERT_TRUE(waitForMarker());
    usleep(20000);
    std::string text;
    kr::fs::readFile(mMarker, text);
    EXPECT_EQ(text, "https://example.org/a b;rm -rf x|");
}

TEST_F(WorkspaceTest, AClaimedIdentifierIsRunningForOtherProcesses) {
    NSWorkspace *ws = NSWorkspace::sharedWorkspace();
    auto identifier = "vnd.test.Kit/../odd"_ns;
    EXPECT_FALSE(ws->isApplicationRunning(identifier));
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    pid_t pid = fork();
    if (pid == 0) {
        char c = ws->claimApplicationIdentifier(identifier) ? 'y' : 'n';
        (void)!write(fromChild[1], &c, 1);
        (void)!read(toChild[0], &c, 1);  // hold the claim until told
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(fromChild[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_TRUE(ws->isApplicationRunning(identifier));
    EXPECT_FALSE(ws->claimApplicationIdentifier(identifier));
    char go = 'x';
    (void)!write(toChild[1], &go, 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(ws->isApplicationRunning(identifier));
    EXPECT_TRUE(ws->claimApplicationIdentifier(identifier));
    EXPECT_FALSE(ws->isApplicationRunning(identifier)) << "our own claim is not another copy";
    ws->releaseApplicationIdentifier(identifier);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
    std::vector<std::string> names;
    kr::fs::listDirectory(mHome, names);
    EXPECT_NE(std::find(names.begin(), names.end(), "vnd.test.Kit_.._odd.lock"), names.end())
        << "the identifier cannot leave the runtime folder";
}
