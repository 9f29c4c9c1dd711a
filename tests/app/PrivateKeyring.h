// A session bus and an unlocked keyring daemon of a test's own (the Secret
// Service the program's keychain talks to), for this process and the
// processes it starts: XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS point at
// them while they run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace app_test {

class PrivateKeyring {
public:
    PrivateKeyring()
    {
        char folder[] = "/tmp/kr-keyring-XXXXXX";
        if (!::mkdtemp(folder)) return;
        mFolder = folder;
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
        std::istringstream lines(output("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1"));
        std::string address, pid;
        if (!std::getline(lines, address) || !std::getline(lines, pid)) return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        mBus = std::atoi(pid.c_str());
        // The daemon reads the login password from its standard input and unlocks the keyring with it.
        int in[2];
        if (::pipe(in) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        // Its keyring files in the folder too, never in the user's home.
        const std::string home = "HOME=" + mFolder, data = "XDG_DATA_HOME=" + mFolder;
        const char *argv[] = {"env",          home.c_str(), data.c_str(), "gnome-keyring-daemon", "--foreground",
                              "--unlock", "--components=secrets", nullptr};
        if (posix_spawnp(&mKeyring, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0) mKeyring = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        if (::write(in[1], "kr-test", 7) != 7) mKeyring = -1;
        ::close(in[1]);
    }
    ~PrivateKeyring()
    {
        for (pid_t pid : {mKeyring, mBus})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("XDG_RUNTIME_DIR");
        if (!mFolder.empty()) output("rm -rf '" + mFolder + "'");
    }
    bool busRuns() const { return mBus > 0; }
    bool keyringRuns() const { return mKeyring > 0; }

    // What a command prints on standard output.
    static std::string output(const std::string &command)
    {
        std::string out;
        if (FILE *p = ::popen(command.c_str(), "r")) {
            std::array<char, 4096> buffer{};
            size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
            ::pclose(p);
        }
        return out;
    }

private:
    std::string mFolder;
    pid_t mBus = -1, mKeyring = -1;
};

}  // namespace app_test
