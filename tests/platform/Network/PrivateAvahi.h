// A private system bus, and an avahi-daemon on one (loopback only), for one
// test. The daemon and the bus are the test's own processes, stopped by their
// process ids. There is one daemon per machine: the tests that need one take
// turns on a lock file (waiting at most ten minutes); when an avahi-daemon not
// ours runs already there can be none, and skipReason() says why (the tests
// then fail).
#pragma once

#include "LoopbackServer.h"

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <functional>
#include <memory>

inline pid_t SpawnLogging(const std::vector<std::string> &args, const std::string &output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline std::string ReadWholeFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls until done() or the deadline (false then).
inline bool WaitFor(const std::function<bool()> &done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(20000);
    }
    return true;
}

// A message bus of the system's kind on a socket of its own, in a folder of
// its own; while it lives it is the system bus of this process.
class PrivateSystemBus {
public:
    PrivateSystemBus() {
        if (access("/usr/bin/dbus-daemon", X_OK) != 0) {
            skip = "dbus-daemon missing";
            return;
        }
        char folder[] = "/tmp/kr-bus-XXXXXX";
        if (!mkdtemp(folder)) {
            skip = "no temporary folder";
            return;
        }
        dir = folder;
        std::ofstream(dir + "/bus.conf")
            << "<busconfig><type>system</type>"
               "<listen>unix:path=" << dir << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/></policy></busconfig>\n";
        mBus = SpawnLogging({"dbus-daemon", "--nofork", "--config-file=" + dir + "/bus.conf"}, dir + "/bus.log");
        started = WaitFor([&] { return access((dir + "/bus").c_str(), F_OK) == 0; }, 5);
        if (started) setenv("DBUS_SYSTEM_BUS_ADDRESS", address().c_str(), 1);
    }
    ~PrivateSystemBus() {
        StopProcess(mBus);
        if (dir.empty()) return;
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
    }
    PrivateSystemBus(const PrivateSystemBus &) = delete;
    PrivateSystemBus &operator=(const PrivateSystemBus &) = delete;

    std::string address() const { return "unix:path=" + dir + "/bus"; }
    std::string log() const { return ReadWholeFile(dir + "/bus.log"); }

    std::string dir, skip;
    bool started = false;

private:
    pid_t mBus = 0;
};

// The machine's one avahi-daemon, taken in turns by the tests' processes.
class AvahiTurn {
public:
    AvahiTurn() {
        mFd = open("/tmp/kestro-tests-avahi.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        held = mFd >= 0 && WaitFor([&] { return flock(mFd, LOCK_EX | LOCK_NB) == 0; }, 600);
    }
    ~AvahiTurn() {
        if (mFd >= 0) close(mFd);  // lets the next test have its turn
    }
    AvahiTurn(const AvahiTurn &) = delete;
    AvahiTurn &operator=(const AvahiTurn &) = delete;
    bool held = false;

private:
    int mFd = -1;
};

class PrivateAvahi {
public:
    PrivateAvahi() {
        if (access("/usr/sbin/avahi-daemon", X_OK) != 0 || access("/usr/bin/dbus-daemon", X_OK) != 0) {
            mSkip = "avahi-daemon or dbus-daemon missing";
            return;
        }
        if (!mTurn.held) {
            mSkip = "no turn at the machine's avahi-daemon within ten minutes";
            return;
        }
        // The daemon of the test before may still be going away.
        if (!WaitFor([] { return system("avahi-daemon -c >/dev/null 2>&1") != 0; }, 10)) {
            mSkip = "another avahi-daemon runs";
            return;
        }
        mBus = std::make_unique<PrivateSystemBus>();
        dir = mBus->dir;
        if (dir.empty()) {
            mSkip = mBus->skip;
            return;
        }
        busStarted = mBus->started;
        if (!busStarted) return;
        std::ofstream(dir + "/avahi.conf") << "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                                              "[publish]\npublish-workstation=no\n[reflector]\n[rlimits]\n";
        mDaemon = SpawnLogging({"avahi-daemon", "-f", dir + "/avahi.conf", "--no-drop-root", "--no-chroot",
                                "--no-rlimits"},
                               dir + "/avahi.log");
        started = WaitFor([&] { return log().find("Server startup complete") != std::string::npos; }, 10);
    }
    ~PrivateAvahi() {
        StopProcess(mDaemon);
        mBus.reset();
    }
    PrivateAvahi(const PrivateAvahi &) = delete;
    PrivateAvahi &operator=(const PrivateAvahi &) = delete;

    const std::string &skipReason() const { return mSkip; }
    std::string log() const { return ReadWholeFile(dir + "/avahi.log"); }
    std::string busLog() const { return mBus ? mBus->log() : std::string(); }

    std::string dir;
    bool busStarted = false, started = false;

private:
    AvahiTurn mTurn;  // first: given back after the daemon and the bus stopped
    std::string mSkip;
    std::unique_ptr<PrivateSystemBus> mBus;
    pid_t mDaemon = 0;
};
