#include "Sharing/Client/DMAPClientService.h"

#include "Sharing/Client/ClientRaise.h"
#include "Sharing/Client/DPAPClientDatabase.h"
#include "Sharing/Client/DPAPClientItemDataRequestHandler.h"
#include "Sharing/Client/DPAPItemFileStore.h"
#include "Utils/VistroAdditions.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <strings.h>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string LocalLoginName() {
    Ref<NSString> name = NSUserName();
    return name ? std::string(name->UTF8String()) : std::string();
}

// The temporary folder of the process ($TMPDIR, else /tmp).
std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

}  // namespace

DMAPClientService::DMAPClientService(const std::string& scheme, const std::string& netServiceName,
                                     DMAPClientServiceOwner* owner)
    : mScheme(scheme), mNetServiceName(netServiceName), mOwner(owner), mLoginName(LocalLoginName()) {}

DMAPClientService::DMAPClientService(const DPAPNetService& netService, const std::string& scheme,
                                     DMAPClientServiceOwner* owner)
    : DMAPClientService(scheme, netService.name, owner) {
    mNetService = netService;
    mIsResolving = true;
}

std::string DPAPNetService::description() const {
    return "<DPAPNetService " + std::to_string(serviceId) + "> " + name + "." + type + domain;
}

DMAPClientService::~DMAPClientService() { closeSessionSocket(); }

void DMAPClientService::setSocketAddress(const sockaddr_in& address) {
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        mSocketAddress = std::make_unique<sockaddr_in>(address);
    }
    if (mOwner) mOwner->dmapServiceDidResolve(*this);
}

const sockaddr_in& DMAPClientService::socketAddress() const {
    if (!mSocketAddress) ClientRaise("NSObjectNotAvailableException", "DMAPClientService", "socketAddress");
    return *mSocketAddress;
}

std::string DMAPClientService::name() const {
    return mNetServiceInfo.serverName.empty() ? mNetServiceName : mNetServiceInfo.serverName;
}

uint64_t DMAPClientService::hexValue(const std::string& text) {
    uint64_t value = 0;
    unsigned shift = 0;
    size_t count = std::min<size_t>(text.size(), 255);
    for (size_t i = count; i-- > 0 && shift < 64;) {
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) continue;
        value |= uint64_t(digit) << shift;
        shift += 4;
    }
    return value;
}

void DMAPClientService::readTXTRecord(const std::vector<std::pair<std::string, std::string>>& entries) {
    DMAPNetServiceInfo info;
    std::set<std::string> seen;
    bool sawKRSh = false;
    for (const auto& [key, value] : entries) {
        if (!seen.insert(key).second) continue;
        auto version = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        if (key == "Version") {
            info.protocolMajorVersion = uint16_t(version >> 16);
            info.protocolMinorVersion = uint16_t(version & 0xFFFF);
        } else if (key == "KRSh Version") {
            sawKRSh = true;
            info.KRShMajorVersion = uint16_t(version >> 16);
            info.KRShMinorVersion = uint16_t(version & 0xFFFF);
        } else if (key == "Machine Name") {
            info.serverName = DMAP::textFromUTF8(reinterpret_cast<const uint8_t*>(value.data()), uint32_t(value.size()), 255);
        } else if (key == "Machine ID") {
            info.machineID = hexValue(value);
        } else if (key == "Database ID") {
            info.databaseID = hexValue(value);
        } else if (key == "Password") {
            info.isPasswordRequired = strcasecmp(value.c_str(), "true") == 0;
        }
    }
    if (!sawKRSh && info.protocolMajorVersion == 1 && info.protocolMinorVersion == 0 && !mNetServiceName.empty())
        info.serverName = DMAP::textFromUTF8(reinterpret_cast<const uint8_t*>(mNetServiceName.data()),
                                             uint32_t(mNetServiceName.size()), 255);
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mNetServiceInfo = info;
}

