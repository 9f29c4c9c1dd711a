// The terminal front-end: the mirror's text, and the example program run
// with and without "-KRAnswerDefaults YES".
#include "KitTestSupport.h"

#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/Foundation/KRFileSystem.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace krtest;

namespace {
struct RunResult {
    int status = -1;
    std::string out, err;
    bool timedOut = false;
};

// Runs the program with stdin from /dev/null and its output in pipes, for at
// most `seconds`.
RunResult runProgram(const std::vector<std::string> &args, const std::string &home, double seconds = 30) {
    RunResult r;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> env{"HOME=" + home, "KR_DEFAULTS_ROOT=" + home, "TZ=UTC", "LC_ALL=C.UTF-8",
                                 "PATH=/usr/bin:/bin"};
    std::vector<char *> argv, envp;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (rc != 0) return r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) sinks[i]->append(buf, static_cast<size_t>(n));
            else fds[i].fd = -1, --open;
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
}  // namespace

using TerminalFrontEndTest = KitTest;

TEST_F(TerminalFrontEndTest, ProgressLineShowsBarPercentageAndTimeLeft) {
    EXPECT_EQ(KRTerminalFrontEnd::progressLine(0.45, 125), "[#########-----------]  45%  about 3 min left");
    EXPECT_EQ(KRTerminalFrontEnd::progressLine(1.0, 0), "[####################] 100%  about 0 s left");
    EXPECT_EQ(KRTerminalFrontEnd::progressLine(0, -1), "[--------------------]   0%");
    EXPECT_EQ(KRTerminalFrontEnd::progressLine(-1, -1), "[~~~~~~~~~~~~~~~~~~~~]  working...");
}

TEST_F(TerminalFrontEndTest, MirrorReadsTheWindowInReadingOrder) {
    auto w = makeWindow(NSMakeRect(100, 100, 400, 200));
    w->setTitle("Upgrade"_ns);
    auto title = NSTextField::labelWithString("Title text"_ns);
    title->setFrameOrigin(NSMakePoint(20, 160));
    auto hidden = NSTextField::labelWithString("Hidden"_ns);
    hidden->setFrameOrigin(NSMakePoint(20, 130));
    hidden->setHidden(true);
    auto description = NSTextField::labelWithString("Description"_ns);
    description->setFrameOrigin(NSMakePoint(20, 100));
    auto quit = makeRef<NSButton>(NSMakeRect(200, 10, 80, 24));
    quit->setTitle("Quit"_ns);
    auto cont = makeRef<NSButton>(NSMakeRect(300, 10, 80, 24));
    cont->setTitle("Continue"_ns);
    auto bar = makeRef<NSProgressIndicator>(NSMakeRect(20, 60, 300, 20));
    bar->setIndeterminate(false);
    bar->setMaxValue(200);
    bar->setDoubleValue(50);
    for (const Ref<NSView> &v : {Ref<NSView>(cont), Ref<NSView>(quit), Ref<NSView>(description), Ref<NSView>(hidden),
                                 Ref<NSView>(title), Ref<NSView>(bar)})
        w->contentView()->addSubview(v);
    w->setDefaultButtonCell(cont->buttonCell());
    std::string progress;
    auto lines = KRTerminalFrontEnd::describeWindow(w.get(), &progress);
    EXPECT_EQ(lines, (std::vector<std::string>{"== Upgrade ==", "Title text", "Description", "[1] Quit  [2] Continue*"}));
    EXPECT_EQ(progress, "[#####---------------]  25%");
}

TEST(TerminalProgramTest, AnswerDefaultsRunsTheExampleToTheEnd) {
    std::string home;
    ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "kitdemo", home));
    RunResult r = runProgram({KR_KITDEMO, "-KRDisplay", "virtual", "-KRAnswerDefaults", "YES"}, home);
    kr::fs::removeItem(home);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("== Kit Demonstration ==\nA window of the kit\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-> Continue (default)\nWorking on the demonstration...\n[#"), std::string::npos)
        << "a new text alone is written again: " << r.out;
    EXPECT_NE(r.out.find("[1] Quit  [2] Continue*"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-> Continue (default)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[##########----------]  50%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[####################] 100%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Alert: The demonstration is finished.\nTwenty steps were done.\n[1] Quit*  [2] Stay\n"
                         "-> Quit (default)"),
              std::string::npos)
        << r.out;
}

TEST(TerminalProgramTest, WithoutTerminalTheAlertAnswersItsDefaultAndSaysSo) {
    std::string home;
    ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "kitdemo", home));
    RunResult r = runProgram({KR_KITDEMO, "-KRDisplay", "virtual", "-KRDemoStart", "YES"}, home);
    kr::fs::removeItem(home);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("No terminal to ask: the alert \"The demonstration is finished.\" was answered with its "
                         "default button \"Quit\"."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("-> "), std::string::npos) << "nothing was answered for the user";
}

