// One sharing request as the server understands it: its kind from the path,
// the ids in the path, the query keys and criteria, the headers that matter,
// and the outcome of authentication and the access checks. Parsed on the main
// thread; the library side reads the fields when it builds its answers.
#pragma once

#include "Sharing/Server/ShAppAdapter.h"
#include "platform/Network/HTTPMessage.h"

#include <cstdint>
#include <string>
#include <vector>

enum ShParseStatus : int32_t {
    kShParseUnparsed = 0,
    kShParseOK = 1,
    kShParseBadRequest = 2,
    kShParseServerError = 3,
    kShParseUnauthorized = 4,
    kShParseForbidden = 5,
    kShParseNotImplemented = 6,
};

enum ShRequestKind : int32_t {
    kShServerInfo = 1,
    kShLogin = 2,
    kShLogout = 3,
    kShUpdate = 4,
    kShContentCodes = 5,
    kShResolve = 6,
    kShDatabases = 7,
    kShBrowse = 8,
    kShDatabaseItems = 9,
    kShDatabaseContainers = 10,
    kShContainerItems = 11,
    kShItemData = 12,
    kShControlInterfaces = 13,
    kShGetProperty = 14,
    kShSetProperty = 15,
    kShFirstControlCommand = 16,
    kShLastControlCommand = 36,
    kShPlaySpecified = 37,
};

// Type filter bits of the "type" key.
enum : uint16_t { kShTypeFilterContainer = 1, kShTypeFilterMusic = 2, kShTypeFilterPhoto = 4, kShTypeFilterMovie = 8 };

// Query expressions nest at most this deep; deeper ones are bad requests.
constexpr int kShMaxQueryNesting = 32;

class ShParsedRequest {
public:
    explicit ShParsedRequest(ShAppAdapter* adapter);
    virtual ~ShParsedRequest();
    ShParsedRequest(const ShParsedRequest&) = delete;
    ShParsedRequest& operator=(const ShParsedRequest&) = delete;

    // Keys the parser does not know; nothing in the base.
    virtual void handleUnknownKey(const std::string& key, const std::vector<std::string>& values) {}

    void parse(const CFHTTPMessageRef& message, const std::string& userAgent, uint32_t clientMajor,
               uint32_t clientMinor);

    ShAppObject database();
    ShAppObject firstDatabase();
    ShAppObject item();
    ShAppObject container();
    uint64_t requestedFields();
    bool isInIndexRange(uint32_t position, uint32_t count) const;
    bool isRemoteControl() const { return kind >= kShGetProperty && kind <= kShLastControlCommand; }

    // Criteria that the query-term hook adds to a node.
    OSStatus addStringCriterion(SearchList* node, uint32_t fieldIndex, bool negated, const std::string& value);
    OSStatus addNumberCriterion(SearchList* node, uint32_t fieldIndex, bool negated, char op,
                                const std::string& value);

    ShAppAdapter* adapter;
    int32_t status = kShParseUnparsed;
    int32_t kind = 0;
    uint32_t browseCategory = 0;
    uint32_t databaseId = 0;
    uint32_t controlId = 0;
    uint32_t itemId = 0;
    std::string itemFormat;
    uint32_t containerId = 0;
    std::vector<std::string> properties;
    std::vector<std::string> meta;
    bool hasMeta = false;
    uint32_t sessionId = 0;
    int32_t rangeStart = -1, rangeEnd = -1;
    uint32_t indexStart = 0, indexEnd = 0;
    SearchList* query = nullptr;
    SearchList* databaseSpec = nullptr;
    SearchList* containerSpec = nullptr;
    SearchList* containerItemSpec = nullptr;
    SearchList* itemSpec = nullptr;
    uint32_t revisionNumber = 0;
    uint32_t delta = 0;
    bool hasIndexStart = false, hasIndexEnd = false;
    bool passwordRequired = false;
    bool authenticated = false;
    bool acceptsGzip = false;
    uint16_t typeFilter = kShTypeFilterPhoto;
    uint32_t accessIndex = 0;
    uint32_t requestId = 0;
    std::string validation;
    uint32_t activeRemote = 0;
    uint32_t clientMajorVersion = 0, clientMinorVersion = 0;
    std::string userAgent;
    std::string lastQueryText;
    std::string method;
    std::string target;  // the request target as received

private:
    bool readPath(const CFHTTPMessageRef& message, std::vector<std::string>& words);
    void readHeaders(const CFHTTPMessageRef& message);
    void authenticate(const CFHTTPMessageRef& message);
    bool readKind(const std::vector<std::string>& words);
    bool readDatabaseWords(const std::vector<std::string>& words, std::string* queryWord);
    bool readControlWords(const std::vector<std::string>& words, std::string* queryWord);
    bool parseQueryText(const std::string& text);
    bool parseQueryKey(const std::string& key, const std::string& value);
    void checkAccess();
    bool checkValidation();
    std::string validationPath() const;
    SearchList* parseExpression(const std::string& text, int depth);
    SearchList* parseCriterion(const std::string& term);
};

// The expected client-validation digest for a request path text.
std::string ShValidationDigest(const std::string& path, uint32_t accessIndex, uint32_t requestId);
