// A click through the X server to the button's action: xdotool clicks a
// button of the kit's window on a real display (SDL under a virtual X
// server), against performClick on the same button in the same run. A
// second baseline is the xdotool process by itself (started and waited for,
// no click), which the first case pays too. Without DISPLAY the benchmark
// starts itself again under xvfb-run. Goal: at most 1.5 times performClick.
//   case ours_us=.. baseline=.. baseline_us=.. ratio=.. goal=..
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "bench/platform/AppKit/BenchCounter.h"

#include "bench/BenchTiming.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Starts xdotool with the words (not waited for); -1 when it cannot start.
pid_t startXdotool(std::vector<std::string> words) {
    words.insert(words.begin(), "xdotool");
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

bool waitFor(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Handles events until done() or the deadline passes; false on the deadline.
bool runUntil(const std::function<bool()> &done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Ref<NSEvent> e = NSApp->nextEventMatchingMask(NSAnyEventMask, KRClock::current().now() + 0.01,
                                                      NSDefaultRunLoopMode, true);
        if (e) NSApp->sendEvent(e.get());
    }
    return true;
}

void report(const char *name, double ours, const char *baselineName, double baseline, double goal) {
    double ratio = ours / baseline;
    std::printf("%-32s ours_us=%.1f baseline=%s baseline_us=%.1f ratio=%.3f", name, ours * 1e6, baselineName,
                baseline * 1e6, ratio);
    if (goal > 0) std::printf(" goal=%.2f %s", goal, ratio <= goal ? "met" : "NOT MET");
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no DISPLAY and no xvfb-run\n");
        return 1;
    }
    if (std::system("command -v xdotool > /dev/null") != 0) {
        std::fprintf(stderr, "xdotool is missing (tools/install-deps)\n");
        return 1;
    }
    std::unique_ptr<KRWindowServer> sdl = KRMakeSDLDisplay();
    if (!sdl) {
        std::fprintf(stderr, "SDL cannot open the display\n");
        return 1;
    }
    KRWindowServer::setShared(std::move(sdl));
    NSApplication::sharedApplication();
    auto counter = makeRef<benchkit::Counter>();
    auto window = makeRef<NSWindow>(NSMakeRect(100, 200, 300, 150), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto button = makeRef<NSButton>(NSMakeRect(100, 60, 100, 28));
    button->setTitle("Press"_ns);
    button->setTarget(counter.get());
    button->setAction(SEL("fire:"));
    window->contentView()->addSubview(button);
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    runUntil([] { return false; }, 0.5);  // the window maps and settles
    // X screen coordinates run down from the top.
    NSPoint centre = window->convertBaseToScreen(button->convertPointToView(NSMakePoint(50, 14), nullptr));
    CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
    if (!waitFor(startXdotool({"mousemove", "--sync", std::to_string(static_cast<int>(centre.x)),
                               std::to_string(static_cast<int>(top - centre.y))}))) {
        std::fprintf(stderr, "xdotool cannot move the pointer\n");
        return 1;
    }
    runUntil([] { return false; }, 0.2);

    constexpr int kRuns = 41;
    std::vector<double> direct, clicks, alone;
    for (int i = 0; i < 201; ++i) direct.push_back(bench::Seconds([&] { button->performClick(nullptr); }));
    for (int i = 0; i < kRuns; ++i) {
        long before = counter->fired;
        pid_t pid = -1;
        bool reached = false;
        double t = bench::Seconds([&] {
            pid = startXdotool({"click", "1"});
            reached = runUntil([&] { return counter->fired > before; }, 5);
        });
        if (!waitFor(pid) || !reached) {
            std::fprintf(stderr, "a click did not reach the button within 5 s\n");
            return 1;
        }
        clicks.push_back(t);
        alone.push_back(bench::Seconds([&] { waitFor(startXdotool({"sleep", "0"})); }));
    }
    report("xdotool click to action", bench::Median(clicks), "performClick", bench::Median(direct), 1.5);
    report("xdotool click to action", bench::Median(clicks), "xdotool_alone", bench::Median(alone), 0);
    window->close();
    return 0;
}
