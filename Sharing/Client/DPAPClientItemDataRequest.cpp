#include "Sharing/Client/DPAPClientItemDataRequest.h"

#include "Sharing/Client/ClientRaise.h"
#include "Sharing/Client/DMAPClientService.h"

#include <cstdlib>

namespace {

using DMAP::codeOf;

uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

}  // namespace

DPAPClientItemDataRequest::DPAPClientItemDataRequest(std::shared_ptr<DMAPClientService> service, int32_t databaseId)
    : DMAPClientRequest(std::move(service)), mDatabaseId(databaseId), mSpoolBufferSize(spoolBufferSize()) {}

uint32_t DPAPClientItemDataRequest::spoolBufferSize() {
    static const uint32_t size = [] {
        long value = std::strtol(DMAP::defaultsText("DPAPClientItemDataRequest.spoolBufferSize", false).c_str(), nullptr, 10);
        return value > 0 && value <= (16 << 20) ? uint32_t(value) : 2048u;
    }();
    return size;
}

std::string DPAPClientItemDataRequest::relativePath() { return "/databases/" + std::to_string(mDatabaseId) + "/items"; }

void DPAPClientItemDataRequest::appendArgumentsToURLString(std::string& url) {
    DMAPClientRequest::appendArgumentsToURLString(url);
    if (url.empty()) return;
    if (mDataType.empty() || mDMAPIdStrings.empty())
        ClientRaise("NSInvalidArgumentException", "DPAPClientItemDataRequest", "_appendArgumentsToURLString:");
    url += url.find('?') != std::string::npos ? "&" : "?";
    url += "meta=" + mDataType;
    if (!mDMAPService->isKestro4Service()) url += ",dmap.itemid,dpap.filedata";
    url += "&query=(";
    for (size_t i = 0; i < mDMAPIdStrings.size(); ++i) url += (i ? ",'dmap.itemid:" : "'dmap.itemid:") + mDMAPIdStrings[i] + "'";
    url += ")";
}

bool DPAPClientItemDataRequest::readExactly(HTTPResponse& response, uint8_t* bytes, uint64_t count) {
    return count == 0 ||
           response.readFromSocketRequired(readingSocket(), bytes, int(count), responseTimeoutSeconds()) == int(count);
}

bool DPAPClientItemDataRequest::readHead(HTTPResponse& response, uint32_t& code, uint32_t& length) {
    uint8_t head[8];
    if (!readExactly(response, head, 8)) return false;
    code = BigEndian32(head);
    length = BigEndian32(head + 4);
    return true;
}

// Reads (and hands to the delegate, when it takes them) count bytes in spool-sized chunks.
bool DPAPClientItemDataRequest::skip(HTTPResponse& response, uint64_t count, bool toDelegate,
                                     const std::string& idString, uint64_t& consumed) {
    while (count > 0) {
        int asked = int(std::min<uint64_t>(count, mSpoolBufferSize));
        int got = response.readFromSocket(readingSocket(), mSpool.data(), asked, responseTimeoutSeconds());
        if (got <= 0) return false;
        if (toDelegate && mDelegate) mDelegate->didRead(*this, mSpool.data(), size_t(got), idString);
        count -= uint64_t(got);
        consumed += uint64_t(got);
    }
    return true;
}

bool DPAPClientItemDataRequest::readFileData(HTTPResponse& response, const std::string& idString, uint32_t length,
                                             uint64_t& consumed) {
    if (mDataType == "dpap.thumb" && length > kMaxThumbnailLength) return false;
    bool taken = mDelegate && mDelegate->willReadDataForDMAPIdString(*this, idString, length);
    if (skip(response, length, taken, idString, consumed)) return true;
    if (taken) mDelegate->readErrorForDMAPIdString(*this, idString);
    return false;
}

// The entries of one listing item of the given length; each must fit the item.
bool DPAPClientItemDataRequest::readItem(HTTPResponse& response, uint32_t length) {
    std::string idString;
    uint64_t consumed = 0;
    while (consumed < length) {
        uint32_t code = 0, entryLength = 0;
        if (length - consumed < 8 || !readHead(response, code, entryLength)) return false;
        consumed += 8;
        if (entryLength > length - consumed) return false;
        if (code == codeOf("pfdt")) {
            if (!readFileData(response, idString, entryLength, consumed)) return false;
            if (consumed == length) {
                if (mDelegate) mDelegate->didReadDataForDMAPIdString(*this, idString);
            } else {
                if (mDelegate) mDelegate->readErrorForDMAPIdString(*this, idString);
                return false;
            }
            continue;
        }
        if (code == codeOf("miid")) {
            if (entryLength != 4 || !readExactly(response, mSpool.data(), 4)) return false;
            uint32_t id = BigEndian32(mSpool.data());
            if (id == 0) return false;
            idString = std::to_string(id);
        } else if (entryLength > mSpoolBufferSize || !readExactly(response, mSpool.data(), entryLength)) {
            return false;
        }
        consumed += entryLength;
    }
    return true;
}

bool DPAPClientItemDataRequest::readIdList(HTTPResponse& response, uint32_t code, uint32_t length) {
    if (length % 12 != 0) return false;
    std::vector<std::string> ids;
    for (uint32_t used = 0; used < length; used += 12) {
        if (!readExactly(response, mSpool.data(), 12)) return false;
        uint32_t value = BigEndian32(mSpool.data() + 8);
        if (BigEndian32(mSpool.data()) != codeOf("miid") || BigEndian32(mSpool.data() + 4) != 4 || value == 0)
            return false;
        ids.push_back(std::to_string(value));
    }
    if (mDelegate) {
        if (code == codeOf("pfai")) mDelegate->notFound(*this, ids);
        else mDelegate->retry(*this, ids);
    }
    return true;
}

bool DPAPClientItemDataRequest::readEntry(HTTPResponse& response, uint32_t code, uint32_t length) {
    if (code == codeOf("mlit")) return readItem(response, length);
    if (code == codeOf("pfai") || code == codeOf("pret")) return readIdList(response, code, length);
    if (code == codeOf("mstt") || code == codeOf("mrco") || code == codeOf("mtco") || code == codeOf("muty")) {
        if (length > mSpoolBufferSize || !readExactly(response, mSpool.data(), length)) return false;
        return code != codeOf("mstt") || (length == 4 && BigEndian32(mSpool.data()) == 200);
    }
    if (length == 0) return false;
    uint64_t ignored = 0;
    return skip(response, length, false, std::string(), ignored);
}

bool DPAPClientItemDataRequest::parseHTTPResponse(HTTPResponse& response) {
    mResult = true;
    uint64_t contentLength = std::strtoull(response.headerValueForField("Content-Length").c_str(), nullptr, 10);
    if (mSpoolBufferSize < 9) return mResult = false;
    mSpool.assign(std::max<uint32_t>(mSpoolBufferSize, 12), 0);
    uint32_t code = 0, length = 0;
    if (contentLength < 8 || !readHead(response, code, length) || code != codeOf("adbs") || length != contentLength - 8)
        return mResult = false;
    uint64_t remaining = length;
    while (remaining > 0 && mResult) {
        uint32_t entryLength = 0;
        if (remaining < 8 || !readHead(response, code, entryLength)) return mResult = false;
        remaining -= 8;
        if (code == codeOf("mlcl")) {
            if (entryLength > remaining) return mResult = false;
            continue;  // its entries follow
        }
        if (entryLength > remaining || !readEntry(response, code, entryLength)) return mResult = false;
        remaining -= entryLength;
    }
    return mResult;
}
