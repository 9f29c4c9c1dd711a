#pragma once
// One exchange of the client with a remote sharing server: the URL from the
// service's base with credentials, session and revision, the client's headers,
// the answer checked (status, content type, server version) and read into
// its result. Every failure becomes the request's condition and is handed to
// the service, which decides the outcome.

#include "Sharing/Client/DMAPResponse.h"
#include "Sharing/Client/DMAPValues.h"
#include "Sharing/Client/HTTPMessage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DMAPClientService;

enum DMAPCondition : int32_t {
    ConditionNone = 0,
    ConditionNoAuthentication = 1,
    ConditionURL = 2,
    ConditionHTTPRequest = 3,
    ConditionHTTPResponse = 4,
    ConditionHTTPStatus = 5,
    ConditionNoSession = 6,
    ConditionNoConnection = 7,
    ConditionParseError = 8,
};

class DMAPClientRequest {
public:
    explicit DMAPClientRequest(std::shared_ptr<DMAPClientService> service);
    virtual ~DMAPClientRequest() = default;
    DMAPClientRequest(const DMAPClientRequest&) = delete;
    DMAPClientRequest& operator=(const DMAPClientRequest&) = delete;

    static const char* stringForCondition(int32_t condition);
    static int32_t responseTimeout();  // "DMAPClient.responseTimeout", 90
    static void setApplicationVersion(const std::string& version);  // for "User-Agent"
    static std::string userAgent();  // "Kestro/<version>  (Macintosh; N; PPC)"

    // The exchange on the session socket (or the descriptor set); true when a
    // result is held. A request whose condition is set raises.
    bool response();
    bool responseOnSocket(int fd);
    bool sendOnSocket(int fd);

    int32_t condition() const { return mCondition; }
    void setCondition(int32_t condition) { mCondition = condition; }
    void setCondition(int32_t condition, bool ifNone) {
        if (!ifNone || mCondition == ConditionNone) mCondition = condition;
    }
    void setShouldSendRevision(bool on) { mShouldSendRevision = on; }
    void setGetServerVersion(bool on) { mGetServerVersion = on; }
    void setShouldSendConnectionClose(bool on) { mRequiresConnectionClose = on; }
    void setSocket(int fd) { mSocket = fd; }
    void setResponseTimeout(int32_t seconds) { mResponseTimeout = seconds; }
    const std::shared_ptr<DMAPClientService>& dmapService() const { return mDMAPService; }
    bool isResponseFromKestro4() const { return mIsKR4Server; }
    virtual const char* terseIdentifier() const = 0;
    virtual bool isLoginRequest() const { return false; }

    // The URL that would be sent (logs in when a session is needed); empty on failure.
    std::string requestURLString();

protected:
    virtual std::string relativePath() = 0;
    virtual std::optional<DMAPDict> dictionaryForResponse(const std::vector<uint8_t>& body) = 0;
    virtual bool applyResponseDictionary(const DMAPDict&) { return true; }
    virtual void appendArgumentsToURLString(std::string& url);
    virtual void willParseResponse(HTTPResponse&) {}
    virtual bool parseHTTPResponse(HTTPResponse& response);
    virtual bool readResponseContent() const { return true; }
    virtual bool isPostLogin() const { return true; }
    int readingSocket() const { return mReadingSocket; }
    int32_t responseTimeoutSeconds() const { return mResponseTimeout; }
    virtual bool requiresAuthentication() const { return true; }
    bool requiresLogin() const;

    std::shared_ptr<DMAPClientService> mDMAPService;

private:
    std::string authenticationBearingBaseURLString();
    void willWriteRequest(HTTPRequest& request, int fd);
    bool send(int fd, std::unique_ptr<HTTPRequest>& written);
    bool conditionResponse(HTTPMessage* message);

    int32_t mResponseTimeout;
    int mSocket = -1;
    int mReadingSocket = -1;
    int32_t mCondition = ConditionNone;
    bool mShouldSendRevision = true;
    bool mGetServerVersion = false;
    bool mRequiresConnectionClose = false;
    bool mIsKR4Server = false;
};

class DMAPClientInfoRequest : public DMAPClientRequest {
public:
    using DMAPClientRequest::DMAPClientRequest;
    const DMAPServiceInfo& info() const { return mInfo; }
    const char* terseIdentifier() const override { return "DMAPClientInfoRequest"; }

protected:
    std::string relativePath() override { return "/server-info"; }
    std::optional<DMAPDict> dictionaryForResponse(const std::vector<uint8_t>& body) override {
        return DMAPResponse::parseServerInfo(body);
    }
    bool applyResponseDictionary(const DMAPDict& answer) override;
    void willParseResponse(HTTPResponse&) override { mInfo = DMAPServiceInfo(); }
    bool isPostLogin() const override { return false; }
    bool requiresAuthentication() const override { return false; }

private:
    DMAPServiceInfo mInfo;
};

