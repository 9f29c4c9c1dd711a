#pragma once
// One shared library found on the local network: its address and base URL,
// the persistent session connection (whose answers nobody waits for arrive
// through a run-loop descriptor source on the main loop), the server info and
// compatibility, credentials from a password the owner gives, the login with
// its retry after a rejection, the quick logout and the unload.

#include "Sharing/Client/DMAPClientRequest.h"
#include "Sharing/Client/DMAPValues.h"
#include "platform/Foundation/NSRunLoop.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <netinet/in.h>

class DMAPClientService;
class DPAPClientDatabase;
class DPAPClientItemDataRequestHandler;

// What the service asks of its owner (the browser of shared libraries).
class DMAPClientServiceOwner {
public:
    virtual ~DMAPClientServiceOwner() = default;
    // The password for the library, or nullopt when the user declines.
    virtual std::optional<std::string> dmapServicePassword(DMAPClientService& service, int attempt) = 0;
    virtual void dmapServiceError(DMAPClientService& service) = 0;
    virtual void dmapServiceDidResolve(DMAPClientService&) {}
    virtual void dmapServiceDidNotResolve(DMAPClientService&) {}
    // The disk could not take an image of the library (told once until the unload).
    virtual void dmapServiceDiskSpaceError(DMAPClientService&) {}
};

// A service the network-service browser reported: the discovery registry's
// id for it and the name, type and domain that identify it.
struct DPAPNetService {
    uint32_t serviceId = 0;
    std::string name, type, domain;
    std::string hostName;  // empty while unknown
    // "<DPAPNetService id> name.type.domain"
    std::string description() const;
};

// A network service's answer to resolving: its addresses (of any family) and
// its TXT record text (entries separated by the byte 0x01), when it has one.
struct DPAPNetServiceResolution {
    std::vector<sockaddr_storage> addresses;
    std::optional<std::string> txtRecord;
};

// What the service's DNS-SD TXT record says.
struct DMAPNetServiceInfo {
    bool isPasswordRequired = false;
    uint16_t protocolMajorVersion = 0, protocolMinorVersion = 0;
    uint16_t KRShMajorVersion = 0, KRShMinorVersion = 0;
    std::string serverName;
    uint64_t databaseID = 0;
    uint64_t machineID = 0;
};

class DMAPClientService : public std::enable_shared_from_this<DMAPClientService> {
public:
    // A hexadecimal number read from the last character backwards, other characters skipped.
    static uint64_t hexValue(const std::string& text);

    DMAPClientService(const std::string& scheme, const std::string& netServiceName, DMAPClientServiceOwner* owner);
    // A session that resolves the network service (the browser hands it the answer).
    DMAPClientService(const DPAPNetService& netService, const std::string& scheme, DMAPClientServiceOwner* owner);
    ~DMAPClientService();
    DMAPClientService(const DMAPClientService&) = delete;
    DMAPClientService& operator=(const DMAPClientService&) = delete;

    // The resolved IPv4 address; tells the owner.
    void setSocketAddress(const sockaddr_in& address);
    const sockaddr_in& socketAddress() const;  // raises before resolution
    std::string name() const;
    std::string urlString() const;
    std::string tempPath() const;
    // The TXT record in its dictionary form; each key counts at its first appearance.
    void readTXTRecord(const std::vector<std::pair<std::string, std::string>>& entries);
    // The discovery registry's TXT text (entries separated by the byte 0x01)
    // as key/value pairs: "key=value", "key" alone gives an empty value, an
    // entry without key is skipped. At most 65535 bytes are read.
    static std::vector<std::pair<std::string, std::string>> txtEntries(const std::string& text);
    const DPAPNetService& netService() const { return mNetService; }
    bool isResolving() const { return mIsResolving; }
    // The resolution's answer: the TXT record is read, the first IPv4 address
    // kept and the owner told. Ignored once the service has stopped resolving
    // or knows its address; without an IPv4 address nothing is kept or told.
    void netServiceDidResolveAddress(const DPAPNetServiceResolution& resolved);
    // Resolution ends without an answer: the owner is told.
    void didNotResolve();
    // Stops resolving the network service (later answers are ignored).
    void stopNetService() { mIsResolving = false; }
    const DMAPNetServiceInfo& netServiceInfo() const { return mNetServiceInfo; }
    uint64_t getMachineID() const { return mNetServiceInfo.machineID; }
    int portNumber() const { return ntohs(socketAddress().sin_port); }
    bool isConnected() { return mSessionId != 0; }

