#include "Sharing/Server/ShHTTPResponse.h"

#include "Sharing/DMAP/ShContentCodes.h"
#include "Sharing/Server/ShHTTPLines.h"
#include "Sharing/Server/ShParsedRequest.h"
#include "Sharing/Server/ShServer.h"

#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t kLineSize = 256;

int32_t LocalOffsetFromUTC() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return int32_t(-local.tm_gmtoff);  // UTC of now minus now
}

bool IsListingKind(int32_t kind) { return (kind >= 7 && kind <= 11) || kind == 13; }

}  // namespace

ShHTTPResponse::ShHTTPResponse(ShAppAdapter* adapter, int32_t kind) : kind(kind), adapter(adapter) {}

ShHTTPResponse::~ShHTTPResponse() { delete mContent; }

OSStatus ShHTTPResponse::beginContainer(uint32_t code) {
    if (mContent) return 18000;
    mContent = new (std::nothrow) ShContentBuffer();
    if (!mContent) return supMemFullErr;
    OSStatus err = mContent->addItemHeader(code, 0);
    mOuterLengthOffset = 4;
    mBodyStart = mContent->size();
    return err;
}

OSStatus ShHTTPResponse::closeContainer() {
    if (!mContent || !mOuterLengthOffset) return 18000;
    return mContent->patchInt32(mOuterLengthOffset, mContent->size() - mBodyStart);
}

OSStatus ShHTTPResponse::finishBody() {
    if (status != 200) return supNoErr;
    if (IsListingKind(kind)) {
        if (!mContent || !mListingLengthOffset || !mOuterLengthOffset) return 18000;
        OSStatus err = mContent->patchInt32(mListingLengthOffset, mListingLength);
        if (!err) err = closeContainer();
        if (err) return err;
    }
    if (gzip && mContent) {
        OSStatus err = mContent->compress();
        if (err == supMemFullErr) return err;
    }
    mBodyLength = mContent ? mContent->size() : 0;
    return supNoErr;
}

OSStatus ShHTTPResponse::prepare() {
    if (mPrepared) return 18000;
    OSStatus err = finishBody();
    if (err) return err;
    mPrepared = true;
    char line[kLineSize];
    std::string rangeLine;
    if (hasRange) {
        if (!ShHTTPLines::contentRangeLine(line, kLineSize, rangeStart, rangeEnd, rangeTotal)) return 18000;
        rangeLine = line;
        if (status == 200) status = 206;
    }
    if (mBodyLength == 0 && status == 200) status = 204;
    std::string header;
    if (!ShHTTPLines::statusLine(line, kLineSize, status)) return 18000;
    ShHTTPLines::appendHeaderLine(header, line);
    if (!ShHTTPLines::dateLine(line, kLineSize)) return 18000;
    ShHTTPLines::appendHeaderLine(header, line);
    if (!ShAppServerHeader(line, kLineSize)) return 18000;
    ShHTTPLines::appendHeaderLine(header, line);
    ShHTTPLines::contentTypeLine(line, kLineSize, "application/x-dmap-tagged");
    ShHTTPLines::appendHeaderLine(header, line);
    ShHTTPLines::contentLengthLine(line, kLineSize, mBodyLength);
    ShHTTPLines::appendHeaderLine(header, line);
    ShHTTPLines::appendHeaderLine(header, rangeLine);
    if (kind == kShItemData) ShHTTPLines::appendHeaderLine(header, "Accept-Ranges: bytes");
    if (status == 401) {
        if (mNonce.empty()) mNonce = ShHTTPLines::makeNonce();
        ShHTTPLines::appendHeaderLine(header, "WWW-Authenticate: Digest realm=\"daap\", nonce=\"" + mNonce + "\"");
    }
    if (mContent && mContent->isCompressed()) ShHTTPLines::appendHeaderLine(header, "Content-Encoding: gzip");
    mHeader = header + "\r\n\r\n";
    // A streamed answer makes each piece of its body as it goes out.
    uint32_t blockSize = streamed ? 0 : mBodyLength;
    mBody.resize(blockSize);
    if (mContent && mContent->size() <= blockSize && blockSize) mContent->copyContents(mBody.data(), blockSize);
    mBytesReady = blockSize;
    return supNoErr;
}

