// Chunk streams of the older library format.
//
// A stream is a plain sequence of chunks: a 4-byte type (a four-character
// code held as a 32-bit number, stored big-endian), a 4-byte payload length
// (big-endian, the 8 header bytes not counted) and the payload. There is no
// header, count, terminator or padding. A chunk's payload may itself be a
// complete stream (nesting).
//
// Four kinds of stream:
// - writer (IFFWriterCreate): one contiguous, growing block;
// - chunk-list writer (IFFListWriterCreate): one allocation per chunk, so
//   appends never move earlier chunks (large outputs);
// - memory reader (IFFReaderCreateWithBytes): over a caller's block, which the
//   caller keeps alive and which is never changed (an append first copies it);
// - file reader (IFFReaderCreateWithFile): reads one chunk at a time from an
//   open file, so files of any size are read with bounded memory. From a
//   regular file a chunk is read only when the file holds all of it; from a
//   pipe the buffer grows only as the chunk's bytes arrive.
//
// Readers never report errors: a chunk whose header or payload would run past
// the end of the bytes that are there is not delivered; the iteration ends
// and IFFStreamIsComplete tells the caller. Lengths from the stream are never
// trusted beyond the bytes that are there: nothing is allocated or read for
// them before that is checked.
//
// A stream and its iterators belong to one thread at a time.
#pragma once
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

using IFFType = uint32_t;

// The 32-bit number of a four-character code: IFFTypeCode("idVR").
constexpr IFFType IFFTypeCode(const char (&code)[5])
{
    return (IFFType(uint8_t(code[0])) << 24) | (IFFType(uint8_t(code[1])) << 16) |
           (IFFType(uint8_t(code[2])) << 8) | IFFType(uint8_t(code[3]));
}

inline constexpr uint32_t kIFFChunkHeaderSize = 8;
// A file reader ends at a chunk whose 8 + payload length exceeds this (250 MiB).
inline constexpr uint64_t kIFFMaxChunkSize = 0xFA00000;
// Capacity that marks a buffer the stream does not own.
inline constexpr uint32_t kIFFNotOwned = 0xFFFFFFFFu;
inline constexpr uint32_t kIFFWriterInitialCapacity = 2048;
inline constexpr uint32_t kIFFFileReaderCapacity = 0x100000;

enum class IFFMode { contiguous = 0, list = 1 };

struct IFFStream;
struct IFFIterator;

// ---- Big-endian helpers (also for payloads)
uint16_t IFFReadU16(const void *p);
uint32_t IFFReadU32(const void *p);
uint64_t IFFReadU64(const void *p);
float IFFReadFloat(const void *p);
double IFFReadDouble(const void *p);
void IFFWriteU16(void *p, uint16_t v);
void IFFWriteU32(void *p, uint32_t v);
void IFFWriteU64(void *p, uint64_t v);
void IFFWriteFloat(void *p, float v);
void IFFWriteDouble(void *p, double v);

// ---- Construction and release
IFFStream *IFFWriterCreate();
IFFStream *IFFListWriterCreate();
IFFStream *IFFReaderCreateWithBytes(const void *bytes, size_t size);
// The stream neither opens nor closes the file; size is the number of bytes
// the caller expects (the completeness check compares against it).
IFFStream *IFFReaderCreateWithFile(FILE *file, size_t size);
void IFFStreamFree(IFFStream *stream);
size_t IFFStreamLength(const IFFStream *stream);
IFFMode IFFStreamMode(const IFFStream *stream);
// Bytes allocated for a contiguous buffer (kIFFNotOwned for a memory reader).
uint32_t IFFStreamCapacity(const IFFStream *stream);

// RAII owner for streams.
struct IFFStreamDeleter {
    void operator()(IFFStream *s) const { IFFStreamFree(s); }
};
using IFFStreamPtr = std::unique_ptr<IFFStream, IFFStreamDeleter>;

// ---- Raw chunk headers
IFFType IFFChunkType(const void *header);
uint32_t IFFChunkLength(const void *header);
void IFFChunkSetType(void *header, IFFType type);
void IFFChunkSetLength(void *header, uint32_t length);

