// Chunk streams and photo records, each against a plain baseline measured in
// the same run (timing and lines as in bench/BenchTiming.h):
// - appending 10,000 small chunks (contiguous and list writers) against the
//   same bytes pushed onto a std::vector;
// - finding one chunk 10,000 times (the writer remembers its last find)
//   against a plain walk over the chunk headers each time;
// - a photo record's encode and decode against a bare walk over the encoded
//   record's chunks (the least a decoder does).
//   iff <case> ours_us=.. baseline=<name> baseline_us=.. ratio=..
#include "SqDB/IFFPhotoRecord.h"
#include "SqDB/IFFStream.h"
#include "bench/BenchTiming.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kChunks = 10000;
volatile uint64_t gSink;

void Report(const char *name, const char *baseline, const std::function<void()> &ours,
            const std::function<void()> &plain)
{
    const auto [o, p] = bench::Interleaved(ours, plain);
    std::printf("iff %s ours_us=%.1f baseline=%s baseline_us=%.1f ratio=%.4g\n", name, o * 1e6, baseline, p * 1e6,
                o / p);
    std::fflush(stdout);
}

void AppendSmallChunks(IFFMode mode)
{
    IFFStreamPtr w(mode == IFFMode::list ? IFFListWriterCreate() : IFFWriterCreate());
    for (uint32_t i = 0; i < kChunks; ++i)
        IFFWriterAppendU32(w.get(), IFFTypeCode("idKY"), i);
    gSink = IFFStreamLength(w.get());
}

void AppendToVector()
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < kChunks; ++i) {
        const size_t at = bytes.size();
        bytes.resize(at + 12);
        IFFChunkSetType(bytes.data() + at, IFFTypeCode("idKY"));
        IFFChunkSetLength(bytes.data() + at, 4);
        IFFWriteU32(bytes.data() + at + 8, i);
    }
    gSink = bytes.size();
}

// The first chunk of the type, walking the headers from the start.
const uint8_t *WalkToChunk(const std::vector<uint8_t> &bytes, IFFType type)
{
    for (size_t at = 0; at + kIFFChunkHeaderSize <= bytes.size(); at += kIFFChunkHeaderSize + IFFChunkLength(&bytes[at]))
        if (IFFChunkType(&bytes[at]) == type)
            return &bytes[at];
    return nullptr;
}

IFFPhotoRecordPtr SampleRecord()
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
    return r;
}

} // namespace

int main()
{
    std::printf("# median of 7 runs per side after a warm-up, sides alternating\n");
    Report("append_contiguous", "vector", [] { AppendSmallChunks(IFFMode::contiguous); }, AppendToVector);
    Report("append_list", "vector", [] { AppendSmallChunks(IFFMode::list); }, AppendToVector);

    IFFStreamPtr w(IFFWriterCreate());
    for (uint32_t i = 0; i < 1000; ++i)
        IFFWriterAppendU32(w.get(), i + 1, i);
    const std::vector<uint8_t> bytes = IFFStreamCopyBytes(w.get());
    Report("find_same_chunk", "header_walk",
           [&] {
               for (uint32_t i = 0; i < kChunks; ++i)
                   gSink = uintptr_t(IFFStreamFindChunk(w.get(), 1000));
           },
           [&] {
               for (uint32_t i = 0; i < kChunks; ++i)
                   gSink = uintptr_t(WalkToChunk(bytes, 1000));
           });

    IFFPhotoRecordPtr record = SampleRecord();
    IFFStreamPtr encoded(IFFPhotoRecordEncode(record.get()));
    Report("photo_record_round_trip", "chunk_walk",
           [&] {
               for (int i = 0; i < 1000; ++i) {
                   IFFStreamPtr s(IFFPhotoRecordEncode(record.get()));
                   IFFPhotoRecordPtr d(IFFPhotoRecordCreateFromStream(s.get()));
                   gSink = d->key;
               }
           },
           [&] {
               for (int i = 0; i < 1000; ++i) {
                   IFFIteratorPtr it(IFFIteratorCreate(encoded.get()));
                   uint64_t n = 0;
                   while (IFFIteratorNext(it.get()))
                       n += IFFIteratorChunkLength(it.get());
                   gSink = n;
               }
           });
    return 0;
}
