#include "Sharing/Client/DMAPClientRequest.h"

#include "Sharing/Client/ClientRaise.h"
#include "Sharing/Client/DMAPClientService.h"

#include <cstdlib>
#include <mutex>

namespace {

const char* const kConditionNames[] = {"ConditionNone",         "ConditionNoAuthentication", "ConditionURL",
                                       "ConditionHTTPRequest",  "ConditionHTTPResponse",     "ConditionHTTPStatus",
                                       "ConditionNoSession",    nullptr,                     "ConditionParseError"};

std::mutex gVersionLock;
std::string gApplicationVersion = "1.0";

const char* const kMetaFields =
    "dpap.aspectratio,dmap.itemid,dmap.itemname,dpap.imagefilename,dpap.imagefilesize,dpap.creationdate,"
    "dpap.imagepixelwidth,dpap.imagepixelheight,dpap.imageformat,dpap.imagerating,dpap.imagecomments,"
    "dpap.imagelargefilesize";

}  // namespace

DMAPClientRequest::DMAPClientRequest(std::shared_ptr<DMAPClientService> service)
    : mDMAPService(std::move(service)), mResponseTimeout(responseTimeout()) {}

const char* DMAPClientRequest::stringForCondition(int32_t condition) {
    if (condition < 0 || condition >= int32_t(sizeof kConditionNames / sizeof kConditionNames[0]) ||
        !kConditionNames[condition])
        return "Condition";
    return kConditionNames[condition];
}

int32_t DMAPClientRequest::responseTimeout() {
    static const int32_t seconds = [] {
        std::string text = DMAP::defaultsText("DMAPClient.responseTimeout", false);
        long value = text.empty() ? 90 : std::strtol(text.c_str(), nullptr, 10);
        return value > 0 && value < 86400 ? int32_t(value) : 90;
    }();
    return seconds;
}

void DMAPClientRequest::setApplicationVersion(const std::string& version) {
    std::lock_guard<std::mutex> hold(gVersionLock);
    gApplicationVersion = version;
}

std::string DMAPClientRequest::userAgent() {
    std::lock_guard<std::mutex> hold(gVersionLock);
    return "Kestro/" + gApplicationVersion + "  (Macintosh; N; PPC)";
}

bool DMAPClientRequest::requiresLogin() const {
    if (!isPostLogin()) return false;
    const DMAPServiceInfo* info = mDMAPService->info();
    return info && info->isLoginRequired();
}

std::string DMAPClientRequest::authenticationBearingBaseURLString() {
    std::string base = mDMAPService->urlString();
    if (!requiresAuthentication()) return base;
    if (mDMAPService->isKestro4Service()) {
        size_t slashes = base.find("//");
        if (slashes == std::string::npos)
            ClientRaise("NSInvalidArgumentException", "DMAPClientRequest", "_authenticationBearingBaseURLString");
        auto credential = mDMAPService->OLD_STYLE_authenticationString();
        if (!credential) {
            setCondition(ConditionNoAuthentication);
            return {};
        }
        if (!credential->empty()) base.insert(slashes + 2, *credential + "@");
        return base;
    }
    if (!mDMAPService->authenticationString()) {
        setCondition(ConditionNoAuthentication);
        return {};
    }
    return base;
}

void DMAPClientRequest::appendArgumentsToURLString(std::string& url) {
    std::string arguments = "?";
    if (requiresLogin()) {
        uint32_t session = mDMAPService->sessionId();
        if (session == 0) {
            setCondition(ConditionNoSession);
            url.clear();
            return;
        }
        arguments += "session-id=" + std::to_string(session);
    }
    if (mShouldSendRevision && DPAP::isUpdateEnabled()) {
        if (arguments.size() > 1) arguments += "&";
        arguments += "revision=" + std::to_string(mDMAPService->revision());
    }
    if (arguments.size() > 1) url += arguments;
}

std::string DMAPClientRequest::requestURLString() {
    std::string url = authenticationBearingBaseURLString();
    if (url.empty()) return url;
    url += relativePath();
    appendArgumentsToURLString(url);
    return url;
}

void DMAPClientRequest::willWriteRequest(HTTPRequest& request, int) {
    request.setHeaderValue(HTTP::hostNameForSocketAddress(mDMAPService->socketAddress()), "Host");
    request.setHeaderValue(userAgent(), "User-Agent");
    request.setHeaderValue("1.1", "Client-DPAP-Version");
    if (requiresAuthentication()) {
        auto credential = mDMAPService->authenticationString();
        if (credential && !credential->empty()) request.setHeaderValue("Basic " + *credential, "Authorization");
    }
    if (mRequiresConnectionClose) request.setHeaderValue("Close", "Connection");
}

bool DMAPClientRequest::send(int fd, std::unique_ptr<HTTPRequest>& written) {
    std::string url = requestURLString();
    if (url.empty()) {
        setCondition(ConditionURL, true);
        return false;
    }
    written = std::make_unique<HTTPRequest>(ClientURL::urlWithString(url));
    willWriteRequest(*written, fd);
    if (written->writeToSocket(fd)) return true;
    setCondition(ConditionHTTPRequest);
    return false;
}

bool DMAPClientRequest::sendOnSocket(int fd) {
    std::unique_ptr<HTTPRequest> written;
    return send(fd, written);
}

bool DMAPClientRequest::conditionResponse(HTTPMessage* message) {
    return mDMAPService->conditionResponseForClientRequest(*this, message);
}