std::vector<std::pair<std::string, std::string>> DMAPClientService::txtEntries(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> entries;
    const size_t length = std::min<size_t>(text.size(), 65535);
    size_t at = 0;
    while (at < length) {
        size_t end = std::min(text.find('\x01', at), length);
        std::string entry = text.substr(at, end - at);
        size_t equals = entry.find('=');
        std::string key = entry.substr(0, equals);
        if (!key.empty())
            entries.emplace_back(key, equals == std::string::npos ? std::string() : entry.substr(equals + 1));
        at = end + 1;
    }
    return entries;
}

void DMAPClientService::netServiceDidResolveAddress(const DPAPNetServiceResolution& resolved) {
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        if (!mIsResolving || mSocketAddress) return;
    }
    const std::string service = mNetService.description();
    if (resolved.addresses.empty()) return NSLog("%s resolved without addresses"_ns, service.c_str());
    if (resolved.txtRecord) readTXTRecord(txtEntries(*resolved.txtRecord));
    for (size_t i = 0; i < resolved.addresses.size(); ++i) {
        if (resolved.addresses[i].ss_family != AF_INET) continue;
        sockaddr_in address{};
        std::memcpy(&address, &resolved.addresses[i], sizeof address);
        if (objectLogIsEnabled())
            NSLog("found AF_INET address (index = %lu), address: %s"_ns, static_cast<unsigned long>(i),
                  HTTP::hostNameForSocketAddress(address).c_str());
        return setSocketAddress(address);
    }
    NSLog("%s resolved without an IPv4 address"_ns, service.c_str());
}

void DMAPClientService::didNotResolve() {
    if (!mIsResolving) return;
    if (mOwner) mOwner->dmapServiceDidNotResolve(*this);
}

std::string DMAPClientService::urlString() const {
    if (!mSocketAddress) return {};
    std::string host = HTTP::hostNameForSocketAddress(*mSocketAddress);
    if (host.empty()) return {};
    return mScheme + "://" + host + ":" + std::to_string(ntohs(mSocketAddress->sin_port));
}

std::string DMAPClientService::tempPath() const {
    if (!mSocketAddress) return {};
    return TemporaryFolder() + "/DPAP/" + HTTP::hostNameForSocketAddress(*mSocketAddress) + "/" +
           std::to_string(ntohs(mSocketAddress->sin_port));
}

// ---------------------------------------------------------------- info

const DMAPServiceInfo* DMAPClientService::info() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (!mInfo) {
        auto self = shared_from_this();
        DMAPClientInfoRequest request(self);
        request.setGetServerVersion(true);
        if (request.response()) {
            mInfo = request.info();
            mIsKR4Server = request.isResponseFromKestro4();
            mCompatible = -1;
        }
    }
    return mInfo ? &*mInfo : nullptr;
}

bool DMAPClientService::isCompatible() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mCompatible < 0) {
        const DMAPServiceInfo* known = info();
        uint32_t major = known ? known->protocolVersion() >> 16 : mNetServiceInfo.protocolMajorVersion;
        mCompatible = major == 1 ? 1 : 0;
    }
    return mCompatible == 1;
}

bool DMAPClientService::isKestro4Service() { return mInfo && mIsKR4Server; }

bool DMAPClientService::isPasswordRequired() {
    return mInfo ? mInfo->authenticationMethod() != 0 : mNetServiceInfo.isPasswordRequired;
}

bool DMAPClientService::isAuthenticated() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (!mInfo) return false;
    if (!mInfo->isLoginRequired() || mInfo->authenticationMethod() == 0) return true;
    return mSessionId != 0;
}

bool DMAPClientService::attemptToAuthenticate() {
    const DMAPServiceInfo* known = info();
    if (!known) return false;
    if (!known->isLoginRequired() || known->authenticationMethod() == 0) return true;
    return sessionId() != 0;
}

std::optional<std::string> DMAPClientService::askPassword() {
    return mOwner ? mOwner->dmapServicePassword(*this, mAuthenticationAttempts) : std::nullopt;
}

