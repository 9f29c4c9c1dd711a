// KRTemplate's object side: one theme opened for a project. It reads the
// theme's settings (Implementation.plist), builds the prototype project of its
// page designs and groups those designs by page type.
#include "Book/Theme/KRTemplate.h"

#include "Book/BookHost.h"
#include "Book/Project/KRBook.h"
#include "Book/Elements/KRTemplateData.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSThread.h"
#include "Utils/KRLogger.h"
#include "Utils/StringUtil.h"
#include "ui/controls/KestroExtensions.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Product type names by code (index + 1).
constexpr const char *kProductTypes[] = {
    "SimpleSheet",        "Slideshow",         "DeskCalendar",     "FoldedGreetingCard", "FoldedNoteCard",
    "HardcoverBook",      "LargeSoftcoverBook", "MediumSoftcoverBook", "PhotoGreetingCard", "Postcard",
    "SmallSoftcoverBook", "WallCalendar",      "LargeWireBoundBook", "MediumWireBoundBook", "ExtraLargeHardcoverBook"};

// The products whose production files carry a bleed.
constexpr const char *kBleedProducts[] = {"HardcoverBook",      "ExtraLargeHardcoverBook", "LargeSoftcoverBook",
                                          "MediumSoftcoverBook", "SmallSoftcoverBook",     "WallCalendar",
                                          "SimpleSheet",        "FoldedGreetingCard",      "Postcard"};
constexpr CGFloat kProductionBleed = 4.5;

// The product guessed from the words of a missing theme's name, first match wins.
struct Guess {
    const char *word, *productType;
};
constexpr Guess kGuesses[] = {{"FoldedCard", "FoldedGreetingCard"}, {"Postcard", "Postcard"},
                              {"Calendar", "WallCalendar"},          {"Large", "LargeSoftcoverBook"},
                              {"Medium", "MediumSoftcoverBook"},     {"Small", "SmallSoftcoverBook"},
                              {"Jumbo", "ExtraLargeHardcoverBook"}};

// The application's text for each product's size, by product code (index + 1); the
// cards' keys depend on the page's orientation: {taller than wide, otherwise}.
struct Dimension {
    const char *key, *otherKey;
    enum Test { kAny, kTaller, kWider } test;
};
constexpr Dimension kDimensions[] = {
    {nullptr, nullptr, Dimension::kAny},
    {nullptr, nullptr, Dimension::kAny},
    {nullptr, nullptr, Dimension::kAny},
    {"CARDInfoDimensionHorizontalFolded", "CARDInfoDimensionVerticalFolded", Dimension::kTaller},
    {nullptr, nullptr, Dimension::kAny},
    {"BKInfoDimensionHardcover", nullptr, Dimension::kAny},
    {"BKInfoDimensionSoftcoverLarge", nullptr, Dimension::kAny},
    {"BKInfoDimensionSoftcoverMedium", nullptr, Dimension::kAny},
    {nullptr, nullptr, Dimension::kAny},
    {"CARDInfoDimensionHorizontalPostcard", "CARDInfoDimensionVerticalPostcard", Dimension::kWider},
    {"BKInfoDimensionSoftcoverSmall", nullptr, Dimension::kAny},
    {"CALInfoDimension", nullptr, Dimension::kAny},
    {nullptr, nullptr, Dimension::kAny},
    {nullptr, nullptr, Dimension::kAny},
    {"BKInfoDimensionJumboHardcover", nullptr, Dimension::kAny},
};

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

int codeOfProductType(const Ref<NSString> &name) {
    if (!name) return 0;
    for (int i = 0; i < static_cast<int>(std::size(kProductTypes)); ++i)
        if (name->isEqualToString(ns(kProductTypes[i]))) return i + 1;
    return 0;
}

bool isBookCode(int code) { return code == 6 || code == 7 || code == 8 || code == 11 || code == 15; }
bool isCardCode(int code) { return code == 4 || code == 5 || code == 9 || code == 10; }
bool isCalendarCode(int code) { return code == 3 || code == 12; }

bool listed(const Ref<NSString> &name, const char *const *list, size_t count) {
    for (size_t i = 0; name && i < count; ++i)
        if (name->isEqualToString(ns(list[i]))) return true;
    return false;
}

