// CachedBundle: a theme bundle (".KRBookTheme") that remembers the values
// the theme catalogue reads from it: ranking, localized name, product type,
// sibling theme and its two property lists, and its update status.
#pragma once

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"

#include <cstdint>

class CachedBundle : public NSBundle {
    KR_DECLARE_CLASS(CachedBundle, NSBundle)
public:
    enum Status : int32_t { kStatusNone = 0, kStatusCurrent = 1, kStatusNeedsUpdate = 2, kStatusUpdated = 3, kStatusNew = 4 };

    CachedBundle() : NSBundle("", "") {}
    CachedBundle(std::string bundlePath, std::string resourcePath)
        : NSBundle(std::move(bundlePath), std::move(resourcePath)) {}
    // nil when the path is not a folder.
    static Ref<CachedBundle> bundleWithPath(const Ref<NSString> &path);

    void setCachedRanking(float ranking) { mRanking = ranking, mRankingIsCached = true; }
    void setCachedName(const Ref<NSString> &name) { mName = name, mNameIsCached = name != nullptr; }
    void setCachedProductType(const Ref<NSString> &type) { mProductType = type, mProductTypeIsCached = type != nullptr; }
    void setCachedSibling(const Ref<NSString> &sibling) { mSibling = sibling, mSiblingIsCached = sibling != nullptr; }
    void setCachedImplementation(const Ref<NSMutableDictionary> &d) { mImplementation = d, mImplementationIsCached = d != nullptr; }
    void setCachedPrototype(const Ref<NSMutableDictionary> &d) { mPrototype = d, mPrototypeIsCached = d != nullptr; }

    float cachedRanking() const { return mRanking; }
    Ref<NSString> cachedName() const { return mName; }
    Ref<NSString> cachedProductType() const { return mProductType; }
    Ref<NSString> cachedSibling() const { return mSibling; }
    Ref<NSMutableDictionary> cachedImplementation() const { return mImplementation; }
    Ref<NSMutableDictionary> cachedPrototype() const { return mPrototype; }

    bool rankingIsCached() const { return mRankingIsCached; }
    bool nameIsCached() const { return mNameIsCached; }
    bool productTypeIsCached() const { return mProductTypeIsCached; }
    bool siblingIsCached() const { return mSiblingIsCached; }
    bool implementationIsCached() const { return mImplementationIsCached; }
    bool prototypeIsCached() const { return mPrototypeIsCached; }

    int32_t status() const { return mStatus; }
    void setStatus(int32_t status) { mStatus = status; }
    Ref<NSDictionary> updateDescription() const { return mUpdateDescription; }
    void setUpdateDescription(const Ref<NSDictionary> &d) { mUpdateDescription = d; }

    // "CachedBundle: <identifier> Type: <product type> Status: <word>".
    Ref<NSString> description() const override;

private:
    bool mRankingIsCached = false, mNameIsCached = false, mProductTypeIsCached = false, mSiblingIsCached = false,
         mImplementationIsCached = false, mPrototypeIsCached = false;
    float mRanking = 0;
    Ref<NSString> mName, mProductType, mSibling;
    Ref<NSMutableDictionary> mImplementation, mPrototype;
    Ref<NSDictionary> mUpdateDescription;
    int32_t mStatus = kStatusNone;
};
