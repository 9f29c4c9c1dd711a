// Sequential archives: writing and reading a dictionary the size of the
// stored schema description (19 tables of about 30 columns, all strings),
// and reading a large byte block (an old library's photo records).
#include "platform/Foundation/Foundation.h"
#include "platform/Foundation/NSArchiver.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

Ref<NSDictionary> schemaLikeDictionary() {
    auto tables = NSMutableDictionary::dictionary();
    for (int t = 0; t < 19; ++t) {
        auto columns = NSMutableArray::array();
        for (int c = 0; c < 30; ++c) {
            auto column = NSMutableDictionary::dictionary();
            column->setObject(NSString::stringWithUTF8String("column" + std::to_string(c)), NSSTR("name"));
            column->setObject(NSSTR("INTEGER"), NSSTR("sqlType"));
            column->setObject(NSSTR("0x1"), NSSTR("flags"));
            column->setObject(NSSTR("<nil>"), NSSTR("default"));
            columns->addObject(column);
        }
        tables->setObject(columns, NSString::stringWithUTF8String("SqTable" + std::to_string(t)));
    }
    tables->setObject(NSNumber::numberWithInt(210), NSSTR("version"));
    return tables;
}

void BM_ArchiveSchemaDictionary(benchmark::State &state) {
    Ref<NSDictionary> schema = schemaLikeDictionary();
    size_t bytes = 0;
    for (auto _ : state) {
        Ref<NSData> d = NSArchiver::archivedDataWithRootObject(schema);
        bytes = d->length();
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ArchiveSchemaDictionary);

void BM_UnarchiveSchemaDictionary(benchmark::State &state) {
    Ref<NSData> d = NSArchiver::archivedDataWithRootObject(schemaLikeDictionary());
    for (auto _ : state) {
        id o = NSUnarchiver::unarchiveObjectWithData(d);
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d->length()));
}
BENCHMARK(BM_UnarchiveSchemaDictionary);

void BM_UnarchiveByteBlock(benchmark::State &state) {
    std::vector<uint8_t> block(static_cast<size_t>(state.range(0)), 0x5a);
    Ref<NSArchiver> a(new NSArchiver());
    int32_t version = 14;
    a->encodeValueOfObjCType("i", &version);
    a->encodeBytes(block.data(), block.size());
    Ref<NSData> d = NSData::dataWithData(a->archiverData());
    for (auto _ : state) {
        NSUnarchiver u(d->bytes(), d->length());
        int32_t v = 0;
        u.decodeValueOfObjCType("i", &v);
        NSUInteger n = 0;
        benchmark::DoNotOptimize(u.decodeBytesWithReturnedLength(&n));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d->length()));
}
BENCHMARK(BM_UnarchiveByteBlock)->Arg(64 << 20);

}  // namespace
BENCHMARK_MAIN();