// Only strings, each non-empty, make a design list; anything else is none.
Ref<NSArray> stringList(const id &value) {
    auto list = kr_cast<NSArray>(value);
    if (!list) return nullptr;
    auto out = NSMutableArray::array();
    for (const id &o : *list)
        if (auto s = kr_cast<NSString>(o)) out->addObject(s);
    return out;
}

// A number of the settings that is a finite point size; otherwise the default.
CGFloat number(const id &value, CGFloat otherwise) {
    auto n = kr_cast<NSNumber>(value);
    double v = n ? n->doubleValue() : otherwise;
    return std::isfinite(v) && std::fabs(v) <= FLT_MAX ? static_cast<CGFloat>(v) : otherwise;
}

bool flag(const id &value) {
    auto n = kr_cast<NSNumber>(value);
    return n && n->boolValue();
}
}  // namespace

KRTemplate::KRTemplate() = default;

Ref<KRTemplate> KRTemplate::initWithBundle(const Ref<CachedBundle> &bundle) {
    auto t = makeRef<KRTemplate>();
    t->becomeActiveTemplate();
    t->mTheme = bundle;
    t->load();
    return t;
}

Ref<KRTemplate> KRTemplate::initWithDictionary(const Ref<NSDictionary> &dict) {
    auto t = makeRef<KRTemplate>();
    t->becomeActiveTemplate();
    auto path = dict ? kr_cast<NSString>(dict->objectForKey("ThemeName"_ns)) : nullptr;
    if (path) t->mTheme = themeBundleWithName(path->lastPathComponent()->stringByDeletingPathExtension());
    auto last = dict ? kr_cast<NSNumber>(dict->objectForKey("LastProtoPage"_ns)) : nullptr;
    t->mLastPrototypePage = last ? last->intValue() : -1;
    t->load();
    return t;
}

void KRTemplate::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    if (mTheme) dict->setObject(mTheme->bundlePath(), "ThemeName"_ns);
    dict->setObject(NSNumber::numberWithInt(mLastPrototypePage), "LastProtoPage"_ns);
}

void KRTemplate::setTheme(const Ref<CachedBundle> &bundle) {
    mTheme = bundle;
    load();
}

void KRTemplate::setFallbackThemeName(const Ref<NSString> &name) { mFallbackThemeName = name; }

Ref<NSString> KRTemplate::bundleName() const {
    return mTheme ? mTheme->bundlePath()->lastPathComponent()->stringByDeletingPathExtension() : nullptr;
}

id KRTemplate::setting(const char *key) const {
    return mImplementationDict ? mImplementationDict->objectForKey(ns(key)) : nullptr;
}

