// The workspace: finding and starting applications, the claims of running
// copies, opening URLs through the opener program.
#include "KitTestSupport.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDictionary.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include <climits>
#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace krtest;

class WorkspaceTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        mApps = mHome + "/Apps";
        mCalls = mHome + "/calls";
        kr::fs::createDirectory(mApps + "/Viewer.app/Contents/Linux", true);
        kr::fs::createDirectory(mCalls, true);
        writeExecutable(mApps + "/Viewer.app/Contents/Linux/Viewer", recorderScript());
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
    std::string recorderScript() const { return krtest::recorderScript(mCalls); }
    std::vector<std::string> waitForCalls(size_t count, double seconds = 5) {
        return krtest::waitForCalls(mCalls, count, seconds);
    }
    std::string mApps, mCalls;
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
    // The refused launches started nothing; the one start has no arguments.
    EXPECT_EQ(waitForCalls(1), std::vector<std::string>{"0|"});
}

// Bundles are told apart by their Info.plist's identifier: the first of the
// folders (then by name) that carries it; a bundle without one never matches.
TEST_F(WorkspaceTest, ABundleIsFoundByItsIdentifier) {
    auto plist = [](const std::string &identifier) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>CFBundleIdentifier</key>\n<string>" + identifier + "</string>\n</dict>\n</plist>\n";
    };
    const std::string second = mHome + "/MoreApps";
    for (const auto &[folder, name, identifier] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{mApps, "B-Editor.app", "vnd.example.editor"},
                                                                         {mApps, "A-Other.app", "vnd.example.other"},
                                                                         {second, "C-Editor.app", "vnd.example.editor"}}) {
        kr::fs::createDirectory(folder + "/" + name + "/Contents", true);
        const std::string text = plist(identifier);
        kr::fs::writeFile(folder + "/" + name + "/Contents/Info.plist", text.data(), text.size());
    }
    setenv("KR_APPLICATIONS_PATH", (mHome + "/nowhere:" + mApps + ":" + second).c_str(), 1);
    NSWorkspace *ws = NSWorkspace::sharedWorkspace();
    struct Case {
        const char *identifier;
        std::string path;
    } cases[] = {{"vnd.example.editor", mApps + "/B-Editor.app"},
                 {"vnd.example.other", mApps + "/A-Other.app"},
                 {"vnd.example.missing", ""},
                 {"", ""}};
    for (const Case &c : cases) {
        Ref<NSString> found = ws->absolutePathForAppBundleWithIdentifier(NSString::stringWithUTF8String(c.identifier));
        EXPECT_EQ(found ? kr::toStdString(found) : std::string(), c.path) << c.identifier;
    }
    EXPECT_FALSE(ws->absolutePathForAppBundleWithIdentifier(nullptr));
}

TEST_F(WorkspaceTest, OpenURLHandsTheURLToTheOpenerAsOneArgument) {
    writeExecutable(mHome + "/opener", recorderScript());
    NSWorkspace::setOpenCommand(mHome + "/opener");
    NSWorkspace *ws = NSWorkspace::sharedWorkspace();
    EXPECT_FALSE(ws->openURL(""_ns));
    EXPECT_FALSE(ws->openURL("--help"_ns)) << "never an option of the opener";
    EXPECT_TRUE(ws->openURL("https://example.org/a b;rm -rf x"_ns));
    // A last start marks the end: a start of a refused URL would have come
    // before it. Each start has its URL as its only argument (no shell split it).
    EXPECT_TRUE(ws->openURL("https://example.org/last"_ns));
    std::vector<std::string> calls = waitForCalls(2);
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"1|https://example.org/a b;rm -rf x|", "1|https://example.org/last|"}));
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

// A file opened with an application: the bundle's program, or an executable
// file, gets the path as its one argument; nothing else starts.
TEST_F(WorkspaceTest, OpenFileWithApplicationHandsThePathToThatApplication) {
    NSWorkspace *ws = NSWorkspace::sharedWorkspace();
    const std::string file = mHome + "/two words; $(touch x).jpg";
    kr::fs::writeFile(file, "x", 1);
    writeExecutable(mHome + "/editor", recorderScript());
    const struct {
        std::string application;
        bool opened;
    } cases[] = {
        {mApps + "/Viewer.app", true},
        {mHome + "/editor", true},
        {mApps + "/Broken.app", false},
        {mHome + "/nowhere/Gone.app", false},
        {mCalls, false},  // a folder that is no bundle
    };
    size_t expected = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(ws->openFile(NSString::stringWithUTF8String(file), NSString::stringWithUTF8String(c.application)),
                  c.opened)
            << c.application;
        expected += c.opened;
        EXPECT_EQ(NSWorkspace::isApplicationAtPath(NSString::stringWithUTF8String(c.application)), c.opened)
            << c.application;
    }
    EXPECT_FALSE(ws->openFile(NSString::stringWithUTF8String(mHome + "/missing.jpg"),
                              NSString::stringWithUTF8String(mHome + "/editor")));
    const std::vector<std::string> calls = waitForCalls(expected, 30);
    ASSERT_EQ(calls.size(), expected);
    for (const std::string &call : calls) EXPECT_EQ(call, "1|" + file + "|");
    EXPECT_FALSE(kr::fs::exists(mHome + "/x")) << "no shell read the name";
}

// A running program inside a bundle is listed under the bundle's path.
TEST_F(WorkspaceTest, ARunningBundledProgramIsListedByItsBundle) {
    const std::string bundle = mApps + "/Sleeper.app";
    kr::fs::createDirectory(bundle + "/Contents/Linux", true);
    ASSERT_TRUE(kr::fs::copyItem("/bin/sleep", bundle + "/Contents/Linux/Sleeper"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl((bundle + "/Contents/Linux/Sleeper").c_str(), "Sleeper", "30", static_cast<char *>(nullptr));
        _exit(127);
    }
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(bundle.c_str(), resolved), nullptr);
    auto listed = [&] {
        Ref<NSArray> running = NSWorkspace::sharedWorkspace()->launchedApplications();
        for (const id &entry : *running)
            if (auto *info = kr_cast<NSDictionary>(entry.get()))
                if (auto *path = kr_cast<NSString>(info->objectForKey("NSApplicationPath"_ns).get());
                    path && path->UTF8String() == std::string(resolved))
                    return true;
        return false;
    };
    // The child's program is in place once it has run exec.
    bool found = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(found = listed()) && std::chrono::steady_clock::now() < deadline) usleep(20000);
    EXPECT_TRUE(found);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(listed()) << "gone once it ended";
}
