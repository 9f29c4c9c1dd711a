// Shared helpers of the upgrade tests: scratch library folders, folder
// snapshots, and (ChildProcess.h) child processes run under a deadline.
#pragma once

#include "tests/Backup/ChildProcess.h"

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

}  // namespace upgrade_test
