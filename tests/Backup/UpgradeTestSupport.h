// Shared helpers of the upgrade tests: scratch library folders, folder
// snapshots and child processes run under a deadline.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace upgrade_test {

// A new empty folder (mkdtemp), removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string &path() const { return mPath; }
    std::string operator/(const std::string &name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

void writeFile(const std::string &path, const std::string &bytes);  // makes the folders above it
std::string readFile(const std::string &path);

// Every item below root by relative path: "F <bytes>" for a file, "D" for a
// folder, "L <target>" for a link. Ignored names are skipped with their content.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string &root);

struct ChildResult {
    bool exited = false;
    int exitCode = -1;
    bool killed = false;  // ended by SIGKILL
    std::string err;      // its stderr
};

// Runs body in a forked child with the environment variables set (name,
// value; an empty value unsets); the child exits with body's answer.
// The child is killed and the test fails after deadlineSeconds.
ChildResult runChild(const std::map<std::string, std::string> &env, const std::function<int()> &body,
                     int deadlineSeconds = 20);

// The count printed by KR_COUNT_STEPS=1, or -1.
long stepCount(const std::string &err);

}  // namespace upgrade_test
