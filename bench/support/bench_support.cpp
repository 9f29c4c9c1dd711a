// Throughput of the support library's hot paths: model change broadcasts,
// array growth, digests and gzip.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/Array.h"
#include "support/Gzip.h"
#include "support/Hash.h"
#include "support/MessageChannel.h"

namespace {
void CountMessage(uint32_t, SupportWord, SupportWord, SupportWord, void* counter) { ++*static_cast<int64_t*>(counter); }

void BM_BroadcastToReceivers(benchmark::State& state) {
    MessageSender sender;
    MessageSenderInit(&sender);
    std::vector<MessageReceiver> receivers(size_t(state.range(0)));
    int64_t calls = 0;
    for (auto& r : receivers) {
        MessageReceiverInit(&r, CountMessage, &calls);
        MessageSenderAddReceiver(&sender, &r);
    }
    for (auto _ : state) MessageSenderSend(&sender, kMsgPhotosChanged, 1, 2, 0);
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(calls);
    for (auto& r : receivers) MessageReceiverDispose(&r);
    MessageSenderDispose(&sender);
}
BENCHMARK(BM_BroadcastToReceivers)->Arg(1)->Arg(16)->Arg(256);

int32_t CompareInts(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y;
}

void BM_ArraySortedInsert(benchmark::State& state) {
    for (auto _ : state) {
        Array a;
        ArrayInit(sizeof(int), CompareInts, true, &a);
        for (int i = 0; i < state.range(0); i++) {
            int v = int((uint32_t(i) * 2654435761u) >> 8);
            ArrayAppendItem(&a, &v);
        }
        ArrayDispose(&a);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArraySortedInsert)->Arg(1000)->Arg(10000);

void BM_Digest(benchmark::State& state) {
    std::string data(1 << 20, 'x');
    HashRef h = nullptr;
    HashCreate(0, uint32_t(state.range(0)), &h);
    HashDigest d;
    for (auto _ : state) {
        HashUpdate(h, data.data(), data.size());
        HashFinal(h, &d);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
    HashDispose(h);
}
BENCHMARK(BM_Digest)->Arg(kHashMD5)->Arg(kHashMD5Sharing);

void BM_GzipRoundTrip(benchmark::State& state) {
    std::string data;
    for (int i = 0; data.size() < (1 << 20); i++) data += "<photo id=\"" + std::to_string(i) + "\"/>";
    std::vector<uint8_t> packed(GzipCompressBound(data.size()));
    for (auto _ : state) {
        size_t n = 0;
        GzipCompress(data.data(), data.size(), packed.data(), packed.size(), &n);
        void* out = nullptr;
        size_t outLength = 0;
        GzipInflate(packed.data(), n, &out, &outLength, kGzipAllocStandard);
        std::free(out);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}
BENCHMARK(BM_GzipRoundTrip);
}  // namespace
BENCHMARK_MAIN();