TEST_F(TerminalFrontEndTest, ModalWindowsAreAnsweredByTheirDefaultButton) {
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    for (int fd : {out[0], err[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
    KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(-1, out[1], err[1], false, false));
    auto recorder = makeRef<ActionRecorder>();
    recorder->onFire = [] { NSApp->stopModalWithCode(5); };
    struct Case {
        bool withDefault, enabled;
        NSInteger expected;
        const char *said;
    } cases[] = {
        {true, true, 5, "was answered with its default button \"Repair\""},
        {false, true, NSRunAbortedResponse, "has no default button and was dismissed"},
        {true, false, NSRunAbortedResponse, "has no default button and was dismissed"},
    };
    for (const Case &c : cases) {
        auto w = makeRef<NSPanel>(NSMakeRect(100, 100, 300, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
        w->setTitle("Repair"_ns);
        auto ok = makeRef<NSButton>(NSMakeRect(180, 10, 100, 24));
        ok->setTitle("Repair"_ns);
        ok->setTarget(recorder.get());
        ok->setAction(SEL("fire:"));
        ok->setEnabled(c.enabled);
        if (c.withDefault) w->setDefaultButtonCell(ok->buttonCell());
        w->contentView()->addSubview(ok);
        EXPECT_EQ(NSApp->runModalForWindow(w.get()), c.expected);
        w->orderOut(nullptr);
        char buf[4096];
        ssize_t n = read(err[0], buf, sizeof buf);
        std::string said(buf, n > 0 ? static_cast<size_t>(n) : 0);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    KRTerminalFrontEnd::install(nullptr);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
}

TEST_F(TerminalFrontEndTest, ANumberTypedOnTheTerminalPressesThatButton) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(in[0], out[1], out[1], true, false));
    auto recorder = makeRef<ActionRecorder>();
    auto w = makeWindow(NSMakeRect(100, 100, 300, 100));
    auto quit = makeRef<NSButton>(NSMakeRect(20, 10, 80, 24));
    quit->setTitle("Quit"_ns);
    quit->setTarget(recorder.get());
    quit->setAction(SEL("other:"));
    auto go = makeRef<NSButton>(NSMakeRect(150, 10, 80, 24));
    go->setTitle("Go"_ns);
    go->setTarget(recorder.get());
    go->setAction(SEL("fire:"));
    w->contentView()->addSubview(quit);
    w->contentView()->addSubview(go);
    NSApp->setMainInterfaceWindow(w.get());
    w->display();
    ASSERT_EQ(write(in[1], "7\n2\n", 4), 4);
    NSRunLoop::runUntil([&] { return recorder->fired == 1; }, 2);
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(recorder->others, 0);
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    std::string shown(buf, n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_NE(shown.find("[1] Quit  [2] Go"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Type the number of a button."), std::string::npos) << shown;
    KRTerminalFrontEnd::install(nullptr);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

namespace {
struct OnlyFolders : NSObject, NSOpenSavePanelDelegate {
    bool panelIsValidFilename(NSSavePanel *, NSString *path) override {
        bool isDirectory = false;
        return kr::fs::exists(path->UTF8String(), &isDirectory) && isDirectory;
    }
};
}  // namespace

TEST_F(TerminalFrontEndTest, FilePanelsAskForAPathOnTheTerminal) {
    kr::fs::createDirectory(mHome + "/Library", true);
    kr::fs::writeFile(mHome + "/notes.txt", "x", 1);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(in[0], out[1], out[1], true, false));
    auto validator = makeRef<OnlyFolders>();
    auto panel = NSOpenPanel::openPanel();
    panel->setCanChooseDirectories(true);
    panel->setDelegate(validator.get());
    std::string typed = "missing\nnotes.txt\n~/Library\n";
    ASSERT_EQ(write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_EQ(panel->runModalForDirectory(NSString::stringWithUTF8String(mHome), nullptr), NSOKButton);
    EXPECT_TRUE(panel->filename()->isEqualToString(NSString::stringWithUTF8String(mHome + "/Library")));
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    std::string shown(buf, n > 0 ? static_cast<size_t>(n) : 0);
    size_t refusals = 0;
    for (size_t at = 0; (at = shown.find("That cannot be chosen here.", at)) != std::string::npos; ++at) ++refusals;
    EXPECT_EQ(refusals, 2u) << shown;

    // Where no one can be asked, a sheet is cancelled at once.
    KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(-1, out[1], out[1], false, true));
    auto window = makeWindow();
    NSInteger result = 99;
    panel->beginSheetForDirectory(NSString::stringWithUTF8String(mHome), nullptr, window.get(),
                                  [&](NSInteger code) { result = code; });
    EXPECT_EQ(result, NSCancelButton);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    KRTerminalFrontEnd::install(nullptr);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}
