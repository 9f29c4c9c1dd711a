// Reading and writing a large file through the threaded stream against a plain
// stdio stream, with a little work per byte as a parser would do.
#include "Utils/ThreadedFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr size_t kFileSize = 32u << 20;

const std::string &benchFile()
{
    static const std::string path = [] {
        std::string p = "/tmp/bench_threaded_file_" + std::to_string(getpid());
        std::vector<char> bytes(kFileSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 131);
        FILE *f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        std::atexit([] { unlink(benchFile().c_str()); });
        return p;
    }();
    return path;
}

// Consumes the stream line-wise as a text parser would.
uint64_t parse(FILE *f)
{
    char line[4096];
    uint64_t sum = 0;
    while (std::fgets(line, sizeof line, f))
        for (const char *p = line; *p; ++p)
            sum = sum * 31 + static_cast<unsigned char>(*p);
    return sum;
}

void BM_ReadPlain(benchmark::State &state)
{
    for (auto _ : state) {
        FILE *f = std::fopen(benchFile().c_str(), "rb");
        benchmark::DoNotOptimize(parse(f));
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_ReadThreaded(benchmark::State &state)
{
    for (auto _ : state) {
        FILE *f = OpenThreadedFileForReading(benchFile().c_str());
        benchmark::DoNotOptimize(parse(f));
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void writeWith(FILE *f)
{
    char line[128];
    for (size_t written = 0; written < kFileSize;) {
        int n = std::snprintf(line, sizeof line, "<key>%zu</key><integer>%zu</integer>\n", written, written * 7);
        std::fwrite(line, 1, static_cast<size_t>(n), f);
        written += static_cast<size_t>(n);
    }
}

void BM_WritePlain(benchmark::State &state)
{
    const std::string path = benchFile() + ".out";
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "wb");
        writeWith(f);
        std::fclose(f);
    }
    unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_WriteThreaded(benchmark::State &state)
{
    const std::string path = benchFile() + ".out";
    for (auto _ : state) {
        FILE *f = OpenThreadedFileForWriting(path.c_str());
        writeWith(f);
        std::fclose(f);
    }
    unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadThreaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteThreaded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
