// Chunk streams and photo records: appends (amortised growth), repeated
// finds (cached), and a record's encode/decode round trip.
#include "SqDB/IFFPhotoRecord.h"
#include "SqDB/IFFStream.h"

#include <benchmark/benchmark.h>

static void BM_WriterAppendSmallChunks(benchmark::State &state)
{
    for (auto _ : state) {
        IFFStreamPtr w(state.range(0) ? IFFListWriterCreate() : IFFWriterCreate());
        for (uint32_t i = 0; i < 10000; ++i)
            IFFWriterAppendU32(w.get(), IFFTypeCode("idKY"), i);
        benchmark::DoNotOptimize(IFFStreamLength(w.get()));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_WriterAppendSmallChunks)->Arg(0)->Arg(1);

static void BM_FindSameChunkRepeatedly(benchmark::State &state)
{
    IFFStreamPtr w(IFFWriterCreate());
    for (uint32_t i = 0; i < 1000; ++i)
        IFFWriterAppendU32(w.get(), i + 1, i);
    for (auto _ : state)
        benchmark::DoNotOptimize(IFFStreamFindChunk(w.get(), 1000));
}
BENCHMARK(BM_FindSameChunkRepeatedly);

static void BM_PhotoRecordRoundTrip(benchmark::State &state)
{
    IFFPhotoRecordPtr r(IFFPhotoRecordCreate());
    r->caption = "caption"_ns;
    r->keywordKeys = {1, 2, 3, 4};
    r->keywordCount = 4;
    r->editState = 1;
    r->editData.rotation = 90;
    for (uint32_t t : {1u, 5u, 6u}) {
        IFFFileImageEntry e;
        e.imageType = t;
        e.relativePath = "Originals/2006/IMG_0001.JPG"_ns;
        IFFPhotoRecordAddFileImage(r.get(), e);
    }
    for (auto _ : state) {
        IFFStreamPtr s(IFFPhotoRecordEncode(r.get()));
        IFFPhotoRecordPtr d(IFFPhotoRecordCreateFromStream(s.get()));
        benchmark::DoNotOptimize(d->key);
    }
}
BENCHMARK(BM_PhotoRecordRoundTrip);
BENCHMARK_MAIN();
