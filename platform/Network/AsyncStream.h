// Asynchronous streams: one byte-stream interface over a file's data fork
// (kind 1), a TCP or UDP socket (2), memory (3) and a URL fetched over HTTP
// (4). Every operation is a four-character command queued on the stream and
// carried out in order; synchronous calls wait for theirs, asynchronous ones
// get a completion callback. File, socket and URL streams each run their
// commands on a thread of their own; memory streams complete at once.
//
// File streams can keep a set of caller-supplied buffers filled ahead of the
// reader ("ERdA" with a ReadAheadSetup, "Fill", "DRdA"); unread bytes can be
// pushed back in front of the data ("Push").
//
// Reads of a stream opened with kStreamOpenChunked (and of a URL whose
// response is chunked) pass the HTTP chunked transfer decoder. After "Clos"
// or "Kill" every later command completes with -27.
//
// A URL stream's request waits within the HTTP client's bounds
// (HTTPTimeouts); a read waits on the transfer's socket, and a read that gets
// no byte within the stall bound (lowSpeedSeconds) ends with kHTTPTimeoutErr.
// "Clos" and "Kill" end a URL request or read in progress with -27.
#pragma once

#include "support/BufferedStream.h"
#include "support/FileManager.h"
#include "support/SupportBase.h"

#include <cstdint>
#include <netinet/in.h>
#include <string>

enum : uint32_t { kStreamFile = 1, kStreamSocket = 2, kStreamMemory = 3, kStreamURL = 4 };
enum : uint32_t { kStreamTCP = 1, kStreamUDP = 2 };
enum : uint32_t {
    kStreamOpenShutdown = 1,      // TCP: shut the connection down before closing
    kStreamOpenChunked = 0x100,   // read data is HTTP chunked transfer encoding
    // URL streams:
    kStreamURLPersistent = 2,     // ask for a persistent connection
    kStreamURLNoProxy = 16,
    kStreamURLNo401 = 32,         // hand a 401 over instead of answering it
    kStreamURLNoRedirect = 64,    // hand a redirection over instead of following it
};
constexpr uint32_t kStreamReadSome = 1;  // read option: return as soon as some bytes came
constexpr OSStatus kStreamClosingErr = -27;
constexpr OSStatus kStreamNoRoomErr = -40;

struct StreamOpenParams {
    FSRef file;              // kind 1
    uint32_t protocol = 1;   // kind 2
    std::string peer;        // kind 2: "host" or "host:port"; kind 4: the URL
    void *data = nullptr;    // kind 3: the first chunk, still the caller's
    uint32_t size = 0;
    uint32_t valid = 0;
};

// The buffers of read-ahead: count buffers of capacity bytes each, the first
// at memory, the next stride bytes further. A setup serves one stream at a
// time; the memory stays the caller's.
struct AsyncStream;
struct ReadAheadSetup {
    uint32_t magic = FourCC("srai");
    uint8_t *memory = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t stride = 0;
    AsyncStream *owner = nullptr;  // set while in use
};

// "GIPI" fills and "SIPI" takes this record (the command's buffer): the
// socket's own address and its peer, IPv4. A peer set by "SIPI" is where a
// UDP stream's writes go.
struct StreamSocketAddresses {
    sockaddr_in local;
    sockaddr_in remote;
};

struct StreamCommand;
typedef void (*StreamCompletionProc)(StreamCommand *command);

struct StreamCommand {
    StreamCommand *link;
    AsyncStream *stream;
    uint32_t code;
    OSStatus result;  // 1 while in progress
    uint32_t options;
    StreamCompletionProc completion;
    void *refCon;
    uint32_t requested;
    uint32_t done;
    void *buffer;
    uint32_t *countOut;
    uint64_t value;  // position or size
};

OSStatus StreamOpen(AsyncStream **outStream, uint32_t kind, const StreamOpenParams *params, int8_t permission,
                    uint32_t flags);
OSStatus StreamOpenMemory(AsyncStream **outStream, void *data, uint32_t size, uint32_t valid);
OSStatus StreamGetSize(AsyncStream *stream, uint64_t *outSize);
OSStatus StreamGetPosition(AsyncStream *stream, uint64_t *outPosition);
OSStatus StreamSetPosition(AsyncStream *stream, uint64_t position);
OSStatus StreamRead(AsyncStream *stream, uint32_t *count, void *buffer, uint32_t options);
OSStatus StreamReadAsync(AsyncStream *stream, uint32_t *count, void *buffer, uint32_t options, StreamCommand *command);
OSStatus StreamWrite(AsyncStream *stream, uint32_t *count, const void *buffer);
OSStatus StreamWriteAsync(AsyncStream *stream, uint32_t *count, const void *buffer, StreamCommand *command);
// Posts any command ("Kill", "Push", "SEOF", "GURL", ...) prepared by the caller.
OSStatus StreamPost(AsyncStream *stream, StreamCommand *command);
// Runs a command and waits for it; its result.
OSStatus StreamPerform(AsyncStream *stream, StreamCommand *command);
OSStatus StreamClose(AsyncStream *stream);
// The chunked decoder's state (1 .. 18, 18 at the end of the body).
uint32_t StreamChunkState(AsyncStream *stream);

// The stream as a ByteStream, for the buffered stream.
ByteStream AsyncStreamAsByteStream(AsyncStream *stream);
// A buffered stream over a new, empty memory stream (kind 3); its close
// closes the memory stream.
OSStatus BufferedStreamOpenMemory(BufferedStream *record, uint32_t bufferSize);
