// The feed plug-in: the subscription's feed and its photos over HTTP.
#include "Publish/Plugins/KRHFeedService.h"

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/KRHPhotoObjectImpl.h"
#include "Utils/TextEncodings.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSValue.h"

#include <strings.h>

KR_DEFINE_CLASS(KRHFeedService, NSObject)
KRH_PUBLISH_SERVICE_CLASS(KRHFeedService)

NSClass *KRHFeedServiceClass() { return KRHFeedService::classObject(); }

namespace {

// NSURLErrorDomain codes.
constexpr NSInteger kCancelled = -999, kBadURL = -1000, kTimedOut = -1001, kUnsupportedURL = -1002,
                    kCannotFindHost = -1003, kCannotConnect = -1004, kBadServerResponse = -1011,
                    kAuthenticationRequired = -1013, kCannotDecode = -1016, kFileDoesNotExist = -1100,
                    kTooLong = -1103;

struct FailureCode {
    OSStatus failure;
    NSInteger code;
};
const FailureCode kFailures[] = {
    {KRHServiceRequestAbortedErr, kCancelled}, {kHTTPTimeoutErr, kTimedOut},
    {kHTTPUnknownHostErr, kCannotFindHost},    {-108, kTooLong},
};

Ref<NSError> urlError(NSInteger code, const Ref<NSDictionary> &info = nullptr) {
    return NSError::errorWithDomain(KRHURLErrorDomain.str(), code, info);
}

bool sameText(const Ref<NSString> &a, const Ref<NSString> &b) {
    if (!a || !b) return !a && !b;
    return strcasecmp(a->UTF8String().c_str(), b->UTF8String().c_str()) == 0;
}

long portOf(const Ref<NSURL> &url) {
    if (Ref<NSNumber> port = url->port()) return port->longValue();
    return sameText(url->scheme(), "https"_ns) ? 443 : 80;
}

}  // namespace

// ---- Errors and addresses

Ref<NSError> KRHFeedService::errorForStatus(long status) {
    if (status >= 200 && status < 300) return nullptr;
    if (status == 401) return urlError(kAuthenticationRequired);
    if (status == 404 || status == 410) return urlError(kFileDoesNotExist);
    return urlError(kBadServerResponse, NSDictionary::dictionaryWithObjectsAndKeys(
                                            NSNumber::numberWithLong(status), "KRH_HTTP_STATUS_CODE"_ns));
}

Ref<NSError> KRHFeedService::errorForFailure(OSStatus failure) {
    if (failure == 0) return nullptr;
    for (const FailureCode &f : kFailures)
        if (f.failure == failure) return urlError(f.code);
    return urlError(kCannotConnect);
}

Ref<NSURL> KRHFeedService::fetchableURL(const Ref<NSString> &address) {
    Ref<NSString> text = address ? KRHDownloadableURLString(address) : nullptr;
    Ref<NSURL> url = text ? NSURL::URLWithString(text) : nullptr;
    if (!url || !url->host() || !url->host()->length()) return nullptr;
    Ref<NSString> scheme = url->scheme();
    return sameText(scheme, "http"_ns) || sameText(scheme, "https"_ns) ? url : nullptr;
}

// ---- State

bool KRHFeedService::initSession() {
    mRequests.reset();
    setError(nullptr);
    return true;
}

void KRHFeedService::setUsernameSetPassword(const Ref<NSString> &username, const Ref<NSString> &password) {
    std::lock_guard<std::mutex> g(mMutex);
    mUsername = username;
    mPassword = password;
}

Ref<NSString> KRHFeedService::serviceUsername() {
    std::lock_guard<std::mutex> g(mMutex);
    return mServiceUsername;
}

void KRHFeedService::setServiceUsername(const Ref<NSString> &name) {
    std::lock_guard<std::mutex> g(mMutex);
    mServiceUsername = name;
}

Ref<NSString> KRHFeedService::username() {
    std::lock_guard<std::mutex> g(mMutex);
    return mUsername;
}

Ref<NSString> KRHFeedService::password() {
    std::lock_guard<std::mutex> g(mMutex);
    return mPassword;
}

Ref<NSError> KRHFeedService::error() {
    std::lock_guard<std::mutex> g(mMutex);
    return mError;
}

void KRHFeedService::setError(const Ref<NSError> &error) {
    std::lock_guard<std::mutex> g(mMutex);
    mError = error;
}

Ref<NSString> KRHFeedService::subscribeURL() {
    std::lock_guard<std::mutex> g(mMutex);
    return mSubscribeURL;
}