bool DMAPClientRequest::response() {
    if (mCondition != ConditionNone) ClientRaise("NSInternalInconsistencyException", "DMAPClientRequest", "response");
    bool heldSession = false;
    if (mSocket < 0) {
        mSocket = mDMAPService->retainSessionSocket(true);
        if (mSocket < 0) {
            setCondition(ConditionNoConnection);
            return conditionResponse(nullptr);
        }
        heldSession = true;
    }
    std::unique_ptr<HTTPRequest> written;
    bool result = send(mSocket, written) ? responseOnSocket(mSocket) : conditionResponse(written.get());
    if (heldSession) mDMAPService->releaseSessionSocket();
    return result;
}

bool DMAPClientRequest::parseHTTPResponse(HTTPResponse& response) {
    auto answer = dictionaryForResponse(response.contentData());
    return answer && applyResponseDictionary(*answer);
}

bool DMAPClientRequest::responseOnSocket(int fd) {
    HTTPResponse response;
    mReadingSocket = fd;
    if (!response.readFromSocket(fd, mResponseTimeout, readResponseContent())) {
        setCondition(ConditionHTTPResponse);
    } else if (response.status() != 200) {
        setCondition(ConditionHTTPStatus);
    } else {
        willParseResponse(response);
        if (mGetServerVersion) mIsKR4Server = response.headerValueForField("DPAP-Server").find("Kestro/4.") != std::string::npos;
        if (response.headerValueForField("Content-Type") != "application/x-dmap-tagged") setCondition(ConditionParseError);
        else if (!parseHTTPResponse(response)) setCondition(ConditionHTTPResponse);
    }
    return mCondition == ConditionNone || conditionResponse(&response);
}

// ---------------------------------------------------------------- subclasses

bool DMAPClientInfoRequest::applyResponseDictionary(const DMAPDict& answer) {
    mInfo.setName(answer.text("dmap.itemname"));
    mInfo.setProtocolVersion(uint32_t(answer.number("dmap.protocolversion")));
    mInfo.setAuthenticationMethod(int32_t(answer.number("dmap.authenticationmethod")));
    mInfo.setDatabaseCount(int32_t(answer.number("dmap.databasecount")));
    mInfo.setTimeoutInterval(uint32_t(answer.number("dmap.timeoutinterval")));
    mInfo.setLoginRequired(answer.number("dmap.isLoginRequired") != 0);
    mInfo.setAutoLogoutSupported(answer.number("dmap.isAutoLogoutSupported") != 0);
    mInfo.setExtensionsSupported(answer.number("dmap.isExtensionsSupported") != 0);
    mInfo.setIndexSupported(answer.number("dmap.isIndexSupported") != 0);
    mInfo.setBrowseSupported(answer.number("dmap.isBrowseSupported") != 0);
    mInfo.setQuerySupported(answer.number("dmap.isQuerySupported") != 0);
    mInfo.setResolveSupported(answer.number("dmap.isResolveSupported") != 0);
    mInfo.setUpdateSupported(answer.number("dmap.isUpdateSupported") != 0);
    mInfo.setPersistentIdsSupported(answer.number("dmap.isPersistentIDsSupported") != 0);
    return true;
}

bool DMAPClientLoginRequest::applyResponseDictionary(const DMAPDict& answer) {
    mSessionId = uint32_t(answer.number("dmap.sessionid"));
    return true;
}

bool DMAPClientUpdateRequest::parseHTTPResponse(HTTPResponse& response) {
    auto revision = DMAPResponse::parseUpdate(response.contentData());
    if (revision) mRevisionNumber = *revision;
    return revision.has_value();
}

DMAPClientLogoutRequest::DMAPClientLogoutRequest(std::shared_ptr<DMAPClientService> service)
    : DMAPClientRequest(std::move(service)) {
    setShouldSendRevision(false);
    setShouldSendConnectionClose(true);
}

bool DMAPClientDatabasesRequest::applyResponseDictionary(const DMAPDict& answer) {
    mDatabases = answer.list("dmap.databases");
    return true;
}

DMAPClientContainersRequest::DMAPClientContainersRequest(std::shared_ptr<DMAPClientService> service,
                                                         int32_t databaseId)
    : DMAPClientRequest(std::move(service)), mDatabaseId(databaseId) {}

std::string DMAPClientContainersRequest::relativePath() {
    return "/databases/" + std::to_string(mDatabaseId) + "/containers";
}

bool DMAPClientContainersRequest::applyResponseDictionary(const DMAPDict& answer) {
    mContainers = answer.list("dmap.containers");
    mBaseContainerId = uint32_t(answer.number("dmap.basecontainerid"));
    return true;
}

DMAPClientContainerItemsRequest::DMAPClientContainerItemsRequest(std::shared_ptr<DMAPClientService> service,
                                                                 int32_t databaseId, int32_t containerId)
    : DMAPClientRequest(std::move(service)), mDatabaseId(databaseId), mContainerId(containerId) {}

std::string DMAPClientContainerItemsRequest::relativePath() {
    return "/databases/" + std::to_string(mDatabaseId) + "/containers/" + std::to_string(mContainerId) + "/items";
}

void DMAPClientContainerItemsRequest::appendArgumentsToURLString(std::string& url) {
    DMAPClientRequest::appendArgumentsToURLString(url);
    if (url.empty()) return;
    url += url.find('?') != std::string::npos ? "&" : "?";
    url.append("meta=").append(kMetaFields).append("&type=photo");
}

bool DMAPClientContainerItemsRequest::applyResponseDictionary(const DMAPDict& answer) {
    mItems = answer.list("dmap.items");
    return true;
}
