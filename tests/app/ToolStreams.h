// krtool run as its own process with its standard input on a pipe (never a
// terminal) and its standard output and standard error read apart, within a
// deadline.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

namespace app_test {

struct ToolStreams {
    int status = -1;  // -1: still running at the deadline (then killed)
    std::string out, err;
};

inline std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// krtool on the virtual screen, without sound, in UTC and C.UTF-8, with the
// variables given; its two streams go to files in `folder`.
inline ToolStreams krtoolStreams(const std::vector<std::string> &arguments,
                                 const std::vector<std::pair<std::string, std::string>> &variables,
                                 const std::string &folder, std::chrono::seconds deadline)
{
    std::vector<std::pair<std::string, std::string>> set = {
        {"TZ", "UTC"}, {"LC_ALL", "C.UTF-8"}, {"SDL_AUDIODRIVER", "dummy"}, {"KR_DISPLAY", "virtual"}};
    set.insert(set.end(), variables.begin(), variables.end());
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e, name = entry.substr(0, entry.find('='));
        bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY";
        for (const auto &[n, v] : set) replaced = replaced || n == name;
        if (!replaced) environment.push_back(entry);
    }
    for (const auto &[n, v] : set) environment.push_back(n + "=" + v);
    std::vector<char *> envp, argv{const_cast<char *>(KR_KRTOOL)};
    for (std::string &e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    ToolStreams run;
    int in[2];
    if (::pipe(in) != 0) return run;
    const std::string out = folder + "/tool.out", err = folder + "/tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, KR_KRTOOL, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(in[1]);  // the input ends at once
    if (spawned != 0) return run;
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    bool killed = false;
    while (!killed && ::waitpid(pid, &status, WNOHANG) == 0) {
        killed = std::chrono::steady_clock::now() > end;
        if (killed) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!killed) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = fileText(out);
    run.err = fileText(err);
    return run;
}

}  // namespace app_test
