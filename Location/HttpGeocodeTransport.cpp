#include "Location/HttpGeocodeTransport.h"

#include "Location/LocationLookupURLs.h"
#include "Utils/KHttpKit.h"
#include "platform/Foundation/NSURL.h"

HttpGeocodeTransport::HttpGeocodeTransport(std::shared_ptr<GeocodeTransport> local, size_t maxBodyBytes)
    : mLocal(std::move(local)), mMaxBodyBytes(maxBodyBytes) {}

GeocodeResponse HttpGeocodeTransport::getWithHeaders(const std::string &url, const Headers &headers) {
    Ref<NSURL> parsed = NSURL::URLWithString(NSString::stringWithUTF8String(url));
    Ref<NSString> scheme = parsed ? parsed->scheme() : nullptr;
    Ref<NSString> host = parsed ? parsed->host() : nullptr;
    if (!scheme || !host) return {};
    const std::string hostText = host->UTF8String();
    if (hostText == LocationLookupURLs::kLocalHost) return mLocal ? mLocal->getWithHeaders(url, headers) : GeocodeResponse{};
    // Only plain HTTP to a plain host name or address: nothing else of the URL reaches the socket.
    if (scheme->lowercaseString()->UTF8String() != "http" || !LocationLookupURLs::isPlainHostName(hostText)) return {};
    Ref<KHttpRequest> request = KHttpRequest::initWithURL(parsed);
    if (!request) return {};
    request->maxReplyBody = mMaxBodyBytes;
    request->setValue(host, "Host"_ns);
    for (const auto &[name, value] : headers)
        if (name != "Host") request->setValue(NSString::stringWithUTF8String(value), NSString::stringWithUTF8String(name));
    Ref<NSData> body;
    Ref<NSDictionary> replyHeaders;
    GeocodeResponse response;
    response.status = request->get(&body, &replyHeaders);
    // The kit drops a body past its bound: a declared length beyond it is a refused answer.
    auto declared = replyHeaders ? kr_cast<NSString>(replyHeaders->objectForKey("Content-Length"_ns)) : nullptr;
    if (declared && declared->longLongValue() > 0 && size_t(declared->longLongValue()) > mMaxBodyBytes) return {};
    if (body) response.body.assign(reinterpret_cast<const char *>(body->bytes()), body->length());
    return response;
}
