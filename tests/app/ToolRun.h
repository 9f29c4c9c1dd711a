// krtool run as its own process by the program's tests, its output and
// status read back within a deadline.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace app_test {

struct ToolRun {
    int status = -1;  // -1: still running at the deadline (then killed)
    std::string output;
};

// A text the output may come to hold: once it holds it and the end of its
// line, `then` is called with the output so far (once).
struct ToolCue {
    std::string text;
    std::function<void(const std::string &)> then;
};

// What a run sets beyond its arguments: variables of its process, the real
// display (DISPLAY kept) rather than the virtual screen, and the cues.
struct ToolSetup {
    std::vector<std::pair<std::string, std::string>> environment;
    bool realDisplay = false;
    std::vector<ToolCue> cues;
};

// krtool with its output on a pipe, without sound, waited for at most `deadline`.
inline ToolRun krtool(const std::vector<std::string> &arguments, std::chrono::seconds deadline,
                      const ToolSetup &setup = {})
{
    using Clock = std::chrono::steady_clock;
    ToolRun run;
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!setup.realDisplay) {
            ::setenv("KR_DISPLAY", "virtual", 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
        }
        for (const auto &[name, value] : setup.environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char *> argv{const_cast<char *>(KR_KRTOOL)};
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KR_KRTOOL, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    const auto end = Clock::now() + deadline;
    std::vector<bool> cued(setup.cues.size(), false);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.output.append(buffer, size_t(n));
        for (size_t i = 0; i < setup.cues.size(); ++i) {
            const size_t at = cued[i] ? std::string::npos : run.output.find(setup.cues[i].text);
            if (at == std::string::npos || run.output.find('\n', at) == std::string::npos)
                continue;
            cued[i] = true;
            setup.cues[i].then(run.output);
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace app_test