    const DMAPServiceInfo* info();
    bool isCompatible();
    bool isKestro4Service();
    bool isPasswordRequired();
    bool isAuthenticated();
    bool attemptToAuthenticate();
    // The Basic credential (Base64 of "<login name>:<password>"), "" when none is needed.
    std::optional<std::string> authenticationString();
    std::optional<std::string> OLD_STYLE_authenticationString();

    uint32_t sessionId();
    uint32_t revision();
    void setRevision(uint32_t revision);

    int retainSessionSocket(bool create);
    void releaseSessionSocket();
    int newSocket(bool force);

    // A failed request comes back here: a 401 login is retried with a new
    // password; anything else is reported to the owner. true: the request has
    // its result after all.
    bool conditionResponseForClientRequest(DMAPClientRequest& request, HTTPMessage* message);

    // The remote database: exactly one, named after the service, made on first use.
    std::vector<std::shared_ptr<DPAPClientDatabase>> dpapDatabases();
    std::shared_ptr<DPAPClientDatabase> dpapDatabase();
    // The database's id and counts from a databases request, when its id is
    // not known yet; a server that lists no database is reported to the owner.
    bool faultDatabase();

    // "dpap.thumb" gives the thumbnail handler, anything else the full-image one; made on first use.
    std::shared_ptr<DPAPClientItemDataRequestHandler> itemDataRequestHandlerForType(const std::string& type);
    void cancelPendingItemDataRequests();
    void dpapClientItemDataRequestHandlerDiskSpaceError(DPAPClientItemDataRequestHandler* handler);

    void unload();
    void stop();

    // For the owner while it is told of an error: the request that failed and
    // the message it ended with (null outside a report, and both null for a
    // failure without request), and "<class> (<condition>) ...".
    DMAPClientRequest* errorRequest();
    HTTPMessage* errorMessage();
    std::string errorText() const { return mErrorText; }
    void setLoginName(const std::string& name) { mLoginName = name; }

private:
    int sessionSocket();
    int openSocket();
    void closeSessionSocket();
    void sessionSocketReadCallback();
    bool authenticatedLoginTrap(DMAPClientRequest& request);
    void _dmapServiceErrorWithRequest(DMAPClientRequest& request, HTTPMessage* message);
    void sendQuickLogout();
    std::optional<std::string> askPassword();
    bool knownCredential(std::optional<std::string>& out);

    std::string mScheme;
    DPAPNetService mNetService;
    std::atomic<bool> mIsResolving{false};
    std::string mNetServiceName;
    DMAPNetServiceInfo mNetServiceInfo;
    DMAPClientServiceOwner* mOwner;
    std::unique_ptr<sockaddr_in> mSocketAddress;
    std::recursive_mutex mLock;

    int mSessionSocket = -1;
    Ref<KRRunLoopSource> mSessionSource;
    bool mSourceInLoop = false;
    int mSessionSocketRetainCount = 0;

    std::optional<DMAPServiceInfo> mInfo;
    bool mIsKR4Server = false;
    int mCompatible = -1;  // unknown
    std::optional<std::string> mAuthenticationString;
    uint32_t mSessionId = 0;
    uint32_t mRevision = 1;
    int mAuthenticationAttempts = 0;
    bool mIsAuthenticating = false;
    bool mHasNotSentLogout = true;
    DMAPClientRequest* mErrorRequest = nullptr;
    HTTPMessage* mErrorMessage = nullptr;
    std::string mErrorText;
    std::string mLoginName;
    std::shared_ptr<DPAPClientDatabase> mDPAPDatabase;
    std::shared_ptr<DPAPClientItemDataRequestHandler> mThumbRequestHandler, mHiResRequestHandler;
    bool mDidRunDiskSpaceErrorAlert = false;
};
