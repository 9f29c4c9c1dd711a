// The page's stored dictionary: its keys, the element lists and the
// background page. Element dictionaries the factory does not read are kept
// and written back at their place.
#include "Book/Elements/KRElementValues.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSValue.h"
#include "ui/controls/KestroExtensions.h"

#include <algorithm>

using namespace kr::elements;

namespace {
constexpr const char *kBackgroundMethods[] = {"BackgroundTile", "BackgroundTileVertical", "BackgroundTileHorizontal",
                                              "BackgroundScale"};

Ref<NSString> str(const char *s) { return NSString::stringWithUTF8String(s); }

int backgroundMethodForString(const Ref<NSString> &name) {
    for (int m = 0; m < 3; ++m)
        if (name && name->isEqualToString(str(kBackgroundMethods[m]))) return m;
    return 3;
}

int blendValue(const Ref<NSDictionary> &d, const char *key) {
    auto name = stringValue(d, key);
    return name ? KRPageElement::blendModeForString(name) : -1;
}

void setBlend(const Ref<NSMutableDictionary> &d, const char *key, int mode) {
    if (mode != -1) setString(d, key, KRPageElement::stringForBlendMode(mode));
}

// Page colours are stored as "r,g,b,a" fractions.
Ref<NSColor> colorOf(const Ref<NSDictionary> &d, const char *key) {
    auto text = stringValue(d, key);
    return text ? colorRepresentedByString(text) : nullptr;
}

// A value of the dictionary read as the type the key wants; nil otherwise.
template <class T>
Ref<T> typed(const Ref<NSDictionary> &d, const char *key) {
    return kr_cast<T>(d->objectForKey(str(key)));
}
}  // namespace

struct KRPageCoding {
    struct FlagKey {
        const char *key;
        bool KRPage::*field;
        bool absent;  // the read default; written only when it differs
    };
    struct TagKey {
        const char *key;
        Ref<NSString> KRPage::*field;
    };
    static constexpr FlagKey kFlags[] = {
        {"SizedForCover", &KRPage::mSizedForCover, false},
        {"FavorAlternativePages", &KRPage::mFavorAlternativePages, false},
        {"ReverseHoleOrder", &KRPage::mReverseHoleOrder, false},
        {"MirrorBackgroundHorizontal", &KRPage::mMirrorBackgroundHorizontal, false},
        {"MirrorBackgroundVertical", &KRPage::mMirrorBackgroundVertical, false},
        {"EndingPage", &KRPage::mIsEndingPage, false},
        {"IncludeBackgroundInAnimation", &KRPage::mAnimationIncludesBackground, true},
        {"HasBeenAltered", &KRPage::mHasBeenAltered, false},
        {"Rotated", &KRPage::mIsRotated, false},
        {"CanBeRotated", &KRPage::mCanBeRotated, true},
        {"PreciseAlignment", &KRPage::mPrecisionAlignment, false}};
    static constexpr TagKey kTags[] = {{"IncreasedHoleCountPage", &KRPage::mIncreasedHoleCountPage},
                                       {"DecreasedHoleCountPage", &KRPage::mDecreasedHoleCountPage},
                                       {"RotationPage", &KRPage::mRotationPage},
                                       {"BackCoverPage", &KRPage::mBackCoverPage},
                                       {"PageType", &KRPage::mPageType},
                                       {"OriginalPageType", &KRPage::mOriginalPageType},
                                       {"PageIcon", &KRPage::mPageIconName},
                                       {"BackgroundImageThumbnail", &KRPage::mBackgroundThumbnailName},
                                       {"PageDesignTag", &KRPage::mPageDesignTag},
                                       {"OriginalPageDesignTag", &KRPage::mOriginalPageDesignTag},
                                       {"SuppressElementsWithName", &KRPage::mElementSuppressionTag}};

    // ---- Writing

    static Ref<NSMutableArray> encodeList(const KRPage::Elements &list, bool skipLinked) {
        auto out = NSMutableArray::array();
        for (const auto &e : list) {
            if (skipLinked && e->isLinkedElement()) continue;
            auto d = NSMutableDictionary::dictionary();
            e->encodeWithDictionary(d);
            out->addObject(d);
        }
        return out;
    }

