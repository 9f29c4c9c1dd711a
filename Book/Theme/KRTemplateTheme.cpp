// KRTemplate's object side: one theme opened for a project. It reads the
// theme's settings (Implementation.plist), builds the prototype project of its
// page designs and groups those designs by page type.
#include "Book/Theme/KRTemplate.h"

#include "Book/Project/KRBook.h"
#include "Book/Elements/KRTemplateData.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSLog.h"
#include "ui/controls/KestroExtensions.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cfloat>
#include <cmath>
#include <cstring>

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

// Switches of the settings, in the order of mSwitches.
constexpr const char *kSwitchKeys[] = {"PreventEmptyHoles", "EnableLeading", "PreciseAlignment", "UsePreciseTiling",
                                       "FixLowResPreciseTiling"};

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
    for (auto &list : mMasterBackgrounds) list = nullptr;
    if (mTheme) {
        if (!mImplementationRead) {
            mImplementationDict = implementationForTheme(mTheme);
            mImplementationRead = true;
        }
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
        const char *jackets[] = {"DefaultJacketFront", "DefaultJacketFrontFlap", "DefaultJacketBack",
                                 "DefaultJacketBackFlap"};
        for (int i = 0; i < 4; ++i) mJacket[i] = kr_cast<NSString>(setting(jackets[i]));
        mHasDustJacket = mJacket[0] != nullptr;
        mFirstPages = stringList(setting("DefaultFirstPages"));
        mCyclePages = stringList(setting("DefaultCyclePages"));
        mLastPages = stringList(setting("DefaultLastPages"));
        mRandomizeCyclePages = flag(setting("RandomizeCyclePages"));
        const char *masters[] = {"MasterBackgrounds", "MasterCoverBackgrounds", "MasterFlapBackgrounds"};
        for (int i = 0; i < 3; ++i) mMasterBackgrounds[i] = kr_cast<NSArray>(setting(masters[i]));
        loadMasterFrames();
        mPagePositions = stringList(setting("PagePositions"));
        for (size_t i = 0; i < std::size(kSwitchKeys); ++i) mSwitches[i] = flag(setting(kSwitchKeys[i]));
        mIsContactSheet = flag(setting("IsContactSheet"));
        mSpineTextColor = colorRepresentedByString(kr_cast<NSString>(setting("SpineTextColor")));
        loadColors();
        loadTextStyles();
        mPrototypeBook = KRBook::initWithDictionary(prototypeForTheme(mTheme), true);
        mBookSize = {number(setting("ProductWidth"), 792), number(setting("ProductHeight"), 612)};
        mBookCoverSize = {number(setting("CoverWidth"), mBookSize.width),
                          number(setting("CoverHeight"), mBookSize.height)};
        mBleed = listed(productType(), kBleedProducts, std::size(kBleedProducts)) ? kProductionBleed : 0;
        mPrototypeBook->setProductTypeCode(productTypeCode());
        recordAssetUsage();
    }
    buildPageTypeTables();
}

// While the user collects theme data, every opened theme records its assets in the library's "templates.db".
void KRTemplate::recordAssetUsage() {
    if (!NSUserDefaults::standardUserDefaults()->boolForKey("BookDataCollectionMode"_ns)) return;
    static KRTemplateData *data = new KRTemplateData();
    data->updateAssetUsageForTheme(this);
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