void KRHFeedService::setSubscribeURL(const Ref<NSString> &url) {
    std::lock_guard<std::mutex> g(mMutex);
    mSubscribeURL = url;
}

Ref<NSString> KRHFeedService::directoryName() {
    if (mDirectoryName && mDirectoryName->length()) return mDirectoryName;
    Ref<NSURL> url = fetchableURL(subscribeURL());
    Ref<NSString> name = url ? url->lastPathComponent() : nullptr;
    return name && name->length() ? name : subscribeURL();
}

bool KRHFeedService::refusePublishing() {
    setError(urlError(kUnsupportedURL));
    return false;
}

// A feed has no albums to list: the listing ends at once, empty.
void KRHFeedService::listPublishedAlbumsToTarget(const id &target, SEL selector, const id &context) {
    KRHListingCompletion::send(target, selector, self(), NSArray::array(), nullptr, context);
}

void KRHFeedService::listContentsOfPublishedAlbum(const Ref<NSString> &, const id &target, SEL selector,
                                                  const id &context) {
    KRHListingCompletion::send(target, selector, self(), NSArray::array(), nullptr, context);
}

// ---- Fetching

// The credentials go with a request only to the feed's own scheme, host and port.
bool KRHFeedService::credentialsGoTo(const Ref<NSURL> &url) { return sameOrigin(fetchableURL(subscribeURL()), url); }

bool KRHFeedService::sameOrigin(const Ref<NSURL> &a, const Ref<NSURL> &b) {
    return a && b && sameText(a->scheme(), b->scheme()) && sameText(a->host(), b->host()) && portOf(a) == portOf(b);
}

Ref<NSData> KRHFeedService::fetch(const Ref<NSString> &address, NSUInteger limit) {
    Ref<NSURL> url = fetchableURL(address);
    if (!url) {
        setError(urlError(address ? kUnsupportedURL : kBadURL));
        return nullptr;
    }
    CFHTTPMessageRef request = CFHTTPMessageCreateRequest(nullptr, "GET"_ns, url, "HTTP/1.1"_ns);
    if (Ref<NSString> agent = mManager ? mManager->defaultUserAgent() : nullptr)
        CFHTTPMessageSetHeaderFieldValue(request, "User-Agent"_ns, agent);
    Ref<NSString> user = username(), secret = password();
    if (user && user->length() && secret && credentialsGoTo(url)) {
        std::string pair = user->UTF8String() + ":" + secret->UTF8String();
        CFHTTPMessageSetHeaderFieldValue(
            request, "Authorization"_ns,
            "Basic "_ns->stringByAppendingString(stringByBase64EncodingBytes(pair.data(), pair.size())));
    }
    CFHTTPMessageRef response;
    Ref<NSData> body;
    Ref<NSError> error = errorForFailure(mRequests.perform(request, &response, &body));
    if (!error) error = errorForStatus(CFHTTPMessageGetResponseStatusCode(response));
    if (!error && body->length() > limit) error = urlError(kTooLong);
    if (error) {
        setError(error);
        return nullptr;
    }
    return body;
}

bool KRHFeedService::readDistantAlbumIntoDB(const Ref<KRHArchivedPhotoDB> &album, const id &) {
    Ref<NSString> address = subscribeURL();
    Ref<NSData> data = fetch(address, KRHFeedMaximumLength);
    if (!data) return false;
    Ref<NSURL> url = fetchableURL(address);
    if (!album->readRSSFeedData(data, url->absoluteString())) {
        setError(urlError(kCannotDecode));
        return false;
    }
    return true;
}

Ref<NSData> KRHFeedService::getDistantPhoto(const id &photo, NSUInteger size) {
    auto *record = KRHPhotoObject(photo);
    if (!record) return nullptr;
    Ref<NSString> address;
    if (size == KRHPhotoSizeDownloadPreview)
        address = kr_cast<NSString>(record->informationForKey("KRHPublishPhotoPreviewURLKey"_ns));
    if (!address) address = kr_cast<NSString>(record->informationForKey("KRHPublishPhotoURLKey"_ns));
    return fetch(address, NSUInteger(kHTTPMaxBody));
}

void KRHFeedService::beginSettingsInWindow(const id &, const Ref<NSDictionary> &, const id &modalDelegate,
                                          SEL didEndSelector, void *contextInfo, bool, bool) {
    KRSendDidEnd(modalDelegate.get(), didEndSelector, nullptr, 0, contextInfo);
}