// ---- Writing (each append adds one chunk unless stated)
// Address of a payload of `size` bytes for the caller to fill (valid until
// the next append). Raises NSInvalidArgumentException on a file reader.
uint8_t *IFFWriterAppendChunk(IFFStream *stream, IFFType type, uint32_t size);
void IFFWriterAppendBytes(IFFStream *stream, IFFType type, const void *bytes, uint32_t size);
void IFFWriterAppendData(IFFStream *stream, IFFType type, const Ref<NSData> &data);
void IFFWriterAppendArchivedObject(IFFStream *stream, IFFType type, const id &object);
void IFFWriterAppendUInt32Array(IFFStream *stream, IFFType type, const uint32_t *values, uint32_t count);
void IFFWriterAppendString(IFFStream *stream, IFFType type, const Ref<NSString> &string);
void IFFWriterAppendU32(IFFStream *stream, IFFType type, uint32_t value);
void IFFWriterAppendU16(IFFStream *stream, IFFType type, uint16_t value);
void IFFWriterAppendFloat(IFFStream *stream, IFFType type, float value);
void IFFWriterAppendDouble(IFFStream *stream, IFFType type, double value);
void IFFWriterAppendBoolean(IFFStream *stream, IFFType type, bool value);
// type != 0: one chunk whose payload is all of other's bytes; type 0: a copy
// of each of other's chunks in order.
void IFFWriterAppendStream(IFFStream *stream, const IFFStream *other, IFFType type);
// Appends to destination a copy of the first chunk of that type in source.
void IFFStreamCopyChunk(const IFFStream *source, IFFType type, IFFStream *destination);
// Replaces the contents with a copy of a block of chunks. In list mode the
// block is cut into chunks as far as whole chunks reach.
void IFFStreamSetBytes(IFFStream *stream, const void *bytes, size_t size);
void IFFListWriterClear(IFFStream *stream);

// ---- Reading
IFFIterator *IFFIteratorCreate(IFFStream *stream);
bool IFFIteratorNext(IFFIterator *iterator);
IFFType IFFIteratorChunkType(const IFFIterator *iterator);
uint32_t IFFIteratorChunkLength(const IFFIterator *iterator);
const uint8_t *IFFIteratorChunkData(const IFFIterator *iterator);
Ref<NSData> IFFIteratorCopyData(const IFFIterator *iterator);
// How a chunk's archived object came out: an object, no object (an empty
// payload, or an archive of nil), or a damaged archive.
enum class IFFArchiveStatus { object, empty, damaged };
// The payload's archived object; `status` tells an empty payload from a
// damaged archive, which both answer nil.
id IFFIteratorUnarchiveObject(const IFFIterator *iterator, IFFArchiveStatus &status);
// nil when the payload holds no object or is not a valid archive.
id IFFIteratorUnarchiveObject(const IFFIterator *iterator);
// UTF-16 big-endian; a dangling odd byte is ignored.
Ref<NSString> IFFIteratorCopyString(const IFFIterator *iterator);
void IFFIteratorFree(IFFIterator *iterator);

struct IFFIteratorDeleter {
    void operator()(IFFIterator *i) const { IFFIteratorFree(i); }
};
using IFFIteratorPtr = std::unique_ptr<IFFIterator, IFFIteratorDeleter>;

// Header address of the first chunk of that type, or null. A file reader
// has no random access and answers null.
const uint8_t *IFFStreamFindChunk(IFFStream *stream, IFFType type);
bool IFFStreamIsComplete(IFFStream *stream);

// The stream's bytes as one block. A list stream gives a new block (owned by
// the result); a writer or memory reader its own buffer; a file reader reads
// its next chunk and gives the buffer holding it (null when it has ended).
struct IFFFetchResult {
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    std::unique_ptr<uint8_t[]> owned;
};
IFFFetchResult IFFStreamFetch(IFFStream *stream);
// A copy of the stream's bytes (not for file readers: empty).
std::vector<uint8_t> IFFStreamCopyBytes(const IFFStream *stream);
