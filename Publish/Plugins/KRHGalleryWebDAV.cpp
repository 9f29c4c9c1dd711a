// The web gallery's WebDAV requests.
#include "Publish/Plugins/KRHGalleryWebDAV.h"

#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/Plugins/KRHFeedService.h"
#include "Publish/Plugins/KRHGalleryFiles.h"
#include "Utils/TextEncodings.h"

#include "platform/Foundation/NSXMLNode.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr NSInteger kBadServerResponse = -1011, kConnectionLost = -1005, kTooLong = -1103;
constexpr OSStatus kBodyCutShort = -39;  // the body ended before its Content-Length

Ref<NSError> urlError(NSInteger code) { return NSError::errorWithDomain(KRHURLErrorDomain.str(), code, nullptr); }

void collectHrefs(const Ref<NSXMLNode> &node, std::vector<Ref<NSString>> &out) {
    auto element = kr_cast<NSXMLElement>(node);
    if (!element) return;
    if (element->localName()->isEqualToString("href"_ns)) out.push_back(element->stringValue());
    for (const auto &child : element->childNodes()) collectHrefs(child, out);
}

std::string withoutSlashAtEnd(std::string s) {
    if (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

Ref<NSError> KRHGalleryWebDAV::errorForStatus(long status) { return KRHFeedService::errorForStatus(status); }

Ref<NSError> KRHGalleryWebDAV::errorForFailure(OSStatus failure) {
    return failure == kBodyCutShort ? urlError(kConnectionLost) : KRHFeedService::errorForFailure(failure);
}

void KRHGalleryWebDAV::setGallery(const Ref<NSURL> &gallery) {
    std::lock_guard<std::mutex> g(mMutex);
    mGallery = gallery;
}

void KRHGalleryWebDAV::setAccount(const Ref<NSString> &user, const Ref<NSString> &password) {
    std::lock_guard<std::mutex> g(mMutex);
    mUser = user;
    mPassword = password;
}

void KRHGalleryWebDAV::setUserAgent(const Ref<NSString> &agent) {
    std::lock_guard<std::mutex> g(mMutex);
    mUserAgent = agent;
}

bool KRHGalleryWebDAV::credentialsGoTo(const Ref<NSURL> &url) { return KRHFeedService::sameOrigin(mGallery, url); }

Ref<NSError> KRHGalleryWebDAV::perform(const char *method, const Ref<NSURL> &url, const Ref<NSData> &body,
                                       const Ref<NSString> &contentType, long *status, Ref<NSData> *answer) {
    if (!url || !url->host()) return urlError(-1000);
    CFHTTPMessageRef request =
        CFHTTPMessageCreateRequest(nullptr, NSString::stringWithUTF8String(method), url, "HTTP/1.1"_ns);
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (mUserAgent) CFHTTPMessageSetHeaderFieldValue(request, "User-Agent"_ns, mUserAgent);
        if (mUser && mUser->length() && mPassword && credentialsGoTo(url)) {
            std::string pair = mUser->UTF8String() + ":" + mPassword->UTF8String();
            CFHTTPMessageSetHeaderFieldValue(
                request, "Authorization"_ns,
                "Basic "_ns->stringByAppendingString(stringByBase64EncodingBytes(pair.data(), pair.size())));
        }
    }
    if (contentType) CFHTTPMessageSetHeaderFieldValue(request, "Content-Type"_ns, contentType);
    if (strcmp(method, "PROPFIND") == 0) CFHTTPMessageSetHeaderFieldValue(request, "Depth"_ns, "1"_ns);
    if (body) CFHTTPMessageSetBody(request, body);
    CFHTTPMessageRef response;
    Ref<NSData> received;
    if (Ref<NSError> failed = errorForFailure(mRequests.perform(request, &response, &received))) return failed;
    *status = CFHTTPMessageGetResponseStatusCode(response);
    if (answer) *answer = received;
    return nullptr;
}

Ref<NSError> KRHGalleryWebDAV::makeCollection(const Ref<NSURL> &url) {
    long status = 0;
    if (Ref<NSError> failed = perform("MKCOL", url, nullptr, nullptr, &status, nullptr)) return failed;
    return status == 405 ? nullptr : errorForStatus(status);
}

Ref<NSError> KRHGalleryWebDAV::put(const Ref<NSURL> &url, const Ref<NSData> &body, const Ref<NSString> &contentType) {
    long status = 0;
    if (Ref<NSError> failed = perform("PUT", url, body ? body : NSData::data(), contentType, &status, nullptr))
        return failed;
    return errorForStatus(status);
}

Ref<NSData> KRHGalleryWebDAV::get(const Ref<NSURL> &url, NSUInteger limit, Ref<NSError> *error) {
    long status = 0;
    Ref<NSData> body;
    Ref<NSError> failed = perform("GET", url, nullptr, nullptr, &status, &body);
    if (!failed) failed = errorForStatus(status);
    if (!failed && body->length() > limit) failed = urlError(kTooLong);
    if (error) *error = failed;
    return failed ? nullptr : body;
}

Ref<NSError> KRHGalleryWebDAV::remove(const Ref<NSURL> &url) {
    long status = 0;
    if (Ref<NSError> failed = perform("DELETE", url, nullptr, nullptr, &status, nullptr)) return failed;
    return status == 404 ? nullptr : errorForStatus(status);
}

Ref<NSArray> KRHGalleryWebDAV::list(const Ref<NSURL> &collection, Ref<NSError> *error) {
    static const char kAsk[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                               "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/></D:prop></D:propfind>";
    long status = 0;
    Ref<NSData> body;
    Ref<NSError> failed = perform("PROPFIND", collection, NSData::dataWithBytes(kAsk, sizeof kAsk - 1),
                                  "application/xml; charset=utf-8"_ns, &status, &body);
    if (!failed && status != 207) failed = status / 100 == 2 ? urlError(kBadServerResponse) : errorForStatus(status);
    Ref<NSArray> names = failed ? nullptr : memberNames(body, collection->path());
    if (!failed && !names) failed = urlError(kBadServerResponse);
    if (error) *error = failed;
    return names;
}

// Each href is the member's address or path; the collection's own entry is
// left out. A member that is no plain name below the collection spoils the
// whole listing.
Ref<NSArray> KRHGalleryWebDAV::memberNames(const Ref<NSData> &multistatus, const Ref<NSString> &collectionPath) {
    if (!multistatus || multistatus->length() > KRHGalleryAlbumFileMaximumLength) return nullptr;
    auto document = NSXMLDocument::documentWithData(multistatus, 0, nullptr);
    if (!document || !document->rootElement()) return nullptr;
    std::vector<Ref<NSString>> hrefs;
    collectHrefs(document->rootElement(), hrefs);
    const std::string folder = withoutSlashAtEnd(collectionPath ? collectionPath->UTF8String() : "") + "/";
    auto names = NSMutableArray::array();
    for (const auto &href : hrefs) {
        Ref<NSURL> url = NSURL::URLWithString(href);
        Ref<NSString> path = url && url->scheme() ? url->path() : KRHGalleryUnescapedText(href);
        if (!path || !path->length()) return nullptr;
        std::string text = path->UTF8String();
        if (text[0] == '/') {
            if (withoutSlashAtEnd(text) + "/" == folder) continue;  // the collection itself
            if (text.compare(0, folder.size(), folder) != 0) return nullptr;
            text.erase(0, folder.size());
        }
        auto name = NSString::stringWithUTF8String(withoutSlashAtEnd(text));
        if (!KRHGalleryIsPlainName(name)) return nullptr;
        names->addObject(name);
    }
    return names;
}
