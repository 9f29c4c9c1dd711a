// The print-project benchmark's cases and the lines they print: one line per
// case, key=value pairs a script can read,
//   <case> ours_<unit>=.. baseline=<name> baseline_<unit>=.. ratio=..
// a spread line for each pair of sizes (the time per unit at the larger size
// over that at the smaller, ours and the baseline's), and for a case whose
// code is not there yet a line saying why it is not measured.
#pragma once

#include <cstdio>
#include <string>

namespace bench_book {

struct Figure {
    double ours = 0, baseline = 0;  // per unit
};

inline void printCase(const std::string &name, const char *unit, const char *baseline, Figure f, bool failed) {
    std::printf("%s ours_%s=%.3f baseline=%s baseline_%s=%.3f ratio=%.2f%s\n", name.c_str(), unit, f.ours, baseline,
                unit, f.baseline, f.baseline > 0 ? f.ours / f.baseline : 0.0, failed ? " FAILED" : "");
}

inline void printSpread(const std::string &name, const char *unit, Figure small, Figure large) {
    std::printf("%s per_%s ours_spread=%.2f baseline_spread=%.2f\n", name.c_str(), unit,
                small.ours > 0 ? large.ours / small.ours : 0.0,
                small.baseline > 0 ? large.baseline / small.baseline : 0.0);
}

inline void printNotMeasured(const std::string &name, const char *reason) {
    std::printf("%s not_measured reason=\"%s\"\n", name.c_str(), reason);
}

// One size of a case: ours and the baseline's per unit, and whether ours
// failed to do the work.
struct CaseFigure {
    Figure perUnit;
    bool failed = false;
};

// A case at two sizes, one after the other: a line for each (its name made
// from the size), then their spread. The figures go into `results`; false
// when ours failed at either size.
template <typename Measure, typename Name>
bool measureTwoSizes(const int (&sizes)[2], CaseFigure (&results)[2], Measure measure, Name name, const char *unit,
                     const char *baseline, const std::string &spreadName, const char *spreadUnit) {
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        results[i] = measure(sizes[i]);
        printCase(name(sizes[i]), unit, baseline, results[i].perUnit, results[i].failed);
        std::fflush(stdout);
        ok &= !results[i].failed;
    }
    printSpread(spreadName, spreadUnit, results[0].perUnit, results[1].perUnit);
    return ok;
}

// Each answers false when our side did not do the work it was given.
bool benchPages();
bool benchProjects();
bool benchMaps();
bool benchTextBoxes();
bool benchStrip();
bool benchSpread();
bool benchAutoflow();
bool benchProductFile();
bool benchColourReencode();

}  // namespace bench_book
