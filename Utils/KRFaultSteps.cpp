#include "Utils/KRFaultSteps.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace {
enum : int { kModeUnread = 0, kModeOff = 1, kModeOn = 2 };

// Constant-initialised, so that a step taken by another file's static
// initialiser still finds them ready.
std::atomic<int> gMode{kModeUnread};
std::atomic<int64_t> gCount{0};
std::atomic<int64_t> gKillAt{0};
std::atomic<bool> gPrintAtExit{false};
std::mutex gReadLock;

int64_t positiveNumber(const char *text)
{
    if (!text || !*text)
        return 0;
    errno = 0;
    char *end = nullptr;
    long long n = std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == '\0' && n > 0 ? int64_t(n) : 0;
}

void printCount()
{
    if (gPrintAtExit.load())
        std::fprintf(stderr, "KR_STEPS %lld\n", static_cast<long long>(gCount.load()));
}

void readEnvironment()
{
    std::lock_guard<std::mutex> lock(gReadLock);
    const int64_t killAt = positiveNumber(std::getenv("KR_KILL_AT"));
    const char *count = std::getenv("KR_COUNT_STEPS");
    const bool counting = count && count[0] == '1' && count[1] == '\0';
    static bool registered = false;
    if (counting && !registered) {
        registered = true;
        std::atexit(printCount);
    }
    gKillAt.store(killAt);
    gPrintAtExit.store(counting);
    gCount.store(0);
    gMode.store(killAt > 0 || counting ? kModeOn : kModeOff);
}

void killNow(int64_t step, const char *what)
{
    char line[256];
    int n = std::snprintf(line, sizeof line, "KR_KILL_AT: step %lld (%s)\n", static_cast<long long>(step),
                          what ? what : "");
    if (n > 0)
        (void)!::write(STDERR_FILENO, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);  // not reached
}
}  // namespace

void KRFaultStep(const char *what)
{
    int mode = gMode.load(std::memory_order_relaxed);
    if (mode == kModeOff)
        return;
    if (mode == kModeUnread) {
        readEnvironment();
        if (gMode.load() == kModeOff)
            return;
    }
    const int64_t step = gCount.fetch_add(1) + 1;
    if (step == gKillAt.load(std::memory_order_relaxed))
        killNow(step, what);
}

int64_t KRFaultStepCount() { return gCount.load(); }

void KRFaultStepsReload() { readEnvironment(); }
