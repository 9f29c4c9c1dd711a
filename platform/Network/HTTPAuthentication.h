// HTTP authentication: which realm protects which URL, the challenges met per
// protection space, the credentials known for servers and proxies, and the
// login request that asks the user on the main thread.
//
// Credentials come from an internet-password keychain (HTTPKeychain, set by
// the application at start-up; without one nothing is read and writes fail)
// and are applied to a request as user, password and method; the HTTP client
// turns them into the Basic, Digest or Negotiate exchange.
//
// A credential the server refuses is only marked refused in memory, so the
// next challenge asks the user; only an answer with "remember" writes the
// keychain, and nothing here ever deletes a keychain item. Protection spaces
// of servers differ by scheme, so an https password never goes out over http.
#pragma once

#include "platform/Network/HTTPMessage.h"
#include "support/SupportBase.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The platform's authentication object, read from a 401 or 407 response.
class CFHTTPAuthentication : public NSObject {
    KR_DECLARE_CLASS(CFHTTPAuthentication, NSObject)
public:
    std::string method;  // "Basic", "Digest", "Negotiate"; empty when unknown
    std::string realm;
    bool hasRealm = false;
    bool isValid() const { return !method.empty(); }
    bool requiresUserNameAndPassword() const { return method != "Negotiate"; }
    bool sendsPasswordInClear() const { return method == "Basic"; }
};

Ref<CFHTTPAuthentication> CFHTTPAuthenticationCreateFromResponse(const void *allocator,
                                                                 const CFHTTPMessageRef &response);

struct HTTPProtectionSpace {
    bool isProxy = false;
    std::string realm, host;
    int32_t port = -1;
    std::string proxyScheme, scheme;
    std::string authMethod = "HTTPAuthenticationMethodDefault";
    std::string key() const;  // equality and hashing by every field, the scheme included
};

std::optional<HTTPProtectionSpace> HTTPProtectionSpaceForServer(const std::string &realm, const Ref<NSURL> &url);
// From https_proxy / http_proxy (and no_proxy) of the environment; port 80 when none.
std::optional<HTTPProtectionSpace> HTTPProtectionSpaceForProxy(const Ref<NSURL> &url);
// scheme "://" host [":" port] path.
Ref<NSURL> CopyURLWithoutUserInfo(const Ref<NSURL> &url);

// One internet password item: attributes of the keychain's "inet" class.
struct HTTPKeychainItem {
    std::string account, server, securityDomain, path, protocol, comment, label;
    int32_t port = 0;
    std::string itemRef;  // the keychain's handle of the item
};

class HTTPKeychain {
public:
    virtual ~HTTPKeychain() = default;
    virtual std::vector<HTTPKeychainItem> internetPasswords() = 0;
    virtual std::optional<std::string> password(const HTTPKeychainItem &item) = 0;
    // Adds the item or, when one with its protocol, server, port, domain and
    // account exists, updates it; fills item.itemRef. False when refused.
    virtual bool store(HTTPKeychainItem &item, const std::string &password) = 0;
    virtual bool setComment(const HTTPKeychainItem &item, const std::string &comment) = 0;
};

// A keychain in memory, for tests.
class MemoryHTTPKeychain : public HTTPKeychain {
public:
    std::vector<HTTPKeychainItem> internetPasswords() override;
    std::optional<std::string> password(const HTTPKeychainItem &item) override;
    bool store(HTTPKeychainItem &item, const std::string &password) override;
    bool setComment(const HTTPKeychainItem &item, const std::string &comment) override;
    bool refuseWrites = false;
    int writes = 0;

private:
    std::mutex mMutex;
    std::vector<std::pair<HTTPKeychainItem, std::string>> mItems;
};

struct HTTPLoginRequest {
    bool isProxy = false;
    bool passwordInClear = false;
    std::string host;
    int32_t port = -1;
    std::string proxyScheme, requestHost, realm, method;
    std::string existingUser;
    // Answer.
    std::string answerUser, answerPassword;
    bool accepted = false;
    bool remember = false;
};

// Runs on the main thread and fills the answer fields.
using HTTPLoginHandler = std::function<void(HTTPLoginRequest &)>;

// Reads the keychain (may be null) and makes the manager; 0.
OSStatus HTTPAuthInitialize(std::shared_ptr<HTTPKeychain> keychain, HTTPLoginHandler handler);
void HTTPAuthTerminate();
void HTTPAuthApplyCredentials(const CFHTTPMessageRef &request);
// With the request that met the challenge, a stored credential counts as
// refused only when that request carried it (another thread may have stored
// it after this request went out).
bool HTTPAuthHandleChallenge(const CFHTTPMessageRef &response, const Ref<NSURL> &url,
                             const CFHTTPMessageRef &request = nullptr);
// Asks the user when nothing known works. False on the main thread, without
// a login handler, or when the login was refused.
bool HTTPAuthAskForCredentials(const CFHTTPMessageRef &request, const CFHTTPMessageRef &response);