const char* ShHTTPResponse::headerBytes(uint32_t* outLength) {
    *outLength = uint32_t(mHeader.size());
    return mHeader.empty() ? nullptr : mHeader.c_str();
}

const uint8_t* ShHTTPResponse::bodyBytes(uint32_t* outLength) {
    *outLength = mBytesReady;
    return mBody.data();
}

int32_t ShHTTPResponse::nextChunk(ShConnection*) { return kShChunkLast; }

// ---- kinds ---------------------------------------------------------------------------

ShErrorResponse::ShErrorResponse(ShAppAdapter* adapter, uint16_t errorStatus) : ShHTTPResponse(adapter, 0) {
    status = errorStatus;
}

OSStatus ShErrorResponse::finishBody() {
    mBodyLength = 0;
    return supNoErr;
}

OSStatus ShSimpleControlResponse::finishBody() {
    mBodyLength = 0;
    return supNoErr;
}

OSStatus ShPlaySpecifiedResponse::finishBody() {
    mBodyLength = 0;
    return supNoErr;
}

OSStatus ShPlaySpecifiedResponse::build(ShParsedRequest* request) {
    if (!request || !adapter) return supParamErr;
    return ShAppPlaySpecified(this, request);
}

int32_t ShItemDataResponse::nextChunk(ShConnection*) { return kShChunkError; }

OSStatus ShServerInfoResponse::build() {
    OSStatus err = beginContainer(FourCC("msrv"));
    if (!err) err = mContent->addInt32(FourCC("mstt"), 200);
    const HFSUniStr255* name = adapter->libraryName();
    if (err || !name || name->length == 0) return err ? err : closeContainer();
    err = mContent->addInt32(FourCC("mpro"), 0x20000);
    ShAppAddServerInfoFields(this);
    if (!err) err = mContent->addUnicodeString(FourCC("minm"), name);
    bool login = adapter->isLoginRequired();
    if (!err && login) err = mContent->addInt8(FourCC("mslr"), 0);
    if (!err && login) err = mContent->addInt32(FourCC("mstm"), kShSessionSeconds);
    if (!err && login && adapter->supportsAutoLogout()) err = mContent->addInt8(FourCC("msal"), 0);
    if (!err && adapter->isPasswordRequired()) err = mContent->addInt8(FourCC("msau"), 2);
    if (!err && adapter->isPasswordRequired()) err = mContent->addInt8(FourCC("msas"), 3);
    const struct {
        uint32_t code;
        bool present;
    } flags[] = {{FourCC("msup"), adapter->supportsUpdate()},     {FourCC("mspi"), adapter->supportsPersistentIds()},
                 {FourCC("msex"), adapter->supportsExtensions()}, {FourCC("msbr"), adapter->supportsBrowse()},
                 {FourCC("msqy"), adapter->supportsQuery()},      {FourCC("msix"), adapter->supportsIndex()},
                 {FourCC("msrs"), adapter->supportsResolve()}};
    for (const auto& flag : flags)
        if (!err && flag.present) err = mContent->addInt8(flag.code, 0);
    if (!err) err = mContent->addInt32(FourCC("msdc"), adapter->databaseCount());
    return err ? err : closeContainer();
}

OSStatus ShLoginResponse::build(uint32_t sessionId) {
    OSStatus err = beginContainer(FourCC("mlog"));
    if (!err) err = mContent->addInt32(FourCC("mstt"), 200);
    if (!err) err = mContent->addInt32(FourCC("mlid"), sessionId);
    return err ? err : closeContainer();
}

OSStatus ShUpdateResponse::build(uint32_t revision) {
    OSStatus err = beginContainer(FourCC("mupd"));
    if (!err) err = mContent->addInt32(FourCC("mstt"), 200);
    if (!err) err = mContent->addInt32(FourCC("musr"), revision);
    return err ? err : closeContainer();
}

OSStatus ShContentCodesResponse::build() {
    OSStatus err = beginContainer(FourCC("mccr"));
    if (!err) err = mContent->addInt32(FourCC("mstt"), 200);
    if (!err) err = ShAddContentCodeEntries(mContent, 0, kShCoreCodeCount);
    if (!err) ShAppAddContentCodes(this);
    return err ? err : closeContainer();
}

OSStatus ShResolveResponse::writeItems(ShParsedRequest*) {
    OSStatus err = beginContainer(ShAppResolveCode());
    return err ? err : mContent->addInt32(FourCC("mstt"), 200);
}

