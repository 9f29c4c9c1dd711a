#include "platform/Foundation/NSLog.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex &sinkLock() {
    static std::mutex *m = new std::mutex();
    return *m;
}

std::function<void(const std::string &)> &sink() {
    static auto *s = new std::function<void(const std::string &)>();
    return *s;
}

}  // namespace

namespace kr {

void setLogSink(std::function<void(const std::string &)> s) {
    std::lock_guard<std::mutex> guard(sinkLock());
    sink() = std::move(s);
}

std::string logLinePrefix() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    int millis = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    struct tm local;
    localtime_r(&t, &local);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    char prefix[160];
    std::snprintf(prefix, sizeof prefix, "%s.%03d %s[%d:%ld] ", date, millis, program_invocation_short_name,
                  int(::getpid()), long(::syscall(SYS_gettid)));
    return prefix;
}

}  // namespace kr

void NSLogString(const Ref<NSString> &text) {
    std::string line = kr::logLinePrefix() + (text ? text->UTF8String() : std::string("(null)"));
    if (line.empty() || line.back() != '\n') line += '\n';
    std::lock_guard<std::mutex> guard(sinkLock());
    if (sink()) {
        sink()(line);
        return;
    }
    // One write so that lines of several threads or processes do not mix.
    const char *p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= size_t(n);
    }
}