    // The dictionaries the page did not read, back at their places.
    static Ref<NSMutableArray> withUnread(const Ref<NSMutableArray> &list, const std::vector<KRPage::UnreadElement> &unread) {
        for (const auto &u : unread) list->insertObject(u.dict, std::min<NSUInteger>(u.position, list->count()));
        return list;
    }

    static void writeElements(KRPage &p, const Ref<NSMutableDictionary> &d) {
        for (size_t i = 0; i < p.mElements.size(); ++i) p.mElements[i]->setLayer(static_cast<int>(i));
        for (size_t i = 0; i < p.mGuideElements.size(); ++i) p.mGuideElements[i]->setLayer(static_cast<int>(i));
        auto elements = encodeList(p.mElements, true);
        elements->addObjectsFromArray(encodeList(p.mGuideElements, false));
        d->setObject(withUnread(elements, p.mUnreadElements), "Elements"_ns);
        d->setObject(withUnread(encodeList(p.mPageNumberElements, true), p.mUnreadPageNumbers), "PageNumber"_ns);
        auto preserved = withUnread(encodeList(p.mPreservedPageText, false), p.mUnreadPreservedText);
        if (preserved->count() > 0) d->setObject(preserved, "PreservedText"_ns);
    }

    static void writeBackground(const KRPage &p, const Ref<NSMutableDictionary> &d) {
        if (p.mBackgroundImageName) {
            setString(d, "BackgroundImage", p.mBackgroundImageName);
            int m = p.mBackgroundMethod >= 0 && p.mBackgroundMethod <= 2 ? p.mBackgroundMethod : 3;
            setString(d, "BackgroundMethod", str(kBackgroundMethods[m]));
            if (m != 3 && p.mBackgroundTileWidth > 0) setFloat(d, "BackgroundTileWidth", p.mBackgroundTileWidth);
            if (m != 3 && p.mBackgroundTileHeight > 0) setFloat(d, "BackgroundTileHeight", p.mBackgroundTileHeight);
            if (m != 3 && p.mBackgroundTileRotation != 0)
                setFloat(d, "BackgroundTileRotation", p.mBackgroundTileRotation);
        }
        if (p.mBackgroundImageAlpha != 1.0f) setFloat(d, "BackgroundImageAlpha", p.mBackgroundImageAlpha);
        if (p.mBackgroundColor) setString(d, "BackgroundColor", stringRepresentingColor(p.mBackgroundColor.get()));
        if (p.mBackgroundTextureColor)
            setString(d, "BackgroundTextureColor", stringRepresentingColor(p.mBackgroundTextureColor.get()));
        setBlend(d, "BackgroundTextureColorBlendMode", p.mBackgroundTextureColorBlendMode);
        setBlend(d, "BackgroundBlendMode", p.mBackgroundBlendMode);
        if (p.mBackgroundPageDesignTag) setString(d, "BackgroundPage", p.mBackgroundPageDesignTag);
        if (p.mBackgroundVariants) d->setObject(p.mBackgroundVariants, "BackgroundVariants"_ns);
    }