// The cached credential, none without server info, "" when no password is
// used; false: the password must be asked for.
bool DMAPClientService::knownCredential(std::optional<std::string>& out) {
    out = mAuthenticationString;
    if (mAuthenticationString || !mInfo) return true;
    if (mInfo->authenticationMethod() != 0) return false;
    out = mAuthenticationString = std::string();
    return true;
}

std::optional<std::string> DMAPClientService::authenticationString() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    std::optional<std::string> known;
    if (knownCredential(known)) return known;
    int32_t method = mInfo->authenticationMethod();
    auto password = askPassword();
    if (!password || (method != 1 && method != 2)) return std::nullopt;
    return mAuthenticationString = Base64::base64ForString(mLoginName + ":" + *password);
}

std::optional<std::string> DMAPClientService::OLD_STYLE_authenticationString() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    std::optional<std::string> known;
    if (knownCredential(known)) return known;
    int32_t method = mInfo->authenticationMethod();
    auto password = askPassword();
    if (!password) return std::nullopt;
    std::string encoded = Base64::base64ForString(*password);
    return mAuthenticationString = method == 1 ? mLoginName + ":" + encoded : encoded;
}

// ---------------------------------------------------------------- login

uint32_t DMAPClientService::sessionId() {
    auto self = shared_from_this();  // alive until the caller is done
    std::lock_guard<std::recursive_mutex> hold(mLock);
    // The credentials follow the server info's method: without it a 401 would repeat for ever.
    if (mSessionId == 0 && info()) {
        DMAPClientLoginRequest login(self);
        mSessionId = login.response() ? login.sessionId() : 0;
        if (mSessionId != 0 && DPAP::isUpdateEnabled()) {
            DMAPClientUpdateRequest first(self);
            first.setShouldSendRevision(false);
            if (first.response()) setRevision(first.revisionNumber());
            DMAPClientUpdateRequest waiting(self);
            int fd = retainSessionSocket(true);
            if (fd >= 0) {
                waiting.sendOnSocket(fd);
                releaseSessionSocket();
            }
        }
    }
    return mSessionId;
}

uint32_t DMAPClientService::revision() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mRevision;
}

void DMAPClientService::setRevision(uint32_t revision) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mRevision = revision;
}

// ---------------------------------------------------------------- session socket

int DMAPClientService::retainSessionSocket(bool create) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mSessionSource && mSourceInLoop) {
        NSRunLoop::mainRunLoop()->removeSource(mSessionSource.get(), KRRunLoopMode(NSRunLoopCommonModes));
        mSourceInLoop = false;
    }
    if (mSessionSocket < 0 && !create) return -1;
    int fd = sessionSocket();
    if (fd >= 0) ++mSessionSocketRetainCount;
    return fd;
}

void DMAPClientService::releaseSessionSocket() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mSessionSocketRetainCount > 0 && --mSessionSocketRetainCount == 0 && mSessionSource && !mSourceInLoop) {
        NSRunLoop::mainRunLoop()->addSource(mSessionSource.get(), KRRunLoopMode(NSRunLoopCommonModes));
        mSourceInLoop = true;
    }
}

int DMAPClientService::sessionSocket() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mSessionSocket >= 0) return mSessionSocket;
    int fd = openSocket();
    if (fd < 0) return -1;
    mSessionSocket = fd;
    std::weak_ptr<DMAPClientService> weak = weak_from_this();
    mSessionSource = KRRunLoopSource::sourceWithFileDescriptor(fd, POLLIN, [weak](short) {
        if (auto service = weak.lock()) service->sessionSocketReadCallback();
    });
    return fd;
}

int DMAPClientService::openSocket() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    std::string url = urlString();
    return url.empty() ? -1 : HTTP::newSocketToURL(ClientURL::urlWithString(url));
}

