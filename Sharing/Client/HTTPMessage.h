#pragma once
// The client's HTTP/1.1 messages over socket descriptors. Every read waits on
// the descriptor with a time-out; header bytes are read one at a time so that
// nothing of the next message on a kept-alive connection is taken. Answers
// from the network are bounded: a head of at most maxHeaderLength bytes that
// must be complete within the read's time-out, a body of at most
// maxContentLength bytes, grown as its bytes arrive.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>

enum HTTPMessageError : int32_t {
    ErrorNone = 0,
    ErrorSocket = 1,
    ErrorSocketPartialReadWrite = 2,
    ErrorSocketReadWrite = 3,
    ErrorSocketTimeout = 4,
    ErrorSocketEmpty = 5,
    ErrorMessageTooLarge = 6,
};

// "scheme://host:port/path?query", split once. port 0: none given.
struct ClientURL {
    std::string absolute;
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;  // from the first "/" after the authority, query included

    static ClientURL urlWithString(const std::string& text);
};

class HTTPMessage {
public:
    static constexpr size_t kDefaultMaxHeaderLength = 64 * 1024;
    static constexpr uint64_t kDefaultMaxContentLength = 64ull * 1024 * 1024;

    HTTPMessage();
    virtual ~HTTPMessage();
    HTTPMessage(const HTTPMessage&) = delete;
    HTTPMessage& operator=(const HTTPMessage&) = delete;

    static const char* stringForError(int32_t error);
    static int32_t chunkSize();  // "HTTPMessage.chunkSize", 2048 when unset

    bool readFromSocket(int fd, int timeout, bool readContent = true);
    int readFromSocket(int fd, uint8_t* buffer, int maxLength, int timeout);
    int readFromSocketRequired(int fd, uint8_t* buffer, int reqLength, int timeout);

    bool writeToSocket(int fd);
    bool writeHeaderToSocket(int fd);
    // The content bytes; an empty body is not written and counts as written.
    bool _writeBodyToSocket(int fd);
    bool write(const void* bytes, size_t length, int fd);
    bool writeDMAPHeader(uint32_t code, uint32_t valueLength, int fd);
    bool writeDMAPInt8(uint32_t code, uint8_t value, int fd);
    bool writeDMAPInt32(uint32_t code, uint32_t value, int fd);

    // Empty when the field is absent. Field names are compared exactly.
    std::string headerValueForField(const std::string& field);
    bool hasHeaderField(const std::string& field);
    // An empty value removes the field.
    void setHeaderValue(const std::string& value, const std::string& field);
    std::string stringForHeaders();
    std::string description();

    const std::vector<uint8_t>& contentData() const { return mContentData; }
    void setContentData(std::vector<uint8_t> data) { mContentData = std::move(data); }
    const std::string& headerData() const { return mReadHeaderData; }
    int32_t error() const { return mError; }
    virtual void setError(int32_t error);
    const std::string& protocol() const { return mProtocol; }
    void setProtocol(const std::string& protocol) { mProtocol = protocol; }
    const std::string& resultString() const { return mResultString; }
    const ClientURL& url() const { return mURL; }
    void setURL(const ClientURL& url);
    void setEchoFile(FILE* file) { mEchoFile = file; }
    void setWriteTimeout(int32_t seconds) { mWriteTimeout = seconds; }

    void setMaxHeaderLength(size_t bytes) { mMaxHeaderLength = bytes; }
    void setMaxContentLength(uint64_t bytes) { mMaxContentLength = bytes; }

protected:
    virtual std::string lineZero();
    virtual bool parseReadLineZero(const std::string& line);
    virtual bool willWriteToSocket(int fd);

    std::string mResultString;
    ClientURL mURL;

    std::map<std::string, std::string>& headerValues();

private:
    bool receiveHead(int fd, int timeout, bool& gotAny);
    bool receiveBody(int fd, int timeout, uint64_t length);
    void recordReadFailure(bool gotAny);
    int waitReadable(int fd, int timeoutMilliseconds);
    int readFromSocketWithin(int fd, uint8_t* buffer, int maxLength, std::chrono::steady_clock::time_point deadline);
    void echo(const void* bytes, size_t length);

    std::string mReadHeaderData;
    std::map<std::string, std::string> mHeaderValuesByField;
    bool mHeadersParsed = false;
    std::vector<uint8_t> mContentData;
    std::string mProtocol = "HTTP/1.1";
    int32_t mChunkSize;
    int32_t mWriteTimeout = 3600;
    FILE* mEchoFile = nullptr;
    int32_t mError = ErrorNone;
    size_t mMaxHeaderLength = kDefaultMaxHeaderLength;
    uint64_t mMaxContentLength = kDefaultMaxContentLength;
};

class HTTPRequest : public HTTPMessage {
public:
    HTTPRequest() = default;
    explicit HTTPRequest(const ClientURL& url) { setURL(url); }

    // A request read from a descriptor; a target path is resolved against the base.
    static std::unique_ptr<HTTPRequest> httpRequestOnSocket(int fd, int timeout, const ClientURL& baseURL);
    static std::unique_ptr<class HTTPResponse> responseFromURLWithString(const std::string& url, int timeout);
    static std::unique_ptr<class HTTPResponse> responseFromURL(const ClientURL& url, int fd, int timeout);

    const std::string& method() const { return mMethod; }
    void setMethod(const std::string& method) { mMethod = method; }
    const std::map<std::string, std::vector<std::string>>& parsedArguments();
    // The value when the name occurs exactly once, else empty with found false.
    std::string parsedArgumentWithName(const std::string& name, bool* found = nullptr);

protected:
    std::string lineZero() override;
    bool parseReadLineZero(const std::string& line) override;
    bool willWriteToSocket(int fd) override;

private:
    std::string mMethod;
    std::map<std::string, std::vector<std::string>> mParsedArguments;
    bool mArgumentsParsed = false;
    ClientURL mBaseURL;
};

class HTTPResponse : public HTTPMessage {
public:
    static std::unique_ptr<HTTPResponse> httpMessageOnSocket(int fd, int timeout, bool readContent = true);

    int32_t status() const { return mStatus; }
    void setStatus(int32_t status) { mStatus = status; }
    void setError(int32_t error) override;

protected:
    std::string lineZero() override;
    bool parseReadLineZero(const std::string& line) override;

private:
    int32_t mStatus = 0;
};

// Socket helpers of the client.
class HTTP {
public:
    static bool configureSIGPIPEHandler();
    static bool configureSIGINTHandler();
    static int newSocketToURL(const ClientURL& url);
    static int socketToHostWithName(const std::string& host, int port);
    static int closeSocket(int fd);
    // Dotted-decimal text of the address, or empty.
    static std::string hostNameForSocketAddress(const sockaddr_in& address);
    // Whether the firewall settings (the property list at the path under
    // "DPAPClient.firewallSettingsPath"; none set: not blocked) block the port:
    // on, and the port in no enabled rule, singly or as an end of a range.
    static bool isSharingFirewallBlockingPort(int port);
    static bool isSharingFirewallBlockingPort(int port, const std::string& settingsPath);
};