OSStatus ShResolveResponse::build(ShParsedRequest* request) {
    if (!ShHooks() || !request) return supParamErr;
    uint32_t ids[4] = {};
    if (!ShAppResolve(this, request, ids)) return -43;
    OSStatus err = writeItems(request);
    if (!err) err = mContent->addItemHeader(ShAppResolveResultCode(), 16);
    for (uint32_t id : ids)
        if (!err) err = mContent->appendInt32(id);
    return err ? err : closeContainer();
}

uint32_t ShListingResponse::build(ShParsedRequest*, uint32_t* outTotal) {
    *outTotal = 0;
    return 0;
}

OSStatus ShListingResponse::writeItems(ShParsedRequest*) { return supNoErr; }

OSStatus ShListingResponse::finishBody() { return ShHTTPResponse::finishBody(); }

OSStatus ShListingResponse::fill(ShParsedRequest* request, uint32_t outerCode) {
    adapter->lock();
    uint32_t total = 0;
    uint32_t returned = build(request, &total);
    if (request->delta) updateType = 1;
    OSStatus err = beginContainer(outerCode);
    if (!err) err = mContent->addInt32(FourCC("mstt"), 200);
    if (!err) err = mContent->addInt8(FourCC("muty"), updateType);
    if (!err) err = mContent->addInt32(FourCC("mtco"), total);
    if (!err) err = mContent->addInt32(FourCC("mrco"), returned);
    mListingStart = mContent ? mContent->size() : 0;
    if (!err) err = mContent->addItemHeader(FourCC("mlcl"), 0);
    mListingLengthOffset = mListingStart + 4;
    if (!err && returned) err = writeItems(request);
    if (mContent) mListingLength = mContent->size() - mListingStart - 8;
    adapter->unlock();
    return err;
}

ShDatabaseItemsResponse::ShDatabaseItemsResponse(ShAppAdapter* adapter)
    : ShListingResponse(adapter, 9), timeZoneOffset(LocalOffsetFromUTC()) {}

ShContainerItemsResponse::ShContainerItemsResponse(ShAppAdapter* adapter)
    : ShListingResponse(adapter, 11), timeZoneOffset(LocalOffsetFromUTC()) {}

// ---- factories ---------------------------------------------------------------------------

namespace ShResponses {

ShHTTPResponse* error(ShAppAdapter* adapter, uint16_t status) { return new (std::nothrow) ShErrorResponse(adapter, status); }

ShHTTPResponse* serverInfo(ShAppAdapter* adapter) {
    auto* response = new (std::nothrow) ShServerInfoResponse(adapter);
    if (response && response->build() != supNoErr) response->status = 500;
    return response;
}

ShHTTPResponse* login(ShAppAdapter* adapter, uint32_t* outSessionId) {
    *outSessionId = 0;
    ShServer* server = adapter->server();
    auto* response = new (std::nothrow) ShLoginResponse(adapter);
    if (!response) return nullptr;
    if (!server || !server->createSession(outSessionId))
        response->status = 503;
    else if (response->build(*outSessionId) != supNoErr)
        response->status = 500;
    return response;
}

ShHTTPResponse* update(ShAppAdapter* adapter, uint32_t revision) {
    auto* response = new (std::nothrow) ShUpdateResponse(adapter);
    if (response && response->build(revision) != supNoErr) response->status = 500;
    return response;
}

ShHTTPResponse* contentCodes(ShAppAdapter* adapter) {
    auto* response = new (std::nothrow) ShContentCodesResponse(adapter);
    if (response && response->build() != supNoErr) response->status = 500;
    return response;
}

namespace {
// An answer built from the request: not found gives 404, other failures 500.
template <class Response>
ShHTTPResponse* BuiltFromRequest(ShAppAdapter* adapter, ShParsedRequest* request) {
    auto* response = new (std::nothrow) Response(adapter);
    if (!response) return nullptr;
    OSStatus err = response->build(request);
    if (err) response->status = err == -43 ? 404 : 500;
    return response;
}
}  // namespace

ShHTTPResponse* resolve(ShAppAdapter* adapter, ShParsedRequest* request) {
    return BuiltFromRequest<ShResolveResponse>(adapter, request);
}

ShHTTPResponse* listing(ShListingResponse* response, ShParsedRequest* request, bool available, uint32_t outerCode) {
    if (!response) return nullptr;
    ShAppAdapter* adapter = response->adapter;
    if (!available) {
        delete response;
        return error(adapter, 404);
    }
    if (response->fill(request, outerCode) != supNoErr) {
        delete response;
        return nullptr;
    }
    return response;
}

ShHTTPResponse* getProperty(ShAppAdapter* adapter, ShParsedRequest* request) {
    if (!adapter->hasProperty(request)) return error(adapter, 404);
    auto* response = new (std::nothrow) ShGetPropertyResponse(adapter);
    if (response && ShAppGetProperty(response, request) != supNoErr) {
        delete response;
        return nullptr;
    }
    return response;
}

ShHTTPResponse* simpleControl(ShAppAdapter* adapter, ShParsedRequest* request) {
    auto* response = new (std::nothrow) ShSimpleControlResponse(adapter, request->kind);
    if (response) response->build();
    return response;
}

ShHTTPResponse* playSpecified(ShAppAdapter* adapter, ShParsedRequest* request) {
    return BuiltFromRequest<ShPlaySpecifiedResponse>(adapter, request);
}

}  // namespace ShResponses

