#include "SqDB/IFFStream.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

struct IFFStream {
    IFFMode mode = IFFMode::contiguous;
    // Contiguous mode.
    uint8_t *buffer = nullptr;
    uint32_t capacity = 0;
    size_t lastFound = SIZE_MAX;  // offset of the chunk the last find returned
    // List mode: one block per chunk (header + payload).
    std::vector<std::vector<uint8_t>> chunks;
    size_t length = 0;
    // File reader.
    bool isFileReader = false;
    FILE *file = nullptr;  // null: reads as an empty file
    uint64_t fileSize = UINT64_MAX;  // taken when the reader is made; UINT64_MAX: unknown (a pipe)
    bool ended = false;
    bool headerFailed = false;  // the last fetch could not read a header
};

struct IFFIterator {
    IFFStream *stream = nullptr;
    bool started = false;
    bool valid = false;
    size_t pos = 0;     // contiguous: header offset; list: element index
};

// ---- Big-endian helpers

uint16_t IFFReadU16(const void *p)
{
    auto b = static_cast<const uint8_t *>(p);
    return uint16_t((b[0] << 8) | b[1]);
}

uint32_t IFFReadU32(const void *p)
{
    auto b = static_cast<const uint8_t *>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

uint64_t IFFReadU64(const void *p)
{
    auto b = static_cast<const uint8_t *>(p);
    return (uint64_t(IFFReadU32(b)) << 32) | IFFReadU32(b + 4);
}

float IFFReadFloat(const void *p)
{
    uint32_t bits = IFFReadU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double IFFReadDouble(const void *p)
{
    uint64_t bits = IFFReadU64(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void IFFWriteU16(void *p, uint16_t v)
{
    auto b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}

void IFFWriteU32(void *p, uint32_t v)
{
    auto b = static_cast<uint8_t *>(p);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

void IFFWriteU64(void *p, uint64_t v)
{
    auto b = static_cast<uint8_t *>(p);
    IFFWriteU32(b, uint32_t(v >> 32));
    IFFWriteU32(b + 4, uint32_t(v));
}

void IFFWriteFloat(void *p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    IFFWriteU32(p, bits);
}

void IFFWriteDouble(void *p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    IFFWriteU64(p, bits);
}

IFFType IFFChunkType(const void *header) { return IFFReadU32(header); }
uint32_t IFFChunkLength(const void *header) { return IFFReadU32(static_cast<const uint8_t *>(header) + 4); }
void IFFChunkSetType(void *header, IFFType type) { IFFWriteU32(header, type); }
void IFFChunkSetLength(void *header, uint32_t length) { IFFWriteU32(static_cast<uint8_t *>(header) + 4, length); }

namespace {

bool ownsBuffer(const IFFStream *s) { return s->capacity != kIFFNotOwned; }

// The chunk at `pos` of a contiguous block of `length` bytes lies wholly
// inside it.
bool chunkFits(const uint8_t *buffer, size_t length, size_t pos)
{
    if (pos > length || length - pos < kIFFChunkHeaderSize)
        return false;
    return uint64_t(IFFChunkLength(buffer + pos)) <= length - pos - kIFFChunkHeaderSize;
}

size_t chunkSize(const uint8_t *header) { return kIFFChunkHeaderSize + size_t(IFFChunkLength(header)); }

void requireWritable(const IFFStream *s)
{
    if (s->isFileReader)
        NSException::raise(NSInvalidArgumentException, "IFFStream: a file reader cannot be written"_ns);
}

// Makes room for `needed` bytes in a contiguous stream and takes over a
// borrowed buffer (a memory reader) as a copy first.
void reserve(IFFStream *s, uint64_t needed)
{
    if (needed > 0xFFFFFFFFull - 2 * kIFFWriterInitialCapacity)
        NSException::raise(NSRangeException, "IFFStream: stream of %llu bytes is too large"_ns,
                           static_cast<unsigned long long>(needed));
    if (!ownsBuffer(s)) {
        uint64_t cap = std::max<uint64_t>(needed, kIFFWriterInitialCapacity);
        auto *copy = static_cast<uint8_t *>(std::malloc(size_t(cap)));
        if (!copy)
            throw std::bad_alloc();
        if (s->length)
            std::memcpy(copy, s->buffer, s->length);
        s->buffer = copy;
        s->capacity = uint32_t(cap);
    } else if (s->capacity < needed) {
        uint64_t grown = std::max<uint64_t>(needed, 2ull * s->capacity);
        grown = (grown / kIFFWriterInitialCapacity) * kIFFWriterInitialCapacity + kIFFWriterInitialCapacity;
        if (grown > 0xFFFFFFFEull)
            grown = 0xFFFFFFFEull;
        auto *bigger = static_cast<uint8_t *>(std::realloc(s->buffer, size_t(grown)));
        if (!bigger)
            throw std::bad_alloc();
        s->buffer = bigger;
        s->capacity = uint32_t(grown);
    }
    s->lastFound = SIZE_MAX;
}

// Walks the chunks of a writer, memory reader or list stream.
template <class F>
void forEachChunk(const IFFStream *s, F &&fn)
{
    if (s->isFileReader)
        return;
    if (s->mode == IFFMode::list) {
        for (const auto &c : s->chunks)
            fn(c.data());
        return;
    }
    size_t pos = 0;
    while (chunkFits(s->buffer, s->length, pos)) {
        fn(s->buffer + pos);
        pos += chunkSize(s->buffer + pos);
    }
}

void appendRawChunk(IFFStream *s, const uint8_t *chunk)
{
    uint32_t len = IFFChunkLength(chunk);
    uint8_t *p = IFFWriterAppendChunk(s, IFFChunkType(chunk), len);
    if (len)
        std::memcpy(p, chunk + kIFFChunkHeaderSize, len);
}

// ---- File reader

uint8_t *endFileStream(IFFStream *s)
{
    IFFChunkSetType(s->buffer, 0);
    IFFChunkSetLength(s->buffer, 0);
    s->ended = true;
    return s->buffer;
}

// The size of a regular file; UINT64_MAX when it cannot be known (a pipe).
uint64_t regularFileSize(FILE *file)
{
    struct stat st {};
    if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return UINT64_MAX;
    return uint64_t(st.st_size);
}

// Bytes left in the reader's file behind the current position (the size is
// the one taken at the start: a file is read as it stood then); UINT64_MAX
// when the size cannot be known.
uint64_t bytesLeftInFile(const IFFStream *s)
{
    if (s->fileSize == UINT64_MAX)
        return UINT64_MAX;
    long pos = std::ftell(s->file);
    if (pos < 0 || uint64_t(pos) > s->fileSize)
        return 0;
    return s->fileSize - uint64_t(pos);
}

// Grows a file reader's buffer to `size` bytes, keeping the chunk header.
// When memory runs out the buffer shrinks to a header's room and the answer
// is false.
bool growFileBuffer(IFFStream *s, uint64_t size)
{
    if (s->capacity >= size)
        return true;
    auto *block = static_cast<uint8_t *>(std::realloc(s->buffer, size_t(size)));
    if (block) {
        s->buffer = block;
        s->capacity = uint32_t(size);
        return true;
    }
    auto *small = static_cast<uint8_t *>(std::malloc(kIFFChunkHeaderSize));
    if (!small)
        throw std::bad_alloc();
    std::free(s->buffer);
    s->buffer = small;
    s->capacity = kIFFChunkHeaderSize;
    return false;
}

// Reads the payload of the chunk whose header is in the buffer, up to `total`
// bytes with the header. Beyond the buffer's capacity it reads a slice at a
// time and grows the buffer by what each slice brought, so that a stream that
// claims more than it sends costs no more memory than it sent.
bool readFilePayload(IFFStream *s, uint64_t total)
{
    uint64_t have = kIFFChunkHeaderSize;
    if (s->capacity > have) {
        size_t first = size_t(std::min<uint64_t>(total, s->capacity) - have);
        size_t got = std::fread(s->buffer + have, 1, first, s->file);
        have += got;
        if (got != first)
            return false;
    }
    uint8_t slice[64 * 1024];
    while (have < total) {
        size_t want = size_t(std::min<uint64_t>(total - have, sizeof slice));
        size_t got = std::fread(slice, 1, want, s->file);
        if (got > 0 && !growFileBuffer(s, have + got))
            return false;
        std::memcpy(s->buffer + have, slice, got);
        have += got;
        if (got != want)
            return false;
    }
    return true;
}

const uint8_t *fetchFileChunk(IFFStream *s)
{
    if (s->ended)
        return nullptr;
    s->headerFailed = false;
    if (!s->file || std::fread(s->buffer, 1, kIFFChunkHeaderSize, s->file) != kIFFChunkHeaderSize) {
        s->headerFailed = true;
        return endFileStream(s);
    }
    uint64_t payload = IFFChunkLength(s->buffer);
    uint64_t total = kIFFChunkHeaderSize + payload;
    if (total > kIFFMaxChunkSize)
        return endFileStream(s);
    // Never allocate for bytes that are not there: a regular file must hold
    // the whole chunk; from a pipe the buffer grows as the bytes arrive.
    uint64_t left = bytesLeftInFile(s);
    if (payload > left)
        return endFileStream(s);
    if (left != UINT64_MAX && !growFileBuffer(s, total)) {
        endFileStream(s);
        return nullptr;
    }
    if (!readFilePayload(s, total))
        return endFileStream(s);
    return s->buffer;
}

}  // namespace

// ---- Construction and release

IFFStream *IFFWriterCreate()
{
    auto *s = new IFFStream;
    s->buffer = static_cast<uint8_t *>(std::malloc(kIFFWriterInitialCapacity));
    if (!s->buffer) {
        delete s;
        throw std::bad_alloc();
    }
    s->capacity = kIFFWriterInitialCapacity;
    return s;
}

IFFStream *IFFListWriterCreate()
{
    auto *s = new IFFStream;
    s->mode = IFFMode::list;
    return s;
}

IFFStream *IFFReaderCreateWithBytes(const void *bytes, size_t size)
{
    auto *s = new IFFStream;
    s->buffer = const_cast<uint8_t *>(static_cast<const uint8_t *>(bytes));
    s->length = bytes ? size : 0;
    s->capacity = kIFFNotOwned;
    return s;
}

IFFStream *IFFReaderCreateWithFile(FILE *file, size_t size)
{
    auto *s = new IFFStream;
    s->buffer = static_cast<uint8_t *>(std::malloc(kIFFFileReaderCapacity));
    if (!s->buffer) {
        delete s;
        throw std::bad_alloc();
    }
    s->capacity = kIFFFileReaderCapacity;
    s->length = size;
    s->file = file;
    s->fileSize = regularFileSize(file);
    s->isFileReader = true;
    return s;
}

void IFFStreamFree(IFFStream *stream)
{
    if (!stream)
        return;
    if (stream->mode == IFFMode::contiguous && ownsBuffer(stream))
        std::free(stream->buffer);
    delete stream;
}

size_t IFFStreamLength(const IFFStream *stream) { return stream ? stream->length : 0; }
IFFMode IFFStreamMode(const IFFStream *stream) { return stream->mode; }
uint32_t IFFStreamCapacity(const IFFStream *stream) { return stream->capacity; }

// ---- Writing

uint8_t *IFFWriterAppendChunk(IFFStream *stream, IFFType type, uint32_t size)
{
    requireWritable(stream);
    size_t total = kIFFChunkHeaderSize + size_t(size);
    if (stream->mode == IFFMode::list) {
        std::vector<uint8_t> chunk(total);
        IFFChunkSetType(chunk.data(), type);
        IFFChunkSetLength(chunk.data(), size);
        stream->chunks.push_back(std::move(chunk));
        stream->length += total;
        return stream->chunks.back().data() + kIFFChunkHeaderSize;
    }
    size_t old = stream->length;
    reserve(stream, uint64_t(old) + total);
    stream->length = old + total;
    uint8_t *header = stream->buffer + old;
    IFFChunkSetType(header, type);
    IFFChunkSetLength(header, size);
    return header + kIFFChunkHeaderSize;
}

void IFFWriterAppendBytes(IFFStream *stream, IFFType type, const void *bytes, uint32_t size)
{
    uint8_t *p = IFFWriterAppendChunk(stream, type, size);
    if (size)
        std::memcpy(p, bytes, size);
}

void IFFWriterAppendData(IFFStream *stream, IFFType type, const Ref<NSData> &data)
{
    NSUInteger n = data ? data->length() : 0;
    if (n > 0xFFFFFFFFu)
        NSException::raise(NSRangeException, "IFFStream: data of %lu bytes is too large for a chunk"_ns,
                           static_cast<unsigned long>(n));
    IFFWriterAppendBytes(stream, type, n ? data->bytes() : nullptr, uint32_t(n));
}

void IFFWriterAppendArchivedObject(IFFStream *stream, IFFType type, const id &object)
{
    IFFWriterAppendData(stream, type, NSArchiver::archivedDataWithRootObject(object));
}

void IFFWriterAppendUInt32Array(IFFStream *stream, IFFType type, const uint32_t *values, uint32_t count)
{
    if (count > 0xFFFFFFFFu / 4)
        NSException::raise(NSRangeException, "IFFStream: array too large"_ns);
    uint8_t *p = IFFWriterAppendChunk(stream, type, count * 4);
    for (uint32_t i = 0; i < count; ++i)
        IFFWriteU32(p + 4 * i, values[i]);
}

void IFFWriterAppendString(IFFStream *stream, IFFType type, const Ref<NSString> &string)
{
    static const std::u16string empty;
    const std::u16string &units = string ? string->utf16() : empty;
    if (units.size() > 0x7FFFFFFFu)
        NSException::raise(NSRangeException, "IFFStream: text too long for a chunk"_ns);
    uint8_t *p = IFFWriterAppendChunk(stream, type, uint32_t(units.size() * 2));
    for (size_t i = 0; i < units.size(); ++i)
        IFFWriteU16(p + 2 * i, uint16_t(units[i]));
}

void IFFWriterAppendU32(IFFStream *stream, IFFType type, uint32_t value)
{
    IFFWriteU32(IFFWriterAppendChunk(stream, type, 4), value);
}

void IFFWriterAppendU16(IFFStream *stream, IFFType type, uint16_t value)
{
    IFFWriteU16(IFFWriterAppendChunk(stream, type, 2), value);
}

void IFFWriterAppendFloat(IFFStream *stream, IFFType type, float value)
{
    IFFWriteFloat(IFFWriterAppendChunk(stream, type, 4), value);
}

void IFFWriterAppendDouble(IFFStream *stream, IFFType type, double value)
{
    IFFWriteDouble(IFFWriterAppendChunk(stream, type, 8), value);
}

void IFFWriterAppendBoolean(IFFStream *stream, IFFType type, bool value)
{
    IFFWriterAppendU32(stream, type, value ? 1u : 0u);
}

void IFFWriterAppendStream(IFFStream *stream, const IFFStream *other, IFFType type)
{
    if (type == 0) {
        // Copy first: appending a stream to itself must not walk a moving buffer.
        std::vector<uint8_t> bytes = IFFStreamCopyBytes(other);
        size_t pos = 0;
        while (chunkFits(bytes.data(), bytes.size(), pos)) {
            appendRawChunk(stream, bytes.data() + pos);
            pos += chunkSize(bytes.data() + pos);
        }
        return;
    }
    std::vector<uint8_t> bytes = IFFStreamCopyBytes(other);
    if (bytes.size() > 0xFFFFFFFFu)
        NSException::raise(NSRangeException, "IFFStream: nested stream too large"_ns);
    IFFWriterAppendBytes(stream, type, bytes.data(), uint32_t(bytes.size()));
}

void IFFStreamCopyChunk(const IFFStream *source, IFFType type, IFFStream *destination)
{
    std::vector<uint8_t> copy;
    bool found = false;
    forEachChunk(source, [&](const uint8_t *chunk) {
        if (!found && IFFChunkType(chunk) == type) {
            copy.assign(chunk, chunk + chunkSize(chunk));
            found = true;
        }
    });
    if (found)
        appendRawChunk(destination, copy.data());
}

void IFFStreamSetBytes(IFFStream *stream, const void *bytes, size_t size)
{
    requireWritable(stream);
    auto *b = static_cast<const uint8_t *>(bytes);
    if (!b)
        size = 0;
    if (stream->mode == IFFMode::list) {
        std::vector<uint8_t> copy(b, b + size);  // bytes may be our own
        IFFListWriterClear(stream);
        size_t pos = 0;
        while (chunkFits(copy.data(), copy.size(), pos)) {
            appendRawChunk(stream, copy.data() + pos);
            pos += chunkSize(copy.data() + pos);
        }
        return;
    }
    if (size > 0xFFFFFFFEull)
        NSException::raise(NSRangeException, "IFFStream: block too large"_ns);
    auto *block = static_cast<uint8_t *>(std::malloc(std::max<size_t>(size, 1)));
    if (!block)
        throw std::bad_alloc();
    if (size)
        std::memcpy(block, b, size);
    if (ownsBuffer(stream))
        std::free(stream->buffer);
    stream->buffer = block;
    stream->length = size;
    stream->capacity = uint32_t(size);
    stream->lastFound = SIZE_MAX;
}

void IFFListWriterClear(IFFStream *stream)
{
    if (stream->mode != IFFMode::list)
        return;
    stream->chunks.clear();
    stream->length = 0;
}

// ---- Reading

IFFIterator *IFFIteratorCreate(IFFStream *stream)
{
    auto *it = new IFFIterator;
    it->stream = stream;
    if (stream->isFileReader) {
        if (stream->file)
            std::rewind(stream->file);
        stream->ended = false;
        stream->headerFailed = false;
    }
    return it;
}

bool IFFIteratorNext(IFFIterator *it)
{
    IFFStream *s = it->stream;
    bool first = !it->started;
    if (!first && !it->valid)
        return false;
    it->started = true;
    if (s->isFileReader) {
        const uint8_t *chunk = fetchFileChunk(s);
        // An unreadable first header still gives one (empty, type 0) step.
        it->valid = chunk && (!s->ended || (first && s->headerFailed));
        return it->valid;
    }
    if (s->mode == IFFMode::list) {
        it->pos = first ? 0 : it->pos + 1;
        it->valid = it->pos < s->chunks.size();
        return it->valid;
    }
    if (!first)
        it->pos += chunkSize(s->buffer + it->pos);
    it->valid = chunkFits(s->buffer, s->length, it->pos);
    return it->valid;
}

namespace {
const uint8_t *currentHeader(const IFFIterator *it)
{
    if (!it->valid)
        return nullptr;
    const IFFStream *s = it->stream;
    if (s->isFileReader)
        return s->buffer;
    if (s->mode == IFFMode::list)
        return s->chunks[it->pos].data();
    return s->buffer + it->pos;
}
}  // namespace

IFFType IFFIteratorChunkType(const IFFIterator *it)
{
    const uint8_t *h = currentHeader(it);
    return h ? IFFChunkType(h) : 0;
}

uint32_t IFFIteratorChunkLength(const IFFIterator *it)
{
    const uint8_t *h = currentHeader(it);
    return h ? IFFChunkLength(h) : 0;
}

const uint8_t *IFFIteratorChunkData(const IFFIterator *it)
{
    const uint8_t *h = currentHeader(it);
    return h ? h + kIFFChunkHeaderSize : nullptr;
}

Ref<NSData> IFFIteratorCopyData(const IFFIterator *it)
{
    return NSData::dataWithBytes(IFFIteratorChunkData(it), IFFIteratorChunkLength(it));
}

id IFFIteratorUnarchiveObject(const IFFIterator *it, IFFArchiveStatus &status)
{
    status = IFFArchiveStatus::empty;
    uint32_t n = IFFIteratorChunkLength(it);
    if (n == 0)
        return nullptr;
    try {
        id object = NSUnarchiver::unarchiveObjectWithBytes(IFFIteratorChunkData(it), n);
        if (object)
            status = IFFArchiveStatus::object;
        return object;
    } catch (const NSExceptionError &) {
        status = IFFArchiveStatus::damaged;
        return nullptr;
    }
}

id IFFIteratorUnarchiveObject(const IFFIterator *it)
{
    IFFArchiveStatus ignored;
    return IFFIteratorUnarchiveObject(it, ignored);
}

Ref<NSString> IFFIteratorCopyString(const IFFIterator *it)
{
    const uint8_t *p = IFFIteratorChunkData(it);
    uint32_t n = IFFIteratorChunkLength(it) / 2;
    std::u16string units(n, u'\0');
    for (uint32_t i = 0; i < n; ++i)
        units[i] = char16_t(IFFReadU16(p + 2 * i));
    return NSString::stringWithUTF16(std::move(units));
}

void IFFIteratorFree(IFFIterator *iterator) { delete iterator; }

const uint8_t *IFFStreamFindChunk(IFFStream *stream, IFFType type)
{
    if (stream->isFileReader)
        return nullptr;
    if (stream->mode == IFFMode::list) {
        for (const auto &c : stream->chunks)
            if (IFFChunkType(c.data()) == type)
                return c.data();
        return nullptr;
    }
    if (stream->lastFound != SIZE_MAX && chunkFits(stream->buffer, stream->length, stream->lastFound) &&
        IFFChunkType(stream->buffer + stream->lastFound) == type)
        return stream->buffer + stream->lastFound;
    size_t pos = 0;
    while (chunkFits(stream->buffer, stream->length, pos)) {
        if (IFFChunkType(stream->buffer + pos) == type) {
            stream->lastFound = pos;
            return stream->buffer + pos;
        }
        pos += chunkSize(stream->buffer + pos);
    }
    return nullptr;
}

bool IFFStreamIsComplete(IFFStream *stream)
{
    IFFIteratorPtr it(IFFIteratorCreate(stream));
    uint64_t sum = 0;
    while (sum <= stream->length && IFFIteratorNext(it.get()))
        sum += kIFFChunkHeaderSize + uint64_t(IFFIteratorChunkLength(it.get()));
    return sum == stream->length;
}

IFFFetchResult IFFStreamFetch(IFFStream *stream)
{
    IFFFetchResult r;
    if (stream->isFileReader) {
        r.bytes = fetchFileChunk(stream);
        r.length = r.bytes ? chunkSize(r.bytes) : 0;
        return r;
    }
    if (stream->mode == IFFMode::list) {
        r.owned.reset(new uint8_t[std::max<size_t>(stream->length, 1)]);
        size_t pos = 0;
        for (const auto &c : stream->chunks) {
            std::memcpy(r.owned.get() + pos, c.data(), c.size());
            pos += c.size();
        }
        r.bytes = r.owned.get();
        r.length = pos;
        return r;
    }
    r.bytes = stream->buffer;
    r.length = stream->length;
    return r;
}

std::vector<uint8_t> IFFStreamCopyBytes(const IFFStream *stream)
{
    std::vector<uint8_t> out;
    if (!stream || stream->isFileReader)
        return out;
    if (stream->mode == IFFMode::list) {
        out.reserve(stream->length);
        for (const auto &c : stream->chunks)
            out.insert(out.end(), c.begin(), c.end());
        return out;
    }
    if (stream->length)
        out.assign(stream->buffer, stream->buffer + stream->length);
    return out;
}