void KRTemplate::load() {
    mFallbackThemeName = nullptr;
    mVisiblePageDesignTags = mFirstPages = mCyclePages = mLastPages = nullptr;
    mRenamedPagesDict = nullptr;
    mColors = nullptr;
    mMasterFrames = nullptr;
    mTextStyles = nullptr;
    mTextStyleNames = mVisibleTextStyleNames = nullptr;
    mPrototypeBook = nullptr;
    mMasterBackgrounds = mMasterCoverBackgrounds = mMasterFlapBackgrounds = nullptr;
    if (mTheme) {
        _ensureImplementationDict();
        Ref<NSString> name = mTheme->lookUpLocalizedString("ThemeName"_ns, nullptr);
        mThemeName = name ? name : ns("");
        auto method = kr_cast<NSString>(setting("PageScalingMethod"));
        constexpr const char *kMethods[] = {"ScaleToHeight", "ScaleToWidth", nullptr, "UniformScale",
                                            "ScaleToPrintArea", "ScaleToPhotoSize"};
        mPageScalingMethod = method ? 3 : 0;
        for (int i = 0; method && i < 6; ++i)
            if (kMethods[i] && method->isEqualToString(ns(kMethods[i]))) mPageScalingMethod = i + 1;
        mVisiblePageDesignTags = stringList(setting("VisiblePageDesigns"));
        mRenamedPagesDict = kr_cast<NSDictionary>(setting("RenamedPages"));
        mDefaultJacketFront = kr_cast<NSString>(setting("DefaultJacketFront"));
        mDefaultJacketFrontFlap = kr_cast<NSString>(setting("DefaultJacketFrontFlap"));
        mDefaultJacketBack = kr_cast<NSString>(setting("DefaultJacketBack"));
        mDefaultJacketBackFlap = kr_cast<NSString>(setting("DefaultJacketBackFlap"));
        mHasDustJacket = mDefaultJacketFront != nullptr;
        mFirstPages = stringList(setting("DefaultFirstPages"));
        mCyclePages = stringList(setting("DefaultCyclePages"));
        mLastPages = stringList(setting("DefaultLastPages"));
        mRandomizeCyclePages = flag(setting("RandomizeCyclePages"));
        mMasterBackgrounds = kr_cast<NSArray>(setting("MasterBackgrounds"));
        mMasterCoverBackgrounds = kr_cast<NSArray>(setting("MasterCoverBackgrounds"));
        mMasterFlapBackgrounds = kr_cast<NSArray>(setting("MasterFlapBackgrounds"));
        loadMasterFrames();
        loadPagePositionSettings();
        mPreventEmptyHoles = flag(setting("PreventEmptyHoles"));
        mLeadingEnabled = flag(setting("EnableLeading"));
        mPrecisionAlignment = flag(setting("PreciseAlignment"));
        mUsePreciseTiling = flag(setting("UsePreciseTiling"));
        mFixLowResPreciseTiling = flag(setting("FixLowResPreciseTiling"));
        mIsContactSheet = flag(setting("IsContactSheet"));
        mSpineTextColor = colorRepresentedByString(kr_cast<NSString>(setting("SpineTextColor")));
        loadColors();
        loadTextStyles();
        Ref<NSMutableDictionary> prototype = prototypeForTheme(mTheme);
        if (prototype) addIncludedThemePages(prototype);
        mPrototypeBook = KRBook::initPrototypeWithDictionary(prototype, productTypeCode());
        mBookSize = {number(setting("ProductWidth"), 792), number(setting("ProductHeight"), 612)};
        mBookCoverSize = {number(setting("CoverWidth"), mBookSize.width),
                          number(setting("CoverHeight"), mBookSize.height)};
        mBleed = listed(productType(), kBleedProducts, std::size(kBleedProducts)) ? kProductionBleed : 0;
        mPrototypeBook->setProductTypeCode(productTypeCode());
        recordAssetUsage();
    }
    buildPageTypeTables();
    startValidation();
}

void KRTemplate::_ensureImplementationDict() {
    if (mImplementationRead || !mTheme) return;
    mImplementationDict = implementationForTheme(mTheme);
    mImplementationRead = true;
}

void KRTemplate::loadPagePositionSettings() {
    mPagePositions = stringList(setting("PagePositions"));
    mAnimatePagePositionPaths = flag(setting("AnimatePagePositionPaths"));
    auto color = kr_cast<NSString>(setting("PagePositionColor"));
    mPagePositionPathColor = color ? colorRepresentedByString(color) : nullptr;
    if (!mPagePositionPathColor) mPagePositionPathColor = NSColor::whiteColor();
    mPagePositionPathWidth = number(setting("PagePositionWidth"), 3);
    mPagePositionPause = number(setting("PagePositionPause"), 0);
    mAnimatedBackgroundOverdraw = {0, 0};
    if (auto overdraw = kr_cast<NSString>(setting("AnimatedBackgroundOverdraw"))) {
        Ref<NSArray> parts = overdraw->componentsSeparatedByString(","_ns);
        if (parts->count() == 2) {
            const float w = kr_cast<NSString>(parts->objectAtIndex(0))->floatValue();
            const float h = kr_cast<NSString>(parts->objectAtIndex(1))->floatValue();
            if (std::isfinite(w) && std::isfinite(h)) mAnimatedBackgroundOverdraw = {w, h};
        }
    }
}

Ref<NSString> KRTemplate::productDimension() {
    const int code = productTypeCode();
    if (code < 1 || code > static_cast<int>(std::size(kDimensions))) return ns("");
    const Dimension &d = kDimensions[code - 1];
    if (!d.key) return ns("");
    const char *key = d.key;
    if (d.test == Dimension::kTaller && !(mBookSize.height > mBookSize.width)) key = d.otherKey;
    if (d.test == Dimension::kWider && !(mBookSize.width > mBookSize.height)) key = d.otherKey;
    Ref<NSString> text = NSBundle::mainBundle()->lookUpLocalizedString(ns(key), nullptr);
    return text ? text : ns("");
}