// ---- the adapter's base answers ------------------------------------------------------------

ShHTTPResponse* ShAppAdapter::makeServerInfoResponse(ShParsedRequest*) { return ShResponses::serverInfo(this); }

ShHTTPResponse* ShAppAdapter::makeLoginResponse(ShParsedRequest*, uint32_t* outSessionId) {
    return ShResponses::login(this, outSessionId);
}

ShHTTPResponse* ShAppAdapter::makeUpdateResponse(ShParsedRequest*) {
    return ShResponses::update(this, server() ? server()->revision() : 0);
}

ShHTTPResponse* ShAppAdapter::makeContentCodesResponse(ShParsedRequest*) { return ShResponses::contentCodes(this); }

ShHTTPResponse* ShAppAdapter::makeResolveResponse(ShParsedRequest* request) {
    return ShResponses::resolve(this, request);
}

ShHTTPResponse* ShAppAdapter::makeServerDatabasesResponse(ShParsedRequest* request) {
    return ShResponses::listing(new (std::nothrow) ShServerDatabasesResponse(this), request,
                                hasServerDatabases(request), ShAppServerDatabasesCode());
}

ShHTTPResponse* ShAppAdapter::makeDatabaseItemsResponse(ShParsedRequest* request) {
    return ShResponses::listing(new (std::nothrow) ShDatabaseItemsResponse(this), request, hasDatabaseItems(request),
                                ShAppDatabaseItemsCode());
}

ShHTTPResponse* ShAppAdapter::makeDatabaseBrowseResponse(ShParsedRequest*) { return nullptr; }

ShHTTPResponse* ShAppAdapter::makeContainerItemsResponse(ShParsedRequest* request) {
    return ShResponses::listing(new (std::nothrow) ShContainerItemsResponse(this), request,
                                hasContainerItems(request), ShAppContainerItemsCode());
}

ShHTTPResponse* ShAppAdapter::makeDatabaseContainersResponse(ShParsedRequest* request) {
    return ShResponses::listing(new (std::nothrow) ShDatabaseContainersResponse(this), request,
                                hasDatabaseContainers(request), ShAppDatabaseContainersCode());
}

ShHTTPResponse* ShAppAdapter::makeItemDataResponse(ShParsedRequest*) { return nullptr; }

ShHTTPResponse* ShAppAdapter::makeControlInterfacesResponse(ShParsedRequest* request) {
    return ShResponses::listing(new (std::nothrow) ShControlInterfacesResponse(this), request,
                                hasControlInterfaces(request), ShAppControlInterfacesCode());
}

ShHTTPResponse* ShAppAdapter::makeGetPropertyResponse(ShParsedRequest* request) {
    return ShResponses::getProperty(this, request);
}

ShHTTPResponse* ShAppAdapter::makeSimpleControlResponse(ShParsedRequest* request) {
    return ShResponses::simpleControl(this, request);
}

ShHTTPResponse* ShAppAdapter::makeUnknownRequestResponse(ShParsedRequest*) { return ShResponses::error(this, 404); }
