// Answers of the sharing server: a status, a header block and an optional
// tagged body. Built on the main thread, sent by the connection's thread.
#pragma once

#include "Sharing/DMAP/ShContentBuffer.h"
#include "Sharing/Server/ShAppAdapter.h"

#include <cstdint>
#include <string>
#include <vector>

class ShConnection;

enum ShChunkResult : int32_t { kShChunkLast = 1, kShChunkMore = 2, kShChunkError = 3 };

constexpr uint32_t kShStreamBlockSize = 0x200000;
constexpr uint32_t kShSessionSeconds = 1800;

class ShHTTPResponse {
public:
    ShHTTPResponse(ShAppAdapter* adapter, int32_t kind);
    virtual ~ShHTTPResponse();
    ShHTTPResponse(const ShHTTPResponse&) = delete;
    ShHTTPResponse& operator=(const ShHTTPResponse&) = delete;

    virtual OSStatus prepare();
    virtual const char* headerBytes(uint32_t* outLength);
    virtual const uint8_t* bodyBytes(uint32_t* outLength);
    virtual int32_t nextChunk(ShConnection* connection);
    virtual OSStatus finishBody();

    // Begins the body with the outer container header; the content buffer is made.
    OSStatus beginContainer(uint32_t code);
    // Patches the outer container's length (size minus the body start).
    OSStatus closeContainer();
    ShContentBuffer* content() { return mContent; }

    int32_t kind;
    uint8_t updateType = 0;
    uint16_t status = 200;
    bool gzip = false;
    bool streamed = false;
    bool hasRange = false;
    bool headerSent = false;
    int32_t rangeStart = -1, rangeEnd = -1;
    uint32_t rangeTotal = 0;
    ShAppAdapter* adapter;

protected:
    ShContentBuffer* mContent = nullptr;
    std::string mHeader;
    bool mPrepared = false;
    std::vector<uint8_t> mBody;
    uint32_t mBytesReady = 0;
    uint32_t mBodyLength = 0;
    uint32_t mOuterLengthOffset = 0;
    uint32_t mListingLengthOffset = 0, mListingLength = 0, mListingStart = 0;
    uint32_t mBodyStart = 0;
    std::string mNonce;

    friend class ShListingResponse;
};

class ShErrorResponse : public ShHTTPResponse {
public:
    ShErrorResponse(ShAppAdapter* adapter, uint16_t errorStatus);
    OSStatus finishBody() override;
};

class ShServerInfoResponse : public ShHTTPResponse {
public:
    explicit ShServerInfoResponse(ShAppAdapter* adapter) : ShHTTPResponse(adapter, 1) {}
    OSStatus build();
};

class ShLoginResponse : public ShHTTPResponse {
public:
    explicit ShLoginResponse(ShAppAdapter* adapter) : ShHTTPResponse(adapter, 2) {}
    OSStatus build(uint32_t sessionId);
};

class ShUpdateResponse : public ShHTTPResponse {
public:
    explicit ShUpdateResponse(ShAppAdapter* adapter) : ShHTTPResponse(adapter, 4) {}
    OSStatus build(uint32_t revision);
};

class ShContentCodesResponse : public ShHTTPResponse {
public:
    explicit ShContentCodesResponse(ShAppAdapter* adapter) : ShHTTPResponse(adapter, 5) {}
    OSStatus build();
};

class ShResolveResponse : public ShHTTPResponse {
public:
    explicit ShResolveResponse(ShAppAdapter* adapter) : ShHTTPResponse(adapter, 6) {}
    OSStatus build(ShParsedRequest* request);
    OSStatus writeItems(ShParsedRequest* request);
};

// The frame shared by the listings: status, update type, counts and mlcl.
class ShListingResponse : public ShHTTPResponse {
public:
    using ShHTTPResponse::ShHTTPResponse;
    // Number of items writeItems will write; the total goes out as mtco.
    // The base answers no items; the library's listings replace both.
    virtual uint32_t build(ShParsedRequest* request, uint32_t* outTotal);
    virtual OSStatus writeItems(ShParsedRequest* request);
    OSStatus finishBody() override;
    // Runs the whole listing: build, frame, items, under the adapter's lock.
    OSStatus fill(ShParsedRequest* request, uint32_t outerCode);
};

class ShServerDatabasesResponse : public ShListingResponse {
public:
    explicit ShServerDatabasesResponse(ShAppAdapter* adapter) : ShListingResponse(adapter, 7) {}
};

class ShDatabaseItemsResponse : public ShListingResponse {
public:
    explicit ShDatabaseItemsResponse(ShAppAdapter* adapter);
    int32_t timeZoneOffset;  // UTC of now minus now, in seconds
};

class ShDatabaseContainersResponse : public ShListingResponse {
public:
    explicit ShDatabaseContainersResponse(ShAppAdapter* adapter) : ShListingResponse(adapter, 10) {}
};

class ShContainerItemsResponse : public ShListingResponse {
public:
    explicit ShContainerItemsResponse(ShAppAdapter* adapter);
    int32_t timeZoneOffset;
};

class ShControlInterfacesResponse : public ShListingResponse {
public:
    explicit ShControlInterfacesResponse(ShAppAdapter* adapter) : ShListingResponse(adapter, 13) {}
};

class ShDatabaseBrowseResponse : public ShHTTPResponse {
public:
    explicit ShDatabaseBrowseResponse(ShAppAdapter* adapter) : ShHTTPResponse(adapter, 8) {}
};

class ShItemDataResponse : public ShHTTPResponse {
public:
    explicit ShItemDataResponse(ShAppAdapter* adapter) : ShHTTPResponse(adapter, 12) {}
    int32_t nextChunk(ShConnection* connection) override;
};

class ShGetPropertyResponse : public ShHTTPResponse {
public:
    explicit ShGetPropertyResponse(ShAppAdapter* adapter) : ShHTTPResponse(adapter, 14) {}
};

class ShSimpleControlResponse : public ShHTTPResponse {
public:
    ShSimpleControlResponse(ShAppAdapter* adapter, int32_t kind) : ShHTTPResponse(adapter, kind) {}
    OSStatus finishBody() override;
    OSStatus build() { return supNoErr; }
};

class ShPlaySpecifiedResponse : public ShHTTPResponse {
public:
    explicit ShPlaySpecifiedResponse(ShAppAdapter* adapter) : ShHTTPResponse(adapter, 37) {}
    OSStatus finishBody() override;
    OSStatus build(ShParsedRequest* request);
};

// The server's own answers (the adapter's base answers).
namespace ShResponses {
ShHTTPResponse* error(ShAppAdapter* adapter, uint16_t status);
ShHTTPResponse* serverInfo(ShAppAdapter* adapter);
ShHTTPResponse* login(ShAppAdapter* adapter, uint32_t* outSessionId);
ShHTTPResponse* update(ShAppAdapter* adapter, uint32_t revision);
ShHTTPResponse* contentCodes(ShAppAdapter* adapter);
ShHTTPResponse* resolve(ShAppAdapter* adapter, ShParsedRequest* request);
// The listing algorithm for an answer the caller made (deleted on failure).
ShHTTPResponse* listing(ShListingResponse* response, ShParsedRequest* request, bool available, uint32_t outerCode);
ShHTTPResponse* getProperty(ShAppAdapter* adapter, ShParsedRequest* request);
ShHTTPResponse* simpleControl(ShAppAdapter* adapter, ShParsedRequest* request);
ShHTTPResponse* playSpecified(ShAppAdapter* adapter, ShParsedRequest* request);
}  // namespace ShResponses