Ref<NSImage> KRTemplate::iconForPageType(const Ref<NSString> &type) {
    if (!mPageTypeIcons) {
        mPageTypeIcons = NSMutableDictionary::dictionary();
        if (auto icons = kr_cast<NSDictionary>(setting("PageTypeIcons"))) mPageTypeIcons->addEntriesFromDictionary(icons);
    }
    auto name = type ? kr_cast<NSString>(mPageTypeIcons->objectForKey(type)) : nullptr;
    Ref<NSString> path = name ? pathForThemeResource(name) : nullptr;
    Ref<NSImage> icon = path ? NSImage::imageWithContentsOfFile(path) : nullptr;
    return icon ? icon : NSImage::imageNamed("book_pageDesign_placeholder.tiff"_ns);
}

// While the user collects theme data, every opened theme records its assets in the library's "templates.db".
void KRTemplate::recordAssetUsage() {
    if (!NSUserDefaults::standardUserDefaults()->boolForKey("BookDataCollectionMode"_ns)) return;
    // One recorder for the open library: another library (or none) open
    // since the last theme gets a recorder of its own database.
    struct Recorder {
        std::mutex lock;
        Ref<NSString> root;
        Ref<KRTemplateData> data;
    };
    static Recorder &recorder = *new Recorder;
    const Ref<NSString> root = BookHost::shared().libraryRootPath();
    std::lock_guard<std::mutex> hold(recorder.lock);
    if (!recorder.data || !StringUtil::sameText(recorder.root, root)) {
        recorder.data = nullptr;  // the last library's database is closed first
        recorder.data = makeRef<KRTemplateData>();
        recorder.root = root;
    }
    recorder.data->updateAssetUsageForTheme(this);
}

void KRTemplate::buildPageTypeTables() {
    mPageTypeDict = NSMutableDictionary::dictionary();
    auto seen = NSMutableArray::array();
    if (mPrototypeBook)
        for (const Ref<KRPage> &page : mPrototypeBook->pages()) {
            Ref<NSString> type = page->pageType();
            if (!type) continue;
            auto pages = kr_cast<NSMutableArray>(mPageTypeDict->objectForKey(type));
            if (!pages) {
                pages = NSMutableArray::array();
                mPageTypeDict->setObject(pages, type);
                seen->addObject(type);
            }
            if (pageDesignIsVisibleInTemplate(page->pageDesign())) pages->addObject(id(page));
        }
    mPageTypes = stringList(setting("PageTypes"));
    if (mPageTypes) return;
    if (mTheme)
        NSLog("KRTemplate [%@]: missing PageTypes entry in Implementation.strings file;using unsorted list",
              bundleName());
    mPageTypes = seen;
}

bool KRTemplate::pageDesignIsVisibleInTemplate(const Ref<NSString> &tag) const {
    return tag && mVisiblePageDesignTags && mVisiblePageDesignTags->containsObject(tag);
}

Ref<NSString> KRTemplate::newNameForPageDesign(const Ref<NSString> &tag) const {
    return mRenamedPagesDict && tag ? kr_cast<NSString>(mRenamedPagesDict->objectForKey(tag)) : nullptr;
}

Ref<NSString> KRTemplate::productType() {
    if (_productTypeString) return _productTypeString;
    _productTypeString = kr_cast<NSString>(setting("ProductType"));
    if (!_productTypeString && mFallbackThemeName) {
        _productTypeString = ns("HardcoverBook");
        for (const Guess &g : kGuesses)
            if (mFallbackThemeName->rangeOfString(ns(g.word)).length > 0) {
                _productTypeString = ns(g.productType);
                break;
            }
    }
    _productType = codeOfProductType(_productTypeString);
    return _productTypeString;
}

int KRTemplate::productTypeCode() {
    if (_productType == 0) productType();
    return _productType;
}

NSUInteger KRTemplate::maximumPageCount() {
    const int code = productTypeCode();
    if (code == 1 || code == 2) return 10000;
    if (isCardCode(code)) return 1;
    if (isCalendarCode(code)) return 48;
    double limit = number(setting("PageLimit"), 100);
    return limit >= 1 && limit <= 99 ? static_cast<NSUInteger>(limit) : 100;
}

