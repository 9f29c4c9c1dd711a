// The upgrade tool on a real display against the same upgrade without one:
// a library of the third generation (20,000 photos unless told) is upgraded
// by the program in its SDL window under a virtual X server and with no
// display, each run on a new copy, the two kinds taken in turns; the figure
// is the median of each kind. Without DISPLAY the benchmark starts itself
// again under xvfb-run. Target: the display run within 1.3 times the other.
//   upgrade_display photos=.. ours_s=.. baseline=no_display baseline_s=.. ratio=..
//   bench_upgrade_display [photos [runs]]
#include "../../BenchTiming.h"
#include "../../../tests/platform/AppKit/display/ToolRuns.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                 const_cast<char *>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "no DISPLAY and no xvfb-run\n");
        return 1;
    }
    const int photos = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    char pattern[] = "/tmp/kr-bench-display-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path work = pattern, library = work / "Library";
    if (!krtoolruns::makeLibrary(library, photos)) return 1;
    std::vector<double> window, terminal;
    for (int run = 0; run < runs; ++run) {
        for (bool onDisplay : {run % 2 == 0, run % 2 != 0}) {
            double seconds = krtoolruns::upgradeOnce(work, library, onDisplay);
            if (seconds < 0) {
                std::fprintf(stderr, "the upgrade failed (%s)\n", onDisplay ? "display" : "no display");
                fs::remove_all(work);
                return 1;
            }
            (onDisplay ? window : terminal).push_back(seconds);
        }
    }
    fs::remove_all(work);
    const double ours = bench::Median(window), baseline = bench::Median(terminal);
    std::printf("upgrade_display photos=%d ours_s=%.2f baseline=no_display baseline_s=%.2f ratio=%.2f\n", photos, ours,
                baseline, ours / baseline);
    return 0;
}