    static void write(KRPage &p, const Ref<NSMutableDictionary> &d, bool forArchive) {
        for (const auto &k : kFlags)
            if (p.*k.field != k.absent) setBool(d, k.key, p.*k.field);
        for (const auto &k : kTags)
            if (p.*k.field) setString(d, k.key, p.*k.field);
        if (p.mPageSize.width != 0 || p.mPageSize.height != 0) {
            setFloat(d, "Width", p.mPageSize.width);
            setFloat(d, "Height", p.mPageSize.height);
        }
        if (p.mBindingMargin != 0) setFloat(d, "BindingMargin", p.mBindingMargin);
        if (p.mAlternativePageDesigns && p.mAlternativePageDesigns->count() > 0)
            d->setObject(p.mAlternativePageDesigns, "AlternativePages"_ns);
        setInt(d, "HoleCount", p.mTotalHoleCount);
        if (p.mHoleOrder) setString(d, "HoleOrder", p.mHoleOrder->componentsJoinedByString(","_ns));
        writeElements(p, d);
        writeBackground(p, d);
        if (p.mBackgroundPage) {
            auto background = NSMutableDictionary::dictionary();
            p.mBackgroundPage->encodeWithDictionary(background, forArchive);
            d->setObject(background, "BackgroundPageData"_ns);
        }
        if (p.thumbIsDirty) setBool(d, "DirtyThumbnail", true);
        if (forArchive)
            if (auto tiff = p.thumbnailTIFF()) d->setObject(tiff, "ThumbnailData"_ns);
        if (p.mMinAnimatedSceneDuration > 0) setFloat(d, "MinSceneDuration", p.mMinAnimatedSceneDuration);
        if (p.mAnimatedSceneDurationFactor != 1) setFloat(d, "SceneDurationFactor", p.mAnimatedSceneDurationFactor);
        if (p.mParent && p.mParent->themeHasMasterFrames()) setInt(d, "FrameIndex", p.mFrameOption);
        if (p.mParent && p.mParent->themeHasMasterBackgrounds()) setInt(d, "BackgroundIndex", p.mBackgroundOption);
    }

    // ---- Reading

    // Loads each dictionary of the list; those the factory does not read are
    // handed to `unread` with their place.
    template <class Unread>
    static KRPage::Elements load(KRPage &p, const Ref<NSArray> &list, Unread unread) {
        KRPage::Elements out;
        if (!list) return out;
        auto theme = p.templateThemeName();
        for (NSUInteger i = 0; i < list->count(); ++i) {
            auto dict = kr_cast<NSDictionary>(list->objectAtIndex(i));
            auto element = dict ? KRPageElement::loadElementFromDict(dict, &p, theme, p.mPageDesignTag) : nullptr;
            if (!element) {
                if (dict) unread(i, dict);
                continue;
            }
            if (element->layer() == -1) element->setLayer(static_cast<int>(i));
            out.push_back(element);
        }
        return out;
    }

    static auto keepIn(std::vector<KRPage::UnreadElement> &unread) {
        return [&unread](NSUInteger i, const Ref<NSDictionary> &dict) { unread.push_back({i, dict}); };
    }

    static void readElements(KRPage &p, const Ref<NSDictionary> &d) {
        p.mElements.clear();
        p.mGuideElements.clear();
        p.mUnreadElements.clear();
        auto loaded = load(p, typed<NSArray>(d, "Elements"), keepIn(p.mUnreadElements));
        for (const auto &e : loaded) {
            e->setParent(&p);
            (e->isGuideElement() ? p.mGuideElements : p.mElements).push_back(e);
        }
        p.addQueuedElements();
        std::stable_sort(p.mElements.begin(), p.mElements.end(),
                         [](const auto &a, const auto &b) { return a->layer() < b->layer(); });
        if (auto preserved = typed<NSArray>(d, "PreservedText")) {
            p.mUnreadPreservedText.clear();
            p.mPreservedPageText = load(p, preserved, keepIn(p.mUnreadPreservedText));
        }
        p.mPageNumberElements.clear();
        p.mUnreadPageNumbers.clear();
        p.mHasPageNumberList = false;
        if (auto numbers = typed<NSArray>(d, "PageNumber")) {
            p.mHasPageNumberList = true;
            p.mPageNumberElements = load(p, numbers, keepIn(p.mUnreadPageNumbers));
            for (const auto &e : p.mPageNumberElements) e->setParent(&p);
        }
        p.clearHoleElementCache();
    }

