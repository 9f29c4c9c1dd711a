// BookSharpeningAttributes: the sharpening settings of production images per
// product, from the property list of the configuration service: "Version"
// and "Settings", entries by "Product" with their "Inside" (interior pages)
// and "Outside" (covers) dictionaries of "Falloff", "Sharpness" and
// "EdgeScale". A later entry of a product replaces an earlier one.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <cstdint>

// How long a fetch of the list may take and how much of it is read.
struct BookSharpeningFetchBounds {
    double connectSeconds = 10, totalSeconds = 30;
    size_t maxBytes = 1 << 20;
};

class BookSharpeningAttributes : public NSObject {
    KR_DECLARE_CLASS(BookSharpeningAttributes, NSObject)
public:
    BookSharpeningAttributes() = default;
    // Reads the list from an https address (10 s to connect, 30 s in all, at
    // most 1 MiB); nothing read, or any other address: no products, version 0.
    static Ref<BookSharpeningAttributes> initWithURL(const Ref<NSString> &url);
    // The settings of a list already read (nil: none).
    static Ref<BookSharpeningAttributes> initWithPropertyList(const id &plist);

    int32_t version() const { return mVersion; }
    Ref<NSDictionary> attributesForProduct(const Ref<NSString> &product) const;
    Ref<NSNumber> falloffForProduct(const Ref<NSString> &product, bool inside) const;
    Ref<NSNumber> sharpnessForProduct(const Ref<NSString> &product, bool inside) const;
    Ref<NSNumber> edgeScaleForProduct(const Ref<NSString> &product, bool inside) const;

    using FetchBounds = BookSharpeningFetchBounds;
    static constexpr FetchBounds kFetchBounds{};
    // For tests: the bounds of the fetches from now on (nullptr: kFetchBounds).
    static void setFetchBoundsForTesting(const FetchBounds *bounds);
    static FetchBounds fetchBounds();

private:
    Ref<NSNumber> valueForProduct(const Ref<NSString> &product, bool inside, const char *key) const;

    Ref<NSMutableDictionary> mProductAttributes = NSMutableDictionary::dictionary();
    int32_t mVersion = 0;
};
