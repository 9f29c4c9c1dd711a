// A test body run in a forked child with its own environment, under a
// deadline, as the kill tests run the upgrade: the fault-step variables are
// read again in the child, its stderr is collected and its end reported.
#pragma once

#include "Utils/KRFaultSteps.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace upgrade_test {

struct ChildResult {
    bool exited = false;
    int exitCode = -1;
    bool killed = false;  // ended by SIGKILL
    std::string err;      // its stderr
};

// Runs body in a forked child with the environment variables set (name,
// value; an empty value unsets); the child exits with body's answer. The
// child is killed and the test fails after deadlineSeconds.
inline ChildResult runChild(const std::map<std::string, std::string> &env, const std::function<int()> &body,
                            int deadlineSeconds = 20)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        for (const auto &[name, value] : env)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
        KRFaultStepsReload();
        std::exit(body());
    }
    ::close(fds[1]);
    ChildResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
    char buf[4096];
    for (;;) {
        const long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "child process passed its deadline";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        r.err.append(buf, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
    r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return r;
}

// The count printed by KR_COUNT_STEPS=1, or -1.
// What a shell command prints on its standard output.
inline std::string commandOutput(const std::string &command)
{
    std::string out;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

inline long stepCount(const std::string &err)
{
    size_t at = err.rfind("KR_STEPS ");
    return at == std::string::npos ? -1 : std::strtol(err.c_str() + at + 9, nullptr, 10);
}

}  // namespace upgrade_test