    static void readBackground(KRPage &p, const Ref<NSDictionary> &d) {
        p.mBackgroundImageName = stringValue(d, "BackgroundImage");
        p.mBackgroundMethod = 0;
        p.mBackgroundTileWidth = p.mBackgroundTileHeight = p.mBackgroundTileRotation = 0;
        p.mBackgroundImageAlpha = 1;
        if (p.mBackgroundImageName) {
            p.mBackgroundMethod = backgroundMethodForString(stringValue(d, "BackgroundMethod"));
            if (auto w = floatValue(d, "BackgroundTileWidth")) {
                p.mBackgroundTileWidth = *w;
                p.mBackgroundTileHeight = floatValue(d, "BackgroundTileHeight").value_or(0);
            }
            p.mBackgroundTileRotation = floatValue(d, "BackgroundTileRotation").value_or(0);
            p.mBackgroundImageAlpha = floatValue(d, "BackgroundImageAlpha").value_or(1);
        }
        p.mBackgroundColor = colorOf(d, "BackgroundColor");
        p.mBackgroundTextureColor = colorOf(d, "BackgroundTextureColor");
        p.mBackgroundTextureColorBlendMode = blendValue(d, "BackgroundTextureColorBlendMode");
        p.mBackgroundBlendMode = blendValue(d, "BackgroundBlendMode");
        if (p.mBackgroundPageDesignTag) {
            p.mBackgroundPage = nullptr;
            p.mBackgroundPageDesignTag = nullptr;
        }
        if (auto data = typed<NSDictionary>(d, "BackgroundPageData")) {
            p.mBackgroundPage = KRPage::initWithDictionary(data, p.mParent.get());
            p.mBackgroundPage->setEnclosingPage(&p);
        }
        p.mBackgroundPageDesignTag = stringValue(d, "BackgroundPage");
        p.mBackgroundVariants = typed<NSDictionary>(d, "BackgroundVariants");
    }

    static void read(KRPage &p, const Ref<NSDictionary> &d) {
        for (const auto &k : kFlags) p.*k.field = boolValue(d, k.key).value_or(k.absent);
        for (const auto &k : kTags) p.*k.field = stringValue(d, k.key);
        p.mPageSize = {floatValue(d, "Width").value_or(0), floatValue(d, "Height").value_or(0)};
        p.mBindingMargin = floatValue(d, "BindingMargin").value_or(0);
        p.mAlternativePageDesigns = typed<NSArray>(d, "AlternativePages");
        p.mTotalHoleCount = intValue(d, "HoleCount").value_or(0);
        auto order = stringValue(d, "HoleOrder");
        if (order && order->length() > 0) p.mHoleOrder = order->componentsSeparatedByString(","_ns);
        p.mMinAnimatedSceneDuration = floatValue(d, "MinSceneDuration").value_or(0);
        p.mAnimatedSceneDurationFactor = floatValue(d, "SceneDurationFactor").value_or(1);
        p.mFrameOption = intValue(d, "FrameIndex").value_or(0);
        p.mBackgroundOption = intValue(d, "BackgroundIndex").value_or(-1);
        readElements(p, d);
        readBackground(p, d);
    }
};

void KRPage::encodeWithDictionary(const Ref<NSMutableDictionary> &dict, bool forArchive) {
    KRPageCoding::write(*this, dict, forArchive);
}

void KRPage::takeValuesFromDictionary(const Ref<NSDictionary> &dict) {
    mReadInPart = false;
    if (!dict) return;
    try {
        KRPageCoding::read(*this, dict);
    } catch (const NSExceptionError &) {
        // A malformed page value: what was read stands, the rest keeps its default.
        mReadInPart = true;
    }
}

Ref<KRPage> KRPage::initWithDictionary(const Ref<NSDictionary> &dict, KRBook *book) {
    auto page = makeRef<KRPage>();
    page->mIsTransient = false;
    page->mBackgroundBlendMode = -1;
    page->mParent = book;
    page->takeValuesFromDictionary(dict);
    if (dict) {
        try {
            page->thumbIsDirty = boolValue(dict, "DirtyThumbnail").value_or(false);
            if (auto data = kr_cast<NSData>(dict->objectForKey("ThumbnailData"_ns)))
                page->takeThumbnailTIFF(data);
        } catch (const NSExceptionError &) {
        }
    }
    return page;
}

void KRPage::restoreValuesFromDictionary(const Ref<NSDictionary> &dict) {
    takeValuesFromDictionary(dict);
    _notify(BookPageContentsChanged);
}

KRPage::Elements KRPage::loadElementDictionaries(const Ref<NSArray> &list, std::vector<UnreadElement> &unread) {
    return KRPageCoding::load(*this, list, KRPageCoding::keepIn(unread));
}