int DMAPClientService::newSocket(bool force) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mSessionSocket >= 0 || force ? openSocket() : -1;
}

void DMAPClientService::closeSessionSocket() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mSessionSource) {
        mSessionSource->invalidate();
        mSessionSource = nullptr;
    }
    mSourceInLoop = false;
    if (mSessionSocket >= 0) HTTP::closeSocket(mSessionSocket);
    mSessionSocket = -1;
    mSessionSocketRetainCount = 0;
}

// An answer nobody waits for (the pending update) or the server closing.
void DMAPClientService::sessionSocketReadCallback() {
    auto self = shared_from_this();
    DMAPClientUpdateRequest update(self);
    int fd = retainSessionSocket(false);
    if (fd < 0) return;
    update.responseOnSocket(fd);
    releaseSessionSocket();
}

// ---------------------------------------------------------------- failures

bool DMAPClientService::conditionResponseForClientRequest(DMAPClientRequest& request, HTTPMessage* message) {
    if (request.isLoginRequest()) {
        if (mIsAuthenticating) return false;
        auto* response = dynamic_cast<HTTPResponse*>(message);
        if (request.condition() == ConditionHTTPStatus && response && response->status() == 401) {
            if (authenticatedLoginTrap(request)) return true;
        }
        _dmapServiceErrorWithRequest(request, message);
        return false;
    }
    if (request.condition() == ConditionHTTPResponse && message && message->error() == ErrorSocketEmpty)
        closeSessionSocket();
    _dmapServiceErrorWithRequest(request, message);
    return false;
}

bool DMAPClientService::authenticatedLoginTrap(DMAPClientRequest& request) {
    mIsAuthenticating = true;
    bool loggedIn = false;
    while (request.condition() != ConditionNoAuthentication) {
        ++mAuthenticationAttempts;
        {
            std::lock_guard<std::recursive_mutex> hold(mLock);
            mAuthenticationString.reset();
        }
        request.setCondition(ConditionNone);
        if (request.response()) {
            loggedIn = true;
            break;
        }
    }
    mAuthenticationAttempts = 0;
    mIsAuthenticating = false;
    return loggedIn;
}

void DMAPClientService::_dmapServiceErrorWithRequest(DMAPClientRequest& request, HTTPMessage* message) {
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        mErrorText = std::string(request.terseIdentifier()) + " (" + DMAPClientRequest::stringForCondition(request.condition()) + ")";
        if (message) {
            auto* response = dynamic_cast<HTTPResponse*>(message);
            mErrorText += std::string(" ") + (response ? "HTTPResponse" : "HTTPRequest") + " (" +
                          HTTPMessage::stringForError(message->error());
            if (response) mErrorText += "/" + std::to_string(response->status());
            mErrorText += ")";
        }
        if (objectLogIsEnabled()) NSLog("%s"_ns, mErrorText.c_str());
        mErrorRequest = &request;
        mErrorMessage = message;
    }
    if (mOwner) mOwner->dmapServiceError(*this);
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mErrorText.clear();
    mErrorRequest = nullptr;
    mErrorMessage = nullptr;
}

DMAPClientRequest* DMAPClientService::errorRequest() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mErrorRequest;
}

HTTPMessage* DMAPClientService::errorMessage() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mErrorMessage;
}

// ---------------------------------------------------------------- remote database

std::shared_ptr<DPAPClientDatabase> DMAPClientService::dpapDatabase() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (!mDPAPDatabase) mDPAPDatabase = std::make_shared<DPAPClientDatabase>(shared_from_this());
    return mDPAPDatabase;
}

std::vector<std::shared_ptr<DPAPClientDatabase>> DMAPClientService::dpapDatabases() { return {dpapDatabase()}; }

