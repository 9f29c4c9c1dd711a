#include "Print/BookSharpeningAttributes.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Network/HTTPClient.h"
#include "platform/Network/HTTPMessage.h"

#include <mutex>
#include <optional>

KR_DEFINE_CLASS(BookSharpeningAttributes, NSObject)

namespace {

std::mutex gBoundsMutex;
std::optional<BookSharpeningAttributes::FetchBounds> gTestBounds;

// The body of an https GET within the bounds; nil for anything else.
Ref<NSData> fetchBounded(const Ref<NSString> &address) {
    Ref<NSURL> url = address ? NSURL::URLWithString(address) : nullptr;
    Ref<NSString> scheme = url ? url->scheme() : nullptr;
    if (!scheme || !scheme->lowercaseString()->isEqualToString("https"_ns)) return nullptr;
    const BookSharpeningAttributes::FetchBounds limits = BookSharpeningAttributes::fetchBounds();
    HTTPTimeouts bounds;
    bounds.connectSeconds = limits.connectSeconds;
    bounds.totalSeconds = limits.totalSeconds;
    HTTPSetThreadTimeouts(&bounds);
    HTTPRequestClient client;
    client.maxBody = limits.maxBytes;
    CFHTTPMessageRef response;
    Ref<NSURL> finalURL;
    CFHTTPMessageRef request = CFHTTPMessageCreateRequest(nullptr, "GET"_ns, url, "HTTP/1.1"_ns);
    const OSStatus rc = HTTPRequestPerform(&client, request, &response, &finalURL, nullptr, kHTTPCollectBody);
    HTTPSetThreadTimeouts(nullptr);
    const long status = rc == 0 && response ? CFHTTPMessageGetResponseStatusCode(response) : 0;
    Ref<NSData> body = client.body;
    HTTPRequestDispose(&client);
    if (status != 200 || !body || body->length() > limits.maxBytes) return nullptr;
    return body;
}

}  // namespace

void BookSharpeningAttributes::setFetchBoundsForTesting(const FetchBounds *bounds) {
    std::lock_guard<std::mutex> guard(gBoundsMutex);
    if (bounds) gTestBounds = *bounds;
    else gTestBounds.reset();
}

BookSharpeningAttributes::FetchBounds BookSharpeningAttributes::fetchBounds() {
    std::lock_guard<std::mutex> guard(gBoundsMutex);
    return gTestBounds.value_or(kFetchBounds);
}

Ref<BookSharpeningAttributes> BookSharpeningAttributes::initWithURL(const Ref<NSString> &url) {
    Ref<NSData> data = fetchBounded(url);
    return initWithPropertyList(data ? NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable)
                                     : id());
}

Ref<BookSharpeningAttributes> BookSharpeningAttributes::initWithPropertyList(const id &plist) {
    auto attributes = makeRef<BookSharpeningAttributes>();
    auto list = kr_cast<NSDictionary>(plist);
    if (!list) return attributes;
    if (auto version = kr_cast<NSNumber>(list->objectForKey("Version"_ns))) attributes->mVersion = version->intValue();
    auto settings = kr_cast<NSArray>(list->objectForKey("Settings"_ns));
    if (!settings) return attributes;
    for (const id &item : *settings) {
        auto entry = kr_cast<NSDictionary>(item);
        auto product = entry ? kr_cast<NSString>(entry->objectForKey("Product"_ns)) : nullptr;
        if (!product) continue;
        auto kept = NSMutableDictionary::dictionary();
        for (const char *side : {"Inside", "Outside"})
            if (auto values = kr_cast<NSDictionary>(entry->objectForKey(NSString::stringWithUTF8String(side))))
                kept->setObject(values, NSString::stringWithUTF8String(side));
        attributes->mProductAttributes->setObject(kept, product);
    }
    return attributes;
}

Ref<NSDictionary> BookSharpeningAttributes::attributesForProduct(const Ref<NSString> &product) const {
    return product ? kr_cast<NSDictionary>(mProductAttributes->objectForKey(product)) : nullptr;
}

Ref<NSNumber> BookSharpeningAttributes::valueForProduct(const Ref<NSString> &product, bool inside,
                                                       const char *key) const {
    Ref<NSDictionary> attributes = attributesForProduct(product);
    auto side = attributes ? kr_cast<NSDictionary>(attributes->objectForKey(inside ? "Inside"_ns : "Outside"_ns))
                           : nullptr;
    return side ? kr_cast<NSNumber>(side->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

Ref<NSNumber> BookSharpeningAttributes::falloffForProduct(const Ref<NSString> &product, bool inside) const {
    return valueForProduct(product, inside, "Falloff");
}
Ref<NSNumber> BookSharpeningAttributes::sharpnessForProduct(const Ref<NSString> &product, bool inside) const {
    return valueForProduct(product, inside, "Sharpness");
}
Ref<NSNumber> BookSharpeningAttributes::edgeScaleForProduct(const Ref<NSString> &product, bool inside) const {
    return valueForProduct(product, inside, "EdgeScale");
}