int KRTemplate::contentScalingMethod() {
    if (mPageScalingMethod != 0) return mPageScalingMethod;
    const int code = productTypeCode();
    if (isCalendarCode(code)) return 2;
    return isCardCode(code) || isBookCode(code) ? 1 : 3;
}

bool KRTemplate::pagePositionIsDefined() const { return mPagePositions && mPagePositions->count() > 0; }

NSPoint KRTemplate::positionForPageIndex(int index) const {
    if (index < 1 || !pagePositionIsDefined()) return {0, 0};
    auto text = kr_cast<NSString>(mPagePositions->objectAtIndex(static_cast<NSUInteger>(index) % mPagePositions->count()));
    Ref<NSArray> parts = text->componentsSeparatedByString(","_ns);
    if (parts->count() != 2) return {0, 0};
    float x = kr_cast<NSString>(parts->objectAtIndex(0))->floatValue();
    float y = kr_cast<NSString>(parts->objectAtIndex(1))->floatValue();
    return std::isfinite(x) && std::isfinite(y) ? NSPoint{x, y} : NSPoint{0, 0};
}

Ref<NSArray> KRTemplate::pageTypes() {
    if (!mPageTypeDict) buildPageTypeTables();
    return mPageTypes;
}

Ref<NSArray> KRTemplate::visiblePagesForPageType(const Ref<NSString> &type) {
    if (!mPageTypeDict) buildPageTypeTables();
    return type ? kr_cast<NSArray>(mPageTypeDict->objectForKey(type)) : nullptr;
}

Ref<NSString> KRTemplate::pageTypeWithPrefix(const Ref<NSString> &prefix, const Ref<NSString> &suffix) const {
    if (!mPageTypes) return nullptr;
    for (const id &o : *mPageTypes) {
        auto type = kr_cast<NSString>(o);
        if (type && (!prefix || type->hasPrefix(prefix)) && (!suffix || type->hasSuffix(suffix))) return type;
    }
    return nullptr;
}

// A colour string of the settings: red, green and blue 0-255 and alpha 0-1,
// comma-separated; nil when it is not four finite numbers.
static Ref<NSColor> colorFromSettingString(const Ref<NSString> &text) {
    Ref<NSArray> parts = text->componentsSeparatedByString(","_ns);
    if (parts->count() != 4) return nullptr;
    float c[4];
    for (NSUInteger i = 0; i < 4; ++i) {
        auto part = kr_cast<NSString>(parts->objectAtIndex(i));
        c[i] = part ? part->floatValue() : 0;
        if (!std::isfinite(c[i])) return nullptr;
    }
    return NSColor::colorWithDeviceRed(c[0] / 255, c[1] / 255, c[2] / 255, c[3]);
}

void KRTemplate::loadColors() {
    mColors = NSMutableDictionary::dictionary();
    Ref<NSArray> names = stringList(setting("Colors"));
    if (!names) return;
    for (const id &o : *names) {
        auto name = kr_cast<NSString>(o);
        auto text = kr_cast<NSString>(mImplementationDict->objectForKey(name));
        if (!text) continue;
        Ref<NSColor> color = colorFromSettingString(text);
        if (!color) {
            NSLog("Error while loading book template. \"%@\" is not a valid color string. Black color used as "
                  "substitute.",
                  text);
            color = NSColor::blackColor();
        }
        mColors->setObject(color, name);
    }
}

Ref<NSColor> KRTemplate::colorWithName(const Ref<NSString> &name) const {
    if (!name) return NSColor::blackColor();
    Ref<NSString> upper = name->uppercaseString();
    if (upper->isEqualToString("BLACK"_ns)) return NSColor::blackColor();
    if (upper->isEqualToString("WHITE"_ns)) return NSColor::whiteColor();
    if (upper->isEqualToString("GRAY"_ns)) return NSColor::colorWithDeviceWhite(0.6f, 1.0f);
    auto color = mColors ? kr_cast<NSColor>(mColors->objectForKey(name)) : nullptr;
    return color ? color : NSColor::blackColor();
}

Ref<NSString> KRTemplate::themeCategory() const {
    Ref<NSString> category = mTheme ? mTheme->lookUpLocalizedString("ThemeCategory"_ns, nullptr) : nullptr;
    return category ? category : ns("<Undefined>");
}

