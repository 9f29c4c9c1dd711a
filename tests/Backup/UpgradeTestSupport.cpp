#include "UpgradeTestSupport.h"

#include "Utils/KRFaultSteps.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace upgrade_test {

ScratchFolder::ScratchFolder()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kr-upgrade-test-XXXXXX";
    char *made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    mPath = made ? made : "";
}

ScratchFolder::~ScratchFolder()
{
    if (mPath.empty())
        return;
    std::error_code ec;
    // Folders a test made unreadable are opened up again first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             mPath, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0700);
    ::chmod(mPath.c_str(), 0700);
    std::filesystem::remove_all(mPath, ec);
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
void walk(const std::string &root, const std::string &rel, Snapshot &out)
{
    const std::string folder = rel.empty() ? root : root + "/" + rel;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent *e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string r = rel.empty() ? name : rel + "/" + name, full = root + "/" + r;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            out[r] = "L " + std::filesystem::read_symlink(full).string();
        } else if (S_ISDIR(st.st_mode)) {
            out[r] = "D";
            walk(root, r, out);
        } else {
            out[r] = "F " + readFile(full);
        }
    }
    ::closedir(dir);
}
}  // namespace

Snapshot snapshot(const std::string &root)
{
    Snapshot out;
    walk(root, "", out);
    return out;
}

ChildResult runChild(const std::map<std::string, std::string> &env, const std::function<int()> &body,
                     int deadlineSeconds)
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

long stepCount(const std::string &err)
{
    size_t at = err.rfind("KR_STEPS ");
    return at == std::string::npos ? -1 : std::strtol(err.c_str() + at + 9, nullptr, 10);
}

}  // namespace upgrade_test
