// ImageDB: traces of dangerous transactions. Every broken transaction rule
// prints the raw return addresses of the offending stack; the first one of
// a run, when the default "TraceHighDangerTransactions" is on, is turned into
// symbol names by the address-to-symbol tool and shown in a window that asks
// the user to send it to the developers.
#include "DB/ImageDB.h"

#include "DB/DBCommand.h"
#include "DB/DBPanels.h"
#include "Utils/FilePath.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int kMaxFrames = 64;
std::atomic<bool> gTraceOnce{true};

// The address-to-symbol tool of this platform: one line per address.
const char *symbolizerPath() { return "/usr/bin/addr2line"; }

std::string hex(uintptr_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%#lx", static_cast<unsigned long>(value));
    return buffer;
}

// Where the program's own image is loaded, and its loaded ranges: the tool
// reads addresses of the program file relative to that load address.
struct ProgramImage {
    uintptr_t base = 0;
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    bool contains(uintptr_t address) const {
        for (auto [from, to] : ranges)
            if (address >= from && address < to) return true;
        return false;
    }
};

ProgramImage programImage() {
    ProgramImage image;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *out = static_cast<ProgramImage *>(data);
            out->base = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    out->ranges.emplace_back(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr,
                                             info->dlpi_addr + info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz);
            return 1;  // the first object is the program itself
        },
        &image);
    return image;
}

Ref<NSString> traceFilePath() {
    return FilePath::temporaryDirectory()->stringByAppendingPathComponent("DangerousTransaction.txt"_ns);
}

void dangerousStackTraceReady(const Ref<NSString> &path) {
    std::string text;
    if (!kr::fs::readFile(path->UTF8String(), text) || text.empty()) return;
    auto trace = NSString::stringWithBytes(text.data(), text.size(), NSUTF8StringEncoding);
    if (!trace) return;
    KRPerformOnMainThread([trace] { DBShowDangerousStackTraceWarning(trace); }, false);
}

// Runs the tool with its output in the trace file; its end is seen by a
// waiting thread, which hands the file back to the main thread.
void dangerousStackTraceHelperMainThread(const std::vector<std::string> &arguments) {
    auto path = traceFilePath();
    kr::fs::createDirectory(path->stringByDeletingLastPathComponent()->UTF8String(), true);
    int fd = open(path->UTF8String().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) FilePath::copyParentPermissionsForPath(path);
    pid_t pid = DBSpawnProgram(arguments, fd);
    if (fd >= 0) close(fd);
    if (pid < 0) return;
    std::thread([pid, path] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        KRPerformOnMainThread([path] { dangerousStackTraceReady(path); }, false);
    }).detach();
}

int captureStack(void **frames) { return backtrace(frames, kMaxFrames); }

}  // namespace

std::vector<std::string> ImageDB::symbolizerArguments(void *const *frames, int count) {
    const ProgramImage image = programImage();
    std::vector<std::string> arguments = {symbolizerPath(), "-p", "-f", "-C", "-e",
                                          "/proc/" + std::to_string(getpid()) + "/exe"};
    arguments.reserve(arguments.size() + size_t(count));
    for (int i = 0; i < count; ++i) {
        auto address = reinterpret_cast<uintptr_t>(frames[i]);
        arguments.push_back(hex(image.contains(address) ? address - image.base : address));
    }
    return arguments;
}

void ImageDB::dangerousStackTrace() {
    void *frames[kMaxFrames];
    int count = captureStack(frames);
    std::string line;
    for (int i = 0; i < count; ++i) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p ", frames[i]);
        line += buffer;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (!gTraceOnce.exchange(false)) return;
    if (!NSUserDefaults::standardUserDefaults()->boolForKey("TraceHighDangerTransactions"_ns) ||
        !kr::fs::exists(symbolizerPath()))
        return;
    auto arguments = symbolizerArguments(frames, count);
    KRPerformOnMainThread([arguments] { dangerousStackTraceHelperMainThread(arguments); }, false);
}

void ImageDB::stackTraceSynchronous() {
    void *frames[kMaxFrames];
    int count = captureStack(frames);
    if (!kr::fs::exists(symbolizerPath())) {
        NSBeep();
        return;
    }
    std::fflush(stdout);
    pid_t pid = DBSpawnProgram(symbolizerArguments(frames, count), -1);
    if (pid < 0) return;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void ImageDB::resetDangerousStackTraceOnce() { gTraceOnce = true; }
