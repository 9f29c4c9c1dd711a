// Timing shared by the benchmarks: each side of a comparison gets one warm-up
// run and then the same number of timed runs, alternating which side runs
// first, and is reported by the median of its runs. Figures print one line
// per case, key=value pairs that a script can read:
//   <case> ... ours_<unit>=.. baseline=<name> baseline_<unit>=.. ratio=..
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

inline double Seconds(const std::function<void()>& run)
{
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Median seconds of `ours` and of `baseline` over `runs` runs each (at least
// five), after one warm-up run of each.
inline std::pair<double, double> Interleaved(const std::function<void()>& ours, const std::function<void()>& baseline,
                                             unsigned runs = 7)
{
    ours();
    baseline();
    std::vector<double> a, b;
    for (unsigned i = 0; i < std::max(runs, 5u); ++i) {
        if (i % 2 == 0) {
            a.push_back(Seconds(ours));
            b.push_back(Seconds(baseline));
        } else {
            b.push_back(Seconds(baseline));
            a.push_back(Seconds(ours));
        }
    }
    return {Median(a), Median(b)};
}

} // namespace bench
