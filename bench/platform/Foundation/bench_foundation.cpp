// Costs of the foundation layer's hot paths: string compares and sorts,
// dictionary lookups, formats and reference counting.
#include "platform/Foundation/Foundation.h"

#include <benchmark/benchmark.h>

namespace {

Ref<NSArray> fileNames(int n) {
    auto m = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(n));
    for (int i = 0; i < n; ++i) m->addObject(NSString::stringWithFormat("IMG_%d Caf\xC3\xA9.JPG", (i * 7919) % n));
    return m;
}

void BM_CompareLiteral(benchmark::State &state) {
    auto a = "Photo Library 2007 summer holiday"_ns, b = "Photo Library 2007 summer holidaz"_ns;
    for (auto _ : state) benchmark::DoNotOptimize(a->compare(b, NSLiteralSearch));
}
BENCHMARK(BM_CompareLiteral);

void BM_CompareCaseDiacriticNumeric(benchmark::State &state) {
    auto a = NSSTR("\xC3\x89lan file9"), b = "elan FILE10"_ns;
    NSStringCompareOptions o = NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch | NSNumericSearch;
    for (auto _ : state) benchmark::DoNotOptimize(a->compare(b, o));
}
BENCHMARK(BM_CompareCaseDiacriticNumeric);

void BM_LocalizedCompare(benchmark::State &state) {
    auto a = "apple pie"_ns, b = "Apple Pie"_ns;
    for (auto _ : state) benchmark::DoNotOptimize(a->localizedCaseInsensitiveCompare(b));
}
BENCHMARK(BM_LocalizedCompare);

void BM_SortBySelector(benchmark::State &state) {
    auto names = fileNames(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(names->sortedArrayUsingSelector(SEL("caseInsensitiveCompare:")));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SortBySelector)->Range(64, 16384)->Complexity();

void BM_DictionaryLookup(benchmark::State &state) {
    auto names = fileNames(static_cast<int>(state.range(0)));
    auto d = NSMutableDictionary::dictionaryWithCapacity(names->count());
    for (const id &n : *names) d->setObject(n, n);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(d->objectForKey(names->objects()[i++ % names->count()]));
}
BENCHMARK(BM_DictionaryLookup)->Range(64, 65536);

void BM_Format(benchmark::State &state) {
    auto obj = "album"_ns;
    for (auto _ : state) benchmark::DoNotOptimize(NSString::stringWithFormat("%@ %d of %lu (%.1f%%)", obj, 3, 10ul, 30.0));
}
BENCHMARK(BM_Format);

void BM_RefCopy(benchmark::State &state) {
    id o = "x"_ns;
    for (auto _ : state) {
        id copy = o;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_RefCopy);


// A library's albums each observe a few names; closing it removes them one by
// one (a block observer per name here). A post and each removal touch only
// their own registrations, so the time per observer grows slowly from 1,000
// to 100,000 observers (it grew with the count before).
void BM_NotificationTeardown(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const Ref<NSString> names[] = {"AlbumChanged"_ns, "AlbumNameChanged"_ns, "AlbumWillDelete"_ns};
    for (auto _ : state) {
        state.PauseTiming();
        auto center = makeRef<NSNotificationCenter>();
        std::vector<id> observers;
        for (int i = 0; i < n; ++i)
            for (const auto &name : names) observers.push_back(center->addObserverForName(name, nullptr, [](NSNotification *) {}));
        state.ResumeTiming();
        center->postNotificationName(names[1], nullptr);
        for (auto &o : observers) center->removeObserver(o.get());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NotificationTeardown)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}  // namespace
BENCHMARK_MAIN();