bool DMAPClientService::faultDatabase() {
    auto database = dpapDatabase();
    if (database->dmapId() != 0) return true;
    if (!info()) return false;  // the credentials need it; its failure has been reported
    DMAPClientDatabasesRequest request(shared_from_this());
    if (!request.response()) return false;
    if (request.databases().empty()) {
        if (mOwner) mOwner->dmapServiceError(*this);
        return false;
    }
    const DMAPDict& first = request.databases().front();
    database->setId(uint32_t(first.number("dmap.itemid")));
    if (first.values.count("dmap.itemname")) database->setName(first.text("dmap.itemname"));
    database->setContainerCount(uint32_t(first.number("dmap.containercount")));
    database->setItemCount(uint32_t(first.number("dmap.itemcount")));
    return true;
}

// ---------------------------------------------------------------- logout and unload

void DMAPClientService::sendQuickLogout() {
    std::string url = urlString() + "/logout?session-id=" + std::to_string(mSessionId);
    HTTPRequest request(ClientURL::urlWithString(url));
    request.setHeaderValue(HTTP::hostNameForSocketAddress(*mSocketAddress), "Host");
    request.setHeaderValue("1.1", "Client-DPAP-Version");
    request.setHeaderValue(DMAPClientRequest::userAgent(), "User-Agent");
    if (mAuthenticationString && !mAuthenticationString->empty())
        request.setHeaderValue("Basic " + *mAuthenticationString, "Authorization");
    request.setHeaderValue("Close", "Connection");
    int fd = retainSessionSocket(false);
    if (fd < 0) return;
    mHasNotSentLogout = false;
    request.writeToSocket(fd);
    releaseSessionSocket();
}

std::shared_ptr<DPAPClientItemDataRequestHandler> DMAPClientService::itemDataRequestHandlerForType(const std::string& type) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const bool thumb = type == "dpap.thumb";
    auto& handler = thumb ? mThumbRequestHandler : mHiResRequestHandler;
    if (!handler) handler = std::make_shared<DPAPClientItemDataRequestHandler>(dpapDatabase(), thumb ? "dpap.thumb" : "dpap.hires");
    return handler;
}

void DMAPClientService::cancelPendingItemDataRequests() {
    std::shared_ptr<DPAPClientItemDataRequestHandler> handlers[2];
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        handlers[0] = mThumbRequestHandler;
        handlers[1] = mHiResRequestHandler;
    }
    for (const auto& handler : handlers)
        if (handler) handler->cancel();
}

void DMAPClientService::dpapClientItemDataRequestHandlerDiskSpaceError(DPAPClientItemDataRequestHandler*) {
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        if (mDidRunDiskSpaceErrorAlert) return;
        mDidRunDiskSpaceErrorAlert = true;
    }
    KRPerformOnMainThread(
        [self = shared_from_this()] {
            if (DMAPClientServiceOwner* owner = self->mOwner) owner->dmapServiceDiskSpaceError(*self);
        },
        false);
}

void DMAPClientService::unload() {
    // The handlers are let go of first, outside the session's lock: a
    // blocking fetch holds its handler's lock while it uses the session.
    std::shared_ptr<DPAPClientItemDataRequestHandler> handlers[2];
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        handlers[0] = std::move(mThumbRequestHandler);
        handlers[1] = std::move(mHiResRequestHandler);
        mThumbRequestHandler = mHiResRequestHandler = nullptr;
        mDidRunDiskSpaceErrorAlert = false;
    }
    // Fetches still running hold the database until they end but store nothing more.
    for (const auto& handler : handlers)
        if (handler) {
            handler->cancel();
            handler->resetDatabase(nullptr);
        }
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mHasNotSentLogout && mSessionId != 0) sendQuickLogout();
    closeSessionSocket();
    mSessionId = 0;
    if (mDPAPDatabase) mDPAPDatabase->unload();
    mDPAPDatabase = nullptr;
    std::string folder = tempPath();
    if (!folder.empty() && DPAPItemFileStore(folder).removeAll()) rmdir(folder.c_str());
    mAuthenticationString.reset();
}

void DMAPClientService::stop() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mIsResolving = false;
    mOwner = nullptr;
}
