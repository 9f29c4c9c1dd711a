// A python3 loopback server started for one test: its port is read from its
// first output line; it is stopped by its process id when the test ends.
#pragma once

#include "platform/Network/HTTPAuthentication.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// Stops a child process of the test: SIGTERM, then SIGKILL after 3 s.
inline void StopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// A mkdtemp folder holding one log file, removed again by the destructor.
struct TempLog {
    char folder[64] = "/tmp/kr-net-XXXXXX";
    std::string path;
    TempLog() {
        if (mkdtemp(folder)) path = std::string(folder) + "/requests.log";
    }
    ~TempLog() {
        std::remove(path.c_str());
        rmdir(folder);
    }
};

class LoopbackServer {
public:
    // Starts `python3 script args...`; port() is 0 when it did not come up in 10 s.
    LoopbackServer(const std::string &script, const std::vector<std::string> &args) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all = {"python3", script};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"LC_ALL=C.UTF-8", "TZ=UTC", "PATH=/usr/bin:/bin"};
        std::vector<char *> envp;
        for (auto &e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&mPid, "python3", &actions, nullptr, argv.data(), envp.data()) != 0) mPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (mPid && line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
            char buffer[64];
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, std::size_t(n));
        }
        close(out[0]);
        mPort = std::atoi(line.c_str());
    }
    ~LoopbackServer() { StopProcess(mPid); }
    int port() const { return mPort; }

private:
    pid_t mPid = 0;
    int mPort = 0;
};

inline std::string TestScript(const char *name) { return std::string(KR_TEST_DATA_DIR "/") + name; }

inline std::vector<std::string> ReadLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A test over the loopback HTTP server: no proxies from the environment, the
// authentication layer started and stopped around each case, the server's
// log in a temporary file.
struct LoopbackHTTPTest : ::testing::Test {
    TempLog temp;
    std::string log = temp.path;
    void SetUp() override {
        ASSERT_FALSE(log.empty());
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        HTTPAuthInitialize(nullptr, nullptr);
    }
    void TearDown() override { HTTPAuthTerminate(); }
    // The server in `mode`, taking `connections` connections at most.
    std::unique_ptr<LoopbackServer> start(const char *mode, int connections) {
        auto server = std::make_unique<LoopbackServer>(TestScript("http_server.py"),
                                                       std::vector<std::string>{mode, log,
                                                                                std::to_string(connections), "15"});
        EXPECT_GT(server->port(), 0);
        return server;
    }
};