bool KRTemplate::canDoSimplex() { return productTypeCode() == 6; }
bool KRTemplate::isDoubleSided() { return !canDoSimplex() || (mPrototypeBook && mPrototypeBook->isDoubleSided()); }
bool KRTemplate::printsPageNumbers() const { return mPrototypeBook && mPrototypeBook->printsPageNumbers(); }
bool KRTemplate::alternatesPages() const { return mPrototypeBook && mPrototypeBook->doesAlternatePages(); }

bool KRTemplate::isWireBound() { return isBookCode(productTypeCode()) && mIsWireBound; }

bool KRTemplate::isDeprecatedTheme() {
    return !isCardCode(productTypeCode()) && flag(setting("Hidden"));
}

// A string of a bundle's default table that is there and differs from its key.
static Ref<NSString> hit(const Ref<NSBundle> &bundle, const Ref<NSString> &key) {
    Ref<NSString> value = bundle ? bundle->lookUpLocalizedString(key, nullptr) : nullptr;
    return value && !value->isEqualToString(key) ? value : nullptr;
}

Ref<NSString> KRTemplate::localizedStringForKey(const Ref<NSString> &key) {
    if (!key) return ns("");
    Ref<NSBundle> globals = themeGlobalsBundle();
    Ref<NSString> type = productType();
    const bool medium = type && (type->isEqualToString("MediumSoftcoverBook"_ns) ||
                                 type->isEqualToString("MediumWireBoundBook"_ns));
    if (medium)
        if (Ref<NSString> value = hit(globals, key->stringByAppendingString("-M"_ns))) return value;
    if (Ref<NSString> value = hit(globals, key)) return value;
    if (Ref<NSString> value = hit(mTheme, key)) return value;
    // The application's own table; a key it lacks gives "" (not the table's blank).
    Ref<NSString> value = NSBundle::mainBundle()->lookUpLocalizedString(key, nullptr);
    return value ? value : ns("");
}

Ref<KRTemplate> KRTemplate::siblingTheme() {
    auto name = kr_cast<NSString>(setting("SiblingTheme"));
    Ref<CachedBundle> bundle = name && name->length() > 0 ? themeBundleWithName(name) : nullptr;
    return bundle ? initWithBundle(bundle) : Ref<KRTemplate>(this);
}

// ---- Text styles

Ref<NSMutableDictionary> KRTemplate::textStyleDefinitions(bool logUndefined) {
    auto definitions = NSMutableDictionary::dictionary();
    if (!mTextStyleNames) return definitions;
    for (const id &o : *mTextStyleNames) {
        auto name = kr_cast<NSString>(o);
        Ref<NSString> definition = localizedStringForKey(name);
        if (definition && definition->length() > 0 && !definition->isEqualToString(name))
            definitions->setObject(definition, name);
        else if (logUndefined)
            NSLog("Error while loading book template. \"%@\" is not a valid text style name.", name);
    }
    return definitions;
}

void KRTemplate::loadTextStyles() {
    mTextStyleNames = stringList(setting("TextStyles"));
    if (!mTextStyleNames) mTextStyleNames = NSArray::array();
    mVisibleTextStyleNames = stringList(setting("VisibleTextStyles"));
    if (!mVisibleTextStyleNames || mVisibleTextStyleNames->count() == 0) mVisibleTextStyleNames = mTextStyleNames;
    mTextStyles = NSMutableDictionary::dictionary();
    auto definitions = textStyleDefinitions(true);
    for (const id &o : *mTextStyleNames) {
        auto name = kr_cast<NSString>(o);
        auto definition = kr_cast<NSString>(definitions->objectForKey(name));
        if (!definition) continue;
        auto style = KRTextElementStyle::styleWithString(definition, name, this);
        if (!style) continue;
        style->setLeadingEnabled(leadingEnabled());
        mTextStyles->setObject(style, name);
    }
}

KRTextElementStyle *KRTemplate::textStyleWithName(const Ref<NSString> &name) const {
    if (!name) return nullptr;
    if (name->isEqualToString("KRTextElementStyle-Default"_ns)) return KRTextElementStyle::defaultStyle();
    return mTextStyles ? kr_cast<KRTextElementStyle>(mTextStyles->objectForKey(name)).get() : nullptr;
}

