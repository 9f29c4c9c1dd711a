// Runs of the upgrade tool for the display's timing test and benchmark: the
// program upgrades a new copy of a library, with a private HOME, answering
// its questions with their defaults, on the display or with none.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace krtoolruns {

inline std::string quoted(const std::string &s) { return "'" + s + "'"; }

// Seconds of one upgrade of a new copy of `library` made in `work`
// (negative when the program failed). The copy's writing out is part of
// each run alike: the tool syncs its file system before it commits.
inline double upgradeOnce(const std::filesystem::path &work, const std::filesystem::path &library, bool onDisplay) {
    namespace fs = std::filesystem;
    fs::path copy = work / "run", home = work / "home";
    fs::remove_all(copy);
    fs::remove_all(home);
    fs::create_directories(home);
    fs::copy(library, copy, fs::copy_options::recursive);
    const std::string command = "cd " + quoted(home) + " && HOME=" + quoted(home) + " KR_DEFAULTS_ROOT=" +
                                quoted((home / "prefs").string()) + (onDisplay ? "" : " DISPLAY= WAYLAND_DISPLAY=") +
                                " timeout 600 " + quoted(KR_UPGRADE_TOOL) + " -KRAnswerDefaults YES -RootDirectory " +
                                quoted(copy.string()) + " </dev/null >" + quoted((work / "output").string()) + " 2>&1";
    auto t0 = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Makes an old library of the third generation with that many photos.
inline bool makeLibrary(const std::filesystem::path &library, int photos) {
    const std::string make = quoted(KR_KRTOOL) + " make-old-library " + quoted(library.string()) +
                             " --generation 3 --photos " + std::to_string(photos) + " >/dev/null";
    return std::system(make.c_str()) == 0;
}

}  // namespace krtoolruns