class DMAPClientLoginRequest : public DMAPClientRequest {
public:
    using DMAPClientRequest::DMAPClientRequest;
    uint32_t sessionId() const { return mSessionId; }
    const char* terseIdentifier() const override { return "DMAPClientLoginRequest"; }
    bool isLoginRequest() const override { return true; }

protected:
    std::string relativePath() override { return "/login"; }
    std::optional<DMAPDict> dictionaryForResponse(const std::vector<uint8_t>& body) override {
        return DMAPResponse::parseLogin(body);
    }
    bool applyResponseDictionary(const DMAPDict& answer) override;
    bool isPostLogin() const override { return false; }

private:
    uint32_t mSessionId = 0;
};

class DMAPClientUpdateRequest : public DMAPClientRequest {
public:
    using DMAPClientRequest::DMAPClientRequest;
    uint32_t revisionNumber() const { return mRevisionNumber; }
    const char* terseIdentifier() const override { return "DMAPClientUpdateRequest"; }

protected:
    std::string relativePath() override { return "/update"; }
    std::optional<DMAPDict> dictionaryForResponse(const std::vector<uint8_t>&) override { return std::nullopt; }
    bool parseHTTPResponse(HTTPResponse& response) override;

private:
    uint32_t mRevisionNumber = 0;
};

class DMAPClientLogoutRequest : public DMAPClientRequest {
public:
    explicit DMAPClientLogoutRequest(std::shared_ptr<DMAPClientService> service);
    const char* terseIdentifier() const override { return "DMAPClientLogoutRequest"; }

protected:
    std::string relativePath() override { return "/logout"; }
    std::optional<DMAPDict> dictionaryForResponse(const std::vector<uint8_t>&) override { return DMAPDict(); }
    bool parseHTTPResponse(HTTPResponse&) override { return true; }
};

class DMAPClientDatabasesRequest : public DMAPClientRequest {
public:
    using DMAPClientRequest::DMAPClientRequest;
    const std::vector<DMAPDict>& databases() const { return mDatabases; }
    const char* terseIdentifier() const override { return "DMAPClientDatabasesRequest"; }

protected:
    std::string relativePath() override { return "/databases"; }
    std::optional<DMAPDict> dictionaryForResponse(const std::vector<uint8_t>& body) override {
        return DMAPResponse::parseDatabases(body);
    }
    bool applyResponseDictionary(const DMAPDict& answer) override;

private:
    std::vector<DMAPDict> mDatabases;
};

class DMAPClientContainersRequest : public DMAPClientRequest {
public:
    DMAPClientContainersRequest(std::shared_ptr<DMAPClientService> service, int32_t databaseId);
    const std::vector<DMAPDict>& containers() const { return mContainers; }
    uint32_t baseContainerId() const { return mBaseContainerId; }
    const char* terseIdentifier() const override { return "DMAPClientContainersRequest"; }

protected:
    std::string relativePath() override;
    std::optional<DMAPDict> dictionaryForResponse(const std::vector<uint8_t>& body) override {
        return DMAPResponse::parseContainers(body);
    }
    bool applyResponseDictionary(const DMAPDict& answer) override;

private:
    int32_t mDatabaseId;
    uint32_t mBaseContainerId = 0;
    std::vector<DMAPDict> mContainers;
};

class DMAPClientContainerItemsRequest : public DMAPClientRequest {
public:
    DMAPClientContainerItemsRequest(std::shared_ptr<DMAPClientService> service, int32_t databaseId,
                                    int32_t containerId);
    const std::vector<DMAPDict>& items() const { return mItems; }
    const char* terseIdentifier() const override { return "DMAPClientContainerItemsRequest"; }

protected:
    std::string relativePath() override;
    void appendArgumentsToURLString(std::string& url) override;
    std::optional<DMAPDict> dictionaryForResponse(const std::vector<uint8_t>& body) override {
        return DMAPResponse::parseContainerItems(body);
    }
    bool applyResponseDictionary(const DMAPDict& answer) override;

private:
    int32_t mDatabaseId;
    int32_t mContainerId;
    std::vector<DMAPDict> mItems;
};
