#pragma once
// The image data of a group of photos in one exchange: thumbnails
// ("dpap.thumb") or full images ("dpap.hires"). The body is streamed from the
// connection entry by entry and each photo's file data go to the delegate in
// chunks. Every entry must fit its item and the body; thumbnail data are at
// most 16 MiB a photo.

#include "Sharing/Client/DMAPClientRequest.h"

#include <string>
#include <vector>

class DPAPClientItemDataRequest;

class DPAPClientItemDataDelegate {
public:
    virtual ~DPAPClientItemDataDelegate() = default;
    virtual bool willReadDataForDMAPIdString(DPAPClientItemDataRequest& request, const std::string& idString, uint64_t length) = 0;
    virtual void didRead(DPAPClientItemDataRequest& request, const uint8_t* bytes, size_t count,
                         const std::string& idString) = 0;
    virtual void didReadDataForDMAPIdString(DPAPClientItemDataRequest& request, const std::string& idString) = 0;
    virtual void readErrorForDMAPIdString(DPAPClientItemDataRequest& request, const std::string& idString) = 0;
    virtual void notFound(DPAPClientItemDataRequest& request, const std::vector<std::string>& idStrings) = 0;
    virtual void retry(DPAPClientItemDataRequest& request, const std::vector<std::string>& idStrings) = 0;
};

class DPAPClientItemDataRequest : public DMAPClientRequest {
public:
    static constexpr uint64_t kMaxThumbnailLength = 16ull * 1024 * 1024;

    DPAPClientItemDataRequest(std::shared_ptr<DMAPClientService> service, int32_t databaseId);

    static uint32_t spoolBufferSize();  // "DPAPClientItemDataRequest.spoolBufferSize", 2048
    void setSpoolBufferSize(uint32_t bytes) { mSpoolBufferSize = bytes; }
    void setMetaField(const std::string& field) { mDataType = field; }
    void setIdStrings(std::vector<std::string> ids) { mDMAPIdStrings = std::move(ids); }
    void setDelegate(DPAPClientItemDataDelegate* delegate) { mDelegate = delegate; }
    bool result() const { return mResult; }
    const char* terseIdentifier() const override { return "DPAPClientItemDataRequest"; }

protected:
    std::string relativePath() override;
    void appendArgumentsToURLString(std::string& url) override;
    bool readResponseContent() const override { return false; }
    std::optional<DMAPDict> dictionaryForResponse(const std::vector<uint8_t>&) override { return std::nullopt; }
    bool parseHTTPResponse(HTTPResponse& response) override;

private:
    bool readExactly(HTTPResponse& response, uint8_t* bytes, uint64_t count);
    bool readHead(HTTPResponse& response, uint32_t& code, uint32_t& length);
    bool readEntry(HTTPResponse& response, uint32_t code, uint32_t length);
    bool readIdList(HTTPResponse& response, uint32_t code, uint32_t length);
    bool readItem(HTTPResponse& response, uint32_t length);
    bool readFileData(HTTPResponse& response, const std::string& idString, uint32_t length, uint64_t& consumed);
    bool skip(HTTPResponse& response, uint64_t count, bool toDelegate, const std::string& idString,
              uint64_t& consumed);

    int32_t mDatabaseId;
    std::string mDataType;
    std::vector<std::string> mDMAPIdStrings;
    DPAPClientItemDataDelegate* mDelegate = nullptr;
    bool mResult = false;
    uint32_t mSpoolBufferSize;
    std::vector<uint8_t> mSpool;
};
