#include "support/BufferedStream.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kBufferedMagic = FourCC("buff");
bool Valid(const BufferedStream* r) { return r && r->magic == kBufferedMagic; }

void Empty(BufferedStream* r) { r->cursor = r->filled = 0; }

uint64_t CallerPosition(BufferedStream* r) {
    if (r->reading) return r->streamPosition - (r->filled - r->cursor);
    uint64_t p = 0;
    r->stream.ops->getPosition(r->stream.context, &p);
    return p + r->cursor;
}

OSStatus Flush(BufferedStream* r) {
    if (r->reading) {
        if (r->filled == r->cursor) {
            Empty(r);
            return supNoErr;
        }
        uint64_t position = CallerPosition(r);
        OSStatus err = r->stream.ops->setPosition(r->stream.context, position);
        if (err) return err;
        r->streamPosition = position;
        Empty(r);
        return supNoErr;
    }
    if (r->cursor == 0) return supNoErr;
    uint32_t n = 0;
    OSStatus err = r->stream.ops->write(r->stream.context, r->buffer, r->cursor, &n);
    uint32_t wanted = r->cursor;
    Empty(r);
    if (err) return err;
    return n < wanted ? supShortWriteErr : supNoErr;
}

OSStatus SwitchTo(BufferedStream* r, bool reading) {
    if (bool(r->reading) == reading) return supNoErr;
    if (!reading && r->readOnly) return supWritePermErr;
    OSStatus err = Flush(r);
    if (err) return err;
    r->reading = reading;
    if (reading) r->stream.ops->getPosition(r->stream.context, &r->streamPosition);
    Empty(r);
    return supNoErr;
}
}  // namespace

// ---- buffered stream ----

OSStatus BufferedStreamOpen(BufferedStream* record, bool reading, uint32_t bufferSize, ByteStream stream) {
    if (!record || !stream.ops) return supParamErr;
    std::memset(record, 0, sizeof *record);
    record->reading = record->readOnly = reading;
    record->stream = stream;
    uint32_t size = bufferSize ? bufferSize : kBufferedStreamDefaultSize;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size));
    while (!buffer && size > 4095) {
        size /= 2;
        buffer = static_cast<uint8_t*>(std::malloc(size));
    }
    if (!buffer) return supMemFullErr;
    record->buffer = buffer;
    record->bufferSize = size;
    if (reading) stream.ops->getPosition(stream.context, &record->streamPosition);
    record->magic = kBufferedMagic;
    return supNoErr;
}

OSStatus BufferedStreamWrite(BufferedStream* r, uint32_t* count, const void* source) {
    if (!Valid(r) || !count) return supParamErr;
    uint32_t wanted = *count;
    *count = 0;
    if (r->closing || (!source && wanted)) return supParamErr;
    if (wanted == 0) return supNoErr;
    OSStatus err = SwitchTo(r, false);
    if (err) return err;
    const auto* s = static_cast<const uint8_t*>(source);
    uint32_t room = r->bufferSize - r->cursor;
    if (wanted < room) {
        std::memcpy(r->buffer + r->cursor, s, wanted);
        r->cursor += wanted;
        *count = wanted;
        return supNoErr;
    }
    std::memcpy(r->buffer + r->cursor, s, room);
    r->cursor += room;
    err = Flush(r);
    if (err) return err;
    *count = room;
    uint32_t rest = wanted - room;
    if (rest <= r->bufferSize) {
        std::memcpy(r->buffer, s + room, rest);
        r->cursor = rest;
        *count = wanted;
        return supNoErr;
    }
    uint32_t n = 0;
    err = r->stream.ops->write(r->stream.context, s + room, rest, &n);
    *count = room + n;
    if (err) return err;
    return n < rest ? supShortWriteErr : supNoErr;
}

OSStatus BufferedStreamRead(BufferedStream* r, uint32_t* count, void* destination) {
    if (!Valid(r) || !count) return supParamErr;
    uint32_t wanted = *count;
    *count = 0;
    if (!destination && wanted) return supParamErr;
    if (wanted == 0) return supNoErr;
    OSStatus err = SwitchTo(r, true);
    if (err) return err;
    auto* d = static_cast<uint8_t*>(destination);
    uint32_t available = r->filled - r->cursor;
    uint32_t take = available < wanted ? available : wanted;
    std::memcpy(d, r->buffer + r->cursor, take);
    r->cursor += take;
    uint32_t done = take;
    OSStatus result = supNoErr;
    if (done < wanted) {
        uint32_t rest = wanted - done;
        Empty(r);
        uint32_t n = 0;
        if (rest <= r->bufferSize) {
            err = r->stream.ops->read(r->stream.context, r->buffer, r->bufferSize, &n);
            r->streamPosition += n;
            r->filled = n;
            if (err && err != supEOFErr) {
                *count = done;
                return err;
            }
            uint32_t more = n < rest ? n : rest;
            std::memcpy(d + done, r->buffer, more);
            r->cursor = more;
            done += more;
            if (n < rest) result = supEOFErr;
        } else {
            err = r->stream.ops->read(r->stream.context, d + done, rest, &n);
            r->streamPosition += n;
            done += n;
            if (err) result = err;
            else if (n < rest) result = supEOFErr;
        }
    }
    *count = done;
    return result;
}

OSStatus BufferedStreamGetPosition(BufferedStream* r, uint64_t* outPosition) {
    if (!Valid(r) || !outPosition) return supParamErr;
    *outPosition = CallerPosition(r);
    return supNoErr;
}

OSStatus BufferedStreamSetPosition(BufferedStream* r, uint64_t position) {
    if (!Valid(r)) return supParamErr;
    if (position == CallerPosition(r)) return supNoErr;
    if (r->reading) {
        uint64_t bufferStart = r->streamPosition - r->filled;
        if (position >= bufferStart && position < r->streamPosition) {
            r->cursor = uint32_t(position - bufferStart);  // within the read-ahead
            return supNoErr;
        }
        Empty(r);
        OSStatus err = r->stream.ops->setPosition(r->stream.context, position);
        r->stream.ops->getPosition(r->stream.context, &r->streamPosition);
        return err;
    }
    OSStatus err = Flush(r);
    if (err) return err;
    return r->stream.ops->setPosition(r->stream.context, position);
}

OSStatus BufferedStreamGetSize(BufferedStream* r, uint64_t* outSize) {
    if (!Valid(r) || !outSize) return supParamErr;
    uint64_t size = 0;
    OSStatus err = r->stream.ops->getSize(r->stream.context, &size);
    if (err) return err;
    if (!r->reading) {
        uint64_t end = CallerPosition(r);
        if (end > size) size = end;
    }
    *outSize = size;
    return supNoErr;
}

OSStatus BufferedStreamClose(BufferedStream* r) {
    if (!Valid(r)) return supParamErr;
    r->closing = 1;
    OSStatus result = r->reading ? supNoErr : Flush(r);
    if (!r->readOnly && r->stream.ops->flushVolume) r->stream.ops->flushVolume(r->stream.context);
    OSStatus closeErr = r->stream.ops->close(r->stream.context);
    if (!result) result = closeErr;
    std::free(r->buffer);
    std::memset(r, 0, sizeof *r);
    return result;
}
