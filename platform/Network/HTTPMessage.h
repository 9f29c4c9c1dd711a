// HTTP messages: a request (method, URL, version) or a response (status
// line), header fields kept in order with case-insensitive names, and a body.
// Parsing of received bytes is bounded: a head longer than
// kHTTPMessageMaxHead bytes is refused. Credentials applied to a request
// travel with it (user, password, method) and are turned into the
// "Authorization" exchange by the HTTP client. Every call is null-safe: a
// missing message or argument does nothing and answers nil, 0 or false.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

#include <string>
#include <utility>
#include <vector>

constexpr std::size_t kHTTPMessageMaxHead = 64 * 1024;

class CFHTTPMessage : public NSObject {
    KR_DECLARE_CLASS(CFHTTPMessage, NSObject)
public:
    struct Credential {
        std::string user, password, method;  // method "Basic", "Digest", "Negotiate"
        bool forProxy = false;
    };

    bool isRequest = false;
    std::string method;
    Ref<NSURL> url;
    std::string version = "HTTP/1.1";
    long statusCode = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
    Ref<NSMutableData> body;
    bool headerComplete = false;
    bool malformed = false;
    std::string pending;  // received bytes of an incomplete head
    std::vector<Credential> credentials;

    const std::string *header(std::string_view name) const;
    void setHeader(std::string_view name, std::string value);  // empty value removes
};

using CFHTTPMessageRef = Ref<CFHTTPMessage>;

CFHTTPMessageRef CFHTTPMessageCreateRequest(const void *allocator, const Ref<NSString> &method, const Ref<NSURL> &url,
                                            const Ref<NSString> &version);
CFHTTPMessageRef CFHTTPMessageCreateResponse(const void *allocator, long status, const Ref<NSString> &reason,
                                             const Ref<NSString> &version);
CFHTTPMessageRef CFHTTPMessageCreateEmpty(const void *allocator, bool isRequest);
Ref<NSString> CFHTTPMessageCopyVersion(const CFHTTPMessageRef &message);
Ref<NSData> CFHTTPMessageCopyBody(const CFHTTPMessageRef &message);
void CFHTTPMessageSetBody(const CFHTTPMessageRef &message, const Ref<NSData> &body);
Ref<NSString> CFHTTPMessageCopyHeaderFieldValue(const CFHTTPMessageRef &message, const Ref<NSString> &name);
void CFHTTPMessageSetHeaderFieldValue(const CFHTTPMessageRef &message, const Ref<NSString> &name,
                                      const Ref<NSString> &value);
Ref<NSDictionary> CFHTTPMessageCopyAllHeaderFields(const CFHTTPMessageRef &message);
// Parses received bytes; false when they are malformed or the head is too long.
bool CFHTTPMessageAppendBytes(const CFHTTPMessageRef &message, const uint8_t *bytes, long length);
bool CFHTTPMessageIsHeaderComplete(const CFHTTPMessageRef &message);
Ref<NSData> CFHTTPMessageCopySerializedMessage(const CFHTTPMessageRef &message);
Ref<NSURL> CFHTTPMessageCopyRequestURL(const CFHTTPMessageRef &message);
Ref<NSString> CFHTTPMessageCopyRequestMethod(const CFHTTPMessageRef &message);
long CFHTTPMessageGetResponseStatusCode(const CFHTTPMessageRef &message);
Ref<NSString> CFHTTPMessageCopyResponseStatusLine(const CFHTTPMessageRef &message);
// Attaches user name and password for the method; false for a missing request.
bool CFHTTPMessageAddAuthentication(const CFHTTPMessageRef &request, const CFHTTPMessageRef &failedResponse,
                                    const Ref<NSString> &user, const Ref<NSString> &password,
                                    const Ref<NSString> &method, bool forProxy);

