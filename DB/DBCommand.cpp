#include "DB/DBCommand.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSLog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char **environ;

namespace {

pid_t spawn(const std::vector<std::string> &argv, int outputFd, int closeFd) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void waitFor(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

pid_t DBSpawnProgram(const std::vector<std::string> &argv, int outputFd) { return spawn(argv, outputFd, -1); }

Ref<NSString> DBExecuteCommand(const std::vector<std::string> &argv) {
    int fds[2];
    pid_t pid = -1;
    if (pipe2(fds, O_CLOEXEC) == 0) {
        pid = spawn(argv, fds[1], fds[0]);
        close(fds[1]);
        if (pid < 0) close(fds[0]);
    }
    if (pid < 0) {
        NSLog("Error opening pipe: %@"_ns, NSString::stringWithUTF8String(argv.empty() ? "" : argv[0].c_str()));
        NSBeep();
        return nullptr;
    }
    std::string output;
    FILE *pipe = fdopen(fds[0], "r");
    char piece[512];
    for (size_t n = sizeof piece; pipe && n == sizeof piece;) {
        n = std::fread(piece, 1, sizeof piece, pipe);
        output.append(piece, n);
    }
    pipe ? std::fclose(pipe) : close(fds[0]);
    waitFor(pid);
    return NSString::stringWithBytes(output.data(), output.size(), NSASCIIStringEncoding);
}