void KRTemplate::encodeTextStylesInDictionary(const Ref<NSMutableDictionary> &dict) const {
    if (!dict || !mTextStyles) return;
    Ref<NSArray> names = mTextStyles->allKeys();
    for (const id &key : *names)
        if (auto style = kr_cast<KRTextElementStyle>(mTextStyles->objectForKey(key)))
            dict->setObject(style->encodedString(), key);
}

void KRTemplate::restoreTextStylesFromDictionary(const Ref<NSDictionary> &dict) {
    if (!mTextStyles) mTextStyles = NSMutableDictionary::dictionary();
    if (!dict) return;
    Ref<NSArray> names = dict->allKeys();
    for (const id &key : *names) {
        auto name = kr_cast<NSString>(key);
        auto encoded = kr_cast<NSString>(dict->objectForKey(key));
        if (!name || !encoded) continue;
        if (KRTextElementStyle *style = textStyleWithName(name)) {
            style->updateFromEncodedString(encoded, this);
            style->updateEditorView();
        } else if (auto made = KRTextElementStyle::styleWithString(encoded, name, this)) {
            mTextStyles->setObject(made, name);
        }
    }
}

void KRTemplate::revertTextStylesToTemplateDefaults() {
    if (auto listed = stringList(setting("TextStyles"))) mTextStyleNames = listed;
    restoreTextStylesFromDictionary(textStyleDefinitions(false));
}

// ---- Included themes

namespace {
CGFloat sizeNumber(const Ref<NSDictionary> &d, const char *key) {
    return d ? number(d->objectForKey(ns(key)), 0) : 0;
}
bool usableSize(CGFloat w, CGFloat h) { return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h); }

Ref<NSMutableDictionary> copyOf(const id &page) {
    auto d = kr_cast<NSDictionary>(page);
    return d ? kr_cast<NSMutableDictionary>(d->mutableCopy()) : nullptr;
}

// A copy of an element list under the key, each element scaled; nil when absent or empty.
Ref<NSMutableArray> scaledList(KRTemplate &theme, const Ref<NSDictionary> &page, const char *key, float h, float v) {
    auto list = kr_cast<NSArray>(page->objectForKey(ns(key)));
    if (!list || list->count() == 0) return nullptr;
    auto copy = NSMutableArray::arrayWithArray(list);
    theme._adjustScaleOfElements(copy, h, v);
    return copy;
}
}  // namespace

void KRTemplate::addIncludedThemePages(const Ref<NSMutableDictionary> &prototype) {
    Ref<NSArray> included = stringList(setting("IncludedThemes"));
    auto pages = kr_cast<NSArray>(prototype->objectForKey("Pages"_ns));
    if (!included || included->count() == 0 || !pages) return;
    // The bundle keeps its prototype dictionary for the process: its included pages are added once.
    static std::mutex expandedLock;
    static std::vector<Ref<NSMutableDictionary>> expanded;
    {
        std::lock_guard<std::mutex> hold(expandedLock);
        if (std::find(expanded.begin(), expanded.end(), prototype) != expanded.end()) return;
        expanded.push_back(prototype);
    }
    auto all = NSMutableArray::arrayWithArray(pages);
    auto ownTags = NSMutableSet::set();
    for (const id &o : *pages)
        if (auto d = kr_cast<NSDictionary>(o))
            if (auto tag = kr_cast<NSString>(d->objectForKey("PageDesignTag"_ns))) ownTags->addObject(tag);
    const CGFloat ownW = sizeNumber(prototype, "Width"), ownH = sizeNumber(prototype, "Height");
    const bool card = isCardCode(productTypeCode());
    for (const id &o : *included) {
        Ref<CachedBundle> bundle = themeBundleWithName(kr_cast<NSString>(o));
        Ref<NSMutableDictionary> other = bundle ? prototypeForTheme(bundle) : nullptr;
        auto otherPages = other ? kr_cast<NSArray>(other->objectForKey("Pages"_ns)) : nullptr;
        if (!otherPages || bundle == mTheme) continue;
        const CGFloat w = sizeNumber(other, "Width"), h = sizeNumber(other, "Height");
        if (card) {
            // A card takes every page of the included theme at that theme's size.
            if (!usableSize(w, h)) continue;
            for (const id &page : *otherPages)
                if (auto copy = copyOf(page)) {
                    copy->setObject(NSNumber::numberWithDouble(w), "Width"_ns);
                    copy->setObject(NSNumber::numberWithDouble(h), "Height"_ns);
                    all->addObject(copy);
                }
            continue;
        }
        const bool same = w == ownW && h == ownH;
        // Pages of a theme without a usable size cannot be scaled to this one: they are left out.
        if (!same && (!usableSize(w, h) || !usableSize(ownW, ownH))) continue;
        CGFloat fh = same ? 1 : ownW / w, fv = same ? 1 : ownH / h, margin = 0;
        const int method = contentScalingMethod();
        if (!same && method == 1) {
            fh = fv;
            margin = std::fabs(w * fv - ownW);
        } else if (!same && method == 2) {
            fv = fh;
            margin = std::fabs(h * fh - ownH);
        }
        for (const id &page : *otherPages) {
            auto copy = copyOf(page);
            auto tag = copy ? kr_cast<NSString>(copy->objectForKey("PageDesignTag"_ns)) : nullptr;
            if (!copy || (tag && ownTags->containsObject(tag))) continue;
            if (!same) {
                copy->setObject(NSNumber::numberWithDouble(margin), "BindingMargin"_ns);
                if (auto elements = scaledList(*this, copy, "Elements", float(fh), float(fv)))
                    copy->setObject(elements, "Elements"_ns);
                if (auto numbers = scaledList(*this, copy, "PageNumber", float(fh), float(fv)))
                    copy->setObject(numbers, "PageNumber"_ns);
            }
            all->addObject(copy);
        }
    }
    prototype->setObject(all, "Pages"_ns);
}

