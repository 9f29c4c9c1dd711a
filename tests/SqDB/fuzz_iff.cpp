// Fuzz target: chunk streams and photo records decoded from arbitrary bytes.
#include "SqDB/IFFPhotoRecord.h"
#include "SqDB/IFFStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IFFStreamPtr stream(IFFReaderCreateWithBytes(data, size));
    (void)IFFStreamIsComplete(stream.get());
    IFFStreamFindChunk(stream.get(), IFFTypeCode("idE7"));

    IFFPhotoRecordPtr record(IFFPhotoRecordCreateFromStream(stream.get()));
    if (record->keywordCount != record->keywordKeys.size() ||
        size_t(record->fileImageCount) != record->fileImages.size() ||
        size_t(record->blemishCount) != record->blemishes.size())
        __builtin_trap();

    // What was decoded encodes again into a complete stream.
    IFFStreamPtr again(IFFPhotoRecordEncode(record.get()));
    if (!IFFStreamIsComplete(again.get()))
        __builtin_trap();

    // The same bytes as a list stream.
    IFFStreamPtr list(IFFListWriterCreate());
    IFFStreamSetBytes(list.get(), data, size);
    IFFWriterAppendStream(list.get(), stream.get(), 0);
    return 0;
}