// ---- Validation (debug mode)

void KRTemplate::startValidation() {
    if (!NSUserDefaults::standardUserDefaults()->boolForKey("BookDebugMode"_ns)) return;
    Ref<KRTemplate> self(this);
    NSThread::detachNewThreadWithBlock([self] { self->_validateTemplate(NSMutableString::string()); },
                                       "theme validation");
}

void KRTemplate::_validateTemplate(const Ref<NSMutableString> &text) {
    if (!NSUserDefaults::standardUserDefaults()->boolForKey("BookDebugMode"_ns)) return;
    bool failed = false;
    auto check = [&](const Ref<NSArray> &tags, const char *format) {
        if (!tags) return;
        for (const id &o : *tags) {
            auto tag = kr_cast<NSString>(o);
            if (tag && mPrototypeBook && mPrototypeBook->pageWithPageDesign(tag)) continue;
            text->appendFormat(ns(format), tag);
            failed = true;
        }
    };
    check(mVisiblePageDesignTags, "Visible Pages Reference: %@ does not exist in prototype\n");
    check(mFirstPages, "First Pages Reference: %@ does not exist in prototype\n");
    check(mCyclePages, "Cycle Pages Reference: %@ does not exist in prototype\n");
    check(mLastPages, "Last Pages Reference: %@ does not exist in prototype\n");
    constexpr const char *kKnown[] = {"HardcoverBook",      "ExtraLargeHardcoverBook", "LargeSoftcoverBook",
                                      "MediumSoftcoverBook", "SmallSoftcoverBook",     "WallCalendar",
                                      "DeskCalendar",       "PhotoGreetingCard",       "FoldedGreetingCard",
                                      "FoldedNoteCard",     "Postcard",                "SimpleSheet"};
    Ref<NSString> type = productType();
    if (!listed(type, kKnown, std::size(kKnown))) {
        text->appendFormat("Unknown Product Type: nothing known about product type: %@\n"_ns, type);
        failed = true;
    }
    if (mPrototypeBook && !mPrototypeBook->validate(text)) failed = true;
    if (!failed) return;
    Ref<NSString> rule = ns(std::string(54, '-').c_str());
    DebugLog(rule);
    DebugLog("TEMPLATE FAILED VALIDATION: %@\n%@"_ns, bundleName(), text);
    DebugLog(rule);
}

void KRTemplate::preloadResourcesAtScale(float scale) {
    // The art reaches the cache as pages are first drawn at the scale; only the scale is kept.
    mPreloadingDrawScale = scale;
}
